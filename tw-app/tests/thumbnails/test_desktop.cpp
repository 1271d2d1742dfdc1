// Real ".thumbnailer" files whose programs run in bubblewrap, friendly and hostile.
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tw-app/tests/thumbnails/fixtures.hpp"
#include "tw-app/thumbnails/desktop_thumbnailers.hpp"
#include "tw-app/thumbnails/document_thumbnail.hpp"
#include "tw-app/thumbnails/pdf_pages.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/tests/sandbox/without_task_cap.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

// The stream is a temporary, closed at the end of its statement, so the text is on disk before a
// caller reads the folder.
void write_text(const std::string& path, const std::string& text) {
  g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0700);
  std::ofstream(path) << text;
}

// `extra` goes in front of the Exec line as it is, so it must bring its own line end, as the
// TryExec lines below do.
std::string entry(const std::string& exec, const std::string& types, const std::string& extra = "") {
  return "[Thumbnailer Entry]\n" + extra + "Exec=" + exec + "\nMimeType=" + types + "\n";
}

// The expected list holds two orders at once: the folders in the order given, and inside a folder
// the files by name, so A.thumbnailer comes before b.thumbnailer although it was written later.
// The system entry stays in the list although user-b already handles image/x-a.
TEST(DesktopThumbnailers, FilesAreReadInOrderAndChecked) {
  const std::string user = make_dir(), system_dir = make_dir();
  // Parts are trimmed of Unicode white space (here an em space and a no-break space).
  write_text(user + "/b.thumbnailer", entry("user-b %i %o", "image/x-a; ;\u2003image/x-b\u00a0;"));
  write_text(user + "/A.thumbnailer", entry("user-A %i", "image/x-b"));
  // A file whose name is nothing but the suffix is passed over, though its content is a valid
  // entry.
  write_text(user + "/.thumbnailer", entry("hidden", "image/x-c"));
  // The two TryExec entries differ in whether the program exists: this one is dropped, the next is
  // kept, and its bare name `true` shows that a full path is not required.
  write_text(user + "/missing-try.thumbnailer", entry("x", "image/x-d", "TryExec=/nonexistent/prog\n"));
  write_text(user + "/try-ok.thumbnailer", entry("y", "image/x-e", "TryExec=true\n"));
  // Each part is empty once trimmed (the escape is an ideographic space), so no type is left and
  // the entry is dropped.
  write_text(user + "/no-types.thumbnailer", entry("z", " ;\u3000; "));
  write_text(user + "/broken.thumbnailer", "not a key file");
  // The long line starts with # and is a comment to the key file parser, so the entry itself is
  // well formed and its size is what keeps it out.
  write_text(user + "/big.thumbnailer", entry("big", "image/x-f") + "#" + std::string(70'000, 'x') + "\n");
  write_text(system_dir + "/sys.thumbnailer", entry("system %i", "image/x-a"));
  auto entries = find_desktop_thumbnailers({user, system_dir});
  std::vector<std::string> programs;
  for (const auto& e : entries) programs.push_back(e.exec.front());
  EXPECT_EQ(programs, (std::vector<std::string>{"user-A", "user-b", "y", "system"}));
  // The blank part between the two semicolons leaves no empty type behind.
  EXPECT_EQ(entries[1].mime_types, (std::vector<std::string>{"image/x-a", "image/x-b"}));
  EXPECT_TRUE(mime_matches("text/x-csrc", "text/plain")) << "a subtype matches its parent";
  EXPECT_FALSE(mime_matches("image/png", "text/plain"));
}

// The runner is shared by the whole suite, while the folder, the entries and the picture are made
// anew for each test. Tests pick a program through the content type they hand to `run`; the item
// stays the same PNG whatever type is claimed for it.
class SandboxedThumbnailers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Detection happens once, before the first test. The optional stays empty where no sandbox was
    // found, and SetUp looks at that before it dereferences anything.
    runner = new std::optional<SandboxRunner>(detect_thumbnailer_sandbox());
    if (*runner) **runner = without_task_cap(**runner);
  }
  void SetUp() override {
    if (!*runner) TW_SKIP_UNLESS_IN_ROOT("no sandbox here");
    folder = make_dir();
    set.runner = *runner;
    // A thumbnailer that copies its input (a PNG) to the output, and hostile ones.
    write_text(folder + "/copy.thumbnailer", entry("cp %i %o", "application/x-tw-copy"));
    // The output is a symbolic link instead of a file. WhatIsRefused expects this to count as a
    // failure, like the named pipe of the next entry.
    write_text(folder + "/link.thumbnailer", entry("ln -s /tmp/tidewell-item.png %o", "application/x-tw-link"));
    write_text(folder + "/fifo.thumbnailer", entry("mkfifo %o", "application/x-tw-fifo"));
    // The picture is written before the program exits with 1. The run is still expected to
    // succeed: the output decides, not the exit status.
    write_text(folder + "/fail.thumbnailer", entry("sh -c \"cp %i %o; exit 1\"", "application/x-tw-exit"));
    // This leaves a folder without permissions that still has a file in it, which a plain
    // recursive removal cannot enter. The picture itself is fine, so the run succeeds and the
    // cleanup is what gets tested.
    write_text(folder + "/lock.thumbnailer",
               entry("sh -c \"mkdir /tmp/d; cp %i /tmp/d/x; chmod 000 /tmp/d; cp %i %o\"", "application/x-tw-lock"));
    write_text(folder + "/sleep.thumbnailer", entry("sleep 60", "application/x-tw-sleep"));
    // The program ends with success but writes nothing, the opposite of the exit-1 entry: a good
    // status without an output is a failure.
    write_text(folder + "/nothing.thumbnailer", entry("true", "application/x-tw-nothing"));
    // The folder is read here, so an entry written after this line would not be in `set`.
    set.entries = find_desktop_thumbnailers({folder});
    picture = folder + "/item.png";
    write_picture(picture, 300, 200);
  }
  // The result is either a GeneratedThumbnail or a ThumbnailerFailure. The address and time are
  // those of the real picture, so a test can look the stored thumbnail up again with the same
  // pair.
  ThumbnailerOutcome run(const std::string& type, GCancellable* cancel = nullptr) {
    ThumbnailRequest r;
    r.uri = uri_of(picture);
    r.content_type = type;
    r.modified = mtime_of(picture);
    r.pixel_size = 96;
    return run_desktop_thumbnailer(cache_home(), r, ThumbnailSizeClass::Normal, set, cancel);
  }
  // This counts by name prefix in the whole temporary folder, where other runs may have left some,
  // so callers compare a count from before with one from after instead of expecting zero.
  static std::size_t private_folders() {
    std::size_t n = 0;
    GDir* dir = g_dir_open(g_get_tmp_dir(), 0, nullptr);
    while (const char* name = g_dir_read_name(dir)) n += g_str_has_prefix(name, "tidewell-thumbnailer-");
    g_dir_close(dir);
    return n;
  }
  static std::optional<SandboxRunner>* runner;
  DesktopThumbnailers set;
  std::string folder, picture;
};
std::optional<SandboxRunner>* SandboxedThumbnailers::runner = nullptr;

