#include "tw-app/window/navigation/show_requests.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/navigation/external_requests.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/properties_request/properties_request.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

namespace {

constexpr const char* kScheduledPropertiesKey = "tw-scheduled-item-properties";
constexpr const char* kKeptStartupIdKey = "tw-kept-startup-id";
constexpr const char* kGivenStartupIdKey = "tw-given-startup-id";

void set_text_data(GObject* object, const char* key, const std::string& text) {
  g_object_set_data_full(object, key, g_strdup(text.c_str()), g_free);
}

std::optional<std::string> text_data(GObject* object, const char* key) {
  auto* text = static_cast<const char*>(g_object_get_data(object, key));
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// A non-empty start-up id goes to the properties window a request opens, or to the window.
void handle_startup_id(TwBrowserWindow* window, const ShowRequest& request,
                       const std::string& startup_id) {
  if (startup_id.empty()) return;
  if (request.kind == ShowRequestKind::ShowItemProperties) {
    keep_startup_id(window, startup_id);
  } else {
    gtk_window_set_startup_id(GTK_WINDOW(window), startup_id.c_str());
    set_text_data(G_OBJECT(window), kGivenStartupIdKey, startup_id);
  }
}

// The addresses come from another program: each is normalised first, and a refused one is
// handed to `refused` instead of being opened.
ExternalRequest external_request(const ShowRequest& request,
                                 const std::function<void(const std::string&)>& refused) {
  ExternalRequest external;
  external.mode = request.kind == ShowRequestKind::ShowFolders  ? ExternalRequestMode::OpenFolders
                  : request.kind == ShowRequestKind::ShowItems ? ExternalRequestMode::ShowItems
                                                                : ExternalRequestMode::ShowItemProperties;
  for (const auto& item : request.items) {
    // An item shown in its folder is named by its file name's bytes.
    auto normal = external.mode == ExternalRequestMode::ShowItems ? normalise_item_location(item) : normalise_location(item);
    if (!normal) {
      if (refused) refused(normal.error());
      continue;
    }
    external.addresses.push_back(std::move(*normal));
  }
  return external;
}

// Opens the canonical address as the first tab of a window that has none, without listing it:
// another tab opens in front at once, and this one is listed when it is first shown, as a
// background tab is.
void open_unlisted_first_tab(BrowserWindow& window, const std::string& address) {
  (void)window.tabs().add_tab(address, false, true);
  window.tabs_changed();
  after_location_change(window);
}

// The window a request gets when none is open: a new window on the start location. When the
// request then opens a tab of its own in front, the start location's tab is left behind at
// once; it is listed when first shown, as a background tab is, and the request's tab takes
// the window's first pane: one pane built and one folder listed before the first frame.
TwBrowserWindow* new_window_for(GtkApplication* application, TwAppContext* context, const ShowRequest& request) {
  AppContext& hub = AppContext::of(context);
  // A split at start opens its second pane on the start location's tab.
  if (hub.preferences_copy().begin_in_split_view) return hub.new_window(application, std::nullopt);
  TwBrowserWindow* window = BrowserWindow::create(application, context);
  BrowserWindow& browser = BrowserWindow::of(window);
  const auto shown = canonical_address(browser, hub.start_location());
  if (!shown || !opens_tab_in_front(browser, external_request(request, {}), *shown)) {
    hub.open_start_location(window, std::nullopt);
    return window;
  }
  open_unlisted_first_tab(browser, *shown);
  CommandBar::set_context_key(browser.parts().command_bar, std::nullopt, browser.current_location());
  return window;
}

}  // namespace

void apply_show_request(TwBrowserWindow* window, const ShowRequest& request) {
  BrowserWindow& browser = BrowserWindow::of(window);
  handle_external_request(browser, external_request(request, [&browser](const std::string& refusal) {
                            browser.show_toast(refusal);
                          }));
}

void schedule_item_properties(TwBrowserWindow* window, const ShowRequest& request) {
  if (request.kind != ShowRequestKind::ShowItemProperties) return;
  if (request.items.empty()) return;
  struct Scheduled {
    WeakObject<TwBrowserWindow> window;
    std::string item;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* scheduled = static_cast<Scheduled*>(data);
        if (Ref<TwBrowserWindow> alive = scheduled->window.lock()) {
          set_text_data(G_OBJECT(alive.get()), kScheduledPropertiesKey, scheduled->item);
          open_properties_of_request(BrowserWindow::of(alive.get()), {scheduled->item});
        } else
          g_debug("Failed to upgrade `window`");
        return G_SOURCE_REMOVE;
      },
      new Scheduled{WeakObject<TwBrowserWindow>(window), request.items.front()},
      +[](gpointer data) { delete static_cast<Scheduled*>(data); });
}

std::optional<std::string> scheduled_item_properties(TwBrowserWindow* window) {
  return text_data(G_OBJECT(window), kScheduledPropertiesKey);
}

