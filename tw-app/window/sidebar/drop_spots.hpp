// What a drag over the sidebar's places would do: drop into a place, mount a volume, or pin
// into Quick access before a row or at its end; and the mark of that spot.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

typedef struct _TwSidebar TwSidebar;

namespace tw {

namespace drop_spot {
struct Into {
  std::size_t row;
  std::string address;
  friend bool operator==(const Into&, const Into&) = default;
};
struct Mount {
  std::size_t row;
  std::string volume;
  friend bool operator==(const Mount&, const Mount&) = default;
};
struct Before {
  std::size_t row;
  std::optional<std::string> address;  // none: at the end of Quick access
  friend bool operator==(const Before&, const Before&) = default;
};
struct None {
  friend bool operator==(const None&, const None&) = default;
};
}  // namespace drop_spot

using SidebarDropSpot = std::variant<drop_spot::Into, drop_spot::Mount, drop_spot::Before, drop_spot::None>;

// y in list coordinates; pin_allowed is off for drags whose source forbids pinning.
SidebarDropSpot sidebar_drop_spot_at(TwSidebar* sidebar, bool pin_allowed, double y);
void highlight_sidebar_drop_spot(TwSidebar* sidebar, const std::optional<SidebarDropSpot>& spot);
std::optional<std::string> quick_access_location_at(TwSidebar* sidebar, std::size_t index);
// The name the sidebar shows for the entry at `index` (empty past the end).
std::string sidebar_entry_name(TwSidebar* sidebar, std::size_t index);

}  // namespace tw
