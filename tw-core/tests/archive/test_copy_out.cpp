// Members taken out of an archive: the private copies folder and its age rule, the copies'
// file addresses and URI list, and a real selection extracted where the addresses point.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "tw-core/archive/copy_out/copy_out.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Checks the path members take when copied out of an archive: helpers turn member names into local
// paths, file addresses and URI-list bytes, a copies folder is kept private and swept by age, and
// an extraction fills a newly named folder inside it. The text tests need no disk; the fixture
// tests build folders under root_ and look at what is left there. In the last test order counts:
// the copies folder is ensured, a name is prepared, the members are extracted under it, and only
// then are their paths worked out and read.
class CopyOut : public test::ArchiveScratch {
 protected:
  static mode_t mode_of(const fs::path& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Sets access and modification time together. Call it after a folder has its contents, since
  // creating an entry inside sets the folder's modification time back to now.
  static void age(const fs::path& path, std::int64_t seconds) {
    const std::time_t then = std::time(nullptr) - seconds;
    struct utimbuf times{then, then};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
  }
};

TEST(CopyOutTexts, FileAddressesEncodeEveryByteButLettersDigitsAndFiveMarks) {
  struct Case {
    const char* path;
    const char* uri;
  };
  // Encoding goes byte by byte, not by character: é is the two bytes C3 A9 in UTF-8 and becomes
  // %C3%A9. The marks left as they are can be read off the first case: slash, hyphen, underscore,
  // dot and tilde.
  for (const Case& c : {Case{"/tmp/plain-name_1.2~/x", "file:///tmp/plain-name_1.2~/x"},
                        Case{"/a b/caf\xC3\xA9.txt", "file:///a%20b/caf%C3%A9.txt"},
                        Case{"/q\"'`@!#$%&()*+,:;<=>?[\\]^{|}", "file:///q%22%27%60%40%21%23%24%25%26%28%29%2A%2B%2C%3A%3B%3C%3D%3E%3F%5B%5C%5D%5E%7B%7C%7D"},
                        Case{"/line\nbreak\x7F", "file:///line%0Abreak%7F"}})
    EXPECT_EQ(file_uri_of_path(c.path), c.uri) << c.path;
  // What GLib reads back is the path itself.
  gchar* back = g_filename_from_uri(file_uri_of_path("/a b/caf\xC3\xA9 #1?.txt").c_str(), nullptr, nullptr);
  // A null here means GLib could not read the address, so the test stops before the comparison.
  // The string belongs to the caller and is freed below.
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, "/a b/caf\xC3\xA9 #1?.txt");
  g_free(back);
}

TEST(CopyOutTexts, AUriListEndsEveryAddressWithCrLfAndPathsKeepTheMembersOrder) {
  const std::vector<std::string> uris = {"file:///a", "file:///b%20c"};
  // The last address gets its CR LF too, while an empty list gives no bytes at all rather than a
  // lone line break.
  EXPECT_EQ(uri_list_bytes(uris), "file:///a\r\nfile:///b%20c\r\n");
  EXPECT_EQ(uri_list_bytes({}), "");
  // Starts with an entry to show that paths are appended and what the caller already gathered
  // stays.
  std::vector<std::string> paths = {"kept"};
  // Empty parts and closing slashes vanish, so "a//b/c/" becomes a/b/c. "docs/" and "docs" give
  // the same path twice: duplicates are kept, so paths and members still match by position.
  const std::vector<std::string> members = {"z.txt", "docs/", "a//b/c/", "docs"};
  member_local_paths("/copies/copy-1", members, paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"kept", "/copies/copy-1/z.txt", "/copies/copy-1/docs",
                                             "/copies/copy-1/a/b/c", "/copies/copy-1/docs"}));
}

