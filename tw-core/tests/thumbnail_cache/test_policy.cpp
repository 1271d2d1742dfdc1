/*
 * Checks the rules that decide how thumbnails are handled: whether a path lies on a network mount,
 * which environment variables a helper keeps, which files in a folder are thumbnailer entries, and
 * whether a URI points into the thumbnail cache. Most tests run a table of cases through one
 * function and print the failing input. The mount test feeds in a made-up table as text, so it
 * needs no real mounts. The others ask the real file system, and two of them build folders under
 * /tmp first.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tw-core/thumbnail_cache/policy.hpp"

namespace {

using namespace tw;

// Builds one line in the layout of Linux's mountinfo: the mount point is the fifth field and the
// file system type follows the lone dash. The mount text goes in unescaped, so callers write octal
// escapes such as \040 for a space themselves.
std::string line(const std::string& mount, const std::string& type) {
  return "36 35 98:0 / " + mount + " rw,noatime master:1 - " + type + " src rw";
}

TEST(ThumbnailPolicy, FuseMountsByTheirTableLines) {
  // Line endings are mixed on purpose, and the last line ends in a bare carriage return. The cut
  // to 12 characters leaves "36 35 98:0 /", which stops just before the mount point. The
  // handwritten line has no dash separator, so it gives no type.
  std::string table = line("/", "ext4") + "\n" + line("/media/x", "fuse.rclone") + "\r\n" +
                      line("/media/x/y", "fuse.ntfs-3g") + "\n" + line("/mnt/with\\040space", "fuse.sshfs") + "\n" +
                      line("/srv/plain", "fuse") + "\n" + line("/mnt/a", "fuse.sshfs") + "\n" +
                      line("/stack", "fuse.sshfs") + "\n" + line("/stack", "fuse.ntfs-3g") + "\n" +
                      line("/mnt/a\\134b", "fuse.sshfs") + "\n" + line("/odd", "fuse.sshfs").substr(0, 12) + "\n" +
                      "1 2 3 4 / rw no-dash fuse.ntfs-3g\n" + line("/dav", "fuse.davfs") + "\n" +
                      line("/ftp", "fuse.curlftpfs") + "\n" + line("/gvfs", "fuse.gvfsd-fuse") + "\n" +
                      line("/q\\777", "fuse.sshfs") + "\n" + line("/dav2", "fuse.davfs2") + "\r\n" +
                      line("/last", "fuse.sshfs") + "\r";
  // Where several mounts cover a path the deepest one answers: /media/x/y/file lies under /,
  // /media/x and /media/x/y, and the last makes it local. Names must match whole, so /mnt/ab falls
  // to the root and not to /mnt/a.
  struct Case {
    const char* path;
    bool network;
  } cases[] = {
      {"/media/x/file", true},        {"/media/x/y/file", false}, {"/mnt/with space/f", true},
      {"/srv/plain/f", false},        {"/mnt/ab/f", false},       {"/mnt/a", true},
      {"/stack/f", false},  // the mount stacked last decides
      {"/mnt/a\\b/c", true},  // an escaped mount point
      {"/odd/f", false},  // a cut line is skipped, the root covers it
      {"/dav/f", true},           {"/ftp/f", true},           {"/gvfs/x/f", true},
      {"/q?/f", true},  // an escape past \377 names no byte: it reads as "?"
      {"/q\\777/f", false},
      {"/dav2/f", false},  // only the listed kinds of FUSE count as shares
      {"/last/f", true},  // a carriage return before the end is not part of the line
  };
  for (const auto& c : cases) EXPECT_EQ(fuse_path_is_network(table, c.path), c.network) << c.path;
  // With no answer from the table, the path counts as network.
  EXPECT_TRUE(fuse_path_is_network("", "/x")) << "no mount covers it";
}

TEST(ThumbnailPolicy, LocalPathsAndWhatCannotBeExamined) {
  // Needs a temporary folder on a local disk.
  EXPECT_FALSE(is_network_location(g_get_tmp_dir()));
  EXPECT_TRUE(is_network_location("/nonexistent/path/here"));
  // The explicit length of 6 keeps the zero byte and the x. Without it the view would end at /tmp,
  // which exists and would pass as local.
  EXPECT_TRUE(is_network_location(std::string_view("/tmp\0x", 6)));
  // error_or(0) turns a success into 0, so an unexpected success fails the comparison too.
  EXPECT_EQ(statfs_path(std::string_view("/tmp\0x", 6)).error_or(0), EINVAL);
  EXPECT_EQ(statfs_path("/nonexistent/path/here").error_or(0), ENOENT);
  // A path longer than any fixed buffer is still asked about.
  std::string deep = g_get_tmp_dir();
  while (deep.size() < 300) deep += "/.";
  // Each added "/." names the same folder again, so the path grows to at least 300 bytes and still
  // exists.
  EXPECT_TRUE(statfs_path(deep).has_value());
  EXPECT_FALSE(is_network_location(deep));
}

// The locale prefix includes its underscore, so LC alone is dropped, and PATHX shows that PATH is
// matched as a whole name.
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
  // g_mkdtemp writes the chosen name over the X's, so the template must be a writable array.
  char folder_template[] = "/tmp/tw-thumbnailers-XXXXXX";
  std::string folder = g_mkdtemp(folder_template);
  // A bare ".thumbnailer" has nothing before the extension, and in the .bak name the extension is
  // not last. Neither may be listed.
  for (const char* name : {".thumbnailer", "x.thumbnailer.bak", "gdk-pixbuf.thumbnailer", "plain"})
    std::ofstream(folder + "/" + name) << "x";
  auto found = thumbnailer_files(folder);
  // Stops the test here on a wrong count, since the next check reads the first element.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], folder + "/gdk-pixbuf.thumbnailer");
  EXPECT_TRUE(thumbnailer_files("/nonexistent").empty());
}

// Escapes the path, so "a b.png" becomes "a%20b.png". GLib returns null for a relative path, so
// pass absolute ones. The returned string belongs to the caller and is freed after the copy.
std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(uri);
  g_free(uri);
  return out;
}

TEST(ThumbnailPolicy, InsideTheCacheByResolvedPathsAndWholeNames) {
  char base_template[] = "/tmp/tw-thumb-home-XXXXXX";
  const std::string base = g_mkdtemp(base_template);
  // A plain cache, a sibling whose name only begins like the cache's, and one moved elsewhere
  // behind a link.
  const std::string home = base + "/cache";
  // This home's thumbnails entry will be a link to the store folder, so its real files live
  // outside the home.
  const std::string moved = base + "/moved-home";
  for (const std::string& dir : {home + "/thumbnails/normal", home + "/thumbnails-old",
                                 base + "/store/normal", moved, base + "/pictures"})
    ASSERT_EQ(g_mkdir_with_parents(dir.c_str(), 0700), 0) << dir;
  for (const std::string& file :
       {home + "/thumbnails/normal/a.png", home + "/thumbnails/normal/a b.png",
        home + "/thumbnails-old/b.png", base + "/store/normal/c.png", base + "/pictures/photo.png"})
    std::ofstream(file) << "x";
  ASSERT_EQ(symlink((base + "/store").c_str(), (moved + "/thumbnails").c_str()), 0);
  ASSERT_EQ(symlink((home + "/thumbnails").c_str(), (base + "/alias").c_str()), 0);
  // This link and the next are opposites: one lies outside the cache and leads in, the other lies
  // in the cache and leads out. Both count as inside.
  ASSERT_EQ(symlink((home + "/thumbnails/normal/a.png").c_str(),
                    (base + "/pictures/to-thumb.png").c_str()),
            0);
  ASSERT_EQ(symlink((base + "/pictures/photo.png").c_str(),
                    (home + "/thumbnails/normal/out.png").c_str()),
            0);
  ASSERT_EQ(symlink(home.c_str(), (base + "/home-link").c_str()), 0);

  // Holds strings and not pointers, because the paths are built at run time from temporaries.
  struct Case {
    // The folder that holds "thumbnails", not the cache itself, which is why the home's own URI is
    // expected to be outside.
    std::string cache_home;
    std::string uri;
    bool inside;
  } cases[] = {
      {home, file_uri(home + "/thumbnails"), true},  // the cache itself
      {home, file_uri(home + "/thumbnails/normal/a.png"), true},
      {home, file_uri(home + "/thumbnails/normal/a b.png"), true},
      {home, file_uri(home + "/thumbnails/normal/not-yet.png"), true},
      {home, file_uri(home + "/thumbnails/large/not-yet/deeper.png"), true},
      {home, "file://" + home + "/thumbnails/", true},
      {home + "//", "file://" + home + "//thumbnails//normal/", true},
      {home, "file://localhost" + home + "/thumbnails/normal/a.png", true},
      {home, file_uri(base + "/alias/normal/a.png"), true},         // reached through a link
      {base + "/home-link", file_uri(home + "/thumbnails"), true},  // the home itself linked
      {moved, file_uri(base + "/store/normal/c.png"), true},        // the cache is a link
      {moved, file_uri(moved + "/thumbnails/normal/c.png"), true},
      {home, file_uri(base + "/pictures/to-thumb.png"), true},      // leads into the cache
      {home, file_uri(home + "/thumbnails/normal/out.png"), true},  // lies in the cache
      {home, file_uri(home + "/thumbnails-old/b.png"), false},
      {home, file_uri(home + "/thumbnails-old"), false},
      {home, file_uri(home + "/thumbnails/../thumbnails-old/b.png"), false},
      {home, file_uri(home + "/thumbnails-old/../thumbnails/normal/a.png"), true},
      {home, file_uri(home), false},
      {home, file_uri(base + "/pictures/photo.png"), false},
      {moved, file_uri(home + "/thumbnails/normal/a.png"), false},
      {home, home + "/thumbnails/normal/a.png", false},  // a path, not a URI
      {home, "cache/thumbnails/normal/a.png", false},
      {home, "sftp://host" + home + "/thumbnails/normal/a.png", false},
      {home, "file://otherhost" + home + "/thumbnails/normal/a.png", false},
      {"cache", file_uri(home + "/thumbnails/normal/a.png"), false},  // a relative home
      {"", file_uri(home + "/thumbnails/normal/a.png"), false},
  };
  // The working folder belongs to the whole process, so it is kept here and put back below for the
  // tests that follow.
  char* before = g_get_current_dir();
  ASSERT_EQ(chdir(base.c_str()), 0);  // so that the relative forms would find the cache
  for (const auto& c : cases)
    EXPECT_EQ(is_inside_thumbnail_cache(c.cache_home, c.uri), c.inside)
        << c.cache_home << " " << c.uri;
  EXPECT_FALSE(is_inside_thumbnail_cache(home, std::string_view("file:///\0x", 10)));
  EXPECT_EQ(chdir(before), 0);
  g_free(before);
}

}  // namespace
