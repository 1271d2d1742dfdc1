// The tabs of a window that show a previous version (a snapshot) of a folder, with the labels
// that tell them apart.
// Hook: the previous versions will open these tabs and label them; this is the list the tab
// removal needs.
#pragma once

#include <string>
#include <vector>

#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

class BrowserWindow;

struct VersionTab {
  TabId tab = 0;
  std::string label;    // the version's date, as the tab shows it
  std::string tooltip;  // the folder and the version
  friend bool operator==(const VersionTab&, const VersionTab&) = default;
};

// The window's list, empty at first.
[[nodiscard]] std::vector<VersionTab>& version_tabs(BrowserWindow& window);
// A removed tab's entries go.
void forget_version_tabs(BrowserWindow& window, TabId tab);

}  // namespace tw
