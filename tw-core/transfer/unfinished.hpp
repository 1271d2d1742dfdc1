// Transfers that earlier runs left unfinished: found at start-up from their journals, then
// resumed, forgotten or cleaned up. A move is handled with more care than a copy: its staging
// folder may hold the only copy of an item.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/transfer/journal.hpp"
#include "tw-core/transfer/journal_format.hpp"

namespace tw {

// What a resuming transfer takes over: `target` is shared by every copy of the point, so its
// claimed flag is too.
struct ResumePoint {
  std::shared_ptr<ResumeTarget> target;
  std::string item;  // the interrupted item's key
  bool move = false;
};

class UnfinishedTransfer {
 public:
  UnfinishedTransfer(journal::Record record, std::filesystem::path folder, std::string id,
                     UniqueFd lock, double save_interval_seconds)
      : record_(std::move(record)),
        folder_(std::move(folder)),
        id_(std::move(id)),
        lock_(std::move(lock)),
        save_interval_seconds_(save_interval_seconds) {}
  UnfinishedTransfer(UnfinishedTransfer&&) = default;
  UnfinishedTransfer& operator=(UnfinishedTransfer&&) = default;

  [[nodiscard]] const journal::Record& record() const noexcept { return record_; }
  [[nodiscard]] const std::string& id() const noexcept { return id_; }
  [[nodiscard]] bool is_move() const noexcept { return record_.mode == journal::Mode::Move; }

  [[nodiscard]] std::string caption(std::string_view folder_text) const;
  [[nodiscard]] std::optional<ResumePoint> resume_point() const;
  // The journal lives on as the resuming transfer's, same id and lock.
  [[nodiscard]] std::shared_ptr<TransferJournal> adopt(std::span<const std::string> item_uris) &&;
  void forget() &&;
  [[nodiscard]] std::expected<void, NodeError> discard_staging() &&;

 private:
  journal::Record record_;
  std::filesystem::path folder_;
  std::string id_;
  UniqueFd lock_;
  double save_interval_seconds_ = 1.0;
};

// A journal the scan found but must not remove: another version's, or one over the reader's
// bound. Its staging may hold the only copy of an item, so it is reported and left alone.
struct KeptJournal {
  std::filesystem::path record;
  std::string reason;  // for the report
};

// Ordered by id. Broken journals and lock files without a record are removed; journals of
// running transfers (locked elsewhere) are skipped.
[[nodiscard]] std::vector<UnfinishedTransfer> load_unfinished_transfers(
    const JournalConfig& config, std::vector<KeptJournal>* kept = nullptr);

struct OperationContext;
// On a worker through the operation runner; `done` runs on the caller's main context.
void forget_unfinished_transfer(
    const OperationContext& context, UnfinishedTransfer transfer,
    std::move_only_function<void(std::expected<bool, FileOpError>)> done);
void discard_staging_task(const OperationContext& context, UnfinishedTransfer transfer,
                          std::move_only_function<void(std::expected<bool, FileOpError>)> done);

// The interrupted item goes first, so that the items after it get journalled.
void resume_first(std::vector<std::string>& items, const ResumePoint& point);

[[nodiscard]] std::optional<GioNode> find_interrupted_staging(const ResumePoint& point,
                                                              const GioNode& source,
                                                              const GioNode& destination_folder);
[[nodiscard]] std::expected<void, std::pair<std::string, NodeError>>
discard_interrupted_staging(const ResumePoint& point);
[[nodiscard]] NodeResult<void> remove_staging_folder(std::string_view staging_uri,
                                                     std::optional<ItemIdentity> identity);
using StagingWait = std::function<void(std::chrono::milliseconds)>;
[[nodiscard]] NodeResult<void> delete_staging_with_retries(const GioNode& staging,
                                                           std::optional<ItemIdentity> identity,
                                                           bool mtp_schedule,
                                                           const StagingWait& wait);
[[nodiscard]] std::string unfinished_staging_message(std::string_view staging_uri, bool was_move,
                                                     const NodeError& failure);

}  // namespace tw
