// The rows of a tab's last listing, kept in its record while another tab lists in the pane it
// had, so that coming back to the tab shows them at once. The folder's watch goes with them;
// while they are kept it only notes a change, and the tab reads its place again when shown.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/folder_watch.hpp"

namespace tw {

struct TabStore {
  Ref<GListStore> items;
  std::string address;
  FolderWatch watch;
  // Set by the watch (a change, a poll, an unmount) while the rows are kept.
  std::shared_ptr<bool> changed = std::make_shared<bool>(false);
};

}  // namespace tw
