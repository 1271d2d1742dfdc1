/*
 * Carries out the actions that move a window between locations, work with its address, search and
 * cache folders. Handlers check their parameter first, as it can come from outside the program,
 * then pass the work to the navigation, address bar or search code. Moving to an address ends in
 * navigate_or_toast, which shows a failure in the window. Clipboard reads and cache changes finish
 * later, so their callbacks hold the window weakly and drop the result when it has closed. The
 * caching action's tick and availability are worked out from the current folder.
 */
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/actions/places.hpp"

#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/colour_tags/colour_tags.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/saved_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/navigation/typed_address.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/crumb_menus.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/window/file_drop/drop_plan.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

// navigate_to returns text when it fails and nothing otherwise, so the toast appears for failures
// alone.
void navigate_or_toast(BrowserWindow& window, const std::string& address) {
  if (auto failure = window.navigate_to(address)) window.show_toast(*failure);
}

// Chosen anew at each call, so a changed preference takes effect the next time the user goes home.
std::string startup_address(BrowserWindow& window) {
  if (window.preferences_snapshot().home_quick_access) return "tw:home";
  return home_start_location(g_get_home_dir());
}

void copy_address_text(BrowserWindow& window, std::string_view address) {
  // The credentials are stripped before the title is made, so the copied text is built from the
  // stripped address. The clipboard gets the readable location title, not the raw address.
  const std::string clean = location_title(location_environment(window), strip_uri_credentials(address));
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window.widget())), clean.c_str());
  window.toast(translate("Address copied."));
}

// Nothing while a dialog frame covers the window or the quick preview is shown.
bool overlay_guard(BrowserWindow& window) {
  // True means the caller must stop. The dialog test comes first, and the preview layer may not
  // exist yet, so it is tested for null before its visibility.
  if (is_blocked_by_dialog(window)) return true;
  GtkWidget* preview = quick_preview_layer(window.widget());
  return preview != nullptr && gtk_widget_get_visible(preview);
}

void activate_location(BrowserWindow& window, const ActionCall&) {
  if (!overlay_guard(window)) edit_address(window);
}

void activate_address_history(BrowserWindow& window, const ActionCall&) {
  if (overlay_guard(window) || window.parts().address_bar == nullptr) return;
  // Editing starts only if the entry lacks the focus, so text already being typed there is left
  // alone.
  if (!AddressBar::entry_has_focus(window.parts().address_bar)) edit_address(window);
  AddressBar::show_typed_history(window.parts().address_bar);
}

void activate_search(BrowserWindow& window, const ActionCall&) {
  if (overlay_guard(window)) return;
  // Settings shown: the key searches the settings.
  if (window.settings_shown()) {
    // With the settings shown the handler ends here even when no page is found, so the focus does
    // not go to the folder search instead.
    if (TwSettingsPage* page = settings_page_of(window)) gtk_widget_grab_focus(GTK_WIDGET(SettingsPage::search_entry(page)));
    return;
  }
  if (window.parts().search_box == nullptr) return;
  GtkSearchEntry* entry = SearchBox::entry(window.parts().search_box);
  gtk_widget_grab_focus(GTK_WIDGET(entry));
  // The old text is selected in full (-1 means up to the end), so typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

void activate_close_search(BrowserWindow& window, const ActionCall&) {
  // Works by emptying the entry; what follows is left to whatever listens for its changes.
  if (window.parts().search_box != nullptr)
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)), "");
}

void activate_up(BrowserWindow& window, const ActionCall&) { go_up(window); }
// The second argument is a step from the present place in the history: -1 is one back and 1 is one
// forward.
void activate_back(BrowserWindow& window, const ActionCall&) { go_to_history_index(window, -1); }
void activate_forward(BrowserWindow& window, const ActionCall&) { go_to_history_index(window, 1); }
void activate_refresh(BrowserWindow& window, const ActionCall&) { refresh(window); }
void activate_open(BrowserWindow& window, const ActionCall&) { open_selected_items(window); }

