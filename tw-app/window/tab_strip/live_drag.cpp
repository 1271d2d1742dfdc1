// The strip's side of dragging a tab along it and of showing where a tab from another window
// would land. The tab layout moves the widgets; this maps them to tabs.
#include <algorithm>
#include <cmath>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/tab_layout/live.hpp"
#include "tw-app/window/tab_strip/strip_state.hpp"

namespace tw {

void follow_edge(TwTabStrip* strip, std::uint64_t id, double x);  // edge_scroll.cpp

namespace {

// The pointer goes into the strip's entry list, so look it up again after anything that may change
// the entries, as drag_tab_to does.
const TabEntry* entry_by_id(TwTabStrip* strip, std::uint64_t id) {
  for (const auto& entry : *strip->tabs)
    if (entry.view.id == id) return &entry;
  return nullptr;
}

const TabEntry* entry_by_widget(TwTabStrip* strip, GtkWidget* widget) {
  for (const auto& entry : *strip->tabs)
    if (entry.widget == widget) return &entry;
  return nullptr;
}

std::vector<GtkWidget*> entry_widgets(TwTabStrip* strip) {
  std::vector<GtkWidget*> out;
  for (const auto& entry : *strip->tabs) out.push_back(entry.widget);
  return out;
}

// Undoes show_drop_placeholder, which takes the mark off each tab; the views still know which one
// is active.
void restore_active_marks(TwTabStrip* strip) {
  for (const auto& entry : *strip->tabs) {
    if (entry.view.active)
      gtk_widget_add_css_class(entry.widget, "active");
    else
      gtk_widget_remove_css_class(entry.widget, "active");
  }
}

// A completion that finishes this strip's drag if the strip still exists.
std::function<void()> finish_later(TwTabStrip* strip) {
  return [weak = WeakObject<TwTabStrip>(strip)] {
    if (auto alive = weak.lock()) TabStrip::finish_live_drag(alive.get());
  };
}

}  // namespace

// A tab lands before the first slot whose middle lies to the right of x. With slots 100 wide at 0
// and 102, x 40 gives 0, x 60 gives 1 and x 160 gives 2, the end. Exactly on a middle counts as
// past it.
std::size_t slot_index_at(const std::vector<TabSlot>& slots, double x_row) {
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].x + slots[i].width / 2 > x_row) return i;
  return slots.size();
}

// Adds the scroll offset to the position in the viewport: 30 from its left edge with the row
// scrolled by 200 is 230 in the row. If the widgets cannot be related, x comes back unchanged.
double TabStrip::to_layout_x(TwTabStrip* strip, double x) {
  graphene_point_t in = GRAPHENE_POINT_INIT(float(x), 0.0F), out;
  if (!gtk_widget_compute_point(GTK_WIDGET(strip), GTK_WIDGET(strip->viewport), &in, &out)) return x;
  GtkAdjustment* adj = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(strip->viewport));
  return out.x + (adj != nullptr ? gtk_adjustment_get_value(adj) : 0.0);
}

// Remembers where inside the tab it was grabbed: a press at row position 130 on a tab starting at
// 100 stores 30. drag_tab_to subtracts it, so the tab does not jump under the pointer. An unknown
// id or failed bounds leave the earlier press as it was.
void TabStrip::press_tab(TwTabStrip* strip, std::uint64_t id, double x, double y) {
  const TabEntry* entry = entry_by_id(strip, id);
  if (entry == nullptr) return;
  graphene_rect_t in_list, in_strip;
  if (!gtk_widget_compute_bounds(entry->widget, GTK_WIDGET(strip->tab_list), &in_list) ||
      !gtk_widget_compute_bounds(entry->widget, GTK_WIDGET(strip), &in_strip))
    return;
  strip->drag->pressed = PressedTab{id, to_layout_x(strip, x) - in_list.origin.x, y - in_strip.origin.y};
}

std::optional<std::pair<std::uint64_t, std::pair<double, double>>> TabStrip::pressed_tab(TwTabStrip* strip) {
  const auto& p = strip->drag->pressed;
  if (!p) return std::nullopt;
  return std::pair{p->id, std::pair{p->grab_x, p->grab_y}};
}

