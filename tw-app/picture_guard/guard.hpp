// The one way the application turns a picture into an upright pixel buffer that fits a box:
// in a decoder helper process when one can run here, else in the application under the same
// limits. Blocks the calling thread: call it off the main context.
#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tw-app/picture_guard/protocol.hpp"
#include "tw-app/picture_guard/source.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

// Limits the callers pass.
inline constexpr PictureLimits kPictureLimits{67'108'864, 268'435'456, {10, 0}};
inline constexpr PictureLimits kCachedThumbnailLimits{1'048'576, 1'048'576, {10, 0}};
inline constexpr PictureLimits kPictureSizeProbe{0, 0, {10, 0}};

[[nodiscard]] PictureResult decode_picture(PictureSource source, std::int32_t max_width, std::int32_t max_height,
                                           const PictureLimits& limits, GCancellable* cancellable);
// The in-application road alone (also when no helper runs here).
[[nodiscard]] PictureResult decode_in_app(PictureSource source, std::int32_t max_width, std::int32_t max_height,
                                          const PictureLimits& limits, GCancellable* cancellable);

// A regular file at `path` decoded into a `size` box; none on any failure.
[[nodiscard]] Ref<GdkTexture> decode_file_texture(const std::string& path, std::int32_t size, GCancellable* cancellable);

// The pixel size of a local picture read from at most 256 KiB of its start, without decoding:
// none for a network location, anything but a regular file, or a header that does not say.
[[nodiscard]] std::optional<std::pair<std::int32_t, std::int32_t>> probe_picture_size(const std::string& uri);
// Main-context half of an image that shows a picture decoded in the background: `decode` runs
// on GLib's workers and its texture becomes the image's paintable if the image still exists.
void fill_picture_image(GtkImage* image, std::move_only_function<Ref<GdkTexture>(GCancellable*)> decode,
                        GCancellable* cancellable = nullptr);

// Twice the pixel size, saturating at the largest 32-bit value.
[[nodiscard]] std::int32_t doubled_picture_box(std::int32_t pixel_size);
// The picture at the address decoded into a box of twice the size (sharp on a scale-2 screen),
// under the general picture limits and without a cancellable; none on any failure. Blocks.
[[nodiscard]] Ref<GdkTexture> picture_decode_job(const std::string& uri, std::int32_t pixel_size);

// Arms the idle reaper on the default main context when it is not armed.
void arm_idle_reaper();
[[nodiscard]] bool idle_reaper_armed();
// Starts decoder helpers ahead of use, at most four, on a detached thread tw-picture-warm-up;
// nothing when no helper runs here.
void start_picture_warm_up(unsigned count);
// The warm-up's body (blocking).
void warm_up_decoders(unsigned count);

}  // namespace tw
