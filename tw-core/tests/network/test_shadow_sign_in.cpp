// Which saved desktop password the shadow-copy client may borrow for a share, and the list of
// snapshot names it keeps from a server's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/network/shadow_sign_in.hpp"

namespace tw {
namespace {

SecretAttributes desktop_item(std::initializer_list<std::pair<const std::string, std::string>> extra) {
  SecretAttributes item{{"protocol", "smb"}, {"server", "nas"}, {"user", "ann"}};
  for (const auto& [key, value] : extra) item.insert_or_assign(key, value);
  return item;
}

TEST(BorrowedPasswords, WhichItemsMatchAShare) {
  const ShareTarget share{{"nas", 445}, "Photos"};
  const ShareTarget other_port{{"nas", 4450}, "Photos"};
  const struct {
    const char* name;
    SecretAttributes item;
    bool on_445;
    bool on_4450;
  } cases[] = {
      {"no port", desktop_item({}), true, false},
      {"port 445", desktop_item({{"port", "445"}}), true, false},
      {"port 4450", desktop_item({{"port", "4450"}}), false, true},
      {"server in capitals", desktop_item({{"server", "NAS"}}), true, false},
      {"another server", desktop_item({{"server", "files"}}), false, false},
      {"the share", desktop_item({{"object", "photos"}}), true, false},
      {"another share", desktop_item({{"object", "music"}}), false, false},
      {"an empty share", desktop_item({{"object", ""}}), true, false},
      {"no user", desktop_item({{"user", ""}}), false, false},
      {"the program's own", desktop_item({{"xdg:schema", "io.orvalend.SmbCredentials"}}), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_password_matches(c.item, share), c.on_445) << c.name;
    EXPECT_EQ(desktop_password_matches(c.item, other_port), c.on_4450) << c.name;
    EXPECT_EQ(accept_desktop_password_for(share)(c.item), c.on_445) << c.name;
  }
  EXPECT_TRUE(accept_every_item()(desktop_item({{"server", "files"}})));
}

TEST(BorrowedPasswords, TheSharesOwnItemIsPreferred) {
  const ShareTarget share{{"nas", 445}, "photos"};
  const std::vector<std::pair<SecretAttributes, std::string>> found{
      {desktop_item({{"object", "music"}}), "m"},
      {desktop_item({{"user", "bob"}}), "every share"},
      {desktop_item({{"object", "Photos"}, {"domain", "CORP"}}), "own"},
      {desktop_item({{"object", "photos"}, {"user", "late"}}), "later"},
  };
  EXPECT_EQ(choose_desktop_password(found, share), (BorrowedPassword{"CORP\\ann", "own"}));
  EXPECT_EQ(choose_desktop_password({found[0], found[1]}, share), (BorrowedPassword{"bob", "every share"}));
  EXPECT_EQ(choose_desktop_password({found[0]}, share), std::nullopt);
}

TEST(ShadowCopyNames, OnlyTokensNewestFirstEachOnce) {
  const auto list = snapshot_list({"@GMT-2024.01.02-03.04.05", "@GMT-2025.11.30-23.59.59", "@GMT-2024.01.02-03.04.05",
                                   "@GMT-2024.1.02-03.04.05", "@GMT-2024.01.02_03.04.05", "snapshot",
                                   "@GMT-2024.01.02-03.04.05 ", "@GMT-2099.99.99-99.99.99"},
                                  true);
  EXPECT_EQ(list.names, (std::vector<std::string>{"@GMT-2099.99.99-99.99.99", "@GMT-2025.11.30-23.59.59",
                                                  "@GMT-2024.01.02-03.04.05"}));
  EXPECT_TRUE(list.incomplete);
  EXPECT_EQ(snapshot_list({}, false), ShadowCopyList{});
}

}  // namespace
}  // namespace tw
