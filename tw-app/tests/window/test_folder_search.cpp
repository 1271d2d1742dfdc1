// A window's search through its real parts: the context's own search cache over a real index
// in the private HOME, real folders walked live, the information strip's lists as the user
// picks them.
#include "tw-app/tests/window/folder_search_fixture.hpp"
#include "tw-app/window/split_view/split_view.hpp"

#include "tw-app/snapshot/scene_runner.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/update/updates.hpp"

namespace tw {
namespace {

// The strip's kind, date, size and tag only filter what is shown and rewrite the step; "Names
// and contents" runs the search again and finds files by their text.
TEST_F(FolderSearch, StripOptionsFilterWhileSearchInRunsAgain) {
  const fs::path tree = report_tree("options");
  std::ofstream(tree / "deep/memo.txt") << "the quarterly report, second draft";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const auto history = [&]() -> const History& { return w.tabs().active_tab()->history; };
  gtk_editable_set_text(entry, "report");
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                         30000));
  const std::size_t entries = history().entries().size();
  TwSearchInfoStrip* strip = w.parts().search_strip;
  GtkDropDown* kind = SearchInfoStrip::option_button(strip, "Kind");
  ASSERT_NE(kind, nullptr);
  ASSERT_TRUE(SearchInfoStrip::choose_label(kind, "Folder"));
  EXPECT_EQ(shown_names(pane), Names{}) << "filtered at once";
  EXPECT_FALSE(search_busy(w)) << "no new run";
  EXPECT_EQ(history().entries().size(), entries);
  EXPECT_EQ(history().current_search_step()->strip_facets.kind, KindFacet::Folders);
  ASSERT_TRUE(SearchInfoStrip::choose_label(kind, "Any kind"));
  EXPECT_EQ(shown_names(pane), (Names{"report-old.txt", "report.txt"}));

  ASSERT_TRUE(SearchInfoStrip::choose_label(SearchInfoStrip::option_button(strip, "Search in"), "Names and contents"));
  EXPECT_TRUE(search_busy(w));
  EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"memo.txt", "report-old.txt", "report.txt"}; },
                         30000))
      << shown_names(pane).size();
  EXPECT_TRUE(history().current_search_step()->contents);
  EXPECT_EQ(history().entries().size(), entries);
  gtk_window_destroy(GTK_WINDOW(window));
}

// An item's menu in a shown search knows the item lies outside the folder shown.
TEST_F(FolderSearch, ItemMenusKnowASearchIsShown) {
  const fs::path tree = report_tree("menu-facts");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  EXPECT_FALSE(item_menu_window_facts(w).search_shown);
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report");
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                         30000));
  EXPECT_TRUE(item_menu_window_facts(w).search_shown);
  gtk_window_destroy(GTK_WINDOW(window));
}

// Colour tags turned off under a shown search: the strip's tag stops filtering and the search
// runs again with its text read without tags.
TEST_F(FolderSearch, ColourTagsGoingOffDropTheSearchsTag) {
  const fs::path tree = report_tree("tags-off");
  ASSERT_EQ(lsetxattr((tree / "report.txt").c_str(), "user.xdg.tags", "Red", 3, 0), 0);
  TwBrowserWindow* window = open([](Preferences& p) { p.colour_tags = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  const auto history = [&]() -> const History& { return w.tabs().active_tab()->history; };
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report");
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                         30000));
  SearchFacets red;
  red.tag = ColourTag::Red;
  apply_search_options(w, false, red);
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report.txt"}; }, 30000));

  store_colour_tags(w, window, false);
  EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                         30000))
      << shown_names(pane).size();
  ASSERT_TRUE(history().current_search_step()) << "the search stays";
  EXPECT_FALSE(history().current_search_step()->strip_facets.tag);
  EXPECT_TRUE(search_active(w));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A walk that finds nothing below the folder leaves the filtered folder in the pane: no result
// model ever replaces it.
TEST_F(FolderSearch, AWalkThatFindsNothingDeeperKeepsTheFilteredFolder) {
  const fs::path tree = report_tree("shallow");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  GListStore* listing = FolderPane::of(pane).loading()->store();
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "notes");
  ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::LiveWalk; }, 30000));
  EXPECT_EQ(shown_names(pane), Names{"notes.txt"});
  EXPECT_EQ(FolderPane::of(pane).model().store(), listing);
  EXPECT_FALSE(search_capped(w));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Typing over a folder large enough to be filtered and sorted in steps: each run's results
