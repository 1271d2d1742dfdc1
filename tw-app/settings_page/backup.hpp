// The "Back up settings" group of the General category: every setting saved into one JSON file
// and read back from one, replacing the current settings once the user agrees.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstddef>
#include <string>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

// The largest settings file that is read.
inline constexpr std::size_t kLargestSettingsFile = 4 * 1024 * 1024;

[[nodiscard]] TwSettingsGroup* build_backup_group(TwSettingsPage* page);
// The chosen file's base name, or its address when it has none.
[[nodiscard]] std::string backup_file_name(GFile* file);
void export_settings_to(TwSettingsPage* page, GFile* file);
// Reads a regular file of at most 4 MiB and asks before it replaces the settings.
void import_settings_from(TwSettingsPage* page, GFile* file);

}  // namespace tw
