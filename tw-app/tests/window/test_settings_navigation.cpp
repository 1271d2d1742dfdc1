// The settings page's categories and sub-pages: the category list in order with its glyphs, one
// stack page per category and sub-page, back arrows to the owning category, the list following
// what is shown, a category picked during a search, and the list's Tab keys.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-core/settings/model/settings.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Rows are made on their own here, with no window or page. Names and glyph classes are written out
// by hand, so a renamed category or style class needs its entry in this table changed too.
TEST(CategoryRowTest, EachCategoryShowsItsNameAndGlyphClass) {
  const struct {
    SettingsCategory category;
    const char* name;
    const char* glyph_class;
  } cases[] = {
      {SettingsCategory::General, "General", "category-general"},
      {SettingsCategory::MenusAndShortcuts, "Menus & shortcuts", "category-menus-shortcuts"},
      {SettingsCategory::FilesAndFolders, "Files & folders", "category-files"},
      {SettingsCategory::Archives, "ZIP & archives", "category-archives"},
      {SettingsCategory::DefaultApps, "Default apps", "category-default-apps"},
      {SettingsCategory::About, "About", "category-about"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new widget has a floating reference. Sinking it makes the test the owner, as no parent
    // takes the row, and the unref at the end of the loop gives it up.
    TwCategoryRow* row = g_object_ref_sink(CategoryRow::create(c.category));
    EXPECT_EQ(CategoryRow::category(row), c.category);
    // The parts are found by position: the pill first, then the glyph, then the title. A widget
    // put between them shifts the ones after it and the checks then look at the wrong part.
    GtkWidget* box = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
    GtkWidget* pill = gtk_widget_get_first_child(box);
    GtkWidget* glyph = gtk_widget_get_next_sibling(pill);
    GtkWidget* title = gtk_widget_get_next_sibling(glyph);
    EXPECT_TRUE(gtk_widget_has_css_class(pill, "pill"));
    EXPECT_TRUE(gtk_widget_has_css_class(glyph, c.glyph_class));
    EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(glyph)), 18);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), c.name);
    g_object_unref(row);
  }
}

TEST(CategoryRowTest, TheRowsAmongSiblingsKeepTheirOrderAndSkipOtherWidgets) {
  GtkWidget* list = g_object_ref_sink(gtk_list_box_new());
  gtk_list_box_append(GTK_LIST_BOX(list),
                      GTK_WIDGET(CategoryRow::create(SettingsCategory::Search)));
  // GtkListBox wraps a child that is no row in a plain GtkListBoxRow, so what category_rows has to
  // step over is a row of another type, not a bare label.
  gtk_list_box_append(GTK_LIST_BOX(list), gtk_label_new("not a category"));
  gtk_list_box_append(GTK_LIST_BOX(list),
                      GTK_WIDGET(CategoryRow::create(SettingsCategory::General)));
  std::vector<SettingsCategory> found;
  // The function takes the first sibling and not the list, which is why a list without children
  // comes down to the null case checked below.
  for (TwCategoryRow* row : category_rows(gtk_widget_get_first_child(list)))
    found.push_back(CategoryRow::category(row));
  EXPECT_EQ(found,
            (std::vector<SettingsCategory>{SettingsCategory::Search, SettingsCategory::General}));
  EXPECT_TRUE(category_rows(nullptr).empty());
  g_object_unref(list);
}

// Offers two ways into Settings. open_page calls the window directly and does not present it,
// which is enough for checks driven by signals; open_by_key shows the window and uses real keys,
// which pointer and keyboard helpers depend on. The static helpers find their widgets through the
// page, so they need no state of the fixture.
class SettingsNavigationTest : public WindowFixture {
 protected:
  // The window is not presented on return. A test that needs focus or drawn frames presents it
  // afterwards.
  TwSettingsPage* open_page() {
    fs::create_directories(folder_ / "start");
    window_ = build().new_window(app_, uri_of(folder_ / "start"));
    TwSettingsPage* page = settings_page_of(BrowserWindow::of(window_));
    BrowserWindow::of(window_).show_settings();
    return page;
  }
  // As a person opens it: the window shown with the keyboard and Settings opened with its key.
  TwSettingsPage* open_by_key(const std::function<void(Preferences&)>& prefs = {}) {
    fs::create_directories(folder_ / "start");
    window_ = build(prefs).new_window(app_, uri_of(folder_ / "start"));
    // Returns null when the window could not be shown, so callers assert on the page before they
    // use it.
    if (!testing::show_with_keyboard(GTK_WINDOW(window_))) {
      ADD_FAILURE() << "the window was not shown with the keyboard";
      return nullptr;
    }
    return testing::open_settings_by_key(BrowserWindow::of(window_));
  }
  // Also runs after a failed ASSERT, when there may be no window yet.
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  // Reached from the first category row, so the page must already have its rows: front() on an
  // empty list is undefined.
  static GtkListBox* category_list(TwSettingsPage* page) {
    return GTK_LIST_BOX(
        gtk_widget_get_parent(GTK_WIDGET(SettingsNavigation::category_rows(page).front())));
  }
  // Empty when no row is marked, which is a state of its own: during a search the list marks
  // nothing.
  static std::optional<SettingsCategory> selected_category(TwSettingsPage* page) {
    GtkListBoxRow* row = gtk_list_box_get_selected_row(category_list(page));
    if (row == nullptr) return std::nullopt;
    return CategoryRow::category(TW_CATEGORY_ROW(row));
  }
  // Relies on the shown scroller being a direct child of the stack. A widget wrapped around the
  // scrollers would make this cast fail.
  static GtkStack* stack(TwSettingsPage* page) {
    GtkScrolledWindow* scroller = SettingsNavigation::shown_scroller(page);
    return GTK_STACK(gtk_widget_get_parent(GTK_WIDGET(scroller)));
  }
  // Several tests read the page right after this call without running the main loop, so the search
  // has to answer the change of the text itself and not a delayed signal.
  static void search(TwSettingsPage* page, const char* text) {
    gtk_editable_set_text(GTK_EDITABLE(SettingsPage::search_entry(page)), text);
  }
  TwBrowserWindow* window_ = nullptr;
};

