// Breadcrumbs of locations: anchors, full paths, servers, archives and the fallbacks.
#include <gtest/gtest.h>

#include "tw-core/location/crumbs.hpp"

namespace tw {
namespace {

Environment env() {
  Environment e;
  e.home = "/home/u";
  return e;
}

std::vector<std::string> labels(const std::vector<Crumb>& crumbs) {
  std::vector<std::string> out;
  for (const auto& c : crumbs) out.push_back(c.label);
  return out;
}

std::vector<std::string> addresses(const std::vector<Crumb>& crumbs) {
  std::vector<std::string> out;
  for (const auto& c : crumbs) out.push_back(c.address);
  return out;
}

const std::vector<CrumbAnchor> kKnown{{"file:///home/u/Documents", "Documents"},
                                      {"file:///home/u/Pictures", "Pictures"}};
const std::vector<CrumbAnchor> kMounts{{"file:///media/u/STICK", "Stick"}};

TEST(Crumbs, AnchorsShortenThePath) {
  struct Case {
    const char* address;
    bool full;
    std::vector<std::string> labels;
  } cases[] = {
      {"file:///home/u/Documents/Work", false, {"Documents", "Work"}},
      {"file:///home/u/Documents/Work", true, {"/", "home", "u", "Documents", "Work"}},
      {"file:///home/u/Music", false, {"Home", "Music"}},
      {"file:///media/u/STICK/photos", false, {"This PC", "Stick", "photos"}},
      {"file:///srv/data", false, {"/", "srv", "data"}},
      {"tw:pc", false, {"This PC"}},
      {"admin:///etc", false, {"Administrator", "etc"}},
  };
  for (const Case& c : cases) {
    auto crumbs = address_crumbs(env(), c.address, c.full, kKnown, kMounts);
    EXPECT_EQ(labels(crumbs), c.labels) << c.address;
  }
}

TEST(Crumbs, SeparatorsAndTitles) {
  auto crumbs = address_crumbs(env(), "file:///home/u/Documents/Work", false, kKnown, kMounts);
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_FALSE(crumbs[0].separator);
  EXPECT_EQ(crumbs[1].separator, "/");
  EXPECT_EQ(crumbs[1].address, "file:///home/u/Documents/Work");
  EXPECT_FALSE(crumbs[1].title.empty());

  auto full = address_crumbs(env(), "file:///srv/data", true, {}, {});
  ASSERT_EQ(full.size(), 3u);
  EXPECT_FALSE(full[1].separator);  // the first segment under a local root
  EXPECT_EQ(full[2].separator, "/");

  auto smb = address_crumbs(env(), "smb://server/share/dir", false, {}, {});
  EXPECT_EQ(labels(smb), (std::vector<std::string>{"Network", "server", "share", "dir"}));
  EXPECT_EQ(addresses(smb), (std::vector<std::string>{"network:///", "smb://server/", "smb://server/share",
                                                      "smb://server/share/dir"}));
  for (std::size_t i = 1; i < smb.size(); ++i) EXPECT_EQ(smb[i].separator, "\\");
}

TEST(Crumbs, ServerCrumbsKeepUserAndPortButNeverThePassword) {
  for (const char* address : {"sftp://ann@host:2222/srv", "sftp://ann:secret@host:2222/srv"}) {
    auto crumbs = address_crumbs(env(), address, false, {}, {});
    ASSERT_EQ(crumbs.size(), 2u) << address;
    EXPECT_EQ(crumbs[0].address, "sftp://ann@host:2222/");
    EXPECT_EQ(crumbs[1].address, "sftp://ann@host:2222/srv");
    for (const auto& c : crumbs) {
      EXPECT_EQ(c.address.find("secret"), std::string::npos);
      EXPECT_EQ(c.label.find("secret"), std::string::npos);
    }
  }
}

TEST(Crumbs, FallbacksAndHomeAsKnownFolder) {
  // A malformed escape gives one crumb of the whole text.
  auto bad = address_crumbs(env(), "file:///tmp/a%zzb", false, {}, {});
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].label, "file:///tmp/a%zzb");
  EXPECT_EQ(bad[0].address, "file:///tmp/a%zzb");
  // A known folder set to home itself is no anchor: "Home" applies.
  std::vector<CrumbAnchor> home_known{{"file:///home/u", "Desktop"}};
  EXPECT_EQ(labels(address_crumbs(env(), "file:///home/u/x", false, home_known, {})),
            (std::vector<std::string>{"Home", "x"}));
  // Percent escapes are decoded in labels.
  EXPECT_EQ(labels(address_crumbs(env(), "file:///srv/a%20b", false, {}, {})).back(), "a b");
}

TEST(Crumbs, IconsAndSortKeys) {
  EXPECT_EQ(location_icon_code("tw:pc", "tw:pc", "file:///home/u"), LocationIcon::TVMonitor);
  EXPECT_EQ(location_icon_code("tw:gallery", "tw:gallery", "file:///home/u"), LocationIcon::Picture);
  EXPECT_EQ(location_icon_code("sftp://h/x", "sftp://h/", "file:///home/u"), LocationIcon::Network);
  EXPECT_EQ(location_icon_code("file:///home/u/x", "file:///home/u/", "file:///home/u"), LocationIcon::Home);
  EXPECT_EQ(crumb_sort_key("Éclair"), crumb_sort_key("eclair"));
  EXPECT_LT(crumb_sort_key("apple"), crumb_sort_key("Banana"));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(Crumbs, TitlesOfServerAddressesHoldNoPassword) {
  for (const char* address : {"sftp://ann:secret@host:2222/srv", "smb://ann:secret@server/share", "davs://:secret@h/x"}) {
    const std::string title = location_title(env(), address);
    EXPECT_EQ(title.find("secret"), std::string::npos) << title;
  }
  EXPECT_EQ(location_title(env(), "sftp://ann:secret@host:2222/srv"), "sftp://ann@host:2222/srv");
}

}  // namespace
}  // namespace tw
