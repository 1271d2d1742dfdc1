/*
 * Carries out requests that reach the window from outside: opening folders, or showing items
 * selected in their folders. Items are grouped by parent folder, and each group becomes a tab with
 * a pending selection that waits for the listing. opens_tab_in_front predicts whether
 * handle_external_request will begin with a new tab, so a change to the rules of one has to be
 * made in the other.
 */
#include "tw-app/window/navigation/external_requests.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

std::string_view without_trailing_slash(std::string_view text) {
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

void open_folders(BrowserWindow& window, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    // One folder that fails shows its message and the rest are still opened.
    if (auto failure = open_in_new_tab(window, folder, false, true, std::nullopt,
                                       [&window](TabState& tab) { hold_for_outside(window, tab); })) {
      window.show_toast(*failure);
      continue;
    }
    // Relies on the tab just opened being the active one.
    const auto active = window.tabs().active();
    if (!active) continue;
    // The folder asked for takes the keyboard when its list comes in.
    if (TabState* tab = window.tabs().find(*active)) tab->arrival = ArrivalMarker::for_load(tab->load);
  }
}

}  // namespace

std::vector<FolderGroup> group_items_by_folder(const std::vector<std::string>& items, const std::string& fallback) {
  std::vector<FolderGroup> groups;
  for (const std::string& item : items) {
    const std::string folder = parent_location(item).value_or(fallback);
    auto it = std::ranges::find(groups, folder, &FolderGroup::folder);
    if (it == groups.end()) {
      groups.push_back({folder, {item}});
    } else {
      it->items.push_back(item);
    }
  }
  return groups;
}

void set_tab_selection(BrowserWindow& window, TabId id, std::vector<std::string> addresses) {
  if (TabState* tab = window.tabs().find(id)) {
    tab->selection = std::move(addresses);
    // While this is set, remember_view_state leaves the tab alone, so the selection is not
    // overwritten before it is applied.
    tab->selection_pending = true;
  }
}

void hold_for_outside(BrowserWindow& window, TabState& tab) {
  tab.named_outside = true;
  // Only ever set here, never cleared: a tab that already refuses automatic mounts keeps doing so
  // when the preference allows them.
  if (!window.preferences_snapshot().connect_external_shares) tab.no_auto_mount = true;
}

void reveal_in_new_tab(BrowserWindow& window, const FolderGroup& group) {
  if (auto failure = open_in_new_tab(window, group.folder, false, true, std::nullopt, [&](TabState& tab) {
        hold_for_outside(window, tab);
        tab.selection = group.items;
        tab.selection_pending = true;
      }))
    window.show_toast(*failure);
}

// The first tab showing the folder is used, with or without a trailing slash; a new one is opened
// only when there is none.
void reveal_in_existing_tab(BrowserWindow& window, const FolderGroup& group) {
  for (const auto& tab : window.tabs().tabs()) {
    if (without_trailing_slash(tab->history.current().address) != without_trailing_slash(group.folder)) continue;
    const TabId id = tab->id;
    // Held before the tab is shown: showing it may list it.
    hold_for_outside(window, *tab);
    select_tab(window, id);
    // Must follow select_tab: showing a tab whose pane is already listed applies and clears what
    // was pending, which would use up a selection set earlier.
    set_tab_selection(window, id, group.items);
    // select_tab does nothing for a tab already active, so the folder is read again here, and the
    // new listing picks up the selection.
    load_location(window, true);
    return;
  }
  reveal_in_new_tab(window, group);
}

bool opens_tab_in_front(BrowserWindow& window, const ExternalRequest& request, std::string_view shown) {
  // Everything below takes the first address, so an empty request has to leave here.
  if (request.addresses.empty()) return false;
  // Many folders wait for the question; fewer open at once, each in a new tab.
  if (request.mode == ExternalRequestMode::OpenFolders)
    return request.addresses.size() < kOpenSeveralQuestion && canonical_address(window, request.addresses.front());
  // The first group decides: it is carried out first, and it goes to a new tab unless the
  // shown tab is its folder's or its folder cannot be opened.
  const FolderGroup first =
      group_items_by_folder({request.addresses.front()}, home_start_location(g_get_home_dir())).front();
  // Only ShowItems can reuse a tab; ShowItemProperties goes to a new one even when the shown tab
  // is in the right folder.
  if (request.mode == ExternalRequestMode::ShowItems &&
      without_trailing_slash(first.folder) == without_trailing_slash(shown))
    return false;
  return canonical_address(window, first.folder).has_value();
}

void handle_external_request(BrowserWindow& window, ExternalRequest request) {
  const std::string fallback = home_start_location(g_get_home_dir());
  switch (request.mode) {
    case ExternalRequestMode::OpenFolders: {
      // Another program asking for many tabs gets the same question as opening many items.
      const std::size_t count = request.addresses.size();
      // The count is read beforehand because the capture moves the addresses out. The weak
      // reference covers a window that closes before the question is answered.
      confirm_open_several(window, count, [weak = WeakObject<TwBrowserWindow>(window.widget()),
                                           folders = std::move(request.addresses)] {
        if (Ref<TwBrowserWindow> alive = weak.lock()) open_folders(BrowserWindow::of(alive.get()), folders);
      });
      return;
    }
    case ExternalRequestMode::ShowItems:
      for (const FolderGroup& group : group_items_by_folder(request.addresses, fallback))
        reveal_in_existing_tab(window, group);
      return;
    case ExternalRequestMode::ShowItemProperties:
      if (request.addresses.empty()) return;
      for (const FolderGroup& group : group_items_by_folder({request.addresses.front()}, fallback))
        reveal_in_new_tab(window, group);
      return;
  }
}

}  // namespace tw
