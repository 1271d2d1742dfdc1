/*
 * Checks the text of the folder view's columns, the counting of items in a real folder, and the
 * groups that rows are sorted into. Column tests turn an Entry into a file item and read one
 * column's text. The counting tests run a background task and turn the main loop until its
 * callback sets a flag. Grouping tests call plain functions with values on either side of a
 * boundary.
 */
#include "tw-app/folder_view/columns.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

#include "support.hpp"
#include "tw-app/thumbnails/slots.hpp"
#include "tw-core/format/local_time_zone.hpp"

namespace tw {
namespace {

std::string text(Column c, Entry e, bool counts = true) {
  TwFileItem* item = file_item::create(std::move(e));
  std::string out = item_column_text(c, item, false, counts);
  g_object_unref(item);
  return out;
}

TEST(Columns, SizesInWholeKilobytes) {
  EXPECT_EQ(text(Column::Size, test::file_entry("a", 1)), "1\u00a0KB");
  EXPECT_EQ(text(Column::Size, test::file_entry("a", 0)), "0\u00a0KB");
  // 1,048,577 bytes are 1024 KB and one byte, and any part of a kilobyte counts as a whole one,
  // which gives 1,025. In the same way 1 byte is 1 KB, while 0 stays 0.
  EXPECT_EQ(text(Column::Size, test::file_entry("a", 1'048'577)), "1,025\u00a0KB");
  EXPECT_EQ(text(Column::Size, test::file_entry("d", 0, true)), "");
}

TEST(Columns, PermissionsExtensionsAndDates) {
  Entry f = test::file_entry("Report.PDF");
  f.meta.permissions = 0644;
  EXPECT_EQ(text(Column::Permissions, f), "-rw-r--r--");
  Entry d = test::file_entry("docs", 0, true);
  d.meta.permissions = 0755;
  EXPECT_EQ(text(Column::Permissions, d), "drwxr-xr-x");
  EXPECT_EQ(text(Column::Extension, f), "PDF");
  // A dot at the start marks a hidden file and begins no extension; a folder has none either.
  EXPECT_EQ(text(Column::Extension, test::file_entry(".bashrc")), "");
  EXPECT_EQ(text(Column::Extension, d), "");
  Entry undated = test::file_entry("x");
  undated.modified.reset();
  // A missing modification time shows a dash, while a missing creation time leaves the cell empty.
  EXPECT_EQ(text(Column::Modified, undated), "\u2014");
  EXPECT_EQ(text(Column::Created, undated), "") << "no creation time is an empty cell";

  GDateTime* now = now_local();
  Entry today = test::file_entry("t");
  today.modified = g_date_time_to_unix(now);
  EXPECT_TRUE(text(Column::Modified, today).starts_with("Today at ")) << text(Column::Modified, today);
  GDateTime* before = g_date_time_add_days(now, -3);
  Entry old = test::file_entry("o");
  old.modified = g_date_time_to_unix(before);
  EXPECT_FALSE(text(Column::Modified, old).starts_with("Today"));
  g_date_time_unref(before);
  g_date_time_unref(now);
}

// A folder of three visible entries and two hidden ones, as an item.
struct CountedFolder {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "count-folder";
  TwFileItem* item = nullptr;
  CountedFolder() {
    std::filesystem::create_directories(dir);
    for (const char* n : {"a", "b", "c", ".h1", ".h2"}) std::ofstream(dir / n) << "x";
    Entry e = test::file_entry("count-folder", 0, true);
    char* uri = g_filename_to_uri(dir.c_str(), nullptr, nullptr);
    // The counting task reads the folder behind the uri, so the made-up one from file_entry is
    // replaced with that of the real folder.
    e.uri = uri;
    g_free(uri);
    item = file_item::create(std::move(e));
  }
  ~CountedFolder() {
    g_object_unref(item);
    // Both counting tests use the same path, so it is removed for the next one.
    std::filesystem::remove_all(dir);
  }
};

// done is taken by reference so that the loop sees the callback change it; a copy would stay false
// until the time ran out. The short sleep leaves the processor to the background work.
bool spin_until(const bool& done, gint64 seconds) {
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return done;
}

TEST(Columns, FolderItemCountFromTheRealFolder) {
  CountedFolder folder;
  TwFileItem* item = folder.item;
  bool done = false;
  count_folder_items_task(item, [&] { done = true; });
  ASSERT_TRUE(spin_until(done, 10));
  EXPECT_EQ(file_item::item_count(item), 3u);
  EXPECT_EQ(item_column_text(Column::Size, item, false, true), "3 items");
  // The count is already stored on the item, yet the cell stays empty when counts are switched
  // off.
  EXPECT_EQ(item_column_text(Column::Size, item, false, false), "");
}

// The count shares the views' background scan slots: while other scans hold them all, the
// folder is not read; a returned slot lets it run.
TEST(Columns, FolderItemCountWaitsForAFreeScanSlot) {
  CountedFolder folder;
  std::vector<ThumbnailSlot> held;
  // Takes the full capacity, so no slot is left for the count. The slots live in held, and the few
  // turns of the main loop let the callbacks deliver them.
  for (unsigned i = 0; i < ThumbnailSlots::view_scans()->capacity(); ++i)
    ThumbnailSlots::acquire_scan(nullptr, nullptr, [&](ThumbnailSlot slot) { held.push_back(std::move(slot)); });
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(held.size(), ThumbnailSlots::view_scans()->capacity());
  bool done = false;
  count_folder_items_task(folder.item, [&] { done = true; });
  // The task must still be waiting after a whole second. Its callback refers to done, which
  // therefore has to outlive the wait.
  EXPECT_FALSE(spin_until(done, 1)) << "counted while every scan slot was taken";
  EXPECT_FALSE(file_item::item_count(folder.item));
  // Destroying the slots returns them, which lets the waiting count start.
  held.clear();
  ASSERT_TRUE(spin_until(done, 10));
  EXPECT_EQ(file_item::item_count(folder.item), 3u);
  EXPECT_EQ(ThumbnailSlots::view_scans()->available(), ThumbnailSlots::view_scans()->capacity())
      << "the count gave its slot back";
}

TEST(Grouping, SizeNameAndInitialGroups) {
  // Each lower bound belongs to the higher group: 16 KB is 16 × 1024 = 16384, so 16383 is still
  // Tiny. Likewise 4294967296 bytes, exactly 4 GB, are already Gigantic.
  EXPECT_EQ(size_group(false, false, 16383).label, "Tiny (0 – 16 KB)");
  EXPECT_EQ(size_group(false, false, 16384).label, "Small (16 KB – 1 MB)");
  EXPECT_EQ(size_group(false, false, 4294967295ull).label, "Huge (1 – 4 GB)");
  EXPECT_EQ(size_group(false, false, 4294967296ull).label, "Gigantic (> 4 GB)");
  EXPECT_EQ(size_group(true, false, std::nullopt).label, "Folders");
  EXPECT_EQ(size_group(true, true, std::nullopt).label, "Empty (0 KB)");
  EXPECT_EQ(name_range("_report"), 3);
  EXPECT_EQ(name_range("Éclair"), 1);
  EXPECT_EQ(name_range("ßeta"), 4);
  EXPECT_EQ(name_range("007"), 0);
  // The letter is raised to upper case but keeps its accent; digits share one group.
  EXPECT_EQ(initial_letter_group("éclair").label, "É");
  EXPECT_EQ(initial_letter_group("9lives").label, "0 – 9");
  EXPECT_EQ(initial_letter_group("-x").label, "#");
  // Days count from Monday as 0, so 6 is Sunday.
  EXPECT_EQ(week_start_of_locale("en_US.UTF-8"), 6);
  EXPECT_EQ(week_start_of_locale("de_DE.UTF-8"), 0);
}

TEST(Grouping, DayRangesByTheLocaleWeek) {
  // Sunday 2026-12-20; the Friday before.
  CalendarDate sunday{2026, 12, 20};
  CalendarDate friday{2026, 12, 18};
  // With weeks from Sunday, the 20th opens a new week and Friday the 18th falls in the one before.
  // With weeks from Monday, the week began on the 14th and holds both days.
  EXPECT_EQ(day_range(sunday, 6, friday), 10) << "a Sunday week: last week";
  EXPECT_EQ(day_range(sunday, 0, friday), 9) << "a Monday week: earlier this week";
  // Yesterday is 8 even across the turn of the year.
  EXPECT_EQ(day_range({2027, 1, 1}, 0, {2026, 12, 31}), 8);
  EXPECT_EQ(day_range({2027, 1, 1}, 0, {2026, 12, 3}), 12);
  EXPECT_EQ(day_range({2027, 1, 1}, 0, {2026, 11, 3}), 14);
  // The codes grow from the far future to the past: next year is 0, next month 2, today 7 and
  // yesterday 8.
  EXPECT_EQ(day_range({2027, 1, 10}, 0, {2028, 1, 15}), 0);
  EXPECT_EQ(day_range({2027, 1, 10}, 0, {2027, 2, 15}), 2);

  GTimeZone* zone = cached_local_time_zone();
  GDateTime* noon = g_date_time_new(zone, 2026, 12, 20, 12, 0, 0);
  auto clocks = GroupClocks::at(noon, 6);
  ASSERT_TRUE(clocks);
  GDateTime* midnight = g_date_time_new(zone, 2026, 12, 20, 0, 0, 0);
  EXPECT_EQ(clocks->day_range_of(g_date_time_to_unix(midnight)), 7) << "midnight is today";
  // One second before midnight is already yesterday, so the day's start is inclusive.
  EXPECT_EQ(clocks->day_range_of(g_date_time_to_unix(midnight) - 1), 8);
  EXPECT_EQ(clock_date_group(clocks->clock, g_date_time_to_unix(midnight)).label, "Today");
  g_date_time_unref(midnight);
  g_date_time_unref(noon);
  g_time_zone_unref(zone);
}

}  // namespace
}  // namespace tw
