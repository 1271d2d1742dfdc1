// The item views on real folders, in a real window under Xvfb.
#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <format>
#include <functional>
#include <fstream>
#include <unordered_set>
#include <iostream>
#include <string>
#include <vector>

#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/tests/folder_view/views/views_trace.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/cell_tooltips.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/folder_summary.hpp"
#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/tests/support/name_marks.hpp"
#include "tw-core/search/search_keys.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/file_ops/inline_rename.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/format/number_text.hpp"

// Declared by hand in place of including GDK's X11 header. C linkage is required, or the linker
// would look for a C++ name. The surface has to be an X11 one, which holds under Xvfb.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
namespace {

// Ranges are byte offsets with the end excluded. In "abc" the words "ab" and "bc" give 0-2 and
// 1-3, which merge into 0-3; in "Report report" the space at 6 keeps 0-6 and 7-13 apart. An empty
// word marks nothing, and neither does a name whose lower-case form has another length, as its
// offsets would no longer fit.
TEST(FileCell, NameMarksMergeTouchingAndOverlappingWords) {
  using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Ranges want;
  } cases[] = {
      {"abc", {"ab", "c"}, {{0, 3}}},
      {"abc", {"ab", "bc"}, {{0, 3}}},
      {"Report report", {"report"}, {{0, 6}, {7, 13}}},
      {"abc", {"", "x"}, {}},
      {"\u0130stanbul", {"stan"}, {}},  // lower-casing changes the length in bytes
  };
  for (const Case& c : cases) EXPECT_EQ(name_marks(c.name, c.words), c.want) << c.name;
}

TEST(DetailsView, RealFolderShowsSortableColumnsTagsAndSelectAll) {
  set_colour_tags_enabled(true);
  PaneFixture f;
  write_file(f.dir + "/alpha.txt", "0123456789");
  write_file(f.dir + "/beta.txt", std::string(5000, 'x'));
  write_file(f.dir + "/tagged.txt", "t");
  mkdir(std::string(f.dir + "/gamma").c_str(), 0700);
  // 8 is the length of "red,blue" without its ending zero. On a file system without user
  // attributes the call fails, and the tag checks further down are then skipped instead of
  // failing.
  bool tags = setxattr(std::string(f.dir + "/tagged.txt").c_str(), "user.xdg.tags", "red,blue", 8, 0) == 0;
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  ASSERT_NE(view, nullptr);

  std::vector<std::string> shown;
  // The view hands out a title for hidden columns as well, so visibility is what tells the shown
  // ones apart.
  for (auto [column, title] : DetailsView::header_titles(view))
    if (gtk_widget_get_visible(title)) shown.emplace_back(column_id(column));
  EXPECT_EQ(shown, (std::vector<std::string>{"name", "modified", "type", "size"}));

  auto titles = DetailsView::header_titles(view);
  auto title = [&](Column c) {
    for (auto [column, w] : titles)
      if (column == c) return w;
    return static_cast<GtkWidget*>(nullptr);
  };
  EXPECT_TRUE(gtk_widget_has_css_class(title(Column::Name), "sort-ascending"));
  // The order a folder starts with is not marked as custom; that class appears once a sort has
  // been chosen, and then on the sorted column alone.
  EXPECT_FALSE(gtk_widget_has_css_class(title(Column::Name), "custom-sort"));
  DetailsView::sort_by(view, Column::Size, SortOrder::Descending);
  spin();
  EXPECT_TRUE(gtk_widget_has_css_class(title(Column::Size), "custom-sort"));
  EXPECT_TRUE(gtk_widget_has_css_class(title(Column::Size), "sort-descending"));
  EXPECT_FALSE(gtk_widget_has_css_class(title(Column::Name), "custom-sort"));
  std::vector<std::string> order;
  for (guint i = 0; i < 4; ++i) order.push_back(f.model.name_at(i).value_or(""));
  // Gives the place of a name in the order read above, or 4, the end, when it is missing.
  auto at = [&](const char* n) { return std::ranges::find(order, n) - order.begin(); };
  // 5000 bytes against 10. Just these two are compared, as a folder's place in a sort by size is
  // not what is tested here.
  EXPECT_LT(at("beta.txt"), at("alpha.txt")) << "the largest file first";

  if (tags) {
    TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), "tagged.txt");
    ASSERT_NE(cell, nullptr);
    GtkWidget* dots = file_cell::tag_dots(cell);
    EXPECT_TRUE(gtk_widget_get_visible(dots));
    std::vector<std::string> colours;
    for (GtkWidget* d = gtk_widget_get_first_child(dots); d != nullptr; d = gtk_widget_get_next_sibling(d))
      colours.push_back(gtk_widget_has_css_class(d, "tag-red") ? "red" : gtk_widget_has_css_class(d, "tag-blue") ? "blue" : "?");
    EXPECT_EQ(colours, (std::vector<std::string>{"red", "blue"}));
    // Kept to compare pointers: updating with the colours already shown must leave the dot widgets
    // in place, not build new ones that look the same.
    GtkWidget* first = gtk_widget_get_first_child(dots);
    update_tag_dots(dots, true, 0b10001);
    EXPECT_EQ(gtk_widget_get_first_child(dots), first) << "the same colours keep their dots";
    set_colour_tags_enabled(false);
    update_tag_dots(dots, true, 0b10001);
    EXPECT_FALSE(gtk_widget_get_visible(dots)) << "colour tags off hide the dots";
    // The switch is shared by the whole process, so it is put back for the checks and tests that
    // follow.
    set_colour_tags_enabled(true);
  }

  // The text cells: dimmed, centred in their rows, the sizes to the right.
  std::vector<GtkWidget*> texts = collect_descendants(GTK_WIDGET(DetailsView::column_view(view)), GTK_TYPE_INSCRIPTION);
  ASSERT_FALSE(texts.empty());
  // The count has to be above zero and below the number of texts: at least one column is aligned
  // to the right, and not every one of them.
  int right_aligned = 0;
  for (GtkWidget* text : texts) {
    EXPECT_TRUE(gtk_widget_has_css_class(text, "cell-dim"));
    EXPECT_EQ(gtk_widget_get_valign(text), GTK_ALIGN_CENTER);
    if (gtk_inscription_get_xalign(GTK_INSCRIPTION(text)) == 1.0f) ++right_aligned;
  }
  EXPECT_GT(right_aligned, 0) << "the Size column's texts";
  EXPECT_LT(right_aligned, int(texts.size()));

  GtkCheckButton* all = DetailsView::select_all(view);
  ASSERT_NE(all, nullptr);
  EXPECT_FALSE(gtk_check_button_get_active(all));
  EXPECT_FALSE(gtk_check_button_get_inconsistent(all));
  gtk_selection_model_select_item(f.model.selection(), 1, TRUE);
  // One of four rows is selected, so the box shows neither ticked nor empty but the state between.
  EXPECT_TRUE(gtk_check_button_get_inconsistent(all));
  gtk_check_button_set_active(all, TRUE);  // a click on a partial selection clears it
  EXPECT_EQ(f.model.selected_items().size(), 0u);
  // Setting the box to ticked a second time acts because clearing the selection has unticked it;
  // GTK ignores a set to the value a check box already has.
  gtk_check_button_set_active(all, TRUE);
  EXPECT_EQ(f.model.selected_items().size(), 4u);
  EXPECT_TRUE(gtk_check_button_get_active(all));

  std::string png = f.dir + "/details.png";
  render(f.window, png);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  spin();
  std::string dark = f.dir + "/details-dark.png";
  render(f.window, dark);
  // The theme preference belongs to the process-wide settings object, so later tests would
  // otherwise run in the dark theme.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// Every column of the context is stored with the width it has, shown or hidden, default or set,
