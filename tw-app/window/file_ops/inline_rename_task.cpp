/*
 * Carries a typed name from the inline entry through its checks and questions to the rename
 * itself, for one item or for a numbered selection. The steps are callbacks that share an
 * InlineRenameJob holding weak references, so each step upgrades them again and stops quietly when
 * the window, cell or editor is gone. A single rename runs through handle_first_attempt, which may
 * ask about a name conflict, and then through handle_attempt, which either succeeds or asks about
 * the failure. The window's pending_rename_target, left by a Tab step, survives until success
 * takes it or another ending drops it.
 */
#include "tw-app/window/file_ops/inline_rename_task.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_member_rename.hpp"
#include "tw-app/window/file_ops/extension_confirm.hpp"
#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-app/window/file_ops/hide_confirm.hpp"
#include "tw-app/window/file_ops/numbered_rename.hpp"
#include "tw-app/window/file_ops/rename_conflict.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

// Compared in rename_failure_texts both as it stands and translated, so an edit to this wording
// must match the text that the failing operation reports.
constexpr std::string_view kInUse = "The process cannot access the file because it is being used by another process.";

// The window, cell and editor of a job, or none (logged) when one is gone.
struct Live {
  // Strong references, so the three objects stay alive until the step that upgraded them returns.
  Ref<TwBrowserWindow> window;
  Ref<TwFileCell> cell;
  Ref<GtkWidget> editor;
  BrowserWindow& w() const { return BrowserWindow::of(window.get()); }
};

// A callback that runs later must call this again rather than keep a Live, which would hold a
// closed window or a discarded cell in memory.
std::optional<Live> upgrade(const InlineRenameJob& job) {
  Live live{job.window.lock(), job.cell.lock(), job.editor.lock()};
  if (!live.window) return g_debug("Failed to upgrade `window`"), std::nullopt;
  if (!live.cell) return g_debug("Failed to upgrade `cell`"), std::nullopt;
  if (!live.editor) return g_debug("Failed to upgrade `editor`"), std::nullopt;
  return live;
}

// The focus goes to the pane's items first, so it already has a place when the editor leaves the
// cell. Without an active pane just the editor is removed.
void end_edit(BrowserWindow& window, TwFileCell* cell) {
  if (TwFolderPane* pane = active_pane(window)) FolderPane::of(pane).focus_items();
  file_cell::end_inline_rename(cell);
}

// The order matters: GTK does not give the focus to an insensitive widget.
void give_back(GtkWidget* editor) {
  gtk_widget_set_sensitive(editor, TRUE);
  gtk_widget_grab_focus(editor);
}

// A target left behind would be picked up by the next single rename that succeeds, which would
// then jump to an item the user did not ask for.
void drop_tab_target(BrowserWindow& window) { window.pending_rename_target.reset(); }

void succeed(const InlineRenameJob& job, const RenameOutcome& outcome) {
  auto live = upgrade(job);
  if (!live) return;
  end_edit(live->w(), live->cell.get());
  // Taken out before the rename is finished, so the edit that follows on the neighbour starts
  // without a stale target.
  std::optional<std::string> target = std::exchange(live->w().pending_rename_target, std::nullopt);
  if (!target) return finish_rename(live->w(), outcome);
  // Tab: the neighbour is revealed and renamed next, once its folder shows again.
  finish_rename_and_reveal(live->w(), outcome, *target);
}

// Declared ahead because it and ask_failure call each other: a retry that fails again leads to the
// same question again.
void handle_attempt(InlineRenameJob job, RenameAttempt attempt);

void ask_failure(InlineRenameJob job, FileOpError error) {
  auto live = upgrade(job);
  if (!live) return;
  const std::optional<std::string> parent = parent_location(job.uri);
  const std::optional<std::string> title =
      parent ? std::optional<std::string>(location_title(location_environment(live->w()), *parent)) : std::nullopt;
  // No texts means there is nothing to retry in a dialog. A cancelled rename stays silent, while a
  // name that is still taken on a retry shows its message as a toast; both give the entry back.
  std::optional<FailureTexts> texts = rename_failure_texts(error, job.is_dir, title);
  if (!texts) {
    if (error.kind != FileOpError::Kind::Cancelled) live->w().show_toast(error.message());
    drop_tab_target(live->w());
    return give_back(live->editor.get());
  }
  std::string message;
  // The blank line goes between the parts when both have text: "A" and "B" give "A", an empty
  // line, "B", while an empty message with the hint "B" gives just "B".
  for (const std::string* part : {&texts->message, &texts->hint})
    if (!part->empty()) message += (message.empty() ? "" : "\n\n") + *part;
  TwDialog* dialog = Dialog::create(GTK_WINDOW(live->window.get()), texts->title, message);
  Dialog& d = Dialog::of(dialog);
  const unsigned again = d.add_response(translate("Try Again"), DialogButtonStyle::Accent);
  d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  d.present_focusing_default();
  d.run([dialog, again, job = std::move(job)](Answer answer) mutable {
    if (answer) Dialog::of(dialog).close();
    auto still = upgrade(job);
    if (!still) return;
    // Closing the question without Try Again counts as Cancel: the typed name stays in the entry
    // for another go.
    if (answer != again) {
      drop_tab_target(still->w());
      return give_back(still->editor.get());
    }
    // The conflict question is not asked again.
    rename_attempt_task(still->w(), still->cell.get(), job.uri, job.new_name,
                        [job](RenameAttempt next) mutable { handle_attempt(std::move(job), std::move(next)); });
  });
}

