/*
 * Tracks what each browser window is doing to files and carries progress from worker threads to
 * its panels. A window runs either one exclusive operation, kept in a slot, or up to kMaxJobs jobs
 * side by side, kept in a list; both hang on the window object. The begin functions refuse or
 * register an entry, the matching finish_operation, finish_quiet_operation or end_job removes it,
 * and the window's running flag follows. Workers put reports into a locked cell that the main
 * context empties at a steady pace. An action's cancellable doubles as its key, which tells
 * whether a panel still shows that action.
 */
#include "tw-app/window/file_ops/running.hpp"

#include "tw-app/window/file_ops/archive_member_rename.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/closing/close_questions.hpp"
#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-app/window/file_ops/move_by_copying_dialog.hpp"
#include "tw-app/window/file_ops/unstorable_dialog.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/ops/progress_forwarding.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw {
namespace {

using Jobs = std::vector<std::shared_ptr<JobEntry>>;
constexpr const char* kJobsKey = "tw-running-jobs";
constexpr const char* kSlotKey = "tw-running-operation";
constexpr guint kApplyIntervalMs = 50;

// The list is made on first use and owned by the window object, which deletes it through the
// destroy notify. The reference is good only while the window lives, so callbacks lock a weak
// window before coming here.
Jobs& jobs_of(TwBrowserWindow* window) {
  auto* jobs = static_cast<Jobs*>(g_object_get_data(G_OBJECT(window), kJobsKey));
  if (jobs == nullptr) {
    jobs = new Jobs();
    g_object_set_data_full(G_OBJECT(window), kJobsKey, jobs, [](gpointer data) { delete static_cast<Jobs*>(data); });
  }
  return *jobs;
}

// The running operation, when one runs.
std::shared_ptr<JobEntry>& slot_of(TwBrowserWindow* window) {
  // An empty slot means no exclusive operation runs; callers test the returned pointer, assign it
  // to occupy the slot and reset it to free it. Ownership is as in jobs_of.
  auto* slot = static_cast<std::shared_ptr<JobEntry>*>(g_object_get_data(G_OBJECT(window), kSlotKey));
  if (slot == nullptr) {
    slot = new std::shared_ptr<JobEntry>();
    g_object_set_data_full(G_OBJECT(window), kSlotKey, slot,
                           [](gpointer data) { delete static_cast<std::shared_ptr<JobEntry>*>(data); });
  }
  return *slot;
}


// A job or operation entry with the copy options as the preferences are now (a later change
// leaves a running one alone) and the window's failure questions.
// The job's listener for item workers (undo steps, the bin, new items): their reports go
// through the operation's totals and throttle into the job's panel.
std::shared_ptr<const WorkerProgressCallback> worker_progress_listener(JobEntry& job);

// Empties `scope.items`, so a caller must read or compare the items first. A null `panel` gives
// the entry a panel of its own; otherwise the panel passed in is borrowed.
std::shared_ptr<JobEntry> new_entry(BrowserWindow& window, std::string caption, JobScope&& scope,
                                    TwTransferPanel* panel) {
  auto job = std::make_shared<JobEntry>();
  job->caption = std::move(caption);
  // A large drop's thousands of items are kept once, not copied.
  job->paths = std::move(scope.items);
  // The destination joins the held paths, so overlaps_running also compares later jobs with the
  // folder being written to. end_job takes it off again.
  if (scope.destination) job->paths.push_back(*scope.destination);
  job->destination = scope.destination;
  const Preferences prefs = window.preferences_snapshot();
  job->context.speed_limit_mib = prefs.copy_speed_limit_mib;
  job->context.verify = prefs.copy_verify;
  // The preference is stated the other way round: recycling replaced files switched on means not
  // deleting them.
  job->context.delete_replaced = !prefs.recycle_replaced_files;
  job->context.write_guard = snapshot_write_guard(window);
  if (panel != nullptr) {
    job->panel = panel;
  } else {
    // The entry owns this panel through `own_panel`, while `panel` is a plain pointer to it.
    // stop_all_panels tells the two cases apart by whether `own_panel` is set.
    job->own_panel = Ref<TwTransferPanel>::sink(TransferPanel::create(GTK_WINDOW(window.widget())));
    job->panel = job->own_panel.get();
  }
  install_failure_questions(window.widget(), *job);
  // Must follow the choice of panel above: the listener takes its weak reference from `job->panel`
  // now and does not look there again.
  job->context.progress = worker_progress_listener(*job);
  job->context.name_question = unstorable_name_questions(window.widget());
  job->context.confirm = move_by_copying_questions(window.widget(), scope.destination);
  return job;
}

// What a quiet operation's timer holds: never the window itself.
struct QuietTimer {
  WeakObject<TwBrowserWindow> window;
  Ref<GCancellable> key;
  PauseFlag paused;
  std::string caption;
};

// Once a second: the row appears when the window's panel is free and the work still runs.
gboolean quiet_tick(gpointer data) {
  auto* timer = static_cast<QuietTimer*>(data);
  Ref<TwBrowserWindow> alive = timer->window.lock();
  if (!alive) return G_SOURCE_REMOVE;
  TwTransferPanel* own = BrowserWindow::of(alive.get()).built().transfer_panel;
  // Waits for a later tick while the panel is missing or taken. Once this operation's own row is
  // up, the same test keeps it from being started again.
  if (own == nullptr || TransferPanel::shows_action(own) || g_cancellable_is_cancelled(timer->key.get()))
    return G_SOURCE_CONTINUE;
  if (TransferPanel::start_action(own, PanelActionKind::Deferred, timer->caption, timer->key.get(), timer->paused))
    if (TwProgressWindow* progress = ProgressWindow::for_browser_window(GTK_WINDOW(alive.get())))
      ProgressWindow::show_quietly(progress);
  return G_SOURCE_CONTINUE;
}

// The browser windows of the window's application, or the window alone without one.
std::vector<TwBrowserWindow*> browser_windows_of(GtkApplication* application) {
  // Without an application the list is empty, so callers handle that case themselves. Windows that
  // are not browser windows are left out.
  std::vector<TwBrowserWindow*> out;
  for (GList* l = application ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next)
    if (TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data))) out.push_back(each);
  return out;
}