// in units free of the text size.
TEST(DetailsView, EveryApplicableColumnsWidthIsStored) {
  PaneFixture f;
  write_file(f.dir + "/a.txt", "a");
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  DetailsView::set_text_scale(view, 1.5);
  DetailsView::apply_column_widths(view, std::nullopt);
  // A column missing from the stored list gives an empty value, so the comparison reports it like
  // a wrong width.
  const auto saved_of = [&](Column c) {
    for (const auto& [field, width] : DetailsView::column_widths_to_save(view))
      if (field == width_field(c)) return std::optional<std::uint32_t>(width);
    return std::optional<std::uint32_t>();
  };
  // Turns the width on screen back into the stored unit: take off the column's fixed adjustment,
  // divide by the text scale, then round to the nearest whole number.
  const auto unscaled = [&](Column c, double scale) {
    const int fixed = gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, c));
    return std::optional<std::uint32_t>(std::lround((fixed - column_adjustment(c)) / scale));
  };
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, Column::Modified)), 211);
  EXPECT_EQ(saved_of(Column::Modified), unscaled(Column::Modified, 1.5)) << "a default is stored";
  EXPECT_FALSE(gtk_column_view_column_get_visible(DetailsView::column_by_id(view, Column::Created)));
  // Created is hidden at this point but still has a fixed width, and that width must be stored, so
  // that showing the column later brings it back.
  EXPECT_EQ(saved_of(Column::Created), unscaled(Column::Created, 1.5)) << "a hidden column is stored";
  DetailsView::resize_column_by(view, Column::Type, 10);  // 203 at 150 %, now 213
  // 213 / 1.5 = 142: the drag was made at 150 % text, but the stored number is the one for 100 %.
  EXPECT_EQ(saved_of(Column::Type), std::optional<std::uint32_t>(142));

  // The places in this array follow a fixed order of columns; 1 and 4 are the two this test needs,
  // and the others stay at zero.
  StoredColumnWidths stored{};
  stored[1] = 200;  // Date modified
  stored[4] = 50;   // Size, below its minimum of 70
  // The scale is set before the widths are applied, so the stored 200 comes out as 200 pixels and
  // not as 300.
  DetailsView::set_text_scale(view, 1.0);
  DetailsView::apply_column_widths(view, stored);
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, Column::Modified)), 200);
  int size_width = gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, Column::Size));
  // The stored 50 is raised to the minimum of 70, and 14 more pixels come with the column on top
  // of it.
  EXPECT_GE(size_width, 70 + 14);
  EXPECT_EQ(saved_of(Column::Modified), std::optional<std::uint32_t>(200));
  EXPECT_EQ(saved_of(Column::Size), unscaled(Column::Size, 1.0)) << "stored as the view keeps it";

  // Default widths at several text scales. Name has no default of its own. Date modified keeps 176
  // at 1.0 and at 1.25 and grows to 282 at 2.0, so its width is not simply a product of the scale.
  // Folder path at 1.1 gives 363, and Git status at 1.5 gives 150.
  struct Case {
    Column column;
    double scale;
    std::optional<std::uint32_t> want;
  } cases[] = {{Column::Name, 1.0, std::nullopt}, {Column::Modified, 1.0, 176}, {Column::Modified, 1.25, 176},
               {Column::Modified, 2.0, 282},      {Column::Type, 0.8, 135},       {Column::Size, 2.0, 90},
               {Column::FolderPath, 1.1, 363},    {Column::GitStatus, 1.5, 150}};
  for (const Case& c : cases)
    EXPECT_EQ(width_for_column(c.column, std::nullopt, c.scale), c.want) << int(c.column) << " at " << c.scale;
}

// Columns wider than the view bring up the columns' own scrollbar, so the last ones (Size in a
// split pane) can be scrolled to; once they fit again it goes.
TEST(DetailsView, ColumnsWiderThanTheViewShowTheirScrollbar) {
  PaneFixture f;
  write_file(f.dir + "/a.txt", "a");
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  GtkWidget* bar = nullptr;
  // The scrollbar is a direct child of the view and is known by its CSS class; the tree below the
  // view is not searched.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(view)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_has_css_class(c, "columns-scrollbar")) bar = c;
  ASSERT_NE(bar, nullptr);
  struct Case {
    int width;
    bool shown;
  };
  // Narrow comes first and wide second, so the bar has to appear and then go again. A bar stuck in
  // either state fails one of the two.
  for (const Case& c : {Case{380, true}, Case{1200, false}}) {
    SCOPED_TRACE(c.width);
    // The window takes its new size in a later turn of the main loop, and the bar follows the new
    // layout; hence the wait.
    gtk_window_set_default_size(f.window, c.width, 600);
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_visible(bar) == c.shown; }));
  }
}

// Real keys through the window's X window.
bool send_keys(GtkWindow* window, const std::string& keys) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
  // Starts as a failure, so a status that was never filled in does not read as success.
  gint status = 1;
  // The focus is set first and waited for with --sync, as X sends keys to the focused window.
  // --clearmodifiers lets go of modifiers still held, so that the chord in keys arrives as it is
  // written.
  const std::string command = "xdotool windowfocus --sync " + xid + " key --clearmodifiers " + keys;
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) || status != 0) return false;
  // The command above blocks this thread, so its key events are still queued when it returns.
  // Thirty turns with 4 ms between them, about 120 ms, let them arrive and take effect. The
  // iterations do not block, so an idle loop cannot hang the test.
  for (int i = 0; i < 30; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(4000);
  }
  return true;
}

// Real keys on a column title, reached as a person reaches it: Shift+Tab from the items to the
// last title, then once per title back.
bool title_keys(GtkWindow* window, TwDetailsView* view, Column column, const std::string& keys) {
  // Returns false with a failure recorded when the title is hidden, the items take no focus or
  // Shift+Tab never gets there. Callers wrap it in ASSERT_TRUE, as the checks after it mean
  // nothing without the keys.
  GtkWidget* title = nullptr;
  for (auto [c, widget] : DetailsView::header_titles(view))
    if (c == column) title = widget;
  if (title == nullptr || !gtk_widget_get_mapped(title)) {
    ADD_FAILURE() << "the title is not shown";
    return false;
  }
  // When the focus is already on the title, as after an earlier call for the same column, the way
  // there is skipped and the keys go straight out.
  if (!gtk_widget_has_focus(title)) {
    // The column view holds its header and its list of items as children; the list is looked for
    // from the end backwards.
    GtkWidget* items = gtk_widget_get_last_child(GTK_WIDGET(DetailsView::column_view(view)));
    while (items != nullptr && !GTK_IS_LIST_VIEW(items)) items = gtk_widget_get_prev_sibling(items);
    if (items == nullptr || !gtk_widget_grab_focus(items)) {
      ADD_FAILURE() << "the items take no focus";
      return false;
    }
    // Sixteen steps are a bound, so a broken focus chain ends in the failure below and not in an
    // endless loop.
    for (int i = 0; i < 16 && !gtk_widget_has_focus(title); ++i)
      if (!send_keys(window, "shift+Tab")) return false;
  }
  if (!gtk_widget_has_focus(title)) {
    // The type of the widget that has the focus goes into the message, which shows where the chain
    // went astray.
    GtkWidget* focus = gtk_window_get_focus(window);
    ADD_FAILURE() << "Shift+Tab does not reach the title; the focus is on "
                  << (focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "nothing");
    return false;
  }
  return send_keys(window, keys);
}

TEST(DetailsView, TitleKeysSortResizeAndFitWhateverTheModifiers) {
  if (!tw::testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  PaneFixture f;
  const std::string long_name = "a-rather-long-name-that-needs-a-wide-column.txt";
  write_file(f.dir + "/" + long_name, "a");
  write_file(f.dir + "/b.txt", "b");
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  auto* sorter = GTK_COLUMN_VIEW_SORTER(gtk_column_view_get_sorter(DetailsView::column_view(view)));
  // With no sort set, the key still has to flip something: the state counts as Name ascending, so
  // the first Return gives descending.
  DetailsView::sort_by(view, Column::Name, SortOrder::None);
  ASSERT_TRUE(title_keys(f.window, view, Column::Name, "Return"));
  EXPECT_EQ(DetailsView::primary_sort(view), std::pair(SortOrder::Descending, Column::Name))
      << "no sort counts as Name ascending";
  DetailsView::sort_by(view, Column::Size, SortOrder::Ascending);
  ASSERT_TRUE(title_keys(f.window, view, Column::Type, "ctrl+KP_Enter"));
  EXPECT_EQ(DetailsView::primary_sort(view), std::pair(SortOrder::Ascending, Column::Type));
  // GTK's sorter can keep earlier columns as lower sort keys. A count of 1 shows that the sort by
  // Size set before is really gone and does not stay on behind Type.
  EXPECT_EQ(gtk_column_view_sorter_get_n_sort_columns(sorter), 1u) << "another column sorts alone";
  // Space acts like Return. Type is already sorted ascending by the step before, so the same
  // column turns to descending.
  ASSERT_TRUE(title_keys(f.window, view, Column::Type, "space"));
  EXPECT_EQ(DetailsView::primary_sort(view), std::pair(SortOrder::Descending, Column::Type));

  GtkColumnViewColumn* type = DetailsView::column_by_id(view, Column::Type);
  // Steps are checked against the width found here, not a fixed number, because the default
  // depends on the text scale.
  const int before = int(DetailsView::current_column_width(view, Column::Type));
  ASSERT_TRUE(title_keys(f.window, view, Column::Type, "KP_Right"));
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(type), before + 10);
  ASSERT_TRUE(title_keys(f.window, view, Column::Type, "shift+Left"));
  // Ten pixels back with Shift held: the modifier changes neither the direction nor the size of
  // the step.
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(type), before);
  // At its minimum Left changes nothing.
  DetailsView::resize_column_by(view, Column::Type, -2000);
  // Taking off 2000 is more than the column has, so it stops at its minimum of 80. This is
  // asserted first, as the Left key afterwards proves something just at that limit.
  ASSERT_EQ(gtk_column_view_column_get_fixed_width(type), 80);
  ASSERT_TRUE(title_keys(f.window, view, Column::Type, "Left"));
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(type), 80);

  // Fitting: the widest name, the check box before it and the padding.
  ASSERT_TRUE(title_keys(f.window, view, Column::Name, "KP_Home"));
  // The full name, whether the extensions show or not.
  Ref<PangoLayout> layout = adopt(gtk_widget_create_pango_layout(GTK_WIDGET(DetailsView::column_view(view)),
                                                                 long_name.c_str()));
  int text = 0;
  pango_layout_get_pixel_size(layout.get(), &text, nullptr);
  // The text width plus 27 for the check box and 64 of padding is kept between 140 and 1600, and 2
  // is added last. A text of 300 pixels gives 391 and then 393; one of 20 gives 111, which is
  // raised to 140 and ends as 142.
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, Column::Name)),
            std::clamp(text + 27 + 64, 140, 1600) + 2);
  ASSERT_TRUE(title_keys(f.window, view, Column::Type, "Home"));
  EXPECT_GE(gtk_column_view_column_get_fixed_width(type), 80) << "at least the minimum";
}

