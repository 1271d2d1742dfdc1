// The widths that follow the text size: panes that start at it, the layout reset, a change of
// the text size, and fitting the details columns.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/details/stored_widths.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/pane_view/column_geometry.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-core/settings/model/sub_records.hpp"

namespace tw {
namespace {

// Checks the pixel widths that depend on the text size: details columns, sidebar, details pane and
// icon grid. Most tests start from open_scaled, a window at 150 % with one saved column width and
// two listed files, then change the text size, the window size or the view and read the widths
// back. The small helpers look the view and its columns up from the window on each call, so no
// test holds a column pointer across a change. Effects that need the main loop are awaited, and
// widths that must not move are compared only after a sign that the change has arrived.
class TextScaleLayout : public PaneWindowTest {
 protected:
  // A window at 150 % whose settings keep the Type column at 200 pixels, listing two files.
  TwBrowserWindow* open_scaled() {
    for (const char* name : {"a.txt", "a much longer name of a file.txt"}) std::ofstream(folder_ / name) << name;
    TwBrowserWindow* window = open_window([](Preferences& p) {
      p.text_size = 150;
      p.per_folder_views = false;
      p.column_widths = column_widths_of({{width_field(DetailsColumn::Type), 200}});
    });
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns the window. A failure is recorded and the test goes on.
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder_)), std::nullopt);
    EXPECT_TRUE(listed(window, folder_, 2));
    return window;
  }
  static TwDetailsView* details(TwBrowserWindow* window) {
    return FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
  }
  static int width(TwBrowserWindow* window, DetailsColumn column) {
    // This is the width set on the column, not the one it is drawn with; GTK gives -1 when none is
    // set.
    return gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(details(window), column));
  }
  static void set_width(TwBrowserWindow* window, DetailsColumn column, int pixels) {
    gtk_column_view_column_set_fixed_width(DetailsView::column_by_id(details(window), column), pixels);
  }
  // The divider's position in the workspace stands for the sidebar's width.
  static int sidebar(TwBrowserWindow* window) { return gtk_paned_get_position(BrowserWindow::of(window).parts().workspace); }
};

TEST_F(TextScaleLayout, PanesStartAtTheTextSizeWithTheSavedColumnWidths) {
  TwBrowserWindow* window = open_scaled();
  ASSERT_NE(details(window), nullptr);
  EXPECT_DOUBLE_EQ(DetailsView::text_scale(details(window)), 1.5);
  // Saved widths count for 100 % text: 200 x 1.5 = 300.
  EXPECT_EQ(width(window, DetailsColumn::Type), 300) << "the saved width, at 150 %";
  // No width is saved for Modified, so it starts at its default for the scale.
  EXPECT_EQ(width(window, DetailsColumn::Modified), *details_column_default_width(DetailsColumn::Modified, 1.5));
  EXPECT_EQ(sidebar(window), 315) << "the default sidebar width of 150 %";
}

