// The pictures a cell shows: thumbnails from the shared cache, document pages, icons of
// installed applications, and the work slots that keep picture loading in bounds.
#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <format>
#include <tuple>
#include <fstream>
#include <unordered_set>
#include <iostream>
#include <string>
#include <vector>
#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/cell_tooltips.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/folder_summary.hpp"
#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/tests/support/name_marks.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/thumbnails/kept.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/file_ops/inline_rename.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-app/tests/folder_view/views/views_trace.hpp"

namespace tw {
namespace {

TEST(CellIcon, ThumbnailsFromTheSharedCacheOnlyWhenTheyBelongToTheFile) {
  PaneFixture f;
  write_png(f.dir + "/pic.png", 300);
  write_png(f.dir + "/stale.png", 300);
  write_png(f.dir + "/broken.png", 300);
  std::vector<Entry> entries = list_folder(f.dir);
  std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  for (const Entry& e : entries) {
    std::string path = cache + "/" + thumbnail_file_name(e.uri);
    std::string mtime = std::to_string(e.modified.value_or(0));
    if (e.name == "pic.png") write_png(path, 128, e.uri.c_str(), mtime.c_str());
    if (e.name == "stale.png") write_png(path, 128, e.uri.c_str(), "12345");
    if (e.name == "broken.png") write_file(path, "\x89PNG\r\n\x1a\nnot really");
  }
  f.open(GridMode{GridMode::Kind::Icons, 9});
  auto owners = FolderPaneWidget::cell_owners(f.pane);
  PreviewPolicy policy;
  policy.shown = policy.pictures = policy.documents = true;
  owners->set_previews(policy);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  auto picture_shown = [&](const char* name) {
    TwFileCell* cell = cell_named(grid, name);
    return cell != nullptr && gtk_widget_get_visible(GTK_WIDGET(file_cell::picture(cell))) &&
           gtk_picture_get_paintable(file_cell::picture(cell)) != nullptr;
  };
  auto icon_opacity = [&](const char* name) {
    TwFileCell* cell = cell_named(grid, name);
    return cell ? gtk_widget_get_opacity(file_cell::icon_image(cell)) : -1.0;
  };
  EXPECT_TRUE(wait_until([&] { return picture_shown("pic.png"); })) << "the cached thumbnail shows";

  EXPECT_TRUE(wait_until([&] { return icon_opacity("broken.png") == 1.0 && icon_opacity("stale.png") == 1.0; }))
      << "a damaged or stale thumbnail gives the icon back";
  EXPECT_FALSE(picture_shown("broken.png"));
  EXPECT_FALSE(picture_shown("stale.png"));
  // A slot comes back when its request ends, which can be a turn after the icon is shown.
  EXPECT_TRUE(wait_until([] { return ThumbnailSlots::busy() == 0u; })) << "every slot came back: " << ThumbnailSlots::busy();

  // Rebinding shows the kept thumbnail at once.
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Tiles, 0});
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, 9});
  ASSERT_TRUE(wait_until([&] { return cells_in(grid).size() == 3; }));
  std::string png = f.dir + "/thumbnails.png";
  render(f.window, png);

  struct stat st {};
  ASSERT_EQ(lstat(trace_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the trace is private";
  std::ifstream trace(trace_path);
  std::string text((std::istreambuf_iterator<char>(trace)), {});
  EXPECT_NE(text.find(" icon-held "), std::string::npos);
  EXPECT_NE(text.find(" shown "), std::string::npos);
  EXPECT_NE(text.find(" shown-at-bind "), std::string::npos);
}

// A document's thumbnail is mostly a white page: in a list of white rows only a line round the
// page shows where it is. Pictures keep their own edges.
// Only an item whose type is known asks for a thumbnail: one without a type (a search hit) is
// not taken for a document.
TEST(CellIcon, OnlyAnItemOfAKnownTypeAsksForAThumbnail) {
  PreviewPolicy policy;
  policy.shown = policy.pictures = policy.videos = policy.documents = true;
  struct Case {
    std::optional<std::string> type;
    bool asks;
  } cases[] = {{std::nullopt, false}, {"", false}, {"text/plain", true}, {"image/png", true}, {"video/mp4", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.value_or("none"));
    Entry e;
    e.uri = "file:///tmp/item";
    e.name = "item";
    e.kind = EntryKind::File;
    e.content_type = c.type;
    EXPECT_EQ(thumbnail_request_for_entry(policy, e, 96).has_value(), c.asks);
  }
}

// A view that stays local shows a kept thumbnail at bind once the item's folder is known to be
// local, though the item itself was never checked; an item with no local path is not held back.
TEST(CellIcon, AKeptThumbnailWaitsOnlyForItsFolderToBeKnownLocal) {
  Thumbnails::forget_failures();
  KeptThumbnails::get().clear();
  const std::string dir = make_temp_dir();
  write_png(dir + "/checked.png", 16);
  write_png(dir + "/kept.png", 16);
  const auto request_for = [](std::string uri, std::optional<std::string> target = std::nullopt) {
    ThumbnailRequest request;
    request.uri = std::move(uri);
    request.target_uri = std::move(target);
    request.content_type = "image/png";
    request.modified = 7;
    request.pixel_size = 96;
    request.local_only = true;
    return request;
  };
  Ref<GdkPixbuf> pixels = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Ref<GdkTexture> texture = adopt(gdk_texture_new_for_pixbuf(pixels.get()));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const ThumbnailRequest kept = request_for(file_uri(dir + "/kept.png"));
  // Reached through another address, with the file as its target.
  const ThumbnailRequest through = request_for("recent:///kept", file_uri(dir + "/kept.png"));
  const ThumbnailRequest far = request_for("sftp://host/far.png");
  for (const ThumbnailRequest* r : {&kept, &through, &far})
    KeptThumbnails::get().insert({r->uri, r->pixel_size}, {r->modified, r->size}, texture.get());

  EXPECT_FALSE(kept_thumbnail_for_request(kept)) << "the folder is not known yet";
  EXPECT_FALSE(kept_thumbnail_for_request(through));
  EXPECT_TRUE(kept_thumbnail_for_request(far)) << "no local path to check";
  bool checked = false;
  Thumbnails::check_remote(file_uri(dir + "/checked.png"), std::nullopt, [&](bool) { checked = true; });
  ASSERT_TRUE(wait_until([&] { return checked; }));
  ASSERT_FALSE(Thumbnails::remembered_remote(kept.uri)) << "the kept item itself was never checked";
  EXPECT_TRUE(kept_thumbnail_for_request(kept));
  EXPECT_TRUE(kept_thumbnail_for_request(through));
  ThumbnailRequest anywhere = kept;
  anywhere.local_only = false;
  EXPECT_TRUE(kept_thumbnail_for_request(anywhere));
  KeptThumbnails::get().clear();
  Thumbnails::forget_failures();
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A document's thumbnail shows as it is, as a picture's does: the cell's picture draws the
// thumbnail itself, with nothing drawn round it.
TEST(CellIcon, DocumentThumbnailsShowAsTheyAre) {
  PaneFixture f;
  write_file(f.dir + "/report.pdf", "%PDF-1.4\n%%EOF\n");
  write_png(f.dir + "/photo.png", 300);
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  for (const Entry& e : list_folder(f.dir)) {
    const std::string mtime = std::to_string(e.modified.value_or(0));
    const std::string path = cache + "/" + thumbnail_file_name(e.uri);
    if (e.name == "photo.png") {
      write_png(path, 128, e.uri.c_str(), mtime.c_str());
      continue;
    }
    // A portrait page, white to its edges, as a desktop thumbnailer leaves a PDF's first page.
    Ref<GdkPixbuf> page = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 128));
    gdk_pixbuf_fill(page.get(), 0xffffffff);
    ASSERT_TRUE(gdk_pixbuf_save(page.get(), path.c_str(), "png", nullptr, "tEXt::Thumb::URI", e.uri.c_str(),
                                "tEXt::Thumb::MTime", mtime.c_str(), nullptr));
  }
  f.open(std::nullopt);
  PreviewPolicy policy;
  policy.shown = policy.pictures = policy.documents = true;
  FolderPaneWidget::cell_owners(f.pane)->set_previews(policy);
  const struct {
    std::optional<GridMode> mode;  // none: Details
    int pixels;
  } sizes[] = {{std::nullopt, 16}, {GridMode{GridMode::Kind::Icons, 2}, 28}, {GridMode{GridMode::Kind::Icons, 5}, 48}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::format("{} px", size.pixels));
    FolderPaneWidget::apply_view_mode(f.pane, size.mode);
    const auto shown = [&](const char* name) -> GdkPaintable* {
      TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), name);
      GtkPicture* picture = cell != nullptr ? file_cell::picture(cell) : nullptr;
      if (picture == nullptr || !gtk_widget_get_visible(GTK_WIDGET(picture)) ||
          gtk_widget_get_width(GTK_WIDGET(picture)) != size.pixels)
        return nullptr;
      return gtk_picture_get_paintable(picture);
    };
    ASSERT_TRUE(wait_until([&] { return shown("report.pdf") && shown("photo.png"); })) << "both thumbnails show";
    // The page is three quarters as wide as it is high, the photo square.
    for (const auto& [name, width] : {std::tuple{"report.pdf", size.pixels * 3 / 4}, std::tuple{"photo.png", size.pixels}}) {
      GdkPaintable* paintable = shown(name);
      ASSERT_TRUE(GDK_IS_TEXTURE(paintable)) << name << " shows a " << G_OBJECT_TYPE_NAME(paintable);
      EXPECT_EQ(gdk_texture_get_height(GDK_TEXTURE(paintable)), size.pixels) << name;
      EXPECT_NEAR(gdk_texture_get_width(GDK_TEXTURE(paintable)), width, 1) << name;
    }
  }
}

