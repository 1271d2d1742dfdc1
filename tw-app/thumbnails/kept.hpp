// Thumbnails produced during this run, kept in memory within a pixel budget and released after
// thirty seconds without thumbnail activity. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

struct ThumbnailRequest;

struct KeptKey {
  std::string uri;
  std::int32_t pixel_size = 0;
  bool operator==(const KeptKey&) const = default;
};
struct KeptKeyHash {
  std::size_t operator()(const KeptKey& k) const {
    return std::hash<std::string>()(k.uri) ^ (std::hash<std::int32_t>()(k.pixel_size) << 1);
  }
};

struct KeptStamps {
  std::optional<std::int64_t> modified;
  std::optional<std::uint64_t> size;
};

class KeptThumbnails {
 public:
  static constexpr std::uint64_t kBudget = 67'108'864;
  // This thread's kept results.
  static KeptThumbnails& get();

  [[nodiscard]] Ref<GdkTexture> lookup(const ThumbnailRequest& request);
  void insert(const KeptKey& key, const KeptStamps& stamps, GdkTexture* texture);
  void forget_uri(std::string_view uri);
  // Also runs the release hooks (the gallery's kept pictures).
  void clear();

  [[nodiscard]] std::uint64_t total_cost() const { return total_cost_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] static std::uint64_t cost_of(GdkTexture* texture);
  // Called by every clear, for other memories of pictures that go with the kept thumbnails.
  static void add_release_hook(std::function<void()> hook);

 private:
  struct Entry {
    KeptStamps stamps;
    Ref<GdkTexture> texture;
    std::uint64_t sequence = 0;
    std::uint64_t cost = 0;
  };
  void remove(std::unordered_map<KeptKey, Entry, KeptKeyHash>::iterator it);
  std::unordered_map<KeptKey, Entry, KeptKeyHash> entries_;
  std::map<std::uint64_t, KeptKey> order_;
  std::uint64_t next_sequence_ = 0;
  std::uint64_t total_cost_ = 0;
};

// The photo gallery's sharp pictures made at a tile's exact size: the 48 most recently kept,
// emptied with the kept thumbnails.
struct SharpPictureKey {
  std::optional<std::int64_t> modified;
  std::string uri;
  std::int32_t size_key = 0;
  bool operator==(const SharpPictureKey&) const = default;
};
inline constexpr std::size_t kKeptSharpPictures = 48;
// Appends the picture; with 48 or more kept the oldest goes first.
void keep_sharp_picture(SharpPictureKey key, GdkTexture* texture);
[[nodiscard]] Ref<GdkTexture> kept_sharp_picture(const SharpPictureKey& key);
[[nodiscard]] std::size_t kept_sharp_picture_count();

// Thumbnail activity: arms the thirty-second idle release when it is not armed.
void record_thumbnail_activity();
[[nodiscard]] bool thumbnail_release_armed();
// Empties the kept thumbnails and the gallery's kept pictures.
void release_idle_thumbnail_caches();
inline constexpr guint kThumbnailIdleReleaseMs = 30'000;
// The idle time before the release (tests shorten it).
void set_thumbnail_release_ms(guint ms);

}  // namespace tw
