// Moving a standard folder: where it is, where it would be by default and where it was; checking
// a new location; the items of the old location that may follow; and changing the desktop's
// setting through xdg-user-dirs-update with a backup first and the history after. It never
// moves user files itself. Every call blocks: callers run it on a worker.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/drives/mount_table.hpp"
#include "tw-core/places/known_folders.hpp"

namespace tw {

struct FolderLocationState {
  std::filesystem::path current;
  std::filesystem::path default_path;
  std::optional<std::filesystem::path> previous;
  StandardFolderKind kind = StandardFolderKind::None;
};

struct RelocationPlan {
  std::filesystem::path path;  // canonical
  std::string display;
  std::filesystem::path previous;
  std::optional<std::string> mount_source;
  bool on_smb_share = false;
  StandardFolderKind kind = StandardFolderKind::None;
};

struct RelocationError {
  enum class Kind : std::uint8_t {
    Storage,
    InvalidAddress,
    SmbNotMounted,
    TransientLocation,
    GvfsSession,
    NotAFolder,
    HomeOrRoot,
    NoWriteAccess,
    Unreadable,
    MountTableUnreadable,
    NotConfirmed,
    ToolMissing,
    ToolFailed,
    NotRetained,
    // A quotation mark, dollar sign, backslash, backtick or control character: the tool writes the path into
    // a shell-quoted line, where such a character would change what the file says.
    UnsafePath,
  };
  Kind kind = Kind::Storage;
  std::string detail;  // the storage, address or system text

  [[nodiscard]] std::string sentence() const;
};

template <typename T>
using RelocationResult = std::expected<T, RelocationError>;

struct AppliedRelocation {
  RelocationPlan plan;
  std::optional<std::filesystem::path> backup;  // none: nothing had to change
};

using FolderSetter = std::function<RelocationResult<void>(StandardFolderKind, const std::filesystem::path&)>;
using MountReader = std::function<std::expected<std::vector<MountRecord>, std::string>()>;

struct FolderRelocation {
  FolderLocations locations;
  std::filesystem::path state_directory;
  std::vector<std::string> transient_roots{"/run", "/tmp", "/var/tmp"};
  bool sandboxed = false;
  FolderSetter setter;
  MountReader mount_reader;
  std::mutex lock;  // one apply at a time

  FolderLocationState location_state(StandardFolderKind kind) const;
  RelocationResult<RelocationPlan> check(StandardFolderKind kind, std::string_view text) const;
  std::vector<std::filesystem::path> movable_items(const RelocationPlan& plan) const;
  RelocationResult<AppliedRelocation> apply(StandardFolderKind kind, std::string_view text, bool confirmed);
};

RelocationResult<std::filesystem::path> validate_new_location(std::string_view text, const std::filesystem::path& home,
                                                              const std::vector<MountRecord>& mounts,
                                                              const std::vector<std::string>& transient_roots);
// The local path of an SMB share address through a CIFS mount; none without a matching mount.
std::expected<std::optional<std::filesystem::path>, std::string> share_address_to_mount_path(
    std::string_view text, const std::vector<MountRecord>& mounts);
// xdg-user-dirs-update --set KEY PATH, at most 15 seconds (on the host inside Flatpak).
RelocationResult<void> set_user_dir_with_tool(bool in_flatpak, StandardFolderKind kind, const std::filesystem::path& path,
                                              const char* program = "xdg-user-dirs-update");
// Equal, or inside, compared by path components.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace tw
