// How parts of the window look, read from scene pictures and hotspots: what a user sees,
// not what the widgets claim.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

#include "scene_play.hpp"

namespace {

using twtest::play;
using twtest::Rect;
using twtest::Scene;

int distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The largest colour distance from the area's first pixel: how much is drawn in it.
int ink(const Scene& scene, Rect area) {
  const auto ground = scene.pixel(area.x, area.y);
  int most = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      if (auto p = scene.pixel(x, y); p && ground) most = std::max(most, distance(*p, *ground));
  return most;
}

TEST(SceneLooks, CrumbsHaveAChevronBetweenThem) {
  const Scene shown = play("wait=0");
  ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
  auto home = shown.spot("Home", "button"), folder = shown.spot("scene", "button");
  ASSERT_TRUE(home && folder) << shown.hotspots.dump();
  const int gap = folder->x - (home->x + home->width);
  ASSERT_GE(gap, 12) << "room for a divider between the crumbs";
  EXPECT_GT(ink(shown, Rect{home->x + home->width, home->y + 4, gap, home->height - 8}), 150)
      << "the divider after the first crumb draws its chevron";
}

TEST(SceneLooks, MenuSeparatorsAreHairlines) {
  struct Case {
    const char* scene;
    const char* above;
    const char* below;
  };
  for (const Case& c : {Case{"command-menu=Sort", "More", "Ascending"}, Case{"command-menu=View", "Content", "Details pane"},
                        Case{"right-click=blank", "Group by", "New"}}) {
    SCOPED_TRACE(c.scene);
    const Scene menu = play(c.scene);
    ASSERT_EQ(menu.result.exit_code, 0) << menu.result.err;
    auto above = menu.spot(c.above, "row"), below = menu.spot(c.below, "row");
    ASSERT_TRUE(above && below) << menu.hotspots.dump();
    EXPECT_LE(below->y - (above->y + above->height), 12) << "the rows on both sides of a separator stay close";
  }
}

TEST(SceneLooks, AGroupHeadingEndsInALineNotABand) {
  const Scene grouped = play("action=group-by:modified");
  ASSERT_EQ(grouped.result.exit_code, 0) << grouped.result.err;
  // The scene's files are new: their group is Today, or Yesterday once midnight passed meanwhile.
  auto heading = grouped.spot("Today", "row");
  if (!heading) heading = grouped.spot("Yesterday", "row");
  ASSERT_TRUE(heading) << grouped.hotspots.dump();
  // Down one pixel column near the heading's right end, count the pixels off the background.
  const int x = heading->x + heading->width - 30;
  const auto ground = grouped.pixel(x, heading->y);
  ASSERT_TRUE(ground);
  int drawn = 0;
  for (int y = heading->y; y < heading->y + heading->height; ++y)
    if (auto p = grouped.pixel(x, y); p && distance(*p, *ground) > 12) ++drawn;
  EXPECT_GE(drawn, 1) << "the heading's line is drawn";
  EXPECT_LE(drawn, 3) << "the heading's line is a hairline";
}

TEST(SceneLooks, TheMenuStripSpacesItsButtons) {
  const Scene menu = play("right-click=alpha.txt");
  ASSERT_EQ(menu.result.exit_code, 0) << menu.result.err;
  std::optional<Rect> last;
  for (const char* label : {"Cut", "Copy", "Rename", "Share", "Delete"}) {
    SCOPED_TRACE(label);
    auto button = menu.lowest_spot(label, "button");  // the command bar has these too
    ASSERT_TRUE(button) << menu.hotspots.dump();
    EXPECT_GE(button->width, 40);
    if (last) { EXPECT_GE(button->x - (last->x + last->width), 2) << "a gap between two buttons"; }
    last = button;
  }
}

TEST(SceneLooks, TheViewTogglesKeepClearOfEachOtherAndTheEdge) {
  const Scene shown = play("wait=0");
  ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
  auto details = shown.spot("Details view", "button"), icons = shown.spot("Large icons", "button");
  ASSERT_TRUE(details && icons) << shown.hotspots.dump();
  EXPECT_GE(icons->x - (details->x + details->width), 2);
  EXPECT_LE(icons->x + icons->width, 900 - 6);
  EXPECT_GE(icons->width, 24);
}

TEST(SceneLooks, TheDarkListShowsItsSelectionOnThePaletteBackground) {
  const Scene dark = play("select=sub", {{"TIDEWELL_THEME", "dark"}});
  ASSERT_EQ(dark.result.exit_code, 0) << dark.result.err;
  auto selected = dark.spot("sub", "row"), plain = dark.spot("alpha", "row");
  ASSERT_TRUE(selected && plain) << dark.hotspots.dump();
  // Far right in each row, where no text is drawn.
  const auto on = dark.pixel(selected->x + selected->width - 4, selected->y + selected->height / 2);
  const auto off = dark.pixel(plain->x + plain->width - 4, plain->y + plain->height / 2);
  ASSERT_TRUE(on && off);
  EXPECT_LE(distance(*off, {0x19, 0x19, 0x19}), 6) << "the list stands on the dark background colour";
  EXPECT_GE(distance(*on, *off), 90) << "the selected row stands out";
}

// A name without spaces, far wider than its icon's cell, is cut with an ellipsis inside the
// cell instead of running on over where its neighbours stand.
TEST(SceneLooks, ALongNameStaysInsideItsIconCell) {
  const std::string folder = std::string(g_get_home_dir()) + "/long-name";
  g_mkdir_with_parents(folder.c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((folder + "/averyveryverylongnamewithoutanyspacesoverseveralcells.txt").c_str(),
                                  "x", 1, nullptr));
  // The cells are about 76 and 110 pixels wide; the whole name is about 400.
  for (const char* view : {"medium", "large"}) {
    SCOPED_TRACE(view);
    const Scene shown = play("wait=0", {{"TIDEWELL_START", folder}, {"TIDEWELL_VIEW", view}});
    ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
    // Over the items area (right of the navigation pane, below the command bar, above the
    // status bar), the one item is all that is drawn: its columns must fit one cell.
    auto ground = shown.pixel(880, 500);
    ASSERT_TRUE(ground);
    int left = 900, right = -1;
    for (int y = 145; y < 520; ++y)
      for (int x = 255; x < 890; ++x)
        if (auto p = shown.pixel(x, y); p && distance(*p, *ground) > 60) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, left) << "the item is drawn";
    EXPECT_LE(right - left, 150) << "the name runs from x " << left << " to " << right;
  }
}

