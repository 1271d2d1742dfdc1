// The organizer dialog on real folders: its preview of the folder's rules, the rules list
// saving at once, and a run that overwrites nothing and is undone in one step.
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/tests/player/held_by_player.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/transfer_panel_probe.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/organize.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/organizer_bar/organizer_bar.hpp"
#include "tw-app/window/organizer_dialog/organizer_dialog.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"

#include <sys/inotify.h>
#include <unistd.h>
#include <utime.h>

#include <functional>
#include <string_view>
#include <tuple>

namespace tw {
namespace {

// Runs the organizer on real folders below the test's own folder: rules are saved through the
// application context, the dialog previews them, and a run moves files that the tests then look
// for on disk. The fixture opens a window with the organizer on, writes test files and finds
// widgets by css class or button text. Its subclasses add the suggestion bar, with very heavy
// rules files, and the rule editor; the plain tests between them check the text and number
// helpers. Dialogs, previews and runs finish through the main loop, so tests wait for a visible
// result before they check it. Several tests use real pointer or key input, which needs the window
// shown and the target scrolled into view.
class Organizer : public ActionHandlers {
 protected:
  TwBrowserWindow* open_at(const fs::path& folder) {
    TwBrowserWindow* window = open([](Preferences& p) {
      // The organizer is unavailable without file_organizer, as the test of its option shows, so
      // it is set before the window exists.
      p.confirm_finished_actions = false;
      p.file_organizer = true;
    });
    BrowserWindow& w = BrowserWindow::of(window);
    // A nullopt only says that the navigation was accepted; the folder is reached later, hence the
    // wait. These are EXPECTs because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder); }));
    // Shown, as a person has it, so that its dialogs' buttons can be pressed.
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    return window;
  }
  static void put(const fs::path& path, const char* bytes) {
    // The temporary stream closes at the end of this statement. The time is set after that, since
    // a later write would replace it with the present time.
    std::ofstream(path) << bytes;
    const utimbuf old{1'600'000'000, 1'600'000'000};
    ::utime(path.c_str(), &old);
  }
  static OrganizerRule move_rule(const fs::path& from, const fs::path& to, const char* extensions) {
    OrganizerRule rule;
    // The id comes from the extensions alone: "jpg" gives "rjpg". Two rules for the same
    // extensions therefore share an id unless the caller sets another.
    rule.id = "r" + std::string(extensions);
    rule.name = std::string("Move ") + extensions;
    rule.source_folder = uri_of(from);
    rule.conditions = {{RuleCondition::Type::Extension, extensions}};
    rule.action = {RuleAction::Type::MoveTo, uri_of(to)};
    return rule;
  }
  static AppContext& context_of(TwBrowserWindow* window) {
    return AppContext::of(BrowserWindow::of(window).context());
  }
  // A window on `here`, which holds a.jpg, with a rule that moves jpg files to `out`.
  TwBrowserWindow* open_with_a_picture_rule(const fs::path& here, const fs::path& out) {
    fs::create_directories(here);
    fs::create_directories(out);
    put(here / "a.jpg", "a");
    TwBrowserWindow* window = open_at(here);
    // The rule is stored straight in the context, without the dialog, and before a test opens one.
    // It does not ask to be suggested, as move_rule leaves that flag alone.
    EXPECT_TRUE(context_of(window).save_organizer_rules({move_rule(here, out, "jpg")}).has_value());
    return window;
  }
  // Every descendant of the widget with the css class, in tree order.
  static std::vector<GtkWidget*> with_class(GtkWidget* root, const char* css_class) {
    std::vector<GtkWidget*> found;
    // The root itself can match, and a parent comes before its children. Tests that take the first
    // result rely on this order.
    if (gtk_widget_has_css_class(root, css_class)) found.push_back(root);
    for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      auto below = with_class(c, css_class);
      found.insert(found.end(), below.begin(), below.end());
    }
    return found;
  }
  // Every button under the widget whose label or tooltip is the text, in tree order.
  static std::vector<GtkWidget*> buttons_named(GtkWidget* root, std::string_view text) {
    std::vector<GtkWidget*> found;
    if (GTK_IS_BUTTON(root)) {
      const char* label = gtk_button_get_label(GTK_BUTTON(root));
      const char* tip = gtk_widget_get_tooltip_text(root);
      // A button whose label and tooltip both match is added once. Either may be null, as for a
      // button that shows only an icon, so each is checked before it is compared.
      if ((label != nullptr && label == text) || (tip != nullptr && tip == text)) found.push_back(root);
    }
    for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      auto below = buttons_named(c, text);
      found.insert(found.end(), below.begin(), below.end());
    }
    return found;
  }
  static std::string summary(TwDialog* dialog) {
    auto labels = with_class(GTK_WIDGET(dialog), "organizer-summary");
    // Before the summary label exists this is an empty text, so a wait loop can poll it from the
    // moment the dialog opens.
    return labels.empty() ? "" : gtk_label_get_text(GTK_LABEL(labels[0]));
  }
  static GtkButton* run_button(TwDialog* dialog) {
    for (GtkButton* b : Dialog::of(dialog).buttons())
      if (std::string(gtk_button_get_label(b) ? gtk_button_get_label(b) : "") == "Run organizer") return b;
    // Callers that need the button check for null, which means that no button of the dialog has
    // this label.
    return nullptr;
  }
  bool idle(TwBrowserWindow* window) {
    // This returns false when the window is still busy at the end of the wait, so callers assert
    // it before they look at the files a run or an undo has left.
    return wait_until([&] { return !BrowserWindow::of(window).file_operations_running(); });
  }
  TwDialog* open_dialog(TwBrowserWindow* window) {
    activate(window, "organize-folder");
    TwDialog* dialog = nullptr;
    // The result of the wait is dropped: on a timeout the dialog is still null, and the callers
    // assert on that.
    wait_until([&] { return (dialog = shown_dialog()) != nullptr; });
    return dialog;
  }
  // Clicks the dialog's Rules tab, where the rules and their buttons are.
  static void show_rules(TwDialog* dialog) {
    GtkWidget* tabs = nullptr;
    std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
      // The search ends at the first notebook: once tabs is set, the loop below stops at each
      // level of the recursion.
      if (GTK_IS_NOTEBOOK(w)) tabs = w;
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr && tabs == nullptr; c = gtk_widget_get_next_sibling(c))
        find(c);
    };
    find(GTK_WIDGET(dialog));
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // and fails again at its next step.
    ASSERT_NE(tabs, nullptr);
    GtkNotebook* notebook = GTK_NOTEBOOK(tabs);
    // Pages count from 0, so page 1 is the second tab. The label is pressed with the pointer, and
    // the wait below sees that the page has really changed.
    ASSERT_TRUE(testing::press(gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, 1))));
    ASSERT_TRUE(wait_until([&] { return gtk_notebook_get_current_page(notebook) == 1; }));
    // Add rule lies below the fold of the dialog's page.
    wheel(tabs, true);
  }
  // Turns the mouse wheel over the widget, down or up, as a person scrolls a dialog's page.
  static void wheel(GtkWidget* over, bool down) {
    // The pointer is put on the middle of the widget first, because the wheel acts on what lies
    // under the pointer.
    ASSERT_TRUE(testing::pointer_to(over, gtk_widget_get_width(over) / 2.0, gtk_widget_get_height(over) / 2.0));
    // X11 reports the wheel as buttons: 5 turns it down and 4 up. Five clicks 50 ms apart make one
    // scroll.
    ASSERT_TRUE(testing::xdotool_while_looping(std::string("click --repeat 5 --delay 50 ") + (down ? "5" : "4")));
    // The scroll events are handled here, so that the caller presses at the new positions. These
    // iterations do not block when nothing is pending.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  }
};

