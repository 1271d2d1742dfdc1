// The settings page's Instant search group over the context's real search cache: the Cache
// this folder row follows the folder the user came from, and the indexing switches write the
// index in the background and report failures through the page's message.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <format>
#include <functional>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/search_status_card.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/settings_reach.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/imp/window_parts.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
const char* const kNote = "Only a folder on a drive or share can be cached for search.";

class SettingsSearch : public SettingsReach {
 protected:
  static std::optional<IndexRoot> root_of(SearchCache& cache, const std::string& uri) {
    auto snapshot = cache.roots_snapshot();
    if (!snapshot) return std::nullopt;
    for (const IndexRoot& root : snapshot->roots)
      if (without_trailing_slash(root.uri) == without_trailing_slash(uri)) return root;
    return std::nullopt;
  }
  // An option of the index read through the cache, waited for.
  template <typename T>
  static std::optional<T> read(SearchCache& cache, std::move_only_function<IndexResult<T>(IndexWorker&)> work) {
    std::optional<SearchCacheResult<T>> answer;
    cache.run_index_task<T>(std::move(work), [&](SearchCacheResult<T> r) { answer = std::move(r); });
    if (!wait_until([&] { return answer.has_value(); }, 30000) || !*answer) return std::nullopt;
    return **answer;
  }
  static std::vector<std::string>& messages_of(TwSettingsPage* page, std::vector<std::string>& into) {
    g_signal_connect(page, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
      static_cast<std::vector<std::string>*>(data)->push_back(text);
    }), &into);
    return into;
  }
  // The candidates of a window that came to Settings from that address.
  static std::vector<IndexCandidate> came_from(const std::string& address) {
    IndexCandidateFacts facts;
    facts.return_address = address;
    return collect_index_candidates(facts);
  }
};

// The folder the user came from is offered once its address matches a candidate's with one
// trailing "/" ignored; pages and no folder leave the switch off and insensitive with the note.
TEST_F(SettingsSearch, TheCacheFolderRowStandsForTheFolderTheUserCameFrom) {
  const fs::path tree = fs::path(g_get_home_dir()) / "come-from";
  fs::create_directories(tree);
  const std::string uri = uri_of(tree);
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  TwSettingsPage* page = settings_page_of(w);
  InstantSearchGroup& group = *SettingsPage::instant_search(page);
  const struct {
    std::optional<std::string> origin;
    bool offered;
  } cases[] = {
      {std::nullopt, false}, {"tw:home", false}, {"tw-zip:///a.zip/inner/", false}, {uri, true}, {uri + "/", true},
  };
  for (const auto& c : cases) {
    SettingsPage::update_cache_folder_row(page, came_from(uri), {}, c.origin);
    EXPECT_EQ(bool(gtk_widget_get_sensitive(GTK_WIDGET(group.cache_folder.switch_))), c.offered) << c.origin.value_or("none");
    EXPECT_FALSE(gtk_switch_get_active(group.cache_folder.switch_));
    EXPECT_EQ(SettingRow::optional_label(group.cache_folder.row) == kNote, !c.offered) << c.origin.value_or("none");
    EXPECT_EQ(group.cache_folder.candidate.has_value(), c.offered);
  }
  // A disabled root of that address leaves it off; an enabled one turns it on.
  IndexRoot root;
  root.uri = uri + "/";
  root.caching = RootCaching::Disabled;
  SettingsPage::update_cache_folder_row(page, came_from(uri), {root}, uri);
  EXPECT_FALSE(gtk_switch_get_active(group.cache_folder.switch_));
  root.caching = RootCaching::Enabled;
  SettingsPage::update_cache_folder_row(page, came_from(uri), {root}, uri);
  EXPECT_TRUE(gtk_switch_get_active(group.cache_folder.switch_));
  for (const IndexCandidate& candidate : came_from("tw:home")) EXPECT_NE(candidate.uri, "tw:home");
  gtk_window_destroy(GTK_WINDOW(window));
}

