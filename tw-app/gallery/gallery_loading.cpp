/*
 * Feeds photos into a gallery that is already on screen and lists it again when its folders
 * change. An arriving batch is split by date around the photos in view: what falls outside goes to
 * the append callback, the rest waits in a list the caller owns. Two one-shot timers share a phase
 * object with whoever else ends the listing phase, and its done flag makes the first end count.
 * The watch polls for changes on a timer and registers folders on detached threads, which share
 * the watcher and a cancellable.
 */
#include "tw-app/gallery/gallery_loading.hpp"

#include <thread>

#include "tw-core/search/live_walk.hpp"

namespace tw {

std::optional<std::int64_t> photo_date(const Entry& entry) {
  // The taken time is unsigned; a value above INT64_MAX would turn negative in the signed result,
  // so the modified time stands in.
  if (entry.meta.taken && *entry.meta.taken <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*entry.meta.taken);
  return entry.modified;
}

// Expects the view to run from newest to oldest. With first 200 and last 100, a photo of 50 goes
// below and one of 250 above, or to `held` when at the top. The comparisons are strict, so dates
// of exactly 100 or 200 are held, as are photos without a date. `held` is added to, not cleared.
GallerySplit split_gallery_batch(std::vector<Entry> batch, const VisibleDates& visible, bool at_top,
                                 std::vector<Entry>& held) {
  GallerySplit split;
  for (Entry& photo : batch) {
    const std::optional<std::int64_t> date = photo_date(photo);
    if (date && visible.last && *date < *visible.last) {
      split.below.push_back(std::move(photo));
    } else if (date && visible.first && *date > *visible.first && !at_top) {
      split.above.push_back(std::move(photo));
    } else {
      held.push_back(std::move(photo));
    }
  }
  return split;
}

void deliver_gallery_batch(GalleryCanvas* canvas, std::vector<Entry> batch, std::vector<Entry>& held,
                           const GalleryAppend& append) {
  std::optional<VisibleDates> visible = canvas != nullptr ? canvas->visible_date_range() : std::nullopt;
  if (!visible || !visible->first || !visible->last) {
    append(std::move(batch));
    return;
  }
  GallerySplit split = split_gallery_batch(std::move(batch), *visible, canvas->at_top(), held);
  if (!split.below.empty()) append(std::move(split.below));
  if (!split.above.empty()) append(std::move(split.above));
}

namespace {

GalleryTimerSeam timer_seam;

guint add_start_timer(guint ms, GSourceFunc fire, gpointer data, GDestroyNotify release) {
  if (timer_seam.add != nullptr) return timer_seam.add(ms, fire, data, release);
  return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fire, data, release);
}

void remove_start_timer(guint id) {
  if (timer_seam.remove != nullptr) return timer_seam.remove(id);
  g_source_remove(id);
}

}  // namespace

void set_gallery_timer_seam(GalleryTimerSeam seam) { timer_seam = seam; }

void end_gallery_listing_phase(GalleryListingPhase& phase, GalleryCanvas* canvas) {
  if (phase.done) return;
  // A timer zeroes its own id when it fires, so only timers still pending are removed here.
  // Removing one also frees its StartTimer.
  for (guint* timer : {&phase.timer_100, &phase.timer_300})
    if (*timer != 0) remove_start_timer(std::exchange(*timer, 0));
  // Set before the canvas is called, so that a nested call returns at once; the phase also ends
  // when there is no canvas.
  phase.done = true;
  if (canvas == nullptr) return;
  canvas->set_fresh(true);
  canvas->set_listing(false);
}

namespace {

// Each timer owns one of these, and its share of the phase keeps the phase alive until the timer
// is released. The callbacks assert that they run on the thread that armed them.
struct StartTimer {
  std::shared_ptr<GalleryListingPhase> phase;
  CanvasLookup canvas;
  GThread* owner = g_thread_self();
};

}  // namespace

