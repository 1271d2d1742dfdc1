/*
 * Runs the Settings tab of a browser window: one page, built on first need in the window's surface
 * stack, and a tab whose address marks it as Settings. The tabs decide and the stack follows, as
 * follow_active_page_kind compares the active tab with the visible surface and swaps surfaces when
 * they differ. The page reaches the application through callbacks that hold the context weakly and
 * queue edits as settings transactions, with the outcome handed to done. Entering notes the
 * address to return to, and leaving closes the tab or goes back to that address.
 */
#include "tw-app/window/settings_tab/settings_tab.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/index_candidates.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/window/settings_tab/default_apps_service.hpp"
#include "tw-app/shortcuts/shortcut_keys.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/update/passwordless.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-core/update/identity.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

// The classifier has to read this address as Settings, or settings_tab_of would not find the tab
// that show_settings opens.
constexpr const char* kSettingsAddress = "tw:settings";

// Classified rather than compared, so any spelling that the classifier takes for Settings counts.
bool at_settings(const std::string& address) { return classify_location_text(address) == PageKind::Settings; }

// The windows as the title bar's menu lists them, read again at each opening so a closed window
// is gone from it.
void attach_open_windows_menu(GtkMenuButton* button) {
  TwMenuPopover* popover = MenuPopover::create();
  gtk_menu_button_set_popover(button, GTK_WIDGET(popover));
  // The button owns the popover. A strong reference in the button's own callback data would keep
  // the popover alive after the button had let go of it.
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, popover);
  gtk_menu_button_set_create_popup_func(
      button,
      +[](GtkMenuButton* button, gpointer data) {
        // Getting the object from a weak reference gives a strong one, which the unref below pays
        // back once the items are set.
        auto* popover = static_cast<TwMenuPopover*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
        if (popover == nullptr) return g_debug("Failed to upgrade `popover`");
        MenuPopover::of(popover).set_items(build_window_menu(GTK_WIDGET(button), false));
        g_object_unref(popover);
      },
      weak, +[](gpointer data) {
        // GLib remembers the address of a live weak reference, so it must be cleared before its
        // memory is freed. That is also why it sits on the heap and does not move.
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        delete static_cast<GWeakRef*>(data);
      });
}

// The returned reference keeps the window alive while the caller works with it. Callers must check
// for null, which is logged at debug level and otherwise ignored.
Ref<TwBrowserWindow> window_of(const WeakObject<TwBrowserWindow>& weak) {
  Ref<TwBrowserWindow> window = weak.lock();
  if (!window) g_debug("Failed to upgrade `window`");
  return window;
}

void connect_page_notes(BrowserWindow& window, TwSettingsPage* page) {
  // Each of the three connections needs a weak reference of its own, because drop deletes the one
  // it was given when its closure goes away. A shared one would be deleted three times.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  auto drop = +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); };
  g_signal_connect_data(page, "back-to-files", G_CALLBACK(+[](TwSettingsPage*, gpointer data) {
    if (Ref<TwBrowserWindow> window = window_of(*static_cast<WeakObject<TwBrowserWindow>*>(data)))
      BrowserWindow::of(window.get()).leave_settings();
  }), weak, drop, GConnectFlags(0));
  weak = new WeakObject<TwBrowserWindow>(window.widget());
  g_signal_connect_data(page, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
    if (Ref<TwBrowserWindow> window = window_of(*static_cast<WeakObject<TwBrowserWindow>*>(data)))
      BrowserWindow::of(window.get()).show_toast(text != nullptr ? text : "");
  }), weak, drop, GConnectFlags(0));
  weak = new WeakObject<TwBrowserWindow>(window.widget());
  g_signal_connect_data(page, "finished", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
    Ref<TwBrowserWindow> window = window_of(*static_cast<WeakObject<TwBrowserWindow>*>(data));
    if (!window) return;
    BrowserWindow& shown = BrowserWindow::of(window.get());
    // Unlike message, this signal is shown only if the user wants finished actions confirmed. The
    // preference is read when the signal arrives, so a change takes effect without connecting
    // again.
    if (shown.preferences_snapshot().confirm_finished_actions) shown.show_toast(text != nullptr ? text : "");
  }), weak, drop, GConnectFlags(0));
}

// Used for a newly opened tab and again on leaving, so a search typed in one visit is not still
// there in the next.
void empty_search(TwSettingsPage* page) {
  SettingsPage::build_pages(page);
  SettingsPage::set_search_text(page, "");
}

