// Show requests from other programs, carried out on a real application with real windows.
#include <gtest/gtest.h>

#include <fstream>

#include "tw-app/window/navigation/show_requests.hpp"
#include "tw-core/integration/file_manager_bus.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/tests/settings_store/window_fixture.hpp"
#include "tw-app/tests/support/have_xdotool.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-core/location/normalise/normalise.hpp"

using namespace tw;
using tw::testing::spin_a_little;
using tw::testing::spin_until;
using tw::testing::WindowFixture;

namespace {

// Choices a test makes before its application is built. They take effect through the two settings
// hooks of the fixture, so changing them later has no effect until start runs again.
struct RequestSettings {
  bool new_window = false;
  bool split = false;
  std::optional<std::string> notice = std::nullopt;
  bool own_start_folder = false;  // the start location is the test's folder "start"
  bool damaged_file = false;      // settings.json is there and cannot be read
};

class ShowRequestsTest : public WindowFixture {
 protected:
  // Still holds the defaults when the test framework runs SetUp for the first time; start replaces
  // it and sets up anew.
  RequestSettings given;

  void prepare_settings(const std::filesystem::path& dir) override {
    // The JSON breaks off inside an object, so parsing it must fail. The temporary stream closes
    // at the end of the statement, which puts the text on disk before the settings are read.
    if (given.damaged_file) std::ofstream(dir / "settings.json") << "{\"preferences\": {";
  }
  void adjust_settings(Settings& settings) override {
    settings.data.preferences.external_folders_in_new_window = given.new_window;
    settings.data.preferences.begin_in_split_view = given.split;
    // Puts the unreadable state in directly with a chosen text, whereas damaged_file lets the real
    // reading of a broken file produce it.
    if (given.notice) settings.file_state = FileState::unreadable(*given.notice);
    if (given.own_start_folder) {
      // The folder has to exist with a file in it, because tests recognise a finished listing by
      // finding that file among the rows.
      make_folder("start", "waiting.txt");
      settings.data.preferences.startup_folder = uri_of(dir_ / "start");
      // Its own view, which a listing of it must choose.
      FolderView tiles{.uri = uri_of(dir_ / "start")};
      tiles.properties.mode = "tiles";
      settings.data.preferences.folder_views = {tiles};
    }
  }
  static std::string uri_of(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
  }
  // A folder of the test's with one file in it; the file's address.
  std::string make_folder(const std::string& name, const std::string& file) {
    // A folder that already exists is no error, so further files can be put in the same one. The
    // folder's own address comes from uri_of on its path.
    std::filesystem::create_directories(dir_ / name);
    std::ofstream(dir_ / name / file) << "text\n";
    return uri_of(dir_ / name / file);
  }
  // Whether a pane of the window lists the folder, with the file in its rows.
  static bool lists(BrowserWindow& window, const std::string& folder, const std::string& file) {
    // Only a settled pane counts, so false can also mean "not yet"; callers therefore poll this
    // through spin_until. Rows are matched by their full address, not by their name.
    for (TwFolderPane* widget : PanePool::of(window).panes()) {
      FolderPane& pane = FolderPane::of(widget);
      if (pane.listed_address() != folder || pane.loading() == nullptr || pane.loading()->state() != LoadState::Settled)
        continue;
      for (guint i = 0; i < pane.item_count(); ++i)
        if (auto entry = pane.entry_at(i); entry && entry->uri == file) return true;
    }
    return false;
  }
  // Unlike lists, this ignores the loading state and the rows, so it also notices a pane whose
  // listing of the folder has not finished.
  static bool any_pane_shows(BrowserWindow& window, const std::string& folder) {
    return std::ranges::any_of(PanePool::of(window).panes(),
                               [&](TwFolderPane* pane) { return FolderPane::of(pane).listed_address() == folder; });
  }
  // The framework has already run SetUp with the default choices, so that application is torn down
  // first and a new one is built with the given settings. The framework's own TearDown later
  // balances the second SetUp. Window pointers from before the call belong to the old application
  // and must not be used after it.
  void start(RequestSettings settings) {
    given = std::move(settings);
    WindowFixture::TearDown();
    WindowFixture::SetUp();
  }
  // Goes straight to the request handler, without the bus. False is the ordinary result, even for
  // a request that opens nothing; open_show_request returns true when the application or its
  // context is gone.
  bool send(ShowRequest request, std::string startup_id = {}) {
    auto handler = make_show_request_handler(app_.get(), context_.get());
    return handler(std::move(request), std::move(startup_id));
  }
  // The request as another program makes it: a call of the desktop's FileManager1 service, which
  // this process serves on the test's session bus. The call's error, or "" when it succeeded.
  std::string call_over_the_bus(const ShowRequest& request) {
    // The service gets a private connection, separate from the shared session connection the
    // caller uses below, so the request really travels through the bus. A connection opened by
    // address needs both flags: one to authenticate as a client, the other to register with the
    // message bus.
    Ref<GDBusConnection> service_bus = adopt(g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (!service_bus) return "no session bus";
    auto handler = std::make_shared<FileManagerHandler>([this](FileManagerRequest r) {
      // The kind is carried over by its number, so the two enumerations must list their kinds in
      // the same order.
      return send({std::move(r.locations), static_cast<ShowRequestKind>(r.kind)}, std::move(r.startup_id));
    });
    FileManagerBus service(service_bus, handler, [] {});
    if (auto started = service.start(); !started) return started.error();
    // The bus grants the name asynchronously. A call made before that would have no owner to
    // reach, so the main loop turns until the name is held.
    if (!spin_until([&] { return service.owned(); })) return "the service name was not given";
    Ref<GDBusConnection> caller = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& item : request.items) g_variant_builder_add(&list, "s", item.c_str());
    struct Reply {
      bool done = false;
      std::string error;
    } reply;
    // The call is asynchronous because caller and service share this process and its main loop: a
    // blocking call would stop the loop that has to answer it. Only ShowItems and ShowFolders can
    // be sent this way, as any other kind goes out as ShowFolders. The empty second argument is
    // the startup id.
    g_dbus_connection_call(
        caller.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        request.kind == ShowRequestKind::ShowItems ? "ShowItems" : "ShowFolders",
        g_variant_new("(@ass)", g_variant_builder_end(&list), ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* r = static_cast<Reply*>(data);
          GError* error = nullptr;
          // Finishing the call returns either a reply, which has to be released, or null with the
          // error set, whose text becomes the helper's result.
          if (GVariant* out = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) g_variant_unref(out);
          if (error != nullptr) r->error = error->message;
          g_clear_error(&error);
          r->done = true;
        },
        &reply);
    // Turning the main loop lets the service handle the request and then delivers the reply to the
    // callback.
    if (!spin_until([&] { return reply.done; })) return "no reply";
    return reply.error;
  }
  std::vector<TwBrowserWindow*> windows() const {
    std::vector<TwBrowserWindow*> out;
    // The list belongs to the application and is not freed here. GTK orders it by most recent
    // focus, so front() names a particular window only when there is just one. Windows of other
    // kinds are left out.
    for (GList* l = gtk_application_get_windows(app_.get()); l != nullptr; l = l->next)
      if (TwBrowserWindow* w = BrowserWindow::from(GTK_WINDOW(l->data))) out.push_back(w);
    return out;
  }
};

TEST_F(ShowRequestsTest, WithoutNewWindowsTheActiveWindowTakesEveryRequest) {
  ASSERT_TRUE(windows().empty());
  // No window yet: one is built and presented first.
  EXPECT_FALSE(send({{"file:///srv/a", "file:///srv/b"}, ShowRequestKind::ShowFolders}));
  ASSERT_EQ(windows().size(), 1u);
  TwBrowserWindow* window = windows().front();
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  const auto& tabs = BrowserWindow::of(window).tab_locations();
  // Tabs are checked from the end, because a start location's tab may stand before those the
  // request opened.
  ASSERT_GE(tabs.size(), 2u);
  EXPECT_EQ(tabs[tabs.size() - 2], "file:///srv/a");
  EXPECT_EQ(tabs.back(), "file:///srv/b");

  // The next request goes to the same window.
  EXPECT_FALSE(send({{"file:///srv/c"}, ShowRequestKind::ShowFolders}));
  ASSERT_EQ(windows().size(), 1u);
  EXPECT_EQ(BrowserWindow::of(window).tab_locations().back(), "file:///srv/c");
}

// Covers both sides of the choice between a new window and the active one, with the same
// preference switched on throughout.
TEST_F(ShowRequestsTest, WithNewWindowsEachRequestBuildsOneUnlessAnUpdateIsPending) {
  start({.new_window = true});
  EXPECT_FALSE(send({{"file:///srv/a"}, ShowRequestKind::ShowFolders}));
  EXPECT_FALSE(send({{"file:///srv/b"}, ShowRequestKind::ShowFolders}));
  ASSERT_EQ(windows().size(), 2u);
  for (TwBrowserWindow* w : windows()) {
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(w)));
    // A window built for a request under this preference holds the request's tab alone, with no
    // start location's tab beside it.
    EXPECT_EQ(BrowserWindow::of(w).tab_locations().size(), 1u);
  }

  // While the update service has a message, the active window is reused.
  Updates::of(AppContext::of(context_.get()).updates()).put_service_state(ServiceState::RestartRequired);
  // The active window is noted before the request, so that the last check can show the tab went to
  // this one of the two.
  TwBrowserWindow* active = active_browser_window(app_.get());
  ASSERT_NE(active, nullptr);
  EXPECT_FALSE(send({{"file:///srv/c"}, ShowRequestKind::ShowFolders}));
  EXPECT_EQ(windows().size(), 2u);
  EXPECT_EQ(BrowserWindow::of(active).tab_locations().back(), "file:///srv/c");
}

