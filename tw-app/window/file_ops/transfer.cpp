#include "tw-app/window/file_ops/transfer.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "tw-app/dialog/window.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/transfer_panel/conflict_question.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/journal.hpp"
#include "tw-core/transfer/plan.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/transfer/leftovers.hpp"

namespace tw {

JobScope transfer_scope(TransferMode mode, const std::vector<std::string>& items,
                        const std::optional<std::string>& destination) {
  JobScope scope;
  scope.items = items;
  scope.destination = destination;
  const JobKind kind = mode == TransferMode::Move     ? JobKind::Move
                       : mode == TransferMode::Recycle ? JobKind::Recycle
                       : mode == TransferMode::Delete  ? JobKind::Delete
                                                       : JobKind::Copy;
  scope.record = RunningJob::create(kind, items, destination);
  return scope;
}

namespace {

// One transfer from its plan to its outcome, as one job of the window: plan, the plain
// entries, the name-conflict question in the job's panel, then the conflicting entries.
struct TransferTask {
  WeakObject<TwBrowserWindow> window;
  std::shared_ptr<JobEntry> job;
  ProgressSender sender;
  TransferMode mode = TransferMode::Copy;
  // Shared with the planning worker, which reads it only: a large drop's thousands of
  // addresses are not copied for it.
  std::shared_ptr<const std::vector<std::string>> sources;
  std::string destination;
  // The active tab's address when the transfer began: the outcome selects or reloads there only.
  std::string started_at;
  TransferFinished finished;
  TransferEnded ended;
  // The live journal lets a transfer cut short by a crash be finished or cleaned later; it
  // is made by the first worker and released once the outcome is known.
  std::shared_ptr<std::optional<TransferJournalGuard>> guard = std::make_shared<std::optional<TransferJournalGuard>>();
  // Locked while the transfer runs: found unlocked at the next start, it points at the
  // destination's leftovers.
  std::optional<UnfinishedOperationRecord> marker;
  std::optional<ResumePoint> resume;
  std::shared_ptr<bool> planned;
  std::optional<std::vector<std::string>> reveal_items;
  std::optional<std::string> remove_after_move;
  std::optional<std::string> extraction_source;
  // Once planned: the folders its entries write into, for the search cache.
  std::vector<std::string> changed_folders;

