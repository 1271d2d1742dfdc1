// The secret-service store against gnome-keyring's own daemon on a private bus, read back
// with secret-tool, and against a bus with no secret service at all.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tw-core/network/secret_service.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gives each test its own session bus and XDG directories, puts a secret service on that bus or
// leaves it without one, and drives SecretServiceStore against it. The XDG variables must be set
// before the bus and the service start, because child processes inherit the environment. Both
// kinds of service go through start_service, which waits until the service name has an owner.
// StandIn builds on this with a mock object whose methods are short Python bodies and whose call
// log the tests count.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    char* dir = g_dir_make_tmp("tw-keyring-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    home_ = dir;
    g_free(dir);
    for (const char* sub : {"data", "runtime", "config"}) fs::create_directories(home_ / sub);
    // The XDG base directory specification asks for a runtime directory that its owner alone can
    // enter; create_directories leaves the mode to the umask.
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The true overwrites values inherited from the login session, which would otherwise lead the
    // daemon to the user's own keyrings.
    g_setenv("XDG_DATA_HOME", (home_ / "data").c_str(), true);
    g_setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), true);
    g_setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), true);
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    // keyring_pid_ is still 0 in a test that started no service, and kill with pid 0 would signal
    // the whole process group, this test included.
    if (keyring_pid_ > 0) {
      kill(keyring_pid_, SIGTERM);
      g_spawn_close_pid(keyring_pid_);
    }
    // GLib waits here for the shared session connection to be destroyed, so that it does not leak
    // into the next test. That is why mock_call and start_service drop their reference to the bus
    // as soon as they are done.
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    fs::remove_all(home_);
  }

  // Starts the keyring's secrets daemon, unlocked with a password given on its input.
  bool start_keyring() {
    // The path is a new string that argv points into, so it can be freed only after start_service
    // has returned.
    gchar* daemon = g_find_program_in_path("gnome-keyring-daemon");
    if (daemon == nullptr) return false;
    const char* argv[] = {daemon, "--foreground", "--components=secrets", "--unlock", nullptr};
    bool started = start_service(argv, "test-password");
    g_free(daemon);
    return started;
  }

  // A python3-dbusmock object in place of the service, to be given its methods.
  bool start_stand_in() {
    // If the dbusmock module is missing, python3 still spawns but then exits. The name never gets
    // an owner, and start_service returns false once its polling runs out.
    const char* argv[] = {"python3",
                          "-m",
                          "dbusmock",
                          "--session",
                          "org.freedesktop.secrets",
                          "/org/freedesktop/secrets",
                          "org.freedesktop.Secret.Service",
                          nullptr};
    return start_service(argv, nullptr);
  }

  // Calls dbusmock's own control interface on the given object. The caller owns the reply and must
  // unref it; a failed call records a test failure and returns null. A floating parameters variant
  // is consumed by the call.
  static GVariant* mock_call(const char* method, GVariant* parameters,
                             const char* path = "/org/freedesktop/secrets") {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path,
                                                  "org.freedesktop.DBus.Mock", method, parameters,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &e);
    EXPECT_EQ(e, nullptr) << method << ": " << (e ? e->message : "");
    g_clear_error(&e);
    g_object_unref(bus);
    return reply;
  }
  // Gives the mock a method whose body is the Python text in code, with its result assigned to
  // ret. The service's main object exists from the command line, so it takes AddMethod, and
  // properties is not used there. Another path is created by AddObject together with this one
  // method, and dbusmock refuses to create the same path twice.
  static void add_method(const char* path, const char* interface, const char* name, const char* in,
                         const char* out, const char* code, GVariant* properties = nullptr) {
    if (std::string_view(path) == "/org/freedesktop/secrets") {
      g_variant_unref(
          mock_call("AddMethod", g_variant_new("(sssss)", interface, name, in, out, code)));
      return;
    }
    GVariantBuilder methods;
    g_variant_builder_init(&methods, G_VARIANT_TYPE("a(ssss)"));
    g_variant_builder_add(&methods, "(ssss)", name, in, out, code);
    // The @a{sv} in the format below needs a real variant, so no properties means an empty array;
    // with no children to infer from, its element type has to be spelled out.
    if (properties == nullptr) properties = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
    g_variant_unref(mock_call(
        "AddObject", g_variant_new("(ss@a{sv}a(ssss))", path, interface, properties, &methods)));
  }
  // Counts the calls to one method in the log of the object at path. The log grows until
  // ClearCalls, so a test either clears it first or compares two counts.
  static int calls_of(const char* method, const char* path = "/org/freedesktop/secrets") {
    GVariant* reply = mock_call("GetCalls", nullptr, path);
    int count = 0;
    GVariantIter* calls = nullptr;
    g_variant_get(reply, "(a(tsav))", &calls);
    guint64 when = 0;
    const char* name = nullptr;
    GVariantIter* args = nullptr;
    // The & borrows the name from reply, which must therefore outlive the loop, while args is a
    // fresh iterator each time round and has to be freed there.
    while (g_variant_iter_next(calls, "(t&sav)", &when, &name, &args)) {
      if (std::string_view(name) == method) ++count;
      g_variant_iter_free(args);
    }
    g_variant_iter_free(calls);
    g_variant_unref(reply);
    return count;
  }

  // Starts a child, feeds it input_text and waits for org.freedesktop.secrets to appear on the
  // bus. The pid goes into keyring_pid_ for TearDown, so a test can start one service: a second
  // call would overwrite the first pid and leave that child running.
  bool start_service(const char* const* argv, const char* input_text) {
    gint input = -1;
    GError* e = nullptr;
    bool spawned = g_spawn_async_with_pipes(
        nullptr, const_cast<char**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
        &keyring_pid_, &input, nullptr, nullptr, &e);
    if (!spawned) {
      g_clear_error(&e);
      return false;
    }
    if (input_text != nullptr) {
      const auto length = static_cast<ssize_t>(std::string_view(input_text).size());
      EXPECT_EQ(write(input, input_text, static_cast<size_t>(length)), length);
    }
    // Closing the pipe gives the child end of input, after the password or at once when there is
    // no text.
    close(input);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool owned = false;
    // Asks the bus itself, up to 200 times with 50 ms between, so a service that never comes up
    // costs about ten seconds.
    for (int i = 0; i < 200 && !owned; ++i) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      if (!owned) g_usleep(50000);
    }
    g_object_unref(bus);
    return owned;
  }

  // Returns what secret-tool printed, which is empty when nothing matches. The <not run> text
  // keeps a tool that could not be started apart from a missing secret in the failure message.
  static std::string secret_tool_lookup(const char* key, const char* value) {
    const char* argv[] = {"secret-tool", "lookup", key, value, nullptr};
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, nullptr))
      return "<not run>";
    std::string text = out ? out : "";
    g_free(out);
    return text;
  }

  fs::path home_;
  GTestDBus* bus_ = nullptr;
  GPid keyring_pid_ = 0;
};

