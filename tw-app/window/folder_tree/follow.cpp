// The folder tree following the shown folder, its pointer and keys, and what it offers a drag.
#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/folder_tree/tree_menu.hpp"
#include "tw-app/window/folder_tree/tree_state.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {

namespace {

// Lock and the held mouse buttons count here too, so a double click with Caps Lock on is not a
// plain one and does not toggle the row. key_pressed tests its own shorter list, which leaves Lock
// out.
constexpr GdkModifierType kAnyModifier =
    GdkModifierType(GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                    GDK_HYPER_MASK | GDK_META_MASK | GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                    GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);
constexpr guint kHoverExpandMs = 750;
constexpr int kExpandAllRows = 1000;
constexpr guint kExpandAllDepth = 32;

// The model is borrowed from the selection and is null while none is set, so callers check it
// before counting rows.
GListModel* rows_of(TwFolderTree* tree) { return gtk_single_selection_get_model(tree->selection); }

// g_list_model_get_item hands over a reference, which the Ref adopts without adding another. A
// position past the end, GTK_INVALID_LIST_POSITION included, gives an empty Ref.
Ref<GtkTreeListRow> row_at(TwFolderTree* tree, guint position) {
  GListModel* rows = rows_of(tree);
  if (rows == nullptr) return {};
  return Ref<GtkTreeListRow>::adopt(static_cast<GtkTreeListRow*>(g_list_model_get_item(rows, position)));
}

Ref<GFile> shown_file(TwFolderTree* tree) {
  if (!tree->state->shown) return {};
  return Ref<GFile>::adopt(g_file_new_for_uri(tree->state->shown->c_str()));
}

// Two null files do not count as the same, so a row without a file never matches a missing target.
bool same_file(GFile* a, GFile* b) { return a != nullptr && b != nullptr && g_file_equal(a, b); }

// Calls `then` once the row's folder has been listed (at once when there is nothing to wait for).
void when_children_loaded(GtkTreeListRow* row, std::function<void()> then) {
  // Asking for the list also starts the listing where it has not been made yet. With no list, or
  // one that is already filled, `then` runs before this function returns; callers must be ready
  // for both the immediate and the later call.
  GtkDirectoryList* list = FolderTree::ensure_children_loaded(row);
  if (list == nullptr || !gtk_directory_list_is_loading(list)) return then();
  // The signal closure owns this copy. If the list dies before it finishes loading, the closure's
  // notify frees the copy and `then` is never called.
  auto* held = new std::function<void()>(std::move(then));
  auto* handler = new gulong(0);
  *handler = g_signal_connect_data(
      list, "notify::loading", G_CALLBACK(+[](GtkDirectoryList* l, GParamSpec*, gpointer data) {
        // The property is notified when loading starts as well as when it ends; only the end
        // matters.
        if (gtk_directory_list_is_loading(l)) return;
        auto* fn = static_cast<std::function<void()>*>(data);
        // Disconnecting may free the function held by the closure, so it is moved out to the stack
        // first. The disconnect comes before the call so that a later reload of the same list
        // cannot run it again.
        std::function<void()> run = std::move(*fn);
        *fn = nullptr;
        g_signal_handlers_disconnect_by_data(l, data);
        if (run) run();
      }),
      held, GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }),
      GConnectFlags(0));
  delete handler;
}

// The child one level below the row that is the target or leads to it.
Ref<GtkTreeListRow> child_row_toward(TwFolderTree* tree, GtkTreeListRow* row, GFile* target) {
  const guint depth = gtk_tree_list_row_get_depth(row);
  GListModel* rows = rows_of(tree);
  const guint count = rows != nullptr ? g_list_model_get_n_items(rows) : 0;
  // The tree list is flat, with the rows below a folder following it directly. For a row at depth
  // 1, the scan looks at the rows of depth 2, skips those of depth 3 and more, and ends at the
  // first row of depth 1 or 0, where the subtree is over.
  for (guint p = gtk_tree_list_row_get_position(row) + 1; p < count; ++p) {
    Ref<GtkTreeListRow> candidate = row_at(tree, p);
    if (!candidate) break;
    const guint d = gtk_tree_list_row_get_depth(candidate.get());
    if (d <= depth) break;
    if (d != depth + 1) continue;
    GFile* file = row_file(candidate.get());
    // g_file_has_prefix is false for equal files, so the target itself needs the separate test.
    // For the target /a/b/c, the child /a/b matches by prefix and, one level later, /a/b/c matches
    // by equality.
    if (same_file(file, target) || (file != nullptr && g_file_has_prefix(target, file))) return candidate;
  }
  return {};
}

