// Settings controls as assistive technologies read them through the real AT-SPI bus: a control
// whose page names it is read by that name, not by its button text nor by its row's title.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"

namespace tw {
namespace {

// Role, name, description and marks of every control of the given roles the window shows.
std::vector<std::vector<std::string>> read_rows(const char* roles) {
  const std::string read = testing::read_through_atspi("tw-app/tests/window/atspi_menu_rows.py", 60000, roles);
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    fields.resize(4);
    rows.push_back(std::move(fields));
  }
  return rows;
}

std::vector<std::vector<std::string>> read_buttons() { return read_rows("push-button,toggle-button"); }

GtkWidget* first_shown_choice_button(GtkWidget* widget) {
  if (GTK_IS_MENU_BUTTON(widget) && gtk_widget_has_css_class(widget, "choice-button") && gtk_widget_get_mapped(widget))
    return widget;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = first_shown_choice_button(c)) return found;
  return nullptr;
}

GtkLabel* first_label(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkLabel* found = first_label(c)) return found;
  return nullptr;
}

// Role and name of every push button and text field the window shows.
std::set<std::pair<std::string, std::string>> read_controls() {
  std::set<std::pair<std::string, std::string>> controls;
  for (const auto& fields : read_rows("push-button,text")) controls.emplace(fields[0], fields[1]);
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

// A settings drop-down's toggle reads as a button with a popup, collapsed until a click opens
// its list (the menu button around it reads as a plain button of the same name).
TEST_F(SettingsAloud, ADropDownReadsAsAButtonWithAPopupThatOpens) {
  std::filesystem::create_directories(folder_ / "start");
  TwBrowserWindow* window = build().new_window(app_, uri_of(folder_ / "start"));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  BrowserWindow::of(window).show_settings(SettingsTarget{SettingsCategory::Appearance});
  testing::wait_for([] { return false; }, 500);
  GtkWidget* button = first_shown_choice_button(GTK_WIDGET(window));
  ASSERT_NE(button, nullptr);
  GtkWidget* toggle = gtk_widget_get_first_child(button);
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(toggle));
  // The row names its drop-down: the first one Appearance shows is Text size.
  GtkLabel* label = first_label(toggle);
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(std::string(gtk_label_get_text(label)).starts_with("100%")) << gtk_label_get_text(label);
  const std::string name = "Text size";
  auto read_choice = [&] {
    std::vector<std::vector<std::string>> found;
    for (auto& fields : read_buttons())
      if (fields[1] == name && (fields[0] == "toggle-button" || fields[3].find("has-popup") != std::string::npos))
        found.push_back(fields);
    return found;
  };
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) {
      ASSERT_TRUE(testing::press(toggle));
      ASSERT_TRUE(testing::wait_for([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }, 5000));
    }
    const auto read = read_choice();
    ASSERT_EQ(read.size(), 1u) << "\n" << [] {
      std::string all;
      for (const auto& fields : read_buttons()) all += fields[0] + "\t" + fields[1] + "\t" + fields[3] + "\n";
      return all;
    }();
    EXPECT_EQ(read[0][0], "push-button");
    const std::string& marks = read[0][3];
    EXPECT_NE(marks.find("has-popup"), std::string::npos) << marks;
    EXPECT_NE(marks.find("expandable"), std::string::npos) << marks;
    EXPECT_EQ(marks.find("expanded") != std::string::npos, open) << marks;
    EXPECT_EQ(marks.find("pressed"), std::string::npos) << marks;
  }
}

// A screen reader ticks a Folder Options box through the box's own action, as a pointer does.
TEST_F(SettingsAloud, FolderOptionsBoxesTickThroughTheirAction) {
  std::filesystem::create_directories(folder_ / "start");
  TwBrowserWindow* window = build().new_window(app_, uri_of(folder_ / "start"));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  g_action_group_activate_action(G_ACTION_GROUP(window), "folder-options", nullptr);
  GtkWidget* options = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (gtk_widget_has_css_class(w, "tw-folder-options") && gtk_widget_get_mapped(w)) options = w;
      g_object_unref(w);
    }
    return options != nullptr;
  }, 5000));
  testing::wait_for([] { return false; }, 300);
  auto find_button = [&](const std::string& label) {
    GtkCheckButton* box = nullptr;
    std::vector<GtkWidget*> stack{options};
    while (!stack.empty() && box == nullptr) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (GTK_IS_CHECK_BUTTON(w) && gtk_check_button_get_label(GTK_CHECK_BUTTON(w)) != nullptr &&
          label == gtk_check_button_get_label(GTK_CHECK_BUTTON(w)))
        box = GTK_CHECK_BUTTON(w);
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
        stack.push_back(c);
    }
    return box;
  };
  // A box, and a choice of a pair whose label has an access key: read by its words, no underscore.
  for (const auto& [label, name, role] :
       {std::tuple<std::string, std::string, std::string>{"Show recently used files", "Show recently used files",
                                                          "check box"},
        {"Open each folder in its own _window", "Open each folder in its own window", "radio button"}}) {
    SCOPED_TRACE(name);
    GtkCheckButton* box = find_button(label);
    ASSERT_NE(box, nullptr);
    const bool before = gtk_check_button_get_active(box) != FALSE;
    const std::string read = testing::read_through_atspi("tw-app/tests/window/atspi_do_action.py", 20000, name);
    EXPECT_TRUE(read.starts_with(role + "\t")) << read;
    EXPECT_NE(read.find("\ndone"), std::string::npos) << read;
    EXPECT_TRUE(testing::wait_for([&] { return (gtk_check_button_get_active(box) != FALSE) != before; }, 5000)) << read;
  }
  gtk_window_destroy(GTK_WINDOW(options));
}

}  // namespace
}  // namespace tw

// This program reads its own window through the accessibility bus.
int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
