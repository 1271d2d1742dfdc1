/*
 * Decides which keys a command may be given and which commands a typed search finds.
 * normalize_shortcut_key turns a key press into the form to record; check_new_shortcut tests the
 * key by itself, then against the keys of the other commands, and yields either the accelerator
 * text to store or a problem that shortcut_problem_message puts into words. The tests share one
 * command list, built on first use from the registry's tables. The registry in turn calls
 * shortcut_key_problem while it validates saved keys, so that function must not look up custom
 * keys, or the two could call each other without end.
 */
#include "tw-app/shortcuts/shortcut_keys.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

// Modifiers that count as part of a shortcut. Caps Lock and pointer button bits are left out, so a
// key recorded with Caps Lock on equals the same key recorded without it.
constexpr auto kRecordMask = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                                             GDK_HYPER_MASK | GDK_META_MASK);

bool is_one_of(guint key, std::initializer_list<guint> keys) { return std::ranges::find(keys, key) != keys.end(); }

// Lower-cases the key first, so Ctrl with "A" and Ctrl with "a" give one text. GTK allocates the
// string, which is why it is copied and then released with g_free.
std::string accelerator_name(guint key, GdkModifierType mods) {
  char* text = gtk_accelerator_name(gdk_keyval_to_lower(key), mods);
  std::string name = text != nullptr ? text : "";
  g_free(text);
  return name;
}

// The pointer stays valid for the life of the program, because the list is a constant static. Null
// means the command has no row of its own: it has no title, or it was folded into another fixed
// row.
const ShortcutPageEntry* entry_of(std::string_view action) {
  for (const ShortcutPageEntry& entry : shortcut_page_entries())
    if (entry.action == action) return &entry;
  return nullptr;
}

// GLib expects valid UTF-8 here, so text from outside goes through valid_utf8 first. The length is
// passed because a string_view need not end in a null byte.
std::string lowered(std::string_view text) {
  char* low = g_utf8_strdown(text.data(), gssize(text.size()));
  std::string out = low;
  g_free(low);
  return out;
}

// Steps by whole characters, which also relies on valid UTF-8: a broken lead byte could carry the
// pointer past the end.
bool has_letter_or_digit(std::string_view text) {
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
    if (g_unichar_isalnum(g_utf8_get_char(p))) return true;
  return false;
}

// Replaces invalid bytes with U+FFFD instead of failing, so a damaged label can still be searched
// by its readable parts.
std::string valid_utf8(std::string_view text) {
  char* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

}  // namespace

std::string shortcut_problem_message(const ShortcutProblem& problem) {
  switch (problem.kind) {
    case ShortcutProblem::Kind::NeedsModifier:
      return translate("Hold Ctrl, Alt or Super with this key. Only F1 to F12, Delete, Insert and Backspace work alone.");
    case ShortcutProblem::Kind::AssignedTo:
      return translate_format("Already assigned to {command}. Clear that shortcut first.", {{"command", problem.command}});
    case ShortcutProblem::Kind::TextEditingKey:
      return translate("Text fields use this key to edit text. Choose another key.");
  }
  // Reached only by a value outside the enumeration; the switch has no default label, so a
  // compiler can warn when a new kind lacks a sentence.
  return {};
}

