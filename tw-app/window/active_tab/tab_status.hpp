// A snapshot of one tab that the pane and the loading controls read, built from what the tab's
// record keeps of its load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/session/tab/tab_load.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct TabState;

enum class PlaceClass : std::uint8_t { Home, ThisPc, Settings, Other };

struct TabStatus {
  std::optional<ActionError> load_error;  // the error of the tab's last load, or none
  std::string address;
  PlaceClass place_class = PlaceClass::Other;
  bool pending = false;  // a listing is requested and not running yet
  bool slow = false;     // the pane has been busy for at least 300 ms
  // 0 once a listing has finished (or never ran); 1 while listing, 2 while a reload lists.
  std::uint8_t listing_phase = 0;
  bool search_waiting = false;
};

inline constexpr std::int64_t kSlowLoadUs = 300 * 1000;

[[nodiscard]] PlaceClass place_class_of(std::string_view address);
// The status of a load at `now_us` (monotonic); a search step always counts as Other.
[[nodiscard]] TabStatus tab_status_from(const TabLoad& load, std::string address, bool search_step,
                                        std::int64_t now_us);
// The status of a tab's record: its current address and its own load.
[[nodiscard]] TabStatus tab_status_of(const TabState& tab, std::int64_t now_us);

}  // namespace tw
