// Pieces the handler families share: state flips, stored layout choices, settings edits that
// report back to a window that may be gone.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tw-app/settings_store/settings_store.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

// Flips a boolean action (true when it has no boolean state), sets it and gives the new value.
bool toggle_action_state(BrowserWindow& window, const ActionCall& call);
void set_string_state(BrowserWindow& window, WindowAction action, std::string_view text);
// The action's string state, or empty.
std::string string_state(BrowserWindow& window, WindowAction action);
bool bool_state(BrowserWindow& window, WindowAction action);

// A parameter the action cannot act on: nothing happens but a log line.
void refuse_parameter(const ActionCall& call, std::string_view why);

// Stores a layout choice in the settings; a failure shows in the window's toast, a success
// reaches every window. `done` (optional) hears the outcome first.
void save_layout_change(BrowserWindow& window, const LayoutChange& change,
                        std::function<void(const SettingsResult&)> done = {});
void save_preferences_patch(BrowserWindow& window, PreferencesPatch patch);

// Queues a settings edit. The completion gets the window (null once it is gone) and the outcome;
// after a successful edit the context mirrors its places and tells every window first when
// `places_changed` is set.
void update_settings(BrowserWindow& window, SettingsOperation operation,
                     std::function<void(TwBrowserWindow* window, const SettingsResult& result)> done,
                     bool places_changed);

}  // namespace tw
