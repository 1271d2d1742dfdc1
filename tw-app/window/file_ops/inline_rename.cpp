/*
 * Puts a text entry into a file cell and turns what is typed there into a rename job.
 * open_inline_editor prepares the edit's callbacks, and setup_inline_rename_editor builds the
 * entry that calls them. Enter, Tab and lost focus lead to inline_rename_commit, which ends the
 * edit, refuses the name or passes it on. Handlers keep weak references, since the window or cell
 * can go while an edit is open. Tab leaves the next item's address in the window's
 * pending_rename_target before it commits.
 */
#include "tw-app/window/file_ops/inline_rename.hpp"

#include <algorithm>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/inline_rename_task.hpp"
#include "tw-app/window/file_ops/name_balloon.hpp"
#include "tw-app/window/file_ops/name_dialog.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

namespace {

// Shared by the entry's signal handlers. The references are weak because the editor owns those
// handlers, and a strong one would keep it alive through itself. in_window tells a cell that had
// no window at the start from one whose window has since gone.
struct Held {
  WeakObject<GtkWidget> window;  // the cell's window when it had one at the start
  bool in_window = false;
  WeakObject<TwFileCell> cell;
  WeakObject<GtkWidget> editor;
  InlineRenameEdit edit;
};

// The editor, or none (logged) when its window, its cell or the editor itself has gone.
Ref<GtkWidget> upgrade_editor(const Held& held) {
  if (held.in_window && !held.window.lock()) return g_debug("Failed to upgrade `window`"), Ref<GtkWidget>();
  if (!held.cell.lock()) return g_debug("Failed to upgrade `cell`"), Ref<GtkWidget>();
  Ref<GtkWidget> editor = held.editor.lock();
  if (!editor) g_debug("Failed to upgrade `editor`");
  return editor;
}

// With a hidden suffix the entry holds just the stem, so all of it is selected. Otherwise the
// selection stops at the offset extension_text gives, and a whole-name item is probed as a folder.
// An offset of 2^31 or more does not fit an int, so -1 selects to the end.
void select_stem_of(GtkEditable* editable, const InlineRenameEdit& edit) {
  if (edit.hidden_suffix) return gtk_editable_select_region(editable, 0, -1);
  Entry probe;
  probe.name = edit.name;
  probe.is_dir = edit.is_dir || edit.whole_name;
  const std::size_t stem = probe.extension_text();
  gtk_editable_select_region(editable, 0, stem >= (std::size_t{1} << 31) ? -1 : static_cast<int>(stem));
}

// Runs an idle turn after the focus left, when its new place is known. Checking inside the leave
// handler could commit while the focus is merely moving within the entry.
gboolean commit_when_focus_gone(gpointer data) {
  auto* held = static_cast<Held*>(data);
  Ref<GtkWidget> editor = upgrade_editor(*held);
  if (!editor) return G_SOURCE_REMOVE;
  GtkRoot* root = gtk_widget_get_root(editor.get());
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  // An entry keeps its focus on its inner text: the focus is back inside.
  if (focus != nullptr && (focus == editor.get() || gtk_widget_is_ancestor(focus, editor.get()))) return G_SOURCE_REMOVE;
  inline_rename_commit(editor.get(), held->edit);
  return G_SOURCE_REMOVE;
}

// The step is moved to the heap and freed by the source's destroy notify, so it is released
// whether the source runs or is removed first.
void idle_then(std::function<void()> step) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  }, new std::function<void()>(std::move(step)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

GtkWidget* setup_inline_rename_editor(TwFileCell* cell, InlineRenameEdit edit) {
  // inline_rename_commit and the Escape key call end_later without testing it, so it must be set
  // here. The other callbacks may stay empty.
  if (!edit.end_later) {
    edit.end_later = [weak = WeakObject<TwFileCell>(cell)] {
      idle_then([weak] {
        if (Ref<TwFileCell> alive = weak.lock()) file_cell::end_inline_rename(alive.get());
      });
    };
  }
  GtkWidget* editor = gtk_entry_new();
  std::string shown = edit.name;
  // With ".jpg" hidden, "photo.jpg" is shown as "photo"; inline_rename_commit puts the suffix
  // back.
  if (edit.hidden_suffix && shown.ends_with(*edit.hidden_suffix)) shown.resize(shown.size() - edit.hidden_suffix->size());
  gtk_editable_set_text(GTK_EDITABLE(editor), shown.c_str());
  gtk_widget_set_hexpand(editor, TRUE);
  gtk_widget_add_css_class(editor, "rename-field");
  gtk_accessible_update_property(GTK_ACCESSIBLE(editor), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("New name").c_str(), -1);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(cell));
  auto held = std::make_shared<Held>(Held{WeakObject<GtkWidget>(root != nullptr ? GTK_WIDGET(root) : nullptr),
                                          root != nullptr, WeakObject<TwFileCell>(cell), WeakObject<GtkWidget>(editor),
                                          edit});
  connect(editor, "activate", [held](GtkEntry* entry) { inline_rename_commit(GTK_WIDGET(entry), held->edit); }).release();
  GtkEventController* focus = gtk_event_controller_focus_new();
  connect(focus, "leave", [held](GtkEventControllerFocus*) {
    if (!upgrade_editor(*held)) return;
    // The idle source gets its own copy of the state, as the handler's copy can be freed with the
    // editor before the source runs.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, commit_when_focus_gone, new Held(*held),
                    +[](gpointer data) { delete static_cast<Held*>(data); });
  }).release();
  gtk_widget_add_controller(editor, focus);
  GtkEventController* keys = gtk_event_controller_key_new();
  // Capture lets these keys be seen before the entry's inner text, which would otherwise handle
  // the arrows and Control+A itself.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed", [held](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
    Ref<GtkWidget> alive = held->editor.lock();
    return alive && inline_rename_key_pressed(alive.get(), held->edit, keyval, state);
  }).release();
  gtk_widget_add_controller(editor, keys);
  name_error_balloon(editor);
  // The order matters: the editor must be in the cell before it can take the focus, and the stem
  // is selected last because focusing an entry can select its whole text.
  file_cell::begin_inline_rename(cell, editor);
  gtk_widget_grab_focus(editor);
  select_stem_of(GTK_EDITABLE(editor), edit);
  return editor;
}

