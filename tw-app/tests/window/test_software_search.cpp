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
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {
namespace {

// Runs the software-centre search against a fake centre on the session bus. The fake registers an
// object, takes the well-known name and stores the parameters of incoming calls as printed
// GVariant text, which the tests compare with literals. Bus traffic is handled by the main loop,
// so a test first waits until the name is owned, then asks, then waits for the calls or errors to
// arrive. The last test reaches the same search from a browser window, through the Open with
// dialog.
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
  // The object is registered before the name is requested, so a caller that finds the name also
  // finds the object. Both registrations keep this as callback data, so the instance must stay at
  // its address until the destructor has ended them.
  StandInCentre() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // One static table serves all instances, since the handler finds its own instance through the
    // data pointer.
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
          if (std::string(method) == "ActivateAction") {
            // FALSE leaves out type annotations: the empty dictionary prints as {} and not as
            // @a{sv} {}, which the expected strings rely on.
            gchar* printed = g_variant_print(parameters, FALSE);
            static_cast<StandInCentre*>(data)->calls.emplace_back(printed);
            g_free(printed);
          }
          // A null value replies with an empty result, matching a method without out arguments.
          // Without a reply the caller would wait until its timeout.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    // The path is the bus name with dots turned into slashes, the convention of
    // org.freedesktop.Application.
    object_ = g_dbus_connection_register_object(bus_, "/org/gnome/Software", info->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go now.
    g_dbus_node_info_unref(info);
    // The request returns before the bus has answered; owned turns true only when the main loop
    // delivers the acquired callback.
    owner_ = g_bus_own_name_on_connection(bus_, "org.gnome.Software", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          +[](GDBusConnection*, const gchar*, gpointer data) {
                                            static_cast<StandInCentre*>(data)->owned = true;
                                          },
                                          nullptr, this, nullptr);
  }
  // Gives up the name first, so that new callers stop finding the centre, then the object, and the
  // connection last because both steps before it need it.
  ~StandInCentre() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, object_);
    g_object_unref(bus_);
  }
  // Printed parameter tuples in order of arrival.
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
  // The double quotes and the two spaces would expose any quoting, trimming or collapsing on the
  // way.
  const std::string text = "image \"viewer\" for  PNG";
  for (int i = 0; i < 2; ++i)
    software_centre_search(text, [&](const std::string& error) { errors.push_back(error); });
  ASSERT_TRUE(wait_until([&] { return centre.calls.size() == 2; }));
  // GVariant prints strings in single quotes unless they contain one, so the inner double quotes
  // appear without backslashes.
  EXPECT_EQ(centre.calls[0], "('search', [<'image \"viewer\" for  PNG'>], {})");
  EXPECT_EQ(centre.calls[1], centre.calls[0]);
  // errors.front() is evaluated only when the check fails, so it never runs on an empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Nobody answering the name is a failure told in the asker's words, once per call.
TEST_F(SoftwareSearch, AnAbsentSoftwareCentreIsTold) {
  std::vector<std::string> errors;
  for (int i = 0; i < 2; ++i)
    software_centre_search("viewer", [&](const std::string& error) { errors.push_back(error); });
  // Both requests must report: if they shared one error, the size would stop at 1 and the wait
  // would run out.
  ASSERT_TRUE(wait_until([&] { return errors.size() == 2; }, 15000));
  EXPECT_FALSE(errors[0].empty());
  EXPECT_FALSE(software_centre_installed()) << "the test system has no software centre";
}

// Open with from the window for a real file: the link shows once the listing is taken, with the
// software centre installed; a real click asks the stand-in for the file's content type, and the
// dialog stays open. A folder gets no link.
TEST_F(SoftwareSearch, TheWindowsOpenWithAsksTheSoftwareCentreForTheFilesType) {
  // Skips before anything is written, so a skipped run leaves no desktop entry behind.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path entry =
      std::filesystem::path(g_get_user_data_dir()) / "applications" / "org.gnome.Software.desktop";
  std::filesystem::create_directories(entry.parent_path());
  // The temporary stream closes at the end of the statement, so the entry is complete before the
  // wait starts.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Software\nExec=true\n";
  ASSERT_TRUE(wait_until([] { return software_centre_installed(); }, 10000));
  StandInCentre centre;
  ASSERT_TRUE(wait_until([&] { return centre.owned; }));
  const std::filesystem::path file = folder_ / "picture.png";
  // The eight signature bytes make the content agree with the .png name, so both point to
  // image/png.
  std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
  std::filesystem::create_directories(folder_ / "inner");
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwFolderPane* pane = active_pane(w);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).listed_address() == uri_of(folder_); }));
  // Finds the visible Open with dialog among the toplevels, or null. The model hands out a new
  // reference per item, which is dropped at once; the returned pointer is borrowed and valid only
  // until the dialog is destroyed.
  const auto shown_chooser = [] {
    TwOpenWithDialog* chooser = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* shown = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (TW_IS_OPEN_WITH_DIALOG(shown) && gtk_widget_get_visible(shown)) chooser = TW_OPEN_WITH_DIALOG(shown);
      g_object_unref(shown);
    }
    return chooser;
  };
  // Takes a hidden error label as the sign that the dialog has its listing.
  const auto listed = [](TwOpenWithDialog* dialog) {
    return !gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::error_label(dialog)));
  };

  FolderPane::of(pane).select_uris({uri_of(folder_ / "inner")});
  activate(window, "open-with");
  TwOpenWithDialog* chooser = nullptr;
  // The assignment inside the condition refreshes chooser on each poll, and the null test before
  // listed() keeps a missing dialog from being queried.
  ASSERT_TRUE(wait_until([&] { return (chooser = shown_chooser()) != nullptr && listed(chooser); }, 10000));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::find_software_button(chooser))));
  // Closed before the second round, so that shown_chooser cannot return the folder's dialog for
  // the file.
  gtk_window_destroy(GTK_WINDOW(chooser));

  FolderPane::of(pane).select_uris({uri_of(file)});
  activate(window, "open-with");
  ASSERT_TRUE(wait_until([&] { return (chooser = shown_chooser()) != nullptr && listed(chooser); }, 10000));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(chooser)); }, 5000));
  GtkWidget* link = GTK_WIDGET(open_with_dialog::find_software_button(chooser));
  ASSERT_TRUE(gtk_widget_get_visible(link));
  ASSERT_TRUE(gtk_widget_is_sensitive(link));
  // Before layout the width is 0 and the halves below would aim at the link's corner instead of
  // its middle.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(link) && gtk_widget_get_width(link) > 0; }));
  ASSERT_TRUE(testing::pointer_to(link, gtk_widget_get_width(link) / 2.0, gtk_widget_get_height(link) / 2.0));
  ASSERT_TRUE(testing::xdotool("click 1"));
  ASSERT_TRUE(wait_until([&] { return !centre.calls.empty(); }, 10000));
  // The search text is the content type, not the file's name or address.
  EXPECT_EQ(centre.calls[0], "('search', [<'image/png'>], {})");
  // The same pointer among the visible toplevels proves that the dialog was neither closed nor
  // replaced.
  EXPECT_EQ(shown_chooser(), chooser);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(open_with_dialog::error_label(chooser))));
  gtk_window_destroy(GTK_WINDOW(chooser));
  // Takes the centre away again for tests that share this data directory and expect none.
  std::filesystem::remove(entry);
}

}  // namespace
}  // namespace tw
