// Settings controls as assistive technologies read them through the real AT-SPI bus: a control
// whose page names it is read by that name, not by its button text nor by its row's title.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"

namespace tw {
namespace {

// Role and name of every push button and text field the window shows.
std::set<std::pair<std::string, std::string>> read_controls() {
  const std::string read =
      testing::read_through_atspi("tw-app/tests/window/atspi_menu_rows.py", 60000, "push-button,text");
  std::set<std::pair<std::string, std::string>> controls;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    if (fields.size() >= 2) controls.emplace(fields[0], fields[1]);
  }
  return controls;
}

void open_groups(GtkWidget* widget) {
  if (TW_IS_SETTINGS_GROUP(widget)) SettingsGroup::set_expanded(TW_SETTINGS_GROUP(widget), true);
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    open_groups(c);
}

std::string listed(const std::set<std::pair<std::string, std::string>>& controls) {
  std::string out;
  for (const auto& [role, name] : controls) out += role + "\t" + name + "\n";
  return out;
}

class SettingsAloud : public WindowFixture {};

TEST_F(SettingsAloud, ControlsAreReadByTheNamesTheirPagesGive) {
  std::filesystem::create_directories(folder_ / "start");
  AppContext& context = build([](Preferences& prefs) {
    prefs.custom_shortcuts = {{"win.properties", {"<Alt>F12"}}};
    prefs.file_icons = {{".iso", "document"}};
  });
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_ / "start"));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(window));

  const struct {
    SettingsTarget shown;
    const char* role;
    const char* name;
  } cases[] = {
      // A labelled button names its label before any name set in code.
      {SettingsTarget{SettingsSubpage::KeyboardShortcuts}, "push-button", "Change the shortcut for Properties"},
      {SettingsTarget{SettingsSubpage::KeyboardShortcuts}, "push-button", "Reset the shortcut for Properties"},
      {SettingsTarget{SettingsCategory::Appearance}, "push-button", "Change the icon of .iso files"},
      {SettingsTarget{SettingsCategory::Appearance}, "push-button", "Remove the icon of .iso files"},
      // A control without a text of its own is named by its row's title unless its page names it.
      {SettingsTarget{SettingsSubpage::IndexedFolders}, "text", "Folder to cache"},
      {SettingsTarget{SettingsCategory::General}, "text", "Open Tidewell to"},
  };
  std::optional<SettingsTarget> shown;
  std::set<std::pair<std::string, std::string>> controls;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (shown != c.shown) {
      BrowserWindow::of(window).show_settings(c.shown);
      SettingsPage::build_pages(page);
      // The Icons group opens so that its rows are shown.
      open_groups(GTK_WIDGET(page));
      testing::wait_for([] { return false; }, 500);
      controls = read_controls();
      shown = c.shown;
    }
    EXPECT_TRUE(controls.contains({c.role, c.name})) << listed(controls);
  }
}

}  // namespace
}  // namespace tw

// This program reads its own window through the accessibility bus.
int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
