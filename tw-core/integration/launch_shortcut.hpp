// The memory of the launch shortcut: which action held Super+E before this build took it, kept
// per build in the settings folder so that the key can be given back in a later run or by the
// other build, and the lock that keeps instances of both builds from changing keys at once.
#pragma once

#include <glib.h>

#include <array>
#include <cstdint>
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

// One action of KDE's global shortcut service.
struct ShortcutAction {
  std::string component, action, component_name, action_name;
  bool operator==(const ShortcutAction&) const = default;
};

// Four Qt key codes; a shorter sequence has 0 in the remaining places.
using KeySequence = std::array<std::int32_t, 4>;
inline constexpr KeySequence kSuperE{0x10000045, 0, 0, 0};

// KDE's shortcut service, asked over the session bus on every call. Blocking: run it on a worker.
// Failures are the translated sentence of the bus or call failure.
struct KdeShortcuts {
  [[nodiscard]] std::expected<std::vector<KeySequence>, std::string> shortcut_keys(const ShortcutAction& action) const;
  [[nodiscard]] std::expected<std::optional<ShortcutAction>, std::string> action_list(const KeySequence& keys) const;
  [[nodiscard]] std::expected<void, std::string> do_register(const ShortcutAction& action) const;
  [[nodiscard]] std::expected<void, std::string> set_foreign_shortcut_keys(const ShortcutAction& action,
                                                                           const std::vector<KeySequence>& keys) const;
  [[nodiscard]] std::expected<void, std::string> add_super_e(const ShortcutAction& action) const;
  [[nodiscard]] std::expected<void, std::string> remove_super_e(const ShortcutAction& action) const;
};
// The replies as the service gives them; a malformed one is an empty answer, not a failure.
[[nodiscard]] std::vector<KeySequence> read_shortcut_keys(GVariant* reply);
[[nodiscard]] std::optional<ShortcutAction> read_action_list(GVariant* reply);
// "KDE's shortcut service did not answer: " and the sentence.
[[nodiscard]] std::string shortcut_service_silent_text(std::string_view sentence);

[[nodiscard]] std::string display_name(const ShortcutAction& action);
// Whether the action's desktop entry is installed; components that are no desktop entry count as present.
[[nodiscard]] bool desktop_entry_present(const ShortcutAction& action);
// A "-" in the id may stand for a sub-folder.
[[nodiscard]] bool find_desktop_entry(const std::filesystem::path& folder, std::string_view id);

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
  // Replaces the record at `path`; the folder must exist.
  [[nodiscard]] static std::expected<void, LaunchShortcutFileError> save_record_at(const std::filesystem::path& path,
                                                                                   const LaunchShortcutRecord& record);
  void delete_records(bool also_legacy) const;
  void mark_stranded(bool legacy_fallback) const;
  [[nodiscard]] std::vector<std::pair<std::filesystem::path, LaunchShortcutRecord>> other_records() const;
  [[nodiscard]] std::optional<std::pair<std::filesystem::path, LaunchShortcutRecord>> sibling_record_for(
      const ShortcutAction& action) const;
  // Waits for as long as another holder keeps the lock: every holder's bus calls have their own
  // time limits, so a holder that is working always ends.
  [[nodiscard]] std::expected<LaunchShortcutLock, LaunchShortcutFileError> lock_records() const;
};

// The session's desktop names from XDG_CURRENT_DESKTOP, lower-cased; empty and odd entries dropped.
[[nodiscard]] std::vector<std::string> desktop_names(std::string_view current_desktop);
// Whether `executable` lies inside the image folder `appdir`, compared by components.
[[nodiscard]] bool path_inside_image(const std::filesystem::path& executable, std::string_view appdir);
// An AppImage build does not register itself with the desktop.
[[nodiscard]] bool running_from_appdir();

struct LaunchShortcutStatus {
  enum class Kind : std::uint8_t { Unavailable, Ours, Taken, Free, Failed };
  Kind kind = Kind::Unavailable;
  std::string text;  // Taken: the holder's name; Failed: the message
  bool operator==(const LaunchShortcutStatus&) const = default;
};

struct LaunchShortcutError {
  enum class Kind : std::uint8_t { NoAnswer, KeptElsewhere, Unsupported, File };
  Kind kind = Kind::NoAnswer;
  std::string message;           // NoAnswer: the whole sentence
  LaunchShortcutFileError file;  // File
  [[nodiscard]] std::string text() const;
};

// What giving Super+E back did: handed to the action that had it before, only let go, or nothing
// to give.
enum class ReleaseOutcome : std::uint8_t { GivenBack, Released, NotHeld };

// Super+E for a new window on KDE Plasma. Every call blocks on the bus and the records' lock:
// run it on a worker.
struct LaunchShortcut {
  KdeShortcuts shortcuts;
  std::filesystem::path settings;
  ShortcutAction ours;
  std::vector<std::string> desktops;
  bool sandbox = false;
  bool from_image = false;

  [[nodiscard]] static LaunchShortcut create(std::filesystem::path settings, std::string component,
                                             std::vector<std::string> desktops, bool sandbox);
  // Only on KDE Plasma, outside a sandbox, for an installed build.
  [[nodiscard]] bool available() const;
  // Who holds Super+E; blocks up to 5 s.
  [[nodiscard]] LaunchShortcutStatus status() const;
  // Makes Super+E open a new window, noting whose it was.
  [[nodiscard]] std::expected<void, LaunchShortcutError> take() const;
  [[nodiscard]] std::expected<ReleaseOutcome, LaunchShortcutError> give_back() const;
  // Hands on what a removed build of the program left holding Super+E; cheap with nothing to do.
  [[nodiscard]] std::expected<void, LaunchShortcutError> repair_at_start() const;

 private:
  struct UndoPlan {
    enum class Kind : std::uint8_t { Nothing, RecordedOwner, OwnLaunch };
    Kind kind = Kind::Nothing;
    ShortcutAction action;
  };
  [[nodiscard]] LaunchShortcutRecords records() const { return {settings, ours.component}; }
  [[nodiscard]] std::expected<void, LaunchShortcutError> reconcile() const;
  [[nodiscard]] std::pair<std::optional<ShortcutAction>, std::vector<std::filesystem::path>> resolve_previous(
      const ShortcutAction& start, bool follow_own) const;
  void undo_take(const UndoPlan& plan) const;
  [[nodiscard]] bool is_other_own_id(std::string_view component) const;
  [[nodiscard]] bool is_stale_sibling_launcher(const ShortcutAction& action) const;
};

}  // namespace tw
