// The details pane's preview mode: which request an item gets, and the text, picture or
// message its load ends in.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/details_pane/contents.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/details_request.hpp"
#include "tw-app/window/details_pane/preview_request.hpp"

#include "tw-app/tests/window/quick_preview/preview_helpers.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using K = PreviewRequest::Kind;

Entry entry(std::string name, std::optional<std::string> type, std::string uri = "") {
  return testing::preview_entry(std::move(name), std::move(type), std::move(uri));
}

TEST(DetailsPreviewRequest, KindsInOrder) {
  Entry folder = entry("d", "inode/directory");
  folder.is_dir = true;
  struct Case {
    Entry entry;
    bool location_remote;
    bool remote_previews;
    K kind;
  } cases[] = {
      {folder, false, true, K::Message},
      {entry("a.png", "image/png"), true, false, K::Message},
      {entry("a.png", "image/png"), true, true, K::Picture},
      {entry("a.txt", "text/plain", "smb://s/share/a.txt"), false, false, K::Message},
      {entry("a.txt", "text/plain", "sftp://host/a.txt"), false, true, K::Message},
      {entry("letter.RTF", std::nullopt), false, true, K::RichText},
      {entry("r", "text/rtf"), false, true, K::RichText},
      {entry("sheet.xlsx", std::nullopt), false, true, K::Document},
      {entry("conf.json", "application/json"), false, true, K::Text},
      {entry("x.ts", "video/mp2t"), false, true, K::Text},
      // SVG is XML, and so a kind of plain text, before it is a picture.
      {entry("x.svg", "image/svg+xml"), false, true, K::Text},
      {entry("x.jpg", "image/jpeg"), false, true, K::Picture},
      {entry("paper.pdf", "application/pdf"), false, true, K::Pdf},
      {entry("song.ogg", "audio/ogg"), false, true, K::Details},
      {entry("blob", "application/octet-stream"), false, true, K::Message},
  };
  for (const Case& c : cases) {
    const PreviewRequest request = preview_request_for(c.entry, c.location_remote, c.remote_previews, 7);
    EXPECT_EQ(request.kind, c.kind) << c.entry.name << " " << c.entry.uri;
    if (request.kind == K::Message) {
      EXPECT_EQ(request.message, "No preview available.") << c.entry.name;
    }
    EXPECT_EQ(request.icon, request.kind == K::Document ? 7u : 0u) << c.entry.name;
    if (request.kind != K::Message) {
      EXPECT_EQ(request.local_only, !c.remote_previews) << c.entry.name;
    }
  }
}

class DetailsContents : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-contents-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
    pane_ = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
    DetailsPane::set_preview_mode(pane_, true);
    gtk_widget_set_visible(GTK_WIDGET(pane_), TRUE);
  }
  void TearDown() override {
    g_object_unref(pane_);
    fs::remove_all(dir_);
  }
  PreviewRequest file_request(const std::string& name, std::string_view bytes, K kind) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return request_for(path, kind);
  }
  static PreviewRequest request_for(const fs::path& path, K kind) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PreviewRequest request;
    request.kind = kind;
    request.location = uri;
    g_free(uri);
    return request;
  }
  std::string page() const {
    return gtk_stack_get_visible_child_name(PreviewContents::widgets(pane_).stack);
  }
  std::string text() const { return testing::buffer_text(PreviewContents::widgets(pane_).text_view); }
  bool settles_on(const char* name) const {
    return testing::wait_for([&] { return page() == name; }, 5000);
  }
  fs::path dir_;
  TwDetailsPane* pane_ = nullptr;
};

// Turning preview mode on shows nothing new by itself: the contents come with the next request.
TEST_F(DetailsContents, SwitchingIntoPreviewModeWaitsForTheNextRequest) {
  DetailsPane::set_preview_mode(pane_, false);
  const fs::path path = dir_ / "notes.txt";
  std::ofstream(path) << "hello\n";
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  Entry entry = testing::preview_entry("notes.txt", "text/plain", uri);
  g_free(uri);
  entry.size = 6;
  Ref<TwFileItem> item = adopt(file_item::create(entry));
  const std::string folder = dir_.string();
  DetailsPane::show(pane_, DetailsRequest::create(item, nullptr, "file://" + folder, "folder", 1));
  DetailsPane::set_preview_mode(pane_, true);
  testing::wait_for([] { return false; }, 600);
  EXPECT_NE(page(), "text") << "the mode's switch loaded the contents itself";
  DetailsPane::show(pane_, DetailsRequest::create(item, nullptr, "file://" + folder, "folder", 1));
  ASSERT_TRUE(settles_on("text"));
  EXPECT_EQ(text(), "hello\n");
}

