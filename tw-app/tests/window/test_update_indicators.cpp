// The window follows the context's update service: its indicators and its sensitivity change
// with every "state-changed", and a closed window no longer listens.
#include <format>
#include <string>
#include <tuple>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/update/dialog.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/star_prompt/star_prompt.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/update_notice/update_notice.hpp"
#include "tw-app/icons/themed_icons.hpp"

namespace tw {
namespace {

// Shared by the indicator tests and, through inheritance, the dialog tests. Statuses are set
// directly on the update service, so no real check or installation is needed to reach a given
// state.
class UpdateIndicators : public WindowFixture {
 protected:
  // The preference is set through the callback for opening the window, so the window is built with
  // it rather than switched afterwards.
  TwBrowserWindow* open(bool show_button = true) {
    return open_window([show_button](Preferences& p) { p.show_update_button = show_button; });
  }
  // The service is reached through the window's context. Windows of one context share it, so a
  // status set through one window is seen by the others too.
  static Updates& updates(TwBrowserWindow* window) {
    return Updates::of(AppContext::of(BrowserWindow::of(window).context()).updates());
  }
  // A snapshot of what the window shows at one moment. The labels are copied, so it stays valid
  // after the next status replaces the texts.
  struct Seen {
    bool button = false;
    std::string button_label;
    bool indicator = false;
    std::string indicator_label;
    bool notice = false;
    bool sensitive = true;
  };
  static Seen seen(TwBrowserWindow* window) {
    const BrowserWindowParts& parts = BrowserWindow::of(window).parts();
    GtkButton* indicator = StatusBar::update_indicator(parts.status_bar);
    // These read each widget's own visible flag, not whether it is on screen. Most tests here can
    // therefore check a window that was never presented.
    return Seen{gtk_widget_get_visible(GTK_WIDGET(CommandBar::update_button(parts.command_bar))) != FALSE,
                gtk_label_get_text(CommandBar::update_label(parts.command_bar)),
                gtk_widget_get_visible(GTK_WIDGET(indicator)) != FALSE,
                gtk_label_get_text(StatusBar::update_label(parts.status_bar)),
                gtk_widget_get_visible(GTK_WIDGET(parts.update_notice)) != FALSE,
                gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE};
  }
};

// The installed version is always 2.1.0 and the offered one 2.2.0, which is where the version
// numbers in the expected texts come from. Tests that need a later release overwrite "latest"
// themselves.
UpdateStatus status_of(UpdateStatusKind kind, bool files_changed = false) {
  UpdateStatus s;
  s.kind = kind;
  s.current = {2, 1, 0};
  s.latest = {2, 2, 0};
  s.files_changed = files_changed;
  return s;
}

// One window is taken through the statuses in turn, so each row also checks that what the row
// before it showed has been taken back.
TEST_F(UpdateIndicators, FollowEveryStatusAndTheWindowIsInsensitiveOnlyWhileInstalling) {
  TwBrowserWindow* window = open();
  struct Case {
    UpdateStatus status;
    bool button;
    const char* label;
    bool indicator;
    const char* indicator_label;
    bool sensitive;
  };
  // An incomplete installation appears twice: if no files were changed there is nothing to offer,
  // but if some were, the window asks for a restart just as after a finished one.
  const Case cases[] = {
      {status_of(UpdateStatusKind::Checking), false, "", false, "", true},
      {status_of(UpdateStatusKind::Available), true, "Update", true, "Update available", true},
      {status_of(UpdateStatusKind::InstallRunning), false, "", false, "", false},
      {status_of(UpdateStatusKind::InstallIncomplete, false), false, "", false, "", true},
      {status_of(UpdateStatusKind::InstallIncomplete, true), true, "Restart", true, "Restart to finish updating", true},
      {status_of(UpdateStatusKind::InstallFinished), true, "Restart", true, "Restart to finish updating", true},
      {status_of(UpdateStatusKind::UpToDate), false, "", false, "", true},
  };
  for (const Case& c : cases) {
    updates(window).set_status(c.status);
    // The snapshot is taken without running the main loop, so the window has to update itself
    // within set_status.
    const Seen s = seen(window);
    // The number names the failing row in the output. The two incomplete rows print the same
    // number, as they differ only in whether files changed.
    const int kind = static_cast<int>(c.status.kind);
    EXPECT_EQ(s.button, c.button) << kind;
    // A label is compared only where its widget is shown; the empty strings in the table are not
    // expectations.
    if (c.button) { EXPECT_EQ(s.button_label, c.label) << kind; }
    EXPECT_EQ(s.indicator, c.indicator) << kind;
    if (c.indicator) { EXPECT_EQ(s.indicator_label, c.indicator_label) << kind; }
    EXPECT_EQ(s.sensitive, c.sensitive) << kind;
  }
  const BrowserWindowParts& parts = BrowserWindow::of(window).parts();
  // The indicator's arrow: clockwise to restart, downward for a release to fetch.
  auto glyph = [&] { return std::string(themed_image_icon_name(StatusBar::update_image(parts.status_bar))); };
  // The two glyphs are checked in both kinds of state, ending on Available because the style class
  // and tooltip below belong to that status.
  updates(window).set_status(status_of(UpdateStatusKind::InstallFinished));
  EXPECT_EQ(glyph(), "tw-arrow-clockwise-20-symbolic");
  updates(window).set_status(status_of(UpdateStatusKind::Available));
  EXPECT_EQ(glyph(), "tw-arrow-download-20-symbolic");
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(StatusBar::update_indicator(parts.status_bar)), "update-available"));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(CommandBar::update_button(parts.command_bar))),
               "Tidewell 2.2.0 is available.");
}