// Opening Settings with the command bar's button gives the keyboard to the
// selected category, so Up and Down move through the categories at once.
TEST_F(SettingsNavigationTest, OpeningSettingsGivesTheKeyboardToTheCategories) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(folder_ / "start");
  std::ofstream(folder_ / "start" / "a.txt") << "a";
  window_ = build().new_window(app_, uri_of(folder_ / "start"));
  BrowserWindow& w = BrowserWindow::of(window_);
  gtk_window_set_default_size(GTK_WINDOW(window_), 1300, 800);
  gtk_window_present(GTK_WINDOW(window_));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }, 5000));
  // xdotool's keys reach the window that has the X focus, so this must come before the first key.
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  FolderPane::of(w.parts().folder_pane).focus_items();
  GtkWidget* button = GTK_WIDGET(CommandBar::settings_button(w.parts().command_bar));
  // A widget that is unmapped or insensitive cannot take the focus, and the grab that follows
  // would fail.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(button) && gtk_widget_get_sensitive(button); }, 5000));
  // The button pressed from the keyboard.
  ASSERT_TRUE(gtk_widget_grab_focus(button));
  ASSERT_TRUE(testing::xdotool("key space"));
  TwSettingsPage* page = nullptr;
  // The page pointer is read afresh at every try, because it can still be null until the key press
  // has been handled.
  ASSERT_TRUE(testing::wait_for([&] {
    page = w.parts().settings_page;
    return page != nullptr && gtk_widget_get_mapped(GTK_WIDGET(page));
  }, 5000));
  // The focus rests on a row and not on the list, so ancestry is tested. gtk_widget_is_ancestor is
  // false for the widget itself: focus on the bare list would not count.
  const auto focus_in_categories = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
    return focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(category_list(page)));
  };
  EXPECT_TRUE(testing::wait_for(focus_in_categories, 3000)) << "the keyboard stayed where it was";
  // Taken before the key is sent, since Down is judged by the selection differing from this value.
  const auto before = selected_category(page);
  ASSERT_TRUE(testing::xdotool("key Down"));
  EXPECT_TRUE(testing::wait_for([&] { return selected_category(page) != before; }, 3000)) << "Down moved nothing";
}

// The list holds the nine categories in order, each with a stack page named by its id, and the
// page opens at General; opening Settings again builds nothing more.
TEST_F(SettingsNavigationTest, TheNineCategoriesAndFourSubPagesAreBuiltOnceInOrder) {
  TwSettingsPage* page = open_by_key();
  ASSERT_NE(page, nullptr);
  // The rows must follow the order of kSettingsCategoryIds. Other tests here pick a row by using
  // the category's enum value as its index, which works only while the two orders agree.
  std::vector<SettingsCategory> listed;
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page))
    listed.push_back(CategoryRow::category(row));
  std::vector<SettingsCategory> declared;
  for (const auto& [category, id] : kSettingsCategoryIds) declared.push_back(category);
  EXPECT_EQ(listed, declared);
  EXPECT_EQ(SettingsNavigation::shown(page), "general");
  EXPECT_EQ(selected_category(page), SettingsCategory::General);
  GtkStack* pages = stack(page);
  for (const auto& [category, id] : kSettingsCategoryIds) {
    // GTK wants a terminated C string, so the id goes through a std::string that lives until the
    // call is over.
    GtkWidget* child = gtk_stack_get_child_by_name(pages, std::string(id).c_str());
    ASSERT_NE(child, nullptr) << id;
    // The section lies somewhere inside its stack page, not directly as the page, hence the
    // ancestry test. A search moves sections away, so this holds for a page that is not searching.
    GtkWidget* section = GTK_WIDGET(SettingsNavigation::section_of(page, category));
    EXPECT_TRUE(gtk_widget_is_ancestor(section, child)) << id;
  }
  for (const SettingsSubpageEntry& entry : kSettingsSubpages)
    EXPECT_NE(gtk_stack_get_child_by_name(pages, std::string(entry.id).c_str()), nullptr)
        << entry.id;
  EXPECT_NE(gtk_stack_get_child_by_name(pages, "no-matches"), nullptr);
  EXPECT_NE(gtk_stack_get_child_by_name(pages, "search-results"), nullptr);
  // Counted before Settings is closed, opened again and told to build once more. The same number
  // afterwards shows that neither path adds a second set of pages.
  const guint children = g_list_model_get_n_items(G_LIST_MODEL(gtk_stack_get_pages(pages)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(SettingsPage::back_button(page))));
  ASSERT_TRUE(wait_until([&] { return !BrowserWindow::of(window_).settings_shown(); }, 5000));
  // The same pointer has to come back: leaving Settings hides the page and does not replace it.
  ASSERT_EQ(testing::open_settings_by_key(BrowserWindow::of(window_)), page);
  SettingsPage::build_pages(page);
  // build_pages was also called directly just before, so a repeated call on a built page must do
  // nothing.
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(gtk_stack_get_pages(pages))), children);
  EXPECT_EQ(SettingsNavigation::category_rows(page).size(), kSettingsCategoryIds.size());
}

// A sub-page marks its owner in the list, its back arrow and Escape return there, and picking
// the owner's row keeps the sub-page.
TEST_F(SettingsNavigationTest, ASubPageBelongsToItsCategory) {
  TwSettingsPage* page = open_by_key();
  ASSERT_NE(page, nullptr);
  // The loop runs over the table of sub-pages, so a new entry is tested without a change here.
  // Each round starts by showing its own sub-page and does not depend on where the last one ended.
  for (const SettingsSubpageEntry& entry : kSettingsSubpages) {
    SCOPED_TRACE(std::string(entry.id));
    SettingsNavigation::show(page, SettingsTarget{entry.subpage});
    EXPECT_EQ(SettingsNavigation::shown(page), entry.id);
    // The enum value of the owner is also the index of its row, which the press below uses.
    EXPECT_EQ(selected_category(page), entry.owner);
    // The owner's row clicked keeps the sub-page.
    ASSERT_TRUE(testing::press(GTK_WIDGET(SettingsNavigation::category_rows(page)[static_cast<std::size_t>(entry.owner)])));
    // The condition is never true, so this simply runs the main loop for 200 ms. That nothing
    // happens cannot be waited for; a wrong move to the owner's page needs this time to show up.
    testing::wait_for([] { return false; }, 200);
    EXPECT_EQ(SettingsNavigation::shown(page), entry.id);
    // The arrow belongs to the sub-page's own section, so it is looked up anew for each entry.
    GtkButton* arrow =
        SettingsSection::back(SettingsNavigation::subpage_section(page, entry.subpage));
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(testing::press_in_sight(GTK_WIDGET(arrow)));
    EXPECT_TRUE(wait_until([&] { return SettingsNavigation::shown(page) == settings_category_id(entry.owner); }, 5000));
    // The target has to move along with the shown page, from the sub-page to the category.
    EXPECT_EQ(SettingsPage::target(page), SettingsTarget{entry.owner});
    // Shown a second time because the arrow has already left the sub-page, and the step back is
    // now tried without the arrow.
    SettingsNavigation::show(page, SettingsTarget{entry.subpage});
    // False means the step was taken inside Settings, from the sub-page to its owner.
    EXPECT_FALSE(SettingsNavigation::back(page));
    EXPECT_EQ(SettingsNavigation::shown(page), settings_category_id(entry.owner));
  }
  // The page now shows a category, which has nothing above it within Settings, and the answer is
  // true instead.
  EXPECT_TRUE(SettingsNavigation::back(page));
}