// A document without a cached thumbnail is answered at once, but its custom-icon query still
// runs: the cell keeps that work's cancellable, so that a rebind stops it.
TEST(CellIcon, ARebindCancelsTheMetadataQueryOfADocumentWithoutThumbnail) {
  PaneFixture f;
  write_file(f.dir + "/note.txt", "text");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  ASSERT_TRUE(wait_until([&] { return cell_named(grid, "note.txt") != nullptr; }));
  TwFileCell* cell = cell_named(grid, "note.txt");
  auto owners = FolderPaneWidget::cell_owners(f.pane);
  PreviewPolicy policy;
  policy.shown = policy.documents = true;
  owners->set_previews(policy);
  Ref<GCancellable> running = file_cell::icon_state(cell).running;
  ASSERT_TRUE(running) << "the query is still to run";
  EXPECT_EQ(gtk_widget_get_opacity(file_cell::icon_image(cell)), 1.0) << "no thumbnail is on its way";
  policy.pictures = true;
  owners->set_previews(policy);
  EXPECT_TRUE(g_cancellable_is_cancelled(running.get()));
}

// Installing an application may change what any item's icon shows: every open view looks its
// icons up again, without the pictures it kept.
// A 64-pixel picture of one colour.
void write_icon_picture(const std::string& path, guint32 rgba) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64));
  gdk_pixbuf_fill(pixbuf.get(), rgba);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr));
}