// Only an automatic check pops up the notice, and not for the release the user dismissed.
TEST_F(UpdateIndicators, NoticeShowsForAnAutomaticCheckUntilDismissedAndHidesTheStarPrompt) {
  TwBrowserWindow* window = open();
  const BrowserWindowParts& parts = BrowserWindow::of(window).parts();
  // The same status is set twice in this test. Without the automatic flag it shows no notice, and
  // with the flag it does.
  updates(window).set_status(status_of(UpdateStatusKind::Available));
  EXPECT_FALSE(seen(window).notice);
  // Shown by hand so that there is a prompt for the notice to hide.
  gtk_widget_set_visible(GTK_WIDGET(parts.star_prompt), TRUE);
  updates(window).set_automatic(true);
  updates(window).set_status(status_of(UpdateStatusKind::Available));
  EXPECT_TRUE(seen(window).notice);
  EXPECT_STREQ(gtk_label_get_text(UpdateNotice::text(parts.update_notice)), "Tidewell 2.2.0 is available. You have 2.1.0.");
  EXPECT_STREQ(gtk_button_get_label(UpdateNotice::primary_button(parts.update_notice)), "Details…");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.star_prompt)));
  // The dismissal names a release. 2.2.0 is put aside, so the offer of 2.3.0 below differs from it
  // and brings the notice back without the automatic flag being set again.
  updates(window).dismiss_notice({2, 2, 0});
  EXPECT_FALSE(seen(window).notice);
  // A later release is offered again.
  UpdateStatus later = status_of(UpdateStatusKind::Available);
  later.latest = {2, 3, 0};
  updates(window).set_status(later);
  EXPECT_TRUE(seen(window).notice);
}