  // A task dropped without an outcome (a question never answered) still ends.
  ~TransferTask() { end(nullptr); }
  void end(BrowserWindow* window) {
    if (!ended) return;
    TransferEnded once = std::exchange(ended, nullptr);
    once(window);
  }
  // Players stay off the items and the names they take until the transfer ends.
  BusyFilesGuard busy;
};

// The local path of a file address as GIO's local files hold it, or none for another
// address or the root.
std::optional<std::string> local_canonical_path(const std::string& address) {
  if (!address.starts_with("file:")) return std::nullopt;
  GLibPtr<char> path{g_filename_from_uri(address.c_str(), nullptr, nullptr)};
  if (path == nullptr) return std::nullopt;
  GLibPtr<char> canonical{g_canonicalize_filename(path.get(), "/")};
  if (std::string_view(canonical.get()) == "/") return std::nullopt;
  return std::string(canonical.get());
}

// A path whose every byte stays as it is in an address.
bool plain_address_path(std::string_view path) {
  return path.starts_with('/') && are_address_path_bytes(path);
}

// Where a transferred item lands: the folder's child of the address's base name. `in_place`
// for an item that is that child already; no address for one without a name (the root's name
// is "/", which takes no place inside a folder).
struct Landing {
  bool in_place = false;
  std::optional<std::string> address;
};

Landing child_uri_in_folder(GFile* folder, const std::string& address) {
  Ref<GFile> source = adopt(g_file_new_for_uri(address.c_str()));
  GLibPtr<char> name{g_file_get_basename(source.get())};
  if (!name || g_path_is_absolute(name.get())) return {};
  Ref<GFile> target = adopt(g_file_get_child(folder, name.get()));
  if (g_file_equal(target.get(), source.get())) return {true, std::nullopt};
  GLibPtr<char> uri{g_file_get_uri(target.get())};
  return {false, std::string(uri.get())};
}

}  // namespace

std::vector<std::string> transfer_release_addresses(TransferMode mode, const std::vector<std::string>& items,
                                                    const std::string& destination) {
  // Only what moves is released itself; a copy leaves its sources as they are.
  const bool moves = mode != TransferMode::Copy;
  if (destination.empty()) return moves ? items : std::vector<std::string>{};
  Ref<GFile> folder = adopt(g_file_new_for_uri(destination.c_str()));
  // Only a file address: the local path of a share's folder would give other addresses.
  GLibPtr<char> folder_path{destination.starts_with("file:") ? g_file_get_path(folder.get()) : nullptr};
  // A folder and a name that need no escapes join as text: GIO would write them unchanged.
  std::string plain_folder;
  if (folder_path != nullptr && plain_address_path(folder_path.get()))
    plain_folder = std::string("file://").append(folder_path.get());
  if (!plain_folder.ends_with('/')) plain_folder.push_back('/');
  NormalFileAddresses normal_form;
  const auto landing = [&](const std::string& item) -> Landing {
    if (plain_folder.size() > 1 && normal_form.check(item)) {
      const std::string_view name = std::string_view(item).substr(item.rfind('/') + 1);
      if (!name.empty() && name.find('%') == std::string_view::npos) {
        std::string child;
        child.reserve(plain_folder.size() + name.size());
        child.append(plain_folder).append(name);
        if (child == item) return {true, std::nullopt};
        return {false, std::move(child)};
      }
    }
    // Local items into a local folder by their paths, as GIO's local files would give them:
    // a large drop names thousands, and three files each cost more than the transfer's start.
    if (folder_path != nullptr)
      if (const std::optional<std::string> path = local_canonical_path(item)) {
        GLibPtr<char> name{g_path_get_basename(path->c_str())};
        GLibPtr<char> child{g_build_filename(folder_path.get(), name.get(), nullptr)};
        if (std::string_view(child.get()) == *path) return {true, std::nullopt};
        if (GLibPtr<char> uri{g_filename_to_uri(child.get(), nullptr, nullptr)}; uri != nullptr)
          return {false, std::string(uri.get())};
      }
    return child_uri_in_folder(folder.get(), item);
  };
  // Items already in the destination are not touched: neither they nor their places are released.
  std::vector<std::string> addresses, places;
  if (moves) addresses.reserve(items.size());
  places.reserve(items.size());
  for (const std::string& item : items) {
    Landing at = landing(item);
    if (at.in_place) continue;
    if (moves) addresses.push_back(item);
    if (at.address) places.push_back(std::move(*at.address));
  }
  addresses.insert(addresses.end(), std::make_move_iterator(places.begin()), std::make_move_iterator(places.end()));
  return addresses;
}

namespace {

// The planning step, on the worker pool.
std::expected<TransferPlan, FileOpError> plan_transfer_job(TransferMode mode, const std::vector<std::string>& items,
                                                          const std::string& destination, OperationContext& context) {
  return plan_transfer(mode, items, destination, context.cancellable.get());
}

// A worker's context with the task's journal, made on first use.
OperationContext& with_journal(const TransferTask& task, OperationContext& clone) {
  clone.resume = task.resume;
  // A merge's items are moved back by its undo step, and an extraction's staging folder goes
  // once it ends: neither keeps a journal of its own.
  if (task.remove_after_move || task.extraction_source) return clone;
  if (!task.guard->has_value())
    task.guard->emplace(create_transfer_journal(task.mode, task.destination, *task.sources));
  clone.journal = (*task.guard)->journal();
  return clone;
}

void report_transfer(const std::shared_ptr<TransferTask>& task, BrowserWindow& w, TransferOutcome outcome,
                     std::optional<std::string> removal_failure) {
  if (outcome.undo && task->extraction_source) outcome.undo = for_extraction(*outcome.undo, {});
  // The caller's own ending reads the whole outcome; without one nothing needs copying.
  const bool kept = static_cast<bool>(task->finished);
  OperationSuccess success;
  if (kept) {
    success.items = outcome.result_items;
    success.undo = outcome.undo;
    success.report = outcome.report.report;
  } else {
    success.items = std::move(outcome.result_items);
    success.undo = std::move(outcome.undo);
    success.report = std::move(outcome.report.report);
  }
  if (task->reveal_items) success.items = *task->reveal_items;
  report_operation_outcome(w, std::move(success), task->started_at);
  if (removal_failure) w.show_toast(*removal_failure);
  if (task->finished) task->finished(w, outcome);
  task->end(&w);
}

// `reported` is false for a transfer that never got past its planning: it ends without an
// outcome report, its dialog (if any) having said why.
void conclude_transfer(const std::shared_ptr<TransferTask>& task, OutcomeResult result, bool reported = true) {
  task->marker.reset();
  task->guard->reset();
  task->busy = {};
  Ref<TwBrowserWindow> alive = task->window.lock();
  if (!alive) return task->end(nullptr);
  end_job(alive.get(), task->job);
  BrowserWindow& w = BrowserWindow::of(alive.get());
  // The job's end told the destination and the items' folders; the folders made inside the
  // destination are known only from the plan.
  note_search_changes(w, std::move(task->changed_folders));
  if (!reported) return task->end(&w);
  if (!result) {
    report_operation_outcome(w, std::unexpected(std::move(result.error())), task->started_at);
    return task->end(&w);
  }
  // Only a transfer that handled every item removes the folder, and only when it is empty.
  if (!task->remove_after_move || result->report.report.cancelled)
    return report_transfer(task, w, std::move(*result), std::nullopt);
  const std::string folder = *task->remove_after_move;
  auto held = std::make_shared<TransferOutcome>(std::move(*result));
  delete_location_async(folder, [task, held, folder](const GError* error) {
    Ref<TwBrowserWindow> still = task->window.lock();
    if (!still) return task->end(nullptr);
    BrowserWindow& sw = BrowserWindow::of(still.get());
    std::optional<std::string> failure;
    if (error == nullptr) {
      if (held->undo) held->undo = with_removed_folder(std::move(*held->undo), folder);
    } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_EMPTY) &&
               !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
      failure = folder_not_removed_text(sw, folder, error);
    }
    report_transfer(task, sw, std::move(*held), std::move(failure));
  });
}