TEST_F(SandboxedThumbnailers, APictureComesBackAndIsStored) {
  const std::size_t before = private_folders();
  for (const char* type : {"application/x-tw-copy", "application/x-tw-exit", "application/x-tw-lock"}) {
    ThumbnailerOutcome outcome = run(type);
    ASSERT_TRUE(std::holds_alternative<GeneratedThumbnail>(outcome)) << type;
    const auto& made = std::get<GeneratedThumbnail>(outcome);
    // 300 x 200 fitted into the requested 96 pixels is 96 x 64.
    EXPECT_EQ(gdk_texture_get_width(made.texture.get()), 96) << type;
    EXPECT_TRUE(find_valid_cached_thumbnail(cache_home(), {uri_of(picture), std::uint64_t(mtime_of(picture)), std::nullopt},
                                            ThumbnailSizeClass::Normal))
        << type;
  }
  EXPECT_EQ(private_folders(), before) << "every private folder went, also one the program locked";
}

// The thumbnailer's picture is outside input made by an outside program: it is decoded in a
// decoder helper, between the run and the stored thumbnail.
TEST_F(SandboxedThumbnailers, ThePictureIsDecodedInAHelper) {
  const char* trace_path = g_getenv("TW_THUMBNAIL_TRACE");
  ASSERT_NE(trace_path, nullptr);
  // The file is read anew on each call, so the text before and after the run can be compared.
  const auto trace_text = [&] {
    std::ifstream in(trace_path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // The trace may already hold lines of earlier tests. Its length is kept so that only what this
  // run appended is searched.
  const std::size_t before = trace_text().size();
  ASSERT_TRUE(std::holds_alternative<GeneratedThumbnail>(run("application/x-tw-copy")));
  const std::string trace = trace_text().substr(before);
  // The search text includes the line end, so a longer address that merely begins with this one
  // does not match.
  const std::size_t ran = trace.find(" thumbnailer " + uri_of(picture) + "\n");
  const std::size_t stored = trace.find(" written " + uri_of(picture) + "\n");
  ASSERT_NE(ran, std::string::npos) << trace;
  ASSERT_NE(stored, std::string::npos) << trace;
  // The search starts at the thumbnailer's line, so a decode before the run does not count. When
  // none is found the result is npos, the largest value, and the comparison with `stored` fails as
  // it should.
  const std::size_t decoded = trace.find(" decode-request 128x128\n", ran);
  EXPECT_LT(decoded, stored) << trace;
}

TEST_F(SandboxedThumbnailers, WhatIsRefused) {
  struct Case {
    const char* type;
    // Failed means an entry matched but gave no usable picture; NotApplicable means that no entry
    // took the type, as for the last case, which no file in the folder names.
    ThumbnailerFailure failure;
  } cases[] = {{"application/x-tw-link", ThumbnailerFailure::Failed},
               {"application/x-tw-fifo", ThumbnailerFailure::Failed},
               {"application/x-tw-nothing", ThumbnailerFailure::Failed},
               {"application/x-tw-unknown", ThumbnailerFailure::NotApplicable}};
  for (const Case& c : cases) {
    ThumbnailerOutcome outcome = run(c.type);
    ASSERT_TRUE(std::holds_alternative<ThumbnailerFailure>(outcome)) << c.type;
    EXPECT_EQ(std::get<ThumbnailerFailure>(outcome), c.failure) << c.type;
  }
  // The desktop's own thumbnailer settings, as the job reads them: all off, or this type off.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // `g_settings_new` aborts the process when a schema is not installed, so its presence is looked
  // up first.
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.desktop.thumbnailers", TRUE) : nullptr;
  // A missing schema is a failure only where TW_IN_ROOT is 1; elsewhere the settings part is left
  // out and the test goes on with the cancel.
  if (schema == nullptr && g_strcmp0(g_getenv("TW_IN_ROOT"), "1") == 0)
    ADD_FAILURE() << "the build root has no org.gnome.desktop.thumbnailers schema";
  if (schema != nullptr) {
    // The lookup returned a reference of its own. Only its presence mattered, so it is given back
    // at once.
    g_settings_schema_unref(schema);
    Ref<GSettings> desktop = adopt(g_settings_new("org.gnome.desktop.thumbnailers"));
    ThumbnailRequest r;
    r.uri = uri_of(picture);
    r.content_type = "application/x-tw-copy";
    r.modified = mtime_of(picture);
    r.pixel_size = 96;
    // `r` is captured by reference and each call starts the job anew, so its result follows the
    // settings as they are at that moment.
    const auto job = [&] { return desktop_thumbnailer_job(cache_home(), r, ThumbnailSizeClass::Normal, false, nullptr); };
    g_settings_set_boolean(desktop.get(), "disable-all", TRUE);
    EXPECT_TRUE(read_thumbnailer_settings().disable_all);
    EXPECT_FALSE(job().thumbnail);
    EXPECT_EQ(job().kind, 2) << "refused by the settings";
    // The same refusal is checked one level lower, with this fixture's entries. These do include
    // the type, so NotApplicable here comes from the settings and not from a missing program.
    EXPECT_EQ(std::get<ThumbnailerFailure>(run_desktop_thumbnailer(cache_home(), r, ThumbnailSizeClass::Normal,
                                                                   with_settings(set, read_thumbnailer_settings()), nullptr)),
              ThumbnailerFailure::NotApplicable);
    // The general switch goes back first; otherwise the next refusal could come from it and not
    // from the list of types.
    g_settings_reset(desktop.get(), "disable-all");
    // The array ends with a null pointer because `g_settings_set_strv` takes no length.
    const gchar* off[] = {"application/x-tw-copy", nullptr};
    g_settings_set_strv(desktop.get(), "disable", off);
    EXPECT_EQ(job().kind, 2) << "this type is refused";
    EXPECT_EQ(std::get<ThumbnailerFailure>(run_desktop_thumbnailer(cache_home(), r, ThumbnailSizeClass::Normal,
                                                                   with_settings(set, read_thumbnailer_settings()), nullptr)),
              ThumbnailerFailure::NotApplicable);
    g_settings_reset(desktop.get(), "disable");
    // Back to the defaults, the same thumbnailer draws the picture.
    EXPECT_TRUE(std::holds_alternative<GeneratedThumbnail>(run_desktop_thumbnailer(
        cache_home(), r, ThumbnailSizeClass::Normal, with_settings(set, read_thumbnailer_settings()), nullptr)));
  }

  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  // The thread holds its own reference to the cancellable. It waits 300 ms so that the cancel
  // arrives while the 60 second sleep is running, not before the start.
  std::thread later([c = cancel] {
    g_usleep(300'000);
    g_cancellable_cancel(c.get());
  });
  const gint64 start = g_get_monotonic_time();
  EXPECT_EQ(std::get<ThumbnailerFailure>(run("application/x-tw-sleep", cancel.get())), ThumbnailerFailure::Interrupted);
  // A thread must be joined before its object is destroyed, or the process terminates.
  later.join();
  // Ten seconds leave room for a slow machine and are still far below the program's 60, so a run
  // that waited for its end would be noticed.
  EXPECT_LT(g_get_monotonic_time() - start, 10 * G_USEC_PER_SEC) << "a cancel ends the run";
}

// Three pages: 300 x 400, a tall 100 x 1000, 300 x 400.
std::string write_pdf(const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 300, 400);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < 3; ++page) {
    // A size holds for the current page and those after it, and must be set before anything is
    // drawn on the page. This is why the third page has to set 300 x 400 again.
    if (page == 1) cairo_pdf_surface_set_size(surface, 100, 1000);
    if (page == 2) cairo_pdf_surface_set_size(surface, 300, 400);
    // The red part grows with the page: 0, 0.2, 0.4. The office test relies on the first page
    // having no red to tell it from the grey frame.
    cairo_set_source_rgb(cr, 0.2 * page, 0.4, 0.6);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  // The context holds a reference to the surface, so the PDF is finished only when both are
  // released. The path is returned after that, when the file is complete.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return path;
}

TEST_F(SandboxedThumbnailers, PdfPagesFromPdftoppm) {
  if (!program_available("pdftoppm")) TW_SKIP_UNLESS_IN_ROOT("no pdftoppm");
  const std::string pdf = write_pdf(folder + "/doc.pdf");
  // The longer side is fitted to 128: a page of 300 x 400 becomes 300 * 128 / 400 = 96 wide and
  // 128 high.
  Ref<GdkPixbuf> first = pdf_first_page_picture(**runner, pdf, 128, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(gdk_pixbuf_get_height(first.get()), 128);
  EXPECT_EQ(gdk_pixbuf_get_width(first.get()), 96);
  // Here 200 is a width, not a bounding box. The second page, 100 x 1000, would be 2000 high at
  // that width, and the limit cuts it at 4 * 200 = 800.
  auto pages = render_pdf_pages(**runner, pdf, 1, 3, 200, nullptr);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ(gdk_pixbuf_get_width((*pages)[0].get()), 200);
  EXPECT_LE(gdk_pixbuf_get_height((*pages)[1].get()), 800) << "a tall page is cut at four times the width";
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  // The cancel comes before the call, so the same arguments that gave three pages above now give
  // no list at all.
  g_cancellable_cancel(cancel.get());
  EXPECT_FALSE(render_pdf_pages(**runner, pdf, 1, 3, 200, cancel.get()));
  // Names are sorted by number, not as text, which would put page-10 before page-2. Leading zeros
  // are accepted and the names come back unchanged. Files without a number, with letters in its
  // place or with one of eleven digits are left out.
  EXPECT_EQ(page_files_in_order({"page-10.png", "page-02.png", "tidewell-item.pdf", "page-1.png", "page-x.png",
                                 "page-99999999999.png", "page-.png"}),
            (std::vector<std::string>{"page-1.png", "page-02.png", "page-10.png"}));
}

// The number of pages comes from pdfinfo in the sandbox; what it cannot read has none.
TEST_F(SandboxedThumbnailers, PdfPageCountFromPdfinfo) {
  if (!program_available("pdfinfo")) TW_SKIP_UNLESS_IN_ROOT("no pdfinfo");
  std::ofstream(folder + "/words.pdf") << "only words";
  // The text starts like a PDF and even states a count of 9, but breaks off there. A count found
  // by searching the text would be wrong; the expected answer is none.
  std::ofstream(folder + "/cut.pdf") << "%PDF-1.4\n1 0 obj << /Type /Pages /Count 9";
  const struct {
    std::string pdf;
    std::optional<std::uint32_t> pages;
  } cases[] = {{write_pdf(folder + "/doc.pdf"), 3u}, {folder + "/words.pdf", std::nullopt},
               {folder + "/cut.pdf", std::nullopt}, {folder + "/missing.pdf", std::nullopt}};
  // The last path was never created, so a missing file is checked to give no count, like an
  // unreadable one.
  for (const auto& c : cases) EXPECT_EQ(pdf_page_count(**runner, c.pdf, nullptr), c.pages) << c.pdf;
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  g_cancellable_cancel(cancel.get());
  // This document gave 3 in the loop above, so the empty result is due to the cancel.
  EXPECT_EQ(pdf_page_count(**runner, folder + "/doc.pdf", cancel.get()), std::nullopt);
}

// Pages are decoded while the program still runs; what counts is each file as it is at the end.
// Stand-ins for pdftoppm write a page, wait so that it is taken early, then change the folder
// behind that picture's back (a rename raises no close-after-write).
TEST_F(SandboxedThumbnailers, PdfPagesAreTheFilesLeftAtTheEnd) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::pair<int, int>> sizes;
  };
  // The sizes tell which file was used: small.png is 40 x 30 and large.png 120 x 80. In the first
  // case page 1 is small when it is taken early and large at the end, so 120 x 80 must come back.
  // In the third case page 3 is a good picture, but the list already ended at page 2.
  const Case cases[] = {
      {"a page replaced by a rename",
       "cp \"$here/small.png\" /tmp/page-1.png; sleep 0.3; cp \"$here/large.png\" /tmp/next;"
       " mv /tmp/next /tmp/page-1.png; cp \"$here/small.png\" /tmp/page-2.png",
       {{120, 80}, {40, 30}}},
      {"a page removed after it was written",
       "cp \"$here/small.png\" /tmp/page-1.png; sleep 0.3; rm /tmp/page-1.png; cp \"$here/large.png\" /tmp/page-2.png",
       {{120, 80}}},
      {"an unreadable page ends the list",
       "cp \"$here/small.png\" /tmp/page-1.png; echo broken > /tmp/page-2.png; cp \"$here/large.png\" /tmp/page-3.png",
       {{40, 30}}},
      {"a broken page mended by a rename",
       "echo broken > /tmp/page-1.png; sleep 0.3; cp \"$here/small.png\" /tmp/next; mv /tmp/next /tmp/page-1.png",
       {{40, 30}}},
  };
  // Outside the temporary folder, which the sandbox replaces with its own.
  char bin[] = "/var/tmp/tw-pages-XXXXXX";
  // `g_mkdtemp` writes the final name into the buffer it is given, so `bin` has to be a writable
  // array and not a pointer to a literal.
  ASSERT_NE(g_mkdtemp(bin), nullptr);
  const std::string dir = bin;
  write_picture(dir + "/small.png", 40, 30);
  write_picture(dir + "/large.png", 120, 80);
  const std::string pdf = write_pdf(folder + "/doc.pdf");
  const std::string path = g_getenv("PATH");
  g_setenv("PATH", (dir + ":" + path).c_str(), TRUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = dir + "/pdftoppm";
    // Each round overwrites the program of the round before. The script takes the pictures from
    // its own folder through `$0`, so they must lie beside it.
    std::ofstream(program) << "#!/bin/sh\nhere=$(dirname \"$0\")\n" << c.script << "\n";
    // A newly written file is not executable, so the permission is needed for the shell script to
    // be started by name.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto pages = render_pdf_pages(**runner, pdf, 1, 3, 200, nullptr);
    ASSERT_TRUE(pages);
    std::vector<std::pair<int, int>> sizes;
    for (const Ref<GdkPixbuf>& page : *pages)
      sizes.emplace_back(gdk_pixbuf_get_width(page.get()), gdk_pixbuf_get_height(page.get()));
    // The whole list is compared, so a page too many fails just like a wrong size.
    EXPECT_EQ(sizes, c.sizes);
  }
  g_setenv("PATH", path.c_str(), TRUE);
  std::filesystem::remove_all(dir);
}

// A stand-in office suite: it copies the PDF kept beside it into the output folder, or fails, or
// writes a PDF without pages, as flag files beside it say.
constexpr const char* kOfficeStandIn = R"SH(#!/bin/sh
here=$(dirname "$0")
outdir=
while [ $# -gt 0 ]; do
  case "$1" in --outdir) outdir=$2; shift ;; esac
  shift
done
[ -f "$here/fail" ] && exit 1
if [ -f "$here/blank" ]; then printf '%%PDF-1.4\n%%%%EOF\n' > "$outdir/tidewell-item.pdf"; exit 0; fi
cp "$here/page.pdf" "$outdir/tidewell-item.pdf"
)SH";

