/*
 * Builds the application's shared state in a fixed order and then turns each launch request into
 * work on browser windows. The skin's preferences come first, then the desktop watches that
 * correct them, and last the context, which takes over the skin and the loaded settings. Requests
 * enter through carry_out_request, which reuses the active window or makes one. Quitting passes a
 * chain of checks in request_quit and may come round a second time, once confirm_quit has marked
 * the windows the user agreed to close. A scripted scene has its own way in and leaves the saved
 * session alone.
 */
#include "tw-app/application/state.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "tw-app/application/application.hpp"
#include "tw-app/application/service_warm_up.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/browser_window_calls.hpp"
#include "tw-app/window/navigation/show_requests.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-core/base/session_bus.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

std::unique_ptr<AppState> AppState::create(GtkApplication* application, Ref<TwSkin> skin,
                                           const ThemeDetection& detection, LoadedSettings loaded) {
  // Copied out because loaded is moved into the context further down, while the theme choice is
  // still needed in between.
  Preferences prefs = loaded.settings.data.preferences;
  Skin& look = Skin::of(skin.get());
  look.apply_preferences(AppearancePreferences{static_cast<int>(prefs.theme), static_cast<long>(prefs.text_size),
                                               prefs.neutral_selection_colors, prefs.desktop_font,
                                               prefs.sharp_text});
  auto state = std::unique_ptr<AppState>(new AppState());
  // GTK has no default settings object without a display; desktop_text_ then stays null.
  if (GtkSettings* settings = gtk_settings_get_default())
    state->desktop_text_ = std::make_unique<DesktopTextWatch>(settings, skin.get());
  // The watches are given the plain skin pointer, so they must be made before skin is moved into
  // the context, which leaves the local reference empty.
  state->system_scheme_ = SystemScheme::watch(detection, skin.get());
  bool system_dark = state->system_scheme_->prefers_dark();
  look.set_system_dark(system_dark);
  // The user's choice outranks the desktop: Dark is dark on a light desktop, Light is light on a
  // dark one, and only System follows system_dark.
  look.set_dark(prefs.theme == ThemeMode::Dark || (prefs.theme == ThemeMode::System && system_dark));
  state->contrast_setting_ = ContrastSetting::watch(look.theme_name_high_contrast(), skin.get());
  look.set_high_contrast(state->contrast_setting_->wants_high_contrast());
  state->accent_setting_ = AccentSetting::watch(skin.get());
  look.set_accent(state->accent_setting_->accent_colour_setting());
  state->clock_setting_ = ClockPreferenceWatch::start();
  install_browser_window_calls();
  state->context_ = AppContext::create(application, std::move(skin), std::move(loaded));
  AppContext& context = AppContext::of(state->context_.get());
  // The handlers need the finished context, so they can be set only after it is created; reveal is
  // in place before attach connects the integration to the application.
  context.desktop_integration().reveal = make_reveal_handler(application, state->context_.get());
  context.desktop_integration().attach(G_APPLICATION(application),
                                       make_show_request_handler(application, state->context_.get()));
  return state;
}

// Gives the callers a window to work on in either case: the active one as it is, or a new one that
// has already been presented with its restored state.
TwBrowserWindow* AppState::active_or_new(GtkApplication* application) {
  if (TwBrowserWindow* active = active_browser_window(application)) return active;
  TwBrowserWindow* window = AppContext::of(context()).new_window(application, std::nullopt);
  BrowserWindow::of(window).present_restored();
  return window;
}

void AppState::show_windows_menu(TwBrowserWindow* window) {
  BrowserWindow::of(window).show_window_menu();
}

// Takes all of the locations or none. If the second of three fails its check, the loop stops
// there, its error goes to the log and the first one is dropped with the rest. The caller still
// reports exit status 0, as nothing is returned from here.
void AppState::reveal(const std::vector<std::string>& locations) {
  std::string reason;
  std::vector<std::string> normalised;
  // The count is checked before any location is looked at: 1 and 100 pass, 0 and 101 do not.
  if (locations.empty() || locations.size() > 100) {
    reason = translate("Expected 1\u2013100 file locations.");
  } else {
    for (const auto& location : locations) {
      auto checked = normalise_item_location(location);
      if (!checked) {
        reason = checked.error();
        break;
      }
      normalised.push_back(network_location_of_fuse_path(*checked));
    }
  }
  if (!reason.empty()) {
    g_warning("--select: %s", reason.c_str());
    return;
  }
  AppContext& context = AppContext::of(context_.get());
  if (context.has_desktop_integration() && context.desktop_integration().reveal)
    context.desktop_integration().reveal(normalised);
}

