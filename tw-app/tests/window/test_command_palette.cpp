// The command palette's widgets, placement, rows and typed-path helpers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/window/ui_wait.hpp"

#include <format>
#include <functional>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/command_palette/command_palette.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;


// Every match gets the detail "Files", which the row and accessible label checks below rely on.
// Positions are the indexes of the title characters to show in bold; leaving out accel gives a row
// without a shortcut.
PaletteMatch result(std::string title, std::vector<std::uint32_t> positions = {},
                    std::optional<std::string> accel = std::nullopt) {
  PaletteMatch m;
  m.entry.title = std::move(title);
  m.entry.detail = "Files";
  m.entry.accel_label = std::move(accel);
  m.positions = std::move(positions);
  return m;
}

// Direct children only, in sibling order, so a comparison with the result checks the order of the
// parts as well as their number.
std::vector<GtkWidget*> children_of(GtkWidget* widget) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    out.push_back(c);
  return out;
}

TEST(CommandPaletteView, BuiltHiddenWithItsParts) {
  CommandPalette* palette = build_command_palette();
  // A new widget has a floating reference and this one gets no parent, so the test sinks it to own
  // it and drops it with the unref at the end.
  GtkWidget* root = g_object_ref_sink(palette->root);
  EXPECT_EQ(command_palette_of(root), palette);
  EXPECT_FALSE(gtk_widget_get_visible(root));
  EXPECT_TRUE(gtk_widget_has_css_class(root, "command-palette"));
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(palette->entry)),
               "Type a command, folder path, or recent location…");
  EXPECT_EQ(gtk_list_box_get_selection_mode(GTK_LIST_BOX(palette->list)), GTK_SELECTION_BROWSE);
  // With can-focus off, neither the list nor its rows can take the keyboard focus, so it can stay
  // in the entry while rows are selected.
  EXPECT_FALSE(gtk_widget_get_can_focus(palette->list));
  EXPECT_EQ(gtk_scrolled_window_get_max_content_height(GTK_SCROLLED_WINDOW(palette->scroller)), 360);
  EXPECT_EQ(children_of(root), (std::vector<GtkWidget*>{palette->entry, palette->scroller}));
  g_object_unref(root);
}

TEST(CommandPaletteView, RowsShowBoldRunsGlyphsAndKeys) {
  // Neighbouring positions share one bold run: 0 and 1 give Co, while 3 stands apart as y.
  EXPECT_EQ(palette_title_markup("Copy", std::vector<std::uint32_t>{0, 1, 3}), "<b>Co</b>p<b>y</b>");
  // Positions refer to the raw title, before escaping: 1 and 2 are the ampersand and the less-than
  // sign, however long their entities become.
  EXPECT_EQ(palette_title_markup("A&<b", std::vector<std::uint32_t>{1, 2}), "A<b>&amp;&lt;</b>b");
  // Positions count characters, not bytes. Index 2 is the last letter here, whereas byte 2 would
  // be the t, because the first letter takes two bytes.
  EXPECT_EQ(palette_title_markup("\xC3\xA9t\xC3\xA9", std::vector<std::uint32_t>{2}), "\xC3\xA9t<b>\xC3\xA9</b>");

  CommandPalette* palette = build_command_palette();
  GtkWidget* root = g_object_ref_sink(palette->root);
  palette_row(*palette, {result("Copy", {0, 1, 3}, "Ctrl+C"), result("Cut")});
  ASSERT_EQ(palette->results.size(), 2u);
  GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(palette->list), 0);
  GtkListBoxRow* second = gtk_list_box_get_row_at_index(GTK_LIST_BOX(palette->list), 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(gtk_list_box_get_selected_row(GTK_LIST_BOX(palette->list)), first);
  EXPECT_FALSE(gtk_widget_get_focusable(GTK_WIDGET(first)));
  auto parts = children_of(gtk_list_box_row_get_child(first));
  // The parts are glyph, title, detail and shortcut. The second row has no shortcut and therefore
  // only three, with no empty label in its place.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(glyph_image_id(parts[0]), "ChevronRight16");
  EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(parts[1])), "<b>Co</b>p<b>y</b>");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(parts[2])), "Files");
  EXPECT_TRUE(gtk_widget_has_css_class(parts[3], "palette-shortcut"));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(parts[3])), "Ctrl+C");
  EXPECT_EQ(children_of(gtk_list_box_row_get_child(second)).size(), 3u);
  EXPECT_EQ(palette_row_accessible_label(palette->results[0].entry), "Copy, Files, Ctrl+C");
  EXPECT_EQ(palette_row_accessible_label(palette->results[1].entry), "Cut, Files");
  // New results replace the rows.
  palette_row(*palette, {result("Paste")});
  // One result after two must leave no row at index 1, which shows that the old rows are removed
  // and not added to.
  EXPECT_EQ(gtk_list_box_get_row_at_index(GTK_LIST_BOX(palette->list), 1), nullptr);
  g_object_unref(root);
}

