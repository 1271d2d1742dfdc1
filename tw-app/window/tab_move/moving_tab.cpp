/*
 * Copies a tab out of one window, rebuilds it in another, and only then has the source let go of
 * it. Moving to a new window and moving to an existing one share that path: busy checks,
 * take_moving_tab, insert_moved_tab, then move_tab_out once the insert has reported kTabMoveDone.
 * A refusal comes back as an int next to kTabMoveDone and ends as a toast in the source window.
 * The rest reorders tabs inside one window and blocks actions on a tab that is still in motion.
 */
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/file_ops/running.hpp"

#include <algorithm>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/navigation/typed_address.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/tab_move/dragged_tab.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

PaneSnapshot PaneSnapshot::take(const TabState& tab) {
  // A scroll still waiting to be applied wins over the current one: with pending_scroll 300 and
  // scroll 0 the record carries 300, the place the pane was heading for.
  return {tab.history, tab.view_states, tab.selection, tab.pending_scroll.value_or(tab.scroll), tab.side};
}

// Leaves out history and side. The inserting code sets the history itself, and the side follows
// from which pane it creates first and which by splitting.
void PaneSnapshot::apply(TabState& tab) const {
  tab.view_states = view_states;
  tab.selection = selection;
  tab.scroll = scroll;
  tab.pending_scroll = scroll;
}

std::string tab_move_refusal_text(TabMoveRefusal code) {
  switch (code) {
    case TabMoveRefusal::SourceBusy: return translate("Close this tab’s dialog and finish file operations before moving it.");
    case TabMoveRefusal::TargetBusy: return translate("The destination was busy or closed. The original tab was kept.");
    // Leaves the switch for the general text below, which also covers a value outside the
    // enumeration.
    case TabMoveRefusal::CannotTake: break;
  }
  return translate("Choose a different, ready Tidewell window.");
}

bool tab_window_busy(BrowserWindow& window) {
  return window.file_operations_running() || is_busy(window) || is_blocked_by_dialog(window);
}

CarriedSort active_sort(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  TwDetailsView* details = pane != nullptr ? FolderPaneWidget::details_view(pane) : nullptr;
  // Empty means the pane has no details view. A details view always yields a value, whose order
  // may still be SortOrder::None, so insert_moved_tab has to handle both forms of "no sort".
  if (details == nullptr) return std::nullopt;
  return DetailsView::primary_sort(details);
}

namespace {

std::optional<GridMode> active_view_mode(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  return pane != nullptr ? FolderPane::of(pane).grid_mode() : std::nullopt;
}

TwBrowserWindow* browser_window_by_id(GtkApplication* application, guint id) {
  GtkWindow* found = application != nullptr ? gtk_application_get_window_by_id(application, id) : nullptr;
  return found != nullptr ? BrowserWindow::from(found) : nullptr;
}

}  // namespace

std::optional<MovingTab> take_moving_tab(BrowserWindow& source, TabId id) {
  // Runs before the snapshots below, so that they include what the window shows for this tab. A
  // tab that is not active has nothing on screen to remember.
  if (source.tabs().active() == id) remember_view_state(source);
  MovingTab moving;
  const TabDrag* record = tab_drag_of(source);
  // Once the dragged tab is detached, its neighbour may be the one on screen, and the active pane
  // would give the neighbour's mode and sort. The view captured in the drag record is used
  // instead, but only when the record is for this very tab.
  if (record != nullptr && record->tab == id && record->detached && record->captured_view) {
    moving.view_mode = record->captured_view->mode;
    moving.sort = record->captured_view->sort;
  } else {
    moving.view_mode = active_view_mode(source);
    moving.sort = active_sort(source);
  }
  for (const auto& tab : source.tabs().tabs()) {
    const TabState* first = nullptr;
    const TabState* partner = nullptr;
    // The id may name either side of a split tab. With tab 5 holding 6 as its other side, moving 5
    // gives first = 5 and second = 6, while moving 6 gives first = 6 and second = 5, so `first` is
    // always the pane that was asked for.
    if (tab->id == id) {
      first = tab.get();
      partner = tab->other_side.get();
    } else if (tab->other_side && tab->other_side->id == id) {
      first = tab->other_side.get();
      partner = tab.get();
    }
    if (first == nullptr) continue;
    moving.first = PaneSnapshot::take(*first);
    moving.settings = carried_settings(source, first->id);
    moving.loading_address = pending_opening_address(source, id);
    if (partner != nullptr) moving.second = PaneSnapshot::take(*partner);
    return moving;
  }
  // No tab or other side has this id, for instance because it was closed in the meantime; callers
  // report CannotTake.
  return std::nullopt;
}

