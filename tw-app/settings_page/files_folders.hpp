// The Files & folders category: folder views, details, previews, copying and deleting, the
// clipboard and the power tools.
#pragma once

#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

[[nodiscard]] TwSettingsSection* build_files_and_folders_section(TwSettingsPage* page);

}  // namespace tw
