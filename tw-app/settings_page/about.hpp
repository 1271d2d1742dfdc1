// The About category: the running build, how it is updated, help and the licence.
#pragma once

#include <string>

#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

[[nodiscard]] TwSettingsSection* build_about_section(TwSettingsPage* page);
// The Search category's "Search results" group.
[[nodiscard]] TwSettingsGroup* build_search_results_group(TwSettingsPage* page);

}  // namespace tw