TEST(CopyOutTexts, LeftOutLinksAreCountedInTheirOwnWordsAndMembersComeFromOneArchive) {
  EXPECT_EQ(left_out_links_text(0), std::nullopt);
  EXPECT_EQ(left_out_links_text(1), "1 link or special file inside was left out.");
  EXPECT_EQ(left_out_links_text(1234), "1,234 links or special files inside were left out.");
  struct Case {
    std::vector<ArchiveMemberRef> members;
    std::optional<std::string> refusal;
  };
  for (const Case& c : {Case{{}, "Select the items to copy."},
                        Case{{{"file:///a.zip", "x"}, {"file:///a.zip", "d/"}}, std::nullopt},
                        Case{{{"file:///a.zip", "x"}, {"file:///b.zip", "x"}}, "Copy items from one archive at a time."},
                        Case{{{"file:///a.zip", "x"}, {"file:///a.zip/", "y"}}, "Copy items from one archive at a time."}})
    EXPECT_EQ(copy_members_refusal(c.members), c.refusal) << c.members.size();
  const std::vector<ArchiveMemberRef> members = {{"a", "docs/"}, {"a", "x//y"}};
  EXPECT_EQ(member_selection(members), (std::vector<std::vector<std::string>>{{"docs"}, {"x", "y"}}));
}

TEST_F(CopyOut, TheCopiesFolderIsMadePrivateAndNeverFollowedOrTakenForAFile) {
  // The test makes neither parent folder, so the call has to create the whole chain.
  const fs::path made = root_ / "cache/orvalend/zip-copies";
  ASSERT_TRUE(ensure_zip_copies_dir(made.string()));
  EXPECT_EQ(mode_of(made), 0700u);
  // Loosened to 0744, so the second call has bits to take away from a folder that already exists.
  fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(ensure_zip_copies_dir(made.string()));
  EXPECT_EQ(mode_of(made), 0700u) << "a folder that was there is made private too";

  const fs::path elsewhere = root_ / "elsewhere", link = root_ / "link";
  fs::create_directories(elsewhere);
  // The target gets 0770, which differs from the private 0700. Had the link been followed, the
  // mode check below would show it.
  fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::group_all);
  fs::create_directory_symlink(elsewhere, link);
  const auto linked = ensure_zip_copies_dir(link.string());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "the folder for copies from ZIPs is a symlink");
  EXPECT_EQ(mode_of(elsewhere), 0770u) << "the link's target is left alone";
  const auto prepared = prepare_zip_copies_folder(link.string());
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error(), "the folder for copies from ZIPs is a symlink");

  write(root_ / "file", "f");
  const auto file = ensure_zip_copies_dir((root_ / "file").string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "the folder for copies from ZIPs is a file");
}

