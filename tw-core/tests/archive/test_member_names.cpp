/*
 * Checks how an archive's file name is split into a base and a suffix, with tables of names and
 * expected results. The suffix is looked up without regard to case, and the folder to extract into
 * is named after what is left once it is gone. That remainder is also trimmed and checked as a
 * file name, so the result is either a usable name or a message to show.
 */
#include <gtest/gtest.h>

#include <string>

#include "tw-core/archive/member_names.hpp"

namespace {

TEST(ExtractFolderName, TakesOffOneSuffixAndTrailingDotsAndSpaces) {
  struct Case {
    std::string name;
    std::string folder;
  };
  const Case cases[] = {
      {"Photos.tar.gz", "Photos"},
      {"photos.tar.gz", "photos"},
      {"Report.ZIP", "Report"},
      {"holiday .zip", "holiday"},
      {"a.b.zip", "a.b"},
      {"backup.TAR.BZ2", "backup"},
      {"logs.tar.zst", "logs"},
      {"logs.tzst", "logs"},
      {"src.tbz2", "src"},
      {"src.tbz", "src"},
      {"src.txz", "src"},
      {"src.tgz", "src"},
      {"disc.ISO", "disc"},
      {"music.rar", "music"},
      {"set.7z", "set"},
      {"old.tar", "old"},
      // Only one suffix goes, the first of the table that fits.
      {"double.zip.zip", "double.zip"},
      {"photos.tar.zip", "photos.tar"},
      // No archive suffix: the name stays, less trailing dots and spaces.
      {"notes.txt", "notes.txt"},
      {"plain", "plain"},
      {"name. .", "name"},
      {"x.gz", "x.gz"},
      {"caf\xc3\xa9.zip", "caf\xc3\xa9"},
      // Nothing left.
      {".zip", "Extracted files"},
      {"....zip", "Extracted files"},
      {".tar.gz", "Extracted files"},
      {" .7z", "Extracted files"},
      {"", "Extracted files"},
  };
  for (const Case& c : cases) {
    // For "holiday .zip" the suffix goes first and leaves "holiday ", then the space goes; for
    // "....zip" only dots are left, so the fallback name is used.
    auto folder = tw::default_extract_folder_name(c.name);
    ASSERT_TRUE(folder.has_value()) << c.name << ": " << folder.error();
    EXPECT_EQ(*folder, c.folder) << c.name;
  }
}

TEST(ExtractFolderName, RefusesWhatIsNoValidName) {
  struct Case {
    std::string name;
    std::string message;
  };
  // The length that counts is the one after the suffix is gone: 256 letters plus ".tar.gz" still
  // leave 256 bytes, one too many.
  const Case cases[] = {
      {std::string(300, 'n') + ".zip", "This name is longer than 255 bytes."},
      {std::string(256, 'n') + ".tar.gz", "This name is longer than 255 bytes."},
      {"line\nbreak.zip", "A name cannot contain slashes or control characters."},
      {"back\\slash.7z", "A name cannot contain slashes or control characters."},
      {"a/b.zip", "A name cannot contain slashes or control characters."},
  };
  for (const Case& c : cases) {
    auto folder = tw::default_extract_folder_name(c.name);
    ASSERT_FALSE(folder.has_value()) << c.name << " gave " << *folder;
    EXPECT_EQ(folder.error(), c.message) << c.name;
  }
  // 255 bytes is still a name.
  EXPECT_EQ(tw::default_extract_folder_name(std::string(255, 'n') + ".zip").value_or(""), std::string(255, 'n'));
}

TEST(ArchiveSuffix, IsTheFirstOfTheTableThatFits) {
  struct Case {
    std::string name;
    std::string suffix;
  };
  // The suffix comes back in the name's own case, and "zip" without a dot has none.
  const Case cases[] = {
      {"backup.TAR.GZ", ".TAR.GZ"}, {"a.tar", ".tar"}, {"photos.tar.zip", ".zip"},
      {"notes.txt", ""},            {"zip", ""},       {"caf\xc3\xa9.7z", ".7z"},
  };
  for (const Case& c : cases) EXPECT_EQ(tw::archive_suffix_of(c.name), c.suffix) << c.name;
  EXPECT_FALSE(tw::archive_suffix_is("backup.TAR.GZ", ".7z"));
  // The whole suffix found is compared, not the end of the name, so ".gz" does not match a name
  // whose suffix is ".tar.gz".
  EXPECT_FALSE(tw::archive_suffix_is("backup.tar.gz", ".gz"));
  EXPECT_TRUE(tw::archive_suffix_is("backup.TAR.GZ", ".tar.gz"));
  EXPECT_TRUE(tw::archive_suffix_is("notes.rar", ".rar"));
}

}  // namespace
