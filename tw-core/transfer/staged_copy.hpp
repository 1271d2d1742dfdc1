// One top-level item copied under a private staging name in its destination folder, verified,
// and only then published under its final name.
#pragma once

#include "tw-core/transfer/replace.hpp"
#include "tw-core/transfer/tree_copy.hpp"

namespace tw {

struct StagedCopyRequest {
  LocationGuard path_guard;
  LocationGuard merge_guard;
  GioNode source;
  GioNode destination_folder;
  GioNode target;
  std::vector<CopiedItem>* copied_items = nullptr;
  TransferRun* run = nullptr;
  ItemKind source_kind = ItemKind::File;
  bool replace_existing = false;
};

// Published; true when an existing item was replaced or merged.
[[nodiscard]] NodeResult<bool> publish_staged_copy(const StagedCopyRequest& request,
                                                   StagingGuard& guard);

// After a copy an MTP device made onto itself: the copy must be in the staging folder, and
// carry the target's name before it is published.
[[nodiscard]] NodeResult<void> confirm_device_placement(const StagedCopyRequest& request,
                                                        StagingGuard& guard);

}  // namespace tw
