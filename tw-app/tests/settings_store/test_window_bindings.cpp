// Window pieces that read the settings, on real windows, shortcuts and widgets.
#include <gtest/gtest.h>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/tests/settings_store/window_fixture.hpp"

using namespace tw;
using tw::testing::spin_a_little;
using tw::testing::WindowFixture;

namespace {

// Test bodies run after SetUp has already built a context from default preferences. A test that
// needs other preferences calls start, which rebuilds everything, while a test that is content
// with the defaults uses new_window directly.
class WindowBindingsTest : public WindowFixture {
 protected:
  // Copied into the settings by adjust_settings, which the base SetUp calls just before it creates
  // the context. Changing this field later has no effect until the next SetUp.
  Preferences prefs_for_test;
  void adjust_settings(Settings& settings) override { settings.data.preferences = prefs_for_test; }
  // Rebuilds the fixture, because preferences enter only through SetUp. TearDown destroys the
  // application's windows, so window pointers obtained before this call must not be used after it.
  // The qualified calls skip this class's own TearDown, but adjust_settings is still dispatched
  // virtually and sees the new preferences.
  void start(Preferences prefs) {
    prefs_for_test = std::move(prefs);
    WindowFixture::TearDown();
    WindowFixture::SetUp();
  }
  void TearDown() override {
    // The switch is set through a static call and so outlives the fixture. Turning it on here
    // keeps a test that stopped halfway from leaving it off for the next one.
    ShortcutRegistry::set_extra_keyboard_shortcuts(true);
    WindowFixture::TearDown();
  }

  // A window with the action "hidden" that counts its runs.
  TwBrowserWindow* window_with_action(int* runs) {
    TwBrowserWindow* window = new_window();
    auto action = adopt(g_simple_action_new("hidden", nullptr));
    // The handler keeps the bare pointer, so the counter must outlive every activation of the
    // action.
    connect(action.get(), "activate", [runs](GSimpleAction*, GVariant*) { ++*runs; }).release();
    // The map takes its own reference, so the action survives when the local one is dropped on
    // return.
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action.get()));
    return window;
  }
  // Activates the shortcut as GTK does when its trigger matches; whether it handled the key.
  static bool press(GtkShortcutAction* action, GtkWidget* widget) {
    // Calls the action directly, with no key event or trigger involved, so the result depends on
    // the action and the widget alone.
    return gtk_shortcut_action_activate(action, GTK_SHORTCUT_ACTION_EXCLUSIVE, widget, nullptr);
  }
};

