/*
 * Continues an interrupted file copy from its checkpoint offset rather than from byte zero. Checks
 * run from cheap to costly: recorded metadata first, then a hash of the 64 KiB before the offset
 * in both the staging file and the source. Until the writer is open, a mismatch answers false,
 * which tells the caller to start over, while cancellation is passed on as an error. After that
 * the rest of the source is streamed in at the same offset, and any problem is an error. The
 * result then passes through finish_copy before it is accepted.
 */
#include "tw-core/transfer/resume.hpp"

#include <vector>

#include "tw-core/blake3/blake3.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Identity and modification time count only when both states carry them, so a file system that
// reports neither is judged by kind and size. For folders, size and time are not compared.
bool same_source(const ItemState& recorded, const ItemState& now) {
  if (recorded.kind != now.kind) return false;
  if (recorded.identity && now.identity && *recorded.identity != *now.identity) return false;
  if (recorded.kind != ItemKind::Folder) {
    if (recorded.size != now.size) return false;
    if (recorded.modified && now.modified && *recorded.modified != *now.modified) return false;
  }
  return true;
}

// Stops at the largest value instead of wrapping: with b = 1 and a at the maximum, a exceeds
// maximum - 1, so the maximum is returned.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

}  // namespace

// An empty optional means the tail could not be read and the copy cannot be resumed; only
// cancellation comes back as an error.
NodeResult<std::optional<CopyDigest>> checkpoint_tail_digest(const GioNode& node,
                                                             std::uint64_t offset,
                                                             GCancellable* cancellable) {
  // Keeps the unsigned subtraction below from wrapping. An offset of 70000 reads from 4464, and
  // 65536 reads from 0.
  if (offset < kCheckpointTail) return std::optional<CopyDigest>();
  auto reader = node.open_read_at(offset - kCheckpointTail, cancellable);
  if (!reader) {
    if (reader.error().kind == NodeError::Kind::Cancelled)
      return std::unexpected(reader.error());
    return std::optional<CopyDigest>();
  }
  std::vector<std::byte> buffer(kCheckpointTail);
  std::size_t have = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the whole tail is in
  // the buffer.
  while (have < buffer.size()) {
    if (g_cancellable_is_cancelled(cancellable))
      return std::unexpected(NodeError::cancelled());
    auto n = reader->read(std::span(buffer).subspan(have));
    if (!n) {
      if (n.error().kind == NodeError::Kind::Cancelled) return std::unexpected(n.error());
      return std::optional<CopyDigest>();
    }
    // The file ends before the checkpoint, so there is no full tail to compare.
    if (*n == 0) return std::optional<CopyDigest>();
    have += *n;
  }
  Blake3Hasher hasher;
  hasher.update(buffer.data(), buffer.size());
  return std::optional<CopyDigest>(hasher.finalize());
}

NodeResult<bool> resume_partial_copy(const GioNode& source, const ItemState& source_state,
                                     const GioNode& staging, const FileCheckpoint& checkpoint,
                                     const CopyOptions& options, GCancellable* cancellable,
                                     const ByteProgressSink& progress) {
  if (!staging.is_local_path()) return false;
  if (!same_source(checkpoint.source, source_state)) return false;
  if (checkpoint.offset < kCheckpointTail) return false;
  auto partial = staging.query_state(cancellable);
  if (!partial) {
    if (partial.error().kind == NodeError::Kind::Cancelled)
      return std::unexpected(partial.error());
    return false;
  }
  // A staging file longer than the offset is accepted, since bytes may have been written after the
  // checkpoint was taken; a shorter one lacks bytes the checkpoint counts on.
  if (partial->kind != ItemKind::File || partial->size < checkpoint.offset) return false;
  // Both files must match the recorded digest: the staging file to show its bytes are there, the
  // source to show it still holds the same content at that place.
  for (const GioNode* node : {&staging, &source}) {
    auto tail = checkpoint_tail_digest(*node, checkpoint.offset, cancellable);
    if (!tail) return std::unexpected(tail.error());
    if (!*tail || **tail != checkpoint.tail) return false;
  }
  auto reader = source.open_read_at(checkpoint.offset, cancellable);
  if (!reader) {
    if (reader.error().kind == NodeError::Kind::NotSupported) return false;
    return std::unexpected(reader.error());
  }
  auto writer = staging.open_write_at(checkpoint.offset, cancellable);
  if (!writer) {
    if (writer.error().kind == NodeError::Kind::NotSupported) return false;
    return std::unexpected(writer.error());
  }
  const std::uint64_t total = source_state.size;
  if (progress) progress({CopyPhase::Copying, checkpoint.offset, total});
  // The callback counts only this run's bytes, so the offset is added to report progress over the
  // whole file.
  auto tally = copy_to_writer(cancellable, options.limiter.get(), false, *reader,
                              std::move(*writer), [&](std::uint64_t done) {
                                if (progress)
                                  progress({CopyPhase::Copying,
                                            add_saturating(checkpoint.offset, done), total});
                              });
  if (!tally) return std::unexpected(tally.error());
  const std::uint64_t written = add_saturating(checkpoint.offset, tally->bytes);
  // With an offset of 100000 and a size of 250000, exactly 150000 bytes must arrive; a source that
  // grew or shrank meanwhile fails here.
  if (written != total)
    return std::unexpected(NodeError::failed(translate(
        "The original changed while it was copied, so the copy was not kept. Nothing was "
        "published.")));
  // The bytes before the checkpoint were on the device when it was taken, and both tails
  // matched: the copy is checked at the level asked, as a fresh one is.
  CopyOutcome outcome{true, written, std::nullopt, true};
  if (auto finished = finish_copy(source, source_state, staging, outcome, options, cancellable,
                                  progress);
      !finished)
    return std::unexpected(finished.error());
  return true;
}

}  // namespace tw