void handle_attempt(InlineRenameJob job, RenameAttempt attempt) {
  // rename_attempt_task has already ended the edit and shown the reason, so nothing is left to do.
  if (std::holds_alternative<RenameStopped>(attempt)) return;
  if (auto* renamed = std::get_if<RenameOutcome>(&attempt)) return succeed(job, *renamed);
  ask_failure(std::move(job), std::get<FileOpError>(attempt));
}

// The rename is tried first; a name another item holds is then asked about (a numbered name,
// or a merge of two folders), and what the question settles is renamed without asking again.
void handle_first_attempt(InlineRenameJob job, RenameAttempt attempt) {
  const auto* failed = std::get_if<FileOpError>(&attempt);
  auto live = upgrade(job);
  // A success, any other failure and a vanished window all take the plain road; with the window
  // gone, the next upgrade there ends it.
  if (failed == nullptr || failed->kind != FileOpError::Kind::Exists || !live)
    return handle_attempt(std::move(job), std::move(attempt));
  const FileOpError exists = *failed;
  rename_conflict_task(
      live->w(), job.uri, job.new_name, exists,
      [job](BrowserWindow& w, std::string name) mutable {
        auto still = upgrade(job);
        if (!still) return;
        // The settled name replaces the typed one in the job, so a later Try Again repeats the
        // name the user agreed to.
        job.new_name = std::move(name);
        rename_attempt_task(w, still->cell.get(), job.uri, job.new_name,
                            [job](RenameAttempt next) mutable { handle_attempt(std::move(job), std::move(next)); });
      },
      [job](BrowserWindow&, FileOpError error) mutable { ask_failure(std::move(job), std::move(error)); },
      [job](BrowserWindow& w, bool merging) {
        auto still = upgrade(job);
        // The window is handed in, so the target can be dropped even when the cell or editor no
        // longer exists.
        drop_tab_target(w);
        if (!still) return;
        // After a No the user may type another name; a merge ends the edit.
        if (merging) return end_edit(w, still->cell.get());
        give_back(still->editor.get());
      });
}

// Members of an archive have no retry dialog and no Tab step: the target is dropped at the start,
// and a failure gives the entry back with a toast. On success the tab is reloaded with the
// returned address selected.
void rename_member(InlineRenameJob job) {
  auto live = upgrade(job);
  if (!live) return;
  drop_tab_target(live->w());
  rename_in_archive(live->w(), job.uri, job.new_name, [job](std::expected<std::string, std::string> renamed) {
    auto still = upgrade(job);
    if (!still) return;
    if (!renamed) {
      give_back(still->editor.get());
      return still->w().show_toast(renamed.error());
    }
    end_edit(still->w(), still->cell.get());
    reload_active_tab_selecting(still->w(), {*renamed});
  });
}

}  // namespace

std::optional<FailureTexts> rename_failure_texts(const FileOpError& error, bool is_dir,
                                                 const std::optional<std::string>& folder_title) {
  const std::string text = error.message();
  const std::size_t colon = text.find(": ");
  // Drops a leading part such as a file name: in "report.txt: The process…" the separator is at
  // 10, so the comparison starts at 12. Text without ": " is compared whole.
  const std::string_view compared = colon == std::string::npos ? std::string_view(text) : std::string_view(text).substr(colon + 2);
  const bool in_use = compared == kInUse || compared == translate(std::string(kInUse));
  FailureKind kind = FailureKind::Unexpected;
  switch (error.kind) {
    case FileOpError::Kind::Cancelled:
    case FileOpError::Kind::Exists: return std::nullopt;
    case FileOpError::Kind::NotFound: kind = FailureKind::NotFound; break;
    case FileOpError::Kind::PermissionDenied: kind = FailureKind::AccessDenied; break;
    // The in-use wording is consulted for the remaining kinds alone; NotFound and PermissionDenied
    // are settled by their kind whatever the message says.
    default: kind = in_use ? FailureKind::InUse : FailureKind::Unexpected; break;
  }
  ItemFailure failure;
  failure.uri = error.kind == FileOpError::Kind::Cancelled ? "" : text;
  failure.message = text;
  FailureTexts texts = failure_dialog_texts(kind, failure, is_dir, folder_title.value_or(""));
  // The general text is replaced by one that speaks of renaming; the title and hint stay as
  // failure_dialog_texts made them.
  if (kind == FailureKind::Unexpected)
    texts.message = is_dir ? translate("An unexpected error is keeping you from renaming the folder. If you continue to "
                                       "receive this error, you can use the error code to search for help with this problem.")
                           : translate("An unexpected error is keeping you from renaming the file. If you continue to "
                                       "receive this error, you can use the error code to search for help with this problem.");
  return texts;
}