TEST(CommandPaletteView, PlacementInTheOverlay) {
  auto natural = [](int) { return 1000; };
  // The arguments are overlay width, overlay height, minimum width and a function giving the
  // natural height for a width. A margin of 8 on each side leaves 300 - 16 = 284, and the height
  // stops at 420 although 484 would fit.
  auto small = palette_placement(300, 500, 100, natural);
  EXPECT_EQ(small.x, 8);
  EXPECT_EQ(small.y, 8);
  EXPECT_EQ(small.width, 284);
  EXPECT_EQ(small.height, 420);
  // Here the width is capped at 560 and centred: (2000 - 560) / 2 = 720. The height is now bound
  // by the overlay, 300 - 16 = 284.
  auto wide = palette_placement(2000, 300, 100, natural);
  EXPECT_EQ(wide.x, 720);
  EXPECT_EQ(wide.width, 560);
  EXPECT_EQ(wide.height, 284);
  // The minimum width of 400 wins over the 284 that fit. Centring would give x = -50, which is
  // clamped to 0, and a natural height below the limits is used as it is.
  auto narrow_min = palette_placement(300, 500, 400, [](int) { return 50; });
  EXPECT_EQ(narrow_min.width, 400);
  EXPECT_EQ(narrow_min.x, 0);
  EXPECT_EQ(narrow_min.height, 50);
  // An overlay without any size must still give a height of at least 1, never zero or a negative
  // number.
  EXPECT_EQ(palette_placement(0, 0, 0, natural).height, 1);

  // The real overlay places the palette at the top centre.
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 1000, 600);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), gtk_label_new("content"));
  CommandPalette* palette = build_command_palette();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), palette->root);
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(position_command_palette), palette->root);
  gtk_window_set_child(window, overlay);
  gtk_widget_set_visible(palette->root, TRUE);
  gtk_window_present(window);
  // The width stays 0 until the overlay has allocated its child, so the bounds can be read only
  // after this wait.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(palette->root) > 0; }, 3000));
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(palette->root, overlay, &bounds));
  // The expected values come from the width the overlay really got, since the window system need
  // not grant the default 1000.
  const int width = gtk_widget_get_width(overlay);
  EXPECT_EQ(int(bounds.size.width), std::min(width - 16, 560));
  EXPECT_EQ(int(bounds.origin.x), (width - int(bounds.size.width)) / 2);
  EXPECT_EQ(int(bounds.origin.y), 8);
  gtk_window_destroy(window);
}

TEST(CommandPaletteView, SelectionStopsAtTheEndsAndScrollsIntoView) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 600, 400);
  CommandPalette* palette = build_command_palette();
  gtk_window_set_child(window, palette->root);
  gtk_widget_set_visible(palette->root, TRUE);
  std::vector<PaletteMatch> results;
  for (int i = 0; i < 40; ++i) results.push_back(result(std::format("Row {}", i)));
  palette_row(*palette, std::move(results));
  gtk_window_present(window);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(palette->list); }, 3000));
  // The condition is never true, so this just lets the main loop run for 100 ms and layout settle
  // before the scroll position is tested.
  wait_for([] { return false; }, 100);
  auto selected = [&] {
    return gtk_list_box_row_get_index(gtk_list_box_get_selected_row(GTK_LIST_BOX(palette->list)));
  };
  move_palette_selection(*palette, -1);
  EXPECT_EQ(selected(), 0);
  // From row 3 a step of -8 would reach -5; it must stop at row 0 and not wrap round to the end.
  move_palette_selection(*palette, 3);
  move_palette_selection(*palette, -8);
  EXPECT_EQ(selected(), 0);
  move_palette_selection(*palette, LONG_MAX);
  EXPECT_EQ(selected(), 39);
  move_palette_selection(*palette, 1);
  EXPECT_EQ(selected(), 39);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(palette->scroller));
  // Selecting the last of 40 rows must have scrolled the list down, and going back to row 0 must
  // return it exactly to the top.
  EXPECT_GT(gtk_adjustment_get_value(adjustment), 0);
  select_palette_row(*palette, 0);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment), 0);
  select_palette_row(*palette, 1000);  // no such row
  EXPECT_EQ(selected(), 0);
  set_palette_entry_text(*palette, "/home/");
  // The cursor lands after the six characters of the new text, so typing carries on from there.
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(palette->entry)), 6);
  gtk_window_destroy(window);
}

