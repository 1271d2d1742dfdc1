// Group heading rows of the grouped icon view: chevron, title, line and the shared row marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"


namespace tw {
namespace {

TwGroupSlot* slot_of(TwFileCell* cell) {
  GtkListItem* li = file_cell::list_item(cell);
  gpointer item = li != nullptr ? gtk_list_item_get_item(li) : nullptr;
  return item != nullptr && TW_IS_GROUP_SLOT(item) ? TW_GROUP_SLOT(item) : nullptr;
}

// The mapped cells that show a slot of the group, heading first.
std::vector<TwFileCell*> row_cells(GtkWidget* grid, const std::string& key) {
  std::vector<TwFileCell*> out;
  for (TwFileCell* c : cells_in(grid))
    if (TwGroupSlot* s = slot_of(c); s != nullptr && group_slot::key(s) == key &&
                                     group_slot::kind(s) != group_slot::Kind::TrailingFiller) {
      if (group_slot::kind(s) == group_slot::Kind::Heading)
        out.insert(out.begin(), c);
      else
        out.push_back(c);
    }
  return out;
}

GtkWidget* grid_child(TwFileCell* cell) { return gtk_widget_get_parent(GTK_WIDGET(cell)); }

TEST(HeadingRows, HeadingsShowChevronTitleAndLineAndShareTheirRowMarks) {
  PaneFixture f;
  for (const char* n : {"apple.txt", "avocado.txt", "kiwi.txt"}) write_file(f.dir + "/" + n, "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  f.model.set_grouping(Grouping{SortState{}, GroupBy::Name});
  FolderPaneWidget::apply_grouping(f.pane, true);
  TwIconView* icons = FolderPaneWidget::icon_view(f.pane);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(icons));
  TwGroupedSelection* grouped = IconView::grouped(icons);
  ASSERT_NE(grouped, nullptr);
  ASSERT_TRUE(wait_until([&] {
    auto layout = GroupedSelection::groups(grouped);
    return layout && layout->columns() > 2 && row_cells(grid, layout->groups()[0].key).size() == layout->columns();
  }));
  const std::string key = GroupedSelection::groups(grouped)->groups()[0].key;
  std::vector<TwFileCell*> row = row_cells(grid, key);
  TwFileCell* heading = row.front();
  TwGroupSlot* slot = slot_of(heading);
  GtkWidget* header = file_cell::heading_header(heading);
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(header, "group-heading"));
  EXPECT_EQ(gtk_label_get_text(file_cell::heading_title(heading)), key);
  GtkWidget* chevron = gtk_widget_get_first_child(gtk_widget_get_first_child(header));
  EXPECT_TRUE(gtk_widget_has_css_class(chevron, "group-chevron"));
  EXPECT_EQ(glyph_image_id(chevron), "ChevronDown");
  EXPECT_FALSE(gtk_widget_get_visible(file_cell::icon_image(heading)) && gtk_widget_get_mapped(file_cell::icon_image(heading)))
      << "the item parts are hidden";
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(heading), "row-start"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(row.back()), "row-end"));
  for (TwFileCell* c : row) EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(c), "heading-row"));
  // A filler shows the line only.
  GtkWidget* filler_header = file_cell::heading_header(row[1]);
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_first_child(filler_header)));
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_last_child(filler_header)));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_css_class(grid_child(heading), "heading-row"); }));

  // Every part of the heading row stands for the heading; a trailing filler and an item do not.
  EXPECT_EQ(heading_slot_at_widget(filler_header), slot) << "a heading-row filler is part of the heading";
  EXPECT_EQ(heading_slot_at_widget(grid_child(row[1])), slot) << "so is its grid child, outside the cell";
  TwFileCell* trailing = nullptr;
  for (TwFileCell* c : cells_in(grid))
    if (TwGroupSlot* t = slot_of(c); t != nullptr && group_slot::kind(t) == group_slot::Kind::TrailingFiller) trailing = c;
  ASSERT_NE(trailing, nullptr);
  EXPECT_EQ(heading_slot_at_widget(GTK_WIDGET(trailing)), nullptr);
  TwFileCell* apple = cell_named(grid, "apple.txt");
  ASSERT_NE(apple, nullptr);
  EXPECT_EQ(heading_slot_at_widget(GTK_WIDGET(file_cell::name_label(apple))), nullptr);

  // The heading reaches to 24 pixels short of the grid's right edge.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(header) > gtk_widget_get_width(GTK_WIDGET(heading)); }));
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
  ASSERT_TRUE(gtk_widget_compute_point(header, grid, &origin, &at));
  double right = at.x + gtk_widget_get_width(header);  // the header's own margins come from the stylesheet
  EXPECT_LE(right, gtk_widget_get_width(grid) - 24);
  EXPECT_GE(right, gtk_widget_get_width(grid) - 48);

  // Hover over any cell of the row marks the whole row.
  group_slot::set_hovered(slot_of(row.back()), true);
  for (TwFileCell* c : row) EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(c), "row-hover"));
  group_slot::set_hovered(slot, false);
  for (TwFileCell* c : row) EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(c), "row-hover"));

  // Collapsing turns the chevron.
  group_slot::set_collapsed(slot, true);
  ASSERT_TRUE(wait_until([&] {
    auto cells = row_cells(grid, key);
    if (cells.empty()) return false;
    GtkWidget* h = file_cell::heading_header(cells.front());
    return glyph_image_id(gtk_widget_get_first_child(gtk_widget_get_first_child(h))) == "ChevronRight";
  }));

  // Ungrouped again: the cells show their items with their parts back.
  f.model.set_grouping(std::nullopt);
  FolderPaneWidget::apply_grouping(f.pane, false);
  ASSERT_TRUE(wait_until([&] { return cell_named(grid, "apple.txt") != nullptr && cell_named(grid, "kiwi.txt") != nullptr; }));
  for (TwFileCell* c : cells_in(grid)) {
    EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(c), "group-slot"));
    EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(c), "heading-row"));
    EXPECT_TRUE(gtk_widget_get_visible(file_cell::icon_image(c)));
    if (GtkWidget* h = file_cell::heading_header(c)) { EXPECT_FALSE(gtk_widget_get_mapped(h)); }
  }
  render(f.window, f.dir + "/heading-rows.png");
}

