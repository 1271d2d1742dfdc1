// Mounting GVfs's test back end, which shows local files under "localtest://" with no local
// path: the road of network and device locations; and a server address shown through it.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace tw {

// Mounts the volume that holds `uri` (none asked for a password); true when it is mounted.
inline bool mount_enclosing_volume(const char* uri) {
  struct Mounting {
    bool done = false;
    bool ok = false;
  } mounting;
  GFile* root = g_file_new_for_uri(uri);
  GMountOperation* operation = g_mount_operation_new();
  g_file_mount_enclosing_volume(
      root, G_MOUNT_MOUNT_NONE, operation, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* m = static_cast<Mounting*>(data);
        GError* error = nullptr;
        m->ok = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error) ||
                g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED);
        g_clear_error(&error);
        m->done = true;
      },
      &mounting);
  // The answer always comes, a failure too; the callback writes into `mounting`.
  while (!mounting.done) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(operation);
  g_object_unref(root);
  return mounting.ok;
}

inline bool mount_localtest() { return mount_enclosing_volume("localtest:///"); }

inline bool localtest_mounted() {
  GFile* root = g_file_new_for_uri("localtest:///");
  GMount* mount = g_file_find_enclosing_mount(root, nullptr, nullptr);
  g_object_unref(root);
  if (mount == nullptr) return false;
  g_object_unref(mount);
  return true;
}

// Unmounts the test server as a user would, again while it is refused (a job of the last command
// can still hold it busy for a moment on a loaded machine) or not yet seen as gone.
inline void unmount_localtest() {
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < until) {
    GFile* root = g_file_new_for_uri("localtest:///");
    GMount* mount = g_file_find_enclosing_mount(root, nullptr, nullptr);
    g_object_unref(root);
    if (mount == nullptr) return;
    bool done = false;
    g_mount_unmount_with_operation(
        mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          if (!g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error)) {
            g_printerr("unmount of the test server refused: %s\n", error->message);
            g_error_free(error);
          }
          *static_cast<bool*>(data) = true;
        },
        &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    g_object_unref(mount);
    // The volume monitor hears of the unmount by a later signal.
    const gint64 heard = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (localtest_mounted() && g_get_monotonic_time() < heard) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(2000);
    }
    if (!localtest_mounted()) return;
  }
}

// "<scheme>://tw-staging/<path>" as GVfs's localtest back end shows <path>: a server address
// with no local path behind it, and no server needed. Once per scheme in a process.
inline void show_through_localtest(const char* scheme) {
  static std::set<std::string> shown;
  if (shown.contains(scheme)) return;
  auto* host = new std::string(std::string(scheme) + "://tw-staging");
  const bool registered = g_vfs_register_uri_scheme(
      g_vfs_get_default(), scheme,
      [](GVfs*, const char* identifier, gpointer data) -> GFile* {
        const std::string& prefix = *static_cast<std::string*>(data);
        const std::string_view text = identifier;
        if (!text.starts_with(prefix)) return nullptr;
        return g_file_new_for_uri(("localtest://" + std::string(text.substr(prefix.size()))).c_str());
      },
      host, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(registered) << scheme;
  shown.insert(scheme);
}

// The mounted test back end (or another GVfs back end of that type) as a server that does not
// answer: its own process (found through the private session bus's mount tracker) stops, and
// every call to it waits until the hold ends. A hold ends by itself after `most`, so a test that
// waits on the main loop for it cannot hang.
class LocaltestHold {
 public:
  explicit LocaltestHold(std::chrono::seconds most = std::chrono::seconds(30), std::string_view type = "localtest")
      : pid_(backend_pid(type)) {
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) {
      pid_ = 0;
      return;
    }
    watchdog_ = std::thread([this, most] {
      const auto until = std::chrono::steady_clock::now() + most;
      while (!ended_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(pid_, SIGCONT);
    });
  }
  ~LocaltestHold() { end(); }
  LocaltestHold(const LocaltestHold&) = delete;
  LocaltestHold& operator=(const LocaltestHold&) = delete;
  bool holds() const { return pid_ > 0 && !ended_; }
  void end() {
    ended_ = true;
    if (watchdog_.joinable()) watchdog_.join();
  }

 private:
  static pid_t backend_pid(std::string_view backend) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return 0;
    pid_t pid = 0;
    GVariant* mounts = g_dbus_connection_call_sync(
        bus, "org.gtk.vfs.Daemon", "/org/gtk/vfs/mounttracker", "org.gtk.vfs.MountTracker", "ListMounts2",
        g_variant_new("(b)", FALSE), G_VARIANT_TYPE("(a(sossssssbay(aya{sv})ay))"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    std::string owner;
    if (mounts != nullptr) {
      GVariant* list = g_variant_get_child_value(mounts, 0);
      for (gsize i = 0; i < g_variant_n_children(list) && owner.empty(); ++i) {
        GVariant* mount = g_variant_get_child_value(list, i);
        GVariant* spec = g_variant_get_child_value(mount, 10);
        GVariant* items = g_variant_get_child_value(spec, 1);
        const char* type = nullptr;
        if (g_variant_lookup(items, "type", "^&ay", &type) && type != nullptr && std::string_view(type) == backend) {
          const char* id = nullptr;
          g_variant_get_child(mount, 0, "&s", &id);
          owner = id;
        }
        g_variant_unref(items);
        g_variant_unref(spec);
        g_variant_unref(mount);
      }
      g_variant_unref(list);
      g_variant_unref(mounts);
    }
    if (!owner.empty()) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
          g_variant_new("(s)", owner.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 found = 0;
        g_variant_get(reply, "(u)", &found);
        pid = pid_t(found);
        g_variant_unref(reply);
      }
    }
    g_object_unref(bus);
    return pid;
  }

  pid_t pid_ = 0;
  std::atomic<bool> ended_{false};
  std::thread watchdog_;
};

inline void show_sftp_through_localtest() { show_through_localtest("sftp"); }

}  // namespace tw
