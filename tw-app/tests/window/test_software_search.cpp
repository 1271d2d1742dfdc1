// The software-centre search through the private session bus: a stand-in software centre
// answering on its well-known name records what it was asked, and its absence is told.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/search_box/software_search.hpp"

namespace tw {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="ActivateAction">
      <arg type="s" name="name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// Owns org.gnome.Software on the test's session bus and keeps every ActivateAction call.
class StandInCentre {
 public:
  StandInCentre() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
          if (std::string(method) == "ActivateAction") {
            gchar* printed = g_variant_print(parameters, FALSE);
            static_cast<StandInCentre*>(data)->calls.emplace_back(printed);
            g_free(printed);
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/org/gnome/Software", info->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    g_dbus_node_info_unref(info);
    owner_ = g_bus_own_name_on_connection(bus_, "org.gnome.Software", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          +[](GDBusConnection*, const gchar*, gpointer data) {
                                            static_cast<StandInCentre*>(data)->owned = true;
                                          },
                                          nullptr, this, nullptr);
  }
  ~StandInCentre() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, object_);
    g_object_unref(bus_);
  }
  std::vector<std::string> calls;
  bool owned = false;

 private:
  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
};

class SoftwareSearch : public WindowFixture {};

// The text goes as it is, the single string of the action's parameter; each click is a call.
TEST_F(SoftwareSearch, TheTextReachesTheSoftwareCentreUnchanged) {
  StandInCentre centre;
  ASSERT_TRUE(wait_until([&] { return centre.owned; }));
  std::vector<std::string> errors;
  const std::string text = "image \"viewer\" for  PNG";
  for (int i = 0; i < 2; ++i)
    software_centre_search(text, [&](const std::string& error) { errors.push_back(error); });
  ASSERT_TRUE(wait_until([&] { return centre.calls.size() == 2; }));
  EXPECT_EQ(centre.calls[0], "('search', [<'image \"viewer\" for  PNG'>], {})");
  EXPECT_EQ(centre.calls[1], centre.calls[0]);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Nobody answering the name is a failure told in the asker's words, once per call.
TEST_F(SoftwareSearch, AnAbsentSoftwareCentreIsTold) {
  std::vector<std::string> errors;
  for (int i = 0; i < 2; ++i)
    software_centre_search("viewer", [&](const std::string& error) { errors.push_back(error); });
  ASSERT_TRUE(wait_until([&] { return errors.size() == 2; }, 15000));
  EXPECT_FALSE(errors[0].empty());
  EXPECT_FALSE(software_centre_installed()) << "the test system has no software centre";
}

}  // namespace
}  // namespace tw