// Coming from a folder, Settings opened by its command, and its switch pressed caches it; off
// keeps it listed, disabled; on again enables it once more.
TEST_F(SettingsSearch, SwitchingTheCacheFolderRowAddsAndDisablesTheRoot) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = fs::path(g_get_home_dir()) / "to-cache";
  fs::create_directories(tree);
  std::ofstream(tree / "report.txt") << "x";
  TwBrowserWindow* window = shown_at(tree);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  const std::string uri = uri_of(tree);
  ASSERT_NE(find_setting(w, "cache this folder", "Cache this folder for search"), nullptr);
  TwSettingsPage* page = settings_page_of(w);
  InstantSearchGroup& group = *SettingsPage::instant_search(page);
  EXPECT_EQ(SettingRow::optional_label(group.cache_folder.row), "to-cache") << "the candidate's label";
  for (const RootCaching wanted : {RootCaching::Enabled, RootCaching::Disabled, RootCaching::Enabled}) {
    ASSERT_TRUE(press_switch(group.cache_folder.switch_));
    EXPECT_TRUE(wait_until([&] {
      auto found = root_of(*cache, uri);
      return found && found->caching == wanted;
    }, 30000)) << int(wanted);
  }
  // The row shows the root's state when Settings is shown again.
  ASSERT_TRUE(back_to_files(w));
  ASSERT_NE(find_setting(w, "cache this folder", "Cache this folder for search"), nullptr);
  EXPECT_TRUE(wait_until([&] { return gtk_switch_get_active(group.cache_folder.switch_); }));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The gallery, Recent items and recent locations list items: their menu's "Cache this folder for
// search" is offered as for a folder (the index answers for the page when asked). The Recycle
// Bin has no such row but the command is offered; This PC's is greyed.
TEST_F(SettingsSearch, PagesOfItemsOfferCachingAndThisPcDoesNot) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // Each page lists an item, so that its view is there to be clicked.
  const fs::path photos = fs::path(g_get_home_dir()) / "photos";
  fs::create_directories(photos);
  Ref<GdkPixbuf> photo = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48));
  gdk_pixbuf_fill(photo.get(), 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(photo.get(), (photos / "p.png").c_str(), "png", nullptr, nullptr));
  // A recent-files store with only this test's file and folder, as a new user's would have: the
  // earlier cases of this program leave theirs, enough to fill the recent pages.
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  gtk_recent_manager_purge_items(recent, nullptr);
  ASSERT_TRUE(gtk_recent_manager_add_item(recent, uri_of(photos / "p.png").c_str()));
  add_recent_location(uri_of(photos));
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(photos)}; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(AppContext::of(w.context()).search_cache);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const std::string x_window = testing::window_xid(GTK_WIDGET(window));
  const auto cache_offered = [&] { return g_action_group_get_action_enabled(G_ACTION_GROUP(window), "cache-folder"); };
  for (const char* address : {"tw:gallery", "recent:///", "tw:recent-locations"}) {
    SCOPED_TRACE(address);
    ASSERT_EQ(w.navigate_to(address), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return w.current_location() == address; }));
    GtkWidget* view = nullptr;
    ASSERT_TRUE(wait_until([&] {
      view = FolderPane::of(active_pane(w)).items_view();
      return view != nullptr && gtk_widget_get_mapped(view);
    }));
    TwMenuPopover* menu = context_menu_of(view);
    ASSERT_NE(menu, nullptr);
    // Shift and a right click low on the page's free space: the classic menu, with its own rows.
    wait_until([] { return false; }, 300);
    graphene_point_t at;
    const graphene_point_t low = GRAPHENE_POINT_INIT(40.0f, float(gtk_widget_get_height(view)) - 8.0f);
    ASSERT_TRUE(gtk_widget_compute_point(view, GTK_WIDGET(window), &low, &at));
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + x_window));
    ASSERT_TRUE(testing::xdotool("mousemove --window " + x_window + " " + std::to_string(int(at.x)) + " " +
                                 std::to_string(int(at.y)) + " keydown shift click 3 keyup shift"));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }))
        << G_OBJECT_TYPE_NAME(gtk_widget_pick(GTK_WIDGET(window), at.x, at.y, GTK_PICK_DEFAULT)) << " at " << at.x << ","
        << at.y << " view " << G_OBJECT_TYPE_NAME(view) << " " << gtk_widget_get_width(view) << "x"
        << gtk_widget_get_height(view);
    const MenuPopover& popover = MenuPopover::of(menu);
    // The page's own menu: the click landed on no item.
    ASSERT_TRUE(FolderPane::of(active_pane(w)).selected_uris().empty()) << "the click landed on an item";
    ASSERT_TRUE(std::ranges::any_of(popover.items(), [](const MenuItem& item) {
      return item.label == "Cache this folder for search" && item.action == "win.cache-folder";
    })) << "not the page's menu";
    std::function<bool(GtkWidget*)> holds_label = [&](GtkWidget* at_widget) {
      if (GTK_IS_LABEL(at_widget) && g_strcmp0(gtk_label_get_text(GTK_LABEL(at_widget)), "Cache this folder for search") == 0)
        return true;
      for (GtkWidget* c = gtk_widget_get_first_child(at_widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
        if (holds_label(c)) return true;
      return false;
    };
    GtkWidget* row = nullptr;
    for (int i = 0; i < popover.row_count() && row == nullptr; ++i)
      if (holds_label(GTK_WIDGET(popover.row_at(i)))) row = GTK_WIDGET(popover.row_at(i));
    ASSERT_NE(row, nullptr) << "the classic menu has no caching row";
    EXPECT_EQ(testing::why_not_pressable(row), "");
    EXPECT_TRUE(cache_offered());
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }));
  }
  for (const auto& [address, offered] : {std::pair{"trash:///", true}, std::pair{"tw:pc", false}}) {
    SCOPED_TRACE(address);
    ASSERT_EQ(w.navigate_to(address), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return w.current_location() == address; }));
    EXPECT_TRUE(wait_until([&] { return cache_offered() == offered; }));
  }
  // A folder is offered.
  const fs::path tree = fs::path(g_get_home_dir()) / "offered";
  fs::create_directories(tree);
  ASSERT_EQ(w.navigate_to(uri_of(tree)), std::nullopt);
  EXPECT_TRUE(wait_until(cache_offered));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Quick presses of the frequent switch end in the last position; the pinned switch
