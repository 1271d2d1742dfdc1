/*
 * Binds the settings page to the application context through callbacks, and later refreshes what
 * the page shows from the window. The callbacks hold the context weakly and look it up at each
 * call, so they do not keep it alive and they read the preferences as they are then.
 * refresh_settings_tab gathers its values from the window and the cache each time it is called.
 */
#include "tw-app/window/search_box/settings_search.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

void wire_settings_page(BrowserWindow& window) {
  TwSettingsPage* page = window.parts().settings_page;
  if (page == nullptr) return;
  SettingsContext context;
  // Without an application context the page is still bound, with a SettingsContext whose callbacks
  // are unset.
  if (window.context() != nullptr) {
    WeakObject<TwAppContext> weak(window.context());
    WeakObject<TwBrowserWindow> weak_window(window.widget());
    context.search_cache = AppContext::of(window.context()).search_cache;
    context.quick_access_folders = [weak] {
      Ref<TwAppContext> alive = weak.lock();
      if (!alive) return std::vector<PinRecord>{};
      AppContext& app = AppContext::of(alive.get());
      return known_folders_list(app.settings()->copy_data(), app.known_folders);
    };
    context.preferences = [weak] {
      Ref<TwAppContext> alive = weak.lock();
      return alive ? AppContext::of(alive.get()).preferences_copy() : Preferences{};
    };
    context.change_preferences = [weak, weak_window](PreferencesPatch patch) {
      Ref<TwAppContext> alive = weak.lock();
      // The window may be gone while the context lives; the change is then still made.
      Ref<TwBrowserWindow> shown = weak_window.lock();
      if (alive) AppContext::of(alive.get()).change_settings_notify(std::move(patch), shown.get());
    };
  }
  SettingsPage::bind(page, std::move(context));
  // Tied to the window's widget: GObject drops the handler once that widget is finalized, so
  // `shown` cannot dangle.
  g_signal_connect_object(page, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, TwBrowserWindow* shown) {
    BrowserWindow::of(shown).show_toast(text);
  }), window.widget(), GConnectFlags(0));
}

void BrowserWindow::refresh_settings_tab() {
  TwSettingsPage* page = parts().settings_page;
  std::optional<std::string> origin;
  if (!before_settings_.empty()) origin = before_settings_;
  // Stays empty without a context, a cache or a snapshot.
  std::vector<IndexRoot> roots;
  if (context() != nullptr)
    if (const auto& cache = AppContext::of(context()).search_cache)
      if (auto snapshot = cache->roots_snapshot()) roots = snapshot->roots;
  // Must come before the next call, which moves `origin` away.
  const std::vector<IndexCandidate> candidates = index_candidates(origin);
  SettingsPage::update_cache_folder_row(page, candidates, roots, std::move(origin));
  SettingsPage::reload_values(page);
}

}  // namespace tw