void update_open_action(BrowserWindow& window, std::size_t selected_count) {
  // Open needs at least one item: a count of 0 disables the action and 1 or more enables it.
  window.set_action_enabled(WindowAction::Open, selected_count > 0);
}

bool can_be_cache_root(const std::string& address) { return may_be_cached(address); }

// Gives the state as a number. The address is judged first, so a folder that cannot be cached is
// reported as such even without a cache; one that could be counts as not yet cached while no
// context or cache exists.
std::uint8_t folder_cache_state(BrowserWindow& window, const std::string& address) {
  if (!can_be_cache_root(address)) return static_cast<std::uint8_t>(FolderCacheState::NotCacheable);
  if (window.context() == nullptr) return static_cast<std::uint8_t>(FolderCacheState::Cacheable);
  if (const auto& cache = AppContext::of(window.context()).search_cache)
    return static_cast<std::uint8_t>(cache->folder_cache_state(address));
  return static_cast<std::uint8_t>(FolderCacheState::Cacheable);
}

void sync_cache_folder_action(BrowserWindow& window) {
  // A window still being built has no actions yet; its first location comes after them.
  if (g_action_map_lookup_action(G_ACTION_MAP(window.widget()), window_action_name(WindowAction::CacheFolder)) == nullptr)
    return;
  // Has to be called again when the location changes, since the state belongs to the current
  // folder.
  const std::uint8_t state = folder_cache_state(window, window.current_location());
  // These compare raw numbers: 2 disables the action and 0 ticks it. The order of the
  // FolderCacheState values must therefore not change without changing these lines.
  window.set_action_enabled(WindowAction::CacheFolder, state != 2);
  window.set_action_state(WindowAction::CacheFolder, g_variant_new_boolean(state == 0));
}

void activate_go_history(BrowserWindow& window, const ActionCall& call) {
  // Null is tested before the type, and the type before the read below, because
  // g_variant_get_int32 accepts no other type.
  if (call.parameter == nullptr || !g_variant_is_of_type(call.parameter, G_VARIANT_TYPE_INT32))
    return refuse_parameter(call, "not a history step");
  go_to_history_index(window, g_variant_get_int32(call.parameter));
}

void activate_home(BrowserWindow& window, const ActionCall&) { navigate_or_toast(window, startup_address(window)); }

void activate_go_to(BrowserWindow& window, const ActionCall& call) {
  // The navigation is handed over as a callback, so it happens when ask_before_administrator calls
  // it and not necessarily before this handler returns.
  if (const auto address = address_parameter(call))
    ask_before_administrator(window, *address, [](BrowserWindow& w, const std::string& a) { navigate_or_toast(w, a); });
}

void activate_copy_address(BrowserWindow& window, const ActionCall&) {
  // A window without a location leaves the clipboard as it was.
  if (!window.current_location().empty()) copy_address_text(window, window.current_location());
}

void activate_copy_address_as_text(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) copy_address_text(window, *address);
}

void activate_copy_address_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // The address of an item puts the item itself on the clipboard for pasting as a file; other
  // addresses are copied as text.
  if (is_item_address(*address)) return copy_items_to_clipboard(window, ClipboardMode::Copy, {*address});
  copy_address_text(window, *address);
}

void activate_delete_address_history(BrowserWindow& window, const ActionCall&) {
  // The history belongs to the application context, so clearing it reaches beyond this window;
  // only this window's open suggestions are hidden.
  if (window.context() != nullptr) AppContext::of(window.context()).clear_typed_addresses();
  if (window.parts().address_bar != nullptr) AddressBar::hide_suggestions(window.parts().address_bar);
}