void run_second_part(const std::shared_ptr<TransferTask>& task, std::shared_ptr<const TransferPlan> plan,
                     std::vector<ConflictAnswer> answers, TransferOutcome prior) {
  run_worker<TransferOutcome>(
      task->job->context,
      [task, plan, answers = std::move(answers), prior = std::move(prior)](OperationContext& clone) mutable {
        return answers_job(with_journal(*task, clone), *plan, std::move(answers), std::move(prior), task->sender);
      },
      [task](OutcomeResult result) { conclude_transfer(task, std::move(result)); });
}

// What the first part did is the outcome, with the folders it emptied removed and its undo step.
void finish_cancelled(const std::shared_ptr<TransferTask>& task, std::shared_ptr<const TransferPlan> plan,
                      TransferOutcome prior) {
  run_worker<TransferOutcome>(
      task->job->context,
      [plan, prior = std::move(prior)](OperationContext& clone) mutable -> OutcomeResult {
        return finish_cancelled_transfer(clone, std::move(prior), *plan);
      },
      [task](OutcomeResult result) { conclude_transfer(task, std::move(result)); });
}

void answer_conflicts(const std::shared_ptr<TransferTask>& task, std::shared_ptr<const TransferPlan> plan,
                      TransferOutcome prior) {
  // A first part that already stopped asks nothing.
  if (prior.report.report.cancelled) return finish_cancelled(task, plan, std::move(prior));
  auto held = std::make_shared<TransferOutcome>(std::move(prior));
  ask_name_conflicts(task->job->panel, plan, [task, plan, held](ConflictDecisions decisions) {
    if (!decisions) return finish_cancelled(task, plan, std::move(*held));
    if (decisions->size() != plan->conflicts.size())
      return conclude_transfer(task, std::unexpected(FileOpError::other(translate("Answer every name conflict first."))));
    run_second_part(task, plan, std::move(*decisions), std::move(*held));
  }, file_conflict_chooser());
}

void run_plan(const std::shared_ptr<TransferTask>& task, TransferPlan planned) {
  auto plan = std::make_shared<const TransferPlan>(std::move(planned));
  if (task->planned) *task->planned = true;
  const std::vector<std::string> told = changed_locations(task->destination, *task->sources);
  task->changed_folders = changed_folders_of_transfer(plan->entries, task->destination, *task->sources);
  const auto bare = [](std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return folder;
  };
  std::erase_if(task->changed_folders, [&](const std::string& folder) {
    return std::ranges::any_of(told, [&](const std::string& t) { return bare(t) == bare(folder); });
  });
  if (plan->conflicts.empty()) {
    run_worker<TransferOutcome>(
        task->job->context,
        [task, plan](OperationContext& clone) {
          return whole_transfer_job(with_journal(*task, clone), *plan, {}, task->sender);
        },
        [task](OutcomeResult result) { conclude_transfer(task, std::move(result)); });
    return;
  }
  run_worker<TransferOutcome>(
      task->job->context,
      [task, plan](OperationContext& clone) { return first_part_job(with_journal(*task, clone), *plan, task->sender); },
      [task, plan](OutcomeResult prior) {
        if (!prior) return conclude_transfer(task, std::move(prior));
        Ref<TwBrowserWindow> alive = task->window.lock();
        if (!alive) return conclude_transfer(task, std::move(prior));
        answer_conflicts(task, plan, std::move(*prior));
      });
}

}  // namespace

