// The details pane's media section: pictures decoded at the area's size, the desktop's thumbnail
// of files too large to read, and the player for audio, each load dropped once the pane moved on.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/tests/player/release_now.hpp"
#include "tw-app/tests/support/gtk_warnings.hpp"
#include "tw-app/player/player_stream.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/tests/window/quick_preview/preview_helpers.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/media.hpp"
#include "tw-app/window/details_pane/metadata_rows.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
// Checks the media section of the details pane on two levels: plain calls compared with tables of
// expected layouts, targets and metadata rows, and a live pane in a real window that loads files
// made on the spot. In the live tests a MediaTarget goes in through set_media_target or
// show_details, and the result is read back from the pane's widgets, its player and its decode
// counter. Loading finishes later in the main loop, so what must happen at once is checked
// directly and the rest through wait_for. The helper program is named before the pane exists. The
// metadata reader is set without naming a pane, so the tests that set it clear it again at the
// end.
void use_helper_program(std::string path);
namespace {

namespace fs = std::filesystem;

// Pure arithmetic, with no window needed: the tables pin the size requests, the height bounds and
// the picture width that the live tests below meet again as 65, 180 and 287.
TEST(MediaGeometry, PicturesAndVideosFitThePaneAndItsPreviewHeight) {
  // The inputs are the area's width and height, then the picture's. The wanted layout is the fit,
  // the width and height requests (-1 leaves one unset) and the top and bottom margins. At 300
  // wide, a 4000 x 1000 picture needs 300 * 1000 / 4000 = 75 of height, less than the 240 there
  // is, so it covers a band. A picture of width 0 has no ratio to work with and is laid out like a
  // portrait.
  struct Layout {
    int width, height, w, h;
    bool user_width, chosen;
    MediaPictureLayout wanted;
  } layouts[] = {
      // A panorama covers a band as tall as it is at the pane's width; a portrait fills the area.
      {300, 240, 4000, 1000, false, false, {GTK_CONTENT_FIT_COVER, 300, 75, 0, 0}},
      {300, 240, 1000, 4000, false, false, {GTK_CONTENT_FIT_CONTAIN, -1, 240, 0, 0}},
      {300, 240, 4000, 1000, true, true, {GTK_CONTENT_FIT_COVER, -1, 75, 17, 16}},
      {300, 240, 0, 100, false, false, {GTK_CONTENT_FIT_CONTAIN, -1, 240, 0, 0}},
      // A line of pixels is still one pixel tall.
      {300, 240, 100000, 1, false, false, {GTK_CONTENT_FIT_COVER, 300, 1, 0, 0}},
  };
  for (const Layout& l : layouts)
    EXPECT_EQ(media_picture_layout(l.width, l.height, l.w, l.h, l.user_width, l.chosen), l.wanted)
        << l.w << "x" << l.h;

  // The bounds fit the pane's height less 180, held between 96 and 640: 600 gives 420, 1000 gives
  // 640, 250 gives 96, and a height of 0 gives 640. A chosen height is first held between 96 and
  // that bound, then loses 40 for a video or 33 for a picture: 50 becomes 96, hence 56 and 63; 500
  // becomes 420, hence 380 and 387. With nothing chosen a video gets 180 even where the bound is
  // only 96.
  struct Heights {
    std::optional<int> chosen;
    int pane_height, picture_width;
    int video, picture, bound;
  } heights[] = {
      {50, 600, 260, 56, 63, 420},
      {500, 600, 260, 380, 387, 420},
      {std::nullopt, 600, 260, 180, 180, 420},
      {std::nullopt, 1000, 522, 180, 360, 640},
      {320, 500, 260, 280, 287, 320},
      {200, 250, 260, 56, 63, 96},
      {std::nullopt, 250, 522, 180, 180, 96},
      {std::nullopt, 0, 2000, 180, 607, 640},
  };
  for (const Heights& h : heights) {
    const std::string at = std::to_string(h.chosen.value_or(-1)) + " in " + std::to_string(h.pane_height);
    EXPECT_EQ(media_video_height(h.chosen, h.pane_height), h.video) << at;
    EXPECT_EQ(preview_picture_height(h.chosen, h.picture_width, h.pane_height), h.picture) << at;
    EXPECT_EQ(preview_height_limit(h.pane_height), h.bound) << at;
  }
  // A real width request loses 2, so 262 gives 260. With a request of 0 the pane's own width
  // counts, less 1, so 300 gives 299. With no request and no pane width the result is 261, and a
  // request as small as 3 also gives 261 although the pane is 300 wide.
  struct Width {
    int request, pane, wanted;
  } widths[] = {{262, 500, 260}, {0, 300, 299}, {-1, 0, 261}, {3, 300, 261}};
  for (const Width& w : widths) EXPECT_EQ(media_picture_width(w.request, w.pane), w.wanted) << w.request;
}

// What one selected item shows in the media section, by its kind and where it lies.
TEST(PaneMediaTargets, FollowTheItemsKindAndPlace) {
  using T = MediaTarget;
  auto make = [](std::string name, std::optional<std::string> type, std::string uri = "") {
    return testing::preview_entry(std::move(name), std::move(type), std::move(uri));
  };
  // A folder is marked by is_dir as well as by its type, so both folder entries set the two
  // together.
  Entry folder = make("d", "inode/directory");
  folder.is_dir = true;
  Entry remote_folder = make("d", "inode/directory", "sftp://host/d");
  remote_folder.is_dir = true;
  Entry photo = make("a.png", "image/png");
  photo.size = 1234;
  Entry place = make("place", std::nullopt, "recent:///");
  place.is_virtual = true;
  // One selected entry, the folder it is seen in and the target it must give; nullopt means that
  // the section has nothing of its own to show. Entries on sftp or smb get no target here, even
  // with remote_previews on, while a local video keeps its player with remote_previews off. The
  // last case puts the same photo that gives a PictureFile in /tmp inside a zip, which takes the
  // target away.
  struct Case {
    Entry entry;
    std::string folder;
    bool remote_previews;
    std::optional<MediaTarget> wanted;
    bool outside_zip = true;
  } cases[] = {
      {photo, "file:///tmp", true, T{T::PictureFile{1234, "/tmp/a.png"}}},
      {make("a.png", "image/png", "sftp://host/a.png"), "sftp://host", true, std::nullopt},
      {folder, "file:///tmp", true, T{T::FolderPicture{"file:///tmp/d", std::nullopt}}},
      {remote_folder, "sftp://host", true, std::nullopt},
      {make("report.pdf", "application/pdf"), "file:///tmp", true, T{T::DesktopThumbnail{"file:///tmp/report.pdf", std::nullopt}}},
      {make("song.ogg", "audio/ogg"), "file:///tmp", true, T{T::Playable{"file:///tmp/song.ogg", 0, false, false}}},
      {make("clip.webm", "video/webm"), "file:///tmp", false, T{T::Playable{"file:///tmp/clip.webm", 0, true, true}}},
      {make("clip.mp4", "video/mp4", "smb://s/share/clip.mp4"), "smb://s/share", false, std::nullopt},
      {place, "file:///tmp", true, std::nullopt},
      {photo, "tw-zip:file%3A%2F%2F%2Ftmp%2Fa.zip/", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Ref<TwFileItem> item = adopt(file_item::create(c.entry));
    // The request takes the folder's address apart from the item, and that is what tells the last
    // case from the first: the photo's entry is identical in both.
    DetailsRequest request = DetailsRequest::create(item, nullptr, c.folder, "folder", 1);
    request.remote_previews = c.remote_previews;
    const DetailsSummary details = details_summary(request, false, [](const std::string& a) { return a; });
    // Copied because the loop variable is const and the icon, known only after the summary is
    // made, has to be filled in before comparing.
    std::optional<MediaTarget> wanted = c.wanted;
    // The playable's icon is the item's own art.
    if (wanted)
      if (auto* playable = std::get_if<T::Playable>(&wanted->kind)) playable->icon = std::get<std::uint32_t>(details.art);
    EXPECT_EQ(details.media, wanted) << c.entry.uri << " in " << c.folder;
    EXPECT_EQ(details.outside_zip, c.outside_zip) << c.folder;
    // Inside a zip there must be no metadata key either, so no reader is asked about such an item.
    if (!c.outside_zip) { EXPECT_FALSE(details.metadata_key); }
  }
}

// Gives each live test its own temporary folder and a window that holds nothing but the pane. The
// helpers read the pane from outside, through its widgets, so they hold for whatever is on display
// at the moment they are called.
class PaneMedia : public ::testing::Test {
 protected:
  // An ASSERT that fails here ends SetUp and skips the test's body, but GoogleTest still runs
  // TearDown, which therefore has to cope with a null window and an empty folder path.
  void SetUp() override {
    const char* program = std::getenv("TW_PROGRAM");
    ASSERT_NE(program, nullptr);
    use_helper_program(program);
    GLibPtr<char> dir{g_dir_make_tmp("pane-media-XXXXXX", nullptr)};
    ASSERT_TRUE(dir);
    folder_ = dir.get();
    window_ = GTK_WINDOW(gtk_window_new());
    // 300 x 700 leaves the pane the 260 of picture width and the height of at least 600 that later
    // tests count on.
    gtk_window_set_default_size(window_, 300, 700);
    pane_ = TW_DETAILS_PANE(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
    gtk_window_set_child(window_, GTK_WIDGET(pane_));
    // A hidden pane takes no media target, as AHiddenPaneShowsAndLoadsNothing shows, so it has to
    // be visible before a test sets one.
    gtk_widget_set_visible(GTK_WIDGET(pane_), TRUE);
    gtk_window_present(window_);
  }
  void TearDown() override {
    // The window goes first and takes the pane with it, so the files are removed only after their
    // user has been destroyed.
    if (window_ != nullptr) gtk_window_destroy(window_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // The command line is split into arguments without a shell, so the "!" of a GStreamer pipeline
  // reaches the program as it stands and there are no pipes or wildcards. Success needs both a
  // started program and a wait status of 0.
  static bool run(const std::string& command) {
    gint status = 1;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
  }
  // The one slot that the art, a picture and a player take turns in. The pointer is borrowed and
  // goes stale when the content changes, so it is asked for again after each change.
  GtkWidget* centre() { return gtk_center_box_get_center_widget(DetailsPane::parts(pane_).preview_area); }
  // Real keys on the focused preview divider; false when it is not there to take them.
  bool divider_keys(const std::string& list) {
    GtkWidget* divider = GTK_WIDGET(DetailsPane::parts(pane_).preview_handle);
    if (!gtk_widget_get_mapped(divider) || !gtk_widget_is_sensitive(divider)) return false;
    // Grabbing the focus again is left out when the divider has it, so several calls in a row act
    // on one unbroken focus.
    if (!gtk_widget_has_focus(divider)) gtk_widget_grab_focus(divider);
    if (!testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))) ||
        !testing::xdotool("key --clearmodifiers " + list))
      return false;
    // The condition is never true, so this simply lets the main loop run for the whole time, long
    // enough for the keys to arrive and be handled.
    testing::wait_for([] { return false; }, 60);
    // True only if the divider still has the focus, so a key that moved the focus elsewhere counts
    // as a failure too.
    return gtk_widget_has_focus(divider);
  }
  bool shows_picture() { return centre() != nullptr && gtk_widget_has_css_class(centre(), "detail-picture"); }
  // The art is one lasting widget, so comparing pointers is enough. While a player shows, both
  // this and shows_picture are false.
  bool shows_default() { return centre() == GTK_WIDGET(DetailsPane::parts(pane_).preview); }
  // Finds a metadata value by its widget name, which holds the row's key, going down column 1
  // until the first line without a widget. An empty result means that there is no such row, and
  // the tests compare with "" for that.
  std::string row(const char* key) {
    GtkGrid* grid = DetailsPane::parts(pane_).rows;
    for (int line = 0; GtkWidget* value = gtk_grid_get_child_at(grid, 1, line); ++line)
      if (std::string_view(gtk_widget_get_name(value)) == key) return gtk_label_get_text(GTK_LABEL(value));
    return {};
  }
  // A size of 0 means the file's real size. Another number lets a small file pass for a huge one
  // without writing it.
  MediaTarget picture(const fs::path& path, std::uint64_t size = 0) {
    return MediaTarget{MediaTarget::PictureFile{size ? size : fs::file_size(path), path.string()}};
  }
  MediaTarget sound(const fs::path& path) {
    return MediaTarget{MediaTarget::Playable{testing::uri_of(path), 0, false, false}};
  }
  // 400 buffers of 1024 samples at 44100 per second make about 9.3 seconds, which the pane has to
  // show as "0:09".
  bool make_sound(const fs::path& path) {
    return run("gst-launch-1.0 -q audiotestsrc num-buffers=400 ! wavenc ! filesink location=" + path.string());
  }
  fs::path folder_;
  GtkWindow* window_ = nullptr;
  TwDetailsPane* pane_ = nullptr;
};

// Follows one picture through its whole life in the pane: loading, shown, set again unchanged,
// cleared, and refreshed. The decode counter tells a kept picture from one that was loaded again
// and looks the same.
TEST_F(PaneMedia, APictureShowsAtTheAreaSizeWithItsDimensionsAndIsDecodedOnce) {
  const fs::path wide = folder_ / "wide.png";
  ASSERT_TRUE(run("convert -size 800x200 xc:red " + wide.string()));
  DetailsPane::set_media_target(pane_, picture(wide));
  // While it loads the art stays.
  EXPECT_TRUE(shows_default());
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture(); }, 10000));
  // Counted from the start of this pane, so 1 also shows that no earlier try was made at another
  // size.
  EXPECT_EQ(DetailsPane::media_decodes(pane_), 1U);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(DetailsPane::parts(pane_).preview_area), "has-picture"));
  EXPECT_EQ(row("Dimensions"), "800 \u00D7 200 pixels");
  // Decoded for the pane's 260 px, not at its own size; a wide picture covers its band.
  GdkPaintable* shown = gtk_picture_get_paintable(GTK_PICTURE(centre()));
  EXPECT_LE(gdk_paintable_get_intrinsic_width(shown), 260 * gtk_widget_get_scale_factor(GTK_WIDGET(pane_)));
  EXPECT_EQ(gtk_picture_get_content_fit(GTK_PICTURE(centre())), GTK_CONTENT_FIT_COVER);
  int w = 0, h = 0;
  gtk_widget_get_size_request(centre(), &w, &h);
  EXPECT_EQ(w, 260);
  // 260 * 200 / 800 = 65: the widget is asked to be just as tall as the picture is at the pane's
  // width.
  EXPECT_EQ(h, 65);

  // The same picture again changes nothing; another item or none puts the art back at once.
  GtkWidget* before = centre();
  DetailsPane::set_media_target(pane_, picture(wide));
  // The same widget and, below, the same count: an equal target must be recognised before anything
  // is taken down, or the picture would flicker at every repeated selection.
  EXPECT_EQ(centre(), before);
  EXPECT_EQ(DetailsPane::media_decodes(pane_), 1U);
  DetailsPane::set_media_target(pane_, std::nullopt);
  EXPECT_TRUE(shows_default());
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(DetailsPane::parts(pane_).preview_area), "has-picture"));
  // The row came from the decoded picture, so it has to go together with it.
  EXPECT_EQ(row("Dimensions"), "");

  // Refreshing another item does nothing; refreshing the shown one reloads it.
  DetailsPane::set_media_target(pane_, picture(wide));
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture(); }, 10000));
  // The return value says whether the address was the one on show, and here a neighbour in the
  // same folder is not.
  EXPECT_FALSE(DetailsPane::refresh_media_for(pane_, testing::uri_of(folder_ / "other.png")));
  EXPECT_TRUE(shows_picture());
  // Taken as a base just before the refresh, because the reload after clearing has already added
  // to the count.
  const unsigned decodes = DetailsPane::media_decodes(pane_);
  EXPECT_TRUE(DetailsPane::refresh_media_for(pane_, testing::uri_of(wide)));
  // Checked before the main loop runs again: the old picture must be gone as soon as the refresh
  // is asked for, not when the new one is ready.
  EXPECT_TRUE(shows_default());
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture(); }, 10000));
  EXPECT_EQ(DetailsPane::media_decodes(pane_), decodes + 1);
}

