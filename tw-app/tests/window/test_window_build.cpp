// A built window: its parts in place, its sizes, its small rules, and session.json as written.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tw-app/window/session/session_restore.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/properties/size_scan_strip.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/properties/snapshot_banner.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/input/star_prompt_watch.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/queries.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/app_context/phones.hpp"
#include "tw-app/window/share/send_to_phone.hpp"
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
  // The start column holds its first pane; the pool builds the others as tabs take their slots,
  // the end column's first at the first split.
  EXPECT_EQ(children(GTK_WIDGET(parts.start_pane_stack)), 1);
  EXPECT_EQ(children(GTK_WIDGET(parts.end_pane_stack)), 0);
  EXPECT_EQ(browser.panes().size(), std::size_t(1));
  EXPECT_EQ(PanePool::of(browser).slots().size(PaneSide::Start), std::size_t(kStartColumnPanes));
  EXPECT_EQ(PanePool::of(browser).slots().size(PaneSide::End), std::size_t(kEndColumnPanes));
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
  // The quick preview card waits for its first use, then lies right above the dialog layer
  // as if built with the window, under overlays that came in between.
  EXPECT_EQ(built.quick_preview, nullptr);
  GtkWidget* overlay = gtk_window_get_child(GTK_WINDOW(window));
  GtkWidget* later = gtk_label_new("later");
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), later);
  QuickPreview& preview = QuickPreview::for_window(browser);
  EXPECT_EQ(&QuickPreview::for_window(browser), &preview);
  EXPECT_FALSE(preview.shown());
  EXPECT_EQ(gtk_widget_get_prev_sibling(GTK_WIDGET(preview.layer)),
            GTK_WIDGET(DialogLayer::of_window(GTK_WINDOW(window))));
  EXPECT_EQ(gtk_widget_get_next_sibling(GTK_WIDGET(preview.layer)), later);
  EXPECT_EQ(quick_preview_layer(window), GTK_WIDGET(preview.layer));
  gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), later);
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

TEST(WindowRules, CtrlTrackingForItemCheckBoxes) {
  CtrlTracker ctrl;
  ctrl.key_pressed(GDK_KEY_Control_L, GdkModifierType(0));
  ctrl.key_pressed(GDK_KEY_Control_R, GDK_CONTROL_MASK);
  EXPECT_TRUE(ctrl.left && ctrl.right);
  ctrl.key_pressed(GDK_KEY_a, GDK_CONTROL_MASK);  // Ctrl+A keeps Ctrl held
  EXPECT_TRUE(ctrl.held());
  ctrl.key_released(GDK_KEY_Control_L);
  EXPECT_TRUE(ctrl.held());
  ctrl.key_pressed(GDK_KEY_a, GdkModifierType(0));  // a release went elsewhere
  EXPECT_FALSE(ctrl.held());
  ctrl.motion(GDK_CONTROL_MASK);
  EXPECT_TRUE(ctrl.left && !ctrl.right);
  ctrl.motion(GdkModifierType(0));
  EXPECT_FALSE(ctrl.held());
  ctrl.right = true;
  ctrl.activation(false, true);
  EXPECT_FALSE(ctrl.held());
  ctrl.activation(true, true);
  EXPECT_TRUE(ctrl.left && !ctrl.right);
}

TEST_F(WindowBuild, CheckBoxesWaitForCtrlByPreference) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  GtkWidget* widget = GTK_WIDGET(window);
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "item-checks-wait"));
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "checks-on-ctrl"));
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "ctrl-held"));
  set_checks_on_ctrl(BrowserWindow::of(window), false);
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "checks-on-ctrl"));
  EXPECT_EQ(input_generation(BrowserWindow::of(window)), 0u);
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
  EXPECT_EQ(windows[0].tabs.front().panes.at(0).uri.find("secret"), std::string::npos);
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