// Of four files, a.jpg can move, b.jpg matches but its name is taken in the target folder, and
// c.txt matches no rule. The preview must tell these apart before the run, and the run must then
// do just what it showed.
TEST_F(Organizer, ThePreviewCountsWhatMovesAndTheRunIsUndoneInOneStep) {
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  fs::create_directories(here);
  fs::create_directories(out);
  put(here / "a.jpg", "new a");
  put(here / "b.jpg", "new b");
  put(here / "c.txt", "left");
  put(out / "b.jpg", "old b");
  TwBrowserWindow* window = open_at(here);
  ASSERT_TRUE(context_of(window).save_organizer_rules({move_rule(here, out, "jpg")}).has_value());
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  // Two files match the rule but the summary counts one, since b.jpg is shown as skipped and not
  // as moved.
  ASSERT_TRUE(wait_until([&] { return summary(dialog) == "1 file will be moved or copied."; })) << summary(dialog);
  const auto skipped = with_class(GTK_WIDGET(dialog), "organizer-skipped");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(with_class(GTK_WIDGET(dialog), "organizer-row-title").size(), 3u);  // two planned, one rule
  ASSERT_NE(run_button(dialog), nullptr);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(run_button(dialog))));

  answer(dialog, "Run organizer");
  ASSERT_TRUE(wait_until([&] { return fs::exists(out / "a.jpg"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_FALSE(fs::exists(here / "a.jpg"));
  EXPECT_TRUE(fs::exists(here / "b.jpg"));  // its name is taken there, and nothing is overwritten
  std::stringstream kept;
  // The content is compared, not just the existence of the file, since an overwritten b.jpg would
  // exist too.
  kept << std::ifstream(out / "b.jpg").rdbuf();
  EXPECT_EQ(kept.str(), "old b");

  activate(window, "undo");
  // One undo has to bring the file back; the check below sees that it was moved back and not
  // copied.
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "a.jpg"); }));
  EXPECT_FALSE(fs::exists(out / "a.jpg"));
}

// The dialog as it opens: its own title bar, 740 by 520, the folder's path above the tabs, and
// "Run organizer" as the button that Enter presses.
TEST_F(Organizer, TheDialogIsTitledNamesItsFolderAndEnterRunsIt) {
  // The test needs real keyboard focus and a real Return key from the window system, which xdotool
  // gives.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  TwBrowserWindow* window = open_with_a_picture_rule(here, out);
  gtk_window_present(GTK_WINDOW(window));
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
  GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(dialog));
  ASSERT_NE(bar, nullptr) << "no title bar of its own";
  auto titles = with_class(bar, "dialog-window-title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(titles[0])), "Organize folder");
  EXPECT_TRUE(gtk_widget_get_mapped(titles[0]));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(Dialog::of(dialog).frame_state().title_label())))
      << "the title is not said twice";
  // The window on the screen, its edges included.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(dialog));
  EXPECT_EQ(gdk_surface_get_width(surface), 740);
  EXPECT_EQ(gdk_surface_get_height(surface), 520);
  // The lines of the body above the tabs.
  std::vector<std::string> hints;
  // Only the direct children of the body are looked at, so hints inside the tabs' pages do not
  // count. The list must hold just the folder's path.
  for (GtkWidget* line = gtk_widget_get_first_child(GTK_WIDGET(Dialog::of(dialog).frame_state().body()));
       line != nullptr; line = gtk_widget_get_next_sibling(line))
    if (GTK_IS_LABEL(line) && gtk_widget_get_mapped(line) && gtk_widget_has_css_class(line, "dialog-hint"))
      hints.push_back(gtk_label_get_text(GTK_LABEL(line)));
  EXPECT_EQ(hints, std::vector<std::string>{here.string()});

  ASSERT_TRUE(wait_until([&] { return summary(dialog) == "1 file will be moved or copied."; })) << summary(dialog);
  // A random number in the title lets xdotool find this dialog and not a window of another test
  // running on the same display.
  const std::string title = "tw-organize-" + std::to_string(g_random_int());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // xdotool is a process of its own and searches the display server, so the new title has to be
  // sent there before it starts.
  gdk_display_flush(gdk_display_get_default());
  // The condition is never true: this just runs the main loop for 200 ms.
  wait_until([] { return false; }, 200);
  ASSERT_TRUE(testing::xdotool("search --sync --name " + title + " windowfocus --sync"));
  // The key goes to whichever window has the focus, so Return is sent only after the dialog has
  // become active.
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }));
  ASSERT_TRUE(testing::xdotool("key Return"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(out / "a.jpg"); })) << "Enter ran nothing";
  ASSERT_TRUE(idle(window));
  EXPECT_FALSE(fs::exists(here / "a.jpg"));
}

