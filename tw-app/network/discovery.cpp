#include "tw-app/network/discovery.hpp"

#include <gio/gio.h>

namespace tw {

namespace {

constexpr const char* kStarted = "tw-network-discovery";

}  // namespace

void start_network_discovery(GObject* window) {
  if (g_object_get_data(window, kStarted) != nullptr) return;
  // The cancellable goes with the window, and with it a listing still under way.
  GCancellable* cancellable = g_cancellable_new();
  g_object_set_data_full(
      window, kStarted, cancellable, +[](gpointer data) {
        g_cancellable_cancel(G_CANCELLABLE(data));
        g_object_unref(data);
      });
  GFile* network = g_file_new_for_uri("network:///");
  g_file_enumerate_children_async(
      network, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE, G_PRIORITY_LOW, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        // What it lists reaches the Network page through its own listing; a failure means no
        // browsing here, which the page reports when it is shown.
        if (GFileEnumerator* found =
                g_file_enumerate_children_finish(G_FILE(source), result, nullptr)) {
          g_file_enumerator_close_async(found, G_PRIORITY_LOW, nullptr, nullptr, nullptr);
          g_object_unref(found);
        }
      },
      nullptr);
  g_object_unref(network);
}

bool network_discovery_started(GObject* window) {
  return g_object_get_data(window, kStarted) != nullptr;
}

}  // namespace tw