// Follows `other_side` from each tab, so a folder still loading in the second pane counts too.
bool loads_a_folder(BrowserWindow& window) {
  for (const auto& tab : window.tabs().tabs())
    for (const TabState* side = tab.get(); side != nullptr; side = side->other_side.get())
      if (side->load.under_way()) return true;
  return false;
}

// Compares each path a running job holds with each new item and with the new destination. The
// exclusive operation isn't looked at here, because begin_job has already refused when the slot is
// taken.
bool overlaps_running(const Jobs& jobs, const JobScope& scope) {
  for (const auto& job : jobs)
    for (const std::string& held : job->paths) {
      for (const std::string& path : scope.items)
        if (locations_overlap(held, path)) return true;
      if (scope.destination && locations_overlap(held, *scope.destination)) return true;
    }
  return false;
}

// The newest report not yet shown; the worker puts, the main context takes.
struct ProgressReporter {
  // Guards the fields shared with worker threads: the two reports, both flags, and the remembered
  // caption and name. `panel` and `key` are set before the cell is shared and not changed
  // afterwards.
  std::mutex mutex;
  std::optional<ProgressUpdate> update;
  // A file operation's newest report, kept as it came: its panel form and texts are made only
  // when it is applied, not for each of the thousands of files a copy reports.
  std::optional<FileProgress> report;
  // Stays true from the first put until a tick finds nothing new. Reports at 0, 10, 20 and 40 ms,
  // with an idle main loop, show the first at once and the 40 ms one at the 50 ms tick; the tick
  // at 100 ms finds the cell empty and ends the timer.
  bool scheduled = false;  // a wake-up or the pacing timer is pending
  bool finished = false;   // the job has ended: nothing more is applied
  WeakObject<TwTransferPanel> panel;
  Ref<GCancellable> key;
  // What the panel last heard from item workers, for their reports that leave it out.
  std::string caption;
  std::optional<std::string> name;
};

// Applies what the slot holds; then keeps the slot paced for 50 ms.
void apply_slot(const std::shared_ptr<ProgressReporter>& slot);

gboolean pace_tick(gpointer data) {
  auto slot = *static_cast<std::shared_ptr<ProgressReporter>*>(data);
  {
    std::lock_guard lock(slot->mutex);
    // The emptiness test and the clearing of `scheduled` share one lock with put_with. A report
    // therefore either arrives before the test and is applied, or arrives after it, sees false and
    // wakes the main context again.
    if ((!slot->update && !slot->report) || slot->finished) {
      slot->update.reset();
      slot->report.reset();
      slot->scheduled = false;
      return G_SOURCE_REMOVE;
    }
  }
  apply_slot(slot);
  return G_SOURCE_CONTINUE;
}

