// The media section: every load carries the media generation of its start and is dropped once
// the pane moved on; decoding and path look-ups run on GLib's worker pool.
#include "tw-app/window/details_pane/media.hpp"

#include <algorithm>
#include <format>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/source.hpp"
#include "tw-app/player/player_stream.hpp"
#include "tw-app/player/video_widget.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/pane_state.hpp"
#include "tw-app/window/quick_preview/kinds.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/preview/preview_file.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {

namespace {

// Moving quickly through a list replaces the target before this runs out, so the items passed over
// are never decoded.
constexpr guint kMediaDelayMs = 90;
// Counted from the end of the path look-up, so a player starts at the earliest 490 ms (90 + 400)
// after the target changed.
constexpr guint kPlayerDelayMs = 400;
// 64 MiB, and a file of exactly this size is still decoded.
constexpr std::uint64_t kLargestDecodedFile = 67'108'864;
constexpr int kFallbackWidth = 261;
constexpr int kLeastHeight = 96;
constexpr int kPlayerFrameHeight = 180;

// Either part can be there alone: a picture too large to decode may have a size and no texture, a
// thumbnail a texture and no size.
struct MediaPicture {
  Ref<GdkTexture> texture;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

// Empty when GLib can't make a URI of the path, for example of a relative one.
std::string file_uri_of(const std::string& path) {
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  return uri ? std::string(uri.get()) : std::string();
}

// Blocking: the desktop's thumbnail of a local item. GIO refuses the thumbnails whose time stamp
// has a fraction of a second (the thumbnailer service writes those); the list's own cache check
// takes them, so the pane asks it too, largest first.
std::optional<std::string> desktop_thumbnail_path(const std::string& uri) {
  if (std::optional<std::string> path = gio_thumbnail_path(uri)) return path;
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  Ref<GFileInfo> info = adopt(g_file_query_info(file.get(), "time::modified,standard::size", G_FILE_QUERY_INFO_NONE,
                                                nullptr, nullptr));
  // The cache check compares the modification time, so without one no cached thumbnail can be
  // matched to the item.
  if (!info || !g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED)) return std::nullopt;
  const ThumbnailSubject subject{
      uri, g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED),
      std::uint64_t(std::max<goffset>(g_file_info_get_size(info.get()), 0))};
  for (auto c = std::rbegin(kThumbnailSizeClasses); c != std::rend(kThumbnailSizeClasses); ++c)
    if (auto found = find_valid_cached_thumbnail(g_get_user_cache_dir(), subject, *c)) return found->path;
  return std::nullopt;
}

// A location as a local path: a path as it stands, the path of a file: URI, and none for any
// other address, even where GIO could give one.
std::optional<std::string> local_path_of_location(std::string_view text) {
  if (text.starts_with('/')) return std::string(text);
  if (!text.starts_with("file:")) return std::nullopt;
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(text).c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  return path ? std::optional<std::string>(path.get()) : std::nullopt;
}

// Blocking: the picture the folder's custom icon names, else the request's fallback picture.
std::optional<std::string> folder_icon_path(const MediaTarget::FolderPicture& folder, GCancellable* cancellable) {
  Ref<GFile> file = adopt(g_file_new_for_uri(folder.address.c_str()));
  Ref<GFileInfo> info =
      adopt(g_file_query_info(file.get(), kCustomIconKey, G_FILE_QUERY_INFO_NONE, cancellable, nullptr));
  const char* icon = info ? g_file_info_get_attribute_string(info.get(), kCustomIconKey) : nullptr;
  // An icon value that is neither a path nor a file: address falls through to the second picture,
  // just like a folder without a custom icon.
  if (icon != nullptr)
    if (auto path = local_path_of_location(icon)) return path;
  return folder.second ? local_path_of_location(*folder.second) : std::nullopt;
}

