// How a window's search shows itself: the search box and its strip as their templates build
// them, the chrome that follows a search, and the searched words drawn marked in the names.
#include "tw-app/tests/window/folder_search_fixture.hpp"

#include "tw-app/snapshot/scene_runner.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw {
namespace {

// Without the strip the command bar offers the search's options and its closing, the option
// actions show what is in force and only the active pane highlights the typed words; with the
// strip none of that is shown.
TEST_F(FolderSearch, TheChromeFollowsTheSearchAndWhereItsOptionsLive) {
  for (const bool strip : {false, true}) {
    const fs::path tree = report_tree(strip ? "chrome-strip" : "chrome-bar");
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.show_search_filter_bar = strip;
      p.search_options_in_box = true;
    });
    BrowserWindow& w = BrowserWindow::of(window);
    TwFolderPane* pane = show(window, tree, 3);
    GtkWidget* close = CommandBar::command(w.parts().command_bar, "close-search-command");
    ASSERT_NE(close, nullptr);
    const auto state = [&](const char* action) {
      GVariant* value = g_action_group_get_action_state(G_ACTION_GROUP(window), action);
      gchar* printed = value != nullptr ? g_variant_print(value, FALSE) : g_strdup("");
      std::string out = printed;
      g_free(printed);
      if (value != nullptr) g_variant_unref(value);
      return out;
    };
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "Report kind:picture -draft report");
    ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
    EXPECT_EQ(gtk_widget_get_visible(close), !strip) << "strip " << strip;
    EXPECT_EQ(state("search-kind"), "'4'") << "the typed kind is in force";
    EXPECT_EQ(state("search-depth"), "'all'");
    EXPECT_EQ(pane_highlight_terms(pane), strip ? Names{} : (Names{"report", "-draft"}))
        << "strip " << strip;
    clear_search(w);
    EXPECT_FALSE(gtk_widget_get_visible(close));
    EXPECT_EQ(state("search-kind"), "'0'");
    EXPECT_TRUE(pane_highlight_terms(pane).empty());
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// The active pane's name cells draw the searched words (case folded) in the names as shown
// (extensions hidden), and nothing once the search is cleared or while the strip shows the options.
TEST_F(FolderSearch, NameCellsDrawTheSearchedWords) {
  using Ranges = std::vector<std::pair<int, int>>;
  for (const bool strip : {false, true}) {
    const fs::path tree = report_tree(strip ? "marks-strip" : "marks");
    TwBrowserWindow* window = open([&](Preferences& p) { p.show_search_filter_bar = strip; });
    BrowserWindow& w = BrowserWindow::of(window);
    TwFolderPane* pane = show(window, tree, 3);
    const struct {
      const char* text;
      const char* name;
      Ranges drawn;
    } cases[] = {
        {"report", "report", {{0, 6}}},
        {"PORT", "report", {{2, 6}}},
        {"re t", "report", {{0, 2}, {5, 6}}},
        {"notes", "notes", {{0, 5}}},
    };
    for (const auto& c : cases) {
      gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), c.text);
      const Ranges drawn = strip ? Ranges{} : c.drawn;
      EXPECT_TRUE(wait_until([&] { return settled(w) && marked_in_cell(GTK_WIDGET(pane), c.name) == drawn; }, 5000))
          << c.text << " strip " << strip;
    }
    clear_search(w);
    EXPECT_TRUE(wait_until([&] { return marked_in_cell(GTK_WIDGET(pane), "report") == Ranges{}; }, 30000));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Each key typed into the box gives a new query: the names mark the words typed so far and the
