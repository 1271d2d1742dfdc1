// A built window: its parts in place, its sizes, its small rules, and session.json as written.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tw-app/app_context/session_restore.hpp"
#include "tw-app/properties/size_scan_strip.hpp"
#include "tw-app/properties/snapshot_banner.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/wiring/wire_parts.hpp"

namespace tw {
namespace {

using WindowBuild = WindowFixture;

int children(GtkWidget* widget) {
  int n = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) ++n;
  return n;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(WindowBuild, EveryPartIsInPlace) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  const BrowserWindowParts& parts = browser.parts();
  EXPECT_EQ(children(GTK_WIDGET(parts.start_pane_stack)), kStartColumnPanes);
  EXPECT_EQ(children(GTK_WIDGET(parts.end_pane_stack)), kEndColumnPanes);
  EXPECT_EQ(browser.panes().size(), std::size_t(kStartColumnPanes + kEndColumnPanes));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.end_pane_column)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.start_pane_caption)));
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(parts.toast)), GTK_WIDGET(parts.surface_overlay));
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(parts.tab_strip), "TwTabStrip");
  EXPECT_EQ(gtk_widget_get_ancestor(GTK_WIDGET(parts.tab_strip), GTK_TYPE_WINDOW_HANDLE), GTK_WIDGET(parts.tab_bar));
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(parts.new_tab_button)), "win.new-tab");
  EXPECT_EQ(children(GTK_WIDGET(parts.navigation_buttons)), 4);

  const BuiltParts& built = browser.built();
  // Size-scan strip right above the status bar; snapshot banner right after the command bar.
  EXPECT_EQ(gtk_widget_get_next_sibling(GTK_WIDGET(built.size_scan_strip)), GTK_WIDGET(parts.status_bar));
  EXPECT_EQ(gtk_widget_get_prev_sibling(GTK_WIDGET(built.snapshot_banner)), GTK_WIDGET(parts.command_bar));
  // Organizer bar over the network bar over the search strip.
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(parts.pane_area)), GTK_WIDGET(built.organizer_bar));
  EXPECT_EQ(gtk_widget_get_next_sibling(GTK_WIDGET(built.organizer_bar)), GTK_WIDGET(built.network_info_bar));
  EXPECT_EQ(gtk_widget_get_next_sibling(GTK_WIDGET(built.network_info_bar)), GTK_WIDGET(parts.search_strip));
  EXPECT_EQ(gtk_widget_get_prev_sibling(GTK_WIDGET(built.places_button)), GTK_WIDGET(parts.navigation_buttons));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(built.places_button)));
  ASSERT_NE(built.transfer_panel, nullptr);
  ASSERT_NE(built.quick_preview, nullptr);
  EXPECT_FALSE(built.quick_preview->shown());
  EXPECT_FALSE(is_blocked_by_dialog(browser));
  // The appearance button shows the scheme in use.
  EXPECT_STREQ(CommandBar::appearance_text(parts.command_bar), "Light");

  for (GType type : {tw_tab_strip_get_type(), tw_size_scan_strip_get_type(), tw_snapshot_banner_get_type()})
    EXPECT_NE(g_type_name(type), nullptr);
}

TEST_F(WindowBuild, OpensAtItsDefaultSizeAndNotSmallerThanItsMinimum) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow::of(window).present_restored();
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  int w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &w, &h);
  EXPECT_EQ(w, 1320);
  EXPECT_EQ(h, 810);
  gtk_widget_get_size_request(GTK_WIDGET(window), &w, &h);
  EXPECT_EQ(w, 670);
  EXPECT_EQ(h, 470);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  ASSERT_TRUE(wait_until([&] {
    const int width = gtk_widget_get_width(GTK_WIDGET(window));
    return width > 0 && width < 1320;
  }));
  // The smallest size is the surface's (it holds the frame's margins too).
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  EXPECT_GE(gdk_surface_get_width(surface), 670);
  EXPECT_GE(gdk_surface_get_height(surface), 470);
}

