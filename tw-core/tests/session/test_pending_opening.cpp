/*
 * Drives a TabState by hand through openings and listings, then checks since when its pane counts
 * as busy and which address it is heading for. register_opening puts an opening into the tab and
 * take_finished_opening or take_cancelled_opening takes it out, while start_listing and
 * end_listing play the loader by writing tab.load. The time is passed in as microseconds, so no
 * test has to wait. tab.busy holds the start of the busy period between these calls, and
 * slow_check_delay_us, besides giving the remaining wait, drops that start once the pane is idle.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-core/session/tab/pending_opening.hpp"
#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {
namespace {

// Microseconds in a millisecond: the tables count in milliseconds, the functions under test take
// microseconds.
constexpr std::int64_t kMs = 1000;

PendingOpening opening(std::string address, OpeningOrigin origin) {
  return PendingOpening{std::move(address), origin, Ref<GCancellable>::adopt(g_cancellable_new())};
}

// The load state is written before note_listing_start, which therefore sees a tab that is already
// loading.
void start_listing(TabState& tab, std::int64_t now_us, bool reload = false) {
  tab.load.state = TabLoadState::Loading;
  tab.load.reload = reload;
  note_listing_start(tab, now_us);
}

// Writes the load state alone. tab.busy.since_us stays until a later slow_check_delay_us finds the
// pane idle, which is why the idle cases need a Check step.
void end_listing(TabState& tab) { tab.load.state = TabLoadState::Listed; }

// The busy period runs from the first click through every opening and listing it leads to, and
// a fresh one starts only once the pane was idle.
TEST(PendingOpening, TheBusyPeriodCarriesOverFromTheClickToItsListing) {
  enum class Step { ItemOpening, TypedOpening, Finish, ListingStart, ListingEnd, Cancel, Check };
  struct Case {
    const char* name;
    std::vector<std::pair<Step, std::int64_t>> steps;  // what happens at which millisecond
    std::optional<std::int64_t> since_ms;              // the busy period's start after them
    // Whether the pane counts as slow at 400 ms. The wait is 300 ms, so a period begun at 0 is
    // slow by then, while one begun at 200 has run for only 200 ms.
    bool slow_at_400;
  };
  const Case cases[] = {
      {"a quick listing", {{Step::ListingStart, 0}, {Step::ListingEnd, 50}, {Step::Check, 60}}, std::nullopt, false},
      {"a click, its listing", {{Step::ItemOpening, 0}, {Step::Finish, 200}, {Step::ListingStart, 210}}, 0, true},
      {"a click in a listing folder", {{Step::ListingStart, 0}, {Step::ItemOpening, 250}}, 0, true},
      {"a newer address replaces the click", {{Step::ItemOpening, 0}, {Step::TypedOpening, 250}}, 0, true},
      {"a cancelled opening then a listing", {{Step::TypedOpening, 0}, {Step::Cancel, 100}, {Step::Check, 150},
                                              {Step::ListingStart, 200}}, 200, false},
      {"idle again, then a new listing", {{Step::ListingStart, 0}, {Step::ListingEnd, 100}, {Step::Check, 120},
                                          {Step::ListingStart, 390}}, 390, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TabState tab(1, "file:///a");
    for (const auto& [step, ms] : c.steps) {
      switch (step) {
        case Step::ItemOpening:
          (void)register_opening(tab, opening("file:///b", OpeningOrigin::Item), ms * kMs);
          // Set after registering, because register_opening clears the flag when it replaces an
          // item opening.
          tab.activation_busy = true;
          break;
        case Step::TypedOpening: (void)register_opening(tab, opening("file:///c", OpeningOrigin::Typed), ms * kMs); break;
        case Step::Finish: ASSERT_TRUE(take_finished_opening(tab)); break;
        case Step::ListingStart: start_listing(tab, ms * kMs); break;
        case Step::ListingEnd: end_listing(tab); break;
        case Step::Cancel: ASSERT_TRUE(take_cancelled_opening(tab)); break;
        // Called for its side effect: on an idle pane it forgets the start of the busy period.
        // Without a Check between Finish at 200 and ListingStart at 210, the start stays at 0.
        case Step::Check: (void)slow_check_delay_us(tab, ms * kMs); break;
      }
    }
    if (c.since_ms) {
      ASSERT_TRUE(tab.busy.since_us);
      EXPECT_EQ(*tab.busy.since_us, *c.since_ms * kMs);
    } else {
      EXPECT_FALSE(tab.busy.since_us);
    }
    EXPECT_EQ(pane_slow(tab, 400 * kMs), c.slow_at_400);
  }
}

TEST(PendingOpening, AReplacedOrCancelledItemOpeningFreesTheNextActivation) {
  TabState tab(1, "file:///a");
  (void)register_opening(tab, opening("file:///b", OpeningOrigin::Item), 0);
  tab.activation_busy = true;
  // The second opening pushes out the first, which comes back to the caller. The flag belonged to
  // the first, so it must drop here or the next activation would stay blocked.
  const std::optional<PendingOpening> replaced = register_opening(tab, opening("file:///c", OpeningOrigin::Item), 10);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->address, "file:///b");
  EXPECT_FALSE(tab.activation_busy);
  tab.activation_busy = true;
  ASSERT_TRUE(take_cancelled_opening(tab));
  EXPECT_FALSE(tab.activation_busy);
  // A typed address that is finished leaves an item opening flag alone.
  tab.activation_busy = true;
  (void)register_opening(tab, opening("file:///d", OpeningOrigin::Typed), 20);
  ASSERT_TRUE(take_finished_opening(tab));
  EXPECT_TRUE(tab.activation_busy);
  // The opening was taken out by the call before, so a second take finds nothing.
  EXPECT_FALSE(take_finished_opening(tab));
}

TEST(PendingOpening, TheSlowCheckIsArmedOnceForWhatIsLeftOfTheWait) {
  TabState tab(1, "file:///a");
  EXPECT_EQ(slow_check_delay_us(tab, 0), std::nullopt) << "an idle pane needs no check";
  start_listing(tab, 100 * kMs);
  // Busy since 100 ms with a wait of 300 ms means slow at 400 ms; asked at 180 ms, 220 ms are
  // left.
  EXPECT_EQ(slow_check_delay_us(tab, 180 * kMs), std::optional<std::int64_t>(220 * kMs));
  EXPECT_EQ(slow_check_delay_us(tab, 190 * kMs), std::nullopt) << "one timer per pane";
  tab.busy.slow_check_armed = false;  // the timer fired
  // No timer is armed this time because the wait is already over, not because another one is
  // running.
  EXPECT_EQ(slow_check_delay_us(tab, 400 * kMs), std::nullopt);
  EXPECT_TRUE(pane_slow(tab, 400 * kMs));
  // The limit is inclusive: 300 ms after the start is slow, 299 ms is not.
  EXPECT_FALSE(pane_slow(tab, 399 * kMs));
}

TEST(PendingOpening, APaneHeadsForItsOpeningOrTheFolderItListsAfresh) {
  struct Case {
    const char* name;
    std::optional<std::string> pending;
    bool listing;
    bool reload;
    const char* asked;
    bool heads;
  };
  const Case cases[] = {
      {"the pending address", "file:///b", true, false, "file:///b", true},
      {"the pending address wins over the listing", "file:///b", true, false, "file:///a", false},
      {"not byte for byte", "file:///b", false, false, "file:///b/", false},
      {"the folder being listed", std::nullopt, true, false, "file:///a", true},
      {"a reload is no heading", std::nullopt, true, true, "file:///a", false},
      {"an idle pane heads nowhere", std::nullopt, false, false, "file:///a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TabState tab(1, "file:///a");
    if (c.listing) start_listing(tab, 0, c.reload);
    if (c.pending) (void)register_opening(tab, opening(*c.pending, OpeningOrigin::Typed), 0);
    EXPECT_EQ(heads_for(tab, c.asked), c.heads);
  }
  TabState gallery(2, "file:///a");
  (void)register_opening(gallery, opening("tw:gallery", OpeningOrigin::Command), 0);
  EXPECT_EQ(target_address(gallery), "tw:gallery");
}

}  // namespace
}  // namespace tw
