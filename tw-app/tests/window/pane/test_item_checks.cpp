// Item check boxes that wait for Ctrl: the window's classes and every bound cell follow.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/input/window_input.hpp"

namespace tw {
namespace {

// Walks the tree depth-first and appends every file cell in child order. It descends into found
// cells too, and since it only appends, a caller that wants a fresh list clears it first.
void collect_cells(GtkWidget* widget, std::vector<TwFileCell*>& out) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (TW_IS_FILE_CELL(c)) out.push_back(TW_FILE_CELL(c));
    collect_cells(c, out);
  }
}

class ItemChecks : public PaneWindowTest {};

TEST_F(ItemChecks, BoundCellsHideTheirBoxesWhileTheyWaitForCtrl) {
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder_ / name) << name;
  TwBrowserWindow* window = open_at(folder_, 2);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* widget = GTK_WIDGET(window);
  TwFolderPane* pane_widget = w.parts().folder_pane;
  std::vector<TwFileCell*> cells;
  // At least two cells must be found before the checks run: with an empty list both lambdas below
  // would return true and prove nothing.
  ASSERT_TRUE(wait_until([&] {
    // Each poll collects again from scratch, otherwise one cell seen in two polls would count as
    // two.
    cells.clear();
    collect_cells(GTK_WIDGET(pane_widget), cells);
    return cells.size() >= 2;
  }));
  auto waiting = [&] {
    for (TwFileCell* cell : cells)
      if (!gtk_widget_has_css_class(GTK_WIDGET(file_cell::check_box(cell)), "waits-for-ctrl")) return false;
    return true;
  };
  // This is not the negation of waiting: with one box waiting and the other not, both lambdas
  // return false, so a half-applied change fails either check.
  auto none_waiting = [&] {
    for (TwFileCell* cell : cells)
      if (gtk_widget_has_css_class(GTK_WIDGET(file_cell::check_box(cell)), "waits-for-ctrl")) return false;
    return true;
  };

  // The preference's default: the boxes wait for Ctrl.
  set_checks_on_ctrl(w, true);
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "checks-on-ctrl"));
  EXPECT_TRUE(waiting());
  // Ctrl held: every box shows.
  gtk_widget_add_css_class(widget, "ctrl-held");
  // The class is set by hand here, so the refresh is called explicitly to bring the window and
  // cells in line with it.
  refresh_item_checks(w);
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "checks-on-ctrl"));
  EXPECT_TRUE(none_waiting());
  gtk_widget_remove_css_class(widget, "ctrl-held");
  // The preference is still true from the first call, so releasing Ctrl is enough to make the
  // boxes wait again.
  refresh_item_checks(w);
  EXPECT_TRUE(waiting());
  // Not waiting at all.
  set_checks_on_ctrl(w, false);
  EXPECT_TRUE(none_waiting());
  // The flag held by the cell owners is checked apart from the classes on the cells already bound.
  EXPECT_FALSE(FolderPaneWidget::cell_owners(pane_widget)->check_boxes_wait());
}

}  // namespace
}  // namespace tw
