/*
 * Turns what was read from the desktop, and the reply of each finished task, into the sentences
 * the Default apps page shows. Nothing here touches the desktop or keeps state: each function
 * works from its arguments and the translation catalogue alone. The status functions describe a
 * state as it stands, while task_outcome describes what a task has just done and also picks the
 * signal that carries the text and whether listening pages must read their status again. A reply's
 * code has no meaning by itself; it is read through the enum of the task it belongs to.
 */
#include "tw-app/settings_page/default_apps_status.hpp"

#include <gio/gio.h>
#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// Every note has its own whole sentence, so a translation never has to be joined from fragments.
// The switch has no default, which lets the compiler point out a ToolkitNote added without a text;
// the empty string at the end serves only values outside the enum.
std::string dialogs_need_apply_text(ToolkitNote note) {
  switch (note) {
    case ToolkitNote::None:
      return translate(
          "Requested associations updated. For other apps' Open and Save dialogs, click Apply now, or log out "
          "and back in.");
    case ToolkitNote::Gtk3:
      return translate(
          "Requested associations updated. For other apps' Open and Save dialogs, click Apply now, or log out "
          "and back in; GTK 3 apps follow after you log out and back in.");
    case ToolkitNote::Kde:
      return translate(
          "Requested associations updated. For other apps' Open and Save dialogs, click Apply now, or log out "
          "and back in; KDE apps follow after you log out and back in.");
    case ToolkitNote::Gtk3AndKde:
      return translate(
          "Requested associations updated. For other apps' Open and Save dialogs, click Apply now, or log out "
          "and back in; GTK 3 and KDE apps follow after you log out and back in.");
  }
  return {};
}

// Used after Enable, where only the dialogs were changed; dialogs_need_apply_text covers the same
// four notes after Make default, where associations were updated too. A new ToolkitNote needs a
// sentence in both.
std::string dialogs_enabled_text(ToolkitNote note) {
  switch (note) {
    case ToolkitNote::None:
      return translate("Open and Save dialogs will use Tidewell. Click Apply now, or log out and back in.");
    case ToolkitNote::Gtk3:
      return translate(
          "Open and Save dialogs will use Tidewell. Click Apply now, or log out and back in; GTK 3 apps follow "
          "after you log out and back in.");
    case ToolkitNote::Kde:
      return translate(
          "Open and Save dialogs will use Tidewell. Click Apply now, or log out and back in; KDE apps follow "
          "after you log out and back in.");
    case ToolkitNote::Gtk3AndKde:
      return translate(
          "Open and Save dialogs will use Tidewell. Click Apply now, or log out and back in; GTK 3 and KDE apps "
          "follow after you log out and back in.");
  }
  return {};
}

// Message is used where something is left to say or do, such as a failed part or a needed login.
// `changed` stays false unless the caller asks for it, so a new task that other pages must notice
// has to pass true.
DefaultAppsOutcome message(std::string text, bool changed = false) {
  return {DefaultAppsSignal::Message, std::move(text), changed};
}

DefaultAppsOutcome finished(std::string text, bool changed = false) {
  return {DefaultAppsSignal::Finished, std::move(text), changed};
}

}  // namespace

// The checks run from the broadest to the narrowest: not available, then not ours, then the
// toolkits. `packaged_image` matters only in the first and `backend` only in the second, so
// neither affects the text once Tidewell is the one in use.
std::string file_dialogs_status_text(const FileDialogsState& state, bool packaged_image) {
  if (!state.available)
    return packaged_image ? translate("Open and Save dialogs: available in the installed package, not the AppImage.")
                          : translate("Open and Save dialogs: available in the installed package, not the Flatpak.");
  if (!state.ours)
    return state.backend ? translate_format("Open and Save dialogs: the desktop's ({backend}).", {{"backend", *state.backend}})
                         : translate("Open and Save dialogs: the desktop's.");
  std::string text = translate(
      "Open and Save dialogs: Tidewell. Apps that use the desktop portal show their file dialogs here after "
      "Apply now or the next login.");
  // The toolkit notes are gathered apart from the main text because each may be empty. With gtk3 =
  // 3 and kde = 4 the result is the main text, then "GTK 3 apps follow after you log out and back
  // in.", then "KDE apps do too."
  std::string gtk3;
  switch (state.gtk3) {
    case 1: gtk3 = translate("Click Enable for GTK 3 apps too."); break;
    case 2:
      gtk3 = translate(
          "GTK 3 apps keep GTK's dialog: ~/.config/orvalend/file-dialogs/gtk-apps is not Tidewell's, so it was left "
          "alone.");
      break;
    case 3: gtk3 = translate("GTK 3 apps follow after you log out and back in."); break;
    case 4: gtk3 = translate("GTK 3 apps do too."); break;
    // 0 and any number without a case add no sentence.
    default: break;
  }
  std::string kde;
  switch (state.kde) {
    case 2:
      kde = translate(
          "KDE apps keep KDE's dialog: ~/.config/plasma-workspace/env/tidewell-file-dialogs.sh is not Tidewell's, "
          "so it was left alone.");
      break;
    case 3: kde = translate("KDE apps follow after you log out and back in."); break;
    case 4: kde = translate("KDE apps do too."); break;
    default: break;
  }
  // The blank is added together with the note, so an empty note leaves no double or trailing
  // space. "KDE apps do too." leans on the sentence before it, which is why the notes come after
  // the main text.
  for (const std::string* note : {&gtk3, &kde})
    if (!note->empty()) text += " " + *note;
  return text;
}

