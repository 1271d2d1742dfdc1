/*
 * Shows a folder tree as a list view in which a folder is read when its row is first expanded.
 * Each expanded row gets a chain of models, a sorter over a filter over a directory list, and the
 * directory list is added last by ensure_children_loaded. New options and a new shown folder mark
 * work as pending in the shared tree state, and catch_up does it once the tree is visible, so a
 * hidden tree costs little. Names from a folder's ".hidden" list are read on a worker thread and
 * narrow the filter afterwards. The scroller around the view is likewise made on first show.
 */
#include "tw-app/window/folder_tree/folder_tree.hpp"

#include "tw-app/window/folder_tree/tree_state.hpp"

#include <fcntl.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"

namespace {

// No "standard::is-hidden": GIO reads ".hidden" for it with a blocking open (a FIFO there holds
// the pool thread and every later hidden query of the process); the list is read here instead.
constexpr const char* kAttributes = "standard::name,standard::display-name,standard::type";

// The names a folder's ".hidden" lists, filled once read off the main thread.
struct ListedHidden {
  // Fixed for the life of the filter; a changed setting is met by building a new model.
  bool show_hidden = false;
  // Empty until the worker's result is moved in on the main thread, so the filter can read it
  // without a lock.
  std::unordered_set<std::string> names;
};

// Lets read_listed_hidden find the names again from the filter alone, which is all it can reach
// through the model chain.
constexpr const char* kListedKey = "tw-listed-hidden";

}  // namespace

G_DEFINE_FINAL_TYPE(TwFolderTree, tw_folder_tree, GTK_TYPE_WIDGET)

namespace {

using tw::row_file;
using tw::FolderTreeState;

// The name sorter: a text key per listed name, made once when the sort model takes the item,
// so that each comparison is one strcmp rather than two lookups of the names and their keys.
std::string name_order_key(GObject* item) {
  const char* name = G_IS_FILE_INFO(item) ? g_file_info_get_display_name(G_FILE_INFO(item)) : nullptr;
  return tw::name_order_text(name != nullptr ? name : "");
}

// Calls the key function straight, without the generic marshaller's foreign-call set-up.
void marshal_name_order_key(GClosure* closure, GValue* key, guint n_values, const GValue* values, gpointer,
                            gpointer) {
  auto* item = n_values > 0 && G_VALUE_HOLDS_OBJECT(&values[0]) ? static_cast<GObject*>(g_value_get_object(&values[0]))
                                                                : nullptr;
  // GObject keeps the callback under a generic type. The cast must name the exact signature of
  // name_order_key, so change both together.
  auto* function = reinterpret_cast<std::string (*)(GObject*)>(reinterpret_cast<GCClosure*>(closure)->callback);
  g_value_set_string(key, function(item).c_str());
}

GtkSorter* name_sorter() {
  // The closure has no user data, because the key depends on the item alone. The sorter made next
  // takes over this expression.
  GtkExpression* key = gtk_cclosure_expression_new(G_TYPE_STRING, marshal_name_order_key, 0, nullptr,
                                                   G_CALLBACK(name_order_key), nullptr, nullptr);
  GtkStringSorter* sorter = gtk_string_sorter_new(key);
  // The key text already carries the wanted order, so folding case or collating it again would
  // change that order and cost time.
  gtk_string_sorter_set_ignore_case(sorter, FALSE);
  gtk_string_sorter_set_collation(sorter, GTK_COLLATION_NONE);
  return GTK_SORTER(sorter);
}

// Travels with the task: the main thread fills in the path, the worker the names, and the
// completion callback moves the names out. The filter is held weakly so that a tree rebuilt
// meanwhile can free it.
struct HiddenRead {
  GWeakRef filter;
  std::string list;
  std::unordered_set<std::string> names;
};

// Reads the folder's ".hidden" on a worker with the bounded reader, then narrows the filter.
void read_listed_hidden(GtkFilter* filter, GFile* folder) {
  auto* listed = filter != nullptr ? static_cast<ListedHidden*>(g_object_get_data(G_OBJECT(filter), kListedKey)) : nullptr;
  // Nothing is read when hidden folders are shown anyway, or when the folder is not a "file"
  // address.
  if (listed == nullptr || listed->show_hidden || !g_file_has_uri_scheme(folder, "file")) return;
  gchar* path = g_file_get_path(folder);
  if (path == nullptr) return;
  auto* read = new HiddenRead;
  g_weak_ref_init(&read->filter, filter);
  // "/home/a" gives "/home/a/.hidden", while the root "/" already ends in a slash and gives
  // "/.hidden".
  read->list = std::string(path) + (std::string_view(path).ends_with('/') ? ".hidden" : "/.hidden");
  g_free(path);
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* done = static_cast<HiddenRead*>(g_task_get_task_data(G_TASK(result)));
    // Returns a strong reference or null. Null means the filter went while the file was being
    // read, and the result is dropped.
    GObject* alive = static_cast<GObject*>(g_weak_ref_get(&done->filter));
    if (alive == nullptr) return;
    if (auto* listed = static_cast<ListedHidden*>(g_object_get_data(alive, kListedKey)); listed && !done->names.empty()) {
      listed->names = std::move(done->names);
      // New names can only hide more rows, so the filter model may leave out rows it has already
      // rejected when it tests again.
      gtk_filter_changed(GTK_FILTER(alive), GTK_FILTER_CHANGE_MORE_STRICT);
    }
    g_object_unref(alive);
  }, nullptr);
  g_task_set_task_data(task, read, +[](gpointer p) {
    auto* read = static_cast<HiddenRead*>(p);
    g_weak_ref_clear(&read->filter);
    delete read;
  });
  // The worker touches just the path and the names, not the filter or any widget, which belong to
  // the main thread.
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* read = static_cast<HiddenRead*>(data);
    if (auto text = tw::read_dot_hidden_file(AT_FDCWD, read->list.c_str())) read->names = tw::hidden_names_in(*text);
    g_task_return_boolean(t, TRUE);
  });
  // The running task holds its own reference until the callback has been called.
  g_object_unref(task);
}

