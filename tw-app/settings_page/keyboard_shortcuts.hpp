// The Keyboard shortcuts sub-page: every listed command with its keys in force, a recording
// dialog for new keys, Reset per command and for all, and a filter.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/shortcuts/shortcut_keys.hpp"

namespace tw {

[[nodiscard]] TwSettingsSection* build_keyboard_shortcuts_page(TwSettingsPage* page);

// What a key pressed in the recording dialog does to the command's keys: nothing yet (a
// modifier alone), a refusal to show, or the new map to save.
struct RecordedKey {
  enum class Kind { Wait, Refused, Save };
  Kind kind = Kind::Wait;
  std::string refusal;
  ShortcutMap map;
};
[[nodiscard]] RecordedKey record_key(const ShortcutPageEntry& entry, guint key, GdkModifierType mods,
                                     GdkModifierType consumed, const ShortcutMap& in_force);

// Saves a change of the command's keys: the edit runs on the map the store reads, so two quick
// changes never undo one another; a map that would pass 200 commands is refused with its own
// sentence.
void change_custom_shortcuts(TwSettingsPage* page, std::function<void(ShortcutMap&)> edit);

}  // namespace tw
