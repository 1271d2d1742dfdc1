// Where a window's tabs go while a mount they show is let go: moved off it first (a pane that
// lists a mount keeps it busy), reset once it is gone, and put back when letting go failed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

class BrowserWindow;

// The address is the root or lies below it, as GIO files.
[[nodiscard]] bool is_same_or_under(std::string_view address, std::string_view root);

// The newest earlier step of the tab that is off the root, else `first`, else `second` (each
// unless it is on the root too), else This PC.
[[nodiscard]] std::string fallback_address(const TabState& tab, std::string_view root, const std::string& first,
                                           const std::string& second);

// A tab record moved by a history visit, as the visit left it.
struct TabMoveRecord {
  TabId id = 0;
  std::uint64_t generation = 0;
  std::size_t length = 0;
  std::size_t index = 0;
};
struct TabMoves {
  std::vector<TabMoveRecord> others;
  std::optional<TabMoveRecord> active;  // the active tab, when it was navigated
};

// Moves every tab record on the root to the address `target` gives it: the others by a visit
// of their history (listed again once shown), the active one by navigating it.
TabMoves move_tabs_off(BrowserWindow& window, std::string_view root,
                       const std::function<std::string(const TabState&)>& target);
// Puts the moved tabs back one step, those the user has not moved since.
void return_moved_tabs(BrowserWindow& window, const TabMoves& moves);

// Where `address` is once the mount at `old_root` came back at `new_root`; none when it is not
// on the old root.
[[nodiscard]] std::optional<std::string> moved_address(std::string_view address, std::string_view old_root,
                                                       std::string_view new_root);
// Takes every tab on a drive mounted again elsewhere along to the same place there: the others
// by a visit of their history (listed again once shown), the active one by navigating it.
void follow_moved_root(BrowserWindow& window, std::string_view old_root, std::string_view new_root);

// Stops the panes that list a place the test accepts (the active one too) and empties their
// lists; they keep their address.
void reset_panes_showing(BrowserWindow& window, const std::function<bool(const std::string&)>& shows);
// Rows a tab keeps for later (`TabState::store`) whose folder `shows` names go, with their
// watch: the tab lists its place when it is shown.
void drop_kept_rows(BrowserWindow& window, const std::function<bool(const std::string&)>& shows);

}  // namespace tw