// The main loop does not run between the five calls, so the first four targets are replaced before
// their loads begin. The widths 100 to 104 make the pictures tell themselves apart in the
// Dimensions row.
TEST_F(PaneMedia, ChangingTheSelectionQuicklyDecodesOnlyTheLastPicture) {
  std::vector<fs::path> pictures;
  for (int i = 0; i < 5; ++i) {
    pictures.push_back(folder_ / ("p" + std::to_string(i) + ".png"));
    ASSERT_TRUE(run("convert -size " + std::to_string(100 + i) + "x100 xc:blue " + pictures.back().string()));
  }
  for (const fs::path& p : pictures) DetailsPane::set_media_target(pane_, picture(p));
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture(); }, 10000));
  EXPECT_EQ(DetailsPane::media_decodes(pane_), 1U);
  EXPECT_EQ(row("Dimensions"), "104 \u00D7 100 pixels");
}

TEST_F(PaneMedia, AFileTooLargeToReadShowsTheDesktopsThumbnailOfIt) {
  const fs::path photo = folder_ / "photo.png";
  ASSERT_TRUE(run("convert -size 400x400 xc:red " + photo.string()));
  // The desktop's thumbnail of the photo, named and marked as desktop thumbnail caches hold it.
  const std::string uri = testing::uri_of(photo);
  // Thumbnail caches name a file by the MD5 of the address, so the text hashed here must match the
  // pane's form of it character for character.
  GLibPtr<char> digest{g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1)};
  const fs::path thumbnails = fs::path(g_get_user_cache_dir()) / "thumbnails" / "normal";
  fs::create_directories(thumbnails);
  const fs::path thumbnail = thumbnails / (std::string(digest.get()) + ".png");
  struct stat st {};
  ASSERT_EQ(stat(photo.c_str(), &st), 0);
  // Blue and 128 x 32 beside a red 400 x 400 photo: the size alone then proves which of the two
  // files was shown. The time stamp must be the photo's own, or the thumbnail would count as out
  // of date.
  ASSERT_TRUE(run("convert -size 128x32 xc:blue -set Thumb::URI " + uri + " -set Thumb::MTime " +
                  std::to_string(st.st_mtime) + " " + thumbnail.string()));
  // Claimed 100 MB: the file itself is never decoded.
  DetailsPane::set_media_target(pane_, picture(photo, 100'000'000));
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture(); }, 10000));
  GdkPaintable* shown = gtk_picture_get_paintable(GTK_PICTURE(centre()));
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 128);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(shown), 32);
  EXPECT_EQ(row("Dimensions"), "") << "the thumbnail's size is not the photo's";
  // The cache folder lies outside the test's own folder, so TearDown would not remove this one.
  fs::remove(thumbnail);
}

