// The Confirmations and ZIP & archives categories through the real store: defaults shown, a
// flipped switch or a chosen option writes its own key alone, and the ZIP choice greys while
// archives are not browsed.
#include <gtk/gtk.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/imp/window_parts.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class FurtherCategories : public WindowFixture {
 protected:
  TwSettingsPage* open_page() {
    fs::create_directories(folder_ / "start");
    context_ = &build();
    window_ = context_->new_window(app_, uri_of(folder_ / "start"));
    page_ = BrowserWindow::of(window_).parts().settings_page;
    BrowserWindow::of(window_).show_settings(SettingsTarget{SettingsCategory::Confirmations});
    return page_;
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  GtkWidget* control(SettingsCategory category, const char* title) const {
    std::vector<GtkWidget*> stack{GTK_WIDGET(SettingsNavigation::section_of(page_, category))};
    while (!stack.empty()) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (TW_IS_SETTING_ROW(w) && SettingRow::title(TW_SETTING_ROW(w)) == title)
        return gtk_widget_get_first_child(GTK_WIDGET(SettingRow::control_slot(TW_SETTING_ROW(w))));
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
        stack.push_back(c);
    }
    ADD_FAILURE() << title;
    return nullptr;
  }
  std::string file_text() const {
    std::ifstream in(folder_ / "settings.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  AppContext* context_ = nullptr;
  TwBrowserWindow* window_ = nullptr;
  TwSettingsPage* page_ = nullptr;
};

TEST_F(FurtherCategories, TheConfirmationSwitchesShowTheirDefaultsAndWriteOnlyTheirKey) {
  open_page();
  const struct {
    const char* title;
    bool on;
  } rows[] = {{"Moving items to the Recycle Bin", false},  {"Deleting permanently", true},
              {"Emptying the Recycle Bin", true},         {"Closing a window with several tabs", false},
              {"Running programs and scripts", false},    {"Run installed apps' launchers on double-click", false}};
  for (const auto& row : rows)
    EXPECT_EQ(gtk_switch_get_active(GTK_SWITCH(control(SettingsCategory::Confirmations, row.title))), row.on)
        << row.title;
  const std::string before = file_text();
  gtk_switch_set_active(GTK_SWITCH(control(SettingsCategory::Confirmations, "Moving items to the Recycle Bin")), TRUE);
  ASSERT_TRUE(wait_until([&] { return context_->preferences_copy().confirm_trash; }, 10000));
  const std::string after = file_text();
  EXPECT_NE(after.find("\"confirmTrash\": true"), std::string::npos);
  for (const char* key : {"confirmDelete", "confirmEmptyTrash", "confirmCloseTabs", "askToRunPrograms"})
    EXPECT_EQ(after.find(key), std::string::npos) << key;
  SettingsSearch::run(page_, "quit");
  EXPECT_EQ(SettingsSearch::category_matches(page_, SettingsCategory::Confirmations), 1U);
}

TEST_F(FurtherCategories, TheZipChoiceWritesItsValueAndGreysWhileArchivesAreNotBrowsed) {
  open_page();
  GtkWidget* choice = control(SettingsCategory::Archives, "Double-clicking a ZIP");
  auto* list = TW_CHOICE_LIST(gtk_menu_button_get_popover(GTK_MENU_BUTTON(choice)));
  EXPECT_EQ(ChoiceList::selected(list), 0U);
  EXPECT_TRUE(gtk_widget_get_sensitive(choice));
  ASSERT_TRUE(ChoiceList::choose_text(list, "In a pop-up window"));
  ASSERT_TRUE(wait_until([&] { return context_->preferences_copy().zip_opening == ZipOpening::Window; }, 10000));
  EXPECT_NE(file_text().find("\"zipOpening\": \"window\""), std::string::npos);
  gtk_switch_set_active(GTK_SWITCH(control(SettingsCategory::Archives, "Open archives as folders")), FALSE);
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_sensitive(choice); }, 10000));
  EXPECT_EQ(ChoiceList::selected(list), 1U);
  EXPECT_EQ(context_->preferences_copy().zip_opening, ZipOpening::Window);
}

TEST_F(FurtherCategories, MenusAndShortcutsShowTheirDefaultsStoreChoicesAndLeadToTheKeysPage) {
  open_page();
  const auto menus = SettingsCategory::MenusAndShortcuts;
  const struct {
    const char* title;
    bool on;
  } rows[] = {{"Command palette", true},
              {"Use custom keyboard shortcuts", true},
              {"F6 moves like Windows", false},
              {"Shift+F10 opens the classic menu", false},
              {"Commands from other Linux file managers", false},
              {"Show Select items matching… in the … menu", true}};
  for (const auto& row : rows)
    EXPECT_EQ(gtk_switch_get_active(GTK_SWITCH(control(menus, row.title))), row.on) << row.title;
  const struct {
    const char* row;
    const char* pick;
    const char* stored;
  } choices[] = {{"Right-click menu", "Windows 10 · Classic", "\"contextMenu\": \"win10\""},
                 {"Buttons in the right-click menu", "Always at the bottom", "\"menuStripPosition\": \"bottom\""}};
  for (const auto& c : choices) {
    auto* list = TW_CHOICE_LIST(gtk_menu_button_get_popover(GTK_MENU_BUTTON(control(menus, c.row))));
    ASSERT_TRUE(ChoiceList::choose_text(list, c.pick)) << c.pick;
    ASSERT_TRUE(wait_until([&] { return file_text().find(c.stored) != std::string::npos; }, 10000)) << c.stored;
  }
  EXPECT_EQ(context_->preferences_copy().context_menu, ContextMenuStyle::Win10);
  SettingsSearch::run(page_, "scripts");
  EXPECT_EQ(SettingsSearch::category_matches(page_, menus), 1U);
  SettingsSearch::run(page_, "");
  GtkWidget* customize = control(menus, "Customize keyboard shortcuts");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(customize), "Customize keyboard shortcuts");
  g_signal_emit_by_name(customize, "clicked");
  EXPECT_EQ(SettingsNavigation::shown(page_), "keyboard-shortcuts");
}

}  // namespace
}  // namespace tw
