#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <string>

#include "tw-app/application/application.hpp"
#include "tw-core/archive/preview.hpp"

namespace {

std::string make_tmp() {
  gchar* path = g_dir_make_tmp("tw-prune-XXXXXX", nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

void age(const std::string& path, long seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  lutimes(path.c_str(), times);
}

bool exists(const std::string& path) {
  GStatBuf st;
  return g_lstat(path.c_str(), &st) == 0;
}

TEST(ArchiveCopies, OldPreviewFoldersGoWithoutFollowingLinks) {
  std::string root = make_tmp();
  std::string previews = root + "/previews", outside = root + "/outside";
  g_mkdir(previews.c_str(), 0700);
  g_mkdir(outside.c_str(), 0700);
  touch(outside + "/precious");
  age(outside + "/precious", 100000);
  // An old preview with a link inside that points outside the folder being cleaned.
  std::string old_preview = previews + "/orvalend-zip-0001";
  g_mkdir(old_preview.c_str(), 0700);
  touch(old_preview + "/member.txt");
  ASSERT_EQ(symlink(outside.c_str(), (old_preview + "/escape").c_str()), 0);
  age(old_preview, 1000);
  // An old link named like a preview folder.
  ASSERT_EQ(symlink(outside.c_str(), (previews + "/orvalend-zip-link").c_str()), 0);
  age(previews + "/orvalend-zip-link", 1000);
  std::string fresh = previews + "/orvalend-zip-fresh";
  g_mkdir(fresh.c_str(), 0700);
  std::string other = previews + "/unrelated";
  g_mkdir(other.c_str(), 0700);
  age(other, 1000);

  tw::remove_stale_preview_folders(previews, 600);
  EXPECT_FALSE(exists(old_preview));
  EXPECT_TRUE(exists(fresh));
  EXPECT_TRUE(exists(other));
  EXPECT_TRUE(exists(previews + "/orvalend-zip-link"));  // a link is not a preview folder
  EXPECT_TRUE(exists(outside + "/precious"));

  // The folder being cleaned may itself be a link: it is not followed.
  std::string linked = root + "/linked";
  ASSERT_EQ(symlink(outside.c_str(), linked.c_str()), 0);
  std::string victim = outside + "/orvalend-zip-victim";
  g_mkdir(victim.c_str(), 0700);
  age(victim, 1000);
  tw::remove_stale_preview_folders(linked, 600);
  EXPECT_TRUE(exists(victim));
  std::string command = "rm -rf '" + root + "'";
  (void)std::system(command.c_str());
}

TEST(ArchiveCopies, OldCopyFoldersGoByName) {
  const std::string hex = "0123456789abcdefABCDEF0123456789";
  struct Case {
    std::string name;
    bool folder;
    bool goes;
  };
  const Case cases[] = {
      {"copy-" + std::string(32, 'a'), true, true},
      {"copy-anything", true, true},
      {".tidewell-extract-" + hex + ".part", true, true},
      {".tidewell-extract-old", true, false},                       // no token
      {".tidewell-extract-" + hex.substr(1) + ".part", true, false},  // 31 digits
      {".tidewell-extract-" + hex + "0.part", true, false},           // 33 digits
      {".tidewell-extract-" + hex.substr(1) + "g.part", true, false}, // not hex
      {".tidewell-extract-" + hex + ".part.x", true, false},          // text after the suffix
      {".tidewell-extract-" + hex, true, false},                      // no suffix
      {"keep-old", true, false},
      {"copy-file", false, false},  // only folders are copy folders
  };
  std::string copies = make_tmp();
  for (const Case& c : cases) {
    const std::string path = copies + "/" + c.name;
    if (c.folder) {
      ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0) << c.name;
      touch(path + "/member.txt");
    } else {
      touch(path);
    }
    age(path, 90000);
  }
  const std::string fresh = copies + "/copy-fresh";
  ASSERT_EQ(g_mkdir(fresh.c_str(), 0700), 0);
  tw::remove_stale_copy_folders(copies, 86400);
  for (const Case& c : cases) EXPECT_EQ(exists(copies + "/" + c.name), !c.goes) << c.name;
  EXPECT_TRUE(exists(fresh));
  std::string command = "rm -rf '" + copies + "'";
  (void)std::system(command.c_str());
}

TEST(ArchiveCopies, NewCopyFolderNamesAreFreshTokens) {
  auto first = tw::new_copy_folder_name();
  auto second = tw::new_copy_folder_name();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(first->size(), 5u + 32u);
  EXPECT_TRUE(first->starts_with("copy-"));
  for (char c : first->substr(5)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *first;
  EXPECT_NE(*first, *second);
}

}  // namespace