// Takes one of three ways. An active window with the new-window preference on hands over to
// new_window_request; an active window without it is raised and gets the addresses; with no active
// window a new one is made, whatever the preference says.
void AppState::open_request(GtkApplication* application, const std::vector<std::string>& locations) {
  AppContext& context = AppContext::of(context_.get());
  if (TwBrowserWindow* active = active_browser_window(application)) {
    if (context.preferences_copy().external_folders_in_new_window) return new_window_request(application, locations);
    gtk_window_present(GTK_WINDOW(active));
    return open_addresses_task(BrowserWindow::of(active), locations, false);
  }
  // A window made for the request shows its first address in its one tab.
  TwBrowserWindow* window = context.new_window(application, std::nullopt);
  BrowserWindow::of(window).present_restored();
  open_addresses_task(BrowserWindow::of(window), locations, true);
}

// Makes a window even when another is active. A message from update_error_message stops it before
// anything is built, and that message is shown only if there is an active window to carry the
// toast.
void AppState::new_window_request(GtkApplication* application, const std::vector<std::string>& locations) {
  AppContext& context = AppContext::of(context_.get());
  if (auto blocked = context.update_error_message()) {
    if (TwBrowserWindow* active = active_browser_window(application))
      BrowserWindow::of(active).show_toast(*blocked);
    return;
  }
  // Stays empty for an empty list, so the window is made without an address. For A and B the
  // window is made with A, and the later call gets both together with true, which tells it that
  // the front one has been used already.
  std::optional<std::string> first;
  if (!locations.empty()) first = locations.front();
  TwBrowserWindow* window = context.new_window(application, first);
  BrowserWindow::of(window).present_restored();
  BrowserWindow::of(window).open_launch_addresses(locations, first.has_value());
}

// Works on a copy of the given list, so that the start location can stand in for an empty one.
// That also makes locations.front() valid further down.
void AppState::split_request(GtkApplication* application, const std::vector<std::string>& given,
                             bool new_window) {
  AppContext& context = AppContext::of(context_.get());
  std::vector<std::string> locations = given;
  if (locations.empty()) locations.push_back(context.start_location());
  TwBrowserWindow* active = active_browser_window(application);
  // All three conditions must hold to reuse a window; an explicit new_window or the preference
  // alone is enough to get a fresh one.
  if (!new_window && !context.preferences_copy().external_folders_in_new_window && active != nullptr) {
    gtk_window_present(GTK_WINDOW(active));
    BrowserWindow::of(active).open_split(locations, false);
    return;
  }
  // Asked only on the way to a new window: a split in the active window has returned by now and is
  // not held up by this message.
  if (auto blocked = context.update_error_message()) {
    if (active != nullptr) BrowserWindow::of(active).show_toast(*blocked);
    return;
  }
  // The first location is opened before the split is made, and the window is presented last, when
  // both are in place.
  TwBrowserWindow* window = BrowserWindow::create(application, context_.get());
  context.open_start_location(window, locations.front());
  BrowserWindow::of(window).open_split(locations, true);
  BrowserWindow::of(window).present_restored();
}

