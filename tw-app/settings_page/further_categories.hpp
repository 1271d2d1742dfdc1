// The Menus & shortcuts, Confirmations and ZIP & archives categories: switches and choices bound
// to one preference each.
#pragma once

#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

[[nodiscard]] TwSettingsSection* build_menus_shortcuts_section(TwSettingsPage* page);
[[nodiscard]] TwSettingsSection* build_confirmations_section(TwSettingsPage* page);
// The Default apps category's "From other apps" group is shown here, under the page's own.
[[nodiscard]] TwSettingsSection* build_archives_section(TwSettingsPage* page, TwSettingsGroup* from_other_apps);

}  // namespace tw