TEST_F(ShowRequestsTest, StartupIdGoesToThePropertiesWindowOrToTheWindow) {
  // "kept" is the id held back for the properties window and "given" is the id handed to the
  // browser window. At most one of them is set: "id-1" with ShowItemProperties is kept, "id-3"
  // with ShowFolders is given, and an empty id is neither.
  struct Case {
    bool new_window;
    ShowRequestKind kind;
    const char* id;
    std::optional<std::string> kept;
    std::optional<std::string> given;
  } cases[] = {
      {false, ShowRequestKind::ShowItemProperties, "id-1", "id-1", std::nullopt},
      {true, ShowRequestKind::ShowItemProperties, "id-2", "id-2", std::nullopt},
      {false, ShowRequestKind::ShowFolders, "id-3", std::nullopt, "id-3"},
      {true, ShowRequestKind::ShowItems, "id-4", std::nullopt, "id-4"},
      {false, ShowRequestKind::ShowItemProperties, "", std::nullopt, std::nullopt},
      {true, ShowRequestKind::ShowFolders, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case starts without windows, so exactly one exists afterwards whether or not the
    // preference asks for new ones.
    start({.new_window = c.new_window});
    EXPECT_FALSE(send({{"file:///srv/docs/report.txt"}, c.kind}, c.id));
    ASSERT_EQ(windows().size(), 1u);
    TwBrowserWindow* window = windows().front();
    EXPECT_EQ(kept_startup_id(window), c.kept);
    EXPECT_EQ(given_startup_id(window), c.given);
  }
}

TEST_F(ShowRequestsTest, ItemsOpenTheirFoldersAndPropertiesAreScheduledForTheFirstItem) {
  for (bool new_window : {false, true}) {
    SCOPED_TRACE(new_window);
    start({.new_window = new_window});
    EXPECT_FALSE(send({{"file:///srv/docs/a.txt", "file:///srv/docs/b.txt", "file:///srv/x/c"},
                       ShowRequestKind::ShowItems}));
    ASSERT_EQ(windows().size(), 1u);
    TwBrowserWindow* window = windows().front();
    const auto& tabs = BrowserWindow::of(window).tab_locations();
    ASSERT_GE(tabs.size(), 2u);
    // Three items make two tabs: a.txt and b.txt share "docs", which opens once at the place of
    // its first item, and c adds "x".
    EXPECT_EQ(tabs[tabs.size() - 2], "file:///srv/docs");
    EXPECT_EQ(tabs.back(), "file:///srv/x");
    spin_a_little();
    // The loop is given some turns first, so that properties scheduled by mistake would have had
    // time to appear.
    EXPECT_FALSE(scheduled_item_properties(window));

    EXPECT_FALSE(send({{"file:///srv/docs/b.txt", "file:///srv/docs/a.txt"},
                       ShowRequestKind::ShowItemProperties}));
    // With the preference on, the second request builds its own window, which is then the active
    // one; otherwise the window from the first request is used again.
    TwBrowserWindow* target = new_window ? active_browser_window(app_.get()) : window;
    // Scheduled on the main context, not run inside the request.
    EXPECT_FALSE(scheduled_item_properties(target));
    // A loaded machine may take longer than a few turns to run it.
    for (int turn = 0; turn < 500 && !scheduled_item_properties(target); ++turn) spin_a_little();
    // "First" means first in the request, not by name: b.txt was sent before a.txt.
    EXPECT_EQ(scheduled_item_properties(target), "file:///srv/docs/b.txt");
    EXPECT_EQ(BrowserWindow::of(target).tab_locations().back(), "file:///srv/docs");
  }
}

// Without items there is no folder to open and nothing to describe, so not even a window is built,
// whichever way the preference stands.
TEST_F(ShowRequestsTest, AnEmptyPropertiesRequestDoesNothing) {
  for (bool new_window : {false, true}) {
    start({.new_window = new_window});
    EXPECT_FALSE(send({{}, ShowRequestKind::ShowItemProperties}));
    spin_a_little();
    EXPECT_TRUE(windows().empty());
  }
}

TEST_F(ShowRequestsTest, NewWindowShowsTheSettingsFileNoticeAndOpensItsSplitView) {
  start({.new_window = true, .split = true, .notice = "Settings could not be fully read."});
  EXPECT_FALSE(send({{"file:///srv/a"}, ShowRequestKind::ShowFolders}));
  ASSERT_EQ(windows().size(), 1u);
  BrowserWindow& window = BrowserWindow::of(windows().front());
  // The whole list is compared, so a notice shown twice would fail as well.
  EXPECT_EQ(window.toasts(), (std::vector<std::string>{"Settings could not be fully read."}));
  // The window opens split: its second pane shows the same folder.
  const TabState* tab = window.tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  // other_side is empty in a tab that is not split, so it must be checked before its history is
  // read.
  ASSERT_TRUE(tab->other_side) << "the window did not open in split view";
  EXPECT_EQ(tab->history.current().address, "file:///srv/a");
  EXPECT_EQ(tab->other_side->history.current().address, "file:///srv/a");

  // Neither without the notice and the preference.
  start({.new_window = true});
  EXPECT_FALSE(send({{"file:///srv/a"}, ShowRequestKind::ShowFolders}));
  ASSERT_EQ(windows().size(), 1u);
  EXPECT_TRUE(BrowserWindow::of(windows().front()).toasts().empty());
  ASSERT_NE(BrowserWindow::of(windows().front()).tabs().active_tab(), nullptr);
  EXPECT_FALSE(BrowserWindow::of(windows().front()).tabs().active_tab()->other_side);
}

// A window made for another program's request tells the settings file's notice once the
// request has opened its tabs, so the request's own listing does not take it away unseen.
TEST_F(ShowRequestsTest, AWindowMadeForARequestKeepsTheSettingsNoticeOnShow) {
  for (const char* what : {"an item elsewhere", "an item of the start folder", "a folder"}) {
    SCOPED_TRACE(what);
    // The notice comes from a real damaged file here, and the start folder is still set because
    // adjust_settings changes the settings held in memory.
    start({.own_start_folder = true, .damaged_file = true});
    const std::string item = make_folder("shown", "a.txt");
    const std::string shown_folder = uri_of(dir_ / "shown");
    const std::string waiting = uri_of(dir_ / "start" / "waiting.txt");
    // A string_view makes the comparisons below compare text; two plain char pointers would
    // compare addresses.
    const std::string_view kind = what;
    // This first form serves "an item elsewhere"; the other two cases replace its items or the
    // whole request.
    ShowRequest request{{item}, ShowRequestKind::ShowItems};
    if (kind == "an item of the start folder") request.items = {waiting};
    if (kind == "a folder") request = {{shown_folder}, ShowRequestKind::ShowFolders};
    EXPECT_EQ(call_over_the_bus(request), "");
    ASSERT_EQ(windows().size(), 1u);
    BrowserWindow& browser = BrowserWindow::of(windows().front());
    // The notice is examined only after the requested folder has been listed, since that listing
    // is what could take it away. An earlier look could pass too soon.
    ASSERT_TRUE(spin_until([&] {
      return kind == "an item of the start folder" ? lists(browser, uri_of(dir_ / "start"), waiting)
                                                   : lists(browser, shown_folder, item);
    }));
    TwToast* toast = browser.parts().toast;
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(toast))) << "the notice was taken away";
    // What the damaged file's read said.
    EXPECT_TRUE(std::string(gtk_label_get_text(Toast::of(toast).label())).starts_with("Could not fully read settings"))
        << gtk_label_get_text(Toast::of(toast).label());
  }
}

