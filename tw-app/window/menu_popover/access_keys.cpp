/*
 * Picks the character that selects each row of a menu and gives its byte offset in the label.
 * menu_access_keys settles the fixed keys first: an explicit position, then the label table, then
 * the Undo/Redo prefixes. assign_access_keys starts from that result and gives the remaining rows
 * characters no other row has taken yet. Positions come in as character indexes and go out as byte
 * offsets, with for_each_char doing the conversion.
 */
#include "tw-app/window/menu_popover/access_keys.hpp"

#include <algorithm>
#include <array>

namespace tw {
namespace {

struct KnownLabel {
  std::string_view label;
  // Counts characters, not bytes, as char_key_at expects.
  std::size_t position;
};

// Matched by exact text, so a label with an ellipsis and the same label without it need their own
// entries. Position 14 of "Empty Recycle Bin" is the B, which gives the key b.
constexpr std::array<KnownLabel, 40> kKnownLabels = {{
    {"Open", 0},
    {"Edit", 0},
    {"Print", 0},
    {"Open with\u2026", 8},
    {"Open with", 8},
    {"Open folder with\u2026", 15},
    {"Give access to", 0},
    {"Copy as path", 5},
    {"Share", 1},
    {"Restore previous versions", 17},
    {"Send to", 2},
    {"Cut", 2},
    {"Copy", 0},
    {"Paste", 0},
    {"Create shortcut", 7},
    {"Delete", 0},
    {"Rename", 4},
    {"Properties", 1},
    {"Open in new window", 12},
    {"Open in new tab", 12},
    {"Pin to Quick access", 7},
    {"Unpin from Quick access", 11},
    {"Open in Terminal", 8},
    {"View", 0},
    {"Sort by", 1},
    {"Group by", 4},
    {"New", 2},
    {"Refresh", 1},
    {"Extract all\u2026", 4},
    {"Restore", 1},
    {"Empty Recycle Bin", 14},
    {"Delete permanently", 7},
    {"Eject", 1},
    {"Format\u2026", 1},
    {"Disconnect", 3},
    {"Open file location", 10},
    {"Open as administrator\u2026", 8},
    {"Mount disk image", 0},
    {"Add a network location", 6},
    {"Previous versions", 9},
}};

gunichar first_lower(gunichar c) { return g_unichar_tolower(c); }

// Characters of a label with their byte offsets; stops at invalid UTF-8.
template <typename F>
void for_each_char(std::string_view label, F&& f) {
  const char* p = label.data();
  const char* end = p + label.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    // Invalid or cut-off UTF-8 ends the walk; characters before it have already been reported.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return;
    if (!f(c, static_cast<std::size_t>(p - label.data()))) return;
    p = g_utf8_next_char(p);
  }
}

}  // namespace

bool access_key_char(gunichar c) {
  if (c < 0x80) return g_ascii_isalnum(static_cast<char>(c));
  if (c >= 0xAA && g_unichar_isalpha(c)) return true;
  if (c >= 0xB2) {
    const GUnicodeType t = g_unichar_type(c);
    return t == G_UNICODE_DECIMAL_NUMBER || t == G_UNICODE_LETTER_NUMBER ||
           t == G_UNICODE_OTHER_NUMBER;
  }
  return false;
}

std::optional<AccessKey> char_key_at(std::string_view label, std::size_t index) {
  std::optional<AccessKey> result;
  std::size_t i = 0;
  for_each_char(label, [&](gunichar c, std::size_t offset) {
    // An index past the end never gets beyond this line, so the result stays empty. For "Über uns"
    // and index 5 the key is u at byte offset 6, because Ü takes two bytes.
    if (i++ < index) return true;
    if (access_key_char(c)) result = AccessKey{offset, first_lower(c)};
    return false;
  });
  return result;
}

std::vector<std::optional<AccessKey>> menu_access_keys(std::span<const AccessKeyLabel> labels) {
  std::vector<std::optional<AccessKey>> out;
  out.reserve(labels.size());
  for (const AccessKeyLabel& l : labels) {
    std::optional<AccessKey> key;
    if (l.position) key = char_key_at(l.label, *l.position);
    // An explicit position that is out of range or falls on a space or punctuation mark still gets
    // a chance in the table.
    if (!key) {
      auto known = std::ranges::find(kKnownLabels, l.label, &KnownLabel::label);
      if (known != kKnownLabels.end()) key = char_key_at(l.label, known->position);
    }
    if (!key && l.label.size() >= 5 && (l.label.starts_with("Undo ") || l.label.starts_with("Redo ")))
      key = AccessKey{0, static_cast<gunichar>(g_ascii_tolower(l.label[0]))};
    out.push_back(key);
  }
  return out;
}

std::vector<std::optional<AccessKey>> assign_access_keys(std::span<const AccessKeyLabel> labels) {
  auto keys = menu_access_keys(labels);
  std::vector<gunichar> used;
  // All preset keys are reserved before any free row is served, so an early row cannot take the
  // preset of a later one.
  for (const auto& k : keys)
    if (k) used.push_back(k->key);
  auto is_used = [&](gunichar c) { return std::ranges::find(used, c) != used.end(); };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (keys[i]) continue;
    std::optional<AccessKey> word_start, anywhere;
    gunichar previous = ' ';
    bool at_start = true;
    // With "Cut" preset to t, "Tools" finds t taken and gets o, then "Toggle" finds t and o taken
    // and gets g. A row whose characters are all taken keeps no key.
    for_each_char(labels[i].label, [&](gunichar c, std::size_t offset) {
      const bool starts_word = at_start || g_unichar_isspace(previous);
      at_start = false;
      previous = c;
      if (!access_key_char(c) || is_used(first_lower(c))) return true;
      const AccessKey key{offset, first_lower(c)};
      if (!anywhere) anywhere = key;
      if (starts_word) {
        word_start = key;
        return false;
      }
      return true;
    });
    keys[i] = word_start ? word_start : anywhere;
    if (keys[i]) used.push_back(keys[i]->key);
  }
  return keys;
}

}  // namespace tw
