// The Confirmations and ZIP & archives categories through the real store: defaults shown, a
// flipped switch or a chosen option writes its own key alone, and the ZIP choice greys while
// archives are not browsed.
#include <gtk/gtk.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tw-app/settings_page/appearance.hpp"
#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/radio_cards.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/imp/window_parts.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Shared setup for the Settings tests. The three pointers start as null and open_page fills them,
// so a test calls it before control_slot, control or reach, which work on page_ and window_.
class FurtherCategories : public WindowFixture {
 protected:
  // Builds the context, opens a window on an existing folder and turns it to Settings at
  // Confirmations. Nothing here presents the window: tests that only read widget state can stop at
  // this point, and those that use the pointer call reach afterwards.
  TwSettingsPage* open_page() {
    fs::create_directories(folder_ / "start");
    context_ = &build();
    window_ = context_->new_window(app_, uri_of(folder_ / "start"));
    page_ = settings_page_of(BrowserWindow::of(window_));
    BrowserWindow::of(window_).show_settings(SettingsTarget{SettingsCategory::Confirmations});
    return page_;
  }
  void TearDown() override {
    // The window goes first, while what the base fixture set up still exists. It is null if the
    // test ended before open_page made one.
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  // The window shown with the keyboard, Settings opened with its key and the category clicked.
  void reach(SettingsCategory category) {
    // Only the first call in a test has to show the window. open_page has already turned it to
    // Settings, so that is left again before the key opens it, and the key must lead to the same
    // page object that page_ holds.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) {
      BrowserWindow::of(window_).leave_settings();
      // A failed ASSERT returns from this helper alone, not from the test that called it, and it
      // compiles only because reach returns void.
      ASSERT_TRUE(testing::show_with_keyboard(GTK_WINDOW(window_)));
      ASSERT_EQ(testing::open_settings_by_key(BrowserWindow::of(window_)), page_);
    }
    ASSERT_TRUE(testing::pick_category(page_, category));
  }
  // Walks the widget tree of one category with an explicit stack and compares row titles exactly.
  // Children are pushed first to last and popped from the end, so if two rows shared a title, the
  // later one would be found.
  GtkWidget* control_slot(SettingsCategory category, const char* title) const {
    std::vector<GtkWidget*> stack{GTK_WIDGET(SettingsNavigation::section_of(page_, category))};
    while (!stack.empty()) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (TW_IS_SETTING_ROW(w) && SettingRow::title(TW_SETTING_ROW(w)) == title)
        return GTK_WIDGET(SettingRow::control_slot(TW_SETTING_ROW(w)));
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
        stack.push_back(c);
    }
    // This failure does not stop the test by itself. The caller gets null and has to check for it
    // where it needs the slot.
    ADD_FAILURE() << title;
    return nullptr;
  }
  // Takes the first widget in the slot, which suits rows whose control comes first. The result is
  // null when the row is not found or its slot is empty.
  GtkWidget* control(SettingsCategory category, const char* title) const {
    GtkWidget* slot = control_slot(category, title);
    return slot != nullptr ? gtk_widget_get_first_child(slot) : nullptr;
  }
  // Reads the settings file afresh on each call, so it can be polled while a write is pending. A
  // file that cannot be opened gives an empty text, in which a search simply finds nothing.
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