// Picking a row moves to its category; during a search no row is marked, and picking one ends
// the search on that category's own page.
TEST_F(SettingsNavigationTest, PickingACategoryShowsItAndEndsASearch) {
  TwSettingsPage* page = open_page();
  // These pointers are used again after the search below, so a search may not rebuild the rows.
  auto rows = SettingsNavigation::category_rows(page);
  // The row is selected and not clicked: the page moves because the list's selection changed. The
  // index is the category's enum value.
  gtk_list_box_select_row(
      category_list(page),
      GTK_LIST_BOX_ROW(rows[static_cast<std::size_t>(SettingsCategory::Archives)]));
  EXPECT_EQ(SettingsNavigation::shown(page), "archives");
  search(page, "watch");
  EXPECT_EQ(selected_category(page), std::nullopt);
  // The search takes the mark off the list but not the target, which still names the category that
  // was open before.
  EXPECT_EQ(SettingsPage::target(page), SettingsTarget{SettingsCategory::Archives});
  // A GtkListBox reports a selection only when it changes. With no row marked during a search, a
  // pick is always a change, even of the category that was open before.
  gtk_list_box_select_row(
      category_list(page),
      GTK_LIST_BOX_ROW(rows[static_cast<std::size_t>(SettingsCategory::About)]));
  // Picking has to empty the field as well, or the text would stay beside a page that no longer
  // shows its results.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(SettingsPage::search_entry(page))), "");
  EXPECT_EQ(SettingsNavigation::shown(page), "about");
  EXPECT_EQ(selected_category(page), SettingsCategory::About);
  // White space alone is no search.
  search(page, "   ");
  // The text is blank after trimming, so neither the shown page nor the marked row may move.
  EXPECT_EQ(SettingsNavigation::shown(page), "about");
  EXPECT_EQ(selected_category(page), SettingsCategory::About);
}

// Tab from the list goes to "Back to files", Shift+Tab to the search field; Control+Tab is the
// window's.
TEST_F(SettingsNavigationTest, TheListsTabKeysLeaveForTheButtonOrTheField) {
  TwSettingsPage* page = open_page();
  gtk_window_present(GTK_WINDOW(window_));
  // The handler is not reachable by name, so it is found as the first key controller on the list.
  // A second key controller added to the list could be picked up here instead.
  GtkEventController* keys = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(category_list(page)));
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && keys == nullptr; ++i) {
    auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
    if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) keys = controller;
    // g_list_model_get_item hands out a reference, which is given back at once. The pointer kept
    // in keys stays valid because the list widget holds its controllers.
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_NE(keys, nullptr);
  // In the capture phase the list sees Tab before the focused row and before GTK's own moving of
  // the focus. In the bubble phase the key could be used up before it got here.
  EXPECT_EQ(gtk_event_controller_get_propagation_phase(keys), GTK_PHASE_CAPTURE);
  const struct {
    const char* name;
    guint key;
    guint modifiers;
    // Whether the handler claims the key. False lets it travel on, which is how Control+Tab gets
    // to the window.
    bool handled;
    GtkWidget* focus;  // null: left as it is
  } cases[] = {
      {"Tab", GDK_KEY_Tab, 0, true, GTK_WIDGET(SettingsPage::back_button(page))},
      {"Shift+Tab", GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, true,
       GTK_WIDGET(SettingsPage::search_entry(page))},
      {"Control+Tab", GDK_KEY_Tab, GDK_CONTROL_MASK, false, nullptr},
      {"a letter", GDK_KEY_a, 0, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case has moved the focus away, so every case starts again from the first row.
    gtk_widget_grab_focus(GTK_WIDGET(SettingsNavigation::category_rows(page).front()));
    gboolean handled = FALSE;
    // Calls the handler without a real key press. The keycode is 0, so the handler has to go by
    // the key value and the modifiers; its answer comes back through the last argument.
    g_signal_emit_by_name(keys, "key-pressed", c.key, 0u, GdkModifierType(c.modifiers), &handled);
    EXPECT_EQ(bool(handled), c.handled);
    if (c.focus == nullptr) continue;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
    // The focus may sit inside the wanted widget: a search entry passes it on to the text widget
    // it contains.
    EXPECT_TRUE(focus == c.focus || (focus != nullptr && gtk_widget_is_ancestor(focus, c.focus)));
  }
}

// A search gathers the categories with matches onto one results page with a count, shows that
// nothing matches, and on an empty field puts every section back on its own page.
TEST_F(SettingsNavigationTest, ASearchGathersTheMatchesOfEveryCategory) {
  // The window is not presented in this test, and every step reads the results straight after the
  // text is set, with no main loop in between.
  TwSettingsPage* page = open_page();
  GtkStack* pages = stack(page);
  // The stack page named by the category's id. It stays in the stack while its section is away, so
  // it tells a section at home from one among the results.
  auto own_page = [&](SettingsCategory category) {
    return gtk_stack_get_child_by_name(pages, std::string(settings_category_id(category)).c_str());
  };
  GtkWidget* searched_section =
      GTK_WIDGET(SettingsNavigation::section_of(page, SettingsCategory::Search));
  GtkWidget* general = GTK_WIDGET(SettingsNavigation::section_of(page, SettingsCategory::General));
  const struct {
    // The order matters: a search with matches goes over to one without, and after each of the two
    // blank texts the sections must be home again, the second time from a new search.
    const char* text;
    const char* shown;
    bool in_results;
  } steps[] = {
      {"inotify", "search-results", true},
      {"no such words", "no-matches", true},
      {"", "general", false},
      {"watch folders", "search-results", true},
      {"  ", "general", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    search(page, step.text);
    EXPECT_EQ(SettingsNavigation::shown(page), step.shown);
    // A search with no match still moves the section off its own page, so this follows in_results
    // and not the number of matches.
    EXPECT_EQ(gtk_widget_is_ancestor(searched_section, own_page(SettingsCategory::Search)),
              !step.in_results);
    EXPECT_EQ(gtk_widget_has_css_class(searched_section, "in-results"), step.in_results);
    const std::size_t searched = SettingsSearch::category_matches(page, SettingsCategory::Search);
    GtkLabel* count = nullptr;
    // This is the box of results only while searching; at home the section's parent is something
    // else. The count is therefore looked up inside the branch below, as the first child of that
    // box's parent.
    GtkWidget* results = gtk_widget_get_parent(searched_section);
    if (step.in_results) {
      count = GTK_LABEL(gtk_widget_get_first_child(gtk_widget_get_parent(results)));
      // The count on the page is for all categories, yet it is compared with the matches of this
      // one alone. That works because these texts match nothing elsewhere, which the check on
      // General supports.
      EXPECT_STREQ(gtk_label_get_text(count), search_count_text(searched).c_str());
      EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(count)));
      // With "no such words" the number is 0 and the section is hidden, although it still sits
      // among the results.
      EXPECT_EQ(bool(gtk_widget_get_visible(searched_section)), searched > 0);
      EXPECT_EQ(SettingsSearch::category_matches(page, SettingsCategory::General), 0u);
      EXPECT_FALSE(gtk_widget_get_visible(general));
    } else {
      // General was hidden by the search for want of a match, so ending the search has to show it
      // again as well as move it home.
      EXPECT_TRUE(gtk_widget_get_visible(general));
      EXPECT_TRUE(gtk_widget_is_ancestor(general, own_page(SettingsCategory::General)));
    }
  }
}