// With the fixed Name width on, Name is round(256 x text scale) + 2 wide: at a window's start at a
// text size and after the text size commands move it.
TEST_F(TextScaleLayout, TheFixedNameWidthRoundsAtEachTextSize) {
  struct Case {
    int start;
    const char* command;
    int start_width, end_width;
  };
  // At 80 %, 256 x 0.8 = 204.8 rounds to 205, plus 2 is 207. At 110 %, 256 x 1.1 = 281.6 rounds to
  // 282, plus 2 is 284. The second case runs the same way back.
  for (const Case c : {Case{80, "text-larger", 207, 284}, Case{110, "text-smaller", 284, 207}}) {
    SCOPED_TRACE(c.start);
    // Each case lists a folder of its own, so the count of one file holds for both.
    const fs::path dir = folder_ / std::to_string(c.start);
    fs::create_directories(dir);
    std::ofstream(dir / "a.txt") << "a";
    TwBrowserWindow* window = open_window([&](Preferences& p) {
      p.text_size = c.start;
      p.name_column_windows_width = true;
    });
    ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
    ASSERT_TRUE(listed(window, dir, 1));
    // An expanding column would take up spare room, and its fixed width would not decide how wide
    // it is.
    EXPECT_FALSE(gtk_column_view_column_get_expand(DetailsView::column_by_id(details(window), DetailsColumn::Name)));
    EXPECT_EQ(width(window, DetailsColumn::Name), c.start_width);
    // Three steps lead from 80 % to 110 %, or back.
    for (int step = 0; step < 3; ++step) activate(window, c.command);
    EXPECT_TRUE(wait_until([&] { return width(window, DetailsColumn::Name) == c.end_width; }))
        << width(window, DetailsColumn::Name);
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

TEST_F(TextScaleLayout, TheLayoutResetGoesBackToTheWidthsOfTheTextSize) {
  TwBrowserWindow* window = open_scaled();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_paned_set_position(w.parts().workspace, 400);
  ASSERT_TRUE(DetailsPane::set_user_width(w.parts().details_pane, 500));
  set_width(window, DetailsColumn::Modified, 420);
  activate(window, "reset-layout");
  EXPECT_EQ(sidebar(window), 315);
  // Setting the same 500 again must report success as it did before the reset; the test takes that
  // as proof that the pane no longer held it.
  EXPECT_TRUE(DetailsPane::set_user_width(w.parts().details_pane, 500)) << "the details pane lost the width the user chose";
  EXPECT_EQ(width(window, DetailsColumn::Modified), *details_column_default_width(DetailsColumn::Modified, 1.5));
  // Type must land on its default, not on the 300 that the saved 200 would give.
  EXPECT_EQ(width(window, DetailsColumn::Type), *details_column_default_width(DetailsColumn::Type, 1.5))
      << "the reset forgets the saved widths";
  EXPECT_DOUBLE_EQ(DetailsView::text_scale(details(window)), 1.5);
}

TEST_F(TextScaleLayout, ATextSizeChangeMovesOnlyASidebarAtItsDefaultWidth) {
  TwBrowserWindow* window = open_scaled();
  gtk_window_present(GTK_WINDOW(window));
  Skin& skin = Skin::of(AppContext::of(BrowserWindow::of(window).context()).skin());
  // At the default of 150 %, the sidebar follows to the default of 175 %.
  ASSERT_EQ(sidebar(window), 315);
  skin.change_text_size_step(TextSize::from_percent(175));
  // The expected width comes from the size the skin really applies, not from the 175 that was
  // asked for.
  EXPECT_TRUE(wait_until([&] { return sidebar(window) == default_sidebar_width(skin.effective_text_size_step().scale()); }));
  // A width the user chose stays.
  gtk_paned_set_position(BrowserWindow::of(window).parts().workspace, 250);
  skin.change_text_size_step(TextSize::from_percent(125));
  // The details view taking the new scale shows that the change has gone through. Without this
  // wait, the sidebar check below could pass before anything had happened.
  EXPECT_TRUE(wait_until([&] { return DetailsView::text_scale(details(window)) == skin.effective_text_size_step().scale(); }));
  EXPECT_EQ(sidebar(window), 250);
}

// 262 pixels at 100 % in a window over 1190 pixels wide, times the text size.
TEST_F(TextScaleLayout, TheDetailsPaneWidthFollowsTheWindowAndTheTextSize) {
  TwBrowserWindow* window = open_scaled();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1300, 800);
  gtk_window_present(GTK_WINDOW(window));
  // The base of 262 pixels holds only above this window width, so the pane is not measured before
  // the window has reached it.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(window)) > 1190; }));
  // 262 x 1.5 = 393.
  EXPECT_TRUE(wait_until([&] { return DetailsPane::current_width(w.parts().details_pane) == 393; })) << DetailsPane::current_width(w.parts().details_pane);
  activate(window, "text-larger");
  activate(window, "text-larger");
  // Two steps up from 150 % reach 200 %: 262 x 2 = 524.
  EXPECT_TRUE(wait_until([&] { return DetailsPane::current_width(w.parts().details_pane) == 524; })) << DetailsPane::current_width(w.parts().details_pane);
}

// The sidebar leaves 300 pixels to the rest; it comes back when the window grows again.
TEST_F(TextScaleLayout, TheSidebarKeepsWithinItsRoomAndComesBack) {
  TwBrowserWindow* window = open_scaled();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1300, 800);
  gtk_window_present(GTK_WINDOW(window));
  GtkWidget* workspace = GTK_WIDGET(w.parts().workspace);
  // The workspace has to be wide before the divider is set to 500, since a paned limits the
  // position to the room it has.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(workspace) > 1000; }));
  gtk_paned_set_position(w.parts().workspace, 500);
  gtk_window_set_default_size(GTK_WINDOW(window), 700, 600);
  // A window that stays wide is either the layout's failure or the display's refusal. The measured
  // minimum decides which: above 700 fails, otherwise the test is skipped.
  if (!wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(window)) <= 700; })) {
    // A window whose content asks for more than 700 pixels cannot shrink anywhere: that is a
    // fault of the layout, not of the display.
    int minimum = 0;
    gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    ASSERT_LE(minimum, 700) << "the window's minimum width grew past 700 pixels";
    GTEST_SKIP() << "the display does not resize a shown window";
  }
  // The limit is optional, so it is tested before it is read, and it is worked out anew on each
  // poll while the window is still shrinking.
  EXPECT_TRUE(wait_until([&] { return sidebar_max_width(w) && sidebar(window) == *sidebar_max_width(w); }))
      << sidebar(window);
  // A window of at most 700 pixels less the 300 kept for the rest leaves no more than 400, so the
  // sidebar must have given way.
  EXPECT_LT(sidebar(window), 500);
  gtk_window_set_default_size(GTK_WINDOW(window), 1300, 800);
  // The 500 set earlier has to be remembered apart from the narrowed position, or the sidebar
  // would stay narrow.
  EXPECT_TRUE(wait_until([&] { return sidebar(window) == 500; })) << sidebar(window);
}

