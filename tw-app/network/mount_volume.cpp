/*
 * Finds a volume by a text key, mounts it when needed and shows its root in a browser window.
 * mount_volume_task compares volume_key of the monitor's volumes with the wanted key, so the
 * caller's key must have been built the same way. An existing mount is opened at once; otherwise
 * GIO mounts asynchronously, and the callback holds the window only weakly, because the window may
 * close before the answer comes.
 */
#include "tw-app/network/mount_volume.hpp"

#include <gtk/gtk.h>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Takes ownership of a GLib string and frees it after the copy; null becomes an empty string,
// which volume_key reads as no identifier.
std::string take_string(char* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

void show_mount_failure(BrowserWindow& window, const std::string& sentence) {
  Dialog::ask(GTK_WINDOW(window.widget()), translate("Could not mount device"), sentence);
}

void open_root(BrowserWindow& window, GMount* mount) {
  Ref<GFile> root = adopt(g_mount_get_root(mount));
  navigate_or_toast(window, take_string(g_file_get_uri(root.get())));
}

}  // namespace

std::string volume_key(GVolume* volume) {
  for (const char* kind : {G_VOLUME_IDENTIFIER_KIND_UUID, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE})
    if (std::string id = take_string(g_volume_get_identifier(volume, kind)); !id.empty()) return id;
  if (Ref<GFile> root = adopt(g_volume_get_activation_root(volume))) {
    if (std::string uri = take_string(g_file_get_uri(root.get())); !uri.empty()) return uri;
  }
  return take_string(g_volume_get_name(volume));
}

void mount_volume_task(BrowserWindow& window, const std::string& key) {
  Ref<GVolumeMonitor> monitor = adopt(g_volume_monitor_get());
  GList* volumes = g_volume_monitor_get_volumes(monitor.get());
  Ref<GVolume> found;
  // The loop stops at the first match, and share takes a reference of its own because the list
  // below gives up its references.
  for (GList* l = volumes; l != nullptr && !found; l = l->next)
    if (volume_key(G_VOLUME(l->data)) == key) found = share(G_VOLUME(l->data));
  g_list_free_full(volumes, g_object_unref);
  if (!found) return show_mount_failure(window, translate("This volume is no longer available."));
  if (Ref<GMount> mount = adopt(g_volume_get_mount(found.get()))) return open_root(window, mount.get());
  // The prompts for passwords and questions come up in front of this window.
  GMountOperation* operation = gtk_mount_operation_new(GTK_WINDOW(window.widget()));
  g_volume_mount(found.get(), G_MOUNT_MOUNT_NONE, operation, nullptr,
                 +[](GObject* source, GAsyncResult* result, gpointer data) {
                   auto* weak = static_cast<WeakObject<TwBrowserWindow>*>(data);
                   Ref<TwBrowserWindow> alive = weak->lock();
                   delete weak;
                   GError* error = nullptr;
                   // The result is collected even when the window is gone, so that an error is
                   // received and can be freed.
                   const bool mounted = g_volume_mount_finish(G_VOLUME(source), result, &error);
                   if (!alive) {
                     if (error != nullptr) g_error_free(error);
                     return;
                   }
                   BrowserWindow& w = BrowserWindow::of(alive.get());
                   if (!mounted) {
                     // A failure the mount operation already handled, or a cancel, gets no second
                     // message.
                     const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED) ||
                                            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                     const std::string sentence = error != nullptr ? error->message : "";
                     if (error != nullptr) g_error_free(error);
                     if (!cancelled) show_mount_failure(w, sentence);
                     return;
                   }
                   // The finish call returns only success, so the mount is asked of the volume
                   // again.
                   if (Ref<GMount> mount = adopt(g_volume_get_mount(G_VOLUME(source)))) open_root(w, mount.get());
                 },
                 new WeakObject<TwBrowserWindow>(window.widget()));
  g_object_unref(operation);
}

}  // namespace tw