// Nothing owns the service name here, and the test bus was given no service directory, so it
// cannot activate a keyring on demand either.
TEST_F(PrivateBus, WithoutASecretServiceEveryOperationIsUnavailable) {
  SecretServiceStore store;
  const SecretAttributes a{{"server", "nas"}};
  EXPECT_EQ(store.lookup(a).error().kind, KeyringError::Kind::Unavailable);
  EXPECT_EQ(store.lookup_all(a, [](const auto&) { return true; }).error().kind,
            KeyringError::Kind::Unavailable);
  EXPECT_EQ(store.save({"label", a, "secret", false}).error().kind,
            KeyringError::Kind::Unavailable);
  EXPECT_EQ(store.delete_items(a).error().kind, KeyringError::Kind::Unavailable);
}

TEST_F(PrivateBus, SavesFindsAndDeletesInTheKeyring) {
  if (!start_keyring()) TW_SKIP_UNLESS_IN_ROOT("gnome-keyring-daemon is not installed or did not start");
  SecretServiceStore store;
  const SecretAttributes a{{"xdg:schema", "io.orvalend.Test"}, {"server", "nas"}};
  // A two-byte character, a quote and a newline, so that escaping, trimming or re-encoding
  // anywhere on the way would show in the comparison.
  const std::string secret = "pä\"ss\nword";
  ASSERT_TRUE(store.save({"Test item", a, secret, false})) << "save";
  // The same attributes with another secret: this has to replace the first item, which the size
  // check below confirms.
  ASSERT_TRUE(store.save({"Test item", a, secret + "2", false})) << "second save";
  // Read by another client of the service: the encrypted session's bytes arrived intact.
  EXPECT_EQ(secret_tool_lookup("server", "nas"), secret + "2");
  EXPECT_EQ(store.lookup(a).value().value_or("<none>"), secret + "2");
  auto all =
      store.lookup_all(a, [](const SecretAttributes& item) { return item.at("server") == "nas"; });
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);  // replaced, not added
  EXPECT_EQ(all->front().first.at("xdg:schema"), "io.orvalend.Test");
  // A filter that turns down the one match gives an empty list, not an error.
  EXPECT_TRUE(store.lookup_all(a, [](const auto&) { return false; }).value().empty());

  // This item shares server=nas with the first but has no schema, so a search for a does not match
  // it, while a search for the server alone matches both.
  const SecretAttributes session_a{{"server", "nas"}, {"scope", "session"}};
  ASSERT_TRUE(store.save({"Session item", session_a, "short-lived", true})) << "session save";
  EXPECT_EQ(store.lookup(session_a).value().value_or("<none>"), "short-lived");

  // The attributes match both items and the filter picks the one with a scope, so the first item
  // must still be found afterwards.
  EXPECT_EQ(store
                .delete_items({{"server", "nas"}},
                              [](const SecretAttributes& item) { return item.contains("scope"); })
                .value(),
            true);
  EXPECT_EQ(store.lookup(session_a).value(), std::nullopt);
  EXPECT_EQ(store.lookup(a).value().value_or("<none>"), secret + "2");
  // True means something was deleted. Repeating the call finds nothing and gives false, which is a
  // result and not an error.
  EXPECT_EQ(store.delete_items(a).value(), true);
  EXPECT_EQ(store.delete_items(a).value(), false);
  EXPECT_EQ(store.lookup(a).value(), std::nullopt);
}

