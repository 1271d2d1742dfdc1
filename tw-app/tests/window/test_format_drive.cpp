// Formatting a drive from the window, from the command to the toast: the drive comes from the
// scripted volume monitor, and the disks service is a python3-dbusmock stand-in for UDisks2 on
// a private bus that GLib takes for the system bus.
#include <gtest/gtest.h>

#include "tw-app/window/disk_tools/rename_entry.hpp"
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/window/disk_tools/format_entry.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-core/drives/busy_drives.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/network/mount_places.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

GPid spawn(std::vector<const char*> argv, int* out = nullptr) {
  argv.push_back(nullptr);
  GPid pid = 0;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &pid, nullptr, out, nullptr, nullptr))
    return 0;
  return pid;
}

void stop(GPid pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
}

constexpr const char* kBlock = "/org/freedesktop/UDisks2/block_devices/sdb1";

GtkEntry* first_entry(GtkWidget* root) {
  const std::vector<GtkWidget*> entries = root != nullptr ? collect_descendants(root, GTK_TYPE_ENTRY) : std::vector<GtkWidget*>{};
  return entries.empty() ? nullptr : GTK_ENTRY(entries.front());
}

// A private bus that GLib takes for the system bus, one for the whole program: GLib keeps its
// shared system connection, so the address must not change between tests.
class PrivateSystemBus : public ::testing::Environment {
 public:
  void SetUp() override {
    int out = -1;
    pid_ = spawn({"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"}, &out);
    ASSERT_GT(pid_, 0);
    std::string address;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address.push_back(c);
    close(out);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override { stop(pid_); }

 private:
  GPid pid_ = 0;
};
[[maybe_unused]] ::testing::Environment* const kSystemBus = ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);