// writes its option; both show what the index holds when the page reloads.
TEST_F(SettingsSearch, TheIndexingSwitchesWriteTheirOptionsAndEndInTheLastPosition) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = shown_at(g_get_home_dir());
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  ASSERT_NE(find_setting(w, "index", "Index frequently opened folders (experimental)"), nullptr);
  TwSettingsPage* page = settings_page_of(w);
  InstantSearchGroup& group = *SettingsPage::instant_search(page);
  auto frequent_on = [&] { return read<bool>(*cache, [](IndexWorker& x) { return x.state()->index.frequent_indexing_enabled(); }); };
  ASSERT_TRUE(wait_until([&] { return !group.frequent->writing; }, 30000));
  // Each round presses the switch once, then clicks it again as quickly as a person can.
  const std::vector<int> rounds = {1, 1, 2, 3, 3};
  for (const int presses : rounds) {
    const bool last = bool(gtk_switch_get_active(group.frequent_switch)) != (presses % 2 == 1);
    ASSERT_TRUE(press_switch(group.frequent_switch));
    if (presses > 1) {
      ASSERT_TRUE(testing::xdotool(std::format("click --repeat {} --delay 15 1", presses - 1)));
    }
    ASSERT_TRUE(wait_until([&] { return bool(gtk_switch_get_active(group.frequent_switch)) == last; }, 5000));
    ASSERT_TRUE(wait_until([&] { return !group.frequent->writing; }, 30000));
    EXPECT_EQ(bool(gtk_switch_get_active(group.frequent_switch)), last) << presses;
    EXPECT_EQ(frequent_on(), last) << presses;
  }
  if (gtk_switch_get_active(group.frequent_switch)) {
    ASSERT_TRUE(press_switch(group.frequent_switch));
  }
  ASSERT_TRUE(wait_until([&] { return !group.frequent->writing; }, 30000));
  ASSERT_TRUE(gtk_switch_get_active(group.pin_switch));
  ASSERT_TRUE(press_switch(group.pin_switch));
  EXPECT_TRUE(wait_until([&] {
    return read<bool>(*cache, [](IndexWorker& x) { return x.state()->index.pin_indexing_off(); }) == true;
  }, 30000));
  // Stored values come back into the switches without writing anything.
  {
    SyncingControls syncing(page);
    gtk_switch_set_active(group.pin_switch, TRUE);
    gtk_switch_set_active(group.frequent_switch, TRUE);
  }
  const unsigned changes = group.frequent->change_count;
  // Showing the page again asks the index.
  ASSERT_TRUE(back_to_files(w));
  ASSERT_NE(find_setting(w, "index", "Index frequently opened folders (experimental)"), nullptr);
  EXPECT_TRUE(wait_until([&] {
    return !gtk_switch_get_active(group.pin_switch) && !gtk_switch_get_active(group.frequent_switch);
  }, 30000));
  EXPECT_EQ(group.frequent->change_count, changes);
  EXPECT_FALSE(group.frequent->writing);

  // Every reload of the shown page asks again: pin indexing turned on elsewhere shows once
  // another setting changes.
  std::optional<SearchCacheResult<void>> written;
  cache->run_index_task<void>([](IndexWorker& x) { return x.set_pin_indexing({}, false); },
                              [&](SearchCacheResult<void> r) { written = std::move(r); });
  ASSERT_TRUE(wait_until([&] { return written.has_value(); }, 30000));
  ASSERT_TRUE(*written);
  wait_until([] { return false; }, 300);
  EXPECT_FALSE(gtk_switch_get_active(group.pin_switch)) << "nothing reloaded yet";
  ChoiceList::set_selected(group.interval, ChoiceList::selected(group.interval) == 0 ? 1 : 0);
  EXPECT_TRUE(wait_until([&] { return gtk_switch_get_active(group.pin_switch); }, 30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// With the cache not running, each indexing switch says so and keeps the user's position.
TEST_F(SettingsSearch, AStoppedCacheIsReportedThroughThePageMessage) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = shown_at(g_get_home_dir());
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  cache->stop();
  ASSERT_NE(find_setting(w, "index", "Index frequently opened folders (experimental)"), nullptr);
  TwSettingsPage* page = settings_page_of(w);
  std::vector<std::string> messages;
  messages_of(page, messages);
  InstantSearchGroup& group = *SettingsPage::instant_search(page);
  for (GtkSwitch* control : {group.pin_switch, group.frequent_switch}) {
    messages.clear();
    const bool wanted = !gtk_switch_get_active(control);
    ASSERT_TRUE(press_switch(control));
    EXPECT_TRUE(wait_until([&] { return !messages.empty(); }, 30000));
    EXPECT_EQ(messages, std::vector<std::string>{"The search cache is not running."});
    EXPECT_EQ(bool(gtk_switch_get_active(control)), wanted);
  }
  EXPECT_FALSE(group.frequent->writing);
  // So does the status card's Refresh all, on the Search category's own page.
  messages.clear();
  ASSERT_TRUE(testing::pick_category(page, SettingsCategory::Search));
  GtkWidget* refresh = gtk_widget_get_first_child(GTK_WIDGET(StatusCard::actions(SettingsPage::search_status_card(page))));
  ASSERT_TRUE(GTK_IS_BUTTON(refresh));
  ASSERT_TRUE(testing::press_in_sight(refresh));
  EXPECT_TRUE(wait_until([&] { return !messages.empty(); }, 30000));
  EXPECT_EQ(messages, std::vector<std::string>{"The search cache is not running."});
  gtk_window_destroy(GTK_WINDOW(window));
}

// The page's search shows only the rows whose texts or keywords hold every word.
// The categories are made when the page is first used, with words typed beforehand already
// applied; the "settings" action shows them, drawn, in a new Settings tab with the search emptied.
TEST_F(SettingsSearch, TheSettingsActionShowsCategoriesMadeOnFirstUse) {
  TwBrowserWindow* window = open_window();
  gtk_window_present(GTK_WINDOW(window));
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(window));
  gtk_editable_set_text(GTK_EDITABLE(SettingsPage::search_entry(page)), "inotify");
  auto shown_titles = [&] {
    std::vector<std::string> titles;
    for (TwSettingRow* row : SettingsGroup::rows(SettingsPage::instant_search(page)->group))
      if (gtk_widget_get_visible(GTK_WIDGET(row))) titles.push_back(SettingRow::title(row));
    return titles;
  };
  SettingsPage::build_pages(page);
  EXPECT_EQ(shown_titles(), std::vector<std::string>{"Watch folders for changes"});
  activate(window, "settings");
  std::function<GtkWidget*(GtkWidget*)> category = [&](GtkWidget* widget) -> GtkWidget* {
    if (TW_IS_SETTINGS_SECTION(widget)) return widget;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkWidget* found = category(c)) return found;
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* found = category(GTK_WIDGET(page));
    return found != nullptr && gtk_widget_get_mapped(found);
  }, 5000));
  EXPECT_EQ(SettingsNavigation::shown(page), "general");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(SettingsPage::search_entry(page))), "");
  EXPECT_TRUE(wait_until([&] { return shown_titles().size() == 6; }, 5000));
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(SettingsSearch, ThePageSearchFindsRowsByTheirKeywords) {
  TwBrowserWindow* window = open_window();
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(window));
  TwSettingsGroup* group = SettingsPage::instant_search(page)->group;
  auto shown = [&] {
    std::vector<std::string> titles;
    for (TwSettingRow* row : SettingsGroup::rows(group))
      if (gtk_widget_get_visible(GTK_WIDGET(row))) titles.push_back(SettingRow::title(row));
    return titles;
  };
  const struct {
    const char* text;
    std::vector<std::string> titles;
  } cases[] = {
      {"inotify", {"Watch folders for changes"}},
      {"SMB polling", {"Check network and unwatched folders every"}},
      {"PIN", {"Indexed folders", "Index pinned folders automatically"}},  // "overlapping" in an explanation
      {"pinned", {"Index pinned folders automatically"}},
      {"no such words", {}},
  };
  for (const auto& c : cases) {
    gtk_editable_set_text(GTK_EDITABLE(SettingsPage::search_entry(page)), c.text);
    g_signal_emit_by_name(SettingsPage::search_entry(page), "search-changed");
    EXPECT_EQ(shown(), c.titles) << c.text;
  }
  gtk_editable_set_text(GTK_EDITABLE(SettingsPage::search_entry(page)), "");
  g_signal_emit_by_name(SettingsPage::search_entry(page), "search-changed");
  EXPECT_EQ(shown().size(), 6u);
  gtk_window_destroy(GTK_WINDOW(window));
}

