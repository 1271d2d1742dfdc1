// Runs with the memory settings back end of the test harness and the desktop schemas of the
// build root.
#include <gtest/gtest.h>
#include <gio/gio.h>

#include "tw-app/i18n/clock_watch.hpp"
#include "tw-core/format/explorer_text.hpp"

namespace tw {
namespace {

bool have_interface_schema() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
                        : nullptr;
  if (schema == nullptr) return false;
  g_settings_schema_unref(schema);
  return true;
}

TEST(ClockPreferenceWatch, FollowsTheUsersOwnValue) {
  if (!have_interface_schema()) GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  g_settings_reset(settings, "clock-format");
  set_clock_preference(2);
  auto watch = ClockPreferenceWatch::start();
  // The schema's default ("24h") is not a choice of the user's.
  EXPECT_EQ(clock_preference(), 0);

  auto settle = [] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  };
  struct Step {
    const char* value;
    std::uint8_t expected;
  };
  for (const Step step : {Step{"12h", 2}, Step{"24h", 1}, Step{"12h", 2}}) {
    g_settings_set_string(settings, "clock-format", step.value);
    settle();
    EXPECT_EQ(clock_preference(), step.expected) << step.value;
    EXPECT_EQ(clock_preference_from(settings), step.expected);
  }
  g_settings_reset(settings, "clock-format");
  settle();
  EXPECT_EQ(clock_preference(), 0);

  // Once the watch is gone, changes are no longer followed.
  watch.reset();
  g_settings_set_string(settings, "clock-format", "12h");
  settle();
  EXPECT_EQ(clock_preference(), 0);
  g_object_unref(settings);
}

// Inside the sandbox the desktop's settings are not the host's: the locale's clock is used,
// whatever the value there says.
TEST(ClockPreferenceWatch, ASandboxedRunKeepsTheLocalesClock) {
  if (!have_interface_schema()) GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  g_settings_set_string(settings, "clock-format", "12h");
  set_clock_preference(1);
  g_setenv("FLATPAK_ID", "io.orvalend.Tidewell", TRUE);
  auto watch = ClockPreferenceWatch::start();
  g_unsetenv("FLATPAK_ID");
  EXPECT_EQ(clock_preference(), 0);
  g_settings_set_string(settings, "clock-format", "24h");
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(clock_preference(), 0);
  watch.reset();
  g_settings_reset(settings, "clock-format");
  g_object_unref(settings);
}

}  // namespace
}  // namespace tw