// replace the filtered folder while its filter may still be at work, and the folder comes back
// filtered by the next text. Turning the filter's steps off under such a swap once crashed GTK.
TEST_F(FolderSearch, TypingOverABigFolderSwapsItsResultsInAndOut) {
  const fs::path tree = fs::path(g_get_home_dir()) / "big";
  fs::create_directories(tree);
  constexpr guint kFiles = kIncrementalItems + 5000;
  for (guint i = 0; i < kFiles; ++i) std::ofstream(tree / std::format("tally-{:05}.txt", i));
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, kFiles);
  ASSERT_TRUE(index_settled(w));
  FolderPane& p = FolderPane::of(pane);
  GListStore* listing = p.loading()->store();
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  // Each text runs straight away, a turn or two after it is typed.
  for (const char* text : {"t", "ta", "tally-0", "tally-1", "tally-10", "tally-1", "tally-", "tally-0000", "tally-0"}) {
    gtk_editable_set_text(entry, text);
    for (int i = 0; i < 2; ++i) g_main_context_iteration(nullptr, FALSE);
    run_box_search(w);
    for (int i = 0; i < 2; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  struct Step {
    const char* text;
    guint shown;
    bool results;  // capped results rather than the filtered folder
  };
  for (const Step& step : {Step{"tally-0", 500, true}, Step{"tally-000", 100, false}, Step{"tally-", 500, true},
                           Step{"tally-0000", 10, false}, Step{"tally-00", 500, true}, Step{"", kFiles, false}}) {
    SCOPED_TRACE(step.text);
    gtk_editable_set_text(entry, step.text);
    if (*step.text != '\0') run_box_search(w);
    ASSERT_TRUE(wait_until([&] { return settled(w) && p.item_count() == step.shown; }, 30000)) << p.item_count();
    EXPECT_EQ(p.model().store() != listing, step.results);
    EXPECT_EQ(search_capped(w), step.results);
    const Names names = shown_names(pane);
    EXPECT_TRUE(std::ranges::all_of(names, [&](const std::string& name) { return name.starts_with(step.text); }));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "an item shown twice";
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// Typing a search starts it from the top of the pane with nothing selected, the view's focus
// item on the first match, while the keys go on into the box; the view stays at the top when
// the walk's results replace the folder (a grouped view gains a group above the first one). A
// step put back from the history keeps the view as it was. The gallery has no folder to walk:
// typing only filters it.
TEST_F(FolderSearch, TypingStartsFromTheTopWithNothingSelectedAndKeepsTheKeys) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = fs::path(g_get_home_dir()) / "scrolled";
  fs::create_directories(tree);
  constexpr guint kFiles = 300;
  for (guint i = 0; i < kFiles; ++i) std::ofstream(tree / std::format("item-{:03}.txt", i));
  // A match below the folder: the walk's results take the listing's place.
  fs::create_directories(tree / "inner");
  std::ofstream(tree / "inner" / "item-inner.txt");
  const fs::path pictures = fs::path(g_get_home_dir()) / "pictures";
  fs::create_directories(pictures);
  {
    Ref<GdkPixbuf> picture = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8));
    gdk_pixbuf_fill(picture.get(), 0x3070d0ff);
    const fs::path first = pictures / "item-000.png";
    ASSERT_TRUE(gdk_pixbuf_save(picture.get(), first.c_str(), "png", nullptr, nullptr));
    for (guint i = 1; i < kFiles; ++i) fs::copy_file(first, pictures / std::format("item-{:03}.png", i));
  }
  struct Case {
    const char* view;
    const char* group_by;
    bool gallery = false;
  };
  for (const Case& c : {Case{"details", "none"}, Case{"details", "type"}, Case{"medium", "none"}, Case{"medium", "type"},
                        Case{"medium", "none", true}}) {
    SCOPED_TRACE(std::format("{} by {}{}", c.view, c.group_by, c.gallery ? " in the gallery" : ""));
    TwBrowserWindow* window = open([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(pictures)}; });
    BrowserWindow& w = BrowserWindow::of(window);
    // The folder and its subfolder; the gallery's pictures.
    const guint listed = c.gallery ? kFiles : kFiles + 1;
    const guint matched = c.gallery ? kFiles : kFiles + 2;
    TwFolderPane* pane = active_pane(w);
    if (c.gallery) {
      ASSERT_EQ(w.navigate_to("tw:gallery"), std::nullopt);
      ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == listed; }, 30000));
    } else {
      pane = show(window, tree, listed);
    }
    FolderPane& p = FolderPane::of(pane);
    activate(window, "view", g_variant_new_string(c.view));
    activate(window, "group-by", g_variant_new_string(c.group_by));
    ASSERT_EQ(p.is_gallery_shown(), c.gallery);
    const std::string title = std::format("tw-search-typing-{}-{}-{}", c.view, c.group_by, c.gallery);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    ASSERT_TRUE(testing::xdotool("search --sync --name " + title + " windowfocus --sync"));
    GtkSelectionModel* selection = p.model().selection();
    auto selected = [&] {
      GtkBitset* set = gtk_selection_model_get_selection(selection);
      const guint64 size = gtk_bitset_get_size(set);
      gtk_bitset_unref(set);
      return size;
    };
    const auto* keeper = static_cast<const KeepTopControl*>(g_object_get_data(G_OBJECT(pane), "tw-top-keeper"));
    ASSERT_NE(keeper, nullptr);
    // Down at the end of the listing with its last two items selected.
    auto scroll_down_and_select = [&] {
      GtkAdjustment* adjustment = p.scroll_adjustment();
      // A view shown at its top keeps there for a frame or two after its items change, and a
      // search's view until its results are shown.
      ASSERT_TRUE(wait_until([&] { return !keeper->keeping(); }, 10000));
      // The view measures its rows as they show: the end moves until all are measured.
      int still = 0;
      EXPECT_TRUE(wait_until([&] {
        const double end = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
        still = gtk_adjustment_get_value(adjustment) == end && end > 0 ? still + 1 : 0;
        gtk_adjustment_set_value(adjustment, end);
        return still > 20;
      }, 10000)) << gtk_adjustment_get_value(adjustment) << " of " << gtk_adjustment_get_upper(adjustment);
      gtk_selection_model_select_range(selection, listed - 2, 2, TRUE);
      ASSERT_EQ(selected(), 2u);
    };
    GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
    auto keys_in_box = [&] {
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
      return focus != nullptr && (focus == entry || gtk_widget_is_ancestor(focus, entry));
    };
    auto text = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))); };

    scroll_down_and_select();
    ASSERT_GT(gtk_adjustment_get_value(p.scroll_adjustment()), 0);
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(keys_in_box());
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers i"));
    ASSERT_TRUE(wait_until([&] { return text() == "i"; }, 5000));
    // The folder's own items are the matches until the walk's results take their place.
    ASSERT_TRUE(wait_until([&] { return settled(w) && (c.gallery || p.model().store() != p.loading()->store()); }, 30000));
    // The results are laid out (and regrouped) by the time the view lets go of the top.
    EXPECT_TRUE(wait_until([&] { return !keeper->keeping(); }, 10000));
    EXPECT_EQ(p.item_count(), matched);
    EXPECT_EQ(gtk_adjustment_get_value(p.scroll_adjustment()), 0);
    EXPECT_EQ(selected(), 0u);
    EXPECT_TRUE(keys_in_box());
    if (c.gallery) { EXPECT_EQ(p.focused_position(), p.first_item_position()); }
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers t e m"));
    EXPECT_TRUE(wait_until([&] { return text() == "item"; }, 5000)) << text();
    ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
    EXPECT_TRUE(wait_until([&] { return !keeper->keeping(); }, 10000));
    EXPECT_TRUE(keys_in_box());
    EXPECT_EQ(gtk_adjustment_get_value(p.scroll_adjustment()), 0);

    // Putting a step back over the listing leaves its scroll and selection alone.
    clear_search(w);
    ASSERT_TRUE(wait_until([&] { return p.item_count() == listed; }, 10000));
    scroll_down_and_select();
    const double down = gtk_adjustment_get_value(p.scroll_adjustment());
    ASSERT_GT(down, 0);
    restore_search_choices(w, SearchFacets{}, false, false, false);
    gtk_editable_set_text(GTK_EDITABLE(entry), "i");
    end_search_restore(w);
    for (int i = 0; i < 2; ++i) g_main_context_iteration(nullptr, FALSE);
    // Rows measured late may still move the end by a few pixels; the view stays down there.
    EXPECT_GT(gtk_adjustment_get_value(p.scroll_adjustment()), down / 2);
    EXPECT_EQ(selected(), 2u);
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Ctrl+F and a word typed at a person's pace while the loop runs, its results arriving between
// the keys, round after round, each right after the last one was cleared (Escape in the box):
// every key stays in the box, the focus never goes to the items before Enter, and Enter in the
// box opens nothing. With a selection left in the folder, going back to it after a clear puts
// that selection back while the next word is typed.
TEST_F(FolderSearch, EveryKeyTypedIntoTheBoxStaysThereWhileResultsArrive) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  const fs::path tree = home / "pantry";
  fs::create_directories(tree / "deep");
  // "ilk" typed into the list would pick ilk.txt; the walk finds one more below.
  for (const char* name : {"milk.txt", "ilk.txt", "lemons.txt", "deep/milk-notes.txt"}) std::ofstream(tree / name) << "x";
  for (int i = 0; i < 200; ++i) std::ofstream(tree / "deep" / std::format("jar-{:03}.txt", i)) << "x";
  // A file opened by any road touches this marker.
  const fs::path opened = home / "opened";
  fs::create_directories(fs::path(g_get_user_data_dir()) / "applications");
  fs::create_directories(g_get_user_config_dir());
  std::ofstream(fs::path(g_get_user_data_dir()) / "applications" / "tw-opened.desktop")
      << "[Desktop Entry]\nType=Application\nName=Opened\nExec=touch " << opened.string() << "\nMimeType=text/plain;image/png;\n";
  std::ofstream(fs::path(g_get_user_config_dir()) / "mimeapps.list") << "[Default Applications]\ntext/plain=tw-opened.desktop\nimage/png=tw-opened.desktop\n";
  // Pictures too, for the gallery.
  {
    Ref<GdkPixbuf> picture = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8));
    gdk_pixbuf_fill(picture.get(), 0x3070d0ff);
    for (const char* name : {"milk.png", "ilk.png", "lemons.png", "deep/milk-jug.png"})
      ASSERT_TRUE(gdk_pixbuf_save(picture.get(), (tree / name).c_str(), "png", nullptr, nullptr));
  }
  struct Case {
    bool filter_bar;
    const char* view;
    const char* group_by;
    bool gallery = false;
    bool home_page = false;
  };
  for (const Case& c : {Case{false, "details", "none"}, Case{true, "details", "none"}, Case{false, "details", "type"},
                        Case{false, "medium", "none"}, Case{false, "medium", "none", true},
                        Case{false, "details", "none", false, true}}) {
    SCOPED_TRACE(std::format("filter bar {}, {} by {}{}{}", c.filter_bar, c.view, c.group_by, c.gallery ? " in the gallery" : "",
                             c.home_page ? " on the home page" : ""));
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.show_search_filter_bar = c.filter_bar;
      p.gallery_folders = {uri_of(tree)};
      p.home_quick_access = true;
    });
    BrowserWindow& w = BrowserWindow::of(window);
    TwFolderPane* pane = active_pane(w);
    if (c.home_page) {
      ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
    } else if (c.gallery) {
      ASSERT_EQ(w.navigate_to("tw:gallery"), std::nullopt);
      ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 4; }, 30000));
    } else {
      pane = show(window, tree, 7);
    }
    FolderPane& p = FolderPane::of(pane);
    activate(window, "view", g_variant_new_string(c.view));
    activate(window, "group-by", g_variant_new_string(c.group_by));
    const Names found = c.gallery ? Names{"milk-jug.png", "milk.png"}
                                  : Names{"milk-jug.png", "milk-notes.txt", "milk.png", "milk.txt"};
    GtkWidget* entry = focus_search_box(
        window, std::format("tw-typed-search-{}-{}-{}-{}-{}", c.filter_bar, c.view, c.group_by, c.gallery, c.home_page));
    ASSERT_NE(entry, nullptr);
    p.focus_items();
    if (!c.home_page) p.select_uris({uri_of(tree / "lemons.png")});
    // The home page searches the whole home, where other tests' files may match too.
    auto found_shown = [&] {
      const Names shown = shown_names(pane);
      return c.home_page ? std::ranges::includes(shown, found) : shown == found;
    };
    auto text = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))); };
    auto focus_in_items = [&] {
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
      return focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(pane));
    };
    // Any moment between Ctrl+F and Enter with the keys in the pane.
    bool strayed = false;
    bool watching = false;
    Connection watch = connect(G_OBJECT(window), "notify::focus-widget", [&](GObject*, GParamSpec*) {
      if (watching && focus_in_items()) strayed = true;
    });
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::format("round {}", round));
      strayed = false;
      watching = true;
      ASSERT_TRUE(testing::xdotool_while_looping("key --clearmodifiers ctrl+f"));
      ASSERT_TRUE(testing::xdotool_while_looping("type --delay 30 milk"));
      EXPECT_TRUE(wait_until([&] { return text() == "milk"; }, 5000)) << text();
      ASSERT_TRUE(wait_until([&] { return settled(w) && found_shown(); }, 30000)) << shown_names(pane).size();
      EXPECT_FALSE(strayed) << "the focus went to the items while typing";
      EXPECT_FALSE(focus_in_items());
      watching = false;
      ASSERT_TRUE(testing::xdotool_while_looping("key --clearmodifiers Return"));
      // Enter leaves the box for the results and opens nothing.
      EXPECT_TRUE(wait_until(focus_in_items, 5000));
      wait_until([] { return false; }, 300);
      EXPECT_FALSE(fs::exists(opened)) << "Enter in the box opened an item";
      fs::remove(opened);
      EXPECT_EQ(text(), "milk");
      // Cleared, and the next round types at once: by Escape in the box, by its text deleted, or
      // by a click on Close search in the command bar (shown without the filter bar).
      GtkWidget* close = CommandBar::command(w.parts().command_bar, "close-search-command");
      if (round % 3 == 2 && close != nullptr && gtk_widget_get_mapped(close)) {
        ASSERT_TRUE(testing::pointer_to(close, gtk_widget_get_width(close) / 2.0, gtk_widget_get_height(close) / 2.0));
        ASSERT_TRUE(testing::xdotool_while_looping("click 1"));
      } else {
        ASSERT_TRUE(testing::xdotool_while_looping(round % 3 == 1 ? "key --clearmodifiers ctrl+f BackSpace"
                                                                  : "key --clearmodifiers ctrl+f Escape"));
      }
      EXPECT_TRUE(wait_until([&] { return text().empty(); }, 5000));
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// F2 on a search hit, a new name and Enter, then Ctrl+Z: the columns keep their places and
// widths and stay in the pane, the Name column included, and the search stays with its results.
TEST_F(FolderSearch, RenamingAHitKeepsTheColumnsWhereTheyWere) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = report_tree("rename-hit");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  FolderPane& p = FolderPane::of(pane);
  activate(window, "view", g_variant_new_string("details"));
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  gtk_window_set_title(GTK_WINDOW(window), "tw-rename-hit");
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-rename-hit windowfocus --sync"));
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testing::xdotool("type --delay 40 report"));
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 2 && shown_names(pane) == Names{"report-old.txt", "report.txt"}; }, 30000))
      << p.item_count();
  TwDetailsView* details = FolderPaneWidget::details_view(pane);
  ASSERT_NE(details, nullptr);
  GtkWidget* list = GTK_WIDGET(DetailsView::column_view(details));
  // Each column's header: where it starts and how wide it is, in the list.
  const auto headers = [&] {
    std::vector<std::pair<int, int>> out;
    for (const auto& [column, title] : DetailsView::header_titles(details)) {
      graphene_rect_t bounds;
      if (gtk_widget_get_mapped(title) && gtk_widget_compute_bounds(title, list, &bounds))
        out.emplace_back(int(bounds.origin.x), int(bounds.size.width));
    }
    return out;
  };
  const auto all_in_view = [&](const std::vector<std::pair<int, int>>& at) {
    const int width = gtk_widget_get_width(list);
    return at.size() >= 3 && std::ranges::all_of(at, [&](const auto& h) { return h.first >= 0 && h.first + h.second <= width; });
  };
  const auto near = [](const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i].first - b[i].first) > 2 || std::abs(a[i].second - b[i].second) > 2) return false;
    return true;
  };
  std::vector<std::pair<int, int>> before;
  ASSERT_TRUE(wait_until([&] {
    auto now = headers();
    const bool still = near(now, before) && all_in_view(now);
    before = std::move(now);
    return still;
  }, 10000)) << before.size() << " columns";

  guint hit = GTK_INVALID_LIST_POSITION;
  for (guint i = 0; i < p.item_count(); ++i)
    if (p.entry_at(i)->name == "report.txt") hit = i;
  ASSERT_NE(hit, GTK_INVALID_LIST_POSITION);
  p.select_uris({uri_of(tree / "report.txt")});
  p.focus_items();
  wait_until([] { return false; }, 200);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers F2"));
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    for (GtkWidget* at = focus; at != nullptr; at = gtk_widget_get_parent(at))
      if (gtk_widget_has_css_class(at, "rename-field")) return true;
    return false;
  }, 10000));
  ASSERT_TRUE(testing::xdotool("type --delay 40 reported"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(tree / "reported.txt"); }, 10000));
  const auto settled_like_before = [&] {
    std::vector<std::pair<int, int>> last;
    int still = 0;
    wait_until([&] {
      auto now = headers();
      still = near(now, last) ? still + 1 : 0;
      last = std::move(now);
      return still >= 10;
    }, 5000);
    return std::pair{last, near(last, before) && all_in_view(last)};
  };
  const auto [renamed, kept] = settled_like_before();
  EXPECT_TRUE(kept) << "after the rename the headers are " << renamed.size() << ", the first " << (renamed.empty() ? 0 : renamed[0].second)
                    << " px wide, against " << before[0].second;

  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(tree / "report.txt"); }, 10000));
  const auto [undone, kept_after_undo] = settled_like_before();
  EXPECT_TRUE(kept_after_undo) << "after the undo the first header is " << (undone.empty() ? 0 : undone[0].second) << " px wide";
  // The undo leaves the search as the rename did: its words and its results, the old name back.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "report");
  EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; }, 10000))
      << ::testing::PrintToString(shown_names(pane));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A cache that does not answer ends the search as a failure: its text in the strip and in
