// Keyboard shortcuts that follow the settings: the application's accelerators, the custom
// shortcut map in force, and the window's shortcut controllers that are filled again when it
// changes. The registry itself is tw-app/window/shortcut_registry.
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
#include "tw-app/shortcuts/shortcut_registry.hpp"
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

// The application's accelerators follow the custom map: when the wanted map (the custom one
// while `use_custom_shortcuts` is on and it is not empty) differs from the one in force, it is
// installed, the application's accelerators are set again, every browser window refills its
// own shortcut controllers and every refreshable installation is rebuilt.
void apply_custom_shortcuts(GtkApplication* application, bool use_custom_shortcuts,
                            const ShortcutMap& custom_shortcuts);
// Follows `ctrl_plus_minus_text_size`: rebuilds the installations when it changed, and always
// sets the text-size commands' application accelerators again.
void reload_text_size_accels(GtkApplication* application, bool ctrl_plus_minus_text_size);

// Adds each description to the controller; gives the shortcuts that were added.
std::vector<GtkShortcut*> install_shortcut_descriptions(
    GtkShortcutController* controller, std::vector<ShortcutDescription> descriptions);

// A browser window's own shortcut controllers, each with its builder.
// They stay below the window: a change of the custom shortcuts rebuilds every window's own
// controllers from here. The window's key commands add theirs.
void add_window_shortcut_controller(GtkWidget* window, GtkShortcutController* controller,
                                    ShortcutBuilder builder);
// Empties each of the window's own controllers and runs its builder again.
void rebuild_shortcut_controllers(GtkWidget* window);

}  // namespace tw