// Needs a press_tab for the same id first; otherwise the motion is ignored. The first motion sets
// up the live layout, and later ones only reflow it.
void TabStrip::drag_tab_to(TwTabStrip* strip, std::uint64_t id, double x) {
  const auto pressed = strip->drag->pressed;
  const TabEntry* entry = entry_by_id(strip, id);
  if (!pressed || entry == nullptr || pressed->id != id) return;
  GtkWidget* widget = entry->widget;
  follow_edge(strip, id, x);
  const double x_row = to_layout_x(strip, x) - pressed->grab_x;
  TwTabLayout* tabs = layout(strip);
  if (LiveTabLayout::has_live_state(tabs) && LiveTabLayout::dragged(tabs) == widget)
    return LiveTabLayout::live_reflow(tabs, x_row);
  // A drop that is still settling is committed first by its completion.
  LiveTabLayout::stop_live_layout(tabs);
  // The commit may have changed the strip's entries.
  entry = entry_by_id(strip, id);
  if (entry == nullptr) return;
  widget = entry->widget;
  const auto widgets = entry_widgets(strip);
  // Tooltips stay off during the drag; finish_live_drag turns them back on for the tabs that have
  // a text.
  for (GtkWidget* w : widgets) gtk_widget_set_has_tooltip(w, FALSE);
  gtk_widget_add_css_class(widget, "tab-dragging");
  // Drawn above the tabs it slides across.
  gtk_box_reorder_child_after(strip->tab_list, widget, gtk_widget_get_last_child(GTK_WIDGET(strip->tab_list)));
  LiveTabLayout::begin_live_layout(tabs, widgets, widget, x_row);
}

void TabStrip::lift_tab_out(TwTabStrip* strip, std::uint64_t id) {
  LiveTabLayout::lift_dragged_tab(layout(strip));
  set_drag_source_mark(strip, true, id);
}

// Lists the tabs to the right of `position`: for A, B, C, D and position 1 it gives C and D.
// Widgets without an entry, such as a drop placeholder, are left out.
std::vector<std::uint64_t> TabStrip::following_tab_ids(TwTabStrip* strip, const std::vector<GtkWidget*>& order,
                                                       std::size_t position) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = position + 1; i < order.size(); ++i)
    if (const TabEntry* entry = entry_by_widget(strip, order[i])) out.push_back(entry->view.id);
  return out;
}

void TabStrip::end_tab_drag(TwTabStrip* strip, bool commit, std::function<void(const TabMoveCommit&)> apply) {
  TwTabLayout* tabs = layout(strip);
  if (!LiveTabLayout::has_live_state(tabs)) {
    // Nothing to settle; a strip no longer in a window outlived the window it was for.
    if (gtk_widget_get_root(GTK_WIDGET(strip)) == nullptr) g_debug("Failed to upgrade `window`");
    return;
  }
  GtkWidget* dragged = LiveTabLayout::dragged(tabs);
  const auto entry_order = entry_widgets(strip);
  const auto base = LiveTabLayout::base_order(tabs).value_or(entry_order);
  // A drag that is not committed settles back into the order it started from.
  const auto final_order = commit ? LiveTabLayout::live_order(tabs).value_or(base) : base;
  TabMoveCommit move;
  const TabEntry* entry = entry_by_widget(strip, dragged);
  const auto at = std::ranges::find(final_order, dragged);
  if (entry != nullptr) move.tab = entry->view.id;
  // Filled only if the order really changed and the dragged widget still has a tab. Dropping A
  // between B and C gives C as its following tab.
  if (final_order != entry_order && entry != nullptr && at != final_order.end())
    move.following = following_tab_ids(strip, final_order, std::size_t(at - final_order.begin()));
  // The ids are worked out now and copied into the completion, so `apply` does not depend on
  // widgets that may be gone by then.
  LiveTabLayout::settle(tabs, final_order, [move, apply = std::move(apply)] { apply(move); });
}

// Brings widgets back in line with the entries after a drag. It runs over all tabs whatever their
// state, so calling it with no drag in progress does no harm to the order.
void TabStrip::finish_live_drag(TwTabStrip* strip) {
  LiveTabLayout::drop_live_state(layout(strip));
  GtkWidget* previous = nullptr;
  for (const auto& entry : *strip->tabs) {
    gtk_widget_set_has_tooltip(entry.widget, gtk_widget_get_tooltip_text(entry.widget) != nullptr);
    gtk_widget_remove_css_class(entry.widget, "tab-dragging");
    // A null `previous` puts the first entry at the front, and each later one goes after the one
    // before it.
    gtk_box_reorder_child_after(strip->tab_list, entry.widget, previous);
    previous = entry.widget;
  }
  // Tab views held back during the drag are applied now. The cell is emptied first, so a nested
  // call finds nothing left to apply.
  if (auto pending = std::exchange(strip->drag->pending_views, std::nullopt)) set_tabs(strip, *pending);
}

