// The Background portal request's options and the decision taken from its answer.
#include "tw-core/integration/background_portal.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tw {
namespace {

GVariant* response(guint32 code, GVariant* autostart) {
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
  // Adding the value takes over its floating reference, so callers can pass a fresh GVariant and
  // need not release it.
  if (autostart != nullptr) g_variant_builder_add(&results, "{sv}", "autostart", autostart);
  // Building the tuple also ends the builder and frees what it holds. The result is sunk, so the
  // caller owns one reference and has to release it.
  return g_variant_ref_sink(g_variant_new("(ua{sv})", code, &results));
}

// When starting at login was asked for, two things are needed: code 0 and an autostart that is the
// boolean true. A missing value, or the string "true", is a refusal. When it is being turned off,
// code 0 is enough, whatever autostart says.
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
    // Each case owns the reference that response or g_variant_ref_sink gave it, and it is used
    // once, so it is released here.
    g_variant_unref(c.parameters);
  }
}

TEST(BackgroundPortal, AsksToStartThisProgramsServiceAtLogin) {
  const BackgroundRequest request = show_in_folder_background_request(true);
  EXPECT_EQ(request.reason, "Answer Show in folder requests from browsers and other apps after you log in.");
  ASSERT_EQ(request.commandline.size(), 2u);
  // On Linux this link names the running executable, so the desktop is asked to start this very
  // program and not one found by name.
  EXPECT_EQ(request.commandline[0], std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(request.commandline[1], "--filemanager-service");

  // The options come as a floating reference; sinking it makes the test their owner until the
  // unref below.
  GVariant* options = g_variant_ref_sink(background_request_options(request, "tidewell7"));
  // The five are handle_token, reason, autostart, dbus-activatable and commandline. The count
  // catches an option added without a check here.
  EXPECT_EQ(g_variant_n_children(options), 5u);
  const char* token = nullptr;
  const char* reason = nullptr;
  // Both start with the opposite of what is expected, so a lookup that wrote nothing could not
  // pass for the right answer.
  gboolean autostart = FALSE, activatable = TRUE;
  // The &s format lends a pointer into the options instead of copying, so token and reason are
  // valid only until options is released.
  EXPECT_TRUE(g_variant_lookup(options, "handle_token", "&s", &token));
  EXPECT_STREQ(token, "tidewell7");
  EXPECT_TRUE(g_variant_lookup(options, "reason", "&s", &reason));
  EXPECT_EQ(std::string(reason), request.reason);
  EXPECT_TRUE(g_variant_lookup(options, "autostart", "b", &autostart));
  EXPECT_TRUE(autostart);
  EXPECT_TRUE(g_variant_lookup(options, "dbus-activatable", "b", &activatable));
  EXPECT_FALSE(activatable);
  // Unlike the borrowed strings above, this lookup returns a reference of its own, which needs its
  // own unref.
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

// A granted request needs no remark. For the other outcomes the note is one fixed sentence
// followed by the error text, so both functions are held to the same wording.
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

// The request itself, against a stand-in of the portal's Background service on the test's bus.
TEST(BackgroundPortal, SendsTheRequestAndDecidesOnItsOwnAnswer) {
  struct Case {
    const char* what;
    const char* answer;  // the stand-in's; none: nobody owns the portal's name
    bool autostart;
    BackgroundOutcome expected;
  };
  const std::vector<Case> cases = {
      {"allowed", R"({"code": 0, "results": {"autostart": true}})", true, BackgroundOutcome::Granted},
      {"cancelled by the user", R"({"code": 1, "results": {"autostart": true}})", true, BackgroundOutcome::Denied},
      {"no word on autostart", R"({"code": 0})", true, BackgroundOutcome::Denied},
      {"another request's answer first", R"({"decoy": true, "code": 0, "results": {"autostart": false}})", true,
       BackgroundOutcome::Denied},
      {"turning off", R"({"decoy": true, "code": 0})", false, BackgroundOutcome::Granted},
      {"never answered", R"({"silent": true})", true, BackgroundOutcome::NoAnswer},
      {"no portal", nullptr, true, BackgroundOutcome::Unavailable},
  };
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  // Asks the bus itself whether somebody owns the portal's name. A call that fails counts as not
  // owned.
  auto owned = [&] {
    GVariant* has = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean answer = FALSE;
    if (has != nullptr) {
      g_variant_get(has, "(b)", &answer);
      g_variant_unref(has);
    }
    return answer == TRUE;
  };
  const std::string script = std::string(TW_TEST_SOURCE_DIR) + "/background_stand_in.py";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stays null in the case without a portal, and the checks on what was asked are then skipped.
    GSubprocess* portal = nullptr;
    if (c.answer != nullptr) {
      GError* error = nullptr;
      portal = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "python3", script.c_str(), c.answer, nullptr);
      ASSERT_NE(portal, nullptr) << error->message;
      for (int tries = 0; tries < 200 && !owned(); ++tries) g_usleep(25'000);
    }
    std::optional<BackgroundOutcome> outcome;
    request_background(bus, show_in_folder_background_request(c.autostart), "org.freedesktop.portal.Desktop",
                       [&](BackgroundOutcome decided) { outcome = decided; }, 2);
    EXPECT_FALSE(outcome);  // answered later, on the main context
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!outcome && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    // An outcome that was never set equals none of the expected values, so a callback that did not
    // run fails here as well.
    EXPECT_EQ(outcome, c.expected);
    if (portal != nullptr) {
      // What the portal was asked: no parent window, autostart as asked.
      GInputStream* out = g_subprocess_get_stdout_pipe(portal);
      char line[4096] = {};
      const gssize got = g_input_stream_read(out, line, sizeof line - 1, nullptr, nullptr);
      ASSERT_GT(got, 0);
      // The text is built from the number of bytes read and not from a terminating zero.
      const std::string asked(line, static_cast<std::size_t>(got));
      EXPECT_NE(asked.find(R"("parent": "")"), std::string::npos) << asked;
      EXPECT_NE(asked.find(std::string(R"("autostart": )") + (c.autostart ? "true" : "false")), std::string::npos)
          << asked;
      EXPECT_NE(asked.find("--filemanager-service"), std::string::npos) << asked;
      g_subprocess_force_exit(portal);
      g_subprocess_wait(portal, nullptr, nullptr);
      g_object_unref(portal);
      for (int tries = 0; tries < 200 && owned(); ++tries) g_usleep(25'000);
    }
  }
  g_object_unref(bus);
}

// An application gone, or without a connection of its own, asks the desktop nothing: there is
// nothing to report, so Show in folder carries no note.
TEST(BackgroundPortal, WithoutTheApplicationsConnectionNothingIsAsked) {
  std::optional<BackgroundOutcome> outcome;
  // The null connection stands for an application that has none. The callback must still run, or
  // the caller would wait for an answer that does not come.
  request_background(nullptr, show_in_folder_background_request(true), "org.freedesktop.portal.Desktop",
                     [&](BackgroundOutcome decided) { outcome = decided; }, 2);
  // The loop polls without blocking, so the five seconds hold even if no event ever arrives on the
  // main context.
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!outcome && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  // Has to be fatal, because the next line reads the value inside the optional.
  ASSERT_EQ(outcome, BackgroundOutcome::Granted);
  EXPECT_EQ(background_note(*outcome), std::nullopt);
}

}  // namespace
}  // namespace tw
