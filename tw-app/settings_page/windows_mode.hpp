// The "Windows Explorer" group of the General category: one switch that gives every covered
// setting its Windows 11 File Explorer value, says how many were changed since, and puts the
// earlier values back when turned off.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <optional>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

enum class WindowsModeState { Off, On, Custom };

// The state and, when Custom, how many covered settings differ from their Windows value.
struct WindowsModeStatus {
  WindowsModeState state = WindowsModeState::Off;
  std::size_t changed = 0;
};
[[nodiscard]] WindowsModeStatus windows_mode_status(const Preferences& prefs);

struct WindowsModeRow {
  TwSettingRow* row = nullptr;
  GtkSwitch* switch_ = nullptr;
  GtkWidget* custom = nullptr;
};
[[nodiscard]] TwSettingsGroup* build_windows_explorer_group(TwSettingsPage* page,
                                                            WindowsModeRow* made = nullptr);

}  // namespace tw
