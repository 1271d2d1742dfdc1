#include "tw-app/window/navigation/active_tab.hpp"

#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/disk_usage/window.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/click_mode.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/properties_request/properties_request.hpp"
#include "tw-app/window/search_box/leave_search.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

std::optional<std::string> active_address(const BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return std::nullopt;
  return tab->history.current().address;
}

void remember_view_state(BrowserWindow& window) {
  TabState* tab = window.tabs().active_tab();
  TwFolderPane* widget = active_pane(window);
  if (tab == nullptr || widget == nullptr) return;
  other_side_scroll(window);
  // A pane whose list has not arrived must not overwrite what the user saw: a restore asked for
  // owns the selection until it is applied; a list left from before gives way to the present.
  if (tab->pending_scroll || tab->selection_pending || tab->arrival_focus) return;
  FolderPane& pane = FolderPane::of(widget);
  if (pane.listed_address() != tab->history.current().address) return;
  store_selection_in_tab(window);
  tab->scroll = pane.scroll_position();
  tab->focus.reset();
  if (const auto at = pane.focused_position())
    if (const auto entry = pane.entry_at(*at)) tab->focus = entry->uri;
}

TwFolderPane* tab_slot_pane(BrowserWindow& window, const TabState& tab) {
  const PanePool& pool = PanePool::of(window);
  for (std::size_t i = 0; i < pool.slots().size(tab.side); ++i) {
    const PoolSlot& slot = pool.slots().slot(tab.side, i);
    if (slot.held && slot.owner == tab.id) return pool.pane_in_slot(tab.side, i);
  }
  return nullptr;
}

namespace {

// The pane of the tab's own slot when it still holds the listing of the tab's place: the tab
// was listed there and no other tab has taken the slot since.
TwFolderPane* own_listing(BrowserWindow& window, const TabState& tab) {
  TwFolderPane* widget = tab_slot_pane(window, tab);
  if (widget == nullptr) return nullptr;
  FolderPane& pane = FolderPane::of(widget);
  const PaneLoading* loading = pane.loading();
  if (loading == nullptr || loading->state() == LoadState::Unlisted) return nullptr;
  return pane.listed_address() == tab.history.current().address ? widget : nullptr;
}

TwFolderPane* show_kept_rows(BrowserWindow& window, std::optional<TwFolderPane*> previous, const TabState& tab,
                             TabStore kept) {
  TwFolderPane* widget = active_pane(window);
  FolderPane& pane = FolderPane::of(widget);
  if (!pane.attached()) attach_panes(window);
  give_active_pane_its_view(window, previous, tab.id, kept.address, false);
  pane.take_listing(std::move(kept));
  update_pane_environments(window);
  return widget;
}

// The pane shown on either side whose view holds the keyboard now.
bool shown_view_has_focus(BrowserWindow& window) {
  for (GtkStack* stack : {window.parts().start_pane_stack, window.parts().end_pane_stack}) {
    GtkWidget* shown = stack != nullptr ? gtk_stack_get_visible_child(stack) : nullptr;
    if (shown != nullptr && TW_IS_FOLDER_PANE(shown) && FolderPane::of(TW_FOLDER_PANE(shown)).view_has_focus()) return true;
  }
  return false;
}

}  // namespace

void enter_history_entry(BrowserWindow& window, TabId id, bool keep_focus) {
  TabState* tab = window.tabs().find(id);
  if (tab == nullptr || window.tabs().active() != id) return;
  // A rename or a typed prefix meant for the pane left behind does not carry over.
  cancel_slow_click(window);
  cancel_type_to_select(window);
  Toast::of(window.parts().toast).dismiss();
  // The keys follow into the pane only from the items of a pane; from the sidebar, the address
  // bar or the strip they stay where they are.
  const bool move_focus = !keep_focus && shown_view_has_focus(window);
  bool reload = std::exchange(tab->needs_reload, false);
  TwFolderPane* listed = own_listing(window, *tab);
  std::optional<TabStore> kept = std::exchange(tab->store, std::nullopt);
  if (kept && (listed != nullptr || kept->address != tab->history.current().address)) kept.reset();
  window.activate_pane_side(tab->side == PaneSide::End ? BrowserWindow::PaneSide::End : BrowserWindow::PaneSide::Start);
  const std::optional<TwFolderPane*> previous = PanePool::of(window).show_slot(id, tab->side);
  if (kept) {
    // The rows kept while another tab had the pane are shown at once; a folder that changed
    // meanwhile is read again behind them.
    reload = reload || *kept->changed;
    listed = show_kept_rows(window, previous, *tab, std::move(*kept));
  }
  after_location_change(window);
  restore_search_step(window);
  if (listed != nullptr && listed == active_pane(window)) {
    // Listed once already: the pane kept its rows, and what the tab remembered goes back now.
    FolderPane& pane = FolderPane::of(listed);
    if (pane.loading()->state() == LoadState::Settled) {
      if (!tab->selection.empty()) pane.select_uris(tab->selection);
      if (tab->arrival_focus) (void)focus_arrival_item(pane, *tab->arrival_focus);
      const double scroll = tab->pending_scroll.value_or(tab->scroll);
      tab->clear_pending_state();
      pane.restore_scroll(scroll);
    } else if (!tab->pending_scroll) {
      // Its first listing still runs: what waits is applied when it arrives.
      tab->pending_scroll = tab->scroll;
    }
    window.note_location_shown(tab->history.current().address);
    // Each tab has a pane of its own, whose view may differ from the one shown before (a tab
    // moved in from another window brings its own): the View state and buttons follow it.
    if (!reload) sync_view_mode_action(window);
    if (reload) load_location(window, true);
    else update_loading_controls(window);
  } else {
    // The list is read, and what the tab remembered is put back when it arrives.
    if (!tab->pending_scroll) tab->pending_scroll = tab->scroll;
    load_location(window, false);
  }
  // A tab with a split shows both sides, one without shows one column.
  refresh_split_view(window);
  if (move_focus) {
    FolderPane::of(active_pane(window)).focus_items();
    if (tab->focus && !tab->arrival_focus) focus_item_at_idle(active_pane(window), *tab->focus);
  }
  // A pane that still lists the tab's folder shows the arrival item before the new listing.
  if (tab->arrival_focus) focus_arrival_item_at_idle(active_pane(window), *tab->arrival_focus);
}

