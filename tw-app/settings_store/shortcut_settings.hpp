// Keyboard shortcuts that follow the settings: the application's accelerators, the custom
// shortcut map in force, and the shortcut controllers that are filled again when it changes.
//
// Threading: main thread only; the registry's state is per thread.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/dialog/keys.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {

// One shortcut a controller's builder asks for.
struct ShortcutDescription {
  std::string accelerator;     // GTK syntax; a text that does not parse is skipped
  Ref<GtkShortcutAction> action;
};
using ShortcutBuilder = std::function<std::vector<ShortcutDescription>()>;

// Gives one action its accelerators in the application (an empty list removes them).
void set_action_accels(GtkApplication* application, std::string_view action,
                       const std::vector<std::string>& accels);

class ShortcutRegistry {
 public:
  // Stores the map in force (none: the defaults apply). False when nothing changed (both
  // absent, or both present and equal); true after keeping a copy of the new value.
  static bool set_custom_shortcuts(const std::optional<ShortcutMap>& map);
  static std::shared_ptr<const ShortcutMap> custom_shortcuts();

  // The registry's copies of `extra_keyboard_shortcuts` and `command_palette`.
  static void set_extra_keyboard_shortcuts(bool on);
  static bool extra_keyboard_shortcuts();
  static void set_command_palette(bool on);
  static bool command_palette();

  // The accelerators in force for an action: the custom map's when one is in force and names
  // the action, else the defaults; none for the command palette while it is off.
  static std::vector<std::string> command_palette_accels(std::string_view action,
                                                         const std::vector<std::string>& defaults);

  // Installs the builder's shortcuts on the controller and remembers both, so that the
  // controller is emptied and filled again by reinstall_all.
  static void register_controller(GtkShortcutController* controller, ShortcutBuilder builder);
  // Adds each description to the controller; gives the shortcuts that were added.
  static std::vector<GtkShortcut*> install_shortcut_descriptions(
      GtkShortcutController* controller, std::vector<ShortcutDescription> descriptions);
  static std::size_t registered_controllers();

  // Sets the application's accelerators for every action of the default table
  // (default_accel_table).
  static void reload(GtkApplication* application);
  // Empties every registered controller that still exists and fills it again.
  static void reinstall_all();
  // Called with the two preferences when the settings change.
  static void apply_custom_shortcuts(GtkApplication* application, bool use_custom_shortcuts,
                                     const ShortcutMap& custom_shortcuts);
};

// A browser window's own shortcut controllers, each with its builder.
// Hook: the window's action wiring will own these; it adds its controllers here.
void add_window_shortcut_controller(GtkWidget* window, GtkShortcutController* controller,
                                    ShortcutBuilder builder);
// Empties each of the window's own controllers and runs its builder again.
void rebuild_shortcut_controllers(GtkWidget* window);

}  // namespace tw