TEST_F(DetailsContents, LoadsTextRichTextAndPictures) {
  PreviewContents::show_request(pane_, file_request("a.txt", "hello\n", K::Text));
  ASSERT_TRUE(settles_on("text"));
  EXPECT_EQ(text(), "hello\n");

  PreviewContents::show_request(pane_, file_request("b.rtf", "{\\rtf1 Rich\\par Text}", K::RichText));
  ASSERT_TRUE(testing::wait_for([&] { return text() == "Rich\nText"; }, 5000));

  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  const fs::path png = dir_ / "c.png";
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  const PreviewRequest picture = request_for(png, K::Picture);
  PreviewContents::show_request(pane_, picture);
  ASSERT_TRUE(settles_on("picture"));
  GtkWidget* viewport = gtk_scrolled_window_get_child(PreviewContents::widgets(pane_).picture_scroller);
  ASSERT_TRUE(GTK_IS_VIEWPORT(viewport));
  EXPECT_TRUE(GTK_IS_PICTURE(gtk_viewport_get_child(GTK_VIEWPORT(viewport))));
}

// A portrait picture in a tall pane is decoded for the pane's height, and again once the pane
// grows taller than that; a narrower pane keeps what it shows.
TEST_F(DetailsContents, APortraitPictureIsDecodedForATallPaneAndAgainWhenItGrows) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 300, 700);
  gtk_window_set_child(window, GTK_WIDGET(pane_));
  gtk_window_present(window);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(pane_)) > 600; }, 5000));
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 600, 2400);
  gdk_pixbuf_fill(pixbuf, 0x3060a0ff);
  const fs::path png = dir_ / "tall.png";
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  const auto decoded_height = [&]() -> int {
    GtkWidget* viewport = gtk_scrolled_window_get_child(PreviewContents::widgets(pane_).picture_scroller);
    if (!GTK_IS_VIEWPORT(viewport)) return 0;
    GtkWidget* picture = gtk_viewport_get_child(GTK_VIEWPORT(viewport));
    GdkPaintable* paintable = GTK_IS_PICTURE(picture) ? gtk_picture_get_paintable(GTK_PICTURE(picture)) : nullptr;
    return paintable != nullptr ? gdk_paintable_get_intrinsic_height(paintable) : 0;
  };
  PreviewContents::show_request(pane_, request_for(png, K::Picture));
  ASSERT_TRUE(testing::wait_for([&] { return decoded_height() > 0; }, 5000));
  const int first = decoded_height();
  EXPECT_GE(first, gtk_widget_get_height(GTK_WIDGET(pane_)) - 24) << "decoded for the width alone";

  gtk_window_set_default_size(window, 300, 1000);
  EXPECT_TRUE(testing::wait_for([&] { return decoded_height() > first; }, 5000)) << "not loaded again when taller";
  const int grown = decoded_height();
  gtk_window_set_default_size(window, 300, 800);
  testing::wait_for([] { return false; }, 400);
  EXPECT_EQ(decoded_height(), grown) << "a smaller pane loads nothing again";
  gtk_window_set_child(window, nullptr);
  gtk_window_destroy(window);
}