// Called by the tree model for a row's children. It returns a chain with no source yet, so nothing
// is read from disk here. Since the model is not null, each folder row can be expanded, even one
// that turns out to be empty.
GListModel* children_for(gpointer item, gpointer data) {
  if (!G_IS_FILE_INFO(item)) return nullptr;
  // The setting comes packed in the pointer given to the tree model, so it is fixed for that
  // model; set_options therefore has to replace the model when it changes.
  auto* listed = new ListedHidden{GPOINTER_TO_INT(data) != 0, {}};
  GtkCustomFilter* filter = gtk_custom_filter_new(
      +[](gpointer object, gpointer data) -> gboolean {
        if (!G_IS_FILE_INFO(object)) return FALSE;
        GFileInfo* info = G_FILE_INFO(object);
        // Files are dropped here, since the directory list delivers all kinds of entries.
        if (g_file_info_get_file_type(info) != G_FILE_TYPE_DIRECTORY) return FALSE;
        const auto* listed = static_cast<const ListedHidden*>(data);
        if (listed->show_hidden) return TRUE;
        const char* name = g_file_info_get_name(info);
        // A name is hidden by a leading dot or by the folder's own list. Until the list has been
        // read, the dot alone decides.
        return name != nullptr && name[0] != '.' && !listed->names.contains(name);
      },
      listed, nullptr);
  // The filter owns the names; its folder's list is read once the folder is listed.
  g_object_set_data_full(G_OBJECT(filter), kListedKey, listed, +[](gpointer p) { delete static_cast<ListedHidden*>(p); });
  GtkFilterListModel* filtered = gtk_filter_list_model_new(nullptr, GTK_FILTER(filter));
  // Each constructor takes over the object passed to it, so the returned sort model owns the whole
  // chain and nothing is released here.
  return G_LIST_MODEL(gtk_sort_list_model_new(G_LIST_MODEL(filtered), name_sorter()));
}