// Whether this build installs its own updates is known once per process.
const std::optional<PasswordlessSupport>& own_passwordless_support() {
  // The lambda runs at the first call and its answer is kept, an empty one included. A change to
  // the installation is therefore not noticed until the program starts again.
  static const std::optional<PasswordlessSupport> support = [] {
    const Installation installation = detect_installation(current_executable_path(), "/");
    return passwordless_support(installation, install_helper_path(installation, "/"));
  }();
  return support;
}

}  // namespace

namespace {

// Without an application context the page is bound to a context with nothing filled in, and just
// the three signals are connected. The callbacks run long after this function has returned, so
// they capture the weak reference and never the window or the raw context pointer.
void wire_settings_page(BrowserWindow& window, TwSettingsPage* page) {
  SettingsContext context;
  if (window.context() != nullptr) {
    WeakObject<TwAppContext> weak(window.context());
    context.search_cache = AppContext::of(window.context()).search_cache;
    context.quick_access_folders = [weak] {
      Ref<TwAppContext> alive = weak.lock();
      // Readers answer with an empty or default value when the context is gone, so the page always
      // has something to draw.
      if (!alive) return std::vector<PinRecord>{};
      AppContext& app = AppContext::of(alive.get());
      return known_folders_list(app.settings()->copy_data(), app.known_folders);
    };
    context.preferences = [weak] {
      Ref<TwAppContext> alive = weak.lock();
      return alive ? AppContext::of(alive.get()).preferences_copy() : Preferences{};
    };
    // The page tells a failure itself; a success reads every window's controls again.
    context.change_preferences = [weak](PreferencesPatch patch, std::function<void(const SettingsSaveResult&)> done) {
      Ref<TwAppContext> alive = weak.lock();
      // With the context gone the change is dropped and done is not called. The other queued
      // changes below do the same, so the page must not depend on an answer.
      if (!alive) return;
      AppContext::of(alive.get()).queue_settings_transaction(
          [patch = std::move(patch)](Settings& s) -> SettingsResult {
            // Returning the error is what carries a refused patch through the transaction to done.
            if (auto applied = Settings::apply_patch(s, patch); !applied) return std::unexpected(applied.error());
            return {};
          },
          nullptr, [done = std::move(done)](const SettingsResult& result) { done(result); },
          AppContext::SettingsScope::Preferences);
    };
    context.settings_data = [weak] {
      Ref<TwAppContext> alive = weak.lock();
      return alive ? AppContext::of(alive.get()).settings()->copy_data() : SettingsData{};
    };
    context.import_settings = [weak](std::string text, std::function<void(const SettingsImportResult&)> done) {
      Ref<TwAppContext> alive = weak.lock();
      if (!alive) return;
      // Shared between two lambdas that run at different times: the transaction fills it and the
      // completion reads it. It is written only on success, so the completion looks at the result
      // first.
      auto report = std::make_shared<ImportReport>();
      AppContext::of(alive.get()).queue_settings_transaction(
          [text = std::move(text), report](Settings& s) -> SettingsResult {
            auto imported = Settings::import_settings(s, text);
            if (!imported) return std::unexpected(imported.error());
            *report = std::move(*imported);
            return {};
          },
          nullptr, [weak, report, done = std::move(done)](const SettingsResult& result) {
            // A failed import stops here: no signal is sent and the look stays as it is.
            if (!result) return done(std::unexpected(result.error()));
            // Open panes take up the imported folder views as they do a view applied to all.
            if (Ref<TwAppContext> alive = weak.lock()) g_signal_emit_by_name(alive.get(), "folder-views-changed");
            // The look follows the imported theme and text size at once.
            if (Ref<TwAppContext> alive = weak.lock(); alive && AppContext::of(alive.get()).skin() != nullptr) {
              // Copied after the transaction, so these are the imported values. An import can
              // change several of them, so the whole set goes to the skin in one call.
              const Preferences prefs = AppContext::of(alive.get()).preferences_copy();
              Skin::of(AppContext::of(alive.get()).skin())
                  .apply_preferences(AppearancePreferences{static_cast<int>(prefs.theme), static_cast<long>(prefs.text_size),
                                                           prefs.neutral_selection_colors, prefs.desktop_font,
                                                           prefs.sharp_text});
            }
            // Comes last, so the views and the look have been told about the import by the time
            // the page reacts.
            done(*report);
          });
    };
    context.change_view_options = [weak](std::function<void(ViewOptions&)> edit,
                                         std::function<void(const SettingsSaveResult&)> done) {
      Ref<TwAppContext> alive = weak.lock();
      if (!alive) return;
      AppContext::of(alive.get()).queue_settings_transaction(
          [edit = std::move(edit)](Settings& s) -> SettingsResult {
            // The flag is changed on the record just read under the lock, never on a copy.
            return Settings::transact(s, [&](Settings& fresh) -> SettingsResult {
              // The patch starts from the options as they are now and fills in that one field.
              // Flags changed by someone else since the page was drawn are kept, as edit touches
              // just its own.
              PreferencesPatch patch;
              patch.view_options = fresh.data.preferences.view_options;
              edit(*patch.view_options);
              fresh.data.preferences.apply_patch(patch);
              return {};
            });
          },
          nullptr, [done = std::move(done)](const SettingsResult& result) { done(result); },
          AppContext::SettingsScope::Preferences);
    };
    context.change_custom_shortcuts = [weak](std::function<void(ShortcutMap&)> edit,
                                             std::function<void(const SettingsSaveResult&, bool)> done) {
      Ref<TwAppContext> alive = weak.lock();
      if (!alive) return;
      // Tells done whether the edit was taken up. It begins as true and turns false only at the
      // limit check, so a failed save also arrives with true: look at the result first, then at
      // this flag.
      auto kept = std::make_shared<bool>(true);
      AppContext::of(alive.get()).queue_settings_transaction(
          [edit = std::move(edit), kept](Settings& s) -> SettingsResult {
            return Settings::transact(s, [&](Settings& fresh) -> SettingsResult {
              PreferencesPatch patch;
              patch.custom_shortcuts = fresh.data.preferences.custom_shortcuts;
              // The edit works on the patch's copy, so refusing it below leaves the fresh record
              // as it was.
              edit(*patch.custom_shortcuts);
              // The store drops entries past its limit; refuse instead of losing one.
              if (patch.custom_shortcuts->size() > kMaxCustomShortcuts) {
                *kept = false;
                // A refusal is not an error: the transaction succeeds with nothing changed, and
                // done gets a good result with false. A map of exactly kMaxCustomShortcuts entries
                // still passes, one more does not.
                return {};
              }
              fresh.data.preferences.apply_patch(patch);
              return {};
            });
          },
          nullptr, [kept, done = std::move(done)](const SettingsResult& result) { done(result, *kept); },
          AppContext::SettingsScope::Preferences);
    };
    context.set_file_icon = [weak](std::string key, std::optional<std::string> value,
                                   std::function<void(const SettingsSaveResult&)> done) {
      Ref<TwAppContext> alive = weak.lock();
      if (!alive) return;
      // Queued without the Preferences scope, as are the import and the Windows mode preset. The
      // three plain preference edits name that scope.
      AppContext::of(alive.get()).queue_settings_transaction(
          [key = std::move(key), value = std::move(value)](Settings& s) -> SettingsResult {
            if (auto set = Settings::set_file_icon(s, key, value); !set) return std::unexpected(set.error());
            return {};
          },
          nullptr, [done = std::move(done)](const SettingsResult& result) { done(result); });
    };
    context.attach_window_menu = attach_open_windows_menu;
    context.key_labels = [](const std::vector<std::string>& accels) { return accelerator_display_label(accels); };
    context.set_windows_mode = [weak](bool on, std::function<void(const SettingsSaveResult&)> done) {
      Ref<TwAppContext> alive = weak.lock();
      if (!alive) return;
      AppContext& app = AppContext::of(alive.get());
      // Noted before the change is queued, as the completion needs it for comparison. If the
      // preset leaves the theme as it was, the skin is not touched; if the save fails, the theme
      // is not even read again.
      const ThemeMode theme_before = app.preferences_copy().theme;
      app.queue_settings_transaction(
          [on](Settings& s) -> SettingsResult {
            if (auto applied = Settings::set_windows_mode(s, on); !applied) return std::unexpected(applied.error());
            return {};
          },
          nullptr, [weak, theme_before, done = std::move(done)](const SettingsResult& result) {
            // The preset covers the theme: the look follows it at once.
            if (Ref<TwAppContext> alive = weak.lock(); alive && result) {
              AppContext& app = AppContext::of(alive.get());
              const ThemeMode theme = app.preferences_copy().theme;
              if (theme != theme_before && app.skin() != nullptr)
                Skin::of(app.skin()).apply_theme_preference(static_cast<int>(theme));
            }
            done(result);
          });
    };
    context.default_apps = hub_default_apps_service(AppContext::of(window.context()).desktop_integration_hub());
    // The context may have no updates object, and the page's updates field then stays unset.
    if (TwUpdates* updates = AppContext::of(window.context()).updates())
      context.updates = Ref<GObject>::share(G_OBJECT(updates));
    context.passwordless = own_passwordless_support();
    context.set_passwordless = set_passwordless_installation;
    // Each entry pairs an object with the name of the signal it sends. The skin's entry is added
    // only if there is a skin.
    context.refresh_signals.emplace_back(Ref<GObject>::share(G_OBJECT(window.context())), "places-changed");
    if (TwSkin* skin = AppContext::of(window.context()).skin()) {
      context.refresh_signals.emplace_back(Ref<GObject>::share(G_OBJECT(skin)), "text-size-changed");
      context.skin = Ref<GObject>::share(G_OBJECT(skin));
    }
  }
  // The context is moved away here, so every field has to be filled in above this line.
  SettingsPage::bind(page, std::move(context));
  connect_page_notes(window, page);
}

}  // namespace

