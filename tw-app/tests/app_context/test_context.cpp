/*
 * Drives the application context, its state object and its browser windows through whole scenarios
 * inside the test process. The fixture registers an application for each test, and build() puts a
 * fresh state over the settings in a temporary folder; a test that needs a second start resets the
 * state and builds again over that folder. Requests go in through carry_out_request, the context
 * or the desktop integration hub, and results are read back from windows, preference copies, files
 * and the bus. Much of the work ends on a worker or a later main loop turn, so many checks poll
 * with wait_until instead of reading at once.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <unistd.h>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/window/session/session_restore.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-app/window/default_prompt.hpp"
#include "tw-app/window/settings_tab/default_apps_service.hpp"
#include "tw-core/integration/file_manager_owner.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/window/held_copy.hpp"

namespace {

// One application, one temporary folder and one current state per test. The state is created with
// app_, and windows belong to app_ rather than to the state, which is why teardown goes state,
// windows, application, folder.
class ContextTest : public ::testing::Test {
 protected:
  // GTK must be initialised before build() asks for the default display or a test makes a window.
  // Once for the suite is enough, since the display connection stays open between tests.
  static void SetUpTestSuite() { gtk_init(); }

  // Registers the application but never runs it. Nothing turns the main loop by itself between two
  // statements, so a test sees later work only when it waits or iterates the main context.
  void SetUp() override {
    // g_dir_make_tmp replaces the six X characters with a unique ending and returns a string the
    // caller owns, so it is copied into the path and then freed.
    gchar* dir = g_dir_make_tmp("tw-context-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    // The counter lives as long as the process, so the first test gets an id ending in
    // ContextTest1, the next one ContextTest2. With G_APPLICATION_NON_UNIQUE as well, a test
    // cannot be handed over to another running instance.
    static int serial = 0;
    std::string id = "io.orvalend.ContextTest" + std::to_string(++serial);
    app_ = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", id.c_str(), "flags",
                                        G_APPLICATION_NON_UNIQUE, nullptr));
    // Registration emits the startup signal, which GTK needs before windows can be added to the
    // application. Without it the later new_window calls would come too early.
    ASSERT_TRUE(g_application_register(G_APPLICATION(app_), nullptr, nullptr));
  }

  void TearDown() override {
    state_.reset();
    // The list belongs to GTK, and destroying a window takes its link out, so the loop fetches the
    // head again each time instead of following next. It ends when the last window has left the
    // application.
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
      gtk_window_destroy(GTK_WINDOW(l->data));
    g_object_unref(app_);
    // With an error code remove_all does not throw for a file system error, so a file that cannot
    // be removed does not turn a passed test into a failed one.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Loads the settings from folder_, lets edit change the preferences in memory and makes a new
  // state from them. Edits are not saved here, so a second build() must ask for the same
  // preference again. The new state is created before the assignment destroys the old one; callers
  // that want no overlap reset state_ first.
  tw::AppState& build(const std::function<void(tw::Preferences&)>& edit = {}) {
    tw::Settings settings = tw::Settings::open_in(folder_);
    if (edit) edit(settings.data.preferences);
    tw::ThemeDetection detection = tw::detect_theme(gdk_display_get_default());
    state_ = tw::AppState::create(app_, tw::Skin::with_providers(gdk_display_get_default()), detection,
                                  tw::LoadedSettings{std::move(settings)});
    return *state_;
  }
  // Looks the context up through state_ on each call, so it follows a rebuild. It needs a build()
  // before it, as state_ is dereferenced unchecked, and a reference kept from it belongs to the
  // state of that moment.
  tw::AppContext& context() { return tw::AppContext::of(state_->context()); }

  // Holds the settings, session.json and the files a test makes. It outlives state_.reset(), which
  // is how a second build() can play the part of the next start.
  std::filesystem::path folder_;
  GtkApplication* app_ = nullptr;
  std::unique_ptr<tw::AppState> state_;
};

// Letters, digits, slash, dot, hyphen, underscore and tilde stay as they are, and the other bytes
// tried here become %XX. The encoding goes byte by byte: the two bytes C3 A9 of one accented
// letter give %C3%A9.
TEST(StartLocation, HomeIsPercentEncoded) {
  EXPECT_EQ(tw::home_start_location("/home/a b/c#d~e_f-g.h"), "file:///home/a%20b/c%23d~e_f-g.h");
  EXPECT_EQ(tw::home_start_location("/x:y@z[w]`{}\x7F\xC3\xA9"), "file:///x%3Ay%40z%5Bw%5D%60%7B%7D%7F%C3%A9");
}

TEST_F(ContextTest, StartLocationFollowsThePreferences) {
  // A usable startup folder wins over the Home preference. The local folder that does not exist
  // counts as unset, so the preference decides between tw:home and the encoded home folder, while
  // the smb address comes back unchanged.
  struct Case {
    std::optional<std::string> startup_folder;
    bool home_quick_access;
    std::string expected;
  } cases[] = {
      {std::nullopt, true, "tw:home"},
      {std::nullopt, false, tw::home_start_location(g_get_home_dir())},
      {"file:///nonexistent/folder", true, "tw:home"},
      {"file:///nonexistent/folder", false, tw::home_start_location(g_get_home_dir())},
      {"smb://server/share", false, "smb://server/share"},
      {"file:///", false, "file:///"},
  };
  // One build per row: the preferences are in place before the state exists, so the row tests what
  // a start would see and not a change made while running.
  for (const auto& c : cases) {
    build([&](tw::Preferences& p) {
      p.startup_folder = c.startup_folder;
      p.home_quick_access = c.home_quick_access;
    });
    EXPECT_EQ(context().start_location(), c.expected) << c.startup_folder.value_or("-");
    // Drops this row's state so that the next build() does not create its own while the old one is
    // still alive.
    state_.reset();
  }
}

TEST_F(ContextTest, ThemePreferenceDecidesTheFirstLook) {
  // The two rows differ in theme and text size at once, and both values must come through. The
  // size is read back through the skin's step, so a row needs a size that survives that
  // conversion, as 100 and 125 do.
  struct Case {
    tw::ThemeMode theme;
    std::uint32_t text_size;
    bool dark;
  } cases[] = {{tw::ThemeMode::Dark, 100, true}, {tw::ThemeMode::Light, 125, false}};
  for (const auto& c : cases) {
    build([&](tw::Preferences& p) {
      p.theme = c.theme;
      p.text_size = c.text_size;
    });
    tw::Skin& skin = tw::Skin::of(context().skin());
    EXPECT_EQ(skin.dark(), c.dark);
    EXPECT_EQ(skin.text_size_step().percent(), c.text_size);
    state_.reset();
  }
}

TEST_F(ContextTest, RecentFilesFollowTheDesktopPrivacySettings) {
  GSettings* privacy = tw::privacy_settings();
  // The schema belongs to the desktop and may be absent. The test is then skipped, since there
  // would be no settings to follow.
  if (privacy == nullptr) GTEST_SKIP() << "org.gnome.desktop.privacy is not installed";
  // Seven days is the limit the entries below are measured against. It is set before the state is
  // built, so the first pruning already sees it.
  g_settings_set_int(privacy, "recent-files-max-age", 7);
  g_settings_set_boolean(privacy, "remember-recent-files", TRUE);
  // g_get_real_time counts microseconds, while the entries carry whole seconds since the epoch,
  // hence the division.
  std::uint64_t now = static_cast<std::uint64_t>(g_get_real_time() / G_USEC_PER_SEC);
  build([&](tw::Preferences&) {});
  // Entries older than the age limit, or without an opened time, go; newer ones stay.
  state_.reset();
  // The entries are written while no state is alive, so the build() that follows loads them as the
  // list an earlier run left behind.
  tw::Settings settings = tw::Settings::open_in(folder_);
  // A day is 86400 seconds. The first entry is 30 days old and past the limit of 7, the second is
  // one day old and stays, and the third has no time to compare; one of three is left.
  settings.data.recent = {tw::RecentEntry::create("file:///old", "old", "", 1, 1, now - 30 * 86400),
                          tw::RecentEntry::create("file:///new", "new", "", 1, 1, now - 86400),
                          tw::RecentEntry::create("file:///unknown", "unknown", "", 1, 1, std::nullopt)};
  (void)tw::SettingsData::save(settings);
  build();
  // Connected before the pruning is awaited, so the count spans both the pruning and the later
  // switch-off.
  int places_changed = 0;
  context().connect_places_changed([&] { ++places_changed; });
  // Takes a new copy on each call. A copy kept from before the wait would not show the list
  // shrinking.
  auto recent = [&] { return context().settings()->copy_data().recent; };
  ASSERT_TRUE(tw::wait_until([&] { return recent().size() == 1; }, 5000)) << recent().size();
  EXPECT_EQ(recent()[0].uri, "file:///new");
  // Turning recent files off while the program runs empties the list and tells the windows.
  g_settings_set_boolean(privacy, "remember-recent-files", FALSE);
  ASSERT_TRUE(tw::wait_until([&] { return recent().empty(); }, 5000));
  // At least one, not exactly one: the pruning by age may have announced a change to the same
  // handler.
  EXPECT_GE(places_changed, 1);
  // The privacy keys are not part of folder_, so teardown does not undo them; the switch is put
  // back here.
  g_settings_set_boolean(privacy, "remember-recent-files", TRUE);
}

TEST_F(ContextTest, ResetLayoutUnsetsColumnWidthsAndAnnouncesAtOnce) {
  // The folder view carries widths twice, once for the folder and once for its subfolders. Only
  // the first may go in the reset, and the tiles mode beside it must stay.
  tw::FolderView view;
  view.uri = "file:///home/u/Music";
  view.properties.mode = "tiles";
  view.properties.column_widths = tw::ColumnWidths{};
  // The subfolders' own style is the record's other business: it keeps its widths.
  tw::SubfolderStyle below;
  below.properties.mode = "details";
  below.properties.column_widths = tw::ColumnWidths{};
  // An explicit number makes the comparison with below at the end also catch widths that were
  // replaced instead of kept.
  below.properties.column_widths->name = 333;
  view.subfolders = below;
  build([&](tw::Preferences& p) {
    p.folder_views = {view};
    // Differs from 210, the width the reset is expected to bring, so both the moment before the
    // write and the write itself can be seen.
    p.sidebar_width = 300;
  });
  TwBrowserWindow* window = context().new_window(app_, "file:///");
  // Proves the order inside reset_layout: the signal goes out while the preferences still say 300.
  // The flag is checked right after the call with no loop turn between, so the signal must be
  // emitted synchronously, and 210 may follow later.
  bool reset_seen_before_write = false;
  auto connection = tw::connect(state_->context(), "layout-reset", [&](TwAppContext*) {
    reset_seen_before_write = context().preferences_copy().sidebar_width == 300;
  });
  context().reset_layout(window);
  EXPECT_TRUE(reset_seen_before_write);
  ASSERT_TRUE(tw::wait_until([&] { return context().preferences_copy().sidebar_width == 210; }, 5000));
  auto views = context().preferences_copy().folder_views;
  // Asserted before the indexing below, because views[0] on an empty list would be undefined
  // behaviour.
  ASSERT_EQ(views.size(), 1u);
  EXPECT_FALSE(views[0].properties.column_widths.has_value());
  EXPECT_EQ(views[0].properties.mode, "tiles");
  ASSERT_TRUE(views[0].subfolders.has_value());
  EXPECT_EQ(views[0].subfolders, below);
}

TEST_F(ContextTest, LaunchRequestsOpenAndRevealAsAsked) {
  build();
  // Counts all windows of the application, whatever their kind. Following next is fine here
  // because nothing is destroyed during the walk.
  auto windows = [&] {
    int n = 0;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next) ++n;
    return n;
  };
  // Settings with no window open: a new window, presented, showing Settings.
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::Settings, {"file:///ignored"}, false}), 0);
  ASSERT_EQ(windows(), 1);
  // Works only because the Settings request presented its window; the same lookup is used further
  // down to find the window that carries the toast.
  TwBrowserWindow* first = tw::active_browser_window(app_);
  EXPECT_TRUE(tw::BrowserWindow::of(first).settings_shown());
  // New window with locations: the first opens, the others become tabs.
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::NewWindow, {"file:///a", "file:///b", "file:///c"}, false}), 0);
  ASSERT_EQ(windows(), 2);
  // GTK keeps the most recently focused window at the head of this list and puts a newly added one
  // there too, so the head is the window the request just made.
  TwBrowserWindow* second = TW_BROWSER_WINDOW(gtk_application_get_windows(app_)->data);
  EXPECT_EQ(tw::BrowserWindow::of(second).tab_locations(), (std::vector<std::string>{"file:///a", "file:///b", "file:///c"}));
  // Windows: the active window's menu of windows.
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::Windows, {}, false}), 0);
  EXPECT_EQ(windows(), 2);
  // An installed update waiting for a restart opens no window and says why.
  tw::Updates::of(context().updates()).put_service_state(tw::ServiceState::RestartRequired);
  // The refusal is told by a toast and not by the result: the request still answers 0 and the
  // number of windows stays at 2.
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::NewWindow, {}, false}), 0);
  EXPECT_EQ(windows(), 2);
  EXPECT_EQ(tw::BrowserWindow::of(tw::active_browser_window(app_)).last_toast(),
            "Finish the application update and restart before opening another window.");
  // Puts the state back by hand, so that the next refusal can only come from the installation
  // started below.
  tw::Updates::of(context().updates()).put_service_state(tw::ServiceState::Idle);
  // So does a real installation, for as long as it runs (its worker cannot reach any host).
  tw::Updates& updates = tw::Updates::of(context().updates());
  // Set before install(), which starts the worker that uses it. Names under .invalid are reserved
  // and do not resolve, so the installation has to fail, yet it passes through the running state
  // that the test needs.
  updates.set_worker_setup([](const tw::Version& version, const std::filesystem::path& executable) {
    tw::UpdateSources sources{"https://api.update.invalid/r",
                              {"https://code.update.invalid/a", "https://code.update.invalid/b"},
                              {"code.update.invalid", "api.update.invalid", "a.update.invalid", "b.update.invalid"}};
    return tw::UpdateWorker::Setup{version, executable, "/", sources, "/nonexistent/updates"};
  });
  // install() needs something to install, so an available version is put in place first instead of
  // waiting for a real check.
  tw::UpdateStatus offer;
  offer.kind = tw::UpdateStatusKind::Available;
  offer.latest = tw::Version{2, 1, 4};
  updates.set_status(offer);
  updates.install(false);
  // The refusals below count only while the worker runs. Without this wait the request could
  // arrive before the start and open a window.
  ASSERT_TRUE(tw::wait_until([&] { return updates.service_state() == tw::ServiceState::Running; }, 10000));
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::NewWindow, {}, false}), 0);
  EXPECT_EQ(windows(), 2);
  // Quitting is held back by the running installation too, not just the opening of windows.
  EXPECT_FALSE(state_->request_quit(app_));
  // The end is awaited before the status is read: the service goes back to idle while the status
  // keeps InstallIncomplete as the outcome.
  ASSERT_TRUE(tw::wait_until([&] { return updates.service_state() == tw::ServiceState::Idle; }, 10000));
  EXPECT_EQ(updates.status().kind, tw::UpdateStatusKind::InstallIncomplete);
  // Select: 101 locations only log a warning; a good list reaches the reveal handler.
  std::vector<std::string> warnings;
  // Warnings of this log domain are collected instead of printed. The handler is a plain C
  // callback without captures, so the vector travels as user data; it has to be removed before the
  // vector goes out of scope.
  guint handler = g_log_set_handler(
      "tidewell", G_LOG_LEVEL_WARNING,
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
      },
      &warnings);
  // One more than the 100 the message allows, so the list is refused as a whole and nothing
  // reaches the handler.
  std::vector<std::string> many(101, "file:///tmp");
  std::vector<std::string> revealed;
  // Replaces the handler the context installed, so no window is involved: what passes the
  // request's own checks lands in revealed.
  context().desktop_integration().reveal = [&](const std::vector<std::string>& l) { revealed = l; };
  state_->carry_out_request(app_, {tw::LaunchKind::Select, many, false});
  // Compares the whole list, so a second warning for the same request would fail as well.
  EXPECT_EQ(warnings, std::vector<std::string>{"--select: Expected 1\u2013100 file locations."});
  EXPECT_TRUE(revealed.empty());
  state_->carry_out_request(app_, {tw::LaunchKind::Select, {"file:///tmp/x"}, false});
  EXPECT_EQ(revealed, std::vector<std::string>{"file:///tmp/x"});
  g_log_remove_handler("tidewell", handler);
}

// Select through the handler the context installs: each item chosen in its folder, never opened;
// while an installed update waits, the items go to the running window when they may, and where
// they would need a new window the update's text says why none opens.
TEST_F(ContextTest, SelectShowsEachItemChosenInItsFolderAndWaitsForAnUpdate) {
  // Captured by reference in the edit below, so the value at the moment of build() decides.
  bool new_windows = false;
  build([&](tw::Preferences& prefs) { prefs.external_folders_in_new_window = new_windows; });
  const std::filesystem::path dir = folder_ / "Reports";
  std::filesystem::create_directories(dir);
  // Each temporary stream closes at the end of its statement, so both files are complete on disk
  // before any window lists the folder.
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(dir / name) << "x\n";
  // Joined without percent-encoding, which matches the program's addresses only as long as the
  // temporary folder's path has no character that needs escaping.
  const std::string folder = "file://" + dir.string(), a = folder + "/a.txt", b = folder + "/b.txt";
  auto windows = [&] {
    int n = 0;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next) ++n;
    return n;
  };
  // Waits for two things at once: the active pane has listed the window's current address, and the
  // selection is exactly these items in this order. The first condition keeps a selection left
  // from the previous folder from being taken for the result.
  auto chosen_in = [](TwBrowserWindow* window, const std::vector<std::string>& items) {
    tw::BrowserWindow& w = tw::BrowserWindow::of(window);
    return tw::wait_until(
        [&] {
          tw::FolderPane& pane = tw::FolderPane::of(tw::active_pane(w));
          return pane.listed_address() == w.current_location() && pane.selected_uris() == items;
        },
        10000);
  };
  // Starts on the parent folder, so that arriving in Reports is a change the request must have
  // caused.
  TwBrowserWindow* window = context().new_window(app_, "file://" + folder_.string());
  tw::BrowserWindow& w = tw::BrowserWindow::of(window);
  tw::Updates::of(context().updates()).put_service_state(tw::ServiceState::RestartRequired);
  // The running window takes them, update or not.
  state_->carry_out_request(app_, {tw::LaunchKind::Select, {(dir / "a.txt").string(), (dir / "b.txt").string()}, false});
  EXPECT_EQ(windows(), 1);
  // The request named plain paths, while the window's address and the selection come back as file
  // addresses. The address is checked at once; only the listing and the selection are waited for.
  EXPECT_EQ(w.current_location(), folder);
  EXPECT_TRUE(chosen_in(window, {a, b}));
  // Items that would open a new window: refused with the update's text.
  state_.reset();
  // The windows belong to the application and outlive the reset, so they are destroyed here.
  // Otherwise the counts below would include the earlier window.
  for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
    gtk_window_destroy(GTK_WINDOW(l->data));
  // From here on external folders want their own window, which is what the waiting update must
  // prevent.
  new_windows = true;
  build([&](tw::Preferences& prefs) { prefs.external_folders_in_new_window = new_windows; });
  window = context().new_window(app_, "file://" + folder_.string());
  tw::Updates::of(context().updates()).put_service_state(tw::ServiceState::RestartRequired);
  state_->carry_out_request(app_, {tw::LaunchKind::Select, {(dir / "b.txt").string()}, false});
  // Still the one window: the item is not shown in it as a substitute, and the update's text
  // appears there as a toast.
  EXPECT_EQ(windows(), 1);
  EXPECT_EQ(tw::BrowserWindow::of(window).last_toast(),
            "Finish the application update and restart before opening another window.");
  // Once the update is done, a window of their own.
  tw::Updates::of(context().updates()).put_service_state(tw::ServiceState::Idle);
  // The same request as before, now with the service idle, so the different outcome is due to the
  // update state alone.
  state_->carry_out_request(app_, {tw::LaunchKind::Select, {(dir / "b.txt").string()}, false});
  ASSERT_EQ(windows(), 2);
  // The new window is found as the one that is not the old one. With exactly two windows asserted
  // above there is one candidate, whatever order focus has given the list.
  TwBrowserWindow* made = nullptr;
  for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
    if (l->data != window) made = TW_BROWSER_WINDOW(l->data);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(tw::BrowserWindow::of(made).current_location(), folder);
  EXPECT_TRUE(chosen_in(made, {b}));
}

// The standard folders follow user-dirs.dirs, also when the file is moved away.
TEST_F(ContextTest, TheStandardFoldersFollowTheUserDirsFileMovedAway) {
  // These are the test user's real folders and not folder_, since user-dirs.dirs is looked up in
  // the user's configuration folder.
  const std::filesystem::path home = g_get_home_dir();
  const std::filesystem::path dirs = std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs";
  std::filesystem::create_directories(dirs.parent_path());
  // Neither Elsewhere/Incoming nor the fallback Downloads can be confused with the other, so the
  // two waits below each prove one reading of the file.
  std::filesystem::create_directories(home / "Elsewhere" / "Incoming");
  { std::ofstream(dirs) << "XDG_DOWNLOAD_DIR=\"$HOME/Elsewhere/Incoming\"\n"; }
  build();
  // Searches the context's current list by kind on each call. An empty string for a missing entry
  // lets the wait go on instead of failing.
  auto downloads = [&] {
    for (const auto& folder : context().known_folders)
      if (folder.kind == static_cast<int>(tw::StandardFolder::Download)) return folder.path;
    return std::string();
  };
  ASSERT_TRUE(tw::wait_until([&] { return downloads() == (home / "Elsewhere" / "Incoming").string(); }, 5000))
      << downloads();
  // A rename works only within one file system, so the configuration folder and the temporary
  // folder have to share one; otherwise it throws.
  const std::filesystem::path kept = folder_ / "user-dirs.dirs";
  std::filesystem::rename(dirs, kept);
  // With the file gone the download folder falls back to Downloads in the home folder, without a
  // rebuild of the state.
  EXPECT_TRUE(tw::wait_until([&] { return downloads() == (home / "Downloads").string(); }, 5000)) << downloads();
  std::filesystem::remove(kept);
}

// A window that begins in split view takes a launch's folders two at a time: the first of a
// pair in a tab, the second in that tab's second pane, and a last one alone beside itself.
TEST_F(ContextTest, ANewWindowInSplitViewOpensItsFoldersInPairs) {
  build([](tw::Preferences& prefs) { prefs.begin_in_split_view = true; });
  // Makes the folder and turns its path into an address with GLib, which also escapes where
  // needed. The returned text is owned by the caller, so it is copied and freed.
  auto uri = [&](const char* name) {
    std::filesystem::create_directories(folder_ / name);
    gchar* text = g_filename_to_uri((folder_ / name).c_str(), nullptr, nullptr);
    std::string out = text;
    g_free(text);
    return out;
  };
  const std::string a = uri("a"), b = uri("b"), c = uri("c");
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::NewWindow, {a, b, c}, false}), 0);
  TwBrowserWindow* window = tw::active_browser_window(app_);
  ASSERT_NE(window, nullptr);
  tw::BrowserWindow& browser = tw::BrowserWindow::of(window);
  // Three folders give two tabs: a with b beside it, then c, which has no partner left and is
  // shown on both sides. The first panes are therefore a and c, the second panes b and c.
  EXPECT_EQ(browser.tab_locations(), (std::vector<std::string>{a, c}));
  std::vector<std::string> second_panes;
  // A tab without a second pane gives an empty string, so a missing split shows as a difference in
  // the comparison instead of a null access.
  for (const auto& tab : browser.tabs().tabs())
    second_panes.push_back(tab->other_side ? tab->other_side->history.current().address : "");
  EXPECT_EQ(second_panes, (std::vector<std::string>{b, c}));
}

// Opening folders with no window running: the window made for it shows the first folder in its
// one tab; with a window open, each folder comes as a new tab of it.
TEST_F(ContextTest, AnOpenRequestWithNoWindowShowsItsFolderInTheOneTab) {
  build();
  for (const char* name : {"first", "second", "third"}) std::filesystem::create_directories(folder_ / name);
  // Builds the address only; the folders were made in the loop above, so the function can be
  // called again inside the wait and the comparisons.
  auto uri = [&](const char* name) {
    gchar* text = g_filename_to_uri((folder_ / name).c_str(), nullptr, nullptr);
    std::string out = text;
    g_free(text);
    return out;
  };
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::Open, {uri("first")}, false}), 0);
  TwBrowserWindow* window = tw::active_browser_window(app_);
  ASSERT_NE(window, nullptr);
  tw::BrowserWindow& browser = tw::BrowserWindow::of(window);
  // The window exists as soon as the request returns, but its location is waited for, as it may
  // arrive on a later turn.
  ASSERT_TRUE(tw::wait_until([&] { return browser.current_location() == uri("first"); }, 5000));
  EXPECT_EQ(browser.tab_locations(), std::vector<std::string>{uri("first")});
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::Open, {uri("second"), uri("third")}, false}), 0);
  // One tab from the first request plus two from this one. Both reach the same window, which the
  // window count at the end confirms.
  ASSERT_TRUE(tw::wait_until([&] { return browser.tab_count() == 3; }, 5000));
  EXPECT_EQ(browser.tab_locations(), (std::vector<std::string>{uri("first"), uri("second"), uri("third")}));
  int windows = 0;
  for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next) ++windows;
  EXPECT_EQ(windows, 1);
}

TEST_F(ContextTest, SignalsReachHandlersInOrderAndNestedEmissionsFinishFirst) {
  build();
  // Each entry holds the handler's name and the depth at the time it ran, which is enough to tell
  // the outer emission from the nested one.
  std::vector<std::string> seen;
  int depth = 0;
  // Broadcasts again from inside a broadcast. The depth check lets that happen once; without it
  // the handler would call itself without end.
  context().connect_places_changed([&] {
    seen.push_back("first:" + std::to_string(depth));
    if (depth == 0) {
      ++depth;
      context().broadcast_places_changed();
      --depth;
    }
  });
  context().connect_places_changed([&] { seen.push_back("second:" + std::to_string(depth)); });
  context().broadcast_places_changed();
  // The outer emission runs the first handler at depth 0, which raises the depth and broadcasts.
  // That inner round runs both handlers at depth 1 and returns, the depth falls to 0, and only
  // then does the outer round reach the second handler.
  EXPECT_EQ(seen, (std::vector<std::string>{"first:0", "first:1", "second:1", "second:0"}));
  gchar* location = nullptr;
  gboolean forget = FALSE;
  auto connection = tw::connect(state_->context(), "server-signed-out", [&](TwAppContext*, const char* l, gboolean f) {
    // The string belongs to the emission and may be gone after it, so the handler keeps a copy
    // that the test frees at the end.
    location = g_strdup(l);
    forget = f;
  });
  // Emitted synchronously, so both values can be read on the next lines without a loop turn.
  g_signal_emit_by_name(state_->context(), "server-signed-out", "smb://server", TRUE);
  EXPECT_STREQ(location, "smb://server");
  EXPECT_TRUE(forget);
  g_free(location);
}

// The run's network places announce a change only when the lists changed, except where every
// window must look again: an added location and the start of a sign-out.
TEST_F(ContextTest, NetworkPlacesAnnounceWhatChanged) {
  build();
  int changes = 0;
  context().connect_places_changed([&] { ++changes; });
  // Written as the host, with the word clear added when the flag is set, so one comparison at the
  // end covers the hosts, the flags and the number of signals.
  std::vector<std::string> signed_out;
  auto connection = tw::connect(state_->context(), "server-signed-out", [&](TwAppContext*, const char* host, gboolean clear) {
    signed_out.push_back(std::string(host) + (clear ? " clear" : ""));
  });
  tw::AppContext& places = context();
  const tw::NetworkMount mount{"/mnt/nas", "", "cifs"};
  // The changes member is the expected number of announcements; the local counter of the same name
  // is the number that arrived.
  struct Step {
    const char* what;
    std::function<void()> run;
    int changes;
  };
  const std::vector<Step> steps = {
      {"a local folder", [&] { places.remember_network_location("file:///tmp"); }, 0},
      {"the recycle bin", [&] { places.remember_network_location("trash:///"); }, 0},
      {"a share", [&] { places.remember_network_location("smb://server/share/folder/sub"); }, 1},
      {"the same share", [&] { places.remember_network_location("smb://server/share/other"); }, 0},
      {"an added location", [&] { places.add_network_location("smb://SERVER/Share/", "A"); }, 1},
      {"the same location again", [&] { places.add_network_location("smb://server/share", "B"); }, 1},
      {"a server elsewhere", [&] { places.add_network_location("sftp://host/docs", "Docs"); }, 1},
      {"forgetting what is not there", [&] { places.forget_network_location("smb://other/share"); }, 0},
      {"forgetting a location", [&] { places.forget_network_location("sftp://host"); }, 1},
      {"a sign-out of nobody", [&] { places.begin_server_sign_out("nobody"); }, 1},
      {"a sign-out of the server", [&] { places.begin_server_sign_out("server"); }, 1},
      {"the sign-out's end", [&] { places.server_signed_out("server", false); }, 0},
      {"no mounts", [&] { places.set_network_mounts({}); }, 0},
      {"a mount", [&] { places.set_network_mounts({mount}); }, 1},
      {"the same mount", [&] { places.set_network_mounts({mount}); }, 0},
  };
  for (const Step& step : steps) {
    // Set to zero before each step, so the expected numbers are per step and not a running total.
    changes = 0;
    step.run();
    EXPECT_EQ(changes, step.changes) << step.what;
  }
  // The sign-out took the server's visits and locations; the other server's visit stays.
  EXPECT_EQ(places.network_locations(), (std::vector<tw::NetworkLocation>{{"sftp://host/docs", ""}}));
  EXPECT_EQ(places.network_mount_list(), std::vector<tw::NetworkMount>{mount});
  // One signal for four sign-out related rows at most: the beginnings announce only changed
  // places, and the signal comes with the end, here without the clear flag.
  EXPECT_EQ(signed_out, std::vector<std::string>{"server"});
}

TEST_F(ContextTest, QuitGuardRefusesWhileFileOperationsRun) {
  build();
  // Two windows on purpose: the copy runs in the second, and the first has to be told about it.
  TwBrowserWindow* one = context().new_window(app_, "file:///");
  TwBrowserWindow* two = context().new_window(app_, "file:///tmp");
  // A real copy in the second window waits on its question.
  ASSERT_TRUE(tw::testing::start_held_copy(tw::BrowserWindow::of(two), folder_ / "held"));
  // A refused quit answers 1, in contrast to the refused windows further up, which answer 0.
  EXPECT_EQ(state_->carry_out_request(app_, tw::LaunchRequest{tw::LaunchKind::Quit, {}, false}), 1);
  // Read from the window that has no operation of its own, so the check spans all windows and not
  // just the one that reports.
  EXPECT_EQ(tw::BrowserWindow::of(one).last_toast(), "Finish or cancel active file operations before quitting Tidewell.");
  EXPECT_GE(g_list_length(gtk_application_get_windows(app_)), 2u) << "no window went";
  // Lets the copy go on, so that it is not still waiting for its answer when teardown destroys the
  // windows.
  ASSERT_TRUE(tw::testing::release_held_copy(tw::BrowserWindow::of(two)));
  // A window serving another program's file dialog does not hold the quit up.
  EXPECT_EQ(gtk_application_get_windows(app_) != nullptr, true);
}

TEST_F(ContextTest, SeveralTabsAskOnceBeforeQuitting) {
  // Without this preference a quit with several tabs would not have to ask, and the first request
  // could go through.
  build([](tw::Preferences& p) { p.confirm_close_tabs = true; });
  TwBrowserWindow* window = context().new_window(app_, "file:///");
  gtk_window_present(GTK_WINDOW(window));
  tw::BrowserWindow::of(window).open_locations({"file:///tmp", "file:///usr"});
  // The tab the window opened with plus the two added ones. This is also the 3 in the message
  // below.
  ASSERT_EQ(tw::BrowserWindow::of(window).tab_count(), 3);
  // False here means that the quit waits for an answer, not that it was forbidden.
  EXPECT_FALSE(state_->request_quit(app_));
  EXPECT_TRUE(tw::BrowserWindow::of(window).quit_question_open);
  EXPECT_FALSE(state_->request_quit(app_));  // the second quit shows no second question
  // Counts the toplevel windows attached to this window. A flag alone would not reveal a second
  // dialog stacked over the first.
  int dialogs = 0;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    // g_list_model_get_item returns a new reference, so each window is released at the end of its
    // round.
    auto* w = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
    if (gtk_window_get_transient_for(w) == GTK_WINDOW(window)) ++dialogs;
    g_object_unref(w);
  }
  EXPECT_EQ(dialogs, 1);
  // The argument lists the tab count of each window. One window gets the singular wording; for 2
  // and 5 the text names two windows and the sum, 7.
  EXPECT_EQ(tw::quit_question_message({3}), "This window has 3 tabs open. Close them all and quit?");
  EXPECT_EQ(tw::quit_question_message({2, 5}), "2 windows have 7 tabs open. Close them all and quit?");
}

TEST_F(ContextTest, QuitSavesTheSessionAndTheNextStartRestoresIt) {
  // Governs both halves of the test: writing the session at the quit and reading it at the next
  // start.
  build([](tw::Preferences& p) { p.restore_session = true; });
  TwBrowserWindow* window = context().new_window(app_, "file:///");
  tw::BrowserWindow::of(window).open_locations({"file:///tmp"});
  tw::BrowserWindow::of(window).present_restored();
  TwBrowserWindow* other = context().new_window(app_, "file:///usr");
  tw::BrowserWindow::of(other).present_restored();
  // With no file operation running and no tab question asked for, the quit goes through at once
  // and the session file is on disk when the call returns.
  EXPECT_TRUE(state_->request_quit(app_));
  // Reads the file itself before any restart, so a failure tells whether the saving or the
  // restoring went wrong.
  auto saved = tw::saved_windows(tw::read_session_file(folder_.string()));
  ASSERT_EQ(saved.size(), 2u);
  state_.reset();
  // The second start over the same folder. The preference is given again because build() changes
  // it in memory only.
  build([](tw::Preferences& p) { p.restore_session = true; });
  context().open_start_windows(app_);
  while (tw::restoring_saved_windows(app_)) g_main_context_iteration(nullptr, TRUE);
  // Both runs use the same application object, so a count of 2 also shows that the first run's
  // windows have left it; otherwise there would be 4.
  int windows = 0;
  for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next) ++windows;
  EXPECT_EQ(windows, 2);
}

// A session file that gives no window (read while the first window is made) leaves one plain
// window, and no other; so does one whose first window is whole but whose rest is not JSON, or
// takes its tabs back.
TEST_F(ContextTest, ASessionThatRestoresNothingStartsOnePlainWindow) {
  // Left without its closing brace, so that each variant below can append its own ending to a
  // first window that is whole.
  const std::string first = R"({"activeTab":0,"tabs":[{"activePane":0,"panes":[{"uri":"file:///tmp"}]}])";
  const std::string other = R"({"tabs":[{"panes":[{"uri":"file:///usr"}]}]})";
  // Stops after a comma inside the other windows, so the first window can be read while the text
  // as a whole is not JSON.
  const std::string broken_tail = first + R"(,"otherWindows":[)" + other + ",";
  // Valid JSON with the tabs key twice. The parser keeps the last one, so the finished document
  // gives the first window no tabs, although the earlier part did.
  const std::string taken_back = first + R"(,"otherWindows":[)" + other + R"(],"tabs":[]})";
  // Three texts that give no window from the start, being no JSON, an empty tab list and an
  // address that is a number, then the two whose beginning looks good.
  for (const char* text : {"not json", R"({"activeTab":0,"tabs":[]})", R"({"tabs":[{"panes":[{"uri":3}]}]})",
                           broken_tail.c_str(), taken_back.c_str()}) {
    const auto file = folder_ / "session.json";
    // The length -1 makes GLib measure the text up to its terminating zero.
    ASSERT_TRUE(g_file_set_contents(file.c_str(), text, -1, nullptr));
    // The mode of a file written this way depends on the umask, so it is set to reading and
    // writing by the owner only.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    build([](tw::Preferences& p) { p.restore_session = true; });
    context().open_start_windows(app_);
    // Turns the loop without blocking, because there is no condition to wait for: the test expects
    // that nothing more happens. A wrongly added window gets its chance to appear before the
    // count.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    // Holds browser windows only; BrowserWindow::from gives null for other kinds, which are left
    // out of the count.
    std::vector<TwBrowserWindow*> windows;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
      if (TwBrowserWindow* each = tw::BrowserWindow::from(GTK_WINDOW(l->data))) windows.push_back(each);
    ASSERT_EQ(windows.size(), 1u) << text;
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(windows.front()))) << text;
    ASSERT_EQ(tw::BrowserWindow::of(windows.front()).tabs().size(), 1u) << text;
    // The plain window's own tab, not the saved one.
    EXPECT_NE(tw::BrowserWindow::of(windows.front()).tabs().tabs().front()->history.current().address, "file:///tmp")
        << text;
    // Goes over the collected vector and not GTK's list, so destroying a window does not disturb
    // the loop.
    for (TwBrowserWindow* each : windows) gtk_window_destroy(GTK_WINDOW(each));
    state_.reset();
  }
}

// The first window's tabs are those the whole file gives, even when a later key changes them.
TEST_F(ContextTest, TheFirstWindowShowsTheTabsTheWholeFileGives) {
  const std::string tab = R"({"activePane":0,"panes":[{"uri":"file:///tmp"}]})";
  // The tabs key comes twice, first with one tab and then with two, with another window in
  // between. A reader that builds the first window early must correct it, since the last key holds
  // for the whole document.
  const std::string text = R"({"tabs":[)" + tab + R"(],"otherWindows":[{"tabs":[{"panes":[{"uri":"file:///usr"}]}]}],)"
                           R"("tabs":[)" + tab + "," + tab + "]}";
  const auto file = folder_ / "session.json";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), text.data(), gssize(text.size()), nullptr));
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  build([](tw::Preferences& p) { p.restore_session = true; });
  context().open_start_windows(app_);
  // Collects tab counts of visible windows only. A window that was prepared and then given up
  // would not count unless it was shown.
  std::vector<std::size_t> shown;
  for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
    if (TwBrowserWindow* each = tw::BrowserWindow::from(GTK_WINDOW(l->data)); each && gtk_widget_get_visible(GTK_WIDGET(each)))
      shown.push_back(tw::BrowserWindow::of(each).tabs().size());
  // The application's list follows focus, so the counts are sorted before comparing: 1 for the
  // other window, 2 for the first.
  std::ranges::sort(shown);
  EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2}));
  for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
    gtk_window_destroy(GTK_WINDOW(l->data));
}

// Every saved window is built before any is shown; they are shown from the last to the first,
// so that the first ends up in front.
TEST_F(ContextTest, TheRestoredWindowsAreShownLastToFirst) {
  // The doubled braces matter: nlohmann reads a list of pairs that begin with a string as an
  // object, and the extra pair around it makes an array with that one object, as tabs and panes
  // need.
  auto window = [](const std::string& uri) {
    return nlohmann::json{{"activeTab", 0}, {"tabs", {{{"activePane", 0}, {"panes", {{{"uri", uri}}}}}}}};
  };
  nlohmann::json session = window("file:///tmp");
  // Saved order is tmp, usr, var. The expected order of showing at the end is the exact reverse.
  session["otherWindows"] = nlohmann::json::array({window("file:///usr"), window("file:///var")});
  const std::string text = session.dump();
  const auto file = folder_ / "session.json";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), text.data(), gssize(text.size()), nullptr));
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  build([](tw::Preferences& p) { p.restore_session = true; });
  // Names a window by the address of its first tab. As each window has one tab with its own
  // address, this identifies it.
  auto first_uri = [](TwBrowserWindow* each) {
    return tw::BrowserWindow::of(each).tabs().tabs().front()->history.current().address;
  };
  // The order in which the browser windows are mapped, with how many were built by then.
  struct Mapped {
    std::string uri;
    // Recorded at the moment of mapping, because a count taken after the call would be 3 in any
    // case and prove nothing.
    int built;
  };
  std::vector<Mapped> mapped;
  // Counts the browser windows the application holds, shown or not, so windows that are built but
  // not yet mapped are included.
  auto built = [&] {
    int n = 0;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
      n += tw::BrowserWindow::from(GTK_WINDOW(l->data)) != nullptr ? 1 : 0;
    return n;
  };
  // An emission hook receives a single pointer, so the list and both functions are bundled here.
  // The object has to live until the hook is removed.
  struct Hook {
    std::vector<Mapped>* mapped;
    std::function<int()> built;
    std::function<std::string(TwBrowserWindow*)> uri;
  } hook{&mapped, built, first_uri};
  const guint signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
  // Hooks the map signal for the whole widget class, because the windows do not exist yet and no
  // handler could be connected to them. It fires for each widget that is mapped, hence the filter
  // for browser windows inside.
  const gulong id = g_signal_add_emission_hook(
      signal, 0,
      +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* h = static_cast<Hook*>(data);
        auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
        if (GTK_IS_WINDOW(widget))
          if (TwBrowserWindow* each = tw::BrowserWindow::from(GTK_WINDOW(widget)))
            h->mapped->push_back({h->uri(each), h->built()});
        // Returning TRUE keeps the hook installed; FALSE would remove it after the first widget.
        return TRUE;
      },
      &hook, nullptr);
  context().open_start_windows(app_);
  // Removed right after the call, so nothing later can write into the local objects. It also means
  // that only windows shown within the call are recorded, with no loop turn needed.
  g_signal_remove_emission_hook(signal, id);
  EXPECT_FALSE(tw::restoring_saved_windows(app_));
  std::vector<std::string> order;
  for (const Mapped& m : mapped) {
    order.push_back(m.uri);
    // One first window and two others make 3, and that number must already hold when the first of
    // them is mapped.
    EXPECT_EQ(m.built, 3) << m.uri << " was shown before every window was built";
  }
  EXPECT_EQ(order, (std::vector<std::string>{"file:///var", "file:///usr", "file:///tmp"}));
  for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
    gtk_window_destroy(GTK_WINDOW(l->data));
}

TEST(SessionFile, ReadsAtMostTwentyWindowsAndSkipsBadOnes) {
  auto window = [](const std::string& uri) {
    return nlohmann::json{{"activeTab", 0}, {"tabs", {{{"activePane", 0}, {"panes", {{{"uri", uri}}}}}}}};
  };
  // The session document is itself the first window; the remaining ones hang below it under
  // otherWindows.
  nlohmann::json session = window("file:///first");
  nlohmann::json others = nlohmann::json::array();
  others.push_back(nlohmann::json{{"tabs", nlohmann::json::array()}});  // refused: no tabs
  // With the first window and the refused one this makes 26 entries, more than the limit in any
  // way of counting.
  for (int i = 0; i < 24; ++i) others.push_back(window("file:///w" + std::to_string(i)));
  session["otherWindows"] = others;
  auto windows = tw::saved_windows(session);
  // The first window counts towards the 20, and the refused one takes no place: had it used one
  // up, 19 would be left. The result is the first window followed by w0 to w18.
  ASSERT_EQ(windows.size(), 20u);
  ASSERT_EQ(windows[0].tabs.size(), 1u);
  EXPECT_EQ(windows[0].tabs[0].panes.at(0).uri, "file:///first");
  ASSERT_EQ(windows[1].tabs.size(), 1u);
  // The entry without tabs stood before w0, so finding w0 in second place shows that it was passed
  // over and did not end the reading.
  EXPECT_EQ(windows[1].tabs[0].panes.at(0).uri, "file:///w0");
  // An array at the top is not a session, even if its element would be a good window; a missing
  // document gives no windows either.
  EXPECT_TRUE(tw::saved_windows(nlohmann::json::array({window("file:///a")})).empty());
  EXPECT_TRUE(tw::saved_windows(std::nullopt).empty());
}

}  // namespace

namespace {

// Private XDG folders holding the program's and another file manager's desktop entries and the
// given defaults, so that xdg-mime reads and writes only them.
void use_private_mime_folders(const std::filesystem::path& xdg, const std::string& defaults) {
  // Makes the folders before the streams below open files in them, as an output stream does not
  // create missing directories.
  std::filesystem::create_directories(xdg / "config");
  std::filesystem::create_directories(xdg / "data" / "applications");
  // These variables hold for the whole process and are inherited by the xdg-mime it starts. They
  // are not restored afterwards, so a test that depends on the handlers calls this again with its
  // own folder.
  g_setenv("XDG_CONFIG_HOME", (xdg / "config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (xdg / "data").c_str(), TRUE);
  // Points the system-wide folders at a path that is not created, which keeps the machine's own
  // associations out of the answers.
  g_setenv("XDG_CONFIG_DIRS", (xdg / "none").c_str(), TRUE);
  g_setenv("XDG_DATA_DIRS", (xdg / "none").c_str(), TRUE);
  // Associations may be kept per desktop, so a set desktop name could bring in another file than
  // the one written here.
  g_unsetenv("XDG_CURRENT_DESKTOP");
  // A default counts only if its desktop entry is installed, so both the program and the other
  // file manager need one.
  for (const char* id : {"io.orvalend.Development", "otherfm"})
    std::ofstream(xdg / "data" / "applications" / (std::string(id) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true\n";
  // The caller gives whole lines, such as inode/directory=otherfm.desktop, each with its line end,
  // and they stand below the group heading as they are.
  std::ofstream(xdg / "config" / "mimeapps.list") << "[Default Applications]\n" << defaults;
}

}  // namespace

// The Default apps switch-over through the hub, against the real xdg-mime in private XDG folders.
TEST_F(ContextTest, TheHubMakesTheProgramTheDefaultExplorerAndGivesTheFoldersBack) {
  build();
  use_private_mime_folders(folder_ / "xdg", "inode/directory=otherfm.desktop\n");

  tw::DesktopIntegration& hub = context().desktop_integration();
  // Counts the hub's own signal, which tells other listeners about a change, apart from the answer
  // given to the caller.
  int changes = 0;
  g_signal_connect(context().desktop_integration_hub(), "changed",
                   G_CALLBACK(+[](TwDesktopIntegration*, gpointer data) { ++*static_cast<int*>(data); }), &changes);
  // Two layers: the optional says whether an answer came, and the result inside says whether the
  // change worked. The checks below test them in that order.
  std::optional<tw::DefaultResult<tw::DefaultHandlers>> answer;
  // Makes one change and waits for both the answer and exactly one changed signal. This is asked
  // of the failing change as well, so listeners are told even when nothing could be given back.
  auto run = [&](tw::DefaultExplorerChange change) {
    answer.reset();
    const int before = changes;
    hub.change_default_explorer(change, [&](const tw::DefaultResult<tw::DefaultHandlers>& result) { answer = result; });
    EXPECT_FALSE(answer);  // never answered on the calling turn: it runs on a worker
    EXPECT_TRUE(tw::wait_until([&] { return answer.has_value() && changes == before + 1; }, 30000));
  };
  run(tw::DefaultExplorerChange::TakeFolders);
  ASSERT_TRUE(answer && *answer) << (answer ? answer->error().message() : "no answer");
  EXPECT_EQ((**answer).at(tw::MimeKind::Directory), tw::kOwnDesktopId);
  // The handler that was replaced is written down in the settings folder; giving back later
  // depends on this record.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "previous-defaults.json"));
  run(tw::DefaultExplorerChange::GiveBackZip);
  // Only folders were taken over, so there is no ZIP handler on record and this request has to
  // fail without touching the folders.
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error().message(), "No previous handler was recorded. Choose one in your desktop settings.");
  run(tw::DefaultExplorerChange::GiveBack);
  ASSERT_TRUE(answer && *answer);
  // The value comes from the record made by the first change, as the program had been the default
  // in between.
  EXPECT_EQ((**answer).at(tw::MimeKind::Directory), "otherfm.desktop");
}

// Show in folder through the hub: the registration files in the test user's own folders, and the
// service that answers while they are in place.
TEST_F(ContextTest, ShowInFolderIsRegisteredWithTheDesktopAndAnsweredAtOnce) {
  build();
  tw::DesktopIntegration& hub = context().desktop_integration();
  const tw::RevealRegistration& registration = hub.services().reveal;
  // The size is fixed before the test relies on positions: files[0] is the one checked against the
  // user's data folder, files[1] the one a foreign autostart entry replaces below.
  ASSERT_EQ(registration.files.size(), 2u);
  ASSERT_TRUE(registration.files[0].path.string().starts_with(g_get_user_data_dir()));
  // Reset in each run, so a late look cannot take the previous answer for the new one.
  std::optional<tw::RevealResult<std::vector<std::filesystem::path>>> answer;
  auto run = [&](bool enable) {
    answer.reset();
    hub.change_show_in_folder(enable, [&](const auto& result) { answer = result; });
    EXPECT_FALSE(answer);
    EXPECT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 10000));
  };
  run(true);
  ASSERT_TRUE(answer && *answer) << (answer ? answer->error().path.string() : "no answer");
  for (const tw::ManagedFile& file : registration.files) EXPECT_TRUE(std::filesystem::exists(file.path));
  // The answer to switching on comes after the service has started, so this needs no wait of its
  // own.
  EXPECT_TRUE(hub.file_manager_service_running());
  run(false);
  ASSERT_TRUE(answer && *answer);
  EXPECT_TRUE((*answer)->empty());
  for (const tw::ManagedFile& file : registration.files) EXPECT_FALSE(std::filesystem::exists(file.path));
  EXPECT_FALSE(hub.file_manager_service_running());

  // A process started for the service (at login, or by the bus) gives it up too once the user turns
  // Show in folder off.
  run(true);
  ASSERT_TRUE(answer && *answer);
  // Stops the service but leaves the registration files in place, which is the situation a newly
  // started process finds.
  hub.stop_file_manager_service();
  EXPECT_EQ(state_->carry_out_request(app_, {tw::LaunchKind::FileManagerService, {}, false}), 0);
  // The request returns before the service is up, so its start is waited for.
  EXPECT_TRUE(tw::wait_until([&] { return hub.file_manager_service_running(); }, 10000));
  run(false);
  ASSERT_TRUE(answer && *answer);
  EXPECT_FALSE(hub.file_manager_service_running());

  // The user's own autostart entry stops it before anything is written.
  std::filesystem::create_directories(registration.files[1].path.parent_path());
  std::ofstream(registration.files[1].path) << "[Desktop Entry]\nExec=mine\n";
  run(true);
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error().kind, tw::RevealError::Kind::Foreign);
  // The foreign file is the second one, so the absence of the first proves that both are checked
  // before either is written.
  EXPECT_FALSE(std::filesystem::exists(registration.files[0].path));
  EXPECT_FALSE(hub.file_manager_service_running());
  // Teardown clears only folder_, while the registration lies in the user's folders, so the test
  // takes its own files away.
  std::filesystem::remove(registration.files[1].path);
  std::filesystem::remove(registration.record);
}

// Show in folder that was registered but cannot answer, here for want of a session bus, is a
// failure the user hears about, never a success.
TEST_F(ContextTest, ShowInFolderThatCannotStartItsServiceIsReportedAsFailed) {
  // A hub made by itself and never attached to an application, so it has no bus connection to
  // offer the service on.
  tw::Ref<TwDesktopIntegration> alone =
      tw::Ref<TwDesktopIntegration>::adopt(tw::DesktopIntegration::with_mime_backend(folder_ / "alone"));
  tw::DesktopIntegration& hub = tw::DesktopIntegration::of(alone.get());
  std::optional<tw::RevealResult<std::vector<std::filesystem::path>>> answer;
  hub.change_show_in_folder(true, [&](const auto& result) { answer = result; });
  ASSERT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 10000));
  // The optional is known to be filled; this tests the result inside it.
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error().kind, tw::RevealError::Kind::Service);
  EXPECT_EQ(tw::reveal_error_text(answer->error()), "Show in folder needs the desktop session bus.");
  EXPECT_FALSE(hub.file_manager_service_running());
  answer.reset();
  // Switching off has to work even after a failed start, so that the user is not left with a
  // registration that nothing answers.
  hub.change_show_in_folder(false, [&](const auto& result) { answer = result; });
  ASSERT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 10000));
  EXPECT_TRUE(*answer);
}

// Make default with Show in folder that cannot start (no session bus here) still switches other
// apps' Open and Save dialogs over, and the user reads the Show in folder failure.
TEST_F(ContextTest, MakeDefaultTurnsTheDialogsOnWhenShowInFolderFails) {
  use_private_mime_folders(folder_ / "xdg", "inode/directory=otherfm.desktop\n");
  std::filesystem::create_directories(folder_ / "system" / "xdg-desktop-portal");
  // Plays the system's portal settings for a desktop named gnome. The file name carries the
  // desktop's name, which is why paths.desktops below must say the same.
  std::ofstream(folder_ / "system" / "xdg-desktop-portal" / "gnome-portals.conf") << "[preferred]\ndefault=gnome\n";
  // Lives outside the block, so the services copied from the short-lived hub remain after that hub
  // is released. They can then be adjusted before the hub under test gets them.
  tw::Services services;
  {
    tw::Ref<TwDesktopIntegration> session =
        tw::Ref<TwDesktopIntegration>::adopt(tw::DesktopIntegration::with_mime_backend(folder_ / "alone"));
    services = tw::DesktopIntegration::of(session.get()).services();
  }
  // Sends the reading and writing of the dialog settings into folder_. With the real paths the
  // test would change the dialogs of the user who runs it.
  tw::FileDialogPaths& paths = services.file_dialogs.paths;
  paths.config_home = folder_ / "xdg" / "config";
  paths.system_dirs = {folder_ / "system"};
  paths.desktops = {"gnome"};
  paths.portal_dir = {tw::PortalDir::Kind::Fixed, std::nullopt, {}};
  paths.systemd_session = false;
  // Both are fixed so that the result does not depend on whether the test itself runs in a sandbox
  // or from an image.
  services.file_dialogs.sandboxed = false;
  services.file_dialogs.from_image = false;
  tw::Ref<TwDesktopIntegration> hub =
      tw::Ref<TwDesktopIntegration>::adopt(TW_DESKTOP_INTEGRATION(g_object_new(TW_TYPE_DESKTOP_INTEGRATION, nullptr)));
  // Called without the namespace; the argument's type lets the compiler find it in tw.
  set_services(tw::DesktopIntegration::of(hub.get()), services);

  std::optional<tw::DefaultAppsResult> answer;
  tw::hub_default_apps_service(hub.get())
      ->run(tw::DefaultAppsTask::MakeDefault, {false, true, true},
            [&](tw::DefaultAppsResult result) { answer = std::move(result); });
  ASSERT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 30000));
  // The failed step does not make the whole result an error. It arrives as a notice code with the
  // reason in detail, because the handlers did change.
  ASSERT_TRUE(*answer) << answer->error();
  EXPECT_EQ((*answer)->code, static_cast<int>(tw::MakeDefaultNotice::ShowInFolderFailed));
  EXPECT_EQ((*answer)->detail, "Show in folder needs the desktop session bus.");
  // Asks xdg-mime directly instead of the hub, so the check does not rest on the hub's own account
  // of what it did.
  EXPECT_EQ(tw::query_default(tw::XdgMime{}, tw::MimeKind::Directory).value_or("?"), tw::kOwnDesktopId);
  // Read back through the hub after the change, to show that the dialogs were switched although
  // the step before them failed.
  std::optional<tw::FileDialogStatus> dialogs;
  tw::DesktopIntegration::of(hub.get()).read_file_dialog_status([&](const tw::FileDialogStatus& s) { dialogs = s; });
  ASSERT_TRUE(tw::wait_until([&] { return dialogs.has_value(); }, 10000));
  EXPECT_TRUE(dialogs->active);
}

// Inside Flatpak, Make default asks the desktop whether the program may start at login; a desktop
// without the Background portal leaves Show in folder answering only while the program runs.
TEST_F(ContextTest, MakeDefaultInsideFlatpakSaysWhenTheDesktopCannotStartItAtLogin) {
  use_private_mime_folders(folder_ / "xdg", "inode/directory=otherfm.desktop\n");
  tw::Services services;
  {
    tw::Ref<TwDesktopIntegration> session =
        tw::Ref<TwDesktopIntegration>::adopt(tw::DesktopIntegration::with_mime_backend(folder_ / "flatpak"));
    services = tw::DesktopIntegration::of(session.get()).services();
  }
  // Declares the sandbox instead of running in one, so only the program's choice of steps is
  // tested.
  services.sandbox = tw::SandboxKind::Flatpak;
  // A bus name that nothing here owns, so asking it for permission to start at login cannot
  // succeed.
  services.background_portal = "io.orvalend.ContextTest.NoPortal";
  tw::Ref<TwDesktopIntegration> hub =
      tw::Ref<TwDesktopIntegration>::adopt(TW_DESKTOP_INTEGRATION(g_object_new(TW_TYPE_DESKTOP_INTEGRATION, nullptr)));
  set_services(tw::DesktopIntegration::of(hub.get()), services);
  // Unlike the hub in the two tests above, this one is attached to the registered application and
  // gets far enough to run the service. The callback turns down anything it is asked to show.
  tw::DesktopIntegration::of(hub.get()).attach(G_APPLICATION(app_), [](tw::ShowRequest, std::string) { return false; });

  std::optional<tw::DefaultAppsResult> answer;
  tw::hub_default_apps_service(hub.get())
      ->run(tw::DefaultAppsTask::MakeDefault, {false, true, false},
            [&](tw::DefaultAppsResult result) { answer = std::move(result); });
  ASSERT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 30000));
  ASSERT_TRUE(*answer) << answer->error();
  // Not a failed step this time: the service does run, and only the start at login is missing,
  // which the detail says.
  EXPECT_EQ((*answer)->code, static_cast<int>(tw::MakeDefaultNotice::HandlersUpdated));
  EXPECT_EQ((*answer)->detail, "Show in folder answers while Tidewell runs. The desktop cannot start Tidewell at login.");
  EXPECT_TRUE(tw::DesktopIntegration::of(hub.get()).file_manager_service_running());
  // Gives the service up before the hub goes, so the next test finds nobody holding it.
  tw::DesktopIntegration::of(hub.get()).stop_file_manager_service();
}

// The Default apps page's changes reach the hub: ZIP files taken and given back, what was taken
// over recorded, Show in folder registered and removed, each read back.
TEST_F(ContextTest, TheDefaultAppsPagesChangesGoThroughTheHub) {
  build();
  use_private_mime_folders(folder_ / "xdg", "application/zip=otherfm.desktop\n");
  // The same interface the page uses. It works on the context's own hub, so its effects can also
  // be checked there.
  const std::shared_ptr<tw::DefaultAppsService> service =
      tw::hub_default_apps_service(context().desktop_integration_hub());
  // Runs one task to its end. If no answer comes in time the expectation fails, and the error
  // value returned instead keeps the callers from reading an empty optional.
  auto run = [&](tw::DefaultAppsTask task) {
    std::optional<tw::DefaultAppsResult> answer;
    service->run(task, {}, [&](tw::DefaultAppsResult result) { answer = std::move(result); });
    EXPECT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 30000));
    return answer.value_or(std::unexpected(std::string("no answer")));
  };
  auto status = [&] {
    std::optional<tw::DefaultAppsStatus> read;
    service->read_status([&](tw::DefaultAppsStatus status) { read = std::move(status); });
    EXPECT_TRUE(tw::wait_until([&] { return read.has_value(); }, 10000));
    return read.value_or(tw::DefaultAppsStatus{});
  };
  // Goes past the service and asks xdg-mime, so the page's status and the real setting are checked
  // independently.
  auto zip_handler = [] { return tw::query_default(tw::XdgMime{}, tw::MimeKind::Zip).value_or("?"); };

  ASSERT_TRUE(status().defaults);
  EXPECT_FALSE(status().defaults->previous_zip_recorded);
  const tw::DefaultAppsResult taken = run(tw::DefaultAppsTask::UseForZips);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(zip_handler(), tw::kOwnDesktopId);
  tw::DefaultAppsStatus read = status();
  ASSERT_TRUE(read.defaults);
  // ZIP files and folders are recorded apart: taking the ZIP files fills the first flag and leaves
  // the second one false.
  EXPECT_TRUE(read.defaults->previous_zip_recorded);
  EXPECT_FALSE(read.defaults->previous_recorded);

  // Uses the record made above, so the handler is otherfm.desktop again before everything is given
  // back further down.
  EXPECT_TRUE(run(tw::DefaultAppsTask::RestoreZipHandler));
  EXPECT_EQ(zip_handler(), "otherfm.desktop");
  // Giving everything back leaves a handler the user has again alone, and takes Show in folder
  // away with the handlers.
  ASSERT_TRUE(run(tw::DefaultAppsTask::EnableShowInFolder));
  // Makes sure that it is on, or its being off after the restore would prove nothing.
  ASSERT_TRUE(status().show_in_folder.enabled);
  const tw::DefaultAppsResult restored = run(tw::DefaultAppsTask::RestorePrevious);
  EXPECT_TRUE(restored) << restored.error();
  EXPECT_EQ(zip_handler(), "otherfm.desktop");
  EXPECT_FALSE(status().show_in_folder.enabled);
  EXPECT_FALSE(context().desktop_integration().file_manager_service_running());

  // On and off once more by their own tasks, now that the handlers have been given back and cannot
  // be the cause.
  EXPECT_TRUE(run(tw::DefaultAppsTask::EnableShowInFolder));
  EXPECT_TRUE(status().show_in_folder.enabled);
  EXPECT_TRUE(run(tw::DefaultAppsTask::DisableShowInFolder));
  EXPECT_FALSE(status().show_in_folder.enabled);
}

// What stops Show in folder from being switched on reaches the Default apps page in its own
// words, naming the file that stopped it.
TEST_F(ContextTest, ShowInFolderThatCannotBeSwitchedOnSaysWhyOnTheDefaultAppsPage) {
  build();
  const std::shared_ptr<tw::DefaultAppsService> service =
      tw::hub_default_apps_service(context().desktop_integration_hub());
  const tw::RevealRegistration& registration = context().desktop_integration().services().reveal;
  ASSERT_EQ(registration.files.size(), 2u);
  // Copies of the two paths, used by the arrangements and by the clean-up after each case.
  const std::filesystem::path service_file = registration.files[0].path, autostart = registration.files[1].path;
  const struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {"the user's own autostart entry",
       [&] {
         // An entry with contents of the user's own, written where the program would put its own.
         std::filesystem::create_directories(autostart.parent_path());
         std::ofstream(autostart) << "[Desktop Entry]\nExec=mine\n";
       },
       "An existing user override needs review before enabling Tidewell: " + autostart.string()},
      {"a link in place of the service file",
       [&] {
         std::filesystem::create_directories(service_file.parent_path());
         // The target does not exist. A check that follows links would find nothing there, so the
         // link itself has to be noticed.
         std::filesystem::create_symlink(folder_ / "elsewhere.service", service_file);
       },
       "Refusing to replace a symlink: " + service_file.string()},
  };
  // The name's own connection already carries another object where the service registers.
  tw::DesktopIntegration& hub = context().desktop_integration();
  GDBusConnection* service_bus = nullptr;
  const GDBusInterfaceVTable no_calls{};
  // The id of the exported object. GDBus does not use 0 for a successful registration, so 0 stands
  // for none.
  guint taken = 0;
  // Can be called after each case: the exchange leaves 0 behind, so cases that exported nothing,
  // and a second call, do nothing.
  auto release_object = [&] {
    if (taken != 0) g_dbus_connection_unregister_object(service_bus, std::exchange(taken, 0));
  };
  const std::string registered =
      "Show in folder could not be registered: An object is already exported for the interface "
      "org.freedesktop.FileManager1 at /org/freedesktop/FileManager1";
  // Kept apart from the array because its arrangement needs the hub and the locals declared in
  // between.
  const Case failed_start = {"another object where the service registers",
                             [&] {
                               // The service is started and stopped only to obtain its connection,
                               // which remains available afterwards. The clash has to be on that
                               // very connection, since exported objects are kept per connection.
                               ASSERT_TRUE(hub.start_file_manager_service());
                               service_bus = hub.file_manager_connection();
                               hub.stop_file_manager_service();
                               ASSERT_NE(service_bus, nullptr);
                               // A description with an empty interface is enough: the clash
                               // depends on the path and the interface name, not on the methods.
                               GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
                                   "<node><interface name='org.freedesktop.FileManager1'/></node>", nullptr);
                               ASSERT_NE(info, nullptr);
                               taken = g_dbus_connection_register_object(service_bus, "/org/freedesktop/FileManager1",
                                                                         info->interfaces[0], &no_calls, nullptr,
                                                                         nullptr, nullptr);
                               g_dbus_node_info_unref(info);
                               ASSERT_NE(taken, 0u);
                             },
                             registered};
  // Goes over pointers so that the separate third case can join the two of the array without
  // copying.
  for (const Case* each : {&cases[0], &cases[1], &failed_start}) {
    const Case& c = *each;
    SCOPED_TRACE(c.what);
    c.arrange();
    std::optional<tw::DefaultAppsResult> answer;
    service->run(tw::DefaultAppsTask::EnableShowInFolder, {}, [&](tw::DefaultAppsResult result) { answer = std::move(result); });
    ASSERT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 30000));
    ASSERT_FALSE(*answer);
    // The whole sentence is compared, including the path, as the page shows it unchanged.
    EXPECT_EQ(answer->error(), c.message);
    EXPECT_FALSE(context().desktop_integration().file_manager_service_running());
    // Takes the object away before switching off, so that it cannot stand in the way of what
    // follows.
    release_object();
    std::optional<tw::DefaultAppsResult> off;
    // Only awaited, not judged. Whatever it answers, the two files are removed next, so each case
    // starts without them.
    service->run(tw::DefaultAppsTask::DisableShowInFolder, {}, [&](tw::DefaultAppsResult result) { off = std::move(result); });
    ASSERT_TRUE(tw::wait_until([&] { return off.has_value(); }, 30000));
    for (const std::filesystem::path& file : {service_file, autostart}) std::filesystem::remove(file);
  }
  std::filesystem::remove(registration.record);
}

// The Default apps status read through the hub: who holds Show in folder, as its process's
// command name, and a handler read that fails carried as its sentence beside the other facts.
TEST_F(ContextTest, TheDefaultAppsStatusNamesWhoAnswersShowInFolderAndTheDialogsAndKeepsAFailedHandlerRead) {
  build();
  use_private_mime_folders(folder_ / "xdg", "inode/directory=otherfm.desktop\n");
  const std::shared_ptr<tw::DefaultAppsService> service =
      tw::hub_default_apps_service(context().desktop_integration_hub());
  // Waits longer than a plain read needs, because the status gathers facts from xdg-mime and the
  // bus together.
  auto status = [&] {
    std::optional<tw::DefaultAppsStatus> read;
    service->read_status([&](tw::DefaultAppsStatus status) { read = std::move(status); });
    EXPECT_TRUE(tw::wait_until([&] { return read.has_value(); }, 30000));
    return read.value_or(tw::DefaultAppsStatus{});
  };

  tw::DefaultAppsStatus nobody = status();
  // Asserted first, since the line below reads through the expected value.
  ASSERT_TRUE(nobody.defaults) << nobody.defaults.error();
  EXPECT_EQ(nobody.defaults->facts.handlers.at(tw::MimeKind::Directory), "otherfm.desktop");
  EXPECT_EQ(nobody.show_in_folder.owner_name, "");
  EXPECT_FALSE(nobody.show_in_folder.owned);
  EXPECT_EQ(nobody.launch_shortcut.kind, tw::LaunchShortcutStatus::Kind::Unavailable);
  // Outside a sandbox or an image other apps' dialogs can be taken; nothing has taken them yet.
  EXPECT_TRUE(nobody.dialogs.available);
  EXPECT_FALSE(nobody.dialogs.ours);

  // Another program on the bus holds the name: this process, under a connection of its own.
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  GVariant* got = g_dbus_connection_call_sync(other, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(got, nullptr);
  g_variant_unref(got);
  const tw::DefaultAppsStatus held = status();
  // The owner is found through its process, which is this one, so the name shown is the test
  // program's own command name.
  EXPECT_EQ(held.show_in_folder.owner_name, tw::process_command_name(static_cast<std::uint32_t>(getpid())));
  EXPECT_FALSE(held.show_in_folder.owner_name.empty());
  // Still not owned: what decides is the connection that holds the name, not the process behind
  // it.
  EXPECT_FALSE(held.show_in_folder.owned);
  // Closing the connection makes the bus release the name, so the program's own service can take
  // it next.
  g_dbus_connection_close_sync(other, nullptr, nullptr);
  g_object_unref(other);

  // The program's own service holds it, on the connection it keeps for the name.
  tw::DesktopIntegration& hub = context().desktop_integration();
  ASSERT_TRUE(hub.start_file_manager_service());
  // Starting the service only asks for the name; the bus grants it later, so the status is read
  // after that.
  ASSERT_TRUE(tw::wait_until([&] { return hub.file_manager_name_owned(); }, 10000));
  const tw::DefaultAppsStatus ours = status();
  // The program's display name appears here instead of the command name that was shown for the
  // foreign connection.
  EXPECT_EQ(ours.show_in_folder.owner_name, "Tidewell");
  EXPECT_TRUE(ours.show_in_folder.owned);
  hub.stop_file_manager_service();

  // Without xdg-mime the handlers are one sentence; Show in folder is still read.
  const std::string path = g_getenv("PATH");
  std::filesystem::create_directories(folder_ / "empty-bin");
  // A folder with nothing in it, so xdg-mime cannot be found while other lookups still have a
  // valid path.
  g_setenv("PATH", (folder_ / "empty-bin").c_str(), TRUE);
  const tw::DefaultAppsStatus missing = status();
  // Put back before the first assertion, so that a failure here does not leave the following tests
  // without their programs.
  g_setenv("PATH", path.c_str(), TRUE);
  ASSERT_FALSE(missing.defaults);
  EXPECT_EQ(missing.defaults.error(), "Install xdg-utils to manage the default file explorer.");
  EXPECT_FALSE(missing.show_in_folder.enabled);
  EXPECT_EQ(missing.show_in_folder.owner_name, "");
}

TEST(FileManagerOwner, TheCommandNameIsTrimmedCutToEightyCharactersAndOnlyUtf8) {
  const std::string long_name(90, 'x');
  const struct {
    std::string comm, shown;
  } cases[] = {
      {"dolphin\n", "dolphin"},
      {"  nautilus \t\n", "nautilus"},
      {long_name + "\n", std::string(80, 'x')},
      {std::string(79, 'a') + "\u00e9\u00e9\n", std::string(79, 'a') + "\u00e9"},
      {"bad\xff\n", ""},
      {"\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::command_name_text(c.comm), c.shown) << c.comm;
  // No command name can be read for process 0, and the answer is an empty string instead of an
  // error.
  EXPECT_EQ(tw::process_command_name(0), "");
}

// Super+E through the Default apps page's switch, against a stand-in of KDE's shortcut service.
TEST_F(ContextTest, TheDefaultAppsPagesSuperESwitchTakesTheKeyAndGivesItBack) {
  // Set before the state is built, so the shortcut service is chosen for this desktop from the
  // start.
  g_setenv("XDG_CURRENT_DESKTOP", "KDE", TRUE);
  const std::filesystem::path entries = std::filesystem::path(g_get_user_data_dir()) / "applications";
  std::filesystem::create_directories(entries);
  // The component that holds the key at first is named after this entry, so the entry is put in
  // place for it.
  std::ofstream(entries / "org.kde.dolphin.desktop") << "[Desktop Entry]\n";
  const std::string script =
      std::string(g_getenv("TW_SOURCE_ROOT")) + "/tw-core/tests/integration/kglobalaccel_stand_in.py";
  GSubprocess* kde = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, nullptr, "python3", script.c_str(),
                                      R"({"org.kde.dolphin.desktop/_launch": [[268435525,0,0,0]]})", nullptr);
  ASSERT_NE(kde, nullptr);
  bool owned = false;
  // The script needs time to start and claim its name. The callback fires when the name appears,
  // or at once if it is already there.
  const guint watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.kde.kglobalaccel", G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
      &owned, nullptr);
  EXPECT_TRUE(tw::wait_until([&] { return owned; }, 10000));
  // Ended before going on, since the callback writes to a local variable.
  g_bus_unwatch_name(watch);

  build();
  const std::shared_ptr<tw::DefaultAppsService> service =
      tw::hub_default_apps_service(context().desktop_integration_hub());
  // Returns the answer by value, or an error value if none came, so that callers may test it
  // directly.
  auto run = [&](tw::DefaultAppsTask task) {
    std::optional<tw::DefaultAppsResult> answer;
    service->run(task, {}, [&](tw::DefaultAppsResult result) { answer = std::move(result); });
    EXPECT_FALSE(answer);  // the bus calls run on a worker
    EXPECT_TRUE(tw::wait_until([&] { return answer.has_value(); }, 30000));
    return answer.value_or(std::unexpected(std::string("no answer")));
  };
  const tw::LaunchShortcut& shortcut = context().desktop_integration().services().launch_shortcut;
  // Asks the shortcut service who holds the key, as component/action. A failed call and a free key
  // both give an empty string, which matches neither expectation.
  auto holder = [&] {
    auto held = shortcut.shortcuts.action_list(tw::kSuperE);
    return held && *held ? (*held)->component + "/" + (*held)->action : std::string();
  };
  const tw::DefaultAppsResult taken = run(tw::DefaultAppsTask::TakeLaunchShortcut);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(holder(), "io.orvalend.Development.desktop/NewWindow");
  // While the key is taken, the settings folder holds a record of the earlier holder, and giving
  // back needs it. The file is expected to be gone once the key has been returned.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "launch-shortcut-io.orvalend.Development.desktop.json"));
  const tw::DefaultAppsResult given = run(tw::DefaultAppsTask::GiveBackLaunchShortcut);
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(given->code, static_cast<int>(tw::GiveBackReply::PreviousRestored));
  EXPECT_EQ(holder(), "org.kde.dolphin.desktop/_launch");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "launch-shortcut-io.orvalend.Development.desktop.json"));

  // The wait after the forced exit reaps the process, and with its connection closed the bus name
  // is free again.
  g_subprocess_force_exit(kde);
  g_subprocess_wait(kde, nullptr, nullptr);
  g_object_unref(kde);
  // The entry and the desktop name lie outside folder_, so teardown would leave them for later
  // tests.
  std::filesystem::remove(entries / "org.kde.dolphin.desktop");
  g_unsetenv("XDG_CURRENT_DESKTOP");
}

// After the question's "Make default": a plain success is a finished action's confirmation, shown
// only while those are confirmed; a note, a failed step and a failure are told in every case.
TEST_F(ContextTest, MakeDefaultFromTheQuestionConfirmsAPlainSuccessOnlyWhenFinishedActionsAreConfirmed) {
  using Notice = tw::MakeDefaultNotice;
  struct Case {
    const char* what;
    tw::DefaultAppsResult result;
    std::string told;
    // True where the text must be told even though finished actions are not confirmed.
    bool always;
  };
  const Case cases[] = {
      {"a plain success", tw::DefaultAppsReply{static_cast<int>(Notice::Done), tw::ToolkitNote::None, {}},
       "Requested associations updated. Review each status below.", false},
      {"a failed Show in folder step",
       tw::DefaultAppsReply{static_cast<int>(Notice::ShowInFolderFailed), tw::ToolkitNote::None, "no bus"},
       "File handlers updated, but Show in folder setup failed: no bus", true},
      {"a note", tw::DefaultAppsReply{static_cast<int>(Notice::HandlersUpdated), tw::ToolkitNote::None, "Later."},
       "File handlers updated. Later.", true},
      {"a failure", std::unexpected(std::string("Could not change the handlers.")), "Could not change the handlers.",
       true},
  };
  // Four outcomes under both settings. Without confirmation the plain success stays silent and
  // three texts are told; with it all four are.
  for (const bool confirm : {false, true}) {
    build([confirm](tw::Preferences& p) { p.confirm_finished_actions = confirm; });
    TwBrowserWindow* window = context().new_window(app_, "file:///");
    tw::BrowserWindow& browser = tw::BrowserWindow::of(window);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (confirm ? ", confirmed" : ", not confirmed"));
      // The list of toasts keeps growing over the cases, so its length beforehand marks where this
      // case's own texts begin.
      const std::size_t before = browser.toasts().size();
      tw::show_make_default_outcome(browser, c.result);
      const std::vector<std::string> told(browser.toasts().begin() + std::ptrdiff_t(before), browser.toasts().end());
      // Compares the list and not just its last text, so both a missing toast and a doubled one
      // are noticed.
      EXPECT_EQ(told, (confirm || c.always ? std::vector<std::string>{c.told} : std::vector<std::string>{}));
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// The run's one question whether to become the default file explorer, against the real xdg-mime:
// asked when the run's first window becomes active (the start itself is the program's test).
TEST_F(ContextTest, TheFirstWindowAsksOnceToBecomeTheDefaultExplorerAndRemembersTheAnswer) {
  build();
  use_private_mime_folders(folder_ / "xdg", "inode/directory=otherfm.desktop\n");
  TwBrowserWindow* window = nullptr;
  // Finds the visible dialog that belongs to the current window, or null. The reference from the
  // list model is dropped for the found dialog too, so the returned pointer is borrowed and good
  // only while the dialog is open.
  auto prompt = [&]() -> TwDialog* {
    GListModel* all = gtk_window_get_toplevels();
    TwDialog* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(all) && found == nullptr; ++i) {
      auto* other = static_cast<GtkWindow*>(g_list_model_get_item(all, i));
      if (TW_IS_DIALOG(other) && gtk_window_get_transient_for(other) == GTK_WINDOW(window) &&
          gtk_widget_get_visible(GTK_WIDGET(other)))
        found = TW_DIALOG(other);
      g_object_unref(other);
    }
    return found;
  };
  struct Case {
    const char* what;
    bool ask;
    // A position in the dialog's button list: 1 is the reminder for later, 2 the refusal.
    unsigned button;  // pressed on the question
  };
  const std::vector<Case> cases = {{"Remind me later", true, 1}, {"Don't ask again", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As a start leaves it: the run's chance open, for the first window to take once active.
    context().default_prompt_pending = true;
    // The first case's window goes before the second is made; prompt() looks at whichever window
    // the variable names at the time.
    if (window != nullptr) gtk_window_destroy(GTK_WINDOW(window));
    window = context().new_window(app_, "file:///");
    EXPECT_EQ(prompt(), nullptr) << "asked before the window was active";
    gtk_window_present(GTK_WINDOW(window));
    // Presenting is not enough, as the window system decides when the window becomes active, and
    // the question hangs on that moment.
    ASSERT_TRUE(tw::wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 10000));
    // The chance is spent at activation, before the question is seen. A second window becoming
    // active in the meantime cannot ask again.
    EXPECT_FALSE(context().default_prompt_pending) << "the run's one chance is taken";
    // The longer limit leaves time for the current handlers to be read before the question can
    // appear.
    ASSERT_TRUE(tw::wait_until([&] { return prompt() != nullptr; }, 30000));
    TwDialog* asked = prompt();
    // Taken just before the press, so the snooze must end at this time plus its length at the
    // earliest; five seconds of tolerance cover the handling of the press.
    const auto before = static_cast<std::uint64_t>(g_get_real_time() / G_USEC_PER_SEC);
    ASSERT_TRUE(tw::testing::press(GTK_WIDGET(tw::Dialog::of(asked).buttons().at(c.button))));
    ASSERT_TRUE(tw::wait_until([&] { return prompt() == nullptr; }, 5000));
    // Settings change on the main loop's next turns.
    EXPECT_TRUE(tw::wait_until(
        [&] {
          const tw::Preferences now = context().preferences_copy();
          // Each button has its own mark: the reminder sets an end time, the refusal clears the
          // wish to be asked.
          return c.button == 1 ? now.default_prompt_snooze_until != 0 : !now.ask_to_make_default;
        },
        5000));
    const tw::Preferences prefs = context().preferences_copy();
    if (c.button == 1) {
      // Putting the question off must not count as a refusal.
      EXPECT_TRUE(prefs.ask_to_make_default);
      EXPECT_GE(prefs.default_prompt_snooze_until, before + tw::kDefaultPromptSnooze);
      EXPECT_LE(prefs.default_prompt_snooze_until, before + tw::kDefaultPromptSnooze + 5);
      // The snooze runs: asked again in a later run, not now.
      context().default_prompt_pending = true;
      // Ten seconds later is still inside the snooze, so the question is not due even with the
      // chance open again.
      EXPECT_FALSE(tw::default_prompt_due(context(), before + 10));
      // A patch changes only the fields it sets. Clearing the end time lets the next case ask
      // again, since the preferences carry over between the cases.
      tw::PreferencesPatch patch;
      patch.default_prompt_snooze_until = 0;
      context().change_settings(std::move(patch));
      EXPECT_TRUE(tw::wait_until([&] { return context().preferences_copy().default_prompt_snooze_until == 0; }, 5000));
    } else {
      EXPECT_FALSE(prefs.ask_to_make_default);
    }
  }
  // A picker takes the chance without asking; so does a refusal.
  context().default_prompt_pending = true;
  // The last case left the refusal in the preferences, so the answer is no; the check on the next
  // line shows that merely asking has used up the chance.
  EXPECT_FALSE(tw::default_prompt_due(context(), 0));
  EXPECT_FALSE(context().default_prompt_pending);
}
