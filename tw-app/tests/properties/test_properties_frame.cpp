// The properties window frame: the apply protocol of its pages, closing, and the tab keys.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"

// The tests further down register themselves during static initialisation, so RUN_ALL_TESTS finds
// them although main stands first. GoogleTest takes its own flags out of the arguments before
// anything else runs.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The test accessibility back end keeps accessible properties where they can be read back.
  g_setenv("GTK_A11Y", "test", TRUE);
  // Has to follow the environment variable, which GTK reads when it picks its accessibility back
  // end, and precede any widget.
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// Keeps the main loop turning for a fixed time without blocking in it. Meant for showing that
// something does not happen, where there is no condition to wait for. The clock counts
// microseconds, so 50 ms is 50000.
void spin(int ms = 50) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// Parses the accelerator and prints it again, so that different spellings of one key, such as
// Primary and Control, compare equal as text. The accelerator must be valid, since the parser
// gives null otherwise.
std::string trigger_text(const char* accel) {
  GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel);
  char* text = gtk_shortcut_trigger_to_string(trigger);
  // Copied before g_free releases GTK's string.
  std::string out = text;
  g_free(text);
  g_object_unref(trigger);
  return out;
}

// Runs the window's shortcut for the accelerator as a key press would; whether it was consumed,
// or none when no shortcut of the window has that key.
std::optional<bool> press(GtkWindow* window, const char* accel) {
  const std::string wanted = trigger_text(accel);
  // This list is a new object owned by the caller and is released at the end. Each item fetched
  // from a list model also arrives with its own reference.
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
  std::optional<bool> result;
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && !result; ++i) {
    auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
    if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
      GListModel* shortcuts = G_LIST_MODEL(controller);
      // Both loops stop once result is set, so the first shortcut with the key decides, even when
      // its action declines and the result is false.
      for (guint j = 0; j < g_list_model_get_n_items(shortcuts) && !result; ++j) {
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(shortcuts, j));
        char* text = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
        if (wanted == text)
          result = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                                GTK_WIDGET(window), gtk_shortcut_get_arguments(shortcut)) != FALSE;
        g_free(text);
        g_object_unref(shortcut);
      }
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return result;
}

// Reads the button's own flag, not the state inherited from its parents, so it tells what the
// window set on this button.
bool sensitive(GtkButton* button) { return gtk_widget_get_sensitive(GTK_WIDGET(button)) != FALSE; }

// The error dialogs shown for the window.
std::vector<GtkWindow*> dialogs_of(GtkWindow* window) {
  std::vector<GtkWindow*> out;
  // GTK owns this list, so it is not released, unlike the items taken from it.
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    // The window is compared only as an address and never dereferenced, so the search also works
    // with the pointer of a window that has gone.
    if (w != window && gtk_window_get_transient_for(w) == window && gtk_widget_get_visible(GTK_WIDGET(w)))
      out.push_back(w);
    // The result holds borrowed pointers, which stay valid while GTK keeps the dialogs as
    // toplevels.
    g_object_unref(w);
  }
  return out;
}

// A page whose apply step the test finishes by hand.
struct ScriptedPage {
  std::string name;
  // Shared by the pages of a test, so it records the order in which their steps start.
  std::vector<std::string>* log;
  bool changed = true;
  // Set while a step is under way; calling it with an outcome ends the step.
  std::function<void(ApplyOutcome)> pending;
  std::optional<ApplyOutcome> answer;  // set: the step finishes at once with it

  // Both functions capture this page by address, so it must not be moved or copied once its probe
  // has been handed to a window.
  ChangeProbe probe() {
    return ChangeProbe{[this] { return changed; },
                       [this](std::function<void(ApplyOutcome)> done) {
                         // Logged before the outcome is known, so a failing step appears in the
                         // log too.
                         log->push_back(name);
                         // The answer is copied, so the same page can serve several runs.
                         if (answer) return done(*answer);
                         pending = std::move(done);
                       }};
  }
};

// Several tests end with the window closed, after which window_ is a stale address. weak_ is what
// tells whether the window still exists.
class PropertiesFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(PropertiesWindow::create("Frame Properties", std::nullopt, nullptr));
    weak_ = WeakObject<GtkWindow>(window_);
  }
  void TearDown() override {
    // Dialogs go first, while they can still be found through the window they belong to.
    for (GtkWindow* dialog : dialogs_of(window_)) gtk_window_destroy(dialog);
    // Destroys the window only when the test has not already closed it.
    if (Ref<GtkWindow> alive = weak_.lock()) gtk_window_destroy(alive.get());
    // Lets work queued by the closing windows run before the next test begins.
    spin(10);
  }
  // Names count from 0, so two pages are page0 and page1; the tests select and compare tabs by
  // these names.
  void add_pages(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "page" + std::to_string(i);
      PropertiesWindow::append_tab(window_, name, "Tab " + std::to_string(i), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    }
  }
  bool open() const { return static_cast<bool>(weak_.lock()); }
  PropertiesWindow::Buttons buttons() const { return PropertiesWindow::buttons(window_); }

  GtkWindow* window_ = nullptr;
  WeakObject<GtkWindow> weak_;
  std::vector<std::string> log_;
};