TEST(WindowRules, FirstSidebarWidth) {
  struct Case {
    std::optional<std::int64_t> saved;
    double factor;
    int width;
  } cases[] = {{100, 0, 140}, {900, 0, 560}, {-5, 0, 210}, {300, 1.5, 300}, {std::nullopt, 1.25, 263},
               {std::nullopt, 0.8, 210}, {std::nullopt, 0, 210}, {std::nullopt, 3.0, 560}};
  for (const Case& c : cases) EXPECT_EQ(first_sidebar_width(c.saved, c.factor), c.width) << c.factor;
}

TEST(WindowRules, CtrlWheelAddsUpSmallScrolls) {
  double acc = 0;
  EXPECT_EQ(zoom_steps(acc, -1, false), 1);  // one notch up: one step larger
  EXPECT_EQ(zoom_steps(acc, 1, false), -1);
  acc = 0;
  EXPECT_EQ(zoom_steps(acc, -30, true), 0);
  EXPECT_EQ(zoom_steps(acc, -30, true), 1);  // 60 pixels: one step, 10 kept
  EXPECT_NEAR(acc, 0.2, 1e-9);
  EXPECT_EQ(zoom_steps(acc, 1e12, false), std::numeric_limits<int>::min());
}

TEST(WindowRules, HistoryButtonsGoOnlyOnTheReleaseOfThePressedButton) {
  HistoryButtons buttons;
  buttons.press(8, false);
  EXPECT_EQ(buttons.release(9, false), HistoryButtons::Button::None);
  buttons.press(8, false);
  EXPECT_EQ(buttons.release(8, false), HistoryButtons::Button::Back);
  EXPECT_EQ(buttons.release(8, false), HistoryButtons::Button::None);
  buttons.press(9, true);  // a dialog was open at the press
  EXPECT_EQ(buttons.release(9, false), HistoryButtons::Button::None);
  buttons.press(9, false);
  EXPECT_EQ(buttons.release(9, false), HistoryButtons::Button::Forward);
}

TEST(SessionFile, OtherWindowsFollowTheFirst) {
  SessionSnapshot one{{R"({"activeTab":0})"}, 0};
  EXPECT_EQ(nlohmann::json::parse(session_json_text(one)), nlohmann::json::parse(R"({"activeTab":0})"));
  SessionSnapshot three{{R"({"activeTab":1,"tabs":[]})", R"({"a":2})", R"({"a":3})"}, 0};
  EXPECT_EQ(nlohmann::json::parse(session_json_text(three)),
            nlohmann::json::parse(R"({"activeTab":1,"tabs":[],"otherWindows":[{"a":2},{"a":3}]})"));
  SessionSnapshot empty_first{{"{}", R"({"a":2})"}, 0};
  EXPECT_EQ(nlohmann::json::parse(session_json_text(empty_first)),
            nlohmann::json::parse(R"({"otherWindows":[{"a":2}]})"));
}

TEST(SessionFile, PasswordsNeverReachTheFile) {
  EXPECT_EQ(address_without_password("sftp://ann:secret@host/home/ann"), "sftp://ann@host/home/ann");
  EXPECT_EQ(address_without_password("smb://ann:s%40cret@server/share"), "smb://ann@server/share");
  EXPECT_EQ(address_without_password("ftp://host/pub"), "ftp://host/pub");
  EXPECT_EQ(address_without_password("/home/ann"), "/home/ann");
  EXPECT_EQ(address_without_password("tw:home"), "tw:home");
}