PictureResult decode_path(const std::string& path, int width, int height, const PictureLimits& limits,
                          GCancellable* cancellable) {
  UniqueFd fd = open_preview_file(path);
  if (!fd) return std::unexpected(PictureError{});
  // release() hands the descriptor over to the reader, so it must not be closed here as well.
  return decode_picture(PictureSource::reader(descriptor_reader(fd.release())), width, height, limits, cancellable);
}

// Blocking: the picture of a picture file, of a folder's custom icon or of the desktop's
// thumbnail of an item.
MediaPicture decode_media_picture_task(const MediaTarget& target, int width, int height, GCancellable* cancellable) {
  // Each kind of target settles three things before the one decode below: the path to read, the
  // limits for it, and the URI under which a thumbnail can be looked up later. This runs off the
  // main loop, so everything it needs comes in as arguments and no widget is touched.
  std::optional<std::string> path;
  std::string uri;
  const PictureLimits* limits = &kPictureLimits;
  // Only the item's own pixels give its dimensions; a thumbnail's size is not a document's.
  bool own_picture = false;
  if (const auto* file = std::get_if<MediaTarget::PictureFile>(&target.kind)) {
    uri = file_uri_of(file->location);
    if (file->size <= kLargestDecodedFile) {
      path = file->location;
      own_picture = true;
    } else {
      // Larger files are never read, only the desktop's thumbnail of them.
      path = desktop_thumbnail_path(uri);
      limits = &kCachedThumbnailLimits;
    }
  } else if (const auto* folder = std::get_if<MediaTarget::FolderPicture>(&target.kind)) {
    path = folder_icon_path(*folder, cancellable);
  } else if (const auto* thumb = std::get_if<MediaTarget::DesktopThumbnail>(&target.kind)) {
    uri = thumb->address;
    path = desktop_thumbnail_path(uri);
    limits = &kCachedThumbnailLimits;
    // The fallback is an ordinary picture file and not a cached thumbnail, so the limits change
    // back along with the path.
    if (!path && thumb->fallback) {
      path = thumb->fallback;
      limits = &kPictureLimits;
      uri = file_uri_of(*thumb->fallback);
    }
  }
  // Looking up the path can take a while; a load cancelled meanwhile ends before the costly
  // decode. An empty result leaves the large art in place.
  if (!path || g_cancellable_is_cancelled(cancellable)) return {};
  PictureResult decoded = decode_path(*path, width, height, *limits, cancellable);
  if (decoded && decoded->pixbuf)
    return {adopt(gdk_texture_new_for_pixbuf(decoded->pixbuf.get())),
            own_picture ? std::optional(std::pair(decoded->source_width, decoded->source_height)) : std::nullopt};
  // Too large to decode, but its size is known: the desktop's thumbnail stands in.
  if (own_picture && !decoded && decoded.error().kind == PictureErrorKind::TooLarge && decoded.error().width >= 1 &&
      decoded.error().height >= 1) {
    // The size is returned even when no thumbnail is found, so the "Dimensions" row still appears
    // under the large art.
    MediaPicture out{{}, std::pair(decoded.error().width, decoded.error().height)};
    if (std::optional<std::string> thumbnail = desktop_thumbnail_path(uri)) {
      PictureResult small = decode_path(*thumbnail, width, height, kCachedThumbnailLimits, cancellable);
      if (small && small->pixbuf) out.texture = adopt(gdk_texture_new_for_pixbuf(small->pixbuf.get()));
    }
    return out;
  }
  return {};
}

int scale_of(TwDetailsPane* pane) { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(pane)), 1); }

// While the user's width is in force, the widget's size request is only the least the pane may
// shrink to, so the wanted width is used in its place.
int pane_picture_width(TwDetailsPane* pane) {
  const DetailsPaneState& state = pane_state(pane);
  int request = 0;
  gtk_widget_get_size_request(GTK_WIDGET(pane), &request, nullptr);
  if (state.user_width && state.wanted_width) request = *state.wanted_width;
  return media_picture_width(request, gtk_widget_get_width(GTK_WIDGET(pane)));
}

