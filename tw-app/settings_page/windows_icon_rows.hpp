// The Icons group's rows of the Windows icon sources: the switch, then the icon files, Windows
// Explorer's icons folder and the symbol font, each chosen and cleared by its own buttons.
#pragma once

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

void append_windows_icon_rows(TwSettingsGroup* group, TwSettingsPage* page);

// The choosers' filters (new references): Windows icon files and symbol fonts, by their endings
// in any case, as Windows names them.
GtkFileFilter* windows_icon_files_filter();
GtkFileFilter* symbol_font_filter();

}  // namespace tw
