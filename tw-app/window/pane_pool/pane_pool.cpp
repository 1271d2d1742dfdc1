#include "tw-app/window/pane_pool/pane_pool.hpp"

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/navigation/pane_host.hpp"
#include "tw-app/window/pane_pool/pane_join.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

constexpr const char* kPoolKey = "tw-pane-pool";

// A column's side, with its window held weakly.
struct SideRef {
  SideRef(TwBrowserWindow* window, PaneSide s) : side(s) { g_weak_ref_init(&ref, window); }
  ~SideRef() { g_weak_ref_clear(&ref); }
  SideRef(const SideRef&) = delete;
  SideRef& operator=(const SideRef&) = delete;
  GWeakRef ref;
  PaneSide side;
};

void free_side_ref(gpointer data, GClosure*) { delete static_cast<SideRef*>(data); }

void activate_side_of(SideRef* side) {
  Ref<TwBrowserWindow> window = adopt(static_cast<TwBrowserWindow*>(g_weak_ref_get(&side->ref)));
  if (!window) return;
  BrowserWindow& w = BrowserWindow::of(window.get());
  // The stack's own focus moves while it switches panes change no side.
  if (PanePool::of(w).switching_panes() || activate_split_side(w, side->side)) return;
  // Refused while a tab moves: the keys go back to the side that stays active.
  when_window_idle(w, [](BrowserWindow& bw) {
    if (TwFolderPane* pane = active_pane(bw)) FolderPane::of(pane).focus_items();
  });
}

}  // namespace

PoolSlots::Choice PoolSlots::assign(PaneSide side, TabId owner, const std::function<bool(TabId)>& alive) {
  std::vector<PoolSlot>& slots = table(side);
  const std::size_t before = current_[index(side)];
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < slots.size() && !chosen; ++i)
    if (slots[i].held && slots[i].owner == owner) chosen = i;
  auto live = [&](const PoolSlot& s) { return s.held && alive(s.owner); };
  if (!chosen && !live(slots[before])) chosen = before;
  if (!chosen) {
    // Slots no live tab holds come first, then the least recently used; the lower slot on a tie.
    std::size_t best = 0;
    for (std::size_t i = 1; i < slots.size(); ++i) {
      const auto key = std::pair{live(slots[i]), slots[i].last_use};
      const auto best_key = std::pair{live(slots[best]), slots[best].last_use};
      if (key < best_key) best = i;
    }
    chosen = best;
  }
  std::optional<TabId> displaced;
  if (live(slots[*chosen]) && slots[*chosen].owner != owner) displaced = slots[*chosen].owner;
  slots[*chosen] = PoolSlot{true, owner, ++uses_};
  current_[index(side)] = *chosen;
  return Choice{*chosen, *chosen == before ? std::nullopt : std::optional<std::size_t>(before), displaced};
}

std::vector<std::pair<PaneSide, std::size_t>> PoolSlots::release(TabId owner, std::optional<PaneSide> only) {
  std::vector<std::pair<PaneSide, std::size_t>> freed;
  for (PaneSide side : {PaneSide::Start, PaneSide::End}) {
    if (only && side != *only) continue;
    std::vector<PoolSlot>& slots = table(side);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!slots[i].held || slots[i].owner != owner) continue;
      slots[i].held = false;
      freed.emplace_back(side, i);
      break;
    }
  }
  return freed;
}

PanePool::PanePool(BrowserWindow& window) : window_(window) {
  const BrowserWindowParts& parts = window.parts();
  // The start side begins with the template's pane; the pool builds the others into the stacks
  // as tabs first need them, the end side's first at the first split.
  panes_[0].push_back(parts.folder_pane);
  // A press or the focus going into a column makes its side the active one.
  for (PaneSide side : {PaneSide::Start, PaneSide::End}) {
    GtkWidget* column = GTK_WIDGET(side == PaneSide::Start ? parts.start_pane_column : parts.end_pane_column);
    GtkGesture* press = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect_data(press, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer data) {
                            activate_side_of(static_cast<SideRef*>(data));
                          }),
                          new SideRef(window.widget(), side), free_side_ref, GConnectFlags(0));
    gtk_widget_add_controller(column, GTK_EVENT_CONTROLLER(press));
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect_data(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                            activate_side_of(static_cast<SideRef*>(data));
                          }),
                          new SideRef(window.widget(), side), free_side_ref, GConnectFlags(0));
    gtk_widget_add_controller(column, focus);
  }
  // The start side's first pane lists through the window from the start; every other pane
  // builds its views when a tab first takes it.
  prepare(panes_[0].front());
}