int insert_moved_tab(BrowserWindow& target, const MovingTab& moving, std::optional<TabId> before) {
  // Tested here as well as in some callers, because drop_tab and the new-window path rely on this
  // check just before the target is changed.
  if (tab_window_busy(target)) return int(TabMoveRefusal::TargetBusy);
  // The tab now in front of the target is about to lose its pane to the new one, so its view state
  // is stored first.
  remember_view_state(target);
  // A Settings tab ends here: the history, view mode, sort and pending address below are for
  // folder tabs.
  if (moving.settings) {
    take_settings_tab(target, *moving.settings, before);
    return kTabMoveDone;
  }
  WindowTabs& tabs = target.tabs();
  if (!moving.second) {
    const TabId id = tabs.add_tab_with_history(moving.first.history, before);
    if (TabState* tab = tabs.find(id)) moving.first.apply(*tab);
  } else {
    // Both panes keep their sides, and the moved pane stays the focused one.
    const bool moved_is_start = moving.first.side == PaneSide::Start;
    const PaneSnapshot& start = moved_is_start ? moving.first : *moving.second;
    const PaneSnapshot& end = moved_is_start ? *moving.second : moving.first;
    const TabId id = tabs.add_tab_with_history(start.history, before);
    if (TabState* tab = tabs.find(id)) start.apply(*tab);
    // Splits whichever tab is active, so the start pane's tab must have been added just before.
    // The split takes just an address; the full history replaces it below.
    if (const auto end_id = tabs.split_active(end.history.current().address)) {
      if (TabState* pane = tabs.find(*end_id)) {
        pane->history = end.history;
        end.apply(*pane);
      }
      // The split leaves the end pane focused. If the moved pane was the start one, focus switches
      // back; if it was the end one, it is already right.
      if (moved_is_start) tabs.switch_pane();
    }
  }
  // Read after the possible pane switch, so for a split tab this is the id of the moved pane.
  const auto active = tabs.active();
  if (!active) return int(TabMoveRefusal::CannotTake);
  // A server or share the tab was on is known to the target's context from now on.
  if (target.context() != nullptr)
    AppContext::of(target.context()).remember_network_location(moving.first.history.current().address);
  enter_history_entry(target, *active, false);
  // Only now is the new tab's own pane the shown one: before, the view and sort would go to
  // the pane of the tab that was in front, and stay with that tab.
  if (TwFolderPane* pane = active_pane(target)) {
    FolderPaneWidget::apply_view_mode(pane, moving.view_mode);
    TwDetailsView* details = FolderPaneWidget::details_view(pane);
    if (details != nullptr) {
      // The tab's own sort replaces the target's whole: no sort, or a column this view lacks,
      // leaves it unsorted rather than keeping the target's keys under the carried one.
      const auto [order, column] = moving.sort.value_or(std::pair{SortOrder::None, DetailsColumn::Name});
      // Clearing is skipped when the target already sorts first by the carried column, as the next
      // call then only sets the order. With SortOrder::None carried, this call is the only one.
      if (order == SortOrder::None || DetailsView::primary_sort(details).second != column)
        DetailsView::sort_by(details, column, SortOrder::None);
      if (order != SortOrder::None) DetailsView::sort_by(details, column, order);
    }
    // A split tab shows its other side in the same view.
    if (TwFolderPane* other = other_side_pane(target); other != nullptr && other != pane)
      FolderPaneWidget::apply_view_mode(other, moving.view_mode);
    sync_view_actions(target);
  }
  // The opening the source still waited for goes on here, with its waiting notice.
  if (moving.loading_address) open_typed_address(target, *moving.loading_address, true);
  return kTabMoveDone;
}

void move_tab_to_new_window(BrowserWindow& source, TabId tab) {
  if (tab_window_busy(source)) return source.show_toast(tab_move_refusal_text(TabMoveRefusal::SourceBusy));
  if (refuse_another_window(source)) return;
  // Taken before a window is created, so a tab that cannot be taken leaves no empty window behind.
  const auto moving = take_moving_tab(source, tab);
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(source.widget()));
  if (!moving || application == nullptr) return source.show_toast(tab_move_refusal_text(TabMoveRefusal::CannotTake));
  TwBrowserWindow* fresh = BrowserWindow::create(application, source.context());
  const int code = insert_moved_tab(BrowserWindow::of(fresh), *moving, std::nullopt);
  if (code != kTabMoveDone) {
    // The new window has not been presented yet, so it can go without the user having seen it.
    gtk_window_destroy(GTK_WINDOW(fresh));
    return source.show_toast(tab_move_refusal_text(TabMoveRefusal(code)));
  }
  BrowserWindow::of(fresh).present_restored();
  // Comes last: until here the source still holds the tab, and it may close when this was its last
  // one.
  move_tab_out(source, tab, GTK_WINDOW(fresh));
}

