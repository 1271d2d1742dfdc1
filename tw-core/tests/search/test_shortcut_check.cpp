// Shortcut targets checked against a real folder: links followed, cycles and unreadable links
// left alone, and the places where a missing drive explains a missing target.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tw-core/search/shortcut_check.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(ShortcutCheck, PathsAndMountRoots) {
  EXPECT_EQ(lexically_normal_path("/a/./b/../c//d/"), "/a/c/d");
  EXPECT_EQ(lexically_normal_path("/.."), "/");
  const std::pair<const char*, std::optional<std::string>> roots[] = {
      {"/media/ann/STICK/docs/a.txt", "/media/ann/STICK"},
      {"/media/ann", std::nullopt},
      {"/run/media/ann/DISK/x", "/run/media/ann/DISK"},
      {"/mnt/share/x/y", "/mnt/share"},
      {"/mnt", std::nullopt},
      {"/run/user/1000/gvfs/smb-share:server=nas,share=s/f", "/run/user/1000/gvfs/smb-share:server=nas,share=s"},
      {"/run/user/1000/doc/x", std::nullopt},
      {"/home/ann/x", std::nullopt},
  };
  for (const auto& [path, root] : roots) EXPECT_EQ(shortcut_mount_root(path), root) << path;
}

TEST(ShortcutCheck, TargetsOnDisk) {
  char pattern[] = "/tmp/tw-shortcut-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  std::ofstream(dir / "here.txt") << "x";
  fs::create_symlink("here.txt", dir / "to-here");
  fs::create_symlink("to-here", dir / "chain");
  fs::create_symlink("gone.txt", dir / "to-gone");
  fs::create_symlink(dir / "loop-b", dir / "loop-a");
  fs::create_symlink(dir / "loop-a", dir / "loop-b");
  fs::create_symlink("/mnt/tw-no-such-drive/file", dir / "to-drive");
  const std::vector<std::string> none;

  EXPECT_EQ(resolve_shortcut((dir / "chain").string(), none), ShortcutCheck(ShortcutIntact{(dir / "here.txt").string()}));
  EXPECT_EQ(resolve_shortcut((dir / "to-gone").string(), none),
            ShortcutCheck(ShortcutProblem(ShortcutMoved{(dir / "gone.txt").string()})));
  EXPECT_EQ(resolve_shortcut((dir / "to-drive").string(), none),
            ShortcutCheck(ShortcutProblem(ShortcutUnavailable{"/mnt/tw-no-such-drive/file", "/mnt/tw-no-such-drive"})));
  // A cycle cannot be resolved: it counts as intact, and activation goes on.
  EXPECT_EQ(resolve_shortcut((dir / "loop-a").string(), none), ShortcutCheck(ShortcutUnreadable{}));
  // A missing file below an existing one is missing (ENOTDIR), not unreadable.
  EXPECT_EQ(check_shortcut_path((dir / "here.txt" / "inner").string(), none),
            ShortcutCheck(ShortcutProblem(ShortcutMoved{(dir / "here.txt" / "inner").string()})));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
