// The Appearance category: theme cards, text, window chrome, the navigation pane, columns and
// the file icons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

[[nodiscard]] TwSettingsSection* build_appearance_section(TwSettingsPage* page);

// The Language row's line: the catalogue's language, else the first desktop language name.
[[nodiscard]] std::string language_line(const std::optional<std::string>& catalogue_language,
                                        const std::vector<std::string>& desktop_languages);

}  // namespace tw