// Switching the button preference hides a shown notice at once and shows it again while the
// service still offers it.
TEST_F(UpdateIndicators, TheButtonPreferenceHidesAndShowsTheNoticeAtOnce) {
  TwBrowserWindow* window = open();
  AppContext& context = AppContext::of(BrowserWindow::of(window).context());
  updates(window).set_automatic(true);
  updates(window).set_status(status_of(UpdateStatusKind::Available));
  ASSERT_TRUE(seen(window).notice);
  // Off first, then on. The status is not set again in between, so the notice that returns comes
  // from the offer the service still holds.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    PreferencesPatch patch;
    patch.show_update_button = on;
    context.change_settings(std::move(patch));
    // The changed setting does not have to be in place when change_settings returns. Broadcasting
    // before it arrives would let the window read the old value.
    ASSERT_TRUE(wait_until([&] { return context.preferences_copy().show_update_button == on; }));
    // The expectations follow this call directly, so the window must apply the preference during
    // the broadcast.
    context.broadcast_places_changed();
    EXPECT_EQ(seen(window).notice, on);
    EXPECT_EQ(seen(window).button, on);
  }
}

// The preference governs only what is offered to the user. Blocking the window during an
// installation must not depend on it.
TEST_F(UpdateIndicators, HiddenWithTheButtonPreferenceOffButInstallingStillBlocksTheWindow) {
  TwBrowserWindow* window = open(false);
  updates(window).set_automatic(true);
  updates(window).set_status(status_of(UpdateStatusKind::Available));
  Seen s = seen(window);
  EXPECT_FALSE(s.button);
  EXPECT_FALSE(s.indicator);
  EXPECT_FALSE(s.notice);
  // The hidden indicator keeps its neutral tooltip even though a release is available.
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(StatusBar::update_indicator(
                   BrowserWindow::of(window).parts().status_bar))),
               "Check for updates");
  updates(window).set_status(status_of(UpdateStatusKind::InstallRunning));
  EXPECT_FALSE(seen(window).sensitive);
}

// A window built while an update installs starts insensitive; once closed it stops listening.
TEST_F(UpdateIndicators, NewWindowTakesTheCurrentStateAndAClosedOneNoLongerListens) {
  // Only the context is built at first. The status is set before any window exists, so the new
  // window cannot learn it from a signal and has to read the current state while it is being
  // built.
  AppContext& context = build();
  Updates::of(context.updates()).set_status(status_of(UpdateStatusKind::InstallRunning));
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(window)));
  gtk_window_destroy(GTK_WINDOW(window));
  // Ten passes that do not block let pending work from the destruction run before the next status
  // is sent.
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  // A handler still connected for the closed window would run here, on a window that has been
  // destroyed.
  Updates::of(context.updates()).set_status(status_of(UpdateStatusKind::Available));
  // GTK returns a null list when the application has no windows.
  EXPECT_EQ(gtk_application_get_windows(app_), nullptr);
}

TEST_F(UpdateIndicators, LaterPutsTheReleaseAsideInEveryWindowAndInTheSettings) {
  TwBrowserWindow* window = open();
  AppContext& context = AppContext::of(BrowserWindow::of(window).context());
  // Created from the same context, so both windows listen to one service and share one set of
  // preferences.
  TwBrowserWindow* second = context.new_window(app_, std::nullopt);
  UpdateStatus offer = status_of(UpdateStatusKind::Available);
  // A package installation can be updated from within the program, so the notice says "ready to
  // install" and its button offers to install instead of showing details.
  offer.installation = Installation::DebianPackage;
  updates(window).set_automatic(true);
  updates(window).set_status(offer);
  for (TwBrowserWindow* each : {window, second}) {
    TwUpdateNotice* notice = BrowserWindow::of(each).parts().update_notice;
    ASSERT_TRUE(seen(each).notice);
    EXPECT_STREQ(gtk_label_get_text(UpdateNotice::text(notice)), "Tidewell 2.2.0 is ready to install. You have 2.1.0.");
    EXPECT_STREQ(gtk_button_get_label(UpdateNotice::primary_button(notice)), "Install update…");
  }
  // Side by side, each window's notice in sight.
  for (auto [each, title, x] : {std::tuple{window, "tw-later-first", 0}, std::tuple{second, "tw-later-second", 960}}) {
    gtk_window_set_title(GTK_WINDOW(each), title);
    gtk_window_set_default_size(GTK_WINDOW(each), 900, 600);
    // The window has to be on screen before xdotool can search for it and move it.
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(each)));
    ASSERT_TRUE(testing::xdotool(std::format("search --sync --name '^{}$' windowmove --sync %1 {} 0", title, x)));
  }
  ASSERT_TRUE(testing::press(GTK_WIDGET(UpdateNotice::later_button(BrowserWindow::of(window).parts().update_notice))));
  // The press was in the first window only; the second follows through the shared service.
  EXPECT_FALSE(seen(window).notice);
  EXPECT_FALSE(seen(second).notice);
  // The dismissed release is stored as text and reaches the preferences later than the notice
  // hides, hence the wait.
  EXPECT_TRUE(wait_until([&] { return context.preferences_copy().update_notice_dismissed == std::optional<std::string>("2.2.0"); }));
  // The close button does the same for the next release.
  offer.latest = {2, 3, 0};
  updates(window).set_status(offer);
  ASSERT_TRUE(seen(second).notice);
  ASSERT_TRUE(testing::press(GTK_WIDGET(UpdateNotice::close_button(BrowserWindow::of(second).parts().update_notice))));
  EXPECT_FALSE(seen(window).notice);
  EXPECT_TRUE(wait_until([&] { return context.preferences_copy().update_notice_dismissed == std::optional<std::string>("2.3.0"); }));
}

