/*
 * Takes members out of an archive into a folder of copies and answers with the copies' file
 * addresses. The folder is readied on a worker thread, then one window job extracts into it, and a
 * password failure asks for another password and starts a new attempt. One CopyRun travels through
 * these steps by shared pointer and carries the members, the folder name, the password and the
 * reply. When a step is abandoned, the last holder of the run lets go of it and the reply still
 * goes out as a failure. The clipboard command sits on top and is just one more receiver of that
 * answer.
 */
#include "tw-app/window/file_drop/archive_copies.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/progress/running_job.hpp"

namespace tw {
namespace {

// Answers exactly once: a reply that is dropped unanswered (its window went away with the job)
// still tells the one who waits.
class OnceReply {
 public:
  explicit OnceReply(std::move_only_function<void(CopyOutResult)> done) : done_(std::move(done)) {}
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;
  // Runs when the last holder of the run is gone. After a normal answer `done_` is empty and
  // nothing happens.
  ~OnceReply() {
    if (done_) std::exchange(done_, nullptr)(CopyOutResult::failed(translate("The copies could not be made.")));
  }
  // A second answer is ignored. `done_` is emptied before the call, so a callback that leads back
  // here finds nothing left to run.
  void operator()(CopyOutResult result) {
    if (done_) std::exchange(done_, nullptr)(std::move(result));
  }

