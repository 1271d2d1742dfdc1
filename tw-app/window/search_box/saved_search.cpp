/*
 * Stores the window's current search as a record, and later finds that record by folder and text
 * to run it again or forget it. Opening works in two stages: the navigation is started at once,
 * and the scope and text are put in from an idle callback. Both the idle callback and the answer
 * to a save hold the window weakly, so a window closed in the meantime is left alone.
 */
#include "tw-app/window/search_box/saved_search.hpp"

#include <algorithm>
#include <optional>
#include <ranges>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/saved_searches.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

void save_search(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  TwAppContext* context = window.context();
  // Without a tab, a context or an address there is nothing to save, and the command ends without
  // a toast.
  if (tab == nullptr || context == nullptr || tab->history.current().address.empty()) return;
  const std::string folder = tab->history.current().address;
  const std::string text = gtk_editable_get_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)));
  const SearchScope scope = search_scope(window);
  const std::string title = location_home_title(location_environment(window), folder);
  auto record = SavedSearch::for_folder(folder, text, title);
  // A folder and text that cannot form a record end here with the reason shown, before anything is
  // added to the list.
  if (!record) return window.show_toast(record.error().message());
  record->search_in = scope.contents ? SearchIn::NamesAndContents : SearchIn::Names;
  record->all_cached_folders = scope.all_cached;
  add_saved_search(context, std::move(*record),
                   [weak = WeakObject<TwBrowserWindow>(window.widget())](std::optional<std::string> error) {
                     // The answer may come after the window has closed. The search has been handed
                     // over by then, and only the toast is dropped.
                     Ref<TwBrowserWindow> alive = weak.lock();
                     if (!alive) return;
                     BrowserWindow::of(alive.get()).show_toast(error ? *error : translate("Search saved to the navigation pane"));
                   });
}

void open_saved_search(BrowserWindow& window, const std::string& folder, const std::string& text) {
  // Stays empty when no record matches, for example one forgotten in the meantime. The text is
  // then searched with the scope the window already has.
  std::optional<SearchScope> saved;
  if (TwAppContext* context = window.context())
      for (const SavedSearch& record : std::views::reverse(saved_search_list(context).list))
        if (record.folder == folder && record.text == text) {
          // The list is walked from its end, so of two records with the same folder and text the
          // later one gives the scope.
          saved = SearchScope{record.all_cached_folders, record.search_in == SearchIn::NamesAndContents};
          break;
        }
  // A failed navigation returns before the idle callback is queued, so the saved text is not
  // searched in the wrong folder.
  if (const auto failure = record_navigation(window, folder)) return window.show_toast(*failure);
  // After the navigation has left the old place and its search.
  struct Open {
    // The callback owns copies of the text and scope, since the caller's strings may be gone when
    // it runs.
    WeakObject<TwBrowserWindow> window;
    std::string text;
    std::optional<SearchScope> scope;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
    const auto* open = static_cast<const Open*>(data);
    Ref<TwBrowserWindow> alive = open->window.lock();
    if (!alive) {
      g_warning("Failed to upgrade `window`");
      return G_SOURCE_REMOVE;
    }
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // The scope goes in before the text: setting the text is what starts a search, and that search
    // must already find the saved scope.
    if (open->scope) set_search_scope(w, *open->scope);
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), open->text.c_str());
    // Removing the source also calls the destroy function given below, which deletes the Open on
    // both ways out. The callback must not delete it itself.
    return G_SOURCE_REMOVE;
  }, new Open{WeakObject<TwBrowserWindow>(window.widget()), text, saved}, +[](gpointer data) { delete static_cast<Open*>(data); });
}

void forget_saved_search(BrowserWindow& window, const std::string& folder, const std::string& text) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  // A copy of the list, so the record passed on stays valid while the stored list is changed.
  const std::vector<SavedSearch> list = saved_search_list(context).list;
  const auto found = std::ranges::find_if(list, [&](const SavedSearch& r) { return r.folder == folder && r.text == text; });
  if (found != list.end()) forget_saved_search(context, *found);
}

}  // namespace tw