// The Search category's card counts only the folders being cached, and the newest update
// among them; nothing cached (or nothing loaded yet) reads as off.
TEST_F(SettingsSearch, TheSearchStatusCardCountsTheCachedFolders) {
  const char* const off_text = "Search file names in the folders you choose, even while a share is offline.";
  const auto root = [](RootCaching caching, std::optional<std::uint64_t> updated) {
    IndexRoot r;
    r.uri = "file:///r";
    r.caching = caching;
    r.updated = updated;
    return r;
  };
  const auto status = [](std::vector<IndexRoot> roots, std::uint64_t names) {
    IndexStatus s;
    s.roots = std::move(roots);
    s.total_entries = names;
    return std::optional<IndexStatus>(std::move(s));
  };
  const std::string when = long_time_text(true, 1700000000);
  const struct {
    std::optional<IndexStatus> status;
    std::string title, text;
  } cases[] = {
      {std::nullopt, "Instant search is off", off_text},
      {status({}, 0), "Instant search is off", off_text},
      {status({root(RootCaching::Disabled, 1700000000)}, 50), "Instant search is off", off_text},
      {status({root(RootCaching::Enabled, std::nullopt)}, 1234), "Instant search is on for 1 folder", "1,234 names indexed"},
      {status({root(RootCaching::Enabled, 1600000000), root(RootCaching::Disabled, 1800000000),
               root(RootCaching::Enabled, 1700000000), root(RootCaching::Enabled, std::nullopt)},
              2000000),
       "Instant search is on for 3 folders", "2,000,000 names indexed · last updated " + when},
  };
  for (const auto& c : cases) {
    const auto [title, text] = SearchStatusCard::texts(c.status);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(text, c.text);
  }
}

