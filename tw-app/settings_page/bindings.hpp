// Controls bound to one preference: each shows the stored value, follows every later change
// through the page's refreshers, and saves the user's change as a one-field patch.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

using BoolGetter = std::function<bool(const Preferences&)>;
using BoolSetter = std::function<void(PreferencesPatch&, bool)>;

// A switch, off, centred, without its state images.
[[nodiscard]] GtkWidget* new_setting_switch();
[[nodiscard]] GtkWidget* bind_switch(TwSettingsPage* page, BoolGetter get, BoolSetter set);

// A drop-down of labelled values (English message ids); the first entry is chosen when the
// stored value matches none.
struct BoolChoice {
  const char* label;
  bool value;
};
[[nodiscard]] GtkWidget* bind_bool_choice(TwSettingsPage* page, std::vector<BoolChoice> options, BoolGetter get,
                                          BoolSetter set);

// Shows the row only while the preference is on; a hidden row is suppressed, so a search
// never finds it, and a search on show is run again.
void follow_preference_visibility(TwSettingsPage* page, TwSettingRow* row, BoolGetter get);

// A button of a glyph and a label.
[[nodiscard]] GtkWidget* setting_icon_button(const std::string& label, std::string_view glyph);

}  // namespace tw
