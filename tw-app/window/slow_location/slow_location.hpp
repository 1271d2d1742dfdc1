// What each pane of a window waits for: the opening it asked for (a typed address being
// checked, an address from a command, an item being opened) and its busy period, kept in the
// pane's record. Once busy for 300 ms the pane's controls show it as slow ("Working on it..."),
// and Stop ends the wait and the listing. A pane is named by its record's id.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

class BrowserWindow;

// A newer opening of the pane; the one it replaces is cancelled. A gone pane cancels `task`.
void register_pending_opening(BrowserWindow& window, TabId pane, std::string address, OpeningOrigin origin,
                              GCancellable* task);
// The query of `task` returned: its opening ends (a newer one stays). False when the pane is
// gone and the result is to be dropped.
bool finish_pending_opening(BrowserWindow& window, TabId pane, GCancellable* task);
// The task has handed its result on: the busy period carried over ends with the listing.
void end_carried_busy(BrowserWindow& window, TabId pane);
// Cancels the pane's opening; true when there was one.
bool cancel_pending_opening(BrowserWindow& window, TabId pane);
// Escape in the address bar: cancels the active pane's typed or command opening, never an
// item being opened. True when there was one.
bool cancel_pending_address(BrowserWindow& window);
[[nodiscard]] bool pane_is_opening(BrowserWindow& window, TabId pane, std::string_view address);
[[nodiscard]] bool current_tab_shows_gallery(BrowserWindow& window);
[[nodiscard]] bool has_pending_opening(BrowserWindow& window, TabId pane);
// Whether the pane still waits for the opening of `task` (not stopped, not replaced).
[[nodiscard]] bool pending_opening_is(BrowserWindow& window, TabId pane, GCancellable* task);
[[nodiscard]] std::optional<std::string> pending_opening_address(BrowserWindow& window, TabId pane);
[[nodiscard]] std::optional<OpeningOrigin> pending_opening_origin(BrowserWindow& window, TabId pane);
// Busy (an opening or a listing) for 300 ms or more.
[[nodiscard]] bool pane_is_slow(BrowserWindow& window, TabId pane);
// Keeps the busy period and the pane's one slow-check timer in step; the loading controls
// call it each time they refresh.
void arm_slow_check(BrowserWindow& window, TabId pane);
// Refreshes the loading controls of the side that shows the pane, if any does.
void refresh_pane_busy(BrowserWindow& window, TabId pane);
// The Stop command: ends the active pane's opening and its listing.
void show_stopped_listing_notice(BrowserWindow& window);

}  // namespace tw
