#include "tw-app/window/navigation/active_tab.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"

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
  // A pane whose list has not arrived must not overwrite what the user saw.
  if (tab->pending_scroll || !tab->selection.empty() || tab->arrival_focus) return;
  FolderPane& pane = FolderPane::of(widget);
  if (pane.listed_address() != tab->history.current().address) return;
  store_selection_in_tab(window);
  tab->scroll = pane.scroll_position();
}

void enter_history_entry(BrowserWindow& window, TabId id, bool keep_focus) {
  TabState* tab = window.tabs().find(id);
  if (tab == nullptr || window.tabs().active() != id) return;
  // What other tabs waited for is not told once another tab is in front.
  keep_slow_location_of(window, id);
  Toast::of(window.parts().toast).dismiss();
  window.activate_pane_side(tab->side == PaneSide::End ? BrowserWindow::PaneSide::End : BrowserWindow::PaneSide::Start);
  PanePool::of(window).show_slot(id, tab->side);
  after_location_change(window);
  // The tab's list is read again, and what the tab remembered is put back when it arrives.
  if (!tab->pending_scroll) tab->pending_scroll = tab->scroll;
  load_location(window, false);
  // A tab with a split shows both sides, one without shows one column.
  refresh_split_view(window);
  if (!keep_focus) refocus_after_navigation(window);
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

}  // namespace tw
