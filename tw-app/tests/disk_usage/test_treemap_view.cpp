// The treemap view: which cells get names and colours, the pixels of its texture at several
// scales, its texts, and the widget itself under the real stylesheet (palettes, pointer,
// tooltip, callbacks).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

#include "tw-app/disk_usage/treemap_view.hpp"
#include "tw-app/theme/skin.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// The item count is read from children before they are moved into the node; after the move it
// would no longer be reliable. A folder counts its direct children and other kinds count 1, which
// tests of folded files overwrite.
SizeNode node(SizeNodeKind kind, std::string name, std::uint64_t size, std::vector<SizeNode> children = {}) {
  SizeNode out;
  out.kind = kind;
  out.name = std::move(name);
  out.size = size;
  out.item_count = kind == SizeNodeKind::Folder ? children.size() : 1;
  out.children = std::move(children);
  return out;
}
SizeNode file(std::string name, std::uint64_t size) { return node(SizeNodeKind::File, std::move(name), size); }

// Painted bytes or a texture's, read back.
template <typename Bytes>
Rgba8 pixel(const Bytes& bytes, int width, int x, int y) {
  const std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Each slot gets its own red value, so a pixel tells which slot painted it: slot 4 has 10 * 4 + 5
// = 45. The edge, hover and selected entries are set after the loop because it writes them too.
TreemapPalette test_palette() {
  TreemapPalette p{};
  for (std::size_t i = 0; i < kTreemapSlots; ++i) p[i] = {static_cast<std::uint8_t>(10 * i + 5), 100, 200, 255};
  p[kTreemapEdge] = {1, 2, 3, 255};
  p[kTreemapHover] = {250, 0, 0, 255};
  p[kTreemapSelected] = {0, 250, 0, 255};
  return p;
}

// The extension decides a file's slot whatever its case, as "Photo.JPG" and "Backup.IMG" show. A
// name without one gets slot 4, while folders and folded files have slots by kind.
TEST(TreemapCells, SlotsFollowTheKindAndName) {
  struct Case {
    SizeNode node;
    std::uint8_t slot;
  };
  const std::vector<Case> cases = {
      {file("Photo.JPG", 1), 1}, {file("Backup.IMG", 1), 5}, {file("disk.iso", 1), 5},
      {file("notes", 1), 4},     {file("main.rs", 1), 6},     {node(SizeNodeKind::SmallerFiles, "", 1), 7},
      {node(SizeNodeKind::Folder, "f", 1), 0},
  };
  for (const auto& c : cases) {
    // As the single child, the node fills the whole area, so there is exactly one cell to look at.
    const SizeNode shown = node(SizeNodeKind::Folder, "shown", 1, {c.node});
    const auto cells = treemap_view_cells(shown, 100, 100);
    ASSERT_EQ(cells.size(), 1u) << c.node.name;
    EXPECT_EQ(cells[0].slot, c.slot) << c.node.name;
  }
}

TEST(TreemapCells, LabelsGoOnCellsLargeEnoughLargestFirst) {
  struct Case {
    const char* what;
    std::uint8_t slot;
    double width, height;
    bool labelled;
  };
  // The limits are inclusive: 56 by 22 is enough for a file, and a folder needs a height of 60.
  // The row named "56 by 21" really uses 21.9, just under the limit.
  const std::vector<Case> cases = {
      {"file 55.9 wide", 4, 55.9, 100, false}, {"file 56 by 22", 4, 56, 22, true},
      {"file 56 by 21", 4, 56, 21.9, false},   {"folder 56 by 59", 0, 56, 59, false},
      {"folder 56 by 60", 0, 56, 60, true},
  };
  const SizeNode shown = node(SizeNodeKind::Folder, "shown", 2, {file("a", 1), node(SizeNodeKind::Folder, "b", 1)});
  for (const auto& c : cases) {
    // The path must lead to a node of the matching kind: slot 0 takes child 1, the folder, and
    // other slots take child 0, the file.
    const std::vector<TreemapViewCell> cells = {{{c.slot == 0 ? 1u : 0u}, 0, 0, c.width, c.height, c.slot}};
    EXPECT_EQ(treemap_view_labels(shown, cells).size(), c.labelled ? 1u : 0u) << c.what;
  }

  // 81 candidates: the smallest goes; equal areas keep the cells' order; a stale path has none.
  std::vector<SizeNode> files;
  std::vector<TreemapViewCell> cells;
  for (std::size_t i = 0; i < 81; ++i) {
    files.push_back(file("f" + std::to_string(i), 1));
    // Cell 40 measures 99 by 30, an area of 2970 against 3000 for the others, so it is the one
    // that the limit of 80 labels drops.
    cells.push_back({{i}, 0, 0, 100 + (i == 40 ? -1.0 : 0.0), 30, 4});
  }
  // Child 99 does not exist in the tree. Its cell has by far the largest area, so it would come
  // first if it were not skipped, and it must not use up one of the 80 places either.
  cells.push_back({{99}, 0, 0, 500, 500, 4});
  const SizeNode many = node(SizeNodeKind::Folder, "many", 81, files);
  const auto labels = treemap_view_labels(many, cells);
  ASSERT_EQ(labels.size(), 80u);
  EXPECT_EQ(labels[0].text, "f0");
  EXPECT_EQ(labels[1].text, "f1");
  EXPECT_EQ(labels[79].text, "f80");
  for (const auto& label : labels) EXPECT_NE(label.text, "f40");
}

TEST(TreemapPaint, FillsLinesLighteningAndOutlines) {
  // A folder holding one file of depth 2, at scale 1 in 20 x 10.
  const TreemapPalette palette = test_palette();
  // Parents come before their children, because later cells are painted over earlier ones. The
  // length of a path is the depth of its cell.
  const std::vector<TreemapViewCell> cells = {{{0}, 0, 0, 20, 10, 0}, {{0, 0}, 2, 2, 10, 6, 4}};
  const auto bytes = paint_treemap(cells, palette, 20, 10, 1.0, std::nullopt, std::nullopt);
  ASSERT_EQ(bytes.size(), 20u * 10 * 4);
  EXPECT_EQ(pixel(bytes, 20, 0, 0), palette[0]);
  EXPECT_EQ(pixel(bytes, 20, 19, 5), palette[kTreemapEdge]) << "the right edge line";
  EXPECT_EQ(pixel(bytes, 20, 5, 9), palette[kTreemapEdge]) << "the bottom edge line";
  // Depth 2 mixes in 8 % white: 45 + 210 * 8 / 100 = 61, 100 + 155 * 8 / 100 = 112.
  EXPECT_EQ(pixel(bytes, 20, 3, 3), (Rgba8{61, 112, 204, 255}));

  // Depth 5 and 6 both mix in 32 %.
  for (std::size_t depth : {5u, 6u}) {
    const std::vector<TreemapViewCell> deep = {{std::vector<std::size_t>(depth, 0), 0, 0, 4, 4, 4}};
    // The division drops the remainder: 210 * 32 / 100 = 67, so red is 45 + 67 = 112; green is 149
    // and blue 217.
    EXPECT_EQ(pixel(paint_treemap(deep, palette, 4, 4, 1.0, std::nullopt, std::nullopt), 4, 0, 0),
              (Rgba8{45 + 210 * 32 / 100, 100 + 155 * 32 / 100, 200 + 55 * 32 / 100, 255}))
        << depth;
  }

  // Line and outline thickness by scale: 2 -> 2 and 4; 1.25 -> 1 and 3.
  struct Scale {
    double scale;
    int line, outline;
  };
  for (const Scale s : {Scale{2.0, 2, 4}, Scale{1.25, 1, 3}}) {
    const std::vector<TreemapViewCell> one = {{{0}, 0, 0, 40, 40, 4}};
    const int w = static_cast<int>(std::ceil(40 * s.scale));
    const auto plain = paint_treemap(one, palette, w, w, s.scale, std::nullopt, std::nullopt);
    // The line and the pixel just inside it are both read, which fixes the thickness exactly. At
    // scale 2 the picture is 80 wide: pixel 78 is edge and 77 is fill.
    EXPECT_EQ(pixel(plain, w, w - s.line, w / 2), palette[kTreemapEdge]) << s.scale;
    EXPECT_EQ(pixel(plain, w, w - s.line - 1, w / 2), palette[4]) << s.scale;
    const auto outlined = paint_treemap(one, palette, w, w, s.scale, std::nullopt, TreemapPath{0});
    // The outline is measured from the left, where no edge line interferes: at scale 2 pixel 3 is
    // still outline and pixel 4 is fill.
    EXPECT_EQ(pixel(outlined, w, s.outline - 1, w / 2), palette[kTreemapSelected]) << s.scale;
    EXPECT_EQ(pixel(outlined, w, s.outline, w / 2), palette[4]) << s.scale;
  }

  // The hover outline lies over the selected one; a thin cell gets a 1 pixel outline.
  const std::vector<TreemapViewCell> thin = {{{0}, 0, 0, 1, 10, 4}, {{1}, 1, 0, 9, 10, 4}};
  // The same cell is both hovered and selected, so one pixel of its outline shows which of the two
  // is painted last.
  const auto both = paint_treemap(thin, palette, 10, 10, 1.0, TreemapPath{1}, TreemapPath{1});
  EXPECT_EQ(pixel(both, 10, 1, 5), palette[kTreemapHover]);
  // Cell 0 is a single pixel wide, and that pixel is also its edge line; the outline has to cover
  // it.
  const auto narrow = paint_treemap(thin, palette, 10, 10, 1.0, TreemapPath{0}, std::nullopt);
  EXPECT_EQ(pixel(narrow, 10, 0, 5), palette[kTreemapHover]);
  // Premultiplied: a half transparent slot colour halves its channels.
  TreemapPalette faint = palette;
  faint[4] = {200, 100, 50, 128};
  // With alpha 128, 200 becomes 200 * 128 / 255 = 100, and 100 and 50 become 50 and 25.
  const auto half = paint_treemap({{{0}, 0, 0, 4, 4, 4}}, faint, 4, 4, 1.0, std::nullopt, std::nullopt);
  EXPECT_EQ(pixel(half, 4, 0, 0), (Rgba8{100, 50, 25, 128}));
}

// Cells of every width from one pixel up, side by side, at edge lines of one to five pixels:
// each keeps to its own pixels, its colour up to the edge lines on its right and bottom.
TEST(TreemapPaint, CellsOfEveryWidthEndInTheirEdgeLines) {
  const TreemapPalette palette = test_palette();
  for (const int scale : {1, 2, 3, 4, 5}) {
    std::vector<TreemapViewCell> cells;
    double x = 0;
    for (int width = 1; width <= 9; ++width) {
      // Neighbours alternate between slots 4 and 5, so a colour that runs into the next cell is
      // noticed. The widths 1 to 9 add up to 45 units.
      cells.push_back({{cells.size()}, x, 0, double(width), 3, std::uint8_t(4 + cells.size() % 2)});
      x += width;
    }
    const int w = int(x) * scale, h = 3 * scale;
    const auto bytes = paint_treemap(cells, palette, w, h, scale, std::nullopt, std::nullopt);
    for (const TreemapViewCell& cell : cells) {
      const int x0 = int(cell.x) * scale, x1 = int(cell.x + cell.width) * scale;
      for (int y = 0; y < h; ++y)
        for (int px = x0; px < x1; ++px) {
          // A cell one unit wide is edge all the way across: at scale 3 its three pixels are all
          // within the last three.
          const bool edge = px >= x1 - scale || y >= h - scale;
          ASSERT_EQ(pixel(bytes, w, px, y), edge ? palette[kTreemapEdge] : palette[cell.slot])
              << "scale " << scale << ", cell width " << cell.width << ", at " << px << "," << y;
        }
    }
  }
}

// A picture painted into the buffer of one let go: every pixel is painted again, and what no cell
// covers (a gap, the folder's own area beside a dropped cell) is transparent, not the old picture.
TEST(TreemapPaint, ARepaintIntoAReusedBufferLeavesNothingOfTheOldPicture) {
  const TreemapPalette palette = test_palette();
  {
    // The inner block ends the picture's life before the next paint, which can then take over its
    // buffer. Both pictures are 20 by 10, so they need the same number of bytes.
    auto first = paint_treemap({{{0}, 0, 0, 20, 10, 4}}, palette, 20, 10, 1.0, std::nullopt, TreemapPath{0});
    ASSERT_EQ(first.size(), 20u * 10 * 4);
    // The filler byte differs from every expected channel value here, so a pixel left unpainted
    // cannot pass by chance.
    std::fill(first.data(), first.data() + first.size(), std::uint8_t{0xab});
  }
  // Two cells with a gap between them, and a file laid out in a folder cell that is not painted.
  const std::vector<TreemapViewCell> cells = {{{0}, 0, 0, 6, 10, 4}, {{1}, 8, 0, 4, 5, 4}, {{2, 0}, 14, 2, 4, 4, 4}};
  const auto again = paint_treemap(cells, palette, 20, 10, 1.0, std::nullopt, std::nullopt);
  // Without a reused buffer the checks below would prove nothing about old contents, so the test
  // stops here.
  ASSERT_TRUE(again.stale()) << "the buffer let go is painted again";
  EXPECT_EQ(pixel(again, 20, 2, 2), palette[4]);
  EXPECT_EQ(pixel(again, 20, 15, 3), (Rgba8{61, 112, 204, 255})) << "the nested file";
  // The four points lie between the first two cells, below the second one, which ends at row 5,
  // left of the nested file, and right of it.
  for (const auto& [x, y] : {std::pair{7, 3}, std::pair{9, 7}, std::pair{13, 1}, std::pair{19, 9}})
    EXPECT_EQ(pixel(again, 20, x, y), (Rgba8{0, 0, 0, 0})) << x << "," << y;

  // Wider than 64 pixels: gaps across the 64th column and at the right end, on some rows only.
  {
    auto wide = paint_treemap({{{0}, 0, 0, 150, 4, 4}}, palette, 150, 4, 1.0, std::nullopt, std::nullopt);
    std::fill(wide.data(), wide.data() + wide.size(), std::uint8_t{0xab});
  }
  // Columns 60 to 69 are bare on every row. The upper two rows end at column 130 and the lower two
  // run to 150, so the right gap exists on half of the rows.
  const std::vector<TreemapViewCell> apart = {{{0}, 0, 0, 60, 4, 4}, {{1}, 70, 0, 60, 2, 5}, {{2}, 70, 2, 80, 2, 4}};
  const auto painted = paint_treemap(apart, palette, 150, 4, 1.0, std::nullopt, std::nullopt);
  ASSERT_TRUE(painted.stale());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 150; ++x) {
      const bool gap = (x >= 60 && x < 70) || (y < 2 && x >= 130);
      // Alpha alone is enough: fill and edge colours are opaque, a gap is 0, and a leftover filler
      // byte would read 171.
      EXPECT_EQ(pixel(painted, 150, x, y).a, gap ? 0 : 255) << x << "," << y;
    }
}