// Covers two failed runs in a row: one with a text, which opens a dialog, and one without, which
// must not add another.
TEST_F(PropertiesFrame, AFailedStepStopsTheRunAndShowsItsTextOnce) {
  add_pages(1);
  ScriptedPage first{"first", &log_}, second{"second", &log_};
  first.answer = ApplyOutcome(std::unexpected(std::string("The name is taken.")));
  second.answer = ApplyOutcome();
  PropertiesWindow::add_change_probe(window_, first.probe());
  PropertiesWindow::add_change_probe(window_, second.probe());
  int after_apply = 0;
  PropertiesWindow::add_after_apply_handler(window_, [&] { ++after_apply; });
  gtk_window_present(window_);
  // Nothing has been applied yet, but both pages report changes, so Apply is available from the
  // start.
  EXPECT_TRUE(sensitive(buttons().apply));

  std::optional<ApplyOutcome> outcome;
  PropertiesWindow::apply_changes(window_, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  // The second page would have succeeded, so its absence from the log shows that the run ended at
  // the first failure.
  EXPECT_EQ(log_, std::vector<std::string>{"first"});
  // The handler runs after a failed run as well, because earlier steps may already have changed
  // something.
  EXPECT_EQ(after_apply, 1);
  EXPECT_TRUE(sensitive(buttons().apply)) << "the changes are still there";
  EXPECT_TRUE(sensitive(buttons().ok));
  ASSERT_TRUE(wait_until([&] { return dialogs_of(window_).size() == 1; }));

  // OK after a failure keeps the window open; an empty text shows no second dialog.
  first.answer = ApplyOutcome(std::unexpected(std::string()));
  PropertiesWindow::ok(window_);
  // Time has to pass here: the window staying open and the dialog count staying at one cannot be
  // waited for.
  spin(100);
  EXPECT_TRUE(open());
  ASSERT_EQ(dialogs_of(window_).size(), 1u);
  // The second run counted too, which proves that OK did start one and did not merely leave the
  // window alone.
  EXPECT_EQ(after_apply, 2);

  // The error's own OK puts it away, leaving the window as it was.
  GtkWindow* error = dialogs_of(window_).front();
  ASSERT_TRUE(TW_IS_DIALOG(error));
  // A reference into the dialog, so it is used only until the press below closes it.
  const std::vector<GtkButton*>& answers = Dialog::of(TW_DIALOG(error)).buttons();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_STREQ(gtk_button_get_label(answers.front()), "OK");
  // This press takes a widget, while the one above looks up a window shortcut by its accelerator.
  ASSERT_TRUE(testing::press(GTK_WIDGET(answers.front())));
  EXPECT_TRUE(wait_until([&] { return dialogs_of(window_).empty(); }));
  EXPECT_TRUE(open());
  EXPECT_TRUE(sensitive(buttons().apply));
}

TEST_F(PropertiesFrame, TrailingProbesRunLastAndUnchangedPagesAreSkipped) {
  add_pages(2);
  // The trailing page is registered between the others on purpose, so that the order of
  // registration alone would not put it last.
  ScriptedPage trailing{"trailing", &log_}, early{"early", &log_}, quiet{"quiet", &log_}, late{"late", &log_};
  for (ScriptedPage* p : {&trailing, &early, &quiet, &late}) p->answer = ApplyOutcome();
  quiet.changed = false;
  PropertiesWindow::add_change_probe(window_, early.probe());
  PropertiesWindow::add_trailing_change_probe(window_, trailing.probe());
  PropertiesWindow::add_change_probe(window_, quiet.probe());
  PropertiesWindow::add_change_probe(window_, late.probe());
  gtk_window_present(window_);
  // OK applies first and closes the window once the run has succeeded, so the log is complete when
  // the window is gone.
  PropertiesWindow::ok(window_);
  ASSERT_TRUE(wait_until([&] { return !open(); }));
  EXPECT_EQ(log_, (std::vector<std::string>{"early", "late", "trailing"}));
}

// With no changed page there is no run to wait for, and the empty log confirms that no step was
// started.
TEST_F(PropertiesFrame, OkWithoutChangesClosesAtOnce) {
  add_pages(1);
  ScriptedPage page{"page", &log_};
  page.changed = false;
  PropertiesWindow::add_change_probe(window_, page.probe());
  gtk_window_present(window_);
  EXPECT_FALSE(sensitive(buttons().apply));
  ASSERT_TRUE(testing::press(GTK_WIDGET(buttons().ok)));
  ASSERT_TRUE(wait_until([&] { return !open(); }));
  EXPECT_TRUE(log_.empty());
}

// A close during an apply run waits for it: carried out when it succeeds, forgotten when it fails.
TEST_F(PropertiesFrame, ACloseDuringApplyWaitsForTheRun) {
  add_pages(1);
  // Has no answer set, so its step stays open until the test calls pending.
  ScriptedPage page{"page", &log_};
  PropertiesWindow::add_change_probe(window_, page.probe());
  int closed = 0;
  PropertiesWindow::add_close_handler(window_, [&] { ++closed; });
  gtk_window_present(window_);

  // The failing round comes first because the succeeding one closes the window.
  for (const bool succeed : {false, true}) {
    // A function that was moved from has no specified content, so it is cleared for the wait below
    // to notice the new step.
    page.pending = nullptr;
    PropertiesWindow::apply_changes(window_);
    ASSERT_TRUE(wait_until([&] { return static_cast<bool>(page.pending); }));
    EXPECT_FALSE(sensitive(buttons().ok));
    EXPECT_FALSE(sensitive(buttons().cancel));
    // A second run while one runs ends at once.
    std::optional<ApplyOutcome> second;
    PropertiesWindow::apply_changes(window_, [&](ApplyOutcome o) { second = std::move(o); });
    // Checked without turning the main loop, so the refusal must arrive before apply_changes
    // returns.
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
    // The key counts as consumed although the close itself is put off.
    ASSERT_TRUE(press(window_, "Escape").value_or(false));
    spin(50);
    ASSERT_TRUE(open());
    // Holds in the second round too, since the close asked for in the failed round was dropped and
    // not kept for later.
    EXPECT_EQ(closed, 0);
    // Moved out first, so that pending is free again should the callback lead to another step.
    auto done = std::move(page.pending);
    // The error carries an empty text, so the failed round opens no dialog.
    done(succeed ? ApplyOutcome() : ApplyOutcome(std::unexpected(std::string())));
    if (succeed) {
      EXPECT_TRUE(wait_until([&] { return !open(); }));
    } else {
      spin(100);
      EXPECT_TRUE(open()) << "a failed run keeps the window";
    }
  }
  // Escape was pressed in both rounds, but only the second close was carried out.
  EXPECT_EQ(closed, 1);
}

TEST_F(PropertiesFrame, ClosingCancelsTrackedTasksAndLaterOnesAtOnce) {
  add_pages(1);
  Cancellation early{adopt(g_cancellable_new())};
  PropertiesWindow::track_cancellable(window_, early);
  int closed = 0;
  PropertiesWindow::add_close_handler(window_, [&] { ++closed; });
  // Closing destroys the window, and the calls after it still use window_, so this reference keeps
  // the object valid.
  Ref<GtkWindow> hold = share(window_);
  // gtk_window_close does nothing on a window that is not realized, so the window has to be shown
  // first.
  gtk_window_present(window_);
  gtk_window_close(window_);
  // Checked straight after the close, so cancelling must happen during it and not from a later
  // turn of the main loop.
  EXPECT_TRUE(g_cancellable_is_cancelled(early.cancellable.get()));
  EXPECT_EQ(closed, 1);
  Cancellation late{adopt(g_cancellable_new())};
  // A task that starts after the close has no later event to stop it, so it is cancelled while
  // being registered.
  PropertiesWindow::track_cancellable(window_, late);
  EXPECT_TRUE(g_cancellable_is_cancelled(late.cancellable.get()));
  gtk_window_close(window_);
  EXPECT_EQ(closed, 1) << "close handlers run once";
}

TEST_F(PropertiesFrame, ASingleTabHidesTheStripAndCannotBeSwitchedOff) {
  add_pages(1);
  GtkWidget* rows = PropertiesWindow::tab_rows(window_);
  EXPECT_FALSE(gtk_widget_get_visible(rows));
  GtkWidget* tab = gtk_widget_get_first_child(rows);
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(tab));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(tab)));
  // Clicking the active toggle would turn it off and leave no tab current, so the window turns it
  // back on.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tab), FALSE);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(tab)));
  PropertiesWindow::show_tabs_always(window_);
  EXPECT_TRUE(gtk_widget_get_visible(rows));
}

