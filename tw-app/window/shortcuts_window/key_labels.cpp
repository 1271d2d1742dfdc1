/*
 * Turns accelerator strings into text for people in two stages. Strings are split into
 * alternatives, filtered and parsed into a key value and modifiers; key_label then words each
 * pair, with modifier prefixes from GTK and key names from a fixed table where it has one. The
 * menu label takes the same path once ShortcutRegistry has supplied custom keys.
 */
#include "tw-app/window/shortcuts_window/key_labels.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

std::string gtk_label(guint key, GdkModifierType mods) {
  // GTK hands over a newly allocated string, so it is copied and then freed here.
  char* text = gtk_accelerator_get_label(key, mods);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// The names come back untranslated, only marked for the catalogue, so the caller must translate
// them. Null means GTK's own label is used.
const char* fixed_key_name(guint key) {
  switch (key) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return mark_translatable("Left arrow");
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return mark_translatable("Up arrow");
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return mark_translatable("Right arrow");
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return mark_translatable("Down arrow");
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return mark_translatable("Spacebar");
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return mark_translatable("Enter");
    case GDK_KEY_Escape: return mark_translatable("Esc");
    case GDK_KEY_BackSpace: return mark_translatable("Backspace");
    case GDK_KEY_HomePage: return mark_translatable("Browser Home key");
    case GDK_KEY_Back: return mark_translatable("Browser Back key");
    case GDK_KEY_Forward: return mark_translatable("Browser Forward key");
    default: return nullptr;
  }
}


}  // namespace

std::string key_label(guint key, GdkModifierType mods) {
  if (key == GDK_KEY_KP_Add && mods == GDK_CONTROL_MASK)
    return translate("Ctrl+Plus (numeric keypad)");
  if (mods == 0) {
    const char* sign = key == GDK_KEY_KP_Multiply ? "*"
                       : key == GDK_KEY_KP_Add    ? "+"
                       : key == GDK_KEY_KP_Subtract ? "-"
                                                    : nullptr;
    if (sign != nullptr) return translate_format("Num {key}", {{"key", sign}});
  }
  // GTK words the modifiers, so each prefix is what remains of the one-modifier label once the
  // bare key's label is cut from its end. For Ctrl+Shift+N, "Ctrl+N" and "Shift+N" lose "N" and
  // give "Ctrl+Shift+", in the order of the list below.
  const std::string alone = gtk_label(key, GdkModifierType(0));
  std::string out;
  for (GdkModifierType modifier : {GDK_CONTROL_MASK, GDK_ALT_MASK, GDK_SHIFT_MASK, GDK_SUPER_MASK,
                                   GDK_META_MASK, GDK_HYPER_MASK}) {
    if ((mods & modifier) == 0) continue;
    const std::string with = gtk_label(key, modifier);
    if (with.size() >= alone.size() && with.ends_with(alone))
      out += with.substr(0, with.size() - alone.size());
  }
  if (const char* name = fixed_key_name(key)) return out + translate(name);
  return out + alone;
}

std::vector<std::string> accelerator_display_label(std::span<const std::string> texts) {
  std::vector<std::string> alternatives;
  for (const std::string& text : texts)
    for (std::string& piece : split_accels(text))
      if (piece.find("ISO_Left_Tab") == std::string::npos) alternatives.push_back(std::move(piece));
  // Judged over all texts together, before parsing: "Return" with "KP_Enter" keeps only the first,
  // while "KP_Enter" alone stays and still reads "Enter".
  const bool has_main = std::ranges::any_of(
      alternatives, [](const std::string& a) { return a.find("KP_") == std::string::npos; });
  if (has_main)
    std::erase_if(alternatives,
                  [](const std::string& a) { return a.find("KP_") != std::string::npos; });
  std::vector<std::string> labels;
  for (const std::string& alternative : alternatives) {
    guint key = 0;
    GdkModifierType mods{};
    if (!gtk_accelerator_parse(alternative.c_str(), &key, &mods)) continue;
    std::string label = key_label(key, GdkModifierType(mods & GDK_MODIFIER_MASK));
    if (std::ranges::find(labels, label) == labels.end()) labels.push_back(std::move(label));
  }
  return labels;
}

std::string accelerator_text_label(std::string_view text) {
  const std::string owned(text);
  std::string out;
  for (const std::string& label : accelerator_display_label(std::span(&owned, 1))) out += label;
  return out;
}

std::optional<std::string> menu_accel_label(std::string_view name, std::optional<std::string_view> builtin) {
  auto custom = ShortcutRegistry::lookup(name);
  if (!custom) {
    if (!builtin) return std::nullopt;
    return std::string(*builtin);
  }
  // Custom keys that yield no label give no text at all; the built-in label is not used in their
  // place.
  AccelList labels = accelerator_display_label(*custom);
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

}  // namespace tw
