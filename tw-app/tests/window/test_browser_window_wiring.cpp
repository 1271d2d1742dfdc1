// The browser window with the parts it is built from: its dialog layer, its keys, its toast,
// the quit question over it, and the context's keyboard and show-request hooks.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/snapshot/scene_runner.hpp"

namespace tw {
namespace {

// Turns the default main loop for the whole span, without blocking, so that queued layout, focus
// and signal work is done before a test looks at the result. It cannot end early; where there is a
// condition to watch, wait_for is quicker and reports failure.
void spin(int ms = 50) {
  // The monotonic clock counts microseconds, so the default 50 ms becomes 50000. The cast comes
  // before the multiplication to keep it in 64 bits.
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// Turns the main loop until done() holds or the time is up. A condition that already holds returns
// true without a single turn of the loop.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000) {
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  // The condition is tested before the clock, so one that came true in the last turn still counts
  // even if the deadline passed during it.
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    // Must not block: with no event due, a blocking turn could sleep past the deadline.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Activates the shortcut with this trigger among the widget's shortcut controllers of a phase,
// as a key press would; whether it took the key.
std::optional<bool> press(GtkWidget* widget, GtkPropagationPhase phase, const std::string& trigger,
                          GtkWidget* target) {
  // The controller list, each controller and each shortcut come back as references the caller
  // owns, hence an unref at all three levels. The result has three states: no value when no such
  // shortcut exists, false when its action declined the key, true when it took it. Comparing with
  // true or false therefore also fails when the shortcut is missing.
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  std::optional<bool> handled;
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && !handled; ++i) {
    auto* c = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
    // The phase is part of the match: these tests look for the layer's Escape in the bubble phase
    // and for the window's F4 in the capture phase.
    if (GTK_IS_SHORTCUT_CONTROLLER(c) && gtk_event_controller_get_propagation_phase(c) == phase) {
      // A shortcut controller is itself a list model of its shortcuts.
      GListModel* shortcuts = G_LIST_MODEL(c);
      for (guint j = 0; j < g_list_model_get_n_items(shortcuts) && !handled; ++j) {
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(shortcuts, j));
        char* text = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
        // The text is compared exactly, so the trigger must be written the way GTK prints it. The
        // action is run directly on the target, with no key event sent, so neither the order of
        // phases nor the focused widget decides whether it is reached.
        if (trigger == text)
          handled = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                                                 GTK_SHORTCUT_ACTION_EXCLUSIVE, target, nullptr);
        g_free(text);
        g_object_unref(shortcut);
      }
    }
    g_object_unref(c);
  }
  g_object_unref(controllers);
  return handled;
}

// Gives the accelerators in GTK's order and spelling, which may differ from how they were set:
// "<Control><Shift>r" is read back as "<Shift><Control>r". An action without accelerators gives an
// empty list.
std::vector<std::string> accels_of(GtkApplication* app, const char* action) {
  std::vector<std::string> out;
  char** accels = gtk_application_get_accels_for_action(app, action);
  for (char** a = accels; a != nullptr && *a != nullptr; ++a) out.emplace_back(*a);
  g_strfreev(accels);
  return out;
}