// Builds the page at the first call and returns the same one afterwards. Null means that the
// window has no surface stack yet; nothing is remembered then, so a later call can still build it.
TwSettingsPage* settings_page_of(BrowserWindow& window) {
  BrowserWindowParts& parts = BrowserWindowAccess::parts(window);
  if (parts.settings_page != nullptr || parts.surfaces == nullptr) return parts.settings_page;
  // Hidden until its tab shows it: a hidden page costs no styling.
  auto* page = TW_SETTINGS_PAGE(g_object_new(TW_TYPE_SETTINGS_PAGE, "visible", FALSE, nullptr));
  // The stack takes over the new widget. The name has to match the one follow_active_page_kind
  // asks for.
  gtk_stack_add_named(parts.surfaces, GTK_WIDGET(page), "settings");
  // Stored before the calls below, because refresh_settings_tab reads the page from here and
  // returns at once if it is missing.
  parts.settings_page = page;
  wire_settings_page(window, page);
  apply_width_class_to_settings(window, page);
  window.refresh_settings_tab();
  return page;
}

// Looks at the entry each tab currently shows. A tab that has Settings further back in its history
// but now shows a folder does not count, and with several matches the first in tab order wins.
std::optional<TabId> settings_tab_of(const BrowserWindow& window) {
  for (const auto& tab : window.tabs().tabs())
    if (at_settings(tab->history.current().address)) return tab->id;
  return std::nullopt;
}

