// The shared session bus connection stays alive after its last user lets it go: GLib disposes of
// a connection whose last reference goes while its worker thread may be answering a call on it.
#include <gtest/gtest.h>

#include "tw-core/base/session_bus.hpp"

namespace tw {
namespace {

bool alive(GWeakRef* weak) {
  GObject* object = static_cast<GObject*>(g_weak_ref_get(weak));
  if (object != nullptr) g_object_unref(object);
  return object != nullptr;
}

TEST(SessionBus, TheSharedConnectionOutlivesEveryUser) {
  GError* error = nullptr;
  GDBusConnection* bus = session_bus(&error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "");
  GWeakRef weak;
  g_weak_ref_init(&weak, bus);

  // Users that took references of their own and dropped them.
  for (int i = 0; i < 3; ++i) {
    GDBusConnection* user = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    EXPECT_EQ(user, bus);
    EXPECT_EQ(keep_session_bus(user), user);
    g_object_unref(user);
  }
  EXPECT_TRUE(alive(&weak));
  EXPECT_EQ(session_bus(), bus);
  g_weak_ref_clear(&weak);

  EXPECT_EQ(keep_session_bus(nullptr), nullptr);
}

}  // namespace
}  // namespace tw
