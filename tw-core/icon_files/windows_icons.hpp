// The import of icons from the user's chosen Windows icon libraries (imageres.dll.mun,
// shell32.dll and their kin): each file is recognised by its name, the icon groups that stand
// for the program's 37 icon kinds are pulled out of it, and every usable picture is kept as a
// PNG file in a cache folder per source file and state, with a small index so that a second
// run over unchanged files reads no executable. Runs on a worker thread; never fails as a
// whole: a file that cannot be used contributes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr int kIconKindCount = 37;
inline constexpr std::size_t kIconFilesUsed = 16;

// 0 "imageres.dll" ... 11 "dmdskres.dll"; 12: not recognised.
inline constexpr int kUnrecognisedResourceFile = 12;

struct IconPicture {
  std::filesystem::path file;
  int size;
  bool operator==(const IconPicture&) const = default;
};

// Per icon kind (0 to 36), its PNG files by ascending size, no size twice.
using WindowsIconSet = std::map<int, std::vector<IconPicture>>;

[[nodiscard]] std::string_view icon_kind_name(int kind);
[[nodiscard]] int classify_resource_file(const std::string& path);
[[nodiscard]] std::string icon_file_name(int kind, int size);
[[nodiscard]] std::optional<WindowsIconSet> read_icon_index(const std::filesystem::path& key_folder);
// The key folder name of a source file in its present state, or nothing when it cannot be
// inspected or is not a regular file.
[[nodiscard]] std::optional<std::string> icon_source_key(const std::string& path);

// One import per cache folder at a time within the process: two would share the temporary
// folder's name.
[[nodiscard]] WindowsIconSet import_windows_icons(const std::vector<std::string>& paths,
                                                  const std::filesystem::path& cache_folder);

}  // namespace tw
