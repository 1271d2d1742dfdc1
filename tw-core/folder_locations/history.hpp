// The private records of moved standard folders: folder-location-history.json (each folder's
// location before and after its last change) and location-backups, a copy of user-dirs.dirs
// taken before every change. The history reads as empty when missing or damaged.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "tw-core/places/known_folders.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

inline constexpr const char* kLocationHistoryFile = "folder-location-history.json";
inline constexpr const char* kLocationBackupsFolder = "location-backups";
inline constexpr std::size_t kLocationHistoryLimit = 262144;

struct RelocationPlan;

// An object: empty for a missing, unreadable, oversized or non-object file.
nlohmann::json read_location_history(const std::filesystem::path& state_folder);
std::optional<std::filesystem::path> previous_location(const std::filesystem::path& state_folder, StandardFolderKind kind);
// Replaces the kind's entry; every other member stays as it was read.
PrivateResult<void> record_location_change(const std::filesystem::path& state_folder, const RelocationPlan& plan,
                                           const std::filesystem::path& backup);
// The bytes of user-dirs.dirs (none when it is missing) in a new randomly named backup.
PrivateResult<std::filesystem::path> backup_user_dirs(const std::filesystem::path& state_folder,
                                                      const std::filesystem::path& user_dirs);

}  // namespace tw
