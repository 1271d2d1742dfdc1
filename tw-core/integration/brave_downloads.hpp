// Pointing the download folder of native Brave profiles at a chosen folder, and back. Each
// Preferences file is changed only while no Brave of the user runs, after a byte-exact backup,
// and never over a file that changed since it was read. Blocks on the file system: workers only.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/integration/brave.hpp"

namespace tw {

// Where the feature looks and writes; built once from the user's folders.
struct BraveIntegration {
  std::string home;
  std::string config_home;
  std::string backups;  // "brave-backups" in the settings folder
  std::string process_root = "/proc";
  bool in_flatpak = false;
  uid_t uid = 0;
};

// The user's own: home and configuration folders, "brave-backups" in the settings folder,
// /proc and the running user.
[[nodiscard]] BraveIntegration user_brave_integration(const std::string& settings_folder, bool in_flatpak);

struct BraveApplyOutcome {
  std::vector<std::string> updated;  // in request order
  std::vector<std::pair<std::string, BraveError>> failures;
  std::string destination;  // the canonical folder written
  std::string backups;
};

struct BraveRestoreOutcome {
  std::vector<std::string> restored;  // "download", "savefile"
  bool prompt = false;
};

inline constexpr std::size_t kBraveProfilesPerApply = 40;

// The first 24 hexadecimal digits of the id's SHA-256: the name of its backup files.
[[nodiscard]] std::string brave_profile_key(std::string_view id);

// The canonical form of a folder Brave may download into.
[[nodiscard]] std::expected<std::string, BraveError> check_download_folder(std::string_view folder,
                                                                           const std::string& home);

[[nodiscard]] std::expected<BraveApplyOutcome, BraveError> apply_brave_downloads(const BraveIntegration& brave,
                                                                                 const std::vector<std::string>& ids,
                                                                                 std::string_view folder, bool prompt,
                                                                                 bool confirmed);

[[nodiscard]] std::expected<BraveRestoreOutcome, BraveError> restore_brave_downloads(const BraveIntegration& brave,
                                                                                     const std::string& id,
                                                                                     bool confirmed);

}  // namespace tw
