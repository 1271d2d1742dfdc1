/*
 * Chooses one member of a folder to stand for its contents and draws it inside the folder's art.
 * At bind, folder_preview_at_bind answers from the scans this thread keeps. When it returns
 * NeedsLoad, run_folder_contents_stage scans on a worker thread, keeps the result and requests the
 * member's thumbnail. Both paths produce a FolderPreview, which is the form
 * FolderContents::set_preview takes to show either a picture or a type glyph. The widget sizes its
 * layers from the icon size, so set_icon_size has to run before anything has an extent.
 */
#include "tw-app/folder_view/cells/folder_contents.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tw-core/base/handoff.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/entry/item_facts.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/entry/type_names.hpp"

namespace tw {

namespace {

// Reaching this count empties the whole cache; there is no eviction of single entries.
constexpr std::size_t kScanLimit = 4096;

// `stored` is monotonic time in microseconds, so changes to the wall clock do not affect the age
// test in folder_scan_is_stale.
struct KeptScan {
  FolderScan scan;
  gint64 stored = 0;
};
// Each thread has its own map, which is why no lock is needed and why the worker in
// run_folder_contents_stage is handed its cached scan instead of looking it up. The modified time
// is part of the key: a changed folder misses, and its older entry stays until the map is cleared.
thread_local std::map<std::pair<std::string, std::int64_t>, KeptScan> kept_scans;

// Returns a copy, so the caller's scan survives a later clear of the map. A folder without a known
// modified time never hits.
std::optional<KeptScan> cached_folder_scan(const FolderContentsRequest& request) {
  if (!request.folder_modified) return std::nullopt;
  auto it = kept_scans.find({request.folder_uri, *request.folder_modified});
  if (it == kept_scans.end()) return std::nullopt;
  return it->second;
}

// Storing under an existing key replaces the scan and restarts its age.
void store_folder_scan(const FolderContentsRequest& request, FolderScan scan) {
  if (!request.folder_modified) return;
  // With 4096 entries kept, the next store leaves just its own entry, even if its key was already
  // present.
  if (kept_scans.size() >= kScanLimit) kept_scans.clear();
  kept_scans[{request.folder_uri, *request.folder_modified}] = KeptScan{std::move(scan), g_get_monotonic_time()};
}

// Natural name order over NFC names; equal keys by bytes, then length.
bool comes_first(const ScanCandidate& a, const ScanCandidate& b) {
  GLibPtr<char> na{g_utf8_normalize(a.name.c_str(), -1, G_NORMALIZE_NFC)};
  GLibPtr<char> nb{g_utf8_normalize(b.name.c_str(), -1, G_NORMALIZE_NFC)};
  std::string_view x = na ? na.get() : a.name, y = nb ? nb.get() : b.name;
  auto order = natural_order(x, y);
  if (order != 0) return order < 0;
  if (a.name != b.name) return a.name < b.name;
  return true;  // a complete tie keeps the first
}

// The bind-time lookup and the actual load both build their request here, so a thumbnail is looked
// up with the same fields it was loaded with. A change made for one of them applies to the other
// as well.
ThumbnailRequest member_thumbnail_request(const FolderContentsRequest& request, const ScanCandidate& member) {
  ThumbnailRequest t;
  t.uri = member.uri;
  t.content_type = member.content_type.value_or("");
  t.size = member.size;
  t.modified = member.modified;
  t.pixel_size = std::int32_t(request.pixel_size);
  t.local_only = !request.policy.remote;
  t.assume_remote = request.policy.folder_on_network;
  return t;
}

// Keeps just the first part of the pick's modified pair; an absent pick stays absent.
std::optional<ScanCandidate> candidate_of(const std::optional<PreviewPick>& pick) {
  if (!pick) return std::nullopt;
  std::optional<std::int64_t> modified;
  if (pick->modified) modified = pick->modified->first;
  return ScanCandidate{pick->uri, pick->name, pick->content_type, pick->size, modified};
}

FolderScan scan_of(const PreviewPicks& picks) {
  return FolderScan{candidate_of(picks.picture), candidate_of(picks.video), candidate_of(picks.any)};
}

// The way back from candidate_of, but size and modified time are not carried over: a recheck
// starts from name, type and URI alone.
std::optional<PreviewPick> pick_of(const std::optional<ScanCandidate>& c) {
  if (!c) return std::nullopt;
  PreviewPick pick;
  pick.name = c->name;
  pick.content_type = c->content_type.value_or("");
  pick.uri = c->uri;
  return pick;
}

// Passed between the threads in turns, without a lock: the starting thread fills in the inputs,
// the worker writes `result`, and the completion callback reads it afterwards. An empty `result`
// means the worker stopped before scanning.
struct StageWork {
  std::string path;
  std::optional<FolderScan> cached;
  bool check_remote = false;
  std::optional<FolderScan> result;
  ThumbnailSlot slot;
};

}  // namespace

// Gives nothing for whatever may not have a preview, so the later steps need not repeat these
// tests. An entry without a modified time still gets a request, but its scans are never kept and
// each bind of it answers NeedsLoad.
std::optional<FolderContentsRequest> folder_contents_request(const PreviewPolicy& policy, const Entry& entry,
                                                             std::uint32_t pixel_size) {
  if (!entry.is_dir || entry.is_virtual || !entry.uri.starts_with("file:") || entry.uri.size() <= 4) return std::nullopt;
  if (!policy.shown) return std::nullopt;
  // Judges by the policy and the entry alone. The path's mount is tested later, on the worker,
  // when remote previews are off.
  if (!policy.remote && (policy.folder_on_network || is_remote_location(entry))) return std::nullopt;
  FolderContentsRequest request;
  request.folder_modified = entry.modified;
  request.policy = policy;
  request.folder_uri = entry.uri;
  request.pixel_size = pixel_size;
  return request;
}

FolderScan scan_folder_preview(const std::string& path) { return scan_of(find_preview_picks(path)); }

// Hands the earlier picks to the refresh as its starting point; the returned scan replaces the
// cached one entirely.
FolderScan recheck_folder_scan(const std::string& path, const FolderScan& cached) {
  return scan_of(refresh_preview_picks(path, PreviewPicks{pick_of(cached.picture), pick_of(cached.video),
                                                          pick_of(cached.file)}));
}

// The size limit applies to pictures only, and a picture of unknown size passes. With a limit of
// 10 MB, a 12 MB picture is passed over: a video is taken if there is one and videos are on,
// otherwise the plain file. The flag in the result is true for videos too, as it means that a
// thumbnail is wanted.
std::optional<PreviewMember> choose_preview_member(const FolderScan& scan, bool pictures, bool videos,
                                                   std::optional<std::uint64_t> size_limit) {
  bool picture_ok = pictures && scan.picture && (!size_limit || !scan.picture->size || *scan.picture->size <= *size_limit);
  bool video_ok = videos && scan.video.has_value();
  if (picture_ok && video_ok)
    return PreviewMember{comes_first(*scan.picture, *scan.video) ? *scan.picture : *scan.video, true};
  if (picture_ok) return PreviewMember{*scan.picture, true};
  if (video_ok) return PreviewMember{*scan.video, true};
  // Reached when neither a picture nor a video qualifies; false tells the callers to show a type
  // glyph and request no thumbnail.
  if (scan.file) return PreviewMember{*scan.file, false};
  return std::nullopt;
}

// Starts no scan and no load. NoMember is a final answer from a kept scan, while NeedsLoad covers
// both a missing scan and a known member whose thumbnail is not at hand.
std::variant<NeedsLoad, NoMember, FolderPreview> folder_preview_at_bind(const FolderContentsRequest& request) {
  auto kept = cached_folder_scan(request);
  if (!kept) return NeedsLoad{};
  auto member = choose_preview_member(kept->scan, request.policy.pictures, request.policy.videos, request.policy.size_limit);
  if (!member) return NoMember{};
  if (!member->picture) return FolderPreview{member->candidate.name, member->candidate.content_type, {}};
  Ref<GdkTexture> texture = kept_thumbnail_for_request(member_thumbnail_request(request, member->candidate));
  if (!texture) return NeedsLoad{};
  return FolderPreview{member->candidate.name, member->candidate.content_type, texture};
}

// The division drops fractions: an age of 1,999,999 microseconds counts as 1 second and is fresh,
// 2,000,000 is stale. A folder without a kept scan is not stale, since bind already reports
// NeedsLoad for it.
bool folder_scan_is_stale(const FolderContentsRequest& request) {
  auto kept = cached_folder_scan(request);
  return kept && (g_get_monotonic_time() - kept->stored) / G_USEC_PER_SEC >= 2;
}

// Clears the calling thread's map only.
void drop_folder_scans() { kept_scans.clear(); }

// Runs in order: wait for a scan slot, scan on a worker, keep the scan, then load the thumbnail.
// Without a local path `done` is called at once, before this returns. If the request is found
// cancelled when the scan completes, `done` is not called at all, so callers must not count on it
// for cleanup.
void run_folder_contents_stage(const FolderContentsRequest& request, GCancellable* cancellable,
                               std::function<void(std::optional<FolderPreview>)> done) {
  Ref<GFile> folder = adopt(g_file_new_for_uri(request.folder_uri.c_str()));
  GLibPtr<char> path{g_file_get_path(folder.get())};
  if (!path) return done(std::nullopt);
  auto work = std::make_shared<StageWork>();
  work->path = path.get();
  work->check_remote = !request.policy.remote;
  // Copied here because the worker thread would see its own, separate map.
  if (auto kept = cached_folder_scan(request)) work->cached = kept->scan;
  Ref<GCancellable> cancel = share(cancellable);
  // The request is captured by value because the slot may be granted after the caller's reference
  // has gone. The lambda is mutable so that `done` can be moved on into the task's data.
  ThumbnailSlots::acquire_scan(nullptr, cancellable, [work, cancel, request, done = std::move(done)](ThumbnailSlot slot) mutable {
    work->slot = std::move(slot);
    struct Data {
      std::shared_ptr<StageWork> work;
      FolderContentsRequest request;
      std::function<void(std::optional<FolderPreview>)> done;
    };
    GTask* task = tw::task_new(nullptr, cancel.get(), [](GObject*, GAsyncResult* result, gpointer data) {
      // Takes ownership at once, so each early return below frees the data.
      std::unique_ptr<Data> d(static_cast<Data*>(data));
      // Gives the slot back before the thumbnail request, so that loading a thumbnail does not
      // hold up other scans.
      d->work->slot.reset();
      GCancellable* c = g_task_get_cancellable(G_TASK(result));
      if (c != nullptr && g_cancellable_is_cancelled(c)) return;
      if (!d->work->result) return d->done(std::nullopt);
      // Stored before a member is chosen: the scan does not depend on the policy's picture and
      // video switches, so it can serve a later request with other settings.
      store_folder_scan(d->request, *d->work->result);
      const PreviewPolicy& p = d->request.policy;
      auto member = choose_preview_member(*d->work->result, p.pictures, p.videos, p.size_limit);
      if (!member) return d->done(std::nullopt);
      if (!member->picture) return d->done(FolderPreview{member->candidate.name, member->candidate.content_type, {}});
      // A member without a thumbnail falls back to the glyph of the first file.
      auto scan = *d->work->result;
      // The data dies when this callback returns, so the thumbnail callback gets its own copies of
      // everything it needs.
      auto done = std::move(d->done);
      ScanCandidate chosen = member->candidate;
      thumbnails::request(member_thumbnail_request(d->request, chosen), c,
                          [scan, chosen, done](Ref<GdkTexture> texture) {
        if (texture) return done(FolderPreview{chosen.name, chosen.content_type, texture});
        // With both kinds off, the plain file is the only member that can come back.
        auto glyph = choose_preview_member(scan, false, false, std::nullopt);
        if (!glyph) return done(std::nullopt);
        done(FolderPreview{glyph->candidate.name, glyph->candidate.content_type, {}});
      }, d->request.on_screen);
    }, new Data{work, request, std::move(done)});
    // A borrowed pointer with no free function: the shared pointer inside Data keeps the work
    // alive until the completion callback has run.
    g_task_set_task_data(task, work.get(), nullptr);
    tw::task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable* c) {
      auto* w = static_cast<StageWork*>(data);
      // Success is returned here although nothing was scanned; the completion callback tells the
      // cases apart by the cancellable and the empty result.
      if (c != nullptr && g_cancellable_is_cancelled(c)) return tw::task_return_boolean(t, TRUE);
      if (w->check_remote && path_is_remote_mount(w->path.c_str())) return tw::task_return_boolean(t, TRUE);
      w->result = w->cached ? recheck_folder_scan(w->path, *w->cached) : scan_folder_preview(w->path);
      tw::task_return_boolean(t, TRUE);
    });
    // The running task holds its own reference, so the local one can go.
    g_object_unref(task);
  });
}

}  // namespace tw