// Uses two sounds to check both sides of a change: the old stream is stopped and can no longer
// disturb the pane, while an error of the current stream does clear it.
TEST_F(PaneMedia, ASoundPlaysInThePaneUntilTheSelectionMovesOn) {
  const fs::path tone = folder_ / "tone.wav";
  const fs::path other = folder_ / "other.wav";
  if (!make_sound(tone) || !make_sound(other)) TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the sound");
  DetailsPane::set_media_target(pane_, sound(tone));
  ASSERT_TRUE(testing::wait_for([&] { return DetailsPane::player(pane_) != nullptr; }, 10000));
  // Holds a reference of its own, because the pane lets go of this stream further down and the
  // test still asks it whether it stopped and raises an error on it.
  Ref<GtkMediaStream> first = share(DetailsPane::player(pane_));
  ASSERT_TRUE(GTK_IS_BOX(centre()));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_media_stream_is_prepared(first.get()); }, 15000));
  // The length is known only once the stream is prepared, and the row may come a little later, so
  // it gets a wait of its own.
  ASSERT_TRUE(testing::wait_for([&] { return !row("Length").empty(); }, 5000));
  EXPECT_EQ(row("Length"), "0:09");
  // Auto-play is off: the player waits.
  EXPECT_FALSE(gtk_media_stream_get_playing(first.get()));

  // Another sound: the first helper is told to go at once; its late error touches nothing.
  DetailsPane::set_media_target(pane_, sound(other));
  EXPECT_TRUE(PlayerStream::is_stopped(TW_PLAYER_STREAM(first.get())));
  // No player at all for the moment: the second sound's player comes only when the main loop runs,
  // so the two never overlap in the pane.
  EXPECT_EQ(DetailsPane::player(pane_), nullptr);
  EXPECT_EQ(row("Length"), "");
  ASSERT_TRUE(testing::wait_for([&] { return DetailsPane::player(pane_) != nullptr; }, 10000));
  GtkMediaStream* second = DetailsPane::player(pane_);
  GtkWidget* shown = centre();
  // Stands for an error that was already under way when the selection changed. Both the player and
  // the widget must stay those of the second sound.
  gtk_media_stream_error(first.get(), G_IO_ERROR, G_IO_ERROR_FAILED, "late");
  EXPECT_EQ(DetailsPane::player(pane_), second);
  EXPECT_EQ(centre(), shown);
  // Its own error releases it.
  gtk_media_stream_error(second, G_IO_ERROR, G_IO_ERROR_FAILED, "broken");
  EXPECT_EQ(DetailsPane::player(pane_), nullptr);
  EXPECT_TRUE(shows_default());
}