// Gives each test an application of its own. Tests that need only a window call window(); tests
// that need settings and a context call build() first, which is what fills state_ and folder_.
class BrowserWindowWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    // The counter lives as long as the process, so no two tests share an application id. With the
    // non-unique flag, registering does not hand over to another running instance.
    const std::string id = "io.orvalend.WiringTest" + std::to_string(++serial);
    app_ = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", id.c_str(), "flags",
                                        G_APPLICATION_NON_UNIQUE, nullptr));
    // Registering emits the startup signal, which GTK requires before windows are added to the
    // application.
    ASSERT_TRUE(g_application_register(G_APPLICATION(app_), nullptr, nullptr));
  }
  // The order matters: windows go first, the loop then finishes what their destruction queued, and
  // only then go the state built on app_ and the application reference.
  void TearDown() override {
    // The list is fetched again on each round because destroying a window takes it out of the list
    // and makes the old node invalid. Destroying, unlike closing, sends no close request, so no
    // handler can keep a window open here.
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
      gtk_window_destroy(GTK_WINDOW(l->data));
    spin();
    state_.reset();
    // Custom shortcuts are set through a static call rather than on an object of this test, so
    // they are cleared here to keep one test's shortcuts out of the next.
    ShortcutRegistry::set_custom_shortcuts(std::nullopt);
    g_object_unref(app_);
    // Only build() sets folder_; for other tests there is nothing to delete.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // Presents the window and turns the loop before returning it, since the tests go on to grab
  // focus and open popovers, which need a window on screen.
  TwBrowserWindow* window() {
    TwBrowserWindow* window = BrowserWindow::create(app_);
    gtk_window_present(GTK_WINDOW(window));
    spin();
    return window;
  }
  // Call it at most once per test, as folder_ remembers a single directory. The set callback edits
  // the preferences before the state is created, so the context starts out with them and no change
  // has to be announced.
  AppContext& build(const std::function<void(Preferences&)>& set = nullptr) {
    gchar* dir = g_dir_make_tmp("tw-wiring-XXXXXX", nullptr);
    // The path makes its own copy, so the string from GLib can be freed right after.
    folder_ = dir;
    g_free(dir);
    Settings settings = Settings::open_in(folder_);
    if (set) set(settings.data.preferences);
    state_ = AppState::create(app_, Skin::with_providers(gdk_display_get_default()),
                              detect_theme(gdk_display_get_default()), LoadedSettings{std::move(settings)});
    return AppContext::of(state_->context());
  }
  // The one TwDialog over this window, or null.
  static std::vector<TwDialog*> dialogs_over(TwBrowserWindow* parent) {
    // Collects every match instead of stopping at the first, so a caller can check that there is
    // exactly one dialog or wait until there is none. Hidden dialogs are left out.
    std::vector<TwDialog*> found;
    // The caller owns the list but not the windows in it, so only the list is freed and the
    // pointers returned are good only while the dialogs live.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next) {
      if (TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          gtk_window_get_transient_for(GTK_WINDOW(l->data)) == GTK_WINDOW(parent))
        found.push_back(TW_DIALOG(l->data));
    }
    g_list_free(toplevels);
    return found;
  }

  GtkApplication* app_ = nullptr;
  std::filesystem::path folder_;
  std::unique_ptr<AppState> state_;
};

// Both cases run on the same layer, so the second also shows that it can be used again after
// Escape has closed a frame.
TEST_F(BrowserWindowWiring, LayerShowsAFrameOverTheContentAndEscapeGivesTheFocusBack) {
  TwBrowserWindow* w = window();
  GtkBox* content = BrowserWindow::of(w).parts().content;
  // These two buttons stay in the content throughout, so there is still something to focus when
  // the third one is removed.
  GtkWidget* first = gtk_button_new_with_label("first");
  GtkWidget* second = gtk_button_new_with_label("second");
  gtk_box_append(content, first);
  gtk_box_append(content, second);
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(w));
  DialogLayer& state = DialogLayer::of(layer);
  EXPECT_EQ(state.content(), GTK_WIDGET(content));
  EXPECT_EQ(gtk_widget_get_root(GTK_WIDGET(layer)), GTK_ROOT(w));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(layer)));

  struct Case {
    const char* name;
    bool focused_goes_away;
  };
  for (const Case& c : {Case{"remembered focus", false}, Case{"fallback to the content", true}}) {
    SCOPED_TRACE(c.name);
    GtkWidget* focused = gtk_button_new_with_label("focused");
    gtk_box_append(content, focused);
    // Focus has to be in place before the frame is shown, as this is the widget the layer is
    // expected to return to.
    ASSERT_TRUE(gtk_widget_grab_focus(focused));
    TwDialogFrame* frame = DialogFrame::create("Extract", FrameWidth::Normal);
    DialogFrame::of(frame).add_close_button("OK", DialogButtonStyle::Accent);
    int closed = 0;
    connect(frame, "closed", [&](TwDialogFrame*) { ++closed; }).release();
    DialogLayer::show_frame(GTK_WINDOW(w), frame);
    spin();
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(layer)));
    // While a frame is up the content takes no pointer input; Escape must undo this as well as
    // hide the layer.
    EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(content)));
    // Removed while the frame is still up, so the earlier focus is no longer in the window when
    // Escape comes.
    if (c.focused_goes_away) gtk_box_remove(content, focused);

    EXPECT_EQ(press(GTK_WIDGET(layer), GTK_PHASE_BUBBLE, "Escape", GTK_WIDGET(layer)), true);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(state.frame(), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(layer)));
    EXPECT_TRUE(gtk_widget_get_can_target(GTK_WIDGET(content)));
    GtkWidget* now = gtk_window_get_focus(GTK_WINDOW(w));
    // The fallback only promises a widget somewhere inside the content, whereas remembered focus
    // must be the very same button. That button is then removed so the next case starts with the
    // same two.
    if (c.focused_goes_away) {
      ASSERT_NE(now, nullptr);
      EXPECT_TRUE(gtk_widget_is_ancestor(now, GTK_WIDGET(content)));
    } else {
      EXPECT_EQ(now, focused);
      gtk_box_remove(content, focused);
    }
  }
  // With no frame shown the layer lets Escape go on.
  EXPECT_EQ(press(GTK_WIDGET(layer), GTK_PHASE_BUBBLE, "Escape", GTK_WIDGET(layer)), false);
}