// Puts a mock in place of the keyring, with /c/1 as its one collection. A test adds the methods it
// needs, and so decides how the service refuses, locks or prompts.
class StandIn : public PrivateBus {
 protected:
  void SetUp() override {
    PrivateBus::SetUp();
    if (!start_stand_in()) TW_SKIP_UNLESS_IN_ROOT("python3-dbusmock is not installed or did not start");
    g_variant_unref(mock_call(
        "AddProperty", g_variant_new("(ssv)", "org.freedesktop.Secret.Service", "Collections",
                                     g_variant_new_objv(kCollections, -1))));
  }
  // Creates an item whose GetSecret hands back the caller's session path, empty parameters, since
  // a plain session has no initialisation vector, the fixed secret and the given content type.
  static void item(const char* path, bool locked, const char* content_type) {
    add_method(
        path, "org.freedesktop.Secret.Item", "GetSecret", "o", "(oayays)",
        (std::string("ret = (args[0], dbus.ByteArray(b''), dbus.ByteArray(b'plain-secret'), '") +
         content_type + "')")
            .c_str(),
        locked_property(locked));
  }
  static GVariant* locked_property(bool locked) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "Locked", g_variant_new_boolean(locked));
    return g_variant_builder_end(&b);
  }
  // The closing null is needed: g_variant_new_objv is called with length -1 and reads up to it.
  static constexpr const char* kCollections[] = {"/c/1", nullptr};

  // A service without session encryption, with one item whose secret is sent in the clear.
  static void plain_only_service(const char* refusal_of_encryption) {
    // Each algorithm but plain raises the D-Bus error named by the caller; plain gets an empty
    // output and the session path /s/1. variant_level=1 makes dbus-python send the string as the
    // variant that the vo signature calls for.
    const std::string open_session =
        std::string(
            "if args[0] != 'plain':\n"
            "    raise dbus.exceptions.DBusException('no', name='") +
        refusal_of_encryption +
        "')\n"
        "ret = (dbus.String('', variant_level=1), dbus.ObjectPath('/s/1'))";
    add_method("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession", "sv",
               "vo", open_session.c_str());
  }
};