// Taking the file away has a lasting effect beyond the release: the next player stays paused in
// spite of auto_play, and that exception is used up by one player.
TEST_F(PaneMedia, AFileOperationTakesThePlayersFileAndTheNextPlayerWaits) {
  const fs::path tone = folder_ / "tone.wav";
  if (!make_sound(tone)) TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the sound");
  DetailsPaneOptions options;
  options.auto_play = true;
  DetailsPane::set_options(pane_, options);
  DetailsPane::set_media_target(pane_, sound(tone));
  ASSERT_TRUE(testing::wait_for([&] { return DetailsPane::player(pane_) != nullptr; }, 10000));
  GtkMediaStream* playing = DetailsPane::player(pane_);
  EXPECT_TRUE(gtk_media_stream_get_playing(playing));
  {
    // The release is complete when this call returns, which is why the player is checked at once,
    // inside the guard's scope and without a wait.
    BusyFilesGuard guard = testing::release_now({testing::uri_of(tone)});
    EXPECT_EQ(DetailsPane::player(pane_), nullptr);
    EXPECT_TRUE(shows_default());
  }
  // The player made again after the operation does not start by itself, the one after does.
  for (const bool wanted : {false, true}) {
    // Cleared first, since setting an equal target again can leave things as they are, and a new
    // player has to be made on each round.
    DetailsPane::set_media_target(pane_, std::nullopt);
    DetailsPane::set_media_target(pane_, sound(tone));
    ASSERT_TRUE(testing::wait_for([&] { return DetailsPane::player(pane_) != nullptr; }, 10000));
    EXPECT_EQ(gtk_media_stream_get_playing(DetailsPane::player(pane_)), wanted);
  }
}

TEST_F(PaneMedia, AHiddenPaneShowsAndLoadsNothing) {
  const fs::path wide = folder_ / "wide.png";
  ASSERT_TRUE(run("convert -size 300x100 xc:red " + wide.string()));
  DetailsPane::set_media_target(pane_, picture(wide));
  // Hiding alone drops the target, and setting it again while hidden must not bring it back. Both
  // are read at once, before a load could have ended.
  gtk_widget_set_visible(GTK_WIDGET(pane_), FALSE);
  EXPECT_FALSE(DetailsPane::media_target(pane_));
  DetailsPane::set_media_target(pane_, picture(wide));
  EXPECT_FALSE(DetailsPane::media_target(pane_));
  EXPECT_TRUE(shows_default());
}