TEST(CommandPaletteText, PathsCandidatesAndTargets) {
  // Leading spaces and the case of the scheme do not matter. A slash alone is not enough, as
  // Documents/ shows, and file addresses do not count as paths here.
  const std::pair<const char*, bool> paths[] = {
      {"~/Documents", true}, {"   /usr", true}, {"SMB://server/share", true}, {"sftp://h", true},
      {"Davs://h", true},    {"Documents/", false}, {"file:///tmp", false}, {"new tab", false},
      {"", false}};
  for (auto [text, path] : paths) EXPECT_EQ(palette_text_is_path(text), path) << text;

  const std::vector<PaletteChild> children = {
      {"Docs", true}, {"doc10.txt", false}, {"doc2.txt", false}, {"do", false},
      {".dotfile", false}, {"Other", true}, {"DOC", false}};
  // The unary plus turns the lambda into a plain function pointer. The comparator sees folded
  // names: by raw bytes Docs would sort before doc10.txt, but as docs it comes last.
  auto plain = +[](std::string_view a, std::string_view b) noexcept { return a <=> b; };
  // The name equal to the typed text is left out, as is the dotfile until a dot is typed. Folders
  // end in a separator, taken from the style of the base path, hence the backslash in the C: case
  // below.
  EXPECT_EQ(typed_location_candidates("/home/u/", "do", children, plain),
            (std::vector<std::string>{"/home/u/DOC", "/home/u/doc10.txt", "/home/u/doc2.txt",
                                      "/home/u/Docs/"}));
  EXPECT_EQ(typed_location_candidates("/home/u/", ".d", children, plain),
            (std::vector<std::string>{"/home/u/.dotfile"}));
  EXPECT_EQ(typed_location_candidates("C:\\u\\", "ot", children, plain),
            (std::vector<std::string>{"C:\\u\\Other\\"}));
  std::vector<PaletteChild> many;
  for (int i = 0; i < 20; ++i) many.push_back({std::format("f{:02}", i), false});
  // Twenty names match, but the list is cut off at 12.
  EXPECT_EQ(typed_location_candidates("/", "f", many, plain).size(), 12u);

  // The base path is five bytes but four characters long, so the positions in the name after it
  // start at 4.
  EXPECT_EQ(typed_name_positions("/h\xC3\xA9/", 0, 2), (std::vector<std::uint32_t>{4, 5}));
  // In a detailed action name the double colon always gives a string target, so a number has to be
  // rewritten as a typed uint32 value. A word such as details stays as it is.
  EXPECT_EQ(palette_action_target("win.show-tab-number::3"), "win.show-tab-number(uint32 3)");
  EXPECT_EQ(palette_action_target("win.view::details"), "win.view::details");
}

// Plain ASCII names take a shorter road through folding: they must fold and order exactly as
// the names that go through Unicode do.
TEST(CommandPaletteText, AsciiAndUnicodeNamesFoldAndOrderAlike) {
  const std::vector<PaletteChild> children = {{"Zebra", false}, {"\xC3\x89" "cole", true}, {"apfel", false},
                                              {"ECOLE2", false}, {"\xC3\x84pfel", false}, {"ecole10", false}};
  const TypedChildren prepared = prepare_typed_children(children);
  // The folded names keep the input order and line up with children by index; by_order holds
  // indexes into children, so sorting moves no names.
  EXPECT_EQ(prepared.folded, (std::vector<std::string>{"zebra", "\xC3\xA9" "cole", "apfel", "ecole2",
                                                         "\xC3\xA4pfel", "ecole10"}));
  std::vector<std::string> order;
  for (std::uint32_t i : prepared.by_order) order.push_back(prepared.children[i].name);
  // Accents are set aside for the order and digit runs count by value.
  EXPECT_EQ(order, (std::vector<std::string>{"apfel", "\xC3\x84pfel", "\xC3\x89" "cole", "ECOLE2", "ecole10", "Zebra"}));
  // Matching keeps accents although ordering ignores them: EC finds both plain names but not the
  // accented one. 2 comes before 10 by value.
  EXPECT_EQ(typed_location_candidates("/d/", "EC", prepared),
            (std::vector<std::string>{"/d/ECOLE2", "/d/ecole10"}));
  // The typed capitals are folded too, and the result keeps the name's own spelling.
  EXPECT_EQ(typed_location_candidates("/d/", "\xC3\x84P", prepared), (std::vector<std::string>{"/d/\xC3\x84pfel"}));
}

}  // namespace
}  // namespace tw