TEST_F(SandboxedThumbnailers, OfficeDocumentsAreThumbnailedFromTheirFirstPage) {
  if (!program_available("pdftoppm")) TW_SKIP_UNLESS_IN_ROOT("no pdftoppm");
  // Outside the temporary folder, which the sandbox replaces with its own.
  char bin[] = "/var/tmp/tw-office-XXXXXX";
  ASSERT_NE(g_mkdtemp(bin), nullptr);
  const std::string office = std::string(bin) + "/soffice";
  std::ofstream(office) << kOfficeStandIn;
  std::filesystem::permissions(office, std::filesystem::perms::owner_all);
  write_pdf(std::string(bin) + "/page.pdf");
  const std::string document = folder + "/letter.rtf";
  std::ofstream(document) << "{\\rtf1 hello}";
  const std::string plain = folder + "/notes.rtf";
  // The name, extension and content type are as for the real document; only the opening `{\rtf1`
  // is missing. The refusal with code 2 therefore comes from looking at the content.
  std::ofstream(plain) << "hello";

  enum class Step { Fine, Fail, Blank };
  // `converter` false passes a null converter. `alternative` is a second address for the same
  // document, used when `uri` has no local path. `code` is what `office_failure_code` makes of the
  // outcome, so the table also fixes which number belongs to which kind of failure.
  struct Case {
    const char* what;
    bool converter;
    std::string uri;
    std::optional<std::string> alternative;
    Step step;
    int code;  // -1: a stored thumbnail
  } cases[] = {
      {"no converter", false, uri_of(document), std::nullopt, Step::Fine, 0},
      {"no local path", true, "tw-nowhere:///letter.rtf", std::nullopt, Step::Fine, 1},
      {"a folder", true, uri_of(folder), std::nullopt, Step::Fine, 1},
      {"not a document", true, uri_of(plain), std::nullopt, Step::Fine, 2},
      {"the suite fails", true, uri_of(document), std::nullopt, Step::Fail, 5},
      {"a PDF without pages", true, uri_of(document), std::nullopt, Step::Blank, 3},
      {"converted", true, uri_of(document), std::nullopt, Step::Fine, -1},
      {"through the other address", true, "tw-nowhere:///letter.rtf", uri_of(document), Step::Fine, -1},
  };
  int round = 0;
  for (const Case& c : cases) {
    for (const char* flag : {"fail", "blank"}) std::filesystem::remove(std::string(bin) + "/" + flag);
    // Opening the stream creates the file, and its existence is what the script tests.
    if (c.step != Step::Fine) std::ofstream(std::string(bin) + (c.step == Step::Fail ? "/fail" : "/blank")) << "";
    // A fresh converter and cache each time: neither a kept PDF nor a remembered failure carries over.
    DocumentConverter converter(ConverterSetup{office, **runner, folder + "/pdfs-" + std::to_string(round++)});
    ThumbnailRequest r;
    r.uri = c.uri;
    r.content_type = "application/rtf";
    // The time is that of letter.rtf in all rounds, also where the address names something else.
    // The cache lookup at the end of the loop has to use the same number.
    r.modified = mtime_of(document);
    r.pixel_size = 128;
    const DocumentOutcome outcome = document_thumbnail(c.converter ? &converter : nullptr, cache_home(), r,
                                                       ThumbnailSizeClass::Normal, c.alternative, nullptr);
    // A round that should fail ends here; the checks below need a stored picture.
    if (c.code >= 0) {
      EXPECT_FALSE(std::holds_alternative<GeneratedThumbnail>(outcome)) << c.what;
      EXPECT_EQ(office_failure_code(outcome), c.code) << c.what;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<GeneratedThumbnail>(outcome)) << c.what << " " << office_failure_code(outcome);
    // The picture is read back from the path in the outcome, so the checks are made on the file in
    // the cache and not on something held in memory.
    Ref<GdkPixbuf> stored = adopt(gdk_pixbuf_new_from_file(std::get<GeneratedThumbnail>(outcome).path.c_str(), nullptr));
    ASSERT_TRUE(stored) << c.what;
    // The first page is 300 x 400, which fitted into 128 is 96 x 128.
    EXPECT_EQ(gdk_pixbuf_get_width(stored.get()), 96) << c.what;
    EXPECT_EQ(gdk_pixbuf_get_height(stored.get()), 128) << c.what;
    const guint8* px = gdk_pixbuf_get_pixels(stored.get());
    EXPECT_EQ((std::array{px[0], px[1], px[2]}), (std::array<guint8, 3>{200, 200, 200})) << "framed: " << c.what;
    // This is the middle of the 96 x 128 picture, row 64 and column 48. Rows are stepped by the
    // rowstride because a row may be padded beyond its pixels.
    const guint8* mid = px + 64 * gdk_pixbuf_get_rowstride(stored.get()) + 48 * gdk_pixbuf_get_n_channels(stored.get());
    // The first page is painted without red, so a red value of 200 here would mean that the
    // frame's grey had covered the page.
    EXPECT_NE(mid[0], 200) << "the page inside the frame: " << c.what;
    // The thumbnail is stored under the address that was asked for. In the last round this is the
    // one without a local path, though the document was read through the alternative.
    EXPECT_TRUE(find_valid_cached_thumbnail(cache_home(), {r.uri, std::uint64_t(mtime_of(document)), std::nullopt},
                                            ThumbnailSizeClass::Normal))
        << c.what;
  }
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  // The cancel is set before the job is called. Its code is 5, the same as when the suite fails.
  g_cancellable_cancel(cancel.get());
  ThumbnailRequest r;
  r.uri = uri_of(document);
  r.modified = mtime_of(document);
  EXPECT_EQ(office_failure_code(document_thumbnail_job(cache_home(), r, ThumbnailSizeClass::Normal, std::nullopt,
                                                       cancel.get())),
            5)
      << "a cancelled job does not start";
  std::filesystem::remove_all(bin);
}