// A hidden pane keeps the request it is given without loading it, and loads it once shown.
TEST_F(DetailsContents, AHiddenPaneLoadsNothingUntilItIsShown) {
  PreviewContents::show_request(pane_, file_request("a.txt", "hello\n", K::Text));
  ASSERT_TRUE(settles_on("text"));
  gtk_widget_set_visible(GTK_WIDGET(pane_), FALSE);
  EXPECT_FALSE(PreviewContents::current_request(pane_));
  const PreviewRequest later = file_request("b.txt", "later\n", K::Text);
  PreviewContents::show_request(pane_, later);
  EXPECT_FALSE(PreviewContents::current_request(pane_));
  ASSERT_TRUE(PreviewContents::wanted_request(pane_));
  EXPECT_EQ(*PreviewContents::wanted_request(pane_), later);
  // Well past the 90 ms wait: nothing was read.
  EXPECT_FALSE(testing::wait_for([&] { return text() == "later\n"; }, 400));
  gtk_widget_set_visible(GTK_WIDGET(pane_), TRUE);
  ASSERT_TRUE(PreviewContents::current_request(pane_));
  EXPECT_EQ(*PreviewContents::current_request(pane_), later);
  ASSERT_TRUE(testing::wait_for([&] { return text() == "later\n"; }, 5000));
}

TEST_F(DetailsContents, ShowsTheMessageForWhatIsNotText) {
  PreviewContents::show_request(pane_, file_request("bin", std::string("a\0b", 3), K::Text));
  ASSERT_TRUE(testing::wait_for(
      [&] { return std::string(gtk_label_get_text(PreviewContents::widgets(pane_).message_label)) == "No preview available."; },
      5000));
  EXPECT_EQ(page(), "message");
  PreviewContents::show_request(pane_, PreviewRequest::text_message("Select a file to preview."));
  EXPECT_STREQ(gtk_label_get_text(PreviewContents::widgets(pane_).message_label), "Select a file to preview.");
}

// A picture-named link to a named pipe is never opened: a writer waiting on the pipe is not let
// through, and the pane says there is no preview.
TEST_F(DetailsContents, APictureNamedLinkToAPipeIsNeverOpened) {
  const fs::path pipe = dir_ / "pipe", link = dir_ / "photo.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, link);
  std::atomic<bool> writer_through{false};
  std::thread writer([&] {
    const int fd = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    writer_through = true;
    if (fd >= 0) close(fd);
  });
  PreviewContents::show_request(pane_, request_for(link, K::Picture));
  EXPECT_TRUE(testing::wait_for(
      [&] { return std::string(gtk_label_get_text(PreviewContents::widgets(pane_).message_label)) == "No preview available."; },
      5000));
  EXPECT_FALSE(writer_through) << "the preview opened the pipe";
  // Lets the writer go.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (reader >= 0) close(reader);
}

// No request, as a pane whose contents are turned off gets, ends the load still waiting.
TEST_F(DetailsContents, NoRequestEndsTheLoadStillWaiting) {
  PreviewContents::show_request(pane_, file_request("first.txt", "first", K::Text));
  const std::uint64_t generation = PreviewContents::load_generation(pane_);
  PreviewContents::show_request(pane_, std::nullopt);
  EXPECT_FALSE(PreviewContents::current_request(pane_));
  EXPECT_GT(PreviewContents::load_generation(pane_), generation);
  // The same request again loads anew and shows.
  PreviewContents::show_request(pane_, file_request("first.txt", "first", K::Text));
  ASSERT_TRUE(settles_on("text"));
  EXPECT_EQ(text(), "first");
}

// A request replaced before its load ran leaves nothing of itself; the same request twice loads once.
TEST_F(DetailsContents, ALaterRequestWins) {
  const PreviewRequest first = file_request("first.txt", "first", K::Text);
  const PreviewRequest second = file_request("second.txt", "second", K::Text);
  PreviewContents::show_request(pane_, first);
  const std::uint64_t generation = PreviewContents::load_generation(pane_);
  PreviewContents::show_request(pane_, first);
  EXPECT_EQ(PreviewContents::load_generation(pane_), generation);
  PreviewContents::show_request(pane_, second);
  ASSERT_TRUE(settles_on("text"));
  EXPECT_TRUE(testing::wait_for([&] { return text() == "second"; }, 5000)) << text();
  EXPECT_EQ(PreviewContents::current_request(pane_), second);
  PreviewContents::forget_request(pane_);
  EXPECT_FALSE(PreviewContents::current_request(pane_));
}

}  // namespace
}  // namespace tw


#include "tw-core/tests/support/fresh_process.hpp"
#include "tw-core/preview/document_converter.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