TEST(ColumnChoice, MenuListsWhatThePlaceOffersAndTogglesChosenColumns) {
  // Other tests turn this process-wide switch on; the expected menus below have no entry for tags,
  // so it is set here and not left to the order of the tests.
  set_colour_tags_enabled(false);
  // Keeps the entries that switch a column on or off. The fitting commands and the last entry use
  // other actions and would disturb the comparison.
  auto labels = [](const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& i : items)
      if (i.action == "win.details-column") out.push_back(i.label);
    return out;
  };
  std::vector<DetailsColumn> chosen{Column::Modified, Column::Type, Column::Size};
  auto folder = column_menu_items(chosen, ColumnContext::Folder, Column::Size, std::vector<DetailsColumn>{});
  EXPECT_EQ(labels(folder), (std::vector<std::string>{"Name", "Date modified", "Type", "Size", "Date created"}));
  EXPECT_EQ(folder.front().label, "Size Column to Fit");
  // The target names the column the command is for, here the one passed as being under the
  // pointer.
  EXPECT_STREQ(g_variant_get_string(folder.front().target.get(), nullptr), "size");
  EXPECT_EQ(folder.back().action, "win.choose-details");
  // The view always says which extra columns it shows: only those are listed.
  auto search = column_menu_items(chosen, ColumnContext::SearchResults, std::nullopt,
                                  std::vector<DetailsColumn>{Column::Extension, Column::Permissions});
  // Date modified is among the chosen columns, yet a search does not offer it: the place decides
  // what is listed, and Folder path comes in. The two extra columns follow at the end in the order
  // they were given.
  EXPECT_EQ(labels(search), (std::vector<std::string>{"Name", "Folder path", "Type", "Size", "Date created",
                                                      "File extension", "Permissions"}));
  EXPECT_EQ(search.front().availability, MenuAvailability::Refused) << "no column under the pointer";
  auto bin = column_menu_items(chosen, ColumnContext::RecycleBin, std::nullopt, std::vector<DetailsColumn>{Column::Owner});
  EXPECT_EQ(labels(bin), (std::vector<std::string>{"Name", "Original location", "Date deleted", "Date modified", "Type",
                                                   "Size", "Date created", "Owner"}));
  // Date deleted is ticked though it is not in the chosen list, because the bin brings that column
  // itself. Date created was not chosen and stays without a tick.
  for (const MenuItem& i : bin) {
    if (i.label == "Date created") {
      EXPECT_FALSE(i.checked);
    } else if (i.label == "Type" || i.label == "Date deleted") {
      EXPECT_TRUE(i.checked);
    }
  }

  PaneFixture f;
  write_file(f.dir + "/x.txt", "x");
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  int chosen_signals = 0;
  // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs. The
  // counter is a local reached through the data pointer.
  g_signal_connect(view, "columns-chosen", G_CALLBACK(+[](TwDetailsView*, gpointer d) { ++*static_cast<int*>(d); }),
                   &chosen_signals);
  DetailsView::toggle_column(view, Column::Created);
  DetailsView::toggle_column(view, Column::Type);
  DetailsView::toggle_column(view, Column::GitStatus);  // never chosen
  // A column switched on is added at the end: Type is taken out and Created comes after Size. The
  // call for Git status changes nothing, which is why three calls give two signals.
  EXPECT_EQ(DetailsView::chosen_columns(view), (std::vector<DetailsColumn>{Column::Modified, Column::Size, Column::Created}));
  EXPECT_EQ(chosen_signals, 2);
  EXPECT_TRUE(gtk_column_view_column_get_visible(DetailsView::column_by_id(view, Column::Created)));
  EXPECT_FALSE(gtk_column_view_column_get_visible(DetailsView::column_by_id(view, Column::Type)));
  DetailsView::fit_all_columns(view);
  // 142 is the floor of the fitting: the minimum of 140 and the 2 added after it. The short name
  // x.txt must not push the column below that.
  EXPECT_GE(gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, Column::Name)), 142);
  EXPECT_EQ(DetailsView::column_widths_to_save(view).size(), 11u) << "every column but the bin's two";
}

TEST(IconView, ColumnFitting) {
  // For tiles, 980 of the 1000 pixels can be used. At 254 a tile 3 fit, leaving 980 - 762 + 12 =
  // 230 as padding; at step 3 a tile takes 279, again 3 fit, and 980 - 837 + 12 = 155 is left. A
  // width of 15 still gives one column and no negative padding. Compact gives 19 columns in the
  // same space, or 23 when dense.
  struct Case {
    GridMode mode;
    int width, height;
    unsigned step;
    bool dense;
    int columns, padding;
  } cases[] = {
      {{GridMode::Kind::Icons, 9}, 1000, 500, 2, false, 8, 120},
      {{GridMode::Kind::Icons, 9}, 15, 500, 2, false, 1, 0},
      {{GridMode::Kind::Tiles, 0}, 1000, 500, 2, false, 3, 980 - 3 * 254 + 12},
      {{GridMode::Kind::Tiles, 0}, 1000, 500, 3, false, 3, 980 - 3 * 279 + 12},
      {{GridMode::Kind::Compact, 0}, 1000, 500, 2, false, 19, 0},
      {{GridMode::Kind::Compact, 0}, 1000, 500, 2, true, 23, 0},
      {{GridMode::Kind::Content, 0}, 1000, 500, 2, false, 1, 0},
  };
  for (const Case& c : cases) {
    ColumnFit fit = fit_grid_columns(c.mode, c.width, c.height, c.step, c.dense);
    EXPECT_EQ(fit.columns, c.columns) << int(c.mode.kind) << " " << c.width;
    EXPECT_EQ(fit.padding, c.padding) << int(c.mode.kind) << " " << c.width;
  }
  // The index runs from 0 to 13; values outside are pulled to the nearer end, so a stored or
  // stepped index needs no check of its own.
  EXPECT_EQ(clamp_icon_size_index(99), 13);
  EXPECT_EQ(clamp_icon_size_index(-3), 0);
}

TEST(IconView, ModesRebuildCellsOfTheirKind) {
  PaneFixture f;
  write_file(f.dir + "/one.txt", "1");
  write_file(f.dir + "/two.txt", "22");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  TwIconView* icons = FolderPaneWidget::icon_view(f.pane);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(icons));
  EXPECT_TRUE(gtk_widget_has_css_class(grid, "icons-large"));
  EXPECT_TRUE(gtk_widget_has_css_class(grid, "icon-groups"));
  // Both views exist the whole time. The hidden one has to let go of the model, or it would go on
  // building rows for items nobody sees.
  EXPECT_EQ(gtk_column_view_get_model(DetailsView::column_view(FolderPaneWidget::details_view(f.pane))), nullptr)
      << "only the shown view holds the selection";
  for (TwFileCell* cell : cells_in(grid)) {
    EXPECT_EQ(file_cell::kind(cell), CellKind::Icon);
    // Index 9 stands for 96 pixel icons, the size at which the cell is of the Icon kind and not a
    // small one.
    EXPECT_EQ(file_cell::icon_size(cell), 96u);
  }
  struct Step {
    GridMode mode;
    const char* css;
    CellKind kind;
    bool groups;
  } steps[] = {{{GridMode::Kind::Icons, 0}, "icons-small", CellKind::SmallIcon, false},
               {{GridMode::Kind::Compact, 0}, "compact", CellKind::Compact, false},
               {{GridMode::Kind::Tiles, 0}, "tiles", CellKind::Tile, false},
               {{GridMode::Kind::Content, 0}, "content", CellKind::Content, false},
               {{GridMode::Kind::Icons, 13}, "icons-extra-large", CellKind::Icon, true}};
  for (const Step& s : steps) {
    FolderPaneWidget::apply_view_mode(f.pane, s.mode);
    // Cells are replaced over several turns. The exact count of two guards against an empty grid,
    // for which all_of would be true, and against old cells still hanging beside the new ones.
    ASSERT_TRUE(wait_until([&] {
      auto cells = cells_in(grid);
      return cells.size() == 2 && std::ranges::all_of(cells, [&](TwFileCell* c) { return file_cell::kind(c) == s.kind; });
    })) << s.css;
    EXPECT_TRUE(gtk_widget_has_css_class(grid, s.css));
    EXPECT_EQ(bool(gtk_widget_has_css_class(grid, "icon-groups")), s.groups) << s.css;
    // Compact fills columns from top to bottom and scrolls sideways, so it is the one mode with a
    // horizontal grid.
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(grid)),
              s.mode.kind == GridMode::Kind::Compact ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    if (s.kind == CellKind::Tile) {
      TwFileCell* two = cell_named(grid, "two.txt");
      ASSERT_NE(two, nullptr);
      std::vector<std::string> texts;
      // Hidden labels are left out, so a size line that is filled in but not shown does not count.
      for (GtkWidget* w : collect_descendant_labels(GTK_WIDGET(two)))
        if (gtk_widget_get_visible(w)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
      const Entry& entry = file_item::entry(file_cell::bound_item(two).get()).entry;
      ASSERT_TRUE(entry.size);
      // The expected text is made with the program's own formatter from the entry's size, so the
      // check does not depend on how numbers are written in the current language.
      std::string size = format_size_compact(*entry.size);
      EXPECT_NE(std::ranges::find(texts, size), texts.end()) << "tiles show the size line " << size;
    }
  }
  std::string png = f.dir + "/icons.png";
  render(f.window, png);
}

