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
  const auto accounts = parse_account_text(
      "# users\nroot:x:0:0::/root:/bin/sh\nbroken\n#ghost:x:7:\n\nann:x:1000:1000::/home/ann:\n");
  EXPECT_EQ(accounts, (std::vector<AccountName>{{"root", 0}, {"ann", 1000}}));
  EXPECT_TRUE(read_account_file("/nonexistent/passwd").empty());

  const auto users = system_users();
  EXPECT_NE(std::find(users.begin(), users.end(), AccountName{"root", 0}), users.end());
  const auto groups = process_groups();
  EXPECT_TRUE(std::any_of(groups.begin(), groups.end(),
                          [](const AccountName& g) { return g.id == ::getegid(); }));
}

}  // namespace
}  // namespace tw
