// Which accelerators a command answers to now: the built-in defaults, laid under the user's
// custom shortcuts, filtered by the extra-keys, command-palette and text-size switches.
//
// Threading: main thread only. The state is per thread; readers take a shared handle to the
// custom map, which is replaced whole and never edited, so a caller may re-enter the registry.
// Expansion and labels use GDK, so the toolkit must be initialised first.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/text_size/text_size.hpp"
#include "tw-app/shortcuts/default_tables.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {

using AccelList = std::vector<std::string>;


class ShortcutRegistry {
 public:
  // Stores the map in force (none: the defaults apply). False when nothing changed (both
  // absent, or equal maps); true after keeping a fresh shared copy.
  static bool set_custom_shortcuts(const std::optional<ShortcutMap>& map);
  static std::shared_ptr<const ShortcutMap> custom_shortcuts();

  // The registry's copies of `extra_keyboard_shortcuts`, `command_palette` and
  // `ctrl_plus_minus_text_size`; all start true.
  static void set_extra_keyboard_shortcuts(bool on);
  static bool extra_keyboard_shortcuts();
  static void set_command_palette(bool on);
  static bool command_palette();
  // True when the value changed.
  static bool set_zoom_keys(bool on);
  static bool zoom_keys();

  // The command's effective custom list, or none when its defaults apply. An empty list means
  // the command has no keys at all.
  static std::optional<AccelList> lookup(std::string_view name);
  // The same against a given map, as a check of keys not yet in force needs.
  static std::optional<AccelList> lookup(const ShortcutMap& map, std::string_view name);
  // lookup() against the active map (none while no map is active).
  static std::optional<AccelList> custom_accels(std::string_view name);
  // Whether the window action still has the key the items views answer for it (BackSpace for
  // "back", Escape for "select-none"): with its defaults, or among the user's own keys.
  static bool pane_key_bound(std::string_view action);
  // The expanded custom list if any, else the defaults unchanged.
  static AccelList resolve_entry(std::string_view name, std::span<const std::string> defaults);
  // A dialog's text-size keys for the command `name` (win.text-larger ...).
  static AccelList accels_for_command(TextSizeCommand command, std::string_view name);
  // Every default shortcut of every table, 83 entries, built afresh.
  static std::vector<ShortcutEntry> listed_entries();

  // Sets the application's accelerators for every row of default_accel_table().
  static void reload(GtkApplication* application);
  // Rebuilds every refreshable installation whose controller still exists.
  static void clear_installed();
  // What rebuilds the window's installations; the window sets it when it installs the first.
  static void set_installations_refresh(void (*refresh)());
};

// The texts with their Shift variants: Tab beside ISO_Left_Tab, and whatever Shift with a digit
// types on the current layout.
AccelList expand_accelerators(std::span<const std::string> texts);
// Key names that Shift with the digit's key produces; without a display the US layout's.
AccelList shifted_digit_key_names(GdkDisplay* display, int digit);
// Accelerators for an application-level action.
AccelList app_action_accels(std::string_view name, std::string_view defaults);
// Whether the accelerator still triggers the command.
bool accel_still_bound(std::string_view name, std::string_view accel);
// Whether list views may keep their own select-all and unselect-all keys.
bool text_selection_keys_free();
// The alternatives of a default text that survive the extras and (for text-size commands)
// zoom filters; empty pieces stay.
AccelList default_accel_pieces(std::string_view defaults, bool text_size);
// The extras filter alone, over single texts and over a joined text (none when nothing is left).
AccelList extras_filtered(std::span<const std::string> texts);
std::optional<std::string> extras_filtered_joined(std::string_view defaults);
// "plus", "minus", "equal" or "underscore", optionally after "<Primary>".
bool is_zoom_key(std::string_view accel);
// The form of a search word used in shortcut labels ("escape" -> "esc").
std::string canonical_key_word(std::string_view word);
// Same key (lower-cased) and modifiers when both parse, else the same bytes.
bool same_accelerator(std::string_view a, std::string_view b);
// The text split at every "|", empty pieces kept.
AccelList split_accels(std::string_view joined);
std::string join_accels(std::span<const std::string> texts);

}  // namespace tw
