// Thumbnail requests: kept results in memory, identical requests joined, network items told
// apart, and the chain that produces a missing thumbnail (the shared cache, GIO's facts, the
// desktop's thumbnailer service, the program's own generation). Also the bounded reading of
// picture files for the views. Main thread, except what says it blocks.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/thumbnails/kept.hpp"
#include "tw-app/thumbnails/slots.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {

struct ThumbnailRequest {
  std::optional<std::int64_t> modified;
  std::optional<std::uint64_t> size;
  std::string uri;
  std::string content_type;
  std::optional<std::string> target_uri;
  // Whether the request is urgent now; none: always.
  std::shared_ptr<std::function<bool()>> urgency;
  std::int32_t pixel_size = 0;
  // No thumbnail for items on a network location.
  bool local_only = false;
  // The caller knows the item is remote: no network test.
  bool assume_remote = false;
  // Produced in the dedicated pool (set for items on a network location).
  bool dedicated_pool = false;
};

// "<md5 of the address>.png", the cache's file name for an address.
[[nodiscard]] std::string thumbnail_file_name(std::string_view uri);

// Whether a local path lies on a network or FUSE mount (blocking: a statfs).
[[nodiscard]] bool path_is_remote_mount(const char* path);

class Thumbnails {
 public:
  // The item's thumbnail, or none (the caller shows its icon). `done` runs on the main context;
  // cancelling drops the request: the work it leads stops, other requests go on.
  static void request(ThumbnailRequest request, GCancellable* cancellable,
                      std::move_only_function<void(Ref<GdkTexture>)> done);
  // Whether the address or its target lies on a network location; answers are reused for 30 s.
  static void check_remote(const std::string& uri, const std::optional<std::string>& target_uri,
                           std::move_only_function<void(bool)> done);
  // The remembered answer, of any age; none when unknown.
  [[nodiscard]] static std::optional<bool> remembered_remote(const std::string& uri);
  // The local folder an address lies in (a root is its own folder); none without a local path.
  [[nodiscard]] static std::optional<std::string> local_folder_of(const std::string& uri);
  // The remembered answer for a local folder that a checked item lay in, of any age; none when
  // unknown.
  [[nodiscard]] static std::optional<bool> remembered_remote_folder(const std::string& folder_path);
  // A thumbnail the request could not find in memory, through the chain of producers.
  static void produce(ThumbnailRequest request, bool remote, GCancellable* cancellable,
                      std::move_only_function<void(Ref<GdkTexture>)> done);
  // Moved or renamed local items (old path, new path): their cached thumbnails follow them,
  // the kept results of the old addresses go, and the index learns the new names.
  static void carry_over(std::vector<std::pair<std::string, std::string>> paths, const std::string& cache_home,
                         std::move_only_function<void(std::vector<std::pair<std::string, std::string>>)> done = {});
  // The same for (old address, new address) pairs: pairs without local paths on both sides are
  // left out, and nothing runs for none.
  static void carry_over_addresses(const std::vector<std::pair<std::string, std::string>>& uris);
  // Forgets this run's failures and the service's probe (tests start afresh).
  static void forget_failures();
};

// Waiters of network checks, per list of addresses: one check answers every waiter of its key.
// Main thread only. A waiter given none saw its check end unanswered and asks again.
class MountCheckWaiters {
 public:
  using Waiter = std::move_only_function<void(std::optional<bool>)>;
  // Holds the key of a running check; dropped unanswered, it abandons the check.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : key_(std::move(other.key_)) { other.key_.reset(); }
    Guard& operator=(Guard&& other) noexcept;
    ~Guard() { abandon(*this); }

   private:
    friend class MountCheckWaiters;
    explicit Guard(std::vector<std::string> key) : key_(std::move(key)) {}
    std::optional<std::vector<std::string>> key_;
  };
  // Starts waiting on `key`; waiters of an earlier check of the same key are told none.
  [[nodiscard]] static Guard open(std::vector<std::string> key);
  [[nodiscard]] static bool waiting(const std::vector<std::string>& key);
  // Adds a waiter to the key's check; without one it is told none at once.
  static void wait(const std::vector<std::string>& key, Waiter waiter);
  static void finish(Guard& guard, bool answer);
  static void abandon(Guard& guard);

 private:
  static void settle(Guard& guard, std::optional<bool> answer);
  static std::map<std::vector<std::string>, std::vector<Waiter>>& table();
};

// Blocking work of the thumbnail requests, run on GLib's workers.
// One answer per address, in order: whether it lies on a network mount (no local path: yes).
[[nodiscard]] std::vector<bool> mount_check_job(const std::vector<std::string>& uris);
// The cached thumbnails that followed moved items, as (old address, new address).
[[nodiscard]] std::vector<std::pair<std::string, std::string>> moved_thumbnails_job(
    const std::string& cache_home, const std::vector<std::pair<std::string, std::string>>& paths);
// A cache file decoded at most `pixel_size` square, refused above 1,048,576 source pixels.
[[nodiscard]] Ref<GdkTexture> decode_cached_thumbnail(const std::string& path, std::int32_t pixel_size);
// Writes the item's failure record; whatever happens is dropped.
bool failure_record_job(const std::string& cache_home, const ThumbnailSubject& subject);
// Main thread: traces the failure and writes its record on a worker, without waiting.
void record_thumbnail_failure(const std::string& cache_home, const ThumbnailSubject& subject);

// Blocking, for workers: GIO's valid thumbnail path of the address, or none.
[[nodiscard]] std::optional<std::string> gio_thumbnail_path(const std::string& uri);
// Any image/ type, or one the set holds.
[[nodiscard]] bool is_picture_content_type(std::string_view content_type,
                                           const std::unordered_set<std::string>& mime_types);
// Types the program decodes itself: any image/ type, or one the installed pixbuf loaders read.
[[nodiscard]] bool decodable_in_program(std::string_view content_type);
[[nodiscard]] bool is_office_item(const ThumbnailRequest& request);

namespace thumbnails {

// From memory: whether the cache holds a thumbnail of the item in its class or a larger one.
// No file is opened; a class whose folder is not listed yet answers false.
[[nodiscard]] bool has_cached_file(const ThumbnailRequest& request);
// The request of a view's cell: it starts only once its asker has stayed on screen a moment
// (`on_screen` is asked again until then, or until the request is cancelled); with `frames`,
// the asker's frame clock, also only once the frame after that moment has been painted.
void request(const ThumbnailRequest& request, GCancellable* cancellable,
             std::function<void(Ref<GdkTexture>)> done, std::function<bool()> on_screen = {},
             GdkFrameClock* frames = nullptr);
// Counts reads begun (for the views' benchmark).
struct Counters {
  std::uint64_t decodes_started = 0;
};
[[nodiscard]] Counters& counters();

}  // namespace thumbnails

inline constexpr std::uint64_t kPictureFileLimit = 16 * 1024 * 1024;
// Blocking: opens the address's local path (a network or FUSE mount's too) without blocking on
// FIFOs, only a regular file, at most 16 MiB, decoded to at most 256 x 256 pixels.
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
