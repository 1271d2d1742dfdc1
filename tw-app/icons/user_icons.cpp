#include "tw-app/icons/user_icons.hpp"

#include <algorithm>
#include <list>
#include <utility>

namespace tw {

namespace {

struct UserIconState {
  std::optional<UserIconSet> set;
  // (picture bytes, result size) -> texture, or none when the picture did not decode.
  std::map<std::pair<const GBytes*, int>, Ref<GdkTexture>> textures;
  std::list<std::function<bool()>> callbacks;
};

UserIconState& state() {
  thread_local UserIconState s;
  return s;
}

}  // namespace

const UserIconSet* UserIconSet::current() {
  const auto& set = state().set;
  return set ? &*set : nullptr;
}

void UserIconSet::install(std::optional<UserIconSet> set) {
  UserIconState& s = state();
  s.set = std::move(set);
  s.textures.clear();
  // A callback may register another; those run from the next install on.
  std::list<std::function<bool()>> running = std::move(s.callbacks);
  s.callbacks.clear();
  for (auto it = running.begin(); it != running.end();)
    it = (*it)() ? std::next(it) : running.erase(it);
  s.callbacks.splice(s.callbacks.begin(), running);
}

void UserIconSet::add_change_callback(std::function<bool()> callback) { state().callbacks.push_back(std::move(callback)); }

Ref<GdkTexture> resample_icon_texture(std::uint8_t slot, int size, int scale) {
  UserIconState& s = state();
  if (!s.set) return {};
  auto found = s.set->slots.find(slot);
  if (found == s.set->slots.end() || found->second.empty()) return {};
  const long target = std::min<long>(long(std::max(size, 1)) * std::max(scale, 1), G_MAXINT32);
  const UserIconPicture* pick = &found->second.back();
  for (const UserIconPicture& p : found->second)
    if (p.pixels >= target) {
      pick = &p;
      break;
    }
  if (!pick->bytes) return {};
  const int result = int(std::min<long>(pick->pixels, target));
  const auto key = std::pair<const GBytes*, int>(pick->bytes.get(), result);
  if (auto cached = s.textures.find(key); cached != s.textures.end()) return cached->second;
  Ref<GdkTexture> texture;
  GError* error = nullptr;
  Ref<GInputStream> in = adopt(g_memory_input_stream_new_from_bytes(pick->bytes.get()));
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_stream(in.get(), nullptr, &error));
  if (pixbuf && (gdk_pixbuf_get_width(pixbuf.get()) != result || gdk_pixbuf_get_height(pixbuf.get()) != result)) {
    pixbuf = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), result, result, GDK_INTERP_HYPER));
    if (!pixbuf) error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOMEM, "the icon could not be resampled");
  }
  if (pixbuf) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    texture = adopt(gdk_texture_new_for_pixbuf(pixbuf.get()));
    G_GNUC_END_IGNORE_DEPRECATIONS
  } else {
    g_warning("A cached Windows icon could not be loaded, so the built-in one is shown: %s",
              error != nullptr ? error->message : "");
  }
  g_clear_error(&error);
  s.textures.emplace(key, texture);
  return texture;
}

}  // namespace tw
