// The General category: Pure Windows mode, start-up, windows and tabs, the address bar, the
// settings backup and how dragging works.
#pragma once

#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

[[nodiscard]] TwSettingsSection* build_general_section(TwSettingsPage* page);

}  // namespace tw
