#include "tw-app/window/quick_access.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/integration/file_info.hpp"
#include "tw-core/places/place_address.hpp"
#include "tw-core/settings/model/places.hpp"

namespace tw {

namespace {

constexpr const char* kPinKey = "tw-pin-in-progress";
constexpr std::size_t kLabelLimit = 120;

// A pin that cannot start now says so rather than vanishing.
std::string pin_failure(std::string_view error) { return translate_format("Could not pin: {error}", {{"error", std::string(error)}}); }

// Whether Quick access, as `data` and the known folders `standard` make it, shows `address`.
bool quick_access_shows(const SettingsData& data, const std::vector<KnownFolder>& standard, std::string_view address) {
  return std::ranges::any_of(quick_access_entries(data, standard), [&](const KnownFolder& entry) {
    return same_place(place_path_address(entry.path), address);
  });
}

// `standard`, when given, holds the known folders: an address Quick access already shows is left
// alone. The check runs in the transaction, which sees every change queued before it: an unpin still
// being saved would otherwise make a pin asked right after it look done.
// `shown` is the order of the places as the window's Quick access showed them when the pin began:
// the new places take their spot in it, whatever order the settings file holds so far.
void queue_pins(BrowserWindow& window, std::vector<PlaceRequest> items, std::optional<std::string> before,
                std::span<const QuickPlace> shown, std::optional<std::vector<KnownFolder>> standard = std::nullopt) {
  std::vector<std::string> order;
  for (const QuickPlace& place : shown) order.push_back(place.address);
  update_settings(
      window,
      [items = std::move(items), before = std::move(before), standard = std::move(standard),
       order = std::move(order)](Settings& settings) mutable -> SettingsResult {
        if (standard) {
          std::erase_if(items, [&](const PlaceRequest& item) {
            return quick_access_shows(settings.data, *standard, item.address);
          });
          if (items.empty()) return {};
        }
        auto pinned = Settings::pin_places(settings, std::move(items), std::move(before), std::move(order));
        if (!pinned) return std::unexpected(pinned.error());
        return {};
      },
      [](TwBrowserWindow* alive, const SettingsResult& result) {
        if (alive == nullptr) return;
        BrowserWindow& w = BrowserWindow::of(alive);
        set_pin_in_progress(w, false);
        if (!result) w.show_toast(pin_failure(result.error().display_text()));
      },
      true);
}

}  // namespace

std::vector<QuickPlace> quick_access_places(BrowserWindow& window) {
  std::vector<QuickPlace> out;
  TwAppContext* context = window.context();
  if (context == nullptr) return out;
  AppContext& self = AppContext::of(context);
  for (const KnownFolder& entry : quick_access_entries(self.settings()->copy_data(), self.known_folders))
    out.push_back({entry.name, place_path_address(entry.path)});
  return out;
}

bool pin_in_progress(BrowserWindow& window) { return g_object_get_data(G_OBJECT(window.widget()), kPinKey) != nullptr; }

void set_pin_in_progress(BrowserWindow& window, bool on) {
  g_object_set_data(G_OBJECT(window.widget()), kPinKey, on ? GINT_TO_POINTER(1) : nullptr);
}

std::string derived_pin_label(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  const char* p = name.data();
  const char* end = name.data() + name.size();
  while (p < end && characters < kLabelLimit) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == gunichar(-1) || c == gunichar(-2)) {
      ++p;  // not UTF-8: skipped
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (c >= 0x20 && c != 0x7f) {
      out.append(p, next);
      ++characters;
    }
    p = next;
  }
  return out;
}

void pin_place(BrowserWindow& window, std::string address, std::string label) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  // With nothing queued the shown places are current, and a place already there starts nothing.
  AppContext& self = AppContext::of(context);
  const std::shared_ptr<SettingsStore>& store = self.settings();
  if (!store->worker_busy() && store->pending_count() == 0 &&
      quick_access_shows(store->copy_data(), self.known_folders, address))
    return;
  // One pin at a time per window: a second one meanwhile is dropped without a word.
  if (pin_in_progress(window)) return;
  set_pin_in_progress(window, true);
  queue_pins(window, {PlaceRequest{std::move(address), derived_pin_label(label)}}, std::nullopt,
             quick_access_places(window), self.known_folders);
}

void pin_location(BrowserWindow& window, const std::string& address) {
  pin_place(window, address, location_home_title(location_environment(window), address));
}

void pin_current_folder(BrowserWindow& window) {
  if (search_without_filter_bar(window)) {
    if (GSimpleAction* save = window.simple_action(WindowAction::SaveSearch)) g_action_activate(G_ACTION(save), nullptr);
    return;
  }
  const std::string address = window.current_location();
  if (address.empty()) return;
  const PageKind kind = classify_location_text(address);
  if (kind == PageKind::Home || kind == PageKind::ThisPc || kind == PageKind::Network || kind == PageKind::Settings) return;
  pin_location(window, address);
}