// A run asked for while the window is busy, or while it refuses changes, says why in the dialog,
// which stays open and moves nothing; once the window is free the same dialog runs.
TEST_F(Organizer, ARunWaitsInItsDialogWhileTheWindowIsBusy) {
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  TwBrowserWindow* window = open_with_a_picture_rule(here, out);
  BrowserWindow& w = BrowserWindow::of(window);
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(wait_until([&] { return summary(dialog) == "1 file will be moved or copied."; })) << summary(dialog);
  // A shown label of the dialog with exactly this text.
  std::function<bool(GtkWidget*, const std::string&)> shows = [&](GtkWidget* w, const std::string& text) {
    // A hidden widget ends the search of its whole subtree, so a message inside a hidden parent
    // does not count as said.
    if (!gtk_widget_get_visible(w)) return false;
    if (GTK_IS_LABEL(w) && gtk_label_get_text(GTK_LABEL(w)) == text) return true;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (shows(c, text)) return true;
    return false;
  };
  auto says = [&](const std::string& text) { return shows(GTK_WIDGET(dialog), text); };
  // This takes the window's place for a file operation, and finish_operation below gives it back.
  // Until then a run from the dialog has to be refused.
  ASSERT_NE(begin_operation(w, "Holding the window"), nullptr);
  answer(dialog, "Run organizer");
  EXPECT_TRUE(wait_until([&] { return says("Another file operation is running. Run the organizer once it ends."); }));
  EXPECT_EQ(shown_dialog(), dialog) << "the dialog stays open";
  finish_operation(w);
  // The refused run must not have been queued: a.jpg is still in place after the window is free
  // again.
  EXPECT_TRUE(fs::exists(here / "a.jpg"));
  // The same dialog is answered a second time, which works only if the refusal left its button and
  // its plan usable.
  answer(dialog, "Run organizer");
  EXPECT_TRUE(wait_until([&] { return fs::exists(out / "a.jpg"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_FALSE(fs::exists(here / "a.jpg"));
}

// A run lets go of the files it moves first; a player on a file the run leaves alone plays on.
TEST_F(Organizer, ARunStopsPlayersOnTheFilesItMoves) {
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  fs::create_directories(here);
  fs::create_directories(out);
  put(here / "a.ogg", "a");
  put(here / "c.txt", "left");
  TwBrowserWindow* window = open_at(here);
  ASSERT_TRUE(context_of(window).save_organizer_rules({move_rule(here, out, "ogg")}).has_value());
  // Both players are in place before the dialog opens. Only a.ogg matches the rule, so after the
  // run the first must have been released once and the second not at all.
  testing::HeldByPlayer moved(uri_of(here / "a.ogg")), left(uri_of(here / "c.txt"));
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(wait_until([&] { return summary(dialog) == "1 file will be moved or copied."; })) << summary(dialog);
  answer(dialog, "Run organizer");
  ASSERT_TRUE(wait_until([&] { return fs::exists(out / "a.ogg"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(moved.released, 1);
  EXPECT_EQ(left.released, 0);
  // While files are being moved they are marked busy; a mark left behind would still show here
  // after the run has ended.
  EXPECT_FALSE(files_busy(uri_of(here / "a.ogg"), "")) << "the mark ends with the run";
}

// The run is the window's operation from its start: it shows in the window's panel while the
// players of its files are still ending, and stopped there it moves nothing, says nothing more
// and leaves the bar counting the files that are still to be organized.
TEST_F(Organizer, AStoppedRunMovesNothingAndTheBarCountsAgain) {
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  fs::create_directories(here);
  fs::create_directories(out);
  // Each player's helper outlives its quit line, so the release takes a second per file.
  std::vector<Ref<GtkMediaStream>> players;
  // Eight files at about a second each keep the run in its release step for roughly eight seconds,
  // which leaves time to find and press the cancel button before any file moves.
  for (int i = 0; i < 8; ++i) {
    const fs::path file = here / ("song" + std::to_string(i) + ".ogg");
    put(file, "music");
    Ref<GFile> at = adopt(g_file_new_for_path(file.c_str()));
    players.push_back(adopt(gtk_media_file_new_for_file(at.get())));
    register_player(players.back().get(), uri_of(file), uri_of(file), [] {
      return adopt(g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, nullptr, "sleep", "30", nullptr));
    });
  }
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* bar = GTK_WIDGET(w.built().organizer_bar);
  // The rule is kept in a variable because it is saved twice: first without the suggestion, then
  // with it while the dialog is open.
  OrganizerRule rule = move_rule(here, out, "ogg");
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule}).has_value());
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(wait_until([&] { return summary(dialog) == "8 files will be moved or copied."; })) << summary(dialog);
  // Another window asks for the rule to be suggested meanwhile.
  rule.suggest_on_open = true;
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule}).has_value());
  // Saving the rule alone does not bring up the bar for the folder already shown. When it appears
  // later, that must come from the stopped run.
  EXPECT_FALSE(gtk_widget_get_visible(bar));

  answer(dialog, "Run organizer");
  TwTransferPanel* panel = w.built().transfer_panel;
  // Three seconds is much less than the eight or so the players take to end, so the run has to
  // appear in the panel during the release and not after it.
  ASSERT_TRUE(wait_until([&] { return TransferPanel::shows_action(panel); }, 3000))
      << "the run is not in the window's panel while its players end";
  // The button may be mapped later than the action is shown, and a click needs it on screen.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(TransferPanel::child(panel, "cancel_button")); }, 5000));
  ASSERT_TRUE(testing::click(panel, "cancel_button"));
  ASSERT_TRUE(idle(window));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(fs::exists(here / ("song" + std::to_string(i) + ".ogg"))) << i;
  EXPECT_TRUE(fs::is_empty(out));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(bar); }, 10000)) << "the bar was not counted again";
  // All eight files are still in the folder and the stored rule now asks to be suggested, so the
  // new count is 8.
  EXPECT_STREQ(gtk_label_get_text(w.built().organizer_text), "8 files match your organizer rules");
  EXPECT_EQ(shown_dialog(), nullptr) << "a stop is no failure to tell of";
  activate(window, "undo");
  // A wrong undo would need the main loop to move anything, so it gets 50 turns before the folder
  // is checked. The stopped run must have left no step to undo.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(fs::is_empty(out));
}

// The folder's one rule is stored switched off, so the dialog has nothing to run. Turning on its
// switch must save the rule and renew the preview while the dialog stays open.
TEST_F(Organizer, RulesSwitchedOffLeaveNothingToRunAndTheSwitchSavesAtOnce) {
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  fs::create_directories(here);
  fs::create_directories(out);
  put(here / "a.jpg", "a");
  TwBrowserWindow* window = open_at(here);
  OrganizerRule rule = move_rule(here, out, "jpg");
  rule.enabled = false;
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule}).has_value());
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  // Waiting for any text, and comparing it afterwards, makes a wrong summary fail with both texts
  // shown instead of as a plain timeout.
  ASSERT_TRUE(wait_until([&] { return !summary(dialog).empty(); }));
  EXPECT_EQ(summary(dialog), "No rules organize this folder yet. Add one on the Rules tab.");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(run_button(dialog))));

  std::vector<GtkWidget*> switches;
  for (GtkWidget* list : with_class(GTK_WIDGET(dialog), "organizer-list")) {
    for (GtkWidget* w = gtk_widget_get_first_child(list); w != nullptr; w = gtk_widget_get_next_sibling(w)) {
      GtkWidget* box = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(w));
      // Rows of planned files share the css class of the lists with the rules' rows; a rule's row
      // is known by the switch that comes first in its box.
      if (GtkWidget* first = gtk_widget_get_first_child(box); first != nullptr && GTK_IS_SWITCH(first))
        switches.push_back(first);
    }
  }
  ASSERT_EQ(switches.size(), 1u);
  // The rule's switch, on the Rules tab, at the top of its page.
  show_rules(dialog);
  // show_rules has scrolled the page down to the Add rule button, so it is scrolled up again to
  // bring the switch under the pointer.
  wheel(switches[0], false);
  ASSERT_TRUE(testing::press(switches[0]));
  ASSERT_TRUE(wait_until([&] { return gtk_switch_get_active(GTK_SWITCH(switches[0])); }));
  ASSERT_TRUE(wait_until([&] { return summary(dialog) == "1 file will be moved or copied."; })) << summary(dialog);
  // The rules are loaded while the dialog is still open, which shows that the switch saves by
  // itself. The Cancel that follows has nothing to take back.
  const auto stored = context_of(window).load_organizer_rules();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].enabled);
  answer(dialog, "Cancel");
  EXPECT_TRUE(fs::exists(here / "a.jpg"));
}