const std::vector<ShortcutPageEntry>& shortcut_page_entries() {
  // The tables are constant; list them once (the registry checks every saved key by them).
  static const std::vector<ShortcutPageEntry> entries = [] {
    std::vector<ShortcutPageEntry> out;
    // Adds the alternatives of a "|" separated text, skipping empty pieces and keys the row
    // already has. Duplicates are judged by same_accelerator, so two spellings of one key are kept
    // once, in the first spelling.
    auto add_keys = [](ShortcutPageEntry& entry, std::string_view joined) {
      for (std::string& accel : split_accels(joined))
        if (!accel.empty() && std::ranges::none_of(entry.defaults, [&](const std::string& kept) {
              return same_accelerator(kept, accel);
            }))
          entry.defaults.push_back(std::move(accel));
    };
    for (const ShortcutEntry& listed : ShortcutRegistry::listed_entries()) {
      // A command listed by several tables (Back by the window, history and pane keys) is one
      // command with the keys of all of them.
      if (auto found = std::ranges::find(out, listed.name, &ShortcutPageEntry::action); found != out.end()) {
        add_keys(*found, listed.accels);
        continue;
      }
      // A command without a title gets no row, so its keys are neither exempted by
      // shortcut_key_problem nor seen by shortcut_conflict.
      std::optional<CommandTitle> title = keyboard_options_rows(listed.name);
      if (!title) continue;
      // The number pad keys of the navigation pane and the context menu's keys are where the
      // keyboard has them; the Menu key and Shift+F10 are one command.
      const bool fixed =
          listed.source == ShortcutSource::FolderTree || listed.source == ShortcutSource::ContextMenu;
      if (fixed)
        if (auto same = std::ranges::find_if(out, [&](const ShortcutPageEntry& row) {
              return row.fixed && row.category == title->category && row.title == title->title;
            });
            same != out.end()) {
          // The row keeps the action name of the first listing; the second name adds its keys but
          // cannot be found by entry_of.
          add_keys(*same, listed.accels);
          continue;
        }
      out.push_back({listed.name, std::move(title->title), {}, fixed, title->category});
      // Keys go in through add_keys and not in the initializer above, so repeats within a single
      // listing are dropped too.
      add_keys(out.back(), listed.accels);
    }
    // The sort must be stable: within a category the rows keep the order in which the registry
    // lists its tables.
    std::ranges::stable_sort(out, {}, &ShortcutPageEntry::category);
    return out;
  }();
  return entries;
}

// The order of the tests decides both the answer and the reason given. A command's own defaults
// come first and pass even where a later rule would refuse them, so a default such as a bare
// Delete can be saved again for its own command but not for another.
std::optional<ShortcutProblem> shortcut_key_problem(std::string_view action, guint key, GdkModifierType mods) {
  mods = GdkModifierType(mods & kRecordMask);
  const std::string accel = accelerator_name(key, mods);
  if (const ShortcutPageEntry* entry = entry_of(action))
    for (const std::string& own : entry->defaults)
      if (same_accelerator(own, accel)) return std::nullopt;

  constexpr auto kStrong = GdkModifierType(GDK_ALT_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);
  const bool control = (mods & GDK_CONTROL_MASK) != 0;
  const bool shift = (mods & GDK_SHIFT_MASK) != 0;
  const bool strong = (mods & kStrong) != 0;
  // Shift alone does not count as a modifier here: Shift+A still types a letter and is refused.
  // Insert, Delete and Backspace pass this test so that the text editing rule further down can
  // refuse them with its own reason.
  if (!control && !strong) {
    const bool function_key = key >= GDK_KEY_F1 && key <= GDK_KEY_F12;
    if (!function_key &&
        !is_one_of(key, {GDK_KEY_Insert, GDK_KEY_KP_Insert, GDK_KEY_KP_Delete, GDK_KEY_Delete, GDK_KEY_BackSpace}))
      return ShortcutProblem{ShortcutProblem::Kind::NeedsModifier, {}};
  }

  struct Reserved {
    const char* accel;
    const char* title;
  };
  // Keys that belong to no listed command, so shortcut_conflict could not find them. The match is
  // on exact modifiers: Ctrl+Left stops here as assigned, while Ctrl+Shift+Left goes on and is
  // refused as a text editing key.
  static constexpr Reserved kReserved[] = {
      {"<Control>space", mark_translatable("Select or clear the item the keyboard is on")},
      {"<Control>Left", mark_translatable("Move to an item without selecting it")},
      {"<Control>Right", mark_translatable("Move to an item without selecting it")},
      {"<Control>Up", mark_translatable("Move to an item without selecting it")},
      {"<Control>Down", mark_translatable("Move to an item without selecting it")},
      {"<Alt>space", mark_translatable("Window menu")},
  };
  for (const Reserved& reserved : kReserved)
    if (same_accelerator(reserved.accel, accel))
      return ShortcutProblem{ShortcutProblem::Kind::AssignedTo, translate(reserved.title)};

  // Must stay below the reserved keys, since Alt+Space is strong as well. From here on only keys
  // without Alt, Super, Hyper or Meta remain: Alt+Delete is accepted here, Ctrl+Delete is refused
  // below.
  if (strong) return std::nullopt;

  const guint lower = gdk_keyval_to_lower(key);
  const ShortcutProblem text_field{ShortcutProblem::Kind::TextEditingKey, {}};
  // Shift lifts this rule, so Ctrl+Shift+C is free to assign. Z has its own test without the Shift
  // condition, which refuses Ctrl+Shift+Z along with Ctrl+Z.
  if (control && !shift && is_one_of(lower, {GDK_KEY_a, GDK_KEY_c, GDK_KEY_v, GDK_KEY_x, GDK_KEY_y}))
    return text_field;
  if (control && lower == GDK_KEY_z) return text_field;
  if (is_one_of(key, {GDK_KEY_BackSpace, GDK_KEY_Insert, GDK_KEY_KP_Insert, GDK_KEY_KP_Delete, GDK_KEY_Delete}))
    return text_field;
  if ((shift || control) &&
      is_one_of(key, {GDK_KEY_Home, GDK_KEY_End, GDK_KEY_Left, GDK_KEY_Right, GDK_KEY_Up, GDK_KEY_Down,
                      GDK_KEY_KP_Home, GDK_KEY_KP_End, GDK_KEY_KP_Left, GDK_KEY_KP_Right, GDK_KEY_KP_Up,
                      GDK_KEY_KP_Down}))
    return text_field;
  return std::nullopt;
}

