// The column choice of the details view: its order, the user's header drags and the Choose
// Details dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/window/choose_details/choose_details.hpp"

namespace tw {
namespace {

using C = DetailsColumn;

// Turns the rows into their titles, so that a wrong order shows up in a failure as readable names.
std::vector<std::string> row_titles(const ChooseDetailsModel& model) {
  std::vector<std::string> out;
  for (const ChooseDetailsRow& r : model.rows) out.emplace_back(column_title(r.column));
  return out;
}

// Each column starts one above its minimum width, a value that clamping to a bound does not give:
// Size, whose minimum is 70, starts at 71, and the width cases below tell an untouched row from a
// clamped one by that.
ChooseDetailsModel rows_for(std::vector<C> chosen, ColumnContext context) {
  return choose_details_rows(chosen, context, [](C c) { return column_bounds(c).min + 1; });
}

TEST(ColumnChoice, OrderFollowsTheChoiceAndAdoptsHeaderDrags) {
  PaneFixture f;
  write_file(f.dir + "/x.txt", "x");
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  int signals = 0;
  // The counter's address is the handler's data; the captureless lambda turns into the plain
  // function pointer that a GObject signal needs.
  g_signal_connect(view, "columns-chosen", G_CALLBACK(+[](TwDetailsView*, gpointer d) { ++*static_cast<int*>(d); }),
                   &signals);
  // Cuts n to the number of columns there are, so a short list gives a failed comparison and not a
  // read past the end.
  auto first = [&](std::size_t n) {
    auto all = DetailsView::column_kinds_in_order(view);
    return std::vector<C>(all.begin(), all.begin() + long(std::min(n, all.size())));
  };
  EXPECT_EQ(first(7), (std::vector<C>{C::Name, C::FolderPath, C::OriginalLocation, C::Deleted, C::Modified, C::Type,
                                      C::Size}));
  // Name later in the list moves the Name column, its location columns with it.
  DetailsView::set_chosen_columns(view, {C::Modified, C::Type, C::Name, C::Size});
  // The three location columns follow Name to its third place, so Size, fourth in the choice, ends
  // up seventh in the view.
  EXPECT_EQ(first(7), (std::vector<C>{C::Modified, C::Type, C::Name, C::FolderPath, C::OriginalLocation, C::Deleted,
                                      C::Size}));
  DetailsView::set_chosen_columns(view, {C::Name, C::GitStatus, C::Size});
  // Reading the choice back leaves out a Name that leads the list, and GitStatus too.
  EXPECT_EQ(DetailsView::chosen_columns(view), (std::vector<C>{C::Size}));
  EXPECT_EQ(signals, 0) << "setting the choice emits nothing";
  DetailsView::set_chosen_columns(view, {C::Modified, C::Type, C::Size});
  spin();

  // The user drags Type before Date modified.
  GtkColumnView* columns = DetailsView::column_view(view);
  // Name and its three location columns take positions 0 to 3, so 4 is the place of Date modified.
  // Inserting a column the view already has moves it, as a header drag does.
  gtk_column_view_insert_column(columns, 4, DetailsView::column_by_id(view, C::Type));
  spin();
  EXPECT_EQ(DetailsView::chosen_columns(view), (std::vector<C>{C::Type, C::Modified, C::Size}));
  // The count also covers the choice set in code just before, so only the drag has signalled.
  EXPECT_EQ(signals, 1);
  // A location column dragged away goes back after Name, and nothing is chosen anew.
  gtk_column_view_insert_column(columns, 8, DetailsView::column_by_id(view, C::FolderPath));
  spin();
  EXPECT_EQ(first(5), (std::vector<C>{C::Name, C::FolderPath, C::OriginalLocation, C::Deleted, C::Type}));
  EXPECT_EQ(signals, 1);
}

TEST(ChooseDetails, RowsMovesAndWidths) {
  // The expected lists all end in Tags, so the test sets the colour tag switch itself and does not
  // depend on its earlier value.
  set_colour_tags_enabled(true);
  struct Case {
    ColumnContext context;
    std::vector<std::string> rows;
  } cases[] = {
      {ColumnContext::Folder,
       {"Name", "Date modified", "Type", "Size", "Date created", "File extension", "Owner", "Permissions", "Tags"}},
      {ColumnContext::RecycleBin,
       {"Name", "Original location", "Date deleted", "Date modified", "Type", "Size", "Date created",
        "File extension", "Owner", "Permissions", "Tags"}},
      {ColumnContext::SearchResults,
       {"Name", "Folder path", "Type", "Size", "Date created", "File extension", "Owner", "Permissions", "Tags"}},
  };
  // The order is Name, the location rows of the context, the chosen columns as chosen, then the
  // columns not chosen. Search results get no Date modified row although it is chosen.
  for (const Case& c : cases)
    EXPECT_EQ(row_titles(rows_for({C::Modified, C::Type, C::Size}, c.context)), c.rows) << int(c.context);

  // In search results the unavailable Date modified is kept at its place.
  ChooseDetailsModel search = rows_for({C::Modified, C::Type, C::Size}, ColumnContext::SearchResults);
  EXPECT_EQ(search.chosen_columns(), (std::vector<C>{C::Modified, C::Type, C::Size}));

  // In the Recycle Bin, Move Up on Date modified swaps it with Name over the location rows,
  // which themselves never move.
  ChooseDetailsModel bin = rows_for({C::Modified, C::Type, C::Size}, ColumnContext::RecycleBin);
  // The result is the row's new index. Date modified starts at 3, under Name, Original location
  // and Date deleted, and lands at 0.
  EXPECT_EQ(bin.move_up(3), std::optional<std::size_t>(0));
  std::vector<std::string> titles = row_titles(bin);
  // Only the first five rows are compared, the ones around the swap.
  titles.resize(5);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Date modified", "Name", "Original location", "Date deleted", "Type"}));
  // After the swap rows 2 and 3 are Original location and Date deleted; an empty result means that
  // the row did not move.
  EXPECT_EQ(bin.move_up(2), std::nullopt);
  EXPECT_EQ(bin.move_down(3), std::nullopt);

  // Name moved down twice in a folder lands third in the chosen list.
  ChooseDetailsModel folder = rows_for({C::Modified, C::Type, C::Size}, ColumnContext::Folder);
  // Each call returns the index the next one starts from: 0 to 1 past Date modified, then 1 to 2
  // past Type.
  EXPECT_EQ(folder.move_down(0), std::optional<std::size_t>(1));
  EXPECT_EQ(folder.move_down(1), std::optional<std::size_t>(2));
  // Name is listed because it no longer leads; at the top it is left out, as in the search results
  // above.
  EXPECT_EQ(folder.chosen_columns(), (std::vector<C>{C::Modified, C::Type, C::Name, C::Size}));

  // Numbers are clamped to 70 and 600, even one too big for 32 bits, which must not wrap round to
  // some other width. Empty text and text with a letter leave both the width of 71 and the edited
  // mark as they were.
  struct Width {
    const char* text;
    std::uint32_t want;
    bool edited;
  } widths[] = {{"5", 70, true}, {"99999999999", 600, true}, {"", 71, false}, {"12a", 71, false}, {"250", 250, true}};
  for (const Width& w : widths) {
    // Each text gets a new model, since a width or an edited mark left by one case would blur the
    // next.
    ChooseDetailsModel m = rows_for({C::Modified, C::Type, C::Size}, ColumnContext::Folder);
    m.set_width_text(3, w.text);  // Size
    EXPECT_EQ(m.rows[3].width, w.want) << w.text;
    EXPECT_EQ(m.rows[3].width_edited, w.edited) << w.text;
  }
}

TEST(ChooseDetails, DialogControlsFollowTheSelectedRowAndOkApplies) {
  set_colour_tags_enabled(true);
  PaneFixture f;
  write_file(f.dir + "/x.txt", "x");
  f.open(std::nullopt);
  TwDetailsView* view = FolderPaneWidget::details_view(f.pane);
  // The test holds the model too, so it can read from it what the dialog's controls have changed.
  auto model = std::make_shared<ChooseDetailsModel>(
      choose_details_rows(DetailsView::chosen_columns(view), ColumnContext::Folder,
                          [view](C c) { return DetailsView::current_column_width(view, c); }));
  ChooseDetailsParts parts = build_choose_details_dialog(f.window);
  connect_choose_details(parts, model);
  Dialog::of(parts.dialog).present();
  spin();
  ASSERT_TRUE(ChooseDetailsParts::find(parts.dialog).has_value());

  // Name: fixed, shown, movable only down.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(parts.hide)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(parts.show)));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(parts.move_up)));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(parts.move_down)));
  GtkWidget* name_check = gtk_list_box_row_get_child(gtk_list_box_get_row_at_index(parts.list, 0));
  // Clearing the check in code emits the same toggled signal as a click. The dialog must set it
  // again within this call, since no main loop runs before the next check.
  gtk_check_button_set_active(GTK_CHECK_BUTTON(name_check), FALSE);
  EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(name_check))) << "Name cannot be hidden";