TEST(FileCell, MarksChecksRenameAndTooltips) {
  PaneFixture f;
  write_file(f.dir + "/note.txt", "abc");
  write_file(f.dir + "/other.txt", "x");
  f.open(std::nullopt);
  auto owners = FolderPaneWidget::cell_owners(f.pane);
  TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), "note.txt");
  ASSERT_NE(cell, nullptr);
  // The item is held by a reference for the rest of the test, since the position and the tooltip
  // are asked for through it long after the cell was looked up.
  Ref<TwFileItem> item = file_cell::bound_item(cell);
  ASSERT_TRUE(item);
  std::string uri = file_item::entry(item.get()).entry.uri;

  owners->set_cut_items({uri});
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(cell), "cut"));
  // The list replaces the earlier one, so an empty list takes the mark off again. The cell follows
  // at once, with no turn of the main loop between.
  owners->set_cut_items({});
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(cell), "cut"));
  owners->set_dragged_uris({uri});
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(cell), "drag-source"));

  // Starts from the label deep inside the cell, as a pointer event would. The two lookups have to
  // be inverse: widget to position, then position back to the same cell.
  auto position = owners->item_at_widget(GTK_WIDGET(file_cell::name_label(cell)));
  ASSERT_TRUE(position);
  EXPECT_EQ(f.model.item(*position), item.get());
  EXPECT_EQ(owners->cell_at_position(*position), GTK_WIDGET(cell));

  // The check box selects its row through the list's own action.
  gtk_check_button_set_active(file_cell::check_box(cell), TRUE);
  EXPECT_EQ(f.model.selected_items(), (std::vector<TwFileItem*>{item.get()}));
  owners->set_item_checks_take_clicks(false);
  EXPECT_TRUE(gtk_widget_get_can_target(GTK_WIDGET(file_cell::check_box(cell)))) << "a ticked box still takes clicks";
  // Clearing the selection has to untick the box as well. Once empty, the box falls back to the
  // setting made above and lets clicks through to the row.
  gtk_selection_model_unselect_all(f.model.selection());
  EXPECT_FALSE(gtk_check_button_get_active(file_cell::check_box(cell)));
  EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(file_cell::check_box(cell))));
  owners->set_item_checks_shown(false);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(file_cell::check_box(cell))));

  owners->set_highlight_words({"no"});
  PangoAttrList* attrs = gtk_label_get_attributes(file_cell::name_label(cell));
  ASSERT_NE(attrs, nullptr);
  bool marked = false;
  // The iterator stands at the first stretch of the text. That is enough here, as "no" opens
  // note.txt and its mark begins at byte 0.
  GSList* all = pango_attr_iterator_get_attrs(pango_attr_list_get_iterator(attrs));
  for (GSList* l = all; l != nullptr; l = l->next)
    if (static_cast<PangoAttribute*>(l->data)->klass->type == PANGO_ATTR_BACKGROUND) marked = true;
  // The attributes in this list are copies made for the caller, so each is destroyed along with
  // the list.
  g_slist_free_full(all, (GDestroyNotify)pango_attribute_destroy);
  EXPECT_TRUE(marked);

  // A new widget has a floating reference that the first parent would take. Sinking it here keeps
  // the editor alive after the rename removes it, so that its parent can still be asked for below.
  Ref<GtkWidget> held = Ref<GtkWidget>::sink(gtk_entry_new());
  GtkWidget* editor = held.get();
  file_cell::begin_inline_rename(cell, editor);
  EXPECT_FALSE(gtk_widget_get_visible(file_cell::cell_name_host(cell)));
  // The class goes on the list's row around the cell, not on the cell, so the style can reach the
  // whole row while a name is being edited.
  GtkWidget* row = enclosing_list_row(GTK_WIDGET(cell));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(row, "renaming"));
  file_cell::end_inline_rename(cell);
  EXPECT_TRUE(gtk_widget_get_visible(file_cell::cell_name_host(cell)));
  EXPECT_FALSE(gtk_widget_has_css_class(row, "renaming"));
  // Ending the rename must take the editor out of the cell; without a parent it can be released
  // once held goes.
  EXPECT_EQ(gtk_widget_get_parent(editor), nullptr);

  auto tip = compose_cell_tooltip(RowTooltip::Name, false, item.get(), std::nullopt, std::nullopt);
  ASSERT_TRUE(tip);
  EXPECT_NE(tip->find("Size: " + format_size_compact(3)), std::string::npos) << *tip;
  // Nothing is cut off here, as the last argument is empty, so a tooltip limited to the name has
  // nothing to say and none is shown.
  EXPECT_EQ(compose_cell_tooltip(RowTooltip::NameOnly, false, item.get(), std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(compose_cell_tooltip(RowTooltip::Name, true, item.get(), std::nullopt, std::nullopt), std::nullopt)
      << "text cells show only their cut-off text";
  EXPECT_EQ(compose_cell_tooltip(RowTooltip::FullPath, true, item.get(), std::nullopt, std::nullopt),
            location_display_path(uri));
  // The cut-off name goes on a line of its own above the usual lines, which stay as they were.
  EXPECT_EQ(compose_cell_tooltip(RowTooltip::Name, false, item.get(), std::nullopt, std::string("long")),
            "long\n" + *tip);
}

// The ranges a name's label draws marked, and those a new layout of it would mark; both from
// its background colour.
static std::pair<std::vector<std::pair<int, int>>, std::vector<std::pair<int, int>>> name_marks_of(TwFileCell* cell) {
  // Two sources are read on purpose. The layout is what the next frame paints, the label's own
  // attributes are what a rebuilt layout would take. Recolouring just one would either show
  // nothing now or lose the marks at the next layout.
  GtkLabel* label = file_cell::name_label(cell);
  return {test::marked_ranges(pango_layout_get_attributes(gtk_label_get_layout(label))),
          test::marked_ranges(gtk_label_get_attributes(label))};
}

// Each typed key changes the marked words: the names are recoloured in the next frame, and
// past a name's first marks no frame lays the view out again for it.
TEST(FileCell, NewMarkedWordsRecolourNamesWithoutALayout) {
  PaneFixture f;
  for (const char* name : {"report-1.txt", "repair.txt", "notes.txt"}) write_file(f.dir + "/" + name, "x");
  f.open(std::nullopt);
  auto owners = FolderPaneWidget::cell_owners(f.pane);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(f.window));
  ASSERT_NE(clock, nullptr);
  // Counts the phases of the window's frame clock: layout for frames that lay widgets out,
  // after-paint for each finished frame. Comparing the two around a change shows whether that
  // change caused a layout.
  int layouts = 0, paints = 0;
  const gulong on_layout = g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](int* n) { ++*n; }), &layouts);
  const gulong on_paint = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &paints);
  // Until the window draws a frame without a layout (its scroll bars settle after the first ones).
  const auto quiet = [&] {
    // Asks for a frame, waits for it and sees whether the layout count moved. At most 200 frames
    // are tried, so a window that never settles gives false and stops the test.
    for (int tries = 0; tries < 200; ++tries) {
      const int laid = layouts, painted = paints;
      gtk_widget_queue_draw(GTK_WIDGET(f.window));
      if (!wait_until([&] { return paints > painted; })) return false;
      if (layouts == laid) return true;
    }
    return false;
  };
  using Ranges = std::vector<std::pair<int, int>>;
  // Ranges are letters in the name: "r" in report is at 0 and 4, "t" at 5. The two letters t in
  // .txt are not expected to be marked, so report-1.txt has one range for "t" and notes.txt has
  // one, 2-3. The steps lengthen a word, add one, match nothing and match again, so marks appear,
  // move and go.
  const struct {
    std::vector<std::string> words;
    Ranges report, repair, notes;
  } steps[] = {
      {{"r", "n"}, {{0, 1}, {4, 5}}, {{0, 1}, {5, 6}}, {{0, 1}}},
      {{"re"}, {{0, 2}}, {{0, 2}}, {}},
      {{"rep"}, {{0, 3}}, {{0, 3}}, {}},
      {{"repo"}, {{0, 4}}, {}, {}},
      {{"repo", "t"}, {{0, 4}, {5, 6}}, {}, {{2, 3}}},
      {{"zzz"}, {}, {}, {}},
      {{"rep"}, {{0, 3}}, {{0, 3}}, {}},
      {{}, {}, {}, {}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    ASSERT_TRUE(quiet()) << "step " << i;
    // Taken after the window has become quiet, so a layout counted from here on comes from the new
    // words.
    const int layouts_before = layouts, paints_before = paints;
    owners->set_highlight_words(step.words);
    ASSERT_TRUE(wait_until([&] { return paints > paints_before; })) << "step " << i;
    // The first step gives the marked names lists of their own: that one may lay them out.
    if (i > 0) {
      EXPECT_EQ(layouts, layouts_before) << "step " << i;
    }
    for (const auto& [name, want] : {std::pair{"report-1.txt", step.report}, std::pair{"repair.txt", step.repair},
                                     std::pair{"notes.txt", step.notes}}) {
      TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), name);
      ASSERT_NE(cell, nullptr) << name;
      EXPECT_EQ(name_marks_of(cell), std::pair(want, want)) << name << " at step " << i;
    }
  }
  // The handlers write to local counters that are gone before the fixture closes the window, so
  // they are taken off while both still exist.
  g_signal_handler_disconnect(clock, on_layout);
  g_signal_handler_disconnect(clock, on_paint);
}