// A false result here means that the F4 shortcut was found and declined the key, not that it was
// missing.
TEST_F(BrowserWindowWiring, F4OpensOnlyAFocusedSensitiveDropDown) {
  TwBrowserWindow* w = window();
  GtkBox* content = BrowserWindow::of(w).parts().content;
  const char* items[] = {"Name", "Size", nullptr};
  GtkWidget* drop_down = GTK_WIDGET(gtk_drop_down_new_from_strings(items));
  GtkWidget* button = gtk_button_new_with_label("plain");
  gtk_box_append(content, drop_down);
  gtk_box_append(content, button);
  spin();
  // GTK keeps the drop-down's popover as a child of the widget, so it is found by walking the
  // direct children.
  GtkWidget* popover = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(drop_down); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_POPOVER(child)) popover = child;
  ASSERT_NE(popover, nullptr);

  struct Case {
    const char* name;
    GtkWidget* focus;
    bool sensitive;
    bool taken;
  };
  // The case that opens the popover comes last, because nothing closes it again and the other two
  // expect it to be hidden.
  for (const Case& c : {Case{"plain button", button, true, false},
                        Case{"insensitive drop-down", drop_down, false, false},
                        Case{"drop-down", drop_down, true, true}}) {
    SCOPED_TRACE(c.name);
    // Made sensitive first because an insensitive widget refuses the focus; the case's own value
    // is set only after the grab.
    gtk_widget_set_sensitive(drop_down, TRUE);
    gtk_widget_grab_focus(c.focus);
    gtk_widget_set_sensitive(drop_down, c.sensitive);
    EXPECT_EQ(press(GTK_WIDGET(w), GTK_PHASE_CAPTURE, "F4", GTK_WIDGET(w)), c.taken);
    spin();
    EXPECT_EQ(gtk_widget_get_visible(popover), c.taken);
  }
}

TEST_F(BrowserWindowWiring, ADialogOverTheWindowClosesItsMenus) {
  TwBrowserWindow* w = window();
  GtkWidget* menu_button = gtk_menu_button_new();
  GtkWidget* popover = gtk_popover_new();
  gtk_popover_set_child(GTK_POPOVER(popover), gtk_label_new("menu"));
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(menu_button), popover);
  gtk_box_append(BrowserWindow::of(w).parts().content, menu_button);
  spin();
  gtk_widget_grab_focus(menu_button);
  gtk_menu_button_popup(GTK_MENU_BUTTON(menu_button));
  spin();
  // The menu must be seen open first, or the check after the dialog would also pass for a menu
  // that never opened.
  ASSERT_TRUE(gtk_widget_get_visible(popover));
  TwDialog* dialog = Dialog::create(GTK_WINDOW(w), "Rename", "");
  Dialog::of(dialog).add_cancel_button();
  Dialog::of(dialog).present();
  spin();
  EXPECT_FALSE(gtk_widget_get_visible(popover));
  Dialog::of(dialog).close();
}

