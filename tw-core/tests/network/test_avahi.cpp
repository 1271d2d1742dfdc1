// WebDAV services resolved through Avahi on the system bus, against a python3-dbusmock stand-in
// for Avahi on a private bus: resolved addresses, Avahi missing, a reply that does not read, and
// the limit of resolves in one browse.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/tests/support/child_process.hpp"
#include "tw-core/network/discovery.hpp"

namespace tw {
namespace {

// Runs the default main context on the calling thread until the condition holds or the time is up,
// so asynchronous callbacks arrive inside this call. It never blocks in the context, which lets
// the deadline work even when no event comes.
template <typename F>
bool spin_until(F done, int ms = 10000) {
  // The monotonic clock counts microseconds; widening ms first keeps the product from overflowing
  // an int.
  const gint64 until = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  // Asked once more, so a condition met by the very last iteration still counts as success.
  return done();
}

using testing_support::spawn;
using testing_support::stop;

// A private bus that GLib takes for the system bus, for the whole test program.
class SystemBus : public ::testing::Environment {
 public:
  // Starts a bus daemon and puts its address where GLib looks for the system bus. This has to
  // happen before the first system_bus() call, since the shared connection is then kept and a
  // later change of the variable would not move it.
  void SetUp() override {
    int out = -1;
    pid_ = spawn({"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork",
                  "--print-address=1"},
                 &out);
    ASSERT_GT(pid_, 0);
    std::string address;
    // Read byte by byte up to the newline: the daemon keeps running with its output open, so
    // waiting for the end of the stream would hang.
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address.push_back(c);
    close(out);
    // Empty when the daemon closed its output without printing an address.
    ASSERT_FALSE(address.empty());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override { stop(pid_); }

 private:
  GPid pid_ = 0;
};

// Held for the whole program: GLib keeps the shared connection only while someone does.
GDBusConnection* system_bus() {
  static GDBusConnection* bus = [] {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!connection) {
      ADD_FAILURE() << "no private system bus: " << error->message;
      // ADD_FAILURE only records the failure and would let the program go on with a null
      // connection, which no caller tests for.
      std::abort();
    }
    return connection;
  }();
  return bus;
}

// Asks the bus daemon itself, so the answer does not depend on the named service responding. A
// failed call or a timeout of one second counts as no owner.
bool name_has_owner(const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(system_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  // The "b" format writes a whole gboolean, which is an int, so a C++ bool would be too small for
  // it.
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// Avahi's server object, its methods given as Python by each test.
class AvahiStandIn {
 public:
  AvahiStandIn() {
    pid_ = spawn({"python3", "-m", "dbusmock", "--system", "org.freedesktop.Avahi", "/",
                  "org.freedesktop.Avahi.Server"});
    // The process exists before it has claimed its name; without this wait the first method() call
    // could find nobody to answer.
    EXPECT_TRUE(spin_until([] { return name_has_owner("org.freedesktop.Avahi"); }));
  }
  ~AvahiStandIn() {
    stop(pid_);
    // The name must be off the bus before the next test, because some tests begin by asserting
    // that no Avahi is there.
    spin_until([] { return !name_has_owner("org.freedesktop.Avahi"); });
  }
  void method(const char* name, const char* in, const char* out, const char* code) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        system_bus(), "org.freedesktop.Avahi", "/", "org.freedesktop.DBus.Mock", "AddMethod",
        g_variant_new("(sssss)", "org.freedesktop.Avahi.Server", name, in, out, code), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_TRUE(reply) << error->message;
    g_variant_unref(reply);
  }

 private:
  GPid pid_ = 0;
};

// Answers for "Files" and "Safe"; "Odd" gets a reply without TXT records; any other name is
// unknown to Avahi.
constexpr const char* kResolve = R"(
if args[2] == 'Files':
    ret = (2, 0, args[2], args[3], args[4], 'Box.local', 0, '192.0.2.1', dbus.UInt16(8080), [dbus.ByteArray(b'path=/dav')], dbus.UInt32(0))
elif args[2] == 'Safe':
    ret = (2, 0, args[2], args[3], args[4], 'box.local', 0, '192.0.2.1', dbus.UInt16(443), [], dbus.UInt32(0))
elif args[2] == 'Odd':
    ret = (2, 0, args[2], args[3], args[4], '', 0, '192.0.2.1', dbus.UInt16(80), [], dbus.UInt32(0))
else:
    raise dbus.exceptions.DBusException('no such service', name='org.freedesktop.Avahi.TimeoutError')
)";

NetworkEntry dav_entry(const std::string& name, const char* type = "_webdav._tcp") {
  return {name, "dnssd-server-x", "dav+sd://" + name + "." + type + ".local/"};
}

// Turns the asynchronous call into a plain one and returns each service as its address, a blank
// and its host. A string that ends in a blank therefore stands for a service without a host.
std::vector<std::string> add_services(std::vector<NetworkEntry> entries, std::vector<NetworkService> known = {}) {
  std::optional<std::vector<NetworkService>> result;
  add_webdav_services(std::move(entries), std::move(known), nullptr,
                      [&](std::vector<NetworkService> services) { result = std::move(services); });
  // The callback writes to a local variable, so the wait has to come before the return. After a
  // timeout the test fails here and the list below is empty.
  EXPECT_TRUE(spin_until([&] { return result.has_value(); }));
  std::vector<std::string> uris;
  for (const auto& s : result.value_or(std::vector<NetworkService>{})) uris.push_back(s.uri + " " + s.host);
  return uris;
}

TEST(AvahiDiscovery, ResolvedServicesTakeTheirHostAndKnownAddressesAreNotRepeated) {
  AvahiStandIn avahi;
  avahi.method("ResolveService", "iisssiu", "iissssisqaayu", kResolve);
  avahi.method("GetState", "", "i", "ret = 2");

  // Empty means that no answer has come yet, which a plain bool could not tell from the answer no.
  std::optional<bool> answers;
  avahi_answers(nullptr, [&](bool up) { answers = up; });
  ASSERT_TRUE(spin_until([&] { return answers.has_value(); }));
  EXPECT_TRUE(*answers);

  // "Safe" resolves to this same address, its port 443 being the default for davs, so it must not
  // appear a second time.
  const std::vector<NetworkService> known = {{"davs://box.local/", "Safe", "Safe", "box.local"}};
  // The known service comes first and the SMB entry adds nothing. "Files" gets its host in lower
  // case, its port and the path from its TXT record. "Odd", whose reply has an empty host name,
  // and "Gone", answered with an error, keep their own address and no host.
  EXPECT_EQ(add_services({dav_entry("Files"), {"NAS", "x", "smb://nas/"}, dav_entry("Safe", "_webdavs._tcp"),
                          dav_entry("Odd"), dav_entry("Gone")},
                         known),
            (std::vector<std::string>{"davs://box.local/ box.local", "dav://box.local:8080/dav box.local",
                                      "dav+sd://Odd._webdav._tcp.local/ ",
                                      "dav+sd://Gone._webdav._tcp.local/ "}));
}

TEST(AvahiDiscovery, WithoutAvahiServicesKeepTheirOwnAddress) {
  ASSERT_FALSE(name_has_owner("org.freedesktop.Avahi"));
  std::optional<bool> answers;
  avahi_answers(nullptr, [&](bool up) { answers = up; });
  ASSERT_TRUE(spin_until([&] { return answers.has_value(); }));
  EXPECT_FALSE(*answers);
  EXPECT_EQ(add_services({dav_entry("Files")}),
            (std::vector<std::string>{"dav+sd://Files._webdav._tcp.local/ "}));
}

TEST(AvahiDiscovery, AtMostThirtyTwoServicesAreResolved) {
  AvahiStandIn avahi;
  avahi.method("ResolveService", "iisssiu", "iissssisqaayu", R"(
ret = (2, 0, args[2], args[3], args[4], args[2].lower() + '.local', 0, '192.0.2.1', dbus.UInt16(80), [], dbus.UInt32(0))
)");
  std::vector<NetworkEntry> entries;
  // Two more than the limit: S33 and S34 are left out altogether, not passed on unresolved.
  for (int i = 1; i <= 34; ++i) entries.push_back(dav_entry("S" + std::to_string(i)));
  auto uris = add_services(entries);
  ASSERT_EQ(uris.size(), 32u);
  EXPECT_EQ(uris.front(), "dav://s1.local/ s1.local");
  EXPECT_EQ(uris.back(), "dav://s32.local/ s32.local");
}

DiscoverySupport probe(std::vector<std::string> schemes) {
  std::optional<DiscoverySupport> support;
  probe_discovery_support_of(schemes, nullptr, [&](DiscoverySupport s) { support = s; });
  EXPECT_TRUE(spin_until([&] { return support.has_value(); }));
  return support.value_or(DiscoverySupport{});
}

TEST(AvahiDiscovery, ProbeAsksOnlyTheBackEndsGvfsReads) {
  AvahiStandIn avahi;
  avahi.method("GetState", "", "i", "ret = 2");
  // A wsdd on the path, looked for but never run.
  gchar* folder = g_dir_make_tmp("tw-wsdd-XXXXXX", nullptr);
  ASSERT_TRUE(folder);
  const std::string wsdd = std::string(folder) + "/wsdd";
  // If it were ever run, the script would leave a file named wsdd.ran beside itself, which the
  // check after the loop looks for.
  ASSERT_TRUE(g_file_set_contents(wsdd.c_str(), "#!/bin/sh\ntouch \"$0.ran\"\n", -1, nullptr));
  ASSERT_EQ(chmod(wsdd.c_str(), 0755), 0);
  // Copied into a string, because the pointer from g_getenv may no longer hold once PATH is set
  // below.
  const std::string old_path = g_getenv("PATH");

  struct Case {
    std::vector<std::string> schemes;
    bool wsdd_on_path;
    DiscoverySupport support;
  };
  // The first flag follows the "network" scheme, the second "dns-sd" or "dnssd" while Avahi
  // answers, and the third needs both the "wsdd" scheme and the program. In the last case Avahi
  // and wsdd are both there, yet neither is counted, as their schemes are missing.
  const std::vector<Case> cases = {
      {{"file", "network", "dns-sd", "wsdd"}, true, {true, true, true}},
      {{"file", "dnssd"}, true, {false, true, false}},
      {{"network", "wsdd"}, false, {true, false, false}},
      {{"network", "smb"}, true, {true, false, false}},
  };
  for (const auto& c : cases) {
    // Without it, a path that holds no wsdd whatever the machine has installed.
    g_setenv("PATH", c.wsdd_on_path ? folder : "/nonexistent", TRUE);
    EXPECT_EQ(probe(c.schemes), c.support) << c.schemes.size() << " schemes, wsdd " << c.wsdd_on_path;
  }
  // Put back because later tests start their helper programs by bare name.
  g_setenv("PATH", old_path.c_str(), TRUE);
  EXPECT_FALSE(g_file_test((wsdd + ".ran").c_str(), G_FILE_TEST_EXISTS));
  // The script goes first, since g_rmdir removes only an empty folder.
  g_unlink(wsdd.c_str());
  g_rmdir(folder);
  g_free(folder);
}

TEST(AvahiDiscovery, ProbeWithoutAvahiCountsItAbsent) {
  ASSERT_FALSE(name_has_owner("org.freedesktop.Avahi"));
  // The "dns-sd" scheme is given, so the no comes from Avahi's absence and not from leaving it
  // unasked.
  EXPECT_FALSE(probe({"network", "dns-sd"}).avahi_running);
}

}  // namespace
}  // namespace tw

// The program has its own main to register the private bus, which is set up before the first test
// and stopped after the last. GoogleTest takes ownership of the environment, so nothing here
// deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tw::SystemBus);
  return RUN_ALL_TESTS();
}
