/*
 * Carries a window's tab drag from its preparation to the move that follows it. A record kept on
 * the window widget is the shared state: preparing creates it, beginning adds the drag and its
 * hotspot, cancelling may write an outcome, and ending takes it out and acts on that outcome. Once
 * the drag is under way the tab can be lifted from its strip and, if it was active, a neighbour
 * shown in its place; a return home brings back the tab and its search text.
 */
#include "tw-app/window/tab_move/dragged_tab.hpp"

#include <string>
#include <utility>

#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/toast.hpp"

namespace {

gpointer copy_dragged_tab(gpointer boxed) { return new tw::DraggedTab(*static_cast<tw::DraggedTab*>(boxed)); }
void free_dragged_tab(gpointer boxed) { delete static_cast<tw::DraggedTab*>(boxed); }

constexpr const char* kRecordKey = "tw-tab-drag-record";
constexpr guint kDetachAfterMs = 250;

}  // namespace

GType tw_dragged_tab_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    const GType registered = g_boxed_type_register_static("TwDraggedTab", copy_dragged_tab, free_dragged_tab);
    if (registered == 0) g_error("TwDraggedTab could not be registered");
    g_once_init_leave(&type, registered);
  }
  return GType(type);
}

namespace tw {

namespace {

// The window's GObject owns the cell and deletes it, with any record still inside. The cell is on
// the heap so the returned reference outlives this call; an empty cell means no drag.
std::unique_ptr<TabDrag>& cell_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* cell = static_cast<std::unique_ptr<TabDrag>*>(g_object_get_data(object, kRecordKey));
  if (cell == nullptr) {
    cell = new std::unique_ptr<TabDrag>();
    g_object_set_data_full(object, kRecordKey, cell,
                           +[](gpointer data) { delete static_cast<std::unique_ptr<TabDrag>*>(data); });
  }
  return *cell;
}

// The next tab wins, then the previous one: of A, B, C, dragging A gives B and dragging C gives B
// too. A lone or unknown tab has none.
std::optional<TabId> neighbour_of(BrowserWindow& window, TabId tab) {
  const auto& tabs = window.tabs().tabs();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i]->id != tab) continue;
    if (i + 1 < tabs.size()) return tabs[i + 1]->id;
    if (i > 0) return tabs[i - 1]->id;
  }
  return std::nullopt;
}

struct FirstPaint {
  std::function<void()> callback;
};

void free_first_paint(gpointer data, GClosure*) { delete static_cast<FirstPaint*>(data); }

void on_after_paint(GdkFrameClock* clock, gpointer data) {
  // Taken out before disconnecting, because removing the handler leads to `data` being freed.
  std::function<void()> callback = std::exchange(static_cast<FirstPaint*>(data)->callback, nullptr);
  g_signal_handlers_disconnect_by_data(clock, data);
  if (callback) callback();
}

void connect_first_paint(GtkWidget* widget, std::function<void()> callback) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) return;  // the timeout does the work
  g_signal_connect_data(clock, "after-paint", G_CALLBACK(on_after_paint), new FirstPaint{std::move(callback)},
                        free_first_paint, G_CONNECT_DEFAULT);
  gtk_widget_queue_draw(widget);
}

// Second stage for a widget not mapped at first: the callback moves into a new FirstPaint on the
// frame clock, since the old one goes with its "map" handler.
void on_first_map(GtkWidget* widget, gpointer data) {
  std::function<void()> callback = std::exchange(static_cast<FirstPaint*>(data)->callback, nullptr);
  g_signal_handlers_disconnect_by_data(widget, data);
  if (callback) connect_first_paint(widget, std::move(callback));
}

// Runs once, after the widget has been mapped and painted once.
void run_after_first_paint(GtkWidget* widget, std::function<void()> callback) {
  if (gtk_widget_get_mapped(widget)) return connect_first_paint(widget, std::move(callback));
  g_signal_connect_data(widget, "map", G_CALLBACK(on_first_map), new FirstPaint{std::move(callback)}, free_first_paint,
                        G_CONNECT_DEFAULT);
}

