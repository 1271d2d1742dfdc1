// The lines of tiles and content rows, and the picture dimensions read from file heads.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "tw-app/folder_view/cells/item_lines.hpp"
#include "tw-app/folder_view/cells/content_columns.hpp"
#include "tw-app/folder_view/cells/tile_lines.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"

namespace tw {
namespace {

// Encodes a plain one-colour image in the named gdk-pixbuf format, so the size a parser must find
// is known beforehand. The buffer comes from GLib and is freed once its bytes are copied. If the
// save fails, buffer stays null and length 0, and the result is an empty vector.
std::vector<std::uint8_t> saved(const char* type, int width, int height) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0x405060ff);
  gchar* buffer = nullptr;
  gsize length = 0;
  // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, type, nullptr, nullptr)) << type;
  std::vector<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return out;
}

// Takes ints so that character literals and numbers can stand in one list. Each value keeps only
// its low eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(std::uint8_t(v));
  return out;
}

TEST(ItemLines, PictureDimensionsComeFromTheFileHead) {
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  // A hand-built extended WebP header. Its canvas sides are stored low byte first and reduced by
  // one: 0x077f is 1919 for a width of 1920, and 0x0437 is 1079 for a height of 1080.
  std::vector<std::uint8_t> webp = bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X',
                                          10, 0, 0, 0, 0, 0, 0, 0, 0x7f, 0x07, 0, 0x37, 0x04, 0, 0, 0});
  std::vector<std::uint8_t> png = saved("png", 300, 200);
  // A PNG keeps its width in bytes 16 to 19 and its height in bytes 20 to 23, so 20 bytes end just
  // after the width. A parser has to check the length for both fields before it reads the height.
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 20);
  std::vector<std::uint8_t> zero = png;
  zero[16] = zero[17] = zero[18] = zero[19] = 0;  // width 0
  // The last four rows must give no size at all, not a size of zero or one with only half of it
  // known.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> head;
    Size size;
  } cases[] = {
      {"png", png, std::pair{300u, 200u}},
      {"jpeg", saved("jpeg", 40, 30), std::pair{40u, 30u}},
      {"bmp", saved("bmp", 17, 9), std::pair{17u, 9u}},
      {"ico", saved("ico", 48, 48), std::pair{48u, 48u}},
      {"gif", bytes({'G', 'I', 'F', '8', '9', 'a', 0x80, 0x07, 0x38, 0x04}), std::pair{1920u, 1080u}},
      {"webp", webp, std::pair{1920u, 1080u}},
      {"truncated png", truncated, std::nullopt},
      {"zero width", zero, std::nullopt},
      {"text", bytes({'h', 'e', 'l', 'l', 'o'}), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(image_dimensions_of_header(c.head), c.size) << c.what;
}

// A photo whose orientation turns it a quarter gives its size as it is shown.
TEST(ItemLines, ATurnedPhotoGivesItsDimensionsAsShown) {
  // The template's X characters are replaced to make a fresh directory. The returned path belongs
  // to the caller, so it is copied into a string and freed.
  gchar* made = g_dir_make_tmp("tw-turned-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  g_free(made);
  // The sides differ on purpose: with a square picture, swapped and unswapped dimensions would
  // look the same.
  const std::vector<std::uint8_t> jpeg = saved("jpeg", 120, 80);
  // Orientation 1 is upright and 3 a half turn, which both keep 120 x 80. Orientations 6 and 8 are
  // quarter turns, so width and height change places and the photo shows as 80 x 120.
  const struct {
    int orientation;
    std::pair<std::uint32_t, std::uint32_t> shown;
  } cases[] = {{1, {120, 80}}, {3, {120, 80}}, {6, {80, 120}}, {8, {80, 120}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const std::string path = dir + "/" + std::to_string(c.orientation) + ".jpg";
    ASSERT_TRUE(g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(jpeg.data()), gssize(jpeg.size()), nullptr));
    // With -n the orientation is written as the plain number. With -overwrite_original no backup
    // copy stays beside the photo; one left there would keep the directory from being removed at
    // the end. The exiftool program must be installed, or the command fails and the test stops
    // here.
    const std::string command = "exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " " + path;
    ASSERT_EQ(system(command.c_str()), 0) << command;
    GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
    EXPECT_EQ(read_image_dimensions(uri.get()), c.shown);
    g_unlink(path.c_str());
  }
  // Removes only an empty directory, which is why each photo is unlinked at the end of its turn.
  g_rmdir(dir.c_str());
}

// One picture, one ordinary file and one folder, so that each kind of content row is checked
// against the others in the same pane.
TEST(ItemLines, ContentRowsShowDimensionsOfPicturesAndTheTimesOfEveryItem) {
  PaneFixture f;
  write_png(f.dir + "/pic.png", 64);
  write_file(f.dir + "/note.txt", "note");
  mkdir((f.dir + "/box").c_str(), 0700);
  f.open(GridMode{GridMode::Kind::Content, 0});
  TwFileCell* pic = cell_named(GTK_WIDGET(f.pane), "pic.png");
  TwFileCell* note = cell_named(GTK_WIDGET(f.pane), "note.txt");
  TwFileCell* box = cell_named(GTK_WIDGET(f.pane), "box");
  ASSERT_NE(pic, nullptr);
  ASSERT_NE(note, nullptr);
  ASSERT_NE(box, nullptr);
  const ItemLines& lines = file_cell::item_lines(pic);
  // The cell exists before its dimensions are known, so the label has to be waited for. The checks
  // after it rely on the read having finished.
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(GTK_LABEL(lines.dimensions_value))) == "64 x 64"; }));
  EXPECT_TRUE(gtk_widget_get_visible(lines.facts_box));
  // The visible flag of a GTK widget says nothing about its ancestors, so the parent that holds
  // the value is checked separately.
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_parent(lines.dimensions_value)));
  EXPECT_FALSE(gtk_widget_get_visible(lines.type_value)) << "the type line stays empty in content rows";
  EXPECT_EQ(pending_dimensions(), 0u);
  // The cache key is the address together with the modification time. The time is taken from the
  // item bound to the cell, so it is the one the listing carries.
  ASSERT_TRUE(cached_dimensions({file_uri(f.dir + "/pic.png"), file_item::entry(file_cell::bound_item(pic).get()).entry.modified}));

  const ItemLines& text = file_cell::item_lines(note);
  EXPECT_FALSE(gtk_widget_get_visible(text.facts_box)) << "no Type: and Dimensions: for other files";
  EXPECT_TRUE(gtk_widget_get_visible(text.times_rows[0]));
  EXPECT_TRUE(gtk_widget_get_visible(text.times_rows[1]));
  const ItemLines& folder = file_cell::item_lines(box);
  EXPECT_FALSE(gtk_widget_get_visible(folder.facts_box));
  EXPECT_FALSE(gtk_widget_get_visible(folder.times_rows[1])) << "folders show no size";
}