// The divider's height counts in details mode only; in preview mode the sizes are worked out as if
// none had been chosen.
std::optional<int> applied_chosen_height(TwDetailsPane* pane) {
  const DetailsPaneState& state = pane_state(pane);
  return state.preview_mode ? std::nullopt : state.chosen_height;
}

int pane_picture_height(TwDetailsPane* pane) {
  return preview_picture_height(applied_chosen_height(pane), pane_picture_width(pane),
                                gtk_widget_get_height(GTK_WIDGET(pane)));
}

void shut_down_player(DetailsPaneState& state) {
  // The player is taken out of the state before it is paused and stopped, so a handler that runs
  // meanwhile and gets here again finds none and returns.
  Ref<TwPlayerStream> player = std::move(state.player);
  if (!player) return;
  gtk_media_stream_pause(GTK_MEDIA_STREAM(player.get()));
  reap_player_helper(PlayerStream::stop(player.get()));
}

// The check for work that comes back late: empty when the pane is gone or its generation moved on.
// The strong reference keeps the pane alive while the caller uses it.
Ref<TwDetailsPane> current_pane(const WeakObject<TwDetailsPane>& weak, std::uint64_t generation) {
  Ref<TwDetailsPane> pane = weak.lock();
  if (!pane || pane_state(pane.get()).media_generation != generation) return {};
  return pane;
}

void load_media_target(TwDetailsPane* pane, const MediaTarget& target, Ref<GCancellable> cancellable,
                       std::uint64_t generation);

void show_media_picture(TwDetailsPane* pane, MediaPicture picture) {
  // The row comes before the texture check because a size can arrive without a picture.
  if (picture.size)
    DetailsPane::set_extra_row(pane, "Dimensions",
                               translate_format("{width} \u00D7 {height} pixels",
                                                {{"width", std::to_string(picture.size->first)},
                                                 {"height", std::to_string(picture.size->second)}}));
  if (!picture.texture) return;
  DetailsPaneState& state = pane_state(pane);
  GtkWidget* view = gtk_picture_new_for_paintable(GDK_PAINTABLE(picture.texture.get()));
  gtk_widget_add_css_class(view, "detail-picture");
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Preview").c_str(), -1);
  DetailsPane::layout_media_picture(pane, GTK_PICTURE(view));
  // relayout_media compares these with the pane's later sizes to tell whether the picture can stay
  // or must be decoded again.
  state.picture_loaded_height = pane_picture_height(pane);
  state.picture_loaded_width = pane_picture_width(pane);
  DetailsPane::set_centre_widget(pane, view);
  // With the sizes just recorded this normally only lays the picture out again; it decodes anew if
  // placing the widget changed the pane's height or made it wider.
  DetailsPane::relayout_media(pane);
}