// Every settings switch is drawn alike: a track and a knob, without the on and off marks GTK
// draws inside a plain switch.
TEST_F(FurtherCategories, SettingsSwitchesShowNoOnAndOffMarks) {
  open_page();
  SettingsPage::build_pages(page_);
  const struct {
    SettingsCategory category;
    const char* title;
  } rows[] = {
      {SettingsCategory::Search, "Cache this folder for search"},
      {SettingsCategory::Search, "Index pinned folders automatically"},
      {SettingsCategory::Search, "Index frequently opened folders (experimental)"},
      {SettingsCategory::Search, "Watch folders for changes"},
      {SettingsCategory::General, "Pure Windows mode"},
      {SettingsCategory::Confirmations, "Moving items to the Recycle Bin"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    // The slot is searched for a GtkSwitch instead of taking its first child, so a row may place
    // another widget before its switch.
    GtkWidget* slot = control_slot(row.category, row.title);
    ASSERT_NE(slot, nullptr);
    GtkWidget* control = nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(slot); c != nullptr && control == nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_SWITCH(c)) control = c;
    ASSERT_NE(control, nullptr);
    int marks = 0;
    // The marks are image children of the GtkSwitch. An image counts only when its visible flag is
    // set, so hiding the images is enough and they need not be removed.
    for (GtkWidget* c = gtk_widget_get_first_child(control); c != nullptr; c = gtk_widget_get_next_sibling(c))
      marks += GTK_IS_IMAGE(c) && gtk_widget_get_visible(c) ? 1 : 0;
    EXPECT_EQ(marks, 0);
    // With the default fill alignment the switch would stretch to the height of its row.
    EXPECT_EQ(gtk_widget_get_valign(control), GTK_ALIGN_CENTER);
  }
}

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
  // The defaults above were read without presenting the window; the flip below is made with the
  // window on screen.
  reach(SettingsCategory::Confirmations);
  ASSERT_TRUE(testing::flip_in_sight(control(SettingsCategory::Confirmations, "Moving items to the Recycle Bin")));
  ASSERT_TRUE(wait_until([&] { return context_->preferences_copy().confirm_trash; }, 10000));
  // The store is done with the write.
  ASSERT_TRUE(wait_until([&] { return !context_->settings()->worker_busy(); }, 10000));
  const std::string after = file_text();
  EXPECT_NE(after.find("\"confirmTrash\": true"), std::string::npos);
  // Settings left at their defaults must stay out of the file, including those whose switch shows
  // on. Finding one of these keys would mean that the flip stored more than its own setting.
  for (const char* key : {"confirmDelete", "confirmEmptyTrash", "confirmCloseTabs", "askToRunPrograms"})
    EXPECT_EQ(after.find(key), std::string::npos) << key;
  // None of the six titles above contains this word, so the single match has to come from
  // something other than those titles.
  SettingsSearch::run(page_, "quit");
  EXPECT_EQ(SettingsSearch::category_matches(page_, SettingsCategory::Confirmations), 1U);
}

TEST_F(FurtherCategories, TheZipChoiceWritesItsValueAndGreysWhileArchivesAreNotBrowsed) {
  open_page();
  GtkWidget* choice = control(SettingsCategory::Archives, "Double-clicking a ZIP");
  // The options live in the menu button's popover, which can be reached and driven without opening
  // it.
  auto* list = TW_CHOICE_LIST(gtk_menu_button_get_popover(GTK_MENU_BUTTON(choice)));
  EXPECT_EQ(ChoiceList::selected(list), 0U);
  EXPECT_TRUE(gtk_widget_get_sensitive(choice));
  ASSERT_TRUE(ChoiceList::choose_text(list, "In a pop-up window"));
  // Memory and file are awaited separately, because the preferences can hold the new value before
  // the file does.
  ASSERT_TRUE(wait_until([&] { return context_->preferences_copy().zip_opening == ZipOpening::Window; }, 10000));
  EXPECT_TRUE(wait_until([&] { return file_text().find("\"zipOpening\": \"window\"") != std::string::npos; }, 10000));
  reach(SettingsCategory::Archives);
  // The choice was sensitive above, so this flip turns the switch from on to off.
  ASSERT_TRUE(testing::flip_in_sight(control(SettingsCategory::Archives, "Open archives as folders")));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_sensitive(choice); }, 10000));
  // Greying must not reset the choice: the option picked earlier, index 1, stays selected and
  // stored.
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
    // Key and value are searched for as one piece, so the same value under another key would not
    // pass. The wait also lets one choice reach the file before the next is made.
    ASSERT_TRUE(wait_until([&] { return file_text().find(c.stored) != std::string::npos; }, 10000)) << c.stored;
  }
  EXPECT_EQ(context_->preferences_copy().context_menu, ContextMenuStyle::Win10);
  SettingsSearch::run(page_, "scripts");
  EXPECT_EQ(SettingsSearch::category_matches(page_, menus), 1U);
  SettingsSearch::run(page_, "");
  GtkWidget* customize = control(menus, "Customize keyboard shortcuts");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(customize), "Customize keyboard shortcuts");
  reach(menus);
  ASSERT_TRUE(testing::press_in_sight(customize));
  EXPECT_TRUE(wait_until([&] { return SettingsNavigation::shown(page_) == "keyboard-shortcuts"; }, 5000));
}