TEST_F(WindowBuild, TheSessionFileIsPrivateAtomicAndWithoutPasswords) {
  AppContext& context = build([](Preferences& prefs) { prefs.restore_session = true; });
  TwBrowserWindow* window = context.new_window(app_, std::string("sftp://ann:secret@host/home"));
  BrowserWindow& browser = BrowserWindow::of(window);
  write_session_snapshot(browser, true);
  const auto path = std::filesystem::path(context.config_folder()) / "session.json";
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = read_file(path);
  // Navigation refuses an address with credentials, so none reaches the file.
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  // No temporary file stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    EXPECT_NE(entry.path().filename().string().rfind(".session.json.", 0), 0u) << entry.path();
  // What start-up reads back.
  auto windows = saved_windows(read_session_file(context.config_folder()));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].tabs.front().find("secret"), std::string::npos);
}

TEST_F(WindowBuild, AnOlderSnapshotNeverReplacesANewerOne) {
  build();
  const std::filesystem::path folder = folder_ / "order";
  SessionSnapshot older{{R"({"activeTab":0,"tabs":"old"})"}, next_session_generation()};
  SessionSnapshot newer{{R"({"activeTab":0,"tabs":"new"})"}, next_session_generation()};
  std::thread writer([&] { EXPECT_EQ(write_session_file(newer, folder), std::nullopt); });
  writer.join();
  EXPECT_EQ(write_session_file(older, folder), std::nullopt);  // silently dropped
  EXPECT_NE(read_file(folder / "session.json").find("new"), std::string::npos);
  // A folder that cannot be made: the failure names the path.
  const auto readonly = folder_ / "readonly";
  std::filesystem::create_directories(readonly);
  std::filesystem::permissions(readonly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  SessionSnapshot third{{"{}"}, next_session_generation()};
  auto failure = write_session_file(third, readonly / "settings");
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("readonly"), std::string::npos) << *failure;
  std::filesystem::permissions(readonly, std::filesystem::perms::owner_all);
}

TEST_F(WindowBuild, OnlyPresentedWindowsCountAndTwentyAtMost) {
  AppContext& context = build([](Preferences& prefs) { prefs.restore_session = true; });
  std::vector<TwBrowserWindow*> windows;
  for (int i = 0; i < 25; ++i) {
    TwBrowserWindow* window = context.new_window(app_, "/tmp/w" + std::to_string(i));
    BrowserWindow::of(window).present_restored();
    windows.push_back(window);
  }
  TwBrowserWindow* hidden = context.new_window(app_, std::string("/tmp/hidden"));
  EXPECT_FALSE(should_save_session(BrowserWindow::of(hidden)));
  write_session_snapshot(BrowserWindow::of(windows[3]), false);
  auto session = read_session_file(context.config_folder());
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ((*session)["tabs"][0]["panes"][0]["uri"], "file:///tmp/w3");
  EXPECT_EQ((*session)["otherWindows"].size(), 19u);
  EXPECT_EQ(session->dump().find("hidden"), std::string::npos);
}

TEST_F(WindowBuild, ClosingTheLastWindowWritesTheSession) {
  AppContext& context = build([](Preferences& prefs) { prefs.restore_session = true; });
  TwBrowserWindow* window = context.new_window(app_, std::string("/tmp/last"));
  BrowserWindow::of(window).present_restored();
  gtk_window_close(GTK_WINDOW(window));
  auto windows = saved_windows(read_session_file(context.config_folder()));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].tabs.front(), "file:///tmp/last");
}

TEST_F(WindowBuild, AClosedWindowStopsItsTimersAndLogsNothing) {
  AppContext& context = build([](Preferences& prefs) { prefs.restore_session = true; });
  TwBrowserWindow* window = context.new_window(app_, std::string("/tmp/quick"));
  gtk_window_destroy(GTK_WINDOW(window));
  // The three-second save never runs for a window that went (G_DEBUG=fatal-criticals).
  GMainContext* main = g_main_context_default();
  const gint64 until = g_get_monotonic_time() + 3500 * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(main, FALSE);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(context.config_folder()) / "session.json"));
}

}  // namespace
}  // namespace tw