// The widget: the folder art, the preview's picture in its window, the item's glyph, and the
// folder's front flap drawn again over both.
struct _TwFolderContents {
  GtkWidget parent_instance;
  // The three child widgets are parented to this one and must be unparented in dispose.
  GtkWidget* base;
  // Made with the first preview that has no picture, and afterwards hidden instead of destroyed.
  GtkWidget* glyph;
  GtkWidget* badges;  // made with the first badge
  // An owned reference; null while a glyph or nothing is shown.
  GdkTexture* picture;
  // Side of the square in logical pixels, 0 until set_icon_size.
  int size;
};

G_DEFINE_FINAL_TYPE(TwFolderContents, tw_folder_contents, GTK_TYPE_WIDGET)

namespace {

// Comes to 0.57 of the body's width: 0.38 of it, times 1.5. At icon size 64 the built-in body is
// 56 wide, which gives 31.92.
float glyph_side(const graphene_rect_t& b) { return ((b.origin.x + 0.69f * b.size.width) - (b.origin.x + 0.31f * b.size.width)) * 32 / 21.333332f; }

// Centred across the body, with its top a twelfth of the glyph's side above the body's upper
// quarter line. At size 64 with the built-in art that is about (16.04, 18.34).
graphene_rect_t glyph_square(const graphene_rect_t& b) {
  float g = glyph_side(b);
  return GRAPHENE_RECT_INIT(b.origin.x + 0.5f * b.size.width - g / 2,
                            b.origin.y + 0.25f * b.size.height - (g * 2.6666667f) * 0.03125f, g, g);
}

// Another icon set changes the layers and the geometry of every live preview. One change
// callback serves them all; the list of widgets is pruned as it grows, so widgets that come
// and go with views leave nothing behind.
void follow_icon_set(TwFolderContents* self) {
  struct Live {
    // Weak references, so being listed here does not keep a widget alive.
    std::vector<std::unique_ptr<tw::WeakObject<TwFolderContents>>> widgets;
    std::size_t since_pruning = 0;
    bool registered = false;
  };
  thread_local Live live;
  if (!live.registered) {
    live.registered = true;
    tw::UserIconSet::add_change_callback([] {
      for (const auto& weak : live.widgets)
        if (tw::Ref<TwFolderContents> alive = weak->lock()) {
          // A redraw alone would not do: the glyph's place follows from the body, which differs
          // between icon sets.
          gtk_widget_queue_resize(GTK_WIDGET(alive.get()));
          gtk_widget_queue_draw(GTK_WIDGET(alive.get()));
        }
      return true;
    });
  }
  if (++live.since_pruning > std::max<std::size_t>(64, live.widgets.size())) {
    std::erase_if(live.widgets, [](const auto& weak) { return !weak->lock(); });
    live.since_pruning = 0;
  }
  live.widgets.push_back(std::make_unique<tw::WeakObject<TwFolderContents>>(self));
}

int scale_of(TwFolderContents* self) { return gtk_widget_get_scale_factor(GTK_WIDGET(self)); }

// Asks the icon set anew each time, so geometry follows a change of set without any stored state
// to update.
graphene_rect_t body_of(TwFolderContents* self) {
  return tw::FolderContents::body(float(self->size), tw::FolderContents::uses_user_pictures(self));
}

// At least 1, because the size is still 0 until set_icon_size is called.
int glyph_pixels(TwFolderContents* self) { return std::max(1, tw::saturated_round(glyph_side(body_of(self)))); }

// The file-type glyph of the previewed member, from its name and content type.
void show_type_glyph(TwFolderContents* self, const std::string& name, const std::optional<std::string>& type) {
  const auto kind = std::uint8_t(tw::file_art_kind(name, type));
  tw::ArtImage::set_art(TW_ART_IMAGE(self->glyph), tw::art_code(tw::ArtKind::FileArt, kind), glyph_pixels(self));
}

}  // namespace

