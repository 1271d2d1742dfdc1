#include "tw-app/window/tab_strip/tab_views.hpp"

#include "tw-app/icons/file_icons.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/network_facts.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

constexpr std::uint8_t kSearchIcon = 122;

std::uint32_t icon(std::uint8_t code) { return art_code(ArtKind::ProgramIcon, code); }

}  // namespace

std::uint32_t search_tab_art() { return icon(kSearchIcon); }

namespace {

// A server or a share itself, not a folder inside it.
bool is_server_address(std::string_view address) {
  if (is_smb_server_or_share(address)) return true;
  const auto parts = parse_location(address);
  return parts && location_scheme_kind(parts->scheme) == SchemeKind::Server && !parts->authority.empty() &&
         (parts->path.empty() || parts->path == "/");
}

}  // namespace

LocationArtOf::LocationArtOf(BrowserWindow& window, const Environment& env) : window_(window), env_(env) {
  for (const DriveName& drive : env.drives)
    if (drive.root_address.starts_with("file:")) drive_roots_.push_back(drive.root_address);
}

std::uint32_t LocationArtOf::operator()(const std::string& address) {
  // The window's network places, read once, and only when an address is on the network.
  if (!places_ && is_network_location(env_, address)) places_ = window_.network_facts().places;
  return location_art(address, {&env_, places_ ? std::span<const NetworkPlaceRecord>(*places_)
                                                : std::span<const NetworkPlaceRecord>(), drive_roots_});
}

std::vector<TabView> window_tab_views(BrowserWindow& window) {
  std::vector<TabView> views;
  if (window.tabs().empty()) return views;
  const Environment env = location_environment(window);
  const Preferences prefs = window.preferences_snapshot();
  const bool with_query = !prefs.show_search_filter_bar;
  const bool searching = search_running(window);
  LocationArtOf art_of(window, env);
  for (const auto& tab : window.tabs().tabs()) {
    const HistoryEntry& entry = tab->history.current();
    const std::string& address = entry.address;
    TabView view;
    view.address = address;
    view.title = shown_with_visible_controls(history_entry_title(env, entry, with_query));
    view.tooltip = shown_with_visible_controls(location_title(env, address));
    if (is_server_address(address)) view.tooltip += " · " + translate("Network location");
    view.id = tab->id;
    view.active = window.tabs().active() == tab->id;
    // Each tab shows its own load, so a tab left while it lists keeps its ring; the active tab
    // also while a search runs in it.
    view.busy = tab->load.under_way() || (view.active && searching);
    view.art = entry.search_step ? search_tab_art() : art_of(address);
    // A previous version says so, by its name or as the collection of snapshots.
    for (const VersionTab& version : version_tabs(window)) {
      if (version.tab != tab->id) continue;
      const std::string name = version.label.empty() ? translate("Snapshot collection") : version.label;
      view.tooltip += " · " + translate("Previous version") + " · " + name;
      // The badge is the mark the user can turn off.
      if (prefs.mark_previous_versions) view.snapshot_label = name;
      break;
    }
    views.push_back(std::move(view));
  }
  return views;
}

void refresh_tab_strip(BrowserWindow& window) {
  if (window.parts().tab_strip == nullptr) return;
  TabStrip::set_tabs(window.parts().tab_strip, window_tab_views(window));
}

}  // namespace tw