void on_idle(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

TabDrag* tab_drag_of(BrowserWindow& window) { return cell_of(window).get(); }
std::unique_ptr<TabDrag> take_tab_drag(BrowserWindow& window) { return std::move(cell_of(window)); }

void apply_drag_hotspot(TabDrag& record, int x, int y) {
  record.applied_x = x;
  record.applied_y = y;
  if (record.drag) gdk_drag_set_hotspot(record.drag.get(), x, y);
}

GdkContentProvider* prepare_tab_drag(BrowserWindow& window, TabId tab) {
  // Refused before anything is stored, so a busy window gets no new record or mark. GtkDragSource
  // takes a null provider as no drag.
  if (tab_window_busy(window)) {
    window.show_toast(tab_move_refusal_text(TabMoveRefusal::SourceBusy));
    return nullptr;
  }
  auto record = std::make_unique<TabDrag>();
  record->tab = tab;
  cell_of(window) = std::move(record);
  // Commands that check the tab's own mark refuse while it is carried.
  if (TabState* state = window.tabs().find(tab)) state->moving = true;
  GValue value = G_VALUE_INIT;
  g_value_init(&value, TW_TYPE_DRAGGED_TAB);
  // The boxed value holds the window weakly and is copied by the GValue and again by the provider,
  // so the local one may go at return.
  DraggedTab dragged{WeakObject<TwBrowserWindow>(window.widget()), tab};
  g_value_set_boxed(&value, &dragged);
  GdkContentProvider* carried = gdk_content_provider_new_for_value(&value);
  g_value_unset(&value);
  // No "application/x-rootwindow-drop" beside it: GTK 4 takes that type as a drop on the root
  // window but never finishes such a drop on X11, so the drag would hang there. Without it a
  // release outside every window is reported as a drag without a target.
  return carried;
}

void tab_drag_began(BrowserWindow& window, GdkDrag* drag) {
  TabDrag* record = tab_drag_of(window);
  TwTabStrip* strip = window.parts().tab_strip;
  if (record == nullptr || strip == nullptr) return;
  const TabId tab = record->tab;
  GtkWidget* icon = TabStrip::drag_icon(strip, tab);
  if (icon == nullptr) return;
  gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)), icon);
  // Shared by both copies of `detach`, so the first paint and the timeout together give one run.
  // That run is spent even if the checks below then find the tab over its own strip.
  auto done = std::make_shared<bool>(false);
  auto detach = [weak = WeakObject<TwBrowserWindow>(window.widget()), tab, done] {
    if (std::exchange(*done, true)) return;
    auto alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // The drag may have ended, or another tab's begun, before this runs, so the record is looked
    // up again instead of being captured.
    const TabDrag* now = tab_drag_of(w);
    if (now != nullptr && now->tab == tab && !now->over_own_strip) detach_dragged_tab(w, tab);
  };
  run_after_first_paint(icon, detach);
  // Covers an icon that has no frame clock or is not painted within 250 ms.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kDetachAfterMs,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(detach), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  int x = 12, y = 12;
  // A press at (30, 8) on this tab gives a hotspot of (42, 20); a press remembered for another tab
  // is ignored and (12, 12) stays.
  if (const auto pressed = TabStrip::pressed_tab(strip); pressed && pressed->first == tab) {
    x = saturated_round(pressed->second.first) + 12;
    y = saturated_round(pressed->second.second) + 12;
  }
  // Has to be set before `apply_drag_hotspot`, which skips GDK while the record has no drag.
  record->drag = share(drag);
  record->wanted_x = x;
  record->wanted_y = y;
  apply_drag_hotspot(*record, x, y);
}

// The first outcome stands, so a drop already decided is not overwritten. With nothing hovered, a
// cancel other than the user's becomes NoTarget, which `tab_drag_ended` turns into a new window;
// otherwise the tab goes back home.
void tab_drag_cancelled(BrowserWindow& window, GdkDragCancelReason reason) {
  TabDrag* record = tab_drag_of(window);
  if (record == nullptr || record->outcome != TabDragOutcome::Undecided) return;
  if (reason == GDK_DRAG_CANCEL_USER_CANCELLED || record->hover != DropHover::Nothing) {
    record->outcome = TabDragOutcome::Cancelled;
    if (record->hover == DropHover::Busy) window.show_toast(tab_move_refusal_text(TabMoveRefusal::TargetBusy));
    return;
  }
  record->outcome = TabDragOutcome::NoTarget;
}