// No office suite is installed here: a stand-in "soffice" of ours on PATH, run by the program
// in its real sandbox, hands back a six-page PDF for anything it is given.
constexpr const char* kRealOffice = "TW_REAL_OFFICE_PROCESS";
constexpr const char* kPathWithoutStandIn = "TW_PATH_WITHOUT_OFFICE_STAND_IN";

class StandInOffice : public ::testing::Environment {
 public:
  void SetUp() override {
    // The case that asks the real suite runs in a process of its own, which inherits this
    // process's search path: it takes back the path without the stand-in.
    if (tw::testing::in_fresh_process(kRealOffice)) {
      if (const char* plain = g_getenv(kPathWithoutStandIn)) g_setenv("PATH", plain, TRUE);
      return;
    }
    char folder[] = "/var/tmp/tw-office-XXXXXX";  // the sandbox replaces the temporary folder
    if (g_mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    // Laid out as a suite is: its program folder holds the program.
    const std::string program = folder_ + "/program";
    fs::create_directory(program);
    write_pages(program + "/pages.pdf", 6);
    const std::string office = program + "/soffice";
    std::ofstream(office) << "#!/bin/sh\nhere=$(dirname \"$0\")\nout=\n"
                             "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                             "cat \"$here/pages.pdf\" > \"$out/tidewell-item.pdf\"\n";
    fs::permissions(office, fs::perms::owner_all);
    g_setenv(kPathWithoutStandIn, g_getenv("PATH"), TRUE);
    g_setenv("PATH", (program + ":" + g_getenv("PATH")).c_str(), TRUE);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  static void write_pages(const std::string& path, int count) { testing::write_pdf_pages(path, count); }

 private:
  std::string folder_;
};
const auto* const kStandInOffice = ::testing::AddGlobalTestEnvironment(new StandInOffice);

std::vector<GtkWidget*> shown_pages(TwDetailsPane* pane) {
  std::vector<GtkWidget*> pages;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(PreviewContents::widgets(pane).pages_box)); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    pages.push_back(c);
  return pages;
}

// A PDF's pages come in batches of four; an office document's after its conversion; a file that
// is no document shows the message with its type's icon.
TEST_F(DetailsContents, ShowsThePagesOfPdfsAndOfficeDocuments) {
  if (!g_find_program_in_path("pdftoppm")) TW_SKIP_UNLESS_IN_ROOT("no pdftoppm");
  const fs::path pdf = dir_ / "six.pdf";
  StandInOffice::write_pages(pdf, 6);
  const PreviewRequest requests[] = {request_for(pdf, K::Pdf),
                                     file_request("letter.docx", std::string("PK\x03\x04 letter", 11), K::Document)};
  for (const PreviewRequest& request : requests) {
    PreviewRequest shown = request;
    shown.icon = art_code(ArtKind::FileArt, 3);
    PreviewContents::show_request(pane_, shown);
    ASSERT_TRUE(testing::wait_for([&] { return shown_pages(pane_).size() == 6; }, 60000)) << request.location;
    EXPECT_EQ(page(), "pdf");
    for (GtkWidget* p : shown_pages(pane_)) {
      EXPECT_TRUE(gtk_widget_has_css_class(p, "preview-page"));
      int h = 0;
      gtk_widget_get_size_request(p, nullptr, &h);
      EXPECT_NEAR(h, 238 * 400 / 300, 2) << "the page at the content width, its shape kept";
    }
  }
  // A pane that asks for more room than it was given yet gets pages for the room it asked for.
  DetailsPane::set_requested_width(pane_, 400);
  PreviewContents::show_request(pane_, requests[0]);
  ASSERT_TRUE(testing::wait_for([&] { return shown_pages(pane_).size() == 6; }, 60000));
  for (GtkWidget* p : shown_pages(pane_)) {
    int h = 0;
    gtk_widget_get_size_request(p, nullptr, &h);
    EXPECT_NEAR(h, (400 - 1 - 24) * 400 / 300, 2) << "the page at the width the pane asks for";
  }
  PreviewRequest refused = file_request("notes.docx", "only words", K::Document);
  refused.icon = art_code(ArtKind::FileArt, 3);
  PreviewContents::show_request(pane_, refused);
  EXPECT_TRUE(shown_pages(pane_).empty()) << "the old pages went with the new request";
  ASSERT_TRUE(testing::wait_for(
      [&] { return std::string(gtk_label_get_text(PreviewContents::widgets(pane_).message_label)) == "No preview available."; },
      30000));
  EXPECT_EQ(page(), "message");
  GtkWidget* icon = gtk_widget_get_first_child(GTK_WIDGET(PreviewContents::widgets(pane_).icon_box));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ArtImage::art(TW_ART_IMAGE(icon)), art_code(ArtKind::FileArt, 3));
  EXPECT_TRUE(gtk_widget_has_css_class(icon, "preview-message-icon"));
}

