// Openings a tab waits for (a typed address being checked, an item being opened): the tab's
// controls show the wait, after 300 ms its pane says "Working on it...", and Stop ends it.
// Hook: the busy and slow rule of the window's pages owns pending openings (the busy period
// carried over between openings); this least form keeps one waiting
// opening per tab.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

class BrowserWindow;

// Kinds of waiting openings: an address typed in the bar, one pasted or chosen elsewhere, an
// item being opened.
inline constexpr std::uint8_t kTypedOpening = 0;
inline constexpr std::uint8_t kTypedElsewhereOpening = 1;
inline constexpr std::uint8_t kItemOpening = 2;
inline constexpr std::int64_t kSlowOpeningUs = 300'000;

// Records the tab's waiting opening (replacing an older one, which is cancelled).
void show_slow_location_notice(BrowserWindow& window, TabId tab, std::string address, std::uint8_t kind,
                               GCancellable* cancellable);
// The opening ended: the record goes and the controls follow. With `only`, nothing happens
// unless the tab waits for that opening (a newer one keeps its wait).
void dismiss_slow_location_notice(BrowserWindow& window, TabId tab, GCancellable* only = nullptr);
[[nodiscard]] bool has_slow_location_wait(BrowserWindow& window, TabId tab);
// Whether the tab still waits for the opening with this cancellable (not stopped, not replaced).
[[nodiscard]] bool slow_location_waits_for(BrowserWindow& window, TabId tab, GCancellable* cancellable);
// The address the tab's waiting opening heads for, or none without one.
[[nodiscard]] std::optional<std::string> pending_opening_address(BrowserWindow& window, TabId tab);
// The kind of the tab's waiting opening, or -1 without one.
[[nodiscard]] int pending_operation_kind(BrowserWindow& window, TabId tab);
// Waiting for 300 ms or more.
[[nodiscard]] bool slow_location_shown(BrowserWindow& window, TabId tab);
// Stop: cancels the tab's waiting opening; true when there was one.
bool stop_slow_location(BrowserWindow& window, TabId tab);
// Escape in the address bar: cancels the active tab's wait for a typed or pasted address; an
// item being opened goes on. True when there was one.
bool cancel_pending_address(BrowserWindow& window);
// Switching to a tab keeps only that tab's waits.
void keep_slow_location_of(BrowserWindow& window, TabId tab);

}  // namespace tw
