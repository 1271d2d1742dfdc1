// The application's named tab sessions: the list the windows read at once, and the changes,
// which run the file operations on GLib's worker pool one at a time in the process and report
// back on the main context. Only a result newer than the last one applied replaces the list.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/session/named/named_sessions.hpp"

namespace tw {

using TabSessionOutcome = std::expected<void, NamedSessionError>;
// Called on the main context when a change ended, whether or not its list was applied.
using TabSessionDone = std::function<void(const TabSessionOutcome&)>;

// What a change asked from the tab sessions window carries back: the asking dialog, the
// window's list to refill (it holds the window weakly) and the session to select then.
struct TabSessionRequest {
  WeakObject<TwDialog> dialog;
  std::function<void(const std::optional<std::string>& select)> refill;
  std::optional<std::string> select;
};

// The completion of a change from the tab sessions window: the asking dialog closes and the
// list is refilled on success; the dialog shows the error otherwise. Nothing when it is gone.
void finish_tab_session_request(const TabSessionRequest& request, const TabSessionOutcome& outcome);

// Whole seconds since 1970, 0 before it.
std::uint64_t tab_session_clock();

}  // namespace tw
