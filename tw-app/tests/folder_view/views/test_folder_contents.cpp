// Folder icons that show what the folder holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tw-app/folder_view/cells/folder_contents.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/thumbnails/kept.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"

namespace tw {
namespace {

// Checks how a folder's icon picks one member and draws it as a picture or a file glyph. The first
// tests call the scan, the choice and the geometry directly. The later ones open a pane, set a
// preview policy, switch to large icons and poll the bound cells until their preview arrives.
// Files and cached thumbnails have to exist before the pane opens or the request runs. Thumbnail
// cache, kept scans, installed user icons and release delay are shared by the whole process, so
// tests reset or wait out what would disturb them.
ScanCandidate candidate(const char* name, std::uint64_t size) {
  return ScanCandidate{std::string("file:///f/") + name, name, std::nullopt, size, 0};
}

// The thumbnail cache holds a picture for every file of the folder; no folder scan is kept yet.
void cache_thumbnails_of(const std::string& folder) {
  // Follows the shared thumbnail layout, where "normal" holds images of up to 128 pixels. Each one
  // carries its source's address and modification time, and a reader rejects a thumbnail whose
  // time differs from the file's. The files must therefore be written before this runs and left
  // alone afterwards.
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  for (const Entry& e : list_folder(folder))
    write_png(cache + "/" + thumbnail_file_name(e.uri), 128, e.uri.c_str(), std::to_string(e.modified.value_or(0)).c_str());
  drop_folder_scans();
}

TEST(FolderContents, TheMemberIsTheFirstQualifyingItemInNaturalOrder) {
  std::string dir = make_temp_dir();
  // Written in the order a plain byte comparison would give, since '1' sorts before '9'; only a
  // comparison of the numbers yields img9.png. The hidden picture and the subfolder must not
  // qualify at all.
  write_png(dir + "/img10.png", 8);
  write_png(dir + "/img9.png", 8);
  write_file(dir + "/.hidden.png", "x");
  mkdir((dir + "/sub").c_str(), 0700);
  FolderScan scan = scan_folder_preview(dir);
  ASSERT_TRUE(scan.picture);
  EXPECT_EQ(scan.picture->name, "img9.png") << "9 comes before 10";
  EXPECT_FALSE(scan.video);
  EXPECT_EQ(scan.file->name, "img9.png");
  (void)!system(("rm -rf '" + dir + "'").c_str());

  // The slots are picture, video and file. The picture and the first file are the same a.png, so
  // the name alone can't tell which slot was used; the picture flag in each case does.
  FolderScan big{candidate("a.png", 5000), candidate("z.mp4", 900000), candidate("a.png", 5000)};
  struct Case {
    bool pictures, videos;
    std::optional<std::uint64_t> limit;
    const char* want;
    bool picture;
  } cases[] = {
      {true, true, std::nullopt, "a.png", true},
      {true, true, 1000, "z.mp4", true},   // the picture is over the limit; videos have none
      {false, false, std::nullopt, "a.png", false},  // the first file's glyph
  };
  // With a limit of 1000, a.png at 5000 is refused and the choice falls to z.mp4, although its
  // 900000 is larger still. With both kinds switched off the file slot answers, and picture is
  // false.
  for (const Case& c : cases) {
    auto member = choose_preview_member(big, c.pictures, c.videos, c.limit);
    ASSERT_TRUE(member) << c.want;
    EXPECT_EQ(member->candidate.name, c.want);
    EXPECT_EQ(member->picture, c.picture) << c.want;
  }
  EXPECT_FALSE(choose_preview_member(FolderScan{}, true, true, std::nullopt)) << "an empty folder shows nothing";

  // At icon size 32 the body spans 2 to 30 across and 4 to 30 down: two pixels are left free at
  // the sides and the bottom, four at the top.
  graphene_rect_t body = FolderContents::body(32);
  EXPECT_FLOAT_EQ(body.origin.x, 2);
  EXPECT_FLOAT_EQ(body.origin.y, 4);
  EXPECT_FLOAT_EQ(body.size.width, 28);
  EXPECT_FLOAT_EQ(body.size.height, 26);
  // The policy is on and the entry is a folder, so neither of those explains the refusal.
  Entry remote;
  remote.is_dir = true;
  remote.uri = "sftp://host/folder";
  PreviewPolicy on;
  on.shown = true;
  EXPECT_FALSE(folder_contents_request(on, remote, 96)) << "only local folders";
}

// Encodes a plain square as PNG in memory. The GBytes takes over the buffer, and the shared
// pointer's deleter drops the last reference to it. The check inside is an EXPECT because ASSERT
// can't be used in a function that returns a value.
std::shared_ptr<GBytes> png_of(int size) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
  gdk_pixbuf_fill(pixbuf.get(), 0x806040ff);
  gchar* buffer = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", nullptr, nullptr));
  return std::shared_ptr<GBytes>(g_bytes_new_take(buffer, length), g_bytes_unref);
}

// A folder's member thumbnail is read only once the folder's cell stays on screen: the stage
// asks the request's shared check and reads nothing while it says no.
TEST(FolderContents, TheMembersThumbnailWaitsUntilTheCellIsOnScreen) {
  const std::string dir = make_temp_dir();
  mkdir((dir + "/photos").c_str(), 0700);
  write_png(dir + "/photos/img.png", 64);
  cache_thumbnails_of(dir + "/photos");
  // Copied out of the loop, because the listing is a temporary that ends with it.
  std::optional<Entry> photos;
  for (const Entry& e : list_folder(dir))
    if (e.name == "photos") photos = e;
  ASSERT_TRUE(photos);
  PreviewPolicy policy;
  policy.shown = policy.pictures = true;
  std::optional<FolderContentsRequest> request = folder_contents_request(policy, *photos, 96);
  ASSERT_TRUE(request);
  bool on_screen = false;
  int looks = 0;
  request->on_screen = [&] {
    ++looks;
    return on_screen;
  };
  // Two levels: the outer one tells whether the callback ran, the inner one whether it brought a
  // preview. A callback with no preview is thus distinct from none at all.
  std::optional<std::optional<FolderPreview>> got;
  // The counter runs on across tests, so only its change from here on means anything.
  const std::uint64_t before = thumbnails::counters().decodes_started;
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  run_folder_contents_stage(*request, cancel.get(), [&](std::optional<FolderPreview> preview) { got = std::move(preview); });
  ASSERT_TRUE(wait_until([&] { return looks > 0; })) << "the cell's check is asked";
  // Nothing signals that a read did not happen, so the loop lets at least 300 ms pass (60 turns of
  // 5 ms) in which a wrong read would show.
  for (int i = 0; i < 60; ++i) spin(), g_usleep(5000);
  EXPECT_FALSE(got) << "a cell off screen got its preview";
  EXPECT_EQ(thumbnails::counters().decodes_started, before) << "a read began for a cell off screen";
  // Only the flag changes; no second request is made. The stage has to ask the check again by
  // itself for the wait below to end.
  on_screen = true;
  ASSERT_TRUE(wait_until([&] { return got.has_value(); }, 10000));
  ASSERT_TRUE(*got);
  EXPECT_NE((*got)->picture, nullptr) << "the picture comes once the cell is on screen";
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(FolderContents, TheUsersFolderPicturesChangeTheGeometry) {
  // A new widget has a floating reference. Sinking it makes that reference owned, and adopt takes
  // it over without adding another.
  Ref<TwFolderContents> contents = adopt(TW_FOLDER_CONTENTS(g_object_ref_sink(FolderContents::create())));
  FolderContents::set_icon_size(contents.get(), 32);
  // Slot 30 alone does not count as the user's folder pictures; 30 together with 31 does, and so
  // does slot 0 by itself.
  struct Case {
    std::vector<std::uint8_t> slots;
    bool user;
  } cases[] = {{{}, false}, {{30}, false}, {{30, 31}, true}, {{0}, true}};
  for (const Case& c : cases) {
    UserIconSet set;
    for (std::uint8_t slot : c.slots) set.slots[slot] = {{png_of(32), 32}};
    // Each install replaces the whole set, so no slot carries over from the case before. The same
    // widget is asked every time and must notice the change.
    UserIconSet::install(set);
    EXPECT_EQ(FolderContents::uses_user_pictures(contents.get()), c.user) << c.slots.size();
  }
  // Takes the process-wide set away again, so later tests see the built-in art.
  UserIconSet::install(std::nullopt);
  EXPECT_FALSE(FolderContents::uses_user_pictures(contents.get()));
  // With user pictures the body keeps its sides but runs from 5 down to 27, where the built-in art
  // gives 4 to 30.
  graphene_rect_t user = FolderContents::body(32, true);
  EXPECT_FLOAT_EQ(user.origin.x, 2);
  EXPECT_FLOAT_EQ(user.origin.y, 5);
  EXPECT_FLOAT_EQ(user.size.width, 28);
  EXPECT_FLOAT_EQ(user.size.height, 22);
}

TEST(FolderContents, LargeIconsPreviewAPictureOrTheGlyphOfAFile) {
  PaneFixture f;
  mkdir((f.dir + "/photos").c_str(), 0700);
  write_png(f.dir + "/photos/img10.png", 64);
  write_png(f.dir + "/photos/img9.png", 64);
  mkdir((f.dir + "/notes").c_str(), 0700);
  write_file(f.dir + "/notes/b.txt", "b");
  mkdir((f.dir + "/hidden").c_str(), 0700);
  write_file(f.dir + "/hidden/.secret", "s");
  cache_thumbnails_of(f.dir + "/photos");
  f.open(std::nullopt);
  PreviewPolicy policy;
  policy.shown = policy.pictures = policy.documents = true;
  // Set before the switch to large icons, so that the cells bound by the switch already follow
  // this policy.
  FolderPaneWidget::cell_owners(f.pane)->set_previews(policy);
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  // Looks the cell up anew on every call, since the grid may bind an item to another cell between
  // turns of the main loop. Null means no cell yet or one not of the Icon kind, and the waits
  // below simply go on.
  auto contents_of = [&](const char* name) -> TwFolderContents* {
    TwFileCell* cell = cell_named(grid, name);
    return cell != nullptr && file_cell::kind(cell) == CellKind::Icon ? file_cell::folder_contents(cell) : nullptr;
  };
  ASSERT_TRUE(wait_until([&] {
    TwFolderContents* c = contents_of("photos");
    return c != nullptr && FolderContents::picture(c) != nullptr;
  }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(contents_of("photos"))));
  // Zero opacity rather than hiding: the icon still takes its space in the layout but draws
  // nothing.
  EXPECT_EQ(gtk_widget_get_opacity(file_cell::icon_image(cell_named(grid, "photos"))), 0.0) << "the preview takes the icon's place";
  ASSERT_TRUE(wait_until([&] {
    TwFolderContents* c = contents_of("notes");
    return c != nullptr && FolderContents::glyph(c) != nullptr && gtk_widget_get_visible(FolderContents::glyph(c));
  }));
  EXPECT_EQ(FolderContents::picture(contents_of("notes")), nullptr);
  EXPECT_EQ(ArtImage::art(TW_ART_IMAGE(FolderContents::glyph(contents_of("notes")))),
            art_code(ArtKind::FileArt, std::uint8_t(FileArtKind::Text)))
      << "b.txt shows the text glyph";
  // Gives a wrong preview about 100 ms to turn up before its absence is checked.
  for (int i = 0; i < 20; ++i) spin(), g_usleep(5000);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(contents_of("hidden")))) << "hidden files are not shown";
  render(f.window, f.dir + "/folder-contents.png");

