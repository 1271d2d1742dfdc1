// Thumbnails of listed items from the freedesktop thumbnail cache, the memory of recent results,
// the shared picture work slots and the bounded reading of picture files.
// Hook: the picture side grows this (thumbnail service, sandboxed thumbnailers, guarded
// decoding in helper processes); this is the least the item views need.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/picture_guard/trace.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

struct ThumbnailRequest {
  std::string uri;
  std::optional<std::string> target_uri;
  std::string content_type;
  std::optional<std::int64_t> modified;
  std::optional<std::uint64_t> size;
  std::uint32_t pixel_size = 0;
  bool must_stay_local = false;
  bool remote = false;
};

// "<md5 of the address>.png", the cache's file name for an address.
[[nodiscard]] std::string thumbnail_file_name(std::string_view uri);
// The cache file for the request in its size class or a larger one, when one exists.
[[nodiscard]] std::optional<std::string> cached_thumbnail_path(const ThumbnailRequest& request);

// Whether a local path lies on a network or FUSE mount (blocking: a statfs).
[[nodiscard]] bool path_is_remote_mount(const char* path);

namespace thumbnails {

[[nodiscard]] bool has_cached_file(const ThumbnailRequest& request);
// A cached file whose header claims more pixels than this (four times the largest size class)
// is not decoded.
inline constexpr std::uint64_t kCachedThumbnailPixelLimit = 2048ull * 2048ull;
// Reads the cached thumbnail on a worker and calls `done` on the main context with the texture,
// or none when there is no usable file (stale, for another address, damaged, too small or
// claiming too many pixels).
// Not called when `cancellable` was cancelled first.
// With `on_screen`, the read starts only once its asker has stayed on screen a moment (it asks
// again until then, or until it is cancelled); with `frames`, the asker's frame clock, also
// only once the frame after that moment has been painted without cancelling it.
void request(const ThumbnailRequest& request, GCancellable* cancellable,
             std::function<void(Ref<GdkTexture>)> done, std::function<bool()> on_screen = {},
             GdkFrameClock* frames = nullptr);
// Counts reads begun and thumbnails shown (for the views' benchmark).
struct Counters {
  std::uint64_t decodes_started = 0;
};
[[nodiscard]] Counters& counters();

}  // namespace thumbnails

// Recent results in memory, keyed by address and size; no disk access.
[[nodiscard]] Ref<GdkTexture> kept_thumbnail(const ThumbnailRequest& request);
void keep_thumbnail(const ThumbnailRequest& request, GdkTexture* texture);
void drop_kept_thumbnails();

// One of the few picture work slots; free again when the last copy is dropped.
using ThumbnailSlot = std::shared_ptr<void>;
class ThumbnailSlots {
 public:
  // Calls `granted` on the main context once a slot is free. While `wanted` answers false the
  // request lets wanted ones go first; a cancelled request is dropped without a slot.
  static void acquire(std::function<bool()> wanted, GCancellable* cancellable,
                      std::function<void(ThumbnailSlot)> granted);
  [[nodiscard]] static unsigned busy();
  [[nodiscard]] static unsigned limit();
};

inline constexpr std::uint64_t kPictureFileLimit = 16 * 1024 * 1024;
// Blocking: opens the address's local path without blocking on FIFOs, only a regular file, not
// on a network or FUSE mount, at most 16 MiB, decoded to at most 256 x 256 pixels.
[[nodiscard]] Ref<GdkTexture> load_picture_file_texture(std::string_view uri);

// Width and height from the head of a PNG, JPEG, GIF, BMP, ICO / CUR or WebP file; none for
// other headers and for sizes of 0 or from 2^31 up.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions_of_header(
    const std::vector<std::uint8_t>& head);
inline constexpr std::size_t kDimensionsReadLimit = 262'144;
// Blocking: the pixel size of the picture at a local address, read from at most the first
// 256 KiB of a regular file that does not lie on a network or FUSE mount.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> read_image_dimensions(std::string_view uri);

}  // namespace tw
