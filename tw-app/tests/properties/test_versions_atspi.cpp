// The Previous Versions list as assistive technologies read it through AT-SPI: each version's
// row is read with its name, date and snapshot, not as an empty list item.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-core/format/explorer_text.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

GtkListBox* list_in(GtkWidget* root) {
  if (GTK_IS_LIST_BOX(root)) return GTK_LIST_BOX(root);
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GtkListBox* found = list_in(child)) return found;
  return nullptr;
}

TEST(VersionRowsAloud, EachRowIsReadWithItsNameDateAndSnapshot) {
  char pattern[] = "/tmp/tw-versions-aloud-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directories(dir / "state");
  fs::create_directories(dir / "data" / ".snapshot" / "undated");
  std::ofstream(dir / "data" / "a.txt") << "x";
  std::ofstream(dir / "data" / ".snapshot" / "undated" / "a.txt") << "old";
  const struct timespec stamps[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "data" / ".snapshot" / "undated" / "a.txt").c_str(), stamps, 0), 0);
  GDateTime* modified = g_date_time_new_from_unix_local(1600000000);
  const std::string date = format_date_and_time(modified).value_or("?");
  g_date_time_unref(modified);
  GtkWindow* browser = GTK_WINDOW(gtk_window_new());
  PropertiesContext context;
  context.versions = std::make_shared<VersionsService>(dir / "state");
  auto* window = GTK_WINDOW(show_location_properties(
      browser, {"file://" + (dir / "data" / "a.txt").string(), "a.txt", false, false, std::nullopt}, std::move(context),
      PropertiesTab::Versions));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* page = PropertiesWindow::page_named(window, "versions");
  GtkListBox* list = nullptr;
  ASSERT_TRUE(testing::wait_for([&] { return (list = list_in(page)) != nullptr; }, 10000));

  const std::string read = testing::read_through_atspi("tw-app/tests/window/atspi_menu_rows.py", 30000, "list-item");
  // The name and the date the snapshot's name gives (none here), never the file's own date.
  EXPECT_NE(read.find("list-item\ta.txt, Date unavailable\tundated · "), std::string::npos) << read;
  EXPECT_EQ(read.find(date), std::string::npos) << read;

  gtk_window_destroy(window);
  gtk_window_destroy(browser);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw

// This program reads its own rows through the accessibility bus.
int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
