// Copying the content of one item (a file, a link, or a folder tree) into a node that the
// staged-copy driver chose, entry by entry, with the failure question, progress and journal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-core/transfer/run.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

struct CopyContext {
  std::vector<std::string> path;
  std::optional<std::string> staged_uri;
  LocationGuard path_guard;
  std::optional<std::string> target_uri;
  GCancellable* cancellable = nullptr;
  const MessageScrubber* scrubber = nullptr;
  PendingFolderPermissions* pending_permissions = nullptr;
  TransferRun* run = nullptr;
  std::vector<CopiedItem>* copied_items = nullptr;
  unsigned workers = 1;
  std::optional<FileCheckpoint> checkpoint;
  bool stop = false;
  // Items whose modes or attributes could not be carried over.
  std::vector<std::string> lost_attributes;
  // The destination folder whose children were last shown to the guard, and its address:
  // a folder's children come one after another, and its address costs a full escape.
  struct ShownFolder {
    Ref<GFile> folder;
    std::string uri;
    bool local = false;
  };
  std::optional<ShownFolder> shown_folder;
};

[[nodiscard]] NodeResult<void> check_entry(CopyContext& context, const GioNode& source, int depth);
[[nodiscard]] NodeResult<void> copy_item(CopyContext& context, const GioNode& source,
                                         const GioNode& destination, int depth);
[[nodiscard]] NodeResult<void> copy_tree(CopyContext& context, const GioNode& source,
                                         const GioNode& destination, int depth);
[[nodiscard]] NodeResult<void> copy_entry(CopyContext& context, const GioNode& source,
                                          const GioNode& destination_folder, int depth);
[[nodiscard]] NodeResult<std::optional<GioNode>> prepare_destination_child(
    CopyContext& context, const GioNode& source, std::optional<ItemKind> kind,
    const GioNode& destination_folder, std::optional<std::string>& partial_name);
[[nodiscard]] NodeResult<void> copy_by_kind(CopyContext& context, const GioNode& source,
                                            const GioNode& destination, const ItemState& state,
                                            int depth);
[[nodiscard]] NodeResult<void> copy_file_or_link(CopyContext& context, const GioNode& source,
                                                 const GioNode& destination,
                                                 const std::optional<ItemState>& state, int depth);
// Asks about a failed entry; true to retry. Half-made copies are removed first.
[[nodiscard]] NodeResult<bool> handle_entry_failure(CopyContext& context, const GioNode& source,
                                                    const GioNode& destination_folder,
                                                    const NodeError& failure,
                                                    const std::optional<std::string>& partial_name,
                                                    const std::optional<ProgressTotals>& snapshot);
[[nodiscard]] NodeResult<void> retry_or_skip(CopyContext& context, const GioNode& source,
                                             const GioNode& destination_folder, int depth,
                                             const std::optional<std::string>& partial_name,
                                             NodeError failure);
// Removes what the transfer itself made, bottom-up, through folder descriptors.
[[nodiscard]] NodeResult<void> remove_staged_tree(const GioNode& node, int depth = 0);
void forget_pending_permissions_under(PendingFolderPermissions& pending, std::string_view uri);

// The parallel road for runs of small files of one folder.
[[nodiscard]] NodeResult<void> copy_children_parallel(CopyContext& context,
                                                      const std::vector<GioNode>& children,
                                                      const GioNode& destination, int depth);

// 0 retry, 1 skip, 2 end the item, 3 cancel.
[[nodiscard]] EntryAnswer ask_about_entry(EntryFailurePrompt& prompt, std::string_view entry_path,
                                          std::string_view source_uri,
                                          const NodeError& failure);
[[nodiscard]] ItemFailure failure_entry(std::uint8_t action, std::string_view label,
                                        std::string_view location, const NodeError& error);

}  // namespace tw