// Real files: a date before 1970 is shown in content rows, not the dash; in tiles a link to a
// folder reads as a link unless it is named like a file, and then reads as a folder.
TEST(ItemLines, ContentRowsShowOldDatesAndTreatFolderLinksByTheirNames) {
  PaneFixture f;
  write_file(f.dir + "/old.txt", "old");
  // The first entry is the access time, the second the modification time. The moment lies in the
  // middle of 1965, so no time zone can move the shown date into another year.
  const struct timespec times[2] = {{-144000000, 0}, {-144000000, 0}};  // 1965
  ASSERT_EQ(utimensat(AT_FDCWD, (f.dir + "/old.txt").c_str(), times, 0), 0);
  mkdir((f.dir + "/real").c_str(), 0700);
  // The relative target is resolved from the link's own directory, so both links lead to the
  // folder made above.
  ASSERT_EQ(symlink("real", (f.dir + "/shortcut").c_str()), 0);
  ASSERT_EQ(symlink("real", (f.dir + "/music.mp3").c_str()), 0);
  f.open(GridMode{GridMode::Kind::Content, 0});
  // Looks the cell up anew at each call, so nothing found in content rows is reused after the
  // switch to tiles. A null result means the cell is not there yet, which lets the waits below
  // poll for it.
  const auto lines_of = [&](const char* name) -> const ItemLines* {
    TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), name);
    return cell != nullptr ? &file_cell::item_lines(cell) : nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return lines_of("old.txt") && lines_of("shortcut") && lines_of("music.mp3"); }));
  const std::string date = gtk_label_get_text(GTK_LABEL(lines_of("old.txt")->modified_value));
  EXPECT_NE(date.find("1965"), std::string::npos) << date;
  // In tiles the type line shows for a link and goes for what reads as a folder.
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Tiles, 0});
  // Waits for both cells to be tiles, since type lines read too early could still be those of
  // content rows.
  ASSERT_TRUE(wait_until([&] {
    TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), "shortcut");
    return cell != nullptr && file_cell::kind(cell) == CellKind::Tile && lines_of("music.mp3") != nullptr &&
           file_cell::kind(cell_named(GTK_WIDGET(f.pane), "music.mp3")) == CellKind::Tile;
  }));
  EXPECT_TRUE(gtk_widget_get_visible(lines_of("shortcut")->type_value)) << "a link to a folder reads as a link";
  EXPECT_FALSE(gtk_widget_get_visible(lines_of("music.mp3")->type_value)) << "named like a file, it reads as a folder";
}

