/*
 * Works out where a dragged tab would land in a window and carries out the drop. Each motion
 * classifies the pointer with tab_drop_spot: over the source's own strip the tab moves live, over
 * another window's strip a placeholder shows, and off the bar both are undone. Motion, leave and
 * drop share the source window's TabDrag record, and a drop is accepted only while its outcome is
 * Undecided. Calls into the strip or window can end the drag, so the record is fetched again after
 * them.
 */
#include "tw-app/window/tab_move/tab_drop.hpp"

#include <algorithm>

#include "tw-app/window/tab_move/dragged_tab.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {

namespace {

// The source of a local tab drag whose window still exists.
Ref<TwBrowserWindow> source_of_drop(GtkDropTarget* target) {
  GdkDrop* drop = gtk_drop_target_get_current_drop(target);
  // GDK knows the drag only when it began in this process; for one from elsewhere this is null and
  // the result is empty.
  GdkDrag* drag = drop != nullptr ? gdk_drop_get_drag(drop) : nullptr;
  GdkContentProvider* content = drag != nullptr ? gdk_drag_get_content(drag) : nullptr;
  if (content == nullptr) return {};
  GValue value = G_VALUE_INIT;
  g_value_init(&value, TW_TYPE_DRAGGED_TAB);
  Ref<TwBrowserWindow> source;
  // The boxed value belongs to `value`, so the window is locked into a strong reference before the
  // value is unset.
  if (gdk_content_provider_get_value(content, &value, nullptr))
    if (const auto* dragged = static_cast<const DraggedTab*>(g_value_get_boxed(&value))) source = dragged->source.lock();
  g_value_unset(&value);
  return source;
}

std::optional<TabView> view_of(TwTabStrip* strip, TabId tab) {
  for (const TabView& view : TabStrip::tab_views(strip))
    if (view.id == tab) return view;
  return std::nullopt;
}

bool strip_point(BrowserWindow& window, double x, double y, graphene_point_t* out) {
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y));
  return gtk_widget_compute_point(GTK_WIDGET(window.widget()), GTK_WIDGET(window.parts().tab_strip), &in, out);
}

void hide_drag_icon(TabDrag& record) {
  // The hotspot is the pointer's place inside the icon, so a huge y puts the icon far above the
  // pointer. With wanted_y at 12 the applied y becomes 100012. The comparison avoids setting it
  // again on every motion.
  if (record.applied_x != record.wanted_x || record.applied_y != record.wanted_y + 100000)
    apply_drag_hotspot(record, record.wanted_x, record.wanted_y + 100000);
}

}  // namespace

bool on_tab_bar(const graphene_rect_t& strip, const graphene_rect_t& drag, const graphene_rect_t& bar, double x,
                double y) {
  // Left and top edges count, right and bottom ones do not. With the strip starting at x 40 and a
  // drag area at 300 that is 200 wide, x 40 is on the bar and 500 is off it.
  return strip.origin.x <= x && x < drag.origin.x + drag.size.width &&
         std::min(strip.origin.y, drag.origin.y) <= y && y < bar.origin.y + bar.size.height;
}

TabDropSpot tab_drop_spot(BrowserWindow& window, double x, double y) {
  // An empty spot has the kind Rejected, the default of the struct.
  if (tab_window_busy(window)) return {};
  const BrowserWindowParts& parts = window.parts();
  GtkWidget* root = GTK_WIDGET(window.widget());
  graphene_rect_t strip, drag, bar;
  // Without a measurable bar every point counts as off it, so a drop still leads to a new window
  // instead of a refusal.
  if (parts.tab_strip == nullptr || parts.title_drag == nullptr || parts.tab_bar == nullptr ||
      !gtk_widget_compute_bounds(GTK_WIDGET(parts.tab_strip), root, &strip) ||
      !gtk_widget_compute_bounds(GTK_WIDGET(parts.title_drag), root, &drag) ||
      !gtk_widget_compute_bounds(GTK_WIDGET(parts.tab_bar), root, &bar))
    return {TabDropSpot::Kind::OffBar, 0};
  if (!on_tab_bar(strip, drag, bar, x, y)) return {TabDropSpot::Kind::OffBar, 0};
  graphene_point_t in_strip;
  if (!strip_point(window, x, y, &in_strip)) return {};
  const auto slots = TabStrip::tab_slots(parts.tab_strip);
  // The slots are in layout coordinates, so the pointer's x is converted first. With three slots,
  // index 1 means before the second tab, and index 3, one past the last, means the end.
  const std::size_t at = slot_index_at(slots, TabStrip::to_layout_x(parts.tab_strip, in_strip.x));
  if (at < slots.size()) return {TabDropSpot::Kind::Before, slots[at].id};
  return {TabDropSpot::Kind::AtEnd, 0};
}