// Names without spaces a little wider than their cell wrap inside it: nothing of a name is
// cut off at the cell's edges, and no name runs into its neighbour's.
TEST(SceneLooks, NamesWithoutSpacesWrapInsideTheirIconCells) {
  const std::string folder = std::string(g_get_home_dir()) + "/records";
  g_mkdir_with_parents(folder.c_str(), 0700);
  for (const char* name : {"record-19917.txt", "record-19918.txt", "record-19919.txt"})
    ASSERT_TRUE(g_file_set_contents((folder + "/" + name).c_str(), "x", 1, nullptr));
  for (const char* view : {"medium", "large"}) {
    SCOPED_TRACE(view);
    const Scene shown = play("wait=0", {{"TIDEWELL_START", folder}, {"TIDEWELL_VIEW", view}});
    ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
    for (const char* name : {"record-19917", "record-19918"}) {
      SCOPED_TRACE(name);
      auto child = shown.spot(name, "child");
      ASSERT_TRUE(child) << shown.hotspots.dump();
      // The name's band: below the icon, down to the cell's foot.
      const int top = child->y + child->height / 2 + 8, bottom = child->y + child->height - 2;
      const auto ground = shown.pixel(child->x + 1, top);
      ASSERT_TRUE(ground);
      int left = child->x + child->width, right = child->x - 1;
      for (int y = top; y < bottom; ++y)
        for (int x = child->x; x < child->x + child->width; ++x)
          if (auto p = shown.pixel(x, y); p && distance(*p, *ground) > 60) {
            left = std::min(left, x);
            right = std::max(right, x);
          }
      ASSERT_GE(right, left) << "the name is drawn";
      EXPECT_GE(left - child->x, 3) << "the name starts inside its cell";
      EXPECT_GE(child->x + child->width - 1 - right, 3) << "the name ends inside its cell";
    }
  }
}