// A rules file that cannot be read is kept aside by the next save, and every window says where.
TEST_F(Organizer, SavingOverAnUnreadableRulesFileKeepsItAsideAndSaysWhere) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  TwBrowserWindow* window = open_at(here);
  const fs::path file = fs::path(context_of(window).config_folder()) / "organizer-rules.json";
  // The comma with no value before it makes this invalid JSON, so the file as a whole cannot be
  // parsed.
  const std::string broken = "{\"version\": 1, \"rules\": [,]}";
  std::ofstream(file) << broken;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // An unreadable file loads as no rules. Loading leaves it in place; it is the save after it that
  // sets it aside.
  EXPECT_TRUE(context_of(window).load_organizer_rules().empty());
  ASSERT_TRUE(context_of(window).save_organizer_rules({move_rule(here, folder_ / "out", "jpg")}).has_value());
  std::vector<fs::path> kept;
  // The end of the kept file's name is not fixed, so the folder is searched by the part that is.
  // Exactly one such file may exist after one save.
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().starts_with("organizer-rules.json.unreadable-")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  std::ifstream in(kept[0]);
  // The kept file must hold the same bytes as before, so that the user can still mend it by hand.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
  EXPECT_EQ(BrowserWindow::of(window).last_toast(),
            "Your previous organizer rules could not be read and were kept as “" + kept[0].string() + "”.");
  EXPECT_EQ(context_of(window).load_organizer_rules().size(), 1u);
}

// A rule's description keeps to one line, cut at its end when it is longer than the row, and
// "Add rule…" is drawn as plainly as the rows' "Edit…", with no frame of its own.
TEST_F(Organizer, TheRulesTabCutsLongDescriptionsAndDrawsAddRulePlain) {
  const fs::path here = folder_ / "here";
  // The folder name is 3 + 120 = 123 characters: short enough for a usual file system's limit of
  // 255 bytes, but far too long for a row of this dialog.
  const fs::path out = folder_ / ("out" + std::string(120, 'x'));
  fs::create_directories(here);
  fs::create_directories(out);
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(context_of(window).save_organizer_rules({move_rule(here, out, "pdf")}).has_value());
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  auto tabs = with_class(GTK_WIDGET(dialog), "organizer-tabs");
  ASSERT_EQ(tabs.size(), 1u);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(tabs[0]), 1);
  GtkWidget* description = nullptr;
  GtkWidget* title = nullptr;
  for (GtkWidget* list : with_class(GTK_WIDGET(dialog), "organizer-list")) {
    // The last match is kept. This is enough because the folder is empty: there are no planned
    // files, so the single rule's row gives the only name and description.
    for (GtkWidget* hint : with_class(list, "dialog-hint")) description = hint;
    for (GtkWidget* name : with_class(list, "organizer-row-title")) title = name;
  }
  ASSERT_NE(description, nullptr);
  ASSERT_NE(title, nullptr);
  // Whether a label is cut is known only once it has a width, so the layout is read after the
  // label has been mapped and given its size.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(description) && gtk_widget_get_width(description) > 0; }));
  EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(description))))
      << gtk_label_get_text(GTK_LABEL(description));
  EXPECT_EQ(pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(description))), 1);
  EXPECT_EQ(gtk_widget_get_height(description), gtk_widget_get_height(title)) << "one line, as the rule's name";
  auto add = buttons_named(GTK_WIDGET(dialog), "Add rule\u2026");
  auto edit = buttons_named(GTK_WIDGET(dialog), "Edit\u2026");
  ASSERT_EQ(add.size(), 1u);
  ASSERT_EQ(edit.size(), 1u);
  int add_height = 0, edit_height = 0;
  // The natural height is measured, with -1 for no fixed width; the minimum and the baselines are
  // passed as null because they are not needed. A frame or extra padding around Add rule would
  // make its height the larger one.
  gtk_widget_measure(add[0], GTK_ORIENTATION_VERTICAL, -1, nullptr, &add_height, nullptr, nullptr);
  gtk_widget_measure(edit[0], GTK_ORIENTATION_VERTICAL, -1, nullptr, &edit_height, nullptr, nullptr);
  EXPECT_EQ(add_height, edit_height) << "no frame around its label";
  answer(dialog, "Cancel");
}

// "Add rule…" opens the editor while the list holds fewer than 100 rules of any folder; at 100
// the dialog says why and no editor opens.
TEST_F(Organizer, AddingARuleOpensTheEditorOnlyBelowTheRuleLimit) {
  const fs::path here = folder_ / "here";
  const fs::path elsewhere = folder_ / "elsewhere";
  const fs::path out = folder_ / "out";
  for (const fs::path& p : {here, elsewhere, out}) fs::create_directories(p);
  TwBrowserWindow* window = open_at(here);
  const auto visible_dialogs = [] {
    std::size_t count = 0;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
      // g_list_model_get_item hands over a reference of its own, which is released at the end of
      // each turn. Without that each count would keep the windows alive.
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(tops, i));
      if (TW_IS_DIALOG(w) && gtk_widget_get_visible(w)) ++count;
      g_object_unref(w);
    }
    return count;
  };
  // The two sides of the limit: with 99 rules one more fits, with 100 it does not.
  for (const std::size_t stored : {std::size_t{99}, std::size_t{100}}) {
    std::vector<OrganizerRule> many;
    for (std::size_t i = 0; i < stored; ++i) {
      // The rules belong to another folder, so the dialog for this one lists none of them. The
      // limit still has to count them, as it is for the whole list.
      OrganizerRule rule = move_rule(elsewhere, out, "jpg");
      // move_rule would give every rule the id "rjpg", so each gets its own: "r0", "r1" and so on.
      rule.id = "r" + std::to_string(i);
      many.push_back(rule);
    }
    ASSERT_TRUE(context_of(window).save_organizer_rules(many).has_value()) << stored;
    TwDialog* dialog = open_dialog(window);
    ASSERT_NE(dialog, nullptr);
    const std::vector<GtkWidget*> adds = buttons_named(GTK_WIDGET(dialog), "Add rule\u2026");
    ASSERT_EQ(adds.size(), 1u);
    GtkWidget* add = adds[0];
    // This is taken while the organizer dialog is open and before the press, so an editor shows up
    // as one more dialog than this.
    const std::size_t before = visible_dialogs();
    show_rules(dialog);
    ASSERT_TRUE(testing::press(add));
    GtkLabel* error = Dialog::of(dialog).frame_state().error_label();
    if (stored < 100) {
      ASSERT_TRUE(wait_until([&] { return visible_dialogs() == before + 1; })) << stored;
      EXPECT_STREQ(gtk_label_get_text(error), "");
      TwDialog* editor = nullptr;
      GListModel* tops = gtk_window_get_toplevels();
      for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(tops, i));
        // The editor is the visible dialog that is not the organizer's. The pointer stays usable
        // after the unref because GTK keeps its own reference to a toplevel window until it is
        // destroyed.
        if (TW_IS_DIALOG(w) && gtk_widget_get_visible(w) && TW_DIALOG(w) != dialog) editor = TW_DIALOG(w);
        g_object_unref(w);
      }
      ASSERT_NE(editor, nullptr);
      // The editor has a title bar of its own, whose close button leaves without saving.
      GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(editor));
      ASSERT_NE(bar, nullptr) << "no title bar of its own";
      auto titles = with_class(bar, "dialog-window-title");
      ASSERT_EQ(titles.size(), 1u);
      EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(titles[0])), "New rule");
      auto closers = with_class(bar, "close");
      ASSERT_EQ(closers.size(), 1u);
      ASSERT_TRUE(testing::press(closers[0]));
      ASSERT_TRUE(wait_until([&] { return visible_dialogs() == before; }));
      // Leaving the editor by its close button must add nothing, so the stored count is still 99.
      EXPECT_EQ(context_of(window).load_organizer_rules().size(), stored);
    } else {
      EXPECT_STREQ(gtk_label_get_text(error), "The organizer keeps at most 100 rules.");
      EXPECT_EQ(visible_dialogs(), before);
    }
    answer(dialog, "Cancel");
    // The next round opens a dialog again and takes the one it finds shown, so the old one has to
    // be gone first.
    ASSERT_TRUE(wait_until([&] { return visible_dialogs() == 0; })) << stored;
  }
}