// Replaces the whole model with a single root row, which loses all expansions and the selection.
// Without a root the view is left empty.
void rebuild_model(TwFolderTree* self) {
  const FolderTreeState& state = *self->state;
  if (!state.root) return gtk_single_selection_set_model(self->selection, nullptr);
  GListStore* roots = g_list_store_new(G_TYPE_FILE_INFO);
  GFile* file = g_file_new_for_uri(state.root->c_str());
  // The root's record is made by hand, with no disk query. It needs the name, the type and the
  // file, as those are what the rows and row_file read.
  GFileInfo* info = g_file_info_new();
  g_file_info_set_display_name(info, tw::location_home_title(tw::Environment{}, *state.root).c_str());
  g_file_info_set_file_type(info, G_FILE_TYPE_DIRECTORY);
  // The same attribute that GtkDirectoryList puts on its items, so row_file works alike for the
  // root and for listed folders.
  g_file_info_set_attribute_object(info, "standard::file", G_OBJECT(file));
  g_list_store_append(roots, info);
  g_object_unref(info);
  g_object_unref(file);
  // The first FALSE makes the items GtkTreeListRow objects, which the binding code expects; the
  // second keeps new rows closed, so folders are not read all the way down.
  GtkTreeListModel* tree = gtk_tree_list_model_new(G_LIST_MODEL(roots), FALSE, FALSE, children_for,
                                                   GINT_TO_POINTER(state.options.show_hidden), nullptr);
  gtk_single_selection_set_model(self->selection, G_LIST_MODEL(tree));
  g_object_unref(tree);
}

// Collapsing a row also sends this notice, and is ignored.
void on_row_expanded(GtkTreeListRow* row, GParamSpec*, gpointer) {
  if (gtk_tree_list_row_get_expanded(row)) tw::FolderTree::ensure_children_loaded(row);
}

// A name cut short by its row shows in full as the tooltip.
gboolean row_tooltip(GtkWidget* expander, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
  GtkWidget* box = gtk_tree_expander_get_child(GTK_TREE_EXPANDER(expander));
  // The label is found as the last child of the box, as setup_row places it; anything appended
  // after it would break this and bind_row.
  GtkWidget* label = box != nullptr ? gtk_widget_get_last_child(box) : nullptr;
  if (label == nullptr || !GTK_IS_LABEL(label)) return FALSE;
  if (!pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)))) return FALSE;
  gtk_tooltip_set_text(tooltip, gtk_label_get_text(GTK_LABEL(label)));
  return TRUE;
}

// Builds the widgets of a row once; the list view then reuses them for different folders. What
// depends on the folder belongs in bind_row.
void setup_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  GtkWidget* expander = gtk_tree_expander_new();
  gtk_widget_set_has_tooltip(expander, TRUE);
  g_signal_connect(expander, "query-tooltip", G_CALLBACK(row_tooltip), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  TwArtImage* art = tw::ArtImage::create();
  tw::ArtImage::set_art(art, tw::art_code(tw::ArtKind::PlainFolder), 16);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(art));
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_box_append(GTK_BOX(box), label);
  gtk_tree_expander_set_child(GTK_TREE_EXPANDER(expander), box);
  gtk_list_item_set_child(item, expander);
  tw::add_row_click_gestures(expander, item);
}

