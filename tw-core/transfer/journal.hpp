// The live journal of one running copy or move: told by the engine which item is in progress,
// which items settled, which staging folder holds the current item and how far its file copy
// came, it rewrites its record, throttled, and removes its files when the transfer ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/transfer/journal_format.hpp"
#include "tw-core/transfer/journal_hooks.hpp"
#include "tw-core/transfer/run.hpp"

namespace tw {

// The key under which the journal knows an item: the location normalised for an operation,
// or the URI as stored when that is refused.
[[nodiscard]] std::string journal_item_key(std::string_view uri);

class TransferJournal final : public TransferJournalHooks,
                              public std::enable_shared_from_this<TransferJournal> {
  struct Private {};
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };

 public:
  using Clock = std::chrono::steady_clock;

  // Errors are internal texts, never shown.
  [[nodiscard]] static std::expected<std::shared_ptr<TransferJournal>, std::string> create(
      const JournalConfig& config, TransferMode mode, std::string_view destination,
      std::span<const std::string> items);
  // An existing journal whose lock the caller holds; nothing is written until the first save.
  TransferJournal(Private, journal::Record record, std::filesystem::path folder, std::string id,
                  UniqueFd lock, double save_interval_seconds, std::uint64_t carried);
  [[nodiscard]] static std::shared_ptr<TransferJournal> adopt(journal::Record record,
                                                              std::filesystem::path folder,
                                                              std::string id, UniqueFd lock,
                                                              double save_interval_seconds,
                                                              std::uint64_t carried);

  void add_planned(bool total_known, std::uint64_t total_bytes) override;
  void begin_item(std::string_view item_uri) override;
  void settle_item(std::string_view item_uri, std::uint64_t bytes_done) override;
  void set_staging(const GioNode& staging_folder, std::optional<ItemIdentity> identity) override;
  void record_file(const ItemState& source, bool keep_checkpoint) override;
  [[nodiscard]] NodeResult<void> record_checkpoint(const GioNode& written,
                                                   std::uint64_t bytes_written,
                                                   std::uint64_t plan_bytes_done,
                                                   GCancellable* cancellable) override;
  // Waits until every record saved so far is written or dropped for a newer one.
  void wait_for_saves();
  // How a checkpoint makes the written bytes durable; empty restores the file's own sync.
  using CheckpointSync = std::function<NodeResult<void>(const GioNode&, GCancellable*)>;
  static void set_checkpoint_sync_for_tests(CheckpointSync sync);

  // What the guard does when the transfer ends in an ordinary way.
  void close();
  [[nodiscard]] bool closed() const;

  [[nodiscard]] journal::Record record() const;
  [[nodiscard]] const std::string& id() const noexcept { return id_; }
  [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }
  [[nodiscard]] std::filesystem::path record_path() const { return folder_ / (id_ + ".json"); }

  // Removes the journal's files; every failure is ignored. The lock stays open.
  static void release_files(const std::filesystem::path& folder, const std::string& id);

  // Checkpoints are taken this far apart at least.
  static constexpr std::uint64_t kCheckpointStride = 8'388'608;

 private:
  [[nodiscard]] std::optional<std::uint32_t> index_of(std::string_view uri) const;
  [[nodiscard]] Clock::duration interval() const;
  // A record as serialised under the state's lock, numbered in the order they were made.
  struct PreparedRecord {
    std::uint64_t serial = 0;
    std::string bytes;
  };
  [[nodiscard]] std::optional<PreparedRecord> prepare_save(bool force);
  // Called holding `mutex_`: the record goes to the writer thread.
  void save_progress(bool force);
  void write_pending_saves();
  void write_saved(const PreparedRecord& prepared);
  [[nodiscard]] PrivateResult<void> write_record();
  [[nodiscard]] PrivateResult<void> write_prepared(const PreparedRecord& prepared);
  [[nodiscard]] std::uint64_t done_now() const;

  mutable std::mutex mutex_;
  journal::Record record_;
  bool total_known_ = false;
  std::uint64_t planned_total_ = 0;
  std::filesystem::path folder_;
  std::string id_;
  std::vector<bool> settled_flags_;
  std::optional<std::uint32_t> current_;
  Clock::duration save_interval_;
  std::optional<Clock::time_point> last_save_;
  std::optional<Clock::time_point> last_checkpoint_;
  // Tells waiters for the writer that it is done.
  std::condition_variable writer_done_;
  // The copying thread's saves are written by a writer thread, so that the copy never waits for
  // a record's sync; a save made while one is written replaces the one still waiting.
  std::optional<PreparedRecord> pending_save_;
  bool writer_running_ = false;
  // Orders the record's writes; taken after `mutex_`, never before it. A checkpoint's record is
  // written holding this alone.
  std::mutex write_mutex_;
  std::uint64_t serial_made_ = 0;
  std::uint64_t serial_written_ = 0;
  bool released_ = false;
  std::map<std::string, std::uint32_t, std::less<>> item_index_;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> stored_index_;
  std::uint64_t carried_ = 0;
  std::uint64_t completed_ = 0;
  std::uint64_t in_flight_ = 0;
  UniqueFd lock_;
  // The record's destination as a location, made once: each item's staging folder is checked
  // against it.
  Ref<GFile> destination_;
  // The destination's local address with its closing slash, or empty when it is not local.
  std::string staging_prefix_;
  bool closed_ = false;
};

// A journal for a copy or move that the window starts, or none when it cannot be made.
[[nodiscard]] std::shared_ptr<TransferJournal> create_transfer_journal(
    TransferMode mode, std::string_view destination, std::span<const std::string> items);

// Owns the transfer task's journal reference; an ordinary end releases the journal's files,
// a fault unwinding through it leaves them for the next start.
class TransferJournalGuard {
 public:
  TransferJournalGuard() = default;
  explicit TransferJournalGuard(std::shared_ptr<TransferJournal> journal)
      : journal_(std::move(journal)) {}
  TransferJournalGuard(TransferJournalGuard&&) = default;
  TransferJournalGuard& operator=(TransferJournalGuard&&) = delete;
  ~TransferJournalGuard() { drop(); }
  // Releases the journal's files once, unless a fault is unwinding through the guard.
  void drop();
  [[nodiscard]] const std::shared_ptr<TransferJournal>& journal() const noexcept {
    return journal_;
  }

 private:
  std::shared_ptr<TransferJournal> journal_;
  int uncaught_ = std::uncaught_exceptions();
};

}  // namespace tw