void delete_location_async(const std::string& address, std::move_only_function<void(const GError*)> done) {
  using Done = std::move_only_function<void(const GError*)>;
  Ref<GFile> file = adopt(g_file_new_for_uri(item_uri(address).c_str()));
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  g_file_delete_async(
      file.get(), G_PRIORITY_DEFAULT, cancellable.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        GError* error = nullptr;
        g_file_delete_finish(G_FILE(source), result, &error);
        (*callback)(error);
        if (error != nullptr) g_error_free(error);
      },
      new Done(std::move(done)));
}

std::string folder_not_removed_text(BrowserWindow& window, const std::string& folder, const GError* error) {
  return translate_format("The items were moved, but the folder {folder} could not be removed. {error}",
                          {{"folder", location_title(location_environment(window), folder)},
                           {"error", system_error_from_glib(error).text()}});
}

std::string item_uri(const std::string& address) {
  if (address_scheme(address)) return address;
  auto file = Ref<GFile>::adopt(g_file_new_for_path(address.c_str()));
  gchar* uri = g_file_get_uri(file.get());
  std::string out = uri;
  g_free(uri);
  return out;
}

void remove_from_recent_task(BrowserWindow& window, const std::string& address) {
  GError* error = nullptr;
  if (!gtk_recent_manager_remove_item(gtk_recent_manager_get_default(), address.c_str(), &error) &&
      !g_error_matches(error, GTK_RECENT_MANAGER_ERROR, GTK_RECENT_MANAGER_ERROR_NOT_FOUND)) {
    window.show_toast(translate_format("Could not remove from Recent: {error}", {{"error", error->message}}));
    g_error_free(error);
    return;
  }
  g_clear_error(&error);
  refresh_home_recent(window, address);
}

FileOperations& window_journal(BrowserWindow& window) {
  GObject* owner = window.context() != nullptr ? G_OBJECT(window.context()) : G_OBJECT(window.widget());
  return FileOperations::of(owner);
}

UndoStep with_local_made_items(UndoStep step) {
  // A local item reads back at once; one elsewhere is judged by its dates at Undo.
  for (const std::string& uri : step.created_paths())
    if (uri.starts_with("file:"))
      if (auto made = read_made_item(uri)) step.made.push_back(std::move(*made));
  return step;
}

void finish_made_item(BrowserWindow& window, const std::string& uri, bool is_folder, bool rename) {
  window_journal(window).record(with_local_made_items(UndoStep{undo::New{uri, static_cast<std::uint8_t>(is_folder ? 1 : 0)}}));
  reveal_operation_results(window, {uri}, rename);
}

void drop_items_directly_in(std::vector<std::string>& items, const std::string& folder) {
  const GioNode node = GioNode::from_uri(folder);
  std::erase_if(items, [&](const std::string& item) {
    const auto parent = GioNode::from_uri(item).parent();
    return parent && parent->equals(node);
  });
}

std::optional<std::vector<std::string>> normalise_transfer_request(TransferMode mode, std::vector<std::string> items,
                                                                  const std::string& destination) {
  if (mode == TransferMode::Move) drop_items_directly_in(items, destination);
  if (items.empty()) return std::nullopt;
  return items;
}

