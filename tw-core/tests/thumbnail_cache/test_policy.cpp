#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <fstream>

#include "tw-core/thumbnail_cache/policy.hpp"

namespace {

using namespace tw;

std::string line(const std::string& mount, const std::string& type) {
  return "36 35 98:0 / " + mount + " rw,noatime master:1 - " + type + " src rw";
}

TEST(ThumbnailPolicy, FuseMountsByTheirTableLines) {
  std::string table = line("/", "ext4") + "\n" + line("/media/x", "fuse.rclone") + "\r\n" +
                      line("/media/x/y", "fuse.ntfs-3g") + "\n" + line("/mnt/with\\040space", "fuse.sshfs") + "\n" +
                      line("/srv/plain", "fuse") + "\n" + line("/mnt/a", "fuse.sshfs") + "\n" +
                      line("/stack", "fuse.sshfs") + "\n" + line("/stack", "fuse.ntfs-3g");
  struct Case {
    const char* path;
    bool network;
  } cases[] = {
      {"/media/x/file", true},        {"/media/x/y/file", false}, {"/mnt/with space/f", true},
      {"/srv/plain/f", false},        {"/mnt/ab/f", false},       {"/mnt/a", true},
      {"/stack/f", false},  // the mount stacked last decides
  };
  for (const auto& c : cases) EXPECT_EQ(fuse_path_is_network(table, c.path), c.network) << c.path;
  EXPECT_TRUE(fuse_path_is_network("", "/x")) << "no mount covers it";
  auto match = mountinfo_match(line("/mnt/a\\134b", "fuse.sshfs"), "/mnt/a\\b/c");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->first, 8u);
  EXPECT_FALSE(mountinfo_match("1 2 3 4", "/"));
  EXPECT_FALSE(mountinfo_match("1 2 3 4 / rw no-dash ext4", "/"));
}

TEST(ThumbnailPolicy, LocalPathsAndWhatCannotBeExamined) {
  EXPECT_FALSE(is_network_location(g_get_tmp_dir()));
  EXPECT_TRUE(is_network_location("/nonexistent/path/here"));
  EXPECT_TRUE(is_network_location(std::string_view("/tmp\0x", 6)));
}

TEST(ThumbnailPolicy, HelperKeepList) {
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {{"LC_ALL", true},          {"LC_TIME", true},         {"LC", false},
               {"PATH", true},            {"LANG", true},            {"GDK_PIXBUF_MODULE_FILE", true},
               {"LD_PRELOAD", false},     {"DISPLAY", false},        {"DBUS_SESSION_BUS_ADDRESS", false},
               {"HOME", false},           {"PATHX", false}};
  for (const auto& c : cases) EXPECT_EQ(keeps_helper_variable(c.name), c.kept) << c.name;
}

TEST(ThumbnailPolicy, ThumbnailerFilesByExtension) {
  char folder_template[] = "/tmp/tw-thumbnailers-XXXXXX";
  std::string folder = g_mkdtemp(folder_template);
  for (const char* name : {".thumbnailer", "x.thumbnailer.bak", "gdk-pixbuf.thumbnailer", "plain"})
    std::ofstream(folder + "/" + name) << "x";
  auto found = thumbnailer_files(folder);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], folder + "/gdk-pixbuf.thumbnailer");
  EXPECT_TRUE(thumbnailer_files("/nonexistent").empty());
}

}  // namespace