// A scene's dialog capture takes the last shown TwDialog over the window or over a progress
// window; other windows over it are not dialogs of the scene.
TEST_F(BrowserWindowWiring, TheScenesDialogIsOverTheWindowOrAProgressWindow) {
  AppContext& context = build();
  // The window comes from the context, not from window(), so that it belongs to the same context
  // as the progress window used below.
  TwBrowserWindow* w = context.new_window(app_, std::nullopt);
  gtk_window_present(GTK_WINDOW(w));
  spin();
  EXPECT_EQ(find_scene_dialog(GTK_WINDOW(w)), nullptr);
  // This window is visible and transient for the browser window just like a dialog, so only its
  // type can rule it out.
  GtkWindow* plain = GTK_WINDOW(gtk_window_new());
  gtk_window_set_transient_for(plain, GTK_WINDOW(w));
  gtk_window_present(plain);
  spin();
  EXPECT_EQ(find_scene_dialog(GTK_WINDOW(w)), nullptr) << "not a dialog";
  TwDialog* over_window = Dialog::create(GTK_WINDOW(w), "Rename", "");
  Dialog::of(over_window).add_cancel_button();
  Dialog::of(over_window).present();
  spin();
  EXPECT_EQ(find_scene_dialog(GTK_WINDOW(w)), GTK_WINDOW(over_window));
  TwProgressWindow* progress = ProgressWindow::for_context(state_->context());
  ASSERT_NE(progress, nullptr);
  gtk_window_present(GTK_WINDOW(progress));
  // Its parent is the progress window, not the browser window. Being shown last, it takes
  // precedence over the Rename dialog, which is still open.
  TwDialog* over_progress = Dialog::create(GTK_WINDOW(progress), "Replace", "");
  Dialog::of(over_progress).add_cancel_button();
  Dialog::of(over_progress).present();
  spin();
  EXPECT_EQ(find_scene_dialog(GTK_WINDOW(w)), GTK_WINDOW(over_progress));
  // Hidden but not closed: it still exists with the same parent, so visibility alone makes the
  // answer fall back to the earlier dialog.
  gtk_widget_set_visible(GTK_WIDGET(over_progress), FALSE);
  EXPECT_EQ(find_scene_dialog(GTK_WINDOW(w)), GTK_WINDOW(over_window)) << "a hidden dialog is not captured";
  Dialog::of(over_progress).close();
  Dialog::of(over_window).close();
  gtk_window_destroy(plain);
  gtk_window_destroy(GTK_WINDOW(progress));
}

TEST_F(BrowserWindowWiring, ShowToastShowsTheWindowsToastWithTheText) {
  TwBrowserWindow* w = window();
  BrowserWindow& browser = BrowserWindow::of(w);
  TwToast* toast = browser.parts().toast;
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(gtk_widget_get_root(GTK_WIDGET(toast)), GTK_ROOT(w));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(toast)));
  // The toast floats over the files, at the bottom centre.
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(toast)), GTK_WIDGET(browser.parts().surface_overlay));
  EXPECT_EQ(gtk_widget_get_valign(GTK_WIDGET(toast)), GTK_ALIGN_END);

  browser.show_toast("Could not open “Music”.");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(toast)));
  EXPECT_STREQ(gtk_label_get_text(Toast::of(toast).label()), "Could not open “Music”.");
  EXPECT_TRUE(Toast::of(toast).hide_timer_pending());
  // Sent while the first toast is still up: the new text replaces the old one at once in the same
  // widget, while toasts() keeps both.
  browser.show_toast("Finish or cancel active file operations before quitting Tidewell.");
  EXPECT_STREQ(gtk_label_get_text(Toast::of(toast).label()),
               "Finish or cancel active file operations before quitting Tidewell.");
  EXPECT_EQ(browser.last_toast(), "Finish or cancel active file operations before quitting Tidewell.");
  EXPECT_EQ(browser.toasts().size(), 2u);
  // The limit follows the toast's own hide time, with two seconds to spare for a slow loop.
  ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(toast)); }, kToastHideMs + 2000));
}