// "Dismiss" ends the star prompt for this run and later ones.
TEST_F(UpdateIndicators, DismissingTheStarPromptEndsItForGood) {
  TwBrowserWindow* window = open();
  AppContext& context = AppContext::of(BrowserWindow::of(window).context());
  TwStarPrompt* prompt = BrowserWindow::of(window).parts().star_prompt;
  EXPECT_STREQ(gtk_button_get_label(StarPrompt::star_button(prompt)), "Star on GitHub");
  // Both the flag and the widget are set by hand, so the test does not depend on the conditions
  // under which the prompt normally becomes due.
  context.star_prompt_due_flag = true;
  gtk_widget_set_visible(GTK_WIDGET(prompt), TRUE);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(StarPrompt::dismiss_button(prompt))));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(prompt)));
  // The flag ends the prompt for this run, while the stored preference waited for next keeps it
  // from later ones.
  EXPECT_FALSE(context.star_prompt_due_flag);
  EXPECT_TRUE(wait_until([&] { return context.preferences_copy().star_prompt_dismissed; }));
  EXPECT_FALSE(context.star_prompt_due());
}

// The dialog over a window whose update service cannot reach any host (".invalid" is reserved).
class UpdateDialogTest : public UpdateIndicators {
 protected:
  // The setup is replaced before the test starts any check, so a check that does start uses these
  // sources and ends as failed.
  TwBrowserWindow* open_offline() {
    TwBrowserWindow* window = open();
    updates(window).set_worker_setup([](const Version& version, const std::filesystem::path& executable) {
      UpdateSources sources{"https://api.update.invalid/r", {"https://code.update.invalid/o/t", "https://code.update.invalid/p/t"},
                            {"code.update.invalid", "api.update.invalid", "a.update.invalid", "b.update.invalid"}};
      return UpdateWorker::Setup{version, executable, "/", sources, "/nonexistent/updates"};
    });
    return window;
  }
  // The optional callback tells the dialog whether file operations are running. Left out, it is an
  // empty function.
  static TwUpdateDialog* open_dialog(TwBrowserWindow* window, std::function<bool()> busy = {}) {
    return UpdateDialog::present_for(GTK_WINDOW(window), AppContext::of(BrowserWindow::of(window).context()).updates(),
                                     std::move(busy));
  }
  // The expected rows fill these fields by position, so reordering them here would silently change
  // the meaning of the table in the test below. For an install button, being shown and being
  // sensitive are separate facts.
  struct Buttons {
    std::string close_label;
    bool close;
    bool check;
    bool install_shown;
    bool install;
    bool restart_shown;
    bool hint_shown;
  };
  static Buttons buttons(TwUpdateDialog* dialog) {
    const UpdateDialog::Parts& p = UpdateDialog::of(dialog).parts();
    auto on = [](GtkButton* b) { return gtk_widget_get_sensitive(GTK_WIDGET(b)) != FALSE; };
    auto shown = [](auto* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; };
    // The install button is read both ways: a Flatpak offer shows it insensitive with the hint
    // beside it, while a Debian package offer enables it without the hint.
    return Buttons{gtk_button_get_label(p.close_button), on(p.close_button), on(p.check_button), shown(p.install_button),
                   on(p.install_button), shown(p.restart_button), shown(p.hint_label)};
  }
  // Searches GTK's list of toplevel windows, so it notices the dialog without needing a pointer
  // that may already be stale.
  static bool open_dialog_exists() {
    bool found = false;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      // Each item fetched from the list model comes with its own reference, which is released
      // below. The loop does not stop at a match, and every item is released the same way.
      GObject* item = G_OBJECT(g_list_model_get_item(toplevels, i));
      found = found || TW_IS_UPDATE_DIALOG(item);
      g_object_unref(item);
    }
    return found;
  }
};

