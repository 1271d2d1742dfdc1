/*
 * Keeps at most one pending opening in each pane's tab record and matches returning queries to it
 * by their GCancellable. Registering, finishing or cancelling an opening changes the record first
 * and then refreshes the controls of the side showing that pane. A one-shot timer repeats that
 * refresh when the wait is due to count as slow. Panes are looked up by id on every call, so a
 * pane closed in the meantime is simply not found.
 */
#include "tw-app/window/slow_location/slow_location.hpp"

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Both the opening and its task may be absent; an opening registered without a task has nothing to
// cancel.
void abort_task(const std::optional<PendingOpening>& opening) {
  if (opening && opening->task) g_cancellable_cancel(opening->task.get());
}

}  // namespace

void register_pending_opening(BrowserWindow& window, TabId pane, std::string address, OpeningOrigin origin,
                              GCancellable* task) {
  TabState* tab = window.tabs().find(pane);
  if (tab == nullptr) {
    if (task != nullptr) g_cancellable_cancel(task);
    return;
  }
  // The new opening is in the record before the replaced one is cancelled. Cancelling runs
  // connected handlers at once, and they already find the newer opening there.
  abort_task(register_opening(*tab, PendingOpening{std::move(address), origin, share(task)}, g_get_monotonic_time()));
  refresh_pane_busy(window, pane);
}

bool finish_pending_opening(BrowserWindow& window, TabId pane, GCancellable* task) {
  TabState* tab = window.tabs().find(pane);
  if (tab == nullptr) return false;
  // Compared by pointer: if task A was replaced by B, A's late return leaves B pending. The result
  // is still true, since it only tells that the pane exists; pending_opening_is tells whether a
  // task is still the awaited one.
  if (tab->busy.pending && tab->busy.pending->task.get() == task) {
    // Dropped, not cancelled: the caller is that task.
    (void)take_finished_opening(*tab);
    refresh_pane_busy(window, pane);
  }
  return true;
}

void end_carried_busy(BrowserWindow& window, TabId pane) {
  if (TabState* tab = window.tabs().find(pane)) tab->busy.carries_over = false;
}

bool cancel_pending_opening(BrowserWindow& window, TabId pane) {
  TabState* tab = window.tabs().find(pane);
  if (tab == nullptr) return false;
  // Taken out of the record before its task is cancelled, so a handler run by the cancel no longer
  // finds it pending.
  std::optional<PendingOpening> cancelled = take_cancelled_opening(*tab);
  if (!cancelled) return false;
  abort_task(cancelled);
  refresh_pane_busy(window, pane);
  return true;
}

bool cancel_pending_address(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || !tab->busy.pending || tab->busy.pending->origin == OpeningOrigin::Item) return false;
  return cancel_pending_opening(window, tab->id);
}

bool pane_is_opening(BrowserWindow& window, TabId pane, std::string_view address) {
  const TabState* tab = window.tabs().find(pane);
  return tab != nullptr && heads_for(*tab, address);
}

bool current_tab_shows_gallery(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  return tab != nullptr && target_address(*tab) == "tw:gallery";
}

bool has_pending_opening(BrowserWindow& window, TabId pane) {
  const TabState* tab = window.tabs().find(pane);
  return tab != nullptr && tab->busy.pending.has_value();
}

bool pending_opening_is(BrowserWindow& window, TabId pane, GCancellable* task) {
  const TabState* tab = window.tabs().find(pane);
  return tab != nullptr && tab->busy.pending && tab->busy.pending->task.get() == task;
}

std::optional<std::string> pending_opening_address(BrowserWindow& window, TabId pane) {
  const TabState* tab = window.tabs().find(pane);
  if (tab == nullptr || !tab->busy.pending) return std::nullopt;
  return tab->busy.pending->address;
}

std::optional<OpeningOrigin> pending_opening_origin(BrowserWindow& window, TabId pane) {
  const TabState* tab = window.tabs().find(pane);
  if (tab == nullptr || !tab->busy.pending) return std::nullopt;
  return tab->busy.pending->origin;
}

bool pane_is_slow(BrowserWindow& window, TabId pane) {
  const TabState* tab = window.tabs().find(pane);
  return tab != nullptr && pane_slow(*tab, g_get_monotonic_time());
}

void arm_slow_check(BrowserWindow& window, TabId pane) {
  TabState* tab = window.tabs().find(pane);
  if (tab == nullptr) return;
  // No delay means no timer is needed now. Otherwise the microseconds are rounded up to whole
  // milliseconds below: 299001 gives 300, where plain division would give 299 and fire too early.
  const std::optional<std::int64_t> delay = slow_check_delay_us(*tab, g_get_monotonic_time());
  if (!delay) return;
  // The timer can outlive the window and the tab, so it holds a weak reference and an id instead
  // of pointers. GLib deletes this data through the destroy callback once the source is removed.
  struct Fire {
    WeakObject<TwBrowserWindow> window;
    TabId pane;
  };
  // The controls look again once the wait has become slow.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint((*delay + 999) / 1000),
      +[](gpointer data) -> gboolean {
        auto* fire = static_cast<Fire*>(data);
        Ref<TwBrowserWindow> alive = fire->window.lock();
        if (!alive) {
          g_debug("Failed to upgrade `window`");
          return G_SOURCE_REMOVE;
        }
        BrowserWindow& w = BrowserWindow::of(alive.get());
        // Cleared before the refresh, because refreshing can reach arm_slow_check again and this
        // timer is already spent.
        if (TabState* tab = w.tabs().find(fire->pane)) tab->busy.slow_check_armed = false;
        refresh_pane_busy(w, fire->pane);
        return G_SOURCE_REMOVE;
      },
      new Fire{WeakObject<TwBrowserWindow>(window.widget()), pane}, +[](gpointer data) { delete static_cast<Fire*>(data); });
}

void refresh_pane_busy(BrowserWindow& window, TabId pane) {
  const TabState* front = window.tabs().active_tab();
  if (front == nullptr) return;
  // Only the two sides of the active tab have controls on screen; for a pane of a background tab
  // nothing is refreshed.
  if (front->id == pane) return update_loading_controls(window);
  if (front->other_side && front->other_side->id == pane) refresh_other_side(window);
}

void show_stopped_listing_notice(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  TwFolderPane* widget = active_pane(window);
  if (tab == nullptr) return;
  // The opening and the listing end independently. Stopping just an opening resets the address bar
  // without a message; the toast appears only when stop_listing reports true.
  if (cancel_pending_opening(window, tab->id)) update_address_bar(window);
  if (widget == nullptr) return;
  FolderPane& pane = FolderPane::of(widget);
  if (!pane.stop_listing()) return;
  update_loading_controls(window);
  Toast::of(window.parts().toast).show_message(
      translate("Stopped. Some items may be missing; press F5 to list the folder again."));
}

}  // namespace tw
