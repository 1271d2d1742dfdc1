// Thumbnails the program makes itself from pictures it can decode (in a guarded helper), stored
// in the shared cache in the freedesktop form. Blocking: call on a worker.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "tw-core/base/gobject.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {

struct ThumbnailRequest;

struct GeneratedThumbnail {
  std::string path;
  Ref<GdkTexture> texture;
};

enum class ThumbnailFailure : std::uint8_t { Unreadable = 0, Damaged = 1, TooLarge = 2, TimedOut = 3, Failed = 4, Cancelled = 5 };

using GenerationResult = std::variant<GeneratedThumbnail, ThumbnailFailure>;

[[nodiscard]] GenerationResult generate_thumbnail(const std::string& cache_home, const ThumbnailRequest& request,
                                                  ThumbnailSizeClass size_class, GCancellable* cancellable);
[[nodiscard]] GenerationResult store_generated_thumbnail(const std::string& cache_home, const ThumbnailRequest& request,
                                                         ThumbnailSizeClass size_class, GdkPixbuf* pixbuf);
// A whole picture in memory into a size box, under the standard limits, through the picture
// guard (in a decoder helper when one runs here); none on any failure or cancel.
[[nodiscard]] Ref<GdkPixbuf> decode_thumbnail_bytes(std::span<const std::uint8_t> bytes, std::int32_t size,
                                                    GCancellable* cancellable = nullptr);
// The picture scaled to cover the box (never enlarged) and cut to it around its centre; none
// when scaling fails. The gallery's tiles.
[[nodiscard]] Ref<GdkPixbuf> cover_crop_pixbuf(GdkPixbuf* pixbuf, int box_width, int box_height);
// The generation task's body: nothing when already cancelled; a second try after Damaged.
[[nodiscard]] std::optional<GenerationResult> generate_thumbnail_task(const std::string& cache_home,
                                                                      const ThumbnailRequest& request,
                                                                      ThumbnailSizeClass size_class,
                                                                      GCancellable* cancellable);

}  // namespace tw