void select_and_scroll(TwFolderTree* tree, guint position, bool scroll) {
  gtk_single_selection_set_selected(tree->selection, position);
  if (scroll) gtk_list_view_scroll_to(tree->view, position, GTK_LIST_SCROLL_NONE, nullptr);
}

// One walk down to the shown folder. The target and generation are fixed at the start, so a walk
// that has had to wait can tell that a newer one replaced it. The tree is held weakly, because a
// listing may finish after the tree is gone.
struct FollowTask {
  WeakObject<TwFolderTree> tree;
  Ref<GFile> target;
  std::uint64_t generation;
  std::function<void(TwFolderTree*)> done;  // after the way is expanded, for the reveal
};

void follow_step(std::shared_ptr<FollowTask> task, Ref<GtkTreeListRow> row);

// Runs once the row's subfolders are listed and goes one level further down. It may run much later
// than the step that asked for it, so the tree, the row and the generation are all checked again
// before anything is selected.
void follow_after_wait(std::shared_ptr<FollowTask> task, const WeakObject<GtkTreeListRow>& weak_row) {
  Ref<TwFolderTree> tree = task->tree.lock();
  if (!tree) {
    g_debug("Failed to upgrade `tree`");
    return;
  }
  Ref<GtkTreeListRow> row = weak_row.lock();
  if (!row) return;
  // A newer follow, a reveal or cancel_tree_work has raised the generation: this walk ends without
  // touching the selection and without calling `done`.
  if (tree->state->generation != task->generation) return;
  Ref<GtkTreeListRow> child = child_row_toward(tree.get(), row.get(), task->target.get());
  if (child) return follow_step(task, std::move(child));
  // Hidden by the filter or gone: the deepest ancestor reached stays selected.
  select_and_scroll(tree.get(), gtk_tree_list_row_get_position(row.get()), tree->state->options.auto_scroll);
  if (task->done) task->done(tree.get());
}

// Handles one row on the way: select it if it is the target, else expand it and go on in
// follow_after_wait. The two call each other once per level. Levels that are already listed are
// passed in a single call, the others each wait for their loading signal.
void follow_step(std::shared_ptr<FollowTask> task, Ref<GtkTreeListRow> row) {
  Ref<TwFolderTree> tree = task->tree.lock();
  if (!tree) return;
  GFile* file = row_file(row.get());
  if (file == nullptr) return;
  if (same_file(file, task->target.get())) {
    select_and_scroll(tree.get(), gtk_tree_list_row_get_position(row.get()), tree->state->options.auto_scroll);
    if (task->done) task->done(tree.get());
    return;
  }
  // Expanding comes before the search for the next child, since only the children of an expanded
  // row are in the flat list that child_row_toward scans.
  gtk_tree_list_row_set_expanded(row.get(), TRUE);
  // The wait hangs on the row's own child list: it holds the row weakly, or the row would
  // outlive its model's teardown.
  when_children_loaded(row.get(), [task, weak = WeakObject<GtkTreeListRow>(row.get())] { follow_after_wait(task, weak); });
}

// Starts the walk at the root, the row at position 0. Without a shown folder or without rows
// nothing starts and `done` is dropped uncalled. The caller raises the generation beforehand if
// older walks are to stop; this function only records it.
void expand_path_to(TwFolderTree* tree, std::function<void(TwFolderTree*)> done) {
  Ref<GFile> target = shown_file(tree);
  Ref<GtkTreeListRow> root = row_at(tree, 0);
  if (!target || !root) return;
  auto task = std::make_shared<FollowTask>(
      FollowTask{WeakObject<TwFolderTree>(tree), std::move(target), tree->state->generation, std::move(done)});
  follow_step(task, std::move(root));
}