void show_player(TwDetailsPane* pane, const std::string& path, const std::string& address, bool video,
                 std::uint32_t icon) {
  DetailsPaneState& state = pane_state(pane);
  const int scale = scale_of(pane);
  // The frame size asked of the player is in device pixels and never below 180 high before
  // scaling. With no chosen height at scale 2 it is 522 by 360; a chosen height under 96 gives a
  // 56 pixel widget, but still 360 for the frames.
  const int video_height = media_video_height(applied_chosen_height(pane), gtk_widget_get_height(GTK_WIDGET(pane)));
  Ref<TwPlayerStream> player =
      PlayerStream::start(path, address, video ? PlayerKind::Video : PlayerKind::Audio, std::uint32_t(261 * scale),
                          std::uint32_t(std::max(video_height, kPlayerFrameHeight) * scale));
  GtkMediaStream* stream = GTK_MEDIA_STREAM(player.get());
  GtkWidget* body = nullptr;
  if (video) {
    body = video_widget_new(stream);
    size_media_video(body, applied_chosen_height(pane), gtk_widget_get_height(GTK_WIDGET(pane)));
  } else {
    body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    TwArtImage* art = ArtImage::create();
    ArtImage::set_art(art, icon, 64);
    gtk_box_append(GTK_BOX(body), GTK_WIDGET(art));
    GtkWidget* controls = media_controls_new(stream);
    // Kept off the list and the window's edge, as the pane's rows are.
    gtk_widget_set_margin_start(controls, 12);
    gtk_widget_set_margin_end(controls, 12);
    gtk_box_append(GTK_BOX(body), controls);
  }
  // GTK's media controls stay whole, volume included: while they show, the pane is at least
  // as wide as they are.
  gtk_widget_set_hexpand(body, TRUE);
  // The old player is shut down before its slot is overwritten; otherwise it would be dropped
  // without being paused and stopped.
  shut_down_player(state);
  state.player = player;
  DetailsPane::set_centre_widget(pane, body);
  // Works once: the "released" handler below sets the flag, and the next player made takes it
  // back, whether or not it would have started by itself.
  const bool suppressed = std::exchange(state.suppress_autoplay, false);
  // An error raised inside start came before the handlers below were connected, so no notification
  // will tell of it. It is read here, keeps the stream from playing, and is handled once they are
  // in place.
  const bool failed = gtk_media_stream_get_error(stream) != nullptr;
  if (!pane_options_off(pane) && pane_options(pane).auto_play && !suppressed && !failed)
    gtk_media_stream_play(stream);
  // The handlers hold the pane weakly because the pane owns the player they hang on; a strong
  // reference would keep both alive for good.
  const WeakObject<TwDetailsPane> weak(pane);
  const std::uint64_t generation = state.media_generation;
  connect(stream, "notify::prepared", [weak, generation](GtkMediaStream* s, GParamSpec*) {
    Ref<TwDetailsPane> p = current_pane(weak, generation);
    // Microseconds, and 0 while the length is unknown, in which case no row is added.
    const gint64 duration = gtk_media_stream_get_duration(s);
    if (p && gtk_media_stream_is_prepared(s) && duration > 0)
      DetailsPane::set_extra_row(p.get(), "Length", media_length_text(duration));
  }).release();
  connect(stream, "notify::error", [weak, generation](GtkMediaStream* s, GParamSpec*) {
    // No generation check is needed here, since release_player compares it itself.
    Ref<TwDetailsPane> p = weak.lock();
    if (p && gtk_media_stream_get_error(s) != nullptr) DetailsPane::release_player(p.get(), generation);
  }).release();
  if (failed) {
    DetailsPane::release_player(pane, generation);
    return;
  }
  // The target and the generation stay as they are: only the player goes and the large art comes
  // back. Asking for the same target again therefore does nothing; refresh_media_for is what makes
  // a new player.
  connect(player.get(), "released", [weak, generation](TwPlayerStream*) {
    Ref<TwDetailsPane> p = current_pane(weak, generation);
    if (!p) return;
    DetailsPaneState& s = pane_state(p.get());
    shut_down_player(s);
    DetailsPane::set_centre_widget(p.get(), nullptr);
    // The player made again for the item after the operation waits to be started.
    s.suppress_autoplay = true;
  }).release();
}

void start_player_load(TwDetailsPane* pane, std::string path, std::string address, bool video, std::uint32_t icon) {
  struct Wait {
    WeakObject<TwDetailsPane> pane;
    std::uint64_t generation;
    std::string path, address;
    bool video;
    std::uint32_t icon;
  };
  // The source's id is not kept, so cancel_load can't remove this wait. A changed generation makes
  // it do nothing instead, and the destroy function frees the data either way.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPlayerDelayMs,
      +[](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        if (Ref<TwDetailsPane> p = current_pane(wait->pane, wait->generation))
          show_player(p.get(), wait->path, wait->address, wait->video, wait->icon);
        return G_SOURCE_REMOVE;
      },
      new Wait{WeakObject<TwDetailsPane>(pane), pane_state(pane).media_generation, std::move(path), std::move(address),
               video, icon},
      +[](gpointer data) { delete static_cast<Wait*>(data); });
}

