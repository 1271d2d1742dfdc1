/*
 * Decides what a pane on its landing page shows for an address: the Home landing, the This PC
 * page, or nothing more for an ordinary folder. When Home meets quick access switched off, the
 * active pane is reloaded from an idle callback, which checks the window and the address again
 * before it loads.
 */
#include "tw-app/window/pages/pane_environment.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

PaneEnvironment pane_environment_of(std::string_view address) {
  switch (classify_location_text(address)) {
    case PageKind::Home: return PaneEnvironment::Home;
    case PageKind::ThisPc: return PaneEnvironment::ThisPc;
    default: return PaneEnvironment::Folder;
  }
}

namespace {

// Quick access went off while the pane showed Home: it lists the home folder once the current
// redraw is over.
void list_home_folder_later(BrowserWindow& window) {
  // The idle source owns this weak reference and frees it through the destroy function once the
  // callback has returned G_SOURCE_REMOVE.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock()) {
          BrowserWindow& w = BrowserWindow::of(alive.get());
          // The user may have switched tabs or moved on since the callback was queued, so it
          // reloads only if the active tab is still at Home.
          if (const TabState* tab = w.tabs().active_tab();
              tab != nullptr && classify_location_text(tab->history.current().address) == PageKind::Home)
            load_location(w, false);
        } else {
          g_debug("Failed to upgrade `window`");
        }
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

}  // namespace

void apply_pane_environment(BrowserWindow& window, TwFolderPane* pane, std::string_view address) {
  FolderPane& folder = FolderPane::of(pane);
  if (folder.state() != PaneState::Landing) return;
  switch (pane_environment_of(address)) {
    case PaneEnvironment::Home:
      if (window.preferences_snapshot().home_quick_access) folder.show_landing(address);
      else if (pane == active_pane(window)) list_home_folder_later(window);
      break;
    case PaneEnvironment::ThisPc: show_this_pc_page(window, folder.landing()); break;
    case PaneEnvironment::Folder: break;
  }
}

}  // namespace tw