// Compares with the keys in force under the given map, which need not be the active one, so a
// change can be tested before it is applied. The first match in page order is the one reported.
std::optional<ShortcutProblem> shortcut_conflict(std::string_view action, const std::vector<std::string>& accels,
                                                 const ShortcutMap& map) {
  for (const ShortcutPageEntry& other : shortcut_page_entries()) {
    if (other.action == action) continue;
    // Saved keys of a fixed command are never in force, and a command whose saved keys the
    // registry drops runs on its own keys.
    std::optional<AccelList> custom = other.fixed ? std::nullopt : ShortcutRegistry::lookup(map, other.action);
    // An empty custom list means the command has no keys, so its defaults are free for others.
    // With no custom list the defaults count as taken.
    const std::vector<std::string>& keys = custom ? *custom : other.defaults;
    for (const std::string& key : keys)
      for (const std::string& accel : accels)
        if (same_accelerator(key, accel)) return ShortcutProblem{ShortcutProblem::Kind::AssignedTo, other.title};
  }
  return std::nullopt;
}

// The key rules run before the conflict search, so a key that is both unsuitable and taken is
// reported as unsuitable. Nothing is stored here; the caller puts the returned text into its map.
std::expected<std::string, ShortcutProblem> check_new_shortcut(std::string_view action, guint key,
                                                               GdkModifierType mods, const ShortcutMap& map) {
  mods = GdkModifierType(mods & kRecordMask);
  if (auto problem = shortcut_key_problem(action, key, mods)) return std::unexpected(*problem);
  std::string accel = accelerator_name(key, mods);
  if (auto problem = shortcut_conflict(action, {accel}, map)) return std::unexpected(*problem);
  return accel;
}

// Example: a command with default Ctrl+K was moved to Ctrl+J, and another command then took
// Ctrl+K. Resetting the first one would make both answer Ctrl+K, so the second one's title is
// returned. The caller's map is left unchanged.
std::optional<ShortcutProblem> reset_would_conflict(const ShortcutPageEntry& entry, const ShortcutMap& map) {
  ShortcutMap without = map;
  without.erase(entry.action);
  return shortcut_conflict(entry.action, entry.defaults, without);
}

std::pair<guint, GdkModifierType> normalize_shortcut_key(guint key, GdkModifierType mods, GdkModifierType consumed) {
  mods = GdkModifierType(mods & kRecordMask);
  consumed = GdkModifierType(consumed & kRecordMask);
  // Shift+Tab arrives as ISO_Left_Tab. Shift is kept even if the layout reports it as consumed;
  // without it the result would be a plain Tab.
  if (key == GDK_KEY_ISO_Left_Tab) return {GDK_KEY_Tab, mods};
  const bool digit = key >= GDK_KEY_0 && key <= GDK_KEY_9;
  // Equal lower and upper forms mean the key has no case. On a US layout Ctrl+Shift+"=" arrives as
  // plus with Shift consumed and becomes Ctrl+plus. Digits are excepted and keep Shift, even on
  // layouts where Shift is needed to type them.
  if (gdk_keyval_to_lower(key) == gdk_keyval_to_upper(key) && !digit) return {key, GdkModifierType(mods & ~consumed)};
  return {gdk_keyval_to_lower(key), mods};
}

