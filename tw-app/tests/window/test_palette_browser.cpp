// The command palette in a real browser window: typed paths complete from a listing of the
// palette's own, and the tab commands offered follow the window's tabs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_completion.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {
namespace {

using PaletteInWindow = WindowFixture;
namespace fs = std::filesystem;
using List = std::vector<std::string>;

// The palette completes typed paths with the same completion, in a state of its own: "~" is
// the home folder, and the address bar's listing is left alone.
TEST_F(PaletteInWindow, TypedPathsCompleteFromItsOwnListing) {
  const fs::path home = g_get_home_dir();
  // Names no other test of this home uses.
  fs::create_directories(home / "Quillets");
  fs::create_directories(home / "Quill");
  std::ofstream(home / "quill.txt") << "x";
  AppContext& context = build([](Preferences& p) { p.command_palette = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(home));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  open_command_palette(GTK_WINDOW(window));
  CommandPalette& palette = window_command_palette(GTK_WINDOW(window));
  ASSERT_TRUE(gtk_widget_get_visible(palette.root));
  auto titles = [&] {
    List out;
    for (const PaletteMatch& m : palette.results) out.push_back(m.entry.title);
    return out;
  };
  set_palette_entry_text(palette, "~/Quill");
  ASSERT_TRUE(testing::wait_for([&] { return palette.results.size() > 1; }, 10000));
  EXPECT_EQ(titles(), (List{"~/Quill", "~/quill.txt", "~/Quillets/"}));
  EXPECT_FALSE(address_completion(browser).finished_folder()) << "the address bar's state is its own";
  EXPECT_FALSE(address_completion(browser).pending_folder());
  // Text that is no location drops the listing; closing does too.
  set_palette_entry_text(palette, "copy");
  set_palette_entry_text(palette, "~/Quill");
  EXPECT_EQ(titles(), List{"~/Quill"}) << "listed again, the first row alone meanwhile";
  // A completion opens as a typed address: "~" is the home folder.
  ASSERT_TRUE(testing::wait_for([&] { return palette.results.size() == 3; }, 10000));
  activate_palette_result(GTK_WINDOW(window), true, 2);
  EXPECT_FALSE(gtk_widget_get_visible(palette.root));
  EXPECT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(home / "Quillets"); }, 5000))
      << browser.current_location();
}

// "Go to tab N" for the tabs there are, at most nine, and the last tab.
TEST_F(PaletteInWindow, TabNumbersFollowTheWindowsTabs) {
  for (const char* name : {"t1", "t2", "t3"}) fs::create_directories(folder_ / name);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_ / "t1"));
  BrowserWindow& browser = BrowserWindow::of(window);
  auto tab_targets = [&] {
    List out;
    for (const PaletteEntry& e : palette_command_entries(GTK_WINDOW(window)))
      if (e.target.starts_with("win.show-tab-number")) out.push_back(e.target);
    std::ranges::sort(out);
    return out;
  };
  ASSERT_EQ(browser.tabs().size(), 1u);
  EXPECT_EQ(tab_targets(), (List{"win.show-tab-number(uint32 0)", "win.show-tab-number(uint32 1)"}));
  for (int i = 0; i < 11; ++i) ASSERT_EQ(open_in_new_tab(browser, uri_of(folder_ / (i % 2 ? "t2" : "t3")), true, false), std::nullopt);
  ASSERT_EQ(browser.tabs().size(), 12u);
  List nine{"win.show-tab-number(uint32 0)"};
  for (int n = 1; n <= 9; ++n) nine.push_back("win.show-tab-number(uint32 " + std::to_string(n) + ")");
  std::ranges::sort(nine);
  EXPECT_EQ(tab_targets(), nine);
}

}  // namespace
}  // namespace tw
