/*
 * Answers from memory which thumbnails lie in the cache, and reads cached ones in batches. For the
 * index, the first question about a size class starts a listing on a worker, install_scan merges
 * its result with what record added meanwhile, and callers of when_listed are then woken. For the
 * reading, requests collect in pending, an idle callback flushes them into batches of one pixel
 * size, and each batch waits for a slot before a worker looks up, decodes and replies. The index
 * and the queue are thread-local, so they must be used from one and the same thread.
 */
#include "tw-app/thumbnails/cache_index.hpp"

#include <array>
#include <deque>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/picture_batch.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/thumbnails/slots.hpp"
#include "tw-app/thumbnails/worker.hpp"

namespace tw {

namespace {

constexpr std::size_t kBatchSize = 12;

// An entry that is not loaded means that a listing is under way; an empty optional in Index means
// that the class has not been asked about since the last reset.
struct IndexEntry {
  bool loaded = false;
  ThumbnailHashSet keys;
  std::vector<std::function<void()>> listed;  // waiting for the listing
};

struct Index {
  std::array<std::optional<IndexEntry>, 4> classes;
  bool borrowed = false;
  std::uint64_t generation = 0;  // a listing started before a reset is not installed
};

Index& index() {
  static thread_local Index value;
  return value;
}

// A nested borrow of the index is a program fault.
struct Borrow {
  // Code that may come back into ThumbnailIndex has to run after the Borrow has ended, which is
  // why the methods below confine it to inner blocks.
  Borrow() {
    g_assert(!index().borrowed);
    index().borrowed = true;
  }
  ~Borrow() { index().borrowed = false; }
  std::optional<IndexEntry>& operator[](ThumbnailSizeClass c) { return index().classes[std::size_t(c)]; }
};

}  // namespace

ThumbnailHashSet class_hashes_job(const std::string& cache_home, ThumbnailSizeClass size_class) {
  return cached_hashes_in_class(cache_home, size_class);
}

namespace {

void load_thumbnail_folder_task(const std::string& cache_home, ThumbnailSizeClass size_class) {
  // Compared again on completion: if the listing starts at generation 0 and a reset raises it to 1
  // meanwhile, the late result is dropped.
  const std::uint64_t generation = index().generation;
  run_worker<ThumbnailHashSet>(
      nullptr, [cache_home, size_class](GCancellable*) { return class_hashes_job(cache_home, size_class); },
      [size_class, generation](ThumbnailHashSet keys) {
        if (index().generation == generation) ThumbnailIndex::install_scan(size_class, std::move(keys));
      });
}

thread_local std::vector<CachedThumbnailRead> pending;
thread_local bool flush_scheduled = false;

}  // namespace

bool ThumbnailIndex::contains(ThumbnailSizeClass size_class, ThumbnailHash key, const std::string& cache_home) {
  bool start = false;
  bool found = false;
  {
    Borrow b;
    auto& entry = b[size_class];
    // The entry is created before the listing starts, so further questions find it and do not
    // start another. Until the listing is in, the answer is false even for a recorded key.
    if (!entry) {
      entry.emplace();
      start = true;
    } else {
      found = entry->loaded && entry->keys.contains(key);
    }
  }
  if (start) load_thumbnail_folder_task(cache_home, size_class);
  return found;
}

void ThumbnailIndex::record(ThumbnailSizeClass size_class, ThumbnailHash key) {
  Borrow b;
  // A class without an entry needs no note, since a listing started later reads the folder with
  // the written file in it.
  if (auto& entry = b[size_class]) entry->keys.insert(key);
}

void ThumbnailIndex::install_scan(ThumbnailSizeClass size_class, ThumbnailHashSet keys) {
  std::vector<std::function<void()>> listed;
  {
    Borrow b;
    auto& entry = b[size_class];
    // What was recorded meanwhile, or is known already, stays known.
    if (entry) {
      keys.insert(entry->keys.begin(), entry->keys.end());
      // Taken out before emplace replaces the entry, which would destroy the waiting callbacks
      // with it.
      listed = std::move(entry->listed);
    }
    entry.emplace();
    entry->loaded = true;
    entry->keys = std::move(keys);
  }
  // Run after the borrow has ended, because these callbacks call when_listed, which borrows the
  // index again.
  for (auto& then : listed) then();
}

bool ThumbnailIndex::loaded(ThumbnailSizeClass size_class) {
  Borrow b;
  return b[size_class] && b[size_class]->loaded;
}

// Waits for one class at a time. If Large is asked for while Large is listed and XLarge is not,
// the loop leaves a callback on XLarge and returns; that callback repeats the whole check and then
// waits for XXLarge if it is still unlisted.
void ThumbnailIndex::when_listed(ThumbnailSizeClass size_class, const std::string& cache_home, std::function<void()> then) {
  for (ThumbnailSizeClass c : kThumbnailSizeClasses) {
    if (c < size_class) continue;
    bool waiting = false;
    bool start = false;
    {
      Borrow b;
      auto& entry = b[c];
      if (!entry) {
        entry.emplace();
        start = true;
      }
      if (!entry->loaded) {
        // Asks again once this class is in: the next unlisted one may still be on its way.
        entry->listed.push_back([size_class, cache_home, then] { when_listed(size_class, cache_home, then); });
        waiting = true;
      }
    }
    if (start) load_thumbnail_folder_task(cache_home, c);
    if (waiting) return;
  }
  then();
}

// Callbacks still waiting in an entry are dropped without being run.
void ThumbnailIndex::reset() {
  Borrow b;
  for (auto& entry : index().classes) entry.reset();
  ++index().generation;
}

// A larger cached thumbnail serves a smaller request: for Large, a key in XLarge counts but one in
// Normal does not. A false answer may also mean that a folder is not listed yet.
bool has_indexed_thumbnail(const std::string& cache_home, std::string_view uri, ThumbnailSizeClass size_class) {
  auto key = thumbnail_uri_key(uri);
  if (!key) return false;
  for (ThumbnailSizeClass c : kThumbnailSizeClasses)
    if (c >= size_class && ThumbnailIndex::contains(c, *key, cache_home)) return true;
  return false;
}

void note_written_thumbnail(std::string_view uri, ThumbnailSizeClass size_class) {
  if (auto key = thumbnail_uri_key(uri)) ThumbnailIndex::record(size_class, *key);
}

void warm_thumbnail_index() {
  static thread_local bool warmed = false;
  if (std::exchange(warmed, true)) return;
  const std::string cache_home = g_get_user_cache_dir();
  // The answers are thrown away; the questions are asked because the first one for a class makes
  // contains start its listing.
  for (ThumbnailSizeClass c : {ThumbnailSizeClass::Normal, ThumbnailSizeClass::Large, ThumbnailSizeClass::XLarge})
    (void)has_indexed_thumbnail(cache_home, "", c);
  if (auto key = thumbnail_uri_key("")) (void)ThumbnailIndex::contains(ThumbnailSizeClass::XXLarge, *key, cache_home);
  start_picture_warm_up(4);
}

std::pair<std::vector<CachedThumbnailRead>, std::vector<CachedThumbnailRead>> split_reads_by_size(
    std::vector<CachedThumbnailRead> reads, std::int32_t pixel_size) {
  std::pair<std::vector<CachedThumbnailRead>, std::vector<CachedThumbnailRead>> out;
  for (auto& read : reads) (read.pixel_size == pixel_size ? out.first : out.second).push_back(std::move(read));
  return out;
}

void read_cached_thumbnail(const std::string& cache_home, CachedThumbnailRead read, GCancellable* cancellable,
                           std::move_only_function<void(CachedReadReply)> done) {
  read.reply = OneShotSender<CachedReadReply>(
      cancellable, [done = std::move(done)](std::optional<CachedReadReply> reply) mutable {
        done(reply ? std::move(*reply) : CachedReadReply{});
      });
  pending.push_back(std::move(read));
  if (flush_scheduled) return;
  flush_scheduled = true;
  // The idle callback outlives this call, so it gets its own copy of the path, freed by the
  // destroy notify. The flush serves every queued read with the cache home of the call that
  // scheduled it.
  auto* home = new std::string(cache_home);
  g_idle_add_full(100, [](gpointer data) -> gboolean {
    flush_cached_reads(*static_cast<std::string*>(data));
    return G_SOURCE_REMOVE;
  }, home, [](gpointer data) { delete static_cast<std::string*>(data); });
}

namespace {

void read_cached_batch_task(const std::string& cache_home, std::vector<CachedThumbnailRead> batch) {
  // Shared, because the slot callback and then the worker need the batch after this function has
  // returned. The worker moves the reads out, so the job can run only once.
  auto held = std::make_shared<std::vector<CachedThumbnailRead>>(std::move(batch));
  ThumbnailSlots::cached_reads()->acquire(nullptr, nullptr, [cache_home, held](SlotGuard slot) mutable {
    Ref<GCancellable> cancel = adopt(g_cancellable_new());
    auto guard = std::make_shared<SlotGuard>(std::move(slot));
    run_worker<bool>(
        cancel.get(),
        [cache_home, held, guard](GCancellable* c) {
          read_cached_batch(cache_home, std::move(*held), c);
          return true;
        },
        [cancel, guard](bool) {
          g_cancellable_cancel(cancel.get());
          // The slot is given up only when the worker is done, which keeps the batches at work
          // within the number of slots.
          guard->reset();
        });
  });
}

}  // namespace

void flush_cached_reads(const std::string& cache_home) {
  // Cleared first, so that a read queued from here on schedules a flush of its own.
  flush_scheduled = false;
  std::vector<CachedThumbnailRead> reads = std::move(pending);
  pending.clear();
  // Reads that nobody waits for any more are dropped before they take a place in a batch.
  std::erase_if(reads, [](const CachedThumbnailRead& r) { return r.reply.receiver_gone(); });
  while (!reads.empty()) {
    // Taken before the list is handed over: the order in which arguments are made is unspecified.
    const std::int32_t size = reads.front().pixel_size;
    auto [group, others] = split_reads_by_size(std::move(reads), size);
    // With 30 reads of 128 pixels followed by 5 of 256, the batches hold 12, 12, 6 and 5. The
    // surplus goes in front of the other sizes, so one size is finished before the next begins.
    if (group.size() > kBatchSize) {
      std::vector<CachedThumbnailRead> rest;
      for (std::size_t i = kBatchSize; i < group.size(); ++i) rest.push_back(std::move(group[i]));
      group.resize(kBatchSize);
      for (auto& other : others) rest.push_back(std::move(other));
      others = std::move(rest);
    }
    read_cached_batch_task(cache_home, std::move(group));
    reads = std::move(others);
  }
}

void read_cached_batch(const std::string& cache_home, std::vector<CachedThumbnailRead> batch, GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return;  // the replies close
  picture_trace("cache-batch", std::to_string(batch.size()));
  // Maps the decoder's numbering back to the batch. If the second of three reads has no valid
  // file, kept is {0, 2} and decoded picture 1 belongs to batch[2].
  std::vector<std::size_t> kept;
  std::vector<PictureBytes> files;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    CachedThumbnailRead& read = batch[i];
    if (read.reply.receiver_gone()) continue;
    const ThumbnailSubject subject{read.uri, read.modified, read.size};
    if (auto found = find_valid_cached_thumbnail(cache_home, subject, read.size_class)) {
      kept.push_back(i);
      files.push_back(std::move(found->bytes));
      continue;
    }
    // Reached only without a valid cached file, so a failure record does not hide a usable
    // thumbnail.
    std::vector<std::string> folders{"tidewell"};
    if (read.honour_shared_failures) folders.emplace_back("gnome-thumbnail-factory");
    if (has_failure_record(cache_home, subject, folders)) {
      picture_trace("fail-hit", read.uri);
      read.reply.send({CachedReadReply::Kind::FailedBefore, {}});
    } else {
      read.reply.send({CachedReadReply::Kind::Missing, {}});
    }
  }
  if (kept.empty()) return;
  for (std::size_t i : kept) picture_trace("cache-read", batch[i].uri);
  // One box fits the whole batch because the flush grouped the reads by pixel size.
  const std::int32_t box = batch[kept.front()].pixel_size;
  decode_picture_batch(std::move(files), box, box, kCachedThumbnailLimits, nullptr,
                       [&](std::size_t index, PictureResult result) {
    if (index >= kept.size()) return;
    CachedThumbnailRead& read = batch[kept[index]];
    // A cached file that cannot be decoded is answered like one that does not exist.
    if (!result) {
      read.reply.send({CachedReadReply::Kind::Missing, {}});
      return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Ref<GdkTexture> texture = adopt(gdk_texture_new_for_pixbuf(result->pixbuf.get()));
    G_GNUC_END_IGNORE_DEPRECATIONS
    read.reply.send({CachedReadReply::Kind::Thumbnail, std::move(texture)});
  });
}

}  // namespace tw
