// Mounting GVfs's test back end, which shows local files under "localtest://" with no local
// path: the road of network and device locations.
#pragma once

#include <gio/gio.h>

namespace tw {

inline bool mount_localtest() {
  struct Mounting {
    bool done = false;
    bool ok = false;
  } mounting;
  GFile* root = g_file_new_for_uri("localtest:///");
  g_file_mount_enclosing_volume(
      root, G_MOUNT_MOUNT_NONE, nullptr, nullptr,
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
  g_object_unref(root);
  return mounting.ok;
}

}  // namespace tw
