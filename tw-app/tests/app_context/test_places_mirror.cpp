/*
 * Runs the bookmark mirror against real files in temporary folders and checks what ends up in
 * them. A sync pass takes a bookmarks file, a record file and the wanted pins: the record lists
 * the URIs that earlier passes added, so it decides which lines may be removed and which belong to
 * the user. Most tests seed the files, call the pass once or twice, then compare the texts
 * exactly. The rest take the steps apart: the merge on plain strings, the write that checks for
 * changes since the read, and the thread that receives lists.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "tw-app/app_context/places_mirror.hpp"

namespace {

// A missing file gives an empty string, just like an empty one, so tests that care about the
// difference ask std::filesystem::exists instead.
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
  // Only the folder for the bookmarks is made here, since an ofstream creates no folders; the one
  // for the record is left for the pass to create.
  std::filesystem::create_directories(bookmarks.parent_path());
  std::ofstream(bookmarks) << "file:///home/u/Mine My own\n";
  ASSERT_TRUE(tw::sync_bookmarks_file(bookmarks, record, {{"file:///a", "A"}, {"file:///b", ""}}));
  EXPECT_EQ(read(bookmarks), "file:///home/u/Mine My own\nfile:///a A\nfile:///b\n");
  // The next list replaces the mirror's lines, never the user's.
  ASSERT_TRUE(tw::sync_bookmarks_file(bookmarks, record, {{"file:///c", "C"}, {"file:///x\nfile:///evil", "X"}}));
  EXPECT_EQ(read(bookmarks), "file:///home/u/Mine My own\nfile:///c C\n");
  EXPECT_EQ(read(record), "file:///c\n");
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
    ASSERT_TRUE(tw::sync_bookmarks_file(bookmarks, record, {work, {"file:///b", ""}}));
    EXPECT_EQ(read(bookmarks), user + "file:///b\n");
    // Work is missing from the record because the pass did not add it. If it were listed, the
    // empty list below would remove the user's own line.
    EXPECT_EQ(read(record), "file:///b\n");
    // Unpinning both: the user's bookmark stays.
    ASSERT_TRUE(tw::sync_bookmarks_file(bookmarks, record, {}));
    EXPECT_EQ(read(bookmarks), user);
  }
}

// A record that cannot be read as the program's own file ends the pass with nothing written: a
// link to the user's bookmarks would make every line look like the mirror's, and a record
// taken as empty would lose the mirror's own lines.
TEST(PlacesMirror, ARecordThatCannotBeReadEndsThePass) {
  const std::pair<const char*, std::function<void(const std::filesystem::path&, const std::filesystem::path&)>> cases[] = {
      {"a link to the bookmarks",
       [](const std::filesystem::path& record, const std::filesystem::path& bookmarks) {
         std::filesystem::create_symlink(bookmarks, record);
       }},
      {"too large",
       [](const std::filesystem::path& record, const std::filesystem::path&) {
         // The first line is a valid entry naming the user's bookmark, followed by 2097152 filler
         // bytes. A reader that kept only the beginning would count that bookmark as the mirror's
         // and remove it.
         std::ofstream(record) << "file:///home/u/Mine\n" << std::string(2 * 1048576, '#') << "\n";
       }},
      {"not UTF-8", [](const std::filesystem::path& record, const std::filesystem::path&) {
         // A lone \xe9 before a line break is not a complete UTF-8 sequence, while the line before
         // it is readable; the record is refused as a whole.
         std::ofstream(record) << "file:///home/u/Mine\nfile:///caf\xe9\n";
       }},
      {"a folder", [](const std::filesystem::path& record, const std::filesystem::path&) {
         std::filesystem::create_directory(record);
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    Folder folder;
    auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
    auto record = folder.path / "orvalend" / "desktop-bookmarks";
    std::filesystem::create_directories(bookmarks.parent_path());
    std::filesystem::create_directories(record.parent_path());
    std::filesystem::permissions(record.parent_path(), std::filesystem::perms::owner_all);
    std::ofstream(bookmarks) << "file:///home/u/Mine\n";
    make(record, bookmarks);
    // is_regular_file follows links, so in the link case the mode is set on the bookmarks file
    // behind it. The folder case is left out, as a mode without the execute bit would close the
    // folder.
    if (std::filesystem::is_regular_file(record))
      std::filesystem::permissions(record, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto type = std::filesystem::symlink_status(record).type();
    EXPECT_FALSE(tw::sync_bookmarks_file(bookmarks, record, {{"file:///a", ""}}));
    EXPECT_EQ(read(bookmarks), "file:///home/u/Mine\n");
    EXPECT_EQ(std::filesystem::symlink_status(record).type(), type);
  }
}

TEST(PlacesMirror, ABookmarksFileThatIsALinkStaysOne) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  auto dotfile = folder.path / "dotfiles" / "bookmarks";
  std::filesystem::create_directories(bookmarks.parent_path());
  std::filesystem::create_directories(dotfile.parent_path());
  std::ofstream(dotfile) << "file:///home/u/Mine\n";
  std::filesystem::create_symlink(dotfile, bookmarks);
  ASSERT_TRUE(tw::sync_bookmarks_file(bookmarks, folder.path / "orvalend" / "desktop-bookmarks", {{"file:///a", ""}}));
  // Renaming a new file over the path would turn the link into a plain file and leave the dotfile
  // behind with the old text, so both ends are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(bookmarks));
  EXPECT_EQ(read(dotfile), "file:///home/u/Mine\nfile:///a\n");
}

// Only a regular file is read and replaced: a pipe or a folder at the path fails the pass
// without waiting on it and stays as it was.
TEST(PlacesMirror, ABookmarksPathThatIsNotARegularFileFailsWithoutWaiting) {
  // Opening a pipe for reading normally blocks until a writer appears, and no writer ever comes
  // here; a pass that opened it that way would hang the test.
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    Folder folder;
    auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
    std::filesystem::create_directories(bookmarks.parent_path());
    make(bookmarks);
    const auto type = std::filesystem::symlink_status(bookmarks).type();
    EXPECT_FALSE(tw::sync_bookmarks_file(bookmarks, folder.path / "orvalend" / "desktop-bookmarks", {{"file:///a", ""}}));
    EXPECT_EQ(std::filesystem::symlink_status(bookmarks).type(), type);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "orvalend" / "desktop-bookmarks"));
  }
}

TEST(PlacesMirror, NoPinsAndNoFileLeavesNoFile) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  ASSERT_TRUE(tw::sync_bookmarks_file(bookmarks, folder.path / "orvalend" / "desktop-bookmarks", {}));
  EXPECT_FALSE(std::filesystem::exists(bookmarks));
}

TEST(PlacesMirror, TheThreadWritesTheNewestList) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  auto record = folder.path / "orvalend" / "desktop-bookmarks";
  auto mirror = tw::PlacesMirror::start(bookmarks, record);
  ASSERT_TRUE(mirror);
  // The three lists go out back to back, so the thread may or may not get to the first two; only
  // the outcome of the last is checked.
  for (int i = 0; i < 3; ++i) mirror->send({{"file:///p" + std::to_string(i), ""}});
  gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (read(record) != "file:///p2\n" && g_get_monotonic_time() < end) g_usleep(2000);
  // The loop above waits on the record, so this check counts on the bookmarks already holding p2
  // by the time the record does.
  EXPECT_EQ(read(bookmarks), "file:///p2\n");
  EXPECT_EQ(read(record), "file:///p2\n");
  // The thread keeps serving after a burst.
  mirror->send({{"file:///p3", "P"}});
  end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (read(bookmarks) != "file:///p3 P\n" && g_get_monotonic_time() < end) g_usleep(2000);
  EXPECT_EQ(read(bookmarks), "file:///p3 P\n");
  mirror.reset();
  g_usleep(20000);  // the thread ends once its channel is closed
}

TEST(PlacesMirror, MergingKeepsOtherLinesAsTheyAreAndOwnsOnlyWhatItAdds) {
  struct Case {
    const char* name;
    const char* bookmarks;
    std::vector<std::string> owned;
    std::vector<tw::Pin> pins;
    std::optional<std::string> text;  // none: unchanged
    std::vector<std::string> now_owned;
  };
  const Case cases[] = {
      {"first pins", "", {}, {{"file:///a", "Work"}, {"file:///b", ""}}, "file:///a Work\nfile:///b\n", {"file:///a", "file:///b"}},
      {"unpinning drops only the mirror's line", "file:///c Other\nfile:///a Work\nfile:///b\n", {"file:///a", "file:///b"},
       {{"file:///a", "Work"}}, "file:///c Other\nfile:///a Work\n", {"file:///a"}},
      {"a foreign line with a slash and its own label is not taken over", "file:///c/ Theirs\n", {}, {{"file:///c", "C"}},
       std::nullopt, {}},
      {"and unpinning leaves it", "file:///c/ Theirs\n", {}, {}, std::nullopt, {}},
      {"a new label keeps the line", "file:///a Work\n", {"file:///a"}, {{"file:///a", "Job"}}, std::nullopt, {"file:///a"}},
      {"a URI with a space is not written", "", {}, {{"file:///a b", ""}}, std::nullopt, {}},
      {"line breaks in a label become spaces", "", {}, {{"file:///a", "x\ny\rz"}}, "file:///a x y z\n", {"file:///a"}},
      {"a duplicate pin adds one line", "", {}, {{"file:///a", ""}, {"file:///a/", "A"}}, "file:///a\n", {"file:///a"}},
      {"blank and odd lines stay", "\n file:///x\n\xc3\xa9t\xc3\xa9 \xe2\x80\x83\n", {"file:///x"}, {}, std::nullopt, {}},
      {"a kept line loses the CR of its end", "file:///w Win\r\nfile:///u\r\n\r\n", {}, {{"file:///a", ""}},
       "file:///w Win\nfile:///u\n\nfile:///a\n", {"file:///a"}},
      {"a CR LF line of the mirror's own is still its own", "file:///w Win\r\nfile:///b B\r\n", {"file:///b"}, {},
       "file:///w Win\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tw::MergedBookmarks merged = tw::merge_bookmark_lines(c.bookmarks, c.owned, c.pins);
    EXPECT_EQ(merged.text, c.text);
    EXPECT_EQ(merged.owned, c.now_owned);
  }
}

TEST(PlacesMirror, AFileThatChangedMeanwhileOrIsNotTextIsNotOverwritten) {
  Folder folder;
  auto bookmarks = folder.path / "gtk-3.0" / "bookmarks";
  auto record = folder.path / "orvalend" / "desktop-bookmarks";
  std::filesystem::create_directories(bookmarks.parent_path());
  std::ofstream(bookmarks) << "file:///mine\n";
  auto read_back = tw::read_text_or_empty(bookmarks);
  ASSERT_TRUE(read_back);
  // Another program adds a bookmark while the pass merges.
  std::ofstream(bookmarks) << "file:///mine\nfile:///theirs\n";
  EXPECT_FALSE(tw::write_file_replacing(bookmarks, "file:///mine\nfile:///a\n", read_back->second));
  EXPECT_EQ(read(bookmarks), "file:///mine\nfile:///theirs\n");
  for (const auto& entry : std::filesystem::directory_iterator(bookmarks.parent_path()))
    EXPECT_EQ(entry.path().filename(), "bookmarks");  // no temporary file left
  // The next pass merges the new line.
  ASSERT_TRUE(tw::sync_bookmarks_file(bookmarks, record, {{"file:///a", ""}}));
  EXPECT_EQ(read(bookmarks), "file:///mine\nfile:///theirs\nfile:///a\n");

  // A file that is not UTF-8 text is never rewritten, and nothing is recorded.
  std::ofstream(bookmarks) << "file:///w Win\r\nfile:///caf\xe9\n";
  EXPECT_FALSE(tw::sync_bookmarks_file(bookmarks, record, {{"file:///b", ""}}));
  EXPECT_EQ(read(bookmarks), "file:///w Win\r\nfile:///caf\xe9\n");
  EXPECT_EQ(read(record), "file:///a\n");
}

}  // namespace