void bind_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
  // Records which list items are on screen now; unbind_row takes the entry out again, so the list
  // holds no item that shows nothing.
  TW_FOLDER_TREE(data)->state->bound.push_back(item);
  auto* expander = GTK_TREE_EXPANDER(gtk_list_item_get_child(item));
  GtkWidget* label = gtk_widget_get_last_child(gtk_tree_expander_get_child(expander));
  GObject* object = static_cast<GObject*>(gtk_list_item_get_item(item));
  if (!GTK_IS_TREE_LIST_ROW(object)) return gtk_label_set_text(GTK_LABEL(label), "");
  GtkTreeListRow* row = GTK_TREE_LIST_ROW(object);
  // This call hands over a reference, released once the name has been set in the label, while the
  // name is still read further down: the row itself keeps its item alive.
  GObject* info = static_cast<GObject*>(gtk_tree_list_row_get_item(row));
  const char* name = G_IS_FILE_INFO(info) ? g_file_info_get_display_name(G_FILE_INFO(info)) : nullptr;
  gtk_label_set_text(GTK_LABEL(label), name ? name : "");
  if (info) g_object_unref(info);
  std::string description;
  if (GFile* file = row_file(row)) {
    // The readable form of the full location, which tells apart folders of the same name for
    // assistive tools.
    gchar* parse = g_file_get_parse_name(file);
    description = parse;
    g_free(parse);
  }
  gtk_list_item_set_accessible_description(item, description.c_str());
  gtk_list_item_set_accessible_label(item, name ? name : "");
  gtk_tree_expander_set_list_row(expander, row);
  // The row object lives longer than its binding, so the handler id is kept on the list item for
  // unbind_row. Without the disconnect, scrolling would pile up handlers on the same row.
  const gulong handler = g_signal_connect(row, "notify::expanded", G_CALLBACK(on_row_expanded), nullptr);
  g_object_set_data(G_OBJECT(item), "tw-expanded-handler", GSIZE_TO_POINTER(handler));
}

void unbind_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
  std::erase(TW_FOLDER_TREE(data)->state->bound, item);
  auto* expander = GTK_TREE_EXPANDER(gtk_list_item_get_child(item));
  // Asks the expander which row was bound, so the disconnect must come before the expander is
  // emptied below.
  if (GtkTreeListRow* row = gtk_tree_expander_get_list_row(expander)) {
    if (gulong handler = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "tw-expanded-handler")))
      g_signal_handler_disconnect(row, handler);
  }
  g_object_set_data(G_OBJECT(item), "tw-expanded-handler", nullptr);
  gtk_tree_expander_set_list_row(expander, nullptr);
}

}  // namespace

static void tw_folder_tree_init(TwFolderTree* self) {
  self->state = new FolderTreeState;
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_widget_add_css_class(widget, "folder-tree");
  // Starts hidden; set_options shows it, and that leads to tw_folder_tree_show and the scroller.
  gtk_widget_set_visible(widget, FALSE);
  self->selection = gtk_single_selection_new(nullptr);
  // Without this the selection would pick a row by itself as soon as a model arrives, and it would
  // read as the shown folder.
  gtk_single_selection_set_autoselect(self->selection, FALSE);
  gtk_single_selection_set_can_unselect(self->selection, TRUE);
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(setup_row), nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(bind_row), self);
  g_signal_connect(factory, "unbind", G_CALLBACK(unbind_row), self);
  // The view takes over the selection and the factory. The selection pointer kept in self is
  // borrowed and relies on the view being alive.
  self->view = GTK_LIST_VIEW(gtk_list_view_new(GTK_SELECTION_MODEL(self->selection), factory));
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->view), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("Folder tree").c_str(), -1);
  // Enter (or a double click) on a row opens its folder in the active pane.
  g_signal_connect(self->view, "activate", G_CALLBACK(+[](GtkListView*, guint position, gpointer data) {
    tw::FolderTree::open_row(TW_FOLDER_TREE(data), position, GdkModifierType(0));
  }), self);
  tw::add_tree_keys(self);
  // The view waits for its scroller until the tree first shows: most windows never show it.
  g_object_ref_sink(self->view);
}

namespace {

void make_scroller(TwFolderTree* self) {
  // The flag is read and set in one step, so showing the tree again does nothing more.
  if (std::exchange(self->state->scroller_made, true)) return;
  GtkWidget* scroller = gtk_scrolled_window_new();
  // No sideways scrolling: long names are shortened with an ellipsis and given in full by the
  // tooltip.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(self->view));
  // The scroller now holds its own reference, so the one from the init function is given back.
  g_object_unref(self->view);
  gtk_widget_set_parent(scroller, GTK_WIDGET(self));
}

}  // namespace