// On a drawn page a search gives its counts at once and shows its matches from the top down, a
// share a frame; it ends showing just what the counts say, and Enter does not wait for it.
TEST_F(SettingsNavigationTest, ADrawnPageShowsASearchFromTheTopOverFrames) {
  TwSettingsPage* page = open_page();
  gtk_window_present(GTK_WINDOW(window_));
  // The page must be mapped before the search starts: on a page that is drawn the work is spread
  // over frames, while the tests that never present the window find it done at once.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(page)); }, 5000));
  // The rows and cards drawn inside a section.
  std::function<std::size_t(GtkWidget*)> drawn = [&](GtkWidget* widget) -> std::size_t {
    // Stops at a hidden widget, so rows inside a hidden group do not count. It asks for the
    // widget's own flag, so a row scrolled out of sight still counts.
    if (!gtk_widget_get_visible(widget)) return 0;
    // A row or card counts as one and is not searched further. Whatever is left showing must carry
    // the match class, so a row the search forgot to hide fails here by name.
    if (TW_IS_SETTING_ROW(widget) || TW_IS_STATUS_CARD(widget)) {
      EXPECT_TRUE(gtk_widget_has_css_class(widget, "search-match")) << gtk_widget_get_name(widget);
      return 1;
    }
    std::size_t n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      n += drawn(c);
    return n;
  };
  // One letter matches so much that the work does not fit into the first share. With a rarer word
  // the search could be settled already, and the check for that below would fail.
  search(page, "s");
  // Added up before a frame has passed, so it shows that the counts do not wait for the rows.
  std::size_t total = 0;
  for (const auto& [category, id] : kSettingsCategoryIds) total += SettingsSearch::category_matches(page, category);
  GtkWidget* general = GTK_WIDGET(SettingsNavigation::section_of(page, SettingsCategory::General));
  GtkWidget* about = GTK_WIDGET(SettingsNavigation::section_of(page, SettingsCategory::About));
  // Guards the check further down: without a match in About, that section would be out of sight
  // for another reason than not having had its turn.
  ASSERT_GT(SettingsSearch::category_matches(page, SettingsCategory::About), 0u);
  // General is the first to be shown, so it is already in the box of results and leads to it.
  GtkWidget* results = gtk_widget_get_parent(general);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_widget_get_first_child(gtk_widget_get_parent(results)))),
               search_count_text(total).c_str());
  EXPECT_EQ(SettingsNavigation::shown(page), "search-results");
  EXPECT_TRUE(gtk_widget_get_visible(general));
  // No main loop has run since the text was set, so just the first share can be done.
  EXPECT_FALSE(SettingsSearch::settled(page));
  // A section still waiting may be on its own page or already in the box but hidden; both are
  // accepted.
  EXPECT_FALSE(gtk_widget_get_parent(about) == results && gtk_widget_get_visible(about));
  ASSERT_TRUE(wait_until([&] { return SettingsSearch::settled(page); }, 5000));
  for (const auto& [category, id] : kSettingsCategoryIds) {
    SCOPED_TRACE(id);
    GtkWidget* section = GTK_WIDGET(SettingsNavigation::section_of(page, category));
    const std::size_t count = SettingsSearch::category_matches(page, category);
    // Once settled, every section is in the box, including those without a match, which are hidden
    // there.
    EXPECT_EQ(gtk_widget_get_parent(section), results);
    EXPECT_EQ(bool(gtk_widget_get_visible(section)), count > 0);
    // The number worked out beforehand and the rows really showing must agree: a count of 3 needs
    // three visible rows or cards in the body.
    EXPECT_EQ(drawn(GTK_WIDGET(SettingsSection::body(TW_SETTINGS_SECTION(section)))), count);
  }
  search(page, "inotify");
  // Called right after the text changes, without waiting for the shares. The jump has to bring the
  // search to its end itself, as the last check of this test confirms.
  ASSERT_TRUE(SettingsSearch::jump_to_first_match(page));
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  GtkWidget* first = SettingsSection::first_match(SettingsNavigation::section_of(page, SettingsCategory::Search));
  // Checked before the title is read, as the section may have no match to give.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SettingRow::title(TW_SETTING_ROW(first)), "Watch folders for changes");
  EXPECT_TRUE(focus != nullptr && gtk_widget_is_ancestor(focus, first));
  EXPECT_TRUE(SettingsSearch::settled(page));
}

// Enter focuses the first match's control and marks its row, keeping the results; with no
// match nothing moves.
TEST_F(SettingsNavigationTest, EnterJumpsToTheFirstMatch) {
  TwSettingsPage* page = open_page();
  gtk_window_present(GTK_WINDOW(window_));
  search(page, "inotify");
  // The rows read below, as the search shows them once every page has its share.
  SettingsSearch::settle(page);
  // The row is remembered from here on: the later checks look at this same widget after further
  // searches, so a search must not replace its rows.
  GtkWidget* first =
      SettingsSection::first_match(SettingsNavigation::section_of(page, SettingsCategory::Search));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(TW_IS_SETTING_ROW(first));
  EXPECT_EQ(SettingRow::title(TW_SETTING_ROW(first)), "Watch folders for changes");
  // The signal GtkSearchEntry gives for Enter, emitted directly so that no key event is needed.
  g_signal_emit_by_name(SettingsPage::search_entry(page), "activate");
  EXPECT_TRUE(gtk_widget_has_css_class(first, "jump-target"));
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  ASSERT_NE(focus, nullptr);
  // The focus must land in the control and not merely on the row, so that the setting can be
  // changed from the keyboard at once.
  EXPECT_TRUE(
      gtk_widget_is_ancestor(focus, GTK_WIDGET(SettingRow::control_slot(TW_SETTING_ROW(first)))));
  EXPECT_EQ(SettingsNavigation::shown(page), "search-results");
  // The jump moves the target to the category of the match. A search alone leaves it at the
  // category that was open before.
  EXPECT_EQ(SettingsPage::target(page), SettingsTarget{SettingsCategory::Search});
  // The next pass clears the mark.
  search(page, "inotify folders");
  // The mark goes with the new search, even if the same row should match again.
  EXPECT_FALSE(gtk_widget_has_css_class(first, "jump-target"));
  search(page, "no such words");
  // Both without a match and without a search the answer is false, which tells the caller that
  // nothing was focused.
  EXPECT_FALSE(SettingsSearch::jump_to_first_match(page));
  search(page, "");
  EXPECT_FALSE(SettingsSearch::jump_to_first_match(page));
}