TEST_F(PropertiesFrame, TabKeysWrapAndDigitsStopAtTheLastTab) {
  add_pages(5);
  gtk_window_present(window_);
  const auto current = [&] { return PropertiesWindow::current_tab_name(window_).value_or(""); };
  // Starts on the last of five tabs, so one step forward has to wrap to page0 and one step back
  // has to return to page4.
  ASSERT_TRUE(PropertiesWindow::select_tab(window_, "page4"));
  EXPECT_EQ(press(window_, "<Primary>Tab"), true);
  EXPECT_EQ(current(), "page0");
  // Shift and Tab together arrive as the key ISO_Left_Tab, so the shortcut is looked up under that
  // name.
  EXPECT_EQ(press(window_, "<Primary><Shift>ISO_Left_Tab"), true);
  EXPECT_EQ(current(), "page4");
  // Digits count from 1 and page names from 0, so 3 leads to page2.
  EXPECT_EQ(press(window_, "<Primary>3"), true);
  EXPECT_EQ(current(), "page2");
  EXPECT_EQ(press(window_, "<Primary>9"), true) << "consumed though there is no ninth tab";
  EXPECT_EQ(current(), "page2");
  // Clicking a tab button turns the page; only the current button takes focus by Tab.
  GtkWidget* rows = PropertiesWindow::tab_rows(window_);
  GtkWidget* second = gtk_widget_get_next_sibling(gtk_widget_get_first_child(rows));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(second), TRUE);
  EXPECT_EQ(current(), "page1");
  // The other tabs are reached with the arrow keys, so Tab itself has a single stop in the strip.
  for (GtkWidget* tab = gtk_widget_get_first_child(rows); tab != nullptr; tab = gtk_widget_get_next_sibling(tab))
    EXPECT_EQ(gtk_widget_get_focusable(tab), tab == second);
  // Arrows on the strip wrap; Home and End jump.
  EXPECT_TRUE(PropertiesWindow::handle_tab_key(window_, GDK_KEY_Left, GdkModifierType(0)));
  EXPECT_EQ(current(), "page0");
  EXPECT_TRUE(PropertiesWindow::handle_tab_key(window_, GDK_KEY_Left, GdkModifierType(0)));
  EXPECT_EQ(current(), "page4");
  EXPECT_TRUE(PropertiesWindow::handle_tab_key(window_, GDK_KEY_Home, GdkModifierType(0)));
  EXPECT_EQ(current(), "page0");
  // With Shift held the key is not taken, so it stays available to others and the page does not
  // turn.
  EXPECT_FALSE(PropertiesWindow::handle_tab_key(window_, GDK_KEY_Right, GDK_SHIFT_MASK));
  EXPECT_EQ(current(), "page0");
  EXPECT_TRUE(PropertiesWindow::focus_in_tabs(window_));
}

