// The Settings tab of a window: one tab at tw:settings shows the window's page, the window's
// surface follows whichever tab is active, "Back to files" closes the tab or sends the only one
// back, the page's notes reach the toast, what a change writes, and the folders offered for
// the index.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tw-app/settings_page/index_candidates.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tests/window/file_writes.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/tests/window/settings_reach.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class SettingsTab : public SettingsReach {
 protected:
  static std::string surface(BrowserWindow& w) {
    const char* name = gtk_stack_get_visible_child_name(w.parts().surfaces);
    return name != nullptr ? name : "";
  }
  static int settings_tabs(BrowserWindow& w) {
    int n = 0;
    for (const std::string& address : w.tab_locations()) n += address == "tw:settings";
    return n;
  }
  static std::string search_text(BrowserWindow& w) {
    return gtk_editable_get_text(GTK_EDITABLE(SettingsPage::search_entry(settings_page_of(w))));
  }
  static void type_search(BrowserWindow& w, const char* text) {
    gtk_editable_set_text(GTK_EDITABLE(SettingsPage::search_entry(settings_page_of(w))), text);
  }
  TwBrowserWindow* window_at(const fs::path& folder, const std::function<void(Preferences&)>& prefs = {}) {
    TwBrowserWindow* window = build(prefs).new_window(app_, uri_of(folder));
    EXPECT_NE(window, nullptr);
    return window;
  }
  fs::path make_folder(const char* name) {
    fs::path path = folder_ / name;
    fs::create_directories(path);
    return path;
  }
  // Two windows over one store with "Watch folders for changes" on, each page built and read,
  // the first showing Settings.
  struct TwoWindows {
    AppContext& context;
    TwBrowserWindow* first;
    TwBrowserWindow* second;
    std::vector<GtkSwitch*> switches;  // the watch switch of each
  };
  // Lets the windows do what the last step set off.
  static void spin_a_while() {
    for (int i = 0; i < 100; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(2000);
    }
  }
  bool store_idle(AppContext& context) {
    const auto& store = context.settings();
    return wait_until([&] { return !store->worker_busy() && store->pending_count() == 0; }, 10000);
  }
  TwoWindows two_windows_watching(const std::function<void(Preferences&)>& more = {}) {
    AppContext& context = build([&](Preferences& p) {
      p.auto_index = true;
      if (more) more(p);
    });
    TwoWindows made{context, context.new_window(app_, uri_of(make_folder("one"))),
                    context.new_window(app_, uri_of(make_folder("two"))), {}};
    for (TwBrowserWindow* window : {made.first, made.second}) {
      TwSettingsPage* page = settings_page_of(BrowserWindow::of(window));
      SettingsPage::build_pages(page);
      SettingsPage::reload_values(page);
      made.switches.push_back(SettingsPage::instant_search(page)->watch_switch);
      EXPECT_TRUE(gtk_switch_get_active(made.switches.back()));
    }
    BrowserWindow::of(made.first).show_settings();
    EXPECT_TRUE(store_idle(context));
    return made;
  }
  // The first window shown with the keyboard, its Settings opened by the command and the watch
  // row found by typing into the Settings search; its switch pressed with the pointer.
  bool reach_watch(TwoWindows& made) {
    if (gtk_widget_get_mapped(GTK_WIDGET(made.first))) return true;
    if (!present_focused(made.first)) return false;
    if (find_setting(BrowserWindow::of(made.first), "watch", "Watch folders for changes") == nullptr) return false;
    // The window's size is saved a moment after it is shown: before the flip.
    testing::wait_for([] { return false; }, 1500);
    return store_idle(made.context);
  }
  bool flip_watch(TwoWindows& made) { return reach_watch(made) && press_switch(made.switches[0]); }
  // "Watch folders for changes" turned off by a change queued as the window's own.
  static void queue_watch_off(AppContext& context, TwBrowserWindow* window) {
    context.queue_settings_transaction([](Settings& s) -> SettingsResult {
      PreferencesPatch patch;
      patch.auto_index = false;
      if (auto applied = Settings::apply_patch(s, patch); !applied) return std::unexpected(applied.error());
      return {};
    }, window, {});
  }
};