void load_media_target(TwDetailsPane* pane, const MediaTarget& target, Ref<GCancellable> cancellable,
                       std::uint64_t generation) {
  const WeakObject<TwDetailsPane> weak(pane);
  if (const auto* playable = std::get_if<MediaTarget::Playable>(&target.kind)) {
    // A copy, because the look-up ends after this function has returned and the caller's target
    // may be gone by then.
    MediaTarget::Playable what = *playable;
    run_archive_task<std::optional<std::string>>(
        cancellable, [location = what.location, local_only = what.local_only] {
          return preview_local_path_task(location, local_only);
        },
        [weak, generation, what](std::optional<std::string> path) {
          Ref<TwDetailsPane> p = current_pane(weak, generation);
          if (p && path) start_player_load(p.get(), *path, what.location, what.video, what.icon);
        });
    // Playables never reach the decode below; when the look-up finds no path, the large art simply
    // stays.
    return;
  }
  // Sizes are measured here on the main loop and passed as numbers, since the worker must not ask
  // widgets. They are device pixels: a width of 298 at scale 2 is decoded for 596.
  const int scale = scale_of(pane);
  const int width = pane_picture_width(pane) * scale;
  const int height = pane_picture_height(pane) * scale;
  // Counts decodes that are begun, including those cancelled or dropped later.
  ++pane_state(pane).media_decodes;
  run_archive_task<MediaPicture>(
      cancellable, [target, width, height, cancellable] {
        return decode_media_picture_task(target, width, height, cancellable.get());
      },
      [weak, generation](MediaPicture picture) {
        // A result for an earlier generation is discarded here, so a slow decode can't cover the
        // picture of a newer target.
        if (Ref<TwDetailsPane> p = current_pane(weak, generation)) show_media_picture(p.get(), std::move(picture));
      });
}

// Stops the pending timer and the running work but leaves the generation alone. Callers that also
// need late results dropped raise it themselves, as set_media_target and stop_media_section do.
void cancel_load(DetailsPaneState& state) {
  if (state.media_timer != 0) {
    g_source_remove(state.media_timer);
    // Zero means no timer; removing the same id twice would make GLib complain, or could hit
    // another source that was given the id since.
    state.media_timer = 0;
  }
  if (state.media_cancellable) g_cancellable_cancel(state.media_cancellable.get());
  // A cancelled object stays cancelled, so it is dropped and the next load makes a new one.
  // Running work holds its own reference.
  state.media_cancellable = {};
}

bool designates(const MediaTarget& target, std::string_view uri) {
  // A picture file is kept as a path and must be turned into a URI first; the other kinds compare
  // their stored address as it stands.
  if (const auto* file = std::get_if<MediaTarget::PictureFile>(&target.kind)) return file_uri_of(file->location) == uri;
  if (const auto* playable = std::get_if<MediaTarget::Playable>(&target.kind)) return playable->location == uri;
  if (const auto* thumb = std::get_if<MediaTarget::DesktopThumbnail>(&target.kind)) return thumb->address == uri;
  // What is left must be a folder picture. A kind added to the variant needs its own line above,
  // or this std::get throws.
  return std::get<MediaTarget::FolderPicture>(target.kind).address == uri;
}

}  // namespace

int media_picture_width(int width_request, int pane_width) {
  // A request of 300 gives 298. Without one, an allocated width of 300 gives 299, and a pane not
  // yet allocated (0) gives -1 and so the fallback of 261.
  const int width = width_request > 0 ? width_request - 2 : pane_width - 1;
  return width < 2 ? kFallbackWidth : width;
}

int preview_picture_height(std::optional<int> chosen, int picture_width, int pane_height) {
  if (!chosen) {
    // Keeps 180 pixels of the pane for the rest and 33 for the margins. The branches meet at 276:
    // 276 - 180 - 33 is 63. For a pane 800 high the limit is 587, and a picture width of 300 gives
    // 300 * 180 / 261 = 206. The outer max keeps 180 even where the limit is lower.
    const int limit = pane_height <= 0 ? 607 : pane_height < 276 ? 63 : std::min(pane_height - 180, 640) - 33;
    return std::max(180, std::min(limit, int(std::int64_t(picture_width) * 180 / 261)));
  }
  // The same 63 that 96 itself gives (96 - 33), so the picture stops shrinking there.
  if (*chosen < kLeastHeight) return 63;
  // The chosen height is held to what the pane allows now, without changing the stored choice. 200
  // gives 167, and a bound below 35 still leaves one pixel.
  const int least = std::min(*chosen, preview_height_limit(pane_height));
  return least < 35 ? 1 : least - 33;
}

