// A window's tabs: one state per pane with its history and the view states of its steps, the
// active tab, and the rules by which tabs are added, removed, moved, duplicated and split.
// Main thread only; nothing here shows anything (the window refreshes afterwards).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/git/tab_git_state.hpp"
#include "tw-core/session/tab/history.hpp"
#include "tw-core/session/tab/pending_opening.hpp"
#include "tw-core/session/tab/tab_load.hpp"
#include "tw-core/session/tab/tab_store.hpp"

namespace tw {

using TabId = std::uint64_t;

enum class PaneSide : std::uint8_t { Start, End };

// Left by a request from outside: which listing of the tab counts as its arrival. Kind 1: its
// first listing; kind 2: the listing of load generation `value` or a later one; kind 0: none.
struct ArrivalMarker {
  std::uint8_t kind = 0;
  std::uint64_t value = 1;

  // The marker for a tab whose load is in this state now.
  [[nodiscard]] static ArrivalMarker for_load(const TabLoad& load);
  [[nodiscard]] bool reached_by(std::uint64_t generation) const {
    return kind == 1 || (kind == 2 && generation >= value);
  }
  friend bool operator==(const ArrivalMarker&, const ArrivalMarker&) = default;
};

struct TabState {
  TabState(TabId id, std::string address) : history(std::move(address)), id(id) {}
  TabState(const TabState&) = delete;
  TabState& operator=(const TabState&) = delete;

  std::optional<double> pending_scroll;
  History history;
  std::vector<std::string> selection;  // addresses to select when the list arrives
  bool selection_pending = false;      // `selection` was asked for (a reveal), not remembered
  bool rename_after_listing = false;   // `selection` is a new item: its name opens for editing
  std::uint64_t selection_generation = 0;  // a pending `selection` waits for this listing or a later one
  bool side_restore = false;  // an inactive side listed anew gets `selection` and `scroll` back
  TabId id;
  std::map<std::size_t, ViewState> view_states;
  double scroll = 0.0;
  std::unique_ptr<TabState> other_side;
  PaneSide side = PaneSide::Start;
  std::vector<std::string> expanded;
  std::optional<std::string> arrival_focus;
  std::optional<std::string> focus;  // the focused item when the tab was left
  bool needs_reload = false;  // read the place again when the tab is shown
  TabLoad load;               // written by the pane that lists the tab
  // The tab's rows while another tab has its pane; none while its own pane holds them.
  std::optional<TabStore> store;
  ArrivalMarker arrival;
  bool no_auto_mount = false;
  bool named_outside = false;  // another program named the place: a file there is chosen, never opened
  bool moving = false;  // being moved to another window
  bool activation_busy = false;  // an item of this pane is being opened
  PaneBusy busy;
  TabGitState git;

  // Forgets what waits for the next list (selection, expanded rows, scroll, arrival focus).
  void clear_pending_state();
};

// A closed tab that can be reopened: the focused pane's history and view, and its place.
struct ClosedTab {
  History history;
  std::map<std::size_t, ViewState> view_states;
  double scroll = 0.0;
  std::size_t position = 0;
};

inline constexpr std::size_t kClosedTabLimit = 10;

class WindowTabs {
 public:
  TabId add_tab(const std::string& address, bool background, bool at_end);
  TabId add_tab_with_history(History history, std::optional<TabId> before);
  std::optional<TabId> duplicate_tab(TabId id);
  void remove_tab(TabId id);
  void move_tab(TabId id, std::optional<TabId> before);
  std::optional<TabId> split_active(const std::string& address);
  bool switch_pane();
  // Ends the active tab's split: the active side stays, on the start side, and its other side
  // goes. The id of the record that went, or none when the active tab is not split.
  std::optional<TabId> unsplit_active();
  // Turns every split tab that is not moving into two tabs at its place, the start side first;
  // each side keeps its id, history and side. True when a tab was split apart.
  bool unsplit_all();

  [[nodiscard]] std::optional<TabId> active() const { return active_; }
  void set_active(TabId id);
  // The focused pane of the active tab, or null.
  [[nodiscard]] TabState* active_tab();
  [[nodiscard]] const TabState* active_tab() const;
  [[nodiscard]] TabState* find(TabId id);
  [[nodiscard]] const std::vector<std::unique_ptr<TabState>>& tabs() const { return tabs_; }
  [[nodiscard]] std::size_t size() const { return tabs_.size(); }
  [[nodiscard]] bool empty() const { return tabs_.empty(); }

 private:
  TabId next_id();
  std::optional<std::size_t> position_of(TabId id) const;

  std::optional<TabId> active_;
  std::optional<std::pair<TabId, TabId>> opener_;
  std::vector<std::unique_ptr<TabState>> tabs_;
  TabId counter_ = 0;
};

}  // namespace tw
