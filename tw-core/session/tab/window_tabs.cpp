/*
 * Tabs sit in a row of owned records, and each slot holds the focused pane; a split tab's second
 * pane hangs off that record, one level deep. The adding, moving and splitting methods turn an ID
 * into an index through position_of just before they change the row, because an insert or erase
 * shifts the indexes. The active tab is kept as the ID of a focused pane, so swapping or dropping
 * a pane has to update it in the same step.
 */
#include "tw-core/session/tab/window_tabs.hpp"

#include <glib.h>

#include <limits>

namespace tw {

// While a load runs or after it failed, its own generation already counts: at generation 5 the
// marker is {2, 5}, which 5 and 6 reach and 4 does not. A tab already listed gets kind 0, which
// nothing reaches.
ArrivalMarker ArrivalMarker::for_load(const TabLoad& load) {
  switch (load.state) {
    case TabLoadState::NeverListed: return {1, 1};
    case TabLoadState::Loading:
    case TabLoadState::LoadingKept:
    case TabLoadState::Failed: return {2, load.generation};
    case TabLoadState::Listed: break;
  }
  return {0, 1};
}

void TabState::clear_pending_state() {
  selection.clear();
  selection_pending = false;
  rename_after_listing = false;
  selection_generation = 0;
  side_restore = false;
  expanded.clear();
  pending_scroll.reset();
  arrival_focus.reset();
  focus.reset();
}

TabId WindowTabs::next_id() {
  // g_error aborts the process, so the counter cannot wrap round and hand out an ID twice. The
  // first ID is 1.
  if (counter_ == std::numeric_limits<TabId>::max()) g_error("tab IDs cannot be exhausted in one session");
  return ++counter_;
}

// Looks at focused panes only. The ID of a split tab's other side gives none here, while find()
// does return that pane.
std::optional<std::size_t> WindowTabs::position_of(TabId id) const {
  for (std::size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i]->id == id) return i;
  return std::nullopt;
}

TabState* WindowTabs::find(TabId id) {
  for (auto& tab : tabs_) {
    if (tab->id == id) return tab.get();
    if (tab->other_side && tab->other_side->id == id) return tab->other_side.get();
  }
  return nullptr;
}

TabState* WindowTabs::active_tab() {
  if (!active_) return nullptr;
  auto at = position_of(*active_);
  return at ? tabs_[*at].get() : nullptr;
}

const TabState* WindowTabs::active_tab() const { return const_cast<WindowTabs*>(this)->active_tab(); }

void WindowTabs::set_active(TabId id) {
  // An unknown ID, or that of an unfocused side, leaves the active tab as it was.
  if (position_of(id)) active_ = id;
}

TabId WindowTabs::add_tab(const std::string& address, bool background, bool at_end) {
  const TabId id = next_id();
  auto tab = std::make_unique<TabState>(id, address);
  const auto active_at = active_ ? position_of(*active_) : std::nullopt;
  if (at_end) {
    tabs_.push_back(std::move(tab));
  } else if (!active_at) {
    tabs_.push_back(std::move(tab));
    opener_.reset();
  } else {
    std::size_t insert = *active_at + 1;
    // Tabs opened one after another from the same tab line up in order. With A active in [A, Z], a
    // background B gives [A, B, Z] and sets the opener to (A, B); the next one, C, goes after B,
    // not straight after A.
    if (opener_ && opener_->first == *active_) {
      if (auto last = position_of(opener_->second); last && *last > *active_at) insert = *last + 1;
    }
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(tab));
    opener_ = std::pair{*active_, id};
  }
  // A background tab still becomes active when there is no active tab to stay on.
  if (!(background && active_at)) active_ = id;
  return id;
}

TabId WindowTabs::add_tab_with_history(History history, std::optional<TabId> before) {
  const TabId id = next_id();
  auto tab = std::make_unique<TabState>(id, history.current().address);
  tab->history = std::move(history);
  const auto at = before ? position_of(*before) : std::nullopt;
  tabs_.insert(at ? tabs_.begin() + static_cast<std::ptrdiff_t>(*at) : tabs_.end(), std::move(tab));
  active_ = id;
  return id;
}

