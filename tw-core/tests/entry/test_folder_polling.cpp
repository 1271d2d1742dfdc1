// A folder that no monitor can watch: one on an SFTP server reached through GVfs, whose back end
// watches nothing. A program of its own: the search path for GVfs's ssh is set before anything
// starts GVfs on the test's bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "tw-core/entry/folder_watch.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"
#include "tw-core/tests/gio_node/sftp_server.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

// Live watching fails there, so the watch says the folder is not live and lists it again at its
// interval, changed or not, once the window sets one (here after the failure was reported).
TEST(FolderWatch, UnwatchableFolderPollsAtItsInterval) {
  if (!have_sftp_tools()) TW_SKIP_UNLESS_IN_ROOT(kNoSftpTools);
  ASSERT_TRUE(put_first_on_gvfs_search_path(wrapper_folder()));
  SftpServer server;
  ASSERT_TRUE(server.start());
  std::filesystem::create_directories(server.dir() / "far");
  std::ofstream(server.dir() / "far" / "notes.txt") << "n";
  const std::string address = std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" +
                              std::to_string(server.port()) + (server.dir() / "far").string();
  ASSERT_TRUE(mount_enclosing_volume(address.c_str()));

  std::vector<gint64> changes;
  int fallbacks = 0;
  FolderWatch watch = FolderWatch::start(address, [&] { changes.push_back(g_get_monotonic_time()); });
  ASSERT_TRUE(test::spin_until([&] { return watch.not_live(); }, 20)) << "GVfs watched the SFTP folder";
  EXPECT_FALSE(watch.watching());
  watch.set_interval(1, [&] { ++fallbacks; });
  EXPECT_EQ(fallbacks, 1) << "the window is told once that the folder is polled";
  ASSERT_TRUE(test::spin_until([&] { return changes.size() >= 3; }, 20)) << changes.size() << " listings";
  // One listing a second: never two within the interval.
  for (std::size_t i = 1; i < changes.size(); ++i)
    EXPECT_GE(changes[i] - changes[i - 1], 900 * 1000) << "listings " << i << " and " << i + 1;
  EXPECT_EQ(fallbacks, 1);
}

}  // namespace
}  // namespace tw