// Toggles the row from an idle callback, after the click has been dispatched, because expanding or
// collapsing changes the rows of the list the click is still passing through. Tree and item are
// held weakly in case either goes away before then.
void toggle_later(TwFolderTree* tree, GtkListItem* item) {
  struct Toggle {
    WeakObject<TwFolderTree> tree;
    WeakObject<GtkListItem> item;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
    auto* t = static_cast<Toggle*>(data);
    Ref<TwFolderTree> tree = t->tree.lock();
    Ref<GtkListItem> item = t->item.lock();
    if (!tree || !item) return G_SOURCE_REMOVE;
    // The position is read now and not at the click, as rows may have been added or removed above
    // it. An item that is no longer bound reports the invalid position and is left alone.
    const guint position = gtk_list_item_get_position(item.get());
    if (position == GTK_INVALID_LIST_POSITION) return G_SOURCE_REMOVE;
    if (Ref<GtkTreeListRow> row = row_at(tree.get(), position)) {
      const bool expand = !gtk_tree_list_row_get_expanded(row.get());
      if (expand) FolderTree::ensure_children_loaded(row.get());
      gtk_tree_list_row_set_expanded(row.get(), expand);
    }
    return G_SOURCE_REMOVE;
  }, new Toggle{WeakObject<TwFolderTree>(tree), WeakObject<GtkListItem>(item)}, +[](gpointer data) { delete static_cast<Toggle*>(data); });
}

// The parent of the item's child is the list view's own row widget. Bounds and style class belong
// on it, as it covers the whole row and not just its content. An item with no child yet gives
// null.
GtkWidget* row_widget(GtkListItem* item) {
  GtkWidget* child = gtk_list_item_get_child(item);
  return child != nullptr ? gtk_widget_get_parent(child) : nullptr;
}

}  // namespace

// With expand_to_current the way to the folder is opened, perhaps over several listings. Otherwise
// nothing is expanded: the folder's row is selected if it is already in the list, and the
// selection is cleared if it is not.
void follow_shown_folder(TwFolderTree* tree) {
  Ref<GFile> target = shown_file(tree);
  GListModel* rows = rows_of(tree);
  if (!target || rows == nullptr) return;
  if (tree->state->options.expand_to_current) return expand_path_to(tree, {});
  // Only the rows already listed are looked at.
  const guint count = g_list_model_get_n_items(rows);
  for (guint p = 0; p < count; ++p) {
    Ref<GtkTreeListRow> row = row_at(tree, p);
    if (row && same_file(row_file(row.get()), target.get())) return gtk_single_selection_set_selected(tree->selection, p);
  }
  gtk_single_selection_set_selected(tree->selection, GTK_INVALID_LIST_POSITION);
}

// Ends the pending work tied to the current rows. Raising the generation makes waiting follow
// walks stop at their next check. The hover timer holds a plain pointer to the tree, so this must
// run before the tree's state goes away.
void cancel_tree_work(TwFolderTree* tree) {
  FolderTreeState& state = *tree->state;
  ++state.generation;
  if (state.hover_timer != 0) g_source_remove(state.hover_timer);
  state.hover_timer = 0;
  g_clear_object(&state.hover_row);
  state.bound.clear();
}

