// The "Start up" group of the General category: the folder a new window shows first (typed,
// taken from where Settings was opened, or Home) and what happens when Tidewell starts.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

// The value to store for a typed start-up folder (empty for Home), or the sentence that says
// why it is refused. Relative text is read against the folder Settings was opened from.
[[nodiscard]] std::expected<std::string, std::string> validate_startup_folder(
    std::string_view typed, std::optional<std::string_view> origin);
// What the entry shows for the stored folder: empty for none, so that its placeholder shows.
[[nodiscard]] std::string startup_folder_text(const std::optional<std::string>& stored);
// Checks the text, saves it or says why not, and shows the stored folder again.
void apply_startup_folder(TwSettingsPage* page, const std::string& text);

struct StartupGroup {
  TwSettingsGroup* group = nullptr;
  GtkEntry* entry = nullptr;
  GtkButton* use_current = nullptr;
  GtkButton* use_home = nullptr;
};
[[nodiscard]] StartupGroup build_startup_group(TwSettingsPage* page);

}  // namespace tw
