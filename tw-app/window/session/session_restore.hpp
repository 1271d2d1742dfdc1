// Restoring the windows of the last run at activation, at most 20.
#pragma once

#include <string>
#include <vector>

#include "tw-core/session/saved/session_reader.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _TwAppContext TwAppContext;
typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

// Builds the saved windows of the context: the first one that restores a tab is presented at
// once (and given the settings notice), the others are built one per idle turn, last to first,
// and the first is raised again after them so that it stays in front. Returns that first window,
// or null when no window restored a tab. While windows are still being built no session is
// saved, so the file keeps the windows not built yet.
// `made`, when given, is an empty window made for the first record: it is used, or destroyed.
TwBrowserWindow* restore_saved_windows(GtkApplication* application, TwAppContext* context,
                                       std::vector<WindowSession> windows, TwBrowserWindow* made = nullptr);
// restore_saved_windows over the configuration folder's session.json, read while the first
// window is made: the first window is presented as soon as the whole file is known to be good,
// and the others are built once read. Null when there is no file or nothing restored.
TwBrowserWindow* restore_last_session(GtkApplication* application, TwAppContext* context,
                                      const std::string& config_folder);

}  // namespace tw
