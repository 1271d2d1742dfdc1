/*
 * Opens the folder that holds an item and marks the item to be selected there, and keeps the
 * matching menu actions in step with the selection. The folder comes from parent_location, and
 * each target navigates first and leaves the item with a tab only once that has succeeded. The
 * item then waits in the tab's state, because the folder's listing may arrive after these
 * functions have returned.
 */
#include "tw-app/window/search_box/result_location.hpp"

#include <algorithm>
#include <vector>

#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

// Replaces whatever selection the tab had. The pending flag marks the item as still to be applied,
// and the focus is noted under the tab's id, so this works for a tab that is not the active one.
void select_in_tab(BrowserWindow& window, TabState& tab, const std::string& item) {
  tab.selection = {item};
  tab.selection_pending = true;
  set_arrival_focus(window, tab.id, item);
}

}  // namespace

void select_after_load(BrowserWindow& window, const std::string& item) {
  if (TabState* tab = window.tabs().active_tab()) select_in_tab(window, *tab, item);
}

void open_item_location(BrowserWindow& window, const std::string& item, OpenTarget target) {
  const auto parent = parent_location(item);
  if (!parent) return;
  switch (target) {
    case OpenTarget::CurrentTab:
      // On failure the return comes before select_after_load, so an item from another folder is
      // not left pending in a tab that stayed where it was.
      if (auto failure = record_navigation(window, *parent)) return window.show_toast(*failure);
      return select_after_load(window, item);
    case OpenTarget::NewTab: {
      auto address = canonical_address(window, *parent);
      if (!address) return window.show_toast(address.error());
      // The ids are noted before the tab opens because the new tab's place varies with the "open
      // tabs at end" preference. With tabs 3 and 5 before and 3, 8 and 5 after, only 8 is missing
      // from the list and gets the item.
      std::vector<TabId> before;
      for (const auto& tab : window.tabs().tabs()) before.push_back(tab->id);
      if (auto failure = open_in_new_tab(window, *address, true, window.preferences_snapshot().open_tabs_at_end))
        return window.show_toast(*failure);
      for (const auto& tab : window.tabs().tabs())
        if (!std::ranges::contains(before, tab->id)) select_in_tab(window, *tab, item);
      window.tabs_changed();
      return;
    }
    case OpenTarget::NewWindow: {
      GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
      if (application == nullptr || window.context() == nullptr || refuse_another_window(window)) return;
      // A folder that cannot be opened leaves no window behind.
      auto address = canonical_address(window, *parent);
      if (!address) return window.show_toast(address.error());
      // The address has been resolved by now, but navigate_to can still fail. The new window is
      // then destroyed, and the toast goes to the window the user is in.
      TwBrowserWindow* opened = BrowserWindow::create(application, window.context());
      BrowserWindow& other = BrowserWindow::of(opened);
      if (auto failure = other.navigate_to(*address)) {
        gtk_window_destroy(GTK_WINDOW(opened));
        return window.show_toast(*failure);
      }
      select_after_load(other, item);
      // Presented last, when the window already has its folder and its pending item.
      other.present_restored();
      return;
    }
  }
}

void update_result_location_actions(BrowserWindow& window) {
  bool shown_away = false;
  // The two location forms need exactly one entry. With none or several selected, shown_away stays
  // false and all four actions are switched off.
  const auto entries = selected_entries(window);
  if (entries.size() == 1) {
    const Entry& item = entries.front();
    shown_away = item.meta.recent_target.has_value() || search_active(window) ||
                 window.current_location() == "tw:gallery";
    // A recent file is judged by the parent of its target, other items by the parent of their own
    // address. An item with no parent keeps the actions off, matching the early return in
    // open_item_location.
    shown_away = shown_away && parent_location(item.meta.recent_target.value_or(item.uri)).has_value();
  }
  window.set_action_enabled(WindowAction::ShowTarget, entries.size() == 1 && entries.front().is_symlink);
  window.set_action_enabled(WindowAction::OpenFileLocation, shown_away);
  // A window answering a file chooser keeps its choice in itself: no new tab or window.
  const bool elsewhere = shown_away && !window.serves_file_chooser();
  window.set_action_enabled(WindowAction::OpenFileLocationInTab, elsewhere);
  window.set_action_enabled(WindowAction::OpenFileLocationInWindow, elsewhere);
}

}  // namespace tw