// The card follows the cache: caching a folder turns it on, and it stays with its page.
TEST_F(SettingsSearch, TheSearchStatusCardFollowsTheCache) {
  const fs::path tree = fs::path(g_get_home_dir()) / "card-folder";
  fs::create_directories(tree);
  std::ofstream(tree / "notes.txt") << "x";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  TwStatusCard* card = SettingsPage::search_status_card(settings_page_of(w));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(std::string(gtk_label_get_text(StatusCard::title_label(card))),
            SearchStatusCard::texts(cache->roots_snapshot()).first);
  std::optional<SearchCacheResult<void>> added;
  cache->add_root(uri_of(tree), "Card folder", false, [&](SearchCacheResult<void> r) { added = std::move(r); });
  ASSERT_TRUE(wait_until([&] { return added.has_value(); }, 30000));
  ASSERT_TRUE(added->has_value());
  ASSERT_TRUE(wait_until([&] {
    auto found = root_of(*cache, uri_of(tree));
    return found && found->caching == RootCaching::Enabled;
  }, 30000));
  // The card reads the snapshot that the last "status-changed" stored.
  EXPECT_TRUE(wait_until([&] {
    return std::string(gtk_label_get_text(StatusCard::title_label(card))) ==
           SearchStatusCard::texts(cache->roots_snapshot()).first;
  }, 30000));
  EXPECT_NE(std::string(gtk_label_get_text(StatusCard::title_label(card))), "Instant search is off");
  EXPECT_NE(gtk_widget_get_first_child(GTK_WIDGET(StatusCard::actions(card))), nullptr);  // Refresh all
  gtk_window_destroy(GTK_WINDOW(window));
  // A change after the page went reaches no card.
  cache->notify_status_changed();
}