static void tw_folder_contents_init(TwFolderContents* self) {
  self->base = GTK_WIDGET(tw::ArtImage::create());
  gtk_widget_set_halign(self->base, GTK_ALIGN_FILL);
  gtk_widget_set_valign(self->base, GTK_ALIGN_FILL);
  gtk_widget_set_parent(self->base, GTK_WIDGET(self));
  self->glyph = nullptr;
  self->badges = nullptr;
  self->picture = nullptr;
  self->size = 0;
  // Starts hidden, the state in which set_preview can skip an empty preview.
  gtk_widget_set_visible(GTK_WIDGET(self), FALSE);
  follow_icon_set(self);
}

// Dispose can run more than once, so each pointer is nulled as it is released. GTK expects a
// widget's children to be unparented before it is finalized.
static void tw_folder_contents_dispose(GObject* object) {
  auto* self = TW_FOLDER_CONTENTS(object);
  if (self->base != nullptr) gtk_widget_unparent(std::exchange(self->base, nullptr));
  if (self->glyph != nullptr) gtk_widget_unparent(std::exchange(self->glyph, nullptr));
  if (self->badges != nullptr) gtk_widget_unparent(std::exchange(self->badges, nullptr));
  g_clear_object(&self->picture);
  G_OBJECT_CLASS(tw_folder_contents_parent_class)->dispose(object);
}

