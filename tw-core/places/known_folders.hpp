// Where the user's eight standard folders are: user-dirs.dirs as the desktop writes it, with
// fixed names under the home folder for every folder the file does not name. No state: each
// caller reads the file again.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class StandardFolderKind : std::uint8_t {
  Desktop,
  Download,
  Documents,
  Pictures,
  Music,
  Videos,
  Templates,
  PublicShare,
  None,
};

inline constexpr std::size_t kStandardFolderCount = 8;

using StandardFolderPaths = std::map<StandardFolderKind, std::filesystem::path>;

struct UserDirsError {
  enum class Kind : std::uint8_t { TooLarge, NotUtf8, NotRegularFile, Io } kind;
  std::string error;  // the system's text, for Io
  // The translated sentence.
  [[nodiscard]] std::string sentence() const;
};

inline constexpr std::size_t kUserDirsLimit = 131072;

// "DESKTOP" ... "PUBLICSHARE", exact.
std::optional<StandardFolderKind> standard_folder_of_key(std::string_view name);
std::string_view standard_folder_key(StandardFolderKind kind);
std::string_view standard_folder_default_name(StandardFolderKind kind);
// The translated title ("Downloads" for Download).
std::string standard_folder_title(StandardFolderKind kind);
// The English title, whatever the user's language.
std::string_view standard_folder_english_title(StandardFolderKind kind);

// Only the folders valid lines name; a missing file gives an empty map.
std::expected<StandardFolderPaths, UserDirsError> parse_user_dirs(const std::filesystem::path& file,
                                                                  const std::filesystem::path& home);
// Every kind: the parsed path, else home joined with the default name.
StandardFolderPaths with_standard_defaults(const std::filesystem::path& home, const StandardFolderPaths& parsed);

struct FolderLocations {
  std::filesystem::path home;
  std::filesystem::path user_dirs_file;

  static FolderLocations create();
  // Never fails: a bad file is logged and the defaults are used.
  [[nodiscard]] StandardFolderPaths read_paths() const;
};

// The Templates folder, read afresh from user-dirs.dirs on GLib's worker pool (the desktop's
// cached answer goes stale once the folder moves); `done` runs on the caller's main context.
void templates_folder_task(std::function<void(std::filesystem::path)> done);

}  // namespace tw
