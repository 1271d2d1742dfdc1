/*
 * Counts the sizes of folders one after another without blocking the window, and shows each size
 * in the rows and the overall state in the strip. start_folder_size_scan filters the addresses and
 * starts a ScanJob; run_next_target and count_target then call each other through asynchronous
 * callbacks until the targets run out or the scan is cancelled, and finish_scan closes it.
 * WindowScans, attached to the window widget, holds the one running scan and the results by
 * address. The callbacks share the job, which holds the window weakly, so each looks the window up
 * again before using it.
 */
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <unordered_map>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/properties/size_scan_strip.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-folder-size-scans";

// The form in which addresses are compared and stored, so "/data/" and "/data" share one result.
// One slash at most is removed, and "/" itself stays.
std::string without_trailing_slash(std::string_view address) {
  if (!address.empty() && address.back() == '/' && address != "/") address.remove_suffix(1);
  return std::string(address);
}

struct RunningScan {
  // Set while a target is being counted and empty between targets; progress that arrives without
  // it is dropped.
  std::optional<std::string> current;
  Ref<GCancellable> cancellable;
  // Tells this scan from earlier ones of the window, whose late progress reports must not be
  // shown.
  std::uint64_t generation = 0;
  std::uint64_t index = 0;
  std::uint64_t total = 0;
  // Set by the user's cancel, which still reports its outcome in the strip, whereas `stopped` ends
  // the scan silently.
  bool cancel_requested = false;
  // The window closed: no further target starts and nothing more is shown.
  bool stopped = false;
};

// The window's scan and its results, kept on the window widget for the window's life.
struct WindowScans {
  std::optional<RunningScan> scan;
  // Keyed by without_trailing_slash. It holds interim "scanning" records and failures as well as
  // finished sizes.
  std::unordered_map<std::string, FolderSizeRecord> results;
  std::uint64_t counter = 0;
};

// Created at first use and on the heap, so the reference stays valid as long as the window widget.
WindowScans& scans_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* scans = static_cast<WindowScans*>(g_object_get_data(object, kStateKey));
  if (scans == nullptr) {
    scans = new WindowScans();
    g_object_set_data_full(object, kStateKey, scans, +[](gpointer data) {
      auto* s = static_cast<WindowScans*>(data);
      // The count may outlive the window, so it is told to stop before the state goes.
      if (s->scan && s->scan->cancellable) g_cancellable_cancel(s->scan->cancellable.get());
      delete s;
    });
  }
  return *scans;
}

// The address an item stands for: its target when it has one.
const std::string& item_address(TwFileItem* item) {
  const Entry& entry = file_item::entry(item).entry;
  return entry.target_uri ? *entry.target_uri : entry.uri;
}

std::vector<TwFolderPane*> listing_panes(BrowserWindow& window) {
  std::vector<TwFolderPane*> out;
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr) out.push_back(pane);
  return out;
}

// NotCounted, the answer for a cancelled target, raises neither of the job's counters.
enum class TargetAnswer : std::uint8_t { Complete, Partial, NotCounted };

// The job's state across its awaits: the targets and the counters, holding the window weakly.
struct ScanJob {
  // GLib keeps track of a weak reference by its address, so a job must not be copied or moved; it
  // lives in a shared_ptr.
  GWeakRef window;
  std::vector<std::string> targets;
  std::size_t next = 0;
  std::uint64_t generation = 0;
  std::uint64_t complete = 0;
  std::uint64_t partial = 0;
  bool mounted_once = false;
  // Clearing requires that g_weak_ref_init has run, which start_folder_size_scan does right after
  // making the job.
  ~ScanJob() { g_weak_ref_clear(&window); }
};

Ref<TwBrowserWindow> window_of(ScanJob& job) {
  // g_weak_ref_get already returns a strong reference, so it is adopted without adding another.
  // The result is null once the window is gone.
  return adopt(static_cast<TwBrowserWindow*>(g_weak_ref_get(&job.window)));
}