// place of the results, an empty result and the cached count.
TEST_F(FolderSearch, AFailedCachedQueryShowsItsText) {
  const fs::path tree = report_tree("failing");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  cache->stop();
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report");
  ASSERT_TRUE(wait_until([&] { return !search_pending(w) && search_road(w) == SearchRoad::LiveWalk; }, 30000));
  SearchInfoStrip::set_scope_position(w.parts().search_strip, 1);
  ASSERT_TRUE(wait_until([&] { return search_failure(w).has_value(); }, 30000));
  const std::string message = "The search cache is not running.";
  EXPECT_EQ(search_failure(w), message);
  EXPECT_EQ(search_empty_page_text(w), message);
  EXPECT_STREQ(gtk_label_get_text(SearchInfoStrip::caption(w.parts().search_strip)), message.c_str());
  EXPECT_EQ(FolderPane::of(pane).item_count(), 0u);
  EXPECT_TRUE(wait_until([&] { return counts(w) == "0 items \u00b7 Cached"; })) << counts(w);
  // Another scope is a new run: the failure goes. (A stopped cache has no roots to read, so
  // the window counts as busy from then on.)
  SearchInfoStrip::set_scope_position(w.parts().search_strip, 0);
  EXPECT_TRUE(wait_until([&] { return !search_pending(w) && !search_failure(w) && FolderPane::of(pane).item_count() == 2; },
                         30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The status bar says "Searching…" from the moment text is typed, not the filtered folder's
// count until the run starts; a walk that fails counts as the cache's failure does.
TEST_F(FolderSearch, TypedTextIsSearchingAtOnceAndAFailedWalkCountsAsCached) {
  const fs::path tree = report_tree("unreadable");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  show(window, tree, 3);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  gtk_editable_set_text(entry, "report");
  EXPECT_TRUE(search_waiting(w)) << "the box's delay is over already";
  EXPECT_EQ(counts(w), "Searching\u2026");
  ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::LiveWalk; }, 30000));
  EXPECT_EQ(counts(w), "2 items");
  clear_search(w);

  fs::permissions(tree, fs::perms::none);
  gtk_editable_set_text(entry, "report");
  const bool failed = wait_until([&] { return settled(w) && search_failure(w).has_value(); }, 30000);
  const std::string shown = counts(w);
  fs::permissions(tree, fs::perms::owner_all);
  ASSERT_TRUE(failed) << "the walk of an unreadable folder did not fail";
  EXPECT_EQ(search_road(w), SearchRoad::LiveWalk);
  EXPECT_TRUE(shown.ends_with(" \u00b7 Cached")) << shown;
  gtk_window_destroy(GTK_WINDOW(window));
}

