/*
 * Decides which page belongs in a pane from the kind of its address, and draws that page again
 * where the pane shows its landing page. A folder address changes nothing. When a Home address is
 * met with quick access off, the pane cannot be switched on the spot, so an idle callback does it
 * later. That callback looks up the window, the preference and the tab afresh, because each may
 * have changed since it was queued.
 */
#include "tw-app/window/environment/pane_environment.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

PaneEnvironment pane_environment_of(std::string_view address) {
  switch (classify_location_text(address)) {
    case PageKind::Home: return PaneEnvironment::Home;
    case PageKind::ThisPc: return PaneEnvironment::ThisPc;
    // Every kind without a case of its own counts as a folder, for which apply_pane_environment
    // does nothing.
    default: return PaneEnvironment::Folder;
  }
}

namespace {

// Quick access went off while a side showed Home: once the current redraw is over, the active
// side lists the home folder as a navigation does, and the other side of a split lists it in
// its own pane, its record holding the folder's address.
void list_home_folder_later(BrowserWindow& window, bool other_side) {
  // The window is held weakly, so a queued callback does not keep a closed one alive. GLib frees
  // this record through the destroy function once the callback has returned G_SOURCE_REMOVE.
  struct Later {
    WeakObject<TwBrowserWindow> window;
    bool other_side;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        const auto* later = static_cast<Later*>(data);
        Ref<TwBrowserWindow> alive = later->window.lock();
        if (!alive) {
          g_debug("Failed to upgrade `window`");
          return G_SOURCE_REMOVE;
        }
        BrowserWindow& w = BrowserWindow::of(alive.get());
        // Quick access may have come back on while the callback waited, and then the home page is
        // right after all.
        if (w.preferences_snapshot().home_quick_access) return G_SOURCE_REMOVE;
        TabState* tab = w.tabs().active_tab();
        if (tab == nullptr) return G_SOURCE_REMOVE;
        if (!later->other_side) {
          // The tab is the one active now, not the one active at queueing, so its address is
          // tested again: a tab that has left Home is not pulled to the home folder.
          if (classify_location_text(tab->history.current().address) == PageKind::Home) load_location(w, false);
          return G_SOURCE_REMOVE;
        }
        TabState* side = tab->other_side.get();
        if (side == nullptr || classify_location_text(side->history.current().address) != PageKind::Home)
          return G_SOURCE_REMOVE;
        // The Home entry is replaced, not followed by a new one, so the history gains no step.
        // This comes before the two calls below so that they find the folder's address already in
        // the record.
        side->history.replace_current(HistoryEntry{home_address(location_environment(w)), std::nullopt});
        w.tabs_changed();
        refresh_split_view(w);
        return G_SOURCE_REMOVE;
      },
      new Later{WeakObject<TwBrowserWindow>(window.widget()), other_side},
      +[](gpointer data) { delete static_cast<Later*>(data); });
}

}  // namespace

void apply_pane_environment(BrowserWindow& window, TwFolderPane* pane, std::string_view address) {
  FolderPane& folder = FolderPane::of(pane);
  if (folder.state() != PaneState::Landing) return;
  switch (pane_environment_of(address)) {
    case PaneEnvironment::Home:
      // With quick access off, a pane that is neither the active one nor the other side of the
      // split is left as it is.
      if (window.preferences_snapshot().home_quick_access) folder.show_landing(address);
      else if (pane == active_pane(window)) list_home_folder_later(window, false);
      else if (pane == other_side_pane(window)) list_home_folder_later(window, true);
      break;
    case PaneEnvironment::ThisPc: show_this_pc_page(window, folder.landing()); break;
    case PaneEnvironment::Folder: break;
  }
}

}  // namespace tw
