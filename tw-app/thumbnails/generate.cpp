/*
 * Decodes a picture through the guard, writes it to the thumbnail cache as a PNG with its source's
 * details in text chunks, and returns the cache path with a texture for display.
 * generate_thumbnail_task wraps generate_thumbnail with the early cancel check and the retry, and
 * generate_thumbnail ends in store_generated_thumbnail, which also accepts pixbufs decoded
 * elsewhere. Two further helpers work in memory only: one decodes bytes, the other scales and
 * crops to a box.
 */
#include "tw-app/thumbnails/generate.hpp"

#include <algorithm>
#include <cmath>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/thumbnail_cache/policy.hpp"

namespace tw {

namespace {

bool cancelled(GCancellable* c) { return c != nullptr && g_cancellable_is_cancelled(c); }

ThumbnailSubject subject_of(const ThumbnailRequest& request) {
  // A missing or negative modification time becomes 0, because the subject holds it unsigned and a
  // plain cast of -1 would give a huge value.
  return {request.uri, std::uint64_t(std::max<std::int64_t>(0, request.modified.value_or(0))), request.size};
}

}  // namespace

GenerationResult generate_thumbnail(const std::string& cache_home, const ThumbnailRequest& request,
                                    ThumbnailSizeClass size_class, GCancellable* cancellable) {
  picture_trace("generate", request.uri);
  const int side = size_class_pixels(size_class);
  Ref<GFile> file = adopt(g_file_new_for_uri(request.uri.c_str()));
  auto decoded = decode_picture(PictureSource::file(file.get()), side, side, kPictureLimits, cancellable);
  if (!decoded) {
    // The token is asked before the error kind, so a decode broken off by a cancel is reported as
    // Cancelled whatever error it ended with.
    if (cancelled(cancellable)) return ThumbnailFailure::Cancelled;
    switch (decoded.error().kind) {
      case PictureErrorKind::TooLarge: return ThumbnailFailure::TooLarge;
      case PictureErrorKind::Unreadable: return ThumbnailFailure::Unreadable;
      case PictureErrorKind::Undecodable: return ThumbnailFailure::Damaged;
      case PictureErrorKind::TimedOut: return ThumbnailFailure::TimedOut;
      case PictureErrorKind::Cancelled: return ThumbnailFailure::Cancelled;
    }
    return ThumbnailFailure::Unreadable;
  }
  // Last cancel check: once storing begins, the file is written and the texture made regardless of
  // the token.
  if (cancelled(cancellable)) return ThumbnailFailure::Cancelled;
  return store_generated_thumbnail(cache_home, request, size_class, decoded->pixbuf.get());
}

GenerationResult store_generated_thumbnail(const std::string& cache_home, const ThumbnailRequest& request,
                                           ThumbnailSizeClass size_class, GdkPixbuf* pixbuf) {
  const std::string path = cached_thumbnail_path(cache_home, request.uri, size_class);
  // Pictures that already lie in the thumbnail cache get no thumbnail of their own, otherwise
  // browsing the cache would keep adding files to it.
  if (is_inside_thumbnail_cache(cache_home, request.uri)) return ThumbnailFailure::Failed;
  std::optional<std::string> type;
  if (!request.content_type.empty()) type = request.content_type;
  const auto entries = write_thumbnail_png_text(subject_of(request), type);
  std::vector<char*> keys, values;
  for (const PngTextEntry& e : entries) {
    // The "tEXt::" prefix tells gdk-pixbuf's PNG writer to store the pair as a text chunk.
    keys.push_back(g_strconcat("tEXt::", e.keyword, nullptr));
    values.push_back(g_strdup(e.value.c_str()));
  }
  // gdk_pixbuf_save_to_bufferv finds the end of both lists by a null pointer; g_free accepts that
  // null in the loops below.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  gchar* buffer = nullptr;
  gsize length = 0;
  const gboolean saved = gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &length, "png", keys.data(), values.data(), nullptr);
  for (char* k : keys) g_free(k);
  for (char* v : values) g_free(v);
  if (!saved) return ThumbnailFailure::Failed;
  auto written = write_cache_file_atomically(path, std::span(reinterpret_cast<const std::uint8_t*>(buffer), length));
  g_free(buffer);
  if (!written) return ThumbnailFailure::Failed;
  picture_trace("written", request.uri);
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int longer = std::max(w, h);
  const std::int64_t d = request.pixel_size;
  Ref<GdkPixbuf> shown = share(pixbuf);
  // Only the texture is reduced to the requested size; the cached file keeps the full size class.
  // A 256 by 128 picture with pixel_size 100 is shown at 100 by 50. The products are 64-bit, and
  // the floor of 1 keeps very thin pictures from rounding down to nothing. If scaling fails, the
  // unscaled picture is shown.
  if (d >= 1 && d < longer) {
    const int sw = std::max<int>(1, int(d * w / longer)), sh = std::max<int>(1, int(d * h / longer));
    if (Ref<GdkPixbuf> scaled = adopt(gdk_pixbuf_scale_simple(pixbuf, sw, sh, GDK_INTERP_BILINEAR))) shown = scaled;
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Ref<GdkTexture> texture = adopt(gdk_texture_new_for_pixbuf(shown.get()));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return GeneratedThumbnail{path, std::move(texture)};
}

Ref<GdkPixbuf> decode_thumbnail_bytes(std::span<const std::uint8_t> bytes, std::int32_t size, GCancellable* cancellable) {
  PictureBytes copy(bytes.begin(), bytes.end());
  auto decoded =
      decode_picture(PictureSource::reader(bytes_reader(std::move(copy))), size, size, kPictureLimits, cancellable);
  if (!decoded) return {};
  return std::move(decoded->pixbuf);
}

// Takes the larger of the two ratios so that both sides fill the box, then cuts the overhang
// equally from both ends. For 400 by 200 into 100 by 100 the ratios are 0.25 and 0.5, the scaled
// picture is 200 by 100, and the cut starts at x = 50.
Ref<GdkPixbuf> cover_crop_pixbuf(GdkPixbuf* pixbuf, int box_width, int box_height) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const double across = double(box_width) / w, down = double(box_height) / h;
  // Zero divided by zero gives NaN, and std::max would return a NaN passed as its first argument,
  // so only across needs the test.
  const double factor = std::isnan(across) ? down : std::max(across, down);
  Ref<GdkPixbuf> scaled = share(pixbuf);
  int sw = w, sh = h;
  if (factor < 1.0) {
    // Clamped before the cast because converting a double outside int's range is undefined.
    auto rounded = [](double v) { return int(std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX))); };
    // Rounding must not leave a side shorter than the box, or the crop would miss a pixel row or
    // column.
    sw = std::max({rounded(w * factor), box_width, 1});
    sh = std::max({rounded(h * factor), box_height, 1});
    scaled = adopt(gdk_pixbuf_scale_simple(pixbuf, sw, sh, GDK_INTERP_HYPER));
    if (!scaled) return {};
  }
  // A picture that was not scaled may be smaller than the box on one side; that side stays whole
  // and the result is smaller than the box.
  const int cw = std::min(sw, box_width), ch = std::min(sh, box_height);
  Ref<GdkPixbuf> area = adopt(gdk_pixbuf_new_subpixbuf(scaled.get(), (sw - cw) / 2, (sh - ch) / 2, cw, ch));
  if (!area) return {};
  // A sub-pixbuf shares its parent's pixels, so the copy lets the larger picture go and separates
  // the result from the caller's pixbuf.
  return adopt(gdk_pixbuf_copy(area.get()));
}

std::optional<GenerationResult> generate_thumbnail_task(const std::string& cache_home, const ThumbnailRequest& request,
                                                        ThumbnailSizeClass size_class, GCancellable* cancellable) {
  if (cancelled(cancellable)) return std::nullopt;
  GenerationResult result = generate_thumbnail(cache_home, request, size_class, cancellable);
  // Other failures are returned at once, and the second result stands even when it is Damaged
  // again.
  if (std::holds_alternative<ThumbnailFailure>(result) && std::get<ThumbnailFailure>(result) == ThumbnailFailure::Damaged)
    result = generate_thumbnail(cache_home, request, size_class, cancellable);
  return result;
}

}  // namespace tw