// tab is named after the query now in force, not after the first key's; through a walk of the
// folder and through the search cache alike.
TEST_F(FolderSearch, EachTypedQueryMarksTheNamesAndNamesTheTab) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  using Ranges = std::vector<std::pair<int, int>>;
  enum class From { Folder, Cache, HomePage };
  for (const From from : {From::Folder, From::Cache, From::HomePage}) {
    SCOPED_TRACE(int(from));
    const fs::path tree = report_tree(from == From::Cache ? "marked-cached" : "marked");
    std::ofstream(tree / "nine.txt") << "x";
    TwBrowserWindow* window = open([](Preferences& prefs) { prefs.home_quick_access = true; });
    BrowserWindow& w = BrowserWindow::of(window);
    if (from == From::Cache) {
      const auto& cache = AppContext::of(w.context()).search_cache;
      ASSERT_TRUE(cache && cached(*cache, tree));
    }
    std::string place = tree.filename().string();
    if (from == From::HomePage) {
      ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
      place = "Home";
    } else {
      show(window, tree, 4);
    }
    GtkWidget* entry = focus_search_box(window, "tw-search-typed-query");
    ASSERT_NE(entry, nullptr);
    const struct {
      const char* keys;
      const char* query;
      Ranges notes;
    } steps[] = {
        {"n", "n", {{0, 1}}},
        {"o t e s", "notes", {{0, 5}}},
        {"BackSpace BackSpace BackSpace", "no", {{0, 2}}},
    };
    for (const auto& step : steps) {
      ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers --delay 60 ") + step.keys));
      ASSERT_TRUE(wait_until([&] { return gtk_editable_get_text(GTK_EDITABLE(entry)) == std::string(step.query); }, 5000));
      EXPECT_TRUE(wait_until([&] { return settled(w) && marked_in_cell(GTK_WIDGET(active_pane(w)), "notes") == step.notes; }, 20000))
          << step.query;
      const std::string title = std::string(step.query) + " - Search Results in " + place;
      // What the tab strip shows, and the window's title.
      const auto shown_title = [&] {
        const std::vector<TabView> views = TabStrip::tab_views(w.parts().tab_strip);
        GtkWidget* tab = views.size() == 1 ? TabStrip::tab_widget(w.parts().tab_strip, views[0].id) : nullptr;
        GtkLabel* label = tab != nullptr ? TabStrip::title_of_tab(tab) : nullptr;
        return label != nullptr ? std::string(gtk_label_get_text(label)) : std::string();
      };
      EXPECT_TRUE(wait_until([&] {
        return shown_title() == title && gtk_window_get_title(GTK_WINDOW(window)) == title + " - Tidewell";
      }, 5000)) << step.query << ": " << shown_title() << " / " << gtk_window_get_title(GTK_WINDOW(window));
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Typed at a person's pace into a cached folder, each key's answer comes before the next key:
// the names are drawn with what is typed by then marked, not what the first key's answer marked.
TEST_F(FolderSearch, KeysTypedAtAPersonsPaceAreDrawnMarkedInTheCachesAnswers) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  using Ranges = std::vector<std::pair<int, int>>;
  const fs::path tree = fs::path(g_get_home_dir()) / "Documents";
  fs::create_directories(tree);
  for (const char* name : {"meeting notes.txt", "minutes.txt", "agenda.txt"}) std::ofstream(tree / name) << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache && cached(*cache, tree));
  show(window, tree, 3);
  GtkWidget* entry = focus_search_box(window, "tw-search-paced-keys");
  ASSERT_NE(entry, nullptr);
  const struct {
    const char* key;
    const char* query;
    Ranges marks;
  } steps[] = {
      {"m", "m", {{0, 1}}},
      {"e", "me", {{0, 2}}},
      {"e", "mee", {{0, 3}}},
      {"t", "meet", {{0, 4}}},
      {"i", "meeti", {{0, 5}}},
      {"n", "meetin", {{0, 6}}},
      {"g", "meeting", {{0, 7}}},
      {"space", "meeting ", {{0, 7}}},
      {"n", "meeting n", {{0, 7}, {8, 9}}},
      {"o", "meeting no", {{0, 7}, {8, 10}}},
      {"t", "meeting not", {{0, 7}, {8, 11}}},
      {"e", "meeting note", {{0, 7}, {8, 12}}},
      {"s", "meeting notes", {{0, 7}, {8, 13}}},
      {"BackSpace", "meeting note", {{0, 7}, {8, 12}}},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + step.key));
    ASSERT_TRUE(wait_until([&] { return gtk_editable_get_text(GTK_EDITABLE(entry)) == std::string(step.query); }, 5000))
        << step.query << ": the box holds \"" << gtk_editable_get_text(GTK_EDITABLE(entry)) << "\", the keys are on "
        << (gtk_root_get_focus(GTK_ROOT(window)) ? G_OBJECT_TYPE_NAME(gtk_root_get_focus(GTK_ROOT(window))) : "nothing")
        << (gtk_root_get_focus(GTK_ROOT(window)) && gtk_widget_get_parent(gtk_root_get_focus(GTK_ROOT(window)))
                ? G_OBJECT_TYPE_NAME(gtk_widget_get_parent(gtk_root_get_focus(GTK_ROOT(window))))
                : "");
    ASSERT_TRUE(wait_until([&] { return settled(w); }, 20000)) << step.query;
    EXPECT_EQ(search_road(w), SearchRoad::Cached) << step.query;
    ASSERT_TRUE(wait_until([&] { return marked_in_cell(GTK_WIDGET(active_pane(w)), "meeting notes") == step.marks; }, 5000))
        << step.query;
    // What the last frames drew, a few frames on.
    test::spin_for(250);
    GtkLabel* label = name_label_of(GTK_WIDGET(active_pane(w)), "meeting notes");
    ASSERT_NE(label, nullptr) << step.query;
    const int want = mark_columns(label, step.marks);
    EXPECT_TRUE(wait_until([&] { return std::abs(drawn_mark_columns(label) - want) <= 2; }, 2000))
        << "'" << step.query << "': drawn " << drawn_mark_columns(label) << " columns, marked " << want;
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// The box comes from its template: the entry asks for no width, its own leading magnifier is
// hidden and its clear icon shows the Cancel glyph; the box's magnifier shows the Search glyph;
// the placeholder names the place.
TEST_F(FolderSearch, TheSearchBoxIsBuiltFromItsTemplate) {
  TwBrowserWindow* window = open();
  TwSearchBox* box = BrowserWindow::of(window).parts().search_box;
  ASSERT_TRUE(GTK_IS_BOX(box));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(box), "search-wrap"));
  EXPECT_EQ(gtk_widget_get_valign(GTK_WIDGET(box)), GTK_ALIGN_CENTER);
  EXPECT_FALSE(gtk_widget_get_hexpand(GTK_WIDGET(box)));
  GtkSearchEntry* entry = SearchBox::entry(box);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(entry)), GTK_WIDGET(box));
  EXPECT_EQ(gtk_search_entry_get_search_delay(entry), 120u);
  EXPECT_EQ(gtk_editable_get_width_chars(GTK_EDITABLE(entry)), 1);
  EXPECT_EQ(gtk_editable_get_max_width_chars(GTK_EDITABLE(entry)), 1);
  GtkWidget* first = gtk_widget_get_first_child(GTK_WIDGET(entry));
  ASSERT_TRUE(GTK_IS_IMAGE(first));
  EXPECT_FALSE(gtk_widget_get_visible(first));
  GtkWidget* last = gtk_widget_get_last_child(GTK_WIDGET(entry));
  ASSERT_TRUE(GTK_IS_IMAGE(last));
  EXPECT_EQ(glyph_image_id(last), "Cancel");
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(last)), 16);
  GtkImage* magnifier = SearchBox::magnifier(box);
  EXPECT_EQ(gtk_widget_get_next_sibling(GTK_WIDGET(entry)), GTK_WIDGET(magnifier));
  EXPECT_EQ(glyph_image_id(GTK_WIDGET(magnifier)), "Search");
  EXPECT_EQ(gtk_image_get_pixel_size(magnifier), 15);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(magnifier), "search-icon"));
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(magnifier)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
  SearchBox::set_placeholder(box, "Documents");
  EXPECT_EQ(SearchBox::placeholder(box), "Search Documents");
  EXPECT_STREQ(gtk_search_entry_get_placeholder_text(entry), "Search Documents");
  gtk_window_destroy(GTK_WINDOW(window));
}

