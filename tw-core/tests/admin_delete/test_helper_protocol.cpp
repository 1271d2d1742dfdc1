/*
 * Pins down the one-line text form in which the companion reports its events. Lines go through
 * parse_helper_line() on their own to fix what is accepted, and format_helper_event() output is
 * parsed back to show that the two agree on escaping. The quoting of shell_join() is checked
 * separately.
 */
#include <gtest/gtest.h>

#include "tw-core/admin_delete/helper_protocol.hpp"

namespace tw {
namespace {

using Kind = HelperEvent::Kind;

TEST(HelperProtocol, ParsesOnlyWellFormedLines) {
  struct Case {
    std::string line;
    std::optional<Kind> kind;
    std::string path;
    std::string text;
  };
  // No kind means that the line must be rejected. An escaped byte is decoded, so a\x2Fb becomes
  // a/b, while raw control characters such as 0x01 or U+0085 (C2 85) are refused. A missing path,
  // an extra field, a broken escape or a different letter case also rejects the whole line.
  const Case cases[] = {
      {"cancelled", Kind::Cancelled, "", ""},
      {"deleted\t/srv/a", Kind::Deleted, "/srv/a", ""},
      {"deleted\ta\\x2Fb", Kind::Deleted, "a/b", ""},
      {"deleted\t/srv/\\xff", Kind::Deleted, "/srv/\xff", ""},
      {"refused\tnot here", Kind::Refused, "", "not here"},
      {"failed\t/srv/a\tPermission denied", Kind::Failed, "/srv/a", "Permission denied"},
      {"skipped\t/srv/a\\tb\tbusy", Kind::Skipped, "/srv/a\tb", "busy"},
      // Text fields must be UTF-8 once decoded; paths need not be.
      {"refused\t\\xff", std::nullopt, "", ""},
      {"deleted\t", std::nullopt, "", ""},
      {"failed\t/srv/a\tm\textra", std::nullopt, "", ""},
      {"deleted\ta\\qb", std::nullopt, "", ""},
      {"deleted\ta\\", std::nullopt, "", ""},
      {"deleted\ta\\x", std::nullopt, "", ""},
      {"deleted\ta\\xzz", std::nullopt, "", ""},
      {"deleted\ta\x01", std::nullopt, "", ""},
      {"deleted\ta\xc2\x85", std::nullopt, "", ""},
      {"Deleted\t/srv/a", std::nullopt, "", ""},
      {"cancelled\t", std::nullopt, "", ""},
      {"", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto event = parse_helper_line(c.line);
    ASSERT_EQ(event.has_value(), c.kind.has_value());
    if (!event) continue;
    EXPECT_EQ(event->kind, *c.kind);
    EXPECT_EQ(event->path, c.path);
    EXPECT_EQ(event->text, c.text);
  }
}

TEST(HelperProtocol, ReadsDoneCountsStrictly) {
  struct Case {
    std::string line;
    std::optional<std::array<std::uint64_t, 3>> counts;
  };
  // A leading plus is accepted and a minus is not. 18446744073709551615 is the largest 64-bit
  // value; one more must be rejected rather than wrap round to 0.
  const Case cases[] = {
      {"done\t3\t0\t0", std::array<std::uint64_t, 3>{3, 0, 0}},
      {"done\t+3\t0\t18446744073709551615", std::array<std::uint64_t, 3>{3, 0, UINT64_MAX}},
      {"done\t0\t-2\t0", std::nullopt},
      {"done\t0\t+\t0", std::nullopt},
      {"done\t0\t\t0", std::nullopt},
      {"done\t0\t0\t18446744073709551616", std::nullopt},
      {"done\t0\t0", std::nullopt},
      {"done\t0\t0\t1x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto event = parse_helper_line(c.line);
    ASSERT_EQ(event.has_value(), c.counts.has_value());
    if (!event) continue;
    EXPECT_EQ(event->counts[0], (*c.counts)[0]);
    EXPECT_EQ(event->counts[1], (*c.counts)[1]);
    EXPECT_EQ(event->counts[2], (*c.counts)[2]);
  }
}

TEST(HelperProtocol, EveryPathSurvivesTheLine) {
  // The last path holds a literal backslash followed by x41. It must not come back as the letter
  // A, so the writer has to escape backslashes too.
  const std::string paths[] = {
      "/plain", "/tab\there", "/line\nend\r", "/back\\slash", "/bad\xff\xfe", "/ctl\x01\x7f",
      "/c1\xc2\x85", "/caf\xc3\xa9", "/x\\x41",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string line = format_helper_event(helper_event(Kind::Failed, path, "w\xc3\xa9\tird"));
    // A line end inside a path would split the event in two for a reader that works line by line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto event = parse_helper_line(line);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::Failed);
    EXPECT_EQ(event->path, path);
    EXPECT_EQ(event->text, "w\xc3\xa9\tird");
  }
}

TEST(HelperProtocol, ShellJoinQuotesEachArgument) {
  EXPECT_EQ(shell_join({}), "");
  // Within single quotes nothing can be escaped, so the quote in it's closes the string, adds \'
  // and opens it again.
  EXPECT_EQ(shell_join({"rm", "a b", "it's"}), "'rm' 'a b' 'it'\\''s'");
}

}  // namespace
}  // namespace tw