// Takes one height through its three sources, which are the keys, a stored preference and a reset,
// and checks that the area's request, the css class and the picture agree with it.
TEST_F(PaneMedia, TheDividerKeysChooseThePreviewHeightAndThePictureFollows) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "no xdotool";
  // At 600 or more the bound is at least 420, so the stored 320 used further down is not cut.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(pane_)) >= 600; }, 10000));
  const int bound = preview_height_limit(gtk_widget_get_height(GTK_WIDGET(pane_)));
  GtkWidget* area = GTK_WIDGET(DetailsPane::parts(pane_).preview_area);
  auto area_height = [&] {
    int h = 0;
    gtk_widget_get_size_request(area, nullptr, &h);
    return h;
  };
  // The rows build on each other: in a pane 700 high the bound is 520, then Up takes 10 off (510),
  // shift+Up 40 more (470), and the keypad's Down gives 10 back (480). Home removes the choice,
  // and shift+Up from there ends at 96, the lowest height that can be chosen.
  struct Key {
    const char* keys;
    std::optional<int> chosen;
  } keys[] = {{"End", bound},     {"Up", bound - 10},         {"shift+Up", bound - 50}, {"KP_Down", bound - 40},
              {"Home", std::nullopt}, {"shift+Up", 96}};
  for (const Key& k : keys) {
    ASSERT_TRUE(divider_keys(k.keys)) << k.keys;
    EXPECT_EQ(DetailsPane::chosen_height(pane_), k.chosen) << k.keys;
    EXPECT_EQ(gtk_widget_has_css_class(area, "chosen-height"), k.chosen.has_value());
    // GTK reports an unset size request as -1, which is what the area must go back to when nothing
    // is chosen.
    EXPECT_EQ(area_height(), k.chosen.value_or(-1));
  }
  // While a key's save is pending the stored value is not taken.
  DetailsPane::apply_height_preference(pane_, 300.0);
  EXPECT_EQ(DetailsPane::chosen_height(pane_), 96);
  // A key that the divider has no use for must neither change the height nor move the focus away.
  ASSERT_TRUE(divider_keys("Left"));
  EXPECT_EQ(DetailsPane::chosen_height(pane_), 96);
  // Back to no chosen height, so the portrait below starts from the default 180 without margins.
  DetailsPane::reset_preview_height(pane_);

  const fs::path tall = folder_ / "tall.png";
  ASSERT_TRUE(run("convert -size 100x400 xc:green " + tall.string()));
  DetailsPane::set_media_target(pane_, picture(tall));
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture(); }, 10000));
  auto picture_height = [&] {
    int h = 0;
    gtk_widget_get_size_request(centre(), nullptr, &h);
    return h;
  };
  EXPECT_EQ(picture_height(), 180);
  EXPECT_EQ(gtk_widget_get_margin_top(centre()), 0);
  // A stored height from another window: the picture is decoded again for the new height.
  const unsigned decodes = DetailsPane::media_decodes(pane_);
  DetailsPane::apply_height_preference(pane_, 320.0);
  EXPECT_EQ(DetailsPane::chosen_height(pane_), 320);
  // The counter has gone up before the main loop runs again, so a change of height starts its new
  // decode at once.
  EXPECT_EQ(DetailsPane::media_decodes(pane_), decodes + 1);
  // 320 less the margins of 17 and 16 leaves 287 for the picture.
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture() && picture_height() == 287; }, 10000));
  EXPECT_EQ(gtk_widget_get_margin_top(centre()), 17);
  EXPECT_EQ(gtk_widget_get_margin_bottom(centre()), 16);
  // The same stored height again reloads nothing.
  DetailsPane::apply_height_preference(pane_, 320.0);
  EXPECT_EQ(DetailsPane::media_decodes(pane_), decodes + 1);
}

// A real video plays in a video widget whose height follows the preview height: chosen by the
// divider, stored by another window, and given back; the pane's width keeps the video's room.
TEST_F(PaneMedia, AVideoFollowsThePreviewHeightAsItChanges) {
  // The divider's part needs real key events, so without xdotool there is nothing to drive it
  // with.
  if (!testing::have_xdotool()) GTEST_SKIP() << "no xdotool";
  const fs::path clip = folder_ / "clip.webm";
  if (!run("gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=320,height=240,framerate=30/1 ! "
           "vp8enc ! webmmux ! filesink location=" + clip.string()))
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the video");
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(pane_)) >= 600; }, 10000));
  const int pane_height = gtk_widget_get_height(GTK_WIDGET(pane_));
  const int bound = preview_height_limit(pane_height);
  DetailsPane::set_media_target(pane_, MediaTarget{MediaTarget::Playable{testing::uri_of(clip), 0, true, false}});
  ASSERT_TRUE(testing::wait_for([&] { return DetailsPane::player(pane_) != nullptr; }, 10000));
  ASSERT_TRUE(GTK_IS_VIDEO(centre()));
  // The clip's own size is needed for the ratio checked below, so the changes start only once the
  // stream is prepared.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_media_stream_is_prepared(DetailsPane::player(pane_)); }, 15000));
  auto video_height = [&] {
    int h = 0;
    gtk_widget_get_size_request(centre(), nullptr, &h);
    return h;
  };
  EXPECT_EQ(video_height(), 180);
  // With a chosen height the video is exactly as tall as its room; without one it is at least 180
  // and takes its own aspect (320 x 240 at the pane's width).
  struct Change {
    const char* what;
    std::function<void()> apply;
    int video;
    bool exact;
  } changes[] = {
      {"End on the divider", [&] { EXPECT_TRUE(divider_keys("End")); }, bound - 40, true},
      {"a wider pane", [&] { DetailsPane::set_user_width(pane_, 400); }, bound - 40, true},
      {"stored by another window", [&] { DetailsPane::apply_height_preference(pane_, 120.0); }, 80, true},
      {"Home on the divider", [&] { EXPECT_TRUE(divider_keys("Home")); }, 180, false},
      {"the lowest chosen height", [&] { DetailsPane::apply_height_preference(pane_, 96.0); }, 56, true},
  };
  GtkWidget* area = GTK_WIDGET(DetailsPane::parts(pane_).preview_area);
  // Each change starts from the state the one before left behind. The wider pane, for one, must
  // keep the height that End chose, and Home must undo the stored 120, which gave 120 - 40 = 80.
  for (const Change& c : changes) {
    // A pending key save would hold the stored value back.
    DetailsPane::save_preview_height(pane_);
    c.apply();
    // The size request is set at once, so it is read directly. The height really given comes with
    // the next layout and is waited for below.
    EXPECT_EQ(video_height(), c.video) << c.what;
    const auto laid_out = [&] {
      const int h = gtk_widget_get_height(centre());
      // Its controls keep a least height of their own.
      int least = 0;
      gtk_widget_measure(centre(), GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(centre()), &least, nullptr, nullptr,
                         nullptr);
      // With a chosen height the video gets its room or its controls' least height, whichever is
      // larger, as with 56 at the lowest choice. Without one the height follows the ratio of the
      // clip: 260 wide gives 260 * 240 / 320 = 195, which is above the least 180.
      return c.exact ? h == std::max(c.video, least) : h >= c.video && h == gtk_widget_get_width(centre()) * 240 / 320;
    };
    EXPECT_TRUE(testing::wait_for(laid_out, 10000))
        << c.what << ": " << gtk_widget_get_height(centre()) << " in an area " << gtk_widget_get_height(area);
    if (c.exact) {
      // The area may not grow past the chosen height to make room for the video, except up to the
      // lowest height of 96.
      EXPECT_LE(gtk_widget_get_height(area), std::max(*DetailsPane::chosen_height(pane_), 96)) << c.what;
    }
  }
  // Checked after the last change: had one of the new heights been met by building the player
  // again, the playing position would be lost.
  EXPECT_FALSE(PlayerStream::is_stopped(TW_PLAYER_STREAM(DetailsPane::player(pane_))))
      << "a relayout keeps the player";
}