// A file "note.txt" in the pane's folder that names the picture as its custom icon; false
// where the file system keeps no metadata.
bool note_with_custom_icon(const PaneFixture& f, const std::string& icon) {
  write_file(f.dir + "/note.txt", "text");
  Ref<GFile> note = adopt(g_file_new_for_path((f.dir + "/note.txt").c_str()));
  return g_file_set_attribute_string(note.get(), kCustomIconKey, file_uri(icon).c_str(), G_FILE_QUERY_INFO_NONE,
                                     nullptr, nullptr);
}

TEST(CellIcon, InstallingAnApplicationLooksEveryViewsIconsUpAgain) {
  const std::string pictures = make_temp_dir();
  const std::string icon = pictures + "/icon.png";
  auto write_icon = [&](guint32 rgba) { write_icon_picture(icon, rgba); };
  write_icon(0xff0000ff);
  PaneFixture f;
  if (!note_with_custom_icon(f, icon)) GTEST_SKIP() << "no file metadata here";
  // The list of applications has been read, as the program's menus read it.
  g_list_free_full(g_app_info_get_all(), g_object_unref);
  f.open(GridMode{GridMode::Kind::Icons, 9});
  PreviewPolicy policy;
  policy.shown = policy.documents = true;
  FolderPaneWidget::cell_owners(f.pane)->set_previews(policy);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  // The red channel of the picture the cell shows; -1 while it shows none.
  auto shown_red = [&] {
    TwFileCell* cell = cell_named(grid, "note.txt");
    GtkPicture* picture = cell != nullptr ? file_cell::picture_if_made(cell) : nullptr;
    GdkPaintable* paintable = picture != nullptr && gtk_widget_get_visible(GTK_WIDGET(picture))
                                  ? gtk_picture_get_paintable(picture)
                                  : nullptr;
    if (paintable == nullptr || !GDK_IS_TEXTURE(paintable)) return -1;
    guchar pixel[4] = {};
    GdkTexture* texture = GDK_TEXTURE(paintable);
    std::vector<guchar> all(std::size_t(gdk_texture_get_width(texture)) * gdk_texture_get_height(texture) * 4);
    gdk_texture_download(texture, all.data(), std::size_t(gdk_texture_get_width(texture)) * 4);
    std::copy_n(all.data(), 4, pixel);
    // Downloads are premultiplied B, G, R, A on little-endian machines.
    return int(pixel[2]);
  };
  ASSERT_TRUE(wait_until([&] { return shown_red() == 255; })) << "the custom icon is shown";
  write_icon(0x0000ffff);
  const std::string applications = std::string(g_get_user_data_dir()) + "/applications";
  g_mkdir_with_parents(applications.c_str(), 0700);
  write_file(applications + "/tw-test-installed.desktop",
             "[Desktop Entry]\nType=Application\nName=Installed\nExec=true\nMimeType=text/plain;\n");
  EXPECT_TRUE(wait_until([&] { return shown_red() == 0; })) << "the icon was looked up again";
  std::remove((applications + "/tw-test-installed.desktop").c_str());
  (void)!system(("rm -rf '" + pictures + "'").c_str());
}

