// The memory of the launch shortcut: which action held Super+E before this build took it, kept
// per build in the settings folder so that the key can be given back in a later run or by the
// other build, and the lock that keeps instances of both builds from changing keys at once.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

inline constexpr std::string_view kOwnDesktopComponent = "io.orvalend.Development.desktop";
inline constexpr std::string_view kNativeDesktopComponent = "io.orvalend.Development.Native.desktop";

// One action of the desktop's global shortcut service.
// Hook: the shortcut service client will query and change these.
struct ShortcutAction {
  std::string component, action, component_name, action_name;
  bool operator==(const ShortcutAction&) const = default;
};

struct LaunchShortcutRecord {
  ShortcutAction previous;
  bool stranded = false;  // taken from `previous` and never given back
  bool operator==(const LaunchShortcutRecord&) const = default;
};

struct LaunchShortcutFileError {
  std::filesystem::path path;
  IoError io;
};

[[nodiscard]] std::string launch_shortcut_record_text(const LaunchShortcutRecord& record);
[[nodiscard]] std::optional<LaunchShortcutRecord> parse_launch_shortcut_record(std::string_view text);

class LaunchShortcutLock {
 public:
  explicit LaunchShortcutLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

struct LaunchShortcutRecords {
  std::filesystem::path settings;
  std::string component{kOwnDesktopComponent};

  [[nodiscard]] std::filesystem::path record_path(std::string_view of_component) const;
  [[nodiscard]] std::filesystem::path legacy_path() const { return settings / "launch-shortcut.json"; }

  // Read as state files: the user's own regular file, no link, 64 KiB at most; anything else is absent.
  [[nodiscard]] static std::optional<LaunchShortcutRecord> read_record_file(const std::filesystem::path& path);
  // The record and whether it came from the legacy file.
  [[nodiscard]] std::optional<std::pair<LaunchShortcutRecord, bool>> load_record(bool legacy_fallback) const;
  [[nodiscard]] std::expected<void, LaunchShortcutFileError> save_record(const LaunchShortcutRecord& record) const;
  void delete_records(bool also_legacy) const;
  void mark_stranded(bool legacy_fallback) const;
  [[nodiscard]] std::vector<std::pair<std::filesystem::path, LaunchShortcutRecord>> other_records() const;
  [[nodiscard]] std::optional<std::pair<std::filesystem::path, LaunchShortcutRecord>> sibling_record_for(
      const ShortcutAction& action) const;
  // Waits about `patience` for another holder, then fails rather than hang its worker.
  [[nodiscard]] std::expected<LaunchShortcutLock, LaunchShortcutFileError> lock_records(
      std::chrono::milliseconds patience = std::chrono::seconds(5)) const;
};

}  // namespace tw