// The main thread hands the folder flush to the flusher thread; the 3-second check's worker
// flushes the folder itself. Either way the newest snapshot is in place when the call returns,
// an older one changes nothing, and no temporary file stays behind.
TEST_F(WindowBuild, EveryFolderFlushRoadLeavesTheNewestSessionInPlace) {
  build();
  struct Road {
    const char* name;
    FolderFlush flush;
    bool hands_off;
  };
  for (const Road& road : {Road{"flusher", FolderFlush::Background, true}, Road{"this thread", FolderFlush::Now, false}}) {
    SCOPED_TRACE(road.name);
    const std::filesystem::path folder = folder_ / (std::string("road-") + road.name);
    wait_for_folder_flushes();
    const std::uint64_t before = background_folder_flushes();
    SessionSnapshot older{{R"({"activeTab":0,"tabs":"older"})"}, next_session_generation()};
    for (const char* text : {"first", "second"}) {
      SessionSnapshot snapshot{{std::string(R"({"activeTab":0,"tabs":")") + text + "\"}"}, next_session_generation()};
      ASSERT_EQ(write_session_file(snapshot, folder, road.flush), std::nullopt);
      EXPECT_NE(read_file(folder / "session.json").find(text), std::string::npos);
    }
    EXPECT_EQ(write_session_file(older, folder, road.flush), std::nullopt);
    EXPECT_EQ(read_file(folder / "session.json").find("older"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename(), "session.json");
    wait_for_folder_flushes();
    if (road.hands_off)
      EXPECT_GE(background_folder_flushes(), before + 1);
    else
      EXPECT_EQ(background_folder_flushes(), before);
  }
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
  // A window among the twenty that shows only Settings has nothing to save: the next window
  // takes its place, so twenty are still saved.
  ASSERT_EQ(record_navigation(BrowserWindow::of(windows[10]), "tw:settings", {}), std::nullopt);
  write_session_snapshot(BrowserWindow::of(windows[3]), false);
  session = read_session_file(context.config_folder());
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ((*session)["otherWindows"].size(), 19u);
  EXPECT_EQ(session->dump().find("/tmp/w10\""), std::string::npos);
  EXPECT_NE(session->dump().find("/tmp/w20\""), std::string::npos) << "the twenty-first window takes the place";
}

TEST_F(WindowBuild, ClosingTheLastWindowWritesTheSession) {
  AppContext& context = build([](Preferences& prefs) { prefs.restore_session = true; });
  TwBrowserWindow* window = context.new_window(app_, std::string("/tmp/last"));
  BrowserWindow::of(window).present_restored();
  gtk_window_close(GTK_WINDOW(window));
  auto windows = saved_windows(read_session_file(context.config_folder()));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].tabs.front().panes.at(0).uri, "file:///tmp/last");
}

TEST_F(WindowBuild, ClosingWaitsForAnUpdateAndForAPickersWrites) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  browser.present_restored();  // only a realized window takes close requests
  Updates::of(context.updates()).put_service_state(ServiceState::Running);
  gtk_window_close(GTK_WINDOW(window));
  EXPECT_EQ(gtk_window_get_application(GTK_WINDOW(window)), app_);  // still open
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()),
               "Wait for the application update to finish before closing.");
  Updates::of(context.updates()).put_service_state(ServiceState::Idle);

  browser.enter_picker_mode("Save File", "/tmp", "Untitled.txt");
  // A real copy of the picker's window waits on its question.
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "held"));
  gtk_window_close(GTK_WINDOW(window));
  EXPECT_EQ(gtk_window_get_application(GTK_WINDOW(window)), app_);
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()),
               "Wait until the files are written, or cancel that, before closing this dialog.");
  ASSERT_TRUE(testing::release_held_copy(browser));
  Ref<TwBrowserWindow> hold = Ref<TwBrowserWindow>::share(window);
  gtk_window_close(GTK_WINDOW(window));
  EXPECT_EQ(gtk_window_get_application(GTK_WINDOW(window)), nullptr);  // closed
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

// Focus handlers can run on a window someone still holds after its teardown: it has no panes.
TEST_F(WindowBuild, AWindowHeldPastItsTeardownHasNoPanes) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::string("/tmp"));
  Ref<TwBrowserWindow> hold = Ref<TwBrowserWindow>::share(window);
  ASSERT_FALSE(BrowserWindow::of(window).panes().empty());
  gtk_window_destroy(GTK_WINDOW(window));
  g_object_run_dispose(G_OBJECT(window));
  EXPECT_TRUE(BrowserWindow::of(window).panes().empty());
}

TEST(WindowRules, SearchKeysThatGoToTheItems) {
  struct Case {
    guint key;
    GdkModifierType state;
    bool preedit;
    bool goes;
  } cases[] = {{GDK_KEY_Down, GdkModifierType(0), false, true},
               {GDK_KEY_KP_Page_Up, GdkModifierType(0), false, true},
               {GDK_KEY_Down, GDK_SHIFT_MASK, false, false},
               {GDK_KEY_Up, GDK_CONTROL_MASK, false, false},
               {GDK_KEY_Down, GdkModifierType(0), true, false},
               {GDK_KEY_Left, GdkModifierType(0), false, false},
               {GDK_KEY_Down, GDK_LOCK_MASK, false, true}};
  for (const Case& c : cases) EXPECT_EQ(search_key_goes_to_items(c.key, c.state, c.preedit), c.goes) << c.key;
}