// With a catalogue, its name is shown without the encoding: de_DE.UTF-8 becomes de_DE. Without
// one, the first desktop language decides: C and en_GB read as plain English, while fr_FR is named
// as lacking a translation. Entries that hold no language, such as a bare @euro, also give
// English.
TEST(LanguageLine, TheCatalogueOrTheFirstDesktopLanguageNamesIt) {
  const struct {
    std::optional<std::string> catalogue;
    std::vector<std::string> desktop;
    const char* line;
  } cases[] = {
      {"de_DE.UTF-8", {"de_DE.UTF-8", "de"}, "Your desktop's language (de_DE)"},
      {std::nullopt, {"C.UTF-8", "C"}, "English"},
      {std::nullopt, {"fr_FR.UTF-8", "fr_FR", "fr", "C"}, "English: no translation for fr_FR is installed"},
      {std::nullopt, {"en_GB.UTF-8", "en"}, "English"},
      {std::nullopt, {"", "@euro"}, "English"},
  };
  for (const auto& c : cases) EXPECT_EQ(language_line(c.catalogue, c.desktop), c.line) << c.line;
}

// Four cards, arrow keys wrapping at both ends and skipping a card that cannot be chosen.
TEST(RadioCardsTest, StepsWrapAndSkipCardsThatCannotBeChosen) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  std::vector<GtkCheckButton*> cards;
  for (int i = 0; i < 4; ++i) {
    auto* card = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(std::to_string(i).c_str()));
    // The first card leads the group and the others join it, so activating one card clears the
    // rest.
    if (!cards.empty()) gtk_check_button_set_group(card, cards.front());
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(card));
    cards.push_back(card);
  }
  // Card 1 is checked, yet the steps below start from the focused card: from card 3 a step forward
  // reaches card 0, not card 2.
  gtk_check_button_set_active(cards[1], TRUE);
  TwRadioCards* radio = RadioCards::create(box, cards);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(radio));
  gtk_window_present(GTK_WINDOW(window));
  // Presenting a window can focus a widget inside it, so the focus is cleared to get the case
  // without a focused card.
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
  EXPECT_FALSE(RadioCards::step_focus(radio, 1));  // no card has the focus
  gtk_widget_grab_focus(GTK_WIDGET(cards[3]));
  ASSERT_TRUE(RadioCards::step_focus(radio, 1));
  EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(cards[0])));
  EXPECT_TRUE(gtk_check_button_get_active(cards[0]));
  // From card 0 a step back wraps to card 3, which is now insensitive, and so ends on card 2.
  gtk_widget_set_sensitive(GTK_WIDGET(cards[3]), FALSE);
  ASSERT_TRUE(RadioCards::step_focus(radio, -1));
  EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(cards[2])));
  EXPECT_TRUE(gtk_check_button_get_active(cards[2]));
  // Hidden and insensitive cards are both skipped. From card 2 the step passes 3, 0 and 1 and
  // finds no taker, so card 2 stays checked.
  gtk_widget_set_visible(GTK_WIDGET(cards[0]), FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(cards[1]), FALSE);
  EXPECT_TRUE(RadioCards::step_focus(radio, 1));  // consumed, nothing else can take it
  EXPECT_TRUE(gtk_check_button_get_active(cards[2]));
  // GTK keeps its own reference to a toplevel window, so it lasts until it is destroyed
  // explicitly.
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(FurtherCategories, AppearanceShowsTheStoredLookAndItsIconsGroupLast) {
  open_page();
  const auto appearance = SettingsCategory::Appearance;
  auto* text_size = TW_CHOICE_LIST(gtk_menu_button_get_popover(GTK_MENU_BUTTON(control(appearance, "Text size"))));
  EXPECT_EQ(ChoiceList::selected(text_size), 2U);
  auto* header = TW_CHOICE_LIST(gtk_menu_button_get_popover(GTK_MENU_BUTTON(control(appearance, "Column header style"))));
  EXPECT_EQ(ChoiceList::selected(header), 0U);
  EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(control(appearance, "Confirm finished actions with a short message"))));
  EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(control(appearance, "Compact view"))));
  // Setting the index from code must reach the store as well: index 4 is stored as 125.
  ChoiceList::set_selected(text_size, 4);
  ASSERT_TRUE(wait_until([&] { return context_->preferences_copy().text_size == 125; }, 10000));
  // Only the last child of the section's body is searched, so the text is found only if the icons
  // group comes last.
  GtkWidget* body = GTK_WIDGET(SettingsSection::body(SettingsNavigation::section_of(page_, appearance)));
  EXPECT_NE(label_texts(gtk_widget_get_last_child(body)).find("Folder icon"), std::string::npos);
}

}  // namespace
}  // namespace tw
