/*
 * Keeps the installed icon set together with the textures decoded from it, and tells the rest of
 * the program when either is out of date. A new choice starts a generation in the loading state,
 * and a finished set is accepted only against that state. Each of these changes empties the
 * texture cache before the notifications run, so a redraw they cause decodes from the new set.
 */
#include "tw-app/icons/user_icons.hpp"

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"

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
  std::list<std::function<bool(const IconSetStatus&)>> listeners;
  IconSetLoad load = IconSetLoad::None;
  unsigned generation = 0;
};

UserIconState& state() {
  thread_local UserIconState s;
  return s;
}

}  // namespace

// The pointer refers into the stored set, so the next install or restart makes it dangle; fetch it
// again instead of keeping it.
const UserIconSet* UserIconSet::current() {
  const auto& set = state().set;
  return set ? &*set : nullptr;
}

void UserIconSet::install(std::optional<UserIconSet> set) {
  UserIconState& s = state();
  s.load = set ? IconSetLoad::Loaded : IconSetLoad::None;
  s.set = std::move(set);
  s.textures.clear();
  icons_changed();
}

namespace {

// Runs each callback once; one that answers false is dropped. Callbacks added meanwhile go after
// the kept ones and run from the next call on.
template <typename Callback, typename... Args>
void run_callbacks(std::list<Callback>& list, const Args&... args) {
  std::list<Callback> running = std::move(list);
  list.clear();
  for (auto it = running.begin(); it != running.end();) it = (*it)(args...) ? std::next(it) : running.erase(it);
  list.splice(list.begin(), running);
}

}  // namespace

// The generation is raised first, so whatever the later steps redraw already sees the new number.
// The status is computed after the callbacks because one of them may have changed the set.
void icons_changed() {
  bump_file_icon_generation();
  ArtImage::refresh_all();
  UserIconState& s = state();
  run_callbacks(s.callbacks);
  const IconSetStatus status = user_icon_set_status();
  run_callbacks(state().listeners, status);
}

void restart_user_icon_set(unsigned generation, bool loading) {
  UserIconState& s = state();
  s.generation = generation;
  s.load = loading ? IconSetLoad::Loading : IconSetLoad::None;
  s.set.reset();
  s.textures.clear();
  icons_changed();
}

bool install_user_icon_set(unsigned generation, UserIconSet set) {
  UserIconState& s = state();
  // The load state is tested too: once a set is in, a second one for the same generation is
  // refused, as is any set after a restart without loading.
  if (generation != s.generation || s.load != IconSetLoad::Loading) return false;
  UserIconSet::install(std::move(set));
  return true;
}

IconSetStatus user_icon_set_status() {
  const UserIconState& s = state();
  IconSetStatus status{s.load, 0};
  if (s.set)
    for (const auto& [slot, pictures] : s.set->slots) status.slots_found += pictures.empty() ? 0 : 1;
  return status;
}

void add_icon_set_listener(std::function<bool(const IconSetStatus&)> listener) {
  state().listeners.push_back(std::move(listener));
}

void UserIconSet::add_change_callback(std::function<bool()> callback) { state().callbacks.push_back(std::move(callback)); }

Ref<GdkTexture> user_icon_texture(std::uint8_t slot, int size, int scale) {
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
  // Pictures are scaled down but not up. With 16, 32 and 48 pixels, size 20 at scale 2 gives
  // target 40, so the 48 is reduced to 40; target 64 takes the 48 as it is.
  const int result = int(std::min<long>(pick->pixels, target));
  // The address can serve as the key because the set keeps the bytes alive; this is why the cache
  // must be emptied whenever the set goes.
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