// Most requests report 0 once handed on, even if they ended in a toast or a logged warning. Only a
// quit can give 1, and that includes a quit that is merely waiting for the user's answer.
int AppState::carry_out_request(GtkApplication* application, const LaunchRequest& request) {
  AppContext& context = AppContext::of(context_.get());
  switch (request.kind) {
    case LaunchKind::Quit:
      return request_quit(application) ? 0 : 1;
    case LaunchKind::FileManagerService: {
      DesktopIntegration& integration = context.desktop_integration();
      // A start for a registration the user has since removed ends without taking the name.
      integration.resume_show_in_folder(
          [application = WeakObject<GtkApplication>(application), hub = WeakObject<TwDesktopIntegration>(
                                                                       context.desktop_integration_hub())] {
            // The callback may run after the application or the hub has gone, so it holds both
            // weakly. Locking gives real references for the length of the call, and if either is
            // gone no warm-up starts.
            Ref<GtkApplication> app = application.lock();
            Ref<TwDesktopIntegration> held = hub.lock();
            if (app && held) start_service_warm_up_when_named(app.get(), held.get());
          });
      return 0;
    }
    case LaunchKind::Select:
      reveal(request.locations);
      return 0;
    case LaunchKind::Windows: {
      TwBrowserWindow* window = active_or_new(application);
      gtk_window_present(GTK_WINDOW(window));
      show_windows_menu(window);
      return 0;
    }
    case LaunchKind::Settings: {
      // Cleared before active_or_new, so that a window made for this request already finds it off.
      context.default_prompt_pending = false;
      TwBrowserWindow* window = active_or_new(application);
      gtk_window_present(GTK_WINDOW(window));
      BrowserWindow::of(window).show_settings();
      return 0;
    }
    case LaunchKind::Split:
      split_request(application, request.locations, request.new_window);
      return 0;
    case LaunchKind::NewWindow:
      new_window_request(application, request.locations);
      return 0;
    case LaunchKind::Open:
      open_request(application, request.locations);
      return 0;
    case LaunchKind::Present:
      context.open_start_windows(application);
      return 0;
  }
  return 0;
}

namespace {

// An application's window list also holds windows of other kinds, for which from gives null. GTK
// keeps the list with the most recently focused window first, and that order is kept here. The
// pointers are borrowed, so code that closes windows or waits must take its own references.
std::vector<TwBrowserWindow*> browser_windows(GtkApplication* application) {
  std::vector<TwBrowserWindow*> windows;
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
    if (TwBrowserWindow* window = BrowserWindow::from(GTK_WINDOW(l->data))) windows.push_back(window);
  }
  return windows;
}

}  // namespace

// Runs from the hardest obstacle to the softest: a running update, a drive being formatted and
// active file operations refuse outright, then open tabs may call for a question. Nothing is saved
// or closed until all of these have passed. False means that the application goes on running,
// whether refused, waiting for an answer or kept by a window that stayed open.
bool AppState::request_quit(GtkApplication* application) {
  AppContext& context = AppContext::of(context_.get());
  if (Updates::of(context.updates()).service_state() == ServiceState::Running) {
    toast_all_windows(application, translate("Wait for the application update to finish before quitting."));
    return false;
  }
  if (context.drive_formats->load() > 0) {
    toast_all_windows(application, translate("Wait until the drive is formatted before closing Tidewell."));
    return false;
  }
  auto windows = browser_windows(application);
  for (TwBrowserWindow* window : windows) {
    BrowserWindow& browser = BrowserWindow::of(window);
    if (!browser.serves_file_chooser() && browser.file_operations_running()) {
      // Shown as it stands, not through the catalogue.
      toast_all_windows(application, "Finish or cancel active file operations before quitting Tidewell.");
      return false;
    }
  }
  Preferences prefs = context.preferences_copy();
  // A window counts if the preference is on, it has at least two tabs, it does not serve a file
  // chooser and it was not confirmed before. With windows of 1, 3 and 5 tabs, the last two are
  // asked about.
  std::vector<TwBrowserWindow*> to_confirm;
  for (TwBrowserWindow* window : windows) {
    BrowserWindow& browser = BrowserWindow::of(window);
    if (!browser.serves_file_chooser() && prefs.confirm_close_tabs && !browser.close_confirmed &&
        browser.tab_count() > 1)
      to_confirm.push_back(window);
  }
  if (!to_confirm.empty()) {
    // The question needs a parent window. When no browser window is active there is nobody to ask,
    // and the quit goes on.
    if (TwBrowserWindow* active = active_browser_window(application)) {
      confirm_quit(application, active, std::move(to_confirm));
      return false;
    }
  }
  // Must come before the closing below, because the session is written from windows that are still
  // open.
  save_all_window_sessions(application);
  std::vector<Ref<TwBrowserWindow>> in_session;
  for (TwBrowserWindow* window : windows) {
    BrowserWindow& browser = BrowserWindow::of(window);
    if (prefs.restore_session && browser.in_session && gtk_widget_get_visible(GTK_WIDGET(window))) {
      // Only visible windows of a session to be restored lose the flag. They are kept in
      // in_session, by reference, so that the flag can be put back if the quit fails.
      browser.in_session = false;
      in_session.push_back(share(window));
    }
  }
  // Closing a window changes the application's own list, so the loop that closes them walks a
  // copy. The references keep each window valid until its turn, even if closing an earlier one
  // takes it along.
  std::vector<Ref<GtkWindow>> all;
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next)
    all.push_back(share(GTK_WINDOW(l->data)));
  for (auto& window : all) gtk_window_close(window.get());
  // A close can be declined by the window's handler, and then the quit is off. If A closed and B
  // stayed, B gets in_session back, A does not, and the result is false.
  if (gtk_application_get_windows(application) != nullptr) {
    for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
      for (auto& kept : in_session) {
        if (GTK_WINDOW(kept.get()) == GTK_WINDOW(l->data)) BrowserWindow::of(kept.get()).in_session = true;
      }
    }
    return false;
  }
  DesktopIntegration& integration = context.desktop_integration();
  // Reached only with no window left. The file manager service is stopped and the integration
  // marked as stopped before the main loop is told to end.
  integration.stop_file_manager_service();
  integration.stopped = true;
  g_application_quit(G_APPLICATION(application));
  return true;
}