// A search is saved with its scope and "search in" (the same folder and text once), opened again
// from elsewhere with them, and forgotten; an empty text is not saved.
TEST_F(FolderSearch, ASavedSearchOpensWithItsScopeAndIsForgotten) {
  const fs::path tree = report_tree("kept");
  std::ofstream(tree / "deep/memo.txt") << "the quarterly report";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const auto saved = [&] { return saved_search_list(w.context()).list; };
  const auto toasts = [&] { return w.toasts().size(); };

  std::size_t before = toasts();
  activate(window, "save-search");
  ASSERT_TRUE(wait_until([&] { return toasts() > before; }));
  EXPECT_EQ(w.last_toast(), "Type what to search for before saving the search.");
  EXPECT_TRUE(saved().empty());

  gtk_editable_set_text(entry, "  report ");
  ASSERT_TRUE(SearchInfoStrip::choose_label(SearchInfoStrip::option_button(w.parts().search_strip, "Search in"),
                                            "Names and contents"));
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane).size() == 3; }, 30000)) << shown_names(pane).size();
  for (int i = 0; i < 2; ++i) {
    before = toasts();
    activate(window, "save-search");
    ASSERT_TRUE(wait_until([&] { return toasts() > before; }));
    EXPECT_EQ(w.last_toast(), "Search saved to the navigation pane");
  }
  ASSERT_EQ(saved().size(), 1u);
  EXPECT_EQ(saved()[0].text, "report");
  EXPECT_EQ(saved()[0].label, "Search for report in kept");
  EXPECT_EQ(saved()[0].search_in, SearchIn::NamesAndContents);
  EXPECT_TRUE(fs::exists(folder_ / "saved-searches.json"));

  // From another folder, with names only: the saved choice comes back with the search.
  EXPECT_EQ(w.navigate_to(uri_of(g_get_home_dir())), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(entry)).empty(); }));
  set_search_scope(w, {});
  const std::string folder = saved()[0].folder;
  activate(window, "open-saved-search", g_variant_new("(ss)", folder.c_str(), "report"));
  EXPECT_TRUE(wait_until([&] { return w.current_location() == folder && std::string(gtk_editable_get_text(entry)) == "report" &&
                                      settled(w) && shown_names(pane).size() == 3; }, 30000))
      << w.current_location() << " " << shown_names(pane).size();
  EXPECT_TRUE(search_scope(w).contents);

  activate(window, "forget-saved-search", g_variant_new("(ss)", folder.c_str(), "report"));
  EXPECT_TRUE(wait_until([&] { return saved().empty(); }));
  gtk_window_destroy(GTK_WINDOW(window));
}

// With "Keep search when changing folders" on, a visit to another folder runs the same search
// there, its step written into that folder's own entry; with it off the search ends.
TEST_F(FolderSearch, AKeptSearchRunsAgainInTheNextFolder) {
  const fs::path first = report_tree("first");
  const fs::path second = report_tree("second");
  std::ofstream(second / "deep/report-second.txt") << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, first, 3);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const auto history = [&]() -> const History& { return w.tabs().active_tab()->history; };
  gtk_editable_set_text(entry, "report");
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                         30000));
  GtkToggleButton* keep = SearchInfoStrip::keep_button(w.parts().search_strip);
  gtk_toggle_button_set_active(keep, TRUE);
  const std::size_t entries = history().entries().size();

  EXPECT_EQ(w.navigate_to(uri_of(second)), std::nullopt);
  ASSERT_TRUE(wait_until([&] {
    return settled(w) && w.current_location() == uri_of(second) &&
           shown_names(pane) == Names{"report-old.txt", "report-second.txt", "report.txt"};
  }, 30000)) << shown_names(pane).size();
  EXPECT_STREQ(gtk_editable_get_text(entry), "report");
  ASSERT_TRUE(history().current_search_step().has_value());
  EXPECT_EQ(history().current_search_step()->scope, uri_of(second));
  EXPECT_EQ(history().entries().size(), entries + 1) << "the new folder's entry holds the step";
  EXPECT_EQ(history().entries()[history().index() - 1].address, uri_of(first));

  gtk_toggle_button_set_active(keep, FALSE);
  EXPECT_EQ(w.navigate_to(uri_of(first)), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(entry)).empty() && !search_active(w); }));
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 3; }, 30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The strip's own buttons: "Cache this folder" only where the cache does not cover the folder,
// "Save search" saving the shown search through the window's action.
TEST_F(FolderSearch, TheStripOffersCachingAndSavingWhereTheyApply) {
  const fs::path tree = report_tree("buttons");
  const fs::path plain = report_tree("plain");
  // The strip as the user turned it on.
  TwBrowserWindow* window = open([](Preferences& p) { p.show_search_filter_bar = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache);
  ASSERT_TRUE(cached(*cache, tree));
  TwSearchInfoStrip* strip = w.parts().search_strip;
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  // Shown, for the save to be pressed as a person does.
  ASSERT_NE(focus_search_box(window, "tw-strip-save"), nullptr);
  const auto cache_shown = [&] { return gtk_widget_get_visible(GTK_WIDGET(SearchInfoStrip::cache_button(strip))); };
  struct Case {
    const fs::path* folder;
    bool all_cached;
    bool offers_caching;
  };
  for (const Case& c : {Case{&plain, false, true}, Case{&tree, false, false}, Case{&plain, true, false}}) {
    show(window, *c.folder, 3);
    set_search_scope(w, {c.all_cached, false});
    gtk_editable_set_text(entry, "report");
    ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w).has_value(); }, 30000)) << *c.folder;
    EXPECT_EQ(cache_shown(), c.offers_caching) << *c.folder << " all cached " << c.all_cached;
    clear_search(w);
  }
  const std::string action = gtk_actionable_get_action_name(GTK_ACTIONABLE(SearchInfoStrip::cache_button(strip)));
  EXPECT_EQ(action, "win.cache-folder");

  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "report"));
  ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
  const std::size_t before = w.toasts().size();
  ASSERT_TRUE(testing::press(GTK_WIDGET(SearchInfoStrip::save_button(strip))));
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; }));
  EXPECT_EQ(w.last_toast(), "Search saved to the navigation pane");
  ASSERT_EQ(saved_search_list(w.context()).list.size(), 1u);
  EXPECT_EQ(saved_search_list(w.context()).list[0].text, "report");
  gtk_window_destroy(GTK_WINDOW(window));
}

