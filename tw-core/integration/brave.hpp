// The read-only half of pointing Brave's download folder somewhere: the user's native Brave
// profiles, what their preference files say about downloads, and whether any Brave process of
// the user runs. Everything here blocks on the file system: workers only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

inline constexpr std::size_t kBravePreferencesLimit = 32000000;
inline constexpr const char* kBraveChannels[] = {"Brave-Browser", "Brave-Browser-Beta", "Brave-Browser-Nightly"};

struct BraveProfile {
  std::string id;  // channel folder ":" profile folder
  std::string name;
  std::string path;
  std::string download_directory;
  bool prompt_for_download = false;
  std::size_t channel = 0;
};

// Every way the feature fails, with its message.
struct BraveError {
  enum class Kind : std::uint8_t {
    ApplyUnconfirmed,
    RestoreUnconfirmed,
    ProfileSelection,
    InvalidFolder,
    RelativeFolder,
    UnusableFolder,
    NotDedicatedFolder,
    RunningOnApply,
    RunningOnRestore,
    UnknownProfile,
    UnsupportedStructure,
    SymlinkedBackups,
    ChangedBeforeApply,
    ChangedBeforeRestore,
    NoUndoRecord,
    NothingRestorable,
    SymlinkedPreferences,
    UnsupportedFile,
    NotAnObject,
    Json,
    Sandboxed,
    Io,
  };
  Kind kind = Kind::Io;
  std::string detail;  // Json: the parser's text; Io: the path and the system's sentence
  [[nodiscard]] std::string message() const;
};

struct BrowserPreferences {
  std::string bytes;  // exactly as read
  nlohmann::json object;
};

// "Default" or "Profile " and ASCII digits.
[[nodiscard]] bool is_profile_folder_name(std::string_view name);

// Reads a preference file: never through a final link, never blocking on a FIFO, only a regular
// file of `uid` of at most the limit.
[[nodiscard]] std::expected<BrowserPreferences, BraveError> read_browser_preferences(const std::string& path, uid_t uid);

// The native profiles under `config_home`/BraveSoftware, channel by channel, each sorted by path.
[[nodiscard]] std::vector<BraveProfile> list_brave_profiles(const std::string& config_home, uid_t uid);

// Brave installations we leave alone: a Flatpak, then a Snap, of the user.
enum class ManualInstall : std::uint8_t { Flatpak, Snap };

struct BraveStatus {
  std::vector<BraveProfile> profiles;
  std::vector<ManualInstall> manual;
  bool sandboxed = false;
  bool running = false;
};

// One scan: inside a Flatpak nothing is read, and Brave counts as running.
[[nodiscard]] BraveStatus inspect_brave(const std::string& home, const std::string& config_home,
                                        const std::string& process_root, uid_t uid, bool in_flatpak);

// The "Preferences" file of the detected native profile with the id; UnknownProfile otherwise.
[[nodiscard]] std::expected<std::string, BraveError> find_brave_profile(const std::string& config_home,
                                                                        const std::string& id, uid_t uid,
                                                                        bool in_flatpak);

// Whether a Brave process of `uid` is listed under `root` (a /proc layout); doubt counts as yes.
[[nodiscard]] bool brave_running(const std::string& root, uid_t uid);

}  // namespace tw