TEST_F(PropertiesFrame, PageDownIsAnExtraKeyButControlTabIsNot) {
  add_pages(3);
  gtk_window_present(window_);
  // The setting belongs to the registry and not to this window, so it outlasts the test, which
  // leaves it switched on.
  ShortcutRegistry::set_extra_keyboard_shortcuts(false);
  // False differs from no value here: the shortcut exists, but its action declined the key.
  EXPECT_EQ(press(window_, "<Primary>Page_Down"), false) << "the key passes on";
  EXPECT_EQ(PropertiesWindow::current_tab_name(window_), "page0");
  EXPECT_EQ(press(window_, "<Primary>Tab"), true);
  EXPECT_EQ(PropertiesWindow::current_tab_name(window_), "page1");
  ShortcutRegistry::set_extra_keyboard_shortcuts(true);
  EXPECT_EQ(press(window_, "<Primary>Page_Down"), true);
  EXPECT_EQ(PropertiesWindow::current_tab_name(window_), "page2");
}

TEST_F(PropertiesFrame, RefreshGetsTheShownPageAndWidthsFollowTheFixedWidth) {
  add_pages(2);
  std::vector<std::string> refreshed;
  PropertiesWindow::add_refresh_handler(window_, [&](const std::string& name) { refreshed.push_back(name); });
  // Moves off the first page, so that a handler given a fixed page0 would be noticed.
  PropertiesWindow::select_tab(window_, "page1");
  EXPECT_EQ(press(window_, "F5"), true);
  EXPECT_EQ(refreshed, std::vector<std::string>{"page1"});

  // Applies to pages added from here on. The new page gets 476, which is 500 less 24, while page0
  // was added earlier and keeps 354.
  PropertiesWindow::set_fixed_width(window_, 500);
  GtkWidget* later = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  PropertiesWindow::append_tab(window_, "", "Unnamed", later);
  int width = 0;
  gtk_widget_get_size_request(later, &width, nullptr);
  EXPECT_EQ(width, 476);
  gtk_widget_get_size_request(PropertiesWindow::page_named(window_, "page0"), &width, nullptr);
  EXPECT_EQ(width, 354);
  // An unknown name is reported by the return value.
  EXPECT_FALSE(PropertiesWindow::select_tab(window_, "nothing"));
}

}  // namespace
}  // namespace tw
