#include "tw-app/window/file_ops/inline_rename.hpp"

namespace tw {

namespace {

struct LeaveData {
  WeakObject<GtkWindow> window;
  WeakObject<TwFileCell> cell;
  WeakObject<GtkWidget> editor;
  InlineRenameRequest request;
};

bool upgrade(const LeaveData& d, Ref<GtkWindow>& window, Ref<TwFileCell>& cell, Ref<GtkWidget>& editor) {
  if (!(window = d.window.lock())) {
    g_debug("Failed to upgrade `window`");
    return false;
  }
  if (!(cell = d.cell.lock())) {
    g_debug("Failed to upgrade `cell`");
    return false;
  }
  if (!(editor = d.editor.lock())) {
    g_debug("Failed to upgrade `editor`");
    return false;
  }
  return true;
}

gboolean commit_rename_when_focus_gone(gpointer data) {
  auto* d = static_cast<LeaveData*>(data);
  Ref<GtkWindow> window;
  Ref<TwFileCell> cell;
  Ref<GtkWidget> editor;
  if (!upgrade(*d, window, cell, editor)) return G_SOURCE_REMOVE;
  GtkRoot* root = gtk_widget_get_root(editor.get());
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (focus != nullptr && (focus == editor.get() || gtk_widget_is_ancestor(focus, editor.get()))) return G_SOURCE_REMOVE;
  inline_rename_commit(window.get(), cell.get(), editor.get(), d->request);
  return G_SOURCE_REMOVE;
}

void on_rename_editor_leave(const LeaveData& held) {
  Ref<GtkWindow> window;
  Ref<TwFileCell> cell;
  Ref<GtkWidget> editor;
  if (!upgrade(held, window, cell, editor)) return;
  auto* d = new LeaveData{WeakObject<GtkWindow>(window.get()), WeakObject<TwFileCell>(cell.get()),
                          WeakObject<GtkWidget>(editor.get()), held.request};
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, commit_rename_when_focus_gone, d,
                  [](gpointer p) { delete static_cast<LeaveData*>(p); });
}

}  // namespace

GtkWidget* setup_inline_rename_editor(GtkWindow* window, TwFileCell* cell, InlineRenameRequest request) {
  GtkWidget* editor = gtk_entry_new();
  gtk_widget_add_css_class(editor, "rename-field");
  gtk_editable_set_text(GTK_EDITABLE(editor), request.old_name.c_str());
  file_cell::begin_inline_rename(cell, editor);
  auto held = std::make_shared<LeaveData>(LeaveData{WeakObject<GtkWindow>(window), WeakObject<TwFileCell>(cell),
                                                    WeakObject<GtkWidget>(editor), request});
  connect(editor, "activate", [held](GtkEntry*) {
    Ref<GtkWindow> w;
    Ref<TwFileCell> c;
    Ref<GtkWidget> e;
    if (upgrade(*held, w, c, e)) inline_rename_commit(w.get(), c.get(), e.get(), held->request);
  }).release();
  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed", [held](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
    if (keyval != GDK_KEY_Escape) return FALSE;
    if (Ref<TwFileCell> c = held->cell.lock()) inline_rename_cancel(c.get(), held->request);
    return TRUE;
  }).release();
  gtk_widget_add_controller(editor, keys);
  GtkEventController* focus = gtk_event_controller_focus_new();
  connect(focus, "leave", [held](GtkEventControllerFocus*) { on_rename_editor_leave(*held); }).release();
  gtk_widget_add_controller(editor, focus);
  return editor;
}

void inline_rename_commit(GtkWindow*, TwFileCell* cell, GtkWidget* editor, const InlineRenameRequest& request) {
  // A late focus-loss job after Enter or Escape, or for an editor that has been replaced,
  // renames nothing.
  if (request.state->finished || file_cell::rename_editor(cell) != editor) return;
  request.state->finished = true;
  std::string name = gtk_editable_get_text(GTK_EDITABLE(editor));
  file_cell::end_inline_rename(cell);
  // Every other name goes to the rename, whose name check words a refusal.
  if (name == request.old_name) return;
  if (request.rename) request.rename(name);
}

void inline_rename_cancel(TwFileCell* cell, const InlineRenameRequest& request) {
  request.state->finished = true;
  file_cell::end_inline_rename(cell);
}

}  // namespace tw
