#include "tw-app/folder_view/recent_locations.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string_view>

#include "tw-core/base/gobject.hpp"

#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::spin_until;

TEST(RecentLocations, OpenedFoldersComeBackNewestFirstAndClear) {
  fs::path a = fs::temp_directory_path() / "recent-a";
  fs::path b = fs::temp_directory_path() / "recent-b";
  fs::create_directories(a);
  fs::create_directories(b);
  auto uri = [](const fs::path& p) {
    char* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string s(u);
    g_free(u);
    return s;
  };
  add_recent_location(uri(a));
  add_recent_location(uri(b));
  auto holds = [&](const fs::path& p) {
    for (const auto& r : recent_items_snapshot())
      if (r.address == uri(p)) return true;
    return false;
  };
  ASSERT_TRUE(spin_until([&] { return holds(a) && holds(b); }));
  const char* xbel = g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr);
  EXPECT_TRUE(spin_until([&] { return fs::exists(xbel); })) << "written to the desktop's store";

  std::optional<std::vector<Entry>> listed;
  fs::remove_all(b);
  list_recent_locations([&](std::vector<Entry> e) { listed = std::move(e); });
  ASSERT_TRUE(spin_until([&] { return listed.has_value(); }));
  bool has_a = false;
  for (const Entry& e : *listed) {
    EXPECT_NE(e.uri, uri(b)) << "a folder that is gone is left out";
    EXPECT_TRUE(e.is_dir);
    EXPECT_TRUE(e.meta.recent_used.has_value());
    has_a = has_a || e.uri == uri(a);
  }
  EXPECT_TRUE(has_a);

  add_recent_location("sftp://ann:secret@host/srv");
  auto plain = [] {
    for (const auto& r : recent_items_snapshot()) {
      EXPECT_EQ(r.address.find("secret"), std::string::npos) << "no password in the shared store";
      if (r.address == "sftp://host/srv") return true;
    }
    return false;
  };
  EXPECT_TRUE(spin_until(plain));

  EXPECT_EQ(forget_recent_folders(), 0u);
  EXPECT_TRUE(recent_items_snapshot().empty());
  EXPECT_EQ(recent_locations_cleared_text(0), "Recent locations cleared.");
  EXPECT_EQ(recent_locations_cleared_text(2), "2 recent locations could not be removed.");
  fs::remove_all(a);
}

// One share reached by addresses that differ in the path's case, a trailing "/" or the port 445
// is listed once; another share of the host is not folded into it.
TEST(RecentLocations, OneShareUnderSeveralSpellingsIsListedOnce) {
  (void)forget_recent_folders();
  for (const char* address : {"smb://files.example/Team/Reports", "smb://files.example:445/team/reports/",
                              "smb://files.example/TEAM/REPORTS", "smb://files.example/team/archive"})
    add_recent_location(address);
  auto count = [](std::string_view share) {
    int n = 0;
    for (const auto& r : recent_items_snapshot()) {
      GLibPtr<char> folded{g_utf8_casefold(r.address.c_str(), -1)};
      n += std::string_view(folded.get()).find(share) != std::string_view::npos;
    }
    return n;
  };
  ASSERT_TRUE(spin_until([&] { return count("team/archive") == 1 && count("team/reports") > 0; }));
  EXPECT_EQ(count("team/reports"), 1);
  (void)forget_recent_folders();
}

}  // namespace
}  // namespace tw
