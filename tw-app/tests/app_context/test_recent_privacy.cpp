/*
 * Checks how the switch and age limit for recent files are derived from the desktop's privacy
 * schema and GTK's settings, and how a limit in days becomes a cutoff time.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/folder_view/recent_privacy.hpp"

namespace {

TEST(RecentPrivacy, TheStricterSourceWins) {
  // A GTK age of -1 means no limit, so a desktop limit of 30 stands; an age of 0 switches recent
  // files off altogether.
  struct Case {
    tw::RecentPrivacy desktop;
    bool gtk_enabled;
    int gtk_age;
    tw::RecentPrivacy expected;
  } cases[] = {
      {{true, 7}, true, 30, {true, 7}},
      {{true, 30}, true, -1, {true, 30}},
      {{true, std::nullopt}, true, -1, {true, std::nullopt}},
      {{true, std::nullopt}, true, 12, {true, 12}},
      {{true, 30}, false, -1, {false, 30}},
      {{false, 0}, true, -1, {false, 0}},
      {{true, std::nullopt}, true, 0, {false, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tw::recent_privacy_from_gtk_settings(c.desktop, c.gtk_enabled, c.gtk_age), c.expected);
}

TEST(RecentPrivacy, DesktopPrivacySchema) {
  GSettings* privacy = tw::privacy_settings();
  if (privacy == nullptr) GTEST_SKIP() << "org.gnome.desktop.privacy is not installed";
  struct Case {
    bool remember;
    int age;
    tw::RecentPrivacy expected;
  } cases[] = {{true, 7, {true, 7}}, {true, -1, {true, std::nullopt}}, {true, 0, {false, 0}}, {false, 30, {false, 30}}};
  for (const auto& c : cases) {
    g_settings_set_boolean(privacy, "remember-recent-files", c.remember);
    g_settings_set_int(privacy, "recent-files-max-age", c.age);
    EXPECT_EQ(tw::recent_privacy_from_gsettings(privacy), c.expected) << c.age;
  }
  // Without a settings object the result is the loosest one: on, with no limit.
  EXPECT_EQ(tw::recent_privacy_from_gsettings(nullptr), (tw::RecentPrivacy{true, std::nullopt}));
}

TEST(RecentPrivacy, CutoffNeverUnderflows) {
  EXPECT_EQ(tw::recent_cutoff(1000000, 7), 1000000u - 7 * 86400u);
  // Seven days are 604800 seconds, so 100 minus that would wrap around as an unsigned value; the
  // result stops at 0.
  EXPECT_EQ(tw::recent_cutoff(100, 7), 0u);
  EXPECT_EQ(tw::recent_cutoff(-5, 0), 0u);
  EXPECT_EQ(tw::recent_cutoff(INT64_MAX, UINT32_MAX), static_cast<std::uint64_t>(INT64_MAX) - 4294967295ull * 86400ull);
}

}  // namespace