namespace {

constexpr const char* kVideoCapKey = "tw-video-height-cap";

// The video's children as its own layout places them (each over the whole widget), with the
// natural height held to the cap while one is set.
void capped_video_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum, int* natural,
                          int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  // The children lie on top of each other, so the widget needs the largest of their sizes and not
  // the sum.
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_should_layout(c)) continue;
    int cmin = 0, cnat = 0;
    gtk_widget_measure(c, orientation, for_size, &cmin, &cnat, nullptr, nullptr);
    *minimum = std::max(*minimum, cmin);
    *natural = std::max(*natural, cnat);
  }
  // A cap of 0 or less is none. The minimum still wins over the cap, because GTK needs a natural
  // size no smaller than the minimum: natural 500 with cap 160 gives 160, but 200 when the minimum
  // is 200.
  const int cap = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kVideoCapKey));
  if (orientation == GTK_ORIENTATION_VERTICAL && cap > 0) *natural = std::max(*minimum, std::min(*natural, cap));
}

void capped_video_allocate(GtkWidget* widget, int width, int height, int baseline) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_should_layout(c)) gtk_widget_allocate(c, width, height, baseline, nullptr);
}

}  // namespace

void size_media_video(GtkWidget* video, std::optional<int> chosen, int pane_height) {
  // The key doubles as the sign that the layout manager is in place, so it is installed on the
  // first call only. Storing 0 would be storing null, which removes the key; hence -1 stands for
  // no cap, and a chosen height always gives at least 1.
  if (g_object_get_data(G_OBJECT(video), kVideoCapKey) == nullptr)
    gtk_widget_set_layout_manager(video, gtk_custom_layout_new(nullptr, capped_video_measure, capped_video_allocate));
  const int height = media_video_height(chosen, pane_height);
  // 0 is no cap; the key stays set once the layout is ours.
  g_object_set_data(G_OBJECT(video), kVideoCapKey, GINT_TO_POINTER(chosen ? height : -1));
  // The request is the least height. With a chosen height of 200 the request and the cap are both
  // 160, which pins the video; with none it is at least 180 and may grow to its natural height.
  gtk_widget_set_size_request(video, -1, height);
  // GTK doesn't watch object data, so a change of the cap alone would not be measured again
  // without this.
  gtk_widget_queue_resize(video);
}

int media_video_height(std::optional<int> chosen, int pane_height) {
  if (!chosen) return 180;
  // Continues the lower end of the next line, where 96 gives 96 - 40 = 56.
  if (*chosen < kLeastHeight) return 56;
  // Raising the height to 41 before taking 40 off keeps the result at 1 or more, however low the
  // pane's bound is.
  return std::max(std::min(*chosen, preview_height_limit(pane_height)), 41) - 40;
}

MediaPictureLayout media_picture_layout(int width, int height, int intrinsic_width, int intrinsic_height,
                                        bool user_width, bool chosen_height) {
  MediaPictureLayout layout;
  layout.height_request = height;
  if (chosen_height) {
    // The margins add up to the 33 that preview_picture_height takes off: a chosen 200 gives a
    // picture of 167 and 33 around it. Change them together.
    layout.margin_top = 17;
    layout.margin_bottom = 16;
  }
  if (intrinsic_width <= 0 || intrinsic_height <= 0) return layout;
  // The height the picture would have at the full width, in 64 bits so that large dimensions can't
  // overflow the product.
  const std::int64_t h = std::int64_t(width) * intrinsic_height / intrinsic_width;
  const int fitted = int(std::clamp<std::int64_t>(h, 1, std::max(height, 1)));
  // A wide picture doesn't fill the height, so its box shrinks to fit: 1600 by 400 in 298 by 206
  // gets 74 high. A tall one, 400 by 1600, would need 1192, is held to 206 and keeps the full
  // height with the default fit.
  if (fitted < height) {
    layout.fit = GTK_CONTENT_FIT_COVER;
    layout.height_request = fitted;
    // Under a user's width no width is requested, since the request would keep the pane from being
    // dragged narrower.
    layout.width_request = user_width ? -1 : width;
  }
  return layout;
}

