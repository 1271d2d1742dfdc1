// The one in-memory owner of the settings in the process. Every change is a transaction (an
// operation that edits a private copy on GLib's worker pool, and a completion called back on
// the main context); transactions run strictly one at a time, in the order they were queued.
//
// Threading: the store is used on the main thread only; operations run on a worker thread and
// see nothing but their own copy.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tw-app/settings_store/borrow_cell.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

using SettingsResult = std::expected<void, SettingsError>;
// Edits the settings copy; may block; never touches widgets or the context.
using SettingsOperation = std::move_only_function<SettingsResult(Settings&)>;
// Told how the operation went; runs on the main context.
using SettingsCompletion = std::move_only_function<void(SettingsResult)>;

struct SettingsTransaction {
  SettingsOperation operation;
  SettingsCompletion completion;
};

// The copy a transaction edits: the document deep-copied, the folder and the file state.
Settings transaction_copy(const Settings& settings);

// Whether two documents differ in any preference or any entry of the five place lists.
bool settings_differ(const SettingsData& before, const SettingsData& after);

class SettingsStore {
 public:
  // The context holds the owning reference; each running transaction holds one more.
  static std::shared_ptr<SettingsStore> create(Settings settings);

  explicit SettingsStore(Settings settings) : settings_(std::move(settings)) {}
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Queues the transaction at the back and starts the oldest one when the store is idle. Its
  // edited copy becomes the store's settings only once the operation, its write included, has
  // succeeded.
  static void update(const std::shared_ptr<SettingsStore>& store, SettingsOperation operation,
                     SettingsCompletion completion);
  // Starts the oldest queued transaction unless one is running.
  static void start_next(const std::shared_ptr<SettingsStore>& store);

  // Queues a re-read of settings.json. When the reload has run, the store still exists and its
  // document now differs from the one it held when the reload was queued, `on_difference` runs
  // on the main context. A file that is missing or unreadable never fails the reload.
  static void reload(const std::shared_ptr<SettingsStore>& store,
                     std::move_only_function<void()> on_difference);

  // Shared borrow for readers; release it before returning to the main loop.
  [[nodiscard]] BorrowCell<Settings>::Shared settings() const { return settings_.borrow(); }
  // A deep copy of the document, owned by the caller.
  [[nodiscard]] SettingsData copy_data() const;
  [[nodiscard]] Preferences copy_preferences() const;
  [[nodiscard]] FileState file_state() const;
  [[nodiscard]] std::filesystem::path directory() const;

  [[nodiscard]] bool worker_busy() const { return worker_busy_; }
  [[nodiscard]] std::size_t pending_count() const { return pending_.borrow()->size(); }

  // "SettingsStore { settings: ..., pending: N, worker_busy: B }" (queued work by number only).
  [[nodiscard]] std::string debug_text() const;

 private:
  struct Running;
  static void run_transaction(std::shared_ptr<SettingsStore> store, Settings copy,
                              SettingsTransaction transaction);
  static void finish_transaction(Running& running);

  BorrowCell<Settings> settings_;
  BorrowCell<std::deque<SettingsTransaction>> pending_;
  bool worker_busy_ = false;
};

}  // namespace tw