void TabStrip::cancel_live_drag(TwTabStrip* strip) {
  LiveTabLayout::stop_live_layout(layout(strip));
  finish_live_drag(strip);
}

// Ends a settling or lifted layout but leaves a drag that still follows the pointer alone.
void TabStrip::stop_settling(TwTabStrip* strip) {
  TwTabLayout* tabs = layout(strip);
  if (LiveTabLayout::settling(tabs) || LiveTabLayout::lifted(tabs)) LiveTabLayout::stop_live_layout(tabs);
}

// A live state also exists while a drop settles or a tab is lifted out, and neither counts as
// dragging along the strip.
bool TabStrip::live_drag_active(TwTabStrip* strip) {
  TwTabLayout* tabs = layout(strip);
  return LiveTabLayout::has_live_state(tabs) && !LiveTabLayout::settling(tabs) && !LiveTabLayout::lifted(tabs);
}

bool TabStrip::is_dragging_tab(TwTabStrip* strip, std::uint64_t id) {
  const TabEntry* entry = entry_by_id(strip, id);
  return live_drag_active(strip) && entry != nullptr && entry->widget == LiveTabLayout::dragged(layout(strip));
}

// None also while a placeholder is the dragged widget, because it belongs to no entry.
std::optional<std::uint64_t> TabStrip::dragged_tab_id(TwTabStrip* strip) {
  GtkWidget* dragged = LiveTabLayout::dragged(layout(strip));
  if (dragged == nullptr) return std::nullopt;
  if (const TabEntry* entry = entry_by_widget(strip, dragged)) return entry->view.id;
  return std::nullopt;
}

// Adds up widths in entry order, with 2 between tabs, instead of reading positions that a live
// drag may have shifted. Widths 100 and 80 give slots at 0 and 102.
std::vector<TabSlot> TabStrip::tab_slots(TwTabStrip* strip) {
  std::vector<TabSlot> out;
  double x = 0;
  for (const auto& entry : *strip->tabs) {
    const double width = TabLayout::width_of(layout(strip), entry.widget);
    out.push_back({entry.view.id, x, width});
    x += width + 2;
  }
  return out;
}

std::optional<double> TabStrip::tab_width_of(TwTabStrip* strip, std::uint64_t id) {
  if (const TabEntry* entry = entry_by_id(strip, id)) return TabLayout::width_of(layout(strip), entry->widget);
  return std::nullopt;
}

GtkWidget* TabStrip::drag_icon(TwTabStrip* strip, std::uint64_t id) {
  const TabEntry* entry = entry_by_id(strip, id);
  if (entry == nullptr) return nullptr;
  const double width = std::round(TabLayout::width_of(layout(strip), entry->widget));
  PangoFontDescription* font = title_font_of_tab(entry->widget);
  // The clamp keeps the conversion to int defined for any finite width.
  GtkWidget* icon = build_ghost_tab(entry->view, int(std::clamp(width, -2147483648.0, 2147483647.0)), font, 12);
  // The font description belongs to the caller, and it may be null.
  if (font != nullptr) pango_font_description_free(font);
  return icon;
}

bool TabStrip::has_drop_placeholder(TwTabStrip* strip) { return bool(strip->drag->placeholder); }