// Applies the parts of the request in dependency order: flag and theme before the window exists,
// then the dialog, size, view, settings and search on the window, and presenting last, so that it
// first appears with the scene set up.
TwBrowserWindow* AppState::open_scripted_window(GtkApplication* application, const SnapshotRequest& request) {
  AppContext& context = AppContext::of(context_.get());
  context.scripted_scene = true;
  if (request.theme) {
    Skin& skin = Skin::of(context.skin());
    skin.apply_theme_preference(*request.theme == SceneTheme::System ? 0 : *request.theme == SceneTheme::Light ? 1 : 2);
  }
  TwBrowserWindow* window = context.new_window(application, request.start);
  if (request.save_dialog) {
    std::string folder;
    if (request.start) {
      auto local = save_dialog_start_folder(*request.start);
      if (!local) program_fault("the snapshot request checked its start");
      folder = *local;
    } else {
      folder = g_get_home_dir();
    }
    GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(application));
    // Holds the reference when the bus had to be fetched here. The connection taken from the
    // application is only borrowed, so owned stays empty then; the request further down takes its
    // own share in both cases.
    Ref<GDBusConnection> owned;
    if (connection == nullptr) {
      GError* error = nullptr;
      owned = adopt(keep_session_bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)));
      connection = owned.get();
      if (connection == nullptr) {
        // A Save dialog answers over the session bus: without one the run fails plainly.
        std::fprintf(stderr, "Tidewell snapshot: the Save dialog needs a session bus: %s\n",
                     error != nullptr ? error->message : "no bus");
        if (error != nullptr) g_error_free(error);
        // The window exists by now although the caller gets null, so it has to be destroyed here.
        gtk_window_destroy(GTK_WINDOW(window));
        return nullptr;
      }
    }
    // The scene's dialog is a request like a portal's, one that answers nobody.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // The portal's options carry the folder as bytes, since a path need not be valid UTF-8, and
    // the suggested name as a string. Swapping the two types would make the options malformed.
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string("Untitled.txt"));
    auto parsed = parse_chooser_options("SaveFile", translate("Save File"), g_variant_builder_end(&options));
    if (!parsed) program_fault("a Save call for a plain name is valid");
    auto portal = std::make_shared<PortalRequest>(*parsed, std::string(), share(connection),
                                                  PortalReplySender(nullptr, nullptr));
    begin_picker(BrowserWindow::of(window), FileChooserRequest{*parsed, {}, {}, std::nullopt, std::move(portal)});
  }
  // The smallest size is lowered before the default is set, since GTK gives a window no less than
  // its content's minimum.
  if (request.size) {
    // A scene may ask for a window smaller than the usual smallest size.
    BrowserWindow::of(window).fit_minimum_size(request.size->first, request.size->second);
    gtk_window_set_default_size(GTK_WINDOW(window), request.size->first, request.size->second);
  }
  if (request.view) {
    // Both lists of view modes are in the same order.
    apply_view_mode(BrowserWindow::of(window), ViewMode{static_cast<ViewMode::Kind>(request.view->kind),
                                                        static_cast<std::uint8_t>(request.view->icon_size)});
  }
  // A search text alone is enough to open the settings; the page must be there before the text can
  // be put into it.
  if (request.settings || request.settings_search) {
    BrowserWindow::of(window).show_settings(request.settings);
    if (request.settings_search)
      SettingsPage::set_search_text(settings_page_of(BrowserWindow::of(window)), *request.settings_search);
  }
  if (request.search) {
    if (TwSearchBox* box = BrowserWindow::of(window).parts().search_box)
      gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(box)), request.search->c_str());
  }
  gtk_window_present(GTK_WINDOW(window));
  return window;
}

