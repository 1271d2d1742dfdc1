/*
 * Checks colour tags, stored as a comma-separated list of names in the user.xdg.tags attribute,
 * and the lookup of names in .hidden files. put() and get() reach the attribute straight through
 * the system calls, so the library's reading is held against bytes it did not write, and its
 * writing against the bytes on disk. Every test that touches files has a TempFolder of its own.
 * That folder must lie on a file system that takes user attributes, or put() records a failure.
 */
#include "tw-core/entry/colour_tags.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "fixture.hpp"

namespace tw {
namespace {

using test::TempFolder;

// A failed ASSERT returns from put() alone: the test is marked as failed, but its next lines still
// run.
void put(const std::filesystem::path& p, std::string_view value) {
  ASSERT_EQ(lsetxattr(p.c_str(), "user.xdg.tags", value.data(), value.size(), 0), 0);
}
std::optional<std::string> get(const std::filesystem::path& p) {
  char buf[256];
  // A value over 256 bytes makes the call fail as well, so none means absent, unreadable or too
  // long for the buffer.
  ssize_t n = lgetxattr(p.c_str(), "user.xdg.tags", buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}
constexpr ColourTags bit(ColourTag t) { return static_cast<ColourTags>(1u << static_cast<unsigned>(t)); }

TEST(ColourTags, ReadsNamesFromTheAttribute) {
  TempFolder dir;
  auto f = dir.write("a");
  auto names = read_tag_names(f.c_str());
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty()) << "no attribute is no tags, not a failure";
  put(f, "Red, blue ,,Work");
  names = read_tag_names(f.c_str());
  ASSERT_TRUE(names);
  // Spaces around a name and empty pieces are dropped, while order and case stay.
  EXPECT_EQ(*names, (std::vector<std::string>{"Red", "blue", "Work"}));
  EXPECT_EQ(colour_tags_of_path(f.c_str()).value(), bit(ColourTag::Red) | bit(ColourTag::Blue));
  // The text has 70,004 bytes and is refused whole: even the Red at its start is not returned.
  EXPECT_TRUE(parse_tag_names("Red," + std::string(70'000, 'a')).empty());
  EXPECT_EQ(colour_tag_from_name(" GREY "), ColourTag::Gray);
  EXPECT_EQ(colour_tag_from_name("Work"), ColourTag::None);
}

TEST(ColourTags, SettingKeepsOtherNamesAndWritesOnlyOnChange) {
  TempFolder dir;
  auto f = dir.write("a");
  put(f, "green,Work");
  EXPECT_EQ(set_colour_tag(f.c_str(), ColourTag::Green, true).value(), bit(ColourTag::Green));
  // The piece "green" counts as Green, so it is taken out and the tag's own spelling goes to the
  // end, behind Work.
  EXPECT_EQ(get(f), "Work,Green");
  put(f, "RED");
  EXPECT_EQ(set_colour_tag(f.c_str(), ColourTag::Red, false).value(), 0);
  EXPECT_FALSE(get(f)) << "the emptied attribute is removed";
  EXPECT_EQ(set_colour_tag(f.c_str(), ColourTag::Blue, false).value(), 0);
  EXPECT_FALSE(get(f));
}

TEST(ColourTags, OtherProgramsPiecesKeepTheirBytes) {
  TempFolder dir;
  auto f = dir.write("a");
  using namespace std::string_literals;
  put(f, "important, red");
  EXPECT_EQ(set_colour_tag(f.c_str(), ColourTag::Blue, true).value(), bit(ColourTag::Red) | bit(ColourTag::Blue));
  // The space after the comma is gone, but "red" keeps its lower case because only Blue was being
  // set.
  EXPECT_EQ(get(f), "important,red,Blue");
  EXPECT_EQ(set_colour_tag(f.c_str(), ColourTag::Red, false).value(), bit(ColourTag::Blue));
  EXPECT_EQ(get(f), "important,Blue");
  // A piece that is not UTF-8 is another program's: it is written back unchanged.
  put(f, "caf\xe9,grey,\xff\xfe"s);
  EXPECT_EQ(set_colour_tag(f.c_str(), ColourTag::Green, true).value(), bit(ColourTag::Gray) | bit(ColourTag::Green));
  EXPECT_EQ(get(f), "caf\xe9,grey,\xff\xfe,Green"s);
  EXPECT_EQ(set_colour_tag(f.c_str(), ColourTag::Gray, false).value(), bit(ColourTag::Green));
  EXPECT_EQ(get(f), "caf\xe9,\xff\xfe,Green"s) << "grey counts as Gray and goes";
}

TEST(ColourTags, QuickTogglesFromTwoThreadsBothLand) {
  TempFolder dir;
  auto f = dir.write("a");
  constexpr int kRounds = 200;
  auto toggle = [&](ColourTag tag) {
    // Even rounds add and odd ones remove, so round 199 leaves the tag off and the extra call
    // after the loop puts it back.
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(set_colour_tag(f.c_str(), tag, i % 2 == 0));
  };
  // Each thread ends with its tag added (an odd count of toggles, the last one adding).
  std::thread red([&] { toggle(ColourTag::Red); (void)set_colour_tag(f.c_str(), ColourTag::Red, true); });
  std::thread blue([&] { toggle(ColourTag::Blue); (void)set_colour_tag(f.c_str(), ColourTag::Blue, true); });
  red.join();
  blue.join();
  // Were reading and writing back not one step, both threads could start from the same old list
  // and the later write would drop the other's tag.
  EXPECT_EQ(colour_tags_of_path(f.c_str()).value(), bit(ColourTag::Red) | bit(ColourTag::Blue));
}

// A link's own tag is written on the link, never on its target; where the system refuses that
// (Linux keeps user attributes off links), its own words say why.
TEST(ColourTags, ALinksTagIsItsOwnAndARefusalIsTheSystemsText) {
  TempFolder dir;
  auto f = dir.write("target");
  auto link = dir.path() / "link";
  symlink(f.c_str(), link.c_str());
  auto probe = dir.path() / "probe";
  symlink(f.c_str(), probe.c_str());
  // A second link finds out what the system allows, so the link under test is still untouched when
  // the library gets it.
  const bool links_take_tags = lsetxattr(probe.c_str(), "user.xdg.tags", "Red", 3, 0) == 0;
  // Taken at once, since later calls may overwrite errno.
  const int refusal = errno;
  auto result = set_colour_tag(link.c_str(), ColourTag::Red, true);
  if (links_take_tags) {
    ASSERT_TRUE(result) << result.error().text.value_or("");
    EXPECT_EQ(read_tag_names(link.c_str()).value(), std::vector<std::string>{"Red"});
  } else {
    ASSERT_FALSE(result);
    // The system's description with its number.
    EXPECT_EQ(result.error().text,
              std::optional<std::string>(std::string(strerrordesc_np(refusal)) + " (os error " + std::to_string(refusal) + ")"));
  }
  EXPECT_FALSE(get(f)) << "the target keeps its own tags";
}

TEST(ColourTags, TextListsTagsInTagOrder) {
  EXPECT_EQ(colour_tags_text(bit(ColourTag::Yellow) | bit(ColourTag::Red)), "Red, Yellow");
  EXPECT_EQ(colour_tags_text(0), "");
  EXPECT_EQ(xattr_error_text(EOPNOTSUPP), std::nullopt);
}

TEST(DotHidden, ListsNamesExactlyAndSafely) {
  TempFolder dir;
  // One line ends in CR LF, one starts with a space and the last has no line end: the CR is no
  // part of the name, the space is.
  auto hidden = dir.write(".hidden", "one\r\n two\nthree");
  EXPECT_TRUE(is_listed_in_dot_hidden(hidden.c_str(), "one"));
  EXPECT_TRUE(is_listed_in_dot_hidden(hidden.c_str(), "three"));
  EXPECT_TRUE(is_listed_in_dot_hidden(hidden.c_str(), " two"));
  EXPECT_FALSE(is_listed_in_dot_hidden(hidden.c_str(), "two"));

  auto sub = dir.mkdir("sub");
  symlink(hidden.c_str(), (sub / ".hidden").c_str());
  EXPECT_TRUE(is_listed_in_dot_hidden((sub / ".hidden").c_str(), "one")) << "a link is read as its file";
  auto fifo_dir = dir.mkdir("fifo");
  // Opening a FIFO for reading normally waits for a writer; none ever comes here, so a plain open
  // would hang the test.
  ASSERT_EQ(mkfifo((fifo_dir / ".hidden").c_str(), 0600), 0);
  EXPECT_FALSE(is_listed_in_dot_hidden((fifo_dir / ".hidden").c_str(), "one")) << "no wait on a FIFO";
  auto fifo_link = dir.mkdir("fifo-link");
  symlink((fifo_dir / ".hidden").c_str(), (fifo_link / ".hidden").c_str());
  EXPECT_FALSE(is_listed_in_dot_hidden((fifo_link / ".hidden").c_str(), "one")) << "nor on a link to one";
  auto big_dir = dir.mkdir("big");
  std::string big(kDotHiddenLimit + 10, 'x');
  std::ofstream(big_dir / ".hidden") << "one\n" << big;
  // The file is 14 bytes over the limit and is passed over whole, although "one" stands on its
  // first line.
  EXPECT_FALSE(is_listed_in_dot_hidden((big_dir / ".hidden").c_str(), "one"));

  auto file = dir.write("doc");
  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  EXPECT_EQ(dot_hidden_file_of(uri), (dir.path() / ".hidden").string());
  g_free(uri);
  EXPECT_FALSE(dot_hidden_file_of("file:///"));
  EXPECT_FALSE(dot_hidden_file_of("sftp://host/x"));
}

}  // namespace
}  // namespace tw