// Works out the full name from the entry's text and takes one of three ways: unchanged, refused or
// handed to edit.commit. The editor turns insensitive in the last case, which also marks the
// commit as running for later calls.
void inline_rename_commit(GtkWidget* editor, const InlineRenameEdit& edit) {
  // A commit already running, or an edit that was removed.
  if (!gtk_widget_get_sensitive(editor) || gtk_widget_get_parent(editor) == nullptr) return;
  const char* text = gtk_editable_get_text(GTK_EDITABLE(editor));
  // Blank text stands for the old name and so ends as unchanged. Otherwise the hidden suffix is
  // added: "image" with ".jpg" hidden becomes "image.jpg".
  std::string typed = trim_white_space(text).empty() ? edit.name : std::string(text) + edit.hidden_suffix.value_or("");
  std::optional<std::string> cleaned;
  if (typed != edit.name) {
    auto clean = clean_typed_name(typed);
    if (!clean) {
      // The editor stays open and sensitive, so the name can be corrected and committed again.
      if (edit.refused) edit.refused(translate("Use a name without slashes or control characters."));
      return;
    }
    // Cleaning can lead back to the old name, which then counts as unchanged too.
    if (*clean != edit.name) cleaned = std::string(*clean);
  }
  if (!cleaned) {
    // Ending is queued before unchanged runs. Idle sources of equal priority run in the order they
    // were added, so this edit closes before a next rename that unchanged may queue.
    edit.end_later();
    if (edit.unchanged) edit.unchanged();
    return;
  }
  // An insensitive widget is not told it lost the focus: take the focus first, or the text's
  // cursor keeps blinking unfocused while the commit runs and GTK warns.
  if (GtkRoot* root = gtk_widget_get_root(editor); root != nullptr) {
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus != nullptr && (focus == editor || gtk_widget_is_ancestor(focus, editor))) gtk_root_set_focus(root, nullptr);
  }
  // Clearing the focus above may have queued commit_when_focus_gone; being insensitive by then
  // stops it from committing a second time.
  gtk_widget_set_sensitive(editor, FALSE);
  if (edit.commit) edit.commit(editor, *cleaned);
}