namespace {

// The tab comes back to its strip in front, with the search it had when it left. Showing it
// clears the toast, so a refusal said during the drag is said again.
void show_detached_tab_again(BrowserWindow& window, TabDrag& record) {
  Toast& toast = Toast::of(window.parts().toast);
  const std::string said = gtk_widget_get_visible(GTK_WIDGET(window.parts().toast)) ? gtk_label_get_text(toast.label()) : "";
  select_tab(window, record.tab);
  if (!said.empty()) toast.show_message(said);
  // Emptied as it is read, so the same text is not put back a second time.
  if (auto text = std::exchange(record.captured_search, std::nullopt))
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)), text->c_str());
}

}  // namespace

// The outcome is read while the record is still on the window; after `take_tab_drag` the window
// counts as having no drag. The moving mark is cleared before any move is scheduled, so commands
// that check it accept the tab again.
void tab_drag_ended(BrowserWindow& window) {
  TwTabStrip* strip = window.parts().tab_strip;
  if (strip != nullptr) TabStrip::set_drag_source_mark(strip, false, 0);
  const TabDrag* now = tab_drag_of(window);
  const bool home = now != nullptr && now->outcome == TabDragOutcome::DroppedHome;
  if (strip != nullptr && TabStrip::dragged_tab_id(strip) && !home) end_tab_live_drag(window, false);
  std::unique_ptr<TabDrag> record = take_tab_drag(window);
  if (!record) return;
  const TabId tab = record->tab;
  if (TabState* state = window.tabs().find(tab)) state->moving = false;
  WeakObject<TwBrowserWindow> weak(window.widget());
  switch (record->outcome) {
    case TabDragOutcome::DroppedHome:
    case TabDragOutcome::Cancelled:
      if (record->detached) show_detached_tab_again(window, *record);
      break;
    case TabDragOutcome::MovedToWindow:
      if (!record->accepting.lock()) break;
      // The move waits until this handler has returned. The record is destroyed by then, so the
      // lambda holds copies of the id and the weak windows, and locks both windows again.
      on_idle([weak, tab, target = record->accepting] {
        auto alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        auto taker = target.lock();
        move_tab_out(BrowserWindow::of(alive.get()), tab, taker ? GTK_WINDOW(taker.get()) : nullptr);
      });
      break;
    case TabDragOutcome::Undecided:
    case TabDragOutcome::NoTarget:
      on_idle([weak, tab] {
        if (auto alive = weak.lock()) move_tab_to_new_window(BrowserWindow::of(alive.get()), tab);
        else g_debug("Failed to upgrade `window`");
      });
      break;
  }
}

// Lifts the tab out of the strip in any case, but changes the view only if it is the active one. A
// lone active tab has no neighbour and stays shown, with `detached` left as it was.
void detach_dragged_tab(BrowserWindow& window, TabId tab) {
  if (TwTabStrip* strip = window.parts().tab_strip) TabStrip::lift_tab_out(strip, tab);
  if (window.tabs().active() != tab) return;
  const auto neighbour = neighbour_of(window, tab);
  if (!neighbour) return;
  TabDrag* record = tab_drag_of(window);
  if (record != nullptr) {
    // View and search are captured before `select_tab` puts the neighbour in front, after which
    // they would belong to that tab.
    TwFolderPane* pane = active_pane(window);
    record->captured_view =
        CapturedView{pane != nullptr ? FolderPane::of(pane).grid_mode() : std::nullopt, active_sort(window)};
    if (SearchBox::has_search_text(window.parts().search_box))
      record->captured_search = gtk_editable_get_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)));
    record->detached = true;
  }
  select_tab(window, *neighbour);
}

void reattach_dragged_tab(BrowserWindow& window) {
  TabDrag* record = tab_drag_of(window);
  if (record == nullptr || !record->detached) return;
  // Cleared so that `tab_drag_ended` does not show the tab a second time, unless it is detached
  // again.
  record->detached = false;
  show_detached_tab_again(window, *record);
}

// A missing strip aborts the program, so `tab_drag_ended` checks for it first. The callback may
// run after the window is gone, hence the weak reference.
void end_tab_live_drag(BrowserWindow& window, bool commit) {
  TwTabStrip* strip = window.parts().tab_strip;
  if (strip == nullptr) g_error("a window with tab drags has a tab strip");
  TabStrip::end_tab_drag(strip, commit, [weak = WeakObject<GtkWidget>(GTK_WIDGET(window.widget()))](const TabMoveCommit& c) {
    if (auto alive = weak.lock()) apply_tab_reorder(alive.get(), c);
    else g_debug("Failed to upgrade `window`");
  });
}

}  // namespace tw
