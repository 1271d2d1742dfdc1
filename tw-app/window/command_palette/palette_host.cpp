/*
 * Supplies the callbacks a browser window's palette calls for its rows and for opening them. The
 * callbacks live in a PaletteHost stored on the window, so they capture a weak reference: a strong
 * one would make the window keep itself alive. Each callback locks that reference first, and once
 * the window is gone it returns an empty list or does nothing.
 */
#include "tw-app/window/command_palette/palette_host.hpp"

#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/typed_address.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

void install_palette_host(BrowserWindow& window) {
  const WeakObject<TwBrowserWindow> weak(window.widget());
  auto locked = [weak]() -> BrowserWindow* {
    Ref<TwBrowserWindow> w = weak.lock();
    if (!w) {
      g_debug("Failed to upgrade `window`");
      return nullptr;
    }
    return &BrowserWindow::of(w.get());  // the widget outlives the call: GTK holds it
  };
  // The section, glyph and target kind of these entries keep their defaults here;
  // open_command_palette sets them when it collects the rows.
  PaletteHost host;
  host.recent_locations = [locked] {
    std::vector<PaletteEntry> out;
    BrowserWindow* w = locked();
    if (w == nullptr) return out;
    const Environment env = location_environment(*w);
    for (const RecentLocation& recent : recent_items_snapshot()) {
      // The count is of rows already added, so the first 20 of the snapshot are kept in its order.
      if (out.size() == 20) break;
      PaletteEntry e;
      e.target = recent.address;
      // The matcher tries the title first and falls back to the detail, so a query can still find
      // a folder by the second text.
      e.title = location_home_title(env, recent.address);
      e.detail = location_title(env, recent.address);
      out.push_back(std::move(e));
    }
    return out;
  };
  host.places = [locked] {
    std::vector<PaletteEntry> out;
    BrowserWindow* w = locked();
    if (w == nullptr) return out;
    const Environment env = location_environment(*w);
    for (const SidebarQuickPlace& place : window_sidebar_places(*w).quick) {
      PaletteEntry e;
      e.target = place.address;
      e.title = place.label;
      e.detail = location_title(env, place.address);
      out.push_back(std::move(e));
    }
    return out;
  };
  host.navigate_or_toast = [locked](const std::string& address) {
    if (BrowserWindow* w = locked()) navigate_or_toast(*w, address);
  };
  // A typed row opens as text typed elsewhere: the address bar's own text stays.
  host.open_typed_address = [locked](const std::string& text) {
    if (BrowserWindow* w = locked()) open_typed_address(*w, text, true);
  };
  host.focus_active_pane = [locked] {
    // A window without an active pane leaves the focus where it is.
    if (BrowserWindow* w = locked())
      if (TwFolderPane* pane = active_pane(*w)) FolderPane::of(pane).focus_items();
  };
  set_palette_host(GTK_WINDOW(window.widget()), std::move(host));
}

}  // namespace tw