TEST_F(CopyOut, PreparingRemovesCopiesOlderThanADayAndNamesANewOne) {
  const fs::path copies = root_ / "zip-copies";
  fs::create_directories(copies);
  const std::string hex(32, 'a');
  struct Case {
    std::string name;
    bool folder;
    std::int64_t age;
    bool stays;
  };
  // A day is 86'400 seconds. The old copy is one second past it; the young one is 61 seconds
  // short, which leaves the test a minute to run before it would come of age. The other rows show
  // that age alone is not enough: a plain file, an unrelated folder and a .part name without its
  // 32 digits all stay.
  const std::vector<Case> cases = {
      {"copy-old", true, 86'401, false},
      {"copy-young", true, 86'399 - 60, true},
      {"copy-plain-file", false, 10 * 86'400, true},
      {".tidewell-extract-" + hex + ".part", true, 86'500, false},
      {".tidewell-extract-short.part", true, 86'500, true},
      {"other", true, 10 * 86'400, true},
  };
  for (const Case& c : cases) {
    if (c.folder) {
      // A nested file makes each folder non-empty, so the sweep has to remove whole trees.
      fs::create_directories(copies / c.name / "inner");
      write(copies / c.name / "inner/x", "x");
    } else {
      write(copies / c.name, "x");
    }
    age(copies / c.name, c.age);
  }
  const auto name = prepare_zip_copies_folder(copies.string());
  ASSERT_TRUE(name) << name.error();
  ASSERT_EQ(name->size(), 5u + 32u);
  EXPECT_TRUE(name->starts_with("copy-"));
  EXPECT_EQ(name->find_first_not_of("0123456789abcdef", 5), std::string::npos) << *name;
  EXPECT_FALSE(fs::exists(copies / *name)) << "only the name is chosen";
  for (const Case& c : cases) EXPECT_EQ(fs::exists(copies / c.name), c.stays) << c.name;
  // The first name was never created on disk, so the difference cannot come from avoiding a folder
  // that exists.
  EXPECT_NE(*prepare_zip_copies_folder(copies.string()), *name);
}

// Only the copy's own private folder goes, read-only as the copy leaves it, never through a link.
TEST_F(CopyOut, AnOpenedMembersFolderIsRemovedAndNothingElseIs) {
  const fs::path previews = root_ / "orvalend-archive-previews";
  const fs::path opened = previews / ("orvalend-zip-" + std::string(32, 'b'));
  fs::create_directories(opened);
  write(opened / "a.txt", "a");
  fs::permissions(opened / "a.txt", fs::perms::owner_read);
  // The folder ends at 0500. An ordinary user cannot delete entries from a folder without write
  // permission, so removal has to give that back first.
  fs::permissions(opened, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path other = previews / "other";
  fs::create_directories(other);
  write(other / "b.txt", "b");
  const fs::path target = root_ / "target";
  fs::create_directories(target);
  write(target / "c.txt", "c");
  fs::create_directory_symlink(target, previews / "orvalend-zip-link");
  // Four paths that must change nothing: a file in a folder of another name, a file reached
  // through a link that carries the prefix, the root itself, and a bare name with no folder part.
  for (const fs::path& kept : {other / "b.txt", previews / "orvalend-zip-link" / "c.txt", fs::path("/"),
                               fs::path("c.txt")})
    remove_preview_copy_folder(kept.string());
  EXPECT_TRUE(fs::exists(other / "b.txt"));
  EXPECT_TRUE(fs::exists(target / "c.txt")) << "a link's target is never removed";
  EXPECT_TRUE(fs::is_symlink(previews / "orvalend-zip-link"));
  // The member's file is handed in, and the folder around it goes while the previews folder above
  // stays.
  remove_preview_copy_folder((opened / "a.txt").string());
  EXPECT_FALSE(fs::exists(opened));
  EXPECT_TRUE(fs::exists(previews));
}

// A chosen file and a chosen folder come out of a real ZIP where their addresses point.
TEST_F(CopyOut, ChosenMembersLandWhereTheirCopyAddressesPoint) {
  if (!g_find_program_in_path("zip")) TW_SKIP_UNLESS_IN_ROOT("zip is not installed");
  fs::create_directories(root_ / "src/docs/deep");
  write(root_ / "src/docs/deep/a.txt", "alpha");
  // The accent, the space and the # all need encoding, so this name also tests the trip from path
  // to address and back.
  write(root_ / "src/na\xC3\xAFve #1.txt", "naive");
  write(root_ / "src/other.txt", "other");
  // Zipping from inside src makes member names start at docs/ and not at src/.
  ASSERT_EQ(run({"sh", "-c", "cd src && zip -qr ../a.zip ."}), "");
  const fs::path copies = root_ / "zip-copies";
  ASSERT_TRUE(ensure_zip_copies_dir(copies.string()));
  const auto name = prepare_zip_copies_folder(copies.string());
  ASSERT_TRUE(name);
  const std::vector<ArchiveMemberRef> members = {{uri(root_ / "a.zip"), "na\xC3\xAFve #1.txt"},
                                                 {uri(root_ / "a.zip"), "docs/"}};
  auto result = extract_archive({uri(root_ / "a.zip"), file_uri_of_path(copies.string()), *name},
                                ExtractRequest{}.with_selection(member_selection(members)), nullptr);
  ASSERT_TRUE(result) << result.error().message();
  std::vector<std::string> paths;
  // Members go in as they were chosen, so paths[0] is the file and paths[1] the folder.
  member_local_paths((copies / *name).string(), std::vector<std::string>{members[0].member, members[1].member}, paths);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(slurp(paths[0]), "naive");
  EXPECT_EQ(slurp(fs::path(paths[1]) / "deep/a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(copies / *name / "other.txt")) << "only the chosen members come out";
  gchar* back = g_filename_from_uri(file_uri_of_path(paths[0]).c_str(), nullptr, nullptr);
  EXPECT_STREQ(back, paths[0].c_str());
  g_free(back);
}

}  // namespace
}  // namespace tw