class FormatDrive : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    system_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    ASSERT_NE(system_, nullptr);
    disks_ = spawn({"python3", "-m", "dbusmock", "--system", kDisksBusName, "/org/freedesktop/UDisks2/Manager",
                    "org.freedesktop.UDisks2.Manager"});
    ASSERT_TRUE(wait_until([&] { return owned(); }, 10000));
    mock("/org/freedesktop/UDisks2/Manager", "AddMethod",
         g_variant_new("(sssss)", "org.freedesktop.UDisks2.Manager", "ResolveDevice", "a{sv}a{sv}", "ao",
                       "ret = [dbus.ObjectPath('/org/freedesktop/UDisks2/block_devices/sdb1')] "
                       "if args[0]['path'] == '/dev/sdb1' else []"));
    mock("/org/freedesktop/UDisks2/Manager", "AddMethod",
         g_variant_new("(sssss)", "org.freedesktop.UDisks2.Manager", "CanFormat", "s", "bs",
                       "ret = (args[0] != 'ntfs', '')"));
    mock("/org/freedesktop/UDisks2/Manager", "AddObject",
         g_variant_new("(ss@a{sv}@a(ssss))", kBlock, "org.freedesktop.UDisks2.Block",
                       g_variant_parse(G_VARIANT_TYPE_VARDICT,
                                       "{'Drive': <objectpath '/org/freedesktop/UDisks2/drives/Stick'>, "
                                       "'IdUUID': <'U-1'>, 'IdLabel': <'STICK'>, 'Size': <uint64 8000000000>, "
                                       "'ReadOnly': <false>, 'IdType': <'vfat'>}",
                                       nullptr, nullptr, nullptr),
                       g_variant_new_array(G_VARIANT_TYPE("(ssss)"), nullptr, 0)));
    mock(kBlock, "AddProperties",
         g_variant_new("(s@a{sv})", "org.freedesktop.UDisks2.Filesystem",
                       g_variant_parse(G_VARIANT_TYPE_VARDICT, "{'MountPoints': <@aay []>}", nullptr, nullptr, nullptr)));
    for (const char* method : {"Unmount", "Mount"})
      mock(kBlock, "AddMethod",
           g_variant_new("(sssss)", "org.freedesktop.UDisks2.Filesystem", method, "a{sv}",
                         std::string_view(method) == "Mount" ? "s" : "", std::string_view(method) == "Mount" ? "ret = '/media/stick'" : ""));
    mock(kBlock, "AddMethod", g_variant_new("(sssss)", "org.freedesktop.UDisks2.Block", "Format", "sa{sv}", "", ""));

    const char* script = g_getenv("TW_SCRIPTED_DRIVES");
    ASSERT_NE(script, nullptr);
    script_ = script;
    fs::create_directories(folder_ / "usb");
    const std::string drives = "[usb]\nname=Backup Stick\nkind=removable\nroot=" + (folder_ / "usb").string() +
                               "\ncan-eject=true\nuuid=U-1\ndevice=/dev/sdb1\n";
    ASSERT_TRUE(g_file_set_contents(script_.c_str(), drives.c_str(), -1, nullptr));
    ASSERT_TRUE(wait_until([] { return volume_monitor().size() == 1; }, 10000));
  }
  void TearDown() override {
    g_file_set_contents(script_.c_str(), "", 0, nullptr);
    wait_until([] { return volume_monitor().empty(); }, 10000);
    stop(disks_);
    wait_until([&] { return !owned(); }, 10000);
    WindowFixture::TearDown();
    g_clear_object(&system_);
  }
  bool owned() {
    GVariant* reply = g_dbus_connection_call_sync(system_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kDisksBusName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean yes = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &yes);
      g_variant_unref(reply);
    }
    return yes;
  }
  void mock(const char* path, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(system_, kDisksBusName, path, "org.freedesktop.DBus.Mock", method,
                                                  args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_TRUE(reply) << method << ": " << error->message;
    g_variant_unref(reply);
  }
  // A method of the block device that returns nothing.
  void mock_method(const char* interface, const char* name, const char* in, const char* code) {
    mock(kBlock, "AddMethod", g_variant_new("(sssss)", interface, name, in, "", code));
  }
  // The first argument of each call of the block device's method.
  std::vector<std::string> calls(const char* name) {
    std::vector<std::string> out;
    GVariant* reply = g_dbus_connection_call_sync(system_, kDisksBusName, kBlock, "org.freedesktop.DBus.Mock",
                                                  "GetMethodCalls", g_variant_new("(s)", name), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return out;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      GVariant* call = g_variant_get_child_value(list, i);
      GVariant* args = g_variant_get_child_value(call, 1);
      std::string first;
      if (g_variant_n_children(args) > 0) {
        GVariant* boxed = g_variant_get_child_value(args, 0);
        GVariant* value = g_variant_get_variant(boxed);
        first = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
        g_variant_unref(value);
        g_variant_unref(boxed);
      }
      out.push_back(first);
      g_variant_unref(args);
      g_variant_unref(call);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return out;
  }
  static TwDialog* dialog_titled(const std::string& title) {
    TwDialog* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      const char* t = GTK_IS_WINDOW(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
      if (TW_IS_DIALOG(w) && gtk_widget_get_visible(w) && t != nullptr && title == t) found = TW_DIALOG(w);
      g_object_unref(w);
    }
    return found;
  }

  // Service code that waits for the gate file (at most half a minute), then runs `then`. The
  // stand-in answers one call at a time: a call that waits holds back every call after it.
  static std::string held_until(const fs::path& gate, const std::string& then) {
    return "for _ in range(600):\n    if __import__('os').path.exists('" + gate.string() +
           "'): break\n    time.sleep(0.05)\n" + then;
  }
  // A real format of the stick, started in the window through its dialogs and held in the
  // service until `release_format`.
  void start_held_format(TwBrowserWindow* window, const std::string& root) {
    format_gate_ = folder_ / "format-may-end";
    fs::remove(format_gate_);
    mock_method("org.freedesktop.UDisks2.Block", "Format", "sa{sv}", held_until(format_gate_, "").c_str());
    BrowserWindow& w = BrowserWindow::of(window);
    g_action_group_activate_action(G_ACTION_GROUP(window), "format-drive", g_variant_new_string(root.c_str()));
    ASSERT_TRUE(wait_until([] { return dialog_titled("Format Backup Stick") != nullptr; }, 15000)) << w.last_toast();
    answer(dialog_titled("Format Backup Stick"), "Start");
    ASSERT_TRUE(wait_until([] { return dialog_titled("Format this drive?") != nullptr; }));
    answer(dialog_titled("Format this drive?"), "OK");
    ASSERT_TRUE(wait_until([&] { return AppContext::of(w.context()).drive_formats->load() == 1; }));
  }
  void release_format(TwBrowserWindow* window) {
    ASSERT_TRUE(g_file_set_contents(format_gate_.c_str(), "", 0, nullptr));
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_TRUE(wait_until([&] { return w.last_toast() == "Backup Stick is formatted."; }, 15000)) << w.last_toast();
    ASSERT_TRUE(wait_until([&] { return AppContext::of(w.context()).drive_formats->load() == 0 && busy_drives().empty(); }));
  }

  GPid disks_ = 0;
  GDBusConnection* system_ = nullptr;
  std::string script_;
  fs::path format_gate_;
};

// The stick is offered what the service can make, formatted after the warning, and mounted
// again; Cancel in the warning leaves the dialog as it was and formats nothing.
TEST_F(FormatDrive, AStickIsFormattedAfterTheWarningAndMountedAgain) {
  fs::create_directories(folder_ / "NEW");
  const std::string mounted = "ret = '" + (folder_ / "NEW").string() + "'";
  mock(kBlock, "AddMethod",
       g_variant_new("(sssss)", "org.freedesktop.UDisks2.Filesystem", "Mount", "a{sv}", "s", mounted.c_str()));
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_ / "usb")), std::nullopt);
  g_action_group_activate_action(G_ACTION_GROUP(window), "format-drive",
                                 g_variant_new_string(uri_of(folder_ / "usb").c_str()));
  ASSERT_TRUE(wait_until([] { return dialog_titled("Format Backup Stick") != nullptr; }, 15000)) << w.last_toast();
  TwDialog* format = dialog_titled("Format Backup Stick");

  answer(format, "Start");
  ASSERT_TRUE(wait_until([] { return dialog_titled("Format this drive?") != nullptr; }));
  answer(dialog_titled("Format this drive?"), "Cancel");
  ASSERT_TRUE(wait_until([] { return dialog_titled("Format this drive?") == nullptr; }));
  EXPECT_TRUE(calls("Format").empty());
  EXPECT_EQ(dialog_titled("Format Backup Stick"), format);

  answer(format, "Start");
  ASSERT_TRUE(wait_until([] { return dialog_titled("Format this drive?") != nullptr; }));
  answer(dialog_titled("Format this drive?"), "OK");
  // The format holds no drive busy: its tabs are handled as for any mount that goes away, and
  // none is moved to the new mount point.
  bool busy = false;
  ASSERT_TRUE(wait_until([&] {
    busy = busy || busy_drives_contains(busy_drives(), uri_of(folder_ / "usb"));
    return w.last_toast() == "Backup Stick is formatted.";
  }, 15000)) << w.last_toast();
  EXPECT_FALSE(busy);
  EXPECT_EQ(dialog_titled("Format Backup Stick"), nullptr);
  EXPECT_EQ(calls("Unmount").size(), 1u);
  EXPECT_EQ(calls("Format"), std::vector<std::string>{"vfat"}) << "the stick's own file system, offered";
  EXPECT_EQ(calls("Mount").size(), 1u);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(w.current_location(), uri_of(folder_ / "usb"));
}