// Writes at most once. One snapshot started from the first window that counts covers the others
// too, so the loop ends there. Only a launch known to be non-interactive is held back: when
// Application::from gives null, saving goes on.
void save_all_window_sessions(GtkApplication* application) {
  // A scripted scene shows a made-up window; the user's session stays as it was.
  if (Application* app = Application::from(application); app != nullptr && !app->launch().interactive())
    return;
  // From the first window that counts; the others that count follow it.
  for (TwBrowserWindow* window : browser_windows(application)) {
    BrowserWindow& browser = BrowserWindow::of(window);
    if (browser.context() != nullptr && should_save_session(browser)) {
      // The file is about to hold this window's order: another window's earlier text no longer
      // says what is on disk, so its next check must write again.
      forget_other_session_texts(browser);
      write_session_snapshot(browser, false);
      return;
    }
  }
}

// Counts of 3 and 2 give "2 windows have 5 tabs open", a single count of 4 gives "This window has
// 4 tabs open". The fixed plurals fit because request_quit passes only windows with two or more
// tabs, and never an empty list.
std::string quit_question_message(const std::vector<int>& tab_counts) {
  int tabs = 0;
  for (int count : tab_counts) tabs += count;
  std::string tabs_text = std::to_string(tabs);
  if (tab_counts.size() == 1)
    return translate_format("This window has {tabs} tabs open. Close them all and quit?", {{"tabs", tabs_text}});
  std::string len = std::to_string(tab_counts.size());
  return translate_format("{len} windows have {tabs} tabs open. Close them all and quit?",
                          {{"len", len}, {"tabs", tabs_text}});
}

void confirm_quit(GtkApplication* application, TwBrowserWindow* parent, std::vector<TwBrowserWindow*> windows) {
  BrowserWindow& browser = BrowserWindow::of(parent);
  // The flag belongs to the parent window: a second quit while the question is open over it ends
  // here and puts up no second dialog.
  if (browser.quit_question_open) return;
  browser.quit_question_open = true;
  std::vector<int> counts;
  for (TwBrowserWindow* window : windows) counts.push_back(BrowserWindow::of(window).tab_count());
  TwDialog* dialog =
      Dialog::create(GTK_WINDOW(parent), translate("Quit Tidewell?"), quit_question_message(counts));
  Dialog& question = Dialog::of(dialog);
  question.add_cancel_button();
  // The returned number identifies this button. Cancel gives another number and a dismissed dialog
  // gives no answer, so both fail the comparison with quit.
  const unsigned quit = question.add_response(translate("Quit"), DialogButtonStyle::Accent);
  // The answer comes long after this function has returned and its plain pointers may have gone
  // stale. The task holds references to everything the answer touches until the callback is
  // released.
  struct Task {
    Ref<GtkApplication> application;
    Ref<TwBrowserWindow> parent;
    std::vector<Ref<TwBrowserWindow>> windows;
  };
  auto task = std::make_shared<Task>(Task{share(application), share(parent), {}});
  for (TwBrowserWindow* window : windows) task->windows.push_back(share(window));
  question.present();
  // Any answer ends the question; a dismissed dialog is already gone.
  question.run([task, quit, keep = share(dialog)](Answer answer) {
    if (answer) Dialog::of(keep.get()).close();
    // Reset for every answer, and before the quit action runs, as otherwise a further question
    // over this parent would be swallowed.
    BrowserWindow::of(task->parent.get()).quit_question_open = false;
    if (answer != quit) return;
    // This mark is what lets request_quit pass over these windows next time. A window opened while
    // the question was up is not marked, so its tabs still call for a question.
    for (auto& window : task->windows) BrowserWindow::of(window.get()).close_confirmed = true;
    g_action_group_activate_action(G_ACTION_GROUP(task->application.get()), "quit", nullptr);
  });
}

}  // namespace tw