// Does nothing when the right surface is already up, so it can be called after any tab change
// without disturbing the focus.
void follow_active_page_kind(BrowserWindow& window) {
  GtkStack* surfaces = window.parts().surfaces;
  if (surfaces == nullptr) return;
  const bool settings = window.settings_shown();
  const char* wanted = settings ? "settings" : "browsing";
  const char* shown = gtk_stack_get_visible_child_name(surfaces);
  if (shown != nullptr && std::string_view(shown) == wanted) return;
  // Worked out before the switch, as the stack names another child afterwards. Coming from no
  // visible child at all does not count as leaving Settings.
  const bool left_settings = !settings && shown != nullptr && std::string_view(shown) == "settings";
  // GtkStack does not switch to a hidden child, and the page is created hidden, so it must be made
  // visible first. This call also builds the page if nothing has needed it before.
  if (settings) gtk_widget_set_visible(GTK_WIDGET(settings_page_of(window)), TRUE);
  gtk_stack_set_visible_child_name(surfaces, wanted);
  window.update_status_bar_visibility();
  window.update_status_counts();
  // The focus sat in the settings page, which is gone now.
  if (left_settings) {
    // The request is only noted here and is settled once the window is idle, not in the middle of
    // the switch.
    request_focus_after_load(window);
    when_window_idle(window, [](BrowserWindow& w) { settle_focus_after_load(w); });
  }
}

// There are two kinds of empty here. No value at all means that the tab is not a Settings tab; a
// value without a section means that it is one, but the source window has no page to ask for its
// place.
std::optional<CarriedSettings> carried_settings(BrowserWindow& source, TabId tab) {
  const TabState* moved = source.tabs().find(tab);
  if (moved == nullptr || !at_settings(moved->history.current().address)) return std::nullopt;
  TwSettingsPage* page = source.parts().settings_page;
  return CarriedSettings{page != nullptr ? std::optional(SettingsPage::target(page)) : std::nullopt};
}