// An exFAT stick is unmounted for its new label and mounted again, and the window showing it
// follows it to where it is mounted now; while a format runs, renames wait, and while a rename
// runs, formats of the drive wait.
TEST_F(FormatDrive, AnExfatStickIsRenamedAndTheWindowFollowsItsNewMount) {
  fs::create_directories(folder_ / "Photos");
  mock(kBlock, "UpdateProperties",
       g_variant_new("(s@a{sv})", "org.freedesktop.UDisks2.Block",
                     g_variant_parse(G_VARIANT_TYPE_VARDICT, "{'IdType': <'exfat'>}", nullptr, nullptr, nullptr)));
  const std::string mounted = "ret = '" + (folder_ / "Photos").string() + "'";
  mock(kBlock, "AddMethod",
       g_variant_new("(sssss)", "org.freedesktop.UDisks2.Filesystem", "Mount", "a{sv}", "s", mounted.c_str()));
  mock(kBlock, "AddMethod",
       g_variant_new("(sssss)", "org.freedesktop.UDisks2.Filesystem", "SetLabel", "sa{sv}", "", ""));
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string root = uri_of(folder_ / "usb");
  // A tab behind the shown one, in a folder of the drive, goes along too.
  fs::create_directories(folder_ / "usb" / "Trips");
  ASSERT_EQ(w.navigate_to(uri_of(folder_ / "usb" / "Trips")), std::nullopt);
  const TabId behind = w.tabs().active_tab()->id;
  w.open_address(uri_of(folder_), false);
  ASSERT_TRUE(wait_until([&] { return w.tabs().size() == 2 && w.tabs().active_tab()->id != behind; }));
  ASSERT_EQ(w.navigate_to(root), std::nullopt);

  // A drive is not formatted while its rename runs.
  busy_drives_add(root);
  g_action_group_activate_action(G_ACTION_GROUP(window), "format-drive", g_variant_new_string(root.c_str()));
  EXPECT_EQ(w.last_toast(), "The drive is in use. Close the files and programs using it, then try again.");
  busy_drives_remove(root);

  g_action_group_activate_action(G_ACTION_GROUP(window), "rename-drive", g_variant_new_string(root.c_str()));
  ASSERT_TRUE(wait_until([] { return dialog_titled("Rename Backup Stick") != nullptr; }, 15000)) << w.last_toast();
  TwDialog* dialog = dialog_titled("Rename Backup Stick");
  GtkEntry* entry = first_entry(GTK_WIDGET(dialog));
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "STICK");
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "Photos"));
  answer(dialog, "Rename");
  ASSERT_TRUE(wait_until([] { return dialog_titled("Rename Backup Stick") == nullptr; }, 15000));
  EXPECT_EQ(calls("SetLabel"), std::vector<std::string>{"Photos"});
  EXPECT_EQ(calls("Unmount").size(), 1u);
  EXPECT_EQ(calls("Mount").size(), 1u);
  EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_ / "Photos"); })) << w.current_location();
  ASSERT_NE(w.tabs().find(behind), nullptr);
  EXPECT_EQ(w.tabs().find(behind)->history.current().address, uri_of(folder_ / "Photos" / "Trips"));
  EXPECT_TRUE(busy_drives().empty());

  // Nor is it renamed while a format runs, here started in another window.
  TwBrowserWindow* other = AppContext::of(w.context()).new_window(app_, std::nullopt);
  ASSERT_NO_FATAL_FAILURE(start_held_format(other, root));
  g_action_group_activate_action(G_ACTION_GROUP(window), "rename-drive", g_variant_new_string(root.c_str()));
  EXPECT_EQ(w.last_toast(), "Wait until the drive is formatted, then try again.");
  EXPECT_EQ(dialog_titled("Rename Backup Stick"), nullptr);
  ASSERT_NO_FATAL_FAILURE(release_format(other));
  EXPECT_EQ(calls("SetLabel"), std::vector<std::string>{"Photos"});
}