void activate_paste_address(BrowserWindow& window, const ActionCall&) {
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window.widget()));
  // The read is asynchronous and the window may close first. The weak reference goes on the heap
  // because the C callback can carry just one pointer.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  gdk_clipboard_read_text_async(
      clipboard, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership at once, so the weak reference is freed on each way out of the callback.
        std::unique_ptr<WeakObject<TwBrowserWindow>> weak(static_cast<WeakObject<TwBrowserWindow>*>(data));
        // Null when the read fails or the clipboard holds no text. The error is not asked for:
        // both cases end in the same message below.
        gchar* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        Ref<TwBrowserWindow> alive = weak->lock();
        if (!alive) {
          g_debug("Failed to upgrade `window`");
          g_free(text);
          return;
        }
        BrowserWindow& w = BrowserWindow::of(alive.get());
        // g_strstrip trims in place and returns the same pointer, so "  ~/Music " becomes
        // "~/Music" and `text` can still be freed. The std::string copy must be made before that.
        std::string typed = text != nullptr ? g_strstrip(text) : "";
        g_free(text);
        if (typed.empty()) return w.show_toast(translate("The clipboard holds no address."));
        // As if typed (~, $VAR, web addresses), but a paste is not remembered as typed.
        open_typed_address(w, typed, true);
      },
      weak);
}

void activate_editable_location(BrowserWindow& window, const ActionCall& call) {
  // This window only: the preference decides how new windows start.
  AddressBar::set_keep_editable(window.parts().address_bar, toggle_action_state(window, call));
  update_location_chrome(window);
}

void activate_show_full_path(BrowserWindow& window, const ActionCall& call) {
  // The new value is kept because it is also what gets saved; the location bar is refreshed after
  // the state has changed.
  const bool on = toggle_action_state(window, call);
  save_layout_change(window, LayoutChange::of(LayoutChange::Kind::ShowFullPath, on));
  update_location_chrome(window);
}

void activate_search_contents(BrowserWindow& window, const ActionCall& call) {
  toggle_action_state(window, call);
  // Read back after the toggle, so the search gets the state the action now has.
  set_search_contents(window, bool_state(window, WindowAction::SearchContents));
}

void activate_home_filter(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  // Parsed only as a check; the text itself becomes the state, so an unknown filter must be
  // refused before it gets there.
  if (!parse_home_filter(*text)) return refuse_parameter(call, "no such home filter");
  set_string_state(window, call.action, *text);
  // The home pages list the files of the new kind.
  update_pane_environments(window);
}

void activate_crumb_subfolders(BrowserWindow& window, const ActionCall& call) {
  // The type must be tested first, because g_variant_get requires a variant that matches its
  // format string.
  if (call.parameter == nullptr || !g_variant_is_of_type(call.parameter, G_VARIANT_TYPE("(ss)")))
    return refuse_parameter(call, "not a folder pair");
  const gchar* folder = nullptr;
  const gchar* next = nullptr;
  // With "&s" the strings are borrowed from the parameter: they are not freed here and are valid
  // only as long as it lives.
  g_variant_get(call.parameter, "(&s&s)", &folder, &next);
  // Outside input: only a folder that normalises is listed.
  const auto normal = normalise_location(folder);
  if (!normal) return refuse_parameter(call, "not an address");
  // Whether hidden folders are listed follows the window's present Hidden action, read at the
  // moment of the call.
  start_crumb_subfolders(window, folder, next, bool_state(window, WindowAction::Hidden));
}
void activate_mount_volume(BrowserWindow& window, const ActionCall& call) {
  const auto key = string_parameter(call.parameter);
  if (!key) return;
  // An empty key names no volume, so it is refused instead of being passed on.
  if (key->empty()) return refuse_parameter(call, "empty volume key");
  mount_volume(window, *key);
}
void activate_stop(BrowserWindow& window, const ActionCall&) { show_stopped_listing_notice(window); }
// Turns caching of the folder on or off, as its state says: a success is confirmed (when the
// user wants confirmations), a failure always shows in the toast.
void set_folder_cached(BrowserWindow& window, const std::string& address) {
  // The state is read afresh and decides the direction, so one function both starts and ends
  // caching.
  const auto state = FolderCacheState(folder_cache_state(window, address));
  if (state == FolderCacheState::NotCacheable || window.context() == nullptr) return;
  const auto& cache = AppContext::of(window.context()).search_cache;
  // The context may have no cache, and then there is nothing to switch.
  if (!cache) return;
  // A folder already cached is to be removed and a cacheable one added. The flag goes with the
  // request and into the callback, so the message fits what was asked for even if the state has
  // changed by then.
  const bool removing = state == FolderCacheState::Cached;
  std::string title = location_home_title(location_environment(window), address);
  cache->add_root(address, std::move(title), removing,
                  [weak = WeakObject<TwBrowserWindow>(window.widget()), removing](SearchCacheResult<void> result) {
                    Ref<TwBrowserWindow> w = weak.lock();
                    // The change itself does not depend on the window; if that has closed, only
                    // the message is dropped.
                    if (!w) return;
                    BrowserWindow& shown = BrowserWindow::of(w.get());
                    if (!result) return shown.show_toast(result.error().message());
                    shown.toast(removing ? translate("Cache disabled; this root’s indexed names were removed.")
                                         : translate("Caching filenames and paths in the background. No file contents "
                                             "are downloaded."));
                  });
}