// Runs on the main context, since it touches the panel. The report is taken out under the lock and
// applied with the lock free, so a worker never waits for the panel to redraw.
void apply_slot(const std::shared_ptr<ProgressReporter>& slot) {
  std::optional<ProgressUpdate> update;
  std::optional<FileProgress> report;
  {
    std::lock_guard lock(slot->mutex);
    update = std::exchange(slot->update, std::nullopt);
    report = std::exchange(slot->report, std::nullopt);
    if (slot->finished) return;
  }
  // A cancelled job shows no more progress, wherever its panel went.
  if ((!update && !report) || g_cancellable_is_cancelled(slot->key.get())) return;
  Ref<TwTransferPanel> panel = slot->panel.lock();
  if (!panel) {
    // The panel went before the job: nothing more of this job is shown anywhere.
    std::lock_guard lock(slot->mutex);
    // The exchange lets one caller log the loss; from here on put_with drops whatever the worker
    // still sends.
    if (std::exchange(slot->finished, true)) return;
    g_debug("Failed to upgrade `panel`");
    return;
  }
  // The panel may have moved on to another action, whose row must not show this job's numbers. The
  // report is dropped, but the cell stays in use.
  if (TransferPanel::action_key(panel.get()) != slot->key.get()) return;
  // At most one of the two is set, because each put clears the other kind, so this picks the
  // newest report.
  TransferPanel::apply_progress(panel.get(), report ? progress_update_of(*report) : *update);
}

void wake(const std::shared_ptr<ProgressReporter>& slot) {
  // Moves to the default main context, shows the report at once and only then starts the 50 ms
  // pacing, so the first report isn't delayed.
  post_to_context(nullptr, [slot] {
    apply_slot(slot);
    // The timer owns a heap copy of the shared pointer, which keeps the cell alive between ticks;
    // the destroy notify frees it when pace_tick removes the source.
    g_timeout_add_full(G_PRIORITY_DEFAULT, kApplyIntervalMs, pace_tick, new std::shared_ptr<ProgressReporter>(slot),
                       [](gpointer data) { delete static_cast<std::shared_ptr<ProgressReporter>*>(data); });
  });
}

std::shared_ptr<ProgressReporter> make_progress_reporter(const JobEntry& job) {
  auto cell = std::make_shared<ProgressReporter>();
  cell->panel = WeakObject<TwTransferPanel>(job.panel);
  cell->key = job.context.cancellable;
  return cell;
}

// Any thread: the report replaces what the cell holds; the first one since the last apply
// wakes the main context.
template <typename Store>
void put_with(const std::shared_ptr<ProgressReporter>& cell, Store store) {
  bool wake_now = false;
  {
    std::lock_guard lock(cell->mutex);
    if (cell->finished) return;
    store(*cell);
    // Only the put that turns the flag from false to true wakes the main context. A burst of
    // thousands of reports thus posts one call and not thousands.
    wake_now = !std::exchange(cell->scheduled, true);
  }
  // Done after the lock is released, since apply_slot takes the same mutex and std::mutex can't be
  // locked twice by one thread.
  if (wake_now) wake(cell);
}

void put(const std::shared_ptr<ProgressReporter>& cell, ProgressUpdate update) {
  put_with(cell, [&](ProgressReporter& held) {
    held.report.reset();
    held.update = std::move(update);
  });
}

void put(const std::shared_ptr<ProgressReporter>& cell, const FileProgress& report) {
  put_with(cell, [&](ProgressReporter& held) {
    held.update.reset();
    held.report = report;
  });
}

// An item worker's report in the panel's form; a report without caption or name keeps the ones
// shown. Called under the cell's lock.
void fold_worker_report(ProgressReporter& cell, ProgressUpdate& update, const WorkerProgress& report) {
  // Both numbers are needed: a position of 3 with a total of 10 gives the pair {3, 10}, while a
  // position alone leaves the counts unset.
  if (report.position && report.item_total) update.counts = std::pair{*report.position, *report.item_total};
  if (report.counts) {
    ProgressUpdate::Bytes bytes;
    bytes.total_known = report.counts->operation_total.has_value();
    bytes.total = report.counts->operation_total.value_or(0);
    bytes.done = report.counts->running_total;
    update.bytes = bytes;
  } else if (!report.frequent) {
    // Only a regular report without byte counts sets the fraction. A frequent one leaves it alone,
    // so it can't overwrite what the regular report folded in just before has set.
    update.fraction = report.fraction;
    update.fraction_ignored = false;
  }
  // Kept in the cell because each update starts out blank: a later report that carries only bytes
  // still goes out with the last caption and name.
  if (report.caption) cell.caption = *report.caption;
  if (report.name) cell.name = *report.name;
  update.item_text = cell.caption;
  update.display_name = cell.name;
}