std::string launch_shortcut_note(const LaunchShortcutStatus& status) {
  switch (status.kind) {
    case LaunchShortcutStatus::Kind::Unavailable: return translate("Available on KDE Plasma with the installed package.");
    case LaunchShortcutStatus::Kind::Failed: return status.text;
    // Every remaining kind gets this advice. Because of the default, a kind added later lands here
    // without a compiler warning.
    default: return translate("Log out and back in after changing this for Super+E to follow.");
  }
}

// The path is put into display form once, for the three kinds that name a file. Service shows its
// detail alone, with no path before it.
std::string reveal_error_text(const RevealError& error) {
  const std::string path = path_display_text(error.path);
  switch (error.kind) {
    case RevealError::Kind::Symlink: return translate_format("Refusing to replace a symlink: {path}", {{"path", path}});
    case RevealError::Kind::Foreign:
      return translate_format("An existing user override needs review before enabling Tidewell: {path}",
                              {{"path", path}});
    case RevealError::Kind::Io: return path + ": " + system_error_text(error.io);
    case RevealError::Kind::Service: return error.detail;
  }
  return {};
}

// A default-built reply has code 0, which reads as the first variant of whichever enum applies:
// Done, GivenBack or PreviousRestored. Reordering those enums therefore changes what is reported.
// An empty outcome, `{}`, carries the signal None, no text and no change; it is the answer for
// codes outside an enum and for tasks that succeed silently.
DefaultAppsOutcome task_outcome(DefaultAppsTask task, const DefaultAppsReply& reply) {
  switch (task) {
    case DefaultAppsTask::MakeDefault:
      switch (static_cast<MakeDefaultNotice>(reply.code)) {
        case MakeDefaultNotice::Done:
          // A detail replaces the general sentence here, whereas the failure variants below place
          // it inside their own sentence.
          return finished(reply.detail.empty() ? translate("Requested associations updated. Review each status below.")
                                               : reply.detail);
        case MakeDefaultNotice::ShowInFolderFailed:
          return message(translate_format("File handlers updated, but Show in folder setup failed: {error}",
                                          {{"error", reply.detail}}));
        case MakeDefaultNotice::HandlersUpdated:
          return message(translate_format("File handlers updated. {note}", {{"note", reply.detail}}));
        // The one variant of this task that reads `toolkit` instead of `detail`.
        case MakeDefaultNotice::DialogsNeedApply: return message(dialogs_need_apply_text(reply.toolkit));
        case MakeDefaultNotice::DialogsFailed:
          return message(translate_format("File handlers updated, but Open and Save dialogs setup failed: {error}",
                                          {{"error", reply.detail}}));
      }
      return {};
    case DefaultAppsTask::RestorePrevious:
      // A nonzero code means the file dialogs still need Apply now or a new login, so the text
      // says so and other pages are told to read again. Code 0 ends with the short sentence and no
      // such request.
      if (reply.code != 0)
        return message(translate("Previous recorded handlers restored. For other apps' Open and Save dialogs to "
                                 "return to the desktop's, click Apply now, or log out and back in."),
                       true);
      return finished(translate("Previous recorded handlers restored."));
    case DefaultAppsTask::UseForZips: return finished(translate("ZIP files now open in Tidewell."));
    case DefaultAppsTask::RestoreZipHandler: return finished(translate("Previous ZIP handlers restored."));
    case DefaultAppsTask::TestShowInFolder: return finished(translate("Test request sent through FileManager1."));
    case DefaultAppsTask::EnableShowInFolder:
      // Success without a detail shows nothing. A detail is an error beside a working feature: the
      // sentence first says what does work, then gives the error.
      if (reply.detail.empty()) return {};
      return message(translate_format("Show in folder answers while Tidewell runs. {error}", {{"error", reply.detail}}));
    case DefaultAppsTask::DisableShowInFolder: return {};
    case DefaultAppsTask::EnableFileDialogs: return message(dialogs_enabled_text(reply.toolkit), true);
    case DefaultAppsTask::ApplyFileDialogs:
      // Both results count as a change: whether the portal was restarted or the choice waits for
      // the next login, listening pages read the status again.
      if (reply.code != 0)
        return message(translate("The desktop portal is not running as a service that can be restarted. The "
                                 "choice applies the next time you log in."),
                       true);
      return finished(translate("The desktop portal restarted. Open and Save dialogs follow the new choice."), true);
    case DefaultAppsTask::RestoreFileDialogs:
      switch (static_cast<RestoreDialogsReply>(reply.code)) {
        case RestoreDialogsReply::GivenBack:
          return message(translate("Open and Save dialogs are back to the desktop's. Click Apply now, or log out "
                                   "and back in."),
                         true);
        case RestoreDialogsReply::LineRemoved:
          return message(translate("Removed Tidewell's line from your portal settings and kept your other edits. "
                                   "Click Apply now, or log out and back in."),
                         true);
        case RestoreDialogsReply::NotOurs:
          // Even when there was nothing to give back the outcome is marked as changed, so a page
          // that still showed Tidewell here gets a fresh read.
          return message(translate("Open and Save dialogs were not using Tidewell."), true);
      }
      return {};
    case DefaultAppsTask::TakeLaunchShortcut:
      return message(translate("Super+E will open Tidewell once you log out and back in."), true);
    case DefaultAppsTask::GiveBackLaunchShortcut:
      switch (static_cast<GiveBackReply>(reply.code)) {
        case GiveBackReply::PreviousRestored:
          return message(translate("Super+E will open the app it opened before once you log out and back in."), true);
        case GiveBackReply::TakenAway:
          return message(translate("Super+E will stop opening Tidewell once you log out and back in."), true);
        case GiveBackReply::NothingToDo: return message(translate("Super+E was not opening Tidewell."), true);
      }
      return {};
  }
  // Each DefaultAppsTask has its own case above, so only a value outside the enum gets here.
  return {};
}

}  // namespace tw