// A PDF's pages are rendered for the pane's width, and again for the wider pane when it grows,
// as a picture is for a taller one; a narrower pane renders nothing again.
TEST_F(DetailsContents, ThePagesOfAPdfAreRenderedAgainWhenThePaneWidens) {
  if (!g_find_program_in_path("pdftoppm")) TW_SKIP_UNLESS_IN_ROOT("no pdftoppm");
  const fs::path pdf = dir_ / "two.pdf";
  StandInOffice::write_pages(pdf, 2);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 300, 700);
  gtk_window_set_child(window, GTK_WIDGET(pane_));
  gtk_window_present(window);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_width(GTK_WIDGET(pane_)) >= 300; }, 5000));
  // The width the first shown page was rendered at.
  const auto rendered_width = [&]() -> int {
    const std::vector<GtkWidget*> pages = shown_pages(pane_);
    if (pages.size() != 2 || !GTK_IS_PICTURE(pages.front())) return 0;
    GdkPaintable* paintable = gtk_picture_get_paintable(GTK_PICTURE(pages.front()));
    return paintable != nullptr ? gdk_paintable_get_intrinsic_width(paintable) : 0;
  };
  PreviewContents::show_request(pane_, request_for(pdf, K::Pdf));
  ASSERT_TRUE(testing::wait_for([&] { return rendered_width() > 0; }, 60000));
  const int first = rendered_width();

  gtk_window_set_default_size(window, 700, 700);
  EXPECT_TRUE(testing::wait_for([&] { return rendered_width() > first + 200; }, 20000))
      << "still rendered " << rendered_width() << " px wide in a pane " << gtk_widget_get_width(GTK_WIDGET(pane_)) << " wide";
  const int grown = rendered_width();
  gtk_window_set_default_size(window, 500, 700);
  testing::wait_for([] { return false; }, 600);
  EXPECT_EQ(rendered_width(), grown) << "a narrower pane renders nothing again";
  gtk_window_set_child(window, nullptr);
  gtk_window_destroy(window);
}

// The real office suite of the build root converts a document of several pages: the pane shows
// its pages as the suite laid them out. Only a host without the root may lack the suite.
TEST_F(DetailsContents, ARealOfficeDocumentShowsItsPages) {
  if (!g_find_program_in_path("pdftoppm")) TW_SKIP_UNLESS_IN_ROOT("no pdftoppm");
  // The document converter is set up once per process, and this program's is the stand-in's:
  // the case runs again in a process of its own without it.
  if (!tw::testing::in_fresh_process(kRealOffice)) return tw::testing::run_alone_in_fresh_process(kRealOffice);
  if (find_office_program().empty()) {
    if (g_strcmp0(g_getenv("TW_IN_ROOT"), "1") != 0) GTEST_SKIP() << "no office suite is installed on this host";
    FAIL() << "the build root's office suite was not found";
  }
  std::string body;
  for (int i = 0; i < 150; ++i)
    body += "<text:p>Paragraph " + std::to_string(i) +
            ": a line of ordinary running text, long enough to wrap once on the page and fill a few of them.</text:p>\n";
  const std::string flat =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>\n" +
      body + "</office:text></office:body></office:document>\n";
  PreviewRequest document = file_request("report.fodt", flat, K::Document);
  document.icon = art_code(ArtKind::FileArt, 3);
  PreviewContents::show_request(pane_, document);
  const bool shown = testing::wait_for([&] { return shown_pages(pane_).size() >= 3; }, 90000);
  ASSERT_TRUE(shown) << shown_pages(pane_).size() << " pages; "
                     << gtk_label_get_text(PreviewContents::widgets(pane_).message_label);
  EXPECT_EQ(page(), "pdf");
  for (GtkWidget* p : shown_pages(pane_)) EXPECT_TRUE(gtk_widget_has_css_class(p, "preview-page"));
}

