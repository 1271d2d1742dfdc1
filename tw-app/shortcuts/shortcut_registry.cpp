/*
 * Works out which accelerators a command answers to, from the default tables, the user's map and
 * three switches. Setters only change the per-thread state; reload then hands the application's
 * keys to GTK, and clear_installed has the other holders rebuild theirs, so new settings take
 * effect after those calls. Queries for a command's keys go through lookup_in, which validates
 * saved keys with shortcut_key_problem. Its result has three meanings that callers must keep
 * apart: no value means the defaults apply, an empty list means no keys, and a filled list
 * replaces the defaults.
 */
#include "tw-app/shortcuts/shortcut_registry.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/shortcuts/shortcut_keys.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

// The switches act on default keys; the palette switch also overrides custom ones. All start true,
// so before any setting is loaded the full default set applies.
struct RegistryState {
  std::shared_ptr<const ShortcutMap> active_map;  // null: the defaults apply
  bool keep_extra_keys = true;
  bool palette_keys = true;
  bool zoom_keys = true;
};

// Each thread gets its own state with the initial values, so a map set on one thread is not seen
// on another.
RegistryState& registry() {
  thread_local RegistryState state;
  return state;
}

// These keep their defaults whatever the map holds.
constexpr std::array<std::string_view, 5> kFixedCommands = {
    "menu-key", "tree-open", "tree-close", "tree-open-all", "win.context-menu"};

struct Parsed {
  guint key = 0;
  GdkModifierType mods{};
};

// The view is copied because GTK needs a null-terminated string. No value means GTK could not read
// the text as an accelerator.
std::optional<Parsed> parse(std::string_view text) {
  std::string owned(text);
  Parsed out;
  if (!gtk_accelerator_parse(owned.c_str(), &out.key, &out.mods)) return std::nullopt;
  return out;
}

std::string accel_name(guint key, GdkModifierType mods) {
  char* name = gtk_accelerator_name(key, mods);
  std::string out = name != nullptr ? name : "";
  g_free(name);
  return out;
}

bool is_plain_backspace(std::string_view text) {
  auto parsed = parse(text);
  return parsed && parsed->key == GDK_KEY_BackSpace && parsed->mods == 0;
}

