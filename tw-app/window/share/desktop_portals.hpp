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
#include "tw-core/integration/portal_request.hpp"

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

// The local paths of the selected pictures; empty unless every selected item is one.
std::vector<std::string> background_candidates(BrowserWindow& window);
enum class WallpaperError : std::uint8_t { Open, Portal, NotSet };
std::string wallpaper_error_message(WallpaperError error);
// The action "set-as-background": exactly one picture goes to the portal's preview; without a
// wallpaper service the window says so.
void set_as_background(BrowserWindow& window);

}  // namespace tw
