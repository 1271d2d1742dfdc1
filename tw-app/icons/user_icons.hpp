// The pictures taken from the user's chosen Windows icon files, by slot (0 folder, 1-6 the
// known folders, 30-32 the folder-content overlays ...), each slot's pictures ordered by pixel
// size; with a cache of the textures made from them.
// The icon set loader (user_icon_loader) installs the set here; this is what the art widget
// and the item views read. One set per thread, used on the GTK main thread.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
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
  // Replaces the set (none drops it), empties the texture cache and runs `icons_changed`.
  static void install(std::optional<UserIconSet> set);
  // Runs at every `icons_changed` (after the art images' redraw, before the status listeners)
  // until it answers false.
  static void add_change_callback(std::function<bool()> callback);
};

enum class IconSetLoad { None, Loading, Loaded };
struct IconSetStatus {
  IconSetLoad load = IconSetLoad::None;
  std::size_t slots_found = 0;  // slots the installed set has pictures for
  bool operator==(const IconSetStatus&) const = default;
};

// A new choice of icon files (none when `loading` is false) for a generation: the set and its
// textures are dropped and `icons_changed` runs. Only a set loaded for this generation is
// installed later.
void restart_user_icon_set(unsigned generation, bool loading);
// Installs a set loaded for `generation`; a set for an older choice is dropped (false).
bool install_user_icon_set(unsigned generation, UserIconSet set);
[[nodiscard]] IconSetStatus user_icon_set_status();
// Raises the icon generation, redraws the art images and the other change callbacks, then
// tells each status listener; a listener that answers false is removed.
void icons_changed();
void add_icon_set_listener(std::function<bool(const IconSetStatus&)> listener);

// The slot's picture for a size at a scale (the smallest at least that large, else the
// largest), scaled down to the target and cached; none without a set, without pictures for
// the slot, or for a picture that does not decode (logged, and remembered while the set stays).
[[nodiscard]] Ref<GdkTexture> user_icon_texture(std::uint8_t slot, int size, int scale);

}  // namespace tw
