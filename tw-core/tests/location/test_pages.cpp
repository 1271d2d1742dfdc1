// Page kinds, virtual places and typed place names.
#include <gtest/gtest.h>

#include "tw-core/location/page_kind.hpp"
#include "tw-core/places/place_address.hpp"

namespace tw {
namespace {

TEST(PageKinds, Classify) {
  const std::pair<const char*, PageKind> cases[] = {
      {"TW:HOME", PageKind::Home},
      {"home:", PageKind::Home},
      {"Tw:Pc", PageKind::ThisPc},
      {"pc:", PageKind::ThisPc},
      {"tw:gallery", PageKind::Gallery},
      {"SETTINGS:", PageKind::Settings},
      {"tw:recent-locations", PageKind::RecentLocations},
      {"tw:home/", PageKind::Folder},
      {"tw:home ", PageKind::Folder},
      {"trash:///", PageKind::RecycleBin},
      {"TRASH:///", PageKind::RecycleBin},
      {"trash:", PageKind::RecycleBin},
      {"trash:///a/../", PageKind::RecycleBin},
      {"trash:///file.txt", PageKind::Folder},
      {"trash://server/", PageKind::Folder},
      {"network:///", PageKind::Network},
      {"network:///?x", PageKind::Folder},
      {"recent:///", PageKind::Recent},
      {"file:///tmp", PageKind::Folder},
      {"", PageKind::Folder},
  };
  // Streaming the text names the row that failed, and EXPECT rather than ASSERT lets the remaining
  // rows still run.
  for (auto [text, kind] : cases) EXPECT_EQ(classify_location_text(text), kind) << text;
}

TEST(PageKinds, TitlesAndAddressesByValue) {
  EXPECT_EQ(page_kind_title(PageKind::RecycleBin), "Recycle Bin");
  EXPECT_EQ(page_kind_address(PageKind::RecentLocations), "tw:recent-locations");
  // Folder is the fallback kind and has no page of its own, so its title is empty.
  EXPECT_EQ(page_kind_title(PageKind::Folder), "");
  EXPECT_EQ(page_kind_address(PageKind::Network), "network:///");
}

TEST(VirtualPlaces, ParseSegments) {
  // The result has two layers. An empty outer optional means the text is not a virtual place at
  // all; the inner one holds either the parts or an error sentence. Both must be checked before
  // the double dereference.
  auto p = parse_typed_location("recent:///a%2Fb");
  ASSERT_TRUE(p && *p);
  // The path is split at slashes before it is decoded, so %2F becomes a slash inside one segment.
  // Decoding first would give two segments, "a" and "b".
  EXPECT_EQ(**p, (LocationParts{PageKind::Recent, {"a/b"}}));

  // Dot segments are recognised after decoding: "." is dropped, %2E%2E turns into ".." and takes
  // "y" with it, which leaves x and z.
  auto dots = parse_typed_location("Trash:///x/./y/%2E%2E/z");
  ASSERT_TRUE(dots && *dots);
  EXPECT_EQ(**dots, (LocationParts{PageKind::RecycleBin, {"x", "z"}}));

  // Without any slash after the scheme the path is still read from the root of the place.
  auto relative = parse_typed_location("trash:a/b");
  ASSERT_TRUE(relative && *relative);
  EXPECT_EQ((*relative)->segments, (std::vector<std::string>{"a", "b"}));

  auto server = parse_typed_location("trash://server/");
  ASSERT_TRUE(server);
  // error_or("") gives an empty string when parsing succeeds, so a wrongly accepted address fails
  // the comparison too.
  EXPECT_EQ(server->error_or(""), "Use trash:/// without a server name.");
  EXPECT_EQ(parse_typed_location("network:///?x")->error_or(""),
            "In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path.");
  // The byte FF can't occur in UTF-8, so the decoded name is refused instead of being passed on
  // damaged.
  EXPECT_EQ(parse_typed_location("recent:///%FF")->error_or(""),
            "Percent-encoded text in the address must be valid UTF-8.");
  // Other schemes and plain text leave the outer optional empty. That is no error, so a caller can
  // go on to try another reading.
  EXPECT_FALSE(parse_typed_location("file:///x"));
  EXPECT_FALSE(parse_typed_location("no scheme"));
}

TEST(VirtualPlaces, WriteBack) {
  EXPECT_EQ((LocationParts{PageKind::Network, {}}).to_uri(), "network:///");
  // A slash within a segment has to be written as %2F, or reading the address back would split the
  // name in two. The tilde needs no escape.
  EXPECT_EQ((LocationParts{PageKind::Recent, {"a/b", "c d~"}}).to_uri(), "recent:///a%2Fb/c%20d~");
  // Parsing what was written gives the same parts.
  LocationParts parts{PageKind::RecycleBin, {"x?#%", "caf\xc3\xa9"}};
  // Each of these characters would spoil the round trip if written raw: "?" and "#" are refused by
  // the parser and "%" would start an escape.
  EXPECT_EQ(**parse_typed_location(parts.to_uri()), parts);
}

// Titles match whole, ignoring case and surrounding blanks, so "recycle" alone names nothing.
// Folder stands for "no special place", which is also the answer for bytes that are not valid
// UTF-8.
TEST(PlaceNames, TypedTitles) {
  const std::pair<const char*, PageKind> cases[] = {
      {"recycle bin", PageKind::RecycleBin},
      {"  RECYCLE BIN \t", PageKind::RecycleBin},
      {"trash", PageKind::RecycleBin},
      {"Trash", PageKind::RecycleBin},
      {"this pc", PageKind::ThisPc},
      {"Recent Locations", PageKind::RecentLocations},
      {"HOME", PageKind::Home},
      {"recycle", PageKind::Folder},
      {"/tmp", PageKind::Folder},
      {"\xff\xfeTrash", PageKind::Folder},
      // A stray byte after the trailing space is part of the text, not trimmed with it.
      {"Trash \x80", PageKind::Folder},
  };
  for (auto [text, kind] : cases) EXPECT_EQ(special_place_of_text(text), kind) << text;
  // Blank text (all of it trimmed away, or none at all) names no place and raises no critical.
  for (std::string_view blank : {std::string_view(), std::string_view(""), std::string_view(" \t ")})
    EXPECT_EQ(special_place_of_text(blank), PageKind::Folder) << '"' << blank << '"';
}

TEST(VirtualPlaces, CanonicalAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"recent:///", "recent:///"}, {"network:///", "network:///"},
      {"tw:pc/", "tw:pc"},          {"tw:recent-locations/", "tw:recent-locations"},
      {"recent://", nullptr},       {"network://", nullptr},
      {"network:", nullptr},        {"Network:///", nullptr},
      {"tw:home", nullptr},
  };
  for (auto [text, expected] : cases) {
    auto got = canonical_virtual_address(text);
    // A null expectation means that no address may come back. It needs its own branch because a
    // null pointer can't be compared as text.
    if (expected)
      EXPECT_EQ(got.value_or(""), expected) << text;
    else
      EXPECT_FALSE(got) << text;
  }
  // Only the scheme counts here, in any case and even with nothing after it. "/network:x" starts
  // with a slash and so has no scheme.
  EXPECT_TRUE(is_gio_virtual_location("Trash:///x"));
  EXPECT_TRUE(is_gio_virtual_location("recent:"));
  EXPECT_FALSE(is_gio_virtual_location("tw:home"));
  EXPECT_FALSE(is_gio_virtual_location("/network:x"));
  for (const char* special : {"trash:///", "recent:///", "network:///", "tw:pc", "tw:home"})
    EXPECT_TRUE(is_special_or_virtual_location(special)) << special;
  // Remote is not the same as virtual: an sftp folder counts as an ordinary folder.
  for (const char* folder : {"file:///home/ann", "sftp://host/srv"})
    EXPECT_FALSE(is_special_or_virtual_location(folder)) << folder;
}