// A real click on the video's play symbol plays it, and a second one on the picture pauses it,
// with GTK's count of pressed widgets kept whole.
TEST_F(PaneMedia, ClickingTheVideoPlaysAndPausesItWithNoBrokenPressCount) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "no xdotool";
  const fs::path clip = folder_ / "clip.webm";
  // 90 frames at 30 a second last 3 seconds. The second click has to land within that time,
  // because a stream that reaches its end stops playing by itself.
  if (!run("gst-launch-1.0 -q videotestsrc num-buffers=90 ! video/x-raw,width=320,height=240,framerate=30/1 ! "
           "vp8enc ! webmmux ! filesink location=" + clip.string()))
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the video");
  // Set up before the player exists, so that warnings from its making are collected along with
  // those from the clicks.
  test::GtkWarnings warnings;
  DetailsPane::set_media_target(pane_, MediaTarget{MediaTarget::Playable{testing::uri_of(clip), 0, true, false}});
  ASSERT_TRUE(testing::wait_for([&] { return DetailsPane::player(pane_) != nullptr; }, 10000));
  GtkMediaStream* stream = DetailsPane::player(pane_);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_media_stream_is_prepared(stream); }, 15000));
  GtkWidget* video = centre();
  // The pointer is placed by screen position, so the video must be on screen at a real height
  // first, or the centre would be that of an unfinished layout.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(video) && gtk_widget_get_height(video) > 100; }, 5000));
  ASSERT_FALSE(gtk_media_stream_get_playing(stream));
  ASSERT_TRUE(testing::xdotool("mousemove --sync " + testing::screen_centre(video)));
  // Both clicks land on the same spot. Waiting for the first to take effect keeps the second from
  // being counted before the stream plays.
  for (const bool playing : {true, false}) {
    ASSERT_TRUE(testing::xdotool("click 1"));
    EXPECT_TRUE(testing::wait_for([&] { return gtk_media_stream_get_playing(stream) == playing; }, 5000)) << playing;
  }
  // Gives a warning raised after the last click time to arrive before the list is read.
  testing::wait_for([] { return false; }, 200);
  // Comparing with an empty list, not just asking whether there is one, prints the warnings
  // themselves on a failure.
  EXPECT_EQ(warnings.holding("accounting of active state"), std::vector<std::string>{});
}

// GTK's media controls stay whole, the volume button included. While a player shows, the pane at
// its least width is as wide as the larger of that least width and the player's; without a
// player it is its own least width again. For a sound and a video.
TEST_F(PaneMedia, APlayerFitsThePaneAtItsLeastWidth) {
  const fs::path tone = folder_ / "tone.wav";
  const fs::path clip = folder_ / "clip.webm";
  if (!make_sound(tone) ||
      !run("gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=320,height=240,framerate=30/1 ! "
           "vp8enc ! webmmux ! filesink location=" + clip.string()))
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the media");
  // The pane at its least width, in a window as narrow as it lets itself be.
  GtkWidget* pane = GTK_WIDGET(pane_);
  gtk_widget_set_size_request(pane, kDetailsPaneMinimumWidth, -1);
  // GTK widens a window to what its content needs, so a default width of 1 yields the narrowest
  // window the pane allows.
  gtk_window_set_default_size(window_, 1, 700);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_width(pane) == kDetailsPaneMinimumWidth; }, 5000))
      << gtk_widget_get_width(pane);
  // Depth first, starting with the widget itself, and derived types match too, so asking for a
  // scale button finds a volume button. It is a std::function because a plain lambda cannot call
  // itself by name.
  const std::function<GtkWidget*(GtkWidget*, GType)> find = [&](GtkWidget* at, GType type) -> GtkWidget* {
    if (G_TYPE_CHECK_INSTANCE_TYPE(at, type)) return at;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkWidget* found = find(c, type)) return found;
    return nullptr;
  };
  const MediaTarget targets[] = {sound(tone), MediaTarget{MediaTarget::Playable{testing::uri_of(clip), 0, true, false}}};
  for (const MediaTarget& target : targets) {
    const bool video = std::get<MediaTarget::Playable>(target.kind).video;
    SCOPED_TRACE(video ? "a video" : "a sound");
    DetailsPane::set_media_target(pane_, target);
    ASSERT_TRUE(testing::wait_for([&] { return DetailsPane::player(pane_) != nullptr; }, 10000));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_media_stream_is_prepared(DetailsPane::player(pane_)); }, 15000));
    GtkWidget* controls = find(centre(), GTK_TYPE_MEDIA_CONTROLS);
    ASSERT_NE(controls, nullptr);
    GtkWidget* volume = find(controls, GTK_TYPE_SCALE_BUTTON);
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(volume)) << "the player has no volume button";
    // A height of -1 asks for the least width at whatever height the widget gets.
    const auto least_of = [](GtkWidget* widget) {
      int least = 0;  // margins included
      gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
      return least;
    };
    const int controls_least = least_of(controls);
    // Measured and not read from the allocation, so it holds for a video as well, whose controls
    // may be out of sight just then.
    EXPECT_GE(least_of(pane), std::max(kDetailsPaneMinimumWidth, controls_least))
        << "the pane may be narrower than the player's controls";
    // GtkVideo keeps its controls folded away until the pointer moves over it, so only the sound's
    // can be measured in place.
    if (!video) {
      // Shown, the controls lie whole inside the pane, the volume button at their end.
      graphene_rect_t bounds;
      ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(volume); }, 5000));
      // The player raises the least width after the pane was laid out, so the bounds mean
      // something only when the window has grown to match.
      ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_width(pane) >= least_of(pane); }, 5000));
      ASSERT_TRUE(gtk_widget_compute_bounds(volume, pane, &bounds));
      EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(pane)) << "the volume button is cut off";
    }
    // Also brings the pane back to its own least width before the second target is tried.
    DetailsPane::set_media_target(pane_, std::nullopt);
    EXPECT_TRUE(testing::wait_for([&] { return least_of(pane) == kDetailsPaneMinimumWidth; }, 5000))
        << "without a player the pane's least width is " << least_of(pane);
  }
}

