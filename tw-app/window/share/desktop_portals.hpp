// What the desktop portal offers a window (the Email and Wallpaper services, probed once when the
// window is built), and setting the one selected picture as the desktop background through it.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/theme/portal.hpp"

namespace tw {

class BrowserWindow;

struct DesktopPortals {
  std::optional<std::string> email_portal;      // the bus name that answered the probe
  bool email_usable = false;                    // the Email portal has version 2 or more
  std::optional<std::string> wallpaper_portal;  // present when the Wallpaper portal answered
  std::uint32_t generation = 0;
};

// The window's record (empty until its probe finished).
DesktopPortals& desktop_portals(BrowserWindow& window);
// Asks the portal for the versions of its Email and Wallpaper services; a window closed or
// probed again meanwhile keeps nothing of this answer.
void probe_desktop_portals(BrowserWindow& window);

// "/org/freedesktop/portal/desktop/request/{sender}/{token}" for our unique bus name.
std::string portal_request_path(std::string_view unique_name, std::string_view token);

// One portal request: the method is called with the descriptors (handed over: the request closes
// them) and the portal's Response on our request path, from the portal's own connection, ends it.
struct PortalOutcome {
  enum class Kind : std::uint8_t { Answered, Unreadable, CallFailed, NoAnswer };
  Kind kind = Kind::NoAnswer;
  std::uint32_t code = 0;  // Answered
};
struct PortalCall {
  std::string portal;  // bus name
  const char* interface = nullptr;
  const char* method = nullptr;
  std::string token;
  std::vector<int> fds;
  // The call's parameters (a floating GVariant) for the descriptors' indices in the fd list.
  std::function<GVariant*(const std::vector<std::int32_t>& indices)> parameters;
  unsigned wait_seconds = 120;
  std::function<void(PortalOutcome)> done;
};
void send_portal_request(PortalCall call);

// The local paths of the selected pictures; empty unless every selected item is one.
std::vector<std::string> background_candidates(BrowserWindow& window);
enum class WallpaperError : std::uint8_t { Open, Portal, NotSet };
std::string wallpaper_error_message(WallpaperError error);
// The action "set-as-background": exactly one picture goes to the portal's preview; without a
// wallpaper service the window says so.
void set_as_background(BrowserWindow& window);

}  // namespace tw
