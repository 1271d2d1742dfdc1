/*
 * Checks how colon-separated account lines become names with numeric ids, and how a process's
 * group ids become the list of groups offered. Parsing is tried on single lines first, then on a
 * whole text with comments and broken lines. The ordering of groups runs on made-up ids and
 * entries, so its outcome does not depend on the machine. A few checks do read the running system
 * and expect root with id 0 and the effective group in front.
 */
#include "tw-core/ops/accounts.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace tw {
namespace {

TEST(ParseAccountLine, TakesTheNameAndTheThirdField) {
  struct Case {
    std::string_view line;
    std::optional<AccountName> expected;
  };
  // The id has to fit 32 bits without a sign: 4294967295 is taken and 4294967296 is refused. One
  // leading plus is allowed, but a space, a minus, a second plus or a trailing carriage return
  // spoils the line. Fields after the third are not looked at and may be absent.
  const std::vector<Case> cases = {
      {"root:x:0:0:root:/root:/bin/bash", AccountName{"root", 0}},
      {"wheel:x:10:alice,bob", AccountName{"wheel", 10}},
      {"nobody:x:65534", AccountName{"nobody", 65534}},
      {"name::5:", AccountName{"name", 5}},
      {"name:x:+7:", AccountName{"name", 7}},
      {"big:x:4294967295:", AccountName{"big", 4294967295u}},
      {":x:5:", std::nullopt},
      {"name", std::nullopt},
      {"name:x", std::nullopt},
      {"name:x::", std::nullopt},
      {"name:x:+:", std::nullopt},
      {"name:x:-1:", std::nullopt},
      {"name:x: 5:", std::nullopt},
      {"name:x:++5:", std::nullopt},
      {"name:x:4294967296:", std::nullopt},
      {"name:x:99999999999999999999999:", std::nullopt},
      {"name:x:5\r", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_account_line(c.line), c.expected) << c.line;
}

TEST(AccountFiles, SkipCommentsAndBadLinesAndKeepTheOrder) {
  // Without its '#' the ghost line would be a valid account with id 7, so its absence shows that
  // comments are skipped rather than failing to parse.
  const auto accounts = parse_account_text(
      "# users\nroot:x:0:0::/root:/bin/sh\nbroken\n#ghost:x:7:\n\nann:x:1000:1000::/home/ann:\n");
  EXPECT_EQ(accounts, (std::vector<AccountName>{{"root", 0}, {"ann", 1000}}));
  // A file that cannot be opened gives an empty list, not an error.
  EXPECT_TRUE(read_account_file("/nonexistent/passwd").empty());

  const auto users = system_users();
  EXPECT_NE(std::find(users.begin(), users.end(), AccountName{"root", 0}), users.end());
  const auto groups = read_own_groups();
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front().id, ::getegid()) << "the effective group comes first";
}

// The groups offered: the effective one first, then the others as the system reports them, each
// once, by its first entry or by its number when the group file has none.
TEST(AccountFiles, OwnGroupsComeInTheProcesssOrder) {
  // "sudo" and "again" share the id 27, which lets the cases show that the earlier entry gives the
  // name.
  const std::vector<AccountName> file{{"sudo", 27}, {"users", 100}, {"ann", 1000}, {"again", 27}};
  struct Case {
    const char* what;
    std::vector<std::uint32_t> ids;
    std::vector<AccountName> expected;
  };
  // The first id stands for the effective group. In the third case 1000 returns at the end and is
  // dropped there, so the group keeps its place in front.
  const Case cases[] = {
      {"effective first, not in file order", {1000, 27}, {{"ann", 1000}, {"sudo", 27}}},
      {"supplementary in the order given", {1000, 100, 27}, {{"ann", 1000}, {"users", 100}, {"sudo", 27}}},
      {"the effective group among the others is offered once", {1000, 27, 1000}, {{"ann", 1000}, {"sudo", 27}}},
      {"a group without an entry is its number", {4242, 27}, {{"4242", 4242}, {"sudo", 27}}},
      {"a group listed twice takes its first entry", {27}, {{"sudo", 27}}},
      {"nothing known", {5, 6}, {{"5", 5}, {"6", 6}}},
  };
  for (const Case& c : cases) EXPECT_EQ(own_groups_from(c.ids, file), c.expected) << c.what;
}

}  // namespace
}  // namespace tw