TEST(HeadingRows, DetailsRowsMapToItemsAndHeadingRowsToNone) {
  PaneFixture f;
  for (const char* n : {"apple.txt", "kiwi.txt"}) write_file(f.dir + "/" + n, "x");
  f.open(std::nullopt);
  f.model.set_grouping(Grouping{SortState{}, GroupBy::Name});
  FolderPaneWidget::apply_grouping(f.pane, true);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  ASSERT_TRUE(wait_until([&] { return DetailsView::grouped_selection(view) != nullptr; }));
  GtkColumnView* columns = DetailsView::column_view(view);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(columns), "grouped"));
  // Rows: heading A-H, apple, heading I-P, kiwi.
  EXPECT_EQ(DetailsView::item_at_row(view, 0), std::nullopt);
  EXPECT_EQ(DetailsView::item_at_row(view, 1), std::optional<std::uint32_t>(0));
  EXPECT_EQ(DetailsView::item_at_row(view, 3), std::optional<std::uint32_t>(1)) << "kiwi, not the fourth item";
  EXPECT_EQ(DetailsView::item_at_row(view, 9), std::nullopt);
  f.model.set_grouping(std::nullopt);
  FolderPaneWidget::apply_grouping(f.pane, false);
  ASSERT_TRUE(wait_until([&] { return DetailsView::grouped_selection(view) == nullptr; }));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(columns), "grouped"));
  EXPECT_EQ(DetailsView::item_at_row(view, 1), std::optional<std::uint32_t>(1));
}