// Saved keys are checked at every lookup, so a map with unusable entries does no harm: those are
// skipped and the others stay in force. The map itself is not altered.
std::optional<AccelList> lookup_in(const ShortcutMap* map, std::string_view name) {
  if (std::ranges::find(kFixedCommands, name) != kFixedCommands.end()) return std::nullopt;
  if (map == nullptr) return std::nullopt;
  auto found = map->find(std::string(name));
  if (found == map->end()) return std::nullopt;
  const TextList& saved = found->second;
  // A list saved empty is the user's choice of no keys, and must not be mixed up with the end of
  // this function, where a list whose entries were all dropped brings the defaults back.
  if (saved.empty()) return AccelList{};
  AccelList kept;
  for (const std::string& text : saved) {
    auto parsed = parse(text);
    if (!parsed) continue;
    if (shortcut_key_problem(name, parsed->key, parsed->mods)) continue;
    // The key rules accept a command's own defaults, so a bare Backspace could pass them for a
    // command that lists it. This line keeps it for "win.back" alone.
    if (name != "win.back" && is_plain_backspace(text)) continue;
    kept.push_back(text);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Indexed by the digit: entry 0 is "parenright" and entry 1 is "exclam".
const char* const kFallbackShiftedDigits[] = {"parenright", "exclam",     "at",
                                              "numbersign", "dollar",     "percent",
                                              "asciicircum", "ampersand", "asterisk",
                                              "parenleft"};

}  // namespace

// Maps are compared by content, so setting an equal copy reports no change and spares the caller a
// rebuild. An empty map differs from none: going from one to the other returns true although the
// same defaults apply. Handles given out earlier keep the old map alive and unchanged.
bool ShortcutRegistry::set_custom_shortcuts(const std::optional<ShortcutMap>& map) {
  auto& state = registry();
  if (!map && !state.active_map) return false;
  if (map && state.active_map && *map == *state.active_map) return false;
  state.active_map = map ? std::make_shared<const ShortcutMap>(*map) : nullptr;
  return true;
}

std::shared_ptr<const ShortcutMap> ShortcutRegistry::custom_shortcuts() {
  return registry().active_map;
}

void ShortcutRegistry::set_extra_keyboard_shortcuts(bool on) { registry().keep_extra_keys = on; }
bool ShortcutRegistry::extra_keyboard_shortcuts() { return registry().keep_extra_keys; }
void ShortcutRegistry::set_command_palette(bool on) { registry().palette_keys = on; }
bool ShortcutRegistry::command_palette() { return registry().palette_keys; }
bool ShortcutRegistry::set_zoom_keys(bool on) {
  // exchange stores the new value and yields the old one, so the comparison is true only on a real
  // change.
  return std::exchange(registry().zoom_keys, on) != on;
}
bool ShortcutRegistry::zoom_keys() { return registry().zoom_keys; }

std::optional<AccelList> ShortcutRegistry::lookup(std::string_view name) {
  // Hold the map by its own handle: validation may ask the registry again.
  std::shared_ptr<const ShortcutMap> map = registry().active_map;
  return lookup_in(map.get(), name);
}

std::optional<AccelList> ShortcutRegistry::lookup(const ShortcutMap& map, std::string_view name) {
  return lookup_in(&map, name);
}

std::optional<AccelList> ShortcutRegistry::custom_accels(std::string_view name) {
  std::shared_ptr<const ShortcutMap> map = registry().active_map;
  if (!map) return std::nullopt;
  return lookup_in(map.get(), name);
}

// Takes the action without its "win." prefix, while custom keys are saved with it. An action that
// is not in the pane table returns false, and so does one whose custom list is empty.
bool ShortcutRegistry::pane_key_bound(std::string_view action) {
  for (const ActionShortcutRow& row : pane_shortcut_keys()) {
    if (row.action != action) continue;
    const std::optional<AccelList> custom = lookup("win." + std::string(action));
    if (!custom) return true;
    const auto wanted = parse(row.accels);
    // For example, if "back" was moved to Alt+Left alone, Backspace is no longer among its keys
    // and this returns false.
    return wanted && std::ranges::any_of(*custom, [&](const std::string& text) {
             const auto held = parse(text);
             return held && held->key == wanted->key && held->mods == wanted->mods;
           });
  }
  return false;
}

// The defaults come back as given: neither the extra-keys nor the zoom switch is applied here, so
// a caller that needs them must filter first.
AccelList ShortcutRegistry::resolve_entry(std::string_view name,
                                          std::span<const std::string> defaults) {
  if (auto custom = lookup(name)) return expand_accelerators(*custom);
  return AccelList(defaults.begin(), defaults.end());
}

// Custom keys win and are not touched by the zoom switch. With the switch off, Larger has no
// default left, Smaller keeps KP_Subtract and Reset keeps all three.
AccelList ShortcutRegistry::accels_for_command(TextSizeCommand command, std::string_view name) {
  if (auto custom = lookup(name)) return expand_accelerators(*custom);
  static constexpr std::string_view kLarger[] = {"plus", "equal"};
  static constexpr std::string_view kSmaller[] = {"minus", "underscore", "KP_Subtract"};
  // KP_Insert is what the number pad's 0 sends while Num Lock is off.
  static constexpr std::string_view kReset[] = {"0", "KP_0", "KP_Insert"};
  std::span<const std::string_view> keys =
      command == TextSizeCommand::Larger    ? std::span<const std::string_view>(kLarger)
      : command == TextSizeCommand::Smaller ? std::span<const std::string_view>(kSmaller)
                                            : std::span<const std::string_view>(kReset);
  AccelList out;
  for (std::string_view key : keys) {
    if (!zoom_keys() && is_zoom_key(key)) continue;
    out.push_back("<Primary>" + std::string(key));
  }
  return out;
}

// The order of the tables matters: when shortcut_page_entries merges listings of one command, the
// first one supplies the row's title and category. Rows that store a bare action get the "win."
// prefix, so that they match the names in the user's map and each other.
std::vector<ShortcutEntry> ShortcutRegistry::listed_entries() {
  std::vector<ShortcutEntry> out;
  out.reserve(83);
  for (const AccelEntry& row : default_accel_table())
    out.push_back({row.action, join_accels(row.accels), ShortcutSource::Application});
  for (const auto& row : window_shortcut_table())
    out.push_back({command_name(row.target), std::string(row.accels), ShortcutSource::Window});
  for (const auto& row : edit_shortcut_table())
    out.push_back({"win." + std::string(row.action), std::string(row.accels), ShortcutSource::Edit});
  for (const auto& row : selection_shortcut_pair())
    out.push_back({std::string(row.name), std::string(row.accels), ShortcutSource::Selection});
  for (const auto& row : history_shortcut_table())
    out.push_back(
        {"win." + std::string(row.action), std::string(row.accels), ShortcutSource::History});
  for (const auto& row : region_shortcut_pair())
    out.push_back({std::string(row.name), std::string(row.accels), ShortcutSource::Region});
  for (const auto& row : pane_shortcut_keys())
    out.push_back({"win." + std::string(row.action), std::string(row.accels), ShortcutSource::Pane});
  for (const auto& row : folder_tree_shortcut_keys())
    out.push_back({std::string(row.name), std::string(row.accels), ShortcutSource::FolderTree});
  for (const auto& row : context_menu_shortcut_keys())
    out.push_back({std::string(row.name), std::string(row.accels), ShortcutSource::ContextMenu});
  return out;
}

// May be called again after each change of map or switches. Rows whose keys are all filtered out
// are still passed on, with an empty list, so keys from an earlier call are not silently skipped
// over.
void ShortcutRegistry::reload(GtkApplication* application) {
  // The dialogs' text-size keys ask the registry through the dialog module's lookup.
  set_accels_lookup(+[](std::string_view command) {
    const std::string name = "win." + std::string(command);
    // Any command other than the two named here is treated as Reset.
    TextSizeCommand which = command == "text-larger"    ? TextSizeCommand::Larger
                            : command == "text-smaller" ? TextSizeCommand::Smaller
                                                        : TextSizeCommand::Reset;
    return ShortcutRegistry::accels_for_command(which, name);
  });
  for (const AccelEntry& row : default_accel_table())
    set_action_accels(application, row.action, app_action_accels(row.action, join_accels(row.accels)));
}

namespace {
// Null until the window registers its function. Unlike the registry state, this pointer is shared
// by all threads.
void (*g_refresh_installations)() = nullptr;
}  // namespace

void ShortcutRegistry::set_installations_refresh(void (*refresh)()) { g_refresh_installations = refresh; }

// The text-size shortcuts are refreshed even when no window has registered. Call this after the
// state has changed, since the rebuild is meant to read the new values.
void ShortcutRegistry::clear_installed() {
  if (g_refresh_installations != nullptr) g_refresh_installations();
  refresh_text_size_shortcuts();
}

// Needed because Shift changes the key value GDK reports: a saved Shift+1 may arrive as "exclam".
// Each given text stays in the result, ahead of its own variants, and texts that do not parse or
// lack Shift are passed through alone.
AccelList expand_accelerators(std::span<const std::string> texts) {
  AccelList out;
  GdkDisplay* display = gdk_display_get_default();
  for (const std::string& text : texts) {
    out.push_back(text);
    auto parsed = parse(text);
    if (!parsed || (parsed->mods & GDK_SHIFT_MASK) == 0) continue;
    // Both names are tried, whichever was saved, and the search skips the one already present.
    // "<Shift>Tab" so gains only its ISO_Left_Tab twin.
    if (parsed->key == GDK_KEY_Tab || parsed->key == GDK_KEY_ISO_Left_Tab) {
      for (guint key : {guint(GDK_KEY_Tab), guint(GDK_KEY_ISO_Left_Tab)}) {
        std::string name = accel_name(key, parsed->mods);
        if (std::ranges::find(out, name) == out.end()) out.push_back(std::move(name));
      }
    }
    const gunichar ch = gdk_keyval_to_unicode(parsed->key);
    if (ch >= '0' && ch <= '9') {
      // On a US layout "<Shift><Control>1" gains the same modifiers with "exclam". Shift stays in
      // the added accelerator.
      for (const std::string& name : shifted_digit_key_names(display, int(ch - '0'))) {
        const guint key = gdk_keyval_from_name(name.c_str());
        // VoidSymbol is what GDK returns for a name it does not know.
        if (key == GDK_KEY_VoidSymbol) continue;
        out.push_back(accel_name(key, parsed->mods));
      }
    }
  }
  return out;
}

// Asks the display which physical keys type the digit, then what those keys give with Shift. A
// digit outside 0 to 9 gives an empty list, which also guards the index into the fallback table.
AccelList shifted_digit_key_names(GdkDisplay* display, int digit) {
  AccelList out;
  if (digit < 0 || digit > 9) return out;
  if (display == nullptr) {
    out.emplace_back(kFallbackShiftedDigits[digit]);
    return out;
  }
  const std::string digit_text(1, char('0' + digit));
  const guint keyval = gdk_keyval_from_name(digit_text.c_str());
  GdkKeymapKey* keys = nullptr;
  int count = 0;
  if (!gdk_display_map_keyval(display, keyval, &keys, &count)) return out;
  for (int i = 0; i < count; ++i) {
    // Level 0 is the key pressed without Shift. On layouts where the digit itself needs Shift,
    // such as French AZERTY, the top-row keys are passed over here.
    if (keys[i].level != 0) continue;
    guint translated = 0;
    if (!gdk_display_translate_key(display, keys[i].keycode, GDK_SHIFT_MASK, keys[i].group,
                                   &translated, nullptr, nullptr, nullptr))
      continue;
    const char* name = gdk_keyval_name(translated);
    // A key that still types the digit with Shift held needs no variant.
    if (name == nullptr || name == digit_text) continue;
    // Several keys or layout groups can give the same name; it is listed once.
    if (std::ranges::find(out, name) == out.end()) out.emplace_back(name);
  }
  g_free(keys);
  return out;
}

// The palette switch is tested first, so turning it off removes the palette's keys even if the
// user chose some. Custom keys pass without the extras and zoom filters, which apply to defaults
// alone.
AccelList app_action_accels(std::string_view name, std::string_view defaults) {
  if (name == "win.command-palette" && !ShortcutRegistry::command_palette()) return {};
  if (auto custom = ShortcutRegistry::lookup(name)) return expand_accelerators(*custom);
  return default_accel_pieces(defaults, name.starts_with("win.text-"));
}

// Expects one of the command's default keys: without a custom list it returns true and does not
// check that the key belongs to the command. An empty custom list gives false.
bool accel_still_bound(std::string_view name, std::string_view accel) {
  auto custom = ShortcutRegistry::lookup(name);
  if (!custom) return true;
  return std::ranges::any_of(*custom,
                             [&](const std::string& text) { return same_accelerator(text, accel); });
}

bool text_selection_keys_free() {
  std::shared_ptr<const ShortcutMap> map = ShortcutRegistry::custom_shortcuts();
  if (!map) return true;
  // Any valid custom setting for select-all, even an empty one, means the lists must give up their
  // own keys.
  if (ShortcutRegistry::lookup("win.select-all")) return false;
  static constexpr std::string_view kListKeys[] = {"<Control>a", "<Control>slash",
                                                   "<Control><Shift>a", "<Control>backslash"};
  // Another command may have taken one of the list keys. Ctrl+Shift+A, for instance, passes the
  // key rules, so once it is assigned to some command this returns false. Saved keys that
  // lookup_in drops do not count.
  for (const auto& [name, saved] : *map) {
    auto custom = lookup_in(map.get(), name);
    if (!custom) continue;
    for (const std::string& text : *custom)
      for (std::string_view key : kListKeys)
        if (same_accelerator(text, key)) return false;
  }
  return true;
}

// The two filters are independent: a text-size default must survive both, other defaults only the
// extras filter.
AccelList default_accel_pieces(std::string_view defaults, bool text_size) {
  AccelList out;
  for (std::string& piece : split_accels(defaults)) {
    if (!ShortcutRegistry::extra_keyboard_shortcuts() && is_extra_key(piece)) continue;
    if (text_size && !ShortcutRegistry::zoom_keys() && is_zoom_key(piece)) continue;
    out.push_back(std::move(piece));
  }
  return out;
}

AccelList extras_filtered(std::span<const std::string> texts) {
  AccelList out;
  for (const std::string& text : texts)
    if (ShortcutRegistry::extra_keyboard_shortcuts() || !is_extra_key(text)) out.push_back(text);
  return out;
}

// None means the filter removed every piece. With extra keys on, an empty text comes back as an
// empty string and not as none, because split_accels yields one empty piece for it.
std::optional<std::string> extras_filtered_joined(std::string_view defaults) {
  AccelList kept = extras_filtered(split_accels(defaults));
  if (kept.empty()) return std::nullopt;
  return join_accels(kept);
}

// Compares the text without parsing it, so a default has to be written with "<Primary>" or no
// modifier to be recognised. "KP_Subtract" and the reset keys are not zoom keys and survive the
// switch.
bool is_zoom_key(std::string_view accel) {
  if (accel.starts_with("<Primary>")) accel.remove_prefix(9);
  return accel == "plus" || accel == "minus" || accel == "equal" || accel == "underscore";
}

// Expects a lower-case word; shortcut_search_words lower-cases before it calls this. Both the
// search text and the labels are mapped, so either spelling finds the other.
std::string canonical_key_word(std::string_view word) {
  if (word == "escape") return "esc";
  if (word == "delete") return "del";
  if (word == "keypad" || word == "numeric") return "num";
  if (word == "control") return "ctrl";
  if (word == "space") return "spacebar";
  return std::string(word);
}

// Comparing parsed values makes different spellings equal: "<Ctrl>A" and "<Control>a" are the same
// key. If either text fails to parse, only identical bytes match.
bool same_accelerator(std::string_view a, std::string_view b) {
  auto pa = parse(a);
  auto pb = parse(b);
  if (pa && pb)
    return pa->mods == pb->mods && gdk_keyval_to_lower(pa->key) == gdk_keyval_to_lower(pb->key);
  return a == b;
}

// The result has at least one piece: an empty text gives one empty string, and "a||b" gives "a",
// "" and "b". Callers that want no empty pieces drop them themselves.
AccelList split_accels(std::string_view joined) {
  AccelList out;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = joined.find('|', start);
    out.emplace_back(joined.substr(start, bar == std::string_view::npos ? joined.npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

// Reverses split_accels as long as no text contains "|". An empty list and a list of one empty
// text both give an empty string.
std::string join_accels(std::span<const std::string> texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += '|';
    out += texts[i];
  }
  return out;
}

}  // namespace tw
