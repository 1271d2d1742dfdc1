// Registration of the window's actions from the table, and the initial states read from the
// preferences at that moment.
#pragma once

#include <string_view>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {

// The initial state of a stateful action; null for an action without state. `theme_choice` is
// the skin's "system", "light" or "dark".
GVariant* initial_action_state(WindowAction action, const Preferences& prefs, std::string_view theme_choice);

// Adds every action of the registrar's rows to the window's action map, each holding the window
// weakly, with its initial state and its enabled state at start.
void register_window_actions(BrowserWindow& window, Registrar registrar, const Preferences& prefs,
                             std::string_view theme_choice);

}  // namespace tw