// Opening Settings twice goes back to the one Settings tab, which keeps its typed search; the
// window's surface follows the active tab both ways; opening it from the Settings tab keeps the
// folder the user came from, and a target empties the search.
TEST_F(SettingsTab, OneSettingsTabIsReusedAndTheSurfaceFollowsTheActiveTab) {
  const fs::path photos = make_folder("photos");
  TwBrowserWindow* window = window_at(photos);
  BrowserWindow& w = BrowserWindow::of(window);
  const TabId folder_tab = *w.tabs().active();
  EXPECT_EQ(surface(w), "browsing");
  EXPECT_FALSE(w.settings_shown());

  w.show_settings();
  EXPECT_EQ(w.tab_locations(), (std::vector<std::string>{uri_of(photos), "tw:settings"}));
  EXPECT_TRUE(w.settings_shown());
  EXPECT_EQ(surface(w), "settings");
  EXPECT_EQ(w.return_address(), uri_of(photos));
  type_search(w, "split");

  select_tab(w, folder_tab);
  EXPECT_FALSE(w.settings_shown());
  EXPECT_EQ(surface(w), "browsing");

  w.show_settings();
  EXPECT_EQ(settings_tabs(w), 1);
  EXPECT_EQ(w.tabs().size(), 2u);
  EXPECT_EQ(surface(w), "settings");
  EXPECT_EQ(search_text(w), "split");

  // From the Settings tab itself the folder the user came from stays.
  w.show_settings();
  EXPECT_EQ(w.return_address(), uri_of(photos));
  EXPECT_EQ(search_text(w), "split");

  w.show_settings(SettingsTarget{SettingsSubpage::IndexedFolders});
  EXPECT_EQ(search_text(w), "");
  EXPECT_EQ(SettingsPage::target(settings_page_of(w)), SettingsTarget{SettingsSubpage::IndexedFolders});
  EXPECT_EQ(settings_tabs(w), 1);
  gtk_window_destroy(GTK_WINDOW(window));
}

// "Back to files" closes the Settings tab when the window has others, and otherwise sends the
// only tab to the folder the user came from, or home when there is none.
TEST_F(SettingsTab, BackToFilesClosesTheTabOrSendsTheOnlyOneBack) {
  struct Case {
    const char* name;
    bool opened_from_folder;  // Settings opened from the music tab, else the window starts at Settings
    bool close_folder_first;  // the folder tab is gone when the user goes back
    bool back_home;           // else back at the music folder
  };
  const Case cases[] = {
      {"other tabs", true, false, false},
      {"only tab, came from a folder", true, true, false},
      {"only tab, nowhere to go back to", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path music = make_folder("music");
    const std::vector<std::string> tabs_after{c.back_home ? uri_of(g_get_home_dir()) : uri_of(music)};
    TwBrowserWindow* window = c.opened_from_folder ? window_at(music) : build().new_window(app_, std::string("tw:settings"));
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_TRUE(testing::show_with_keyboard(GTK_WINDOW(window)));
    if (c.opened_from_folder) {
      ASSERT_NE(testing::open_settings_by_key(w), nullptr);
    }
    ASSERT_TRUE(w.settings_shown());
    if (c.close_folder_first) remove_window_tab(w, w.tabs().tabs().front()->id);
    ASSERT_TRUE(w.settings_shown());
    ASSERT_TRUE(testing::type_into(GTK_WIDGET(SettingsPage::search_entry(settings_page_of(w))), "hidden"));
    ASSERT_TRUE(testing::press(GTK_WIDGET(SettingsPage::back_button(settings_page_of(w)))));
    ASSERT_TRUE(wait_until([&] { return !w.settings_shown(); }, 5000));
    EXPECT_EQ(w.tab_locations(), tabs_after);
    EXPECT_FALSE(w.settings_shown());
    EXPECT_EQ(surface(w), "browsing");
    EXPECT_EQ(search_text(w), "");
    // Without a Settings tab, going back does nothing.
    w.leave_settings();
    EXPECT_EQ(w.tab_locations(), tabs_after);
    gtk_window_destroy(GTK_WINDOW(window));
    TearDown();
    SetUp();
  }
}

// The Default apps action opens Settings at Default apps, also when it shows another place.
TEST_F(SettingsTab, TheDefaultFileExplorerActionShowsDefaultApps) {
  TwBrowserWindow* window = window_at(make_folder("docs"));
  BrowserWindow& w = BrowserWindow::of(window);
  w.show_settings(SettingsTarget{SettingsCategory::Search});
  activate(window, "default-file-explorer");
  EXPECT_EQ(SettingsPage::target(settings_page_of(w)), SettingsTarget{SettingsCategory::DefaultApps});
  EXPECT_EQ(settings_tabs(w), 1);
  // The plain action keeps the place the page shows.
  activate(window, "settings");
  EXPECT_EQ(SettingsPage::target(settings_page_of(w)), SettingsTarget{SettingsCategory::DefaultApps});
  EXPECT_TRUE(w.settings_shown());
  gtk_window_destroy(GTK_WINDOW(window));
}

// A "message" always reaches the toast (no text shows an empty one); a "finished" note only
// while confirmFinishedActions is on.
TEST_F(SettingsTab, ThePageNotesReachTheToastAsThePreferenceAllows) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    TwBrowserWindow* window = window_at(make_folder("notes"), [confirm](Preferences& p) { p.confirm_finished_actions = confirm; });
    BrowserWindow& w = BrowserWindow::of(window);
    TwSettingsPage* page = settings_page_of(w);
    const std::size_t before = w.toasts().size();
    SettingsPage::emit_message(page, "The settings file cannot be written.");
    g_signal_emit_by_name(page, "message", nullptr);
    SettingsPage::emit_finished(page, "Settings exported.");
    std::vector<std::string> expected{"The settings file cannot be written.", ""};
    if (confirm) expected.push_back("Settings exported.");
    EXPECT_EQ(std::vector<std::string>(w.toasts().begin() + std::ptrdiff_t(before), w.toasts().end()), expected);
    gtk_window_destroy(GTK_WINDOW(window));
    TearDown();
    SetUp();
  }
}