void add_row_click_gestures(GtkWidget* row_child, GtkListItem* item) {
  GtkGesture* click = gtk_gesture_click_new();
  // Button 0 means any button, so one gesture serves both the primary click and the menu on the
  // secondary one.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  auto* weak_item = new WeakObject<GtkListItem>(item);
  // Both handlers get this weak reference as their data. Tying it to the gesture keeps it valid as
  // long as they can run and frees it with the gesture.
  g_object_set_data_full(G_OBJECT(click), "tw-item", weak_item, +[](gpointer d) { delete static_cast<WeakObject<GtkListItem>*>(d); });
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int n_press, double, double, gpointer data) {
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    const auto state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    // Only the second press toggles, so a triple click does not toggle back on its third. The
    // first click of the pair has already opened the folder on its release.
    if (n_press != 2 || button != GDK_BUTTON_PRIMARY || (state & kAnyModifier) != 0) return;
    auto* tree = TW_FOLDER_TREE(gtk_widget_get_ancestor(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), TW_TYPE_FOLDER_TREE));
    Ref<GtkListItem> item = static_cast<WeakObject<GtkListItem>*>(data)->lock();
    if (tree != nullptr && item) toggle_later(tree, item.get());
  }), weak_item);
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int n_press, double, double, gpointer data) {
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    const auto state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    auto* tree = TW_FOLDER_TREE(gtk_widget_get_ancestor(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), TW_TYPE_FOLDER_TREE));
    Ref<GtkListItem> item = static_cast<WeakObject<GtkListItem>*>(data)->lock();
    if (tree == nullptr || !item) {
      g_debug("Failed to upgrade `item`");
      return;
    }
    const guint position = gtk_list_item_get_position(item.get());
    if (position == GTK_INVALID_LIST_POSITION) return;
    if (button == GDK_BUTTON_SECONDARY) {
      double x = 0;
      double y = 0;
      // The gesture reports the point relative to the row's child, while show_row_menu wants it
      // relative to the tree, hence the conversion below. If the two widgets cannot be related,
      // the point is used as it is.
      gtk_gesture_get_point(GTK_GESTURE(gesture), gtk_gesture_get_last_updated_sequence(GTK_GESTURE(gesture)), &x, &y);
      graphene_point_t at;
      graphene_point_t from;
      graphene_point_init(&from, float(x), float(y));
      if (!gtk_widget_compute_point(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), GTK_WIDGET(tree), &from, &at))
        at = from;
      FolderTree::show_row_menu(tree, position, int(at.x), int(at.y));
      return;
    }
    // The middle button has its own handler below; other buttons do nothing.
    if (button != GDK_BUTTON_PRIMARY) return;
    // The release that ends a plain double click only toggles (on its press).
    if (n_press == 2 && (state & kAnyModifier) == 0) return;
    FolderTree::open_row(tree, position, state);
  }), weak_item);
  gtk_widget_add_controller(row_child, GTK_EVENT_CONTROLLER(click));

  // The middle click handler has a weak reference of its own, since `weak_item` is freed together
  // with the click gesture.
  auto armed_item = std::make_shared<WeakObject<GtkListItem>>(item);
  install_middle_click(row_child, [armed_item](GtkWidget* widget, GdkModifierType state, double, double) {
    auto* tree = TW_FOLDER_TREE(gtk_widget_get_ancestor(widget, TW_TYPE_FOLDER_TREE));
    Ref<GtkListItem> row = armed_item->lock();
    if (tree == nullptr || !row) return;
    // A Control-click of the row, with the click's own Shift, Lock and Alt.
    constexpr auto kKept = GdkModifierType(GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK);
    // Control is forced on, so open_row always takes its tab branch: a plain middle click opens a
    // tab in the background, one with Shift a tab in front.
    FolderTree::open_row(tree, gtk_list_item_get_position(row.get()), GdkModifierType((state & kKept) | GDK_CONTROL_MASK));
  });
}

void add_tree_keys(TwFolderTree* tree) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // The capture phase sees a key before the list view and its rows do, so the arrows and keypad
  // keys taken by key_pressed never reach their own bindings.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
    return FolderTree::key_pressed(TW_FOLDER_TREE(data), keyval, state);
  }), tree);
  gtk_widget_add_controller(GTK_WIDGET(tree->view), keys);
}

// The address goes as a string to a window action, looked up from the list view upwards. The
// Control branch comes before the test for the shown folder, so that folder can still be opened in
// another tab.
void FolderTree::open_row(TwFolderTree* tree, guint position, GdkModifierType state) {
  std::optional<std::string> address = address_at(tree, position);
  if (!address) return;
  GtkWidget* widget = GTK_WIDGET(tree->view);
  if (state & GDK_CONTROL_MASK) {
    gtk_widget_activate_action(widget, (state & GDK_SHIFT_MASK) ? "win.open-tab" : "win.open-tab-background", "s", address->c_str());
    return;
  }
  Ref<GtkTreeListRow> row = row_at(tree, position);
  Ref<GFile> shown = shown_file(tree);
  if (row && same_file(row_file(row.get()), shown.get())) return;
  gtk_widget_activate_action(widget, "win.go-to", "s", address->c_str());
}

