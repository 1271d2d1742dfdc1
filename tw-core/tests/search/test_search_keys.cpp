/*
 * Checks the text and address helpers behind search mostly through tables of inputs and expected
 * results. Text keys are compared with fixed strings and, for ASCII, with what GLib computes for
 * the same input. Location keys, parent and containment checks, truncation and scan identifiers
 * are each exercised on their own, and no state passes between the tests.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tw-core/search/search_keys.hpp"

namespace tw {
namespace {

TEST(SearchTextOf, FoldsCompatibilityFormsCaseAndCherokee) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {
      {"\uFB01le", "file"},       {"FILE", "file"},          {"Stra\u00DFe", "strasse"},
      {"\u2460", "1"},            {"e\u0301", "\u00e9"},     {"\uFF21\uFF22", "ab"},
      {"\uAB70\uABBF", "\u13A0\u13EF"},  // Cherokee small letters become capitals
      {"\u13F8\u13FD", "\u13F0\u13F5"},  {"\u13A0", "\u13A0"}, {"", ""},
      {"bad\xff" "byte", "bad\uFFFDbyte"},
  };
  for (const auto& c : cases) EXPECT_EQ(search_text_of(c.text), c.key) << c.text;
}

// Every ASCII character, alone and among others, keys as GLib's normalising and case folding
// would key it.
TEST(SearchTextOf, AsciiKeysAsNormalisedAndFoldedText) {
  const auto glib_key = [](const std::string& text) {
    // g_utf8_normalize returns null for invalid UTF-8, which g_utf8_casefold could not take; the
    // callers pass nothing but ASCII. Both results are new allocations, so each is freed.
    gchar* nfkc = g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_NFKC);
    gchar* folded = g_utf8_casefold(nfkc, -1);
    std::string out(folded);
    g_free(folded);
    g_free(nfkc);
    return out;
  };
  std::string all;
  // Starts at 1 because NUL is keyed differently from what GLib would give; the last check of this
  // test covers it.
  for (int c = 1; c < 0x80; ++c) {
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(search_text_of(one), glib_key(one)) << c;
    all += one;
  }
  EXPECT_EQ(search_text_of(all), glib_key(all));
  EXPECT_EQ(search_text_of("Report-2024 FINAL.TXT"), "report-2024 final.txt");
  // A NUL is not valid in a key: such a text keeps the full road, which replaces it.
  EXPECT_EQ(search_text_of(std::string_view("AB\0CD", 5)), "ab\uFFFDcd");
}

// An SMB address becomes a backslash path without user or port, while the other addresses keep
// just their decoded path. A decoded byte that is not UTF-8, such as %FF, becomes U+FFFD.
TEST(LocationKey, DecodedPathsAndSmbKeys) {
  const struct {
    const char* uri;
    const char* key;
  } cases[] = {
      {"smb://server/share/a%20b", "\\\\server\\share\\a b"},
      {"smb://user@server:445/share/d", "\\\\server\\share\\d"},
      {"smb://me@nas/share", "\\\\nas\\share"},
      {"smb://[fe80::1]/share", "\\\\fe80::1\\share"},
      {"file:///tmp/x%20y", "/tmp/x y"},
      {"file:///tmp/%FF", "/tmp/\uFFFD"},
      {"sftp://host/home/u/r%C3%A9sum%C3%A9", "/home/u/r\u00e9sum\u00e9"},
      {"not an address %41", "not an address A"},
      {"/plain/path", "/plain/path"},
  };
  for (const auto& c : cases) EXPECT_EQ(location_key(c.uri), c.key) << c.uri;
}

TEST(AddressHelpers, ParentsAndContainment) {
  EXPECT_EQ(parent_uri_of("file:///home"), "file:///");
  EXPECT_EQ(parent_uri_of("file:///home/u/a.txt"), "file:///home/u");
  EXPECT_EQ(parent_uri_of("smb://server/share/dir"), "smb://server/share");
  EXPECT_EQ(parent_uri_of("nothing"), "nothing");

  // A match must end at a path separator, so a/bc is not within a/b. Trailing slashes on the root
  // are ignored when the location lies deeper, but a/b is not within a/b/.
  const struct {
    const char* location;
    const char* root;
    bool within;
  } cases[] = {
      {"file:///a/bc", "file:///a/b", false},  {"file:///a/b/c", "file:///a/b/", true},
      {"file:///a/b", "file:///a/b", true},    {"file:///a/b/c", "file:///a/b", true},
      {"file:///a/b", "file:///a/b/", false},  {"file:///x", "file:///", true},
      {"file:///a/b/c", "file:///a/b//", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(uri_is_within(c.location, c.root), c.within) << c.location << " in " << c.root;

  EXPECT_TRUE(same_location_uri("file:///a/b/", "file:///a/b"));
  EXPECT_TRUE(same_location_uri("file:///a/b//", "file:///a/b/"));
  EXPECT_FALSE(same_location_uri("file:///a/b", "file:///a/bc"));
}

TEST(AddressHelpers, TruncateCountsCharacters) {
  EXPECT_EQ(truncate_chars("r\u00e9sum\u00e9", 2), "r\u00e9");
  EXPECT_EQ(truncate_chars("abc", 10), "abc");
  EXPECT_EQ(truncate_chars("abc", 0), "");
  // Bytes that are not UTF-8 count as one character each, so a limit of 2 keeps both and drops the
  // a.
  EXPECT_EQ(truncate_chars("\xff\xfe" "a", 2), "\xff\xfe");
}

TEST(ScanGenerations, ThirtyTwoLowerHexDigitsAndNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const ScanGeneration g = new_scan_generation();
    // Stops the test on a wrong length, since index 12 is read below.
    ASSERT_EQ(g.size(), 32u);
    for (const char c : g) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << g;
    // The thirteenth hex digit of a UUID written without hyphens holds its version.
    EXPECT_EQ(g[12], '4') << "a version-4 identifier";
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 50u);
  // 1.6e9 seconds falls in September 2020, so a clock counting from boot would fail here.
  EXPECT_GT(unix_now_seconds(), 1.6e9);
}

}  // namespace
}  // namespace tw
