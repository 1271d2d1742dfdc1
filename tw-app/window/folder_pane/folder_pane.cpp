#include "tw-app/window/folder_pane/folder_pane.hpp"

#include <new>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/part_widget.hpp"
#include "tw-core/i18n/catalogue.hpp"

struct _TwFolderPane {
  GtkWidget parent_instance;
  tw::FolderPane* state;
  alignas(tw::FolderPane) unsigned char storage[sizeof(tw::FolderPane)];
};

G_DEFINE_FINAL_TYPE(TwFolderPane, tw_folder_pane, GTK_TYPE_WIDGET)

namespace {

// Until the item views arrive, the pane lists names in a plain list.
void setup_name_row(GtkSignalListItemFactory*, GObject* object, gpointer) {
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_list_item_set_child(GTK_LIST_ITEM(object), label);
}

void bind_name_row(GtkSignalListItemFactory*, GObject* object, gpointer) {
  GtkListItem* row = GTK_LIST_ITEM(object);
  auto* item = TW_FILE_ITEM(gtk_list_item_get_item(row));
  const std::string name = tw::file_item::shown_name(item, true);
  gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(row)), name.c_str());
}

}  // namespace

static void tw_folder_pane_init(TwFolderPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  self->state = new (self->storage) tw::FolderPane(self);
}

static void tw_folder_pane_dispose(GObject* object) {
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

FolderPane& FolderPane::of(TwFolderPane* pane) { return *pane->state; }

FolderPane::FolderPane(TwFolderPane* pane) : pane_(pane), model_(std::make_unique<FolderModel>()) {
  GtkWidget* widget = GTK_WIDGET(pane);
  views_ = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(views_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(views_), TRUE);
  gtk_stack_add_named(views_, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "empty");
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(setup_name_row), nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(bind_name_row), nullptr);
  items_view_ = GTK_LIST_VIEW(gtk_list_view_new(GTK_SELECTION_MODEL(g_object_ref(model_->selection())), factory));
  gtk_widget_add_css_class(GTK_WIDGET(items_view_), "items");
  g_signal_connect(items_view_, "activate", G_CALLBACK(+[](GtkListView*, guint position, gpointer data) {
                     static_cast<FolderPane*>(data)->activate_at(position);
                   }),
                   this);
  scroller_ = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_child(scroller_, GTK_WIDGET(items_view_));
  gtk_stack_add_named(views_, GTK_WIDGET(scroller_), "details");
  gtk_stack_set_visible_child_name(views_, "empty");
  gtk_widget_set_parent(GTK_WIDGET(views_), widget);
}

FolderPane::~FolderPane() {
  // Loading refers to the host and the model: it goes first.
  loading_.reset();
  host_.reset();
}

void FolderPane::attach(std::unique_ptr<LoadHost> host) {
  loading_.reset();
  host_ = std::move(host);
  loading_ = std::make_unique<PaneLoading>(*host_, *model_);
  model_->set_store(loading_->store());
}

void FolderPane::activate_at(guint position) {
  if (activate_ && model_->item(position) != nullptr) activate_(position);
}

void FolderPane::show_state(PaneState state) {
  state_ = state;
  gtk_stack_set_visible_child_name(views_, state == PaneState::Landing ? "empty" : "details");
}

void FolderPane::focus_items() {
  if (state_ == PaneState::Landing) return;
  ensure_focus_item();
  gtk_widget_grab_focus(GTK_WIDGET(items_view_));
}

void FolderPane::ensure_focus_item() {
  GListModel* shown = G_LIST_MODEL(model_->selection());
  if (g_list_model_get_n_items(shown) == 0) return;
  const guint at = model_->first_selected_position().value_or(0);
  gtk_list_view_scroll_to(items_view_, at, GTK_LIST_SCROLL_FOCUS, nullptr);
}

bool FolderPane::focus_address(const std::string& address) {
  model_->select_uris({address});
  const auto at = model_->first_selected_position();
  if (!at) return false;
  gtk_list_view_scroll_to(items_view_, *at, GTK_LIST_SCROLL_FOCUS, nullptr);
  return true;
}

double FolderPane::scroll_position() const {
  return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(scroller_));
}

void FolderPane::set_scroll_position(double value) {
  gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scroller_), value);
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

GtkStack* FolderPaneWidget::views(TwFolderPane* pane) { return FolderPane::of(pane).views(); }

}  // namespace tw
