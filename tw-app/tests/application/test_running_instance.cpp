// The running instance is asked over the session bus at the object path of the id it was
// connected with: a stand-in instance exports its actions under another id on the test bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <thread>

#include "tw-app/application/running_instance.hpp"
#include "tw-core/archive/object_path.hpp"

namespace tw {
namespace {

TEST(RunningInstance, AsksAtTheObjectPathOfItsOwnId) {
  const std::string id = "org.tidewell-probe.Second";
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::atomic<bool> ready = false;
  // The stand-in answers on its own thread, as a separate program would.
  std::thread instance([&] {
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GSimpleActionGroup* actions = g_simple_action_group_new();
    GSimpleAction* info = g_simple_action_new_stateful("runtime-info", nullptr, g_variant_new_string("probe build"));
    g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(info));
    const guint exported = g_dbus_connection_export_action_group(bus, application_object_path(id).c_str(),
                                                                 G_ACTION_GROUP(actions), nullptr);
    GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", id.c_str(), 4u),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
    ready = exported != 0 && owned != nullptr;
    g_main_loop_run(loop);
    g_dbus_connection_unexport_action_group(bus, exported);
    g_object_unref(info);
    g_object_unref(actions);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context);
  });
  while (!ready) std::this_thread::yield();
  auto running = RunningInstance::connect(id);
  ASSERT_TRUE(running);
  auto owner = running->name_owner();
  ASSERT_TRUE(owner && *owner);
  auto info = running->runtime_info(**owner);
  EXPECT_TRUE(info) << (info ? "" : info.error().message());
  if (info) {
    EXPECT_EQ(*info, "probe build");
  }
  g_main_loop_quit(loop);
  instance.join();
  g_main_loop_unref(loop);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace tw
