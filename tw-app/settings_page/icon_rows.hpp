// The status lines of the settings page's rows for Windows icon files, Windows Explorer's icons
// folder and the Windows symbol font: their texts from the preferences and the readers' states, and labels kept
// current by the readers' listeners.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-app/icons/picture_set.hpp"
#include "tw-app/icons/user_glyphs.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {

// The icons looked for in the chosen Windows icon files.
inline constexpr std::size_t kWindowsIconCount = 37;

[[nodiscard]] std::string icon_files_status_text(const Preferences& prefs, const IconSetStatus& state);
// The chosen files' names, in order; "No files chosen" for none.
[[nodiscard]] std::string icon_file_names_text(const std::vector<std::string>& files);
[[nodiscard]] std::string explorer_icons_status_text(const Preferences& prefs, const ExplorerIconStatus& state);
[[nodiscard]] std::string symbol_font_status_text(const Preferences& prefs, const UserGlyphStatus& state);

// Sets the label's text at once from the reader's current state and again after each change of
// it, for as long as the label lives; `prefs` gives the preferences in force at each call.
void watch_icon_files_status(GtkLabel* status, std::function<Preferences()> prefs);
void watch_explorer_icons_status(GtkLabel* status, std::function<Preferences()> prefs);
void watch_symbol_font_status(GtkLabel* status, std::function<Preferences()> prefs);

}  // namespace tw
