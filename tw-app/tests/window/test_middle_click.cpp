// A middle click on the breadcrumbs: what the primary selection leads to, and the selection
// carried out in a window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/middle_click.hpp"

namespace tw {
namespace {

using Use = PrimaryTarget::Use;

TEST(MiddleClick, OnlyLocalPathsAndProgramPagesOpenAtOnce) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tw-middle-click";
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "run.sh") << "#!/bin/sh\ntouch ran\n"; }
  std::filesystem::permissions(folder / "run.sh", std::filesystem::perms::owner_all);
  struct Case {
    std::string text;
    Use use;
    std::string address;
  } cases[] = {
      {folder.string(), Use::Open, "file://" + folder.string()},
      {"  " + folder.string() + "  ", Use::Open, "file://" + folder.string()},
      {(folder / "run.sh").string(), Use::Reveal, "file://" + folder.string()},
      {"tw:home", Use::Open, "tw:home"},
      {"https://example.org/x", Use::Confirm, "https://example.org/x"},
      {"smb://server/share", Use::Confirm, "smb://server/share"},
      {"$HOME/Documents", Use::Confirm, "$HOME/Documents"},
      {"~/Documents", Use::Confirm, "~/Documents"},
      {folder.string() + "\n/etc", Use::Ignore, ""},
      {"/tmp/\x1b[31m", Use::Ignore, ""},
      {"   ", Use::Ignore, ""},
  };
  for (const Case& c : cases) {
    const PrimaryTarget t = primary_selection_target(c.text);
    EXPECT_EQ(t.use, c.use) << c.text;
    EXPECT_EQ(t.address, c.address) << c.text;
  }
  std::filesystem::remove_all(folder);
}

using MiddleClickWindow = WindowFixture;

TEST_F(MiddleClickWindow, ThePrimarySelectionOpensOrWaitsInTheEntry) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  TwAddressBar* bar = browser.parts().address_bar;
  GdkClipboard* primary = gdk_display_get_primary_clipboard(gdk_display_get_default());

  gdk_clipboard_set_text(primary, folder_.c_str());
  go_to_primary_selection(bar);
  const std::string expected = "file://" + folder_.string();
  EXPECT_TRUE(testing::wait_for([&] { return browser.current_location() == expected; }, 3000))
      << browser.current_location();

  gdk_clipboard_set_text(primary, "https://example.org/");
  go_to_primary_selection(bar);
  EXPECT_TRUE(testing::wait_for([&] { return AddressBar::is_editing(bar); }, 3000));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(AddressBar::entry(bar))), "https://example.org/");
  EXPECT_EQ(browser.current_location(), expected);  // nothing opened without the user
}

}  // namespace
}  // namespace tw