std::vector<GdkPaintable*> shown_paintables(TwDetailsPane* pane) {
  std::vector<GdkPaintable*> paintables;
  for (GtkWidget* page : shown_pages(pane)) paintables.push_back(gtk_picture_get_paintable(GTK_PICTURE(page)));
  return paintables;
}

// A converted document shown again at the same width takes its first batch from the cache (the
// very same pictures) and renders the rest; a plain PDF is rendered each time.
TEST_F(DetailsContents, AConvertedDocumentShownAgainTakesItsFirstPagesFromTheCache) {
  if (!g_find_program_in_path("pdftoppm")) TW_SKIP_UNLESS_IN_ROOT("no pdftoppm");
  const fs::path pdf = dir_ / "six.pdf";
  StandInOffice::write_pages(pdf, 6);
  PreviewRequest document = file_request("again.docx", std::string("PK\x03\x04 letter", 11), K::Document);
  document.icon = art_code(ArtKind::FileArt, 3);
  const PreviewRequest plain = request_for(pdf, K::Pdf);
  auto show = [&](const PreviewRequest& request) {
    PreviewContents::show_request(pane_, request);
    EXPECT_TRUE(testing::wait_for([&] { return shown_pages(pane_).size() == 6; }, 60000)) << request.location;
    std::vector<Ref<GdkPaintable>> held;
    for (GdkPaintable* p : shown_paintables(pane_)) held.push_back(share(p));
    return held;
  };
  const auto first_document = show(document);
  const auto first_plain = show(plain);
  const auto second_document = show(document);
  const auto second_plain = show(plain);
  ASSERT_EQ(second_document.size(), 6u);
  ASSERT_EQ(second_plain.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(second_document[i].get() == first_document[i].get(), i < 4) << "document page " << i + 1;
    EXPECT_NE(second_plain[i].get(), first_plain[i].get()) << "PDF page " << i + 1;
  }
}

TEST(PageCache, KeepsTheEightLatestBatchesByPathAndWidth) {
  auto pages = [](int n) {
    std::vector<Ref<GdkTexture>> list;
    for (int i = 0; i < n; ++i) {
      GBytes* bytes = g_bytes_new_static("\0\0\0\0", 4);
      list.push_back(adopt(gdk_memory_texture_new(1, 1, GDK_MEMORY_R8G8B8A8, bytes, 4)));
      g_bytes_unref(bytes);
    }
    return list;
  };
  PageCache cache;
  for (int i = 0; i < 8; ++i) cache.store("/c/" + std::to_string(i) + ".pdf", 476, pages(1));
  ASSERT_TRUE(cache.take("/c/0.pdf", 476)) << "taking marks the entry most recently used";
  cache.store("/c/8.pdf", 476, pages(2));
  struct Case {
    const char* path;
    int width;
    std::size_t pages;  // 0: not cached
  } cases[] = {
      {"/c/0.pdf", 476, 1}, {"/c/1.pdf", 476, 0}, {"/c/2.pdf", 476, 1}, {"/c/8.pdf", 476, 2},
      {"/c/8.pdf", 952, 0}, {"/c/9.pdf", 476, 0},
  };
  for (const Case& c : cases) {
    auto got = cache.take(c.path, c.width);
    EXPECT_EQ(got ? got->size() : 0u, c.pages) << c.path << " at " << c.width;
  }
  cache.store("/c/8.pdf", 476, pages(3));
  EXPECT_EQ(cache.take("/c/8.pdf", 476)->size(), 3u) << "a new batch replaces the old one";
  const auto kept = pages(1);
  cache.store("/c/shared.pdf", 476, kept);
  EXPECT_EQ(cache.take("/c/shared.pdf", 476)->front().get(), kept.front().get()) << "the pictures are shared";
}

}  // namespace
}  // namespace tw