std::shared_ptr<const WorkerProgressCallback> worker_progress_listener(JobEntry& job) {
  auto cell = make_progress_reporter(job);
  // The slot's callback needs the slot itself. A strong pointer would make the slot own itself and
  // never be freed, so the callback gets a weak one, filled in once the slot exists.
  auto self = std::make_shared<std::weak_ptr<ProgressSlot>>();
  auto slot = std::make_shared<ProgressSlot>([self, cell] {
    std::shared_ptr<ProgressSlot> held = self->lock();
    if (!held) return;
    auto [regular, frequent, finished] = held->take();
    // Once the slot says finished, the cell is closed and emptied under its lock, and a tick that
    // is still pending ends without applying anything.
    if (finished) {
      std::lock_guard lock(cell->mutex);
      cell->finished = true;
      cell->update.reset();
      cell->report.reset();
      return;
    }
    if (!regular && !frequent) return;
    ProgressUpdate update;
    {
      std::lock_guard lock(cell->mutex);
      if (regular) fold_worker_report(*cell, update, *regular);
      // Folded second, so the frequent report wins where both speak. A regular report at 3 of 10
      // and a frequent one with a running total of 200 give one update with counts {3, 10} and 200
      // bytes done.
      if (frequent) fold_worker_report(*cell, update, *frequent);
    }
    // The lock scope above has ended, because put locks the same mutex.
    put(cell, std::move(update));
  });
  *self = slot;
  job.progress_slot = slot;
  return std::make_shared<const WorkerProgressCallback>(context_progress_adapter(job.context.progress_state, slot));
}

}  // namespace

// Returns null when the job may not start, with nothing registered. A path overlap shows its own
// toast; the other refusals here add none. On success the caller must see to it that end_job runs,
// or the paths stay held and the window stays marked as running.
std::shared_ptr<JobEntry> begin_job(BrowserWindow& window, std::string caption, JobScope scope) {
  if (window.show_pending_toast()) return nullptr;
  Jobs& jobs = jobs_of(window.widget());
  if (slot_of(window.widget()) || jobs.size() >= kMaxJobs) return nullptr;
  TwTransferPanel* own = window.built().transfer_panel;
  // With no job listed, an action on the window's panel belongs to something else, and the job is
  // refused. With jobs running, a taken panel is no obstacle: the new job gets a panel of its own
  // below.
  if (jobs.empty() && TransferPanel::shows_action(own)) return nullptr;
  if (overlaps_running(jobs, scope)) {
    window.show_toast(translate("Wait for the operation using these files or folders to finish."));
    return nullptr;
  }
  const bool own_free = own != nullptr && !TransferPanel::shows_action(own);
  // Read before the scope is handed over to new_entry, which takes it apart.
  const PanelActionKind kind = scope.panel_kind;
  auto job = new_entry(window, std::move(caption), std::move(scope), own_free ? own : nullptr);
  // A panel that does not start leaves the job running without a row.
  (void)TransferPanel::start_action(job->panel, kind, job->caption,
                                    job->context.cancellable.get(), job->context.paused);
  jobs.push_back(job);
  window.set_file_operations_running(true);
  window.schedule_action_state_update();
  return job;
}

// Wider than runs_operation_or_job: an action that only shows on the window's panel, with no entry
// in the slot or the list, counts as well.
bool operation_busy(BrowserWindow& window) {
  TwTransferPanel* own = window.built().transfer_panel.made();
  return slot_of(window.widget()) || !jobs_of(window.widget()).empty() ||
         (own != nullptr && TransferPanel::shows_action(own));
}

bool runs_operation_or_job(BrowserWindow& window) {
  return slot_of(window.widget()) || !jobs_of(window.widget()).empty();
}

// Shows an action on the window's own panel without registering an entry. False means that there
// is no panel, that the window is busy, or that the panel did not start.
bool start_panel_action(BrowserWindow& window, PanelActionKind kind, const std::string& caption,
                        GCancellable* cancellable, PauseFlag paused) {
  TwTransferPanel* own = window.built().transfer_panel;
  if (own == nullptr || operation_busy(window)) return false;
  return TransferPanel::start_action(own, kind, caption, cancellable, std::move(paused));
}