// A row moves only among its folder's rules as stored now: a rule another window has given to
// another folder meanwhile is not swapped into this folder's order, and nothing is saved.
TEST_F(Organizer, MovingARuleSwapsOnlyWithinTheFolderAsStoredNow) {
  const fs::path here = folder_ / "here";
  const fs::path elsewhere = folder_ / "elsewhere";
  const fs::path out = folder_ / "out";
  for (const fs::path& p : {here, elsewhere, out}) fs::create_directories(p);
  TwBrowserWindow* window = open_at(here);
  // Each rule needs its own id, since move_rule would name all of them "rjpg" and the order could
  // not be told.
  const auto rule = [&](const char* id, const fs::path& from) {
    OrganizerRule r = move_rule(from, out, "jpg");
    r.id = id;
    return r;
  };
  // The stored order is read as one text, such as "x d b " with a space after each id, so that one
  // comparison covers order and count.
  const auto stored_ids = [&] {
    std::string ids;
    for (const OrganizerRule& r : context_of(window).load_organizer_rules()) ids += r.id + " ";
    return ids;
  };
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule("x", here), rule("d", elsewhere), rule("b", here)}).has_value());
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  std::vector<GtkWidget*> downs = buttons_named(GTK_WIDGET(dialog), "Move down");
  // Only "x" and "b" belong to this folder, so there are two rows and two buttons; "d" has none.
  // The first button is that of "x".
  ASSERT_EQ(downs.size(), 2u);
  show_rules(dialog);
  // Another window moves "x" to the other folder.
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule("x", elsewhere), rule("d", elsewhere), rule("b", here)}).has_value());
  ASSERT_TRUE(testing::press(downs[0]));
  // The dialog still shows "x" as its first row, but the stored "x" is now in the other folder.
  // The press must go by what is stored, so the order stays as it was.
  EXPECT_EQ(stored_ids(), "x d b ");

  // A rule still of this folder swaps with its folder's neighbour; "d" between them stays put.
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule("x", here), rule("d", elsewhere), rule("b", here)}).has_value());
  ASSERT_TRUE(testing::press(downs[0]));
  // From "x d b" the rule "x" passes over "d" and changes places with "b", which gives "b d x".
  EXPECT_EQ(stored_ids(), "b d x ");
  answer(dialog, "Cancel");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Adds a rules file close to the size limit to the fixture, for the tests of the bar that offers
// to organize the shown folder. Those tests check what the bar counts, when it stays away, and
// that heavy rules do not hold up the window.
class OrganizerSuggestion : public Organizer {
 protected:
  struct HeavyRules {
    TwBrowserWindow* window;
    fs::path here, other, file;
  };
  // A window on `other`, and a rules file of about a megabyte: a rule that suggests moving a.jpg
  // of `here`, then rules of `other` whose sixteen patterns each compile to just under the limit
  // of one pattern, with ids of their own or all of one id.
  HeavyRules open_with_heavy_rules(bool one_id) {
    const fs::path here = folder_ / "here", other = folder_ / "other", out = folder_ / "out";
    for (const fs::path& p : {here, other, out}) fs::create_directories(p);
    put(here / "a.jpg", "a");
    TwBrowserWindow* window = open_at(other);
    // The light rule is put first in the array, so it comes before the heavy ones have used up the
    // budget for compiling patterns.
    OrganizerRule light = move_rule(here, out, "jpg");
    light.suggest_on_open = true;
    nlohmann::ordered_json rules = nlohmann::ordered_json::array({light.to_json()});
    OrganizerRule heavy = move_rule(other, out, "txt");
    heavy.suggest_on_open = true;
    heavy.conditions.clear();
    // The number at the end makes the sixteen patterns differ: \pL{100}0, \pL{100}1 and so on up
    // to \pL{100}15. Equal texts could be compiled once and shared.
    for (int c = 0; c < 16; ++c) heavy.conditions.push_back({RuleCondition::Type::NameRegex, "\\pL{100}" + std::to_string(c)});
    // Each turn adds the length of one rule and 1 for its comma, and the loop ends once a million
    // is reached. The light rule and the outer object are not counted; they and the last rule fit
    // in the 48,576 bytes left below 1,048,576.
    for (std::size_t i = 0, size = 0; size < 1'000'000; ++i) {
      // With one id for all, a rule cannot be told from the others by its id, which is the harder
      // case for whatever keeps results by rule.
      heavy.id = one_id ? "heavy" : "heavy" + std::to_string(i);
      rules.push_back(heavy.to_json());
      size += rules.back().dump().size() + 1;
    }
    const std::string text = nlohmann::ordered_json{{"version", 1}, {"rules", rules}}.dump();
    EXPECT_LT(text.size(), 1'048'576u);
    const fs::path file = fs::path(context_of(window).config_folder()) / "organizer-rules.json";
    // The text is written straight to the rules file instead of being saved through the context,
    // so the program meets it as a file changed from outside. The atomic write means that a reader
    // does not see half of it.
    EXPECT_TRUE(write_data_file_atomically(file, ".organizer-rules-", text).has_value());
    return {window, here, other, file};
  }
};