  // Show Date created (row 4), type its width, then Move Up keeps it selected.
  gtk_list_box_select_row(parts.list, gtk_list_box_get_row_at_index(parts.list, 4));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(parts.show)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.show)));
  EXPECT_TRUE(model->rows[4].shown);
  // Empties the field first; otherwise the typed digits would be added to the width already there.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(parts.width), ""));
  ASSERT_TRUE(testing::type_at_end(GTK_WIDGET(parts.width), "1x5y0"));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(parts.width)), "150") << "only digits are taken";
  // The typed width is already in the model, before anything is applied to the view.
  EXPECT_EQ(model->rows[4].width, 150u);
  ASSERT_TRUE(testing::press(GTK_WIDGET(parts.move_up)));
  // The selection has to travel with the row from 4 to 3, or a second press of Move Up would move
  // its neighbour.
  EXPECT_EQ(gtk_list_box_row_get_index(gtk_list_box_get_selected_row(parts.list)), 3);
  EXPECT_EQ(model->rows[3].column, C::Created);

  apply_choose_details(view, *model);
  // Showing Date created made it part of the choice, and Move Up put it before Size, so it comes
  // third.
  EXPECT_EQ(DetailsView::chosen_columns(view), (std::vector<C>{C::Modified, C::Type, C::Created, C::Size}));
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, C::Created)), 150);
  EXPECT_TRUE(gtk_column_view_column_get_visible(DetailsView::column_by_id(view, C::Created)));
  gtk_window_destroy(GTK_WINDOW(parts.dialog));
  spin();
}

}  // namespace
}  // namespace tw