void DetailsPane::set_media_target(TwDetailsPane* pane, std::optional<MediaTarget> target) {
  DetailsPaneState& state = pane_state(pane);
  // A hidden pane has no target, so hiding it ends the load and the player at the next call.
  if (!gtk_widget_get_visible(GTK_WIDGET(pane))) target.reset();
  // The same target again keeps its picture or running player; a forced reload has to clear the
  // stored target first.
  if (target == state.media_target) return;
  state.media_target = target;
  // These rows, such as "Dimensions" and "Length", belong to the former target, and the grid is
  // rebuilt only if there were some.
  if (!state.extra_rows.empty()) {
    state.extra_rows.clear();
    rebuild_rows(pane);
  }
  // Raised before anything is stopped, so a signal the old player sends while it shuts down
  // already counts as outdated and can't set the autoplay flag for the next item.
  ++state.media_generation;
  cancel_load(state);
  shut_down_player(state);
  set_centre_widget(pane, nullptr);
  if (!target) return;
  state.media_cancellable = adopt(g_cancellable_new());
  struct Armed {
    WeakObject<TwDetailsPane> pane;
    MediaTarget target;
    Ref<GCancellable> cancellable;
    std::uint64_t generation;
  };
  state.media_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kMediaDelayMs,
      +[](gpointer data) -> gboolean {
        auto* armed = static_cast<Armed*>(data);
        Ref<TwDetailsPane> p = current_pane(armed->pane, armed->generation);
        // The id in the state is left alone here, because after a change of generation it may
        // belong to a newer timer.
        if (!p) return G_SOURCE_REMOVE;
        // The source ends when this returns, so its id is forgotten before the load; cancel_load
        // would otherwise try to remove a finished source.
        pane_state(p.get()).media_timer = 0;
        load_media_target(p.get(), armed->target, armed->cancellable, armed->generation);
        return G_SOURCE_REMOVE;
      },
      new Armed{WeakObject<TwDetailsPane>(pane), *target, state.media_cancellable, state.media_generation},
      +[](gpointer data) { delete static_cast<Armed*>(data); });
}

const std::optional<MediaTarget>& DetailsPane::media_target(TwDetailsPane* pane) { return pane_state(pane).media_target; }

void DetailsPane::cancel_media_load(TwDetailsPane* pane) { cancel_load(pane_state(pane)); }

// Ends the load and the player but leaves the target, the rows and the centre widget as they are.
// The raised generation turns away whatever still comes back.
void stop_media_section(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  ++state.media_generation;
  cancel_load(state);
  shut_down_player(state);
}

bool DetailsPane::refresh_media_for(TwDetailsPane* pane, std::string_view uri) {
  DetailsPaneState& state = pane_state(pane);
  if (!state.media_target || !designates(*state.media_target, uri)) return false;
  // Emptying the stored target makes the new one differ from it; set_media_target would otherwise
  // return early and reload nothing.
  std::optional<MediaTarget> target = std::exchange(state.media_target, std::nullopt);
  set_media_target(pane, std::move(target));
  return true;
}