TwMenuPopover* FolderTree::show_row_menu(TwFolderTree* tree, guint position, int x, int y) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(tree));
  if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return nullptr;
  std::optional<std::string> address = address_at(tree, position);
  if (!address) return nullptr;
  // The checks above must come first, as the window is needed to work out which menu entries
  // apply. Position 0 is the tree's root, which the menu is told about.
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(root));
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(tree), "tree-menu");
  MenuPopover::of(popover).set_items(
      folder_tree_menu(*address, folder_tree_menu_flags(window, *address, position == 0), tree->state->options));
  MenuPopover::of(popover).popup_at_rect(GdkRectangle{x, y, 1, 1}, false);
  return popover;
}

// True means that the way is being opened, not that the row already has the focus; that follows in
// the callback when listings have to be waited for.
bool FolderTree::reveal_shown_folder(TwFolderTree* tree) {
  if (!tree->state->options.shown || !gtk_widget_get_mapped(GTK_WIDGET(tree)) || !tree->state->shown) return false;
  // Raised before expand_path_to records it, so a follow still waiting for a listing stops and
  // only this walk goes on.
  ++tree->state->generation;
  const std::uint64_t generation = tree->state->generation;
  expand_path_to(tree, [generation](TwFolderTree* t) {
    // follow_step can reach `done` without comparing generations, for instance when the root is
    // the target, so the callback checks for itself.
    if (t->state->generation != generation) return;
    // The walk selects a row just before it calls `done`: the shown folder, or its deepest
    // ancestor in the list. The selection therefore tells which row to focus.
    const guint position = gtk_single_selection_get_selected(t->selection);
    GListModel* rows = rows_of(t);
    if (position == GTK_INVALID_LIST_POSITION || rows == nullptr || position >= g_list_model_get_n_items(rows)) return;
    gtk_list_view_scroll_to(t->view, position, GtkListScrollFlags(GTK_LIST_SCROLL_FOCUS | GTK_LIST_SCROLL_SELECT), nullptr);
    gtk_widget_grab_focus(GTK_WIDGET(t->view));
    if (Ref<GtkTreeListRow> row = row_at(t, position)) {
      gtk_tree_list_row_set_expanded(row.get(), TRUE);
      // Nothing is left to do after the listing; the call is made so that the row's subfolders get
      // loaded.
      when_children_loaded(row.get(), [] {});
    }
  });
  return true;
}

std::uint64_t FolderTree::follow_generation(TwFolderTree* tree) { return tree->state->generation; }

// True stops the key here, false passes it on to the list. Lock is not among the modifiers tested,
// so the keys work with Caps Lock on.
bool FolderTree::key_pressed(TwFolderTree* tree, guint keyval, GdkModifierType state) {
  if (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK)) return false;
  const guint selected = gtk_single_selection_get_selected(tree->selection);
  Ref<GtkTreeListRow> row = selected == GTK_INVALID_LIST_POSITION ? Ref<GtkTreeListRow>() : row_at(tree, selected);
  auto focus_row = [tree](guint position) {
    gtk_list_view_scroll_to(tree->view, position, GtkListScrollFlags(GTK_LIST_SCROLL_FOCUS | GTK_LIST_SCROLL_SELECT), nullptr);
  };
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      if (!row) return false;
      // Left first collapses an expanded row; on a collapsed one it moves to the parent. On a
      // collapsed root it changes nothing, yet the key still counts as taken.
      if (gtk_tree_list_row_get_expanded(row.get())) {
        gtk_tree_list_row_set_expanded(row.get(), FALSE);
      } else if (Ref<GtkTreeListRow> parent = Ref<GtkTreeListRow>::adopt(gtk_tree_list_row_get_parent(row.get()))) {
        focus_row(gtk_tree_list_row_get_position(parent.get()));
      }
      return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      if (!row) return false;
      if (!gtk_tree_list_row_get_expanded(row.get())) {
        FolderTree::ensure_children_loaded(row.get());
        gtk_tree_list_row_set_expanded(row.get(), TRUE);
      } else if (Ref<GtkTreeListRow> next = row_at(tree, selected + 1)) {
        Ref<GtkTreeListRow> parent = Ref<GtkTreeListRow>::adopt(gtk_tree_list_row_get_parent(next.get()));
        // An expanded folder without subfolders is followed by a sibling or by a row further up
        // the tree. Comparing parents makes Right move only into a real child.
        if (parent.get() == row.get()) focus_row(selected + 1);
      }
      return true;
    // The keypad keys are taken even with no row selected, so they never fall through to the list.
    case GDK_KEY_KP_Add:
      if (row) {
        FolderTree::ensure_children_loaded(row.get());
        gtk_tree_list_row_set_expanded(row.get(), TRUE);
      }
      return true;
    case GDK_KEY_KP_Subtract:
      if (row) gtk_tree_list_row_set_expanded(row.get(), FALSE);
      return true;
    case GDK_KEY_KP_Multiply:
      expand_all_from_selection(tree);
      return true;
    default: return false;
  }
}

