// Phones through KDE Connect and GSConnect: python3-dbusmock stand-ins for both services on a
// private session bus list their devices, say which can receive files and take the files.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-core/integration/phone_link.hpp"

namespace tw {
namespace {

using S = PhoneService;

// Polls done while running the default main context, so callbacks delivered there can fire during
// the wait. Iterations do not block, which lets done be asked again at once. The deadline is read
// only between rounds, so a done that blocks can overrun it. done must bear being called many
// times.
template <typename F>
bool spin_until(F done, int ms = 10000) {
  // The monotonic clock counts microseconds, so the default 10000 ms becomes 10000000. Widening to
  // gint64 before multiplying keeps a large ms from overflowing int.
  const gint64 until = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  // Asked once more, so a condition met in the last iteration counts even if the deadline has
  // passed.
  return done();
}

TEST(PhoneLink, DevicePathsAndOrder) {
  // A valid path is the service's own prefix plus exactly one non-empty element. A nested a/b
  // fails, and so does a known prefix under the wrong service.
  const struct {
    S service;
    const char* path;
    bool valid;
  } cases[] = {
      {S::KdeConnect, "/modules/kdeconnect/devices/abc_1", true},
      {S::KdeConnect, "/modules/kdeconnect/devices/", false},
      {S::KdeConnect, "/modules/kdeconnect/devices/a/b", false},
      {S::KdeConnect, "/modules/kdeconnect/devices/a-b", false},  // not an object path
      {S::GsConnect, "/org/gnome/Shell/Extensions/GSConnect/Device/x1", true},
      {S::GsConnect, "/modules/kdeconnect/devices/x1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(phone_device(c.service, c.path, "n").has_value(), c.valid) << c.path;
  // Input order is deliberately wrong for both rules: case must be ignored, and the two names that
  // differ only in case stand with /p/2 ahead of /p/1. Plain byte order would give Beta, Pixel,
  // alpha, pixel, which is not the order expected below.
  std::vector<PhoneDevice> phones = {{"/p/2", "pixel", S::KdeConnect}, {"/p/3", "Beta", S::KdeConnect},
                                     {"/p/1", "Pixel", S::KdeConnect}, {"/p/4", "alpha", S::KdeConnect}};
  sort_phones(phones);
  std::vector<std::string> order;
  for (const auto& p : phones) order.push_back(p.object_path);
  EXPECT_EQ(order, (std::vector<std::string>{"/p/4", "/p/3", "/p/1", "/p/2"}));
}

TEST(PhoneLink, MenuIdsNameOnlyDevicesOfTheirService) {
  // An id is a service word, a colon and an object path, and the path must fit that service. The
  // second case has a valid GSConnect path but fails because its word says kdeconnect.
  const struct {
    const char* id;
    bool parses;
  } cases[] = {
      {"gsconnect:/org/gnome/Shell/Extensions/GSConnect/Device/abc", true},
      {"kdeconnect:/org/gnome/Shell/Extensions/GSConnect/Device/abc", false},
      {"kdeconnect:/modules/kdeconnect/devices/abc", true},
      {"/modules/kdeconnect/devices/abc", false},
      {"kdeconnect:/modules/kdeconnect/devices/../x", false},
      {"other:/modules/kdeconnect/devices/abc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_phone_id(c.id).has_value(), c.parses) << c.id;
  const auto phone = parse_phone_id("kdeconnect:/modules/kdeconnect/devices/abc");
  ASSERT_TRUE(phone);
  // Parsing and then formatting must give back the same text.
  EXPECT_EQ(phone_id(*phone), "kdeconnect:/modules/kdeconnect/devices/abc");
  // With the flag set, /app and /usr are not visible to the host; with it clear, the same /usr
  // path is. /usr2 shows that a whole path element is compared, not just the leading characters.
  EXPECT_FALSE(path_visible_to_host("/app/share/x.png", true));
  EXPECT_FALSE(path_visible_to_host("/usr/share/x.png", true));
  EXPECT_TRUE(path_visible_to_host("/usr2/x.png", true));
  EXPECT_TRUE(path_visible_to_host("/home/me/x.png", true));
  EXPECT_TRUE(path_visible_to_host("/usr/share/x.png", false));
}

// Gives each test its own bus and one connection, used both by the helpers and by the code under
// test. Within a test the order is start, then mock or add_object, since those two call a service
// that must already own its name.
class PhoneServices : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Bringing the bus up puts its address in the environment, so the connection below and the
    // spawned Python processes reach this bus. Connecting first would reach the user's real
    // session.
    g_test_dbus_up(bus_);
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    for (GPid pid : mocks_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      g_spawn_close_pid(pid);
    }
    // g_test_dbus_down waits for the shared session connection to go away, so the fixture's
    // reference must be dropped first. g_clear_object also accepts the null left by a failed
    // SetUp.
    g_clear_object(&session_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  // Returns true only once name has an owner on the bus. Spawning returns long before Python has
  // claimed the name, and a call made in between would find no service. A failed spawn, or no
  // owner within 10 seconds, gives false.
  bool start(const char* name, const char* path, const char* interface) {
    const char* argv[] = {"python3", "-m", "dbusmock", "--session", name, path, interface, nullptr};
    GPid pid = 0;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid, nullptr))
      return false;
    // Recorded before the wait, so TearDown also signals a process that never claims its name.
    mocks_.push_back(pid);
    return spin_until([&] {
      // The question goes to the bus daemon itself, so asking does not start the service. A failed
      // call leaves owned at FALSE and the poll goes on.
      GVariant* r = g_dbus_connection_call_sync(session_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      gboolean owned = FALSE;
      if (r) {
        g_variant_get(r, "(b)", &owned);
        g_variant_unref(r);
      }
      return owned != FALSE;
    });
  }
  // Calls the control interface that dbusmock adds to its objects. A floating args is consumed by
  // the call, so callers pass g_variant_new results directly. A failed assertion leaves only this
  // method: the failure is recorded and the test continues.
  void mock(const char* name, const char* path, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session_, name, path, "org.freedesktop.DBus.Mock", method, args,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_TRUE(reply) << method << ": " << error->message;
    g_variant_unref(reply);
  }
  void add_object(const char* name, const char* path, const char* interface, const char* method, const char* in,
                  const char* out, const char* code) {
    GVariantBuilder methods;
    g_variant_builder_init(&methods, G_VARIANT_TYPE("a(ssss)"));
    g_variant_builder_add(&methods, "(ssss)", method, in, out, code);
    // The request goes to the service's root object, because the object at path does not exist
    // until this call creates it. The empty property dictionary needs its type spelled out, and
    // g_variant_new consumes the methods builder.
    mock(name, "/" == std::string(path) ? path : rootof(name), "AddObject",
         g_variant_new("(ss@a{sv}a(ssss))", path, interface, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                       &methods));
  }
  // Must agree with the path the test gave to start. A name other than KDE Connect's gets the
  // GSConnect root.
  static const char* rootof(const char* name) {
    return std::string(name) == "org.kde.kdeconnect" ? "/modules/kdeconnect" : "/org/gnome/Shell/Extensions/GSConnect";
  }
  // Counts the logged calls of one method on one object. A failed query gives 0, so a test that
  // expects calls fails rather than passes.
  std::size_t calls(const char* name, const char* path, const char* method) {
    GVariant* reply = g_dbus_connection_call_sync(session_, name, path, "org.freedesktop.DBus.Mock", "GetMethodCalls",
                                                  g_variant_new("(s)", method), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                                  nullptr, nullptr);
    if (reply == nullptr) return 0;
    GVariant* list = g_variant_get_child_value(reply, 0);
    const std::size_t n = g_variant_n_children(list);
    g_variant_unref(list);
    g_variant_unref(reply);
    return n;
  }
  std::vector<PhoneDevice> listed() {
    // The optional tells "no answer yet" from "answered with no phones", which the first check in
    // the listing test depends on.
    std::optional<std::vector<PhoneDevice>> out;
    list_phones({{S::KdeConnect, session_}, {S::GsConnect, session_}}, [&](std::vector<PhoneDevice> p) { out = std::move(p); });
    EXPECT_TRUE(spin_until([&] { return out.has_value(); }, 20000));
    return out.value_or(std::vector<PhoneDevice>{});
  }
  GTestDBus* bus_ = nullptr;
  GDBusConnection* session_ = nullptr;
  std::vector<GPid> mocks_;
};

constexpr const char* kKde = "org.kde.kdeconnect";
constexpr const char* kGs = "org.gnome.Shell.Extensions.GSConnect";

TEST_F(PhoneServices, OnlyPairedReachablePhonesThatTakeFilesAreListed) {
  EXPECT_TRUE(listed().empty()) << "neither service runs, and neither is started";
  ASSERT_TRUE(start(kKde, "/modules/kdeconnect", "org.kde.kdeconnect.daemon"));
  mock(kKde, "/modules/kdeconnect", "AddMethod",
       g_variant_new("(sssss)", "org.kde.kdeconnect.daemon", "deviceNames", "bb", "a{ss}",
                     "ret = {'p1': 'Pixel', 'p2': 'alpha', 'p3': 'No share', 'a/b': 'Bad'}"));
  for (const char* id : {"p1", "p2", "p3"}) {
    const std::string path = std::string("/modules/kdeconnect/devices/") + id;
    add_object(kKde, path.c_str(), "org.kde.kdeconnect.device", "hasPlugin", "s", "b",
               std::string(id) == "p3" ? "ret = False" : "ret = args[0] == 'kdeconnect_share'");
  }
  ASSERT_TRUE(start(kGs, "/org/gnome/Shell/Extensions/GSConnect", "org.freedesktop.DBus.ObjectManager"));
  const char* device = "org.gnome.Shell.Extensions.GSConnect.Device";
  // g1 is both connected and paired; g2 and g3 each lack one of the two, so each flag is tested
  // alone.
  const std::string objects = std::string(
      "ret = {dbus.ObjectPath('/org/gnome/Shell/Extensions/GSConnect/Device/g1'): {'") + device +
      "': {'Name': 'Galaxy', 'Connected': True, 'Paired': True}}, "
      "dbus.ObjectPath('/org/gnome/Shell/Extensions/GSConnect/Device/g2'): {'" + device +
      "': {'Name': 'Away', 'Connected': False, 'Paired': True}}, "
      "dbus.ObjectPath('/org/gnome/Shell/Extensions/GSConnect/Device/g3'): {'" + device +
      "': {'Name': 'Stranger', 'Connected': True, 'Paired': False}}}";
  mock(kGs, "/org/gnome/Shell/Extensions/GSConnect", "AddMethod",
       g_variant_new("(sssss)", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", "", "a{oa{sa{sv}}}",
                     objects.c_str()));
  add_object(kGs, "/org/gnome/Shell/Extensions/GSConnect/Device/g1", "org.gtk.Actions", "Describe", "s", "(bgav)",
             "ret = (True, dbus.Signature('(sb)'), dbus.Array([], signature='v'))");
  const auto phones = listed();
  std::vector<std::string> names;
  for (const auto& p : phones) names.push_back(p.name);
  // Phones stay grouped by service, KDE Connect first, and are sorted within it: one sort over
  // both would put Galaxy before Pixel. p3 drops out for its False plugin answer, a/b because it
  // cannot form a device path.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Pixel", "Galaxy"}));
}

TEST_F(PhoneServices, SendingStopsAtTheFirstFailedFile) {
  ASSERT_TRUE(start(kKde, "/modules/kdeconnect", "org.kde.kdeconnect.daemon"));
  // The mock raises only for b.txt: a.txt succeeds, b.txt fails and c.txt must never arrive. The
  // failed call is logged too, hence the count of 2 below.
  add_object(kKde, "/modules/kdeconnect/devices/p1/share", "org.kde.kdeconnect.device.share", "shareUrl", "s", "",
             "if args[0].endswith('b.txt'): raise dbus.exceptions.DBusException('gone', name='org.kde.Failed')");
  std::optional<bool> sent;
  send_uris_to_phone(session_, *phone_device(S::KdeConnect, "/modules/kdeconnect/devices/p1", "Pixel"),
                     {"file:///tmp/a.txt", "file:///tmp/b.txt", "file:///tmp/c.txt"}, [&](bool all) { sent = all; });
  ASSERT_TRUE(spin_until([&] { return sent.has_value(); }));
  EXPECT_FALSE(*sent);
  EXPECT_EQ(calls(kKde, "/modules/kdeconnect/devices/p1/share", "shareUrl"), 2u) << "the third file is not sent";
  EXPECT_EQ(phone_send_error_text(),
            "The files could not be sent to the phone. Check that it is connected, then send them again.");
}

}  // namespace
}  // namespace tw
