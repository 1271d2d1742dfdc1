// The home page's files lists: kinds a filter admits, the recent files kept, row locations and
// the widths taken from the pane.
#include <gtest/gtest.h>

#include "tw-core/window_pages/home_files.hpp"

namespace tw {
namespace {

// Ids are matched exactly: capitals, a trailing space or a trailing newline make the text unknown.
TEST(HomeFilter, IdsRoundTripAndNothingElseParses) {
  for (HomeFilter f : {HomeFilter::All, HomeFilter::Documents, HomeFilter::Spreadsheets, HomeFilter::Presentations,
                       HomeFilter::Images, HomeFilter::Videos, HomeFilter::Pdf})
    EXPECT_EQ(parse_home_filter(home_filter_id(f)), f);
  for (const char* text : {"", "All", "pdf ", "image", "documents\n"}) EXPECT_EQ(parse_home_filter(text), std::nullopt) << text;
  EXPECT_STREQ(home_filter_label(HomeFilter::All), "All File Types");
}

// Only the last extension counts, in any case: "a.b.rtf" is a document and "archive.tar.gz" is
// not. Names with no extension, a leading dot only or nothing after the dot pass no specific kind.
// All admits every name, and "notes.txt" shows that a file can pass All without being a document.
TEST(HomeFilter, AFileNamePassesTheKindsOfItsExtension) {
  using F = HomeFilter;
  const struct {
    const char* name;
    F filter;
    bool passes;
  } cases[] = {
      {"Photo.JPG", F::Images, true},       {"photo", F::Images, false},         {"photo", F::Videos, false},
      {".pdf", F::Pdf, false},               {"report.", F::Pdf, false},          {"Report.PDF", F::Pdf, true},
      {"notes.txt", F::All, true},           {"notes.txt", F::Documents, false},  {"notes.txt", F::Images, false},
      {"notes.txt", F::Pdf, false},          {"clip.mp4", F::Videos, true},       {"clip.mp4", F::Images, false},
      {"sheet.CSV", F::Spreadsheets, true},  {"deck.odp", F::Presentations, true}, {"letter.docx", F::Documents, true},
      {"archive.tar.gz", F::Documents, false}, {"a.b.rtf", F::Documents, true},  {"photo", F::All, true},
  };
  for (const auto& c : cases) EXPECT_EQ(file_kind_matches(c.filter, c.name), c.passes) << c.name << " " << home_filter_id(c.filter);
}

TEST(HomeColumns, TheHeaderAndTilesFollowThePaneWidth) {
  // Between the limits the three widths add up to the pane less 102: at 900 they are 200, 298 and
  // 300, which is 798. The first column gives way down to 140, then the other two shrink by equal
  // amounts, 20 each at 800, and stop at 90. Beyond that the columns no longer follow the pane,
  // even for zero or negative widths.
  const std::pair<int, HomeColumnWidths> headers[] = {
      {1184, {484, 298, 300}}, {5000, {484, 298, 300}}, {900, {200, 298, 300}}, {800, {140, 278, 280}},
      {400, {140, 90, 90}},    {0, {140, 90, 90}},      {-50, {140, 90, 90}}};
  for (auto [width, widths] : headers) EXPECT_EQ(fit_home_list_columns(width), widths) << width;
  // The pairs sit on both sides of a threshold. From 2 columns at 576 to 32 at 9096 there are 30
  // steps of 284 each. The count never leaves 1 to 32.
  const std::pair<int, int> tiles[] = {{575, 1}, {576, 2}, {9095, 31}, {9096, 32}, {100000, 32}, {0, 1}, {-1, 1}};
  for (auto [width, columns] : tiles) EXPECT_EQ(home_tiles_columns(width), columns) << width;
}

TEST(RecentFiles, ThePrivacySettingsDecideWhichAreKept) {
  const std::int64_t now = 1'000'000'000;
  const std::int64_t week = 7 * 86400;
  // The third field is the time in seconds. Zero and negative values both count as undated.
  const std::vector<RecentFile> read{{"undated", "file:///u", 0},
                                     {"exactly a week", "file:///w", now - week},
                                     {"a second older", "file:///o", now - week - 1},
                                     {"future", "file:///f", now + 500},
                                     {"missing", "file:///m", -3}};
  auto names = [](const std::vector<RecentFile>& files) {
    std::vector<std::string> out;
    for (const RecentFile& f : files) out.push_back(f.name);
    return out;
  };
  EXPECT_TRUE(choose_recent_files(read, false, std::nullopt, now).empty()) << "nothing is remembered";
  // Seven days include the exact boundary, now minus 604800 seconds, but not one second more.
  // Times ahead of the clock are kept, and undated files go because their age cannot be known.
  EXPECT_EQ(names(choose_recent_files(read, true, 7u, now)), (std::vector<std::string>{"future", "exactly a week"}));
  EXPECT_EQ(names(choose_recent_files(read, true, std::nullopt, now)),
            (std::vector<std::string>{"future", "exactly a week", "a second older", "undated", "missing"}))
      << "without an age every file stays, undated ones last in reading order";
}

TEST(RecentFiles, TheFiftyNewestInOrderAndTiesInReadingOrder) {
  std::vector<RecentFile> read;
  // Integer division gives each two neighbours the same time: f58 and f59 both get 129, f56 and
  // f57 both 128.
  for (int i = 0; i < 60; ++i) read.push_back({"f" + std::to_string(i), "file:///f" + std::to_string(i), 100 + i / 2});
  const std::vector<RecentFile> kept = choose_recent_files(read, true, std::nullopt, 1000);
  ASSERT_EQ(kept.size(), kHomeRecentLimit);
  // Within a tie the file read first stays first, so f58 comes before f59 although both are
  // newest. Fifty files are 25 pairs, which ends the list with f10 and f11.
  EXPECT_EQ(kept[0].name, "f58");
  EXPECT_EQ(kept[1].name, "f59");
  EXPECT_EQ(kept[2].name, "f56");
  EXPECT_EQ(kept.back().name, "f11");
}

// No value means the folder is home itself, also when spelled with a doubled or trailing slash.
// Being below home goes by whole folder names, so "/home/anna/Work" is shown in full although its
// text begins with "/home/ann".
TEST(HomeRows, TheLocationIsHomeAPathBelowItOrTheWholePath) {
  const struct {
    const char* parent;
    const char* home;
    std::optional<std::string> shown;
  } cases[] = {
      {"/home/ann", "/home/ann", std::nullopt},
      {"/home/ann/", "/home/ann", std::nullopt},
      {"/home//ann", "/home/ann", std::nullopt},
      {"/home/ann/Documents/Reports", "/home/ann", "Documents/Reports"},
      {"/home/anna/Work", "/home/ann", "/home/anna/Work"},
      {"/media/disk/Music", "/home/ann", "/media/disk/Music"},
      {"/", "/home/ann", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(home_row_location(c.parent, c.home), c.shown) << c.parent;
}

}  // namespace
}  // namespace tw