// A Rename dialog opened before a format of its drive starts refuses to relabel while that
// format runs: its confirmation checks again, and nothing reaches the service.
TEST_F(FormatDrive, ARenameConfirmedDuringAFormatOfItsDriveIsRefused) {
  mock_method("org.freedesktop.UDisks2.Filesystem", "SetLabel", "sa{sv}", "");
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string root = uri_of(folder_ / "usb");
  ASSERT_EQ(w.navigate_to(root), std::nullopt);
  // The rename is asked in one window and the format in another: a window's own dialogs hold
  // its input while they are shown, so only another window's rename can be confirmed meanwhile.
  TwBrowserWindow* other = AppContext::of(w.context()).new_window(app_, std::nullopt);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(BrowserWindow::of(other).navigate_to(root), std::nullopt);
  g_action_group_activate_action(G_ACTION_GROUP(window), "rename-drive", g_variant_new_string(root.c_str()));
  ASSERT_TRUE(wait_until([] { return dialog_titled("Rename Backup Stick") != nullptr; }, 15000)) << w.last_toast();
  TwDialog* rename = dialog_titled("Rename Backup Stick");
  ASSERT_NO_FATAL_FAILURE(start_held_format(other, root));

  // The format's dialogs opened over the Rename dialog: the person brings it back to the front.
  gtk_window_present(GTK_WINDOW(rename));
  answer(rename, "Rename");
  ASSERT_TRUE(wait_until([&] {
    return std::string(gtk_label_get_text(Dialog::of(rename).frame_state().error_label())) ==
           "Wait until the drive is formatted, then try again.";
  }, 15000));
  ASSERT_NO_FATAL_FAILURE(release_format(other));
  EXPECT_TRUE(calls("SetLabel").empty());
  ASSERT_EQ(dialog_titled("Rename Backup Stick"), rename);
  EXPECT_STREQ(gtk_label_get_text(Dialog::of(rename).frame_state().error_label()),
               "Wait until the drive is formatted, then try again.");
  EXPECT_FALSE(Dialog::of(rename).busy());
  answer(rename, "Cancel");
}

