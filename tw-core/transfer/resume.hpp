// Continuing a file copy that an earlier run was interrupted in, when the source and the
// partial copy are provably what they were at the checkpoint.
#pragma once

#include "tw-core/transfer/journal_hooks.hpp"
#include "tw-core/transfer/stream_copy.hpp"

namespace tw {

inline constexpr std::uint64_t kCheckpointTail = 65536;

// True when the copy was continued and accepted; false when it must start over (nothing on
// disk was changed then).
[[nodiscard]] NodeResult<bool> resume_partial_copy(const GioNode& source,
                                                   const ItemState& source_state,
                                                   const GioNode& staging,
                                                   const FileCheckpoint& checkpoint,
                                                   const CopyOptions& options,
                                                   GCancellable* cancellable,
                                                   const ByteProgressSink& progress);

}  // namespace tw