  // A second bind within two seconds shows the kept preview at once.
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, 10});
  // The size must differ from 96, the size of mode 9; otherwise the cell as bound before the
  // switch would satisfy the wait.
  ASSERT_TRUE(wait_until([&] {
    TwFileCell* cell = cell_named(grid, "photos");
    return cell != nullptr && file_cell::icon_size(cell) != 96 && file_cell::folder_contents(cell) != nullptr &&
           gtk_widget_get_visible(GTK_WIDGET(file_cell::folder_contents(cell)));
  }));
  std::ifstream trace(g_getenv("TW_THUMBNAIL_TRACE"));
  const std::string text((std::istreambuf_iterator<char>(trace)), {});
  // The glyph of notes needs no picture: the kept scan shows it at bind.
  GLibPtr<char> notes{g_filename_to_uri((f.dir + "/notes").c_str(), nullptr, nullptr)};
  // The leading space and the closing newline delimit the address, so a longer one that begins the
  // same way can't match.
  EXPECT_NE(text.find(" folder-shown-at-bind " + std::string(notes.get()) + "\n"), std::string::npos)
      << "the kept preview is traced as shown at bind";
}

// A preview drawn at bind from the kept thumbnails is a use of them: while folders keep showing
// it, the thumbnails are not let go as idle and every bind shows the picture at once.
TEST(FolderContents, PreviewsShownFromKeptThumbnailsKeepThemInUse) {
  // A release armed by an earlier test runs out first; this one uses a short quiet spell.
  ASSERT_TRUE(wait_until([] { return !thumbnail_release_armed(); }, 40'000));
  set_thumbnail_release_ms(400);
  // Restores the delay on every way out, including a failed ASSERT. It is declared before the
  // fixture, so the pane is destroyed first and the delay changes back after it.
  struct Restore {
    ~Restore() { set_thumbnail_release_ms(kThumbnailIdleReleaseMs); }
  } restore;
  PaneFixture f;
  mkdir((f.dir + "/photos").c_str(), 0700);
  write_png(f.dir + "/photos/img9.png", 64);
  cache_thumbnails_of(f.dir + "/photos");
  f.open(std::nullopt);
  PreviewPolicy policy;
  policy.shown = policy.pictures = true;
  FolderPaneWidget::cell_owners(f.pane)->set_previews(policy);
  GLibPtr<char> photos{g_filename_to_uri((f.dir + "/photos").c_str(), nullptr, nullptr)};
  const std::string at_bind = " folder-shown-at-bind " + std::string(photos.get()) + "\n";
  auto trace = [] {
    std::ifstream in(g_getenv("TW_THUMBNAIL_TRACE"));
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  // Both sizes load their preview once; from then on each switch of size binds the folder again.
  for (std::uint8_t size : {std::uint8_t(9), std::uint8_t(10)}) {
    FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, size});
    ASSERT_TRUE(wait_until([&] {
      TwFileCell* cell = cell_named(grid, "photos");
      // Mode 9 means 96 pixels and mode 10 means 128. Checking the size keeps a cell from the
      // earlier mode from passing for the new one.
      return cell != nullptr && file_cell::icon_size(cell) == (size == 9 ? 96u : 128u) &&
             FolderContents::picture(file_cell::folder_contents(cell)) != nullptr;
    }));
  }
  // The loading loop ended on 10, so i = 0 goes to 9 and every round is a real change of size that
  // binds the folder again.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // The trace only grows and already holds such lines. Searching from its present length makes
    // each round wait for a line of its own.
    const std::size_t before = trace().size();
    FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, std::uint8_t(i % 2 == 0 ? 9 : 10)});
    EXPECT_TRUE(wait_until([&] { return trace().find(at_bind, before) != std::string::npos; }, 2000))
        << "the kept thumbnail had been let go while in use";
    // Eight rounds of 150 ms make 1200 ms, three times the quiet spell of 400. Thumbnails whose
    // drawing did not count as use would be let go on the way.
    const gint64 until = g_get_monotonic_time() + 150 * 1000;
    while (g_get_monotonic_time() < until) spin(), g_usleep(5000);
  }
}

