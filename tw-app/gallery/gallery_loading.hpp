// The gallery's listing road: batches that arrive without moving the rows
// on screen, the listing phase with its two start timers, and the live watch of the gallery's
// source folders that lists the gallery again when they change.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/gallery/gallery_canvas.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/search/live_watcher.hpp"

namespace tw {

// The taken time when present and not negative, else the modified time.
[[nodiscard]] std::optional<std::int64_t> photo_date(const Entry& entry);

struct GallerySplit {
  std::vector<Entry> below;  // older than every visible photo
  std::vector<Entry> above;  // newer than every visible photo, while scrolled away from the top
};

// Photos that would land among the visible rows, or above them at the top, go to `held`.
[[nodiscard]] GallerySplit split_gallery_batch(std::vector<Entry> batch, const VisibleDates& visible, bool at_top,
                                               std::vector<Entry>& held);

using GalleryAppend = std::function<void(std::vector<Entry>)>;
// Hands the parts over (below first) and holds the rest; without a canvas, or without dated
// photos at both ends of the view, the whole batch goes at once.
void deliver_gallery_batch(GalleryCanvas* canvas, std::vector<Entry> batch, std::vector<Entry>& held,
                           const GalleryAppend& append);

struct GalleryListingPhase {
  bool done = false;
  guint timer_100 = 0;
  guint timer_300 = 0;
  bool hundred_mark = false;
};

// Ends the phase once: removes the pending start timers, marks the canvas freshly filled and
// ends its listing state.
void end_gallery_listing_phase(GalleryListingPhase& phase, GalleryCanvas* canvas);

// How the start timers are armed and taken down: GLib's timeouts unless a test puts its own
// clock here (both set, or both null for GLib's).
struct GalleryTimerSeam {
  guint (*add)(guint ms, GSourceFunc fire, gpointer data, GDestroyNotify release) = nullptr;
  void (*remove)(guint id) = nullptr;
};
void set_gallery_timer_seam(GalleryTimerSeam seam);

using CanvasLookup = std::function<GalleryCanvas*()>;
// The 100 ms timer ends the phase when the photos already fill the canvas; the 300 ms timer
// ends it in any case. `canvas` returns nothing once the window is gone.
void arm_gallery_start_timers(const std::shared_ptr<GalleryListingPhase>& phase, CanvasLookup canvas);

inline constexpr std::size_t kGalleryWatchCapacity = 4096;
inline constexpr guint kGalleryTickMs = 400;

// The tab's watch of the gallery's sources, from its first visit of the gallery until it
// loads another address.
class GalleryWatch {
 public:
  explicit GalleryWatch(std::function<void()> relist);
  ~GalleryWatch();
  GalleryWatch(const GalleryWatch&) = delete;
  GalleryWatch& operator=(const GalleryWatch&) = delete;

  // Cancels the previous registration and registers the sources on "tidewell-gallery-watch".
  void restart(std::vector<std::string> sources);
  [[nodiscard]] const std::shared_ptr<LiveWatcher>& watcher() const { return watcher_; }

 private:
  std::shared_ptr<LiveWatcher> watcher_;
  Ref<GCancellable> cancellable_;
  guint timer_ = 0;
  std::function<void()> relist_;
};

}  // namespace tw
