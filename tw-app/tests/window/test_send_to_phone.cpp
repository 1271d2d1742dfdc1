// Send to a phone from the window: the selected files reach a python3-dbusmock stand-in for
// KDE Connect on the test's session bus, and what is not a phone's id sends nothing.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/phones.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/share/send_to_phone.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The mock owns this bus name, and the calls below are addressed to it. The share path is one
// phone's object: cut "/share" from its end and put "kdeconnect:" before it, and it is the id the
// tests hand to the send action.
constexpr const char* kKde = "org.kde.kdeconnect";
constexpr const char* kShare = "/modules/kdeconnect/devices/p1/share";

class SendToPhone : public WindowFixture {
 protected:
  // The mock goes before the base fixture is taken down, also when a test was skipped or failed
  // after spawning it.
  void TearDown() override {
    // Zero means nothing was spawned. The check matters because kill with pid 0 signals the test's
    // own process group.
    if (mock_ > 0) {
      kill(mock_, SIGTERM);
      waitpid(mock_, nullptr, 0);
      g_spawn_close_pid(mock_);
    }
    WindowFixture::TearDown();
  }
  GDBusConnection* session() {
    // The first call makes the connection and later calls in this process, from other tests too,
    // reuse it. No caller may unref it.
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
  }
  bool start_kde_connect() {
    // After --session come the bus name, the object path and the main interface of the mock's
    // first object. The list must end in null.
    const char* argv[] = {"python3", "-m", "dbusmock", "--session", kKde, "/modules/kdeconnect",
                          "org.kde.kdeconnect.daemon", nullptr};
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &mock_,
                       nullptr))
      return false;
    // Spawning returns before Python has claimed the name, so a call made right away could find
    // nobody there.
    if (!wait_until([&] { return owned(); }, 10000)) return false;
    GVariantBuilder methods;
    g_variant_builder_init(&methods, G_VARIANT_TYPE("a(ssss)"));
    // The four strings are method name, argument types, return types and the Python code to run.
    // With no code the mock just records the call, which is what shared() reads back.
    g_variant_builder_add(&methods, "(ssss)", "shareUrl", "s", "", "");
    // g_variant_new takes over the builder's contents and the floating empty property array, so
    // neither is freed here. The array needs its element type spelled out because it has no child
    // to infer it from.
    GVariant* reply = g_dbus_connection_call_sync(
        session(), kKde, "/modules/kdeconnect", "org.freedesktop.DBus.Mock", "AddObject",
        g_variant_new("(ss@a{sv}a(ssss))", kShare, "org.kde.kdeconnect.device.share",
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), &methods),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }
  // The question goes to the bus daemon, not to the mock, so it is answered before the mock is up.
  // A failed call counts as not owned, and start_kde_connect() asks again until its time runs out.
  bool owned() {
    GVariant* r = g_dbus_connection_call_sync(session(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kKde),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean yes = FALSE;
    if (r) {
      g_variant_get(r, "(b)", &yes);
      g_variant_unref(r);
    }
    return yes;
  }
  // The URIs the phone was given, in order.
  std::vector<std::string> shared() {
    std::vector<std::string> out;
    // The mock's log holds a timestamp and an argument list for each shareUrl call. A failed
    // request gives an empty list, so a caller that polls simply tries again.
    GVariant* reply = g_dbus_connection_call_sync(session(), kKde, kShare, "org.freedesktop.DBus.Mock",
                                                  "GetMethodCalls", g_variant_new("(s)", "shareUrl"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return out;
    GVariantIter* calls = nullptr;
    g_variant_get(reply, "(a(tav))", &calls);
    guint64 when = 0;
    GVariantIter* args = nullptr;
    // Each turn hands out a new argument iterator, freed at the end of the turn; the "v" format
    // likewise gives a reference that must be dropped once the string is copied.
    while (g_variant_iter_next(calls, "(tav)", &when, &args)) {
      GVariant* first = nullptr;
      if (g_variant_iter_next(args, "v", &first)) {
        out.emplace_back(g_variant_get_string(first, nullptr));
        g_variant_unref(first);
      }
      g_variant_iter_free(args);
    }
    g_variant_iter_free(calls);
    g_variant_unref(reply);
    return out;
  }
  GPid mock_ = 0;
};

TEST_F(SendToPhone, TheSelectedFilesReachThePhoneInOrder) {
  if (!start_kde_connect()) TW_SKIP_UNLESS_IN_ROOT("python3-dbusmock did not start");
  fs::create_directories(folder_ / "items");
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(folder_ / "items" / name) << name;
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_ / "items")), std::nullopt);
  FolderPane& pane = FolderPane::of(active_pane(w));
  // The folder is listed asynchronously, so both items must be in the pane before they can be
  // selected by URI.
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; }));
  const std::vector<std::string> files = {uri_of(folder_ / "items" / "a.jpg"), uri_of(folder_ / "items" / "b.jpg")};
  pane.select_uris(files);

  // A program on the bus names what it likes: only a phone's id is taken.
  activate_text(window, "send-to-phone", "kdeconnect:/somewhere/else");
  activate_text(window, "send-to-phone", "kdeconnect:/modules/kdeconnect/devices/p1");
  // One shareUrl call carries one URI, so two selected files make two log entries, a.jpg and then
  // b.jpg.
  ASSERT_TRUE(wait_until([&] { return shared().size() == 2; }, 10000));
  EXPECT_EQ(shared(), files);
  EXPECT_TRUE(w.last_toast().empty()) << w.last_toast();
}

