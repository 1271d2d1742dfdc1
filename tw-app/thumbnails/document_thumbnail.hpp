// Thumbnails of office documents: converted to PDF by the office suite, the first page rendered
// by pdftoppm (both in the sandbox), framed and stored in the shared cache. Blocking: workers.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "tw-app/thumbnails/generate.hpp"
#include "tw-core/preview/document_converter.hpp"

namespace tw {

struct ThumbnailRequest;

enum class DocumentFailure : std::uint8_t { NotApplicable, NoLocalFile, Failed, Interrupted };
// The stored thumbnail, the step's own failure, or the converter's reason passed on unchanged.
using DocumentOutcome = std::variant<GeneratedThumbnail, DocumentFailure, ConversionFailure>;

// One grey pixel around the picture, when it is wider and higher than two pixels.
void frame_document_picture(GdkPixbuf* picture);
[[nodiscard]] DocumentOutcome document_thumbnail(DocumentConverter* converter, const std::string& cache_home,
                                                 const ThumbnailRequest& request, ThumbnailSizeClass size_class,
                                                 const std::optional<std::string>& alternative_uri,
                                                 GCancellable* cancellable);
// The worker's body: cancelled before it starts is Interrupted; the process's converter.
[[nodiscard]] DocumentOutcome document_thumbnail_job(const std::string& cache_home, const ThumbnailRequest& request,
                                                     ThumbnailSizeClass size_class,
                                                     const std::optional<std::string>& alternative_uri,
                                                     GCancellable* cancellable);
// 0 to 5: the failures worth remembering for the run come below 4 (the document will not do
// better this run); a time-out or an interruption may go another time.
[[nodiscard]] int office_failure_code(const DocumentOutcome& outcome);

}  // namespace tw