TEST_F(WindowBuild, TheWindowFollowsItsSearchAndAddressParts) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  const BrowserWindowParts& parts = browser.parts();
  GtkEditable* search = GTK_EDITABLE(SearchBox::entry(parts.search_box));
  gtk_editable_set_text(search, "report");
  g_signal_emit_by_name(SearchBox::entry(parts.search_box), "stop-search");
  EXPECT_STREQ(gtk_editable_get_text(search), "");  // Escape with text empties the box
  gtk_editable_set_text(search, "draft");
  g_signal_emit_by_name(parts.search_strip, "clear-requested");
  EXPECT_STREQ(gtk_editable_get_text(search), "");
  // Scope: only a real change counts; positions other than 1 count as 0.
  SearchInfoStrip::set_scope_position(parts.search_strip, 1);
  SearchInfoStrip::set_scope_position(parts.search_strip, 1);
  EXPECT_EQ(search_choices(browser).scope, 1u);
  EXPECT_EQ(search_choices(browser).scope_changes, 1);
  SearchInfoStrip::set_search_in_position(parts.search_strip, 1);
  EXPECT_EQ(search_choices(browser).search_in, 1u);
  // A typed address opens once it is found.
  GtkEntry* address = AddressBar::entry(parts.address_bar);
  gtk_editable_set_text(GTK_EDITABLE(address), "/tmp");
  g_signal_emit_by_name(address, "activate");
  EXPECT_TRUE(wait_until([&] { return browser.current_location() == "file:///tmp"; }));
}

TEST_F(WindowBuild, BackToFilesLeavesSettingsForTheAddressBefore) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::string("/usr"));
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  browser.show_settings();
  EXPECT_STREQ(gtk_stack_get_visible_child_name(browser.parts().surfaces), "settings");
  ASSERT_TRUE(testing::press(GTK_WIDGET(SettingsPage::back_button(settings_page_of(browser)))));
  EXPECT_FALSE(browser.settings_shown());
  EXPECT_STREQ(gtk_stack_get_visible_child_name(browser.parts().surfaces), "browsing");
  EXPECT_EQ(browser.current_location(), "file:///usr");
}

TEST(WindowRules, AppearanceTooltip) {
  EXPECT_EQ(appearance_tooltip_text(0, true), "Appearance: System (Dark). Click to change.");
  EXPECT_EQ(appearance_tooltip_text(0, false), "Appearance: System (Light). Click to change.");
  EXPECT_EQ(appearance_tooltip_text(1, true), "Appearance: light. Click to change.");
  EXPECT_EQ(appearance_tooltip_text(2, false), "Appearance: dark. Click to change.");
}

TEST_F(WindowBuild, TheAppearanceButtonFollowsTheSkin) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  Skin& skin = Skin::of(context.skin());
  skin.apply_theme_preference(2);
  g_signal_emit_by_name(context.skin(), "appearance-changed");
  TwCommandBar* bar = BrowserWindow::of(window).parts().command_bar;
  EXPECT_STREQ(CommandBar::appearance_text(bar), skin.dark() ? "Dark" : "Light");
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "theme");
  EXPECT_STREQ(g_variant_get_string(state, nullptr), "dark");
  g_variant_unref(state);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(CommandBar::appearance_button(bar))),
               "Appearance: dark. Click to change.");
  skin.apply_theme_preference(0);
}

TEST_F(WindowBuild, TheFocusInAColumnMakesItsSideActive) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  browser.present_restored();
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  EXPECT_EQ(browser.active_side(), BrowserWindow::PaneSide::Start);
  gtk_widget_set_visible(GTK_WIDGET(browser.parts().end_pane_column), TRUE);
  GtkWidget* entry = gtk_entry_new();
  gtk_box_append(browser.parts().end_pane_column, entry);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(entry); }));
  gtk_widget_grab_focus(entry);
  EXPECT_EQ(browser.active_side(), BrowserWindow::PaneSide::End);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(browser.parts().end_pane_column), "active-side"));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(browser.parts().start_pane_column), "active-side"));
}

TEST_F(WindowBuild, TheStarPromptWaitsForAQuietActiveWindow) {
  AppContext& context = build();
  set_star_prompt_quiet_ms(200);
  TwBrowserWindow* quiet = context.new_window(app_, std::nullopt);
  EXPECT_FALSE(star_prompt_watch_armed(BrowserWindow::of(quiet)));  // not due
  context.star_prompt_due_flag = true;
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(star_prompt_watch_armed(browser));
  browser.present_restored();
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(browser.parts().star_prompt)); }));
  EXPECT_FALSE(star_prompt_watch_armed(browser));  // once
  set_star_prompt_quiet_ms(kStarPromptQuietMs);
}

