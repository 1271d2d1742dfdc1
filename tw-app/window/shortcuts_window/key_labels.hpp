// Accelerators written for people: "Ctrl+Shift+N", "Alt+Left arrow", "Num +". Built from the
// program's own key names and GTK's labels, never from the accelerator syntax.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/shortcuts/shortcut_keys.hpp"  // shortcut_search_words

namespace tw {

// Labels of the texts' alternatives: Shift+ISO_Left_Tab twins dropped, keypad twins shown only
// when nothing else is there, texts that do not parse skipped, repeated labels once.
std::vector<std::string> accelerator_display_label(std::span<const std::string> texts);
// The labels of one text, concatenated.
std::string accelerator_text_label(std::string_view text);
std::string key_label(guint key, GdkModifierType mods);
// The label beside a menu item: the built-in one without custom keys, else the first label of
// the custom keys (none when they are empty).
std::optional<std::string> menu_accel_label(std::string_view name, std::optional<std::string_view> builtin);

}  // namespace tw