GdkDragAction tab_drag_motion(BrowserWindow& window, GtkDropTarget* target, double x, double y) {
  Ref<TwBrowserWindow> source_widget = source_of_drop(target);
  if (!source_widget) return GdkDragAction(0);
  BrowserWindow& source = BrowserWindow::of(source_widget.get());
  TabDrag* record = tab_drag_of(source);
  if (record == nullptr) return GdkDragAction(0);
  const TabDropSpot spot = tab_drop_spot(window, x, y);
  // Off the bar counts as accepting too, because a drop there opens a new window.
  record->hover = spot.kind == TabDropSpot::Kind::Rejected ? DropHover::Busy : DropHover::Accepting;
  if (spot.kind == TabDropSpot::Kind::OffBar || spot.kind == TabDropSpot::Kind::Rejected) {
    leave_tab_bar(window, source);
    return spot.kind == TabDropSpot::Kind::Rejected ? GdkDragAction(0) : GDK_ACTION_MOVE;
  }
  graphene_point_t in_strip;
  if (!strip_point(window, x, y, &in_strip)) return GdkDragAction(0);
  TwTabStrip* own = source.parts().tab_strip;
  // Copied, since the calls below may end the drag and take the record with them.
  const TabId tab = record->tab;
  if (&source == &window) {
    record->over_own_strip = true;
    TabStrip::set_drag_source_mark(own, false, 0);
    TabStrip::drag_tab_to(own, tab, in_strip.x);
    reattach_dragged_tab(source);
  } else {
    double fraction = 0;
    const auto pressed = TabStrip::pressed_tab(own);
    const auto width = TabStrip::tab_width_of(own, tab);
    // How far into the tab it was grabbed, as a share of its width: 30 in a tab 120 wide gives
    // 0.25. A share still fits when the other strip's tabs have a different width. If the press or
    // width is unknown, or the width is 0, it stays 0.
    if (pressed && pressed->first == tab && width && *width > 0)
      fraction = std::clamp(pressed->second.first / *width, 0.0, 1.0);
    if (const auto view = view_of(own, tab))
      TabStrip::show_drop_placeholder(window.parts().tab_strip, *view, in_strip.x, fraction);
  }
  // The record may be gone if showing the tab again re-entered the drag's end.
  if (TabDrag* still = tab_drag_of(source)) hide_drag_icon(*still);
  return GDK_ACTION_MOVE;
}

void leave_tab_bar(BrowserWindow& window, BrowserWindow& source) {
  // `window` is the one whose bar the pointer left, `source` the one the tab comes from. Only when
  // they are the same can the tab still be in a live drag that has to be detached.
  if (&window == &source) {
    if (TabDrag* record = tab_drag_of(source)) record->over_own_strip = false;
    TwTabStrip* strip = source.parts().tab_strip;
    if (const auto dragged = TabStrip::dragged_tab_id(strip); dragged && TabStrip::live_drag_active(strip))
      detach_dragged_tab(source, *dragged);
  }
  TabStrip::remove_drop_placeholder(window.parts().tab_strip);
  // Brings back the icon that hide_drag_icon moved away, since off the bar there is no moving tab
  // or placeholder to show the drag.
  if (TabDrag* record = tab_drag_of(source);
      record != nullptr && record->drag && (record->applied_x != record->wanted_x || record->applied_y != record->wanted_y))
    apply_drag_hotspot(*record, record->wanted_x, record->wanted_y);
}

TwBrowserWindow* find_tab_drag_window(GList* windows) {
  for (GList* l = windows; l != nullptr; l = l->next) {
    // The application's list can hold other windows than browser windows, so each entry is checked
    // before its record is asked for.
    TwBrowserWindow* window = GTK_IS_WINDOW(l->data) ? BrowserWindow::from(GTK_WINDOW(l->data)) : nullptr;
    if (window != nullptr && tab_drag_of(BrowserWindow::of(window)) != nullptr) return window;
  }
  return nullptr;
}

void tab_drag_left(BrowserWindow& window) {
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  // The leave signal passes no drag data, so the source is found by its drag record. Without one,
  // only the placeholder needs removing.
  TwBrowserWindow* source = application != nullptr ? find_tab_drag_window(gtk_application_get_windows(application)) : nullptr;
  if (source == nullptr) return TabStrip::remove_drop_placeholder(window.parts().tab_strip);
  BrowserWindow& from = BrowserWindow::of(source);
  // Not null here: the search returns just windows that have a record.
  tab_drag_of(from)->hover = DropHover::Nothing;
  leave_tab_bar(window, from);
}