// The desktop's thumbnailer service stamps a thumbnail with the file's time to the microsecond,
// which GIO does not take as valid; the list takes it, and so does the pane.
TEST_F(PaneMedia, ADocumentShowsTheThumbnailTheListShows) {
  const fs::path pdf = folder_ / "report.pdf";
  // Not a document that could be rendered, so a picture can come only from the cache. The stream
  // is closed at the end of the statement, which makes the time read below final.
  std::ofstream(pdf) << "%PDF-1.4 not rendered here";
  struct stat st{};
  ASSERT_EQ(stat(pdf.c_str(), &st), 0);
  const std::string uri = testing::uri_of(pdf);
  Ref<GdkPixbuf> page = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 128));
  gdk_pixbuf_fill(page.get(), 0x336699ff);
  // Whole seconds of the file's time followed by a made-up fraction: only the seconds agree with
  // the file, and that has to be enough.
  const std::string stamp = std::to_string(st.st_mtime) + ".657859";
  // gdk-pixbuf writes keys with this prefix as PNG text fields. Both arrays end in null and only
  // borrow their strings, so uri and stamp have to outlive the save.
  char* keys[] = {const_cast<char*>("tEXt::Thumb::URI"), const_cast<char*>("tEXt::Thumb::MTime"), nullptr};
  char* values[] = {const_cast<char*>(uri.c_str()), const_cast<char*>(stamp.c_str()), nullptr};
  const std::string cached = cached_thumbnail_path(g_get_user_cache_dir(), uri, ThumbnailSizeClass::Normal);
  fs::create_directories(fs::path(cached).parent_path());
  ASSERT_TRUE(gdk_pixbuf_savev(page.get(), cached.c_str(), "png", keys, values, nullptr));
  DetailsPane::set_media_target(pane_, MediaTarget{MediaTarget::DesktopThumbnail{uri, std::nullopt}});
  EXPECT_TRUE(testing::wait_for([&] { return shows_picture(); }, 5000));
  // The thumbnail's size is not the document's: no Dimensions row.
  EXPECT_EQ(row("Dimensions"), "");
}

// The Dimensions row gives the decoder's own size of a photo, in the order the file stores it,
// while the picture is shown turned upright; the same once the file's own fields have come in.
TEST_F(PaneMedia, ATurnedPhotoGivesItsDimensionsAsStored) {
  const fs::path photo = folder_ / "portrait.jpg";
  ASSERT_TRUE(run("convert -size 120x80 xc:red " + photo.string()));
  // Orientation 6 asks the viewer to turn the photo a quarter, so the stored 120 x 80 is seen as
  // 80 x 120. The -n makes exiftool take the 6 as the raw value.
  ASSERT_TRUE(run("exiftool -q -overwrite_original -n -Orientation=6 -Make=Acme " + photo.string()));
  DetailsPane::set_media_target(pane_, picture(photo));
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture(); }, 10000));
  EXPECT_EQ(row("Dimensions"), "120 \u00D7 80 pixels");

  // Cleared so that show_details loads the picture afresh, this time together with its metadata.
  DetailsPane::set_media_target(pane_, std::nullopt);
  DetailsPane::set_metadata_reader(media_details_metadata_reader());
  DetailsSummary details;
  details.metadata_key = MetadataKey{testing::uri_of(photo), fs::file_size(photo), std::nullopt, MediaKind::Picture};
  details.media = picture(photo);
  DetailsPane::show_details(pane_, details);
  // The maker comes only from the file's fields, so once it is there both sources have reported
  // and the next check sees the final wording of the row.
  ASSERT_TRUE(testing::wait_for([&] { return shows_picture() && row("Camera maker") == "Acme"; }, 15000));
  // The sign and the word "pixels" are the decoder's form. The metadata rows word a size as "40 x
  // 30", so this also shows which source won.
  EXPECT_EQ(row("Dimensions"), "120 \u00D7 80 pixels");
  DetailsPane::set_metadata_reader({});
}