void DetailsPane::layout_media_picture(TwDetailsPane* pane, GtkPicture* picture) {
  GdkPaintable* paintable = gtk_picture_get_paintable(picture);
  // Without a paintable both sizes are 0, and the layout then sets just the height and the
  // margins.
  const int w = paintable != nullptr ? gdk_paintable_get_intrinsic_width(paintable) : 0;
  const int h = paintable != nullptr ? gdk_paintable_get_intrinsic_height(paintable) : 0;
  const MediaPictureLayout layout =
      media_picture_layout(pane_picture_width(pane), pane_picture_height(pane), w, h,
                           pane_state(pane).user_width.has_value(), applied_chosen_height(pane).has_value());
  gtk_picture_set_content_fit(picture, layout.fit);
  gtk_widget_set_size_request(GTK_WIDGET(picture), layout.width_request, layout.height_request);
  gtk_widget_set_margin_top(GTK_WIDGET(picture), layout.margin_top);
  gtk_widget_set_margin_bottom(GTK_WIDGET(picture), layout.margin_bottom);
}

void DetailsPane::relayout_media(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  if (!state.parts_made) return;
  GtkWidget* centre = gtk_center_box_get_center_widget(DetailsPane::parts(pane).preview_area);
  // Only a decoded picture is handled here; the large art and the players don't carry this class.
  if (centre == nullptr || !gtk_widget_has_css_class(centre, "detail-picture") || !state.media_target) return;
  const int height = pane_picture_height(pane);
  const int width = pane_picture_width(pane);
  // The height must match exactly, but a picture decoded wider than needed can be scaled down.
  // Loaded at 298 wide with the same height, it is only laid out again at 250 and decoded anew at
  // 350.
  if (state.picture_loaded_height == height && state.picture_loaded_width >= width) {
    layout_media_picture(pane, GTK_PICTURE(centre));
    return;
  }
  // A width drag would start a decode at nearly every step, so the old picture stays until a call
  // after the drag.
  if (state.width_drag_active || std::holds_alternative<MediaTarget::Playable>(state.media_target->kind)) return;
  const MediaTarget target = *state.media_target;
  // The load starts at once below, so a timer still waiting would start a second one for the same
  // target.
  if (state.media_timer != 0) {
    g_source_remove(state.media_timer);
    state.media_timer = 0;
  }
  if (state.media_cancellable) g_cancellable_cancel(state.media_cancellable.get());
  state.media_cancellable = adopt(g_cancellable_new());
  // The generation stays the same because the target does: the extra rows remain, and the present
  // picture is shown until the new one replaces it.
  load_media_target(pane, target, state.media_cancellable, state.media_generation);
}

void DetailsPane::set_centre_widget(TwDetailsPane* pane, GtkWidget* widget) {
  DetailsPaneState& state = pane_state(pane);
  GtkCenterBox* area = DetailsPane::parts(pane).preview_area;
  // Putting the same widget in again is skipped; null always goes on and sets the large art as the
  // centre once more.
  if (widget == state.preview_widget && widget != nullptr) return;
  state.preview_widget = widget;
  GtkWidget* shown = widget != nullptr ? widget : GTK_WIDGET(DetailsPane::parts(pane).preview);
  gtk_widget_set_valign(shown, GTK_ALIGN_CENTER);
  gtk_center_box_set_center_widget(area, shown);
  // Only a GtkPicture marks the area; a player or the large art takes the mark away again.
  if (widget != nullptr && GTK_IS_PICTURE(widget))
    gtk_widget_add_css_class(GTK_WIDGET(area), "has-picture");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(area), "has-picture");
}

void DetailsPane::release_player(TwDetailsPane* pane, std::uint64_t generation) {
  DetailsPaneState& state = pane_state(pane);
  // A late error from a player of an earlier target must not end the present one.
  if (state.media_generation != generation) return;
  shut_down_player(state);
  set_centre_widget(pane, nullptr);
}

// Borrowed from the state: it may be gone as soon as the target changes or the player is released.
GtkMediaStream* DetailsPane::player(TwDetailsPane* pane) {
  return pane_state(pane).player ? GTK_MEDIA_STREAM(pane_state(pane).player.get()) : nullptr;
}

std::uint64_t DetailsPane::media_generation(TwDetailsPane* pane) { return pane_state(pane).media_generation; }
unsigned DetailsPane::media_decodes(TwDetailsPane* pane) { return pane_state(pane).media_decodes; }

}  // namespace tw
