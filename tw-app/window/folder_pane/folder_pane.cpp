#include "tw-app/window/folder_pane/folder_pane.hpp"

#include <new>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/part_widget.hpp"

namespace {

struct PaneViews {
  std::shared_ptr<tw::CellOwners> owners;
  TwDetailsView* details = nullptr;
  TwIconView* icons = nullptr;
  tw::FolderModel* model = nullptr;
  std::optional<tw::GridMode> mode;
  tw::CollapsedGroups collapsed;
};

}  // namespace

struct _TwFolderPane {
  GtkWidget parent_instance;
  GtkStack* views;
  PaneViews* parts;
};

G_DEFINE_FINAL_TYPE(TwFolderPane, tw_folder_pane, GTK_TYPE_WIDGET)

static void tw_folder_pane_init(TwFolderPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  self->parts = new PaneViews();
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  self->views = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(self->views), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(self->views), TRUE);
  gtk_stack_add_named(self->views, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "empty");
  gtk_widget_set_parent(GTK_WIDGET(self->views), widget);
}

static void tw_folder_pane_dispose(GObject* object) {
  auto* self = TW_FOLDER_PANE(object);
  self->parts->details = nullptr;
  self->parts->icons = nullptr;
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_folder_pane_parent_class)->dispose(object);
}

static void tw_folder_pane_finalize(GObject* object) {
  delete TW_FOLDER_PANE(object)->parts;
  G_OBJECT_CLASS(tw_folder_pane_parent_class)->finalize(object);
}

static void tw_folder_pane_class_init(TwFolderPaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_folder_pane_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_folder_pane_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "folderpane");
}

namespace tw {

GtkStack* FolderPaneWidget::views(TwFolderPane* pane) { return pane->views; }

void FolderPaneWidget::show_model(TwFolderPane* pane, FolderModel& model, std::optional<GridMode> mode) {
  PaneViews& p = *pane->parts;
  if (p.details == nullptr) {
    p.owners = CellOwners::create();
    p.model = &model;
    p.details = DetailsView::create(model, p.owners);
    p.icons = IconView::create(p.owners);
    // The model keeps the collapsed groups across views and reloads.
    p.collapsed = CollapsedGroups(std::shared_ptr<void>(), &model.collapsed());
    IconView::set_collapsed_groups(p.icons, p.collapsed);
    install_pointer_triggers(GTK_WIDGET(DetailsView::column_view(p.details)), p.owners, model);
    install_column_menu_trigger(p.details);
    install_pointer_triggers(GTK_WIDGET(IconView::grid(p.icons)), p.owners, model);
    gtk_stack_add_named(pane->views, GTK_WIDGET(p.details), "details");
    gtk_stack_add_named(pane->views, GTK_WIDGET(p.icons), "icons");
  }
  apply_view_mode(pane, mode);
}

void FolderPaneWidget::apply_view_mode(TwFolderPane* pane, std::optional<GridMode> mode) {
  PaneViews& p = *pane->parts;
  if (p.details == nullptr) return;
  p.mode = mode;
  GtkSelectionModel* selection = p.model->selection();
  if (!mode) {
    IconView::set_model(p.icons, nullptr);
    DetailsView::set_base_model(p.details, selection);
    gtk_stack_set_visible_child(pane->views, GTK_WIDGET(p.details));
  } else {
    DetailsView::set_base_model(p.details, nullptr);
    if (!(IconView::mode(p.icons) == *mode)) IconView::set_mode(p.icons, *mode);
    IconView::set_model(p.icons, selection);
    gtk_stack_set_visible_child(pane->views, GTK_WIDGET(p.icons));
  }
}

GtkSelectionModel* FolderPaneWidget::shown_selection(TwFolderPane* pane) {
  PaneViews& p = *pane->parts;
  if (p.details == nullptr) return nullptr;
  GtkWidget* shown = gtk_stack_get_visible_child(pane->views);
  if (shown == GTK_WIDGET(p.details)) return gtk_column_view_get_model(DetailsView::column_view(p.details));
  if (shown == GTK_WIDGET(p.icons)) return gtk_grid_view_get_model(IconView::grid(p.icons));
  return nullptr;
}

void FolderPaneWidget::apply_grouping(TwFolderPane* pane, bool grouped) {
  PaneViews& p = *pane->parts;
  if (p.details == nullptr) return;
  GroupTitles titles;
  if (grouped) {
    FolderModel* model = p.model;
    titles = [model](TwFileItem* item) { return model->group_label(item); };
  }
  DetailsView::set_group_titles(p.details, titles, p.collapsed);
  IconView::set_grouping(p.icons, titles);
}

TwDetailsView* FolderPaneWidget::details_view(TwFolderPane* pane) { return pane->parts->details; }
TwIconView* FolderPaneWidget::icon_view(TwFolderPane* pane) { return pane->parts->icons; }
std::shared_ptr<CellOwners> FolderPaneWidget::cell_owners(TwFolderPane* pane) { return pane->parts->owners; }

}  // namespace tw