// Needs the window wholly idle, as any running job refuses it too. Null means nothing was started;
// after success finish_operation must free the slot.
std::shared_ptr<JobEntry> begin_operation(BrowserWindow& window, std::string caption) {
  if (operation_busy(window)) return nullptr;
  if (window.show_pending_toast()) return nullptr;
  TwTransferPanel* own = window.built().transfer_panel;
  if (own == nullptr) return nullptr;
  // The empty scope leaves the entry without paths. The full slot keeps every other job out of the
  // window, so there is nothing to compare.
  auto operation = new_entry(window, std::move(caption), JobScope{}, own);
  // The slot is filled only after this succeeds: start_panel_action asks operation_busy, which
  // would take a slot filled earlier for another operation and refuse.
  if (!start_panel_action(window, PanelActionKind::Transfer, operation->caption, operation->context.cancellable.get(),
                          operation->context.paused))
    return nullptr;
  slot_of(window.widget()) = operation;
  window.set_file_operations_running(true);
  window.schedule_action_state_update();
  return operation;
}

// The same preferences and write guard as new_entry sets, but no panel, questions or progress
// listener.
OperationContext quiet_operation_context(BrowserWindow& window) {
  OperationContext context;
  const Preferences prefs = window.preferences_snapshot();
  context.speed_limit_mib = prefs.copy_speed_limit_mib;
  context.verify = prefs.copy_verify;
  context.delete_replaced = !prefs.recycle_replaced_files;
  context.write_guard = snapshot_write_guard(window);
  return context;
}

// Occupies the slot at once but shows no row until the timer's first tick after a second, so work
// finished sooner leaves the panel untouched. Returns the timer's source id for
// finish_quiet_operation, or 0 when refused, in which case there is nothing to finish.
guint begin_quiet_operation(BrowserWindow& window, std::string caption, GCancellable* cancellable, PauseFlag paused) {
  if (operation_busy(window) || cancellable == nullptr) return 0;
  // A new folder or file is a write too: a format or an update install holds it back.
  if (window.show_pending_toast()) return 0;
  auto operation = std::make_shared<JobEntry>();
  operation->caption = caption;
  // The caller's own cancellable is shared, not a new one made: it is the key by which
  // finish_quiet_operation recognises the row.
  operation->context.cancellable = Ref<GCancellable>::share(cancellable);
  operation->context.paused = paused;
  operation->panel = window.built().transfer_panel;
  slot_of(window.widget()) = operation;
  window.set_file_operations_running(true);
  window.schedule_action_state_update();
  auto* timer = new QuietTimer{WeakObject<TwBrowserWindow>(window.widget()), operation->context.cancellable,
                               std::move(paused), std::move(caption)};
  return g_timeout_add_full(G_PRIORITY_DEFAULT, 1000, quiet_tick, timer,
                            [](gpointer data) { delete static_cast<QuietTimer*>(data); });
}

// Expects the non-zero id from begin_quiet_operation. The timer goes first, so no tick can put up
// a row for work that has ended.
void finish_quiet_operation(BrowserWindow& window, guint source, GCancellable* cancellable) {
  g_source_remove(source);
  TwTransferPanel* own = window.built().transfer_panel.made();
  // The row may never have appeared, or the panel may show another action; only a panel carrying
  // this key is finished.
  if (own != nullptr && cancellable != nullptr && TransferPanel::action_key(own) == cancellable)
    TransferPanel::finish(own);
  slot_of(window.widget()).reset();
  window.set_file_operations_running(!jobs_of(window.widget()).empty());
  window.schedule_action_state_update();
}

bool is_busy(BrowserWindow& window) {
  return operation_busy(window) || has_blocking_transient_window(window) || window.serves_file_chooser();
}

// Looks beyond this window: at its item writes, at the application's count of file operations,
// then at each browser window of the application.
bool busy_reason(BrowserWindow& window) {
  if (window.item_writes > 0) return true;
  if (TwAppContext* context = window.context(); context != nullptr && AppContext::of(context).file_operations->load() > 0)
    return true;
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  // browser_windows_of would return an empty list here, so the window answers for itself.
  if (application == nullptr) return operation_busy(window);
  for (TwBrowserWindow* each : browser_windows_of(application))
    if (operation_busy(BrowserWindow::of(each))) return true;
  return false;
}

// An empty result means extraction may go ahead; a text is the reason to show. The window's own
// operation is named before any other block on writes.
std::optional<std::string> refuse_extract_while_busy(BrowserWindow& window) {
  if (operation_busy(window)) return translate("Finish the current file operation before extracting.");
  return window.writes_blocked_reason();
}

// Blocks on a loading folder, a busy window or a drive being formatted, in any browser window of
// the application. No application means not blocked.
bool dialog_blocked_by_operation(GtkApplication* application) {
  if (application == nullptr) return false;
  for (TwBrowserWindow* each : browser_windows_of(application)) {
    BrowserWindow& window = BrowserWindow::of(each);
    if (loads_a_folder(window) || operation_busy(window)) return true;
    if (TwAppContext* context = window.context(); context != nullptr && AppContext::of(context).drive_formats->load() > 0)
      return true;
  }
  return false;
}