TEST_F(WindowBuild, APickerNeverShowsTheStarPromptAndLeavesItToTheNextWindow) {
  AppContext& context = build();
  set_star_prompt_quiet_ms(200);
  context.star_prompt_due_flag = true;
  TwBrowserWindow* picker = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(picker);
  browser.enter_picker_mode("Open", g_get_home_dir(), "");
  browser.present_restored();
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(picker)); }));
  // Quiet and active past the prompt's wait: still nothing in a picker.
  ASSERT_TRUE(wait_until([&] { return !star_prompt_watch_armed(browser); }));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(browser.parts().star_prompt)));
  EXPECT_TRUE(context.star_prompt_due());
  set_star_prompt_quiet_ms(kStarPromptQuietMs);
}

// One run asks once: the first window that offers the prompt takes the run's chance.
TEST_F(WindowBuild, OnlyOneWindowOfARunAsksForAStar) {
  AppContext& context = build([](Preferences& p) { p.ask_for_star = true; });
  context.star_prompt_due_flag = true;
  TwBrowserWindow* first = context.new_window(app_, std::nullopt);
  TwBrowserWindow* second = context.new_window(app_, std::nullopt);
  auto shown = [](TwBrowserWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(BrowserWindow::of(w).parts().star_prompt)); };
  offer_star_prompt(BrowserWindow::of(first));
  offer_star_prompt(BrowserWindow::of(second));
  EXPECT_TRUE(shown(first));
  EXPECT_FALSE(shown(second));
  EXPECT_FALSE(context.star_prompt_due());
}

TEST_F(WindowBuild, APlacesButtonStandsInForAHiddenSidebar) {
  AppContext& context = build([](Preferences& prefs) { prefs.hide_sidebar = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(browser.parts().sidebar)));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(browser.built().places_button)));
  browser.set_sidebar_visible(true);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(browser.parts().sidebar_resizer)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(browser.built().places_button)));
  browser.show_settings();
  browser.update_status_bar_visibility();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(browser.parts().status_bar)));
  EXPECT_FALSE(browser.extensions_shown());
}

TEST(WindowRules, NearestIconSize) {
  const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 0}, {16, 0}, {19, 0}, {20, 1}, {48, 5}, {100, 9}, {1000, 13}};
  for (auto [pixels, index] : cases) EXPECT_EQ(nearest_icon_size_index(pixels), index) << pixels;
}

TEST(WindowTimers, TheMidnightTickFiresOneSecondAfterMidnight) {
  GTimeZone* zone = g_time_zone_new_identifier("Europe/Berlin");
  ASSERT_NE(zone, nullptr);
  struct Case {
    int hour, minute;
    double seconds;
    std::int64_t want_s, want_ns;
  } cases[] = {{23, 59, 30, 31, 0}, {0, 0, 0, 86401, 0}, {12, 0, 0.5, 43200, 500000000}};
  for (const Case& c : cases) {
    GDateTime* now = g_date_time_new(zone, 2026, 12, 19, c.hour, c.minute, c.seconds);
    const MidnightDelay delay = time_to_next_midnight(now);
    EXPECT_EQ(delay.seconds, c.want_s) << c.hour << ":" << c.minute;
    EXPECT_EQ(delay.nanoseconds, c.want_ns);
    g_date_time_unref(now);
  }
  // A day of 23 hours: the clocks go forward in spring.
  GDateTime* spring = g_date_time_new(zone, 2026, 3, 29, 0, 0, 0);
  EXPECT_EQ(time_to_next_midnight(spring).seconds, 23 * 3600 + 1);
  g_date_time_unref(spring);
  EXPECT_EQ(time_to_next_midnight(nullptr).seconds, 3600);
  g_time_zone_unref(zone);
}

TEST_F(WindowBuild, ABurstOfRecycleBinChangesRefreshesOnce) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  for (int i = 0; i < 500; ++i) schedule_recycle_bin_refresh(browser);
  EXPECT_TRUE(recycle_bin_refresh_pending(browser));
  ASSERT_TRUE(wait_until([&] { return !recycle_bin_refresh_pending(browser); }));
  EXPECT_EQ(timer_counts(browser).recycle_bin_refreshes, 1);
  // A window closed with a refresh pending leaves no source behind.
  schedule_recycle_bin_refresh(browser);
  gtk_window_destroy(GTK_WINDOW(window));
  const gint64 until = g_get_monotonic_time() + 500 * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

