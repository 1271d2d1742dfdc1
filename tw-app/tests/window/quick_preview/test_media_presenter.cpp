// The card plays media through the player helper of the built program, and lets the file go
// when a rename needs it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tw-app/player/player_stream.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
// From the picture guard, whose protocol header cannot sit beside the dialog headers here.
void use_helper_program(std::string path);
namespace {

namespace fs = std::filesystem;

GtkVideo* find_video(GtkWidget* widget) {
  if (GTK_IS_VIDEO(widget)) return GTK_VIDEO(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkVideo* found = find_video(child)) return found;
  return nullptr;
}

class MediaPresenter : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    const char* program = std::getenv("TW_PROGRAM");
    ASSERT_NE(program, nullptr);
    use_helper_program(program);
  }
  static QuickPreview& card(TwBrowserWindow* window) { return QuickPreview::for_window(BrowserWindow::of(window)); }
  static bool make(const std::string& pipeline, const fs::path& path) {
    const std::string command = "gst-launch-1.0 -q " + pipeline + " ! filesink location=" + path.string();
    gint status = 1;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
  }
  // A window on the folder with the card open on its only item, once the card shows media.
  TwBrowserWindow* open_card(const fs::path& folder) {
    TwBrowserWindow* window = build().new_window(app_, std::nullopt);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    gtk_window_present(GTK_WINDOW(window));
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    FolderPane& pane = FolderPane::of(w.parts().folder_pane);
    EXPECT_TRUE(testing::wait_for([&] { return pane.item_count() == 1; }, 10000));
    pane.scroll_to_position(0, kScrollFocus | kScrollSelect);
    QuickPreview::open_at_focus(w);
    const bool media = testing::wait_for([&] { return card(window).body_kind == BodyKind::Media; }, 10000);
    return media ? window : nullptr;
  }
  // The card open on a made sound in the folder, once its stream is prepared; no window when
  // the sound could not be made (skipped, or a failure in the build root) or the card failed.
  std::pair<TwBrowserWindow*, Ref<GtkMediaStream>> open_card_on_sound(const fs::path& root) {
    fs::create_directories(root);
    if (!make("audiotestsrc num-buffers=400 ! wavenc", root / "tone.wav")) {
      [] { TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the sound"); }();
      return {};
    }
    TwBrowserWindow* window = open_card(root);
    EXPECT_TRUE(window);
    if (window == nullptr) return {};
    Ref<GtkMediaStream> stream = card(window).player;
    EXPECT_TRUE(stream && TW_IS_PLAYER_STREAM(stream.get()));
    if (!stream || !testing::wait_for([&] { return gtk_media_stream_is_prepared(stream.get()); }, 15000)) {
      ADD_FAILURE() << "the sound's stream was not prepared";
      return {};
    }
    return {window, stream};
  }
};

TEST_F(MediaPresenter, AVideoPlaysInTheCardUntilARenameTakesItsFile) {
  const fs::path root = folder_ / "films";
  fs::create_directories(root);
  if (!make("videotestsrc num-buffers=90 ! video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc ! webmmux",
            root / "clip.webm"))
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the video");
  TwBrowserWindow* window = open_card(root);
  ASSERT_TRUE(window);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(card(window).player);
  ASSERT_TRUE(TW_IS_PLAYER_STREAM(card(window).player.get()));
  Ref<GtkMediaStream> stream = card(window).player;
  GtkVideo* video = find_video(GTK_WIDGET(card(window).body));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(gtk_video_get_media_stream(video), stream.get());
  // Prepared, playing, and its frames are what the card draws.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_media_stream_get_timestamp(stream.get()) > 0; }, 15000))
      << (gtk_media_stream_get_error(stream.get()) ? gtk_media_stream_get_error(stream.get())->message : "");
  EXPECT_TRUE(gtk_media_stream_get_playing(stream.get()));
  EXPECT_GT(gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(stream.get())), 0);
  EXPECT_TRUE(gtk_label_get_text(card(window).subtitle) != std::string());

  // Renaming the folder stops the player first; the card says so.
  bool renamed = false;
  auto guard = begin_item_write(w);
  ASSERT_TRUE(guard);
  std::shared_ptr<ItemWriteGuard> held = std::move(*guard);
  run_rename_worker(uri_of(root), "moved", held->context, [&](std::expected<RenameOutcome, FileOpError> r) {
    held.reset();
    renamed = r.has_value();
  });
  EXPECT_TRUE(PlayerStream::is_stopped(TW_PLAYER_STREAM(stream.get())));
  EXPECT_FALSE(card(window).player);
  EXPECT_EQ(card(window).body_kind, BodyKind::Note);
  ASSERT_TRUE(testing::wait_for([&] { return renamed; }, 10000));
  EXPECT_TRUE(fs::exists(folder_ / "moved" / "clip.webm"));
  QuickPreview::close(w);
}

TEST_F(MediaPresenter, DeletingThePlayedSoundStopsItsPlayerFirst) {
  const fs::path root = folder_ / "sounds";
  auto [window, stream] = open_card_on_sound(root);
  if (window == nullptr) return;
  EXPECT_TRUE(gtk_media_stream_has_audio(stream.get()));
  run_delete_operation(BrowserWindow::of(window), {uri_of(root / "tone.wav")}, TransferMode::Delete);
  EXPECT_TRUE(PlayerStream::is_stopped(TW_PLAYER_STREAM(stream.get())));
  EXPECT_FALSE(card(window).player);
  EXPECT_TRUE(testing::wait_for([&] { return !fs::exists(root / "tone.wav"); }, 10000));
}

TEST_F(MediaPresenter, ClosingTheCardEndsThePlayerEvenWhileTheStreamIsStillHeld) {
  auto [window, stream] = open_card_on_sound(folder_ / "held");
  if (window == nullptr) return;
  // A widget or a test may keep the stream; the helper must end all the same.
  QuickPreview::close(BrowserWindow::of(window));
  EXPECT_FALSE(card(window).player);
  EXPECT_TRUE(testing::wait_for([&] { return PlayerStream::is_stopped(TW_PLAYER_STREAM(stream.get())); }, 10000));
  EXPECT_FALSE(gtk_media_stream_get_playing(stream.get()));
}

}  // namespace
}  // namespace tw
