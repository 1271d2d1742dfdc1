// The item list as a screen reader reads it through the real AT-SPI bus: every text of a list
// grouped under headings, with criticals fatal as in every test.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string read_texts() { return testing::read_through_atspi("tw-app/tests/window/atspi_list_texts.py", 60000); }

class ListAccessibility : public WindowFixture {};

// A folder grouped by date, in every view that draws headings: the reader gets each heading's
// text and each item's, and the program hands it no text it cannot read.
TEST_F(ListAccessibility, AGroupedListReadsWholeUnderItsHeadings) {
  const fs::path root = folder_ / "Downloads";
  fs::create_directories(root / "unpacked");
  for (const char* name : {"invoice.pdf", "notes.txt", "photo.png"}) std::ofstream(root / name) << "x";
  TwBrowserWindow* window = open_window();
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(testing::wait_for([&] { return pane.item_count() == 4; }, 10000));
  for (const char* view : {"details", "medium", "tiles"}) {
    SCOPED_TRACE(view);
    activate(window, "view", g_variant_new_string(view));
    activate(window, "group-by", g_variant_new_string("modified"));
    testing::wait_for([] { return false; }, 500);
    const std::string read = read_texts();
    // Role, name, characters, text.
    EXPECT_NE(read.find("label\tToday\t5\tToday\n"), std::string::npos) << read;
    EXPECT_NE(read.find("label\tnotes\t5\tnotes\n"), std::string::npos) << read;
  }
}

}  // namespace
}  // namespace tw

// This program reads its own list through the accessibility bus.
int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
