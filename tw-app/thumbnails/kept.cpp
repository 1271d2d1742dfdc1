/*
 * Keeps textures in a per-thread, least-recently-used store bounded by cost, beside a short list
 * of sharp pictures, and empties both after a quiet period. The map holds the entries while order_
 * sorts their keys by sequence number, and the two must change together. Recorded activity starts
 * a single timer that re-arms itself until the quiet period has really passed. That timer runs on
 * the default main context, so the thread-local state it reads is the main thread's.
 */
#include "tw-app/thumbnails/kept.hpp"

#include <limits>
#include <vector>

#include "tw-app/thumbnails/thumbnails.hpp"

namespace tw {

namespace {

thread_local std::optional<std::int64_t> last_thumbnail_activity;
thread_local bool idle_release_armed = false;
thread_local guint release_ms = kThumbnailIdleReleaseMs;

std::vector<std::function<void()>>& release_hooks() {
  static thread_local std::vector<std::function<void()>> hooks;
  return hooks;
}

// Activity does not restart the timer; the callback works out what is left. With a 30 s window and
// the last activity 10 s after arming, it fires at 30 s, finds 20 s passed and arms again for 10
// s.
void arm_release(guint ms) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, [](gpointer) -> gboolean {
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t window = std::int64_t(release_ms) * 1000;
    if (!last_thumbnail_activity || now - *last_thumbnail_activity >= window) {
      // Cleared before the release, so activity recorded by a release hook can arm a new timer.
      idle_release_armed = false;
      release_idle_thumbnail_caches();
    } else {
      // Adding 999 rounds microseconds up to a whole millisecond, so the next check does not come
      // just short of the window.
      arm_release(guint((*last_thumbnail_activity + window - now + 999) / 1000));
    }
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
}

}  // namespace

KeptThumbnails& KeptThumbnails::get() {
  static thread_local KeptThumbnails kept;
  return kept;
}

// Four bytes a pixel: 256 by 256 costs 262,144, so the budget holds 256 of them. A product that
// would overflow returns a cost above the budget, which insert turns away.
std::uint64_t KeptThumbnails::cost_of(GdkTexture* texture) {
  const auto w = std::uint64_t(std::max(0, gdk_texture_get_width(texture)));
  const auto h = std::uint64_t(std::max(0, gdk_texture_get_height(texture)));
  constexpr auto kMost = std::uint64_t(std::numeric_limits<std::int64_t>::max());
  if (w != 0 && h > kMost / 4 / w) return kMost;
  return w * h * 4;
}

void KeptThumbnails::remove(std::unordered_map<KeptKey, Entry, KeptKeyHash>::iterator it) {
  // The entry's sequence and cost are needed here, so the map erase, which ends the iterator,
  // comes last.
  order_.erase(it->second.sequence);
  total_cost_ -= it->second.cost;
  entries_.erase(it);
}

Ref<GdkTexture> KeptThumbnails::lookup(const ThumbnailRequest& request) {
  auto it = entries_.find(KeptKey{request.uri, request.pixel_size});
  if (it == entries_.end()) return {};
  const KeptStamps& kept = it->second.stamps;
  // Sizes are compared only when both are known, but a modification time known on one side only
  // counts as a change.
  const bool stale = kept.modified != request.modified || (kept.size && request.size && *kept.size != *request.size);
  if (stale) {
    remove(it);
    return {};
  }
  // A hit moves the entry to the newest end by giving it a fresh sequence number.
  order_.erase(it->second.sequence);
  it->second.sequence = ++next_sequence_;
  order_.emplace(it->second.sequence, it->first);
  return it->second.texture;
}

void KeptThumbnails::insert(const KeptKey& key, const KeptStamps& stamps, GdkTexture* texture) {
  // The old entry goes first, even if the new texture then proves too costly to keep.
  if (auto it = entries_.find(key); it != entries_.end()) remove(it);
  const std::uint64_t cost = cost_of(texture);
  if (cost > kBudget) return;
  while (total_cost_ + cost > kBudget && !order_.empty()) remove(entries_.find(order_.begin()->second));
  const std::uint64_t sequence = ++next_sequence_;
  entries_.emplace(key, Entry{stamps, share(texture), sequence, cost});
  order_.emplace(sequence, key);
  total_cost_ += cost;
}

void KeptThumbnails::forget_uri(std::string_view uri) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Taken before the removal, which invalidates only the erased element's iterator. The loop
    // goes on because one URI may be kept at several pixel sizes.
    auto next = std::next(it);
    if (it->first.uri == uri) remove(it);
    it = next;
  }
}

namespace {

std::vector<std::pair<SharpPictureKey, Ref<GdkTexture>>>& sharp_pictures() {
  thread_local std::vector<std::pair<SharpPictureKey, Ref<GdkTexture>>> list;
  return list;
}

}  // namespace

void keep_sharp_picture(SharpPictureKey key, GdkTexture* texture) {
  auto& list = sharp_pictures();
  if (list.size() >= kKeptSharpPictures) list.erase(list.begin());
  list.emplace_back(std::move(key), share(texture));
}

Ref<GdkTexture> kept_sharp_picture(const SharpPictureKey& key) {
  // A hit does not renew the picture's place; the list drops by order of insertion.
  for (const auto& [kept, texture] : sharp_pictures())
    if (kept == key) return texture;
  return {};
}

std::size_t kept_sharp_picture_count() { return sharp_pictures().size(); }

void KeptThumbnails::clear() {
  entries_.clear();
  order_.clear();
  total_cost_ = 0;
  sharp_pictures().clear();
  // Hooks must not add hooks, since growing the vector would break this loop.
  for (const auto& hook : release_hooks()) hook();
}

void KeptThumbnails::add_release_hook(std::function<void()> hook) { release_hooks().push_back(std::move(hook)); }

void record_thumbnail_activity() {
  last_thumbnail_activity = g_get_monotonic_time();
  if (idle_release_armed) return;
  idle_release_armed = true;
  arm_release(release_ms);
}

void release_idle_thumbnail_caches() { KeptThumbnails::get().clear(); }

// A timer already running keeps its due time but measures against the new window when it fires.
void set_thumbnail_release_ms(guint ms) { release_ms = ms; }

bool thumbnail_release_armed() { return idle_release_armed; }

}  // namespace tw
