// The place editor of a real window: refusals shown in the dialog, a folder added under its
// own name, an edit that keeps the entry's place, and the window's pin slot given back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/place_editor.hpp"
#include "tw-app/window/quick_access.hpp"

namespace tw {
namespace {

using testing::uri_of;
namespace fs = std::filesystem;

std::vector<GtkEntry*> entries_of(GtkWidget* widget) {
  std::vector<GtkEntry*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_ENTRY(c)) out.push_back(GTK_ENTRY(c));
    for (GtkEntry* e : entries_of(c)) out.push_back(e);
  }
  return out;
}

class PlaceEditor : public WindowFixture {
 protected:
  struct Adding {
    BrowserWindow* browser = nullptr;
    TwDialogFrame* frame = nullptr;  // held by the test
    std::vector<GtkEntry*> fields;   // Label, Location
  };
  // A shown window and its "Add entry" dialog; no fields when either did not come.
  Adding open_adding() {
    Adding out;
    TwBrowserWindow* window = build().new_window(app_, std::nullopt);
    out.browser = &BrowserWindow::of(window);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    out.frame = open_add_place_editor(*out.browser);
    EXPECT_NE(out.frame, nullptr);
    if (out.frame == nullptr) return out;
    g_object_ref(out.frame);
    out.fields = entries_of(GTK_WIDGET(out.frame));
    return out;
  }
};

std::string error_of(TwDialogFrame* frame) { return gtk_label_get_text(DialogFrame::of(frame).error_label()); }

TEST(PlaceEditorText, RecycleBinAndRecentTexts) {
  EXPECT_EQ(trash_or_recent_address("trash:///")->value_or(""), "trash:///");
  EXPECT_FALSE(trash_or_recent_address("/home/u"));
  EXPECT_FALSE(trash_or_recent_address("Documents"));
}

TEST_F(PlaceEditor, RefusalsThenAnAddAndAnEditInPlace) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "Editor" / "One");
  fs::create_directories(home / "Editor" / "Two");
  std::ofstream(home / "Editor" / "note.txt") << "x";
  auto [window, frame, fields] = open_adding();
  ASSERT_EQ(fields.size(), 2u);
  BrowserWindow& browser = *window;
  GtkEditable* label = GTK_EDITABLE(fields[0]);
  GtkEditable* location = GTK_EDITABLE(fields[1]);

  answer_place_editor(frame);
  EXPECT_EQ(error_of(frame), "Enter a folder or network location.");
  gtk_editable_set_text(location, (home / "Editor" / "note.txt").c_str());
  answer_place_editor(frame);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  EXPECT_EQ(error_of(frame), "Could not add: Only folders and network shares can be pinned to Quick access.");

  // Another pin of the window in flight: the dialog says so.
  set_pin_in_progress(browser, true);
  gtk_editable_set_text(location, (home / "Editor" / "One").c_str());
  answer_place_editor(frame);
  EXPECT_EQ(error_of(frame), "Another folder is being pinned. Try again in a moment.");
  set_pin_in_progress(browser, false);

  gtk_editable_set_text(label, "");
  answer_place_editor(frame);
  ASSERT_TRUE(testing::wait_for([&] { return DialogFrame::of(frame).closed(); }, 10000)) << error_of(frame);
  g_object_unref(frame);
  EXPECT_FALSE(pin_in_progress(browser));
  auto quick = quick_access_places(browser);
  const auto one = std::ranges::find_if(quick, [&](const QuickPlace& p) { return p.address == uri_of(home / "Editor" / "One"); });
  ASSERT_NE(one, quick.end());
  EXPECT_EQ(one->label, "One");
  const auto position = one - quick.begin();

  // A new location for it keeps its place in Quick access.
  frame = open_edit_place_editor(browser, uri_of(home / "Editor" / "One"));
  ASSERT_NE(frame, nullptr);
  g_object_ref(frame);
  const auto edit_fields = entries_of(GTK_WIDGET(frame));
  gtk_editable_set_text(GTK_EDITABLE(edit_fields[1]), (home / "Editor" / "Two").c_str());
  answer_place_editor(frame);
  ASSERT_TRUE(testing::wait_for([&] { return DialogFrame::of(frame).closed(); }, 10000)) << error_of(frame);
  g_object_unref(frame);
  quick = quick_access_places(browser);
  ASSERT_GT(quick.size(), std::size_t(position));
  EXPECT_EQ(quick[std::size_t(position)].address, uri_of(home / "Editor" / "Two"));
  EXPECT_FALSE(std::ranges::any_of(quick, [&](const QuickPlace& p) { return p.address == uri_of(home / "Editor" / "One"); }));
  EXPECT_FALSE(open_edit_place_editor(browser, "file:///not/a/place"));
}