// While a format runs Tidewell stays and writes wait: a new folder is refused, the last window
// does not close, Quit is refused and the update installer waits, while another window may go;
// after the format the last one closes.
TEST_F(FormatDrive, WhileAFormatRunsTidewellStaysAndWritesWait) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  BrowserWindow& w = BrowserWindow::of(window);
  w.present_restored();
  const auto shown = [&] {
    TwToast* toast = w.parts().toast;
    return std::string(gtk_widget_get_mapped(GTK_WIDGET(toast)) ? gtk_label_get_text(Toast::of(toast).label()) : "");
  };
  ASSERT_NO_FATAL_FAILURE(start_held_format(window, uri_of(folder_ / "usb")));

  activate(window, "new-folder");
  EXPECT_EQ(shown(), "Wait until the drive is formatted, then try again.");
  EXPECT_FALSE(fs::exists(folder_ / "New folder"));
  // A second format is refused for the format that runs, also for a place that is no drive.
  for (const std::string& drive : {uri_of(folder_ / "usb"), std::string("smb://nas/share")}) {
    Toast::of(w.parts().toast).dismiss();
    g_action_group_activate_action(G_ACTION_GROUP(window), "format-drive", g_variant_new_string(drive.c_str()));
    EXPECT_EQ(shown(), "Wait until the drive is formatted, then try again.") << drive;
  }
  gtk_window_close(GTK_WINDOW(window));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_EQ(shown(), "Wait until the drive is formatted before closing Tidewell.");
  // Quit is refused in every window, and the update installer waits too.
  TwBrowserWindow* other = context.new_window(app_, uri_of(folder_));
  BrowserWindow::of(other).present_restored();
  Toast::of(w.parts().toast).dismiss();
  EXPECT_FALSE(state_->request_quit(app_));
  EXPECT_EQ(shown(), "Wait until the drive is formatted before closing Tidewell.");
  EXPECT_EQ(BrowserWindow::of(other).last_toast(), "Wait until the drive is formatted before closing Tidewell.");
  EXPECT_TRUE(dialog_blocked_by_operation(app_));

  // Another window may go while this one is left.
  g_object_ref(other);
  gtk_window_close(GTK_WINDOW(other));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(other)); }));
  g_object_unref(other);

  ASSERT_NO_FATAL_FAILURE(release_format(window));
  EXPECT_FALSE(dialog_blocked_by_operation(app_));
  g_object_ref(window);
  gtk_window_close(GTK_WINDOW(window));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  g_object_unref(window);
}