// Any new window opens split when the preference asks, its second pane on the same place.
TEST_F(ShowRequestsTest, ANewWindowOpensInSplitViewWhenAsked) {
  // Calls the context's new_window directly with an address, so the split view is checked here
  // without any show request.
  start({.split = true});
  TwBrowserWindow* made = AppContext::of(context_.get()).new_window(app_.get(), std::string("file:///srv/b"));
  ASSERT_NE(made, nullptr);
  const TabState* tab = BrowserWindow::of(made).tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(tab->other_side) << "the new window did not open in split view";
  EXPECT_EQ(tab->other_side->history.current().address, "file:///srv/b");
}

// An empty weak reference stands in for an object that is gone. Each is left out in turn, because
// either one alone must be enough to drop the request, which true reports.
TEST_F(ShowRequestsTest, RequestIsDroppedWhenTheApplicationOrContextIsGone) {
  ShowRequest request{{"file:///srv/a"}, ShowRequestKind::ShowFolders};
  EXPECT_TRUE(open_show_request(WeakObject<GtkApplication>(), WeakObject<TwAppContext>(context_.get()),
                                request, "id"));
  EXPECT_TRUE(open_show_request(WeakObject<GtkApplication>(app_.get()), WeakObject<TwAppContext>(),
                                request, "id"));
  EXPECT_TRUE(windows().empty());
}