// With searchCompressedFiles on, the walk looks inside archives through the archive layer and
// shows their matching members; with it off, an archive is only a file.
TEST_F(FolderSearch, ArchivesAreSearchedWhenAskedFor) {
  for (const bool inside : {false, true}) {
    const fs::path tree = report_tree(inside ? "zipped-on" : "zipped-off");
    const std::string script = "import zipfile\nwith zipfile.ZipFile('" + (tree / "deep/bundle.zip").string() +
                               "', 'w') as z:\n    z.writestr('docs/report-inside.txt', b'x')\n    "
                               "z.writestr('other.txt', b'x')\n";
    gint status = -1;
    const char* argv[] = {"python3", "-c", script.c_str(), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             nullptr, nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
    TwBrowserWindow* window = open([&](Preferences& p) { p.search_compressed_files = inside; });
    BrowserWindow& w = BrowserWindow::of(window);
    TwFolderPane* pane = show(window, tree, 3);
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report");
    ASSERT_TRUE(wait_until([&] { return settled(w) && search_road(w) == SearchRoad::LiveWalk; }, 30000));
    const Names expected = inside ? Names{"report-inside.txt", "report-old.txt", "report.txt"}
                                  : Names{"report-old.txt", "report.txt"};
    EXPECT_EQ(shown_names(pane), expected) << "inside " << inside;
    if (inside) {
      const auto member = std::ranges::find_if(std::views::iota(0u, FolderPane::of(pane).item_count()), [&](guint i) {
        return FolderPane::of(pane).entry_at(i)->name == "report-inside.txt";
      });
      ASSERT_NE(member, std::views::iota(0u, FolderPane::of(pane).item_count()).end());
      EXPECT_TRUE(FolderPane::of(pane).entry_at(*member)->uri.starts_with("tw-zip:"))
          << FolderPane::of(pane).entry_at(*member)->uri;
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Finished live results follow the searched folder when it is listed again, in the same model:
// a gone match leaves, a new one joins; by their text too in a contents search. In a folder the
// search index covers, a new file's text is not read again: only a changed result is.
TEST_F(FolderSearch, LiveResultsFollowANewListingOfTheFolder) {
  struct Case {
    bool contents;
    bool covered;
    Names before;
    Names after;
  };
  for (const Case& c : {Case{false, false, {"report-old.txt", "report.txt"}, {"report-new.txt", "report-old.txt"}},
                        Case{true, false, {"memo.txt", "report-old.txt", "report.txt"},
                             {"plain.txt", "report-new.txt", "report-old.txt"}},
                        Case{true, true, {"memo.txt", "report-old.txt", "report.txt"}, {"report-new.txt", "report-old.txt"}}}) {
    SCOPED_TRACE(std::format("contents {}, covered {}", c.contents, c.covered));
    const fs::path tree = report_tree(c.covered ? "relisted-indexed" : c.contents ? "relisted-text" : "relisted");
    if (c.contents) std::ofstream(tree / "memo.txt") << "the report";
    TwBrowserWindow* window = c.covered ? open_over_cached(tree) : open();
    ASSERT_NE(window, nullptr) << "the folder could not be cached";
    BrowserWindow& w = BrowserWindow::of(window);
    TwFolderPane* pane = show(window, tree, c.contents ? 4 : 3);
    // The first indexing of the Quick access folders would change the cache's coverage, and
    // with it the run, half-way through.
    ASSERT_TRUE(index_settled(w));
    set_search_scope(w, {false, c.contents});
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report");
    ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == c.before; }, 30000)) << shown_names(pane).size();
    GListStore* results = FolderPane::of(pane).model().store();
    ASSERT_NE(results, FolderPane::of(pane).loading()->store()) << "the walk found something deeper";

    fs::remove(tree / "report.txt");
    std::ofstream(tree / "report-new.txt") << "x";
    if (c.contents) {
      std::ofstream(tree / "memo.txt") << "nothing to see here any more";
      std::ofstream(tree / "plain.txt") << "a report after all";
    }
    FolderPane::of(pane).loading()->reload();
    EXPECT_TRUE(wait_until([&] { return shown_names(pane) == c.after; }, 30000)) << shown_names(pane).size();
    EXPECT_EQ(FolderPane::of(pane).model().store(), results) << "refreshed in place";
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// A result's folder opens with the result selected: in this tab (leaving the search), or in a
// background tab that leaves this one, its search and its history as they were. The commands
// follow the selection: one result selected, not in a plain folder.
TEST_F(FolderSearch, AResultsFolderOpensWithTheResultSelected) {
  for (const char* command : {"open-file-location", "open-file-location-in-tab"}) {
    const fs::path tree = report_tree(command);
    TwBrowserWindow* window = open();
    BrowserWindow& w = BrowserWindow::of(window);
    TwFolderPane* pane = show(window, tree, 3);
    // A scan finishing later would run the search again and drop the selected result.
    ASSERT_TRUE(index_settled(w));
    const auto enabled = [&] { return g_action_group_get_action_enabled(G_ACTION_GROUP(window), command) != FALSE; };
    FolderPane::of(pane).select_uris({uri_of(tree / "report.txt")});
    EXPECT_FALSE(enabled()) << "an item of the shown folder is where it is";
    GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
    gtk_editable_set_text(entry, "report");
    ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane).size() == 2; }, 30000));
    const std::string deep = uri_of(tree / "deep/report-old.txt");
    FolderPane::of(pane).select_uris({deep});
    ASSERT_TRUE(wait_until(enabled)) << command;
    const std::size_t tabs = w.tabs().tabs().size();
    const std::size_t entries = w.tabs().active_tab()->history.entries().size();
    activate(window, command);
    if (std::string_view(command) == "open-file-location") {
      EXPECT_TRUE(wait_until([&] {
        return w.current_location() == uri_of(tree / "deep") && FolderPane::of(active_pane(w)).selected_uris() ==
                                                                    std::vector<std::string>{deep};
      }, 30000)) << w.current_location();
      EXPECT_FALSE(search_active(w));
    } else {
      ASSERT_TRUE(wait_until([&] { return w.tabs().tabs().size() == tabs + 1; }));
      EXPECT_EQ(w.current_location(), uri_of(tree)) << "the new tab stays in the background";
      EXPECT_STREQ(gtk_editable_get_text(entry), "report");
      EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), entries);
      const TabId added = w.tabs().tabs().back()->id;
      select_tab(w, added);
      EXPECT_TRUE(wait_until([&] {
        return w.current_location() == uri_of(tree / "deep") && FolderPane::of(active_pane(w)).selected_uris() ==
                                                                    std::vector<std::string>{deep};
      }, 30000)) << w.current_location();
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// A result's folder in a new window: the new window lists it with the result selected; a
// folder that cannot be opened leaves no window behind and says why in the window asked.
TEST_F(FolderSearch, AResultsFolderOpensInANewWindowOrNowhere) {
  struct Case {
    std::string item;
    std::string refusal;  // empty: the folder opens
    bool update_waits = false;  // an installed update waits for its restart
  };
  const fs::path tree = report_tree("new-window");
  for (const Case& c : {Case{uri_of(tree / "deep/report-old.txt"), ""},
                        Case{"file://server/share/report.txt",
                             "For network folders, use smb://server/share rather than file://server/…"},
                        Case{uri_of(tree / "deep/report-old.txt"),
                             "Finish the application update and restart before opening another window.", true}}) {
    TwBrowserWindow* window = open();
    BrowserWindow& w = BrowserWindow::of(window);
    show(window, tree, 3);
    const auto others = [&] {
      std::vector<TwBrowserWindow*> found;
      for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
        if (TW_IS_BROWSER_WINDOW(l->data) && l->data != window) found.push_back(TW_BROWSER_WINDOW(l->data));
      return found;
    };
    ASSERT_TRUE(others().empty());
    Updates& updates = Updates::of(AppContext::of(w.context()).updates());
    if (c.update_waits) updates.put_service_state(ServiceState::RestartRequired);
    open_item_location(w, c.item, OpenTarget::NewWindow);
    if (c.update_waits) updates.put_service_state(ServiceState::Idle);
    if (c.refusal.empty()) {
      ASSERT_TRUE(wait_until([&] { return others().size() == 1; })) << c.item;
      BrowserWindow& opened = BrowserWindow::of(others().front());
      EXPECT_TRUE(wait_until([&] {
        return opened.current_location() == uri_of(tree / "deep") &&
               FolderPane::of(active_pane(opened)).selected_uris() == std::vector<std::string>{c.item};
      }, 30000)) << opened.current_location();
      EXPECT_EQ(w.current_location(), uri_of(tree)) << "the asking window stays where it was";
      EXPECT_TRUE(w.last_toast().empty()) << w.last_toast();
    } else {
      EXPECT_TRUE(wait_until([&] { return w.last_toast() == c.refusal; })) << w.last_toast();
      EXPECT_TRUE(others().empty()) << "no window is left behind for " << c.item;
    }
    for (TwBrowserWindow* other : others()) gtk_window_destroy(GTK_WINDOW(other));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Pinning the folder during a search without the strip saves the search instead; with the
// strip shown, the folder itself is pinned.
TEST_F(FolderSearch, PinningDuringASearchWithoutTheStripSavesIt) {
  for (const bool strip : {false, true}) {
    const fs::path tree = report_tree(strip ? "pinned-strip" : "pinned-plain");
    TwBrowserWindow* window = open([&](Preferences& p) { p.show_search_filter_bar = strip; });
    BrowserWindow& w = BrowserWindow::of(window);
    show(window, tree, 3);
    const auto pinned = [&] {
      return std::ranges::any_of(w.context() != nullptr ? AppContext::of(w.context()).settings()->copy_data().pins
                                                        : std::vector<Bookmark>{},
                                 [&](const Bookmark& pin) { return pin.uri == uri_of(tree); });
    };
    const auto saved = [&] {
      return std::ranges::any_of(saved_search_list(w.context()).list,
                                 [&](const SavedSearch& s) { return s.folder == uri_of(tree); });
    };
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "report");
    ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
    activate(window, "pin-folder");
    EXPECT_TRUE(wait_until([&] { return strip ? pinned() : saved(); })) << "strip " << strip;
    EXPECT_FALSE(strip ? saved() : pinned()) << "strip " << strip;
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// What the box holds decides what is searched: a kind the query language does not know stays a
// word of the name, and a text longer than a search may be is refused with its reason, whether
// the folder is walked or served by the cache.
TEST_F(FolderSearch, TheTypedTextIsSearchedAsWrittenOrRefused) {
  const fs::path tree = fs::path(g_get_home_dir()) / "typed";
  for (const char* folder : {"Music", "kind-songs notes"}) fs::create_directories(tree / folder);
  std::ofstream(tree / "song.mp3") << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  GtkEditable* box = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const struct {
    std::string text;
    Names found;
    std::optional<std::string> failure;
  } cases[] = {
      {"kind:music", {"song.mp3"}, std::nullopt},
      {"kind:songs", {}, std::nullopt},
      {std::string(512, 'a'), {}, std::nullopt},
      {std::string(513, 'a'), {}, std::nullopt},
      {std::string(513, 'a'), {}, "Search must be at most 512 characters."},
  };
  // The folder is walked first, which takes a text of any length, then served by the cache,
  // whose query refuses a long one.
  for (const auto& c : cases) {
    if (&c == &cases[4]) { ASSERT_TRUE(cached(*AppContext::of(w.context()).search_cache, tree)); }
    SCOPED_TRACE(std::string(&c == &cases[4] ? "cached " : "") + c.text.substr(0, 20));
    gtk_editable_set_text(box, c.text.c_str());
    ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
    EXPECT_EQ(shown_names(pane), c.found);
    EXPECT_EQ(search_failure(w), c.failure);
    clear_search(w);
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// The Settings page shown over a search tab has no items: the status bar says Ready there, and
// the search's counts come back with the tab.
TEST_F(FolderSearch, TheSettingsPageOverASearchSaysReady) {
  const fs::path tree = report_tree("over-settings");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  (void)show(window, tree, 3);
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "notes");
  ASSERT_TRUE(wait_until([&] { return settled(w) && counts(w) == "1 item"; }, 30000)) << counts(w);
  w.show_settings();
  EXPECT_TRUE(wait_until([&] { return counts(w) == "Ready"; })) << counts(w);
  w.leave_settings();
  EXPECT_TRUE(wait_until([&] { return counts(w) != "Ready"; })) << counts(w);
  gtk_window_destroy(GTK_WINDOW(window));
}

// From the home page a search walks the home folder and its subfolders.
TEST_F(FolderSearch, TheHomePageSearchesTheHomeFolder) {
  const fs::path deep = fs::path(g_get_home_dir()) / "from-home" / "deeper";
  fs::create_directories(deep);
  std::ofstream(deep / "homefind.txt") << "x";
  TwBrowserWindow* window = open([](Preferences& prefs) { prefs.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  ASSERT_EQ(w.current_location(), "tw:home");
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "homefind");
  EXPECT_TRUE(wait_until([&] {
    TwFolderPane* pane = active_pane(w);
    return settled(w) && search_road(w) == SearchRoad::LiveWalk && pane != nullptr &&
           shown_names(pane) == Names{"homefind.txt"};
  }, 30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A box holding only white space searches nothing, whatever Unicode space it is: F5 then lists
// the folder again as it does without a search.
TEST_F(FolderSearch, ABoxOfSpacesIsNoSearchForRefresh) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = report_tree("spaces");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  show(window, tree, 3);
  GtkWidget* entry = focus_search_box(window, "tw-spaces-refresh");
  ASSERT_NE(entry, nullptr);
  for (const char* blank : {" \t", "\u00a0", "\u3000", " \u2003 "}) {
    SCOPED_TRACE(blank);
    gtk_editable_set_text(GTK_EDITABLE(entry), blank);
    ASSERT_TRUE(wait_until([&] { return settled(w); }, 10000));
    const std::uint64_t generation = w.tabs().active_tab()->load.generation;
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers F5"));
    EXPECT_TRUE(wait_until([&] { return w.tabs().active_tab()->load.generation > generation; }, 10000))
        << "the folder is listed again";
    EXPECT_EQ(FolderPane::of(active_pane(w)).item_count(), 3u);
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// The label inside a widget tree that shows `text`, or null.
GtkWidget* widget_showing(GtkWidget* root, std::string_view text) {
  if (GTK_IS_LABEL(root) && gtk_widget_get_mapped(root) && text == gtk_label_get_text(GTK_LABEL(root))) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = widget_showing(child, text)) return found;
  return nullptr;
}

// A colour tag chosen in the command bar's Search options menu with the real keys: Tag, then
// Red. It filters the results whether it becomes a term of the text or stays an option, and the
// menu's state shows it; written into the box, the submenu has no "Any tag".
TEST_F(FolderSearch, ATagChosenInSearchOptionsFiltersTheResults) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const bool in_box : {false, true}) {
    SCOPED_TRACE(in_box ? "as a term" : "as an option");
    const fs::path tree = report_tree(in_box ? "tag-menu-box" : "tag-menu");
    ASSERT_EQ(lsetxattr((tree / "report.txt").c_str(), "user.xdg.tags", "Red", 3, 0), 0);
    ASSERT_EQ(lsetxattr((tree / "deep/report-old.txt").c_str(), "user.xdg.tags", "Blue", 4, 0), 0);
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.colour_tags = true;
      p.show_search_filter_bar = false;
      p.search_options_in_box = in_box;
    });
    BrowserWindow& w = BrowserWindow::of(window);
    TwFolderPane* pane = show(window, tree, 3);
    const std::string title = in_box ? "tw-tag-menu-box" : "tw-tag-menu";
    GtkWidget* entry = focus_search_box(window, title);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers r e p o r t"));
    ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report-old.txt", "report.txt"}; },
                           30000));
    GtkWidget* options = CommandBar::command(w.parts().command_bar, "search-options-command");
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(wait_until([&] {
      return gtk_widget_get_mapped(options) && gtk_widget_is_sensitive(options) && gtk_widget_get_width(options) > 0;
    }, 5000));
    // The command bar lays the new button out in the next frames.
    wait_until([] { return false; }, 300);
    GtkWidget* menu = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(options)));
    ASSERT_NE(menu, nullptr);
    // From the keyboard: Return on Search options opens it at its first row.
    gtk_widget_grab_focus(options);
    ASSERT_TRUE(wait_until([&] {
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
      return focus != nullptr && (focus == options || gtk_widget_is_ancestor(focus, options));
    }, 2000));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(menu) && widget_showing(menu, "Tag") != nullptr; }, 5000))
        << "the menu did not open";
    const auto focused_row_shows = [](GtkWidget* popover, const char* text) {
      GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(popover));
      while (focus != nullptr && !GTK_IS_LIST_BOX_ROW(focus)) focus = gtk_widget_get_parent(focus);
      return focus != nullptr && widget_showing(focus, text) != nullptr;
    };
    for (int down = 0; down < 10 && !focused_row_shows(menu, "Tag"); ++down) {
      ASSERT_TRUE(testing::xdotool("key --clearmodifiers Down"));
      wait_until([] { return false; }, 60);
    }
    ASSERT_TRUE(focused_row_shows(menu, "Tag"));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Right"));
    TwMenuPopover* sub = nullptr;
    // Written into the box, a choice meaning any tag would be no term: the submenu starts at Red.
    const char* first = in_box ? "Red" : "Any tag";
    ASSERT_TRUE(wait_until([&] {
      sub = MenuPopover::of(TW_MENU_POPOVER(menu)).submenu();
      return sub != nullptr && gtk_widget_get_mapped(GTK_WIDGET(sub)) && focused_row_shows(GTK_WIDGET(sub), first);
    }, 5000)) << "the submenu does not start at " << first;
    EXPECT_EQ(widget_showing(GTK_WIDGET(sub), "Any tag") == nullptr, in_box);
    if (!in_box) {
      ASSERT_TRUE(testing::xdotool("key --clearmodifiers Down"));
    }
    ASSERT_TRUE(wait_until([&] { return focused_row_shows(GTK_WIDGET(sub), "Red"); }, 2000));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"report.txt"}; }, 30000))
        << shown_names(pane).size();
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "search-tag");
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(g_variant_get_string(state, nullptr), "1");
    g_variant_unref(state);
    if (in_box) { EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(entry))), "report tag:red"); }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Typed in the real box, "straße" finds "Straße" names in the folder and below it: the walk