// Laid out in a shown pane, a tile keeps 6 pixels between its icon and its lines, a content row
// 7, and both centre the icon from top to bottom.
TEST(ItemLines, TilesAndContentRowsSpaceAndCentreTheirIcon) {
  PaneFixture f;
  write_file(f.dir + "/note.txt", "note");
  f.open(GridMode{GridMode::Kind::Tiles, 0});
  for (const auto& [kind, mode, gap] : {std::tuple{CellKind::Tile, GridMode::Kind::Tiles, 6},
                                        std::tuple{CellKind::Content, GridMode::Kind::Content, 7}}) {
    SCOPED_TRACE(gap);
    FolderPaneWidget::apply_view_mode(f.pane, GridMode{mode, 0});
    TwFileCell* cell = nullptr;
    ASSERT_TRUE(wait_until([&] {
      cell = cell_named(GTK_WIDGET(f.pane), "note.txt");
      return cell != nullptr && file_cell::kind(cell) == kind && gtk_widget_get_mapped(GTK_WIDGET(cell)) &&
             gtk_widget_get_height(GTK_WIDGET(cell)) > 0;
    }));
    // The condition never holds, so this is a plain pause that gives the layout time to settle
    // before it is measured. Its result is ignored on purpose.
    wait_until([] { return false; }, 200);
    GtkWidget* overlay = GTK_WIDGET(file_cell::icon_overlay(cell));
    // Hidden siblings take up no room, so the gap runs to the first visible widget after the icon.
    GtkWidget* after = gtk_widget_get_next_sibling(overlay);
    while (after != nullptr && !gtk_widget_get_visible(after)) after = gtk_widget_get_next_sibling(after);
    ASSERT_NE(after, nullptr);
    graphene_rect_t icon, next;
    // Both bounds are taken in the cell's coordinates, so their edges can be subtracted directly.
    ASSERT_TRUE(gtk_widget_compute_bounds(overlay, GTK_WIDGET(cell), &icon));
    ASSERT_TRUE(gtk_widget_compute_bounds(after, GTK_WIDGET(cell), &next));
    EXPECT_EQ(int(next.origin.x - (icon.origin.x + icon.size.width)), gap);
    const int height = gtk_widget_get_height(GTK_WIDGET(cell));
    // One pixel of slack covers an odd remainder: a 32-pixel icon in a 49-pixel cell leaves 17,
    // and half of that may be placed at 8 or 9.
    EXPECT_LE(std::abs(int(icon.origin.y) - (height - int(icon.size.height)) / 2), 1)
        << "icon at " << icon.origin.y << ", " << icon.size.height << " high in " << height;
  }
}