// A Settings tab moved into a window that has one already goes to that window's Settings tab at
// the place the moved one showed; the target still has one.
TEST_F(SettingsTab, AMovedSettingsTabKeepsOnePerWindow) {
  AppContext& context = build();
  TwBrowserWindow* source = context.new_window(app_, uri_of(make_folder("left")));
  TwBrowserWindow* target = context.new_window(app_, uri_of(make_folder("right")));
  BrowserWindow& from = BrowserWindow::of(source);
  BrowserWindow& to = BrowserWindow::of(target);
  to.show_settings();
  from.show_settings(SettingsTarget{SettingsSubpage::IndexedFolders});
  const TabId moved = *settings_tab_of(from);
  move_tab_into_window(from, moved, gtk_application_window_get_id(GTK_APPLICATION_WINDOW(target)));
  EXPECT_EQ(settings_tabs(to), 1);
  EXPECT_TRUE(to.settings_shown());
  EXPECT_EQ(SettingsPage::target(settings_page_of(to)), SettingsTarget{SettingsSubpage::IndexedFolders});
  EXPECT_EQ(settings_tabs(from), 0);
  EXPECT_EQ(from.tab_locations(), (std::vector<std::string>{uri_of(folder_ / "left")}));
  gtk_window_destroy(GTK_WINDOW(source));
  gtk_window_destroy(GTK_WINDOW(target));
}

// Escape with no modifier held steps back: from a sub-page to its category, out of a search;
// on a category without a search (or with a modifier) it is left to the window.
TEST_F(SettingsTab, EscapeStepsBackFromASubPageAndOutOfASearch) {
  TwBrowserWindow* window = window_at(make_folder("keys"));
  BrowserWindow& w = BrowserWindow::of(window);
  TwSettingsPage* page = settings_page_of(w);
  w.show_settings(SettingsTarget{SettingsSubpage::IndexedFolders});
  GtkEventController* keys = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(page));
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && keys == nullptr; ++i) {
    auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
    if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) keys = controller;
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_NE(keys, nullptr);
  auto press = [&](guint modifiers) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Escape, 0u, GdkModifierType(modifiers), &handled);
    return bool(handled);
  };
  EXPECT_FALSE(press(GDK_CONTROL_MASK));
  EXPECT_TRUE(SettingsPage::target(page).is_subpage());
  EXPECT_TRUE(press(0));
  EXPECT_EQ(SettingsPage::target(page), SettingsTarget{SettingsCategory::Search});
  EXPECT_EQ(SettingsNavigation::shown(page), "search");
  type_search(w, "watch");
  EXPECT_FALSE(press(GDK_SHIFT_MASK));
  EXPECT_EQ(search_text(w), "watch");
  EXPECT_TRUE(press(0));
  EXPECT_EQ(search_text(w), "");
  EXPECT_FALSE(press(0));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The search key (Ctrl+F) searches what the window shows: the settings while Settings is
