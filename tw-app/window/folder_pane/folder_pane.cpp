#include "tw-app/window/folder_pane/folder_pane.hpp"

#include <new>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/part_widget.hpp"

namespace {

// The collapsed groups the views share, kept on the pane widget.
struct PaneGroups {
  tw::CollapsedGroups collapsed;
};

PaneGroups& pane_groups(GObject* pane) {
  auto* groups = static_cast<PaneGroups*>(g_object_get_data(pane, "tw-pane-groups"));
  if (groups == nullptr) {
    groups = new PaneGroups();
    g_object_set_data_full(pane, "tw-pane-groups", groups, +[](gpointer data) { delete static_cast<PaneGroups*>(data); });
  }
  return *groups;
}

}  // namespace

struct _TwFolderPane {
  GtkWidget parent_instance;
  tw::FolderPane* state;
  alignas(tw::FolderPane) unsigned char storage[sizeof(tw::FolderPane)];
};

G_DEFINE_FINAL_TYPE(TwFolderPane, tw_folder_pane, GTK_TYPE_WIDGET)

static void tw_folder_pane_init(TwFolderPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  self->state = new (self->storage) tw::FolderPane(self);
}

static void tw_folder_pane_dispose(GObject* object) {
  // Nothing of a listing may reach the window once the pane is going.
  TW_FOLDER_PANE(object)->state->detach();
  tw::FolderPaneWidget::forget_views(TW_FOLDER_PANE(object));
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_folder_pane_parent_class)->dispose(object);
}

static void tw_folder_pane_finalize(GObject* object) {
  TW_FOLDER_PANE(object)->state->~FolderPane();
  G_OBJECT_CLASS(tw_folder_pane_parent_class)->finalize(object);
}

static void tw_folder_pane_class_init(TwFolderPaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_folder_pane_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_folder_pane_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "folderpane");
}

namespace tw {

namespace {

void on_view_activate(GtkWidget* view, guint position, gpointer data) {
  // Grouped views activate rows of slots: headings open nothing, items open their own position.
  GtkWidget* details = gtk_widget_get_ancestor(view, TW_TYPE_DETAILS_VIEW);
  GtkWidget* icons = gtk_widget_get_ancestor(view, TW_TYPE_ICON_VIEW);
  std::optional<std::uint32_t> item = details ? DetailsView::item_at_row(TW_DETAILS_VIEW(details), position)
                                      : icons ? IconView::item_at_slot(TW_ICON_VIEW(icons), position)
                                              : std::optional<std::uint32_t>(position);
  if (item) static_cast<FolderPane*>(data)->activate_at(*item);
}

}  // namespace

FolderPane& FolderPane::of(TwFolderPane* pane) { return *pane->state; }

FolderPane::FolderPane(TwFolderPane* pane) : pane_(pane), model_(std::make_shared<FolderModel>()) {
  views_ = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(views_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(views_), TRUE);
  gtk_stack_add_named(views_, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "empty");
  gtk_widget_set_parent(GTK_WIDGET(views_), GTK_WIDGET(pane));
}

FolderPane::~FolderPane() { detach(); }

void FolderPane::detach() {
  // Loading refers to the host and the model: it goes first.
  loading_.reset();
  host_.reset();
  activate_ = {};
  gone_ = true;
}

void FolderPane::attach(std::unique_ptr<LoadHost> host) {
  if (gone_) return;
  loading_.reset();
  host_ = std::move(host);
  loading_ = std::make_unique<PaneLoading>(*host_, *model_);
  model_->set_store(loading_->store());
  if (details_ == nullptr) {
    FolderPaneWidget::show_model(pane_, *model_, std::nullopt);
    // A double click or Enter on a row of either view.
    g_signal_connect(DetailsView::column_view(details_), "activate", G_CALLBACK(on_view_activate), this);
    g_signal_connect(IconView::grid(icons_), "activate", G_CALLBACK(on_view_activate), this);
  }
}

void FolderPane::activate_at(guint position) {
  if (activate_ && model_->item(position) != nullptr) activate_(position);
}

void FolderPane::show_state(PaneState state) {
  state_ = state;
  if (state == PaneState::Landing || details_ == nullptr) {
    gtk_stack_set_visible_child_name(views_, "empty");
    return;
  }
  FolderPaneWidget::apply_view_mode(pane_, mode_);
}

GtkWidget* FolderPane::items_view() const {
  GtkWidget* shown = gtk_stack_get_visible_child(views_);
  if (details_ != nullptr && shown == GTK_WIDGET(details_)) return GTK_WIDGET(DetailsView::column_view(details_));
  if (icons_ != nullptr && shown == GTK_WIDGET(icons_)) return GTK_WIDGET(IconView::grid(icons_));
  return nullptr;
}

void FolderPane::scroll_to_position(guint position) {
  GtkWidget* view = items_view();
  if (GTK_IS_COLUMN_VIEW(view))
    gtk_column_view_scroll_to(GTK_COLUMN_VIEW(view), position, nullptr, GTK_LIST_SCROLL_FOCUS, nullptr);
  else if (GTK_IS_GRID_VIEW(view))
    gtk_grid_view_scroll_to(GTK_GRID_VIEW(view), position, GTK_LIST_SCROLL_FOCUS, nullptr);
}

void FolderPane::focus_items() {
  GtkWidget* view = items_view();
  if (state_ == PaneState::Landing || view == nullptr) return;
  ensure_focus_item();
  gtk_widget_grab_focus(view);
}

void FolderPane::ensure_focus_item() {
  if (item_count() == 0) return;
  scroll_to_position(model_->first_selected_position().value_or(0));
}

bool FolderPane::focus_address(const std::string& address) {
  model_->select_uris({address});
  const auto at = model_->first_selected_position();
  if (!at) return false;
  scroll_to_position(*at);
  return true;
}

GtkAdjustment* FolderPane::vertical_adjustment() const {
  GtkWidget* view = items_view();
  return GTK_IS_SCROLLABLE(view) ? gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)) : nullptr;
}