void take_settings_tab(BrowserWindow& target, const CarriedSettings& settings, std::optional<TabId> before) {
  // Asked before show_settings, which opens a tab if there is none. A window that already had a
  // Settings tab keeps it where it stands, and before is ignored.
  const bool had = settings_tab_of(target).has_value();
  target.show_settings(settings.section);
  if (had) return;
  // Opening the tab can fail, and then there is nothing to move.
  if (const auto made = settings_tab_of(target)) {
    target.tabs().move_tab(*made, before);
    // The move is made on the tab list directly, so the window has to be told about the new order.
    target.tabs_changed();
  }
}

// Only the active tab counts: a Settings tab in the background gives false, as does a window
// without an active tab.
bool BrowserWindow::settings_shown() const {
  const TabState* tab = tabs_.active_tab();
  return tab != nullptr && at_settings(tab->history.current().address);
}

void BrowserWindow::show_settings(std::optional<SettingsTarget> target) {
  TwSettingsPage* page = settings_page_of(*this);
  const std::string here = current_location();
  // Noted before the Settings tab is selected or opened, since the current location changes with
  // it. Calling this from within Settings keeps the earlier address: coming from /home/a and then
  // opening another section still returns to /home/a.
  if (!here.empty() && !at_settings(here)) return_address_ = here;
  // At most one Settings tab is opened per window by this route. An existing one is selected with
  // its search text left alone; a new one starts with the search cleared.
  if (const auto existing = settings_tab_of(*this)) {
    select_tab(*this, *existing);
  } else {
    if (auto failure = open_in_new_tab(*this, kSettingsAddress, false, true)) show_toast(*failure);
    empty_search(page);
  }
  CommandBar::set_context_key(parts().command_bar, std::nullopt, current_location());
  SettingsPage::open(page, target);
  // The return address may have changed above, and the page's rows are built from it.
  refresh_settings_tab();
}

void BrowserWindow::leave_settings() {
  const auto tab = settings_tab_of(*this);
  if (!tab) return;
  if (parts().settings_page != nullptr) empty_search(parts().settings_page);
  // With other tabs open, closing this one is enough and the return address is not used. A single
  // tab is kept and sent back to a folder instead, so the window does not lose its last tab.
  if (tabs_.size() > 1) {
    close_tab(*this, *tab);
    return;
  }
  // The navigation below is made in the active tab, so the Settings tab has to be that one.
  if (tabs_.active() != tab) select_tab(*this, *tab);
  // Without a noted address, as when the window began in Settings, the home address is used.
  const std::string back = return_address_.value_or(home_address(location_environment(*this)));
  if (auto failure = navigate_to(back)) show_toast(*failure);
}

void BrowserWindow::refresh_settings_tab() {
  TwSettingsPage* page = parts().settings_page;
  if (page == nullptr) return;
  IndexCandidateFacts facts;
  facts.return_address = return_address_;
  // Without a context the search roots and shares stay empty, while the sidebar's places and
  // drives are still gathered. The roots also stay empty when there is no search cache or it has
  // no snapshot.
  if (context() != nullptr) {
    AppContext& app = AppContext::of(context());
    if (const auto& cache = app.search_cache)
      if (auto snapshot = cache->roots_snapshot()) facts.roots = snapshot->roots;
    for (const Bookmark& share : app.settings()->copy_data().shares) facts.shares.push_back({share.uri, share.label});
  }
  const SidebarPlaces places = window_sidebar_places(*this);
  for (const SidebarQuickPlace& place : places.quick) facts.places.push_back({place.address, place.label, place.pinned});
  // An empty address becomes no value, so the collector can tell a drive without one: a drive
  // named Data with address "" is passed on as Data and nullopt.
  for (const SidebarDrive& drive : places.drives)
    facts.drives.push_back({drive.name, drive.address.empty() ? std::nullopt : std::optional<std::string>(drive.address)});
  facts.location = location_environment(*this);
  // Collected once all the facts are in, as the candidates are worked out from the whole set.
  std::vector<IndexCandidate> candidates = collect_index_candidates(facts);
  SettingsPage::update_cache_folder_row(page, candidates, facts.roots, return_address_);
}

}  // namespace tw