// The process of GVfs's back end serving the mount, asked of the mount tracker and the bus;
// 0 when there is none.
pid_t backend_process(const char* scheme) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 0;
  pid_t found = 0;
  GVariant* mounts = g_dbus_connection_call_sync(bus, "org.gtk.vfs.Daemon", "/org/gtk/vfs/mounttracker",
                                                 "org.gtk.vfs.MountTracker", "ListMounts2", g_variant_new("(b)", FALSE),
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (mounts != nullptr) {
    GVariant* list = g_variant_get_child_value(mounts, 0);
    for (gsize i = 0; i < g_variant_n_children(list) && found == 0; ++i) {
      GVariant* mount = g_variant_get_child_value(list, i);
      const char* owner = nullptr;
      g_variant_get_child(mount, 0, "&s", &owner);
      GVariant* spec = g_variant_get_child_value(mount, 10);
      gchar* text = g_variant_print(spec, FALSE);
      const std::string printed = text;
      g_free(text);
      if (printed.find(std::string(scheme) + "'") != std::string::npos)
        if (GVariant* pid = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                        g_variant_new("(s)", owner), G_VARIANT_TYPE("(u)"),
                                                        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)) {
          guint32 number = 0;
          g_variant_get(pid, "(u)", &number);
          g_variant_unref(pid);
          found = pid_t(number);
        }
      g_variant_unref(spec);
      g_variant_unref(mount);
    }
    g_variant_unref(list);
    g_variant_unref(mounts);
  }
  g_object_unref(bus);
  return found;
}

// A location on a server that stops answering is given up at the check's time limit, and the
// dialog says that the location could not be checked.
TEST_F(PlaceEditor, ALocationThatNeverAnswersCouldNotBeChecked) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // "smb://tw-staging/..." as GVfs's test back end shows the test's folder; the back end is then
  // stopped, as a server that hangs.
  fs::create_directories(folder_ / "share");
  show_through_localtest("smb");
  if (!mount_localtest()) GTEST_SKIP() << "GVfs's test back end does not mount here";
  const pid_t backend = backend_process("localtest");
  ASSERT_GT(backend, 0);

  auto [window, frame, fields] = open_adding();
  ASSERT_EQ(fields.size(), 2u);
  BrowserWindow& browser = *window;
  GtkWidget* location = GTK_WIDGET(fields[1]);
  ASSERT_TRUE(testing::press(location));
  ASSERT_TRUE(testing::wait_for([&] {
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(location));
    return focus != nullptr && (focus == location || gtk_widget_is_ancestor(focus, location));
  }, 5000));
  const std::string hung = "smb://tw-staging" + (folder_ / "share").string();
  ASSERT_TRUE(testing::xdotool("type --delay 5 '" + hung + "'"));
  ASSERT_TRUE(testing::wait_for([&] { return hung == gtk_editable_get_text(GTK_EDITABLE(location)); }, 5000));
  ASSERT_EQ(::kill(backend, SIGSTOP), 0);
  ASSERT_TRUE(testing::xdotool("key Return"));
  const bool started = testing::wait_for([&] { return pin_in_progress(browser); }, 5000);
  const bool ended = started && testing::wait_for([&] { return !pin_in_progress(browser); }, kPinCheckLimitMs + 10000);
  ::kill(backend, SIGCONT);
  ASSERT_TRUE(started) << error_of(frame);
  ASSERT_TRUE(ended);
  EXPECT_EQ(error_of(frame), "Could not add: the location could not be checked.");
  EXPECT_FALSE(DialogFrame::of(frame).closed());
  g_object_unref(frame);
  unmount_localtest();
}

}  // namespace
}  // namespace tw