// The organizer acts only with its option and the program's own menu commands on, and only on
// a local folder.
TEST_F(OrganizerSuggestion, TheOrganizerNeedsItsOptionTheOwnMenuCommandsAndALocalFolder) {
  const struct {
    bool organizer, own_commands;
    bool available;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.file_organizer = c.organizer;
      p.own_menu_commands = c.own_commands;
    });
    BrowserWindow& w = BrowserWindow::of(window);
    // The folder is local in all three cases, so a difference in the result can only come from the
    // two preferences.
    ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_); }));
    EXPECT_EQ(organizer_available(w), c.available) << c.organizer << c.own_commands;
    // Each case opens a window with its own preferences, and the old one is destroyed so that it
    // plays no part in the next case.
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Three jpg files match, but c.jpg has its name taken in the target folder, so the bar counts 2.
// After it is dismissed, leaving the folder and coming back must not bring it up again.
TEST_F(OrganizerSuggestion, TheBarCountsSuggestedRulesAndADismissedFolderStaysQuiet) {
  const fs::path here = folder_ / "here";
  const fs::path other = folder_ / "other";
  const fs::path out = folder_ / "out";
  for (const fs::path& p : {here, other, out}) fs::create_directories(p);
  put(here / "a.jpg", "a");
  put(here / "b.jpg", "b");
  put(here / "c.jpg", "c");
  put(out / "c.jpg", "taken");  // skipped: not counted
  TwBrowserWindow* window = open_at(other);
  OrganizerRule rule = move_rule(here, out, "jpg");
  rule.suggest_on_open = true;
  OrganizerRule quiet = move_rule(other, out, "jpg");  // not suggested
  // Both rules are for jpg, so move_rule gave both the id "rjpg"; this one needs another.
  quiet.id = "quiet";
  put(other / "d.jpg", "d");
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule, quiet}).has_value());
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* bar = GTK_WIDGET(w.built().organizer_bar);
  // The window starts in the other folder so that arriving here is a real folder change, which is
  // what brings up the suggestion.
  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(bar); }));
  EXPECT_STREQ(gtk_label_get_text(w.built().organizer_text), "2 files match your organizer rules");

  activate(window, "dismiss-organizer-suggestion");
  EXPECT_FALSE(gtk_widget_get_visible(bar));
  ASSERT_EQ(w.navigate_to(uri_of(other)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(other); }));
  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(here); }));
  // The bar would be shown from the main loop after a count, so 50 turns are given before it is
  // taken to be staying hidden.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(gtk_widget_get_visible(bar));
  EXPECT_TRUE(fs::exists(here / "a.jpg"));
}

// A rules file of a megabyte of heavy but valid name patterns: folder changes come back at once
// (the file is read when it changes, and compiled off the main loop, within a budget for the
// whole file), and the suggestion of a rule within the budget still comes.
TEST_F(OrganizerSuggestion, AHeavyRulesFileLeavesFolderChangesPrompt) {
  const auto [window, here, other, file] = open_with_heavy_rules(false);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* bar = GTK_WIDGET(w.built().organizer_bar);
  // Three rounds over two folders make six changes, so both the first read of the file and the
  // later visits are timed.
  for (int round = 0; round < 3; ++round) {
    for (const fs::path& folder : {here, other}) {
      const gint64 start = g_get_monotonic_time();
      ASSERT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
      // The time covers the call alone, not the arrival in the folder. Reading or compiling the
      // rules inside the call would show up here.
      EXPECT_LT(g_get_monotonic_time() - start, 5 * G_USEC_PER_SEC) << "the navigation held the window";
      ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder); }, 5000));
    }
  }
  // The last round ended in the other folder, so this is one more real change to the folder that
  // has the light rule.
  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);
  // Compiling the patterns takes time in the background, hence the wait of up to 30 seconds, far
  // longer than a folder change is allowed.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(bar); }, 30000)) << "no suggestion for the light rule";
  EXPECT_STREQ(gtk_label_get_text(w.built().organizer_text), "1 file matches your organizer rules");
  EXPECT_TRUE(fs::exists(here / "a.jpg"));
}

// The rules file of a thousand rules that all repeat one id, each with sixteen heavy patterns:
// eight quick folder changes make one read of it, not one more each, and the suggestion of the
// light rule before them still comes.
TEST_F(OrganizerSuggestion, FolderChangesWaitForTheOneReadOfTheRulesFile) {
  const auto [window, here, other, file] = open_with_heavy_rules(true);
  BrowserWindow& w = BrowserWindow::of(window);
  // Written a while ago, as a file the user saved earlier: one read of it holds.
  const utimbuf old{1'600'000'000, 1'600'000'000};
  // The file was written only a moment ago, so its time is moved into the past before the first
  // visit to a folder with rules.
  ASSERT_EQ(::utime(file.c_str(), &old), 0);
  // Non-blocking, so that the read in the loop below ends with an error once no events are left,
  // instead of waiting for the next one.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch is added after the rules file has been written and dated, so the opens it reports
  // come from the program reading the file during the folder changes.
  ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
  int seen = 0;
  const auto reads = [&] {
    // The bytes are read as inotify_event records, so the buffer must have that type's alignment.
    alignas(inotify_event) char buffer[4096];
    // One read can return several events of differing length: each is the fixed part plus len
    // bytes of name. The inner loop steps by that sum. The count is kept outside, so a second call
    // would add to it.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        ++seen;
    return seen;
  };
  // Four rounds over two folders are the eight changes; the loop ends in the other folder, and one
  // more visit follows to get the suggestion.
  for (int round = 0; round < 4; ++round) {
    for (const fs::path& folder : {here, other}) {
      ASSERT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
      ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder); }, 5000));
    }
  }
  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);
  GtkWidget* bar = GTK_WIDGET(w.built().organizer_bar);
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_visible(bar); }, 30000)) << "no suggestion for the light rule";
  EXPECT_STREQ(gtk_label_get_text(w.built().organizer_text), "1 file matches your organizer rules");
  // The count is taken after the bar has appeared, when the read that the suggestion needed must
  // have ended.
  EXPECT_EQ(reads(), 1) << "the rules file was read again while a read was under way";
  ::close(watch);
}

// Turning the organizer on in the settings offers the shown folder's suggestion at once, and
// turning it off takes the bar away, with no visit to the folder again.
TEST_F(OrganizerSuggestion, TheBarFollowsTheOrganizerSettingInTheShownFolder) {
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  for (const fs::path& p : {here, out}) fs::create_directories(p);
  put(here / "a.jpg", "a");
  // open() is used instead of open_at, because open_at turns the organizer on.
  TwBrowserWindow* window = open([](Preferences& p) { p.file_organizer = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  OrganizerRule rule = move_rule(here, out, "jpg");
  rule.suggest_on_open = true;
  ASSERT_TRUE(context_of(window).save_organizer_rules({rule}).has_value());
  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(here); }));
  GtkWidget* bar = GTK_WIDGET(w.built().organizer_bar);
  // The rule asks to be suggested and its folder is shown, so only the option keeps the bar away.
  // The main loop gets 50 turns in which a wrong bar could appear.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_FALSE(gtk_widget_get_visible(bar));

  TwSettingsPage* page = settings_page_of(w);
  ASSERT_NE(page, nullptr);
  // The patch names only the setting that changes.
  PreferencesPatch on;
  on.file_organizer = true;
  SettingsPage::change_setting(page, std::move(on));
  // No navigation comes between the change and this wait, so the bar must follow from the setting
  // itself.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(bar); }, 10000)) << "no suggestion after turning it on";
  EXPECT_STREQ(gtk_label_get_text(w.built().organizer_text), "1 file matches your organizer rules");

  PreferencesPatch off;
  off.file_organizer = false;
  SettingsPage::change_setting(page, std::move(off));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(bar); }, 10000)) << "the bar stayed after turning it off";
  EXPECT_TRUE(fs::exists(here / "a.jpg"));
}

}  // namespace
}  // namespace tw