TEST_F(UpdateDialogTest, ButtonsFollowTheStatusAndARunningInstallationCannotBeClosed) {
  TwBrowserWindow* window = open_offline();
  // Opened while an installation runs: no check starts, and the dialog stays until it ends.
  updates(window).set_status(status_of(UpdateStatusKind::InstallRunning));
  // Opened through the window's action, as a user would, rather than through the helper. That is
  // why the dialog has to be searched for afterwards.
  activate(window, "check-updates");
  ASSERT_TRUE(open_dialog_exists());
  TwUpdateDialog* dialog = nullptr;
  {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      GObject* item = G_OBJECT(g_list_model_get_item(toplevels, i));
      // The pointer stays usable after the reference is dropped, because GTK keeps its own
      // reference to a toplevel window until it is destroyed.
      if (TW_IS_UPDATE_DIALOG(item)) dialog = TW_UPDATE_DIALOG(item);
      g_object_unref(item);
    }
  }
  ASSERT_NE(dialog, nullptr);
  // Opening the dialog would otherwise start a check and change the status to Checking.
  EXPECT_EQ(updates(window).status().kind, UpdateStatusKind::InstallRunning);
  // This asks the window to close, as the title bar does, so the refusal must cover more than the
  // insensitive Close button.
  gtk_window_close(GTK_WINDOW(dialog));
  ASSERT_TRUE(open_dialog_exists());
  struct Case {
    UpdateStatus status;
    Buttons buttons;
  };
  UpdateStatus flatpak = status_of(UpdateStatusKind::Available);
  flatpak.installation = Installation::Flatpak;
  UpdateStatus package = status_of(UpdateStatusKind::Available);
  package.installation = Installation::DebianPackage;
  // The columns after the label are close, check, install shown, install sensitive, restart shown
  // and hint shown. The Flatpak row thus reads: closable, may check, install visible but disabled,
  // no restart, hint visible.
  const Case cases[] = {
      {status_of(UpdateStatusKind::InstallRunning), {"Close", false, false, false, false, false, false}},
      {flatpak, {"Close", true, true, true, false, false, true}},
      {package, {"Close", true, true, true, true, false, false}},
      {status_of(UpdateStatusKind::Checking), {"Close", true, false, false, false, false, false}},
      {status_of(UpdateStatusKind::InstallIncomplete, true), {"Close", true, false, false, false, true, false}},
      {status_of(UpdateStatusKind::InstallIncomplete, false), {"Close", true, true, false, false, false, false}},
      {status_of(UpdateStatusKind::RestartPending), {"Close", true, false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status.kind));
    // The same dialog is used for all rows and must follow each status without being reopened.
    updates(window).set_status(c.status);
    const Buttons b = buttons(dialog);
    EXPECT_EQ(b.close_label, c.buttons.close_label);
    EXPECT_EQ(b.close, c.buttons.close);
    EXPECT_EQ(b.check, c.buttons.check);
    EXPECT_EQ(b.install_shown, c.buttons.install_shown);
    EXPECT_EQ(b.install, c.buttons.install);
    EXPECT_EQ(b.restart_shown, c.buttons.restart_shown);
    EXPECT_EQ(b.hint_shown, c.buttons.hint_shown);
  }
  // The table ended on a pending restart, so the Flatpak offer is set again before its texts are
  // read.
  updates(window).set_status(flatpak);
  EXPECT_STREQ(gtk_label_get_text(UpdateDialog::of(dialog).parts().hint_label),
               "This build is a Flatpak. Update Tidewell with GNOME Software or flatpak update.");
  EXPECT_STREQ(gtk_label_get_text(UpdateDialog::of(dialog).parts().versions_label), "Installed: 2.1.0 · Available: 2.2.0");

  // The dialog and its status line read as such to a screen reader.
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(dialog)), GTK_ACCESSIBLE_ROLE_DIALOG);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(UpdateDialog::of(dialog).parts().status_label)),
            GTK_ACCESSIBLE_ROLE_STATUS);
  // While an installation runs, Close cannot be pressed and the dialog stays.
  updates(window).set_status(status_of(UpdateStatusKind::InstallRunning));
  // The helper returns the reason a widget cannot be pressed, so any text other than an empty one
  // means that Close is blocked.
  EXPECT_NE(testing::why_not_pressable(GTK_WIDGET(UpdateDialog::of(dialog).parts().close_button)), "");
  ASSERT_TRUE(open_dialog_exists());
  // Once the installation has ended, Close closes.
  updates(window).set_status(status_of(UpdateStatusKind::InstallIncomplete));
  // With no files changed, the incomplete installation lets the dialog close again.
  ASSERT_TRUE(testing::press(GTK_WIDGET(UpdateDialog::of(dialog).parts().close_button)));
  EXPECT_TRUE(wait_until([&] { return !open_dialog_exists(); }));
}