void select_tab(BrowserWindow& window, TabId id) {
  if (window.tabs().active() == id) return;
  bool listed = false;
  for (const auto& tab : window.tabs().tabs()) listed = listed || tab->id == id;
  if (!listed) return;
  remember_view_state(window);
  window.tabs().set_active(id);
  enter_history_entry(window, id, false);
}

namespace {

void step_tab(BrowserWindow& window, int direction) {
  const auto& tabs = window.tabs().tabs();
  const auto active = window.tabs().active();
  if (!active || tabs.empty()) return;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i]->id != *active) continue;
    const std::size_t count = tabs.size();
    select_tab(window, tabs[direction > 0 ? (i + 1) % count : (i + count - 1) % count]->id);
    return;
  }
}

}  // namespace

void next_tab(BrowserWindow& window) { step_tab(window, 1); }
void previous_tab(BrowserWindow& window) { step_tab(window, -1); }

void remove_window_tab(BrowserWindow& window, TabId id) {
  remember_view_state(window);
  forget_version_tabs(window, id);
  const bool was_active = window.tabs().active() == id;
  std::optional<TabId> other_side;
  if (const TabState* tab = window.tabs().find(id); tab != nullptr && tab->other_side) other_side = tab->other_side->id;
  window.tabs().remove_tab(id);
  // The panes the tab held go back to the pool.
  PanePool::of(window).release_owner(id);
  if (other_side) PanePool::of(window).release_owner(*other_side);
  if (window.tabs().empty()) {
    gtk_window_close(GTK_WINDOW(window.widget()));
    return;
  }
  if (was_active && window.tabs().active()) {
    enter_history_entry(window, *window.tabs().active(), false);
    return;
  }
  window.tabs_changed();
}

void request_close(BrowserWindow& window) {
  if (window.context() != nullptr &&
      Updates::of(AppContext::of(window.context()).updates()).service_state() == ServiceState::Running)
    return window.show_toast(translate("Wait for the update to finish before closing Tidewell."));
  gtk_window_close(GTK_WINDOW(window.widget()));
}

void move_tab_out(BrowserWindow& window, TabId id, GtkWindow* target) {
  if (window.tabs().size() > 1) return remove_window_tab(window, id);
  if (target != nullptr) {
    // They are destroyed with their parent: they stay open under the window that took the tab.
    // The progress window follows its actions instead, and a disk usage window closes with its window.
    GListModel* toplevels = gtk_window_get_toplevels();
    std::vector<GtkWindow*> owned;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* other = GTK_WINDOW(g_list_model_get_item(toplevels, i));
      if (other != GTK_WINDOW(window.widget()) && gtk_window_get_transient_for(other) == GTK_WINDOW(window.widget()) &&
          !gtk_window_get_modal(other) && !TW_IS_PROGRESS_WINDOW(other) && !TW_IS_DISK_USAGE_WINDOW(other))
        owned.push_back(other);
      g_object_unref(other);
    }
    for (GtkWindow* properties : owned) present_properties_window(target, properties);
    // Its Properties windows now belong to the window that took the tab, so they do not close with this one.
    if (TwBrowserWindow* taker = BrowserWindow::from(target))
      for (GtkWindow* child : window.take_child_windows()) BrowserWindow::of(taker).add_child_window(child);
  }
  request_close(window);
}

}  // namespace tw
