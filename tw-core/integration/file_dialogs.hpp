// The switch-over of other programs' Open and Save dialogs to this program and back: the desktop
// portal's settings files (which file is in effect, and the program's own FileChooser entry in
// "[preferred]", added or taken out without disturbing anything else in the file), the switch
// files GTK 3 and KDE programs follow at login, and file-dialogs.json, which says how to undo it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::string_view kFileChooserPortalKey = "org.freedesktop.impl.portal.FileChooser";

[[nodiscard]] std::optional<std::filesystem::path> find_portal_settings(const std::filesystem::path& folder,
                                                                        const std::vector<std::string>& desktops);
[[nodiscard]] std::optional<std::filesystem::path> find_system_portal_settings(
    const std::vector<std::filesystem::path>& system_folders, const std::vector<std::string>& desktops);
[[nodiscard]] std::filesystem::path portal_settings_path(const std::optional<std::filesystem::path>& custom_folder,
                                                         const std::filesystem::path& config_folder,
                                                         const std::vector<std::string>& desktops);

[[nodiscard]] std::optional<std::string> preferred_value(std::string_view text, std::string_view key);
[[nodiscard]] std::string first_backend(std::string_view value);
[[nodiscard]] bool names_backend(std::string_view text, std::string_view backend);
[[nodiscard]] std::string remove_preferred_entry(std::string_view text, std::string_view key);
[[nodiscard]] std::string set_preferred_entry(std::string_view text, std::string_view key, std::string_view value);

// The switch-over. Every operation blocks on files, the user manager and systemctl, and holds
// one process-wide lock: run it on a worker, with a copy of the registration of its own.
struct PortalDir {
  enum class Kind : std::uint8_t { FromService, Fixed, Unknown };
  Kind kind = Kind::FromService;
  std::optional<std::string> folder;  // Fixed: XDG_DESKTOP_PORTAL_DIR of the portal service
  std::string reason;                 // Unknown
};

struct FileDialogPaths {
  std::filesystem::path settings;
  std::filesystem::path config_home;
  std::vector<std::filesystem::path> system_dirs;
  std::vector<std::string> desktops;
  PortalDir portal_dir;
  std::optional<bool> systemd_session;  // none: not asked yet
};

struct FileDialogRegistration {
  FileDialogPaths paths;
  std::string portal_name{"io.orvalend.Development"};
  bool sandboxed = false;
  bool from_image = false;
  // The folders and desktops of this session.
  [[nodiscard]] static FileDialogRegistration for_session(std::filesystem::path settings, bool sandboxed);
};

// XDG_CURRENT_DESKTOP's names as the portal matches its settings files.
[[nodiscard]] std::vector<std::string> portal_desktop_names(const char* current_desktop);

enum class SwitchFile : std::uint8_t { PlasmaEnvironment, GtkMarker, EnvironmentD };
enum class SwitchFileState : std::uint8_t { Absent, Ours, Foreign };
[[nodiscard]] std::filesystem::path switch_file_path(const FileDialogPaths& paths, SwitchFile kind);
[[nodiscard]] std::string_view switch_file_contents(SwitchFile kind);

enum class ToolkitState : std::uint8_t { NotApplicable, Off, KeptForeign, AfterLogin, Active };

struct FileDialogStatus {
  std::optional<std::string> backend;
  bool available = false;
  bool active = false;
  ToolkitState gtk3 = ToolkitState::NotApplicable;
  ToolkitState kde = ToolkitState::NotApplicable;
};

enum class DialogRestoreOutcome : std::uint8_t { Restored, RemovedLine, NotInUse };
enum class RestartOutcome : std::uint8_t { Restarted, NotRunning };

struct FileDialogError {
  enum class Kind : std::uint8_t { Unavailable, Symlink, PortalDirUnusable, PortalDirUnknown, PortalDirChanged, Io };
  Kind kind = Kind::Io;
  std::string path;    // Symlink, Io (or a command's name), PortalDirUnusable's folder
  std::string reason;  // PortalDirUnusable, PortalDirUnknown; Io: the system error's text
  [[nodiscard]] std::string text() const;
};
template <typename T>
using FileDialogResult = std::expected<T, FileDialogError>;

// Bit 0: GTK 3 apps follow after the next login; bit 1: KDE apps do. The default-explorer variant
// answers 4 when nothing had to be done.
[[nodiscard]] FileDialogResult<int> enable_file_dialogs(FileDialogRegistration registration);
[[nodiscard]] FileDialogResult<int> enable_file_dialogs_for_default(FileDialogRegistration registration);
[[nodiscard]] FileDialogResult<DialogRestoreOutcome> disable_file_dialogs(FileDialogRegistration registration);
[[nodiscard]] FileDialogResult<bool> undo_file_dialogs_for_default(FileDialogRegistration registration);
[[nodiscard]] FileDialogResult<RestartOutcome> restart_desktop_portal(FileDialogRegistration registration);
[[nodiscard]] FileDialogStatus file_dialog_status(FileDialogRegistration registration);
[[nodiscard]] FileDialogResult<bool> migrate_gtk_environment_file(FileDialogRegistration registration);

}  // namespace tw