// Windows serving a file chooser are passed over, and so are windows that are not browser windows.
bool any_normal_window_runs_operation(std::span<GtkWindow* const> windows) {
  for (GtkWindow* each : windows)
    if (TwBrowserWindow* browser = BrowserWindow::from(each))
      if (!BrowserWindow::of(browser).serves_file_chooser() && operation_busy(BrowserWindow::of(browser))) return true;
  return false;
}

namespace {

// The job's item workers may still report while they wind down: none of it is shown.
void end_progress(const std::shared_ptr<JobEntry>& job) {
  if (job && job->progress_slot) job->progress_slot->finish();
}

}  // namespace

// Progress is ended first, while the slot still leads to the entry. The running flag is worked out
// from the job list and not simply cleared.
void finish_operation(BrowserWindow& window) {
  end_progress(slot_of(window.widget()));
  slot_of(window.widget()).reset();
  if (TwTransferPanel* own = window.built().transfer_panel.made()) TransferPanel::finish(own);
  window.set_file_operations_running(!jobs_of(window.widget()).empty());
  window.schedule_action_state_update();
}

// May be called with a null window or job, and again for a job already removed: the second call
// finds it unlisted and skips the search note and the panel.
void end_job(TwBrowserWindow* window, const std::shared_ptr<JobEntry>& job) {
  if (window == nullptr || job == nullptr) return;
  BrowserWindow& w = BrowserWindow::of(window);
  Jobs& jobs = jobs_of(window);
  const bool listed = std::ranges::find(jobs, job) != jobs.end();
  std::erase(jobs, job);
  end_progress(job);
  // Also after a failure: part of the work may be done.
  if (listed) {
    std::vector<std::string> items = job->paths;
    // Undoes what new_entry appended: held paths {a, b, dest} with destination dest leave the
    // items {a, b}, and the destination is passed separately.
    if (job->destination && !items.empty() && items.back() == *job->destination) items.pop_back();
    note_search_changes(w, changed_locations(job->destination, items));
  }
  // The key comparison leaves the panel alone when it has meanwhile gone over to another action.
  if (listed && job->panel != nullptr && TransferPanel::action_key(job->panel) == job->context.cancellable.get())
    TransferPanel::finish(job->panel);
  w.set_file_operations_running(!jobs.empty());
  w.schedule_action_state_update();
}

// Attaches the record to the job's row, and does nothing when the panel no longer shows this job's
// action.
void register_job(const std::shared_ptr<JobEntry>& job, const std::optional<RunningJob>& record) {
  if (!job || !record || job->panel == nullptr) return;
  if (TransferPanel::action_key(job->panel) != job->context.cancellable.get()) return;
  TransferPanel::register_job(job->panel, *record);
}

// Does nothing when the window has no location or no active tab. An empty list just loads the
// folder again; otherwise the items are selected after the new listing, and `rename` counts only
// for a single item.
void reveal_operation_results(BrowserWindow& window, std::vector<std::string> items, bool rename) {
  const std::string shown = window.current_location();
  TabState* tab = window.tabs().active_tab();
  if (shown.empty() || tab == nullptr) return;
  // Folders that no watch covers learn of the change only this way.
  note_search_changes(window, changed_locations(shown, items));
  if (items.empty()) return load_location(window, true);
  // The folder is read again rather than waited for, so the items are there to select also
  // where no watch reports them; one new item's name then opens for editing.
  tab->rename_after_listing = rename && items.size() == 1;
  reload_active_tab_selecting(window, std::move(items));
}

// `started_at` is the location shown when the work began. If the user has since gone elsewhere,
// the undo step is still recorded and an error still shown, but the window's view and selection
// are left alone.
void report_operation_outcome(BrowserWindow& window, OperationOutcome outcome, const std::string& started_at) {
  const bool same_place = window.current_location() == started_at;
  if (outcome) {
    // Each failure was asked about or told on the failure page while the work ran.
    if (outcome->undo) window_journal(window).record(std::move(*outcome->undo));
    if (same_place) reveal_operation_results(window, std::move(outcome->items));
    return;
  }
  // Part of the work may have been done before the failure or cancellation, so the folder is read
  // again with nothing to select.
  if (same_place) reveal_operation_results(window, {});
  if (outcome.error().kind != FileOpError::Kind::Cancelled)
    Dialog::ask(GTK_WINDOW(window.widget()), translate("Operation stopped"), outcome.error().message());
}