// The card is drawn as a framed card with its glyph on a round badge of a fixed size, and the
// category's lead line sits above it in the muted text colour.
TEST_F(SettingsSearch, TheStatusCardIsDrawnWithARoundBadgeOfAFixedSize) {
  TwBrowserWindow* window = open_window();
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(window));
  TwStatusCard* card = SettingsPage::search_status_card(page);
  ASSERT_NE(card, nullptr);
  GtkWidget* badge = gtk_widget_get_parent(GTK_WIDGET(StatusCard::glyph(card)));
  ASSERT_TRUE(gtk_widget_has_css_class(badge, "status-badge"));
  for (const GtkOrientation orientation : {GTK_ORIENTATION_HORIZONTAL, GTK_ORIENTATION_VERTICAL}) {
    int minimum = 0;
    gtk_widget_measure(badge, orientation, -1, &minimum, nullptr, nullptr, nullptr);
    EXPECT_EQ(minimum, 45) << orientation;
  }
  // The card's padding keeps the badge away from its edges.
  int card_min = 0;
  gtk_widget_measure(GTK_WIDGET(card), GTK_ORIENTATION_VERTICAL, -1, &card_min, nullptr, nullptr, nullptr);
  EXPECT_GE(card_min, 45 + 2 * 14);
  // The lead closes the section's heading, just above the body the card opens.
  ASSERT_EQ(gtk_widget_get_prev_sibling(GTK_WIDGET(card)), nullptr);
  GtkWidget* lead = gtk_widget_get_prev_sibling(gtk_widget_get_parent(GTK_WIDGET(card)));
  ASSERT_NE(lead, nullptr);
  ASSERT_TRUE(gtk_widget_has_css_class(lead, "page-lead"));
  GdkRGBA lead_colour{}, title_colour{};
  gtk_widget_get_color(lead, &lead_colour);
  gtk_widget_get_color(GTK_WIDGET(StatusCard::title_label(card)), &title_colour);
  EXPECT_FALSE(gdk_rgba_equal(&lead_colour, &title_colour));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