void run_next_target(std::shared_ptr<ScanJob> job);

void finish_scan(BrowserWindow& window, ScanJob& job) {
  WindowScans& scans = scans_of(window);
  // Both flags are read before the reset destroys them. The reset in turn must come before
  // update_size_scan_actions, which enables the actions only when no scan is set.
  const bool cancelled = scans.scan && scans.scan->cancel_requested;
  const bool stopped = scans.scan && scans.scan->stopped;
  scans.scan.reset();
  if (stopped) return;
  const SizeScanOutcome outcome =
      cancelled ? SizeScanOutcome(SizeScanCancelled{}) : SizeScanOutcome(SizeScanFinished{job.complete, job.partial});
  if (TwSizeScanStrip* strip = window.built().size_scan_strip)
    SizeScanStrip::show_finished(strip, size_scan_finished_text(outcome));
  update_size_scan_actions(window);
}

// None when the scan must stop; else the scan's cancellable.
std::optional<Ref<GCancellable>> begin_size_target(
    BrowserWindow& window, std::uint64_t index, const std::string& address) {
  WindowScans& scans = scans_of(window);
  if (!scans.scan || scans.scan->cancel_requested || scans.scan->stopped) return std::nullopt;
  // The index and address are set before the count starts, since show_size_progress drops reports
  // that do not match them. The zero measurement puts the row into its scanning state before the
  // first report.
  scans.scan->index = index;
  scans.scan->current = address;
  Ref<GCancellable> cancellable = scans.scan->cancellable;
  apply_folder_size(window, address, SizeMeasurement{0, ScanOutcome::Scanning, std::nullopt, 0});
  return cancellable;
}

TargetAnswer finish_size_target(BrowserWindow& window, const std::string& address, const SizeCountResult& result) {
  WindowScans& scans = scans_of(window);
  if (scans.scan) scans.scan->current.reset();
  // A cancelled count can come back in two ways: as a result with the outcome Cancelled, or as an
  // error that says so.
  const bool cancelled = result ? result->outcome == ScanOutcome::Cancelled : result.error().cancelled();
  if (cancelled) {
    // The folder has no result once its count is cancelled. Its row loses the running count
    // too: "Scanning…" would stay on it with nothing counting.
    write_folder_size(window, address, std::nullopt);
    update_details_for_selection(window);
    return TargetAnswer::NotCounted;
  }
  if (!result) {
    // The failure is stored as the folder's record, so the row can show it, and the target counts
    // as partial.
    apply_folder_size(window, address, SizeScanFailure{result.error().message()});
    return TargetAnswer::Partial;
  }
  apply_folder_size(window, address, size_measurement_of(*result));
  return result->outcome == ScanOutcome::Complete ? TargetAnswer::Complete : TargetAnswer::Partial;
}

void show_size_progress(BrowserWindow& window, std::uint64_t generation, std::uint64_t index, const SizeCount& count) {
  WindowScans& scans = scans_of(window);
  // Drops reports that come too late: from an earlier scan, from a target already finished, or
  // between targets. A report for index 2 is ignored once the scan is at index 3.
  if (!scans.scan || scans.scan->generation != generation || scans.scan->index != index || !scans.scan->current) return;
  const std::string current = *scans.scan->current;
  Environment env;
  env.home = g_get_home_dir();
  const std::string text = size_scan_progress_text(index, scans.scan->total, location_plain_title(env, current), count,
                                                   scans.scan->cancel_requested);
  if (TwSizeScanStrip* strip = window.built().size_scan_strip) gtk_label_set_text(SizeScanStrip::text(strip), text.c_str());
  // Only interim counts are written here; the final one is written by finish_size_target.
  if (count.outcome == ScanOutcome::Scanning) apply_folder_size(window, current, size_measurement_of(count));
}

