// Searches served by the search cache: its hits in the window, each once, with what the index
// keeps of them.
#include "tw-app/tests/window/folder_search_fixture.hpp"

namespace tw {
namespace {

// A cached folder is searched through the cache: its own matches and the cache's hits, each
// once; a file made later reaches the shown results through the index's live watch, in the
// same model.
TEST_F(FolderSearch, ACachedFolderIsServedByTheCacheAndFollowsItsChanges) {
  const fs::path tree = report_tree("cached");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  ASSERT_TRUE(cached(*cache, tree));
  TwFolderPane* pane = show(window, tree, 3);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  gtk_editable_set_text(entry, "report");
  EXPECT_TRUE(search_busy(w)) << "typed, not yet run";
  ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::Cached; }, 30000));
  EXPECT_EQ(shown_names(pane), (Names{"report-old.txt", "report.txt"}));
  EXPECT_EQ(counts(w), "2 items \u00b7 Cached");
  GListStore* results = FolderPane::of(pane).model().store();

  std::ofstream(tree / "deep/report-new.txt") << "x";
  EXPECT_TRUE(wait_until([&] { return shown_names(pane) == Names{"report-new.txt", "report-old.txt", "report.txt"}; },
                         30000))
      << shown_names(pane).size();
  EXPECT_EQ(FolderPane::of(pane).model().store(), results) << "refreshed in place";
  gtk_window_destroy(GTK_WINDOW(window));
}

// F5 during a search scans again the cache root of the folder searched: from the home page, a
// root inside the home folder (the first of them, when earlier cases left more).
TEST_F(FolderSearch, RefreshDuringAHomeSearchScansTheHomeFoldersRootAgain) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = report_tree("home-cached");
  TwBrowserWindow* window = open_over_cached(tree, [](Preferences& prefs) { prefs.home_quick_access = true; });
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto scan_of_root = [&] { return root_scans(w); };
  ASSERT_TRUE(index_settled(w));
  const auto before = scan_of_root();
  ASSERT_TRUE(before.contains(uri_of(tree)) || before.contains(uri_of(tree) + "/"));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkWidget* entry = focus_search_box(window, "tw-home-refresh");
  ASSERT_NE(entry, nullptr);
  gtk_editable_set_text(GTK_EDITABLE(entry), "report");
  ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers F5"));
  EXPECT_TRUE(wait_until([&] { return scan_of_root() != before && index_settled(w); }, 30000))
      << "the root was not scanned again";
  gtk_window_destroy(GTK_WINDOW(window));
}

// Colour tags switched during a search run the search again; only F5 scans the cache root again.
TEST_F(FolderSearch, SwitchingColourTagsDuringASearchDoesNotScanTheRootAgain) {
  const fs::path tree = report_tree("tags-cached");
  TwBrowserWindow* window = open_over_cached(tree, [](Preferences& prefs) { prefs.colour_tags = true; });
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto scan_of_root = [&] { return root_scans(w); };
  ASSERT_TRUE(index_settled(w));
  TwFolderPane* pane = show(window, tree, 3);
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report");
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                         30000));
  const auto before = scan_of_root();
  store_colour_tags(w, window, false);
  // The settings reach the window a moment later.
  EXPECT_FALSE(wait_until([&] { return scan_of_root() != before; }, 3000)) << "the root was scanned again";
  ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
  EXPECT_EQ(shown_names(pane), (Names{"report-old.txt", "report.txt"}));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A hit from the cache carries its type label as the Type, not as a content type: the item's
// type stays unknown rather than read as "Text Document".
TEST_F(FolderSearch, ACachedHitKeepsItsTypeLabelOutOfTheContentType) {
  const fs::path tree = report_tree("cached-types");
  TwBrowserWindow* window = open_over_cached(tree);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report-old");
  ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::Cached; }, 30000));
  ASSERT_TRUE(wait_until([&] { return shown_names(pane) == Names{"report-old.txt"}; }, 30000));
  const std::optional<Entry> hit = FolderPane::of(pane).entry_at(0);
  ASSERT_TRUE(hit);
  EXPECT_FALSE(hit->type_label.empty());
  EXPECT_NE(hit->content_type, std::optional<std::string>(hit->type_label)) << "the label was taken as the type";
  EXPECT_FALSE(hit->can_rename.has_value()) << "the rights of a hit are not known";
  gtk_window_destroy(GTK_WINDOW(window));
}

// A text of more alternatives than the cache searches still finds what its first ones name,
// deeper folders included, and the strip says that only the first terms were used.
TEST_F(FolderSearch, ACutQueryFindsItsFirstTermsAndSaysSo) {
  const fs::path tree = report_tree("cut");
  TwBrowserWindow* window = open_over_cached(tree);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  std::string text = "report";
  for (int i = 0; i < 20; ++i) text += std::format(" OR zz{}", i);
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), text.c_str());
  ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::Cached; }, 30000));
  EXPECT_EQ(shown_names(pane), (Names{"report-old.txt", "report.txt"}));
  GtkLabel* freshness = SearchInfoStrip::freshness(w.parts().search_strip);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(freshness)));
  EXPECT_STREQ(gtk_label_get_text(freshness), "Only the first 20 search terms were used");
  gtk_window_destroy(GTK_WINDOW(window));
}

