// Which keys the user may give a command on the keyboard settings page.
// Hook: the keyboard settings page will own this check and its wording; the shortcut registry
// uses it to drop saved keys that the page would refuse.
#pragma once

#include <gdk/gdk.h>

#include <expected>
#include <string>
#include <string_view>

namespace tw {

struct AccelRefusal {
  enum class Kind { NeedsModifier, Reserved, TextFieldKey };
  Kind kind = Kind::NeedsModifier;
  std::string command_title;  // for Reserved: the translated title of the key's own command
};

std::expected<void, AccelRefusal> validate_custom_accel(std::string_view name, guint key,
                                                        GdkModifierType mods);

}  // namespace tw
