// Turning the default tables and the registry's answers into GTK shortcuts: merged records for
// the window's own shortcut sets, refreshable installations of single commands, and the
// view-mode and focus-region keys.
//
// Threading: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

// One row's keys to install: alternatives joined by "|" (never empty), the row's target, and
// whether the keys came from the user's custom list.
template <typename Target>
struct MergedRecord {
  std::string accels;
  Target target;
  bool custom = false;
};

// Lays the custom keys over a table: rows of an uncustomised command keep their own keys; a
// customised command gets its custom keys once, with the target of its first row.
template <typename Row, typename NameOf, typename TargetOf>
auto merge_custom_keys(std::span<const Row> rows, bool expand, NameOf name_of, TargetOf target_of) {
  using Target = decltype(target_of(rows[0]));
  std::vector<MergedRecord<Target>> out;
  std::set<std::string, std::less<>> handled;
  for (const Row& row : rows) {
    const std::string name = name_of(row);
    std::optional<AccelList> custom = ShortcutRegistry::lookup(name);
    if (!custom) {
      if (!row.accels.empty()) out.push_back({std::string(row.accels), target_of(row), false});
      continue;
    }
    if (handled.contains(name)) continue;
    handled.insert(name);
    std::erase_if(*custom, [](const std::string& text) {
      guint key = 0;
      GdkModifierType mods{};
      return gtk_accelerator_parse(text.c_str(), &key, &mods) && key == GDK_KEY_BackSpace &&
             mods == 0;
    });
    if (expand) *custom = expand_accelerators(*custom);
    std::string joined = join_accels(*custom);
    if (!joined.empty()) out.push_back({std::move(joined), target_of(row), true});
  }
  return out;
}

std::vector<MergedRecord<WindowTarget>> install_window_accels(
    std::span<const WindowShortcutRow> rows, bool expand);
// Targets are window action ids.
std::vector<MergedRecord<std::string_view>> install_action_list(
    std::span<const ActionShortcutRow> rows, bool expand);
// Targets: 0 select all, 1 clear the selection.
std::vector<MergedRecord<std::uint8_t>> install_selection_accels(bool expand);
std::vector<MergedRecord<std::string_view>> install_history_accels(bool expand);
// Targets: 0 next region, 1 previous region.
std::vector<MergedRecord<std::uint8_t>> install_region_accels(bool expand);
// Adds the F6 region shortcuts to the controller, one per record with "|" alternatives.
void install_region_keys(GtkShortcutController* controller);
// The selection pair (win.select-all, win.select-none) and the history table (each row's window
// action), one shortcut per record with "|" alternatives.
void install_selection_keys(GtkShortcutController* controller);
void install_history_keys(GtkShortcutController* controller);
// Before each key: the list views between the focus and the window keep their own select-all
// and unselect-all keys only while text_selection_keys_free() holds.
void update_list_selection_keys(GtkWindow* window);

// The accelerators an installation should carry now.
using AccelRebuild = std::function<AccelList()>;

// One refreshable installation: its shortcuts are rebuilt in place when the keys change.
struct ShortcutInstallation {
  WeakObject<GtkShortcutController> controller;
  std::vector<WeakObject<GtkShortcut>> shortcuts;
  Ref<GtkShortcutAction> action;
  AccelRebuild rebuild;
};

// Adds one shortcut per text that parses, all with the action; gives the shortcuts added.
std::vector<GtkShortcut*> add_accel_shortcuts(GtkShortcutController* controller,
                                              GtkShortcutAction* action,
                                              std::span<const std::string> accels);
// Drops the records whose controller is gone and appends this one.
void register_installation(ShortcutInstallation installation);
// Installs what `rebuild` gives on the controller with the action, then registers it.
void install_refreshable(GtkShortcutController* controller, GtkShortcutAction* action,
                         AccelRebuild rebuild);
// The application's accelerators take a key in the window's capture phase, before any widget
// sees it: so a key of an installation on the focus or one of its ancestors inside the window
// runs here first (nearest first). True when one took the key.
bool run_focused_installation(GtkWidget* top, GdkEvent* event);
// The records in the list, live or not yet pruned.
std::size_t registered_installations();
// Refreshes every live record (ShortcutRegistry::clear_installed).
void refresh_installations();

// Rebuild functions of the single-command installers.
AccelRebuild text_size_rebuild(TextSizeCommand command);
AccelRebuild picker_quit_rebuild();
AccelRebuild command_rebuild(std::string name, AccelList defaults);

// The picker window's quit keys: custom app.quit expanded, else "<Primary>q" unless extra
// keys are off.
void install_for_picker(GtkShortcutAction* quit, GtkShortcutController* controller);

// View modes of the item views.
enum class ViewModeKind : std::uint8_t { Details = 0, Compact = 1, Icons = 2, Tiles = 3, Content = 4 };
// The view's own default key for a mode, or nothing (custom view keys act only at the
// application level).
std::optional<std::string> view_mode_accels(ViewModeKind mode, std::size_t icon_size_index);
// The Shift-digit variants of each text, as expansion adds them.
AccelList shifted_digit_variants(std::span<const std::string> accels);

}  // namespace tw
