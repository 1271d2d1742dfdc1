/*
 * Decides whether a key combination may become the custom shortcut of a named command, and gives
 * the kind of refusal if not. The checks run from the command's own listed keys through missing
 * modifiers and reserved keys to the keys text fields use. The first one that applies answers, so
 * their order is part of the result.
 */
#include "tw-app/settings_page/shortcut_keys.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

bool is_one_of(guint key, std::initializer_list<guint> keys) {
  return std::ranges::find(keys, key) != keys.end();
}

}  // namespace

std::expected<void, AccelRefusal> validate_custom_accel(std::string_view name, guint key,
                                                        GdkModifierType mods) {
  // Drops state such as Caps Lock, which would otherwise end up in the accelerator name and spoil
  // the comparisons below.
  mods = GdkModifierType(mods & gtk_accelerator_get_default_mod_mask());
  char* text = gtk_accelerator_name(key, mods);
  const std::string accel = text != nullptr ? text : "";
  g_free(text);

  // A command's own default is always allowed back.
  // The tables are constant; list them once (this runs for every saved key on every lookup).
  static const std::vector<ShortcutEntry> kEntries = ShortcutRegistry::listed_entries();
  // A name that is not listed matches nothing here and goes through the ordinary checks.
  for (const ShortcutEntry& entry : kEntries) {
    if (entry.name != name) continue;
    for (const std::string& piece : split_accels(entry.accels))
      if (same_accelerator(piece, accel)) return {};
  }

  // Shift is left out: Shift with a letter just types a capital.
  constexpr auto kStrong = GdkModifierType(GDK_ALT_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK |
                                           GDK_META_MASK);
  const bool control = (mods & GDK_CONTROL_MASK) != 0;
  const bool shift = (mods & GDK_SHIFT_MASK) != 0;
  const bool strong = (mods & kStrong) != 0;
  // Shift+F5 passes, Shift+A does not. Insert, Delete and BackSpace pass only to be refused
  // further down as TextFieldKey, the more fitting reason.
  if (!control && !strong) {
    const bool function_key = key >= GDK_KEY_F1 && key <= GDK_KEY_F12;
    if (!function_key && !is_one_of(key, {GDK_KEY_Insert, GDK_KEY_KP_Insert, GDK_KEY_KP_Delete,
                                          GDK_KEY_Delete, GDK_KEY_BackSpace}))
      return std::unexpected(AccelRefusal{AccelRefusal::Kind::NeedsModifier, {}});
  }

  struct Reserved {
    const char* accel;
    const char* title;
  };
  static constexpr Reserved kReserved[] = {
      {"<Control>space", mark_translatable("Select or clear the item the keyboard is on")},
      {"<Control>Left", mark_translatable("Move to an item without selecting it")},
      {"<Control>Right", mark_translatable("Move to an item without selecting it")},
      {"<Control>Up", mark_translatable("Move to an item without selecting it")},
      {"<Control>Down", mark_translatable("Move to an item without selecting it")},
      {"<Alt>space", mark_translatable("Window menu")},
  };
  // Must come before the return for strong modifiers, or Alt+Space would be accepted.
  for (const Reserved& reserved : kReserved)
    if (same_accelerator(reserved.accel, accel))
      return std::unexpected(AccelRefusal{AccelRefusal::Kind::Reserved, translate(reserved.title)});

  if (strong) return {};

  // With Shift held the key may arrive as a capital, so Ctrl+Shift+Z is still recognised as z.
  const guint lower = gdk_keyval_to_lower(key);
  const auto text_field = std::unexpected(AccelRefusal{AccelRefusal::Kind::TextFieldKey, {}});
  // Ctrl+C is refused, but Ctrl+Shift+C stays available.
  if (control && !shift && is_one_of(lower, {GDK_KEY_a, GDK_KEY_c, GDK_KEY_v, GDK_KEY_x, GDK_KEY_y}))
    return text_field;
  if (control && lower == GDK_KEY_z) return text_field;
  if (is_one_of(key, {GDK_KEY_BackSpace, GDK_KEY_Insert, GDK_KEY_KP_Insert, GDK_KEY_KP_Delete,
                      GDK_KEY_Delete}))
    return text_field;
  // Catches Ctrl+Home; Shift+Home was already answered with NeedsModifier.
  if ((shift || control) &&
      is_one_of(key, {GDK_KEY_Home, GDK_KEY_End, GDK_KEY_Left, GDK_KEY_Right, GDK_KEY_Up,
                      GDK_KEY_Down, GDK_KEY_KP_Home, GDK_KEY_KP_End, GDK_KEY_KP_Left,
                      GDK_KEY_KP_Right, GDK_KEY_KP_Up, GDK_KEY_KP_Down}))
    return text_field;
  return {};
}

}  // namespace tw
