// Document pages in one run, interleaved rounds, medians:
// - PDF pages 1-4 at 476 px through the sandboxed page renderer (pictures decoded) against a
//   bare pdftoppm run writing the same PNGs;
// - a cold conversion of a word-processor document of a few pages through the converter (queue,
//   sandbox, cache store) with LibreOffice against the same program run bare with the same
//   arguments, a fresh profile folder each run. The suite is taken from the system; when it is
//   missing and this runs as root (as it does in the build root), it is installed from the
//   package archive first, never into the build root's own package list;
// - the same with a stand-in office program that copies a PDF (5-10 ms): what the converter
//   itself adds, with no target.
#include <cairo-pdf.h>
#include <glib/gstdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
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

bool run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gchar** envp = g_get_environ();
  for (const std::string& e : env) {
    const std::size_t eq = e.find('=');
    envp = g_environ_setenv(envp, e.substr(0, eq).c_str(), e.c_str() + eq + 1, TRUE);
  }
  int status = 0;
  const auto flags =
      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  const bool ran = g_spawn_sync(nullptr, args.data(), envp, flags, nullptr, nullptr, nullptr,
                                nullptr, &status, nullptr);
  g_strfreev(envp);
  return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The suite from the system, else installed now when this runs as root; empty when neither.
std::string find_office() {
  std::string office = tw::find_office_program();
  if (!office.empty() || geteuid() != 0) return office;
  std::printf("installing LibreOffice (libreoffice-writer-nogui) for the conversion rows\n");
  std::fflush(stdout);
  if (std::system("DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "
                  "libreoffice-writer-nogui >/dev/null 2>&1") != 0)
    return {};
  return tw::find_office_program();
}

// A flat word-processor document of about seven pages of running text.
void write_document(const std::string& path, int round) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>\n"
      << std::format("<text:h text:outline-level=\"1\">Report {}</text:h>\n", round);
  for (int i = 0; i < 120; ++i)
    out << std::format(
        "<text:p>Paragraph {}: the quick brown fox jumps over the lazy dog, sentence after "
        "sentence, so that the page fills with the running text of a letter or a "
        "report.</text:p>\n",
        i);
  out << "</office:text></office:body></office:document>\n";
}

// Cold conversions in interleaved rounds: the program bare, with the converter's arguments and a
// fresh profile folder holding the converter's settings file, then the converter on a new file.
void conversion_rows(const std::string& dir, const std::string& office,
                     const tw::SandboxRunner& runner, int rounds,
                     const std::function<void(const std::string&, int)>& make_document,
                     const std::string& label, const std::string& row, const std::string& target) {
  tw::DocumentConverter converter(tw::ConverterSetup{office, runner, dir + "/cache-" + label, 60});
  std::vector<double> converted, plain;
  int failed = 0, bare_failed = 0;
  for (int r = 0; r < rounds; ++r) {
    const std::string doc =
        std::format("{}/{}-{}.{}", dir, label, r, label == "office" ? "fodt" : "docx");
    make_document(doc, r);
    const std::string work = dir + "/plain";
    fs::create_directories(work + "/profile/user");
    fs::create_directories(work + "/out");
    std::ofstream(work + "/profile/user/registrymodifications.xcu")
        << tw::office_registry_modifications();
    plain.push_back(seconds([&] {
      if (!run({office, "--headless", "--invisible", "--norestore", "--nolockcheck", "--nodefault",
                "--nologo", "--nofirststartwizard",
                "-env:UserInstallation=file://" + work + "/profile", "--convert-to", "pdf",
                "--outdir", work + "/out", doc},
               {"MAX_CONCURRENCY=4"}))
        ++bare_failed;
    }));
    fs::remove_all(work);
    converted.push_back(seconds([&] {
      if (const auto pdf = converter.convert(doc, false, nullptr); !pdf) {
        std::printf("cold conversion (%s) round %d failed: %d\n", label.c_str(), r,
                    int(pdf.error()));
        ++failed;
      }
    }));
  }
  if (failed + bare_failed > 0) {
    std::printf(
        "cold conversion (%s): %d of %d runs through the converter and %d bare failed, no row\n",
        label.c_str(), failed, rounds, bare_failed);
    return;
  }
  std::printf("cold conversion (%s): ours %.1f ms, bare %.1f ms (medians of %d)\n", label.c_str(),
              bench::median_of(converted) * 1e3, bench::median_of(plain) * 1e3, rounds);
  bench::paired_ratio_row(row, converted, plain, target);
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

  if (const std::string office = find_office(); office.empty()) {
    std::printf(
        "LibreOffice is not installed and cannot be installed here: no LibreOffice conversion "
        "row\n");
  } else {
    conversion_rows(dir, office, *runner, 7, write_document, "office",
                    "cold conversion, LibreOffice / bare soffice", "<=1.15");
  }

  const std::string stand_in = dir + "/soffice";
  std::ofstream(stand_in) << "#!/bin/sh\nhere=$(dirname \"$0\")\nout=\n"
                             "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                             "cat \"$here/pages.pdf\" > \"$out/tidewell-item.pdf\"\n";
  fs::permissions(stand_in, fs::perms::owner_all);
  conversion_rows(
      dir, stand_in, *runner, kRounds,
      [](const std::string& doc, int r) { std::ofstream(doc) << "PK\x03\x04 round " << r; },
      "stand-in", "cold conversion, stand-in office / bare", "");
  fs::remove_all(dir);
  return 0;
}