// shown, the folder otherwise.
TEST_F(SettingsTab, TheSearchKeySearchesTheSettingsWhileTheyAreShown) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = window_at(make_folder("searching"));
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const char* title = "tidewell-settings-search-key";
  const auto focus_in = [&](GtkWidget* ancestor) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    return focus != nullptr && (focus == ancestor || gtk_widget_is_ancestor(focus, ancestor));
  };
  struct Case {
    bool settings;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings ? "settings" : "folder");
    if (c.settings)
      w.show_settings();
    else
      w.leave_settings();
    ASSERT_TRUE(wait_until([&] { return w.settings_shown() == c.settings; }));
    gtk_window_set_title(GTK_WINDOW(window), title);
    spin_a_while();
    ASSERT_TRUE(testing::xdotool(std::string("search --sync --name '^") + title + "$' windowfocus --sync"));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+f"));
    GtkWidget* wanted = c.settings ? GTK_WIDGET(SettingsPage::search_entry(settings_page_of(w)))
                                   : GTK_WIDGET(SearchBox::entry(w.parts().search_box));
    EXPECT_TRUE(wait_until([&] { return focus_in(wanted); }, 3000));
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// A saved change reaches every window's page: each reads its bound controls again on
// "places-changed", whether its Settings tab is shown or not.
TEST_F(SettingsTab, EveryWindowsPageFollowsASavedChange) {
  auto [context, first, second, switches] = two_windows_watching();
  queue_watch_off(context, first);
  EXPECT_TRUE(wait_until([&] {
    return !gtk_switch_get_active(switches[0]) && !gtk_switch_get_active(switches[1]);
  }, 10000));
  gtk_window_destroy(GTK_WINDOW(first));
  gtk_window_destroy(GTK_WINDOW(second));
}

// A refresher of a page's controls runs at every saved change while each of its controls
// exists, and never once one has gone; a control may outlive the page.
TEST_F(SettingsTab, AControlRefresherRunsOnlyWhileItsControlsExist) {
  auto [context, first, second, switches] = two_windows_watching();
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(first));
  GtkWidget* kept = GTK_WIDGET(g_object_ref_sink(gtk_label_new("")));
  GtkWidget* dropped = GTK_WIDGET(g_object_ref_sink(gtk_label_new("")));
  int runs[2] = {0, 0};
  SettingsPage::add_control_refresher(page, {kept}, [&runs](TwSettingsPage*) { ++runs[0]; });
  SettingsPage::add_control_refresher(page, {kept, dropped}, [&runs](TwSettingsPage*) { ++runs[1]; });
  g_object_unref(dropped);
  queue_watch_off(context, first);
  EXPECT_TRUE(wait_until([&] { return !gtk_switch_get_active(switches[0]); }, 10000));
  EXPECT_GE(runs[0], 1);
  EXPECT_EQ(runs[1], 0);
  gtk_window_destroy(GTK_WINDOW(first));
  gtk_window_destroy(GTK_WINDOW(second));
  spin_a_while();
  g_object_unref(kept);
}

// A switch flipped on one window's page moves on every window's page and is saved; a save that
// fails says so in that window, keeps the user's position there and moves nothing elsewhere.
TEST_F(SettingsTab, AFlippedSwitchIsSavedAndMovesInEveryWindow) {
  TwoWindows made = two_windows_watching();
  auto& [context, first, second, switches] = made;
  ASSERT_TRUE(reach_watch(made));
  ASSERT_TRUE(flip_watch(made));
  EXPECT_TRUE(wait_until([&] { return !gtk_switch_get_active(switches[1]); }, 10000));
  EXPECT_FALSE(context.preferences_copy().auto_index);
  // The windows move once the change is saved.
  EXPECT_TRUE(wait_until([&] { return !Settings::open_in(folder_).data.preferences.auto_index; }, 10000));
  EXPECT_TRUE(wait_until([&] { return !context.settings()->worker_busy(); }, 10000));

  // A folder where the lock file goes makes every save fail.
  fs::remove(folder_ / "settings.lock");
  fs::create_directory(folder_ / "settings.lock");
  const std::size_t before = BrowserWindow::of(first).toasts().size();
  ASSERT_TRUE(flip_watch(made));
  ASSERT_TRUE(wait_until([&] { return BrowserWindow::of(first).toasts().size() > before; }, 10000));
  EXPECT_TRUE(BrowserWindow::of(first).toasts().back().starts_with("Changed for this window, but could not be saved: "))
      << BrowserWindow::of(first).toasts().back();
  EXPECT_EQ(BrowserWindow::of(first).toasts().size(), before + 1);
  EXPECT_TRUE(gtk_switch_get_active(switches[0]));
  EXPECT_FALSE(gtk_switch_get_active(switches[1]));
  EXPECT_FALSE(context.preferences_copy().auto_index);
  gtk_window_destroy(GTK_WINDOW(first));
  gtk_window_destroy(GTK_WINDOW(second));
}

