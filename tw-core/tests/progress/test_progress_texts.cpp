/*
 * Checks what the user is told about running file jobs: the caption with its links, the speed and
 * time left, the launcher bar and the speed graph. A job record supplies kind, count, source and
 * destination to the caption; byte counts pass through the rate meter to become a snapshot, which
 * the text functions then word. Most tests walk a table of inputs and expected results, while the
 * meter, launcher and graph tests feed one object step by step, so there the order of calls
 * decides each expected value. Times are passed in as arguments, so no test has to wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "tw-core/location/titles.hpp"
#include "tw-core/progress/action_caption.hpp"
#include "tw-core/progress/launcher_progress.hpp"
#include "tw-core/progress/rate_meter.hpp"
#include "tw-core/progress/running_job.hpp"
#include "tw-core/progress/speed_graph.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

// The source is fixed so that expected captions vary only by kind, count and destination. The
// count is stored even when `counted` is false, which lets a case show that the wording then
// ignores it.
RunningJob job(JobKind kind, bool counted, std::uint64_t count, std::optional<std::string> destination) {
  RunningJob j;
  j.kind = kind;
  j.counted = counted;
  j.count = count;
  j.source = "file:///home/u/Downloads";
  j.destination = std::move(destination);
  return j;
}

// A missing piece can drop more than itself. A copy of 3 items without a destination loses its
// count as well, and an uncounted copy loses its destination. Extract names a count only when it
// has a destination too, Recycle leaves out the destination it is given, and Restore without one
// speaks of the original folder, with "its" for 1 item and "their" for 2. A kind outside the enum,
// here 9, is worded as a copy.
TEST(ActionCaption, WordsEachKindByCountAndDestination) {
  const std::string src = R"(<a href="file:///home/u/Downloads">Downloads</a>)";
  const std::string dst = R"(<a href="file:///b/Backup">Backup</a>)";
  const std::optional<std::string> to = "file:///b/Backup";
  struct Case {
    RunningJob job;
    std::string caption;
  } cases[] = {
      {job(JobKind::Copy, true, 1, to), "Copying 1 item from " + src + " to " + dst},
      {job(JobKind::Copy, true, 1718, to), "Copying 1,718 items from " + src + " to " + dst},
      {job(JobKind::Copy, true, 3, std::nullopt), "Copying from " + src},
      {job(JobKind::Copy, false, 3, to), "Copying from " + src},
      {job(JobKind::Move, true, 2, to), "Moving 2 items from " + src + " to " + dst},
      {job(JobKind::Restore, true, 2, std::nullopt), "Moving 2 items to their original folder"},
      {job(JobKind::Restore, true, 1, std::nullopt), "Moving 1 item to its original folder"},
      {job(JobKind::Restore, true, 1, to), "Moving 1 item to " + dst},
      {job(JobKind::Restore, false, 1, to), "Moving from " + src},
      {job(JobKind::Recycle, true, 5, to), "Recycling 5 items from " + src},
      {job(JobKind::Delete, true, 1, std::nullopt), "Deleting 1 item from " + src},
      {job(JobKind::Delete, false, 1, std::nullopt), "Deleting from " + src},
      {job(JobKind::Extract, false, 1, to), "Extracting " + src + " to " + dst},
      {job(JobKind::Extract, true, 4, to), "Extracting 4 items from " + src + " to " + dst},
      {job(JobKind::Extract, true, 4, std::nullopt), "Extracting " + src},
      {job(JobKind::Compress, true, 12000, to), "Compressing 12,000 items from " + src},
      {job(static_cast<JobKind>(9), true, 2, to), "Copying 2 items from " + src + " to " + dst},
  };
  for (const Case& c : cases) EXPECT_EQ(transfer_action_caption(c.job), c.caption) << c.caption;
}

// A link uses the address twice in different forms. The href keeps the percent-encoding, while the
// visible name is decoded first and then escaped for markup: A%26B becomes A&B and is shown as
// A&amp;B. Skipping the second step would let a folder called "<old>" be taken for a tag.
TEST(ActionCaption, EscapesNamesInsideTheLinks) {
  RunningJob j = job(JobKind::Copy, true, 2, "file:///b/R%26D%20%3Cold%3E");
  j.source = "file:///home/u/A%26B";
  EXPECT_EQ(transfer_action_caption(j), R"(Copying 2 items from <a href="file:///home/u/A%26B">A&amp;B</a> to )"
                                        R"(<a href="file:///b/R%26D%20%3Cold%3E">R&amp;D &lt;old&gt;</a>)");
  // The trash root has no last path element to show, so its link text is a fixed title.
  EXPECT_EQ(transfer_link("trash:///"), R"(<a href="trash:///">Recycle Bin</a>)");
}

TEST(RunningJobRecord, IsMadeFromTheFirstItemsFolder) {
  const std::vector<std::string> items{"file:///home/u/a.txt", "file:///home/u/b.txt"};
  auto copy = RunningJob::create(JobKind::Copy, items, "file:///dest");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->source, "file:///home/u");
  EXPECT_TRUE(copy->counted);
  EXPECT_EQ(copy->count, 2u);
  EXPECT_EQ(copy->destination, "file:///dest");

  // An archive is its own source, not the folder around it, and the job starts uncounted even
  // though one item was passed in.
  auto extract = RunningJob::create(JobKind::Extract, std::vector<std::string>{"file:///home/u/x.zip"}, "file:///o");
  ASSERT_TRUE(extract);
  EXPECT_EQ(extract->source, "file:///home/u/x.zip");
  EXPECT_FALSE(extract->counted);

  // Without a first item, or with a root that has no parent, there is no source folder to name, so
  // no record is made.
  EXPECT_FALSE(RunningJob::create(JobKind::Copy, std::vector<std::string>{}, std::nullopt));
  EXPECT_FALSE(RunningJob::create(JobKind::Delete, std::vector<std::string>{"file:///"}, std::nullopt));
}

TEST(RunningJobRecord, LabelsLocations) {
  EXPECT_EQ(report_location_label("trash:///"), "Recycle Bin");
  EXPECT_EQ(report_location_label("file:///home/u/Downloads"), "Downloads");
  EXPECT_EQ(report_location_label("/srv/data"), "data");
  // The expected title comes from the location code instead of a literal, so the two must agree on
  // a root's name whatever it is.
  EXPECT_EQ(report_location_label("file:///"), location_plain_title(Environment{}, "file:///"));
}

// Overlap holds in both directions: equal paths, or either one inside the other. A bare string
// prefix is not enough, since "photos" also begins "photos-old", a separate folder. Plain paths
// and file addresses compare as the same location.
TEST(RunningJobRecord, OverlapCountsWholePathElements) {
  struct Case {
    const char* a;
    const char* b;
    bool overlap;
  } cases[] = {
      {"file:///d/photos", "file:///d/photos", true},
      {"file:///d/photos", "file:///d/photos/2024/a.jpg", true},
      {"file:///d/photos/2024", "file:///d/photos", true},
      {"/d/photos", "file:///d/photos/x", true},
      {"file:///d/photos", "file:///d/photos-old", false},
      {"file:///d/photo", "file:///d/photos", false},
      {"file:///d/a", "file:///d/b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(locations_overlap(c.a, c.b), c.overlap) << c.a << " / " << c.b;
}

TEST(RunningJobRecord, ChangedLocationsNameEachFolderOnce) {
  struct Case {
    std::optional<std::string> address;
    std::vector<std::string> items;
    std::vector<std::string> expected;
  } cases[] = {
      {"file:///d", {"file:///d/a", "file:///e/b", "file:///d/c"}, {"file:///d", "file:///e"}},
      // Trailing slashes do not make another location; the first spelling stays.
      {"file:///d/", {"file:///d/a"}, {"file:///d/"}},
      {std::nullopt, {"file:///d/a", "file:///d/"}, {"file:///d", "file:///"}},
      // A root has no folder, so it adds nothing.
      {std::nullopt, {"file:///", "file:///x/y"}, {"file:///x"}},
      {"file:///d", {}, {"file:///d"}},
      // A folder named with its slash is told once, as given.
      {"file:///tmp/f/", {"file:///tmp/f/a.png"}, {"file:///tmp/f/"}},
      {"file:///tmp/f", {"file:///tmp/g/a.png"}, {"file:///tmp/f", "file:///tmp/g"}},
      {"file:///", {"file:///"}, {"file:///"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_locations(c.address, c.items), c.expected) << c.address.value_or("(none)");
}

TEST(RateMeterSpeed, NeedsAQuarterSecondAndUsesTheLastThreeSeconds) {
  const auto t0 = RateMeter::Clock::time_point{} + 100s;
  {
    RateMeter meter;
    EXPECT_FALSE(meter.sample(true, 1000, 100, t0).speed);  // first report
    const RateSnapshot later = meter.sample(true, 1000, 400, t0 + 300ms);
    ASSERT_TRUE(later.speed);
    EXPECT_EQ(*later.speed, 1000u);  // (400 - 100) bytes in 0.3 s
    EXPECT_EQ(later.remaining_bytes, 600u);
  }
  {
    RateMeter meter;
    (void)meter.sample(true, 1000, 100, t0);
    // Only 0.1 s lies between the two reports, too short a span for a rate, so the speed stays
    // empty instead of jumping about.
    EXPECT_FALSE(meter.sample(true, 1000, 200, t0 + 100ms).speed);
  }
  {
    // Nothing written for more than three seconds: the window rate is 0, the time left
    // still follows the average since the start.
    RateMeter meter;
    (void)meter.sample(true, 10000, 0, t0);
    (void)meter.sample(true, 10000, 1000, t0 + 1s);
    (void)meter.sample(true, 10000, 1000, t0 + 2s);
    // The last three seconds reach back to t0 + 2s, where 1000 bytes were already done, hence a
    // speed of 0, which differs from having no speed. The average since the start is 1000 bytes in
    // 5 s, or 200 bytes/s.
    const RateSnapshot stalled = meter.sample(true, 10000, 1000, t0 + 5s);
    EXPECT_EQ(stalled.speed, 0u);
    EXPECT_EQ(stalled.remaining_time, 45u);  // 9000 bytes at 200 bytes/s
  }
}

TEST(RateMeterSpeed, PausedTimeDoesNotCount) {
  const auto t0 = RateMeter::Clock::time_point{} + 100s;
  RateMeter meter;
  (void)meter.sample(true, 4000, 0, t0);
  const RateSnapshot before = meter.sample(true, 4000, 1000, t0 + 1s);
  // The first second gives 1000 bytes/s with 3000 bytes to go, so 3 s remain. The 60 s between
  // pause and resume must be left out of the elapsed time; counted in, the same bytes would be
  // spread over 61 s and the estimate would grow to 183 s.
  meter.pause(t0 + 1s);
  // While paused the clock stands still.
  EXPECT_EQ(meter.sample(true, 4000, 1000, t0 + 30s).remaining_time, before.remaining_time);
  meter.resume(t0 + 61s);
  const RateSnapshot after = meter.sample(true, 4000, 1000, t0 + 61s);
  EXPECT_EQ(after.remaining_time, before.remaining_time);
  EXPECT_EQ(before.remaining_time, 3u);
  EXPECT_FALSE(meter.sample(false, 0, 5000, t0 + 62s).total_known);
}

// At most two units are named, and a second unit of zero is left out. 3659 s is 1 hour, 0 minutes
// and 59 seconds: the seconds are dropped once there are hours, and the zero minutes vanish. 7325
// s likewise loses its last 5 seconds.
TEST(ProgressTexts, TimeRemaining) {
  struct Case {
    std::optional<std::uint64_t> seconds;
    const char* text;
  } cases[] = {
      {std::nullopt, "Time remaining: Calculating…"},
      {1, "Time remaining: About 1 second"},
      {59, "Time remaining: About 59 seconds"},
      {60, "Time remaining: About 1 minute"},
      {61, "Time remaining: About 1 minute and 1 second"},
      {3659, "Time remaining: About 1 hour"},
      {3660, "Time remaining: About 1 hour and 1 minute"},
      {7325, "Time remaining: About 2 hours and 2 minutes"},
  };
  for (const Case& c : cases) EXPECT_EQ(remaining_time_text(c.seconds), c.text);
}

// A zero byte count is still printed, both as bytes left and as bytes processed; only a missing
// snapshot removes the brackets.
TEST(ProgressTexts, ItemsRemainingAndSpeed) {
  RateSnapshot known;
  known.total_known = true;
  known.remaining_bytes = 0;
  RateSnapshot unknown;
  unknown.processed = 0;
  EXPECT_EQ(items_remaining_text(1718, std::nullopt), "Items remaining: 1,718");
  EXPECT_EQ(items_remaining_text(3, known), "Items remaining: 3 (0 bytes)");
  EXPECT_EQ(items_remaining_text(3, unknown), "Items remaining: 3 (0 bytes processed)");
  EXPECT_EQ(speed_text(0), "Speed: 0 bytes/s");
  EXPECT_EQ(group_digits(999), "999");
  EXPECT_EQ(group_digits(1234567), "1,234,567");
  // The number goes in without digit grouping, and placeholders other than {count} are left as
  // they stand.
  EXPECT_EQ(fill_count("{count} of {other}", 1718), "1718 of {other}");
}

// An action counts from `add()` on, before its first report: with the first at 0.4 and the second
// still silent, the average is 0.4 / 2 = 0.2. Hiding an action takes it out of the average, so the
// second's 0.62 then stands alone. A signal needs a new whole percentage or a change of
// visibility: 0.2 and 0.605 average 0.4025, which is still 40 %.
TEST(LauncherProgressUpdates, AverageAllActionsAndSpeakOnlyOnChange) {
  LauncherEntryRegistry launcher;
  const auto first = launcher.add();
  const auto second = launcher.add();
  struct Step {
    std::uint64_t id;
    bool visible;
    double fraction;
    std::optional<double> told;  // the progress sent; nullopt: no signal
    bool shown = true;
  } steps[] = {
      {first, true, 0.0, 0.0},
      {first, true, 0.4, 0.2},
      {second, true, 0.6, 0.5},
      {first, true, 0.2, 0.4},
      {second, true, 0.605, std::nullopt},  // still 40 %
      {second, true, 0.62, 0.41},
      {first, false, 0.0, 0.62},
      {second, false, 0.0, 0.0, false},
      {second, false, 0.0, std::nullopt},  // already hidden
  };
  bool expect_signal = true;
  for (const Step& s : steps) {
    const auto update = launcher.publish(s.id, s.visible, s.fraction);
    expect_signal = s.told.has_value();
    ASSERT_EQ(update.has_value(), expect_signal) << s.fraction;
    if (!update) continue;
    EXPECT_EQ(update->visible, s.shown);
    // The progress sent along with hiding is not compared; in that step `told` only says that a
    // signal is due.
    if (s.shown) { EXPECT_NEAR(update->progress, *s.told, 1e-9); }
  }
}

TEST(SpeedGraphPixels, ShadesTheDonePartAndDrawsTheCurveAndLine) {
  SpeedGraphColours colours;
  colours.reached = pack_colour(0, 0, 1, 0.5);
  colours.area = pack_colour(1, 0, 0, 1);
  colours.line = pack_colour(0, 1, 0, 1);
  colours.grid = pack_colour(0, 0, 0, 0);  // no grid, to read the rest plainly
  // Pixels are four bytes each, row by row from the top: red first, green at offset 1, alpha at
  // offset 3.
  const auto alpha = [](const std::vector<std::uint8_t>& px, int w, int x, int y) { return px[(y * w + x) * 4 + 3]; };
  const auto red = [](const std::vector<std::uint8_t>& px, int w, int x, int y) { return px[(y * w + x) * 4]; };

  // Before any speed: only the done shade, exactly the left half at 0.5.
  SpeedSamples none;
  none.add(std::nullopt, 0.5);
  auto px = render_speed_graph(10, 72, none, colours);
  ASSERT_EQ(px.size(), 10u * 72 * 4);
  // Half of 10 columns is 5, and an alpha of 0.5 is 127.5 of 255, rounded to 128.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(alpha(px, 10, x, 40), x < 5 ? 128 : 0) << x;
  EXPECT_FALSE(none.scale());

  // A steady speed: the area under it up to the progress point, the line at 1 / 1.3 of the
  // height from the bottom, and nothing above the curve.
  SpeedSamples steady;
  steady.add(1000, 0.25);
  steady.add(1000, 0.5);
  px = render_speed_graph(10, 72, steady, colours);
  // The top of the scale is 1.3 times the highest speed, so a steady speed lies 72 / 1.3 = 55.4
  // rows above the bottom, which is row 17 from the top.
  const int line_row = int(std::lround(72 - 72 / 1.3));
  EXPECT_EQ(px[(line_row * 10 + 8) * 4 + 1], 255);  // green line across the width
  EXPECT_EQ(red(px, 10, 2, 71), 255);               // under the curve, done part
  EXPECT_EQ(red(px, 10, 2, 2), 0);                  // above the curve
  EXPECT_EQ(red(px, 10, 7, 71), 0);                 // not reached yet
  // Two pixels of device scale: a line two rows thick.
  px = render_speed_graph(20, 144, steady, colours);
  const int row2 = int(std::lround(144 - 144 / 1.3));
  EXPECT_EQ(px[(row2 * 20 + 15) * 4 + 1], 255);
  EXPECT_EQ(px[((row2 + 1) * 20 + 15) * 4 + 1], 255);
  EXPECT_NE(px[((row2 + 2) * 20 + 15) * 4 + 1], 255);
  // A width of zero yields an empty buffer rather than an error.
  EXPECT_TRUE(render_speed_graph(0, 72, steady, colours).empty());
}

// Reports whose fractions lie close together share one sample, and the latest speed wins: 0.1,
// 0.101 and 0.1015 leave one sample holding 300. The report that falls back to 0.05 adds no sample
// and does not lower the fraction; the jump to 0.2 opens the second one.
TEST(SpeedGraphPixels, CloseReportsKeepOneSampleAndTheFractionNeverFalls) {
  SpeedSamples s;
  s.add(100, 0.1);
  s.add(200, 0.101);
  s.add(300, 0.1015);
  ASSERT_EQ(s.samples().size(), 1u);
  EXPECT_EQ(s.samples().front().second, 300u);
  s.add(50, 0.05);
  EXPECT_DOUBLE_EQ(s.fraction(), 0.1015);
  s.add(400, 0.2);
  EXPECT_EQ(s.samples().size(), 2u);
  EXPECT_EQ(s.current(), 400u);
  EXPECT_DOUBLE_EQ(*s.scale(), 400 * 1.3);
}

}  // namespace
}  // namespace tw