// With every match asked for, the hits past the first 500 follow in later turns: the folder's
// own matches (500 at most come first) and the cache's hits add up to each match shown once,
// also when the run is refreshed in place while the rest is still coming.
TEST_F(FolderSearch, ShowingEveryMatchBringsEachHitOnce) {
  const fs::path tree = fs::path(g_get_home_dir()) / "many";
  fs::create_directories(tree / "deep");
  // A word of its own: the other tests' searches of every cached folder stay under 500 hits.
  for (int i = 0; i < 700; ++i) std::ofstream(tree / std::format("ledger-{:04}.txt", i)) << "x";
  for (int i = 0; i < 500; ++i) std::ofstream(tree / "deep" / std::format("ledger-deep-{:04}.txt", i)) << "x";
  TwBrowserWindow* window = open_showing_every_match(tree);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 701);
  for (const bool refresh_midway : {false, true}) {
    SCOPED_TRACE(refresh_midway ? "refreshed while the rest comes" : "one run");
    clear_search(w);
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 701; }, 30000));
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "ledger");
    ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::Cached; }, 30000));
    if (refresh_midway) {
      ASSERT_LT(FolderPane::of(pane).item_count(), 1200u) << "the rest has not come yet";
      run_search(w);
      ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
    }
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() >= 1200; }, 30000))
        << FolderPane::of(pane).item_count();
    (void)wait_until([] { return false; }, 300);  // nothing more follows
    const Names names = shown_names(pane);
    EXPECT_EQ(names.size(), 1200u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a match shown twice";
    EXPECT_FALSE(search_capped(w));
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// With every match asked for, the later batches wait for work that is already due (the sort's
// steps, drawing, input): an idle task queued once the first 500 are shown runs before the
// last batch is in, instead of after every hit.
TEST_F(FolderSearch, ShowingEveryMatchLetsWorkDueRunBetweenBatches) {
  constexpr guint kHits = 2000;
  const fs::path tree = fs::path(g_get_home_dir()) / "tallies";
  fs::create_directories(tree / "deep");
  std::ofstream(tree / "readme.txt") << "x";
  for (guint i = 0; i < kHits; ++i) std::ofstream(tree / "deep" / std::format("tally-{:04}.txt", i)) << "x";
  TwBrowserWindow* window = open_showing_every_match(tree);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 2);
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "tally");
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() >= 500; }, 30000));
  struct Seen {
    TwFolderPane* pane;
    std::optional<guint> shown;
  };
  auto* seen = new std::shared_ptr<Seen>(std::make_shared<Seen>(Seen{pane, std::nullopt}));
  const std::shared_ptr<Seen> state = *seen;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    Seen& s = **static_cast<std::shared_ptr<Seen>*>(data);
    if (s.pane != nullptr) s.shown = FolderPane::of(s.pane).item_count();
    return G_SOURCE_REMOVE;
  }, seen, [](gpointer data) { delete static_cast<std::shared_ptr<Seen>*>(data); });
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == kHits && state->shown; }, 30000))
      << FolderPane::of(pane).item_count();
  state->pane = nullptr;
  ASSERT_TRUE(state->shown);
  EXPECT_GE(*state->shown, 500u);
  EXPECT_LT(*state->shown, kHits) << "the batches ran ahead of the idle task";
  EXPECT_EQ(search_road(w), SearchRoad::Cached);
  gtk_window_destroy(GTK_WINDOW(window));
}

// "All cached folders" searches every root without a folder scope, even from a folder no root
// covers, and leaves that folder's own items out; back to the folder's scope, it is walked.
TEST_F(FolderSearch, AllCachedFoldersSearchesEveryRootFromAnywhere) {
  const fs::path tree = report_tree("everywhere");
  const fs::path other = fs::path(g_get_home_dir()) / "uncovered";
  fs::create_directories(other);
  std::ofstream(other / "report-here.txt") << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  ASSERT_TRUE(cached(*cache, tree));
  TwFolderPane* pane = show(window, other, 1);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  gtk_editable_set_text(entry, "report");
  ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::LiveWalk; }, 30000));
  EXPECT_EQ(shown_names(pane), Names{"report-here.txt"});

  TwSearchInfoStrip* strip = w.parts().search_strip;
  SearchInfoStrip::set_scope_position(strip, 1);
  ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::Cached; }, 30000));
  const Names found = shown_names(pane);
  EXPECT_TRUE(std::ranges::contains(found, "report-old.txt") && std::ranges::contains(found, "report.txt"))
      << found.size();
  EXPECT_FALSE(std::ranges::contains(found, "report-here.txt"));
  EXPECT_TRUE(w.tabs().active_tab()->history.current_search_step()->all_cached);

  SearchInfoStrip::set_scope_position(strip, 0);
  EXPECT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::LiveWalk &&
                                      shown_names(pane) == Names{"report-here.txt"}; }, 30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
