#include "tw-app/window/search_box/leave_search.hpp"

#include "tw-app/app_context/app_context.hpp"
#include <memory>

#include "tw-app/search/cache.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/search/search_state.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {

void leave_search_for_navigation(BrowserWindow& window, bool history_move) {
  TwSearchInfoStrip* strip = window.parts().search_strip;
  // A history move puts back that entry's own search, so the shown one always ends there.
  if (!history_move && strip != nullptr && search_active(window) && SearchInfoStrip::keeps_search(strip)) {
    hold_search_for_next_folder(window);
    g_idle_add_once([](gpointer data) {
      std::unique_ptr<WeakObject<TwBrowserWindow>> weak(static_cast<WeakObject<TwBrowserWindow>*>(data));
      Ref<TwBrowserWindow> hold = weak->lock();
      if (!hold) return g_warning("Failed to upgrade `window`");
      rerun_search_here(BrowserWindow::of(hold.get()));
    }, new WeakObject<TwBrowserWindow>(window.widget()));
  } else {
    clear_search(window);
  }
  if (TwFolderPane* pane = active_pane(window)) FolderPane::of(pane).select_uris({});
}

void restore_search_step(BrowserWindow& window) {
  // The search belongs to the window, not to the tab: the entry arrived at starts without one.
  clear_search(window);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(window.parts().search_box));
  const TabState* tab = window.tabs().active_tab();
  const auto& step = tab != nullptr ? tab->history.current_search_step() : std::nullopt;
  const std::string text = step ? step->query : std::string();
  if (step) restore_search_choices(window, step->strip_facets, step->all_cached, step->contents, step->current_only);
  if (text != gtk_editable_get_text(entry)) gtk_editable_set_text(entry, text.c_str());
  end_search_restore(window);
  // The selection and scroll the tab left on this step belong to its results, not to the
  // folder's listing; a scroll alone is held too.
  if (step && (!tab->selection.empty() || tab->pending_scroll))
    hold_search_view(window, tab->id, tab->selection, tab->pending_scroll);
}

void start_live_search(BrowserWindow& window) {
  // The cache root under the searched folder (the home folder on the home page) is scanned
  // again; the search does not wait for it.
  const auto folder = search_folder_of(window.current_location(), g_get_home_dir());
  if (folder && window.context() != nullptr)
    if (const auto& cache = AppContext::of(window.context()).search_cache)
      if (const auto root = root_touching(*cache, *folder)) cache->refresh_roots(*root, [](SearchCacheResult<void>) {});
  g_signal_emit_by_name(SearchBox::entry(window.parts().search_box), "search-changed");
}

}  // namespace tw