// Only a service without encryption gets secrets in the clear; any other refusal of the
// encrypted session is no reason to.
TEST_F(StandIn, SessionsAndContentTypes) {
  // The collection finds the item its search names.
  add_method("/c/1", "org.freedesktop.Secret.Collection", "SearchItems", "a{ss}", "ao",
             "ret = dbus.Array([args[0]['item']], signature='o')");
  const struct {
    const char* refusal_of_encryption;
    const char* item;
    const char* content_type;
    std::optional<KeyringError::Kind> error;  // none: the secret is read
    // 2 is the encrypted attempt followed by a plain one; 1 means the lookup stopped at the first
    // refusal. The last row opens both and then fails on its content type.
    int sessions_opened;
  } cases[] = {
      {"org.freedesktop.DBus.Error.NotSupported", "/i/1", "text/plain", std::nullopt, 2},
      {"org.freedesktop.DBus.Error.NotSupported", "/i/2", "application/octet-stream", std::nullopt,
       2},
      {"org.freedesktop.DBus.Error.Failed", "/i/3", "text/plain", KeyringError::Kind::Unavailable,
       1},
      {"org.freedesktop.DBus.Error.NoReply", "/i/4", "text/plain", KeyringError::Kind::Unavailable,
       1},
      {"org.freedesktop.DBus.Error.NotSupported", "/i/5", "text/plain; charset=utf8",
       KeyringError::Kind::Failed, 2},
  };
  // One store serves all rows, and the second row again expects two sessions, so neither a session
  // nor a refusal may be carried over from the lookup before.
  SecretServiceStore store;
  for (const auto& c : cases) {
    plain_only_service(c.refusal_of_encryption);
    item(c.item, false, c.content_type);
    // Without this the counts would add up over the rows, and the second would see 4 sessions
    // instead of 2.
    g_variant_unref(mock_call("ClearCalls", nullptr));
    auto found = store.lookup({{"item", c.item}});
    if (c.error) {
      EXPECT_EQ(found ? std::nullopt : std::optional(found.error().kind), c.error) << c.item;
    } else {
      EXPECT_EQ(found.value_or(std::nullopt).value_or("<none>"), "plain-secret") << c.item;
    }
    EXPECT_EQ(calls_of("OpenSession"), c.sessions_opened) << c.item;
  }
}

TEST_F(StandIn, ADismissedUnlockIsCancelledAndLookupAllNeverPrompts) {
  plain_only_service("org.freedesktop.DBus.Error.NotSupported");
  add_method("/c/1", "org.freedesktop.Secret.Collection", "SearchItems", "a{ss}", "ao",
             "ret = dbus.Array(['/i/1'], signature='o')");
  item("/i/1", true, "text/plain");
  // Unlocks nothing and returns the prompt /p/1, which the client must then run to get any
  // further.
  add_method("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Unlock", "ao", "aoo",
             "ret = (dbus.Array([], signature='o'), dbus.ObjectPath('/p/1'))");
  // The True in the Completed signal says that the prompt was dismissed.
  add_method("/p/1", "org.freedesktop.Secret.Prompt", "Prompt", "s", "",
             "self.EmitSignal('org.freedesktop.Secret.Prompt', 'Completed', 'bv', "
             "[True, dbus.String('', variant_level=1)])");
  SecretServiceStore store;
  EXPECT_EQ(store.lookup({{"server", "nas"}}).error().kind, KeyringError::Kind::Cancelled);
  const int prompts = calls_of("Prompt", "/p/1");
  EXPECT_EQ(prompts, 1);
  // The locked item is left out of the result, and the prompt count taken before must not have
  // moved.
  EXPECT_TRUE(
      store.lookup_all({{"server", "nas"}}, [](const auto&) { return true; }).value().empty());
  EXPECT_EQ(calls_of("Prompt", "/p/1"), prompts);
}

}  // namespace
}  // namespace tw