// The details pane's texts keep clear of the list on their left and of the window's edge.
TEST(SceneLooks, TheDetailsPaneKeepsItsTextsOffTheEdges) {
  const std::string folder = std::string(g_get_home_dir()) + "/pane";
  g_mkdir_with_parents(folder.c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((folder + "/data.csv").c_str(), "a,b\n1,2\n", -1, nullptr));
  const Scene shown = play("select=data.csv;action=details-pane;wait=800",
                           {{"TIDEWELL_START", folder}, {"TIDEWELL_SIZE", "1300x640"}});
  ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
  auto row = shown.spot("data", "row"), properties = shown.spot("Properties", "button");
  ASSERT_TRUE(row && properties) << shown.hotspots.dump();
  const int list_end = row->x + row->width;
  EXPECT_GE(properties->x - list_end, 12) << "the pane's texts start clear of the list";
  // Right of the list, over the rows of facts above the Properties button, nothing is drawn
  // within 12 pixels of the window's edge (its 1-pixel frame aside).
  EXPECT_LT(ink(shown, Rect{1300 - 12, properties->y - 90, 10, 90}), 150);
}

// In split view the active pane's caption is marked in the accent colour, the other's is not.
TEST(SceneLooks, SplitViewMarksTheActivePane) {
  const Scene split = play("action=split-view;wait=800", {{"TIDEWELL_SIZE", "1100x560"}});
  ASSERT_EQ(split.result.exit_code, 0) << split.result.err;
  std::vector<Rect> rows;
  for (const auto& h : split.hotspots["hotspots"])
    if (h["text"] == "sub" && h["kind"] == "row") rows.push_back(Rect{h["x"], h["y"], h["width"], h["height"]});
  ASSERT_EQ(rows.size(), 2u) << split.hotspots.dump();
  std::ranges::sort(rows, {}, &Rect::x);
  // Accent pixels (clearly blue) in the caption band above each pane's rows.
  const auto accent = [&](int from, int to, int row_y) {
    int n = 0;
    for (int y = row_y - 60; y < row_y - 28; ++y)
      for (int x = from; x < to; ++x)
        if (auto p = split.pixel(x, y); p && (*p)[2] > (*p)[0] + 80) ++n;
    return n;
  };
  // The new side is the active one.
  EXPECT_EQ(accent(rows[0].x, rows[1].x - 4, rows[0].y), 0) << "the inactive pane is not marked";
  EXPECT_GT(accent(rows[1].x, 1100 - 4, rows[1].y), 100) << "the active pane is marked";
}

// A link's badge lies on its icon: in Small icons and List the link's icon and name stand
// where a plain file's do, and its row is no taller.
TEST(SceneLooks, BadgesLieOnTheirIconsInTheRowViews) {
  const std::string folder = std::string(g_get_home_dir()) + "/badges";
  g_mkdir_with_parents(folder.c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((folder + "/a.txt").c_str(), "a", 1, nullptr));
  ASSERT_EQ(symlink("a.txt", (folder + "/b.txt").c_str()), 0);
  for (const char* view : {"small", "compact"}) {
    SCOPED_TRACE(view);
    const Scene shown = play("wait=0", {{"TIDEWELL_START", folder}, {"TIDEWELL_VIEW", view}});
    ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
    auto plain = shown.spot("a", "child"), link = shown.spot("b", "child");
    ASSERT_TRUE(plain && link) << shown.hotspots.dump();
    EXPECT_EQ(link->height, plain->height) << "the badge makes the row no taller";
    // The right end of what is drawn in a row's first 120 pixels: the end of its one-letter name.
    const auto name_end = [&](const Rect& row) {
      const auto ground = shown.pixel(row.x + 1, row.y + 1);
      int end = row.x;
      for (int y = row.y; y < row.y + row.height; ++y)
        for (int x = row.x; x < row.x + 120; ++x)
          if (auto p = shown.pixel(x, y); p && ground && distance(*p, *ground) > 60) end = std::max(end, x);
      return end - row.x;
    };
    EXPECT_LE(std::abs(name_end(*link) - name_end(*plain)), 3) << "the link's name stands where the file's does";
  }
}

