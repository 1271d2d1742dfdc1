/*
 * Moves a window's panes off a mount that has gone, or lets them show that it was cut off. The
 * watch is set up once the shared monitor is ready and its connection is stored on the window
 * object. Each removal then gathers the panes that have a loader, hands them over together with a
 * fallback folder, and clears kept rows from below the lost root.
 */
#include "tw-app/window/disk_tools/removed_mounts.hpp"

#include <gio/gio.h>

#include <span>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/loading/removed_folder.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/selection_hold.hpp"
#include "tw-app/window/unmounting.hpp"
#include "tw-core/drives/busy_drives.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

constexpr const char* kWatchKey = "tw-removed-mounts-watch";

// Owned by the window object as keyed data, so it is deleted along with the window.
struct RemovalWatch {
  Connection removed;
};

}  // namespace

// Without a context there are no known folders to search, so the general fallback is used.
std::string window_disconnect_fallback(BrowserWindow& window) {
  if (window.context() == nullptr) return fallback_folder_address(nullptr);
  const std::vector<KnownFolder>& known = AppContext::of(window.context()).known_folders;
  return disconnect_fallback_folder(std::span<const KnownFolder>(known));
}

// Panes that are null or have no loader are skipped.
void window_mount_removed(BrowserWindow& window, const std::string& root) {
  std::vector<PaneLoading*> panes;
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr)
      if (PaneLoading* loading = FolderPane::of(pane).loading(); loading != nullptr) panes.push_back(loading);
  // The window's drives are gathered again only after this turn, so a share's folder is still
  // known as one here.
  const RemovedMount removed{root, is_network_location(location_environment(window), root), busy_drives()};
  // Hold and release must stay paired around the handler, which may change several panes in one
  // go.
  hold_selection_reactions(window);
  handle_mount_removed(panes, removed, window_disconnect_fallback(window));
  release_selection_reactions(window);
  // Matches the root itself as well as anything below it.
  drop_kept_rows(window, [&](const std::string& address) { return is_same_or_under(address, root); });
}

void watch_removed_mounts(BrowserWindow& window) {
  // The shared monitor, never made on the main thread.
  shared_volume_monitor();
  // The monitor may arrive after the window has closed, hence the weak reference. The inner
  // callback captures a weak one too, as the watch is stored on the window and must not keep it
  // alive.
  with_volume_monitor([weak = WeakObject<TwBrowserWindow>(window.widget())](GVolumeMonitor* monitor) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    auto* watch = new RemovalWatch;
    watch->removed = watch_mount_removals(monitor, [weak](std::string root) {
      Ref<TwBrowserWindow> shown = weak.lock();
      if (!shown) return g_debug("Failed to upgrade `window`");
      window_mount_removed(BrowserWindow::of(shown.get()), root);
    });
    // Setting the same key again deletes the earlier watch, so a repeated call replaces it.
    g_object_set_data_full(G_OBJECT(alive.get()), kWatchKey, watch,
                           [](gpointer data) { delete static_cast<RemovalWatch*>(data); });
  });
}

}  // namespace tw
