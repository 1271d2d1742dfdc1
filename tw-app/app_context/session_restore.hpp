// Reading session.json at activation: the windows of the last run, at most 20.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-app/window/session/tab_record.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _TwAppContext TwAppContext;
typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

// session.json of the configuration folder as JSON, or nothing (missing, not a private file,
// over 4 MiB, not UTF-8, not JSON).
std::optional<nlohmann::json> read_session_file(const std::string& config_folder);

// The first window and the readable other windows, at most 20; empty when the first is refused.
std::vector<WindowSession> saved_windows(const std::optional<nlohmann::json>& session);

// Builds the saved windows of the context: the first one that restores a tab is presented at
// once (and given the settings notice), the others are built one per idle turn, last to first,
// and the first is raised again after them so that it stays in front. Returns that first window,
// or null when no window restored a tab. While windows are still being built no session is
// saved, so the file keeps the windows not built yet.
// The other windows' records are read from the file's JSON at idle too.
TwBrowserWindow* restore_saved_windows(GtkApplication* application, TwAppContext* context,
                                       std::optional<nlohmann::json> session);

}  // namespace tw
