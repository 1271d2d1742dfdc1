// Turning a saved window back into tabs, at start-up and when a named session is opened.
#pragma once

#include "tw-app/window/session/tab_record.hpp"

namespace tw {

class BrowserWindow;

// Adds the session's tabs after the window's own and shows its saved active tab; only that
// tab lists now, the others when they are first shown.
void restore_session_tabs(BrowserWindow& window, const WindowSession& session);

}  // namespace tw
