// The tabs of a window that show a previous version (a snapshot) of a folder, with the labels
// that tell them apart and the snapshot each was opened in: below its top folder every address
// belongs to that snapshot, even where no folder name says so.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/versions/snapshot_location.hpp"
#include "tw-core/versions/version_rows.hpp"

namespace tw {

class BrowserWindow;

struct VersionTab {
  TabId tab = 0;
  std::string label;    // the version's date, as the tab shows it
  std::string tooltip;  // the folder and the version
  SnapshotLocation snapshot;  // the snapshot's top folder and name
  friend bool operator==(const VersionTab&, const VersionTab&) = default;
};

// The window's list, empty at first.
[[nodiscard]] std::vector<VersionTab>& version_tabs(BrowserWindow& window);
// A removed tab's entries go.
void forget_version_tabs(BrowserWindow& window, TabId tab);

// The root itself or below it, trailing slashes aside: file:///a/bc is not below file:///a/b.
[[nodiscard]] bool address_at_or_below(std::string_view address, std::string_view root);
// Which snapshot the address belongs to as the tab sees it: the one the tab was opened in, else
// by the snapshot markers and the known snapshot roots.
[[nodiscard]] std::optional<SnapshotLocation> snapshot_location_for(BrowserWindow& window, TabId tab,
                                                                    std::string_view address);
// Shows the version in a new tab that remembers its snapshot; the failure's text otherwise.
[[nodiscard]] std::expected<void, std::string> open_version_tab(BrowserWindow& window,
                                                                const OpenVersionRequest& request);

}  // namespace tw