TEST(GroupedSelection, GridAndDetailsGroupUnderHeadingsThatCollapseAndSelect) {
  PaneFixture f;
  for (const char* n : {"apple.txt", "avocado.txt", "kiwi.txt", "lemon.txt", "zucchini.txt"}) write_file(f.dir + "/" + n, "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  f.model.set_grouping(Grouping{SortState{}, GroupBy::Name});
  FolderPaneWidget::apply_grouping(f.pane, true);
  TwIconView* icons = FolderPaneWidget::icon_view(f.pane);
  TwGroupedSelection* grouped = IconView::grouped(icons);
  ASSERT_NE(grouped, nullptr);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(icons));
  EXPECT_TRUE(gtk_widget_has_css_class(grid, "grouped"));
  // The grouping needs the grid's width to fix its columns. Until then the layout can be there
  // with a single column, so more than one column is waited for along with the three groups.
  ASSERT_TRUE(wait_until([&] {
    auto layout = GroupedSelection::groups(grouped);
    return layout && layout->groups().size() == 3 && layout->columns() > 1;
  })) << GroupedSelection::groups(grouped)->groups().size() << " groups, " << GroupedSelection::groups(grouped)->columns()
      << " columns, label " << f.model.group_label(f.model.item(0)).value_or("none");
  // A copy of the layout as it is now. Later changes do not reach it, which is why it is read
  // again after a group has been collapsed.
  auto layout = *GroupedSelection::groups(grouped);
  EXPECT_EQ(gtk_grid_view_get_min_columns(IconView::grid(icons)), layout.columns()) << "exactly the layout's columns";
  std::vector<std::string> headings;
  ASSERT_TRUE(wait_until([&] {
    headings.clear();
    // Any cell of the grid can carry a heading part, so a heading counts when cell and header are
    // both mapped and the header has the class. The list is cleared on each try, as an earlier one
    // may have found just some of them.
    for (GtkWidget* w : collect_descendants(grid, TW_TYPE_FILE_CELL)) {
      GtkWidget* header = file_cell::heading_header(TW_FILE_CELL(w));
      if (gtk_widget_get_mapped(w) && header != nullptr && gtk_widget_get_mapped(header) &&
          gtk_widget_has_css_class(header, "group-heading"))
        headings.emplace_back(gtk_label_get_text(file_cell::heading_title(TW_FILE_CELL(w))));
    }
    return headings.size() == 3;
  }));
  std::ranges::sort(headings);
  EXPECT_EQ(headings.size(), 3u);
  EXPECT_EQ(IconView::item_at_slot(icons, 0), std::nullopt) << "a heading opens nothing";
  // A heading takes up a whole row of slots. With 4 columns, for example, slots 0 to 3 belong to
  // the first heading and item 0 sits in slot 4.
  EXPECT_EQ(IconView::item_at_slot(icons, layout.columns()), 0u);

  // A heading selects its group; a collapsed one stays selected as a whole.
  GroupedSelection::select_in_group(grouped, 1, false, false);
  std::vector<std::string> picked;
  for (TwFileItem* item : f.model.selected_items()) picked.push_back(file_item::entry(item).entry.name);
  std::ranges::sort(picked);
  std::string key = layout.groups()[1].key;
  std::vector<std::string> in_group;
  // The expected group is worked out from the model's own labels, apart from the slot layout, so a
  // wrong start or end in the layout shows as a difference.
  for (guint i = 0; i < 5; ++i)
    if (f.model.group_label(f.model.item(i)) == key) in_group.push_back(*f.model.name_at(i));
  std::ranges::sort(in_group);
  EXPECT_EQ(picked, in_group);
  EXPECT_EQ(picked.size(), layout.groups()[1].end - layout.groups()[1].start);
  GroupedSelection::set_collapsed(grouped, key, true);
  EXPECT_TRUE(f.model.collapsed().contains(key)) << "the model keeps the collapsed groups";
  layout = *GroupedSelection::groups(grouped);
  EXPECT_TRUE(layout.groups()[1].collapsed);
  // The items of a collapsed group have no slots, so its heading stands for them: its slot reads
  // as selected while the whole group is, and asking for an item's slot gives nothing.
  EXPECT_TRUE(gtk_selection_model_is_selected(GTK_SELECTION_MODEL(grouped), layout.heading_slot(1)));
  EXPECT_FALSE(GroupedSelection::slot_of_item(grouped, layout.groups()[1].start));

  // Keyboard ranges and Shift on a heading pass over the items of a collapsed group.
  ASSERT_EQ(layout.groups().size(), 3u);
  const SlotGroup first = layout.groups()[0], hidden = layout.groups()[1], last = layout.groups()[2];
  // Reads the inner selection by item position, not the grouped one by slot, so items hidden in a
  // collapsed group would be noticed if they were selected.
  auto selected = [&] {
    std::vector<guint> out;
    for (guint i = 0; i < 5; ++i)
      if (gtk_selection_model_is_selected(f.model.selection(), i)) out.push_back(i);
    return out;
  };
  std::vector<guint> outside;
  for (guint i = 0; i < 5; ++i)
    if (i < hidden.start || i >= hidden.end) outside.push_back(i);
  gtk_selection_model_unselect_all(f.model.selection());
  // The range runs backwards, from the last item to the first. It spans the collapsed middle
  // group, whose items must stay unselected: a person cannot see them being picked.
  GroupedSelection::select_item_range(grouped, last.end - 1, first.start, true);
  EXPECT_EQ(selected(), outside);
  gtk_selection_model_unselect_all(f.model.selection());
  // The anchor is where an extended selection starts. Extending to group 2 must cover the same
  // items as the range above and leave the anchor, so a further extension starts from the same
  // item.
  GroupedSelection::set_anchor(grouped, first.start);
  GroupedSelection::select_in_group(grouped, 2, false, true);
  EXPECT_EQ(selected(), outside);
  EXPECT_EQ(GroupedSelection::anchor(grouped), first.start) << "extending keeps the anchor";
  EXPECT_NE(GroupedSelection::heading_slot(grouped, 2), nullptr);
  // Valid group numbers are 0 to 2; one past the end gives null.
  EXPECT_EQ(GroupedSelection::heading_slot(grouped, 3), nullptr);

  // Each inner change is laid out as it comes, so the view hears every one at once.
  int changes = 0;
  gulong id = g_signal_connect(grouped, "items-changed", G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer d) {
                                 ++*static_cast<int*>(d);
                               }), &changes);
  std::vector<Entry> more;
  // The copies start from an existing entry so that they are complete; the loop below gives each
  // its own name and address, which is what tells items apart.
  for (int i = 0; i < 5; ++i) more.push_back(file_item::entry(f.model.item(0)).entry.clone());
  for (int i = 0; i < 5; ++i) {
    more[i].name = "date" + std::to_string(i) + ".txt";
    more[i].uri = file_uri(f.dir + "/" + more[i].name);
    std::vector<Entry> one{more[i]};
    append_entries(f.store, std::move(one));
    // Read straight after the append with no turn of the loop: each append has to give exactly one
    // signal, neither delayed nor split in two.
    EXPECT_EQ(changes, i + 1);
  }
  auto after = *GroupedSelection::groups(grouped);
  EXPECT_EQ(after.groups().back().end, 10u) << "all five new items laid out";
  // Taken off before the view mode changes, as that gives signals of its own and the counter is a
  // local.
  g_signal_handler_disconnect(grouped, id);

  FolderPaneWidget::apply_view_mode(f.pane, std::nullopt);
  GtkColumnView* columns = DetailsView::column_view(FolderPaneWidget::details_view(f.pane));
  GtkSelectionModel* shown = gtk_column_view_get_model(columns);
  ASSERT_TRUE(TW_IS_GROUPED_SELECTION(shown));
  EXPECT_TRUE(GroupedSelection::groups(TW_GROUPED_SELECTION(shown))->groups()[1].collapsed)
      << "collapsed groups stay collapsed in the other view";
  render(f.window, f.dir + "/grouped-details.png");
}

