/*
 * Moves a window's tabs away from a place that is going, along with it when it returns under
 * another root, or back again when it stayed after all. Background tabs are changed through their
 * history and marked for reloading, while the active tab is really navigated, after the walk over
 * the records and after the panes are emptied. Moving off returns a record of each history as the
 * move left it, and the way back compares against that record before it undoes anything. All
 * address comparisons go through GFile, so paths and URIs can be mixed.
 */
#include "tw-app/window/unmounting.hpp"

#include <gio/gio.h>

#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/selection_hold.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

namespace {

// Text with a scheme is read as a URI and anything else as a local path. The copy is needed
// because a string_view need not end in a null byte, which the GIO calls rely on.
Ref<GFile> file_of(std::string_view address) {
  const std::string text(address);
  return adopt(address_scheme(text) ? g_file_new_for_uri(text.c_str()) : g_file_new_for_path(text.c_str()));
}

// Every tab record of the window, the split sides included.
void each_record(BrowserWindow& window, const std::function<void(TabState&)>& visit) {
  for (const auto& tab : window.tabs().tabs())
    for (TabState* side : {tab.get(), tab->other_side.get()})
      if (side != nullptr) visit(*side);
}

}  // namespace

// Both tests are needed, since a GFile is not its own prefix. The prefix test goes by whole path
// elements: "/mnt/ab" is not under "/mnt/a".
bool is_same_or_under(std::string_view address, std::string_view root) {
  Ref<GFile> a = file_of(address);
  Ref<GFile> r = file_of(root);
  return g_file_equal(a.get(), r.get()) || g_file_has_prefix(a.get(), r.get());
}

std::string fallback_address(const TabState& tab, std::string_view root, const std::string& first,
                             const std::string& second) {
  const auto& entries = tab.history.entries();
  // The countdown starts one step before the current entry: at index 3 it tries 2, 1 and 0, and at
  // index 0 it tries nothing. Forward entries are not considered.
  for (std::size_t i = tab.history.index(); i-- > 0;)
    if (!is_same_or_under(entries[i].address, root)) return entries[i].address;
  if (!first.empty() && !is_same_or_under(first, root)) return first;
  if (!second.empty() && !is_same_or_under(second, root)) return second;
  return "tw:pc";
}

void reset_panes_showing(BrowserWindow& window, const std::function<bool(const std::string&)>& shows) {
  // Holds a reference to each store, so that none can go away between the walk over the panes and
  // the emptying.
  std::vector<Ref<GListStore>> emptied;
  for (TwFolderPane* pane : window.panes()) {
    if (pane == nullptr || !shows(FolderPane::of(pane).listed_address())) continue;
    FolderPane& each = FolderPane::of(pane);
    each.cancel_loading();
    if (PaneLoading* loading = each.loading(); loading != nullptr && loading->store() != nullptr)
      emptied.push_back(share(loading->store()));
  }
  // Emptied after the walk, the window reacting once to what the selections lost.
  hold_selection_reactions(window);
  for (const auto& store : emptied) g_list_store_remove_all(store.get());
  release_selection_reactions(window);
  // Tabs can also keep rows outside the panes; left alone, those would still belong to the place
  // being let go.
  drop_kept_rows(window, shows);
}

void drop_kept_rows(BrowserWindow& window, const std::function<bool(const std::string&)>& shows) {
  each_record(window, [&](TabState& record) {
    if (record.store && shows(record.store->address)) record.store.reset();
  });
}