TEST_F(ShowRequestsTest, AddressesFromOutsideAreNormalisedAndRefusalsTold) {
  // The expected message is taken from the normaliser itself, so the test stays right if the
  // wording changes.
  auto refused = normalise_location("smb://");
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(send({{"file:///srv/a", "smb://", "file:///srv/b"}, ShowRequestKind::ShowFolders}));
  ASSERT_EQ(windows().size(), 1u);
  BrowserWindow& window = BrowserWindow::of(windows().front());
  const auto& tabs = window.tab_locations();
  // A refused address costs only its own tab: "a" and "b" on either side of it still open, in
  // their order.
  EXPECT_EQ(std::ranges::count(tabs, "smb://"), 0);
  EXPECT_EQ(tabs.back(), "file:///srv/b");
  EXPECT_EQ(tabs[tabs.size() - 2], "file:///srv/a");
  EXPECT_EQ(window.toasts().back(), refused.error());
}

}  // namespace

// With no window open, a request that opens a tab of its own is listed first: the start
// location's tab behind it waits, unlisted, until the person chooses it.
TEST_F(ShowRequestsTest, ANewWindowListsTheShownFolderFirstAndTheStartLocationWhenChosen) {
  // The tab is chosen further down with a simulated press that depends on this tool, so without it
  // the test is skipped, not failed.
  if (!tw::testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (ShowRequestKind kind : {ShowRequestKind::ShowItems, ShowRequestKind::ShowFolders}) {
    SCOPED_TRACE(kind == ShowRequestKind::ShowItems ? "ShowItems" : "ShowFolders");
    start({.own_start_folder = true});
    const std::string start_folder = uri_of(dir_ / "start");
    const std::string item = make_folder("shown", "a.txt");
    const std::string shown_folder = uri_of(dir_ / "shown");
    // An item is sent as the file's address and a folder as its own, yet both must end with the
    // same folder listed.
    EXPECT_FALSE(send({{kind == ShowRequestKind::ShowItems ? item : shown_folder}, kind}));
    ASSERT_EQ(windows().size(), 1u);
    TwBrowserWindow* window = windows().front();
    BrowserWindow& browser = BrowserWindow::of(window);
    // The full list is compared: the start location's tab comes first and the request's tab
    // second, although the second is the one in front.
    EXPECT_EQ(browser.tab_locations(), (std::vector<std::string>{start_folder, shown_folder}));
    ASSERT_TRUE(spin_until([&] { return lists(browser, shown_folder, item); })) << "the shown folder was not listed";
    if (kind == ShowRequestKind::ShowItems) {
      // Only ShowItems names a file to select. The selection is awaited separately, as it may
      // follow the listing.
      EXPECT_TRUE(spin_until([&] { return FolderPane::of(active_pane(browser)).selected_uris() ==
                                          std::vector<std::string>{item}; }))
          << "the item was not selected";
    }
    // Checked after the shown folder has settled, so a start location listed before it or along
    // with it would be found.
    EXPECT_FALSE(any_pane_shows(browser, start_folder)) << "the start location was listed behind the request's tab";

    // A press needs a window that is on screen, and mapping happens in the main loop some time
    // after the window is presented.
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    const TabId start_tab = browser.tabs().tabs().front()->id;
    GtkWidget* tab = TabStrip::tab_widget(browser.parts().tab_strip, start_tab);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tw::testing::press(tab));
    // The tab becomes active first and its listing follows, so the two are awaited in turn, and a
    // failure tells which step did not happen.
    ASSERT_TRUE(spin_until([&] { return browser.tabs().active() == start_tab; }));
    EXPECT_TRUE(spin_until([&] { return lists(browser, start_folder, uri_of(dir_ / "start" / "waiting.txt")); }))
        << "the start location was not listed when chosen";
    // The tiles view was stored for this folder in adjust_settings. Finding it here shows that a
    // listing put off until the tab was chosen still applies the folder's own view.
    const auto mode = FolderPane::of(active_pane(browser)).grid_mode();
    EXPECT_TRUE(mode && mode->kind == GridMode::Kind::Tiles) << "the start folder's own view was not chosen";
    // The request's tab kept its rows.
    EXPECT_TRUE(lists(browser, shown_folder, item));
  }
}