// The folder icon shows the picture that comes first in the folder views' name order, where
// case does not decide: "alpha.png" before "Zoo.png", whatever the bytes say.
TEST(FolderContents, TheIconShowsTheFirstPictureInTheViewsNameOrder) {
  PaneFixture f;
  mkdir((f.dir + "/cased").c_str(), 0700);
  // By bytes 'Z' (0x5A) comes before 'a' (0x61), so a case-sensitive order would choose Zoo.png.
  write_png(f.dir + "/cased/Zoo.png", 64);
  write_png(f.dir + "/cased/alpha.png", 64);
  std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  // Each member's thumbnail in its own colour: the shown picture tells which one was chosen.
  for (const Entry& e : list_folder(f.dir + "/cased")) {
    Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 128, 128));
    // Colours are written as RGBA. alpha.png gets green 0xc0 over blue 0x40, Zoo.png green 0x40
    // under blue 0xd0, so comparing those two channels identifies the picture.
    gdk_pixbuf_fill(pixbuf.get(), e.name == "alpha.png" ? 0x20c040ff : 0x2040d0ff);
    const std::string mtime = std::to_string(e.modified.value_or(0));
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), (cache + "/" + thumbnail_file_name(e.uri)).c_str(), "png", nullptr,
                                "tEXt::Thumb::URI", e.uri.c_str(), "tEXt::Thumb::MTime", mtime.c_str(), nullptr));
  }
  drop_folder_scans();
  f.open(std::nullopt);
  PreviewPolicy policy;
  policy.shown = policy.pictures = true;
  FolderPaneWidget::cell_owners(f.pane)->set_previews(policy);
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  // Borrowed from the widget with no reference taken, so the pixels are read below before the main
  // loop turns again.
  GdkTexture* shown = nullptr;
  ASSERT_TRUE(wait_until([&] {
    TwFileCell* cell = cell_named(grid, "cased");
    TwFolderContents* c =
        cell != nullptr && file_cell::kind(cell) == CellKind::Icon ? file_cell::folder_contents(cell) : nullptr;
    shown = c != nullptr ? FolderContents::picture(c) : nullptr;
    return shown != nullptr;
  }));
  const int width = gdk_texture_get_width(shown), height = gdk_texture_get_height(shown);
  std::vector<guchar> pixels(std::size_t(width) * std::size_t(height) * 4);
  gdk_texture_download(shown, pixels.data(), std::size_t(width) * 4);
  // Memory order of GDK_MEMORY_DEFAULT (B, G, R, A) at the centre.
  const std::size_t at = (std::size_t(height / 2) * std::size_t(width) + std::size_t(width / 2)) * 4;
  // Compares the channels with each other instead of with exact values, which leaves room for
  // small changes from scaling.
  EXPECT_GT(pixels[at + 1], pixels[at]) << "alpha.png's green, not Zoo.png's blue";
}

}  // namespace
}  // namespace tw
