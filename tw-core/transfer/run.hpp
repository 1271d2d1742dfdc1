// The run context of one transfer: what the destination run learns of its destination, the
// remembered answers, the shared progress totals and the journal.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/ops/admin_service.hpp"
#include "tw-core/transfer/failures.hpp"
#include "tw-core/transfer/journal_hooks.hpp"
#include "tw-core/transfer/progress.hpp"
#include "tw-core/transfer/scanned_listings.hpp"
#include "tw-core/transfer/stream_copy.hpp"

namespace tw {

enum class TransferMode : std::uint8_t { Copy = 0, Move = 1, Recycle = 2, Delete = 3 };
enum class ExistingItemPolicy : std::uint8_t { Skip = 0, Replace = 1, KeepBoth = 2 };

struct FsLimits {
  std::optional<std::uint64_t> max_file_size;
  bool windows_names = false;
  bool links_storable = true;
  // FAT and exFAT keep dates from 1980 to 2107 only.
  bool fat_dates = false;
  friend bool operator==(const FsLimits&, const FsLimits&) = default;
};

struct DestinationDevice {
  std::optional<std::string> path;
  std::optional<std::string> mount_point;
  bool remote = false;
};

struct ProgressTotals {
  std::optional<std::uint64_t> total_bytes;
  std::optional<std::uint64_t> total_items;
  std::uint64_t in_flight_bytes = 0;
  std::uint64_t done_bytes = 0;
  std::uint64_t files_started = 0;
};

struct SharedTotals {
  std::mutex mutex;
  ProgressTotals totals;
};

// The item counter of a job that runs its entries folder by folder: the items handed on before
// the running group, that group's size and the job's entries, so that a grouped job's progress
// counts the whole job and not each group.
struct JobItems {
  std::mutex mutex;
  std::uint64_t done = 0;
  std::uint64_t group = 0;
  std::uint64_t total = 1;
  bool grouped = false;
};

// Answers of ask_about_entry.
enum class EntryAnswer : std::uint8_t { Retry = 0, Skip = 1, EndItem = 2, Cancel = 3 };

struct EntryFailurePrompt {
  std::vector<std::pair<std::string, bool>> lines;  // text, skipped
  std::optional<std::string> item_label;
  std::optional<std::string> destination;
  std::uint8_t action = 0;
  DestinationDevice device;
  std::set<std::string> failed_paths;
  std::function<FailureAnswer(const ItemFailure&)> on_failure;
  bool stop_asking = false;
  bool device_gone_skip = false;
  std::uint8_t item_answer = 6;
};

// 0 forbidden characters, 1 reserved or trailing dot/space, 2 a link that cannot be stored.
using NameQuestion = std::function<std::uint8_t(const std::string& name, std::uint8_t kind)>;
enum class NameAnswer : std::uint8_t { Rename = 0, RenameAll = 1, Skip = 2, SkipAll = 3, Cancel = 4 };

// The run's callback for every location the transfer will write, and for folders it merges into.
using LocationGuard = std::function<NodeResult<void>(const std::string& uri)>;

struct TransferRun {
  GCancellable* cancellable = nullptr;
  std::shared_ptr<std::atomic<bool>> paused;
  FsLimits limits;
  std::optional<std::string> destination_fs_id;
  NameQuestion name_question;
  unsigned left_out_count = 0;
  bool same_file_system = false;
  bool rename_all = false;
  bool skip_all_names = false;
  bool skip_all_links = false;
  std::shared_ptr<ResumeTarget> resume;
  std::string resume_item;  // the journal's key of the interrupted item
  CopyOptions options;
  EntryFailurePrompt failure_prompt;
  std::function<std::uint8_t(const std::string&, const std::string&)> move_question;
  std::uint8_t move_answer = 2;
  bool explicit_destination = false;
  FileProgressSink progress;
  std::shared_ptr<SharedTotals> totals = std::make_shared<SharedTotals>();
  // Set by a transfer job for its reports; none for a single request.
  std::shared_ptr<JobItems> job_items;
  LocationGuard path_guard;
  LocationGuard merge_guard;
  std::uint64_t items_done = 0;
  std::shared_ptr<TransferJournalHooks> journal;
  // Through which items are deleted as administrator; none unless the window gives one.
  std::shared_ptr<const AdminService> admin_service;
  // The administrator address of a destination, for copies the user asks to make as
  // administrator; none where the administrator back end cannot be used.
  std::function<NodeResult<std::string>(const std::string& uri)> admin_address;
  // 0: a failure the destination cannot support was already shown to the user as it happened.
  std::uint8_t not_supported_notice = 1;
  // Lost modes or attributes (colour tags and the like), one text per item: shown as a notice.
  std::vector<std::string> notices;
  // A local destination, held open from its checks on: the transfer's entries in it are made
  // relative to it, so a folder swapped for a link after the checks is never written through.
  std::shared_ptr<const HeldFolder> held_destination;
  // Copied trees (source, target) whose target places a pre-scan already showed the guard: the
  // item's own walk would show the same places again, and the copy still shows each entry it
  // makes as it makes it.
  std::shared_ptr<const std::set<std::pair<std::string, std::string>>> shown_copy_trees;
  // The source folders that pre-scan listed, for the copy to take instead of reading them again.
  std::shared_ptr<ScannedListings> scanned_listings;
};

// The run's held destination when `folder` is that destination, else null.
[[nodiscard]] const HeldFolder* held_destination_for(const TransferRun& run, const GioNode& folder);

// The failure of an item whose destination folder was swapped after its checks.
[[nodiscard]] NodeError destination_replaced_error();

// Hands a report to the run's progress sink, keeping the shared totals up to date.
void emit_progress(TransferRun& run, FileProgress report);

// Waits while the operation is paused, polling every 50 ms; returns at once when cancelled.
void wait_while_paused(const TransferRun& run);

struct CopiedItem {
  GioNode source;
  ItemState state;
};

// Final folder modes, applied when the item is published: URI → (local path or URI, mode).
struct PendingMode {
  std::string where;
  std::uint32_t mode = 0;
  bool local = true;
};
using PendingFolderPermissions = std::unordered_map<std::string, PendingMode>;

struct StagingGuard {
  bool staged = false;
  std::optional<GioNode> staging_folder;
  std::optional<GioNode> staged_node;
  std::optional<ItemIdentity> staging_identity;
  std::vector<ItemIdentity> publication;
  bool on_mtp = false;
  void clear() { *this = StagingGuard{}; }
};

}  // namespace tw
