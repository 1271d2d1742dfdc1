// One request to the desktop portal: the method is called on the portal's object, and the
// portal's Response on our request path, from the portal's own connection, ends it.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr const char* kDesktopPortalPath = "/org/freedesktop/portal/desktop";

// "/org/freedesktop/portal/desktop/request/{sender}/{token}" for our unique bus name.
[[nodiscard]] std::string portal_request_path(std::string_view unique_name, std::string_view token);

struct PortalOutcome {
  enum class Kind : std::uint8_t { Answered, Unreadable, CallFailed, NoAnswer };
  Kind kind = Kind::NoAnswer;
  std::uint32_t code = 0;  // Answered
  // Answered and Unreadable: the Response's parameters as they came.
  std::shared_ptr<GVariant> response;
  std::string failure;  // CallFailed: why, when known
};

struct PortalRequestCall {
  std::string portal;  // bus name
  // The connection to send on (a strong reference is taken); none: the shared session bus.
  GDBusConnection* bus = nullptr;
  const char* interface = nullptr;
  const char* method = nullptr;
  std::string token;
  std::vector<int> fds;  // handed over: the request closes them
  // The call's parameters (a floating GVariant) for the descriptors' indices in the fd list.
  std::function<GVariant*(const std::vector<std::int32_t>& indices)> parameters;
  unsigned wait_seconds = 120;
  std::function<void(PortalOutcome)> done;
};
// Runs on the calling thread's main context; `done` runs there exactly once.
void send_portal_request(PortalRequestCall call);

}  // namespace tw