// The same key can go either way depending on its modifiers: F7 counts alone but not with Primary,
// and h counts with Primary but not alone. Modifier order makes no difference, and text that does
// not parse is simply not an extra key.
TEST(ExtraKeys, ParsedKeyAndModifiersDecide) {
  struct Case {
    const char* accelerator;
    bool extra;
  } cases[] = {
      {"<Primary>h", true},  {"<Control>h", true},    {"F7", true},
      {"<Alt>KP_5", true},   {"<Primary><Shift>p", true}, {"<Shift><Primary>p", true},
      {"<Primary>F7", false}, {"<Primary>j", false},  {"h", false},
      {"<Primary>nokey", false}, {"", false},          {"<Bogus>h", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_extra_key(c.accelerator), c.extra) << c.accelerator;
}

TEST_F(WindowBindingsTest, ExtraKeysOffStopWindowActionsUnlessExempt) {
  int runs = 0;
  TwBrowserWindow* window = window_with_action(&runs);
  struct Case {
    bool extra_on;
    bool exempt;
    const char* accelerator;
    // The expected outcome of the row, not to be confused with the outer counter of the same name.
    bool runs;
  } cases[] = {
      {true, false, "<Primary>h", true},
      {false, false, "<Primary>h", false},
      {false, true, "<Primary>h", true},
      // Not an extra key, or not parsable at all: never held back.
      {false, false, "<Primary>j", true},
      {false, false, "<Primary>not-a-key", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator);
    // Set before the action is built, so the row holds whether the switch is read at creation or
    // at activation.
    ShortcutRegistry::set_extra_keyboard_shortcuts(c.extra_on);
    auto action =
        adopt(window_action_shortcut_action({c.accelerator, c.exempt, "hidden"}));
    // The counter runs on across rows and stands at 4 after all five, so each row compares against
    // its own starting value.
    int before = runs;
    EXPECT_EQ(press(action.get(), GTK_WIDGET(window)), c.runs);
    EXPECT_EQ(runs - before, c.runs ? 1 : 0);
  }
  // With the switch on, the refusals below can come only from the widget or the missing action,
  // not from a held back key.
  ShortcutRegistry::set_extra_keyboard_shortcuts(true);
  // Outside a browser window, or for an action the window lacks, the key goes on.
  GtkWidget* label = g_object_ref_sink(gtk_label_new("x"));
  auto action = adopt(window_action_shortcut_action({"<Primary>h", false, "hidden"}));
  EXPECT_FALSE(press(action.get(), label));
  // The label never got a parent, so the reference sunk above is the test's to release.
  g_object_unref(label);
  auto missing = adopt(window_action_shortcut_action({"<Primary>h", false, "no-such-action"}));
  EXPECT_FALSE(press(missing.get(), GTK_WIDGET(window)));
}

TEST_F(WindowBindingsTest, FocusRegionKeysYieldToDialogsAndTheQuickPreview) {
  TwBrowserWindow* window = new_window();
  GtkBox* content = BrowserWindow::of(window).parts().content;
  GtkWidget* first = gtk_button_new_with_label("first");
  GtkWidget* second = gtk_button_new_with_label("second");
  gtk_box_append(content, first);
  gtk_box_append(content, second);
  DialogLayer::install(GTK_WINDOW(window));
  gtk_window_present(GTK_WINDOW(window));
  spin_a_little();
  auto forward = adopt(focus_region_shortcut_action(false));

  // Cleared first so that the visible focus checked below must come from the key press.
  gtk_window_set_focus_visible(GTK_WINDOW(window), FALSE);
  EXPECT_TRUE(press(forward.get(), GTK_WIDGET(window)));
  EXPECT_NE(gtk_window_get_focus(GTK_WINDOW(window)), nullptr);
  EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(window)));

  // The quick preview is shown: the key is not handled and the focus stays.
  GtkWidget* preview = gtk_label_new("preview");
  gtk_box_append(content, preview);
  set_quick_preview_layer(window, preview);
  // Taken before the press, since an unhandled key must leave exactly this widget focused.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  EXPECT_FALSE(press(forward.get(), GTK_WIDGET(window)));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), focus);
  // Hiding the preview is enough to give the key back; it stays registered as the preview layer.
  gtk_widget_set_visible(preview, FALSE);
  EXPECT_TRUE(press(forward.get(), GTK_WIDGET(window)));

  // An in-window dialog is shown: the key goes to it.
  DialogLayer::show_frame(GTK_WINDOW(window), DialogFrame::create("Question", FrameWidth::Normal));
  spin_a_little();
  // The preview is hidden by now, so once a frame is confirmed here, the dialog alone accounts for
  // the refusal that follows.
  ASSERT_NE(DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame(), nullptr);
  EXPECT_FALSE(press(forward.get(), GTK_WIDGET(window)));

  // Not a browser window: not handled.
  GtkWidget* label = g_object_ref_sink(gtk_label_new("x"));
  EXPECT_FALSE(press(forward.get(), label));
  g_object_unref(label);
}

// Runs without the fixture, so it initialises GTK itself. Visibility is read from the label's own
// flag, which needs no window. The empty text must both clear the old words and hide the label.
TEST(OptionalLabel, EmptyTextHidesTheDescription) {
  gtk_init();
  GtkWidget* label = g_object_ref_sink(gtk_label_new("old"));
  set_optional_label(GTK_LABEL(label), "Shown under the row");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Shown under the row");
  EXPECT_TRUE(gtk_widget_get_visible(label));
  set_optional_label(GTK_LABEL(label), "");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "");
  EXPECT_FALSE(gtk_widget_get_visible(label));
  g_object_unref(label);
}

