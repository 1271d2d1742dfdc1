#include "tw-app/icons/user_icons.hpp"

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

Ref<GdkTexture> UserIconSet::texture(std::uint8_t slot, int pixels, int scale) {
  UserIconState& s = state();
  if (!s.set) return {};
  auto found = s.set->slots.find(slot);
  if (found == s.set->slots.end() || found->second.empty()) return {};
  const int wanted = pixels * std::max(scale, 1);
  const UserIconPicture* pick = &found->second.back();
  for (const UserIconPicture& p : found->second)
    if (p.pixels >= wanted) {
      pick = &p;
      break;
    }
  if (!pick->bytes) return {};
  const auto key = std::pair<const GBytes*, int>(pick->bytes.get(), wanted);
  if (auto cached = s.textures.find(key); cached != s.textures.end()) return cached->second;
  Ref<GdkTexture> texture = adopt(gdk_texture_new_from_bytes(pick->bytes.get(), nullptr));
  s.textures.emplace(key, texture);
  return texture;
}

}  // namespace tw
