// The test harness must isolate every test from the real user and run it unprivileged.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Unset and empty variables both come back as "", since a std::string must not be built from null.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

TEST(Harness, PrivateFoldersBusAndUnprivilegedUser) {
  const std::string tmp = env("TW_TEST_TMP");
  // An empty prefix would match any path and make the loop below pass for nothing.
  ASSERT_FALSE(tmp.empty());
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                           "XDG_RUNTIME_DIR"}) {
    // rfind with position 0 matches only at the start, so this is a prefix test; an unset variable
    // yields npos and fails.
    EXPECT_EQ(env(name).rfind(tmp, 0), 0u) << name << " is not private: " << env(name);
  }
  EXPECT_STREQ(g_get_user_config_dir(), (tmp + "/config").c_str());
  EXPECT_NE(geteuid(), 0u) << "tests must not run as root";

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "");
  EXPECT_FALSE(env("DBUS_SESSION_BUS_ADDRESS").empty());
  g_object_unref(bus);
}

}  // namespace