// The classic preference overrides the menu preference: classic with Win11 gives Win10. Without
// it, the menu preference is returned as it stands.
TEST_F(WindowBindingsTest, SidebarMenuStyleFollowsItsWindow) {
  struct Case {
    bool classic;
    ContextMenuStyle menu;
    ContextMenuStyle expected;
  } cases[] = {
      {false, ContextMenuStyle::Win11, ContextMenuStyle::Win11},
      {false, ContextMenuStyle::Win10, ContextMenuStyle::Win10},
      {true, ContextMenuStyle::Win11, ContextMenuStyle::Win10},
      {true, ContextMenuStyle::Win10, ContextMenuStyle::Win10},
  };
  for (const auto& c : cases) {
    Preferences prefs;
    prefs.shift_f10_classic = c.classic;
    prefs.context_menu = c.menu;
    // Each row needs a fresh context, and the previous row's window goes away with the old one.
    start(prefs);
    TwBrowserWindow* window = new_window();
    GtkWidget* sidebar = gtk_label_new("sidebar");
    gtk_box_append(BrowserWindow::of(window).parts().content, sidebar);
    EXPECT_EQ(sidebar_shift_f10_menu_style(sidebar), c.expected);
  }
  // A sidebar in no browser window.
  GtkWidget* loose = g_object_ref_sink(gtk_label_new("loose"));
  // The last row left classic on and the menu at Win10, so Win11 here cannot have come from the
  // current preferences; it is the fallback for a widget outside any browser window.
  EXPECT_EQ(sidebar_shift_f10_menu_style(loose), ContextMenuStyle::Win11);
  GtkWidget* plain = gtk_window_new();
  GtkWidget* inside = gtk_label_new("inside");
  gtk_window_set_child(GTK_WINDOW(plain), inside);
  EXPECT_EQ(sidebar_shift_f10_menu_style(inside), ContextMenuStyle::Win11);
  // This window was never added to the application, so the loop in TearDown would not find it.
  gtk_window_destroy(GTK_WINDOW(plain));
  g_object_unref(loose);
}

TEST_F(WindowBindingsTest, OnlyVisibleRestoredBrowserWindowsCountForTheSession) {
  Preferences prefs;
  prefs.restore_session = true;
  start(prefs);
  TwBrowserWindow* restored = new_window();
  BrowserWindow::of(restored).present_restored();
  TwBrowserWindow* plain = new_window();
  gtk_window_present(GTK_WINDOW(plain));  // not presented with its saved size
  TwBrowserWindow* hidden = new_window();
  BrowserWindow::of(hidden).present_restored();
  // Hidden only after being presented as restored, so visibility is the one condition it fails.
  gtk_widget_set_visible(GTK_WIDGET(hidden), FALSE);
  GtkWidget* other = gtk_window_new();
  // Joins the application's window list, so the session code meets a window that is not a browser
  // window and has to skip it.
  gtk_window_set_application(GTK_WINDOW(other), app_.get());
  gtk_window_present(GTK_WINDOW(other));
  TwBrowserWindow* second = new_window();
  BrowserWindow::of(second).present_restored();
  spin_a_little();

  GList* windows = gtk_application_get_windows(app_.get());
  std::vector<TwBrowserWindow*> counted = session_windows(windows);
  // In the application's window order (most recently focused first).
  std::vector<TwBrowserWindow*> expected;
  // The expected order is taken from the same list, because which window was focused last is up to
  // the display. The list belongs to the application and is not freed here.
  for (GList* l = windows; l != nullptr; l = l->next)
    if (l->data == restored || l->data == second) expected.push_back(TW_BROWSER_WINDOW(l->data));
  EXPECT_EQ(counted, expected);
  // Guards the two indexed reads below.
  ASSERT_EQ(counted.size(), 2u);
  // A separate cursor, since each call moves it past the window it returns and past those that do
  // not count. At the end of the list the result is null.
  GList* cursor = windows;
  EXPECT_EQ(next_session_window(cursor), expected[0]);
  EXPECT_EQ(next_session_window(cursor), expected[1]);
  EXPECT_EQ(next_session_window(cursor), nullptr);

  // With restore_session off, none counts.
  start(Preferences{});
  // The earlier windows were destroyed by start, so this restored and visible one would be counted
  // if the preference were still on.
  TwBrowserWindow* window = new_window();
  BrowserWindow::of(window).present_restored();
  spin_a_little();
  EXPECT_TRUE(session_windows(gtk_application_get_windows(app_.get())).empty());
}

}  // namespace