void FolderTree::expand_all_from_selection(TwFolderTree* tree) {
  const guint selected = gtk_single_selection_get_selected(tree->selection);
  Ref<GtkTreeListRow> start = selected == GTK_INVALID_LIST_POSITION ? Ref<GtkTreeListRow>() : row_at(tree, selected);
  if (!start) return;
  // The rows still to visit are held weakly, so a row that vanishes during the walk is simply
  // skipped. `count` is the number of rows whose listing has finished.
  struct Walk {
    WeakObject<TwFolderTree> tree;
    guint base_depth;
    std::vector<WeakObject<GtkTreeListRow>> stack;
    int count = 0;
  };
  auto walk = std::make_shared<Walk>(Walk{WeakObject<TwFolderTree>(tree), gtk_tree_list_row_get_depth(start.get()), {}});
  walk->stack.emplace_back(start.get());
  // One row at a time: expand, wait for its listing, then push its children.
  auto next = std::make_shared<std::function<void()>>();
  *next = [walk, weak_next = std::weak_ptr<std::function<void()>>(next)]() {
    // The function holds only a weak pointer to itself, as a strong one would be a cycle that
    // never gets freed. What keeps it alive between steps is the copy in the pending listing
    // callback or idle source.
    auto self = weak_next.lock();
    // Only one row is in flight at a time, so testing the count before each step keeps the limit
    // exact: after 1,000 listed rows the rest of the stack is dropped.
    if (!self || walk->stack.empty() || walk->count >= kExpandAllRows || !walk->tree.lock()) {
      walk->stack.clear();
      return;
    }
    Ref<GtkTreeListRow> row = walk->stack.back().lock();
    walk->stack.pop_back();
    if (!row) return (*self)();
    gtk_tree_list_row_set_expanded(row.get(), TRUE);
    when_children_loaded(row.get(), [walk, self, weak = WeakObject<GtkTreeListRow>(row.get())] {
      Ref<GtkTreeListRow> row = weak.lock();
      if (!row) return;
      ++walk->count;
      // The limit counts from the starting row. If that has depth 2, rows down to depth 33 push
      // their children, and the rows of depth 34 are expanded but go no further.
      if (gtk_tree_list_row_get_depth(row.get()) - walk->base_depth < kExpandAllDepth) {
        std::vector<Ref<GtkTreeListRow>> children;
        for (guint i = 0;; ++i) {
          // The child lookup returns null past the last child, which ends the loop. Each child
          // comes with a reference, adopted here.
          GtkTreeListRow* child = gtk_tree_list_row_get_child_row(row.get(), i);
          if (child == nullptr) break;
          children.push_back(Ref<GtkTreeListRow>::adopt(child));
        }
        // Pushed in reverse so that the first child is on top of the stack: children A, B, C go in
        // as C, B, A, and A with all its subfolders is done before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) walk->stack.emplace_back(it->get());
      }
      // Back to the main loop between rows so that drawing goes on.
      auto* again = new std::shared_ptr<std::function<void()>>(self);
      g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
        (**static_cast<std::shared_ptr<std::function<void()>>*>(data))();
        return G_SOURCE_REMOVE;
      }, again, +[](gpointer data) { delete static_cast<std::shared_ptr<std::function<void()>>*>(data); });
    });
  };
  // The walk keeps its own step alive until it ends.
  walk->stack.reserve(16);
  // Holds the function through the first call, before any callback or idle source has a copy.
  auto keep = next;
  (*keep)();
}