TwFolderPane* PanePool::build_slot(PaneSide side, std::size_t slot) {
  auto& side_panes = panes_[side == PaneSide::Start ? 0 : 1];
  if (slot >= slots_.size(side)) g_error("a slot the pool has");
  GtkStack* stack = side == PaneSide::Start ? window_.parts().start_pane_stack : window_.parts().end_pane_stack;
  // Slots are taken in order, so the panes before this one are built already; build any that
  // are not, in order, so that the stack keeps its panes in slot order.
  while (side_panes.size() <= slot) {
    GtkWidget* pane = GTK_WIDGET(g_object_new(TW_TYPE_FOLDER_PANE, nullptr));
    gtk_widget_add_css_class(pane, "folder-pane-host");
    // Hidden until a tab takes it: the stack neither styles nor measures it before.
    gtk_widget_set_visible(pane, FALSE);
    gtk_stack_add_child(stack, pane);
    side_panes.push_back(TW_FOLDER_PANE(pane));
    join_pane(window_, TW_FOLDER_PANE(pane));
    // Every pane's model follows the window's hidden-items switch.
    if (GSimpleAction* hidden = window_.simple_action(WindowAction::Hidden))
      if (GVariant* state = g_action_get_state(G_ACTION(hidden))) {
        if (g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN))
          FolderPane::of(TW_FOLDER_PANE(pane)).model().set_show_hidden(g_variant_get_boolean(state) != FALSE);
        g_variant_unref(state);
      }
  }
  return side_panes[slot];
}

void PanePool::prepare(TwFolderPane* pane) {
  FolderPane& folder = FolderPane::of(pane);
  if (folder.attached()) return;
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  folder.attach(make_pane_host(window_, pane));
  BrowserWindow* w = &window_;
  folder.set_activate_handler([w, pane](guint position) { activate_from_view(*w, pane, position); });
  install_pane_input(window_, pane);
  install_pane_menus(window_, pane);
  apply_window_state(pane);
}

// What the window applied to every pane's views before these views were made.
void PanePool::apply_window_state(TwFolderPane* pane) {
  apply_width_class_to_pane(window_, pane);
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane))
    set_windows_name_width(details, window_.preferences_snapshot().name_column_windows_width);
  refresh_pane_item_checks(window_, pane);
  FolderPane::of(pane).update_empty_list_class();
}

PanePool& PanePool::of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* pool = static_cast<PanePool*>(g_object_get_data(object, kPoolKey));
  if (pool == nullptr) {
    pool = new PanePool(window);
    g_object_set_data_full(object, kPoolKey, pool, +[](gpointer data) { delete static_cast<PanePool*>(data); });
  }
  return *pool;
}

TwFolderPane* PanePool::current_pane(PaneSide side) const {
  const std::size_t slot = slots_.current(side);
  return slot < panes_[side == PaneSide::Start ? 0 : 1].size() ? pane_in_slot(side, slot) : nullptr;
}

TwFolderPane* PanePool::pane_in_slot(PaneSide side, std::size_t slot) const {
  const auto& side_panes = panes_[side == PaneSide::Start ? 0 : 1];
  if (slot >= side_panes.size()) g_error("a slot the pool has");
  return side_panes[slot];
}

std::vector<TwFolderPane*> PanePool::panes() const {
  std::vector<TwFolderPane*> out = panes_[0];
  out.insert(out.end(), panes_[1].begin(), panes_[1].end());
  return out;
}

std::optional<TwFolderPane*> PanePool::show_slot(TabId owner, PaneSide side) {
  const WindowTabs& tabs = window_.tabs();
  auto alive = [&tabs](TabId id) {
    for (const auto& tab : tabs.tabs())
      if (tab->id == id || (tab->other_side && tab->other_side->id == id)) return true;
    return false;
  };
  const PoolSlots::Choice choice = slots_.assign(side, owner, alive);
  prepare(build_slot(side, choice.slot));
  if (choice.displaced) keep_rows_of(*choice.displaced, pane_in_slot(side, choice.slot));
  if (!choice.previous) return std::nullopt;
  GtkStack* stack = side == PaneSide::Start ? window_.parts().start_pane_stack : window_.parts().end_pane_stack;
  const bool was = std::exchange(switching_, true);
  gtk_stack_set_visible_child(stack, GTK_WIDGET(pane_in_slot(side, choice.slot)));
  switching_ = was;
  return pane_in_slot(side, *choice.previous);
}

// The tab whose pane another tab takes keeps the rows of its place, to show them when it comes back.
void PanePool::keep_rows_of(TabId displaced, TwFolderPane* pane) {
  TabState* tab = window_.tabs().find(displaced);
  PaneLoading* loading = FolderPane::of(pane).loading();
  if (tab == nullptr || loading == nullptr || loading->address() != tab->history.current().address) return;
  tab->store = loading->give_up_listing();
}

void PanePool::release_owner(TabId owner, std::optional<PaneSide> only) {
  auto freed = slots_.release(owner, only);
  if (freed.empty()) return;
  // Freed panes drop their rows after the close, not during it.
  when_window_idle(window_, [freed = std::move(freed)](BrowserWindow& window) {
    PanePool& pool = PanePool::of(window);
    for (auto [side, slot] : freed) {
      if (pool.slots_.slot(side, slot).held) continue;
      GtkWidget* column =
          GTK_WIDGET(side == PaneSide::Start ? window.parts().start_pane_column : window.parts().end_pane_column);
      if (pool.slots_.current(side) == slot && gtk_widget_get_visible(column)) continue;
      // Unlisted as well: a tab that takes the pane later lists its place instead of taking
      // the empty rows for a listing.
      FolderPane& pane = FolderPane::of(pool.pane_in_slot(side, slot));
      pane.cancel_loading();
      if (PaneLoading* loading = pane.loading()) loading->forget_listing();
    }
  });
}

}  // namespace tw
