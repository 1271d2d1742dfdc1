// Restoring the windows of the last run at activation, at most 20.
#pragma once

#include <string>
#include <vector>

#include "tw-core/session/saved/session_reader.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _TwAppContext TwAppContext;
typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

// Builds the saved windows of the context, each with its tabs (a record that restores no tab
// gives no window), then presents them from the last to the first, so that the first ends up
// in front with the settings notice. Returns that first window, or null when none was built.
// `made`, when given, is an empty window made for the first record: it is used, or destroyed.
TwBrowserWindow* restore_saved_windows(GtkApplication* application, TwAppContext* context,
                                       std::vector<WindowSession> windows, TwBrowserWindow* made = nullptr);
// restore_saved_windows over the configuration folder's session.json, read while the first
// window is made. Null when there is no file or nothing restored.
TwBrowserWindow* restore_last_session(GtkApplication* application, TwAppContext* context,
                                      const std::string& config_folder);

}  // namespace tw