void keep_startup_id(TwBrowserWindow* window, std::string startup_id) {
  set_text_data(G_OBJECT(window), kKeptStartupIdKey, startup_id);
}

std::optional<std::string> kept_startup_id(TwBrowserWindow* window) {
  return text_data(G_OBJECT(window), kKeptStartupIdKey);
}

std::optional<std::string> take_startup_id(TwBrowserWindow* window) {
  std::optional<std::string> kept = kept_startup_id(window);
  if (kept) g_object_set_data(G_OBJECT(window), kKeptStartupIdKey, nullptr);
  return kept;
}

std::optional<std::string> given_startup_id(TwBrowserWindow* window) {
  return text_data(G_OBJECT(window), kGivenStartupIdKey);
}

std::optional<std::string> begin_split_view(TwBrowserWindow* window) {
  BrowserWindow& browser = BrowserWindow::of(window);
  if (browser.context() == nullptr) program_fault("BrowserWindow::new sets the context");
  // The second pane opens on the active tab's address, as the split-view command would.
  // The second view of the window's first place only shows it: a file named there is opened by
  // the first view alone, not once for each side.
  if (auto message = split_active_tab(browser, std::nullopt, SecondView::OnlyShows)) return message;
  browser.activate_pane_side(browser.active_side());
  return std::nullopt;
}

bool open_show_request(const WeakObject<GtkApplication>& application,
                       const WeakObject<TwAppContext>& context, ShowRequest request,
                       std::string startup_id) {
  Ref<GtkApplication> app = application.lock();
  if (!app) {
    g_debug("Failed to upgrade `app`");
    return true;
  }
  Ref<TwAppContext> ctx = context.lock();
  if (!ctx) {
    g_debug("Failed to upgrade `context`");
    return true;
  }
  // Another program asked for the properties of nothing: there is nothing to show.
  if (request.kind == ShowRequestKind::ShowItemProperties && request.items.empty()) {
    g_debug("An item properties request without items was ignored");
    return false;
  }
  AppContext& hub = AppContext::of(ctx.get());
  const auto& store = AppContext::of(ctx.get()).settings();

  bool build_new = store->copy_preferences().external_folders_in_new_window &&
                   !hub.update_error_message().has_value();
  if (build_new) {
    Ref<TwBrowserWindow> window = Ref<TwBrowserWindow>::share(BrowserWindow::create(app.get(), ctx.get()));
    BrowserWindow& browser = BrowserWindow::of(window.get());
    apply_show_request(window.get(), request);
    if (!browser.tab_locations().empty()) {
      FileState state = store->file_state();
      if (!state.is_sound()) browser.show_toast(state.notice);
    } else {
      hub.open_start_location(window.get(), std::nullopt);
    }
    if (store->copy_preferences().begin_in_split_view) {
      if (auto message = begin_split_view(window.get())) browser.show_toast(*message);
    }
    handle_startup_id(window.get(), request, startup_id);
    browser.present_restored();
    schedule_item_properties(window.get(), request);
    return false;
  }

  TwBrowserWindow* active = active_browser_window(app.get());
  const bool made = active == nullptr;
  if (made) {
    active = new_window_for(app.get(), ctx.get(), request);
    BrowserWindow::of(active).present_restored();
  }
  Ref<TwBrowserWindow> window = Ref<TwBrowserWindow>::share(active);
  handle_startup_id(window.get(), request, startup_id);
  gtk_window_present(GTK_WINDOW(window.get()));
  apply_show_request(window.get(), request);
  // The request's listing clears the toast: a new window tells the settings notice after it.
  if (made)
    if (auto notice = hub.settings_notice()) BrowserWindow::of(window.get()).show_toast(*notice);
  schedule_item_properties(window.get(), request);
  return false;
}

ShowRequestHandler make_show_request_handler(GtkApplication* application, TwAppContext* context) {
  return [application = WeakObject<GtkApplication>(application),
          context = WeakObject<TwAppContext>(context)](ShowRequest request,
                                                      std::string startup_id) {
    return open_show_request(application, context, std::move(request), std::move(startup_id));
  };
}

RevealHandler make_reveal_handler(GtkApplication* application, TwAppContext* context) {
  return [application = WeakObject<GtkApplication>(application),
          context = WeakObject<TwAppContext>(context)](const std::vector<std::string>& locations) {
    Ref<GtkApplication> app = application.lock();
    Ref<TwAppContext> ctx = context.lock();
    if (!app || !ctx) return g_debug("Failed to upgrade `app` or `context`");
    AppContext& hub = AppContext::of(ctx.get());
    // While an installed update waits, no window is opened for the items.
    if (auto blocked = hub.update_error_message()) {
      TwBrowserWindow* active = active_browser_window(app.get());
      if (active == nullptr || hub.preferences_copy().external_folders_in_new_window) {
        if (active != nullptr) BrowserWindow::of(active).show_toast(*blocked);
        return;
      }
    }
    (void)open_show_request(application, context, ShowRequest{locations, ShowRequestKind::ShowItems}, "");
  };
}

}  // namespace tw