void move_tab_into_window(BrowserWindow& source, TabId tab, guint window_id) {
  // The id is looked up at the moment of the move; a window closed since the choice was offered
  // gives null and the "busy or closed" text.
  TwBrowserWindow* target = browser_window_by_id(gtk_window_get_application(GTK_WINDOW(source.widget())), window_id);
  // A window serving a file chooser takes no tabs.
  if (target == nullptr || BrowserWindow::of(target).serves_file_chooser())
    return source.show_toast(tab_move_refusal_text(TabMoveRefusal::TargetBusy));
  if (target == source.widget()) return source.show_toast(tab_move_refusal_text(TabMoveRefusal::CannotTake));
  if (tab_window_busy(source)) return source.show_toast(tab_move_refusal_text(TabMoveRefusal::SourceBusy));
  if (tab_window_busy(BrowserWindow::of(target))) return source.show_toast(tab_move_refusal_text(TabMoveRefusal::TargetBusy));
  const auto moving = take_moving_tab(source, tab);
  if (!moving) return source.show_toast(tab_move_refusal_text(TabMoveRefusal::CannotTake));
  const int code = insert_moved_tab(BrowserWindow::of(target), *moving, std::nullopt);
  if (code != kTabMoveDone) return source.show_toast(tab_move_refusal_text(TabMoveRefusal(code)));
  gtk_window_present(GTK_WINDOW(target));
  move_tab_out(source, tab, GTK_WINDOW(target));
}

void move_tab_within(BrowserWindow& window, TabId tab, std::optional<TabId> before) {
  window.tabs().move_tab(tab, before);
  window.tabs_changed();
}

void apply_tab_reorder(GtkWidget* widget, const TabMoveCommit& commit) {
  TwBrowserWindow* window = TW_IS_BROWSER_WINDOW(widget) ? TW_BROWSER_WINDOW(widget) : nullptr;
  TwTabStrip* strip = window != nullptr ? BrowserWindow::of(window).parts().tab_strip : nullptr;
  if (strip == nullptr) return;
  // Runs even when nothing is to be reordered, so the strip's drag is finished on both paths.
  TabStrip::finish_live_drag(strip);
  if (!commit.following) return;
  std::optional<TabId> before;
  // The first following tab that the strip still shows becomes the anchor. With following = {7, 9}
  // and 7 closed meanwhile, the tab goes before 9; with none left, it goes to the end.
  const auto shown = TabStrip::tab_views(strip);
  for (TabId id : *commit.following)
    if (std::ranges::find(shown, id, &TabView::id) != shown.end()) {
      before = id;
      break;
    }
  move_tab_within(BrowserWindow::of(window), commit.tab, before);
}

bool block_if_tab_moving(BrowserWindow& window, TabId tab) {
  const TabDrag* record = tab_drag_of(window);
  TwTabStrip* strip = window.parts().tab_strip;
  const TabState* state = window.tabs().find(tab);
  // Three separate signs count: a drag record for this tab, the strip's own drag, and the tab's
  // moving flag. One is enough.
  const bool moving = (record != nullptr && record->tab == tab) ||
                      (strip != nullptr && TabStrip::dragged_tab_id(strip) == tab) || (state != nullptr && state->moving);
  if (!moving) return false;
  window.show_toast(translate("Wait for this tab to finish moving."));
  return true;
}

bool block_if_active_tab_moving(BrowserWindow& window) {
  if (TwTabStrip* strip = window.parts().tab_strip) {
    // Comes before the test, so that the strip is asked about a live drag with settling already
    // stopped. A live drag of any tab then blocks, not just one of the active tab.
    TabStrip::stop_settling(strip);
    if (TabStrip::live_drag_active(strip)) {
      window.show_toast(translate("Wait for this tab to finish moving."));
      return true;
    }
  }
  const auto active = window.tabs().active();
  return active && block_if_tab_moving(window, *active);
}

}  // namespace tw