// Only the picture's outermost pixels take the frame, and a picture of two pixels or less keeps
// all of its own.
TEST(DocumentThumbnails, TheFrameIsOnePixelAround) {
  // Sides 1 and 2 have no inside and must stay as they were. A side of 3 is the smallest that is
  // framed, with eight pixels grey and the middle one kept; at 5 the frame leaves 3 x 3.
  for (int side : {1, 2, 3, 5}) {
    Ref<GdkPixbuf> picture = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side));
    // The red byte is 0x10, well apart from the frame's 200, so one channel is enough to tell the
    // two.
    gdk_pixbuf_fill(picture.get(), 0x102030ff);
    frame_document_picture(picture.get());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        // The picture was made with an alpha channel, hence four bytes for a pixel.
        const guint8* p = gdk_pixbuf_get_pixels(picture.get()) + y * gdk_pixbuf_get_rowstride(picture.get()) + x * 4;
        const bool edge = side > 2 && (x == 0 || y == 0 || x == side - 1 || y == side - 1);
        EXPECT_EQ(p[0], edge ? 200 : 0x10) << side << " at " << x << "," << y;
        // The frame must be as opaque as the picture, so alpha is 255 on the edge as well as
        // inside.
        EXPECT_EQ(p[3], 255) << side << " at " << x << "," << y;
      }
  }
}

