#include <gio/gio.h>
#include <gtest/gtest.h>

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
  for (const char* address : {"trash:///", "recent:///", "sftp://ann@example.invalid:2222/srv/x"})
    tw::hold_mount_root(address);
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
  SUCCEED();
}
