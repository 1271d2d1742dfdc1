// Players let go of the files a file operation changes, and stay off them until it ends.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/player/busy_files.hpp"

namespace tw {
namespace {

struct Played {
  GtkMediaStream* stream = nullptr;
  int released = 0;
  Played(const char* uri, const char* item) {
    GFile* file = g_file_new_for_uri(uri);
    stream = gtk_media_file_new_for_file(file);
    g_object_unref(file);
    register_player(stream, uri, item, [this] { ++released; });
  }
  ~Played() { g_object_unref(stream); }
};

TEST(BusyFiles, ReleaseStopsHoldersAndMarksFilesUntilTheGuardsGo) {
  gtk_init();
  Played video("file:///films/a/clip.webm", "file:///films/a/clip.webm");
  Played recent("file:///music/song.ogg", "recent:///1234");
  {
    // An unrelated file: nobody is stopped, but the file is busy while the guard lives.
    BusyFilesGuard other = release_files_in_use({"file:///elsewhere/x.txt"});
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
    BusyFilesGuard guard = release_files_in_use(c.uris);
    EXPECT_EQ(video.released - video_before, c.stops_video ? 1 : 0) << c.uris.size();
    EXPECT_EQ(recent.released - recent_before, c.stops_recent ? 1 : 0) << c.uris.size();
  }
  // A stopped player is not stopped twice.
  BusyFilesGuard again = release_files_in_use({"file:///films"});
  EXPECT_EQ(video.released, 1);

  // Two operations on one file: it stays busy until both guards are gone.
  std::optional<BusyFilesGuard> first(release_files_in_use({"file:///doc/f.mp4"}));
  std::optional<BusyFilesGuard> second(release_files_in_use({"file:///doc/f.mp4"}));
  EXPECT_NE(first->id(), second->id());
  first.reset();
  EXPECT_TRUE(files_busy("file:///doc/f.mp4", ""));
  second.reset();
  EXPECT_FALSE(files_busy("file:///doc/f.mp4", ""));
  unregister_task_keepalive(999'999);  // not there: nothing happens
}

}  // namespace
}  // namespace tw