static void tw_folder_tree_show(GtkWidget* widget) {
  // The scroller has to be in place before the parent class shows the widget, or the first show
  // would have no content.
  make_scroller(TW_FOLDER_TREE(widget));
  GTK_WIDGET_CLASS(tw_folder_tree_parent_class)->show(widget);
}

static void tw_folder_tree_dispose(GObject* object) {
  auto* self = TW_FOLDER_TREE(object);
  // Pending work is stopped first, while the view and its models still exist.
  tw::cancel_tree_work(self);
  tw::drop_part_children(GTK_WIDGET(object));
  // If the tree was never shown, the view has no parent and the reference from the init function
  // is still held. The exchange also marks it as released, since dispose may run more than once.
  if (!std::exchange(self->state->scroller_made, true)) g_object_unref(self->view);
  G_OBJECT_CLASS(tw_folder_tree_parent_class)->dispose(object);
}

static void tw_folder_tree_finalize(GObject* object) {
  // Freed here and not in dispose, because a repeated dispose still reads the state.
  delete TW_FOLDER_TREE(object)->state;
  G_OBJECT_CLASS(tw_folder_tree_parent_class)->finalize(object);
}

static void tw_folder_tree_class_init(TwFolderTreeClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_folder_tree_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_folder_tree_finalize;
  GTK_WIDGET_CLASS(klass)->show = tw_folder_tree_show;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "foldertree");
}