static void tw_folder_contents_measure(GtkWidget* widget, GtkOrientation, int, int* minimum, int* natural,
                                       int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = TW_FOLDER_CONTENTS(widget)->size;
  *minimum_baseline = *natural_baseline = -1;
}

// The base and badges fill the widget, while the glyph gets its own square. Its origin and side
// are rounded to whole units: at size 64 with the built-in art it is 32 wide at (16, 18). The
// allocation takes ownership of the transform.
static void tw_folder_contents_size_allocate(GtkWidget* widget, int width, int height, int) {
  auto* self = TW_FOLDER_CONTENTS(widget);
  gtk_widget_allocate(self->base, width, height, -1, nullptr);
  if (self->badges != nullptr) gtk_widget_allocate(self->badges, width, height, -1, nullptr);
  if (self->glyph != nullptr) {
    graphene_rect_t g = glyph_square(body_of(self));
    graphene_point_t at = GRAPHENE_POINT_INIT(float(tw::saturated_round(g.origin.x)), float(tw::saturated_round(g.origin.y)));
    gtk_widget_allocate(self->glyph, tw::saturated_round(g.size.width), tw::saturated_round(g.size.height), -1,
                        gsk_transform_translate(nullptr, &at));
  }
}

// Paints from back to front: folder, picture, glyph, front flap. Everything is measured from the
// icon size, not from the allocated width and height.
static void snapshot_folder(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* self = TW_FOLDER_CONTENTS(widget);
  const int scale = scale_of(self);
  const graphene_rect_t square = GRAPHENE_RECT_INIT(0, 0, float(self->size), float(self->size));
  auto draw_texture = [&](GdkTexture* texture) {
    gtk_snapshot_append_scaled_texture(snapshot, texture, GSK_SCALING_FILTER_TRILINEAR, &square);
  };
  // A folder holding a document may be one picture of the user's set.
  if (self->glyph != nullptr && gtk_widget_get_visible(self->glyph))
    if (tw::Ref<GdkTexture> whole = tw::user_icon_texture(32, self->size, scale)) {
      draw_texture(whole.get());
      return;
    }
  graphene_rect_t b = body_of(self);
  float x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height, bottom = y + h;
  tw::Ref<GdkTexture> user_back = tw::user_icon_texture(30, self->size, scale);
  // The user's back and front count only as a pair; if either is missing, the built-in art is
  // drawn.
  tw::Ref<GdkTexture> front = user_back ? tw::user_icon_texture(31, self->size, scale) : tw::Ref<GdkTexture>();
  GskRenderNode* base = nullptr;
  if (user_back && front) {
    draw_texture(user_back.get());
  } else {
    front = {};
    // The base is recorded as a node so that the same drawing can be painted again, clipped, as
    // the flap. The node is null if the base drew nothing.
    GtkSnapshot* base_snapshot = gtk_snapshot_new();
    gtk_widget_snapshot_child(widget, self->base, base_snapshot);
    base = gtk_snapshot_free_to_node(base_snapshot);
    if (base != nullptr) gtk_snapshot_append_node(snapshot, base);
  }
  if (self->picture != nullptr) {
    float pw = float(gdk_texture_get_width(self->picture)), ph = float(gdk_texture_get_height(self->picture));
    graphene_rect_t window = GRAPHENE_RECT_INIT(x + 0.03f * w, y + 0.182f * h, 0.93f * w, 0.42f * h);
    if (pw > 0 && ph > 0 && window.size.width > 0 && window.size.height > 0) {
      // The larger ratio is used, so the picture fills the window and its excess is cropped
      // evenly. At size 64 the built-in window is 52.08 by 21.84; a 200 by 100 picture scales by
      // 0.2604 to 52.08 by 26.04 and loses about 2.1 at the top and at the bottom.
      float sx = window.size.width / pw, sy = window.size.height / ph;
      float scale = std::isnan(sx) ? sy : std::max(sx, sy);
      graphene_rect_t to = GRAPHENE_RECT_INIT(window.origin.x + (window.size.width - pw * scale) / 2,
                                              window.origin.y + (window.size.height - ph * scale) / 2, pw * scale,
                                              ph * scale);
      gtk_snapshot_push_clip(snapshot, &window);
      gtk_snapshot_append_scaled_texture(snapshot, self->picture, GSK_SCALING_FILTER_TRILINEAR, &to);
      gtk_snapshot_pop(snapshot);
    }
  }
  // GTK skips a hidden child, so a glyph left from an earlier preview does not show over a
  // picture.
  if (self->glyph != nullptr) gtk_widget_snapshot_child(widget, self->glyph, snapshot);
  // The user's front is a complete layer and needs no clipping. No base node was made in this
  // case, so there is nothing to release.
  if (front) {
    draw_texture(front.get());
    return;
  }
  if (base == nullptr) return;
  // The front flap covers the lower part of the picture and the glyph, in three pieces whose
  // one-pixel overlaps close the seams.
  graphene_rect_t left = GRAPHENE_RECT_INIT(x, y + 0.602f * h, 0.357f * w + 1, bottom - (y + 0.602f * h));
  graphene_rect_t right = GRAPHENE_RECT_INIT(x + 0.464f * w - 1, y + 0.534f * h, (x + w) - (x + 0.464f * w) + 1,
                                             bottom - (y + 0.534f * h));
  for (const graphene_rect_t& clip : {left, right}) {
    gtk_snapshot_push_clip(snapshot, &clip);
    gtk_snapshot_append_node(snapshot, base);
    gtk_snapshot_pop(snapshot);
  }
  // The slanted edge joining the two heights. At size 64 it runs 5.99 across and 3.54 up, an angle
  // of about -30.5 degrees; the factor converts radians to the degrees that gtk_snapshot_rotate
  // takes.
  float dx = 0.464f * w - 0.357f * w, dy = 0.534f * h - 0.602f * h;
  float angle = std::atan2(dy, dx) * 57.29578f, len = std::hypot(dx, dy);
  graphene_rect_t step = GRAPHENE_RECT_INIT(x + 0.357f * w, y + 0.534f * h, 0.107f * w, bottom - (y + 0.534f * h));
  // Limits the slanted piece to the strip between the left and right pieces, since the rotated
  // clip below reaches past both ends of the edge.
  gtk_snapshot_push_clip(snapshot, &step);
  graphene_point_t pivot = GRAPHENE_POINT_INIT(x + 0.357f * w, y + 0.602f * h);
  graphene_point_t back = GRAPHENE_POINT_INIT(-pivot.x, -pivot.y);
  gtk_snapshot_save(snapshot);
  // Moves the origin to the lower end of the slanted edge and turns the axes along it, so a plain
  // rectangle can clip everything beneath the slope.
  gtk_snapshot_translate(snapshot, &pivot);
  gtk_snapshot_rotate(snapshot, angle);
  graphene_rect_t below = GRAPHENE_RECT_INIT(-len, 0, 3 * len, 2 * h);
  gtk_snapshot_push_clip(snapshot, &below);
  // Undoes the turn and the shift after the clip is set, so the clip stays slanted while the
  // folder is painted upright in its usual place.
  gtk_snapshot_rotate(snapshot, -angle);
  gtk_snapshot_translate(snapshot, &back);
  gtk_snapshot_append_node(snapshot, base);
  // Pops and restore must mirror the order above: slanted clip, saved transform, then strip.
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
  gtk_snapshot_pop(snapshot);
  gsk_render_node_unref(base);
}

