// Who owns org.freedesktop.FileManager1 on the test's private session bus: nobody, another
// connection (named by its process's command name), or our own service.
#include "tw-core/integration/file_manager_owner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tw-core/base/gobject.hpp"
#include "tw-core/tests/integration/session_bus.hpp"

namespace tw {
namespace {

using test::spin_until;
Ref<GDBusConnection> new_connection() { return test::new_session_connection(); }

std::optional<FileManagerOwner> ask(GDBusConnection* connection, bool holds_name) {
  std::optional<FileManagerOwner> answer;
  lookup_file_manager_owner(connection, holds_name, [&](FileManagerOwner owner) { answer = std::move(owner); });
  spin_until([&] { return answer.has_value(); });
  return answer;
}

// Holds the name on a connection for as long as it lives.
struct HeldName {
  explicit HeldName(GDBusConnection* connection) {
    id = g_bus_own_name_on_connection(connection, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                      +[](GDBusConnection*, const char*, gpointer held) { *static_cast<bool*>(held) = true; },
                                      nullptr, &acquired, nullptr);
    spin_until([&] { return acquired; });
  }
  ~HeldName() {
    g_bus_unown_name(id);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  guint id = 0;
  bool acquired = false;
};

TEST(FileManagerOwner, NobodyAnotherProgramOrOurOwnService) {
  Ref<GDBusConnection> ours = new_connection();
  Ref<GDBusConnection> other = new_connection();
  ASSERT_TRUE(ours && other);
  const std::string us = g_dbus_connection_get_unique_name(ours.get());
  const std::string them = g_dbus_connection_get_unique_name(other.get());
  const std::string command = process_command_name(static_cast<guint32>(getpid()));
  ASSERT_FALSE(command.empty());

  EXPECT_EQ(ask(ours.get(), false), (FileManagerOwner{"", std::nullopt, false}));
  {
    HeldName held(other.get());
    ASSERT_TRUE(held.acquired);
    // Another connection: named by the command of the process behind it (this test here).
    EXPECT_EQ(ask(ours.get(), true), (FileManagerOwner{command, them, false}));
  }
  {
    HeldName held(ours.get());
    ASSERT_TRUE(held.acquired);
    EXPECT_EQ(ask(ours.get(), true), (FileManagerOwner{"Tidewell", us, true}));
    // A probe's record holds no name: our own process is named like any other.
    EXPECT_EQ(ask(ours.get(), false), (FileManagerOwner{command, us, false}));
  }
  EXPECT_EQ(process_command_name(0), "");
}

}  // namespace
}  // namespace tw