TEST(ItemLines, OneReadServesEveryWaiterAndTheOldestPendingReadMakesWay) {
  // The box has no parent to own it, so its floating reference is sunk here and released at the
  // end. The cell is held by the box.
  GtkWidget* holder = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  auto* cell = TW_FILE_CELL(g_object_new(TW_TYPE_FILE_CELL, nullptr));
  gtk_box_append(GTK_BOX(holder), GTK_WIDGET(cell));
  // The item is never bound to the cell, which is what makes the read below unwanted although the
  // cell is registered as waiting for it.
  Entry e;
  e.uri = "file:///nowhere.png";
  Ref<TwFileItem> item = adopt(file_item::create(e));
  const std::size_t before = pending_dimensions();
  EXPECT_TRUE(watch_dimensions({"file:///one.png", 5}, cell, item.get()));
  EXPECT_FALSE(watch_dimensions({"file:///one.png", 5}, cell, item.get())) << "the same version waits for one read";
  EXPECT_TRUE(watch_dimensions({"file:///one.png", 6}, cell, item.get())) << "another version reads again";
  EXPECT_FALSE(dimensions_wanted({"file:///one.png", 5})) << "the cell shows another item";
  // Eighty different addresses push the queue past its limit. The count must then stand exactly at
  // the limit, so each further read displaces an older one.
  for (int i = 0; i < 80; ++i) watch_dimensions({"file:///many" + std::to_string(i) + ".png", 1}, cell, item.get());
  EXPECT_EQ(pending_dimensions(), kPendingDimensionsLimit);
  EXPECT_GE(before + 83, kPendingDimensionsLimit);
  // The same call returned false while its read was pending. True here means that a new read had
  // to be queued, so the first entry, the oldest, was the one dropped.
  EXPECT_TRUE(watch_dimensions({"file:///one.png", 5}, cell, item.get())) << "the oldest was evicted";
  g_object_unref(holder);
}

TEST(ItemLines, ContentColumnsFollowTheRowWidth) {
  using P = ContentColumns::Placement;
  // In the first row the name ends 8 pixels before the middle block, 359 + 8 = 367, and the middle
  // block ends where the trailing one starts, 367 + 130 = 497. Without a middle block the name
  // runs on to 489, again 8 short of 497. In the third row only the name's width changes, raised
  // to its minimum of 400.
  struct Case {
    int width, row, offset, main_min;
    bool middle;
    int middle_nat, trailing_nat;
    P want;
  } cases[] = {
      {775, 775, -1, 100, true, 200, 200, {359, 367, 130, 497, 200}},
      {775, 775, -1, 100, false, 200, 200, {489, 497, 0, 497, 200}},
      {775, 775, -1, 400, true, 200, 200, {400, 367, 130, 497, 200}},  // never below the name's minimum
      {1745, 1745, -1, 100, true, 500, 200, {365, 373, 300, 673, 200}},
      {150, 150, -1, 90, true, 200, 200, {90, 0, 0, 0, 200}},          // narrower than the trailing block
  };
  for (const Case& c : cases) {
    const P p = ContentColumns::place(c.width, c.row, c.offset, c.main_min, c.middle, c.middle_nat, c.trailing_nat);
    EXPECT_EQ(p.main_width, c.want.main_width) << c.width;
    EXPECT_EQ(p.middle_x, c.want.middle_x) << c.width;
    EXPECT_EQ(p.middle_width, c.want.middle_width) << c.width;
    EXPECT_EQ(p.trailing_x, c.want.trailing_x) << c.width;
    EXPECT_EQ(p.trailing_width, c.want.trailing_width) << c.width;
  }
}

// The short name is the counterpart: in the same view and at the same tile size it must keep its
// size line.
TEST(ItemLines, ATileWhoseNameWrapsGivesUpItsSizeLine) {
  PaneFixture f;
  const std::string long_name = "a name long enough to need two lines in any tile of this view.txt";
  write_file(f.dir + "/" + long_name, "long");
  write_file(f.dir + "/b.txt", "short");
  f.open(GridMode{GridMode::Kind::Tiles, 0});
  TwFileCell* wraps = cell_named(GTK_WIDGET(f.pane), long_name);
  TwFileCell* fits = cell_named(GTK_WIDGET(f.pane), "b.txt");
  ASSERT_NE(wraps, nullptr);
  ASSERT_NE(fits, nullptr);
  auto wrapped = [](TwFileCell* c) { return gtk_widget_has_css_class(GTK_WIDGET(file_cell::name_label(c)), "wrapped-name"); };
  // Whether a name wraps depends on the width its tile is given, so the mark has to be waited for.
  // The short name is checked only afterwards, because before any tile is marked that check would
  // pass whatever the name does.
  ASSERT_TRUE(wait_until([&] { return wrapped(wraps); }));
  EXPECT_FALSE(gtk_widget_get_visible(file_cell::item_lines(wraps).size_value));
  EXPECT_FALSE(wrapped(fits));
  EXPECT_TRUE(gtk_widget_get_visible(file_cell::item_lines(fits).size_value));
}

}  // namespace
}  // namespace tw