// The window follows the service: its phone appears once the service is there, and a burst of
// signals lists the phones once. A later window of the program offers the phone at once, and
// keeps it after the first window has closed.
TEST_F(SendToPhone, TheWindowListsThePhonesOfAServiceThatStartsLater) {
  // The window opens before the mock exists, so the phone can only come from following the
  // service.
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  PhoneWatch& watch = window_phone_watch(w);
  for (int i = 0; i < 30; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(item_menu_window_facts(w).phones.empty());
  if (!start_kde_connect()) TW_SKIP_UNLESS_IN_ROOT("python3-dbusmock did not start");
  // The code string is the method's body in the mock: whatever the two booleans, it answers one
  // phone, p1, named Pixel.
  GVariant* added = g_dbus_connection_call_sync(
      session(), kKde, "/modules/kdeconnect", "org.freedesktop.DBus.Mock", "AddMethod",
      g_variant_new("(sssss)", "org.kde.kdeconnect.daemon", "deviceNames", "bb", "a{ss}", "ret = {'p1': 'Pixel'}"),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(added, nullptr);
  g_variant_unref(added);
  GVariantBuilder methods;
  g_variant_builder_init(&methods, G_VARIANT_TYPE("a(ssss)"));
  // This object answers yes for any plugin asked about, so p1 counts as able to receive files.
  g_variant_builder_add(&methods, "(ssss)", "hasPlugin", "s", "b", "ret = True");
  added = g_dbus_connection_call_sync(
      session(), kKde, "/modules/kdeconnect", "org.freedesktop.DBus.Mock", "AddObject",
      g_variant_new("(ss@a{sv}a(ssss))", "/modules/kdeconnect/devices/p1", "org.kde.kdeconnect.device",
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), &methods),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(added, nullptr);
  g_variant_unref(added);
  // The listing when the service appeared may have come before its methods: a signal asks again.
  ASSERT_TRUE(wait_until([&] { return watch.listings() >= 1; }, 5000));
  // A refresh may still be pending from the start of the service. Running the loop, sleeping and
  // running it again lets that finish, so that it is not counted as part of the burst.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  g_usleep(300000);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  const std::uint64_t before = watch.listings();
  // The synchronous calls do not run the default main loop, so the ten signals pile up and are
  // handled together later. If the count was 3 before, it must be 4 afterwards, not 13.
  for (int i = 0; i < 10; ++i) {
    GVariant* sent = g_dbus_connection_call_sync(
        session(), kKde, "/modules/kdeconnect", "org.freedesktop.DBus.Mock", "EmitSignal",
        g_variant_new("(sss@av)", "org.kde.kdeconnect.daemon", "deviceListChanged", "",
                      g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(sent, nullptr);
    g_variant_unref(sent);
  }
  ASSERT_TRUE(wait_until([&] { return watch.listings() > before; }, 5000));
  // Past the delay again: a second listing for the same burst would have started by now.
  g_usleep(2 * kPhoneRefreshDelay * 1000);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(watch.listings(), before + 1) << "one listing for the burst";
  // The count alone does not show that the names have arrived, so the phone itself is waited for.
  ASSERT_TRUE(wait_until([&] { return item_menu_window_facts(w).phones.size() == 1; }, 5000));
  const auto phones = item_menu_window_facts(w).phones;
  EXPECT_EQ(phones[0].name, "Pixel");
  EXPECT_EQ(phones[0].device_id, "kdeconnect:/modules/kdeconnect/devices/p1");

  TwBrowserWindow* later = AppContext::of(w.context()).new_window(app_, std::nullopt);
  ASSERT_NE(later, nullptr);
  BrowserWindow& l = BrowserWindow::of(later);
  // No loop turn or wait comes between opening this window and the check, so the phone must
  // already be known to the program.
  ASSERT_EQ(item_menu_window_facts(l).phones.size(), 1u) << "the later window waited for the bus";
  EXPECT_EQ(item_menu_window_facts(l).phones[0].name, "Pixel");
  gtk_window_destroy(GTK_WINDOW(window));
  // Work put off by destroying the first window gets its turn here, before the phone is looked for
  // again.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(item_menu_window_facts(l).phones.size(), 1u) << "the phones went with the first window";
}

}  // namespace
}  // namespace tw
