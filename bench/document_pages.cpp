// Document pages in one run, interleaved rounds, medians:
// - PDF pages 1-4 at 476 px through the sandboxed page renderer (pictures decoded) against a
//   bare pdftoppm run writing the same PNGs;
// - a cold conversion through the converter (queue, sandbox, cache store) against the same
//   office program run bare. No office suite is installed here, so the office program is a
//   stand-in that copies a PDF: the row measures what the converter adds, not the suite.
#include <cairo-pdf.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/thumbnails/pdf_pages.hpp"
#include "tw-core/preview/document_converter.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 11;

double seconds(const std::function<void()>& work) {
  const gint64 start = g_get_monotonic_time();
  work();
  return double(g_get_monotonic_time() - start) / 1e6;
}

void write_pages(const std::string& path, int count) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < count; ++page) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 11);
    for (int line = 0; line < 60; ++line) {
      cairo_move_to(cr, 40, 40 + 12 * line);
      cairo_show_text(cr, "The quick brown fox jumps over the lazy dog, line after line of a page.");
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int status = 0;
  return g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      nullptr) &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const std::optional<tw::SandboxRunner>& runner = tw::pdf_page_runner();
  if (!runner) {
    std::printf("no pdftoppm or sandbox: nothing to measure\n");
    return 0;
  }
  char work[] = "/var/tmp/tw-bench-docs-XXXXXX";  // outside the folder the sandbox replaces
  if (g_mkdtemp(work) == nullptr) return 1;
  const std::string dir = work;
  const std::string pdf = dir + "/pages.pdf";
  write_pages(pdf, 8);

  std::vector<double> ours, bare;
  for (int r = 0; r < kRounds; ++r) {
    const std::string out = dir + "/bare";
    fs::create_directories(out);
    bare.push_back(seconds([&] {
      run({"pdftoppm", "-png", "-f", "1", "-l", "4", "-scale-to-x", "476", "-scale-to-y", "-1", pdf, out + "/page"});
    }));
    fs::remove_all(out);
    ours.push_back(seconds([&] {
      auto pages = tw::render_pdf_pages(*runner, pdf, 1, 4, 476, nullptr);
      if (!pages || pages->size() != 4) std::printf("pages failed\n");
    }));
  }
  std::printf("pdf pages 1-4 at 476 px: ours %.1f ms, bare pdftoppm %.1f ms\n", bench::median_of(ours) * 1e3,
              bench::median_of(bare) * 1e3);
  bench::paired_ratio_row("pdf pages 1-4 / bare pdftoppm", ours, bare, "<=1.2");

  const std::string office = dir + "/soffice";
  std::ofstream(office) << "#!/bin/sh\nhere=$(dirname \"$0\")\nout=\n"
                           "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                           "cat \"$here/pages.pdf\" > \"$out/tidewell-item.pdf\"\n";
  fs::permissions(office, fs::perms::owner_all);
  tw::DocumentConverter converter(tw::ConverterSetup{office, *runner, dir + "/cache"});
  std::vector<double> converted, plain;
  for (int r = 0; r < kRounds; ++r) {
    const std::string doc = dir + "/doc" + std::to_string(r) + ".docx";
    std::ofstream(doc) << "PK\x03\x04 round " << r;
    const std::string out = dir + "/plain";
    fs::create_directories(out);
    plain.push_back(seconds([&] { run({office, "--headless", "--convert-to", "pdf", "--outdir", out, doc}); }));
    fs::remove_all(out);
    converted.push_back(seconds([&] {
      if (!converter.convert(doc, false, nullptr)) std::printf("conversion failed\n");
    }));
  }
  std::printf("cold conversion (stand-in office program): ours %.1f ms, bare %.1f ms\n",
              bench::median_of(converted) * 1e3, bench::median_of(plain) * 1e3);
  bench::paired_ratio_row("cold conversion, stand-in office / bare", converted, plain, "<=1.15");
  fs::remove_all(dir);
  return 0;
}
