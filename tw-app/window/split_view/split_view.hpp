// Split view: the active tab shown in two columns, each side a stack of the pane pool, with
// the active side marked, captions over both columns and the inactive side kept listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/session/tab/window_tabs.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

// The "split-view" action: splits the active tab, or ends its split keeping the other side.
void toggle_split_view(BrowserWindow& window);
// Ends the split of every tab, each keeping the side it was in (split view is no longer
// offered). False when no tab was split.
bool leave_split_view(BrowserWindow& window);
// Splits the active tab at the address (typed text is resolved), or at its own address. An
// error text when the address cannot be resolved. A second view that only shows its place
// chooses a file named there instead of opening it.
enum class SecondView : std::uint8_t { AsFirst, OnlyShows };
std::optional<std::string> split_active_tab(BrowserWindow& window, std::optional<std::string> address,
                                            SecondView second = SecondView::AsFirst);
// Makes the side the active one of a split tab; false when a moving tab refuses it.
bool activate_split_side(BrowserWindow& window, PaneSide side);
// Columns, captions, classes, the action state and the inactive side follow the active tab.
void refresh_split_view(BrowserWindow& window);
void update_split_captions(BrowserWindow& window);
// Brings the inactive side's pane up to date with its own record: its column set, its page or
// listing state, the captions and Git status. Nothing without a split.
void refresh_other_side(BrowserWindow& window);
// Keeps the inactive side's scroll position in its record (a moved or saved tab takes it).
void other_side_scroll(BrowserWindow& window);
// The pane showing the inactive side of the active tab, or null.
[[nodiscard]] TwFolderPane* other_side_pane(BrowserWindow& window);
void sync_split_view_action(BrowserWindow& window);
[[nodiscard]] std::optional<std::string> other_side_address(BrowserWindow& window);

}  // namespace tw