TEST(ThumbnailerOutput, OnlyAPlainBoundedPngIsTakenIn) {
  const std::string dir = make_dir();
  const std::string good = dir + "/good.png";
  write_picture(good, 64, 32);
  // The unchanged file is accepted first, which makes it a sound base for the altered copies
  // below.
  EXPECT_TRUE(read_thumbnailer_png(good, 128));
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), {});
  }
  // Each variant is written under its own name and read with the same bound of 128 as the good
  // file, so the outcomes can be compared.
  auto variant = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
    return read_thumbnailer_png(dir + "/" + name, 128);
  };
  // A text chunk before the pixels is dropped, the picture kept.
  std::string with_text = bytes.substr(0, 33) + std::string("\0\0\0\x05tEXtab\0cd\0\0\0\0", 17) + bytes.substr(33);
  // The chunk goes in at byte 33, after the 8 byte signature and the 25 bytes of IHDR. It is 17
  // bytes long: 4 for the length, 4 for the type, 5 of data and 4 for the checksum. The length is
  // given explicitly because the data holds null bytes.
  EXPECT_TRUE(variant("text.png", with_text));
  EXPECT_FALSE(variant("empty.png", ""));
  // Seven bytes are one short of the PNG signature, so a reader must check the length before it
  // compares.
  EXPECT_FALSE(variant("seven.png", bytes.substr(0, 7)));
  // The closing IEND chunk has no data and takes 12 bytes: length, type and checksum. All the
  // pixels are still there, so a file is refused for its missing end alone.
  EXPECT_FALSE(variant("cut.png", bytes.substr(0, bytes.size() - 12))) << "no IEND";
  std::string wide = bytes;
  // The width is the big-endian number at bytes 16 to 19, after the signature and the length and
  // type of IHDR. 0x4001 is one more than 16,384.
  wide[16] = 0, wide[17] = 0, wide[18] = 0x40, wide[19] = 0x01;  // 16,385 wide
  EXPECT_FALSE(variant("wide.png", wide));
  std::string big = bytes;
  // Neither side is as long as the one refused above; here it is the product, 8000 * 4200, that is
  // too large. The height follows the width at bytes 20 to 23.
  big[16] = 0, big[17] = 0, big[18] = 0x1f, big[19] = 0x40;  // 8000
  big[20] = 0, big[21] = 0, big[22] = 0x10, big[23] = 0x68;  // 4200
  EXPECT_FALSE(variant("big.png", big)) << "33,600,000 pixels";
  // The link points to the good file, which was accepted under its own name, so being a link is
  // the only difference.
  ASSERT_EQ(symlink(good.c_str(), (dir + "/link.png").c_str()), 0);
  EXPECT_FALSE(read_thumbnailer_png(dir + "/link.png", 128)) << "a link is not followed";
}

}  // namespace
}  // namespace tw
