// Which thumbnails the shared cache holds, answered from memory (each size folder is listed
// once, in the background), and the batched reading of cached thumbnails: reads queued during
// one turn of the main loop are grouped by pixel size into batches of at most twelve, each read
// and decoded on a worker through one decoder exchange. Main thread, except the batch body.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/thumbnails/one_shot.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {

// Blocking, on a worker: the hashes of one class's cache folder.
[[nodiscard]] ThumbnailHashSet class_hashes_job(const std::string& cache_home, ThumbnailSizeClass size_class);

class ThumbnailIndex {
 public:
  // True only once the class's folder is listed and holds the key; the first question for a
  // class starts its listing.
  static bool contains(ThumbnailSizeClass size_class, ThumbnailHash key, const std::string& cache_home);
  static void record(ThumbnailSizeClass size_class, ThumbnailHash key);
  static void install_scan(ThumbnailSizeClass size_class, ThumbnailHashSet keys);
  [[nodiscard]] static bool loaded(ThumbnailSizeClass size_class);
  // Runs `then` once every class from `size_class` up is listed (at once when they are).
  static void when_listed(ThumbnailSizeClass size_class, const std::string& cache_home, std::function<void()> then);
  // Forgets every class (tests start from an empty index).
  static void reset();
};

[[nodiscard]] bool has_indexed_thumbnail(const std::string& cache_home, std::string_view uri, ThumbnailSizeClass size_class);
void note_written_thumbnail(std::string_view uri, ThumbnailSizeClass size_class);
// Lists every class folder early (at window set-up), then warms the decoder helpers.
void warm_thumbnail_index();

struct CachedReadReply {
  enum class Kind { Thumbnail, FailedBefore, Missing } kind = Kind::Missing;
  Ref<GdkTexture> texture;
};

struct CachedThumbnailRead {
  std::string uri;
  std::uint64_t modified = 0;
  std::optional<std::uint64_t> size;
  std::int32_t pixel_size = 0;
  bool honour_shared_failures = true;
  ThumbnailSizeClass size_class = ThumbnailSizeClass::Normal;
  OneShotSender<CachedReadReply> reply;
};

// Queues the read for the next flush; `done` runs on the main context unless `cancellable` is
// cancelled first. A batch that ends without answering the read gives Missing.
void read_cached_thumbnail(const std::string& cache_home, CachedThumbnailRead read, GCancellable* cancellable,
                           std::move_only_function<void(CachedReadReply)> done);
void flush_cached_reads(const std::string& cache_home);
// The worker body of one batch (blocking).
void read_cached_batch(const std::string& cache_home, std::vector<CachedThumbnailRead> batch, GCancellable* cancellable);
// Splits off the reads of one pixel size, order kept.
[[nodiscard]] std::pair<std::vector<CachedThumbnailRead>, std::vector<CachedThumbnailRead>> split_reads_by_size(
    std::vector<CachedThumbnailRead> reads, std::int32_t pixel_size);

}  // namespace tw
