// The secret-service store against gnome-keyring's own daemon on a private bus, read back
// with secret-tool, and against a bus with no secret service at all.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tw-core/network/secret_service.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    char* dir = g_dir_make_tmp("tw-keyring-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    home_ = dir;
    g_free(dir);
    for (const char* sub : {"data", "runtime", "config"}) fs::create_directories(home_ / sub);
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    g_setenv("XDG_DATA_HOME", (home_ / "data").c_str(), true);
    g_setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), true);
    g_setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), true);
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    if (keyring_pid_ > 0) {
      kill(keyring_pid_, SIGTERM);
      g_spawn_close_pid(keyring_pid_);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    fs::remove_all(home_);
  }

  // Starts the keyring's secrets daemon, unlocked with a password given on its input.
  bool start_keyring() {
    gchar* daemon = g_find_program_in_path("gnome-keyring-daemon");
    if (daemon == nullptr) return false;
    const char* argv[] = {daemon, "--foreground", "--components=secrets", "--unlock", nullptr};
    gint input = -1;
    GError* e = nullptr;
    bool spawned = g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                            G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                            &keyring_pid_, &input, nullptr, nullptr, &e);
    g_free(daemon);
    if (!spawned) {
      g_clear_error(&e);
      return false;
    }
    EXPECT_EQ(write(input, "test-password", 13), 13);
    close(input);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool owned = false;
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
  if (!start_keyring()) GTEST_SKIP() << "gnome-keyring-daemon is not installed or did not start";
  SecretServiceStore store;
  const SecretAttributes a{{"xdg:schema", "io.orvalend.Test"}, {"server", "nas"}};
  const std::string secret = "pä\"ss\nword";
  ASSERT_TRUE(store.save({"Test item", a, secret, false})) << "save";
  ASSERT_TRUE(store.save({"Test item", a, secret + "2", false})) << "second save";
  // Read by another client of the service: the encrypted session's bytes arrived intact.
  EXPECT_EQ(secret_tool_lookup("server", "nas"), secret + "2");
  EXPECT_EQ(store.lookup(a).value().value_or("<none>"), secret + "2");
  auto all =
      store.lookup_all(a, [](const SecretAttributes& item) { return item.at("server") == "nas"; });
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);  // replaced, not added
  EXPECT_EQ(all->front().first.at("xdg:schema"), "io.orvalend.Test");
  EXPECT_TRUE(store.lookup_all(a, [](const auto&) { return false; }).value().empty());

  const SecretAttributes session_a{{"server", "nas"}, {"scope", "session"}};
  ASSERT_TRUE(store.save({"Session item", session_a, "short-lived", true})) << "session save";
  EXPECT_EQ(store.lookup(session_a).value().value_or("<none>"), "short-lived");

  EXPECT_EQ(store
                .delete_items({{"server", "nas"}},
                              [](const SecretAttributes& item) { return item.contains("scope"); })
                .value(),
            true);
  EXPECT_EQ(store.lookup(session_a).value(), std::nullopt);
  EXPECT_EQ(store.lookup(a).value().value_or("<none>"), secret + "2");
  EXPECT_EQ(store.delete_items(a).value(), true);
  EXPECT_EQ(store.delete_items(a).value(), false);
  EXPECT_EQ(store.lookup(a).value(), std::nullopt);
}

}  // namespace
}  // namespace tw