// Keyboard focus landing in a group's first row scrolls back to show the group's heading.
TEST(HeadingRows, RevealingAHeadingScrollsBackToItsRowOnlyFromTheFirstItemRow) {
  PaneFixture f;
  for (const char* name : {"a100", "z100"}) write_file(f.dir + "/" + name, "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  // More than a screen arrives after the first cells showed; the second group is long enough
  // to scroll well past its heading however wide the grid settles.
  const std::string more = make_temp_dir();
  for (int i = 1; i < 40; ++i) write_file(more + "/a" + std::to_string(100 + i), "x");
  for (int i = 1; i < 160; ++i) write_file(more + "/z" + std::to_string(100 + i), "x");
  append_entries(f.store, list_folder(more));
  f.model.set_grouping(Grouping{SortState{}, GroupBy::Name});
  FolderPaneWidget::apply_grouping(f.pane, true);
  TwIconView* icons = FolderPaneWidget::icon_view(f.pane);
  TwGroupedSelection* grouped = IconView::grouped(icons);
  ASSERT_NE(grouped, nullptr);
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(IconView::scroller(icons));
  ASSERT_TRUE(wait_until([&] {
    auto layout = GroupedSelection::groups(grouped);
    return layout && layout->groups().size() == 2 && layout->columns() > 1 && gtk_adjustment_get_upper(v) > gtk_adjustment_get_page_size(v) + 400;
  }));
  const RowMetrics metrics = grid_row_metrics(icons);
  EXPECT_EQ(metrics.item_row_height, 129) << "96-pixel icons at 100 %";
  EXPECT_EQ(metrics.heading_row_height, 35);
  EXPECT_GT(metrics.page_height, 0);

  // The pane holds a fresh list at its top for its first painted frames: a busy machine
  // paints late, so wait until a scroll stays where it is put. One try per frame: scrolling
  // on every turn of the loop would keep the hold's own work ahead of the painting.
  int frames = 0;
  const guint tick = gtk_widget_add_tick_callback(GTK_WIDGET(f.window), [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
  }, &frames, nullptr);
  // The grid also settles its columns to the window's width over its first frames, and the
  // rows that arrived come in over a few turns: the cases below need the last layout, so the
  // rows must be complete and the layout stay the same for a few frames too.
  int tried_at = -1, same_frames = 0;
  std::pair<std::uint32_t, double> shape{0, 0};
  const bool stays = wait_until([&] {
    if (frames != tried_at) {
      tried_at = frames;
      gtk_adjustment_set_value(v, 50);
      const std::pair<std::uint32_t, double> now{GroupedSelection::groups(grouped)->columns(), gtk_adjustment_get_upper(v)};
      same_frames = now == shape ? same_frames + 1 : 0;
      shape = now;
    }
    return gtk_adjustment_get_value(v) == 50 && same_frames >= 3 && !f.model.steps_pending();
  });
  gtk_widget_remove_tick_callback(GTK_WIDGET(f.window), tick);
  ASSERT_TRUE(stays);

  const GroupSlots layout = *GroupedSelection::groups(grouped);
  const std::uint32_t columns = layout.columns();
  const std::uint32_t heading_row = layout.heading_slot(1) / columns;
  const double y = metrics.heading_row_height + double(heading_row - 1) * metrics.item_row_height;
  const std::uint32_t first_b = layout.groups()[1].start;
  struct Case {
    std::uint32_t position;
    double from, to;
  } cases[] = {
      {first_b, y + 60, y},                      // the first row: back to the heading
      {first_b + columns - 1, y + 60, y},        // the end of the first row
      {first_b + columns, y + 200, y + 200},     // the second row: left alone
      {first_b, y - 10, y - 10},                 // the heading shows already
  };
  for (const Case& c : cases) {
    gtk_adjustment_set_value(v, c.from);
    IconView::reveal_group_heading(icons, c.position);
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(v), c.to) << c.position;
  }
}

}  // namespace
}  // namespace tw