// A selected drive tile of This PC keeps its name readable on the selection colour, in both
// themes (the toolkit's selected children turn their text white).
TEST(SceneLooks, ASelectedDriveTileKeepsItsNameReadable) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    const std::map<std::string, std::string> env{{"TIDEWELL_START", "tw:pc"}, {"TIDEWELL_THEME", theme}};
    for (const char* scene : {"wait=0", "select=Local Disk"}) {
      SCOPED_TRACE(scene);
      const Scene shown = play(scene, env);
      ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
      auto heading = shown.spot("Devices and drives", "button");
      ASSERT_TRUE(heading) << shown.hotspots.dump();
      // The drive's name, right of its icon in the first tile under the heading.
      EXPECT_GT(ink(shown, Rect{heading->x + 56, heading->y + 26, 110, 14}), 300);
    }
  }
}

// The bar of a drive tile draws its used part in the capacity colour, and in the warning colour
// from nine tenths full on.
TEST(SceneLooks, ADriveTileBarShowsHowFullTheDriveIs) {
  GFile* root = g_file_new_for_path("/");
  GFileInfo* info = g_file_query_filesystem_info(root, "filesystem::free,filesystem::size", nullptr, nullptr);
  g_object_unref(root);
  ASSERT_NE(info, nullptr);
  const double size = double(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE));
  const double free = double(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE));
  g_object_unref(info);
  ASSERT_GT(size, 0);
  const double used = (size - std::min(free, size)) / size;
  // The disk's fill moves while the test runs: too near the mark to say which colour is right.
  if (std::abs(used - 0.9) < 0.01) GTEST_SKIP() << "the disk is " << used << " full";
  const std::array<int, 3> normal{0x26, 0xa0, 0xda}, full{0xda, 0x26, 0x26};
  const auto& wanted = used >= 0.9 ? full : normal;
  const Scene shown = play("wait=0", {{"TIDEWELL_START", "tw:pc"}});
  ASSERT_EQ(shown.result.exit_code, 0) << shown.result.err;
  auto heading = shown.spot("Devices and drives", "button");
  ASSERT_TRUE(heading) << shown.hotspots.dump();
  // The start of the bar, under the drive's name.
  int nearest = 1000;
  for (int y = heading->y + 34; y < heading->y + 54; ++y)
    for (int x = heading->x + 56; x < heading->x + 80; ++x)
      if (auto p = shown.pixel(x, y)) nearest = std::min(nearest, distance(*p, wanted));
  EXPECT_LE(nearest, 24) << "the disk is " << used << " full";
}

TEST(SceneLooks, DetailsShowsOneSortArrowAfterThisPc) {
  const Scene plain = play("wait=0");
  const Scene back = play("action=go-to:tw:pc;wait=300;key=<Alt>Left;wait=300");
  ASSERT_EQ(plain.result.exit_code, 0) << plain.result.err;
  ASSERT_EQ(back.result.exit_code, 0) << back.result.err;
  auto first = plain.spot("sub", "row");
  ASSERT_TRUE(first) << plain.hotspots.dump();
  // The column headers stand right above the first row: they look as before the visit.
  int changed = 0;
  for (int y = first->y - 30; y < first->y - 4; ++y)
    for (int x = first->x; x < first->x + first->width; ++x)
      if (auto a = plain.pixel(x, y), b = back.pixel(x, y); a && b && distance(*a, *b) > 60) ++changed;
  EXPECT_LE(changed, 3) << "no second arrow in the column headers";
}

}  // namespace