// A label typed on the drive's properties is set with the same checks and relabelling as the
// Rename dialog's, each outcome given back to the properties window instead of the toast.
TEST_F(FormatDrive, ADrivesPropertiesRenameItWithTheWindowsChecks) {
  mock_method("org.freedesktop.UDisks2.Filesystem", "SetLabel", "sa{sv}", "");
  BrowserWindow& w = BrowserWindow::of(open_window());
  const std::string root = uri_of(folder_ / "usb");
  ASSERT_EQ(w.navigate_to(root), std::nullopt);
  std::optional<std::expected<void, std::string>> outcome;
  const auto rename = [&](const std::string& location, const char* label) {
    outcome.reset();
    rename_drive_for_properties(w, location, drive_device_path(location), shown_mount_of(location), label,
                                [&](std::expected<void, std::string> got) { outcome = std::move(got); });
    return wait_until([&] { return outcome.has_value(); }, 15000);
  };
  // While a format runs in another window.
  TwBrowserWindow* other = AppContext::of(w.context()).new_window(app_, std::nullopt);
  ASSERT_NO_FATAL_FAILURE(start_held_format(other, root));
  ASSERT_TRUE(rename(root, "Photos"));
  EXPECT_EQ(*outcome, std::unexpected(std::string("Wait until the drive is formatted, then try again.")));
  ASSERT_NO_FATAL_FAILURE(release_format(other));
  ASSERT_TRUE(rename(uri_of(folder_), "Photos"));
  EXPECT_EQ(*outcome, std::unexpected(std::string("This drive cannot be renamed.")));
  EXPECT_TRUE(calls("SetLabel").empty());
  ASSERT_TRUE(rename(root, "Photos"));
  EXPECT_TRUE(outcome->has_value()) << outcome->error();
  EXPECT_EQ(calls("SetLabel"), std::vector<std::string>{"Photos"});
  EXPECT_TRUE(w.last_toast().empty()) << w.last_toast();
  EXPECT_TRUE(busy_drives().empty());
}

// A folder that is really mounted from a block device, so that its Properties window shows
// it as a drive with a label to edit; none when this machine has no such mount.
std::optional<fs::path> block_device_mount(const fs::path& avoid) {
  auto table = read_mountinfo();
  if (!table) return std::nullopt;
  std::optional<fs::path> found;
  for (const MountRecord& r : *table) {
    const fs::path at = r.mount_point;
    std::error_code error;
    if (!r.source.starts_with("/dev/") || !fs::is_directory(at, error) || access(at.c_str(), R_OK | X_OK) != 0)
      continue;
    // The window stays in a folder of its own, off the drive.
    if (at == "/" || avoid.string().starts_with(at.string() + "/")) continue;
    found = at;
  }
  return found;
}

