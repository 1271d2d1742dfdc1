// Saving a browser window's folder tabs under a name; the save runs through the application's
// tab sessions service, and every refusal comes back into this dialog.
#pragma once

#include <optional>
#include <string>

#include "tw-core/session/named/named_sessions.hpp"

namespace tw {

class BrowserWindow;

// "Session {number}", or none when a saved session has that name (case-blind).
std::optional<std::string> default_session_name(const NamedSessions& sessions, unsigned number);
// The first free of "Session 1" to "Session 51", or "".
std::string first_free_session_name(const NamedSessions& sessions);
// Does nothing while named sessions are off or in a picker window; a toast when no folder tab
// can be saved. The tabs are the ones open now, not when Save is pressed.
void save_tab_session_dialog(BrowserWindow& window);

}  // namespace tw