// The badges are painted out here because snapshot_folder returns early in several cases, and they
// belong on top in all of them.
static void tw_folder_contents_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  snapshot_folder(widget, snapshot);
  auto* self = TW_FOLDER_CONTENTS(widget);
  if (self->badges != nullptr) gtk_widget_snapshot_child(widget, self->badges, snapshot);
}

static void tw_folder_contents_class_init(TwFolderContentsClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_folder_contents_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->measure = tw_folder_contents_measure;
  widget->size_allocate = tw_folder_contents_size_allocate;
  widget->snapshot = tw_folder_contents_snapshot;
  gtk_widget_class_set_css_name(widget, "foldercontents");
  gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

namespace tw {

// Returns a floating reference, as new widgets do; the parent it is added to takes it over.
TwFolderContents* FolderContents::create() {
  return TW_FOLDER_CONTENTS(g_object_new(TW_TYPE_FOLDER_CONTENTS, nullptr));
}

// The folder's rectangle within a square of side s. At 64 a user's set gives 56 by 44 at (4, 10),
// the built-in art 56 by 52 at (4, 8).
graphene_rect_t FolderContents::body(float s, bool user_pictures) {
  if (user_pictures) return GRAPHENE_RECT_INIT((s - 7 * s / 8) / 2, (s - 11 * s / 16) / 2, 7 * s / 8, 11 * s / 16);
  return GRAPHENE_RECT_INIT(2 * s / 32, 4 * s / 32, 28 * s / 32, 26 * s / 32);
}

// The 30 and 31 pair must be complete, matching the test in snapshot_folder, or the body would not
// fit the art that is drawn.
bool FolderContents::uses_user_pictures(TwFolderContents* self) {
  if (UserIconSet::current() == nullptr) return false;
  const int scale = scale_of(self);
  return user_icon_texture(0, self->size, scale) ||
         (user_icon_texture(30, self->size, scale) && user_icon_texture(31, self->size, scale));
}

void FolderContents::set_icon_size(TwFolderContents* self, int size) {
  // Set first, because glyph_pixels below reads it. A hidden glyph is left alone: show_type_glyph
  // sizes it when it is next shown.
  self->size = size;
  ArtImage::set_art(TW_ART_IMAGE(self->base), art_code(ArtKind::PlainFolder), size);
  if (self->badges != nullptr) ArtImage::set_art(TW_ART_IMAGE(self->badges), art_code(ArtKind::PlainFolder), size);
  if (self->glyph != nullptr && gtk_widget_get_visible(self->glyph))
    ArtImage::set_art(TW_ART_IMAGE(self->glyph), ArtImage::art(TW_ART_IMAGE(self->glyph)), glyph_pixels(self));
  gtk_widget_queue_resize(GTK_WIDGET(self));
}

// Shows either the picture or the glyph, never both. The glyph's visibility also matters to
// drawing, as snapshot_folder uses it to decide whether a single whole picture may replace the
// layers.
void FolderContents::set_preview(TwFolderContents* self, std::optional<FolderPreview> preview) {
  // Every bind clears the preview: an empty one stays untouched, so binds queue no new layout.
  if (!preview && self->picture == nullptr && !gtk_widget_get_visible(GTK_WIDGET(self))) return;
  g_clear_object(&self->picture);
  if (preview) {
    // Takes a reference of its own, as the preview releases its one on return.
    if (preview->picture) self->picture = GDK_TEXTURE(g_object_ref(preview->picture.get()));
    if (!preview->picture) {
      if (self->glyph == nullptr) {
        self->glyph = GTK_WIDGET(ArtImage::create());
        gtk_widget_set_parent(self->glyph, GTK_WIDGET(self));
      }
      show_type_glyph(self, preview->name, preview->content_type);
      gtk_widget_set_visible(self->glyph, TRUE);
    } else if (self->glyph != nullptr) {
      gtk_widget_set_visible(self->glyph, FALSE);
    }
    gtk_widget_set_visible(GTK_WIDGET(self), TRUE);
  } else {
    if (self->glyph != nullptr) gtk_widget_set_visible(self->glyph, FALSE);
    gtk_widget_set_visible(GTK_WIDGET(self), FALSE);
  }
  gtk_widget_queue_resize(GTK_WIDGET(self));
  gtk_widget_queue_draw(GTK_WIDGET(self));
}

// The badge layer is made when a badge is first needed and kept from then on, so a later call with
// both flags false still goes through to clear it.
void FolderContents::set_badges(TwFolderContents* self, bool link, bool locked) {
  if (!link && !locked && self->badges == nullptr) return;
  if (self->badges == nullptr) {
    self->badges = GTK_WIDGET(ArtImage::create());
    gtk_widget_set_parent(self->badges, GTK_WIDGET(self));
    ArtImage::set_art(TW_ART_IMAGE(self->badges), art_code(ArtKind::PlainFolder), self->size);
    ArtImage::show_badges_only(TW_ART_IMAGE(self->badges));
  }
  ArtImage::set_badge(TW_ART_IMAGE(self->badges), link, locked, self->size);
}

// Borrowed, and null unless the current preview has a picture.
GdkTexture* FolderContents::picture(TwFolderContents* self) { return self->picture; }
// Can be non-null while hidden, so check its visibility to learn whether a glyph is showing.
GtkWidget* FolderContents::glyph(TwFolderContents* self) { return self->glyph; }

}  // namespace tw