// A change of the text while the focus is elsewhere brings the focus back to the field with
// the cursor at the end and nothing selected.
TEST_F(SettingsNavigationTest, TypingElsewhereOnThePageContinuesInTheField) {
  TwSettingsPage* page = open_page();
  gtk_window_present(GTK_WINDOW(window_));
  GtkSearchEntry* field = SettingsPage::search_entry(page);
  // The focus starts outside the field, as when someone types while on the category list.
  gtk_widget_grab_focus(GTK_WIDGET(SettingsNavigation::category_rows(page).front()));
  search(page, "watch");
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  ASSERT_NE(focus, nullptr);
  // The focus is on the text widget inside the entry, hence ancestry and not equality.
  EXPECT_TRUE(gtk_widget_is_ancestor(focus, GTK_WIDGET(field)));
  int start = 0, end = 0;
  // Giving an entry the focus normally selects its text, and the next letter typed would then
  // replace the word instead of adding to it.
  EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end));
  // Behind the last letter of "watch", which has five.
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(field)), 5);
}

// Pure Windows mode through real settings transactions: on sets every covered setting and keeps
// the earlier values, a covered change counts as Custom (by value, not by history), a second
// turning on keeps the first snapshot, and off puts the earlier values back.
TEST_F(SettingsNavigationTest, PureWindowsModeTurnsOnCountsChangesAndTurnsBack) {
  fs::create_directories(folder_ / "start");
  // The three values are the opposite of what the mode sets, so turning it on has to change each
  // of them and turning it off has to bring each back.
  TwSettingsPage* page = open_by_key([](Preferences& p) {
    p.offer_split_view = true;
    p.home_quick_access = false;
    p.double_click_duplicates_tab = true;
  });
  ASSERT_NE(page, nullptr);
  // The mode's row is found by position, as the first row of the first group in General. The title
  // is checked below, so a row put in front of it fails there and not later on.
  TwSettingsGroup* group = nullptr;
  GtkWidget* body = GTK_WIDGET(
      SettingsSection::body(SettingsNavigation::section_of(page, SettingsCategory::General)));
  for (GtkWidget* c = gtk_widget_get_first_child(body); c != nullptr && group == nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (TW_IS_SETTINGS_GROUP(c)) group = TW_SETTINGS_GROUP(c);
  ASSERT_NE(group, nullptr);
  TwSettingRow* row = SettingsGroup::rows(group).front();
  ASSERT_EQ(SettingRow::title(row), "Pure Windows mode");
  // The slot holds the Custom label first and the switch behind it.
  GtkWidget* custom = gtk_widget_get_first_child(GTK_WIDGET(SettingRow::control_slot(row)));
  GtkSwitch* control = GTK_SWITCH(gtk_widget_get_next_sibling(custom));
  // Shown while the mode is off and also while it is on with nothing changed; the switch is what
  // tells those two apart.
  const std::string plain =
      "Uses Windows 11 File Explorer's behavior wherever Tidewell offers a choice.";
  // Checks the switch, the Custom label, the style class and the status line together. It is used
  // as a wait condition, so a moment when some of them have moved and others not does not pass.
  auto shows = [&](bool on, bool mixed, const std::string& status) {
    return bool(gtk_switch_get_active(control)) == on &&
           bool(gtk_widget_get_visible(custom)) == mixed &&
           gtk_widget_has_css_class(GTK_WIDGET(control), "mixed") == mixed &&
           SettingRow::optional_label(row) == status;
  };
  // Sends a patch with one field through the page, the way a row does, so the other settings are
  // not part of the change.
  auto change = [&](auto edit) {
    PreferencesPatch patch;
    edit(patch);
    SettingsPage::change_setting(page, std::move(patch));
  };
  EXPECT_TRUE(shows(false, false, plain));

  ASSERT_TRUE(testing::flip_in_sight(GTK_WIDGET(control)));
  // Waits for the file and not for the switch, since the values are then read from the file. The
  // saved earlier values are what marks the mode as on.
  ASSERT_TRUE(wait_until(
      [&] { return Settings::open_in(folder_).data.preferences.windows_mode_before.has_value(); },
      10000));
  Preferences on = Settings::open_in(folder_).data.preferences;
  EXPECT_FALSE(on.offer_split_view);
  EXPECT_TRUE(on.home_quick_access);
  EXPECT_FALSE(on.double_click_duplicates_tab);
  // The earlier values cover every option of the mode, also those it did not have to change.
  EXPECT_EQ(on.windows_mode_before->size(), kWindowsOptionCount);
  // Holds the value from before the mode, true, while the setting itself is now false.
  EXPECT_EQ(on.windows_mode_before->at("offerSplitView"), Json(true));
  EXPECT_TRUE(wait_until([&] { return shows(true, false, plain); }, 10000));

  // The mode had set this to false, so one setting now differs. The next change makes it two, and
  // putting each back lowers the number again: 1, 2, 1, 0.
  change([](PreferencesPatch& p) { p.double_click_duplicates_tab = true; });
  EXPECT_TRUE(wait_until(
      [&] { return shows(true, true, "Custom: 1 setting was changed since this was turned on."); },
      10000));
  // A second, different setting, and the wording changes to the plural with it.
  change([](PreferencesPatch& p) { p.offer_split_view = true; });
  EXPECT_TRUE(wait_until(
      [&] {
        return shows(true, true, "Custom: 2 settings were changed since this was turned on.");
      },
      10000));
  // Set back to the mode's value, so it stops counting although it was changed twice.
  change([](PreferencesPatch& p) { p.double_click_duplicates_tab = false; });
  EXPECT_TRUE(wait_until(
      [&] { return shows(true, true, "Custom: 1 setting was changed since this was turned on."); },
      10000));
  change([](PreferencesPatch& p) { p.offer_split_view = false; });
  // Four changes were made and none differs now, so the page shows the plain state again.
  EXPECT_TRUE(wait_until([&] { return shows(true, false, plain); }, 10000));

  // Another window's late turning on keeps the values from before the first.
  SettingsPage::set_windows_mode(page, true);
  // The mode was just turned on again while it was on. Had that taken new earlier values, they
  // would be the mode's own, and turning off at the end would leave split view off.
  change([](PreferencesPatch& p) { p.home_quick_access = false; });
  EXPECT_TRUE(wait_until(
      [&] { return shows(true, true, "Custom: 1 setting was changed since this was turned on."); },
      10000));
  // A single flip turns the mode off even though a setting differs from it; the switch itself
  // still stands at on.
  ASSERT_TRUE(testing::flip_in_sight(GTK_WIDGET(control)));
  ASSERT_TRUE(wait_until(
      [&] { return !Settings::open_in(folder_).data.preferences.windows_mode_before.has_value(); },
      10000));
  // All three are back at the values the test started with, though two of them were changed back
  // and forth while the mode was on.
  Preferences off = Settings::open_in(folder_).data.preferences;
  EXPECT_TRUE(off.offer_split_view);
  EXPECT_FALSE(off.home_quick_access);
  EXPECT_TRUE(off.double_click_duplicates_tab);
  EXPECT_TRUE(wait_until([&] { return shows(false, false, plain); }, 10000));
}

// Looks through the groups directly under the section's body for an exact title and gives null if
// there is none. Visibility plays no part, so rows hidden by a search or by another setting are
// found as well.
TwSettingRow* row_titled(TwSettingsSection* section, const std::string& title) {
  GtkWidget* body = GTK_WIDGET(SettingsSection::body(section));
  for (GtkWidget* c = gtk_widget_get_first_child(body); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (!TW_IS_SETTINGS_GROUP(c)) continue;
    for (TwSettingRow* row : SettingsGroup::rows(TW_SETTINGS_GROUP(c)))
      if (SettingRow::title(row) == title) return row;
  }
  return nullptr;
}

// The last child, because a slot can hold something in front of the control, as the Custom label
// stands before the mode's switch. The row must not be null.
GtkWidget* control_of(TwSettingRow* row) {
  return gtk_widget_get_last_child(GTK_WIDGET(SettingRow::control_slot(row)));
}

// A fresh settings file shows each General switch at its default; the split-view rows follow
// "Offer split view" at once, also in a shown search, without changing their own settings.
TEST_F(SettingsNavigationTest, TheGeneralRowsShowTheirDefaultsAndTheSplitRowsFollowTheirSwitch) {
  TwSettingsPage* page = open_by_key();
  ASSERT_NE(page, nullptr);
  TwSettingsSection* general = SettingsNavigation::section_of(page, SettingsCategory::General);
  // Titles have to match the page letter for letter: a reworded row is not found and fails under
  // its own name.
  const std::pair<const char*, bool> defaults[] = {
      {"Double-click a tab to duplicate it", true},
      {"Middle-click the new tab button to duplicate the current tab", false},
      {"Offer split view", true},
      {"Open new windows in split view", false},
      {"Tab key switches between split panes", false},
      {"Named tab sessions", true},
      {"Keep Properties windows a fixed size (like Windows)", false},
      {"Folders from other apps open in a new window", false},
      {"Return to the previous folder when disconnecting a mount", false},
      {"Show the full path", false},
      {"Show the address bar's history button", true},
      {"Type addresses instead of breadcrumbs in new windows", false},
      {"Display the full path in the title bar", false},
      {"Open Quick access on Home", false},
      {"Reopen my tabs when Tidewell starts", false},
      {"Ask to make Tidewell the default file explorer", true},
  };
  for (const auto& [title, on] : defaults) {
    SCOPED_TRACE(title);
    TwSettingRow* row = row_titled(general, title);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(GTK_IS_SWITCH(control_of(row)));
    EXPECT_EQ(bool(gtk_switch_get_active(GTK_SWITCH(control_of(row)))), on);
  }
  TwSettingRow* begin = row_titled(general, "Open new windows in split view");
  TwSettingRow* tab_key = row_titled(general, "Tab key switches between split panes");
  GtkSwitch* offer = GTK_SWITCH(control_of(row_titled(general, "Offer split view")));
  GtkSwitch* begin_switch = GTK_SWITCH(control_of(begin));
  // Turned on before its row is hidden, so the test can tell that hiding leaves the stored value
  // at true and does not reset it.
  ASSERT_TRUE(testing::flip_in_sight(GTK_WIDGET(begin_switch)));
  ASSERT_TRUE(wait_until(
      [&] { return Settings::open_in(folder_).data.preferences.begin_in_split_view; }, 10000));

  GtkWidget* field = GTK_WIDGET(SettingsPage::search_entry(page));
  ASSERT_TRUE(testing::type_into(field, "split"));
  // The number of matches is there at once, but which rows are showing is certain only when the
  // search has settled.
  ASSERT_TRUE(wait_until([&] { return SettingsSearch::settled(page); }, 5000));
  const std::size_t with_rows = SettingsSearch::category_matches(page, SettingsCategory::General);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(begin)));
  ASSERT_TRUE(testing::flip_in_sight(GTK_WIDGET(offer)));
  // Both dependent rows follow one switch, so after waiting for the first the second is read
  // without a wait.
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(begin)); }, 10000));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tab_key)));
  // The two hidden rows leave the count too: if five rows matched before, three are left.
  EXPECT_EQ(SettingsSearch::category_matches(page, SettingsCategory::General), with_rows - 2);
  ASSERT_TRUE(testing::type_into(field, ""));
  ASSERT_TRUE(wait_until([&] { return SettingsNavigation::shown(page) == "general"; }, 5000));
  // Ending a search shows rows again that it had hidden. These two are hidden by the setting and
  // must stay so.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(begin)));
  EXPECT_TRUE(Settings::open_in(folder_).data.preferences.begin_in_split_view);
  ASSERT_TRUE(testing::flip_in_sight(GTK_WIDGET(offer)));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(begin)); }, 10000));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(tab_key)));
  // The row comes back with its switch still on, as it was left before split view was taken away.
  EXPECT_TRUE(gtk_switch_get_active(begin_switch));
}