void count_target(std::shared_ptr<ScanJob> job, std::string address, Ref<GCancellable> cancellable) {
  // Taken now, because job->next has moved on by the time a late progress report arrives.
  const std::uint64_t index = job->next;
  const std::uint64_t generation = job->generation;
  std::weak_ptr<ScanJob> weak = job;
  run_size_count_async(
      address, cancellable.get(),
      [weak, generation, index](SizeCount count) {
        auto job = weak.lock();
        if (!job) return;
        if (Ref<TwBrowserWindow> window = window_of(*job))
          show_size_progress(BrowserWindow::of(window.get()), generation, index, count);
      },
      [job, address, cancellable](SizeCountResult result) mutable {
        Ref<TwBrowserWindow> window = window_of(*job);
        if (!window) return;
        BrowserWindow& w = BrowserWindow::of(window.get());
        if (!result && result.error().kind == SizeScanError::Kind::System &&
            result.error().system.kind == ActionError::Kind::NotMounted && !job->mounted_once &&
            !g_cancellable_is_cancelled(cancellable.get())) {
          // The place is mounted first, then counted once more.
          job->mounted_once = true;
          mount_location(
              window_network(w), address, false,
              [job, address](MountResult mounted) {
                Ref<TwBrowserWindow> owner = window_of(*job);
                if (!owner) return;
                BrowserWindow& bw = BrowserWindow::of(owner.get());
                if (!mounted) {
                  // A cancelled mount is turned into the cancelled error, so that
                  // finish_size_target clears the row instead of recording a failure.
                  const ActionError failure = mounted.error().is_cancelled()
                                                  ? ActionError::cancelled()
                                                  : ActionError{ActionError::Kind::Other, mounted.error().message()};
                  const TargetAnswer answer = finish_size_target(bw, address, std::unexpected(SizeScanError::of(failure)));
                  if (answer == TargetAnswer::Partial) ++job->partial;
                  // The job moves on even after a cancel; begin_size_target then refuses the next
                  // target, and the scan finishes there.
                  ++job->next;
                  job->mounted_once = false;
                  run_next_target(job);
                  return;
                }
                WindowScans& scans = scans_of(bw);
                if (!scans.scan) return finish_scan(bw, *job);
                // Counts the same index again without begin_size_target, as the current address
                // and the scanning record are still in place.
                count_target(job, address, scans.scan->cancellable);
              },
              cancellable.get());
          return;
        }
        const TargetAnswer answer = finish_size_target(w, address, result);
        if (answer == TargetAnswer::Complete) ++job->complete;
        if (answer == TargetAnswer::Partial) ++job->partial;
        ++job->next;
        job->mounted_once = false;
        run_next_target(job);
      });
}

void run_next_target(std::shared_ptr<ScanJob> job) {
  Ref<TwBrowserWindow> window = window_of(*job);
  if (!window) return;
  BrowserWindow& w = BrowserWindow::of(window.get());
  if (job->next >= job->targets.size()) return finish_scan(w, *job);
  // Copied out of the job, because the job is moved away in the call that also needs the address.
  const std::string address = job->targets[job->next];
  auto handles = begin_size_target(w, job->next, address);
  if (!handles) return finish_scan(w, *job);
  count_target(std::move(job), address, std::move(*handles));
}

}  // namespace

std::vector<std::string> folder_size_targets(BrowserWindow& window, bool selected_only) {
  std::vector<std::string> out;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return out;
  FolderModel& model = FolderPane::of(pane).model();
  // Files are skipped. A link to a folder is represented by its target, so the result belongs to
  // the folder itself.
  auto take = [&out](TwFileItem* item) {
    if (item != nullptr && file_item::entry(item).entry.is_dir) out.push_back(item_address(item));
  };
  if (selected_only) {
    for (TwFileItem* item : model.selected_items()) take(item);
  } else {
    for (guint i = 0; i < FolderPane::of(pane).item_count(); ++i) take(model.item(i));
  }
  return out;
}

bool folder_size_scan_running(BrowserWindow& window) { return scans_of(window).scan.has_value(); }

