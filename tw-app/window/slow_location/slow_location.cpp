#include "tw-app/window/slow_location/slow_location.hpp"

#include <map>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

constexpr const char* kWaitsKey = "tw-slow-location-waits";

struct SlowWait {
  std::string address;
  std::uint8_t kind = kItemOpening;
  Ref<GCancellable> cancellable;
  std::int64_t started_us = 0;
  guint timer = 0;
};

struct SlowWaits {
  std::map<TabId, SlowWait> waits;
  ~SlowWaits() {
    for (auto& [tab, wait] : waits)
      if (wait.timer != 0) g_source_remove(wait.timer);
  }
};

SlowWaits& waits_of(BrowserWindow& window) {
  auto* waits = static_cast<SlowWaits*>(g_object_get_data(G_OBJECT(window.widget()), kWaitsKey));
  if (waits == nullptr) {
    waits = new SlowWaits;
    g_object_set_data_full(G_OBJECT(window.widget()), kWaitsKey, waits, +[](gpointer data) { delete static_cast<SlowWaits*>(data); });
  }
  return *waits;
}

void drop(SlowWaits& waits, TabId tab) {
  auto it = waits.waits.find(tab);
  if (it == waits.waits.end()) return;
  if (it->second.timer != 0) g_source_remove(it->second.timer);
  waits.waits.erase(it);
}

void refresh_if_active(BrowserWindow& window, TabId tab) {
  if (window.tabs().active() == tab) update_loading_controls(window);
}

}  // namespace

void show_slow_location_notice(BrowserWindow& window, TabId tab, std::string address, std::uint8_t kind,
                               GCancellable* cancellable) {
  SlowWaits& waits = waits_of(window);
  if (auto it = waits.waits.find(tab); it != waits.waits.end() && it->second.cancellable)
    g_cancellable_cancel(it->second.cancellable.get());
  drop(waits, tab);
  SlowWait& wait = waits.waits[tab];
  wait.address = std::move(address);
  wait.kind = kind;
  wait.cancellable = share(cancellable);
  wait.started_us = g_get_monotonic_time();
  struct Fire {
    WeakObject<TwBrowserWindow> window;
    TabId tab;
  };
  // The controls look again once the wait has become slow.
  wait.timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(kSlowOpeningUs / 1000),
      +[](gpointer data) -> gboolean {
        auto* fire = static_cast<Fire*>(data);
        Ref<TwBrowserWindow> alive = fire->window.lock();
        if (!alive) return G_SOURCE_REMOVE;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        auto it = waits_of(w).waits.find(fire->tab);
        if (it != waits_of(w).waits.end()) it->second.timer = 0;
        refresh_if_active(w, fire->tab);
        return G_SOURCE_REMOVE;
      },
      new Fire{WeakObject<TwBrowserWindow>(window.widget()), tab}, +[](gpointer data) { delete static_cast<Fire*>(data); });
  refresh_if_active(window, tab);
}

void dismiss_slow_location_notice(BrowserWindow& window, TabId tab, GCancellable* only) {
  SlowWaits& waits = waits_of(window);
  auto it = waits.waits.find(tab);
  if (it == waits.waits.end() || (only != nullptr && it->second.cancellable.get() != only)) return;
  drop(waits, tab);
  refresh_if_active(window, tab);
}

bool has_slow_location_wait(BrowserWindow& window, TabId tab) { return waits_of(window).waits.contains(tab); }

bool slow_location_waits_for(BrowserWindow& window, TabId tab, GCancellable* cancellable) {
  const SlowWaits& waits = waits_of(window);
  auto it = waits.waits.find(tab);
  return it != waits.waits.end() && it->second.cancellable.get() == cancellable;
}

std::optional<std::string> pending_opening_address(BrowserWindow& window, TabId tab) {
  const SlowWaits& waits = waits_of(window);
  auto it = waits.waits.find(tab);
  if (it == waits.waits.end()) return std::nullopt;
  return it->second.address;
}

int pending_operation_kind(BrowserWindow& window, TabId tab) {
  const SlowWaits& waits = waits_of(window);
  auto it = waits.waits.find(tab);
  return it == waits.waits.end() ? -1 : int(it->second.kind);
}

bool slow_location_shown(BrowserWindow& window, TabId tab) {
  const SlowWaits& waits = waits_of(window);
  auto it = waits.waits.find(tab);
  return it != waits.waits.end() && g_get_monotonic_time() - it->second.started_us >= kSlowOpeningUs;
}

bool stop_slow_location(BrowserWindow& window, TabId tab) {
  SlowWaits& waits = waits_of(window);
  auto it = waits.waits.find(tab);
  if (it == waits.waits.end()) return false;
  Ref<GCancellable> cancellable = it->second.cancellable;
  drop(waits, tab);
  if (cancellable) g_cancellable_cancel(cancellable.get());
  refresh_if_active(window, tab);
  return true;
}

bool cancel_pending_address(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return false;
  const int kind = pending_operation_kind(window, tab->id);
  if (kind != kTypedOpening && kind != kTypedElsewhereOpening) return false;
  return stop_slow_location(window, tab->id);
}

void keep_slow_location_of(BrowserWindow& window, TabId tab) {
  SlowWaits& waits = waits_of(window);
  std::vector<TabId> others;
  for (const auto& [id, wait] : waits.waits)
    if (id != tab) others.push_back(id);
  for (TabId id : others) drop(waits, id);
}

}  // namespace tw
