// The Back and Forward lists of the active tab, the navigation buttons' tooltips naming where
// each leads, and opening those places in new tabs with a middle click.
//
// Threading: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/session/tab/history.hpp"
#include "tw-app/window/actions/window_action.hpp"

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

class BrowserWindow;

struct HistoryMenuTarget {
  std::int32_t offset = 0;  // from the current entry: negative for Back rows
  std::string address;
  std::optional<SearchStep> search_step;
};

inline constexpr std::size_t kHistoryMenuRows = 12;

// The targets of a list, nearest first, at most 12.
std::vector<HistoryMenuTarget> history_menu_targets(const History& history, bool forward);
// Builds and pops up the list attached to the anchor; null when it would be empty.
TwMenuPopover* history_menu(BrowserWindow& window, GtkWidget* anchor, bool forward);
// The targets of the list last opened in the window.
const std::vector<HistoryMenuTarget>& stored_history_targets(BrowserWindow& window);
// Where back, forward or up would go; none for other actions or when there is nowhere to go.
std::optional<HistoryEntry> navigation_target(BrowserWindow& window, WindowAction action);
void update_navigation_tooltips(BrowserWindow& window);
// Opens a target in a new tab: a background one unless Shift is held, with the view it was left
// with; a failure shows in the toast.
void open_history_target_in_tab(BrowserWindow& window, const HistoryEntry& target, std::optional<ViewState> saved,
                                GdkModifierType mods);
// The view the active tab's entry that far from its current one was left with, if it kept one.
std::optional<ViewState> saved_history_view(BrowserWindow& window, std::int32_t offset);
// Gives the navigation buttons their middle click and right-click lists (once per window).
void connect_history_buttons(BrowserWindow& window);

}  // namespace tw