// A label applied in the drive's Properties window while a format of that drive runs is refused
// in that window's error dialog, whether the format was running at Apply or started while the
// rename still looked the drive up; no label reaches the service, and an Apply after the format
// sets it.
TEST_F(FormatDrive, ALabelAppliedInTheDrivesPropertiesDuringAFormatIsRefused) {
  const std::optional<fs::path> mounted = block_device_mount(folder_);
  if (!mounted) GTEST_SKIP() << "no folder here is mounted from a block device";
  const std::string drives = "[disk]\nname=Backup Stick\nkind=removable\nroot=" + mounted->string() +
                             "\ncan-eject=true\nuuid=U-1\ndevice=/dev/sdb1\n";
  ASSERT_TRUE(g_file_set_contents(script_.c_str(), drives.c_str(), -1, nullptr));
  const std::string root = uri_of(*mounted);
  ASSERT_TRUE(wait_until([&] {
    const auto mounts = volume_monitor();
    return mounts.size() == 1 && shown_mount_of(root).get() == mounts.front().get();
  }, 10000));
  mock_method("org.freedesktop.UDisks2.Filesystem", "SetLabel", "sa{sv}", "");
  const fs::path format_may_end = folder_ / "format-may-end";
  mock_method("org.freedesktop.UDisks2.Block", "Format", "sa{sv}", held_until(format_may_end, "").c_str());
  const std::string same_place = "ret = '" + mounted->string() + "'";
  mock(kBlock, "AddMethod",
       g_variant_new("(sssss)", "org.freedesktop.UDisks2.Filesystem", "Mount", "a{sv}", "s", same_place.c_str()));
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  AppContext& context = AppContext::of(w.context());

  g_action_group_activate_action(G_ACTION_GROUP(window), "properties-of", g_variant_new_string(root.c_str()));
  GtkWindow* properties = nullptr;
  GtkEntry* label = nullptr;
  ASSERT_TRUE(wait_until([&] {
    properties = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (PropertiesWindow::of_widget(GTK_WIDGET(each.get())) != nullptr) properties = GTK_WINDOW(each.get());
    }
    label = properties != nullptr ? first_entry(PropertiesWindow::page_named(properties, "general")) : nullptr;
    return label != nullptr;
  }, 15000));
  ASSERT_TRUE(gtk_editable_get_editable(GTK_EDITABLE(label))) << "a local disk's label can be changed";
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(label), "Photos"));
  GtkButton* apply = PropertiesWindow::buttons(properties).apply;
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  // Up to the format's warning; the format starts when it is answered.
  const auto format_warning = [&]() -> TwDialog* {
    g_action_group_activate_action(G_ACTION_GROUP(window), "format-drive", g_variant_new_string(root.c_str()));
    if (!wait_until([] { return dialog_titled("Format Backup Stick") != nullptr; }, 15000)) return nullptr;
    answer(dialog_titled("Format Backup Stick"), "Start");
    wait_until([] { return dialog_titled("Format this drive?") != nullptr; });
    return dialog_titled("Format this drive?");
  };
  const auto error_over_properties = [&]() -> TwDialog* {
    GtkWindow* over = find_transient_window(properties);
    return over != nullptr && TW_IS_DIALOG(over) ? TW_DIALOG(over) : nullptr;
  };
  const auto refused_in_properties = [&](const char* what) {
    TwDialog* error = nullptr;
    ASSERT_TRUE(wait_until([&] { return (error = error_over_properties()) != nullptr; }, 15000)) << what;
    EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(Dialog::of(error).frame()).message_label()),
                 "Wait until the drive is formatted, then try again.") << what;
    EXPECT_NE(w.last_toast(), "Wait until the drive is formatted, then try again.") << what << ": told where it was asked";
    answer(error, "OK");
    ASSERT_TRUE(wait_until([&] { return error_over_properties() == nullptr; })) << what;
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label)), "Photos") << what;
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(apply))) << what << ": still a change to apply";
    EXPECT_TRUE(calls("SetLabel").empty()) << what;
  };

  // The format runs when Apply is pressed.
  TwDialog* warning = format_warning();
  ASSERT_NE(warning, nullptr) << w.last_toast();
  answer(warning, "OK");
  ASSERT_TRUE(wait_until([&] { return context.drive_formats->load() == 1; }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(apply)));
  refused_in_properties("a format running at Apply");
  EXPECT_EQ(context.drive_formats->load(), 1);
  ASSERT_TRUE(g_file_set_contents(format_may_end.c_str(), "", 0, nullptr));
  ASSERT_TRUE(wait_until([&] { return w.last_toast() == "Backup Stick is formatted."; }, 15000)) << w.last_toast();
  const auto format_ended = [&] { return context.drive_formats->load() == 0 && busy_drives().empty(); };
  ASSERT_TRUE(wait_until(format_ended));

  // The format starts while the service still looks the drive up for the rename: the rename
  // checks again before it sets the label.
  warning = format_warning();
  ASSERT_NE(warning, nullptr) << w.last_toast();
  const fs::path looking = folder_ / "looking-up";
  const fs::path look_up_may_end = folder_ / "look-up-may-end";
  const std::string look_up =
      "open('" + looking.string() + "', 'w').close()\n" +
      held_until(look_up_may_end, "ret = [dbus.ObjectPath('/org/freedesktop/UDisks2/block_devices/sdb1')] "
                                  "if args[0]['path'] == '/dev/sdb1' else []");
  mock("/org/freedesktop/UDisks2/Manager", "AddMethod",
       g_variant_new("(sssss)", "org.freedesktop.UDisks2.Manager", "ResolveDevice", "a{sv}a{sv}", "ao", look_up.c_str()));
  ASSERT_TRUE(testing::press(GTK_WIDGET(apply)));
  ASSERT_TRUE(wait_until([&] { return fs::exists(looking); }, 15000));
  answer(warning, "OK");
  ASSERT_TRUE(wait_until([&] { return context.drive_formats->load() == 1; }));
  ASSERT_TRUE(g_file_set_contents(look_up_may_end.c_str(), "", 0, nullptr));
  refused_in_properties("a format started during the look-up");
  ASSERT_TRUE(wait_until(format_ended, 15000));
  EXPECT_EQ(w.last_toast(), "Backup Stick is formatted.");
  EXPECT_TRUE(calls("SetLabel").empty());

  std::optional<ApplyOutcome> outcome;
  PropertiesWindow::apply_changes(properties, [&](ApplyOutcome got) { outcome = std::move(got); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }, 15000));
  EXPECT_TRUE(outcome->has_value()) << outcome->error();
  EXPECT_EQ(calls("SetLabel"), std::vector<std::string>{"Photos"});
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  EXPECT_TRUE(busy_drives().empty());
  gtk_window_destroy(properties);
}