 private:
  std::move_only_function<void(CopyOutResult)> done_;
};

// One copy-out: the members, the password of this attempt and who waits for the end.
struct CopyRun {
  // Must not be empty: the archive of the first member stands for the whole run, as the job's
  // source and as the key of the remembered password.
  std::vector<ArchiveMemberRef> members;
  std::string folder_name;  // the copy folder, readied once before the first attempt
  // None until a remembered or typed password is there to try.
  std::optional<std::string> password;
  std::shared_ptr<OnceReply> reply;
  ~CopyRun() { wipe_secret(password); }
};

// What the worker gave: why the copies folder could not be readied, or the extraction's end.
struct CopyOutEnd {
  std::string copies_dir;
  std::string folder_name;
  // The worker sets this on its one way out, so the ending reads it without a check. A failed
  // extraction is kept inside it and is not the job's own error.
  std::optional<ExtractResult> extracted;
};

// Declared ahead because attempts form a loop: an attempt ends in copy_out_ended, which may start
// the next one.
void run_copy_out(BrowserWindow& window, std::shared_ptr<CopyRun> run);

// Call only after a successful extraction: `extracted` is opened without a check.
std::vector<std::string> copy_uris(const CopyOutEnd& end, const std::vector<ArchiveMemberRef>& members) {
  std::string folder = end.copies_dir + "/" + end.folder_name;
  // The folder the extraction reports wins; the path put together above serves only when that one
  // has no local path.
  if (auto local = GioNode::from_uri(end.extracted->value().folder_uri).local_path()) folder = *local;
  std::vector<std::string> paths;
  std::vector<std::string> member_paths;
  for (const ArchiveMemberRef& member : members) member_paths.push_back(member.member);
  member_local_paths(folder, member_paths, paths);
  std::vector<std::string> uris;
  for (const std::string& path : paths) uris.push_back(file_uri_of_path(path));
  return uris;
}

// Settles one attempt. Success, cancellation and ordinary failures answer the reply; a missing or
// wrong password keeps the run alive and asks.
void copy_out_ended(BrowserWindow& window, std::shared_ptr<CopyRun> run, std::expected<CopyOutEnd, FileOpError> end) {
  if (!end) return (*run->reply)(CopyOutResult::failed(end.error().message()));
  const ExtractResult& extracted = *end->extracted;
  const std::string& archive = run->members.front().archive;
  if (extracted) {
    // Only a password that has just worked is remembered, so a mistyped one never gets in here.
    if (run->password) remember_archive_password(window, archive, *run->password);
    return (*run->reply)(CopyOutResult::copies(copy_uris(*end, run->members), left_out_links_text(extracted->left_out)));
  }
  const ArchiveError& failure = extracted.error();
  // Checked before the failure kinds, so a cancelled job is not reported as a failure.
  if (failure.is_cancellation()) return (*run->reply)(CopyOutResult::cancelled());
  if (failure.kind != ArchiveError::Kind::PasswordRequired && failure.kind != ArchiveError::Kind::WrongPassword)
    return (*run->reply)(CopyOutResult::failed(copy_out_failure_text(failure.message())));
  // A password typed here that fails says so; a remembered one that stopped working is just forgotten.
  const bool incorrect = run->password && !is_remembered_archive_password(window, archive, *run->password) &&
                         failure.kind == ArchiveError::Kind::WrongPassword;
  // Has to follow `incorrect`, which asks whether this password is the remembered one; forgetting
  // it first would make every wrong password look typed.
  forget_archive_password(window, archive);
  WeakObject<TwBrowserWindow> weak(window.widget());
  ask_archive_password(window, GioNode::from_uri(archive).item_name(), incorrect,
                       [weak, run](std::optional<std::string> password) mutable {
                         Ref<TwBrowserWindow> alive = weak.lock();
                         if (!password) return (*run->reply)(CopyOutResult::cancelled());
                         // The run goes unanswered here, and its reply reports the failure once
                         // the run is released.
                         if (!alive) return wipe_secret(password);
                         // The old password is wiped before it is replaced, since a plain move
                         // assignment need not clear the old characters.
                         wipe_secret(run->password);
                         run->password = std::move(password);
                         run_copy_out(BrowserWindow::of(alive.get()), std::move(run));
                       });
}

// Makes one attempt with the password the run holds now. It needs `folder_name`, so the folder has
// to be ready.
void run_copy_out(BrowserWindow& window, std::shared_ptr<CopyRun> run) {
  // Asked again at each attempt: another job may have started while the folder was readied or the
  // password dialog was open.
  if (auto busy = refuse_extract_while_busy(window)) return (*run->reply)(CopyOutResult::failed(*busy));
  const std::string archive = run->members.front().archive;
  const std::string copies_dir = zip_copies_dir();
  JobScope scope{{archive}, file_uri_of_path(copies_dir),
                 RunningJob::create(JobKind::Extract, std::span(&archive, 1), file_uri_of_path(copies_dir))};
  scope.panel_kind = PanelActionKind::Archive;
  ExtractRequest request = ExtractRequest{}.with_selection(member_selection(run->members));
  // The request gets its own copy. The run keeps the other, which the ending compares or
  // remembers.
  request.password = run->password;
  run_window_job<CopyOutEnd>(
      window, translate("Preparing extraction…"), std::move(scope),
      [archive, copies_dir, name = run->folder_name, request = std::move(request)](
          OperationContext& context, const ProgressSender& sender) mutable -> std::expected<CopyOutEnd, FileOpError> {
        CopyOutEnd end;
        end.copies_dir = copies_dir;
        end.folder_name = name;
        request.progress = sender;
        // The result is stored whole, so that copy_out_ended can still tell a password failure
        // from the others by its kind.
        end.extracted = extract_archive({archive, file_uri_of_path(copies_dir), name}, request,
                                        context.cancellable.get());
        // Wipes the worker's copy only; the run's copy is wiped by its destructor or by the next
        // password.
        wipe_secret(request.password);
        return end;
      },
      [run](BrowserWindow& w, std::expected<CopyOutEnd, FileOpError> end) mutable {
        copy_out_ended(w, std::move(run), std::move(end));
      });
}

// The copy folder is readied on the worker pool once, before the first attempt; the attempts
// that a password answer repeats all extract into it.
void ready_copies_folder(BrowserWindow& window, std::shared_ptr<CopyRun> run) {
  // Belongs to the task and is freed with it. The worker fills in the folder name or the failure,
  // and the main thread reads them only after the worker is done.
  struct Ready {
    WeakObject<TwBrowserWindow> window;
    std::shared_ptr<CopyRun> run;
    std::string copies_dir = zip_copies_dir();
    std::optional<std::string> failure;
  };
  GTask* task = task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* ready = static_cast<Ready*>(g_task_get_task_data(G_TASK(result)));
    Ref<TwBrowserWindow> alive = ready->window.lock();
    // The run is then released with the task's data, which answers the reply with a failure.
    if (!alive) return g_debug("Failed to upgrade `window`");
    if (ready->failure)
      return (*ready->run->reply)(CopyOutResult::failed(
          fill_placeholders(translate("Could not prepare the copies: {error}"), {{"error", *ready->failure}})));
    run_copy_out(BrowserWindow::of(alive.get()), std::move(ready->run));
  }, nullptr);
  g_task_set_task_data(task, new Ready{WeakObject<TwBrowserWindow>(window.widget()), std::move(run)},
                       +[](gpointer data) { delete static_cast<Ready*>(data); });
  task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* ready = static_cast<Ready*>(data);
    auto name = prepare_zip_copies_folder(ready->copies_dir);
    if (name) ready->run->folder_name = std::move(*name);
    else ready->failure = std::move(name.error());
    // The boolean says nothing about success and is TRUE after a failure too; the outcome is in
    // `Ready`.
    task_return_boolean(t, TRUE);
  });
  // Drops only the creator's reference; the running task holds its own until its callback has run.
  g_object_unref(task);
}

}  // namespace

