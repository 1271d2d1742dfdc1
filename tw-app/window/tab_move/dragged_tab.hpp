// A tab dragged between windows: the boxed value the drag carries, and the source window's
// record of the drag (what was captured when the tab left, where the pointer is, the outcome).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/base/saturate.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DRAGGED_TAB (tw_dragged_tab_get_type())
GType tw_dragged_tab_get_type(void);
G_END_DECLS

namespace tw {

struct DraggedTab {
  WeakObject<TwBrowserWindow> source;
  TabId tab = 0;
};

enum class DropHover : std::uint8_t { Nothing, Accepting, Busy };
enum class TabDragOutcome : std::uint8_t { Undecided, DroppedHome, MovedToWindow, NoTarget, Cancelled };

struct CapturedView {
  std::optional<GridMode> mode;
  std::optional<std::pair<SortOrder, DetailsColumn>> sort;
};

struct TabDrag {
  std::optional<CapturedView> captured_view;
  std::optional<std::string> captured_search;  // the window's search text, when not blank
  TabId tab = 0;
  Ref<GdkDrag> drag;
  int wanted_x = 12, wanted_y = 12;
  int applied_x = 12, applied_y = 12;
  WeakObject<TwBrowserWindow> accepting;
  bool over_own_strip = false;
  bool detached = false;
  DropHover hover = DropHover::Nothing;
  TabDragOutcome outcome = TabDragOutcome::Undecided;
};

// The window's drag record, or null when none of its tabs is dragged between windows.
TabDrag* tab_drag_of(BrowserWindow& window);
std::unique_ptr<TabDrag> take_tab_drag(BrowserWindow& window);

// The drag source's handlers (the gesture in input/tab_drag.cpp calls them).
GdkContentProvider* prepare_tab_drag(BrowserWindow& window, TabId tab);
void tab_drag_began(BrowserWindow& window, GdkDrag* drag);
void tab_drag_cancelled(BrowserWindow& window, GdkDragCancelReason reason);
void tab_drag_ended(BrowserWindow& window);
// The tab leaves its strip; when it was the active tab its neighbour is shown meanwhile.
void detach_dragged_tab(BrowserWindow& window, TabId tab);
void reattach_dragged_tab(BrowserWindow& window);
// Hands the end of an in-strip drag to the strip, which then commits or puts the old order back.
void end_tab_live_drag(BrowserWindow& window, bool commit);
void apply_drag_hotspot(TabDrag& record, int x, int y);

}  // namespace tw