// lower-cases names as the words are, as the shown folder's filter does, so "STRASSE" is another
// word. Searching contents too, a file's text meets the words in the same form.
TEST_F(FolderSearch, TheWalkLowerCasesNamesAndTextsAsTheTypedWords) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = fs::path(g_get_home_dir()) / "folded";
  fs::create_directories(tree / "deep/deeper");
  for (const char* file : {"Straße.txt", "deep/Straße-alt.txt", "deep/deeper/STRASSE-plan.txt", "deep/street.txt"})
    std::ofstream(tree / file) << "x";
  std::ofstream(tree / "deep/letter.txt") << "Meet me at the corner of the Straße.";
  std::ofstream(tree / "deep/plan.txt") << "STRASSE 4";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 2);
  GtkWidget* entry = focus_search_box(window, "tw-search-folded");
  ASSERT_NE(entry, nullptr);
  // The keyboard here has no ß key: it is typed as its code, Ctrl+Shift+U then DF.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers --delay 60 s t r a ctrl+shift+u d f space e"));
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "straße"; }, 5000))
      << gtk_editable_get_text(GTK_EDITABLE(entry));
  EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"Straße-alt.txt", "Straße.txt"}; }, 30000))
      << ::testing::PrintToString(shown_names(pane));
  EXPECT_EQ(search_road(w), SearchRoad::LiveWalk);
  ASSERT_TRUE(SearchInfoStrip::choose_label(SearchInfoStrip::option_button(w.parts().search_strip, "Search in"),
                                            "Names and contents"));
  EXPECT_TRUE(wait_until([&] {
    return settled(w) && shown_names(pane) == Names{"Straße-alt.txt", "Straße.txt", "letter.txt"};
  }, 30000)) << ::testing::PrintToString(shown_names(pane));
  EXPECT_EQ(search_road(w), SearchRoad::LiveWalk);
  gtk_window_destroy(GTK_WINDOW(window));
}


