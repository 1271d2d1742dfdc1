#include "tw-core/entry/folder_watch.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"

namespace tw {
namespace {

using test::TempFolder;

TEST(FolderWatch, BurstOfChangesListsOnceAfterThePause) {
  TempFolder dir;
  test::date_back(dir.path());
  int changes = 0;
  FolderWatch watch = FolderWatch::start(dir.uri(), [&] { ++changes; });
  test::spin_for(300);  // the monitor is in place
  for (int i = 0; i < 50; ++i) {
    dir.write("f" + std::to_string(i));
    test::spin_for(5);
  }
  ASSERT_TRUE(test::spin_until([&] { return changes > 0; }));
  test::spin_for(800);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(watch.not_live());
}

// Made while the watch's thread still sets its monitor up: the folder is listed again anyway.
// A folder left alone since before the watch is not.
TEST(FolderWatch, AChangeBeforeTheMonitorIsInPlaceIsNotMissed) {
  for (const bool change : {true, false}) {
    SCOPED_TRACE(change);
    TempFolder dir;
    test::spin_for(20);  // the folder's own time lies before the watch
    int changes = 0;
    FolderWatch watch = FolderWatch::start(dir.uri(), [&] { ++changes; });
    if (change) dir.write("early");
    ASSERT_TRUE(test::spin_until([&] { return watch.watching(); }));
    if (change) {
      EXPECT_TRUE(test::spin_until([&] { return changes == 1; }));
    } else {
      test::spin_for(800);
      EXPECT_EQ(changes, 0);
    }
  }
}

// A folder that keeps changing, each change within the pause of the one before, is listed
// once, after its last change, however long the burst lasts.
TEST(FolderWatch, AFolderThatKeepsChangingIsListedOnceAfterItsLastChange) {
  TempFolder dir;
  test::date_back(dir.path());
  int changes = 0;
  FolderWatch watch = FolderWatch::start(dir.uri(), [&] { ++changes; });
  ASSERT_TRUE(test::spin_until([&] { return watch.watching(); }));
  for (int i = 0; i < 30; ++i) {
    dir.write("g" + std::to_string(i));
    test::spin_for(100);
  }
  EXPECT_EQ(changes, 0) << "listed while the folder was still changing";
  test::spin_for(150);
  EXPECT_EQ(changes, 0) << "listed before the pause after the last change";
  ASSERT_TRUE(test::spin_until([&] { return changes > 0; }));
  test::spin_for(800);
  EXPECT_EQ(changes, 1);
}

TEST(FolderWatch, StoppedWatchIgnoresLateEvents) {
  TempFolder dir;
  test::date_back(dir.path());
  int changes = 0;
  {
    FolderWatch watch = FolderWatch::start(dir.uri(), [&] { ++changes; });
    test::spin_for(300);
    dir.write("late");
    test::spin_for(20);
  }
  test::spin_for(800);
  EXPECT_EQ(changes, 0);
}

// The registry of watches belongs to the main thread: a watch dropped on another thread
// leaves its entry behind there, and says so.
TEST(FolderWatch, StoppingOnAnotherThreadIsReported) {
  TempFolder dir;
  std::vector<std::string> criticals;
  const GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK));
  const guint handler = g_log_set_handler(
      "tidewell", G_LOG_LEVEL_CRITICAL,
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
      },
      &criticals);
  { FolderWatch here = FolderWatch::start(dir.uri(), [] {}); }
  EXPECT_TRUE(criticals.empty());
  auto moved = std::make_unique<FolderWatch>(FolderWatch::start(dir.uri(), [] {}));
  std::thread([&] {
    pthread_setname_np(pthread_self(), "tw-test-drop");
    moved.reset();
  }).join();
  g_log_remove_handler("tidewell", handler);
  g_log_set_always_fatal(fatal);
  ASSERT_EQ(criticals.size(), 1u);
  EXPECT_NE(criticals[0].find("tw-test-drop"), std::string::npos) << criticals[0];
}

}  // namespace
}  // namespace tw