// The strip spaces its parts evenly, and its option lists are found by their titles, English
// or translated; the tag list and other texts name none.
TEST_F(FolderSearch, TheStripSpacesItsPartsAndFindsItsListsByTitle) {
  TwBrowserWindow* window = open();
  TwSearchInfoStrip* strip = BrowserWindow::of(window).parts().search_strip;
  EXPECT_EQ(gtk_box_layout_get_spacing(GTK_BOX_LAYOUT(gtk_widget_get_layout_manager(GTK_WIDGET(strip)))), 10u);
  const struct {
    const char* title;
    const char* first;
  } cases[] = {
      {"Search in", "File names"}, {"Kind", "Any kind"}, {"Date modified", "Any date"},
      {"Size", "Any size"},        {"Tag", nullptr},     {"Scope", nullptr},
  };
  for (const auto& c : cases) {
    GtkDropDown* list = SearchInfoStrip::option_button(strip, c.title);
    ASSERT_EQ(list != nullptr, c.first != nullptr) << c.title;
    if (list == nullptr) continue;
    GListModel* entries = gtk_drop_down_get_model(list);
    EXPECT_STREQ(gtk_string_list_get_string(GTK_STRING_LIST(entries), 0), c.first) << c.title;
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// The strip is a box built from its template: the lists go into their slots, the buttons carry the
// template's texts and actions, and the glyph images only decorate.
TEST_F(FolderSearch, TheStripIsBuiltFromItsTemplateWithItsListsInTheirSlots) {
  TwBrowserWindow* window = open();
  TwSearchInfoStrip* strip = BrowserWindow::of(window).parts().search_strip;
  ASSERT_TRUE(GTK_IS_BOX(strip));
  const auto slot_of = [](GtkDropDown* list) -> std::string {
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(list));
    const char* id = parent != nullptr ? gtk_buildable_get_buildable_id(GTK_BUILDABLE(parent)) : nullptr;
    return id != nullptr ? id : "";
  };
  GtkDropDown* search_in = SearchInfoStrip::option_button(strip, "Search in");
  ASSERT_NE(search_in, nullptr);
  GtkWidget* scope = gtk_widget_get_first_child(gtk_widget_get_prev_sibling(gtk_widget_get_parent(GTK_WIDGET(search_in))));
  ASSERT_TRUE(GTK_IS_DROP_DOWN(scope));
  EXPECT_EQ(slot_of(GTK_DROP_DOWN(scope)), "scope_slot");
  // The option lists in their order: search in, kind, date modified, size, then the tag list.
  GtkWidget* list = GTK_WIDGET(search_in);
  for (const char* title : {"Search in", "Kind", "Date modified", "Size"}) {
    ASSERT_EQ(list, GTK_WIDGET(SearchInfoStrip::option_button(strip, title))) << title;
    EXPECT_EQ(slot_of(GTK_DROP_DOWN(list)), "options_slot") << title;
    list = gtk_widget_get_next_sibling(list);
  }
  ASSERT_TRUE(GTK_IS_DROP_DOWN(list));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(list), "Tag");
  EXPECT_EQ(gtk_widget_get_next_sibling(list), nullptr);
  const struct {
    GtkWidget* button;
    const char* tooltip;
    const char* action;
  } buttons[] = {
      {GTK_WIDGET(SearchInfoStrip::cache_button(strip)), "Cache this folder for search", "win.cache-folder"},
      {GTK_WIDGET(SearchInfoStrip::save_button(strip)), "Save this search to the navigation pane", "win.save-search"},
      {GTK_WIDGET(SearchInfoStrip::keep_button(strip)), "Keep search when changing folders", nullptr},
      {GTK_WIDGET(SearchInfoStrip::clear_button(strip)), "Clear search", nullptr},
  };
  for (const auto& b : buttons) {
    EXPECT_STREQ(gtk_widget_get_tooltip_text(b.button), b.tooltip);
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(b.button)), b.action) << b.tooltip;
  }
  EXPECT_STREQ(gtk_button_get_label(SearchInfoStrip::save_button(strip)), "Save search");
  gtk_window_destroy(GTK_WINDOW(window));
}