// A file operation running in the window holds back a format, not a rename: the rename goes on
// to its dialog and relabels the drive while the copy waits for its answer.
TEST_F(FormatDrive, ADriveIsRenamedWhileACopyRuns) {
  mock_method("org.freedesktop.UDisks2.Filesystem", "SetLabel", "sa{sv}", "");
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string root = uri_of(folder_ / "usb");
  ASSERT_EQ(w.navigate_to(root), std::nullopt);
  ASSERT_TRUE(testing::start_held_copy(w, folder_ / "scratch"));
  g_action_group_activate_action(G_ACTION_GROUP(window), "format-drive", g_variant_new_string(root.c_str()));
  EXPECT_EQ(w.last_toast(), "Finish the current operation before formatting.");
  g_action_group_activate_action(G_ACTION_GROUP(window), "rename-drive", g_variant_new_string(root.c_str()));
  ASSERT_TRUE(wait_until([] { return dialog_titled("Rename Backup Stick") != nullptr; }, 15000)) << w.last_toast();
  TwDialog* dialog = dialog_titled("Rename Backup Stick");
  GtkEntry* entry = first_entry(GTK_WIDGET(dialog));
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "Photos"));
  answer(dialog, "Rename");
  ASSERT_TRUE(wait_until([] { return dialog_titled("Rename Backup Stick") == nullptr; }, 15000));
  EXPECT_EQ(calls("SetLabel"), std::vector<std::string>{"Photos"});
  EXPECT_TRUE(testing::release_held_copy(w));
}

TEST(FormatEntry, FatIsAskedAboutOnlyFromSixtyFourMebibytes) {
  const std::vector<FileSystemKind> all = {FileSystemKind::Exfat, FileSystemKind::Fat, FileSystemKind::Ntfs,
                                           FileSystemKind::Ext4};
  const std::vector<FileSystemKind> no_fat = {FileSystemKind::Exfat, FileSystemKind::Ntfs, FileSystemKind::Ext4};
  EXPECT_EQ(file_systems_to_ask(32ull << 20), no_fat);
  EXPECT_EQ(file_systems_to_ask(64ull << 20), all);
  EXPECT_EQ(file_systems_to_ask((64ull << 20) - 1), no_fat);
  EXPECT_EQ(format_finished_message("Stick", std::nullopt), "Stick is formatted.");
  EXPECT_EQ(format_finished_message("Stick", std::string("busy")), "Stick is formatted, but could not be mounted again.");
}

}  // namespace
}  // namespace tw
