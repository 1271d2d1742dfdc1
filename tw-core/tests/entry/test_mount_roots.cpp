#include <gio/gio.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "tw-core/entry/mount_roots.hpp"

// Threads that make and drop files of one GVfs location at once, as listing, watch and count
// threads do: without a held root GVfs hands out a freed mount description and the heap breaks.
TEST(MountRoots, ThreadsMakingAndDroppingFilesOfOneLocationKeepTheHeapWhole) {
  GFile* probe = g_file_new_for_uri("trash:///");
  const bool daemon_vfs = !g_file_is_native(probe) && g_strcmp0(G_OBJECT_TYPE_NAME(probe), "GDummyFile") != 0;
  g_object_unref(probe);
  if (!daemon_vfs) GTEST_SKIP() << "GVfs's client module is not installed";
  // One held file per root, shared by every address below it; none for a local path.
  EXPECT_EQ(tw::hold_mount_root("/srv/local"), nullptr);
  EXPECT_EQ(tw::hold_mount_root("file:///srv/local"), nullptr);
  GFile* share = tw::hold_mount_root("sftp://held@example.invalid/srv/x");
  ASSERT_NE(share, nullptr);
  g_autofree char* share_uri = g_file_get_uri(share);
  EXPECT_STREQ(share_uri, "sftp://held@example.invalid/srv");
  EXPECT_EQ(tw::hold_mount_root("sftp://held@example.invalid/srv/y/z"), share);
  const char* addresses[] = {"trash:///", "recent:///", "sftp://ann@example.invalid:2222/srv/x"};
  std::array<GFile*, 3> roots{};
  for (std::size_t i = 0; i < roots.size(); ++i) {
    roots[i] = tw::hold_mount_root(addresses[i]);
    ASSERT_NE(roots[i], nullptr) << addresses[i];
    g_object_add_weak_pointer(G_OBJECT(roots[i]), reinterpret_cast<gpointer*>(&roots[i]));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      const char* uris[] = {"trash:///a", "recent:///", "sftp://ann@example.invalid:2222/srv/y"};
      for (int i = 0; i < 20000; ++i) {
        GFile* file = g_file_new_for_uri(uris[(i + t) % 3]);
        g_object_unref(file);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (GFile*& root : roots) {
    EXPECT_NE(root, nullptr) << "a held root was let go while files below it came and went";
    if (root != nullptr) g_object_remove_weak_pointer(G_OBJECT(root), reinterpret_cast<gpointer*>(&root));
  }
}