// A submenu of the Search options menu opens by its entry's label while a person has the menu
// open, as the scenes' submenu step asks for it; with the menu closed, or for a label no entry
// carries, nothing opens.
TEST_F(FolderSearch, TheSearchOptionsMenuOpensASubmenuByItsLabel) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = report_tree("named-submenu");
  // Without the information strip the options are the command bar's menu.
  TwBrowserWindow* window = open([](Preferences& p) { p.show_search_filter_bar = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  ASSERT_NE(focus_search_box(window, "tw-named-submenu"), nullptr);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers r e p o r t"));
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                         30000));
  GtkWidget* options = CommandBar::command(w.parts().command_bar, "search-options-command");
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(options) && gtk_widget_get_width(options) > 0; }, 5000));
  wait_until([] { return false; }, 300);  // the bar lays the new button out in the next frames
  auto* menu = TW_MENU_POPOVER(gtk_menu_button_get_popover(GTK_MENU_BUTTON(options)));
  ASSERT_NE(menu, nullptr);

  SceneStep step{SceneStep::Kind::Submenu, "Kind"};
  EXPECT_FALSE(open_search_options_submenu(w, "Date modified")) << "the menu is closed";
  EXPECT_EQ(run_scene_step(window, step).failure, "the open menu has no submenu \u201cKind\u201d");

  ASSERT_TRUE(testing::press(options));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 5000));
  const auto open_submenu_shows = [&](const char* label) {
    TwMenuPopover* sub = MenuPopover::of(menu).submenu();
    return sub != nullptr && gtk_widget_get_visible(GTK_WIDGET(sub)) &&
           std::ranges::any_of(MenuPopover::of(sub).items(), [&](const MenuItem& i) { return i.label == label; });
  };
  EXPECT_FALSE(open_search_options_submenu(w, "No such options"));
  ASSERT_TRUE(open_search_options_submenu(w, "Date modified"));
  EXPECT_TRUE(wait_until([&] { return open_submenu_shows("Yesterday"); }, 3000));
  EXPECT_TRUE(run_scene_step(window, step).failure.empty());
  EXPECT_TRUE(wait_until([&] { return open_submenu_shows("Folder"); }, 3000)) << "the scene step opened no Kind";
  gtk_popover_popdown(GTK_POPOVER(menu));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }, 3000));
  EXPECT_FALSE(open_search_options_submenu(w, "Size"));
}

}  // namespace
}  // namespace tw