std::optional<TabId> WindowTabs::duplicate_tab(TabId id) {
  const auto at = position_of(id);
  if (!at) return std::nullopt;
  // Only the focused pane is copied, with its history and view states; the copy of a split tab is
  // not split.
  const TabState& from = *tabs_[*at];
  const TabId copy_id = next_id();
  auto copy = std::make_unique<TabState>(copy_id, from.history.current().address);
  copy->history = from.history;
  copy->view_states = from.view_states;
  tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(*at + 1), std::move(copy));
  active_ = copy_id;
  return copy_id;
}

void WindowTabs::remove_tab(TabId id) {
  const auto at = position_of(id);
  if (!at) return;
  std::optional<TabId> heir;
  // The right neighbour inherits, else the left one: removing B from [A, B, C] picks C, removing C
  // picks B. The heir is held as an ID because the erase shifts positions. Removing the last tab
  // leaves none active.
  if (*at + 1 < tabs_.size()) heir = tabs_[*at + 1]->id;
  else if (*at > 0) heir = tabs_[*at - 1]->id;
  tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(*at));
  if (active_ == id) active_ = heir;
}

void WindowTabs::move_tab(TabId id, std::optional<TabId> before) {
  if (before == id) return;
  const auto at = position_of(id);
  if (!at) return;
  auto tab = std::move(tabs_[*at]);
  tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(*at));
  // Looked up after the erase, since that may have shifted it: moving A before C in [A, B, C]
  // finds C at 1 in [B, C] and gives [B, A, C]. An unknown target means the end.
  const auto to = before ? position_of(*before) : std::nullopt;
  tabs_.insert(to ? tabs_.begin() + static_cast<std::ptrdiff_t>(*to) : tabs_.end(), std::move(tab));
}

std::optional<TabId> WindowTabs::split_active(const std::string& address) {
  const auto at = active_ ? position_of(*active_) : std::nullopt;
  if (!at || tabs_[*at]->other_side) return std::nullopt;
  const TabId id = next_id();
  auto pane = std::make_unique<TabState>(id, address);
  pane->side = tabs_[*at]->side == PaneSide::Start ? PaneSide::End : PaneSide::Start;
  // The new pane takes the slot and owns the old one. Refusing a tab that is already split keeps
  // the nesting one deep.
  pane->other_side = std::move(tabs_[*at]);
  tabs_[*at] = std::move(pane);
  active_ = id;
  return id;
}

bool WindowTabs::switch_pane() {
  const auto at = active_ ? position_of(*active_) : std::nullopt;
  if (!at || !tabs_[*at]->other_side) return false;
  auto other = std::move(tabs_[*at]->other_side);
  // Ownership turns round: the former owner, its own link now empty, hangs under the pane it held.
  // Neither `side` changes, so the panes keep their places.
  other->other_side = std::move(tabs_[*at]);
  tabs_[*at] = std::move(other);
  active_ = tabs_[*at]->id;
  return true;
}

std::optional<TabId> WindowTabs::unsplit_active() {
  const auto at = active_ ? position_of(*active_) : std::nullopt;
  if (!at || !tabs_[*at]->other_side) return std::nullopt;
  // The side that was not active stays, on the start side; the active one goes, as a Close
  // on the side one works in would take it away.
  std::unique_ptr<TabState> kept = std::move(tabs_[*at]->other_side);
  const TabId gone = tabs_[*at]->id;
  kept->side = PaneSide::Start;
  tabs_[*at] = std::move(kept);
  active_ = tabs_[*at]->id;
  return gone;
}

bool WindowTabs::unsplit_all() {
  bool any = false;
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    // A tab on its way to another window goes there whole.
    if (!tabs_[i]->other_side || tabs_[i]->moving) continue;
    std::unique_ptr<TabState> other = std::move(tabs_[i]->other_side);
    std::unique_ptr<TabState> focused = std::move(tabs_[i]);
    // Read before the moves below empty the pointer. The focused record keeps its ID and gets a
    // slot of its own, so the active ID stays valid without an update.
    const bool focused_first = focused->side == PaneSide::Start;
    tabs_[i] = std::move(focused_first ? focused : other);
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(focused_first ? other : focused));
    // Steps over the half just inserted.
    ++i;
    any = true;
  }
  return any;
}

}  // namespace tw
