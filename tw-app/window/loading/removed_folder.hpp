// A drive or network share that went away while panes showed places on it: tabs inside a local
// drive leave it for the fallback folder; tabs inside a share, or inside a drive that a disk
// tool is working on, stay where they are and show that their drive was disconnected.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <span>
#include <string>

#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

struct RemovedMount {
  std::string root;                    // the address of the mount's root
  bool network = false;                // the root is the local path of a server or share
  std::span<const std::string> busy{};  // drives a format or relabel is working on
};

// Every pane of the window, main and split side alike. The number of panes that changed.
std::size_t handle_mount_removed(std::span<PaneLoading* const> panes, const RemovedMount& removed,
                                 const std::string& fallback);

// The address of the folder when it exists as a folder, else the home folder's.
[[nodiscard]] std::string fallback_folder_address(const std::string* path);

// The first known folder of kind 0 when it exists as a folder, else the home folder.
template <typename Known>
[[nodiscard]] std::string disconnect_fallback_folder(std::span<const Known> known) {
  for (const Known& folder : known)
    if (folder.kind == 0) return fallback_folder_address(&folder.path);
  return fallback_folder_address(nullptr);
}

// Calls back with the root address of every mount the monitor reports removed.
[[nodiscard]] Connection watch_mount_removals(GVolumeMonitor* monitor,
                                              std::function<void(std::string root)> removed);

}  // namespace tw
