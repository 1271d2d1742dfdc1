// What the destination can store: limits by file-system type (read from the mount table, so
// FUSE drivers of foreign file systems get their rules too), storable names and the naming
// question, the destination's device, the free-space check and the worker count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/run.hpp"

namespace tw {

[[nodiscard]] FsLimits fs_limits(std::optional<std::string_view> type);

// The file-system type of the mount that holds a local path: the mount table's type, with a
// FUSE driver's subtype ("fuseblk.exfat") or, for a bare "fuseblk", the type the block device
// carries. None for paths no mount holds.
[[nodiscard]] std::optional<std::string> mounted_fs_type(const std::string& path);
// The type the limits are taken from: the mount table's for a local path, else GIO's.
[[nodiscard]] std::optional<std::string> destination_fs_type(const GioNode& folder,
                                                             const FilesystemFacts& facts);

// 0 forbidden byte, 1 reserved or ends with dot/space, 3 none.
[[nodiscard]] std::uint8_t name_problem(const TransferRun& run, std::string_view name);
[[nodiscard]] std::string storable_name(std::string_view name);
[[nodiscard]] bool is_reserved_device_name(std::string_view text);
void note_same_file_system(TransferRun& run, const GioNode& item, GCancellable* cancellable);
// The name the item gets in the destination; none when the item is left out.
[[nodiscard]] NodeResult<std::optional<std::string>> destination_name(
    TransferRun& run, const GioNode& item, std::optional<ItemKind> kind, GCancellable* cancellable);

[[nodiscard]] DestinationDevice destination_device(std::optional<std::string_view> uri);
[[nodiscard]] bool device_gone(const DestinationDevice& facts);
[[nodiscard]] std::string device_gone_text();
[[nodiscard]] bool is_device_gone_text(std::string_view text);
// Replaces failures on a vanished drive by the one clear failure.
[[nodiscard]] NodeError device_gone_failure(const DestinationDevice& facts,
                                                 NodeError error);

struct FreeSpaceUnknown {};
struct FreeSpaceEnough {
  std::uint64_t needed = 0;
  std::uint64_t items = 0;
};
struct FreeSpaceShort {
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
};
using FreeSpaceCheck = std::variant<FreeSpaceUnknown, FreeSpaceEnough, FreeSpaceShort>;

[[nodiscard]] NodeResult<FreeSpaceCheck> check_free_space(
    const FilesystemFacts& facts, TransferMode mode, ExistingItemPolicy policy,
    const GioNode& destination, const std::vector<std::string>& items, GCancellable* cancellable,
    const std::function<void()>& tick);
// The bytes and the number of the regular files at and below `node`, as a copy will write them;
// what cannot be read counts nothing, and folders from depth 128 on are not looked into. `tick`
// is called on each folder before it is listed.
[[nodiscard]] NodeResult<std::pair<std::uint64_t, std::uint64_t>> measure_item(
    const GioNode& node, int depth, GCancellable* cancellable, const std::function<void()>& tick);
// The same through GIO whatever the location.
[[nodiscard]] NodeResult<std::pair<std::uint64_t, std::uint64_t>> measure_gio_item(
    const GioNode& node, int depth, GCancellable* cancellable, const std::function<void()>& tick);
[[nodiscard]] NodeError no_space_failure(std::uint64_t needed, std::uint64_t free,
                                              std::string_view destination);

[[nodiscard]] unsigned worker_count(const CopyOptions& options, const GioNode& source,
                                    const GioNode& destination_folder);

}  // namespace tw
