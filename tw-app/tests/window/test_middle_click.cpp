// A middle click on the breadcrumbs: what the primary selection leads to, and the selection
// carried out in a window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/middle_click.hpp"

namespace tw {
namespace {

TEST(MiddleClick, TheSelectionIsTakenAsTypedOrRefused) {
  struct Case {
    std::string text;
    std::optional<std::string> address;
  } cases[] = {
      {"/srv/data", "/srv/data"},
      {"  /srv/data \n", "/srv/data"},
      {"tw:home", "tw:home"},
      {"https://example.org/x", "https://example.org/x"},
      {"smb://server/share", "smb://server/share"},
      {"$HOME/Documents", "$HOME/Documents"},
      {"/srv/data\n/etc", std::nullopt},
      {"/tmp/\x1b[31m", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(primary_selection_address(c.text), c.address) << c.text;
}

using MiddleClickWindow = WindowFixture;

TEST_F(MiddleClickWindow, ThePrimarySelectionWaitsInTheEntryForEnter) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  TwAddressBar* bar = browser.parts().address_bar;
  GdkClipboard* primary = gdk_display_get_primary_clipboard(gdk_display_get_default());

  const std::string before = browser.current_location();
  const std::filesystem::path sub = folder_ / "sub";
  std::filesystem::create_directories(sub);

  // Even a local folder waits: the selection may come from any program.
  gdk_clipboard_set_text(primary, (sub.string() + "\n").c_str());
  go_to_primary_selection(bar);
  ASSERT_TRUE(testing::wait_for([&] { return AddressBar::is_editing(bar); }, 3000));
  EXPECT_EQ(AddressBar::text(bar), sub.string());
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(AddressBar::entry(bar))), int(sub.string().size()));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(browser.current_location(), before);

  gtk_widget_grab_focus(GTK_WIDGET(AddressBar::entry(bar)));
  g_signal_emit_by_name(AddressBar::entry(bar), "activate");
  const std::string expected = "file://" + sub.string();
  EXPECT_TRUE(testing::wait_for([&] { return browser.current_location() == expected; }, 3000))
      << browser.current_location();

  // A selection with a line break inside is no address: the bar stays as it was.
  AddressBar::show_text(bar, "kept");
  gdk_clipboard_set_text(primary, "/etc\n/srv");
  go_to_primary_selection(bar);
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(AddressBar::text(bar), "kept");
}

}  // namespace
}  // namespace tw
