// Shortcut targets checked against a real folder: links followed to their end (a cycle leads
// nowhere), links not followed where the path itself is asked about, and the places where a
// missing drive explains a missing target.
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
  const std::string s = dir.string();
  const struct {
    fs::path path;
    bool follow;
    ShortcutCheck answer;
  } cases[] = {
      {dir / "chain", true, ShortcutIntact{s + "/here.txt"}},
      {dir / "to-gone", true, ShortcutProblem(ShortcutMoved{s + "/gone.txt"})},
      {dir / "to-drive", true, ShortcutProblem(ShortcutUnavailable{"/mnt/tw-no-such-drive/file", "/mnt/tw-no-such-drive"})},
      // A cycle leads nowhere: after 40 links the target has moved.
      {dir / "loop-a", true, ShortcutProblem(ShortcutMoved{s + "/loop-a"})},
      // What is not a link cannot be followed as one: activation goes on with it.
      {dir / "here.txt", true, ShortcutUnreadable{}},
      // A dangling link is something at the path itself.
      {dir / "to-gone", false, ShortcutIntact{s + "/to-gone"}},
      // A missing file below an existing one is missing (ENOTDIR), not unreadable.
      {dir / "here.txt" / "inner", false, ShortcutProblem(ShortcutMoved{s + "/here.txt/inner"})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.follow ? resolve_shortcut(c.path.string()) : check_shortcut_path(c.path.string()), c.answer)
        << c.path << (c.follow ? " followed" : "");
  fs::remove_all(dir);
}

// A drive folder left behind by an unmounted drive is not the drive: what lay on it is
// unavailable, not moved, whether the folder is there or not.
TEST(ShortcutCheck, AnUnmountedDriveFolderMakesItsItemsUnavailable) {
  char pattern[] = "/mnt/tw-left-XXXXXX";
  if (mkdtemp(pattern) == nullptr) GTEST_SKIP() << "/mnt takes no folder here";
  const fs::path left = pattern;
  const std::string item = (left / "docs/a.txt").string();
  EXPECT_EQ(check_shortcut_path(item), ShortcutCheck(ShortcutProblem(ShortcutUnavailable{item, left.string()})));
  fs::remove(left);
  EXPECT_EQ(check_shortcut_path(item), ShortcutCheck(ShortcutProblem(ShortcutUnavailable{item, left.string()})));
}

}  // namespace
}  // namespace tw