// Larger text makes larger cells: the icon grid fits fewer of them into the same width.
TEST_F(TextScaleLayout, TheIconGridFitsItsColumnsToTheTextSize) {
  TwBrowserWindow* window = open_scaled();
  gtk_window_set_default_size(GTK_WINDOW(window), 1300, 800);
  gtk_window_present(GTK_WINDOW(window));
  // A sidebar width of the user's own, which the text size does not move.
  gtk_paned_set_position(BrowserWindow::of(window).parts().workspace, 250);
  activate(window, "view", g_variant_new_string("medium"));
  TwIconView* icons = FolderPaneWidget::icon_view(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_NE(icons, nullptr);
  GtkGridView* grid = IconView::grid(icons);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(grid)) > 600; }));
  // Lets work that is already pending run without blocking, so that the column count read next
  // belongs to the settled width.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  const guint at_150 = gtk_grid_view_get_max_columns(grid);
  Skin::of(AppContext::of(BrowserWindow::of(window).context()).skin()).change_text_size_step(TextSize::from_percent(100));
  EXPECT_TRUE(wait_until([&] { return gtk_grid_view_get_max_columns(grid) > at_150; }))
      << at_150 << " columns at 150 %, " << gtk_grid_view_get_max_columns(grid) << " at 100 %";
}

TEST_F(TextScaleLayout, FittingColumnsWorksOnlyOnAListedDetailsView) {
  TwBrowserWindow* window = open_scaled();
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  // 900 pixels is far more than the contents need, so a fit shows as a narrower column and an
  // untouched column still reads 900.
  set_width(window, DetailsColumn::Type, 900);
  set_width(window, DetailsColumn::Modified, 900);
  fit_details_column(w, "nope");
  EXPECT_EQ(width(window, DetailsColumn::Type), 900) << "an unknown column is ignored";
  fit_details_column(w, "type");
  const int fitted = width(window, DetailsColumn::Type);
  EXPECT_LT(fitted, 900);
  EXPECT_EQ(width(window, DetailsColumn::Modified), 900) << "one column fits alone";
  // The icon view has no columns to fit.
  activate(window, "view", g_variant_new_string("tiles"));
  // Modified is still at 900 here, so a fit that reached the hidden columns would show.
  fit_details_column(w, "all");
  EXPECT_EQ(width(window, DetailsColumn::Modified), 900);
  activate(window, "view", g_variant_new_string("details"));
  fit_details_column(w, "all");
  EXPECT_LT(width(window, DetailsColumn::Modified), 900);
  // Type was fitted before; fitting the same two files again must give the same width.
  EXPECT_EQ(width(window, DetailsColumn::Type), fitted);
}

}  // namespace
}  // namespace tw