// "Open windows…" lists the program's windows each time it opens, so one closed in between is
// gone, then New window and Quit.
TEST_F(SettingsNavigationTest, TheOpenWindowsMenuListsTheWindowsOpenAtEachOpening) {
  TwSettingsPage* page = open_page();
  gtk_window_present(GTK_WINDOW(window_));
  TwSettingRow* row = row_titled(SettingsNavigation::section_of(page, SettingsCategory::General), "Open windows");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(GTK_IS_MENU_BUTTON(control_of(row)));
  GtkMenuButton* button = GTK_MENU_BUTTON(control_of(row));
  // Made from the same context as the first window, so both belong to one program and should be in
  // its menu.
  TwBrowserWindow* second = AppContext::of(state_->context()).new_window(app_, uri_of(folder_ / "start"));
  // Opens the menu, copies the labels and closes it, so each call sees a list made for that
  // opening. Window entries carry titles that vary and are told by their action instead. Items
  // without a label are left out, and a missing popover gives an empty list, which fails the
  // comparison.
  auto opened = [&] {
    gtk_menu_button_popup(button);
    GtkPopover* popover = gtk_menu_button_get_popover(button);
    std::vector<std::string> labels;
    if (popover != nullptr && TW_IS_MENU_POPOVER(popover))
      for (const MenuItem& item : MenuPopover::of(TW_MENU_POPOVER(popover)).items())
        if (!item.label.empty()) labels.push_back(item.action == "app.focus-window" ? "window" : item.label);
    gtk_menu_button_popdown(button);
    return labels;
  };
  EXPECT_EQ(opened(), (std::vector<std::string>{"window", "window", "New window", "Quit Tidewell"}));
  // Closed between two openings of the menu; the first window is left for TearDown.
  gtk_window_destroy(GTK_WINDOW(second));
  EXPECT_EQ(opened(), (std::vector<std::string>{"window", "New window", "Quit Tidewell"}));
}