// The Remove button of the file icon ending's row on a page, found as a person sees it.
GtkWidget* ending_remove_button(TwSettingsPage* page, const std::string& ending) {
  std::vector<GtkWidget*> pending{GTK_WIDGET(page)};
  while (!pending.empty()) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    if (gtk_widget_has_css_class(widget, "file-icon-ending")) {
      bool named = false;
      GtkWidget* remove = nullptr;
      for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_LABEL(c) && ending == gtk_label_get_text(GTK_LABEL(c))) named = true;
        if (GTK_IS_BUTTON(c) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(c)), "Remove") == 0) remove = c;
      }
      if (named) return remove;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      pending.push_back(c);
  }
  return nullptr;
}

// A switch flipped in one window leaves the other window's rows that show other settings as
// they are: the file icon ending's row, with the button a person may be on, is not made again.
TEST_F(SettingsTab, AFlipElsewhereLeavesTheRowsOfOtherSettingsAsTheyAre) {
  TwoWindows made = two_windows_watching([](Preferences& p) { p.file_icons = {{".iso", "document"}}; });
  auto& [context, first, second, switches] = made;
  GtkWidget* remove = ending_remove_button(settings_page_of(BrowserWindow::of(second)), ".iso");
  ASSERT_NE(remove, nullptr);
  WeakObject<GtkWidget> kept(remove);
  ASSERT_TRUE(flip_watch(made));
  ASSERT_TRUE(wait_until([&] { return !gtk_switch_get_active(switches[1]); }, 10000));
  ASSERT_TRUE(store_idle(context));
  Ref<GtkWidget> alive = kept.lock();
  EXPECT_TRUE(alive) << "the ending's row was made again";
  EXPECT_EQ(ending_remove_button(settings_page_of(BrowserWindow::of(second)), ".iso"), alive.get());
  gtk_window_destroy(GTK_WINDOW(first));
  gtk_window_destroy(GTK_WINDOW(second));
}

