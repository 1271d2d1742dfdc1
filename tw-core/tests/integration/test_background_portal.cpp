// The Background portal request's options and the decision taken from its answer.
#include "tw-core/integration/background_portal.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tw {
namespace {

GVariant* response(guint32 code, GVariant* autostart) {
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
  if (autostart != nullptr) g_variant_builder_add(&results, "{sv}", "autostart", autostart);
  return g_variant_ref_sink(g_variant_new("(ua{sv})", code, &results));
}

TEST(BackgroundPortal, GrantsOnlyWhatTheDesktopAllowed) {
  struct Case {
    const char* what;
    bool asked;
    GVariant* parameters;
    BackgroundOutcome expected;
  };
  const std::vector<Case> cases = {
      {"allowed", true, response(0, g_variant_new_boolean(TRUE)), BackgroundOutcome::Granted},
      {"cancelled by the user", true, response(1, g_variant_new_boolean(TRUE)), BackgroundOutcome::Denied},
      {"no word on autostart", true, response(0, nullptr), BackgroundOutcome::Denied},
      {"autostart refused", true, response(0, g_variant_new_boolean(FALSE)), BackgroundOutcome::Denied},
      {"autostart of another type", true, response(0, g_variant_new_string("true")), BackgroundOutcome::Denied},
      {"turning off needs no autostart", false, response(0, nullptr), BackgroundOutcome::Granted},
      {"turning off with autostart refused", false, response(0, g_variant_new_boolean(FALSE)),
       BackgroundOutcome::Granted},
      {"turning off, cancelled", false, response(2, nullptr), BackgroundOutcome::Denied},
      {"not a response", true, g_variant_ref_sink(g_variant_new("(s)", "x")), BackgroundOutcome::Denied},
  };
  for (const Case& c : cases) {
    const BackgroundRequest request = show_in_folder_background_request(c.asked);
    EXPECT_EQ(decide_response(request, c.parameters), c.expected) << c.what;
    g_variant_unref(c.parameters);
  }
}

TEST(BackgroundPortal, AsksToStartThisProgramsServiceAtLogin) {
  const BackgroundRequest request = show_in_folder_background_request(true);
  EXPECT_EQ(request.reason, "Answer Show in folder requests from browsers and other apps after you log in.");
  ASSERT_EQ(request.commandline.size(), 2u);
  EXPECT_EQ(request.commandline[0], std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(request.commandline[1], "--filemanager-service");

  GVariant* options = g_variant_ref_sink(background_request_options(request, "tidewell7"));
  EXPECT_EQ(g_variant_n_children(options), 5u);
  const char* token = nullptr;
  const char* reason = nullptr;
  gboolean autostart = FALSE, activatable = TRUE;
  EXPECT_TRUE(g_variant_lookup(options, "handle_token", "&s", &token));
  EXPECT_STREQ(token, "tidewell7");
  EXPECT_TRUE(g_variant_lookup(options, "reason", "&s", &reason));
  EXPECT_EQ(std::string(reason), request.reason);
  EXPECT_TRUE(g_variant_lookup(options, "autostart", "b", &autostart));
  EXPECT_TRUE(autostart);
  EXPECT_TRUE(g_variant_lookup(options, "dbus-activatable", "b", &activatable));
  EXPECT_FALSE(activatable);
  GVariant* line = g_variant_lookup_value(options, "commandline", G_VARIANT_TYPE("as"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(g_variant_n_children(line), 2u);
  g_variant_unref(line);
  g_variant_unref(options);

  BackgroundRequest empty;
  GVariant* bare = g_variant_ref_sink(background_request_options(empty, "t"));
  GVariant* none = g_variant_lookup_value(bare, "commandline", G_VARIANT_TYPE("as"));
  ASSERT_NE(none, nullptr);  // an empty list is still an array
  EXPECT_EQ(g_variant_n_children(none), 0u);
  g_variant_unref(none);
  g_variant_unref(bare);
}

TEST(BackgroundPortal, SaysWhyShowInFolderOnlyAnswersWhileRunning) {
  EXPECT_EQ(background_note(BackgroundOutcome::Granted), std::nullopt);
  const std::vector<std::pair<BackgroundOutcome, std::string>> notes = {
      {BackgroundOutcome::Unavailable, "The desktop cannot start Tidewell at login."},
      {BackgroundOutcome::Denied, "The desktop did not allow Tidewell to start at login."},
      {BackgroundOutcome::NoAnswer, "The desktop did not answer whether Tidewell may start at login."},
  };
  for (const auto& [outcome, text] : notes) {
    EXPECT_EQ(background_error_text(outcome), text);
    EXPECT_EQ(background_note(outcome), "Show in folder answers while Tidewell runs. " + text);
  }
}

}  // namespace
}  // namespace tw
