// The recycle bin as GVfs's trash back end shows it: its top-level items, their names in
// messages, and the permanent deletion of bin items.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/recycle_bin/recycle_bin_storage.hpp"
#include "tw-core/recycle_bin_watch/recycle_bin_watch.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"
#include "tw-core/transfer/progress.hpp"

namespace tw {

// From this many items on, one listing of the bin replaces a query per item.
inline constexpr std::size_t kBinIndexThreshold = 64;

struct BinListingEntry {
  std::string uri;
  std::string display_name;  // the name the item had before it was trashed

  friend bool operator==(const BinListingEntry&, const BinListingEntry&) = default;
};

// Blocking: the bin's top-level items in GIO's order; never a partial list.
[[nodiscard]] std::expected<std::vector<BinListingEntry>, FileOpError> read_recycle_bin(GCancellable* cancellable);
[[nodiscard]] std::expected<std::uint64_t, FileOpError> count_recycle_bin_items(const char* attributes,
                                                                              GCancellable* cancellable);
// A direct child of trash:///, and nothing else (not the bin, not a file inside a trashed folder).
[[nodiscard]] bool is_top_level_trash_item(const std::string& uri);
// The item's GFile, or "Only whole items in the Recycle Bin can be restored or deleted there."
[[nodiscard]] std::expected<GFile*, FileOpError> require_top_level_trash_item(const std::string& uri);
// The last component of the place the item was trashed from, else the item's own name.
[[nodiscard]] std::string recycle_bin_item_name(const std::string& uri);

// "Delete: {name} ({position}/{total})" and its copy, move and recycle forms (0 to 3).
[[nodiscard]] std::string item_progress_caption(std::uint8_t mode, std::string_view name, std::uint64_t position,
                                                std::uint64_t total);

// One bin item removed for good, without questions: its backing file directly when it lies in
// one of the user's trash directories, else through GIO.
[[nodiscard]] std::expected<void, FileOpError> delete_bin_item(const std::string& uri,
                                                               const RecycleBinIndex& index,
                                                               TrashFolderHandles& handles,
                                                               GCancellable* cancellable);
// Every item, asking the context's failure question about each one that fails; progress at
// most every 80 ms (the first item always).
[[nodiscard]] OperationReport delete_bin_items_blocking(std::span<const std::string> items,
                                                        const OperationContext& context,
                                                        const FileProgressSink& progress);
// Lists the bin, then deletes exactly the items found.
[[nodiscard]] std::expected<OperationReport, FileOpError> empty_recycle_bin(const OperationContext& context,
                                                                                   const FileProgressSink& progress);

}  // namespace tw