// Where the request opens no tab in front, the start location is listed at once, in its own view.
TEST_F(ShowRequestsTest, ANewWindowListsItsStartLocationWhereTheRequestLeavesItInFront) {
  // Three ways for a request to leave the start tab in front: its folder is already open there,
  // its only address is refused, or a question has to be answered before any folder opens.
  enum class Asked { ItemInStart, Refused, ManyFolders };
  const struct Case {
    const char* what;
    Asked asked;
  } cases[] = {{"an item of the start folder", Asked::ItemInStart},
               {"only a refused address", Asked::Refused},
               {"folders enough to ask about first", Asked::ManyFolders}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start({.own_start_folder = true});
    const std::string start_folder = uri_of(dir_ / "start");
    const std::string waiting = uri_of(dir_ / "start" / "waiting.txt");
    ShowRequest request{{waiting}, ShowRequestKind::ShowItems};
    if (c.asked == Asked::Refused) request.items = {"smb://"};
    if (c.asked == Asked::ManyFolders) {
      request = {{}, ShowRequestKind::ShowFolders};
      // The request holds exactly kOpenSeveralQuestion folders, the smallest number these checks
      // expect to raise the question. Nobody answers it, so none of them opens.
      for (std::size_t i = 0; i < kOpenSeveralQuestion; ++i) request.items.push_back("file:///srv/f" + std::to_string(i));
    }
    EXPECT_FALSE(send(std::move(request)));
    ASSERT_EQ(windows().size(), 1u);
    BrowserWindow& browser = BrowserWindow::of(windows().front());
    // One tab only: the item's folder is the start folder, so the existing tab serves it and no
    // second one is added.
    EXPECT_EQ(browser.tab_locations(), std::vector<std::string>{start_folder});
    EXPECT_TRUE(spin_until([&] { return lists(browser, start_folder, waiting); }));
    const auto mode = FolderPane::of(active_pane(browser)).grid_mode();
    EXPECT_TRUE(mode && mode->kind == GridMode::Kind::Tiles) << "the start folder's own view was not chosen";
    // The item case must also select its file in the tab that was already there, and the refused
    // case must tell why nothing opened.
    if (c.asked == Asked::ItemInStart) {
      EXPECT_TRUE(spin_until([&] { return FolderPane::of(active_pane(browser)).selected_uris() ==
                                          std::vector<std::string>{waiting}; }));
    } else if (c.asked == Asked::Refused) {
      ASSERT_FALSE(browser.toasts().empty());
      EXPECT_EQ(browser.toasts().back(), normalise_location("smb://").error());
    }
  }
}
