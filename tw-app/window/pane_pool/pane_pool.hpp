// The window's pool of folder panes: a fixed set per side (8 on the start side, 2 on the end
// side), each tab keeping the pane it had, so that going back to a tab finds its rows built.
// A pane is built, and builds its views, when a tab first takes its slot, in the window's
// state of that time.
// A tab never owns a pane; it holds a slot, and the least recently used slot of a closed tab
// is reused first.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tw-app/window/imp/window_parts.hpp"
#include "tw-core/session/tab/window_tabs.hpp"

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

inline constexpr std::size_t kStartSlots = kStartColumnPanes;
inline constexpr std::size_t kEndSlots = kEndColumnPanes;

struct PoolSlot {
  bool held = false;
  TabId owner = 0;
  std::uint64_t last_use = 0;
};

// The slot choice, apart from the widgets.
class PoolSlots {
 public:
  struct Choice {
    std::size_t slot = 0;
    std::optional<std::size_t> previous;  // the slot shown before, when it changed
    std::optional<TabId> displaced;       // the live tab that held the chosen slot
  };
  // Gives the owner a slot on the side and makes it current.
  Choice assign(PaneSide side, TabId owner, const std::function<bool(TabId)>& alive);
  // Frees the first slot the owner holds on each side (on the one side when given); the freed
  // (side, slot) pairs.
  std::vector<std::pair<PaneSide, std::size_t>> release(TabId owner, std::optional<PaneSide> only = std::nullopt);
  [[nodiscard]] std::size_t current(PaneSide side) const { return current_[index(side)]; }
  [[nodiscard]] const PoolSlot& slot(PaneSide side, std::size_t at) const { return table(side).at(at); }
  [[nodiscard]] std::size_t size(PaneSide side) const { return table(side).size(); }

 private:
  static std::size_t index(PaneSide side) { return side == PaneSide::Start ? 0 : 1; }
  [[nodiscard]] const std::vector<PoolSlot>& table(PaneSide side) const { return tables_[index(side)]; }
  std::vector<PoolSlot>& table(PaneSide side) { return tables_[index(side)]; }

  std::array<std::vector<PoolSlot>, 2> tables_{std::vector<PoolSlot>(kStartSlots), std::vector<PoolSlot>(kEndSlots)};
  std::array<std::size_t, 2> current_{0, 0};
  std::uint64_t uses_ = 0;
};

class BrowserWindow;

// The pool's widgets on a window: the extra panes are built into the two side stacks when a
// tab first takes their slots, and kept.
class PanePool {
 public:
  static PanePool& of(BrowserWindow& window);
  // The pane of a slot a tab took (slot 0 of the start side is the template's pane); any other
  // is a fault.
  [[nodiscard]] TwFolderPane* pane_in_slot(PaneSide side, std::size_t slot) const;
  // Shows the owner's slot on the side; the pane shown before when it changed. A live tab whose
  // slot it takes keeps the rows of its pane in its record (`TabState::store`).
  std::optional<TwFolderPane*> show_slot(TabId owner, PaneSide side);
  // Frees the owner's slots (on the one side when given); their panes drop their rows at the
  // next idle moment.
  void release_owner(TabId owner, std::optional<PaneSide> only = std::nullopt);
  // The side's shown pane; none on the end side before its first split.
  [[nodiscard]] TwFolderPane* current_pane(PaneSide side) const;
  [[nodiscard]] const PoolSlots& slots() const { return slots_; }
  // Every pane built on both sides, start side first.
  [[nodiscard]] std::vector<TwFolderPane*> panes() const;
  // True while a side's stack changes its pane (its own focus moves switch no side).
  [[nodiscard]] bool switching_panes() const { return switching_; }

  explicit PanePool(BrowserWindow& window);

 private:
  // The pane of a slot, built (with every slot before it) when no tab took it yet.
  TwFolderPane* build_slot(PaneSide side, std::size_t slot);
  // Attaches a pane that never listed and gives its new views the window's current state.
  void prepare(TwFolderPane* pane);
  void apply_window_state(TwFolderPane* pane);
  void keep_rows_of(TabId displaced, TwFolderPane* pane);

  BrowserWindow& window_;
  std::array<std::vector<TwFolderPane*>, 2> panes_;
  PoolSlots slots_;
  bool switching_ = false;
};

}  // namespace tw