// A save that fails at the lock or only at the write announces nothing: no window refreshes,
// the other window's switch never moves and the flipped one keeps the user's choice.
TEST_F(SettingsTab, AFailedSaveMovesNoWindow) {
  const struct {
    const char* name;
    const char* folder;  // made where the file goes, so that step fails
  } cases[] = {{"at the lock", "settings.lock"}, {"at the write", "settings.json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoWindows made = two_windows_watching();
    auto& [context, first, second, switches] = made;
    ASSERT_TRUE(reach_watch(made));
    fs::remove(folder_ / c.folder);
    fs::create_directory(folder_ / c.folder);
    int announced = 0;
    const gulong watch = g_signal_connect(BrowserWindow::of(first).context(), "places-changed",
                                          G_CALLBACK(+[](GObject*, gpointer data) { ++*static_cast<int*>(data); }),
                                          &announced);
    int moves[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
      g_signal_connect(switches[i], "notify::active",
                       G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { ++*static_cast<int*>(data); }), &moves[i]);
    const std::size_t before = BrowserWindow::of(first).toasts().size();
    ASSERT_TRUE(flip_watch(made));
    ASSERT_TRUE(wait_until([&] { return BrowserWindow::of(first).toasts().size() > before; }, 10000));
    ASSERT_TRUE(store_idle(context));
    spin_a_while();
    EXPECT_TRUE(BrowserWindow::of(first).toasts().back().starts_with("Changed for this window, but could not be saved: "))
        << BrowserWindow::of(first).toasts().back();
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(moves[0], 1);
    EXPECT_EQ(moves[1], 0);
    EXPECT_FALSE(gtk_switch_get_active(switches[0]));
    EXPECT_TRUE(gtk_switch_get_active(switches[1]));
    g_signal_handler_disconnect(BrowserWindow::of(first).context(), watch);
    gtk_window_destroy(GTK_WINDOW(first));
    gtk_window_destroy(GTK_WINDOW(second));
    fs::remove_all(folder_ / c.folder);
    state_.reset();
  }
}

// One flip with two windows open writes settings.json once: the windows follow the one saved
// change, and neither saves it again.
TEST_F(SettingsTab, OneFlipInTwoWindowsWritesTheSettingsFileOnce) {
  TwoWindows made = two_windows_watching();
  auto& [context, first, second, switches] = made;
  // Settings is reached before the writes are counted: only the flip's are.
  ASSERT_TRUE(reach_watch(made));
  testing::FileWrites writes(folder_);
  ASSERT_TRUE(writes.ready()) << writes.why();
  ASSERT_TRUE(flip_watch(made));
  ASSERT_TRUE(wait_until([&] { return !gtk_switch_get_active(switches[1]); }, 10000));
  ASSERT_TRUE(store_idle(context));
  spin_a_while();
  const std::vector<std::string> names = writes.names();
  EXPECT_EQ(std::ranges::count(names, "settings.json"), 1) << testing::joined(names);
  for (const std::string& name : names)
    EXPECT_TRUE(name == "settings.json" || name.starts_with(".settings-")) << name << " was written";
  EXPECT_FALSE(Settings::open_in(folder_).data.preferences.auto_index);
}

// Showing the page and searching it only read the settings.
TEST_F(SettingsTab, OpeningSettingsAndSearchingWritesNothing) {
  auto [context, first, second, switches] = two_windows_watching();
  testing::FileWrites writes(folder_);
  ASSERT_TRUE(writes.ready()) << writes.why();
  for (TwBrowserWindow* window : {first, second}) {
    BrowserWindow& w = BrowserWindow::of(window);
    w.show_settings();
    gtk_window_present(GTK_WINDOW(window));
    spin_a_while();
    for (const char* text : {"hidden", "split", "watch", ""}) {
      type_search(w, text);
      spin_a_while();
    }
  }
  ASSERT_TRUE(store_idle(context));
  EXPECT_EQ(writes.names(), std::vector<std::string>{});
}

// A folder the user made read-only (0500). Its own settings folder the store makes owner-only
// again (0700) and saves; a settings folder that cannot be made in a read-only folder leaves
// the change in the window that made it, which says so, and creates nothing.
TEST_F(SettingsTab, AReadOnlyFolderAndTheSettingsSavedInIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a 0500 folder: run as an ordinary user";
  struct Case {
    const char* name;
    const char* read_only;  // under folder_
    const char* settings;   // the store's folder under folder_
    bool saved;
  } cases[] = {
      {"the settings folder itself", "settings", "settings", true},
      {"the folder it is made in", "config", "config/orvalend", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path read_only = folder_ / c.read_only;
    settings_folder_ = folder_ / c.settings;
    fs::create_directories(read_only);
    if (c.saved) std::ofstream(settings_folder_ / "settings.json") << R"({"version": 2, "preferences": {"textSize": 125}})";
    ASSERT_EQ(::chmod(read_only.c_str(), 0500), 0);
    TwoWindows made = two_windows_watching();
    auto& [context, first, second, switches] = made;
    ASSERT_TRUE(reach_watch(made));
    const std::size_t toasts = BrowserWindow::of(first).toasts().size();
    ASSERT_TRUE(flip_watch(made));
    ASSERT_TRUE(store_idle(context));
    spin_a_while();
    struct stat st{};
    ASSERT_EQ(::stat(read_only.c_str(), &st), 0);
    const std::vector<std::string>& said = BrowserWindow::of(first).toasts();
    if (c.saved) {
      EXPECT_EQ(said.size(), toasts) << testing::joined(said);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      EXPECT_FALSE(gtk_switch_get_active(switches[1]));
      Settings saved = Settings::open_in(settings_folder_);
      EXPECT_FALSE(saved.data.preferences.auto_index);
      EXPECT_EQ(saved.data.preferences.text_size, 125u);
    } else {
      ASSERT_EQ(said.size(), toasts + 1);
      EXPECT_TRUE(said.back().starts_with("Changed for this window, but could not be saved: ")) << said.back();
      EXPECT_NE(said.back().find(settings_folder_.string()), std::string::npos) << said.back();
      EXPECT_EQ(st.st_mode & 07777, 0500u);
      EXPECT_FALSE(gtk_switch_get_active(switches[0]));
      EXPECT_TRUE(gtk_switch_get_active(switches[1]));
      EXPECT_TRUE(fs::is_empty(read_only));
    }
    ::chmod(read_only.c_str(), 0700);
    gtk_window_destroy(GTK_WINDOW(first));
    gtk_window_destroy(GTK_WINDOW(second));
    state_.reset();
  }
}

// A saved change that the windows' own pass does not read leaves it out, and never the next one:
// every window still follows a view key, and the application a shortcut, saved after it.
TEST_F(SettingsTab, ChangesAfterOneTheWindowsSkipStillMoveEveryWindow) {
  auto [context, first, second, switches] = two_windows_watching();
  auto save = [&](PreferencesPatch patch) {
    bool done = false;
    context.queue_settings_transaction(
        [patch](Settings& s) -> SettingsResult {
          if (auto applied = Settings::apply_patch(s, patch); !applied) return std::unexpected(applied.error());
          return {};
        },
        nullptr, [&done](const SettingsResult&) { done = true; }, AppContext::SettingsScope::Preferences);
    ASSERT_TRUE(wait_until([&] { return done && !context.settings()->worker_busy(); }, 10000));
  };
  auto settings_button_shown = [](TwBrowserWindow* window) {
    return bool(gtk_widget_get_visible(
        GTK_WIDGET(CommandBar::settings_button(BrowserWindow::of(window).parts().command_bar))));
  };
  ASSERT_TRUE(settings_button_shown(first));
  PreferencesPatch search_cap;
  search_cap.show_all_search_matches = true;
  save(search_cap);
  PreferencesPatch button;
  button.show_settings_button = false;
  save(button);
  EXPECT_FALSE(settings_button_shown(first));
  EXPECT_FALSE(settings_button_shown(second));
  // The same search cap again, then a shortcut of its own for Refresh.
  save(search_cap);
  PreferencesPatch shortcut;
  shortcut.use_custom_shortcuts = true;
  shortcut.custom_shortcuts = ShortcutMap{{"win.refresh", {"<Alt>y"}}};
  save(shortcut);
  char** accels = gtk_application_get_accels_for_action(app_, "win.refresh");
  EXPECT_EQ(g_strv_length(accels), 1u);
  if (accels[0] != nullptr) { EXPECT_STREQ(accels[0], "<Alt>y"); }
  g_strfreev(accels);
  gtk_window_destroy(GTK_WINDOW(first));
  gtk_window_destroy(GTK_WINDOW(second));
}

// A window at most 960 pixels wide lays its page out narrow: rows with a drop-down stack their
// controls under their texts, rows of switches stay side by side, also on pages built later.
TEST_F(SettingsTab, ANarrowWindowHasANarrowPage) {
  TwBrowserWindow* window = window_at(make_folder("narrow"));
  BrowserWindow& w = BrowserWindow::of(window);
  TwSettingsPage* page = settings_page_of(w);
  auto orientation = [](GtkWidget* control) {
    return gtk_orientable_get_orientation(GTK_ORIENTABLE(gtk_widget_get_ancestor(control, TW_TYPE_SETTING_ROW)));
  };
  apply_width_class(w, 3);
  for (const auto& [width_class, narrow] : {std::pair{3, true}, std::pair{0, false}, std::pair{4, true}, std::pair{2, false}}) {
    apply_width_class(w, width_class);
    EXPECT_EQ(SettingsPage::narrow(page), narrow) << width_class;
    EXPECT_EQ(bool(gtk_widget_has_css_class(GTK_WIDGET(page), "narrow")), narrow) << width_class;
    InstantSearchGroup& group = *SettingsPage::instant_search(page);
    EXPECT_EQ(orientation(GTK_WIDGET(group.interval)), narrow ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL) << width_class;
    EXPECT_EQ(orientation(GTK_WIDGET(group.watch_switch)), GTK_ORIENTATION_HORIZONTAL) << width_class;
    // A status card stacks its actions under its texts.
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(SettingsPage::search_status_card(page))),
              narrow ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL) << width_class;
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

std::vector<std::pair<std::string, CandidateReason>> offered(const std::vector<IndexCandidate>& candidates) {
  std::vector<std::pair<std::string, CandidateReason>> out;
  for (const IndexCandidate& c : candidates) out.emplace_back(c.uri, c.reason);
  return out;
}

// A window makes its settings page the first time Settings is shown, and once: until then a
// refresh of the index facts (as the search cache sends) makes nothing. A page made late takes up
// the window's narrow class and the folder the user came from at once.
TEST_F(SettingsTab, ThePageIsMadeWhenSettingsAreFirstShown) {
  const fs::path folder = make_folder("late");
  TwBrowserWindow* window = window_at(folder);
  BrowserWindow& w = BrowserWindow::of(window);
  EXPECT_EQ(w.parts().settings_page, nullptr);
  w.refresh_settings_tab();
  apply_width_class(w, 3);
  EXPECT_EQ(w.parts().settings_page, nullptr);
  EXPECT_EQ(gtk_stack_get_child_by_name(w.parts().surfaces, "settings"), nullptr);

  w.show_settings();
  TwSettingsPage* page = w.parts().settings_page;
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(gtk_stack_get_child_by_name(w.parts().surfaces, "settings"), GTK_WIDGET(page));
  EXPECT_EQ(surface(w), "settings");
  EXPECT_TRUE(SettingsPage::narrow(page));
  const auto from = offered(SettingsPage::index_candidates(page));
  EXPECT_NE(std::ranges::find(from, std::pair{uri_of(folder), CandidateReason::FolderYouCameFrom}), from.end());
  w.show_settings();
  EXPECT_EQ(settings_page_of(w), page);
  EXPECT_EQ(settings_tabs(w), 1);

  gtk_window_destroy(GTK_WINDOW(window));
}

// Each address is offered once, from its first source (one trailing "/" ignored); pages, the
// recycle bin, devices, bare SMB servers and drives without a mount never are, while a folder of
// any other scheme (an archive member, say) is.
TEST(IndexCandidates, TheFirstSourceOfEachFolderWinsAndPagesAreNeverOffered) {
  using R = CandidateReason;
  IndexCandidateFacts facts;
  facts.location.home = "/home/ada";
  facts.return_address = "file:///srv/projects/";
  IndexRoot root;
  root.uri = "file:///srv/projects";
  root.label = "Projects";
  IndexRoot archive;
  archive.uri = "tw-zip:///home/ada/a.zip/inner/";
  facts.roots = {root, archive};
  facts.places = {{"file:///home/ada/Documents", "Documents", false},
                  {"file:///home/ada/", "Home again", true},
                  {"tw:home", "Home page", false},
                  {"tw:pc", "This PC", false},
                  {"trash:///", "Recycle Bin", true},
                  {"file:///mnt/work", "Work", true}};
  facts.shares = {{"smb://nas", "NAS"}, {"smb://nas/media/", "Media"}, {"mtp://phone/DCIM", "Phone"}};
  facts.drives = {{"USB stick", std::string("file:///media/ada/USB")}, {"Card", std::nullopt}, {"Again", std::string("file:///mnt/work/")}};
  const std::vector<std::pair<std::string, R>> expected{
      {"file:///srv/projects/", R::FolderYouCameFrom},
      {"tw-zip:///home/ada/a.zip/inner/", R::IndexedBefore},
      {"file:///home/ada", R::ContainsTheOthers},
      {"file:///home/ada/Documents", R::StandardFolder},
      {"file:///mnt/work", R::Pinned},
      {"smb://nas/media/", R::SavedShare},
      {"file:///", R::WholeDisk},
      {"file:///media/ada/USB", R::MountedDrive},
  };
  const std::vector<IndexCandidate> candidates = collect_index_candidates(facts);
  EXPECT_EQ(offered(candidates), expected);
  EXPECT_EQ(candidates.at(2).label, "Home");
  EXPECT_EQ(candidates.at(7).label, "USB stick");
}

// Where a folder lies: an SMB share names its server, a local folder under a network mount
// folder is a network drive, anything else a local disk; a source without a label gets the
// address's list title.
TEST(IndexCandidates, ACandidateSaysWhereItLies) {
  Environment location;
  location.home = "/home/ada";
  location.network_folders = {"/mnt/nas"};
  const struct {
    std::string address;
    std::string location;
    bool network;
  } cases[] = {
      {"smb://nas/media", "SMB · nas", true},
      {"sftp://host/srv", "Network drive", true},
      {"file:///mnt/nas/media", "Network drive", true},
      {"file:///home/ada/Music", "Local disk", false},
  };
  for (const auto& c : cases) {
    const IndexCandidate made = make_index_candidate({c.address, std::nullopt, CandidateReason::Pinned}, location);
    EXPECT_EQ(made.location, c.location) << c.address;
    EXPECT_EQ(made.is_network, c.network) << c.address;
    EXPECT_FALSE(made.label.empty()) << c.address;
    EXPECT_EQ(made.reason, CandidateReason::Pinned);
  }
  EXPECT_EQ(make_index_candidate({"file:///home/ada", std::nullopt, CandidateReason::Pinned}, location).label, "Home");
}

// A root takes the facts of the candidate at its address with its own label; any other root
// is described as indexed before.
TEST(IndexCandidates, RootsAreDescribedByTheirCandidates) {
  IndexRoot shared;
  shared.uri = "smb://nas/media/";
  shared.label = "My media";
  IndexRoot other;
  other.uri = "file:///srv/data";
  IndexCandidate media = make_index_candidate({"smb://nas/media", std::string("Media"), CandidateReason::SavedShare}, {});
  const std::vector<DescribedRoot> described = describe_index_roots({shared, other}, {media});
  ASSERT_EQ(described.size(), 2u);
  EXPECT_EQ(described[0].facts.reason, CandidateReason::SavedShare);
  EXPECT_EQ(described[0].facts.label, "My media");
  EXPECT_EQ(described[0].facts.location, "SMB · nas");
  EXPECT_EQ(described[1].facts.reason, CandidateReason::IndexedBefore);
  EXPECT_EQ(described[1].facts.uri, "file:///srv/data");
}

}  // namespace
}  // namespace tw
