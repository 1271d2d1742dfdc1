// A snapshot of one tab that the pane and the loading controls read.
// Hook: the active tab's state will build this from the tab record; until then the window
// builds it from the pane's loading road.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

enum class PlaceClass : std::uint8_t { Home, ThisPc, Settings, Other };

struct TabStatus {
  std::optional<ActionError> load_error;  // the error of the tab's last load, or none
  std::string address;
  PlaceClass place_class = PlaceClass::Other;
  bool pending = false;  // a listing is requested and not running yet
  bool slow = false;     // the load began at least 300 ms ago
  // 0 once a listing has finished (or never ran); 1 while listing, 2 while a reload lists.
  std::uint8_t listing_phase = 0;
  bool search_waiting = false;
};

}  // namespace tw
