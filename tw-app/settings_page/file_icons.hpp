// The "Icons" group of Appearance: an icon of the user's choice for nine kinds of files and for
// any file-name ending, one of the ten built-in icons or a picture, stored in `fileIcons`.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

[[nodiscard]] TwSettingsGroup* build_file_icons_group(TwSettingsPage* page);

// Stores the key's icon (none removes it); a refusal or failure is told through "message".
void set_file_icon(TwSettingsPage* page, const std::string& key, std::optional<std::string> value);

// A new choice for the key overtakes a picture check that is still running: returns the key's new
// picture generation. A picture chosen is read from its file again, which may have changed since
// it was last shown.
std::uint32_t forget_icon_picture(const std::string& key, const std::optional<std::string>& choice);
[[nodiscard]] std::uint32_t icon_picture_generation(const std::string& key);

// The accessible label of an icon preview: the icon it shows.
[[nodiscard]] std::string file_icon_preview_label(GtkWidget* preview);

}  // namespace tw
