// Controls bound to one preference: each shows the stored value, follows every later change
// through the page's refreshers, and saves the user's change as a one-field patch.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

using BoolGetter = std::function<bool(const Preferences&)>;
using BoolSetter = std::function<void(PreferencesPatch&, bool)>;

// A switch, off, centred, without its state images.
[[nodiscard]] GtkWidget* new_setting_switch();
[[nodiscard]] GtkWidget* bind_switch(TwSettingsPage* page, BoolGetter get, BoolSetter set);

}  // namespace tw