TEST_F(UpdateDialogTest, AnOfferOpensWithAFreshCheckAndInstallingWaitsForFileOperations) {
  TwBrowserWindow* window = open_offline();
  UpdateStatus package = status_of(UpdateStatusKind::Available);
  package.installation = Installation::DebianPackage;
  updates(window).set_status(package);
  // The dialog's callback refers to this local variable, so the dialog must be gone before the
  // test returns; it is destroyed at the end for that reason.
  bool busy = true;
  TwUpdateDialog* dialog = open_dialog(window, [&busy] { return busy; });
  // The fresh check hides the install button until it ends (here: the host cannot be reached).
  EXPECT_EQ(updates(window).status().kind, UpdateStatusKind::Checking);
  // The offer set before opening is replaced by the check, so an outdated release cannot be
  // installed in the meantime.
  EXPECT_FALSE(buttons(dialog).install_shown);
  ASSERT_TRUE(wait_until([&] { return updates(window).status().kind == UpdateStatusKind::CheckFailed; }));
  // The failed check replaced the offer. Setting it again brings back the install button that is
  // pressed next.
  updates(window).set_status(package);
  ASSERT_TRUE(testing::press(GTK_WIDGET(UpdateDialog::of(dialog).parts().install_button)));
  EXPECT_STREQ(gtk_label_get_text(UpdateDialog::of(dialog).parts().status_label),
               "Finish file operations before installing the update.");
  // The press was answered with a message alone: the status is still Available, so no installation
  // began.
  EXPECT_EQ(updates(window).status().kind, UpdateStatusKind::Available);
  // The message lasts only until the next status arrives, which puts the usual text back.
  updates(window).set_status(package);
  EXPECT_STREQ(gtk_label_get_text(UpdateDialog::of(dialog).parts().status_label), "An update is available.");
  gtk_window_destroy(GTK_WINDOW(dialog));
}

}  // namespace
}  // namespace tw
