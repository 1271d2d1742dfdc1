// What the switch-over of other programs' Open and Save dialogs knows of the desktop portal's
// settings files: which file is in effect, and the program's own FileChooser entry in
// "[preferred]", added or taken out without disturbing anything else in the file.
#pragma once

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

}  // namespace tw
