/*
 * Applies settings changes one at a time: each runs on a worker thread against a private copy,
 * which replaces the live settings only if the operation succeeds. update queues, start_next takes
 * the oldest entry when no worker is busy, run_transaction carries it to the pool, and
 * finish_transaction adopts the copy, calls the completion and starts the next. The queue, the
 * busy flag and the live settings have no lock and are touched only outside the worker, so calls
 * belong on the main loop's thread.
 */
#include "tw-app/settings_store/settings_store.hpp"

#include <gio/gio.h>

#include <exception>
#include <format>
#include <optional>
#include <utility>

#include "tw-core/base/handoff.hpp"
#include "tw-app/startup_trace/crash_log.hpp"

namespace tw {

// The file state travels with the data and comes back with it, so the two are adopted together.
Settings transaction_copy(const Settings& settings) {
  Settings copy;
  copy.directory = settings.directory;
  copy.data = settings.data.clone();
  copy.file_state = settings.file_state;
  return copy;
}

// Directory and file state do not count as a difference. A field added to SettingsData has to be
// compared here too, or a reload will not announce its changes.
bool settings_differ(const SettingsData& before, const SettingsData& after) {
  return !(before.preferences == after.preferences && before.pins == after.pins &&
           before.shares == after.shares && before.hidden_quick == after.hidden_quick &&
           before.quick_order == after.quick_order && before.recent == after.recent);
}

std::shared_ptr<SettingsStore> SettingsStore::create(Settings settings) {
  return std::make_shared<SettingsStore>(std::move(settings));
}

// The temporary borrow lasts to the end of the full expression, so the clone is complete before it
// is released.
SettingsData SettingsStore::copy_data() const { return settings_.borrow()->data.clone(); }

Preferences SettingsStore::copy_preferences() const {
  return settings_.borrow()->data.preferences.clone_core();
}

FileState SettingsStore::file_state() const { return settings_.borrow()->file_state; }

std::filesystem::path SettingsStore::directory() const { return settings_.borrow()->directory; }

std::string SettingsStore::debug_text() const {
  return std::format("SettingsStore {{ settings: {}, pending: {}, worker_busy: {} }}",
                     settings_.borrow()->debug_text(), pending_count(), worker_busy_);
}

void SettingsStore::update(const std::shared_ptr<SettingsStore>& store,
                           SettingsOperation operation, SettingsCompletion completion) {
  {
    // This borrow must end before start_next, which borrows the queue exclusively again; an
    // overlap would abort the program.
    auto pending = store->pending_.borrow_mut();
    pending->push_back({std::move(operation), std::move(completion)});
  }
  start_next(store);
}

void SettingsStore::start_next(const std::shared_ptr<SettingsStore>& store) {
  if (store->worker_busy_) return;
  std::optional<SettingsTransaction> next;
  {
    auto pending = store->pending_.borrow_mut();
    if (pending->empty()) return;
    next.emplace(std::move(pending->front()));
    pending->pop_front();
  }
  store->worker_busy_ = true;
  // The copy is taken when the transaction starts, not when it was queued, so with A and B
  // waiting, B works on settings that already hold A's change.
  Settings copy = transaction_copy(*store->settings_.borrow());
  run_transaction(store, std::move(copy), std::move(*next));
}

// One transaction on its way to the worker pool and back. Owned by the task.
struct SettingsStore::Running {
  std::shared_ptr<SettingsStore> store;
  Settings copy;
  SettingsOperation operation;
  SettingsCompletion completion;
  std::optional<SettingsResult> result;
  std::optional<std::string> fault;  // a program fault inside the operation
};

void SettingsStore::run_transaction(std::shared_ptr<SettingsStore> store, Settings copy,
                                    SettingsTransaction transaction) {
  auto* running = new Running{std::move(store),
                              std::move(copy),
                              std::move(transaction.operation),
                              std::move(transaction.completion),
                              std::nullopt,
                              std::nullopt};
  // The callback comes back on the calling thread's default main context.
  GTask* task = tw::task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* done = static_cast<Running*>(g_task_get_task_data(G_TASK(result)));
        finish_transaction(*done);
      },
      nullptr);
  g_task_set_name(task, "settings transaction");
  // The task frees Running after the callback, so finish_transaction moves out what it needs and
  // must not delete it.
  g_task_set_task_data(task, running, +[](gpointer data) { delete static_cast<Running*>(data); });
  tw::task_run_in_thread(task, +[](GTask* self, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<Running*>(data);
    // An exception must not escape into GLib's C code, so its text is kept and raised as a program
    // fault back on the main loop.
    try {
      work->result.emplace(work->operation(work->copy));
    } catch (const std::exception& error) {
      work->fault = error.what();
    } catch (...) {
      work->fault = "a settings transaction failed with an unknown fault";
    }
    // Releases what the operation captured before the result is handed back.
    work->operation = nullptr;
    tw::task_return_boolean(self, TRUE);
  });
  g_object_unref(task);
}

void SettingsStore::finish_transaction(Running& running) {
  if (running.fault) program_fault(*running.fault);
  // The local pointer keeps the store alive through the completion and the final start_next.
  std::shared_ptr<SettingsStore> store = std::move(running.store);
  SettingsResult result = std::move(*running.result);
  // Only a change that was written is adopted; a failed one leaves the settings as they were.
  if (result) {
    // The borrow ends with this block, since the completion may read the settings, as the one in
    // reload does.
    auto settings = store->settings_.borrow_mut();
    *settings = std::move(running.copy);
  }
  // Cleared before the completion runs, so an update made inside it can start a transaction at
  // once; the start_next below then finds the worker busy and returns.
  store->worker_busy_ = false;
  SettingsCompletion completion = std::move(running.completion);
  if (completion) completion(std::move(result));
  completion = nullptr;
  start_next(store);
}

void SettingsStore::reload(const std::shared_ptr<SettingsStore>& store,
                           std::move_only_function<void()> on_difference) {
  // Taken at the time of the call, so changes queued earlier but not yet adopted count as a
  // difference as well.
  SettingsData before = store->copy_data();
  // The completion waits in the store's own queue, where a shared pointer would form a cycle.
  std::weak_ptr<SettingsStore> weak_store = store;
  update(
      store,
      [](Settings& settings) -> SettingsResult {
        SettingsData::load(settings);
        return {};
      },
      [before = std::move(before), weak_store = std::move(weak_store),
       on_difference = std::move(on_difference)](SettingsResult) mutable {
        auto alive = weak_store.lock();
        if (!alive) {
          g_debug("Failed to upgrade `store`");
          return;
        }
        SettingsData now = alive->copy_data();
        if (settings_differ(before, now) && on_difference) on_difference();
      });
}

}  // namespace tw