TEST(TreemapTexts, PercentAndNames) {
  struct Case {
    std::uint64_t part, total;
    const char* text;
  };
  // A tiny share that is not zero reads "<1%" so that it is not mistaken for nothing, while one
  // half of a percent already reads "1%". A part larger than the total stays at 100 %, and a total
  // of zero gives "0%".
  const std::vector<Case> cases = {
      {1, 1'000'000'000, "<1%"}, {0, 100, "0%"}, {200, 100, "100%"}, {0, 0, "0%"}, {1, 2, "50%"}, {1, 200, "1%"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_text(c.part, c.total), c.text) << c.part << "/" << c.total;
  // The folded node has no name of its own; its text comes from the item count, with the singular
  // for 1.
  SizeNode folded = node(SizeNodeKind::SmallerFiles, "", 30);
  folded.item_count = 3;
  EXPECT_EQ(node_display_name(folded), "3 smaller files");
  folded.item_count = 1;
  EXPECT_EQ(node_display_name(folded), "1 smaller file");
  EXPECT_EQ(node_display_name(file("a.txt", 1)), "a.txt");
}

// Puts a real view in a shown window for each test. The tree's root holds the folder "shown",
// which holds a 200 byte file and 100 bytes of folded files, so the view has two cells of known
// shares.
class TreemapWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_ = Skin::with_providers(gdk_display_get_default());
    window_ = GTK_WINDOW(gtk_window_new());
    view_ = TreemapView::create();
    gtk_widget_add_css_class(GTK_WIDGET(view_), "disk-usage-treemap");
    gtk_window_set_child(window_, GTK_WIDGET(view_));
    gtk_window_set_default_size(window_, 300, 200);
    // The slot is a shared pointer to an optional tree. The test keeps its own pointer to it, so
    // it can later take the tree away while the view is still on screen.
    tree_ = std::make_shared<std::optional<SizeTree>>(SizeTree{});
    (*tree_)->root = node(SizeNodeKind::Folder, "root", 300,
                          {node(SizeNodeKind::Folder, "shown", 300,
                                {file("big.txt", 200), node(SizeNodeKind::SmallerFiles, "", 100)})});
    (*tree_)->root.children[0].children[1].item_count = 3;
    // The path {0} picks the root's first child as the folder to show; cell paths are then counted
    // from that folder, not from the root.
    TreemapView::of(view_).show(tree_, {0});
    gtk_window_present(window_);
  }
  // This runs before the fixture's members are destroyed, so the skin and the tree are still there
  // while the window goes.
  void TearDown() override { gtk_window_destroy(window_); }

  bool spin_until(const std::function<bool()>& done) {
    const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  std::vector<std::uint8_t> texture_pixels(int* width) {
    GdkPaintable* paintable = gtk_picture_get_paintable(TreemapView::of(view_).picture());
    // Before the first paint there is no texture: the result is empty and width keeps its old
    // value, so callers that may be early must test for empty.
    if (!GDK_IS_TEXTURE(paintable)) return {};
    GdkTexture* texture = GDK_TEXTURE(paintable);
    *width = gdk_texture_get_width(texture);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(*width) * gdk_texture_get_height(texture) * 4);
    GdkTextureDownloader* d = gdk_texture_downloader_new(texture);
    // The bytes are converted to the order that pixel() reads, whatever format the texture has.
    // The row stride is exactly width * 4, so there is no padding to allow for.
    gdk_texture_downloader_set_format(d, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED);
    gdk_texture_downloader_download_into(d, out.data(), static_cast<gsize>(*width) * 4);
    gdk_texture_downloader_free(d);
    return out;
  }

  Ref<TwSkin> skin_;
  GtkWindow* window_ = nullptr;
  TwTreemapView* view_ = nullptr;
  SizeTreeSlot tree_;
};