TabMoves move_tabs_off(BrowserWindow& window, std::string_view root,
                       const std::function<std::string(const TabState&)>& target) {
  TabMoves moves;
  const TabState* active = window.tabs().active_tab();
  // The active tab's target is only noted during the walk. Navigating at once could change the
  // tabs while they are being visited.
  std::optional<std::string> active_target;
  // The id is kept for the check after the navigation, when the active tab is looked up afresh
  // instead of trusting the old pointer.
  const TabId active_id = active != nullptr ? active->id : 0;
  each_record(window, [&](TabState& record) {
    if (!is_same_or_under(record.history.current().address, root)) return;
    // Compares records and not tab ids, so the other side of a split is handled as a background
    // record even when its tab is in front.
    if (&record == active) {
      active_target = target(record);
      return;
    }
    // A visit that reports false changes nothing here: the record is neither noted for the way
    // back nor marked for reloading.
    if (!record.history.visit(target(record))) return;
    // Taken after the visit, because the way back must recognise the history exactly as this move
    // left it.
    moves.others.push_back({record.id, record.history.generation(), record.history.entries().size(),
                            record.history.index()});
    record.clear_pending_state();
    record.needs_reload = true;
  });
  // The background panes let go of the mount now; their tabs list the new place once shown.
  reset_panes_showing(window, [&](const std::string& address) { return is_same_or_under(address, root); });
  if (active_target) {
    navigate_or_toast(window, *active_target);
    // The active move is noted only if the same tab already stands at the target. Otherwise
    // `active` stays empty and return_moved_tabs leaves that tab alone.
    if (const TabState* now = window.tabs().active_tab();
        now != nullptr && now->id == active_id && now->history.current().address == *active_target)
      moves.active = TabMoveRecord{now->id, now->history.generation(), now->history.entries().size(),
                                   now->history.index()};
  }
  return moves;
}

std::optional<std::string> moved_address(std::string_view address, std::string_view old_root,
                                         std::string_view new_root) {
  Ref<GFile> a = file_of(address);
  Ref<GFile> from = file_of(old_root);
  Ref<GFile> to = file_of(new_root);
  Ref<GFile> moved;
  // The root itself needs its own case, because GIO gives no relative path between equal files.
  if (g_file_equal(a.get(), from.get())) {
    moved = to;
  } else {
    // With the old root "/media/a" and the new root "/media/b", "/media/a/x/y" gives "x/y" and
    // ends as "/media/b/x/y" in its normalised form. Null means that the address is not below the
    // old root.
    GLibPtr<char> relative{g_file_get_relative_path(from.get(), a.get())};
    if (!relative) return std::nullopt;
    moved = adopt(g_file_resolve_relative_path(to.get(), relative.get()));
  }
  GLibPtr<char> uri{g_file_get_uri(moved.get())};
  auto normal = normalise_location(uri.get());
  if (!normal) return std::nullopt;
  return *normal;
}

// Works like move_tabs_off, but the target comes from each tab's own place and no record is kept,
// so return_moved_tabs cannot undo it.
void follow_moved_root(BrowserWindow& window, std::string_view old_root, std::string_view new_root) {
  const TabState* active = window.tabs().active_tab();
  std::optional<std::string> active_target;
  each_record(window, [&](TabState& record) {
    auto target = moved_address(record.history.current().address, old_root, new_root);
    if (!target) return;
    if (&record == active) {
      active_target = std::move(target);
      return;
    }
    record.history.visit(*target);
    record.clear_pending_state();
    record.needs_reload = true;
  });
  // Tests against the old root, as the panes still list their old addresses at this point.
  reset_panes_showing(window, [&](const std::string& address) { return is_same_or_under(address, old_root); });
  if (active_target) navigate_or_toast(window, *active_target);
}

void return_moved_tabs(BrowserWindow& window, const TabMoves& moves) {
  each_record(window, [&](TabState& record) {
    // Only a history that accepts the withdrawal is reloaded. The generation, length and index
    // from the move are handed over so that it can tell whether it has changed since.
    for (const TabMoveRecord& move : moves.others)
      if (move.id == record.id && record.history.withdraw_visit(move.generation, move.length, move.index)) {
        record.clear_pending_state();
        record.needs_reload = true;
      }
  });
  const TabState* active = window.tabs().active_tab();
  // The active tab goes back only if it is still the same tab with the same generation, length and
  // index. One further navigation by the user breaks the match, and going back would then undo the
  // user's step instead of the move.
  if (moves.active && active != nullptr && active->id == moves.active->id &&
      active->history.generation() == moves.active->generation &&
      active->history.entries().size() == moves.active->length && active->history.index() == moves.active->index &&
      active->history.can_go_back())
    go_to_history_index(window, -1);
}

}  // namespace tw
