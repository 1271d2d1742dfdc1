#include <gtest/gtest.h>
#include <glib.h>

#include <fstream>
#include <sstream>

#include "tw-app/app_context/places_mirror.hpp"

namespace {

std::string read(const std::filesystem::path& p) {
  std::stringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

struct Folder {
  std::filesystem::path path;
  Folder() {
    gchar* p = g_dir_make_tmp("tw-mirror-XXXXXX", nullptr);
    path = p;
    g_free(p);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

TEST(PlacesMirror, UserLinesStayAndTheMirrorsOwnLinesAreReplaced) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  auto record = folder.path / "orvalend" / "desktop-bookmarks";
  std::filesystem::create_directories(bookmarks.parent_path());
  std::ofstream(bookmarks) << "file:///home/u/Mine My own\n";
  ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, record, {{"file:///a", "A"}, {"file:///b", ""}}));
  EXPECT_EQ(read(bookmarks), "file:///home/u/Mine My own\nfile:///a A\nfile:///b\n");
  // The next list replaces the mirror's lines, never the user's.
  ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, record, {{"file:///c", "C"}, {"file:///x\nfile:///evil", "X"}}));
  EXPECT_EQ(read(bookmarks), "file:///home/u/Mine My own\nfile:///c C\n");
  EXPECT_EQ(read(record), "file:///c C\n");
}

TEST(PlacesMirror, PinningAFolderTheUserHasABookmarkForLeavesThatBookmarkAlone) {
  const tw::Pin work{"file:///home/u/Work", "Work"};
  struct Case {
    const char* user_line;
  } cases[] = {
      {"file:///home/u/Work Work"},
      {"file:///x X\nfile:///home/u/Work Work\nfile:///y"},  // in place among the others
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_line);
    Folder folder;
    auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
    auto record = folder.path / "orvalend" / "desktop-bookmarks";
    std::filesystem::create_directories(bookmarks.parent_path());
    const std::string user = std::string(c.user_line) + "\n";
    std::ofstream(bookmarks) << user;
    ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, record, {work, {"file:///b", ""}}));
    EXPECT_EQ(read(bookmarks), user + "file:///b\n");
    EXPECT_EQ(read(record), "file:///b\n");
    // Unpinning both: the user's bookmark stays.
    ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, record, {}));
    EXPECT_EQ(read(bookmarks), user);
  }
}

TEST(PlacesMirror, ARecordThatIsALinkOrTooLargeClaimsNoLine) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  auto record = folder.path / "orvalend" / "desktop-bookmarks";
  std::filesystem::create_directories(bookmarks.parent_path());
  std::filesystem::create_directories(record.parent_path());
  std::filesystem::permissions(record.parent_path(), std::filesystem::perms::owner_all);
  std::ofstream(bookmarks) << "file:///home/u/Mine\n";
  // A link that points at the user's own bookmarks would make every line look like ours.
  std::filesystem::create_symlink(bookmarks, record);
  ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, record, {{"file:///a", ""}}));
  EXPECT_EQ(read(bookmarks), "file:///home/u/Mine\nfile:///a\n");
  EXPECT_FALSE(std::filesystem::is_symlink(record));

  std::filesystem::remove(record);
  std::ofstream(record) << "file:///home/u/Mine\n" << std::string(2 * 1048576, '#') << "\n";
  std::filesystem::permissions(record, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, record, {{"file:///b", ""}}));
  EXPECT_NE(read(bookmarks).find("file:///home/u/Mine\n"), std::string::npos);
}

TEST(PlacesMirror, ABookmarksFileThatIsALinkStaysOne) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  auto dotfile = folder.path / "dotfiles" / "bookmarks";
  std::filesystem::create_directories(bookmarks.parent_path());
  std::filesystem::create_directories(dotfile.parent_path());
  std::ofstream(dotfile) << "file:///home/u/Mine\n";
  std::filesystem::create_symlink(dotfile, bookmarks);
  ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, folder.path / "orvalend" / "desktop-bookmarks", {{"file:///a", ""}}));
  EXPECT_TRUE(std::filesystem::is_symlink(bookmarks));
  EXPECT_EQ(read(dotfile), "file:///home/u/Mine\nfile:///a\n");
}

TEST(PlacesMirror, NoPinsAndNoFileLeavesNoFile) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  ASSERT_TRUE(tw::write_desktop_bookmarks(bookmarks, folder.path / "orvalend" / "desktop-bookmarks", {}));
  EXPECT_FALSE(std::filesystem::exists(bookmarks));
}

TEST(PlacesMirror, TheThreadWritesTheNewestList) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  auto record = folder.path / "orvalend" / "desktop-bookmarks";
  auto mirror = tw::PlacesMirror::start(bookmarks, record);
  ASSERT_TRUE(mirror);
  for (int i = 0; i < 3; ++i) mirror->send({{"file:///p" + std::to_string(i), ""}});
  gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (read(record) != "file:///p2\n" && g_get_monotonic_time() < end) g_usleep(2000);
  EXPECT_EQ(read(bookmarks), "file:///p2\n");
  EXPECT_EQ(read(record), "file:///p2\n");
  // The thread keeps serving after a burst.
  mirror->send({{"file:///p3", "P"}});
  end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (read(record) != "file:///p3 P\n" && g_get_monotonic_time() < end) g_usleep(2000);
  EXPECT_EQ(read(bookmarks), "file:///p3 P\n");
  mirror.reset();
  g_usleep(20000);  // the thread ends once its channel is closed
}

}  // namespace