// `ended` is called only after a job has run and its window is still there; when begin_job
// refuses, the function returns without calling it.
void run_delete_operation(BrowserWindow& window, std::vector<std::string> items, TransferMode mode,
                          std::optional<std::string> select_after, DeleteOperationEnded ended) {
  const std::string started_at = window.current_location();
  JobScope scope = transfer_scope(mode, items, std::nullopt);
  // The scope goes in as a copy, because new_entry empties what it is given and the record is
  // still needed below.
  auto job = begin_job(window, progress_caption(mode), scope);
  if (!job) return;
  register_job(job, scope.record);
  ProgressSender sender = progress_reporter(window.widget(), job);
  WeakObject<TwBrowserWindow> weak(window.widget());
  // Players let go of the items, their helpers end, and they stay off them until the deletion ends.
  GCancellable* cancellable = job->context.cancellable.get();
  // A second copy of the list: one goes to the release call, the other moves into its callback as
  // the request to delete.
  std::vector<std::string> released = items;
  release_files_in_use(std::move(released), cancellable, [=, items = std::move(items), sender = std::move(sender),
                                               select_after = std::move(select_after),
                                               ended = std::move(ended)](BusyFilesGuard guard) mutable {
    // Shared with the worker's callback, so the players stay off the items for the whole deletion.
    // The callback empties it before looking at the window, which frees them even if the window
    // has closed.
    auto busy = std::make_shared<BusyFilesGuard>(std::move(guard));
    run_transfer_worker(
        job->context, FolderRequest{std::move(items), std::nullopt, mode, ExistingItemPolicy::Skip}, std::move(sender),
        [weak, job, started_at, select_after = std::move(select_after), ended = std::move(ended),
         busy](OutcomeResult result) mutable {
          *busy = {};
          Ref<TwBrowserWindow> alive = weak.lock();
          if (!alive) return g_message("Failed to upgrade `window`");
          end_job(alive.get(), job);
          BrowserWindow& w = BrowserWindow::of(alive.get());
          // A cancelled run arrives as a result and not as an error, so both have to be ruled out.
          // It is read here, before the report is moved into the outcome.
          const bool completed = result && !result->report.report.cancelled;
          OperationOutcome outcome = result ? OperationOutcome(OperationSuccess{})
                                            : OperationOutcome(std::unexpected(std::move(result.error())));
          if (outcome) {
            outcome->report = std::move(result->report.report);
            if (select_after) outcome->items.push_back(*select_after);
            outcome->undo = std::move(result->undo);
          }
          report_operation_outcome(w, std::move(outcome), started_at);
          if (ended) ended(w, completed);
        });
  });
}

namespace {

// The least restore task: the copy through the engine, then the operation's end and report.
void restore_copy_task(BrowserWindow& window, const std::shared_ptr<JobEntry>& operation, std::string item,
                       std::string destination) {
  const std::string started_at = window.current_location();
  ProgressSender sender = progress_reporter(window.widget(), operation);
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_transfer_worker(
      operation->context,
      FolderRequest{{std::move(item)}, destination, TransferMode::Copy, ExistingItemPolicy::KeepBoth},
      std::move(sender), [weak, started_at, destination](OutcomeResult result) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_message("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        // The operation ends before anything is shown, so the refresh, toast and report below find
        // the slot free again.
        finish_operation(w);
        // Every pane on the destination lists it again, where no monitor tells of the copy.
        refresh_folder(w, destination);
        if (!result) return report_operation_outcome(w, std::unexpected(std::move(result.error())), started_at);
        // The copy may lie far from what the window shows, under a copy name: say where.
        if (!result->report.report.cancelled && !result->result_items.empty()) {
          // Only the new base name is taken from the result's URI; it may differ from the
          // original's because KeepBoth copies beside an item of the same name.
          auto copy = adopt(g_file_new_for_uri(result->result_items.front().c_str()));
          GLibPtr<char> name{g_file_get_basename(copy.get())};
          if (name != nullptr)
            w.toast(translate_format("Restored a copy to “{path}”.",
                                     {{"path", shown_with_visible_controls(destination_display_text(destination, name.get()))}}));
        }
        report_operation_outcome(w,
                                 OperationSuccess{std::move(result->result_items), std::move(result->undo),
                                                  std::move(result->report.report)},
                                 started_at);
      });
}

}  // namespace

