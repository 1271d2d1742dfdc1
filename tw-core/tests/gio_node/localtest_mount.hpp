// Mounting GVfs's test back end, which shows local files under "localtest://" with no local
// path: the road of network and device locations; and a server address shown through it.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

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

inline void show_sftp_through_localtest() { show_through_localtest("sftp"); }

}  // namespace tw