double FolderPane::scroll_position() const {
  GtkAdjustment* adjustment = vertical_adjustment();
  return adjustment != nullptr ? gtk_adjustment_get_value(adjustment) : 0.0;
}

void FolderPane::set_scroll_position(double value) {
  if (GtkAdjustment* adjustment = vertical_adjustment()) gtk_adjustment_set_value(adjustment, value);
}

void FolderPane::load_location(const std::string& address, bool reload, bool no_auto_mount) {
  if (!loading_) return;
  loading_->set_no_auto_mount(no_auto_mount);
  show_state(PaneState::Listing);
  loading_->load_location(address, reload);
}

void FolderPane::cancel_loading() {
  if (loading_) loading_->cancel_loading();
}

std::string FolderPane::listed_address() const { return loading_ ? loading_->address() : std::string(); }

std::vector<std::string> FolderPane::selected_uris() const { return model_->selected_uris(); }
void FolderPane::select_uris(const std::vector<std::string>& uris) { model_->select_uris(uris); }

std::vector<guint> FolderPane::selected_positions() const {
  std::vector<guint> out;
  GtkBitset* set = gtk_selection_model_get_selection(model_->selection());
  GtkBitsetIter iter;
  guint position = 0;
  for (bool ok = gtk_bitset_iter_init_first(&iter, set, &position); ok; ok = gtk_bitset_iter_next(&iter, &position))
    out.push_back(position);
  gtk_bitset_unref(set);
  return out;
}

guint FolderPane::item_count() const { return g_list_model_get_n_items(G_LIST_MODEL(model_->selection())); }

std::optional<Entry> FolderPane::entry_at(guint position) const {
  TwFileItem* item = model_->item(position);
  if (item == nullptr) return std::nullopt;
  return file_item::entry(item).entry.clone();
}

GtkStack* FolderPaneWidget::views(TwFolderPane* pane) { return FolderPane::of(pane).views_; }