// Real pointer presses through the X server, at a widget's centre (or below it).
void xdotool_click(GtkWindow* window, GtkWidget* target, int button, double dy = 0, const char* key = nullptr) {
  // The assertions in here end just this helper, not the calling test. The window has to be mapped
  // and its title unique, since the pointer is aimed through a search by title.
  graphene_point_t point;
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(target, GTK_WIDGET(window), &bounds));
  graphene_point_t centre = GRAPHENE_POINT_INIT(bounds.origin.x + bounds.size.width / 2,
                                                bounds.origin.y + bounds.size.height / 2 + float(dy));
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(window), GTK_WIDGET(window), &centre, &point));
  // The surface can be larger than the window's content, for example by its shadow. Widget
  // coordinates start at the content and the pointer's at the surface, so this offset is added.
  double tx = 0, ty = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
  std::string title = gtk_window_get_title(window);
  // The title goes into a regular expression inside single quotes, so it should hold neither
  // special characters nor quotes. --sync waits until the window exists, and the anchors keep out
  // longer titles.
  std::string cmd = "xdotool search --sync --name '^" + title + "$' mousemove --window %1 " +
                    std::to_string(int(point.x + tx)) + " " + std::to_string(int(point.y + ty)) + " ";
  // The key is pressed before the click and let go after it within one command, so it is held at
  // the moment the button goes down.
  if (key != nullptr) cmd += std::string("keydown ") + key + " ";
  cmd += "click " + std::to_string(button);
  if (key != nullptr) cmd += std::string(" keyup ") + key;
  int status = 0;
  ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, nullptr));
  ASSERT_EQ(status, 0) << cmd;
}

TEST(PointerTriggers, SecondaryPressFitsTheSelectionAndMiddleClickOpensInATab) {
  PaneFixture f;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) write_file(f.dir + "/" + n, "x");
  f.open(std::nullopt);
  gtk_window_set_title(f.window, "views-pointer-test");
  std::vector<std::pair<std::string, std::string>> opened;
  GSimpleActionGroup* actions = g_simple_action_group_new();
  for (const char* name : {"open-tab", "open-tab-background"}) {
    GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE_STRING);
    connect(action, "activate", [&opened, name](GSimpleAction*, GVariant* parameter) {
      opened.emplace_back(name, g_variant_get_string(parameter, nullptr));
    }).release();
    g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
    g_object_unref(action);
  }
  // The group is set on the window under the prefix "win", so a cell anywhere below finds
  // win.open-tab by walking up its parents.
  gtk_widget_insert_action_group(GTK_WIDGET(f.window), "win", G_ACTION_GROUP(actions));
  g_object_unref(actions);
  render(f.window, f.dir + "/pointer.png");  // drawn and mapped on screen

  auto selected = [&] {
    std::vector<std::string> names;
    for (TwFileItem* item : f.model.selected_items()) names.push_back(file_item::entry(item).entry.name);
    return names;
  };
  TwFileCell* a = cell_named(GTK_WIDGET(f.pane), "a.txt");
  TwFileCell* c = cell_named(GTK_WIDGET(f.pane), "c.txt");
  ASSERT_TRUE(a && c);
  GtkWidget* label_c = GTK_WIDGET(file_cell::name_label(c));
  // TRUE clears what was selected before and FALSE adds to it, so b.txt and c.txt, at 1 and 2, are
  // both selected afterwards.
  gtk_selection_model_select_item(f.model.selection(), 1, TRUE);
  gtk_selection_model_select_item(f.model.selection(), 2, FALSE);
  xdotool_click(f.window, label_c, 3);
  spin();
  // A condition that is never true makes this a pause of 300 ms. The selection is expected to stay
  // as it is, so there is no change to wait for.
  wait_until([] { return false; }, 300);
  EXPECT_EQ(selected(), (std::vector<std::string>{"b.txt", "c.txt"})) << "a press on a selected item keeps the selection";
  xdotool_click(f.window, GTK_WIDGET(file_cell::name_label(a)), 3);
  // a.txt was not selected, so the press makes it the whole selection; a menu opened there would
  // then act on the item under the pointer.
  ASSERT_TRUE(wait_until([&] { return selected() == std::vector<std::string>{"a.txt"}; }));
  xdotool_click(f.window, label_c, 3, 120);  // empty space below the rows
  ASSERT_TRUE(wait_until([&] { return selected().empty(); }));

  std::string uri_c = file_item::entry(file_cell::bound_item(c).get()).entry.uri;
  xdotool_click(f.window, label_c, 2);
  ASSERT_TRUE(wait_until([&] { return opened.size() == 1; }));
  // A plain middle click opens the tab in the background and passes the item's address; with Shift
  // held the other action is used.
  EXPECT_EQ(opened[0], (std::pair<std::string, std::string>{"open-tab-background", uri_c}));
  xdotool_click(f.window, label_c, 2, 0, "shift");
  ASSERT_TRUE(wait_until([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened[1].first, "open-tab");
  xdotool_click(f.window, label_c, 2, 120);
  wait_until([] { return false; }, 300);
  EXPECT_EQ(opened.size(), 2u) << "a middle click on no item opens nothing";

  // A secondary click on a column title opens the column menu there.
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  GtkWidget* type_title = nullptr;
  for (auto [column, title] : DetailsView::header_titles(view))
    if (column == Column::Type) type_title = title;
  ASSERT_NE(type_title, nullptr);
  // The selection is empty here after the click below the rows; the count is compared after the
  // header click, which must not select anything.
  auto before = f.model.selected_items().size();
  xdotool_click(f.window, type_title, 3);
  TwMenuPopover* menu = nullptr;
  // The popover is fetched again on every try, since it is made when the click arrives and not
  // beforehand.
  ASSERT_TRUE(wait_until([&] {
    menu = MenuPopover::attached_to(GTK_WIDGET(view), "column-menu");
    return gtk_widget_get_visible(GTK_WIDGET(menu));
  }));
  EXPECT_EQ(f.model.selected_items().size(), before) << "a header click leaves the selection alone";
  // The menu is the folder's, for the column under the pointer.
  const std::vector<MenuItem>& items = MenuPopover::of(menu).items();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().label, "Size Column to Fit");
  ASSERT_TRUE(items.front().target);
  // The fit command is aimed at Type, the title that was clicked, and not at a column sorted or
  // used earlier.
  EXPECT_STREQ(g_variant_get_string(items.front().target.get(), nullptr), "type");
  EXPECT_NE(items.front().availability, MenuAvailability::Refused);
  std::vector<std::string> columns;
  for (const MenuItem& i : items)
    if (i.action == "win.details-column") columns.push_back(i.label);
  EXPECT_EQ(columns, (std::vector<std::string>{"Name", "Date modified", "Type", "Size", "Date created"}));
  EXPECT_EQ(items.back().action, "win.choose-details");
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// Every label's text under the widget, one a line.
std::string label_texts(GtkWidget* widget) {
  // Goes depth first, so the lines come in the order of the widgets. Hidden labels count too, and
  // a label with no text gives an empty line.
  std::string out = GTK_IS_LABEL(widget) ? std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n" : "";
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    out += label_texts(c);
  return out;
}

// The tooltip window the toolkit shows over the window, if any.
GtkWidget* shown_tooltip(GtkWindow* window) {
  // The toolkit's tooltip window has no public type to test for, so it is known by its type name.
  // It hangs under the window it belongs to and can stay there hidden, hence the visibility test.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (g_strcmp0(G_OBJECT_TYPE_NAME(c), "GtkTooltipWindow") == 0 && gtk_widget_get_visible(c)) return c;
  return nullptr;
}

// The real pointer resting on a file's name brings up its tooltip, as the toolkit asks for it.
TEST(FileCell, APointerRestingOnANameShowsItsTooltip) {
  PaneFixture f;
  write_file(f.dir + "/tip.txt", "abc");
  f.open(std::nullopt);
  gtk_window_set_title(f.window, "tw-tooltip-pane");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(f.window)); }));
  TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), "tip.txt");
  ASSERT_NE(cell, nullptr);
  GtkWidget* name = GTK_WIDGET(cell);
  // A cell without a size has no place to put the pointer; 20 pixels shows that it has been laid
  // out.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(name) > 20; }));
  auto tooltip = [&] { return shown_tooltip(f.window); };
  // Come from beside the name, then rest on it.
  ASSERT_TRUE(testing::pointer_to(name, 30, -8));
  // Goes to the middle of the cell's height and then moves 2 pixels on, so the toolkit sees motion
  // inside the cell before the pointer comes to rest.
  ASSERT_TRUE(testing::pointer_to(name, 36, gtk_widget_get_height(name) / 2.0));
  ASSERT_TRUE(testing::pointer_to(name, 38, gtk_widget_get_height(name) / 2.0));
  // The limit is longer than the usual one because the toolkit waits for a while of rest before it
  // shows a tooltip.
  ASSERT_TRUE(wait_until([&] { return tooltip() != nullptr; }, 5000)) << "no tooltip under the pointer";
  const std::string shown = label_texts(tooltip());
  // The file holds "abc", so the size line is the one for 3 bytes. The texts are searched for
  // parts, as the other lines depend on the file's time and the language.
  EXPECT_NE(shown.find("Size: " + format_size_compact(3)), std::string::npos) << shown;
  EXPECT_NE(shown.find("Type: "), std::string::npos) << shown;
}

