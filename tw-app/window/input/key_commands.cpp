/*
 * Builds the window's shortcut controllers from the shortcut registry and runs what their keys
 * trigger. install_window_shortcuts adds the controllers in the capture or bubble phase and hands
 * most of them a callback that supplies their shortcuts. A key command carries its target inside
 * its own action and, on firing, passes through on_key_command to run_key_command, which may
 * decline so that the key travels on. File, history and select-all rows become window actions
 * instead. Accelerator strings hold alternatives joined by "|", and they are split so that one
 * piece makes one shortcut.
 */
#include "tw-app/window/input/key_commands.hpp"

#include <string>
#include <iterator>
#include <utility>
#include <vector>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/shortcuts/default_tables.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {

namespace {

// What a key-command shortcut carries; owned by its action.
struct KeyCommandShortcut {
  WindowTarget command;
  // True exempts the shortcut from the extra-keys preference test in on_key_command.
  bool custom = false;
  std::string accelerator;  // the piece this shortcut was made from
};

// FALSE leaves the key unhandled, so GTK offers it to other shortcuts and widgets; TRUE uses it
// up. The preference is read at each firing, so changing it needs no rebuilt shortcuts.
gboolean on_key_command(GtkWidget* widget, GVariant*, gpointer data) {
  const auto& shortcut = *static_cast<const KeyCommandShortcut*>(data);
  // Default extra keys rest while the preference keeps them off; the user's own keys always work.
  if (!shortcut.custom && !ShortcutRegistry::extra_keyboard_shortcuts() && is_extra_key(shortcut.accelerator))
    return FALSE;
  if (!TW_IS_BROWSER_WINDOW(widget)) return FALSE;
  return BrowserWindow::of(TW_BROWSER_WINDOW(widget)).run_key_command(shortcut.command) ? TRUE : FALSE;
}

// Empty pieces are dropped: "F5||F6" gives "F5" and "F6", and an empty string gives an empty list.
std::vector<std::string> split_accels(const std::string& accels) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // A trailing bar, as in "F5|", sets start to 3, the string's size. The loop then runs once more,
  // finds no bar, adds nothing and breaks.
  while (start <= accels.size()) {
    const std::size_t bar = accels.find('|', start);
    const std::size_t end = bar == std::string::npos ? accels.size() : bar;
    if (end > start) pieces.push_back(accels.substr(start, end - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return pieces;
}

// The window takes ownership of the controller; the returned pointer is borrowed and holds only
// while the window keeps it.
GtkShortcutController* add_controller(GtkWidget* window, GtkPropagationPhase phase, const char* name) {
  auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(controller), phase);
  gtk_event_controller_set_name(GTK_EVENT_CONTROLLER(controller), name);
  gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(controller));
  return controller;
}

// The file-command rows as window action shortcuts: one per "|" piece.
std::vector<ShortcutDescription> action_descriptions(const std::vector<MergedRecord<std::string_view>>& records) {
  std::vector<ShortcutDescription> out;
  for (const auto& record : records)
    for (std::string& piece : split_accels(record.accels)) {
      // The action must be built from piece before the next statement moves the string away.
      GtkShortcutAction* action =
          window_action_shortcut_action({piece, record.custom, std::string(record.target)});
      out.push_back({std::move(piece), Ref<GtkShortcutAction>::adopt(action)});
    }
  return out;
}

// A widget counts as inside itself, which gtk_widget_is_ancestor alone would deny. Null on either
// side gives false, so callers can pass a missing focus unchecked.
bool inside(GtkWidget* widget, GtkWidget* ancestor) {
  return widget != nullptr && ancestor != nullptr && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

void focus_selected_place(TwSidebar* sidebar) {
  GtkListBox* list = Sidebar::list(sidebar);
  if (GtkListBoxRow* row = gtk_list_box_get_selected_row(list)) gtk_widget_grab_focus(GTK_WIDGET(row));
  else gtk_widget_grab_focus(GTK_WIDGET(list));
}

}  // namespace

// A read-only entry or text view gives false, so key commands are not held back there.
bool is_editable_text(GtkWidget* widget) {
  if (widget == nullptr) return false;
  if (GTK_IS_EDITABLE(widget)) return gtk_editable_get_editable(GTK_EDITABLE(widget));
  if (GTK_IS_TEXT_VIEW(widget)) return gtk_text_view_get_editable(GTK_TEXT_VIEW(widget));
  return false;
}

// Only appends: shortcuts already in the controller stay, so a second call on a filled controller
// would double them.
void BrowserWindow::install_key_commands(GtkShortcutController* controller) {
  for (const auto& record : install_window_accels(window_shortcut_table(), true))
    add_key_command_shortcuts(controller, record.accels, record.custom, record.target);
}

void BrowserWindow::add_key_command_shortcuts(GtkShortcutController* controller, const std::string& accels,
                                              bool custom, const WindowTarget& command) {
  for (std::string& piece : split_accels(accels)) {
    // A piece that does not parse gives no shortcut; the others still work.
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(piece.c_str());
    if (trigger == nullptr) continue;
    // The action owns the payload and frees it through the destroy function. The trigger was
    // parsed above, so piece can be moved in here.
    GtkShortcutAction* action = gtk_callback_action_new(
        on_key_command, new KeyCommandShortcut{command, custom, std::move(piece)},
        +[](gpointer data) { delete static_cast<KeyCommandShortcut*>(data); });
    // The shortcut takes over trigger and action, and the controller takes over the shortcut, so
    // nothing is released here.
    gtk_shortcut_controller_add_shortcut(controller, gtk_shortcut_new(trigger, action));
  }
}

bool BrowserWindow::focus_in_address_or_search() const {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  const BrowserWindowParts& p = parts();
  return inside(focus, GTK_WIDGET(p.address_bar)) || inside(focus, GTK_WIDGET(p.search_box));
}

bool BrowserWindow::accepts_key_commands() const {
  if (settings_shown()) return false;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  if (is_editable_text(focus)) return false;
  if (is_blocked_by_dialog(const_cast<BrowserWindow&>(*this))) return false;
  if (focus == nullptr) return true;
  // Any focus within the address bar refuses, editable or not. A focused paned divider keeps its
  // keys for itself.
  return !inside(focus, GTK_WIDGET(parts().address_bar)) && !GTK_IS_PANED(focus);
}

// True means the action was held back by focus, a dialog or a preference; false means it was
// dispatched. run_key_command uses its result the other way round.
bool BrowserWindow::run_key_action(WindowAction action) {
  if (!accepts_key_commands()) return true;
  const Preferences prefs = preferences_snapshot();
  if (action == WindowAction::NewFolderWithSelection && !prefs.linux_file_manager_commands) return true;
  if (action == WindowAction::BulkRename && !prefs.advanced_bulk_rename) return true;
  if (const auto& cancel = window_input_hooks(GTK_WINDOW(window_)).cancel_slow_click) cancel();
  // Cut and copy take what has the focus, which the command state does not follow: a drive row
  // of the sidebar goes as itself while the pane has nothing selected. Paste and every other key
  // go through their actions.
  if (action == WindowAction::Copy || action == WindowAction::Cut) {
    copy_selection_action(*this, action == WindowAction::Cut);
    return false;
  }
  activate_window_action(action, GTK_WIDGET(window_));
  return false;
}

// False comes only from the checks ahead of the switch and lets the key go on. Once the switch is
// reached the key is used up, even if nothing happens, as with an action name that matches none.
bool BrowserWindow::run_key_command(const WindowTarget& command) {
  GtkWindow* gtk_window = GTK_WINDOW(window_);
  if (TwDialogLayer* layer = DialogLayer::of_window(gtk_window); layer != nullptr && DialogLayer::of(layer).frame())
    return false;
  if (built_.quick_preview != nullptr && built_.quick_preview->shown()) return false;
  if (command.kind == WindowTarget::Kind::NewWindow && serves_file_chooser()) return false;
  // In a text field key commands give way to typing, except the new-tab and close-tab actions
  // while the text is in the address bar or search box.
  if (is_editable_text(gtk_root_get_focus(GTK_ROOT(window_)))) {
    const bool tab_key = command.kind == WindowTarget::Kind::Action &&
                         (command.action == window_action_name(WindowAction::NewTab) ||
                          command.action == window_action_name(WindowAction::CloseTab));
    if (!tab_key || !focus_in_address_or_search()) return false;
  }
  switch (command.kind) {
    case WindowTarget::Kind::Reveal: {
      TwSidebar* sidebar = parts().sidebar;
      // With the sidebar unmapped neither step is tried. Otherwise the selected place takes the
      // focus only when the folder tree could not reveal the folder.
      if (gtk_widget_get_mapped(GTK_WIDGET(sidebar)) && !reveal_in_folder_tree(*this)) focus_selected_place(sidebar);
      return true;
    }
    case WindowTarget::Kind::NewWindow:
      gtk_widget_activate_action_variant(GTK_WIDGET(window_), "app.new-window", nullptr);
      return true;
    case WindowTarget::Kind::ShowTab:
      activate_window_action(WindowAction::ShowTabNumber, GTK_WIDGET(window_), g_variant_new_uint32(command.tab));
      return true;
    case WindowTarget::Kind::Action:
      if (auto action = window_action_from_name(command.action)) activate_window_action(*action, GTK_WIDGET(window_));
      return true;
  }
  return true;
}

void install_window_shortcuts(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  // Key commands win over the widgets' own keys; each decides at firing whether it acts.
  GtkShortcutController* commands = add_controller(widget, GTK_PHASE_CAPTURE, "key-commands");
  // The callback fills the controller itself and therefore returns an empty list. It holds the
  // window by reference, so it must not run after the window is gone.
  add_window_shortcut_controller(widget, commands, [&window, commands] {
    window.install_key_commands(commands);
    return std::vector<ShortcutDescription>{};
  });
  // The view modes act wherever the focus is, a text field's keys included.
  install_view_mode_keys(add_controller(widget, GTK_PHASE_CAPTURE, "view-modes"));
  // The table is split at row 13: rows 0 to 12 go to the bubble phase below, the rest to the
  // capture phase at the end. The table needs at least 13 rows, and a row inserted before the
  // split pushes another one across it.
  const std::span<const ActionShortcutRow> edit = edit_shortcut_table();
  // The file commands come after the focused widget (an entry keeps its own cut and paste).
  GtkShortcutController* files = add_controller(widget, GTK_PHASE_BUBBLE, "file-commands");
  // The edit rows hold select-all and select-none already, so the selection pair adds nothing.
  add_window_shortcut_controller(widget, files, [edit] {
    std::vector<ShortcutDescription> out = action_descriptions(install_action_list(edit.first(13), true));
    std::vector<ShortcutDescription> history = action_descriptions(install_history_accels(true));
    out.insert(out.end(), std::make_move_iterator(history.begin()), std::make_move_iterator(history.end()));
    return out;
  });
  // F6 acts before the focused widget: a paned divider would take it as its own.
  GtkShortcutController* regions = add_controller(widget, GTK_PHASE_CAPTURE, "focus-regions");
  add_window_shortcut_controller(widget, regions, [regions] {
    install_region_keys(regions);
    return std::vector<ShortcutDescription>{};
  });
  // Capture puts these rows ahead of the focused widget, unlike the first 13.
  GtkShortcutController* select_all = add_controller(widget, GTK_PHASE_CAPTURE, "select-all");
  add_window_shortcut_controller(widget, select_all, [edit] {
    return action_descriptions(install_action_list(edit.subspan(13), true));
  });
}

}  // namespace tw
