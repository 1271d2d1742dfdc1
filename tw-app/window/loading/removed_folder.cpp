/*
 * Turns a mount's removal into its root address and sorts out the panes whose address lies within
 * that root. Whether they leave or stay is decided once per removal, so they all take the same
 * path.
 */
#include "tw-app/window/loading/removed_folder.hpp"

#include "tw-core/network/mount_places.hpp"

namespace tw {

std::size_t handle_mount_removed(std::span<PaneLoading* const> panes, const RemovedMount& removed,
                                 const std::string& fallback) {
  const bool leave = removed.root.starts_with("file:") && !removed.network &&
                     !busy_drives_contains(removed.busy, removed.root);
  std::size_t changed = 0;
  for (PaneLoading* pane : panes) {
    if (!location_within(removed.root, pane->address())) continue;
    if (leave) {
      pane->leave_removed_mount(fallback);
      ++changed;
    } else if (pane->mark_disconnected()) {
      ++changed;
    }
  }
  return changed;
}

std::string fallback_folder_address(const std::string* path) {
  if (path != nullptr && !path->empty() && g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
    if (char* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr)) {
      std::string address(uri);
      g_free(uri);
      return address;
    }
  }
  return std::string("file://") + g_get_home_dir();
}

Connection watch_mount_removals(GVolumeMonitor* monitor, std::function<void(std::string root)> removed) {
  return connect(monitor, "mount-removed", [removed = std::move(removed)](GVolumeMonitor*, GMount* mount) {
    // The root and its URI string are owned here, so both are released once the address is copied.
    GFile* root = g_mount_get_root(mount);
    char* uri = g_file_get_uri(root);
    std::string address(uri);
    g_free(uri);
    g_object_unref(root);
    removed(std::move(address));
  });
}

}  // namespace tw
