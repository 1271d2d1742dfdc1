// Turning a saved window back into tabs, at start-up and when a named session is opened.
#pragma once

#include "tw-core/session/tab/tab_record.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;
typedef struct _GtkApplication GtkApplication;

namespace tw {

class BrowserWindow;

// Adds the session's tabs after the window's own and shows its saved active tab; only that
// tab lists now, the others when they are first shown.
void restore_session_tabs(BrowserWindow& window, WindowSession session);
// The session's tabs added to this window: refused in a picker window and while the active tab
// is moving; true when a tab was added.
bool add_session_tabs(BrowserWindow& window, const WindowSession& session);
// The session's tabs added, then the tabs the window had before closed (a moving tab stays);
// when nothing was added the window keeps its tabs. True when tabs were added.
bool replace_tabs_with_session(BrowserWindow& window, const WindowSession& session);
// A new window with the session's tabs, presented; none (and a toast here) when no tab came back.
TwBrowserWindow* open_session_window(BrowserWindow& window, const WindowSession& session);

// Marks the application while the windows of the last session are still being built: no
// window takes part in session saving then.
void set_restoring_saved_windows(GtkApplication* application, bool restoring);
bool restoring_saved_windows(GtkApplication* application);

}  // namespace tw