// "New tabs open" writes its value, and a change made elsewhere moves it without writing back.
TEST_F(SettingsNavigationTest, TheNewTabsChoiceWritesAndFollowsItsSetting) {
  TwSettingsPage* page = open_page();
  TwSettingRow* row =
      row_titled(SettingsNavigation::section_of(page, SettingsCategory::General), "New tabs open");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(GTK_IS_MENU_BUTTON(control_of(row)));
  auto* choices = TW_CHOICE_LIST(gtk_menu_button_get_popover(GTK_MENU_BUTTON(control_of(row))));
  EXPECT_EQ(ChoiceList::selected(choices), 0u);
  ASSERT_TRUE(ChoiceList::choose_text(choices, "At the end of the tab bar"));
  // The choice must be saved before the counter below is connected, so that the count starts from
  // a settled state.
  ASSERT_TRUE(wait_until(
      [&] { return Settings::open_in(folder_).data.preferences.open_tabs_at_end; }, 10000));
  int writes = 0;
  // Connected swapped, so the handler gets the counter as its first argument. It counts how often
  // the shown choice moves from here on.
  const gulong counted = g_signal_connect_swapped(choices, "notify::selected",
                                                  G_CALLBACK(+[](int* n) { ++*n; }), &writes);
  // Goes through the context and not through the page's control, as a change from another window
  // would.
  AppContext::of(BrowserWindow::of(window_).context())
      .queue_settings_transaction(
          [](Settings& s) -> SettingsResult {
            PreferencesPatch patch;
            patch.open_tabs_at_end = false;
            // An error is handed on so that the transaction reports it; the empty result below
            // stands for success.
            if (auto applied = Settings::apply_patch(s, patch); !applied)
              return std::unexpected(applied.error());
            return {};
          },
          window_);
  ASSERT_TRUE(wait_until([&] { return ChoiceList::selected(choices) == 0u; }, 10000));
  // One move, from the end of the bar back to the first choice. A choice that wrote itself back
  // could move it again.
  EXPECT_EQ(writes, 1);
  // The page moved with the saved file.
  EXPECT_TRUE(wait_until([&] { return !Settings::open_in(folder_).data.preferences.open_tabs_at_end; }, 10000));
  // The counter lives on this test's stack while the list lives until the window is destroyed in
  // TearDown, so the handler has to go first.
  g_signal_handler_disconnect(choices, counted);
}

// A fresh settings file shows the Files & folders defaults, the inverted rows write the opposite
// of their switch, and the drop-downs show their first entries.
TEST_F(SettingsNavigationTest,
       TheFilesAndFoldersRowsShowTheirDefaultsAndInvertedRowsWriteTheOpposite) {
  TwSettingsPage* page = open_by_key();
  ASSERT_NE(page, nullptr);
  TwSettingsSection* files =
      SettingsNavigation::section_of(page, SettingsCategory::FilesAndFolders);
  // The values are those the switches show, not those stored. For an inverted row they differ:
  // "Hide extensions for known file types" is on while show_extensions is false.
  const std::pair<const char*, bool> defaults[] = {
      {"Remember each folder's view settings", true},
      {"Show hidden files, folders, and drives", false},
      {"Hide extensions for known file types", true},
      {"Mark items you can't change with a lock", true},
      {"Sort folder shortcuts with folders", false},
      {"Relative dates (Today, Yesterday)", false},
      {"Show the number of items in folders", false},
      {"Expandable folders in Details", false},
      {"Item check boxes", false},
      {"Show check boxes only while Ctrl is held", true},
      {"Details pane options menu", true},
      {"Show Git status and branch in repositories", true},
      {"Press Space to quick-preview files", true},
      {"Show previews", true},
      {"Show thumbnails in network folders", true},
      {"Skip very large files", true},
      {"Pictures", true},
      {"Videos", true},
      {"Documents and other files", true},
      {"When replacing a file, move the old one to the Recycle Bin", true},
      {"Restore over the original (Windows)", false},
      {"Allow Linux file name characters when renaming", false},
      {"Add “ - Shortcut” to new shortcuts", true},
      {"Delete files on removable drives permanently (like Windows)", false},
      {"Paste pictures as new files", true},
      {"Also copy paths as text", true},
      {"Offer Bulk Rename for multiple selected items", true},
      {"Colour tags", false},
      {"File organizer rules", true},
      {"Show Analyze disk usage in menus", true},
  };
  for (const auto& [title, on] : defaults) {
    SCOPED_TRACE(title);
    TwSettingRow* row = row_titled(files, title);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(GTK_IS_SWITCH(control_of(row)));
    EXPECT_EQ(bool(gtk_switch_get_active(GTK_SWITCH(control_of(row)))), on);
  }
  // The drop-downs are read by the text on their button, of which the label has to be a part.
  for (const auto& [title, label] : {std::pair{"Verify copied files", "Off (default)"},
                                     std::pair{"Copy speed limit", "Unlimited (default)"}}) {
    SCOPED_TRACE(title);
    TwSettingRow* row = row_titled(files, title);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(label_texts(control_of(row)).find(label), std::string::npos)
        << label_texts(control_of(row));
  }
  // The defaults could be read from the page without showing it, but the flips below use the
  // pointer and need the category in front.
  ASSERT_TRUE(testing::pick_category(page, SettingsCategory::FilesAndFolders));
  // Goes from on to off, which has to store show_extensions as true. The relative dates row goes
  // from off to on and has to store absolute_dates as false.
  ASSERT_TRUE(testing::flip_in_sight(control_of(row_titled(files, "Hide extensions for known file types"))));
  ASSERT_TRUE(testing::flip_in_sight(control_of(row_titled(files, "Relative dates (Today, Yesterday)"))));
  auto* speeds = TW_CHOICE_LIST(gtk_menu_button_get_popover(
      GTK_MENU_BUTTON(control_of(row_titled(files, "Copy speed limit")))));
  ASSERT_TRUE(ChoiceList::choose_text(speeds, "50 MB/s"));
  EXPECT_TRUE(wait_until(
      [&] {
        // The file is read anew at every try, because the three changes are saved on their own and
        // may not all be there at first. "50 MB/s" is stored as the number 50.
        const Preferences p = Settings::open_in(folder_).data.preferences;
        return p.show_extensions && !p.absolute_dates && p.copy_speed_limit_mib == 50;
      },
      10000));
}