TEST_F(WindowBuild, OpenWithFollowsTheActivePanesSelection) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  GtkStringList* names = gtk_string_list_new((const char*[]){"a", "b", "c", nullptr});
  GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(names));
  g_object_ref(selection);  // the view takes one reference
  GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(selection), nullptr);
  GtkStack* views = FolderPaneWidget::views(browser.panes().front());
  gtk_stack_add_named(views, list, "test-list");
  gtk_stack_set_visible_child(views, list);
  browser.activate_pane_side(BrowserWindow::PaneSide::Start);
  auto enabled = [&] { return g_action_group_get_action_enabled(G_ACTION_GROUP(window), "open-with") != FALSE; };
  EXPECT_TRUE(enabled());
  gtk_selection_model_select_range(GTK_SELECTION_MODEL(selection), 0, 2, TRUE);
  EXPECT_FALSE(enabled());
  gtk_selection_model_unselect_item(GTK_SELECTION_MODEL(selection), 1);
  EXPECT_TRUE(enabled());
  gtk_window_destroy(GTK_WINDOW(window));
  // The watched model outlives the window quietly.
  gtk_selection_model_select_all(GTK_SELECTION_MODEL(selection));
  g_object_unref(selection);
}

TEST_F(WindowBuild, TheWidthClassFollowsTheAllocatedWidth) {
  const std::pair<int, int> cases[] = {{1191, 0}, {1190, 1}, {1051, 1}, {1050, 2}, {961, 2},
                                       {960, 3}, {681, 3}, {680, 4}, {0, 4}};
  for (auto [width, want] : cases) EXPECT_EQ(BrowserWindow::width_class_for(width), want) << width;
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  EXPECT_TRUE(wait_until([&] { return BrowserWindow::of(window).width_class() == 3; }));
}

TEST_F(WindowBuild, TrashingAFileRefreshesTheRecycleBinViews) {
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  if (schemes == nullptr || !g_strv_contains(schemes, "trash")) GTEST_SKIP() << "no trash:/// on this bus";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_NE(browser.built().recycle_bin_watch, nullptr);
  const std::filesystem::path file = std::filesystem::path(g_get_home_dir()) / "tw-trash-watch.txt";
  std::ofstream(file) << "x";
  // Let the watch settle before the change.
  const gint64 settle = g_get_monotonic_time() + 500 * 1000;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
  GFile* gfile = g_file_new_for_path(file.c_str());
  GError* error = nullptr;
  const bool trashed = g_file_trash(gfile, nullptr, &error);
  g_object_unref(gfile);
  if (!trashed) {
    const std::string message = error->message;
    g_error_free(error);
    GTEST_SKIP() << "the private HOME has no recycle bin: " << message;
  }
  EXPECT_TRUE(wait_until([&] { return timer_counts(browser).recycle_bin_refreshes >= 1; }, 10000));
  // Dispose stops the watch: a closed window gets no more refreshes.
  gtk_window_destroy(GTK_WINDOW(window));
}

// The window's phone watch hears a phone service's signals only from the service's owner:
// another program sending the same signal lists nothing.
TEST_F(WindowBuild, PhoneLinkSignalsComeOnlyFromTheServicesOwner) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  PhoneWatch& watch = window_phone_watch(BrowserWindow::of(window));
  const auto settle = [] {
    const gint64 until = g_get_monotonic_time() + 2 * kPhoneRefreshDelay * 1000;
    while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  };
  // A stand-in KDE Connect owned by the peer connection.
  const guint owned = g_bus_own_name_on_connection(peer_, "org.kde.kdeconnect", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(wait_until([&] { return watch.listings() >= 1; }));
  settle();
  const std::uint64_t listed = watch.listings();
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* stranger = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  ASSERT_NE(stranger, nullptr);
  g_dbus_connection_emit_signal(stranger, nullptr, "/modules/kdeconnect", "org.kde.kdeconnect.daemon", "deviceAdded",
                                g_variant_new("(s)", "phone"), nullptr);
  settle();
  EXPECT_EQ(watch.listings(), listed) << "a stranger's signal listed the phones";
  g_dbus_connection_emit_signal(peer_, nullptr, "/modules/kdeconnect", "org.kde.kdeconnect.daemon", "deviceAdded",
                                g_variant_new("(s)", "phone"), nullptr);
  EXPECT_TRUE(wait_until([&] { return watch.listings() == listed + 1; }));
  g_bus_unown_name(owned);
  g_object_unref(stranger);
}

}  // namespace
}  // namespace tw
