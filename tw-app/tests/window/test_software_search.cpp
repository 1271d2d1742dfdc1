// The software-centre search through the private session bus: a stand-in software centre
// answering on its well-known name records what it was asked, and its absence is told; the
// Open with dialog's link to it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/open_with/open_with_dialog.hpp"
#include "tw-app/search/software_search.hpp"
#include "tw-app/tests/window/window_fixture.hpp"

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

// The Open with dialog's link: offered only while the software centre's desktop entry exists
// and the subject does not hide it.
TEST_F(SoftwareSearch, TheDialogOffersTheLinkOnlyWithTheSoftwareCentre) {
  const std::filesystem::path entry =
      std::filesystem::path(g_get_user_data_dir()) / "applications" / "org.gnome.Software.desktop";
  struct Case {
    bool installed;
    bool subject;
    bool hidden_for_subject;
    bool shown;
  };
  const Case cases[] = {
      {false, true, false, false}, {true, false, false, true}, {true, true, false, true},
      {true, true, true, false},   {false, true, true, false},
  };
  TwOpenWithDialog* dialog = open_with_dialog::create(nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::find_software_button(dialog))));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::format("installed {} subject {} hidden {}", c.installed, c.subject, c.hidden_for_subject));
    if (c.installed && !std::filesystem::exists(entry)) {
      std::filesystem::create_directories(entry.parent_path());
      std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Software\nExec=true\n";
    } else if (!c.installed) {
      std::filesystem::remove(entry);
    }
    ASSERT_TRUE(wait_until([&] { return software_centre_installed() == c.installed; }, 10000));
    open_with_dialog::set_subject(dialog, c.subject ? std::optional<std::string>("PNG image") : std::nullopt,
                                  c.hidden_for_subject);
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::find_software_button(dialog))), c.shown);
  }
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// A click sends the text the dialog keeps for its subject; with nobody answering, each failure
// replaces the error line's text; without a subject, or once the dialog is gone, nothing is sent.
TEST_F(SoftwareSearch, TheDialogsLinkAsksWithItsSubjectAndShowsFailuresInItsErrorLine) {
  const auto click = [](TwOpenWithDialog* dialog) {
    g_signal_emit_by_name(open_with_dialog::find_software_button(dialog), "clicked");
  };
  {
    StandInCentre centre;
    ASSERT_TRUE(wait_until([&] { return centre.owned; }));
    TwOpenWithDialog* dialog = open_with_dialog::create(nullptr);
    click(dialog);  // no subject yet
    open_with_dialog::set_subject(dialog, "image \"viewer\" for  PNG");
    click(dialog);
    click(dialog);
    ASSERT_TRUE(wait_until([&] { return centre.calls.size() == 2; }));
    EXPECT_EQ(centre.calls[0], "('search', [<'image \"viewer\" for  PNG'>], {})");
    EXPECT_EQ(centre.calls[1], centre.calls[0]);
    // Gone before its click's task ran: no call.
    TwOpenWithDialog* closing = open_with_dialog::create(nullptr);
    open_with_dialog::set_subject(closing, "closing");
    click(closing);
    gtk_window_destroy(GTK_WINDOW(closing));
    (void)wait_until([] { return false; }, 300);  // the click's task has run
    EXPECT_EQ(centre.calls.size(), 2u);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::error_label(dialog))));
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
  TwOpenWithDialog* dialog = open_with_dialog::create(nullptr);
  open_with_dialog::set_subject(dialog, "viewer");
  GtkLabel* line = open_with_dialog::error_label(dialog);
  click(dialog);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(line)); }, 15000));
  const std::string told = gtk_label_get_text(line);
  EXPECT_FALSE(told.empty());
  open_with_dialog::set_error_line(dialog, std::string("an older failure"));
  click(dialog);
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(line)) != "an older failure"; }, 15000));
  EXPECT_EQ(gtk_label_get_text(line), told);
  open_with_dialog::set_error_line(dialog, std::nullopt);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(line)));
  EXPECT_STREQ(gtk_label_get_text(line), "");
  gtk_window_destroy(GTK_WINDOW(dialog));
}

}  // namespace
}  // namespace tw
