// Moving a tab to another window in three steps: the source takes a self-contained record of
// the tab without changing anything, the target inserts it, and only then does the source let
// the tab go (or close, when it was its last). A refused move leaves both windows as they were.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-core/session/tab/history.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {

class BrowserWindow;

// One pane of a moving tab.
struct PaneSnapshot {
  History history{""};
  std::map<std::size_t, ViewState> view_states;
  std::vector<std::string> selection;
  double scroll = 0;
  PaneSide side = PaneSide::Start;

  static PaneSnapshot take(const TabState& tab);
  // The view becomes pending with the scroll, so it is applied when the pane is shown.
  void apply(TabState& tab) const;
};

// The details view's primary sort, when the pane has one.
using CarriedSort = std::optional<std::pair<SortOrder, DetailsColumn>>;

struct MovingTab {
  std::optional<GridMode> view_mode;
  CarriedSort sort;
  PaneSnapshot first;
  // Where the moved pane was still heading (an address being checked or opened): the target
  // goes on with it.
  std::optional<std::string> loading_address;
  std::optional<PaneSnapshot> second;
  // A Settings tab is opened at its place in the target, never rebuilt from its history.
  std::optional<CarriedSettings> settings;
};

enum class TabMoveRefusal : std::uint8_t { SourceBusy = 0, TargetBusy = 1, CannotTake = 2 };
inline constexpr int kTabMoveDone = 3;

[[nodiscard]] std::string tab_move_refusal_text(TabMoveRefusal code);
// A window that must not give or take a tab now: a file operation or a blocking dialog.
[[nodiscard]] bool tab_window_busy(BrowserWindow& window);
[[nodiscard]] CarriedSort active_sort(BrowserWindow& window);

[[nodiscard]] std::optional<MovingTab> take_moving_tab(BrowserWindow& source, TabId tab);
// kTabMoveDone, or the refusal code; `before` none puts the tab at the end.
int insert_moved_tab(BrowserWindow& target, const MovingTab& moving, std::optional<TabId> before);
void move_tab_to_new_window(BrowserWindow& source, TabId tab);
void move_tab_into_window(BrowserWindow& source, TabId tab, guint window_id);
void move_tab_within(BrowserWindow& window, TabId tab, std::optional<TabId> before);
// A finished in-strip drag applied to the window's tab list.
void apply_tab_reorder(GtkWidget* window, const TabMoveCommit& commit);

// True after telling the user, when the tab is being dragged or moved.
bool block_if_tab_moving(BrowserWindow& window, TabId tab);
bool block_if_active_tab_moving(BrowserWindow& window);

}  // namespace tw