namespace tw {

// Returns a borrowed pointer, or null for a row without a file. The item's reference is dropped
// before returning, but the row keeps the item and the item keeps the file, so use the result
// while the row is held.
GFile* row_file(GtkTreeListRow* row) {
  GObject* item = static_cast<GObject*>(gtk_tree_list_row_get_item(row));
  GFile* file = nullptr;
  if (G_IS_FILE_INFO(item) && g_file_info_has_attribute(G_FILE_INFO(item), "standard::file")) {
    GObject* object = g_file_info_get_attribute_object(G_FILE_INFO(item), "standard::file");
    if (G_IS_FILE(object)) file = G_FILE(object);
  }
  if (item) g_object_unref(item);
  return file;
}

std::string folder_tree_root_for(const std::string& folder, const std::string& home, bool limit_to_home) {
  GFile* file = g_file_new_for_uri(folder.c_str());
  GFile* home_file = g_file_new_for_uri(home.c_str());
  std::string out;
  // A file is not a prefix of itself, so home needs the test for equality as well.
  if (limit_to_home && (g_file_equal(file, home_file) || g_file_has_prefix(file, home_file))) {
    out = home;
  } else {
    GFile* top = G_FILE(g_object_ref(file));
    // Each parent comes with its own reference, so the old top is released on every step and the
    // last one after the loop.
    while (GFile* parent = g_file_get_parent(top)) {
      g_object_unref(top);
      top = parent;
    }
    gchar* uri = g_file_get_uri(top);
    out = uri;
    g_free(uri);
    g_object_unref(top);
  }
  g_object_unref(file);
  g_object_unref(home_file);
  return out;
}

GtkListView* FolderTree::view(TwFolderTree* tree) { return tree->view; }
GtkSingleSelection* FolderTree::selection(TwFolderTree* tree) { return tree->selection; }
const FolderTreeOptions& FolderTree::options(TwFolderTree* tree) { return tree->state->options; }
std::optional<std::string> FolderTree::root(TwFolderTree* tree) { return tree->state->root; }

namespace {

// What a hidden tree put off: its rows for a new root or option, and the following of the
// shown folder.
void catch_up(TwFolderTree* tree) {
  FolderTreeState& state = *tree->state;
  // The pending marks stay set while the tree is hidden and are dealt with when it is next shown.
  if (!state.options.shown) return;
  if (std::exchange(state.rows_stale, false)) {
    rebuild_model(tree);
    // A fresh model has nothing expanded or selected, so the shown folder must be found again even
    // if it has not changed.
    state.follow_pending = state.shown.has_value();
  }
  // The mark is cleared before the call, so following does not start twice for one request.
  if (std::exchange(state.follow_pending, false) && state.shown) follow_shown_folder(tree);
}

}  // namespace

void FolderTree::set_options(TwFolderTree* tree, const FolderTreeOptions& options) {
  FolderTreeState& state = *tree->state;
  // A new filter or a new rule for the root: the model goes whole, with every expansion.
  if (options.show_hidden != state.options.show_hidden || options.limit_to_home != state.options.limit_to_home)
    state.rows_stale = true;
  // On becoming visible the tree looks up the shown folder, as it may have changed while hidden.
  if (options.shown && !state.options.shown) state.follow_pending = state.shown.has_value();
  // Stored before the widget is shown and before catch_up, both of which may depend on the new
  // values.
  state.options = options;
  gtk_widget_set_visible(GTK_WIDGET(tree), options.shown);
  catch_up(tree);
}

void FolderTree::show_folder(TwFolderTree* tree, const std::optional<std::string>& folder, const std::string& home) {
  FolderTreeState& state = *tree->state;
  state.shown = folder;
  ++state.generation;
  if (!folder) {
    // A page that is no folder: no row may read as the one shown. The rows stay.
    state.follow_pending = false;
    // The invalid position means no row is selected.
    gtk_single_selection_set_selected(tree->selection, GTK_INVALID_LIST_POSITION);
    return;
  }
  std::string root = folder_tree_root_for(*folder, home, state.options.limit_to_home);
  // Moving within the same root keeps the model, and with it the rows the user has opened.
  if (state.root != root) {
    state.root = std::move(root);
    state.rows_stale = true;
  }
  state.follow_pending = true;
  catch_up(tree);
}

// Unwraps the sorter and the filter of an expanded row and puts a directory list below them if
// there is none. A second call returns the same list, so the folder is not read twice. Null means
// the row has no children model of this shape, as when it is collapsed, or has no file.
GtkDirectoryList* FolderTree::ensure_children_loaded(GtkTreeListRow* row) {
  GListModel* children = gtk_tree_list_row_get_children(row);
  if (!GTK_IS_SORT_LIST_MODEL(children)) return nullptr;
  GListModel* inner = gtk_sort_list_model_get_model(GTK_SORT_LIST_MODEL(children));
  if (!GTK_IS_FILTER_LIST_MODEL(inner)) return nullptr;
  GListModel* source = gtk_filter_list_model_get_model(GTK_FILTER_LIST_MODEL(inner));
  if (GTK_IS_DIRECTORY_LIST(source)) return GTK_DIRECTORY_LIST(source);
  GFile* file = row_file(row);
  if (file == nullptr) return nullptr;
  GtkDirectoryList* list = gtk_directory_list_new(kAttributes, file);
  // The list then follows changes on disk by itself, so folders added or removed later appear in
  // the tree without a rebuild.
  gtk_directory_list_set_monitored(list, TRUE);
  // The names arrive later from the worker, so a folder named in the list may show for a moment
  // before the filter drops it.
  read_listed_hidden(gtk_filter_list_model_get_filter(GTK_FILTER_LIST_MODEL(inner)), file);
  gtk_filter_list_model_set_model(GTK_FILTER_LIST_MODEL(inner), G_LIST_MODEL(list));
  // The filter model keeps the list alive, so the returned pointer is borrowed and good while the
  // row's model stays.
  g_object_unref(list);
  return list;
}

std::optional<std::string> FolderTree::address_at(TwFolderTree* tree, guint position) {
  GListModel* model = gtk_single_selection_get_model(tree->selection);
  if (model == nullptr) return std::nullopt;
  // The model returns null for a position past its end, including GTK_INVALID_LIST_POSITION, and
  // otherwise a reference that is released below, after the borrowed file has been used.
  auto* row = static_cast<GtkTreeListRow*>(g_list_model_get_item(model, position));
  if (row == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (GFile* file = row_file(row)) {
    gchar* uri = g_file_get_uri(file);
    out = uri;
    g_free(uri);
  }
  g_object_unref(row);
  return out;
}

}  // namespace tw
