// What a pane waits for: the opening it asked for (a typed address, an address from a command,
// an activated item) and its busy period, kept in the pane's record. A pane is busy while it
// waits for an opening or lists; it is slow once busy for 300 ms. Main thread only.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/base/gobject.hpp"

namespace tw {

struct TabState;

enum class OpeningOrigin : std::uint8_t { Typed, Command, Item };

struct PendingOpening {
  std::string address;
  OpeningOrigin origin = OpeningOrigin::Item;
  // Cancelling it aborts the query; the query that finishes drops it without cancelling.
  Ref<GCancellable> task;
};

inline constexpr std::int64_t kSlowPaneUs = 300'000;

struct PaneBusy {
  std::optional<PendingOpening> pending;
  std::optional<std::int64_t> since_us;
  // A finished opening's busy period goes on into the listing it starts.
  bool carries_over = false;
  bool slow_check_armed = false;
};

// Stores a newer opening; the one it replaced comes back for its task to be cancelled.
[[nodiscard]] std::optional<PendingOpening> register_opening(TabState& tab, PendingOpening opening, std::int64_t now_us);
// The query returned: the opening is taken out and its busy period carries over.
[[nodiscard]] std::optional<PendingOpening> take_finished_opening(TabState& tab);
// Stop, Escape or another load: the opening is taken out for its task to be cancelled.
[[nodiscard]] std::optional<PendingOpening> take_cancelled_opening(TabState& tab);
// A listing starts: it keeps a carried-over busy period rather than starting a new one.
void note_listing_start(TabState& tab, std::int64_t now_us);
[[nodiscard]] bool pane_busy(const TabState& tab);
[[nodiscard]] bool pane_slow(const TabState& tab, std::int64_t now_us);
// Keeps the busy period in step; the delay of a slow check to arm, when one is needed now.
[[nodiscard]] std::optional<std::int64_t> slow_check_delay_us(TabState& tab, std::int64_t now_us);
// Whether the pane already heads for exactly this address (a repeated request).
[[nodiscard]] bool heads_for(const TabState& tab, std::string_view address);
// The address the pane heads for: its pending opening's, else its history entry's.
[[nodiscard]] std::string_view target_address(const TabState& tab);

}  // namespace tw
