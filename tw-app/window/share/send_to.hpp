// The items every Send to command acts on, and sending them by Bluetooth.
#pragma once

#include <string>
#include <vector>

namespace tw {

class BrowserWindow;

struct SendToTargets {
  std::vector<std::string> uris;            // each item's own address, in selection order
  std::vector<std::string> effective_uris;  // a Recent item's target in its place
  bool from_tile = false;                   // the home page's selected tile
  bool has_folder = false;
};

// The home page's selected tile, else the active pane's selected items.
SendToTargets send_to_targets(BrowserWindow& window);

// Whether the destination is one the Send to menu offers: Documents or one of the window's places.
bool offered_send_to_destination(BrowserWindow& window, const std::string& destination);

// The action "send-to-bluetooth": files only, through the desktop's sending program.
void send_to_bluetooth(BrowserWindow& window);

}  // namespace tw