// Typing searches wherever the window shows items: the gallery and recent locations are
// filtered and end their search, an archive and This PC take the text; white space of any kind
// alone is no search.
TEST_F(FolderSearch, EveryPlaceTakesTheTypedTextAndEndsItsSearch) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path pictures = fs::path(g_get_home_dir()) / "tagged-pictures";
  fs::create_directories(pictures);
  {
    Ref<GdkPixbuf> picture = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8));
    gdk_pixbuf_fill(picture.get(), 0x3070d0ff);
    for (const char* name : {"item-one.png", "other.png"})
      ASSERT_TRUE(gdk_pixbuf_save(picture.get(), (pictures / name).c_str(), "png", nullptr, nullptr));
  }
  const fs::path tree = report_tree("zipped-place");
  const std::string script = "import zipfile\nwith zipfile.ZipFile('" + (tree / "bundle.zip").string() +
                             "', 'w') as z:\n    z.writestr('item-inside.txt', b'x')\n    z.writestr('other.txt', b'x')\n";
  const char* argv[] = {"python3", "-c", script.c_str(), nullptr};
  gint status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &status, nullptr));
  ASSERT_EQ(status, 0);
  struct Case {
    std::string place;
    guint listed;
    Names found;  // empty: the place's own page, not a list
    bool searched;
  };
  const Case cases[] = {
      {"tw:gallery", 2, {"item-one.png"}, true},
      {collapse_slashes(ZipLocation{uri_of(tree / "bundle.zip"), ""}), 2, {"item-inside.txt"}, true},
      {"tw:pc", 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.gallery_folders = {uri_of(pictures)};
      p.show_search_filter_bar = true;
    });
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_EQ(w.navigate_to(c.place), std::nullopt);
    TwFolderPane* pane = active_pane(w);
    if (c.listed > 0) {
      ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == c.listed; }, 30000))
          << FolderPane::of(pane).item_count();
    }
    GtkWidget* entry = focus_search_box(window, "tw-search-place");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(gtk_widget_is_sensitive(entry));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers --delay 40 i t e m"));
    ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "item"; }, 5000))
        << gtk_editable_get_text(GTK_EDITABLE(entry));
    EXPECT_TRUE(search_active(w));
    if (c.searched) {
      EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == c.found; }, 30000))
          << ::testing::PrintToString(shown_names(pane));
      EXPECT_EQ(search_road(w), SearchRoad::FolderOnly);
      EXPECT_EQ(std::string(gtk_label_get_text(SearchInfoStrip::caption(w.parts().search_strip))),
                "Current folder only");
    }
    // An ideographic space typed by its code is white space too: no search is left.
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a BackSpace ctrl+shift+u 3 0 0 0 space"));
    ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "\u3000"; }, 5000))
        << gtk_editable_get_text(GTK_EDITABLE(entry));
    EXPECT_FALSE(search_active(w));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.parts().search_strip)));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A search with no hits says so in the pane, typed as a person types; once the words match
// again, the items and their column titles come back as for any result.
// Extract here on a result found below the shown folder makes the new folder in the folder the
// tab shows, not beside the archive.
TEST_F(FolderSearch, ExtractHereOnAResultMakesTheFolderInTheSearchedFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = report_tree("extract-result");
  const gchar* argv[] = {"python3", "-c",
                         "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('inner.txt','in')\n"
                         "z.writestr('more.txt','more')\nz.close()",
                         nullptr, nullptr};
  const std::string zip = (tree / "deep/pack.zip").string();
  argv[3] = zip.c_str();
  gint status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           nullptr, nullptr, &status, nullptr));
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
  TwBrowserWindow* window = open([](Preferences& p) { p.command_palette = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, tree, 3);
  ASSERT_NE(focus_search_box(window, "tw-extract-result"), nullptr);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers p a c k"));
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"pack.zip"}; }, 30000));
  FolderPane::of(pane).focus_items();
  wait_until([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).selected_uris().size() == 1; }));
  ASSERT_TRUE(testing::press_item_menu_row(FolderPane::of(pane).items_view(), "Extract here"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(tree / "pack/more.txt") || fs::exists(tree / "deep/pack"); }, 30000));
  EXPECT_TRUE(fs::exists(tree / "pack/inner.txt"));
  EXPECT_FALSE(fs::exists(tree / "deep/pack")) << "not beside the archive";
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(FolderSearch, ASearchWithNoHitsSaysNothingMatched) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = report_tree("nohits");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  TwFolderPane* pane = show(window, tree, 3);
  ASSERT_NE(focus_search_box(window, "tw-no-hits"), nullptr);
  testing::wait_for([] { return false; }, 300);
  FolderPane& p = FolderPane::of(pane);
  auto name_title = [&]() -> GtkWidget* {
    for (auto [column, title] : DetailsView::header_titles(FolderPaneWidget::details_view(pane)))
      if (column == DetailsColumn::Name) return title;
    return nullptr;
  };
  auto type = [&](const char* keys) {
    ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers --delay 60 ") + keys));
    testing::wait_for([] { return false; }, 200);
    ASSERT_TRUE(wait_until([&] { return settled(w); }, 30000));
    testing::wait_for([] { return false; }, 300);
  };
  type("n o t e s");
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 1 && p.state() == PaneState::Listing; }, 10000));
  ASSERT_NE(name_title(), nullptr);
  const int width_with_hits = gtk_widget_get_width(name_title());

  type("q");
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Empty; }, 10000)) << int(p.state());
  EXPECT_EQ(p.item_count(), 0u);
  EXPECT_STREQ(gtk_label_get_text(p.empty_page().title), "No matching items");
  EXPECT_STREQ(gtk_label_get_text(p.empty_page().message), "No items found in this folder or its subfolders.");
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(p.empty_page().title)));

  type("BackSpace");
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 1 && p.state() == PaneState::Listing; }, 10000));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(name_title()); }, 5000));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(gtk_widget_get_width(name_title()), width_with_hits);
  std::function<GtkLabel*(GtkWidget*)> label_in = [&](GtkWidget* w) -> GtkLabel* {
    if (GTK_IS_LABEL(w)) return GTK_LABEL(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkLabel* found = label_in(c)) return found;
    return nullptr;
  };
  GtkLabel* title = label_in(name_title());
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(gtk_label_get_text(title), "Name");
  EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(title)));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A search typed into the box makes its tab busy (the ring in place of its icon) while it runs,
// and only that tab; the ring goes when the run ends. Each tab's tooltip names its location,
// even where that is its title.
TEST_F(FolderSearch, TheTabIsBusyWhileItsSearchRuns) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = fs::path(g_get_home_dir()) / "walked";
  for (int folder = 0; folder < 300; ++folder) {
    fs::create_directories(tree / std::format("d{:03}", folder));
    for (int file = 0; file < 20; ++file) std::ofstream(tree / std::format("d{:03}", folder) / std::format("f{:02}.txt", file));
  }
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwTabStrip* strip = w.parts().tab_strip;
  const auto tooltip = [&] {
    const char* text = gtk_widget_get_tooltip_text(TabStrip::tab_widget(strip, w.tabs().active().value_or(0)));
    return std::string(text != nullptr ? text : "");
  };
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return tooltip() == "This PC"; }, 5000)) << tooltip();
  // A second tab, left behind: it never shows the search.
  activate(window, "new-tab");
  show(window, tree, 300);
  const TabId searched = w.tabs().active().value_or(0);
  const auto busy = [&](bool active) {
    for (const TabView& view : TabStrip::tab_views(strip))
      if ((view.id == searched) == active) return view.busy;
    return false;
  };
  ASSERT_TRUE(wait_until([&] { return !busy(true) && !busy(false); }, 10000));
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers f"));
  bool seen_busy = false, other_busy = false;
  ASSERT_TRUE(wait_until([&] {
    if (search_pending(w)) {
      seen_busy = seen_busy || busy(true);
      other_busy = other_busy || busy(false);
    }
    return seen_busy;
  }, 30000)) << "the tab never showed its search running";
  EXPECT_FALSE(other_busy);
  EXPECT_TRUE(wait_until([&] { return settled(w) && !busy(true); }, 30000)) << "the ring stayed after the search";
  gtk_window_destroy(GTK_WINDOW(window));
}