TEST_F(TreemapWidget, PaintsInThePaletteAndRepaintsWhenItChanges) {
  EXPECT_STREQ(gtk_widget_get_css_name(GTK_WIDGET(view_)), "treemap");
  TreemapView& view = TreemapView::of(view_);
  // Layout and painting happen in the main loop after the window is presented, so cells and pixels
  // can be read once this holds.
  ASSERT_TRUE(spin_until([&] { return GDK_IS_TEXTURE(gtk_picture_get_paintable(view.picture())); }));
  ASSERT_EQ(view.cells().size(), 2u);
  EXPECT_EQ(view.cells()[0].path, (TreemapPath{0}));
  int width = 0;
  auto light = texture_pixels(&width);
  EXPECT_EQ(pixel(light, width, 2, 2), (Rgba8{0x93, 0xac, 0xc6, 255})) << "the light document colour";
  EXPECT_EQ(view.read_palette()[kTreemapEdge], (Rgba8{255, 255, 255, 255}));
  // Both cells are large enough for their names.
  int labels = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(view.label_layer()); c; c = gtk_widget_get_next_sibling(c)) ++labels;
  EXPECT_EQ(labels, 2);

  Skin::of(skin_.get()).providers().load_palette(true);
  // The texture is downloaded again on every turn, because the palette change is painted later and
  // the old picture stays until then.
  ASSERT_TRUE(spin_until([&] {
    auto dark = texture_pixels(&width);
    return !dark.empty() && pixel(dark, width, 2, 2) == Rgba8{0x4f, 0x6a, 0x86, 255};
  })) << "the dark palette is painted without a new layout";
  Skin::of(skin_.get()).providers().load_palette(false);
}

