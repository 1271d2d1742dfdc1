// Asking the desktop portal's Background service to start the program at login inside a
// sandbox, where Show in folder cannot be registered with files: the request's options, the
// command line it names and the decision taken from the portal's answer.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct BackgroundRequest {
  std::string reason;
  bool autostart = false;
  std::vector<std::string> commandline;
};

enum class BackgroundOutcome : std::uint8_t { Unavailable, Denied, NoAnswer, Granted };

// The request's reason, translated, and the command line of the FileManager1 service.
[[nodiscard]] BackgroundRequest show_in_folder_background_request(bool autostart);
// a{sv}, floating.
[[nodiscard]] GVariant* background_request_options(const BackgroundRequest& request, std::string_view handle_token);
// This executable, then "--filemanager-service"; `argv0` when the executable cannot be read.
[[nodiscard]] std::vector<std::string> background_commandline(std::optional<std::string> argv0);
// From a Response signal's parameters (u, a{sv}).
[[nodiscard]] BackgroundOutcome decide_response(const BackgroundRequest& request, GVariant* parameters);

// Sends the request to `portal` over the application's own connection `bus` and waits up to
// `wait_seconds` for its answer; `done` runs once on the calling thread's main context. Without a
// connection nothing is asked and there is nothing to report (Granted).
void request_background(GDBusConnection* bus, const BackgroundRequest& request, const std::string& portal,
                        std::function<void(BackgroundOutcome)> done, unsigned wait_seconds = 120);

[[nodiscard]] std::string background_error_text(BackgroundOutcome outcome);
// The note beside the Show in folder status; none when it was granted.
[[nodiscard]] std::optional<std::string> background_note(BackgroundOutcome outcome);

}  // namespace tw