// Returns true for a key that is dealt with here, which keeps it from the entry, and false to let
// it travel on.
bool inline_rename_key_pressed(GtkWidget* editor, const InlineRenameEdit& edit, guint keyval, GdkModifierType state) {
  if (keyval == GDK_KEY_Escape) {
    edit.end_later();
    return true;
  }
  const bool control = (state & GDK_CONTROL_MASK) != 0;
  const bool alt = (state & GDK_ALT_MASK) != 0;
  const bool shift = (state & GDK_SHIFT_MASK) != 0;
  // Lowering the key value makes Control+A work with Caps Lock on as well.
  if (gdk_keyval_to_lower(keyval) == GDK_KEY_a && control && !shift && !alt &&
      (state & (GDK_SUPER_MASK | GDK_META_MASK)) == 0) {
    gtk_editable_select_region(GTK_EDITABLE(editor), 0, -1);
    return true;
  }
  // Other Control and Alt combinations pass through, so Control+Tab does not step to a neighbour.
  if (control || alt) return false;
  if (keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up || keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down) {
    // In a single line, Up goes to the start and Down to the end, with Shift extending the
    // selection. The signal belongs to the inner text, hence the delegate.
    const int count = keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up ? -1 : 1;
    GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(editor));
    if (delegate != nullptr && GTK_IS_TEXT(delegate))
      g_signal_emit_by_name(delegate, "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, count, gboolean(shift));
    return true;
  }
  // Several items: Tab moves the focus on, which commits for the whole selection.
  if (edit.selection) return false;
  int step = 0;
  // Shift+Tab can arrive as its own key value or as Tab with Shift held; both step back.
  if (keyval == GDK_KEY_ISO_Left_Tab) step = -1;
  else if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab) step = shift ? -1 : 1;
  if (step == 0) return false;
  // The target must be stored before the commit starts, because an unchanged name makes the commit
  // read it straight away.
  if (edit.tab) edit.tab(step);
  g_signal_emit_by_name(editor, "activate");
  return true;
}

// Finds the item by address in the active pane's current order and gives the address beside it, or
// none at either end or when the item is not listed.
std::optional<std::string> rename_neighbour_uri(BrowserWindow& window, const std::string& address, int step) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return std::nullopt;
  FolderPane& p = FolderPane::of(pane);
  const guint count = p.item_count();
  for (guint position = 0; position < count; ++position) {
    std::optional<Entry> entry = p.entry_at(position);
    if (!entry || entry->uri != address) continue;
    // Signed 64-bit arithmetic keeps the step from wrapping: position 0 with step -1 gives -1, and
    // position 4 of 5 with step 1 gives 5, both out of range.
    const std::int64_t next = std::int64_t(position) + step;
    if (next < 0 || next >= std::int64_t(count)) return std::nullopt;
    std::optional<Entry> neighbour = p.entry_at(static_cast<guint>(next));
    return neighbour ? std::optional<std::string>(neighbour->uri) : std::nullopt;
  }
  return std::nullopt;
}

