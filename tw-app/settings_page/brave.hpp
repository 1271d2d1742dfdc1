// The Browsers row of Default apps: Brave's downloads pointed at the user's Downloads folder
// through the Brave dialog.
#pragma once

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

[[nodiscard]] TwSettingRow* build_brave_row(TwSettingsPage* page);

}  // namespace tw