// A search shown on one side of the split ends when the person clicks into the other side: the
// side left shows its whole folder again, and going back brings its search step back.
TEST_F(FolderSearch, ASearchEndsOnTheSideLeftForTheOtherSide) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "left");
  fs::create_directories(home / "right");
  for (const char* name : {"apple.txt", "berry.txt"}) std::ofstream(home / "left" / name) << name;
  for (const char* name : {"otter.txt", "owl.txt", "oak.txt"}) std::ofstream(home / "right" / name) << name;
  TwBrowserWindow* window = open();
  gtk_window_set_default_size(GTK_WINDOW(window), 1300, 700);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  show(window, home / "left", 2);
  activate(window, "split-view");
  ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2 && other_side_pane(w) != nullptr; }));
  TwFolderPane* searched = show(window, home / "right", 3);
  TwFolderPane* other = other_side_pane(w);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(other).item_count() == 2; }));
  const PaneSide searched_side = w.tabs().active_tab()->side;

  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testing::xdotool("type --delay 30 otter"));
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(searched) == Names{"otter.txt"}; }, 30000))
      << shown_names(searched).size();

  // A click on the blank space of a side's list, below its rows.
  const auto click_below_rows = [&](TwFolderPane* pane) {
    GtkWidget* view = FolderPane::of(pane).active_view_widget();
    return testing::pointer_to(view, gtk_widget_get_width(view) / 2.0, gtk_widget_get_height(view) - 20.0) &&
           testing::xdotool("click 1");
  };
  ASSERT_TRUE(click_below_rows(other));
  ASSERT_TRUE(wait_until([&] { return w.tabs().active_tab()->side != searched_side; }));
  EXPECT_TRUE(wait_until([&] { return shown_names(searched) == Names{"oak.txt", "otter.txt", "owl.txt"}; }))
      << "the side left still shows " << shown_names(searched).size() << " items";
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "");
  EXPECT_EQ(shown_names(other), (Names{"apple.txt", "berry.txt"}));

  ASSERT_TRUE(click_below_rows(searched));
  ASSERT_TRUE(wait_until([&] { return w.tabs().active_tab()->side == searched_side; }));
  EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(searched) == Names{"otter.txt"}; }, 30000))
      << shown_names(searched).size();
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "otter");
  EXPECT_EQ(shown_names(other), (Names{"apple.txt", "berry.txt"}));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Split view, either side searching by contents: F2 on its hit, a new name and Enter. That
// side stays the active one with its search and results, the item shown by its new name and
// selected, whether it lies in the searched folder or below it; the other side is left as it was.
// Ctrl+Z then keeps the search too, the hit back under its old name.
TEST_F(FolderSearch, RenamingAHitKeepsItsSideActiveWithTheResults) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  for (const auto& [searching, below] : {std::pair{PaneSide::Start, ""}, std::pair{PaneSide::Start, "notes"},
                                          std::pair{PaneSide::End, ""}, std::pair{PaneSide::End, "notes"}}) {
    const char* side = searching == PaneSide::Start ? "start" : "end";
    SCOPED_TRACE(std::format("the {} side searching, the hit in '{}'", side, below));
    const fs::path left = home / std::format("left-{}-{}", side, below), right = home / std::format("right-{}-{}", side, below);
    const fs::path hits = left / below;
    fs::create_directories(hits);
    fs::create_directories(right);
    std::ofstream(hits / "list.txt") << "buy milk and bread";
    std::ofstream(left / "apple.txt") << "apple";
    for (const char* name : {"otter.txt", "owl.txt"}) std::ofstream(right / name) << name;
    TwBrowserWindow* window = open([](Preferences& p) { p.search_contents = true; });
    gtk_window_set_default_size(GTK_WINDOW(window), 1300, 700);
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    show(window, searching == PaneSide::Start ? left : right, 2);
    activate(window, "split-view");
    ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2 && other_side_pane(w) != nullptr; }));
    show(window, searching == PaneSide::Start ? right : left, 2);
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(other_side_pane(w)).item_count() == 2; }));
    // The searching side is made active by a click on its blank space, below its rows.
    TwFolderPane* other_side = other_side_pane(w);
    if (w.tabs().active_tab()->side != searching) {
      GtkWidget* view = FolderPane::of(other_side).active_view_widget();
      ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
      ASSERT_TRUE(testing::pointer_to(view, gtk_widget_get_width(view) / 2.0, gtk_widget_get_height(view) - 20.0) &&
                  testing::xdotool("click 1"));
      ASSERT_TRUE(wait_until([&] { return w.tabs().active_tab()->side == searching; }));
    }
    TwFolderPane* searched = active_pane(w);
    TwFolderPane* other = other_side_pane(w);
    ASSERT_EQ(FolderPane::of(searched).listed_address(), uri_of(left));
    GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+f"));
    ASSERT_TRUE(testing::xdotool("type --delay 30 milk"));
    ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(searched) == Names{"list.txt"}; }, 30000))
        << shown_names(searched).size();
    // Down takes the keys to the hit; F2 opens its name.
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Down"));
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(searched).selected_uris() == std::vector{uri_of(hits / "list.txt")}; }));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers F2"));
    // The field is open once it holds the keys with the name's stem chosen, as typing replaces it.
    ASSERT_TRUE(wait_until([&] {
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
      for (GtkWidget* at = focus; at != nullptr; at = gtk_widget_get_parent(at))
        if (gtk_widget_has_css_class(at, "rename-field") && GTK_IS_EDITABLE(at)) {
          int from = 0, to = 0;
          return gtk_editable_get_selection_bounds(GTK_EDITABLE(at), &from, &to) && from == 0 && to == 4;
        }
      return false;
    }, 10000));
    ASSERT_TRUE(testing::xdotool("type --delay 30 groceries"));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    ASSERT_TRUE(wait_until([&] { return fs::exists(hits / "groceries.txt"); }, 10000));
    const std::string renamed = uri_of(hits / "groceries.txt");
    EXPECT_TRUE(wait_until([&] {
      return settled(w) && shown_names(searched) == Names{"groceries.txt"} &&
             FolderPane::of(searched).selected_uris() == std::vector{renamed};
    }, 10000)) << shown_names(searched).size() << " shown, " << FolderPane::of(searched).selected_uris().size() << " selected";
    // Given a moment for anything that would hand the keys over late.
    wait_until([] { return false; }, 500);
    EXPECT_EQ(w.tabs().active_tab()->side, searching);
    EXPECT_EQ(active_pane(w), searched);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "milk");
    EXPECT_EQ(shown_names(searched), Names{"groceries.txt"});
    EXPECT_EQ(FolderPane::of(searched).selected_uris(), std::vector{renamed});
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    EXPECT_TRUE(focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(searched))) << "the keys left the side that renamed";
    EXPECT_EQ(shown_names(other), (Names{"otter.txt", "owl.txt"}));

    // Ctrl+Z gives the hit its old name back, and the search stays as the rename left it.
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+z"));
    ASSERT_TRUE(wait_until([&] { return fs::exists(hits / "list.txt"); }, 10000));
    EXPECT_TRUE(wait_until([&] { return settled(w) && shown_names(searched) == Names{"list.txt"}; }, 10000))
        << ::testing::PrintToString(shown_names(searched));
    wait_until([] { return false; }, 500);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "milk");
    EXPECT_EQ(shown_names(searched), Names{"list.txt"});
    EXPECT_EQ(w.tabs().active_tab()->side, searching);
    EXPECT_EQ(shown_names(other), (Names{"otter.txt", "owl.txt"}));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Ctrl+F, a word that matches nothing and Enter, then Ctrl+A, another word and Enter, all typed:
// after the miss the keyboard stays in the box with the word selected, so the second word
// replaces it and is searched; with hits the same Enter moves to the first result.
TEST_F(FolderSearch, EnterAfterAMissKeepsTheKeysInTheBox) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = report_tree("miss-then-hit");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  TwFolderPane* pane = show(window, tree, 3);
  GtkWidget* entry = focus_search_box(window, "tw-miss-then-hit");
  ASSERT_NE(entry, nullptr);
  FolderPane& p = FolderPane::of(pane);
  p.focus_items();
  testing::wait_for([] { return false; }, 300);
  auto text = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))); };
  auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };
  auto in_box = [&] {
    GtkWidget* f = focus();
    return f != nullptr && (f == entry || gtk_widget_is_ancestor(f, entry));
  };
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+f"));
  ASSERT_TRUE(testing::xdotool("type --delay 40 zebra"));
  ASSERT_TRUE(wait_until([&] { return text() == "zebra"; }, 5000)) << text();
  ASSERT_TRUE(wait_until([&] { return settled(w) && p.state() == PaneState::Empty; }, 30000)) << int(p.state());
  EXPECT_STREQ(gtk_label_get_text(p.empty_page().title), "No matching items");
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  testing::wait_for([] { return false; }, 500);
  EXPECT_TRUE(in_box()) << "focus on " << (focus() != nullptr ? G_OBJECT_TYPE_NAME(focus()) : "nothing");
  int start = -1, end = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);

  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(testing::xdotool("type --delay 40 notes"));
  EXPECT_TRUE(wait_until([&] { return text() == "notes"; }, 5000)) << text();
  ASSERT_TRUE(wait_until([&] { return settled(w) && shown_names(pane) == Names{"notes.txt"}; }, 30000))
      << shown_names(pane).size();
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  EXPECT_TRUE(wait_until([&] {
    GtkWidget* f = focus();
    return f != nullptr && gtk_widget_is_ancestor(f, GTK_WIDGET(pane));
  }, 5000)) << "with hits Enter moves to the results";
  EXPECT_EQ(text(), "notes");
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