// Custom icons draw from slots of their own: with both of the views' picture slots taken by
// long loads, the icon a file names in its metadata still shows.
TEST(CellIcon, ACustomIconShowsWhileThePictureSlotsAreTaken) {
  const std::string pictures = make_temp_dir();
  const std::string icon = pictures + "/icon.png";
  write_icon_picture(icon, 0xff0000ff);
  PaneFixture f;
  if (!note_with_custom_icon(f, icon)) GTEST_SKIP() << "no file metadata here";
  std::vector<ThumbnailSlot> held;
  for (unsigned i = 0; i < ThumbnailSlots::views()->capacity(); ++i)
    ThumbnailSlots::acquire(nullptr, nullptr, [&](ThumbnailSlot slot) { held.push_back(std::move(slot)); });
  ASSERT_EQ(held.size(), ThumbnailSlots::views()->capacity());
  f.open(GridMode{GridMode::Kind::Icons, 9});
  PreviewPolicy policy;
  policy.shown = policy.documents = true;
  FolderPaneWidget::cell_owners(f.pane)->set_previews(policy);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  EXPECT_TRUE(wait_until([&] {
    TwFileCell* cell = cell_named(grid, "note.txt");
    GtkPicture* picture = cell != nullptr ? file_cell::picture_if_made(cell) : nullptr;
    return picture != nullptr && gtk_widget_get_visible(GTK_WIDGET(picture)) && gtk_picture_get_paintable(picture) != nullptr;
  })) << "the custom icon waited for the pictures' slots";
  held.clear();
  (void)!system(("rm -rf '" + pictures + "'").c_str());
}

