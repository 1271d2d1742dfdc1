// The window follows its parts: each part's signals are connected once, each closure holding
// the window weakly; connections on shared objects are undone on dispose.
#pragma once

#include <optional>
#include <string>

#include "tw-app/window/browser_window.hpp"

namespace tw {

// What the desktop portal offers for sharing and wallpapers.
struct PortalFacts {
  std::string bus_name = "org.freedesktop.portal.Desktop";
  bool email_above_1 = false;
  std::optional<std::string> wallpaper;  // the bus name, when that portal answered
};

void wire_parts(BrowserWindow& window);
void unwire_parts(BrowserWindow& window);
// Null until the probe answered.
const PortalFacts* portal_facts(BrowserWindow& window);

// Ctrl+wheel: the accumulator keeps the remainder; the result is the whole steps (a downward
// scroll gives a negative step). Pixel deltas count 50 to a wheel notch.
int zoom_steps(double& accumulator, double dy, bool surface_pixels);

}  // namespace tw