// The metadata section keeps the fields of the file's kind, in the pane's order, worded as the
// properties window words them.
TEST(PaneMetadataRows, EachKindShowsItsOwnFieldsInOrder) {
  // One record filled with the fields of all three kinds, so every row that is missing from an
  // expected list below has been left out by the kind, or because its value is blank.
  MediaDetails d;
  d.title = "Evening";
  d.tags = "  ";  // blank: no row
  d.rating = 7;   // more than five stars counts as five
  d.width = 4000;
  d.height = 3000;
  d.camera_maker = "Acme";
  d.f_number = 2.8;
  // 10/1250 is reduced to 1/125. From one second up the form changes to a decimal, as 5/2 does
  // below with "2.5 sec."
  d.exposure_time = std::pair<std::uint32_t, std::uint32_t>{10, 1250};
  d.iso = 200;
  d.exposure_bias = 0.66;
  d.focal_length = 50.0;
  d.flash = 0x19 | 0x40;  // fired, auto mode, red-eye reduction
  // In nanoseconds: 205.4 seconds, shown as 00:03:25 with the fraction dropped.
  d.length = 205'400'000'000;
  d.frame_width = 1280;
  d.frame_height = 720;
  // 30000 / 1001 is 29.97, the rate being kept as a fraction so that nothing is lost before
  // rounding.
  d.frame_rate = std::pair<std::uint32_t, std::uint32_t>{30000, 1001};
  d.data_rate = 1'500'000;
  d.audio_bitrate = 128'000;
  d.artists = "Maker";
  d.album = "Tides";
  d.year = 2024;
  d.track = 3;
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    MediaKind kind;
    Rows rows;
  };
  for (const Case& c : {
           Case{MediaKind::Picture,
                {{"Dimensions", "4000 x 3000"}, {"Rating", "5 stars"}, {"Title", "Evening"}, {"Camera maker", "Acme"},
                 {"F-stop", "f/2.8"}, {"Exposure time", "1/125 sec."}, {"ISO speed", "ISO-200"},
                 {"Exposure bias", "+0.7 step"}, {"Focal length", "50 mm"}, {"Flash mode", "Flash, auto, red-eye reduction"}}},
           Case{MediaKind::Video,
                {{"Length", "00:03:25"}, {"Frame width", "1280"}, {"Frame height", "720"},
                 {"Frame rate", "29.97 frames/second"}, {"Data rate", "1500kbps"}, {"Bit rate", "128kbps"},
                 {"Title", "Evening"}, {"Contributing artists", "Maker"}, {"Year", "2024"}}},
           Case{MediaKind::Audio,
                {{"Length", "00:03:25"}, {"Contributing artists", "Maker"}, {"Album", "Tides"}, {"Year", "2024"},
                 {"#", "3"}, {"Bit rate", "128kbps"}, {"Title", "Evening"}}},
       }) {
    SCOPED_TRACE(media_kind_word(c.kind));
    Rows got;
    for (const DetailsRow& row : media_detail_rows(d, c.kind)) {
      // The key stays fixed and the label is the text to translate. With no translation in use the
      // two must be equal.
      EXPECT_EQ(row.label, row.key) << "untranslated here";
      got.emplace_back(row.key, row.value);
    }
    EXPECT_EQ(got, c.rows);
  }
  // Edge forms: an unrated file, a long exposure, a flash that did not fire, a negative bias.
  MediaDetails e;
  e.rating = 0;
  // A rating of 0 that could be read still means unrated, so the expected rows hold no Rating.
  e.rating_readable = true;
  e.exposure_time = std::pair<std::uint32_t, std::uint32_t>{5, 2};
  e.flash = 0x10;
  e.exposure_bias = -1.0;
  Rows got;
  for (const DetailsRow& row : media_detail_rows(e, MediaKind::Picture)) got.emplace_back(row.key, row.value);
  EXPECT_EQ(got, (Rows{{"Exposure time", "2.5 sec."}, {"Exposure bias", "-1 step"}, {"Flash mode", "No flash, compulsory"}}));

  // A length at the end of the range rounds up to itself, not past zero.
  MediaDetails longest;
  // 2^64 - 1 nanoseconds are 18446744073.7 seconds: 5124095 hours take 18446742000, and the 2073
  // left over are 34 minutes and 33 seconds. Rounding by adding first would overflow and give a
  // length near zero.
  longest.length = std::numeric_limits<std::uint64_t>::max();
  // The list still holds the rows of the case before, since got is shared by both.
  got.clear();
  for (const DetailsRow& row : media_detail_rows(longest, MediaKind::Video)) got.emplace_back(row.key, row.value);
  EXPECT_EQ(got, (Rows{{"Length", "5124095:34:33"}}));
}

// Real files through the real media-details helper: the rows arrive after the selection settles.
TEST_F(PaneMedia, MetadataRowsOfRealFilesComeFromTheHelper) {
  const fs::path song = folder_ / "song.ogg";
  const fs::path photo = folder_ / "photo.jpg";
  // 100 buffers of 1024 samples at 44100 per second are about 2.3 seconds, hence the length
  // 00:00:02.
  if (!run("gst-launch-1.0 -q audiotestsrc num-buffers=100 ! audioconvert ! taginject tags=title=Evening,artist=Maker,album=Tides"
           " ! vorbisenc ! oggmux ! filesink location=" + song.string()))
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the song");
  ASSERT_TRUE(run("convert -size 40x30 xc:blue " + photo.string()));
  ASSERT_TRUE(run("exiftool -q -overwrite_original -Make=Acme -FNumber=2.8 -ExposureTime=1/125 -ISO=200 " + photo.string()));
  DetailsPane::set_metadata_reader(media_details_metadata_reader());
  struct Case {
    fs::path path;
    MediaKind kind;
    std::vector<std::pair<std::string, std::string>> rows;
  };
  for (const Case& c : {Case{song, MediaKind::Audio,
                             {{"Length", "00:00:02"}, {"Contributing artists", "Maker"}, {"Album", "Tides"}, {"Title", "Evening"}}},
                        Case{photo, MediaKind::Picture,
                             {{"Dimensions", "40 x 30"}, {"Camera maker", "Acme"}, {"F-stop", "f/2.8"},
                              {"Exposure time", "1/125 sec."}, {"ISO speed", "ISO-200"}}}}) {
    SCOPED_TRACE(c.path.filename().string());
    DetailsSummary details;
    // Only the metadata key is set and no media target, so the rows come from the helper alone and
    // the photo's size has the helper's form "40 x 30".
    details.metadata_key = MetadataKey{testing::uri_of(c.path), fs::file_size(c.path), std::nullopt, c.kind};
    DetailsPane::show_details(pane_, details);
    // The last expected row stands for the whole set. The song's is Title and the photo's ISO
    // speed, which the song does not have, so rows left from the first case cannot end the second
    // wait early.
    ASSERT_TRUE(testing::wait_for([&] { return !row(c.rows.back().first.c_str()).empty(); }, 15000));
    for (const auto& [key, value] : c.rows) {
      if (key == "Bit rate") continue;
      EXPECT_EQ(row(key.c_str()), value) << key;
    }
  }
  DetailsPane::set_metadata_reader({});
}

}  // namespace
}  // namespace tw