// Only rows bound to a widget can be hit, so the search covers the rows near the visible part and
// not the whole model.
std::optional<FolderTree::RowAtY> FolderTree::row_at_y(TwFolderTree* tree, double y) {
  for (GtkListItem* item : tree->state->bound) {
    GtkWidget* widget = row_widget(item);
    if (widget == nullptr) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(tree->view), &bounds)) continue;
    // The lower edge belongs to the next row: with rows at 0 to 30 and 30 to 60, y = 30 gives the
    // second, and no y matches both.
    if (y < bounds.origin.y || y >= bounds.origin.y + bounds.size.height) continue;
    const guint position = gtk_list_item_get_position(item);
    return RowAtY{position, bounds, address_at(tree, position)};
  }
  return std::nullopt;
}

// Goes over all bound rows and not just the one asked for, so moving the highlight also takes it
// off the previous row. With `on` false the position does not matter and every mark is removed.
void FolderTree::highlight_drop_row(TwFolderTree* tree, bool on, guint position) {
  for (GtkListItem* item : tree->state->bound) {
    GtkWidget* widget = row_widget(item);
    if (widget == nullptr) continue;
    if (on && gtk_list_item_get_position(item) == position) gtk_widget_add_css_class(widget, "file-drop-active");
    else gtk_widget_remove_css_class(widget, "file-drop-active");
  }
}

// Expects to be called repeatedly during a drag. Only a collapsed row that can be expanded starts
// a wait; anything else, including the end of hovering, cancels the one running.
void FolderTree::drag_hover(TwFolderTree* tree, bool hovering, guint position) {
  FolderTreeState& state = *tree->state;
  Ref<GtkTreeListRow> candidate;
  if (hovering)
    if (Ref<GtkTreeListRow> row = row_at(tree, position);
        row && gtk_tree_list_row_is_expandable(row.get()) && !gtk_tree_list_row_get_expanded(row.get()))
      candidate = std::move(row);
  // Further movement over the same row leaves the timer alone; restarting it here would keep the
  // row from opening until the pointer stood still.
  if (candidate && state.hover_row == candidate.get()) return;
  if (state.hover_timer != 0) g_source_remove(state.hover_timer);
  state.hover_timer = 0;
  g_clear_object(&state.hover_row);
  if (!candidate) return;
  // The state takes its own reference, since `candidate` drops its one on return while the timer
  // still needs the row. hover_row and hover_timer are set and cleared together.
  state.hover_row = GTK_TREE_LIST_ROW(g_object_ref(candidate.get()));
  state.hover_timer = g_timeout_add_once(kHoverExpandMs, +[](gpointer data) {
    FolderTreeState& s = *TW_FOLDER_TREE(data)->state;
    // The source is finished once this callback returns, so its id is cleared to keep later calls
    // from removing a source that no longer exists.
    s.hover_timer = 0;
    // The reference moves from the state to this callback before the row is expanded, so anything
    // that looks at the state meanwhile finds no wait pending. It is released at the end.
    GtkTreeListRow* row = std::exchange(s.hover_row, nullptr);
    FolderTree::ensure_children_loaded(row);
    gtk_tree_list_row_set_expanded(row, TRUE);
    g_object_unref(row);
  }, tree);
}

std::optional<guint> FolderTree::pending_hover(TwFolderTree* tree) {
  if (tree->state->hover_row == nullptr) return std::nullopt;
  // The position is asked of the row each time, so it stays right when rows are added or removed
  // above it during the wait.
  return gtk_tree_list_row_get_position(tree->state->hover_row);
}

}  // namespace tw