void arm_gallery_start_timers(const std::shared_ptr<GalleryListingPhase>& phase, CanvasLookup canvas) {
  auto release = +[](gpointer data) { delete static_cast<StartTimer*>(data); };
  phase->timer_100 = add_start_timer(100, +[](gpointer data) -> gboolean {
    auto* timer = static_cast<StartTimer*>(data);
    g_assert(timer->owner == g_thread_self());
    // Must come before the phase is ended, which would otherwise remove the source that is running
    // now.
    timer->phase->timer_100 = 0;
    timer->phase->hundred_mark = true;
    GalleryCanvas* canvas = timer->canvas();
    if (canvas == nullptr) {
      g_debug("Failed to upgrade `window`");
      return G_SOURCE_REMOVE;
    }
    // If the view is not yet full, the phase stays open for the 300 ms timer; if it is, ending the
    // phase removes that timer.
    if (canvas->fills_visible_height()) end_gallery_listing_phase(*timer->phase, canvas);
    return G_SOURCE_REMOVE;
  }, new StartTimer{phase, canvas}, release);
  phase->timer_300 = add_start_timer(300, +[](gpointer data) -> gboolean {
    auto* timer = static_cast<StartTimer*>(data);
    g_assert(timer->owner == g_thread_self());
    timer->phase->timer_300 = 0;
    GalleryCanvas* canvas = timer->canvas();
    if (canvas == nullptr) {
      g_debug("Failed to upgrade `window`");
      return G_SOURCE_REMOVE;
    }
    end_gallery_listing_phase(*timer->phase, canvas);
    return G_SOURCE_REMOVE;
  }, new StartTimer{phase, std::move(canvas)}, release);
}

GalleryWatch::GalleryWatch(std::function<void()> relist)
    : cancellable_(adopt(g_cancellable_new())), relist_(std::move(relist)) {
  auto watcher = LiveWatcher::start(kGalleryWatchCapacity);
  if (!watcher) {
    // Only the live updates are lost; the gallery still shows.
    g_warning("%s", watcher.error().c_str());
    return;
  }
  watcher_ = std::move(*watcher);
  // The callback holds a bare `this`, so the destructor has to remove this timer first. Without a
  // watcher no timer is made and restart() does nothing.
  timer_ = g_timeout_add(kGalleryTickMs, +[](gpointer data) -> gboolean {
    auto* self = static_cast<GalleryWatch*>(data);
    // A burst of changes within one period lists the gallery once.
    if (!self->watcher_->drain().empty() && self->relist_) self->relist_();
    return G_SOURCE_CONTINUE;
  }, this);
}

GalleryWatch::~GalleryWatch() {
  if (timer_ != 0) g_source_remove(timer_);
  g_cancellable_cancel(cancellable_.get());
  if (!watcher_) return;
  // Releasing the watcher waits for its reader thread to see the stop: never on the main thread.
  std::thread([watcher = std::move(watcher_)]() mutable {
    pthread_setname_np(pthread_self(), "tidewell-galler");  // "tidewell-gallery-unwatch", cut to fit
    watcher.reset();
  }).detach();
}

// A cancelled cancellable stays cancelled, so each run gets a fresh one, while the earlier thread
// still holds its own and stops on it.
void GalleryWatch::restart(std::vector<std::string> sources) {
  if (!watcher_) return;
  g_cancellable_cancel(cancellable_.get());
  cancellable_ = adopt(g_cancellable_new());
  watcher_->remove_watches("tree");
  // Everything is captured by value and not through `this`, because the thread may outlive the
  // GalleryWatch.
  std::thread([sources = std::move(sources), watcher = watcher_, cancellable = cancellable_] {
    pthread_setname_np(pthread_self(), "tidewell-galler");
    for (const std::string& folder : sources) {
      if (g_cancellable_is_cancelled(cancellable.get())) break;
      Ref<GFile> file = adopt(g_file_new_for_commandline_arg(folder.c_str()));
      char* uri = g_file_get_uri(file.get());
      (void)watch_folder_tree(*watcher, uri, cancellable.get());
      g_free(uri);
    }
  }).detach();
}

}  // namespace tw
