// Pictures of PDF pages from poppler's pdftoppm, always run in the sandbox. Blocking: workers.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/sandbox/sandbox.hpp"

namespace tw {

// The first page fit into size x size pixels.
[[nodiscard]] Ref<GdkPixbuf> pdf_first_page_picture(const SandboxRunner& runner, const std::string& pdf,
                                                    std::int32_t size, GCancellable* cancellable);
// Pages first..last (from 1) at the width, each cut at four times the width; none when no page
// came or the run was cancelled. Each page is decoded on a helper thread as soon as
// pdftoppm has written it.
[[nodiscard]] std::optional<std::vector<Ref<GdkPixbuf>>> render_pdf_pages(const SandboxRunner& runner,
                                                                        const std::string& pdf, std::uint32_t first,
                                                                        std::uint32_t last, std::int32_t width,
                                                                        GCancellable* cancellable);
// The number of pages of the PDF as poppler's pdfinfo reads it; none when it cannot say.
[[nodiscard]] std::optional<std::uint32_t> pdf_page_count(const SandboxRunner& runner, const std::string& pdf,
                                                        GCancellable* cancellable);
// The sandbox for PDF pages, detected once per process, when pdftoppm is installed.
[[nodiscard]] const std::optional<SandboxRunner>& pdf_page_runner();
// "page-<number>.png" names of a folder by their number; other names are left out.
[[nodiscard]] std::vector<std::string> page_files_in_order(const std::vector<std::string>& names);

}  // namespace tw
