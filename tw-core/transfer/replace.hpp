// An arriving item at a name that may be taken: skipped, numbered, merged into a folder, or
// put in place of a file through a set-aside that can always be undone; and the publication of
// a staged item without replacing anything.
#pragma once

#include <optional>
#include <string>

#include "tw-core/transfer/run.hpp"

namespace tw {

struct DestinationRequest {
  std::optional<std::string> new_name;
  GioNode destination;
  GioNode run_destination;
  TransferMode mode = TransferMode::Copy;
  ExistingItemPolicy policy = ExistingItemPolicy::Skip;
};

struct InstallCallbacks {
  GCancellable* cancellable = nullptr;
  LocationGuard item;
  LocationGuard folder;
};

[[nodiscard]] NodeResult<std::optional<GioNode>> resolve_destination_name(
    const DestinationRequest& request, const GioNode& item, std::string_view item_name,
    bool is_folder, GCancellable* cancellable);
[[nodiscard]] NodeResult<GioNode> numbered_free_name(const GioNode& folder,
                                                     std::string_view item_name, bool is_folder,
                                                     GCancellable* cancellable);
// The suffix between stem and extension ("name - Copy.txt"; folders and names like ".bashrc"
// take it at the end); a stem too long for 255 bytes loses whole characters at its end. A name
// that is no valid file name fails with the reason.
[[nodiscard]] NodeResult<std::string> numbered_copy_name(std::string_view name,
                                                         std::string_view suffix, bool is_folder);
// " - Copy" for number 1, " - Copy (n)" after that.
[[nodiscard]] NodeResult<std::string> copy_name(std::string_view name, unsigned number, bool is_folder);
// Installed; true when something was replaced or merged.
[[nodiscard]] NodeResult<bool> install_replacing(const InstallCallbacks& callbacks,
                                                 const GioNode& incoming,
                                                 const GioNode& destination,
                                                 PendingFolderPermissions* pending, int depth = 0);
[[nodiscard]] NodeResult<void> replace_file(GCancellable* cancellable, const GioNode& incoming,
                                            const GioNode& existing);
[[nodiscard]] NodeResult<void> merge_folder(const InstallCallbacks& callbacks,
                                            const GioNode& incoming, const GioNode& existing,
                                            PendingFolderPermissions* pending, int depth);
[[nodiscard]] NodeResult<void> install_folder(const GioNode& incoming, const GioNode& destination,
                                              PendingFolderPermissions* pending,
                                              GCancellable* cancellable);
[[nodiscard]] NodeResult<void> verify_moved(const GioNode& from, const GioNode& to);
[[nodiscard]] NodeResult<bool> is_same_item(const GioNode& first, const GioNode& second,
                                            GCancellable* cancellable);

}  // namespace tw
