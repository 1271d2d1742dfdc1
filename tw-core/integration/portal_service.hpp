// Where the running desktop portal reads its settings, learned from the user manager: its
// XDG_DESKTOP_PORTAL_DIR, from the portal process itself or from its unit's settings, and whether
// a graphical session runs. All calls block: run them on a worker.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/system_error/io_error.hpp"

namespace tw {

inline constexpr std::string_view kPortalDirVariable = "XDG_DESKTOP_PORTAL_DIR";

// Layers searched from the last to the first, each from its last entry.
[[nodiscard]] std::optional<std::string> find_in_environment(const std::vector<std::vector<std::string>>& layers,
                                                            std::string_view name);
// Whether one of the unit's UnsetEnvironment entries removes the variable with this value.
[[nodiscard]] bool unset_removes(const std::vector<std::string>& unset, std::string_view name, std::string_view value);
// An environment file as systemd reads its plain lines; none when it uses escapes or quotes
// this reader cannot take apart.
[[nodiscard]] std::optional<std::vector<std::string>> parse_environment_file(std::string_view text);
// The portal directory from a process's NUL-separated environment: none when unset, a
// reason when its value is not UTF-8.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> portal_dir_of_process(std::string_view environ);

// The unit's settings when no portal process can be read.
struct PortalUnitSettings {
  std::vector<std::string> manager_environment;
  std::vector<std::string> environment;
  std::vector<std::string> environment_files;
  std::vector<std::string> unset_environment;
};
[[nodiscard]] std::expected<std::optional<std::string>, std::string> portal_dir_of_unit(
    const PortalUnitSettings& unit);

// Over the session bus; every failure of the bus counts as a missing fact.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> portal_service_environment();
[[nodiscard]] bool graphical_session_active();
// systemctl --user VERB --quiet xdg-desktop-portal.service; whether it exited with 0, or the
// system error of starting it.
[[nodiscard]] std::expected<bool, IoError> run_systemctl(std::string_view verb);

}  // namespace tw
