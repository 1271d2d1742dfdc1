/*
 * Measures how long a pane has been busy, counting an opening and the listing it leads to as one
 * wait. register_opening starts or continues the period, take_finished_opening hands it on through
 * carries_over, and note_listing_start uses that flag up; a cancelled opening sets no such flag.
 * The instants passed in must come from one microsecond clock.
 */
#include "tw-core/session/tab/pending_opening.hpp"

#include <utility>

#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

namespace {

// Decides from the old values of pending and carries_over, so callers must run it before they
// change either.
void start_busy_period(TabState& tab, std::int64_t now_us) {
  PaneBusy& busy = tab.busy;
  if (busy.pending || tab.load.under_way() || busy.carries_over) {
    if (!busy.since_us) busy.since_us = now_us;
  } else {
    busy.since_us = now_us;
  }
}

}  // namespace

std::optional<PendingOpening> register_opening(TabState& tab, PendingOpening opening, std::int64_t now_us) {
  start_busy_period(tab, now_us);
  tab.busy.carries_over = false;
  std::optional<PendingOpening> replaced = std::exchange(tab.busy.pending, std::move(opening));
  if (replaced && replaced->origin == OpeningOrigin::Item) tab.activation_busy = false;
  return replaced;
}

std::optional<PendingOpening> take_finished_opening(TabState& tab) {
  std::optional<PendingOpening> finished = std::exchange(tab.busy.pending, std::nullopt);
  if (finished) tab.busy.carries_over = true;
  return finished;
}

std::optional<PendingOpening> take_cancelled_opening(TabState& tab) {
  std::optional<PendingOpening> cancelled = std::exchange(tab.busy.pending, std::nullopt);
  if (cancelled && cancelled->origin == OpeningOrigin::Item) tab.activation_busy = false;
  return cancelled;
}

void note_listing_start(TabState& tab, std::int64_t now_us) {
  start_busy_period(tab, now_us);
  tab.busy.carries_over = false;
}

bool pane_busy(const TabState& tab) { return tab.busy.pending.has_value() || tab.load.under_way(); }

bool pane_slow(const TabState& tab, std::int64_t now_us) {
  return pane_busy(tab) && tab.busy.since_us && now_us - *tab.busy.since_us >= kSlowPaneUs;
}

std::optional<std::int64_t> slow_check_delay_us(TabState& tab, std::int64_t now_us) {
  PaneBusy& busy = tab.busy;
  if (!pane_busy(tab)) {
    // Between a finished opening and its listing the pane is not busy, yet the start instant has
    // to survive for the listing to continue it.
    if (!busy.carries_over) busy.since_us.reset();
    return std::nullopt;
  }
  if (!busy.since_us) busy.since_us = now_us;
  const std::int64_t elapsed = now_us - *busy.since_us;
  // For a period begun at 1,000,000 and a call at 1,100,000 the delay is 200,000; the flag then
  // stops later calls from arming a second check.
  if (elapsed >= kSlowPaneUs || busy.slow_check_armed) return std::nullopt;
  busy.slow_check_armed = true;
  return kSlowPaneUs - elapsed;
}

bool heads_for(const TabState& tab, std::string_view address) {
  if (tab.busy.pending) return tab.busy.pending->address == address;
  // A running reload of the same address does not count as heading for it.
  if (!tab.load.under_way() || tab.load.reload) return false;
  return tab.history.current().address == address;
}

std::string_view target_address(const TabState& tab) {
  if (tab.busy.pending) return tab.busy.pending->address;
  return tab.history.current().address;
}

}  // namespace tw