#include "tw-app/window/organizer_dialog/rule_editor.hpp"

namespace tw {
namespace {

TEST(OrganizerRuleTexts, TheBarCountReplacesEveryPlaceholderInPlainDigits) {
  // In "{{count}}" only the inner "{count}" is replaced, which leaves "{0}" for 0. An unclosed
  // "{count" stays as it is, and 12345 gets no thousands separator.
  const std::tuple<const char*, std::size_t, const char*> cases[] = {
      {"{count} files match your organizer rules", 12345, "12345 files match your organizer rules"},
      {"{count} of {count}", 3, "3 of 3"},
      {"{count", 3, "{count"},
      {"{{count}}", 0, "{0}"},
      {"none here", 7, "none here"},
  };
  for (const auto& [text, value, out] : cases) EXPECT_EQ(replace_count_placeholder(text, value), out) << text;
  // The kinds a rule may ask for, out of range as the first.
  EXPECT_EQ(rule_kind_label(4), "Compressed (zipped) folder");
  // kRuleKindCount is one past the last kind, so it falls back to the first label, "Document",
  // instead of reading beyond the list.
  EXPECT_EQ(rule_kind_label(kRuleKindCount), "Document");
}

// A rule row's summary names each condition as the rule editor's kind list does, joins them by
// the rule's match and ends with the action.
TEST(OrganizerRuleTexts, TheSummaryNamesConditionsAsTheEditorDoes) {
  using T = RuleCondition::Type;
  struct Case {
    RuleCondition condition;
    const char* text;
  };
  // Sizes are shown in steps of 1000 with a no-break space before the unit: 1,500,000 bytes read
  // as 1.5 MB, and 2048 as 2.0 kB. The fields a condition does not use are left at their defaults
  // and must not show up in the text.
  const Case cases[] = {
      {{T::Extension, "jpg, png"}, "Extension is jpg, png"},
      {{T::NameContains, "invoice"}, "Name contains invoice"},
      {{T::NameRegex, "^IMG_\\d+"}, "Name matches the pattern ^IMG_\\d+"},
      {{T::SizeOver, "", 1'500'000}, "Size is larger than 1.5\u00a0MB"},
      {{T::SizeUnder, "", 2048}, "Size is smaller than 2.0\u00a0kB"},
      {{T::OlderThanDays, "", 30}, "Modified more than this many days ago 30"},
      {{T::Kind, "", 0, RuleFileKind::Picture}, "Kind is Picture"},
  };
  OrganizerRule rule;
  rule.action = {RuleAction::Type::CopyTo, "file:///srv/out"};
  for (const Case& c : cases) {
    rule.conditions = {c.condition};
    EXPECT_EQ(rule_summary(rule), std::string(c.text) + " \u2192 Copy to /srv/out") << c.text;
  }
  // With match_all off the two conditions are joined by "or". The date action also adds its own
  // ending after the folder.
  rule.conditions = {cases[0].condition, cases[1].condition};
  rule.match_all = false;
  rule.action = {RuleAction::Type::MoveToDateSubfolder, "file:///srv/out"};
  EXPECT_EQ(rule_summary(rule), "Extension is jpg, png or Name contains invoice \u2192 Move to /srv/out by year and month");
}

// "Browse…" opens in the typed destination only when it is a folder (through a link too).
TEST(OrganizerRuleTexts, TheDestinationChooserOpensInTheTypedFolderWhenItIsOne) {
  // GLib replaces the XXXXXX with random characters, so runs side by side get folders of their
  // own.
  GLibPtr<char> made{g_dir_make_tmp("tw-chooser-XXXXXX", nullptr)};
  ASSERT_TRUE(made);
  const fs::path root = made.get();
  fs::create_directories(root / "Pictures");
  std::ofstream(root / "note.txt") << "x";
  fs::create_directory_symlink(root / "Pictures", root / "link");
  // The cases cover a folder, a link to one, a missing path, a plain file, an empty text and a
  // remote address. Only the first two give the chooser a folder to start in.
  const std::pair<std::string, bool> cases[] = {
      {(root / "Pictures").string(), true}, {(root / "link").string(), true}, {(root / "missing").string(), false},
      {(root / "note.txt").string(), false}, {"", false}, {"smb://server/share", false},
  };
  for (const auto& [typed, opens_there] : cases) {
    Ref<GtkFileDialog> chooser = destination_chooser(typed);
    EXPECT_STREQ(gtk_file_dialog_get_title(chooser.get()), "Select a destination");
    EXPECT_TRUE(gtk_file_dialog_get_modal(chooser.get()));
    GFile* start = gtk_file_dialog_get_initial_folder(chooser.get());
    EXPECT_EQ(start != nullptr, opens_there) << typed;
    if (start != nullptr && opens_there) {
      GLibPtr<char> path{g_file_get_path(start)};
      // The start folder is the path as typed: a link is followed to see that it leads to a
      // folder, but is not replaced by its target.
      EXPECT_EQ(std::string(path.get()), typed);
    }
  }
  fs::remove_all(root);
}

TEST(OrganizerRuleTexts, SizesDaysAndFoldersAsTyped) {
  struct Size {
    unsigned unit;
    const char* text;
    std::optional<std::uint64_t> bytes;
    const char* error;
  };
  // Units 0, 1 and 2 multiply by 1024, 1024² and 1024³, so "100" in unit 0 is 102,400 bytes; unit
  // 7 is out of range and counts as 0. The twenty nines do not fit 64 bits and are refused as a
  // number. 17,179,869,184 is 2^34, which does fit, but times 2^30 it is 2^64, one more than 64
  // bits hold, so the size is refused.
  const Size sizes[] = {
      {0, "100", 102'400, nullptr},      {1, "+2", 2'097'152, nullptr},  {2, "1", 1'073'741'824, nullptr},
      {7, "1", 1024, nullptr},           {0, "1,5", {}, "Type the size as a whole number."},
      {0, "-1", {}, "Type the size as a whole number."},                 {0, "+", {}, "Type the size as a whole number."},
      {0, "", {}, "Type the size as a whole number."},
      {0, "99999999999999999999", {}, "Type the size as a whole number."},
      {2, "17179869184", {}, "Type a smaller size."},
  };
  for (const Size& s : sizes) {
    auto got = parse_size_text(s.unit, s.text);
    if (s.bytes) {
      EXPECT_EQ(got, *s.bytes) << s.text;
    } else {
      ASSERT_FALSE(got) << s.text;
      EXPECT_EQ(got.error(), s.error) << s.text;
    }
  }
  // The largest unit that divides the size evenly is chosen. 1,572,864 bytes are one and a half
  // times 1024², so they become 1536 in unit 0, and no part is lost when the rule is edited. Zero
  // stays in unit 0.
  EXPECT_EQ(size_in_unit(1'572'864), (std::pair<std::uint64_t, unsigned>{1536, 0}));
  EXPECT_EQ(size_in_unit(3'221'225'472), (std::pair<std::uint64_t, unsigned>{3, 2}));
  EXPECT_EQ(size_in_unit(0), (std::pair<std::uint64_t, unsigned>{0, 0}));
  EXPECT_EQ(size_in_unit(5'242'880), (std::pair<std::uint64_t, unsigned>{5, 1}));
  EXPECT_EQ(parse_days_text("+30"), 30u);
  // 4294967296 is 2^32, one more than 32 bits hold; it must be refused and not wrap round to 0.
  // error_or("") gives an empty text when a value was accepted, so a wrongly accepted one fails
  // the comparison.
  for (const char* bad : {"", "1.5", "-1", "4294967296", "3 0"})
    EXPECT_EQ(parse_days_text(bad).error_or(""), "Type a number of days from 1 to 36500.") << bad;

  const std::string home = g_get_home_dir();
  // The spaces around the path are dropped and "~" becomes the home folder before the address is
  // made.
  EXPECT_EQ(parse_destination_text(" ~/Pictures "), testing::uri_of(fs::path(home) / "Pictures"));
  for (const char* bad : {"", "  ", "smb://server/share", "sftp://host/x"})
    EXPECT_EQ(parse_destination_text(bad).error_or(""), "Choose a folder on this computer to put the files in.") << bad;
  const OrganizerRule fresh = new_rule_for_folder("file:///tmp/x");
  // An id is 16 lower-case hexadecimal digits, and two rules made for the same folder still get
  // different ones.
  EXPECT_EQ(fresh.id.size(), 16u);
  EXPECT_TRUE(std::ranges::all_of(fresh.id, [](char c) { return g_ascii_isxdigit(c) && !g_ascii_isupper(c); }));
  EXPECT_NE(fresh.id, new_rule_for_folder("file:///tmp/x").id);
  // A fresh rule starts with one extension condition whose value is empty. This is why the editor
  // opens with a value field, and why saving it untouched is refused.
  EXPECT_EQ(fresh.conditions, (std::vector<RuleCondition>{{RuleCondition::Type::Extension, ""}}));
}

// Adds nothing to the fixture; it only gives the editor's tests a suite name of their own.
class OrganizerEditor : public Organizer {};

// Leaves all fields empty and fills one after each refused save, so that the messages show the
// order of the checks: the destination first, then the name, then the condition's value. A valid
// rule is then stored, and the dialog behind previews it.
TEST_F(OrganizerEditor, ANewRuleIsCheckedInOrderThenStoredAndPreviewed) {
  const fs::path here = folder_ / "here";
  const fs::path out = folder_ / "out";
  fs::create_directories(here);
  fs::create_directories(out);
  put(here / "a.jpg", "a");
  TwBrowserWindow* window = open_at(here);
  TwDialog* dialog = open_dialog(window);
  ASSERT_NE(dialog, nullptr);
  auto adds = with_class(GTK_WIDGET(dialog), "organizer-list");
  GtkButton* add = nullptr;
  std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
        std::string(gtk_button_get_label(GTK_BUTTON(w))) == "Add rule…")
      add = GTK_BUTTON(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) find(c);
  };
  find(GTK_WIDGET(dialog));
  ASSERT_NE(add, nullptr);
  show_rules(dialog);
  ASSERT_TRUE(testing::press(GTK_WIDGET(add)));
  TwDialog* editor = nullptr;
  // The organizer dialog is already shown, so the wait must go on until the dialog found is a
  // different one.
  ASSERT_TRUE(wait_until([&] {
    editor = shown_dialog();
    return editor != nullptr && editor != dialog;
  }));
  std::vector<GtkEditable*> entries;
  std::function<void(GtkWidget*)> gather = [&](GtkWidget* w) {
    // Entries that are hidden are left out, since the later steps use the fields by their place in
    // this list.
    if (GTK_IS_ENTRY(w) && gtk_widget_get_visible(w)) entries.push_back(GTK_EDITABLE(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) gather(c);
  };
  gather(GTK_WIDGET(editor));
  ASSERT_EQ(entries.size(), 3u);  // name, the condition's value, the folder
  GtkWidget* browse = gtk_widget_get_next_sibling(GTK_WIDGET(entries[2]));
  ASSERT_TRUE(browse != nullptr && GTK_IS_BUTTON(browse));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(browse)), "Browse…") << "beside the folder";
  const auto error = [&] {
    return std::string(gtk_label_get_text(DialogFrame::of(Dialog::of(editor).frame()).error_label()));
  };
  // The texts expected one after another all differ, so a message left from the save before cannot
  // satisfy the wait.
  const auto save_says = [&](const std::string& text) {
    answer(editor, "Save");
    return wait_until([&] { return error() == text; });
  };
  EXPECT_TRUE(save_says("Choose a folder on this computer to put the files in.")) << error();
  // The folder field is filled with real input, so the editor's page is scrolled down to it first;
  // the name field further on needs the page scrolled up again.
  wheel(GTK_WIDGET(entries[1]), true);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entries[2]), out.string()));
  EXPECT_TRUE(save_says("Type a name for the rule.")) << error();
  wheel(GTK_WIDGET(entries[1]), false);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entries[0]), "Pictures"));
  EXPECT_TRUE(save_says("Type the file name extensions, such as jpg, png.")) << error();
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entries[1]), "jpg"));
  // Enter in "Rule name" saves, as the Save button does.
  ASSERT_TRUE(testing::press(GTK_WIDGET(entries[0])));
  ASSERT_TRUE(testing::press_keys("Return"));
  // The summary belongs to the organizer dialog behind the editor: it has to count anew once the
  // rule is stored, without being opened again.
  ASSERT_TRUE(wait_until([&] { return summary(dialog) == "1 file will be moved or copied."; })) << summary(dialog);
  const auto stored = context_of(window).load_organizer_rules();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Pictures");
  EXPECT_EQ(stored[0].action.folder, uri_of(out));
  // The source folder was not typed anywhere; it comes from the folder the organizer dialog was
  // opened for.
  EXPECT_EQ(stored[0].source_folder, uri_of(here));
}

}  // namespace
}  // namespace tw