TEST_F(BrowserWindowWiring, QuitQuestionIsTheProgramsDialogAndOnlyQuitQuits) {
  int quits = 0;
  // The test's own "quit" action only counts its activations, so the application survives all the
  // cases.
  GSimpleAction* quit_action = g_simple_action_new("quit", nullptr);
  connect(quit_action, "activate", [&](GSimpleAction*, GVariant*) { ++quits; }).release();
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(quit_action));
  g_object_unref(quit_action);
  TwBrowserWindow* a = window();
  TwBrowserWindow* b = window();
  // Two tabs here and five in the other window give the 7 in the question. The uneven numbers tell
  // a sum over both windows from one window's count.
  BrowserWindow::of(a).open_locations({"file:///tmp", "file:///usr"});
  BrowserWindow::of(b).open_locations({"file:///a", "file:///b", "file:///c", "file:///d", "file:///e"});

  struct Case {
    const char* name;
    const char* button;  // null: the dialog is closed by the window manager
    bool quits;
  };
  // Quitting comes last because the counter and the windows' close_confirmed flags are not reset
  // between cases: the first two must leave them at 0 and false.
  for (const Case& c : {Case{"cancel", "Cancel", false}, Case{"closed", nullptr, false},
                        Case{"quit", "Quit", true}}) {
    SCOPED_TRACE(c.name);
    confirm_quit(app_, a, {a, b});
    confirm_quit(app_, a, {a, b});  // a second quit while it is asked changes nothing
    spin();
    auto shown = dialogs_over(a);
    // Exactly one dialog proves that the second confirm_quit added none.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(BrowserWindow::of(a).quit_question_open);
    Dialog& question = Dialog::of(shown[0]);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(shown[0])));
    EXPECT_STREQ(gtk_label_get_text(question.frame_state().title_label()), "Quit Tidewell?");
    EXPECT_STREQ(gtk_label_get_text(question.frame_state().message_label()),
                 "2 windows have 7 tabs open. Close them all and quit?");
    std::vector<std::string> labels;
    GtkButton* chosen = nullptr;
    // Buttons are picked by label while the order is recorded. In the "closed" case chosen stays
    // null, which leads to closing the dialog as a window instead.
    for (GtkButton* button : question.buttons()) {
      labels.emplace_back(gtk_button_get_label(button));
      if (c.button != nullptr && labels.back() == c.button) chosen = button;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Cancel", "Quit"}));
    if (chosen != nullptr) {
      ASSERT_TRUE(testing::press(GTK_WIDGET(chosen)));
    }
    else gtk_window_close(GTK_WINDOW(shown[0]));
    ASSERT_TRUE(wait_for([&] { return dialogs_over(a).empty(); }));
    spin();
    EXPECT_FALSE(BrowserWindow::of(a).quit_question_open);
    EXPECT_EQ(quits, c.quits ? 1 : 0);
    // The question stands over one window, but the answer counts for both: Quit marks each as
    // confirmed, while the other two endings mark neither.
    EXPECT_EQ(BrowserWindow::of(a).close_confirmed, c.quits);
    EXPECT_EQ(BrowserWindow::of(b).close_confirmed, c.quits);
  }
}

TEST_F(BrowserWindowWiring, ContextKeepsTheApplicationsAcceleratorsWithThePreferences) {
  AppContext& context = build([](Preferences& prefs) {
    prefs.use_custom_shortcuts = true;
    prefs.custom_shortcuts = ShortcutMap{{"win.refresh", {"<Control><Shift>r"}}};
    prefs.command_palette = false;
  });
  // The custom entry replaces all the defaults of its action, and an action without an entry, such
  // as win.location, keeps its own.
  EXPECT_EQ(accels_of(app_, "win.refresh"), (std::vector<std::string>{"<Shift><Control>r"}));
  EXPECT_EQ(accels_of(app_, "win.location"), (std::vector<std::string>{"<Control>l", "<Alt>d"}));

  PreferencesPatch patch;
  // The patch turns off only the switch and leaves the custom map alone; the defaults must return
  // even so.
  patch.use_custom_shortcuts = false;
  context.change_settings(patch);
  // The change is waited for, not assumed to be visible as soon as change_settings returns.
  ASSERT_TRUE(wait_for([&] { return !context.preferences_copy().use_custom_shortcuts; }));
  context.broadcast_places_changed();
  EXPECT_EQ(accels_of(app_, "win.refresh"),
            (std::vector<std::string>{"F5", "<Control>r", "<Control>F5"}));
}

TEST_F(BrowserWindowWiring, ContextCarriesOutShowRequestsOfOtherPrograms) {
  AppContext& context = build([](Preferences& prefs) { prefs.external_folders_in_new_window = false; });
  ASSERT_TRUE(context.has_desktop_integration());
  const auto& handler = context.desktop_integration().show_request_handler();
  ASSERT_TRUE(handler);
  EXPECT_FALSE(handler(ShowRequest{{"file:///tmp", "file:///usr"}, ShowRequestKind::ShowFolders}, ""));
  // The test opens no window itself, so the active one is where the handler's folders are looked
  // for.
  TwBrowserWindow* shown = active_browser_window(app_);
  ASSERT_NE(shown, nullptr);
  const auto& tabs = BrowserWindow::of(shown).tab_locations();
  // Each folder is searched for on its own, so neither the order of tabs nor further tabs matter,
  // but both must be in this one window.
  EXPECT_NE(std::find(tabs.begin(), tabs.end(), "file:///tmp"), tabs.end());
  EXPECT_NE(std::find(tabs.begin(), tabs.end(), "file:///usr"), tabs.end());
}

}  // namespace
}  // namespace tw