// Quick flips of several view switches each change their own flag of the stored record: none
// undoes another, and the columns stay.
TEST_F(SettingsNavigationTest, QuickViewSwitchFlipsNeverUndoOneAnother) {
  // The columns are part of the same stored record as the flags and differ from the usual ones, so
  // a write that replaced the whole record from defaults would show.
  TwSettingsPage* page = open_by_key([](Preferences& p) { p.view_options.details_columns = {"size", "name"}; });
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(testing::pick_category(page, SettingsCategory::FilesAndFolders));
  TwSettingsSection* files =
      SettingsNavigation::section_of(page, SettingsCategory::FilesAndFolders);
  GtkWidget* pictures = control_of(row_titled(files, "Pictures"));
  GtkWidget* videos = control_of(row_titled(files, "Videos"));
  // The previews' folded group opened and its two rows in sight, then both clicked at once.
  ASSERT_TRUE(testing::unfold_group_of(videos));
  ASSERT_TRUE(testing::wheel_into_sight(videos));
  // Both switches have to be in sight together, as nothing scrolls between the two clicks that
  // follow.
  ASSERT_TRUE(testing::wheel_into_sight(pictures));
  // The second click may come before the first is saved. If each wrote the whole record as the
  // page last knew it, the one for videos would carry pictures as still on and undo the first
  // click.
  ASSERT_TRUE(testing::click_in_a_row({pictures, videos}));
  ASSERT_TRUE(testing::flip_in_sight(control_of(row_titled(files, "Show thumbnails in network folders"))));
  ASSERT_TRUE(testing::flip_in_sight(control_of(row_titled(files, "Show the number of items in folders"))));
  EXPECT_TRUE(wait_until(
      [&] {
        // Three flags go from on to off and the item count from off to on, so a write that sets
        // all flags alike would fail too.
        const ViewOptions v = Settings::open_in(folder_).data.preferences.view_options;
        return !v.preview_videos && !v.preview_pictures && !v.remote_previews &&
               v.count_folder_items;
      },
      10000));
  const Preferences stored = Settings::open_in(folder_).data.preferences;
  // Its switch was not touched and sits beside the two that were, so it must still be on.
  EXPECT_TRUE(stored.view_options.preview_documents);
  EXPECT_EQ(stored.view_options.details_columns, (TextList{"size", "name"}));
  // Flipping these two rows stores a second flag next to the value, which records that the person
  // chose it.
  EXPECT_TRUE(stored.remote_previews_off_chosen);
  EXPECT_TRUE(stored.item_counts_chosen);
}

// The Search results and About rows show their defaults, the About buttons run their window
// actions, and a search finds rows by keywords and title alike.
TEST_F(SettingsNavigationTest, TheSearchAndAboutRowsShowTheirDefaultsAndRunTheirActions) {
  // The window is not presented: the rows, their action names and the result of a search can all
  // be read without drawing.
  TwSettingsPage* page = open_page();
  TwSettingsSection* search_section =
      SettingsNavigation::section_of(page, SettingsCategory::Search);
  TwSettingsSection* about = SettingsNavigation::section_of(page, SettingsCategory::About);
  const struct {
    TwSettingsSection* section;
    const char* title;
    bool on;
  } switches[] = {
      {search_section, "Show the search filter bar", false},
      {search_section, "Search options write into the search box", false},
      {search_section, "Match words at the start of file extensions (like Windows)", false},
      {search_section, "Show all search matches (like Windows)", false},
      {about, "Check for updates automatically", true},
      {about, "Show update notices in the window", true},
      {about, "Ask for a GitHub star", true},
  };
  for (const auto& c : switches) {
    SCOPED_TRACE(c.title);
    TwSettingRow* row = row_titled(c.section, c.title);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(bool(gtk_switch_get_active(GTK_SWITCH(control_of(row)))), c.on);
  }
  // Each control is bound to an action of the window by name. The name is what is compared; no
  // action is started here.
  const std::pair<const char*, const char*> actions[] = {
      {"Check for updates", "win.check-updates"},
      {"Keyboard shortcuts", "win.keyboard-shortcuts"},
      {"Help", "win.help"},
      {"Tidewell · License & source", "win.license"},
  };
  for (const auto& [title, action] : actions) {
    SCOPED_TRACE(title);
    TwSettingRow* row = row_titled(about, title);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(control_of(row))), action);
  }
  // In lower case, while the title has "GitHub", so the match must ignore case. The update row has
  // no such word in its title and is found through its keywords.
  search(page, "github");
  std::vector<std::string> found;
  GtkWidget* body = GTK_WIDGET(SettingsSection::body(about));
  // Collects the titles still visible in About, in page order, so a row that should have been
  // hidden makes the list longer and fails as well.
  for (GtkWidget* c = gtk_widget_get_first_child(body); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (TW_IS_SETTINGS_GROUP(c))
      for (TwSettingRow* row : SettingsGroup::rows(TW_SETTINGS_GROUP(c)))
        if (gtk_widget_get_visible(GTK_WIDGET(row))) found.push_back(SettingRow::title(row));
  EXPECT_EQ(found,
            (std::vector<std::string>{"Check for updates automatically", "Ask for a GitHub star"}));
}

}  // namespace
}  // namespace tw