bool drop_tab(BrowserWindow& window, const GValue* value, double x, double y) {
  const auto* dragged = G_VALUE_HOLDS(value, TW_TYPE_DRAGGED_TAB) ? static_cast<const DraggedTab*>(g_value_get_boxed(value)) : nullptr;
  Ref<TwBrowserWindow> source_widget = dragged != nullptr ? dragged->source.lock() : Ref<TwBrowserWindow>();
  if (!source_widget) return false;
  BrowserWindow& source = BrowserWindow::of(source_widget.get());
  const TabId tab = dragged->tab;
  const TabDropSpot spot = tab_drop_spot(window, x, y);
  if (spot.kind == TabDropSpot::Kind::Rejected) return false;
  TwTabStrip* own = source.parts().tab_strip;
  const bool home = &source == &window;
  // The tab is already following the pointer in its own strip, so the strip commits the order it
  // shows and no placeholder is involved.
  if (home && spot.kind != TabDropSpot::Kind::OffBar && TabStrip::live_drag_active(own)) {
    TabDrag* record = tab_drag_of(source);
    if (record == nullptr || record->tab != tab || record->outcome != TabDragOutcome::Undecided) return false;
    // Set before the strip finishes, so that whatever runs from there already finds the drop
    // decided.
    record->outcome = TabDragOutcome::DroppedHome;
    end_tab_live_drag(source, true);
    return true;
  }
  // Taken before the checks below, so the placeholder is gone even when the drop is then refused.
  const DropPosition placeholder = TabStrip::take_drop_placeholder(window.parts().tab_strip);
  TabDrag* record = tab_drag_of(source);
  if (record == nullptr || record->tab != tab || record->outcome != TabDragOutcome::Undecided) return false;
  std::optional<TabId> before;
  if (spot.kind == TabDropSpot::Kind::OffBar) {
    record->outcome = TabDragOutcome::NoTarget;  // a new window when the drag has ended
    return true;
  }
  // The placeholder's place wins over the pointer's, as it is what the user saw; the pointer
  // decides only when there was none. If `before` stays empty, the tab goes to the end.
  if (placeholder.kind == DropPosition::Kind::NoPlaceholder) {
    if (spot.kind == TabDropSpot::Kind::Before) before = spot.before;
  } else if (placeholder.kind == DropPosition::Kind::Before) {
    before = placeholder.before;
  }
  if (home) {
    TabStrip::cancel_live_drag(own);
    move_tab_within(window, tab, before);
    if (TabDrag* again = tab_drag_of(source)) again->outcome = TabDragOutcome::DroppedHome;
    return true;
  }
  // Holds the reason for the stage reached: a busy source, then a tab that cannot be taken, then
  // the code the insert returned.
  TabMoveRefusal refusal = TabMoveRefusal::SourceBusy;
  if (!tab_window_busy(source)) {
    refusal = TabMoveRefusal::CannotTake;
    if (const auto moving = take_moving_tab(source, tab)) {
      const int code = insert_moved_tab(window, *moving, before);
      if (code == kTabMoveDone) {
        gtk_window_present(GTK_WINDOW(window.widget()));
        // The source keeps its tab for now. The outcome and the accepting window are noted in the
        // record for the end of the drag to act on.
        if (TabDrag* again = tab_drag_of(source)) {
          again->outcome = TabDragOutcome::MovedToWindow;
          again->accepting = WeakObject<TwBrowserWindow>(window.widget());
        }
        return true;
      }
      refusal = TabMoveRefusal(code);
    }
  }
  source.show_toast(tab_move_refusal_text(refusal));
  return false;
}

void attach_tab_drop_target(BrowserWindow& window) {
  GtkDropTarget* target = gtk_drop_target_new(TW_TYPE_DRAGGED_TAB, GDK_ACTION_MOVE);
  // One weak reference serves all three handlers. The drop target owns it and deletes it with
  // itself, so it stays valid for as long as the handlers can run.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  g_object_set_data_full(G_OBJECT(target), "tw-window", weak,
                         +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
  g_signal_connect(target, "motion", G_CALLBACK(+[](GtkDropTarget* t, double x, double y, gpointer data) -> GdkDragAction {
                     Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
                     return alive ? tab_drag_motion(BrowserWindow::of(alive.get()), t, x, y) : GdkDragAction(0);
                   }),
                   weak);
  g_signal_connect(target, "leave", G_CALLBACK(+[](GtkDropTarget*, gpointer data) {
                     if (auto alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
                       tab_drag_left(BrowserWindow::of(alive.get()));
                   }),
                   weak);
  g_signal_connect(target, "drop",
                   G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double x, double y, gpointer data) -> gboolean {
                     auto alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
                     return alive && drop_tab(BrowserWindow::of(alive.get()), value, x, y);
                   }),
                   weak);
  // The window takes ownership of the drop target, so nothing is released here.
  gtk_widget_add_controller(GTK_WIDGET(window.widget()), GTK_EVENT_CONTROLLER(target));
}

}  // namespace tw