void rename_attempt_task(BrowserWindow& window, TwFileCell* cell, const std::string& address,
                         const std::string& new_name, std::function<void(RenameAttempt)> done) {
  auto guard = begin_item_write(window);
  if (!guard) {
    drop_tab_target(window);
    end_edit(window, cell);
    window.show_toast(guard.error());
    // The callback still runs when the hold is refused, so callers get exactly one answer on
    // either road.
    return done(RenameStopped{});
  }
  // The completion callback shares the hold, which keeps it and its context alive while the worker
  // runs.
  std::shared_ptr<ItemWriteGuard> held = std::move(*guard);
  run_rename_worker(address, new_name, held->context,
                    [held, done = std::move(done)](std::expected<RenameOutcome, FileOpError> renamed) mutable {
                      // Released before the answer is passed on, so that a reload or a new
                      // question does not run under the write hold.
                      held.reset();
                      if (renamed) return done(std::move(*renamed));
                      done(renamed.error());
                    });
}

void inline_rename_task(InlineRenameJob job) {
  auto live = upgrade(job);
  if (!live) return;
  BrowserWindow& w = live->w();
  if (w.show_pending_toast()) {
    drop_tab_target(w);
    return end_edit(w, live->cell.get());
  }
  if (auto valid = validate_file_name(job.new_name); !valid) {
    drop_tab_target(w);
    give_back(live->editor.get());
    return w.show_toast(valid.error());
  }
  extension_confirm(job.name, job.new_name, GTK_WINDOW(live->window.get()), job.whole_name, [job](bool go) mutable {
    auto asked = upgrade(job);
    if (!asked) return;
    // Declining the extension change ends the edit, unlike declining to hide the item below, which
    // returns the entry for another name.
    if (!go) {
      drop_tab_target(asked->w());
      return end_edit(asked->w(), asked->cell.get());
    }
    hide_confirm(asked->w(), job.name, job.new_name, [job](bool hide) mutable {
      auto still = upgrade(job);
      if (!still) return;
      if (!hide) {
        drop_tab_target(still->w());
        return give_back(still->editor.get());
      }
      if (job.uri.starts_with("tw-zip:")) return rename_member(std::move(job));
      // The callback copies the job instead of moving it, because uri and new_name go into the
      // same call by reference and a move could empty them first.
      rename_attempt_task(still->w(), still->cell.get(), job.uri, job.new_name,
                          [job](RenameAttempt attempt) mutable { handle_first_attempt(std::move(job), std::move(attempt)); });
    });
  });
}

// Requires job.selection to be set, as it is dereferenced unchecked. An edited item that is no
// longer among the selected ones ends the edit.
void inline_rename_selection_task(InlineRenameJob job) {
  auto live = upgrade(job);
  if (!live) return;
  BrowserWindow& w = live->w();
  if (w.show_pending_toast()) return end_edit(w, live->cell.get());
  const auto edited = std::ranges::find(*job.selection, job.uri, &Entry::uri);
  if (edited == job.selection->end()) return end_edit(w, live->cell.get());
  NumberedRenameRequest request = numbered_rename_request(*job.selection, job.new_name, *edited);
  // The base name is tested before any question, so a name that cannot be numbered comes back to
  // the entry at once.
  if (auto planned = prepare_numbered_base(request); !planned) {
    give_back(live->editor.get());
    return w.show_toast(planned.error().message());
  }
  confirm_numbered_extension_change(w, request, [job, request](bool go) {
    auto asked = upgrade(job);
    if (!asked) return;
    if (!go) return give_back(asked->editor.get());
    hide_confirm(asked->w(), job.name, job.new_name, [job, request](bool hide) {
      auto still = upgrade(job);
      if (!still) return;
      if (!hide) return give_back(still->editor.get());
      // The edit ends before the numbered rename begins, so a failure from here on has no entry to
      // return to.
      end_edit(still->w(), still->cell.get());
      numbered_rename_task(still->w(), request);
    });
  });
}

}  // namespace tw