// Works in two passes: the first rewrites the label with blanks between words and signs spelled
// out, the second splits it at the blanks. Row texts and queries both go through here, so they end
// up in the same word forms.
std::vector<std::string> shortcut_search_words(std::string_view label) {
  const std::string lowered_label = lowered(valid_utf8(label));
  std::vector<gunichar> chars;
  for (const char* p = lowered_label.c_str(); *p != '\0'; p = g_utf8_next_char(p)) chars.push_back(g_utf8_get_char(p));

  std::string spaced;
  std::optional<gunichar> last_solid;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const gunichar c = chars[i];
    if (c == '+' || c == '-') {
      // A sign separates when it follows something other than a sign and a non-blank comes next;
      // otherwise it is the key itself. In "Ctrl++" the first plus follows "l" and precedes "+",
      // so it becomes a blank; the second follows a sign and becomes "plus".
      const bool separator = last_solid && *last_solid != '+' && *last_solid != '-' &&
                             i + 1 < chars.size() && !is_white_space(chars[i + 1]);
      spaced += separator ? " " : (c == '+' ? " plus " : " minus ");
    } else if (c == '*') {
      spaced += " asterisk ";
    } else if (c == '(' || c == ')') {
      spaced += ' ';
    } else if (is_white_space(c)) {
      spaced += ' ';
    } else {
      // g_unichar_to_utf8 needs room for six bytes and writes no terminating null, so the returned
      // length is used.
      char buffer[6];
      spaced.append(buffer, std::size_t(g_unichar_to_utf8(c, buffer)));
    }
    // Blanks are passed over, so the test above looks back to the last visible character.
    if (!is_white_space(c)) last_solid = c;
  }

  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < spaced.size()) {
    std::size_t end = spaced.find(' ', start);
    if (end == std::string::npos) end = spaced.size();
    // Runs of blanks produce empty pieces, which are skipped. Canonical forms let "escape" find a
    // label that says "Esc".
    if (end > start) words.push_back(canonical_key_word(spaced.substr(start, end - start)));
    start = end + 1;
  }
  return words;
}

// Tries the whole text as a substring first, then falls back to single words, which allows another
// order and spelled-out signs. A blank search matches every row.
bool shortcut_row_matches(std::string_view text, std::string_view title, std::string_view category_title,
                          const std::vector<std::string>& key_labels) {
  const std::string needle = lowered(valid_utf8(text));
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = needle.find_first_not_of(kBlank);
  if (first == std::string::npos) return true;
  const std::string trimmed = needle.substr(first, needle.find_last_not_of(kBlank) - first + 1);
  std::string haystack = lowered(valid_utf8(std::string(title) + " " + std::string(category_title) + " "));
  for (std::size_t i = 0; i < key_labels.size(); ++i)
    haystack += (i > 0 ? ", " : "") + lowered(valid_utf8(key_labels[i]));
  // Text made of signs alone skips the substring test, as "+" would match any label with a
  // modifier in it. It goes on as the word "plus" and finds only rows with that key or a title
  // word beginning so.
  if (has_letter_or_digit(trimmed) && haystack.find(trimmed) != std::string::npos) return true;
  const std::vector<std::string> wanted = shortcut_search_words(trimmed);
  // A text such as "()" leaves no words, and all_of over an empty list would be true for every
  // row.
  if (wanted.empty()) return false;
  const std::vector<std::string> words = shortcut_search_words(std::string(title) + " " + std::string(category_title));
  // One character is too little to count as the start of a title word; in "ctrl c" the "c" has to
  // be a key in the label and does not match "Copy".
  auto begins_a_word = [&](const std::string& w) {
    return g_utf8_strlen(w.c_str(), gssize(w.size())) >= 2 &&
           std::ranges::any_of(words, [&](const std::string& have) { return have.starts_with(w); });
  };
  if (key_labels.empty()) return std::ranges::all_of(wanted, begins_a_word);
  for (const std::string& label : key_labels) {
    const std::vector<std::string> keys = shortcut_search_words(label);
    // Every word must fit the title or this one label. With the labels "Ctrl+R" and "F5", "ctrl
    // f5" finds nothing unless the title supplies the missing word.
    if (std::ranges::all_of(wanted, [&](const std::string& w) {
          return std::ranges::find(keys, w) != keys.end() || begins_a_word(w);
        }))
      return true;
  }
  return false;
}

}  // namespace tw