TEST(PlaceAddress, PagesNamesArchivesAndFolders) {
  EXPECT_EQ(parse_place_address("  tw:pc ", "/home/ann").value_or(""), "tw:pc");
  // White space beyond ASCII around a page's name or a virtual place, as a paste can bring.
  EXPECT_EQ(parse_place_address("\u00a0tw:pc\u3000", "/home/ann").value_or(""), "tw:pc");
  EXPECT_EQ(parse_place_address("\u2003trash:///\u00a0", "/home/ann").value_or(""), "trash:///");
  // With no third argument, relative text is read against the home folder given as the second.
  EXPECT_EQ(parse_place_address("Music", "/home/ann").value_or(""), "file:///home/ann/Music");
  // A page's title alone is a folder of that name, read against the base.
  const struct {
    const char* text;
    const char* address;
  } titles[] = {{"Home", "file:///srv/data/Home"},
                {"Network", "file:///srv/data/Network"},
                {"This PC", "file:///srv/data/This%20PC"},
                {"\u00a0Recycle Bin", "file:///srv/data/Recycle%20Bin"},
                {"gallery", "file:///srv/data/gallery"}};
  // The base wins over the home folder when both are given. Titles that special_place_of_text
  // would accept, such as "Home", are deliberately plain folder names here; outer white space goes
  // before the join and inner spaces become %20.
  for (const auto& t : titles)
    EXPECT_EQ(parse_place_address(t.text, "/home/ann", "file:///srv/data").value_or(""), t.address) << t.text;
  // Only the member part has its double slash collapsed; the encoded archive address before it
  // stays as it was.
  EXPECT_EQ(parse_place_address("tw-zip:file%3A%2F%2F%2Fa.zip/d//x/", "/home/ann").value_or(""),
            "tw-zip:file%3A%2F%2F%2Fa.zip/d/x/");
  // Text with the archive prefix but no valid location is an error, not a relative folder called
  // "tw-zip:x".
  EXPECT_EQ(parse_place_address("tw-zip:x", "/home/ann").error_or(""),
            "This is not a location inside a ZIP.");
  EXPECT_EQ(parse_place_address("C:\\x", "/home/ann").error_or(""),
            "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share.");
}

TEST(PlaceAddress, VirtualFoldersAreRebuiltAndRelativeTextReadsAgainstTheBase) {
  const struct {
    const char* text;
    std::optional<std::string_view> base;
    std::string address;
  } cases[] = {
      {"  trash:///  ", std::nullopt, "trash:///"},
      {"trash:///old%20stuff/a", std::nullopt, "trash:///old%20stuff/a"},
      {"network:///smb-root", std::nullopt, "network:///smb-root"},
      {"sub", "file:///srv/data", "file:///srv/data/sub"},
      {"/srv/x", "file:///elsewhere", "file:///srv/x"},
  };
  // "refused" equals none of the expected addresses, so a row that is rejected can't pass by
  // accident. An absolute path such as "/srv/x" ignores its base.
  for (const auto& c : cases) EXPECT_EQ(parse_place_address(c.text, "/home/ann", c.base).value_or("refused"), c.address) << c.text;
  EXPECT_FALSE(parse_place_address("trash:///a?b", "/home/ann").has_value());
}

}  // namespace
}  // namespace tw