std::expected<PinTarget, std::string> pin_target_for_address(const std::string& address,
                                                             std::span<const QuickPlace> places,
                                                             GCancellable* cancellable) {
  auto known = std::ranges::find_if(places, [&](const QuickPlace& p) { return p.address == address; });
  if (known != places.end()) return PinTarget{known->address, known->label};
  auto normal = normalise_location(address);
  if (!normal) return std::unexpected(normal.error());
  auto entry = query_entry_for_address(*normal, cancellable);
  if (!entry) return std::unexpected(entry.error().text.empty() ? translate("Operation cancelled.") : entry.error().text);
  auto place = place_from_entry(*entry, {});
  if (!place) return std::unexpected(place.error());
  return PinTarget{std::move(place->address), derived_pin_label(place->label)};
}

std::expected<std::vector<PinTarget>, std::string> check_pin_candidates(std::span<const std::string> addresses,
                                                                        std::span<const QuickPlace> places,
                                                                        GCancellable* cancellable) {
  std::vector<PinTarget> out;
  for (const std::string& address : addresses) {
    auto target = pin_target_for_address(address, places, cancellable);
    if (!target) return std::unexpected(std::move(target.error()));
    out.push_back(std::move(*target));
  }
  return out;
}

std::expected<PinTarget, std::string> check_place_address_task(const std::string& address, const std::string& label,
                                                                  GCancellable* cancellable) {
  auto entry = query_entry_for_address(address, cancellable);
  if (!entry) return std::unexpected(entry.error().text.empty() ? translate("Operation cancelled.") : entry.error().text);
  auto place = place_from_entry(*entry, label);
  if (!place) return std::unexpected(place.error());
  return PinTarget{std::move(place->address), label.empty() ? derived_pin_label(place->label) : place->label};
}

void run_limited_check(guint limit_ms, GCancellable* cancellable, std::function<void(GCancellable*)> work,
                       std::function<void(bool stopped)> done) {
  // The limit's id is cleared when it fires, so the end of the check never removes it twice.
  struct Run {
    std::function<void(GCancellable*)> work;
    std::function<void(bool)> done;
    Ref<GCancellable> cancellable;
    guint limit = 0;
  };
  auto* run = new Run{std::move(work), std::move(done), share(cancellable)};
  run->limit = g_timeout_add(limit_ms, +[](gpointer data) -> gboolean {
    auto* r = static_cast<Run*>(data);
    r->limit = 0;
    g_cancellable_cancel(r->cancellable.get());
    return G_SOURCE_REMOVE;
  }, run);
  GTask* task = tw::task_new(nullptr, cancellable, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* r = static_cast<Run*>(g_task_get_task_data(G_TASK(result)));
    if (r->limit != 0) g_source_remove(std::exchange(r->limit, 0));
    GError* error = nullptr;
    const bool ran = g_task_propagate_boolean(G_TASK(result), &error);
    g_clear_error(&error);
    // The closures go here, on the main context: the task's last reference may be the worker's.
    std::exchange(r->done, nullptr)(!ran || g_cancellable_is_cancelled(r->cancellable.get()));
  }, nullptr);
  g_task_set_task_data(task, run, +[](gpointer data) { delete static_cast<Run*>(data); });
  // A query stuck in a hung mount does not keep the answer back: the task ends at the limit.
  g_task_set_return_on_cancel(task, TRUE);
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable* c) {
    static_cast<Run*>(data)->work(c);
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

void pin_dropped(BrowserWindow& window, std::vector<std::string> addresses, std::optional<std::string> before,
                 guint limit_ms) {
  if (addresses.empty()) return;
  // One pin at a time per window: a second one meanwhile is dropped without a word.
  if (pin_in_progress(window)) return;
  set_pin_in_progress(window, true);
  using Checked = std::expected<std::vector<PinTarget>, std::string>;
  auto result = std::make_shared<std::optional<Checked>>();
  auto places = std::make_shared<const std::vector<QuickPlace>>(quick_access_places(window));
  auto dropped = std::make_shared<const std::vector<std::string>>(std::move(addresses));
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  run_limited_check(
      limit_ms != 0 ? limit_ms : kPinCheckLimitMs, cancellable.get(),
      [result, places, dropped](GCancellable* c) { *result = check_pin_candidates(*dropped, *places, c); },
      [result, places, weak = WeakObject<TwBrowserWindow>(window.widget()), before = std::move(before)](bool stopped) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) {
          g_debug("Failed to upgrade `window`");
          return;
        }
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (stopped) {
          set_pin_in_progress(w, false);
          return w.show_toast(pin_failure(translate("Operation cancelled.")));
        }
        if (!*result) {
          set_pin_in_progress(w, false);
          return w.show_toast(translate("Could not pin: the folders could not be checked."));
        }
        if (!**result) {
          set_pin_in_progress(w, false);
          return w.show_toast(pin_failure((*result)->error()));
        }
        std::vector<PlaceRequest> items;
        for (PinTarget& candidate : ***result) items.push_back({std::move(candidate.address), std::move(candidate.label)});
        queue_pins(w, std::move(items), std::move(before), *places);
      });
}

}  // namespace tw
