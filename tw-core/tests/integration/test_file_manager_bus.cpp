/*
 * Drives a FileManagerBus on this process's session bus connection with calls sent from a second
 * connection, so every request and reply crosses a real bus. call() packs the arguments, sends
 * them to the service and runs the main loop until the reply has been turned into an Outcome. The
 * first test checks what reaches the handler and which error names and texts come back. The second
 * lets another connection hold the well-known name first and follows the service from waiting to
 * owning it.
 */
#include "tw-core/integration/file_manager_bus.hpp"

#include <gtest/gtest.h>

#include "tw-core/integration/file_chooser_request.hpp"
#include "tw-core/tests/integration/session_bus.hpp"

namespace tw {
namespace {

// Looked up once and kept for the rest of the process. GIO hands out one shared session connection
// per process, so this is the same connection wherever it is fetched.
GDBusConnection* own_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

using test::spin_until;
// A caller with its own unique name is needed here: g_bus_get_sync would give back the shared
// connection that the service itself sits on.
Ref<GDBusConnection> other_connection() { return test::new_session_connection(); }

// The result of one call. Empty error and message mean that the call succeeded; done is set last,
// once both texts are filled in.
struct Outcome {
  bool done = false;
  std::string error, message;
};

// One call from another connection, as a browser's Show in folder makes it.
Outcome call(GDBusConnection* caller, const char* method, const std::vector<std::string>& texts,
             const std::string& startup_id = "") {
  // The array type is given outright because an empty texts list has no element to infer it from.
  // The "@as" in the call below takes the finished array, and the "s" after it takes the startup
  // id.
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const std::string& text : texts) g_variant_builder_add(&list, "s", text.c_str());
  Outcome outcome;
  // The call is asynchronous because service and caller share this thread's main loop: a blocking
  // call would stop the loop that has to answer it. The service is addressed by its connection's
  // unique name, so the call arrives whoever holds the well-known one.
  g_dbus_connection_call(
      caller, g_dbus_connection_get_unique_name(own_bus()), "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", method, g_variant_new("(@ass)", g_variant_builder_end(&list), startup_id.c_str()),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        GError* error = nullptr;
        OwnedVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (error != nullptr) {
          // The D-Bus error name is read before the strip, which removes GIO's prefix holding that
          // name and leaves only the text the service sent.
          gchar* name = g_dbus_error_get_remote_error(error);
          o->error = name != nullptr ? name : "";
          g_free(name);
          g_dbus_error_strip_remote_error(error);
          o->message = error->message;
          g_error_free(error);
        }
        o->done = true;
      },
      &outcome);
  spin_until([&] { return outcome.done; });
  return outcome;
}

// All calls go to one service and one list of handled requests, so the order matters: the refused
// calls come first and must leave the list empty.
TEST(FileManagerService, ChecksEachShowInFolderCallBeforeItOpensAnything) {
  std::vector<FileManagerRequest> handled;
  bool refuse = false;
  // The handler's result means failure: false lets the call succeed, true makes the service answer
  // with an error. Both variables are captured by reference, so the test can switch the answer
  // between calls.
  auto handler = std::make_shared<FileManagerHandler>([&](FileManagerRequest request) {
    handled.push_back(std::move(request));
    return refuse;
  });
  FileManagerBus service(share(own_bus()), handler, [] {});
  ASSERT_TRUE(service.start());
  Ref<GDBusConnection> browser = other_connection();
  // One more than the 100 locations a call may carry, each of them valid by itself, so only the
  // count can cause the refusal.
  const std::vector<std::string> many(101, "/tmp");
  const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
  struct Case {
    const char* what;
    const char* method;
    std::vector<std::string> texts;
    std::string error, message;
  };
  const std::vector<Case> cases = {
      {"101 locations", "ShowItems", many, invalid, "Expected 1–100 file locations."},
      {"no location", "ShowItems", {}, invalid, "Expected 1–100 file locations."},
      // A blank text names no location the normaliser could take: it is refused, not skipped.
      {"blank texts", "ShowFolders", {"", "  "}, invalid, "Enter a local folder path or an SMB address."},
  };
  for (const Case& c : cases) {
    Outcome outcome = call(browser.get(), c.method, c.texts);
    EXPECT_EQ(outcome.error, c.error) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
  }
  // A malformed location refuses the whole call with the normaliser's own words.
  Outcome malformed = call(browser.get(), "ShowItems", {"/tmp", "smb://"});
  // "/tmp" is valid and comes first, yet the handler has not run: the whole list is checked before
  // anything is handed over.
  EXPECT_EQ(malformed.error, invalid);
  EXPECT_FALSE(malformed.message.empty());
  EXPECT_TRUE(handled.empty()) << "nothing opened for a refused call";

  // A plain path reaches the handler as a file URI, and a startup id of 5000 characters is cut to
  // 4096 rather than refused.
  Outcome shown = call(browser.get(), "ShowItemProperties", {"/tmp"}, std::string(5000, 'i'));
  EXPECT_TRUE(shown.error.empty()) << shown.message;
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].kind, FileManagerRequest::Kind::ShowItemProperties);
  EXPECT_EQ(handled[0].locations, std::vector<std::string>{"file:///tmp"});
  EXPECT_EQ(handled[0].startup_id.size(), 4096u);

  // From here the handler reports failure, which the caller sees as the general Failed error and
  // not as InvalidArgs: the arguments were good.
  refuse = true;
  Outcome refused = call(browser.get(), "ShowFolders", {"/tmp"});
  EXPECT_EQ(refused.error, "org.freedesktop.DBus.Error.Failed");
  EXPECT_EQ(refused.message, "Tidewell could not open the requested location.");
}

TEST(FileManagerService, WaitsForTheNameBehindAnOwnerThatKeepsIt) {
  Ref<GDBusConnection> other = other_connection();
  // Another file manager holds the name and does not let it be taken over.
  OwnedVariant taken(g_dbus_connection_call_sync(other.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "RequestName",
                                                 g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                 G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr));
  ASSERT_TRUE(taken);
  // Counts the service's change callbacks. The first is expected when the name turns out to be
  // taken, the second when the name comes over.
  int changes = 0;
  // An empty handler is enough, as no file manager call is made in this test.
  FileManagerBus service(share(own_bus()), std::make_shared<FileManagerHandler>(), [&] { ++changes; });
  ASSERT_TRUE(service.start());
  ASSERT_TRUE(spin_until([&] { return changes == 1; }));
  EXPECT_FALSE(service.owned());
  // start() is not called again after this release: the request already made must still be waiting
  // for the name.
  OwnedVariant released(g_dbus_connection_call_sync(other.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "ReleaseName",
                                                    g_variant_new("(s)", "org.freedesktop.FileManager1"), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr));
  ASSERT_TRUE(spin_until([&] { return changes == 2; }));
  EXPECT_TRUE(service.owned());
}

}  // namespace
}  // namespace tw