void FolderPaneWidget::forget_views(TwFolderPane* pane) {
  FolderPane& p = FolderPane::of(pane);
  p.details_ = nullptr;
  p.icons_ = nullptr;
}

void FolderPaneWidget::show_model(TwFolderPane* pane, FolderModel& model, std::optional<GridMode> mode) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) {
    p.owners_ = CellOwners::create();
    p.view_model_ = &model;
    p.details_ = DetailsView::create(model, p.owners_);
    p.icons_ = IconView::create(p.owners_);
    // The model keeps the collapsed groups across views and reloads.
    PaneGroups& groups = pane_groups(G_OBJECT(pane));
    groups.collapsed = CollapsedGroups(std::shared_ptr<void>(), &model.collapsed());
    IconView::set_collapsed_groups(p.icons_, groups.collapsed);
    install_pointer_triggers(GTK_WIDGET(DetailsView::column_view(p.details_)), p.owners_, model);
    install_column_menu_trigger(p.details_);
    install_pointer_triggers(GTK_WIDGET(IconView::grid(p.icons_)), p.owners_, model);
    gtk_stack_add_named(p.views_, GTK_WIDGET(p.details_), "details");
    gtk_stack_add_named(p.views_, GTK_WIDGET(p.icons_), "icons");
    // A view may be finalized after the pane: the pane's own model stays until it is.
    if (&model == p.model_.get())
      for (GObject* view : {G_OBJECT(p.details_), G_OBJECT(p.icons_)})
        g_object_set_data_full(view, "tw-pane-model", new std::shared_ptr<FolderModel>(p.model_),
                               +[](gpointer data) { delete static_cast<std::shared_ptr<FolderModel>*>(data); });
  }
  apply_view_mode(pane, mode);
}

void FolderPaneWidget::apply_view_mode(TwFolderPane* pane, std::optional<GridMode> mode) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) return;
  p.mode_ = mode;
  GtkSelectionModel* selection = p.view_model_->selection();
  if (!mode) {
    IconView::set_model(p.icons_, nullptr);
    DetailsView::set_base_model(p.details_, selection);
    gtk_stack_set_visible_child(p.views_, GTK_WIDGET(p.details_));
  } else {
    DetailsView::set_base_model(p.details_, nullptr);
    if (!(IconView::mode(p.icons_) == *mode)) IconView::set_mode(p.icons_, *mode);
    IconView::set_model(p.icons_, selection);
    gtk_stack_set_visible_child(p.views_, GTK_WIDGET(p.icons_));
  }
}

GtkSelectionModel* FolderPaneWidget::shown_selection(TwFolderPane* pane) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) return nullptr;
  GtkWidget* shown = gtk_stack_get_visible_child(p.views_);
  if (shown == GTK_WIDGET(p.details_)) return gtk_column_view_get_model(DetailsView::column_view(p.details_));
  if (shown == GTK_WIDGET(p.icons_)) return gtk_grid_view_get_model(IconView::grid(p.icons_));
  return nullptr;
}

void FolderPaneWidget::apply_grouping(TwFolderPane* pane, bool grouped) {
  FolderPane& p = FolderPane::of(pane);
  if (p.details_ == nullptr) return;
  GroupTitles titles;
  if (grouped) {
    FolderModel* model = p.view_model_;
    titles = [model](TwFileItem* item) { return model->group_label(item); };
  }
  DetailsView::set_group_titles(p.details_, titles, pane_groups(G_OBJECT(pane)).collapsed);
  IconView::set_grouping(p.icons_, titles);
}

TwDetailsView* FolderPaneWidget::details_view(TwFolderPane* pane) { return FolderPane::of(pane).details_; }
TwIconView* FolderPaneWidget::icon_view(TwFolderPane* pane) { return FolderPane::of(pane).icons_; }
std::shared_ptr<CellOwners> FolderPaneWidget::cell_owners(TwFolderPane* pane) { return FolderPane::of(pane).owners_; }

}  // namespace tw
