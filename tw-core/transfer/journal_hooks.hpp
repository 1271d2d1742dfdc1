// What the copy engine tells a running transfer's journal. The journal implements these; each
// call is thread-safe (copy workers and the executor call them), and none of them blocks on
// the window.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/stream_copy.hpp"

namespace tw {

// A copy of one file that an interrupted run had checkpointed.
struct FileCheckpoint {
  ItemState source;          // the source as the interrupted run recorded it
  std::uint64_t offset = 0;  // bytes known durable in the partial copy
  CopyDigest tail{};         // BLAKE3 of the 64 KiB before offset (less at the start)
};

// The part of an interrupted transfer's resume point that the copy of its item takes over.
struct ResumeTarget {
  std::string staging_uri;                      // the staging folder the interrupted run made
  std::optional<ItemIdentity> staging_identity;  // as recorded when it was made
  std::optional<FileCheckpoint> checkpoint;
  std::atomic<bool> claimed{false};  // set once the copy owns the staging folder
};

class TransferJournalHooks {
 public:
  virtual ~TransferJournalHooks() = default;
  virtual void add_planned(bool total_known, std::uint64_t total_bytes) = 0;
  virtual void begin_item(std::string_view item_uri) = 0;
  virtual void settle_item(std::string_view item_uri, std::uint64_t bytes_done) = 0;
  virtual void set_staging(const GioNode& staging_folder,
                           std::optional<ItemIdentity> identity) = 0;
  virtual void record_file(const ItemState& source, bool keep_checkpoint) = 0;
  [[nodiscard]] virtual NodeResult<void> record_checkpoint(const GioNode& written,
                                                           std::uint64_t bytes_written,
                                                           std::uint64_t plan_bytes_done,
                                                           GCancellable* cancellable) = 0;
};

// BLAKE3 of the up to 65,536 bytes before `offset` of a file: what a checkpoint records and a
// resumed copy compares. None when the bytes cannot be read; Cancelled passes through.
[[nodiscard]] NodeResult<std::optional<CopyDigest>> checkpoint_tail_digest(
    const GioNode& node, std::uint64_t offset, GCancellable* cancellable);

}  // namespace tw