void start_folder_size_scan(BrowserWindow& window, const std::vector<std::string>& addresses) {
  WindowScans& scans = scans_of(window);
  if (scans.scan) {
    window.show_toast(translate("Cancel or finish the current folder-size scan first."));
    return;
  }
  std::vector<std::string> targets;
  for (const std::string& address : addresses) {
    const auto parts = parse_address(address);
    if (!parts) continue;
    const SchemeKind kind = location_scheme_kind(parts->scheme);
    if (kind != SchemeKind::Local && kind != SchemeKind::Smb) continue;
    // Here a value from the check is a reason against scanning the share, so the address is left
    // out.
    if (kind == SchemeKind::Smb && check_size_scan_request(address)) continue;
    const std::string key = without_trailing_slash(address);
    // Two spellings of one folder are counted once, under the first: "/a" and then "/a/" give one
    // target. A folder inside another target is still counted separately.
    if (std::ranges::any_of(targets, [&](const std::string& t) { return without_trailing_slash(t) == key; })) continue;
    targets.push_back(address);
  }
  if (targets.empty()) {
    window.show_toast(translate("Select a folder or share to calculate its size."));
    return;
  }
  RunningScan scan;
  scan.generation = ++scans.counter;
  scan.cancellable = adopt(g_cancellable_new());
  scan.total = targets.size();
  // The scan must be stored before the actions are updated and the first target begins, as both
  // look for it there.
  scans.scan = std::move(scan);
  if (TwSizeScanStrip* strip = window.built().size_scan_strip) SizeScanStrip::show_running(strip);
  update_size_scan_actions(window);
  auto job = std::make_shared<ScanJob>();
  g_weak_ref_init(&job->window, window.widget());
  job->targets = std::move(targets);
  job->generation = scans.scan->generation;
  run_next_target(std::move(job));
}

// Silent end for a closing window. The scan stays set until the cancelled count comes back, and
// finish_scan then clears it without touching the strip or the actions.
void stop_folder_size_scan(BrowserWindow& window) {
  WindowScans& scans = scans_of(window);
  if (!scans.scan) return;
  scans.scan->stopped = true;
  g_cancellable_cancel(scans.scan->cancellable.get());
}

void cancel_folder_size_scan(BrowserWindow& window) {
  WindowScans& scans = scans_of(window);
  TwSizeScanStrip* strip = window.built().size_scan_strip;
  if (!scans.scan) {
    // With nothing running, cancel only dismisses the strip and its last message.
    if (strip != nullptr) gtk_widget_set_visible(GTK_WIDGET(strip), FALSE);
    return;
  }
  // The scan still counts as running until its callback arrives, so a new one cannot start in
  // between.
  scans.scan->cancel_requested = true;
  g_cancellable_cancel(scans.scan->cancellable.get());
  if (strip != nullptr) SizeScanStrip::show_cancelling(strip);
}

void update_size_scan_actions(BrowserWindow& window) {
  const bool idle = !folder_size_scan_running(window);
  window.set_action_enabled(WindowAction::CalculateFolderSizes, idle);
  // The selection is walked only when idle; at least one selected folder is needed.
  window.set_action_enabled(WindowAction::CalculateFolderSize, idle && !folder_size_targets(window, true).empty());
}

void apply_folder_size(BrowserWindow& window, const std::string& address, const FolderSizeRecord& record) {
  write_folder_size(window, address, record);
}

