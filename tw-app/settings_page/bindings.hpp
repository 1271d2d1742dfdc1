// Controls bound to one preference: each shows the stored value, follows every later change
// through the page's refreshers, and saves the user's change as a one-field patch.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

using BoolGetter = std::function<bool(const Preferences&)>;
using BoolSetter = std::function<void(PreferencesPatch&, bool)>;

// A switch, off, centred, without its state images.
[[nodiscard]] GtkWidget* new_setting_switch();
[[nodiscard]] GtkWidget* bind_switch(TwSettingsPage* page, BoolGetter get, BoolSetter set);

// A drop-down of labels (English message ids) bound by the index of the stored value.
[[nodiscard]] GtkWidget* bind_index_choice(TwSettingsPage* page, std::vector<const char*> labels,
                                           std::function<guint(const Preferences&)> index_of,
                                           std::function<void(PreferencesPatch&, guint)> set_index);

// A drop-down of labelled values; the first entry is chosen when the stored value matches none.
template <class T>
[[nodiscard]] GtkWidget* bind_choice(TwSettingsPage* page,
                                     std::vector<std::pair<const char*, T>> options,
                                     std::function<T(const Preferences&)> get,
                                     std::function<void(PreferencesPatch&, T)> set) {
  std::vector<const char*> labels;
  for (const auto& option : options) labels.push_back(option.first);
  auto shared = std::make_shared<const std::vector<std::pair<const char*, T>>>(std::move(options));
  return bind_index_choice(
      page, std::move(labels),
      [shared, get = std::move(get)](const Preferences& prefs) -> guint {
        const T stored = get(prefs);
        for (guint i = 0; i < shared->size(); ++i)
          if ((*shared)[i].second == stored) return i;
        return 0;
      },
      [shared, set = std::move(set)](PreferencesPatch& patch, guint index) {
        set(patch, (*shared)[index].second);
      });
}

// A switch on one flag of the view options; the store edits that flag alone of the stored
// record, so quick flips of several never undo one another.
using ViewOptionFlag = bool ViewOptions::*;
[[nodiscard]] GtkWidget* bind_view_option_switch(TwSettingsPage* page, ViewOptionFlag flag);

// Shows the row only while the preference is on; a hidden row is suppressed, so a search
// never finds it, and a search on show is run again.
void follow_preference_visibility(TwSettingsPage* page, TwSettingRow* row, BoolGetter get);

// Appends the row with its control (none for a row of text only) and updates the group.
TwSettingRow* append_setting_row(TwSettingsGroup* group, TwSettingRow* row, GtkWidget* control,
                                 bool has_own_label = false);
TwSettingRow* append_setting_row(TwSettingsGroup* group, const RowText& text, GtkWidget* control,
                                 bool has_own_label = false);
// A row whose switch is bound to one preference.
TwSettingRow* append_switch_row(TwSettingsGroup* group, TwSettingsPage* page, const RowText& text,
                                BoolGetter get, BoolSetter set);
// The getter and setter of a bool preference field.
#define TW_BOOL_FIELD(field)                    \
  [](const Preferences& p) { return p.field; }, \
      [](PreferencesPatch& patch, bool on) { patch.field = on; }

// Runs `run` with the page on each click of the button, while the page exists.
void on_click_with_page(GtkWidget* button, TwSettingsPage* page, std::function<void(TwSettingsPage*)> run);

// A button of a glyph and a label.
[[nodiscard]] GtkWidget* setting_icon_button(const std::string& label, std::string_view glyph);
[[nodiscard]] GtkWidget* setting_icon_button(const std::string& label, int icon_code);
// A menu button of a glyph and a label, its popover left to the caller.
[[nodiscard]] GtkWidget* setting_icon_menu_button(const std::string& label, std::string_view glyph);
// The chevron of a row that opens a sub-page; the text is its tooltip and accessible label.
[[nodiscard]] GtkWidget* page_chevron_button(const char* text);

}  // namespace tw
