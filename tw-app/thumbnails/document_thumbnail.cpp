/*
 * Makes a cached thumbnail for an office document by converting it to PDF, rendering the first
 * page, drawing a border and handing the picture to store_generated_thumbnail. The steps run in
 * that order on the calling thread, and the first one that fails decides the outcome. A converter
 * error is returned as it is, so office_failure_code has to read two failure enums and folds both
 * into one scale. The job entry point adds a cancel check ahead of fetching the shared converter.
 */
#include "tw-app/thumbnails/document_thumbnail.hpp"

#include "tw-app/thumbnails/pdf_pages.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"

namespace tw {

namespace {

bool cancelled(GCancellable* c) { return c != nullptr && g_cancellable_is_cancelled(c); }

// GIO gives no path for a URI that has no local file behind it, and that becomes nullopt here.
std::optional<std::string> local_path(const std::string& uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path) return std::nullopt;
  return std::string(path.get());
}

}  // namespace

void frame_document_picture(GdkPixbuf* picture) {
  const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
  // A 3 by 3 picture still keeps one pixel of its own inside the border; at two pixels or less the
  // border would cover everything.
  if (w <= 2 || h <= 2) return;
  const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  guint8* pixels = gdk_pixbuf_get_pixels(picture);
  auto paint = [&](int x, int y) {
    // Rows may be padded, so the row offset uses the stride and not width times channels.
    guint8* p = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x) * std::size_t(channels);
    p[0] = p[1] = p[2] = 200;
    if (channels == 4) p[3] = 255;
  };
  for (int x = 0; x < w; ++x) paint(x, 0), paint(x, h - 1);
  for (int y = 0; y < h; ++y) paint(0, y), paint(w - 1, y);
}

DocumentOutcome document_thumbnail(DocumentConverter* converter, const std::string& cache_home,
                                   const ThumbnailRequest& request, ThumbnailSizeClass size_class,
                                   const std::optional<std::string>& alternative_uri, GCancellable* cancellable) {
  if (converter == nullptr) return DocumentFailure::NotApplicable;
  std::optional<std::string> path = local_path(request.uri);
  // The alternative is tried only when the request's own URI has no local path, not when a later
  // step fails.
  if (!path && alternative_uri) path = local_path(*alternative_uri);
  if (!path) return DocumentFailure::NoLocalFile;
  std::expected<std::string, ConversionFailure> pdf = converter->convert(*path, true, cancellable);
  if (!pdf) return pdf.error();
  const std::int32_t size = size_class_pixels(size_class);
  const SandboxRunner& runner = converter->setup().runner;
  Ref<GdkPixbuf> picture = pdf_first_page_picture(runner, *pdf, size, cancellable);
  // The page gets one more rendering when the first gave nothing, unless a cancel explains the
  // empty result.
  if (!picture && !cancelled(cancellable)) picture = pdf_first_page_picture(runner, *pdf, size, cancellable);
  if (cancelled(cancellable)) return DocumentFailure::Interrupted;
  if (!picture) return DocumentFailure::Failed;
  // The border is painted in place, so it goes on a copy and the rendered picture keeps its edge
  // pixels.
  Ref<GdkPixbuf> framed = adopt(gdk_pixbuf_copy(picture.get()));
  if (!framed) return DocumentFailure::Failed;
  frame_document_picture(framed.get());
  GenerationResult stored = store_generated_thumbnail(cache_home, request, size_class, framed.get());
  if (auto* made = std::get_if<GeneratedThumbnail>(&stored)) return std::move(*made);
  // A failed store counts as Interrupted, which maps to code 5 and so is not remembered against
  // the document.
  return DocumentFailure::Interrupted;
}

DocumentOutcome document_thumbnail_job(const std::string& cache_home, const ThumbnailRequest& request,
                                       ThumbnailSizeClass size_class, const std::optional<std::string>& alternative_uri,
                                       GCancellable* cancellable) {
  if (cancelled(cancellable)) return DocumentFailure::Interrupted;
  return document_thumbnail(DocumentConverter::shared(), cache_home, request, size_class, alternative_uri,
                            cancellable);
}

int office_failure_code(const DocumentOutcome& outcome) {
  if (const auto* own = std::get_if<DocumentFailure>(&outcome)) {
    switch (*own) {
      case DocumentFailure::NotApplicable: return 0;
      case DocumentFailure::NoLocalFile: return 1;
      case DocumentFailure::Failed: return 3;
      case DocumentFailure::Interrupted: return 5;
    }
  }
  if (const auto* converter = std::get_if<ConversionFailure>(&outcome)) {
    switch (*converter) {
      case ConversionFailure::Unavailable: return 0;
      case ConversionFailure::NotAttempted: return 1;
      case ConversionFailure::NotConvertible: return 2;
      case ConversionFailure::TimedOut: return 4;
      case ConversionFailure::Interrupted: return 5;
    }
  }
  // Reached by a stored thumbnail too, since neither get_if matches it; callers should ask for a
  // code only after a failure.
  return 5;
}

}  // namespace tw
