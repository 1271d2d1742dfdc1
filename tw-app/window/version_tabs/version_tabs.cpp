/*
 * Remembers which tabs of a window were opened on a snapshot, in a list that hangs on the window's
 * widget and is freed with it. Opening a version adds an entry, and looking up an address's
 * snapshot reads the entries before it tries the general rules. An entry stays until its tab is
 * forgotten, even while the tab shows a folder elsewhere.
 */
#include "tw-app/window/version_tabs/version_tabs.hpp"

#include <algorithm>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-core/versions/snapshot_banner.hpp"

namespace tw {

std::vector<VersionTab>& version_tabs(BrowserWindow& window) {
  constexpr const char* kKey = "tw-version-tabs";
  auto* list = static_cast<std::vector<VersionTab>*>(g_object_get_data(G_OBJECT(window.widget()), kKey));
  if (list == nullptr) {
    list = new std::vector<VersionTab>();
    g_object_set_data_full(G_OBJECT(window.widget()), kKey, list,
                           +[](gpointer data) { delete static_cast<std::vector<VersionTab>*>(data); });
  }
  return *list;
}

void forget_version_tabs(BrowserWindow& window, TabId tab) {
  std::erase_if(version_tabs(window), [tab](const VersionTab& entry) { return entry.tab == tab; });
}

bool address_at_or_below(std::string_view address, std::string_view root) {
  while (address.ends_with('/')) address.remove_suffix(1);
  while (root.ends_with('/')) root.remove_suffix(1);
  return address == root || (address.starts_with(root) && address.size() > root.size() && address[root.size()] == '/');
}

std::optional<SnapshotLocation> snapshot_location_for(BrowserWindow& window, TabId tab, std::string_view address) {
  for (const VersionTab& version : version_tabs(window))
    if (version.tab == tab && address_at_or_below(address, version.snapshot.root)) return version.snapshot;
  return snapshot_location(address, window_snapshot_sources(window));
}

std::expected<void, std::string> open_version_tab(BrowserWindow& window, const OpenVersionRequest& request) {
  if (auto failure = open_in_new_tab(window, request.version, false, window.preferences_snapshot().open_tabs_at_end))
    return std::unexpected(std::move(*failure));
  // Read after the tab was opened, because the entry is tied to whichever tab is active now. A
  // failed opening has already returned and leaves no entry.
  if (const auto tab = window.tabs().active()) {
    const SnapshotLocation snapshot{SnapshotLocation::Kind::Snapshot, request.show, request.snapshot};
    version_tabs(window).push_back({*tab, snapshot_banner_text(snapshot).detail, request.snapshot, snapshot});
  }
  // The strip and the banner are updated once the entry is in the list, so that they can find it.
  refresh_tab_strip(window);
  update_snapshot_banner(window);
  return {};
}

}  // namespace tw