// Waits for an idle turn because it is asked for from inside the editor's own signal handlers,
// where removing the editor would pull it from under them.
void end_inline_rename_later(BrowserWindow& window, TwFileCell* cell) {
  idle_then([weak = WeakObject<TwBrowserWindow>(window.widget()), cell_ref = WeakObject<TwFileCell>(cell)] {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    Ref<TwFileCell> c = cell_ref.lock();
    if (!c) return g_debug("Failed to upgrade `cell`");
    // The items take the focus while the editor is still in place, so it is not lost along with
    // the editor.
    if (TwFolderPane* pane = active_pane(BrowserWindow::of(alive.get()))) FolderPane::of(pane).focus_items();
    file_cell::end_inline_rename(c.get());
  });
}

void rename_next_item_later(BrowserWindow& window) {
  idle_then([weak = WeakObject<TwBrowserWindow>(window.widget())] {
    if (Ref<TwBrowserWindow> alive = weak.lock()) rename_item_task(BrowserWindow::of(alive.get()));
  });
}

// Gathers what the edit needs from the entry and the window, then opens the editor. An empty
// selection means a single rename, and edit.selection stays null.
void open_inline_editor(BrowserWindow& window, TwFileCell* cell, const Entry& entry, std::vector<Entry> selection) {
  InlineRenameEdit edit;
  edit.uri = entry.uri;
  edit.name = entry.name;
  edit.is_dir = entry.is_dir;
  edit.whole_name = entry.is_dir || entry.is_shortcut_link();
  if (auto tail = shown_name(entry.name, edit.whole_name, window.extensions_shown())) edit.hidden_suffix = std::string(*tail);
  // Shared, as the edit is copied into the handlers' state and the list is captured by the commit
  // callback; the copies use one list.
  if (!selection.empty()) edit.selection = std::make_shared<const std::vector<Entry>>(std::move(selection));
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<TwFileCell> weak_cell(cell);
  edit.end_later = [weak, weak_cell] {
    Ref<TwBrowserWindow> alive = weak.lock();
    Ref<TwFileCell> c = weak_cell.lock();
    if (alive && c) end_inline_rename_later(BrowserWindow::of(alive.get()), c.get());
  };
  edit.unchanged = [weak] {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // Taking the target out uses it once. Left behind, it would start another rename after a later
    // unchanged edit.
    std::optional<std::string> target = std::exchange(w.pending_rename_target, std::nullopt);
    if (!target) return;
    TwFolderPane* pane = active_pane(w);
    if (pane == nullptr) return;
    FolderPane& p = FolderPane::of(pane);
    p.select_uris({*target});
    std::vector<guint> positions = p.selected_positions();
    // Nothing is selected when the target is no longer in the pane, and min_element needs a
    // non-empty list.
    if (positions.empty()) return;
    p.scroll_to_position(*std::ranges::min_element(positions), kScrollFocus);
    rename_next_item_later(w);
  };
  edit.refused = [weak](const std::string& message) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // The editor stays open after a refusal, so a target left by Tab must not send a later Enter
    // on to the neighbour.
    w.pending_rename_target.reset();
    w.show_toast(message);
  };
  edit.tab = [weak, uri = entry.uri](int step) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // At the end of the list this stores no target, and Tab then just commits.
    w.pending_rename_target = rename_neighbour_uri(w, uri, step);
  };
  edit.commit = [weak, weak_cell, uri = edit.uri, name = edit.name, is_dir = edit.is_dir, whole = edit.whole_name,
                 selection = edit.selection](GtkWidget* editor, const std::string& new_name) {
    // The job carries weak references and its own copies of the names, so it does not depend on
    // the editor or the entry it came from staying alive.
    InlineRenameJob job{weak, weak_cell, WeakObject<GtkWidget>(editor), uri, name, new_name, is_dir, whole, selection};
    if (selection) inline_rename_selection_task(std::move(job));
    else inline_rename_task(std::move(job));
  };
  setup_inline_rename_editor(cell, std::move(edit));
}

}  // namespace tw
