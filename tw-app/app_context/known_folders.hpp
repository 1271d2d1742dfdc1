// The user's standard folders as the context holds them, the process-wide lookup from a
// folder's path to its kind, the icon-file state, and the Quick access entries.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/places/known_folders.hpp"
#include "tw-core/search/service.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

struct KnownFolder;

// Kinds in this order; the first six are the standard Quick access folders.
using StandardFolder = StandardFolderKind;
inline constexpr int kQuickAccessKinds = 6;

// The shown name: the English word through the catalogue.
std::string standard_folder_name(StandardFolder kind);

// The place record of a standard folder: its translated title and its path as shown text.
KnownFolder standard_folder_place(StandardFolder kind, const StandardFolderPaths& paths);
// Records for the six standard Quick access folders, from user-dirs.dirs (read afresh).
std::vector<KnownFolder> standard_quick_access_folders();

// Keeps only records of the six standard Quick access kinds. Main thread only.
void set_known_folder_lookup(std::span<const KnownFolder> records);
// The kind of a folder, ignoring one trailing "/" on either side.
std::optional<StandardFolder> known_folder_kind(std::string_view path);

// The icon-file state of the process (main thread only).
struct IconFileState {
  bool in_use = false;
  std::optional<std::vector<std::string>> files;
  unsigned generation = 0;
  std::vector<std::pair<std::string, std::string>> loaded;  // icon key, icon name
};
const IconFileState& icon_file_state();
// Called once for each change: the icon widgets refresh, the loader starts for the generation.
struct IconFileHooks {
  std::function<void()> refresh_icon_widgets;
  std::function<void(const std::vector<std::string>& files, const std::filesystem::path& cache,
                     unsigned generation)>
      start_loading;
};
void set_icon_file_hooks(IconFileHooks hooks);
// Brings the state in line with useIconFiles and iconFiles; true when something changed.
bool apply_icon_files(bool use_icon_files, const std::vector<std::string>& icon_files);

// <user cache folder>/orvalend/windows-icons
std::filesystem::path windows_icons_cache_folder();

// The Quick access entries: standard folders not hidden, pins not already listed, in the
// user's order (entries the order does not name keep their place after those it does).
std::vector<KnownFolder> quick_access_entries(const SettingsData& data,
                                              std::vector<KnownFolder> standard);
// The same as (address, label) records for the search index.
std::vector<PinRecord> known_folders_list(const SettingsData& data, std::vector<KnownFolder> standard);

}  // namespace tw
