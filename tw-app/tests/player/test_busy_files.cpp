// Players let go of the files a file operation changes, and stay off them until it ends.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <optional>

#include "tw-app/player/busy_files.hpp"
#include "tw-app/tests/player/release_now.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

struct Played {
  GtkMediaStream* stream = nullptr;
  int released = 0;
  Played(const char* uri, const char* item) {
    GFile* file = g_file_new_for_uri(uri);
    stream = gtk_media_file_new_for_file(file);
    g_object_unref(file);
    register_player(stream, uri, item, [this] {
      ++released;
      return Ref<GSubprocess>();
    });
  }
  ~Played() { g_object_unref(stream); }
};

TEST(BusyFiles, ReleaseStopsHoldersAndMarksFilesUntilTheGuardsGo) {
  gtk_init();
  Played video("file:///films/a/clip.webm", "file:///films/a/clip.webm");
  Played recent("file:///music/song.ogg", "recent:///1234");
  {
    // An unrelated file: nobody is stopped, but the file is busy while the guard lives.
    BusyFilesGuard other = testing::release_now({"file:///elsewhere/x.txt"});
    EXPECT_EQ(video.released, 0);
    EXPECT_TRUE(files_busy("file:///elsewhere/x.txt", ""));
    EXPECT_FALSE(files_busy("file:///films/a/clip.webm", "file:///films/a/clip.webm"));
  }
  EXPECT_FALSE(files_busy("file:///elsewhere/x.txt", ""));

  struct Case {
    std::vector<std::string> uris;
    bool stops_video;
    bool stops_recent;
  } cases[] = {
      {{}, false, false},
      {{"file:///films/ab"}, false, false},  // a name that only starts the same
      {{"file:///films"}, true, false},      // a folder above the played file
      {{"recent:///1234"}, false, true},     // the item the player was opened for
  };
  for (const Case& c : cases) {
    const int video_before = video.released;
    const int recent_before = recent.released;
    BusyFilesGuard guard = testing::release_now(c.uris);
    EXPECT_EQ(video.released - video_before, c.stops_video ? 1 : 0) << c.uris.size();
    EXPECT_EQ(recent.released - recent_before, c.stops_recent ? 1 : 0) << c.uris.size();
  }
  // A stopped player is not stopped twice.
  BusyFilesGuard again = testing::release_now({"file:///films"});
  EXPECT_EQ(video.released, 1);

  // Two operations on one file: it stays busy until both guards are gone.
  std::optional<BusyFilesGuard> first(testing::release_now({"file:///doc/f.mp4"}));
  std::optional<BusyFilesGuard> second(testing::release_now({"file:///doc/f.mp4"}));
  EXPECT_NE(first->id(), second->id());
  first.reset();
  EXPECT_TRUE(files_busy("file:///doc/f.mp4", ""));
  second.reset();
  EXPECT_FALSE(files_busy("file:///doc/f.mp4", ""));
  unregister_task_keepalive(999'999);  // not there: nothing happens
}

// A player whose helper is a real process: `cat` ends when its input closes, as the helper does
// at the quit line; `sleep` does not and must be killed.
struct Helped {
  GtkMediaStream* stream = nullptr;
  Ref<GSubprocess> helper;
  Helped(const char* uri, const std::vector<const char*>& argv) {
    GFile* file = g_file_new_for_uri(uri);
    stream = gtk_media_file_new_for_file(file);
    g_object_unref(file);
    std::vector<const char*> args = argv;
    args.push_back(nullptr);
    helper = adopt(g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDIN_PIPE, nullptr));
    register_player(stream, uri, uri, [this] {
      g_output_stream_close(g_subprocess_get_stdin_pipe(helper.get()), nullptr, nullptr);
      return helper;
    });
  }
  ~Helped() { g_object_unref(stream); }
};

TEST(BusyFiles, ReleaseCompletesOnceTheHelpersHaveEnded) {
  gtk_init();
  struct Case {
    std::vector<const char*> argv;
    bool killed;
  };
  for (const Case& c : {Case{{"cat"}, false}, Case{{"sleep", "60"}, true}}) {
    SCOPED_TRACE(c.argv[0]);
    Helped played("file:///clips/a.webm", c.argv);
    ASSERT_TRUE(played.helper);
    bool ended_first = false;
    std::optional<BusyFilesGuard> guard;
    release_files_in_use({"file:///clips"}, nullptr, [&](BusyFilesGuard given) {
      ended_first = g_subprocess_get_identifier(played.helper.get()) == nullptr;
      guard = std::move(given);
    });
    EXPECT_TRUE(files_busy("file:///clips/a.webm", "")) << "busy from the start";
    while (!guard) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(ended_first) << "the guard comes after the helper has ended";
    EXPECT_EQ(g_subprocess_get_if_signaled(played.helper.get()), c.killed);
    if (c.killed) { EXPECT_EQ(g_subprocess_get_term_sig(played.helper.get()), SIGKILL); }
    EXPECT_TRUE(files_busy("file:///clips/a.webm", ""));
    guard.reset();
    EXPECT_FALSE(files_busy("file:///clips/a.webm", ""));
  }
}

TEST(BusyFiles, ACancelledReleaseDropsItsMark) {
  gtk_init();
  Helped played("file:///stuck/a.ogg", {"sleep", "60"});
  ASSERT_TRUE(played.helper);
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  std::optional<BusyFilesGuard> guard;
  release_files_in_use({"file:///stuck/a.ogg"}, cancellable.get(), [&](BusyFilesGuard given) { guard = std::move(given); });
  EXPECT_TRUE(files_busy("file:///stuck/a.ogg", ""));
  g_cancellable_cancel(cancellable.get());
  while (!guard) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(files_busy("file:///stuck/a.ogg", "")) << "the operation that wanted it is gone";
  // The helper is still reaped.
  while (g_subprocess_get_identifier(played.helper.get()) != nullptr) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(g_subprocess_get_if_signaled(played.helper.get()));
}

}  // namespace
}  // namespace tw
