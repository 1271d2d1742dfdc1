// The files behind the bin's items: each top-level trash:/// item is backed by a file or folder
// in the "files" folder of one of the user's trash directories and a record in "info" beside it.
// Permanent deletion removes those two itself, through folder descriptors, and leaves anything it
// cannot place (another user's trash, a folder reached through a link) to GIO. Blocking, for the
// deletion worker's thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/file_op_error.hpp"

namespace tw {

// Bin item address to the URI of its backing file ("standard::target-uri").
using RecycleBinIndex = std::unordered_map<std::string, std::string>;

struct TrashEntryPaths {
  std::string item_path;  // inside a "files" folder
  std::string info_path;  // <trash directory>/info/<item name>.trashinfo
};

// The opened "files" and "info" folders of each trash directory met during one run.
class TrashFolderHandles {
 public:
  TrashFolderHandles() = default;
  TrashFolderHandles(const TrashFolderHandles&) = delete;
  TrashFolderHandles& operator=(const TrashFolderHandles&) = delete;
  ~TrashFolderHandles() = default;

  struct Folders {
    DeletionRoot files;
    DeletionRoot info;
  };
  // Null when the trash directory or its folders are not the user's own real folders.
  [[nodiscard]] const Folders* open(const std::string& trash_dir, std::uint32_t uid);

 private:
  std::map<std::string, std::optional<Folders>> opened_;
};

// Not handled (nullopt): the caller deletes the bin item through GIO. Handled: the result.
using DirectRemoval = std::optional<std::expected<void, FileOpError>>;

// None when cancelled; an empty index when the bin cannot be listed.
[[nodiscard]] std::optional<RecycleBinIndex> read_recycle_bin_index(GCancellable* cancellable);
// Keyless items first, then by the backing file's name as bytes; ties keep their input order.
[[nodiscard]] std::vector<std::size_t> order_by_storage_name(std::span<const std::string> items,
                                                             const RecycleBinIndex& index);
// The home trash (data home/Trash), "<top>/.Trash-<uid>" or "<top>/.Trash/<uid>".
[[nodiscard]] bool is_user_trash_dir(const std::filesystem::path& path, const std::filesystem::path& data_home,
                                     std::uint32_t uid);
// The backing file and record of a target in one of the user's trash directories.
[[nodiscard]] std::optional<TrashEntryPaths> locate_trash_entry(const std::string& target_uri,
                                                                const std::filesystem::path& data_home,
                                                                std::uint32_t uid);

[[nodiscard]] DirectRemoval remove_trash_entry(const RecycleBinIndex& index, TrashFolderHandles& handles,
                                               const std::string& address, GFile* item, GCancellable* cancellable);

}  // namespace tw
