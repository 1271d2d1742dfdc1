// The status bar's view buttons as a screen reader hears them through the real AT-SPI bus:
// the one that matches the active pane's view is pressed, and a click on the other moves it.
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
#include "tw-app/window/status_bar/status_bar.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Drives one real window through three views and checks, after each change, what the accessibility
// bus says of two toggle buttons. read_buttons takes a fresh text dump from a helper script and
// reads picks one button's line out of it, so a dump made before a change says nothing about the
// state after it. The steps build on each other: the window must be mapped, focused and listing
// its one file before the first view is chosen.
class ViewButtonsAccessibility : public WindowFixture {};

// Role, name, description, states.
std::string read_buttons() {
  return testing::read_through_atspi("tw-app/tests/window/atspi_menu_rows.py", 60000, "toggle-button");
}

bool reads(const std::string& read, const std::string& name, bool pressed) {
  // The tab on each side makes the name match whole: a button whose name merely starts with "Large
  // icons" is not taken for it.
  const std::string line = "toggle-button\t" + name + "\t";
  const std::size_t at = read.find(line);
  // A missing button fails whichever state was asked for, so a "not pressed" check cannot pass
  // because the button is absent.
  if (at == std::string::npos) return false;
  // On a last line without a newline the length comes out larger than what is left, and substr
  // stops at the end of the text.
  const std::string row = read.substr(at, read.find('\n', at) - at);
  return (row.find("pressed") != std::string::npos) == pressed;
}

TEST_F(ViewButtonsAccessibility, TheButtonOfTheShownViewIsPressed) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path dir = folder_ / "viewed";
  fs::create_directories(dir);
  std::ofstream(dir / "one.txt") << "1";
  TwBrowserWindow* window = open_window();
  // xdotool finds the window by this title below, so it is set before the search.
  gtk_window_set_title(GTK_WINDOW(window), "tw-view-buttons");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-view-buttons$' windowfocus --sync"));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(dir)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(testing::wait_for([&] { return pane.item_count() == 1; }, 10000));
  activate(window, "view", g_variant_new_string("details"));

  std::string read = read_buttons();
  EXPECT_TRUE(reads(read, "Details view", true)) << read;
  EXPECT_TRUE(reads(read, "Large icons", false)) << read;

  GtkWidget* icons = GTK_WIDGET(StatusBar::icons_view_button(w.parts().status_bar));
  ASSERT_TRUE(gtk_widget_get_mapped(icons) && gtk_widget_is_sensitive(icons));
  ASSERT_TRUE(testing::pointer_to(icons, gtk_widget_get_width(icons) / 2.0, gtk_widget_get_height(icons) / 2.0));
  ASSERT_TRUE(testing::xdotool("click 1"));
  ASSERT_TRUE(testing::wait_for([&] { return pane.grid_mode().has_value(); }, 5000));
  // The condition is never true, so this only lets 300 ms pass between the pane's switch and the
  // next dump.
  testing::wait_for([] { return false; }, 300);
  read = read_buttons();
  EXPECT_TRUE(reads(read, "Details view", false)) << read;
  EXPECT_TRUE(reads(read, "Large icons", true)) << read;

  // Tiles are neither.
  activate(window, "view", g_variant_new_string("tiles"));
  testing::wait_for([] { return false; }, 300);
  read = read_buttons();
  EXPECT_TRUE(reads(read, "Details view", false)) << read;
  EXPECT_TRUE(reads(read, "Large icons", false)) << read;
}

}  // namespace
}  // namespace tw