void activate_cache_folder(BrowserWindow& window, const ActionCall&) { set_folder_cached(window, window.current_location()); }
void activate_cache_folder_of(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = address_parameter(call)) set_folder_cached(window, *address);
}
// Opens the item as if its row had been activated: the activation looks up what it is.
void activate_open_item_at(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  if (g_uri_peek_scheme(address->c_str()) == nullptr) return refuse_parameter(call, "not an item address");
  Ref<GFile> file = adopt(g_file_new_for_uri(address->c_str()));
  // The info is left empty on purpose: no file is queried here, so the handler does not wait for a
  // slow location.
  Ref<GFileInfo> info = adopt(g_file_info_new());
  Entry entry = Entry::from_file_info(file.get(), info.get());
  // Puts back the address exactly as it was received, whatever from_file_info made of it.
  entry.uri = *address;
  activate_entry(window, std::move(entry));
}
void activate_save_search(BrowserWindow& window, const ActionCall&) { save_search(window); }
// Outside input: a pair of strings whose folder normalises.
void activate_open_saved_search(BrowserWindow& window, const ActionCall& call) {
  if (call.parameter == nullptr || !g_variant_is_of_type(call.parameter, G_VARIANT_TYPE("(ss)")))
    return refuse_parameter(call, "not a folder and a text");
  const gchar* folder = nullptr;
  const gchar* text = nullptr;
  // Both strings are borrowed from the parameter, which must outlive the calls below.
  g_variant_get(call.parameter, "(&s&s)", &folder, &text);
  if (!normalise_location(folder)) return refuse_parameter(call, "not an address");
  open_saved_search(window, folder, text);
}
void activate_forget_saved_search(BrowserWindow& window, const ActionCall& call) {
  // The same pair as for opening, yet the folder need not normalise here: both strings are passed
  // on as they came and serve to name the search to forget.
  if (call.parameter == nullptr || !g_variant_is_of_type(call.parameter, G_VARIANT_TYPE("(ss)")))
    return refuse_parameter(call, "not a folder and a text");
  const gchar* folder = nullptr;
  const gchar* text = nullptr;
  g_variant_get(call.parameter, "(&s&s)", &folder, &text);
  forget_saved_search(window, folder, text);
}
void activate_search_colour_tag(BrowserWindow& window, const ActionCall& call) {
  // A parameter that is not a string gives no name, and nothing is opened.
  if (const auto name = string_parameter(call.parameter)) open_colour_tag_search(window, *name);
}

}  // namespace tw