// The first call builds a ghost tab and starts a live layout around it; later calls only move it.
// The pointer is stored each time, so that placeholder_follow_scroll can repeat the move when the
// row scrolls.
void TabStrip::show_drop_placeholder(TwTabStrip* strip, const TabView& view, double x, double fraction) {
  StripDragCells& cells = *strip->drag;
  cells.placeholder_pointer = PlaceholderPointer{x, fraction};
  const double x_row = to_layout_x(strip, x);
  TwTabLayout* tabs = layout(strip);
  if (cells.placeholder && LiveTabLayout::dragged(tabs) == cells.placeholder.get())
    return LiveTabLayout::follow_pointer(tabs, x_row, fraction);
  // Any other live layout is ended and tidied up first, so the widths and entries read below are
  // the settled ones.
  LiveTabLayout::stop_live_layout(tabs);
  finish_live_drag(strip);
  PangoFontDescription* font = strip->tabs->empty() ? nullptr : title_font_of_tab(strip->tabs->front().widget);
  GtkWidget* ghost = build_ghost_tab(view, std::nullopt, font, 0);
  if (font != nullptr) pango_font_description_free(font);
  gtk_box_append(strip->tab_list, ghost);
  auto widgets = entry_widgets(strip);
  // The ghost is not an entry, so the slots describe the real tabs alone and k is at most their
  // number.
  const std::size_t k = slot_index_at(tab_slots(strip), x_row);
  widgets.insert(widgets.begin() + std::ptrdiff_t(k), ghost);
  for (GtkWidget* w : widgets) gtk_widget_set_has_tooltip(w, FALSE);
  for (const auto& entry : *strip->tabs) gtk_widget_remove_css_class(entry.widget, "active");
  // Takes out an earlier ghost that is still in the row before its reference is replaced.
  if (cells.placeholder && gtk_widget_get_parent(cells.placeholder.get()) == GTK_WIDGET(strip->tab_list))
    gtk_box_remove(strip->tab_list, cells.placeholder.get());
  cells.placeholder = share(ghost);
  // `fraction` is the share of the ghost's width left of the pointer: at 300 with 0.25 and a width
  // of 120 it starts at 270.
  LiveTabLayout::begin_live_layout(tabs, widgets, ghost, x_row - fraction * TabLayout::width_of(tabs, ghost));
  LiveTabLayout::follow_pointer(tabs, x_row, fraction);
}

// The pointer stands still in the strip, but its place in the row moves with the scroll, so it is
// converted again.
void TabStrip::placeholder_follow_scroll(TwTabStrip* strip) {
  StripDragCells& cells = *strip->drag;
  TwTabLayout* tabs = layout(strip);
  if (cells.placeholder && cells.placeholder_pointer && LiveTabLayout::dragged(tabs) == cells.placeholder.get())
    LiveTabLayout::follow_pointer(tabs, to_layout_x(strip, cells.placeholder_pointer->x),
                                  cells.placeholder_pointer->fraction);
}

DropPosition TabStrip::take_drop_placeholder(TwTabStrip* strip) {
  StripDragCells& cells = *strip->drag;
  cells.placeholder_pointer.reset();
  Ref<GtkWidget> ghost = std::exchange(cells.placeholder, nullptr);
  if (!ghost) return {};
  TwTabLayout* tabs = layout(strip);
  std::optional<std::vector<std::uint64_t>> following;
  // The order must be read before the live state is dropped below, as it is the only record of
  // where the ghost stood.
  if (const auto order = LiveTabLayout::live_order(tabs)) {
    const auto at = std::ranges::find(*order, ghost.get());
    if (at != order->end()) following = following_tab_ids(strip, *order, std::size_t(at - order->begin()));
  }
  if (gtk_widget_get_parent(ghost.get()) == GTK_WIDGET(strip->tab_list)) gtk_box_remove(strip->tab_list, ghost.get());
  restore_active_marks(strip);
  LiveTabLayout::drop_live_state(tabs);
  finish_live_drag(strip);
  if (!following) return {};
  // finish_live_drag may have applied waiting tab views, so the first following tab that still
  // exists is used. If none is left, the drop goes to the end.
  for (std::uint64_t id : *following)
    if (entry_by_id(strip, id) != nullptr) return {DropPosition::Kind::Before, id};
  return {DropPosition::Kind::AtEnd, 0};
}

// Unlike take_drop_placeholder, reports no position and lets the remaining tabs settle into entry
// order. finish_live_drag then runs as the completion instead of at once.
void TabStrip::remove_drop_placeholder(TwTabStrip* strip) {
  StripDragCells& cells = *strip->drag;
  cells.placeholder_pointer.reset();
  Ref<GtkWidget> ghost = std::exchange(cells.placeholder, nullptr);
  if (!ghost) return;
  if (gtk_widget_get_parent(ghost.get()) == GTK_WIDGET(strip->tab_list)) gtk_box_remove(strip->tab_list, ghost.get());
  restore_active_marks(strip);
  TwTabLayout* tabs = layout(strip);
  if (LiveTabLayout::dragged(tabs) == ghost.get()) LiveTabLayout::settle(tabs, entry_widgets(strip), finish_later(strip));
}

}  // namespace tw