TEST(CellIcon, PictureFilesNamedByMetadataAreReadCarefully) {
  std::string dir = make_temp_dir();
  write_png(dir + "/ok.png", 300);
  Ref<GdkTexture> ok = load_picture_file_texture(file_uri(dir + "/ok.png"));
  ASSERT_TRUE(ok);
  EXPECT_LE(gdk_texture_get_width(ok.get()), 256) << "decoded to at most 256 pixels";
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(load_picture_file_texture(file_uri(dir + "/fifo"))) << "a FIFO is refused without blocking";
  mkdir((dir + "/folder").c_str(), 0700);
  EXPECT_FALSE(load_picture_file_texture(file_uri(dir + "/folder")));
  {
    std::ofstream big(dir + "/big.png", std::ios::binary);
    big.seekp(kPictureFileLimit + 1);
    big.put('x');
  }
  EXPECT_FALSE(load_picture_file_texture(file_uri(dir + "/big.png"))) << "over 16 MiB";
  write_file(dir + "/bad.png", "\x89PNG\r\n\x1a\nbroken");
  EXPECT_FALSE(load_picture_file_texture(file_uri(dir + "/bad.png")));
  EXPECT_FALSE(load_picture_file_texture("sftp://host/picture.png")) << "no local path";
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(CellIcon, APictureLoadHoldsItsWorkSlotUntilItsWorkerReturns) {
  const std::string dir = make_temp_dir();
  write_png(dir + "/slot.png", 64);
  ASSERT_EQ(ThumbnailSlots::busy(), 0u);
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  bool answered = false;
  load_custom_icon_async(file_uri(dir + "/slot.png"), cancel.get(), [&](Ref<GdkTexture>) { answered = true; });
  EXPECT_EQ(ThumbnailSlots::busy(), 1u) << "the decode runs with a slot";
  g_cancellable_cancel(cancel.get());
  EXPECT_EQ(ThumbnailSlots::busy(), 1u) << "a cancel frees no slot while the worker may still decode";
  ASSERT_TRUE(wait_until([] { return ThumbnailSlots::busy() == 0; }));
  spin();
  EXPECT_FALSE(answered) << "a cancelled load answers nothing";
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Reads wait in one queue that a few readers work through: a burst of requests never holds
// more than the slots, every read answers, and a read cancelled while it waits is never made.
TEST(CellIcon, AThumbnailBurstStaysWithinTheSlotsAndSkipsCancelledReads) {
  const std::string dir = make_temp_dir();
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  constexpr int kPictures = 40;
  std::vector<ThumbnailRequest> requests;
  for (int i = 0; i < kPictures; ++i) {
    ThumbnailRequest r;
    r.uri = file_uri(dir + "/p" + std::to_string(i) + ".png");
    r.pixel_size = 96;
    r.modified = 0;
    write_png(cache + "/" + thumbnail_file_name(r.uri), 128, r.uri.c_str(), "0");
    requests.push_back(r);
  }
  ASSERT_EQ(ThumbnailSlots::busy(), 0u);
  const std::uint64_t before = thumbnails::counters().decodes_started;
  int answered = 0, pictures = 0;
  unsigned most_busy = 0;
  std::vector<Ref<GCancellable>> cancels;
  for (const ThumbnailRequest& r : requests) {
    cancels.push_back(adopt(g_cancellable_new()));
    thumbnails::request(r, cancels.back().get(), [&](Ref<GdkTexture> texture) {
      ++answered;
      if (texture) ++pictures;
    });
    most_busy = std::max(most_busy, ThumbnailSlots::busy());
  }
  // The last ten are cancelled before any reader can have reached them.
  for (int i = kPictures - 10; i < kPictures; ++i) g_cancellable_cancel(cancels[std::size_t(i)].get());
  ASSERT_TRUE(wait_until([&] {
    most_busy = std::max(most_busy, ThumbnailSlots::busy());
    return answered == kPictures - 10 && ThumbnailSlots::busy() == 0;
  }));
  spin();
  EXPECT_LE(most_busy, ThumbnailSlots::limit());
  EXPECT_EQ(answered, kPictures - 10) << "a cancelled read answers nothing";
  EXPECT_EQ(pictures, kPictures - 10);
  EXPECT_LE(thumbnails::counters().decodes_started - before, std::uint64_t(kPictures - 10) + ThumbnailSlots::limit())
      << "reads cancelled while they waited are not made";
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A cached thumbnail of one-bit pixels, all black: a few kilobytes whatever size it claims.
void write_bilevel_thumbnail(const std::string& path, std::uint32_t width, std::uint32_t height, const std::string& uri) {
  const auto be32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (24 - 8 * i)));
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  const auto chunk = [&](const char* type, const std::string& data) {
    be32(png, std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    be32(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string header;
  be32(header, width);
  be32(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);
  const std::string raw(((width + 7) / 8 + 1) * std::size_t(height), '\0');
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                     uLong(raw.size())), Z_OK);
  packed.resize(size);
  chunk("IHDR", header);
  chunk("tEXt", std::string("Thumb::URI") + '\0' + uri);
  chunk("tEXt", std::string("Thumb::MTime") + '\0' + "0");
  chunk("IDAT", packed);
  chunk("IEND", "");
  write_file(path, png);
}

// A small cache file may claim a picture of any size: past 1,048,576 pixels it is not decoded.
TEST(CellIcon, ACachedThumbnailClaimingTooManyPixelsIsNotDecoded) {
  const std::string dir = make_temp_dir();
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  const struct {
    std::uint32_t width, height;
    bool shown;
  } cases[] = {{1024, 1024, true}, {1025, 1024, false}, {12000, 12000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ThumbnailRequest r;
    r.uri = file_uri(dir + "/claim" + std::to_string(c.width) + ".png");
    r.pixel_size = 96;
    r.modified = 0;
    write_bilevel_thumbnail(cache + "/" + thumbnail_file_name(r.uri), c.width, c.height, r.uri);
    bool answered = false;
    Ref<GdkTexture> texture;
    thumbnails::request(r, nullptr, [&](Ref<GdkTexture> t) {
      texture = std::move(t);
      answered = true;
    });
    ASSERT_TRUE(wait_until([&] { return answered; }));
    EXPECT_EQ(bool(texture), c.shown);
    if (texture) {
      EXPECT_EQ(gdk_texture_get_width(texture.get()), 96) << "decoded into the asked box";
    }
  }
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A read waits until its asker is still on screen after two painted frames: a list binds
// rows ahead of the view, and a fling shows such a row for one frame only.
TEST(CellIcon, AThumbnailIsReadOnlyForAnAskerStillOnScreenTwoFramesOn) {
  const std::string dir = make_temp_dir();
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, gtk_label_new("frames"));
  gtk_window_present(window);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  ASSERT_NE(clock, nullptr);
  int painted = 0;
  const gulong counting = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
    ++*static_cast<int*>(data);
  }), &painted);
  struct Case {
    const char* name;
    bool leaves_after_first_look;  // a fling's row: gone by the next frame
  } cases[] = {{"stays", false}, {"leaves", true}};
  for (const Case& c : cases) {
    ThumbnailRequest r;
    r.uri = file_uri(dir + "/" + c.name + ".png");
    r.pixel_size = 96;
    write_png(cache + "/" + thumbnail_file_name(r.uri), 64, r.uri.c_str(), "0");
    Ref<GCancellable> cancel = adopt(g_cancellable_new());
    std::vector<int> looks;  // the painted-frame count at each look
    std::optional<int> answered_at;
    const std::uint64_t before = thumbnails::counters().decodes_started;
    thumbnails::request(r, cancel.get(), [&](Ref<GdkTexture>) { answered_at = painted; }, [&] {
      looks.push_back(painted);
      if (c.leaves_after_first_look) g_cancellable_cancel(cancel.get());
      return true;
    }, clock);
    if (c.leaves_after_first_look) {
      ASSERT_TRUE(wait_until([&] { return !looks.empty(); }));
      const int at = painted;
      ASSERT_TRUE(wait_until([&] {
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
        return painted >= at + 3;
      }));
      spin();
      EXPECT_FALSE(answered_at) << c.name;
      EXPECT_EQ(thumbnails::counters().decodes_started, before) << "no read for a row that left";
    } else {
      ASSERT_TRUE(wait_until([&] { return answered_at.has_value(); })) << c.name;
      ASSERT_EQ(looks.size(), 2u) << "looked at after each of two frames";
      EXPECT_GT(looks[1], looks[0]);
      EXPECT_EQ(thumbnails::counters().decodes_started, before + 1);
    }
  }
  g_signal_handler_disconnect(clock, counting);
  gtk_window_destroy(window);
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A long run of thumbnail reads hands its slots back now and then: other picture work that
// waits for a slot is served before the run ends.
TEST(CellIcon, OtherPictureWorkGetsASlotDuringALongRunOfThumbnails) {
  const std::string dir = make_temp_dir();
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  constexpr int kPictures = 300;
  int answered = 0;
  int answered_before_icon = -1;
  for (int i = 0; i < kPictures; ++i) {
    ThumbnailRequest r;
    r.uri = file_uri(dir + "/run" + std::to_string(i) + ".png");
    r.pixel_size = 96;
    write_png(cache + "/" + thumbnail_file_name(r.uri), 64, r.uri.c_str(), "0");
    thumbnails::request(r, nullptr, [&](Ref<GdkTexture>) { ++answered; });
  }
  write_png(dir + "/icon.png", 64);
  load_custom_icon_async(file_uri(dir + "/icon.png"), nullptr, [&](Ref<GdkTexture>) { answered_before_icon = answered; });
  ASSERT_TRUE(wait_until([&] { return answered == kPictures && answered_before_icon >= 0; }));
  EXPECT_LT(answered_before_icon, kPictures) << "the icon waited for the whole run";
  ASSERT_TRUE(wait_until([] { return ThumbnailSlots::busy() == 0; }));
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tw
