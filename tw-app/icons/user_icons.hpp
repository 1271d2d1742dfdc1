// The pictures taken from the user's chosen Windows icon files, by slot (0 folder, 1-6 the
// known folders, 30-32 the folder-content overlays ...), each slot's pictures ordered by pixel
// size; with a cache of the textures made from them.
// The icon set loader (user_icon_loader) installs the set here; this is what the art widget
// and the item views read. One set per thread, used on the GTK main thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

struct UserIconPicture {
  std::shared_ptr<GBytes> bytes;  // the encoded picture
  int pixels = 0;
};

struct UserIconSet {
  // Each slot's pictures, smallest first.
  std::map<std::uint8_t, std::vector<UserIconPicture>> slots;

  [[nodiscard]] static const UserIconSet* current();
  // Replaces the set (none drops it), empties the texture cache and runs the change callbacks,
  // dropping those that answer false.
  static void install(std::optional<UserIconSet> set);
  // Runs after every install until it answers false.
  static void add_change_callback(std::function<bool()> callback);
};

// The slot's picture for a size at a scale (the smallest at least that large, else the
// largest), scaled down to the target and cached; none without a set, without pictures for
// the slot, or for a picture that does not decode (logged, and remembered while the set stays).
[[nodiscard]] Ref<GdkTexture> resample_icon_texture(std::uint8_t slot, int size, int scale);

}  // namespace tw
