/*
 * Turns a tab's load record into a plain snapshot. tab_status_of reads the address and search step
 * from the current history entry and hands them with the load to tab_status_from. It then replaces
 * the slow flag with pane_slow's answer.
 */
#include "tw-app/window/active_tab/tab_status.hpp"

#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

PlaceClass place_class_of(std::string_view address) {
  switch (classify_location_text(address)) {
    case PageKind::Home: return PlaceClass::Home;
    case PageKind::ThisPc: return PlaceClass::ThisPc;
    case PageKind::Settings: return PlaceClass::Settings;
    default: return PlaceClass::Other;
  }
}

TabStatus tab_status_from(const TabLoad& load, std::string address, bool search_step, std::int64_t now_us) {
  TabStatus status;
  // Worked out before the next line moves the address away.
  status.place_class = search_step ? PlaceClass::Other : place_class_of(address);
  status.address = std::move(address);
  const bool under_way = load.under_way();
  status.pending = under_way && load.pending;
  if (under_way) {
    status.listing_phase = load.reload ? 2 : 1;
    status.slow = now_us - load.started_us >= kSlowLoadUs;
  } else {
    // Copied only when no load is under way, so an earlier error never shows beside a running
    // listing.
    status.load_error = load.error;
  }
  return status;
}

TabStatus tab_status_of(const TabState& tab, std::int64_t now_us) {
  const HistoryEntry& entry = tab.history.current();
  TabStatus status = tab_status_from(tab.load, entry.address, entry.search_step.has_value(), now_us);
  // The phase test keeps slow false once nothing is listing, whatever pane_slow says.
  status.slow = status.listing_phase != 0 && pane_slow(tab, now_us);
  return status;
}

}  // namespace tw