// All or nothing: two members and one ordinary file together give none.
std::optional<std::vector<ArchiveMemberRef>> archive_members_of(const std::vector<std::string>& uris) {
  std::vector<ArchiveMemberRef> out;
  for (const std::string& uri : uris) {
    auto zip = parse_zip_location(uri);
    // An archive's own top folder has an empty member and counts as no member, so it also gives
    // none for the whole list.
    if (!zip || !*zip || (*zip)->member.empty()) return std::nullopt;
    out.push_back({(*zip)->archive, (*zip)->member});
  }
  // A returned list therefore has at least one member.
  if (out.empty()) return std::nullopt;
  return out;
}

std::string copy_out_failure_text(const std::string& error) {
  return fill_placeholders(translate("{error}\n\nThe archive is unchanged. Existing files were not overwritten."),
                           {{"error", error}});
}

// A refusal or a busy window answers at once, so `done` may run before this function returns.
void prepare_drag_copies(BrowserWindow& window, std::vector<ArchiveMemberRef> members,
                         std::move_only_function<void(CopyOutResult)> done) {
  auto reply = std::make_shared<OnceReply>(std::move(done));
  if (auto refusal = copy_members_refusal(members)) return (*reply)(CopyOutResult::failed(*refusal));
  auto run = std::make_shared<CopyRun>();
  // Has to come before the members are moved into the run on the next line.
  run->password = remembered_archive_password(window, members.front().archive);
  run->members = std::move(members);
  run->reply = std::move(reply);
  // An early check that spares readying a folder in vain; run_copy_out repeats it.
  if (auto busy = refuse_extract_while_busy(window)) return (*run->reply)(CopyOutResult::failed(*busy));
  ready_copies_folder(window, std::move(run));
}

void copy_archive_items_task(BrowserWindow& window, std::vector<ArchiveMemberRef> members) {
  // Whatever claims the clipboard while the copies are made wins: it is newer than this Copy.
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window.widget()));
  // Shared by the signal handler and the ending, which both outlive this function.
  auto changed = std::make_shared<bool>(false);
  auto watch = std::make_shared<Connection>(
      connect(clipboard, "changed", [changed](GdkClipboard*) { *changed = true; }));
  WeakObject<TwBrowserWindow> weak(window.widget());
  prepare_drag_copies(window, std::move(members), [weak, changed, watch](CopyOutResult result) mutable {
    // Gives up the watch; the flag keeps what was seen until now.
    watch.reset();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    switch (result.kind) {
      // Ends silently, as no toast is needed for something the user called off.
      case CopyOutResult::Kind::Cancelled: return;
      case CopyOutResult::Kind::Failure: return w.show_toast(result.failure);
      case CopyOutResult::Kind::Copies: break;
    }
    // Checked after the switch, so a failure is still shown when the clipboard has changed, while
    // finished copies are dropped without a word.
    if (*changed) return;
    auto payload = ClipboardPayload::build(ClipboardMode::Copy, result.uris, location_environment(w));
    if (!payload) return w.show_toast(payload.error().message());
    claim_clipboard(w, std::move(*payload), std::move(result.note));
  });
}

}  // namespace tw
