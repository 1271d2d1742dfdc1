// Which keys the user may give a command: the listed commands with their own keys, the rules a
// new key must pass and the conflicts with other commands, with the sentence for each refusal.
// The registry drops saved keys these rules refuse; the keyboard settings page records by them.
#pragma once

#include <gdk/gdk.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/shortcuts/command_titles.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {

// The store keeps this many commands' custom keys at most.
inline constexpr std::size_t kMaxCustomShortcuts = 200;

struct ShortcutProblem {
  enum class Kind { NeedsModifier, AssignedTo, TextEditingKey };
  Kind kind = Kind::NeedsModifier;
  std::string command;  // AssignedTo: the translated title of the command or reserved key
  friend bool operator==(const ShortcutProblem&, const ShortcutProblem&) = default;
};

[[nodiscard]] std::string shortcut_problem_message(const ShortcutProblem& problem);

// One command of the keyboard settings page.
struct ShortcutPageEntry {
  std::string action;
  std::string title;
  std::vector<std::string> defaults;
  // Keys that stand where the keyboard has them (the Menu key, Shift+F10, the navigation pane's
  // number pad keys) and cannot be changed.
  bool fixed = false;
  ShortcutCategory category = ShortcutCategory::Navigation;
};

// The registry's listed commands that have a title, each with its own keys once, in category
// order; the fixed entries of one command are one row.
[[nodiscard]] const std::vector<ShortcutPageEntry>& shortcut_page_entries();

// Whether the key may be a custom key of the command: its own keys always may.
[[nodiscard]] std::optional<ShortcutProblem> shortcut_key_problem(std::string_view action, guint key,
                                                                  GdkModifierType mods);
// Another command whose keys in force hold one of the accelerators.
[[nodiscard]] std::optional<ShortcutProblem> shortcut_conflict(std::string_view action,
                                                               const std::vector<std::string>& accels,
                                                               const ShortcutMap& map);
// The accelerator name to store, or why the key is refused.
[[nodiscard]] std::expected<std::string, ShortcutProblem> check_new_shortcut(std::string_view action, guint key,
                                                                             GdkModifierType mods,
                                                                             const ShortcutMap& map);
// Whether giving the command its own keys back would take a key another command has now.
[[nodiscard]] std::optional<ShortcutProblem> reset_would_conflict(const ShortcutPageEntry& entry,
                                                                  const ShortcutMap& map);
// The key and modifiers to record: letters lower-cased with every modifier kept, keys without a
// case lose the modifiers the key itself consumed, ISO left tab is Tab.
[[nodiscard]] std::pair<guint, GdkModifierType> normalize_shortcut_key(guint key, GdkModifierType mods,
                                                                        GdkModifierType consumed);
// The words a text is found by in a shortcut search, lower-cased: key names apart ("Ctrl++" ->
// ctrl, plus), "+", "-" and "*" as words where they stand for keys.
[[nodiscard]] std::vector<std::string> shortcut_search_words(std::string_view label);
// The search of the keyboard page and window: the text within the row's words, or each word
// of it at a word start.
[[nodiscard]] bool shortcut_row_matches(std::string_view text, std::string_view title,
                                        std::string_view category_title, const std::vector<std::string>& key_labels);

}  // namespace tw
