#include "tw-app/window/tab_strip/tab_views.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

std::string tab_icon_name(const std::string& address) {
  switch (classify_location_text(address)) {
    case PageKind::Home: return "user-home";
    case PageKind::Gallery: return "folder-pictures";
    case PageKind::ThisPc: return "computer";
    case PageKind::Network: return "network-workgroup";
    case PageKind::RecycleBin: return "user-trash";
    case PageKind::Recent:
    case PageKind::RecentLocations: return "document-open-recent";
    case PageKind::Settings: return "preferences-system";
    case PageKind::Folder: break;
  }
  if (address.starts_with("trash:")) return "user-trash";
  if (address.starts_with("recent:")) return "document-open-recent";
  if (address.starts_with("network:")) return "network-workgroup";
  return "folder";
}

std::vector<TabView> window_tab_views(BrowserWindow& window) {
  std::vector<TabView> views;
  if (window.tabs().empty()) return views;
  const Environment env = location_environment(window);
  for (const auto& tab : window.tabs().tabs()) {
    const std::string& address = tab->history.current().address;
    TabView view;
    view.address = address;
    view.title = location_home_title(env, address);
    view.tooltip = location_title(env, address);
    if (view.tooltip == view.title) view.tooltip.clear();
    view.id = tab->id;
    view.active = window.tabs().active() == tab->id;
    view.art = tab_icon_name(address);
    views.push_back(std::move(view));
  }
  return views;
}

void refresh_tab_strip(BrowserWindow& window) {
  if (window.parts().tab_strip == nullptr) return;
  TabStrip::set_tabs(window.parts().tab_strip, window_tab_views(window));
}

}  // namespace tw