// The pointer resting on a Folder path cell shows the item's own path, where the cell shows the
// folder that holds it.
TEST(FileCell, TheFolderPathTipIsTheItemsOwnPath) {
  PaneFixture f;
  write_file(f.dir + "/tip.txt", "abc");
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  ASSERT_NE(view, nullptr);
  // Folder path is not among the columns a folder shows by default, so it is made visible on the
  // toolkit's column itself.
  gtk_column_view_column_set_visible(DetailsView::column_by_id(view, Column::FolderPath), TRUE);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(f.window)); }));
  const std::string folder = location_key(file_uri(f.dir));
  GtkWidget* cell = nullptr;
  // A lambda cannot name itself, so the recursion goes through a std::function. The walk ends at
  // the first text cell that shows the folder's path.
  std::function<void(GtkWidget*)> find = [&](GtkWidget* at) {
    if (GTK_IS_INSCRIPTION(at) && g_strcmp0(gtk_inscription_get_text(GTK_INSCRIPTION(at)), folder.c_str()) == 0) cell = at;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr && cell == nullptr; c = gtk_widget_get_next_sibling(c))
      find(c);
  };
  // The pointer is cleared before each search: rows may be rebuilt between two tries, and a cell
  // found earlier might no longer exist.
  ASSERT_TRUE(wait_until([&] {
    cell = nullptr;
    find(GTK_WIDGET(view));
    return cell != nullptr && gtk_widget_get_mapped(cell) && gtk_widget_get_width(cell) > 20;
  })) << "no Folder path cell shows " << folder;
  auto tooltip = [&] { return shown_tooltip(f.window); };
  ASSERT_TRUE(testing::pointer_to(cell, 10, -8));
  ASSERT_TRUE(testing::pointer_to(cell, 14, gtk_widget_get_height(cell) / 2.0));
  ASSERT_TRUE(testing::pointer_to(cell, 16, gtk_widget_get_height(cell) / 2.0));
  ASSERT_TRUE(wait_until([&] { return tooltip() != nullptr; }, 5000)) << "no tooltip under the pointer";
  // The whole text is compared, so the tooltip must hold this one line and nothing else. The line
  // break at the end comes from label_texts, not from the tooltip.
  EXPECT_EQ(label_texts(tooltip()), location_key(file_uri(f.dir + "/tip.txt")) + "\n");
}

TEST(InlineRename, FocusLossCommitsOnceAndNeverAfterEscape) {
  PaneFixture f;
  write_file(f.dir + "/name.txt", "n");
  f.open(std::nullopt);
  TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), "name.txt");
  ASSERT_NE(cell, nullptr);
  std::vector<std::string> renamed;
  // Opens an editor on the same cell each time and types a name. The turn of the loop before the
  // typing lets the editor settle and take the focus, without which there would be no focus to
  // lose later.
  auto start = [&](const char* typed) {
    InlineRenameEdit edit;
    edit.name = "name.txt";
    // As the rename task does: the edit ends once the name is handed on.
    edit.commit = [&](GtkWidget*, const std::string& n) {
      renamed.push_back(n);
      // Without this the editor would stay in the cell after a commit, and the next start would
      // find the old one still there.
      file_cell::end_inline_rename(cell);
    };
    GtkWidget* editor = setup_inline_rename_editor(cell, edit);
    spin();
    gtk_editable_set_text(GTK_EDITABLE(editor), typed);
    return editor;
  };
  // Focus elsewhere: committed one idle turn later.
  start("first.txt");
  gtk_widget_grab_focus(f.elsewhere);
  spin();
  EXPECT_EQ(renamed, (std::vector<std::string>{"first.txt"}));
  EXPECT_EQ(file_cell::rename_editor(cell), nullptr);

  // Focus leaves and comes back before the loop is idle: nothing yet.
  GtkWidget* editor = start("second.txt");
  // Nothing runs between the two grabs, so the commit that the first one puts off sees the focus
  // back in the editor when its turn comes and has to do nothing.
  gtk_widget_grab_focus(f.elsewhere);
  gtk_widget_grab_focus(editor);
  spin();
  EXPECT_EQ(renamed.size(), 1u);
  // Enter commits once; the focus loss that follows adds nothing.
  g_signal_emit_by_name(editor, "activate");
  gtk_widget_grab_focus(f.elsewhere);
  spin();
  EXPECT_EQ(renamed, (std::vector<std::string>{"first.txt", "second.txt"}));

  // Escape: nothing is renamed, also not by the focus loss that the editor's removal brings.
  editor = start("third.txt");
  // The key handler is looked up among the editor's controllers and called directly, so this part
  // needs no real keyboard. The plain pointer stays valid because the editor owns the controller.
  GtkEventController* keys = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(editor);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    Ref<GtkEventController> c = adopt(GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i)));
    if (GTK_IS_EVENT_CONTROLLER_KEY(c.get())) keys = c.get();
  }
  g_object_unref(controllers);
  ASSERT_NE(keys, nullptr);
  gboolean handled = FALSE;
  // The last argument takes the handler's answer. Escape has to be reported as handled, or the key
  // would travel on and the pane or window could act on it as well.
  g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Escape, 9u, GdkModifierType(0), &handled);
  EXPECT_TRUE(handled);
  gtk_widget_grab_focus(f.elsewhere);
  spin();
  EXPECT_EQ(renamed.size(), 2u);
  EXPECT_TRUE(gtk_widget_get_visible(file_cell::cell_name_host(cell)));
}

}  // namespace
}  // namespace tw