// Takes the exclusive slot as begin_operation does, but builds its entry by hand with the item and
// destination as paths. A busy window is answered with a toast. Completion comes through
// restore_copy_task, which calls finish_operation.
void run_copy_operation(BrowserWindow& window, std::string item, std::string destination) {
  if (operation_busy(window)) return window.show_toast(translate("Another file operation is still running."));
  if (window.show_pending_toast()) return;
  TwTransferPanel* own = window.built().transfer_panel;
  if (own == nullptr) return;
  auto operation = std::make_shared<JobEntry>();
  operation->caption = translate("Preparing copy…");
  operation->paths = {item, destination};
  operation->destination = destination;
  const Preferences prefs = window.preferences_snapshot();
  operation->context.speed_limit_mib = prefs.copy_speed_limit_mib;
  operation->context.verify = prefs.copy_verify;
  operation->context.write_guard = snapshot_write_guard(window);
  operation->panel = own;
  install_failure_questions(window.widget(), *operation);
  if (!start_panel_action(window, PanelActionKind::Transfer, operation->caption, operation->context.cancellable.get(),
                          operation->context.paused))
    return;
  slot_of(window.widget()) = operation;
  window.set_file_operations_running(true);
  window.schedule_action_state_update();
  // The record reads `item` through a one-element span, so it has to be made before the next line
  // moves the string away.
  register_job(operation, RunningJob::create(JobKind::Copy, std::span(&item, 1), destination));
  restore_copy_task(window, operation, std::move(item), std::move(destination));
}

// A cancellation is the user's own doing and stays silent; other errors become a toast.
void show_failure(BrowserWindow& window, const FileOpError& error) {
  if (error.kind != FileOpError::Kind::Cancelled) window.show_toast(error.message());
}

std::size_t running_job_count(BrowserWindow& window) { return jobs_of(window.widget()).size(); }

// Only asks the work to stop. Entries stay registered until their workers' callbacks run
// finish_operation or end_job, so the window remains busy for that time.
void cancel_operation(BrowserWindow& window) {
  if (TwTransferPanel* own = window.built().transfer_panel.made()) TransferPanel::cancel(own);
  if (const auto& operation = slot_of(window.widget())) g_cancellable_cancel(operation->context.cancellable.get());
  for (const auto& job : jobs_of(window.widget())) {
    g_cancellable_cancel(job->context.cancellable.get());
    if (job->panel != nullptr) TransferPanel::cancel(job->panel);
  }
}

// Goes further than cancel_operation by also finishing the panels, so the rows end without waiting
// for the workers. Jobs that borrowed the window's panel are covered by the last block.
void stop_all_panels(BrowserWindow& window) {
  if (const auto& operation = slot_of(window.widget())) g_cancellable_cancel(operation->context.cancellable.get());
  for (const auto& job : jobs_of(window.widget())) {
    g_cancellable_cancel(job->context.cancellable.get());
    if (job->own_panel) {
      TransferPanel::cancel(job->own_panel.get());
      TransferPanel::finish(job->own_panel.get());
    }
  }
  if (TwTransferPanel* own = window.built().transfer_panel.made()) {
    TransferPanel::cancel(own);
    TransferPanel::finish(own);
  }
}

ProgressUpdate progress_update_of(const FileProgress& report) {
  ProgressUpdate update;
  update.counts = report.items;
  update.item_text = progress_text(report);
  if (!report.name.empty()) update.display_name = report.name;
  if (report.kind == 0) {
    // A file's report: its own fraction is not the action's; the run's bytes are.
    ProgressUpdate::Bytes bytes;
    // An unknown total goes out as 0 with `total_known` false, so the 0 must not be read as a
    // size. With a run total of 800 and 200 done overall, the update says 200 of 800.
    bytes.total_known = report.run_total.has_value();
    bytes.total = report.run_total.value_or(0);
    bytes.done = report.overall;
    bytes.speed_limit = report.speed_limit_mib;
    bytes.verifying = report.phase == CopyPhase::Verifying;
    update.bytes = bytes;
  } else if (report.fraction_known) {
    update.fraction = report.fraction;
    update.fraction_ignored = false;
  }
  return update;
}

// Call it before the worker starts, as it changes the job's context. The returned sender may be
// called from any thread: it only stores the report in a cell, which it keeps alive.
ProgressSender progress_reporter(TwBrowserWindow* window, const std::shared_ptr<JobEntry>& job) {
  (void)window;
  // The engine's reports come through the sender alone; the context's listener would show them
  // a second time, with less in them.
  job->context.progress.reset();
  auto cell = make_progress_reporter(*job);
  return [cell](const FileProgress& report) { put(cell, report); };
}

}  // namespace tw