void run_transfer_task(BrowserWindow& window, std::vector<std::string> items, std::string destination,
                         TransferMode mode, TransferFinished finished, TransferEnded ended,
                         ResumedTransfer resumed, std::optional<std::vector<std::string>> reveal_items,
                         std::optional<std::string> remove_after_move,
                         std::optional<std::string> extraction_source) {
  const auto refused = [&] {
    if (ended) ended(&window);
  };
  if (items.empty()) return refused();
  // Addresses stay as they are; only a plain path becomes one.
  for (std::string& item : items)
    if (!item.starts_with("file:///") && !address_scheme(item)) item = item_uri(item);
  destination = item_uri(destination);
  // Moving items into the folder they are in does nothing at all.
  auto normalised = normalise_transfer_request(mode, std::move(items), destination);
  if (!normalised) return refused();
  items = std::move(*normalised);
  auto task = std::make_shared<TransferTask>();
  task->window = WeakObject<TwBrowserWindow>(window.widget());
  task->started_at = window.current_location();
  JobScope scope = transfer_scope(mode, items, destination);
  // An extraction's caption names the archive it comes from, with the count of its items.
  if (extraction_source)
    scope.record = RunningJob{JobKind::Extract, true, items.size(), *extraction_source, destination};
  const std::optional<RunningJob> record = scope.record;
  task->job = begin_job(window, extraction_source ? translate("Preparing extraction…") : progress_caption(mode),
                        std::move(scope));
  if (!task->job) return refused();
  register_job(task->job, record);
  task->sender = progress_reporter(window.widget(), task->job);
  task->mode = mode;
  task->destination = destination;
  task->finished = std::move(finished);
  task->marker = unfinished_operation_record(task->destination);
  if (resumed.journal) task->guard->emplace(std::move(resumed.journal));
  task->resume = std::move(resumed.point);
  task->planned = std::move(resumed.planned);
  task->ended = std::move(ended);
  task->reveal_items = std::move(reveal_items);
  task->remove_after_move = std::move(remove_after_move);
  task->extraction_source = std::move(extraction_source);
  // Players let go of the items and the destination, and their helpers end, before planning.
  std::vector<std::string> released = transfer_release_addresses(mode, items, destination);
  task->sources = std::make_shared<const std::vector<std::string>>(std::move(items));
  GCancellable* cancellable = task->job->context.cancellable.get();
  release_files_in_use(std::move(released), cancellable, [task, destination, mode](BusyFilesGuard busy) mutable {
    task->busy = std::move(busy);
    run_worker<TransferPlan>(
        task->job->context,
        [sources = task->sources, destination, mode](OperationContext& context) {
          return plan_transfer_job(mode, *sources, destination, context);
        },
        [task](std::expected<TransferPlan, FileOpError> plan) {
          if (!plan) {
            // Nothing was written; the dialog says why, and the outcome stays silent. The job
            // ends once the dialog is closed.
            Ref<TwBrowserWindow> alive = task->window.lock();
            if (!alive || plan.error().kind == FileOpError::Kind::Cancelled)
              return conclude_transfer(task, std::unexpected(FileOpError::cancelled()), false);
            TwDialog* dialog = Dialog::create(GTK_WINDOW(alive.get()), translate("Could not check destination"),
                                              plan.error().message());
            Dialog& message = Dialog::of(dialog);
            message.add_response(translate("OK"), DialogButtonStyle::Accent);
            message.present();
            message.run([task, weak = WeakObject<TwDialog>(dialog)](Answer) {
              if (Ref<TwDialog> kept = weak.lock()) gtk_window_destroy(GTK_WINDOW(kept.get()));
              conclude_transfer(task, std::unexpected(FileOpError::cancelled()), false);
            });
            return;
          }
          if (!task->window.lock()) return conclude_transfer(task, std::unexpected(FileOpError::cancelled()), false);
          run_plan(task, std::move(*plan));
        });
  });
}

namespace {

struct RevealWait {
  WeakObject<TwBrowserWindow> window;
  std::string folder;
  std::vector<std::string> items;
  std::uint64_t generation = 0;
  int ticks = 0;
  bool rename = false;
};

gboolean reveal_tick(gpointer data) {
  auto* wait = static_cast<RevealWait*>(data);
  Ref<TwBrowserWindow> alive = wait->window.lock();
  if (!alive || ++wait->ticks > 40) return G_SOURCE_REMOVE;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  if (input_generation(window) != wait->generation) return G_SOURCE_REMOVE;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return G_SOURCE_REMOVE;
  FolderPane& p = FolderPane::of(pane);
  if (item_uri(p.listed_address()) != wait->folder) return G_SOURCE_REMOVE;
  p.select_uris(wait->items);
  if (p.selected_uris().size() < wait->items.size()) return G_SOURCE_CONTINUE;
  if (!wait->rename || wait->items.size() != 1) return G_SOURCE_REMOVE;
  // The item may lie far down: its cell exists only once the view has scrolled to it.
  schedule_keep_selection_in_view(window, true);
  return G_SOURCE_REMOVE;
}

}  // namespace

void start_inline_rename_at_idle(BrowserWindow& window) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
        if (!alive) return G_SOURCE_REMOVE;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        TwFolderPane* pane = active_pane(w);
        if (pane == nullptr) return G_SOURCE_REMOVE;
        // The Rename command decides between the editor in the cell and the dialog.
        if (FolderPane::of(pane).selected_uris().size() == 1) rename_item_task(w);
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwBrowserWindow>(window.widget()),
      +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

void reveal_items(BrowserWindow& window, const std::string& folder, std::vector<std::string> items, bool rename) {
  if (items.empty()) return;
  auto* wait = new RevealWait{WeakObject<TwBrowserWindow>(window.widget()), item_uri(folder), std::move(items),
                              input_generation(window), 0, rename};
  g_timeout_add_full(G_PRIORITY_DEFAULT, 100, reveal_tick, wait,
                     [](gpointer data) { delete static_cast<RevealWait*>(data); });
}

}  // namespace tw