TEST_F(TreemapWidget, PointerSelectsActivatesAndAsksForAMenu) {
  TreemapView& view = TreemapView::of(view_);
  // A press is matched to a cell by position, so the layout has to be there first.
  ASSERT_TRUE(spin_until([&] { return !view.cells().empty(); }));
  std::vector<std::string> calls;
  view.on_cell_selected = [&](const TreemapPath& p) { calls.push_back("selected " + std::to_string(p[0])); };
  view.on_cell_activated = [&](const TreemapPath& p) { calls.push_back("activated " + std::to_string(p[0])); };
  view.on_cell_menu = [&](const TreemapPath& p, double, double) { calls.push_back("menu " + std::to_string(p[0])); };
  const TreemapViewCell first = view.cells()[0];
  const double x = first.x + 5, y = first.y + 5;
  // The arguments are the button, the press count and the position. One press of button 1 selects,
  // a second activates without selecting again, button 2 does nothing, and button 3 asks for a
  // menu only over a cell.
  view.pressed(1, 1, x, y);
  view.pressed(1, 2, x, y);
  view.pressed(2, 1, x, y);
  view.pressed(3, 1, -5, -5);
  view.pressed(3, 1, x, y);
  EXPECT_EQ(calls, (std::vector<std::string>{"selected 0", "activated 0", "menu 0"}));
  EXPECT_EQ(view.selected_path(), (TreemapPath{0}));

  view.pointer_moved(x, y);
  EXPECT_EQ(view.hover_path(), (TreemapPath{0}));
  // No x position stands for the pointer having left the view, which clears the hovered cell.
  view.pointer_moved(std::nullopt, 0);
  EXPECT_FALSE(view.hover_path().has_value());

  // The text starts with a left-to-right mark and has a no-break space before the unit. The share
  // is of the shown folder: 200 of 300 is 66.7 %, rounded to 67.
  EXPECT_EQ(view.tooltip_at(x, y), std::optional<std::string>("\u200ebig.txt\n200\u00a0bytes (67%)"));
  const TreemapViewCell second = view.cells()[1];
  EXPECT_EQ(view.tooltip_at(second.x + 2, second.y + 2), std::optional<std::string>("\u200e3 smaller files\n100\u00a0bytes (33%)"));
  // A tree taken out of its slot leaves no tooltip.
  auto taken = std::move(*tree_);
  // Moving from an optional leaves it holding a moved-from tree, so it is reset to make the slot
  // really empty.
  tree_->reset();
  // The cells are still laid out at this point, so the tooltip has to look in the slot again and
  // cope with finding nothing.
  EXPECT_FALSE(view.tooltip_at(x, y).has_value());

  // Clearing is done with the slot already empty and must still remove the cells, the texture and
  // the name labels.
  view.clear();
  EXPECT_TRUE(view.cells().empty());
  EXPECT_EQ(gtk_picture_get_paintable(view.picture()), nullptr);
  EXPECT_EQ(gtk_widget_get_first_child(view.label_layer()), nullptr);
}

}  // namespace
}  // namespace tw