// Sets up what the tests share before any of them runs. Tests further down in the file are run
// too, since they register themselves before main starts.
int main(int argc, char** argv) {
  tw::GLibPtr<char> dir{g_dir_make_tmp("views-trace-XXXXXX", nullptr)};
  tw::trace_path = std::string(dir.get()) + "/trace.log";
  // Made readable by all beforehand: the program keeps it to the user.
  close(open(tw::trace_path.c_str(), O_WRONLY | O_CREAT, 0644));
  // The mode given to open is cut down by the process's umask, so it is set once more here to be
  // exactly 0644.
  chmod(tw::trace_path.c_str(), 0644);
  // The variable is set before the toolkit starts and before the first pane exists, so the path is
  // in place whenever the program first asks for it.
  g_setenv("TW_THUMBNAIL_TRACE", tw::trace_path.c_str(), TRUE);
  gtk_init();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace tw {

namespace {

// The cell's widgets in order, with their visibility: "filecell[checkbutton, overlay[art, ...], ...]".
std::string cell_outline(GtkWidget* w) {
  std::string out = gtk_widget_get_css_name(w);
  // The mark follows the name directly and stands before any bracket, so a hidden part still shows
  // its place and can be counted as "checkbutton(hidden)".
  if (!gtk_widget_get_visible(w)) out += "(hidden)";
  // Check boxes and labels are not opened up: what the toolkit keeps inside them can change with
  // their state and says nothing about the order of the cell's parts.
  if (GTK_IS_CHECK_BUTTON(w) || GTK_IS_LABEL(w) || gtk_widget_get_first_child(w) == nullptr) return out;
  out += "[";
  for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
    out += cell_outline(c) + (gtk_widget_get_next_sibling(c) != nullptr ? ", " : "");
  return out + "]";
}

// Counts matches that do not overlap. The word must not be empty, as the search moves on by its
// length.
std::size_t count_of(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

}  // namespace

// Check boxes, tag dots, folder parts and the tree's expanders are made when first shown: a cell
// that makes them late holds them where a cell made with them from the start does, in every kind.
TEST(FileCell, PartsMadeLateTakeThePlacesOfPartsMadeAtOnce) {
  set_colour_tags_enabled(true);
  PaneFixture f;
  write_file(f.dir + "/plain.txt", "p");
  write_file(f.dir + "/tagged.txt", "t");
  mkdir(std::string(f.dir + "/folder").c_str(), 0700);
  // 3 is the length of "red". When the file system refuses the attribute, the outlines are still
  // compared and just the check for the dot is left out.
  const bool tags = setxattr(std::string(f.dir + "/tagged.txt").c_str(), "user.xdg.tags", "red", 3, 0) == 0;
  f.open(std::nullopt);
  auto owners = FolderPaneWidget::cell_owners(f.pane);
  const std::optional<GridMode> modes[] = {std::nullopt, GridMode{GridMode::Kind::Icons, 0},
                                           GridMode{GridMode::Kind::Icons, 9}, GridMode{GridMode::Kind::Compact, 0},
                                           GridMode{GridMode::Kind::Tiles, 0}, GridMode{GridMode::Kind::Content, 0}};
  // An extra-large icon mode that is not among the tested ones. Going through it makes the view
  // drop its cells and build new ones, so show never compares a cell with itself.
  const std::optional<GridMode> elsewhere = GridMode{GridMode::Kind::Icons, 13};
  // Waits for the cell, as it may not be built yet, and gives an empty outline with a failure
  // recorded when it never comes.
  auto outline_of = [&](const char* name) -> std::string {
    TwFileCell* cell = nullptr;
    EXPECT_TRUE(wait_until([&] { return (cell = cell_named(GTK_WIDGET(f.pane), name)) != nullptr; })) << name;
    return cell != nullptr ? cell_outline(GTK_WIDGET(cell)) : "";
  };
  auto show = [&](std::optional<GridMode> mode) {
    FolderPaneWidget::apply_view_mode(f.pane, elsewhere);
    spin();
    FolderPaneWidget::apply_view_mode(f.pane, mode);
    spin();
  };
  for (const std::optional<GridMode>& mode : modes) {
    const std::string label = mode ? std::to_string(int(mode->kind)) + "/" + std::to_string(mode->icon_size) : "details";
    // The boxes are switched off before the cells are built, so these cells start out without a
    // visible one and have to add it later.
    owners->set_item_checks_shown(false);
    show(mode);
    const std::string hidden = outline_of("plain.txt");
    // "checkbutton(hidden)" also contains "checkbutton", so equal counts mean that every box is
    // hidden. A cell with no box at all gives 0 and 0 and passes too.
    EXPECT_EQ(count_of(hidden, "checkbutton"), count_of(hidden, "checkbutton(hidden)")) << label << ": " << hidden;
    owners->set_item_checks_shown(true);
    spin();
    const std::string late = outline_of("plain.txt");
    const std::string late_tagged = outline_of("tagged.txt");
    const std::string late_folder = outline_of("folder");
    // Builds the cells anew with the boxes on from the start. Their outlines are the measure for
    // those taken just before, whose boxes came late.
    show(mode);
    EXPECT_EQ(late, outline_of("plain.txt")) << label;
    EXPECT_EQ(late_tagged, outline_of("tagged.txt")) << label;
    EXPECT_EQ(late_folder, outline_of("folder")) << label;
    EXPECT_NE(late.find("checkbutton"), std::string::npos) << label << ": " << late;
    if (tags) {
      // The outer box holds the dots and the inner one is the single red dot, so this text proves
      // that the dots were made and the comparison covers them.
      EXPECT_NE(late_tagged.find("box[box]"), std::string::npos) << label << ": " << late_tagged;
    }
    if (!mode) {
      // The tree turned on gives the rows their expanders, after the check box.
      TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
      DetailsView::set_tree_enabled(view, true);
      spin();
      const std::string tree_late = outline_of("folder");
      // The comma ties the two together: the expander has to come straight after the check box
      // with nothing between, though the box itself was added late.
      EXPECT_NE(tree_late.find("checkbutton, button["), std::string::npos) << tree_late;
      show(mode);
      EXPECT_EQ(tree_late, outline_of("folder"));
      // Back to flat, so that the grid modes which follow start from the same state.
      DetailsView::set_tree_enabled(view, false);
      spin();
    }
  }
}

// A search's first 500 items into an empty pane: the pane counts them all and finds any by its
// address at once, but no main-loop turn builds more than a few dozen rows (GTK builds a row for
// each of about 200 first items, over half a millisecond each); a few items go in at once.
TEST(FolderPaneRows, ManyItemsIntoAnEmptyPaneAreBuiltAFewRowsATurn) {
  PaneFixture f;
  f.open(std::nullopt);
  // The items lie in a folder of their own, apart from the one the pane shows, so the pane stays
  // empty until they are added by hand.
  const std::string hits = make_temp_dir();
  // Three digits make the order by name the order by number, so hit-499.txt belongs at position
  // 499.
  for (int i = 0; i < 500; ++i) write_file(std::format("{}/hit-{:03}.txt", hits, i), "h");
  const std::vector<Entry> entries = list_folder(hits);
  ASSERT_EQ(entries.size(), 500u);
  spin();
  // Counts the cells below the pane, whether they are shown or not, because building them is what
  // costs time.
  const auto built = [&] { return collect_descendants(GTK_WIDGET(f.pane), TW_TYPE_FILE_CELL).size(); };
  for (const bool look_up_at_once : {false, true}) {
    SCOPED_TRACE(look_up_at_once ? "looked up at once" : "left to come");
    g_list_store_remove_all(f.store);
    spin();
    std::vector<Entry> copy;
    // append_entries takes its vector over, and the entries are needed again in the second round,
    // so it gets clones.
    for (const Entry& e : entries) copy.push_back(e.clone());
    const std::size_t before = built();
    append_entries(f.store, std::move(copy));
    // The sizes are unsigned, so the smaller of the two is taken off: when 40 cells shrink to 25
    // the result is 0 and not a huge number.
    std::size_t most = built() - std::min(before, built());
    if (look_up_at_once) {
      // A command on the whole list (select all) brings the rows in first.
      f.model.catch_up_rows();
      gtk_selection_model_select_all(f.model.selection());
      GtkBitset* all = gtk_selection_model_get_selection(f.model.selection());
      // Selecting everything has to cover the 500 items and not just the rows that had been built
      // by then.
      EXPECT_EQ(gtk_bitset_get_size(all), 500u);
      gtk_bitset_unref(all);
      gtk_selection_model_unselect_all(f.model.selection());
      const std::string last = file_uri(hits + "/hit-499.txt");
      // Read after catch_up_rows, so the last item is in place and is found by its address without
      // another turn of the loop.
      EXPECT_EQ(f.model.position_of_address(last), std::optional<guint>(499u));
      f.model.select_uris({last});
      EXPECT_EQ(f.model.selected_uris(), std::vector<std::string>{last});
      EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(f.model.selection())), 500u);
      continue;
    }
    // Runs one turn of the main loop and keeps the largest number of cells added in any single
    // turn. With wait set it sleeps until there is something to do.
    const auto turn = [&](bool wait) {
      const std::size_t now = built();
      g_main_context_iteration(nullptr, wait);
      most = std::max(most, built() - std::min(now, built()));
    };
    // Turns that do not block, up to 2000, for as long as rows are still to come. Should they
    // never end, the check further down fails instead of the loop running on.
    for (int i = 0; i < 2000 && f.model.steps_pending(); ++i) turn(false);
    // Then a few frames, in which the view may build more of its rows.
    const guint wake = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // 300,000 microseconds are 0.3 seconds. The timer set above wakes the loop every 10 ms, so a
    // blocking turn returns even when nothing else happens and the end time is noticed.
    for (const gint64 end = g_get_monotonic_time() + 300'000; g_get_monotonic_time() < end;) turn(true);
    g_source_remove(wake);
    EXPECT_FALSE(f.model.steps_pending());
    EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(f.model.selection())), 500u);
    // Without this the upper bound would also hold for a view that built no rows at all.
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, paced_rows::kRowsPerTurn) << "rows built in one turn";
    EXPECT_EQ(f.model.name_at(499), std::optional<std::string>("hit-499.txt"));
  }
  // A few more go in as they come.
  std::vector<Entry> few;
  for (int i = 0; i < 5; ++i) few.push_back(entries[static_cast<std::size_t>(i)].clone());
  // The suffix on address and name makes these new items; with the old addresses they would stand
  // for files already in the list.
  for (Entry& e : few) e.uri += "-again", e.name += "-again";
  append_entries(f.store, std::move(few));
  // Counted straight after the append: five items are few enough to go in whole, so 505 must be
  // there with no turn of the loop.
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(f.model.selection())), 505u);
  (void)!system(("rm -rf '" + hits + "'").c_str());
}

}  // namespace tw
