// A middle click on the breadcrumbs: what the primary selection leads to, and the selection
// carried out in a window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/crumb_strip.hpp"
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

// Makes another program (xclip) own PRIMARY with the text, as a selection in a terminal would;
// without xclip this process owns it.
void own_primary(const std::string& text) {
  GdkClipboard* primary = gdk_display_get_primary_clipboard(gdk_display_get_default());
  gchar* tool = g_find_program_in_path("xclip");
  if (tool == nullptr) return gdk_clipboard_set_text(primary, text.c_str());
  g_free(tool);
  GSubprocess* xclip = g_subprocess_new(G_SUBPROCESS_FLAGS_STDIN_PIPE, nullptr, "xclip", "-selection", "primary",
                                        "-i", "-loops", "1", nullptr);
  ASSERT_NE(xclip, nullptr);
  GOutputStream* in = g_subprocess_get_stdin_pipe(xclip);
  g_output_stream_write_all(in, text.data(), text.size(), nullptr, nullptr, nullptr);
  g_output_stream_close(in, nullptr, nullptr);
  testing::wait_for([] { return false; }, 200);  // xclip takes the selection over
  EXPECT_TRUE(testing::wait_for([&] {
    GdkContentFormats* formats = gdk_clipboard_get_formats(primary);
    return !gdk_clipboard_is_local(primary) && gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8");
  }, 5000));
  g_object_unref(xclip);  // it serves one read, then ends
}

using MiddleClickWindow = WindowFixture;

// Real pointer input: a middle click on a crumb opens the crumb's place in a background tab and
// leaves the bar alone; one on the free end of the crumbs opens the primary selection at once,
// as a pasted address (not remembered among the typed ones). A selection with a line break or
// another control character inside, or of white space only, opens nothing; with the extra
// shortcuts off the click does nothing.
TEST_F(MiddleClickWindow, ACrumbOpensItsPlaceInATabAndTheFreeEndOpensTheSelection) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path deep = folder_ / "one" / "two";
  const std::filesystem::path elsewhere = folder_ / "else where";
  std::filesystem::create_directories(deep);
  std::filesystem::create_directories(elsewhere);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(deep));
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::wait_for([&] { return AddressBar::crumb_buttons(bar).size() >= 2; }, 5000));
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  const auto middle_click_at = [&](GtkWidget* widget, double x, double y) {
    ASSERT_TRUE(testing::pointer_to(widget, x, y));
    testing::wait_for([] { return false; }, 100);
    ASSERT_TRUE(testing::xdotool("click 2"));
  };
  const auto click_free_end = [&] {
    GtkWidget* strip = GTK_WIDGET(AddressBar::crumbs(bar));
    middle_click_at(strip, gtk_widget_get_width(strip) - 4.0, gtk_widget_get_height(strip) / 2.0);
  };
  const std::string shown = browser.current_location();
  own_primary(elsewhere.string());

  std::vector<GtkWidget*> crumbs = AddressBar::crumb_buttons(bar);
  GtkWidget* parent = crumbs[crumbs.size() - 2];
  GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(parent));
  ASSERT_NE(target, nullptr);
  const std::string address = g_variant_get_string(target, nullptr);
  const int tabs = browser.tab_count();
  middle_click_at(parent, gtk_widget_get_width(parent) / 2.0, gtk_widget_get_height(parent) / 2.0);
  ASSERT_TRUE(testing::wait_for([&] { return browser.tab_count() == tabs + 1; }, 3000));
  const std::vector<std::string> locations = browser.tab_locations();
  EXPECT_NE(std::ranges::find(locations, address), locations.end()) << address;
  EXPECT_EQ(browser.current_location(), shown) << "the new tab opens behind";
  testing::wait_for([] { return false; }, 300);
  EXPECT_FALSE(AddressBar::is_editing(bar)) << "the crumb's click also reached the bar";

  own_primary("  " + elsewhere.string() + "\n");
  click_free_end();
  const std::string opened = uri_of(elsewhere);
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == opened; }, 5000)) << browser.current_location();
  EXPECT_FALSE(AddressBar::is_editing(bar)) << "the selection went to the entry instead";
  EXPECT_EQ(browser.tab_count(), tabs + 1);
  EXPECT_TRUE(context.typed_addresses().empty()) << "a selection is not remembered as typed";

  for (const std::string& refused : {std::string("/etc\n") + deep.string(), deep.string() + "\x1b[31m", std::string("  \n")}) {
    SCOPED_TRACE(refused);
    own_primary(refused);
    click_free_end();
    testing::wait_for([] { return false; }, 500);
    EXPECT_EQ(browser.current_location(), opened);
    EXPECT_FALSE(AddressBar::is_editing(bar));
  }

  PreferencesPatch patch;
  patch.extra_keyboard_shortcuts = false;
  context.change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().extra_keyboard_shortcuts; }));
  own_primary(deep.string());
  click_free_end();
  testing::wait_for([] { return false; }, 500);
  EXPECT_EQ(browser.current_location(), opened) << "the click works only with the extra shortcuts";
}

}  // namespace
}  // namespace tw