// An empty record erases the stored size and clears it from the rows. The search does not stop at
// the first match, since several panes, or a folder and a link to it, can show the same address.
void write_folder_size(BrowserWindow& window, const std::string& address, const std::optional<FolderSizeRecord>& record) {
  const std::string key = without_trailing_slash(address);
  if (record)
    scans_of(window).results.insert_or_assign(key, *record);
  else
    scans_of(window).results.erase(key);
  for (TwFolderPane* pane : listing_panes(window)) {
    PaneLoading* loading = FolderPane::of(pane).loading();
    if (loading == nullptr) continue;
    GListStore* store = loading->store();
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(store));
    for (guint i = 0; i < n; ++i) {
      Ref<GObject> object = adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(store), i)));
      if (!TW_IS_FILE_ITEM(object.get())) continue;
      TwFileItem* item = TW_FILE_ITEM(object.get());
      if (without_trailing_slash(item_address(item)) != key) continue;
      file_item::set_folder_size(item, record);
      // The store does not notice a change inside an item. Reporting one row removed and one added
      // at i makes the views bind it again, and the row count stays n.
      g_list_model_items_changed(G_LIST_MODEL(store), i, 1, 1);
    }
    if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) DetailsView::rebuild_column(details, Column::Size);
  }
}

std::optional<FolderSizeRecord> stored_folder_size(BrowserWindow& window, const std::string& address) {
  const WindowScans& scans = scans_of(window);
  auto at = scans.results.find(without_trailing_slash(address));
  if (at == scans.results.end()) return std::nullopt;
  return at->second;
}

// Gives the rows of a listing the sizes counted earlier in this window. Folders that already have
// a size keep it.
void give_stored_folder_sizes(BrowserWindow& window, GListStore* store) {
  if (scans_of(window).results.empty()) return;
  const guint n = g_list_model_get_n_items(G_LIST_MODEL(store));
  for (guint i = 0; i < n; ++i) {
    Ref<GObject> object = adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(store), i)));
    if (!TW_IS_FILE_ITEM(object.get())) continue;
    TwFileItem* item = TW_FILE_ITEM(object.get());
    if (!file_item::entry(item).entry.is_dir || file_item::folder_size(item)) continue;
    if (auto record = stored_folder_size(window, item_address(item))) {
      file_item::set_folder_size(item, *record);
      g_list_model_items_changed(G_LIST_MODEL(store), i, 1, 1);
    }
  }
}

std::string size_scan_progress_text(std::uint64_t index, std::uint64_t total, const std::string& name,
                                    const SizeCount& count, bool cancel_requested) {
  const std::string prefix = cancel_requested ? translate("Cancelling… ") : translate("Scanning folder size · ");
  const NumberStyle& style = number_style();
  return prefix + translate_format("{value1}/{total} · {name} · {value3} · {group_thousands} files",
                                   {{"value1", group_digits(style, index + 1)},
                                    {"total", group_digits(style, total)},
                                    {"name", name},
                                    {"value3", format_size(count.size)},
                                    {"group_thousands", group_digits(style, count.files)}});
}

std::string size_scan_finished_text(const SizeScanOutcome& outcome) {
  std::string hint;
  if (std::holds_alternative<SizeScanCancelled>(outcome)) {
    hint = translate("Size scan cancelled");
  } else {
    const auto& done = std::get<SizeScanFinished>(outcome);
    const NumberStyle& style = number_style();
    // The second part appears only when needed: 4 complete and 1 partial gives "4 complete · 1
    // partial/unavailable", while 0 partial leaves it out. A cancelled scan shows no counts.
    hint = done.partial == 0
               ? translate_format("Size scan finished · {complete} complete", {{"complete", group_digits(style, done.complete)}})
               : translate_format("Size scan finished · {complete} complete · {partial} partial/unavailable",
                                  {{"complete", group_digits(style, done.complete)},
                                   {"partial", group_digits(style, done.partial)}});
  }
  return translate_format("{hint} · Logical bytes; recalculate after changes", {{"hint", hint}});
}

std::optional<std::string> size_scan_unavailable_reason(BrowserWindow& window, std::string_view action) {
  const bool running = folder_size_scan_running(window);
  // update_size_scan_actions disables this action for two reasons only, so when no scan is
  // running, the missing folder selection must be the cause.
  if (action == "calculate-folder-size")
    return translate(running ? "A folder size calculation is already running." : "Select a folder first.");
  if (action == "calculate-folder-sizes" && running) return translate("A folder size calculation is already running.");
  return std::nullopt;
}

}  // namespace tw
