/*
 * Connects drag and drop signals on the window's widgets to shared handlers that take a target
 * kind, and lets sidebar places and crumbs be dragged out. A hover goes to the motion code; a drop
 * first clears the hover, then finds its spot and action, and is either refused at once or handed
 * to a task that reads the items. The handlers hold the window weakly and lock it for each call.
 * The point of the last accepted drop is kept on the window's widget.
 */
#include "tw-app/window/wiring/drop_targets.hpp"

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/crumb_drop.hpp"
#include "tw-app/window/file_drop/drag_source.hpp"
#include "tw-app/window/file_drop/drop_hint.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_drop/program_probe.hpp"
#include "tw-app/window/pane_pool/pane_join.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_move/tab_drop.hpp"

namespace tw {

namespace {

constexpr const char* kDropPointKey = "tw-last-drop-point";

// One heap copy per signal connection, deleted with its closure. The controllers sit on widgets
// inside the window, so a strong reference here would keep the window alive through its own
// children.
struct DropClosure {
  WeakObject<TwBrowserWindow> window;
  DropTargetKind kind;
};

// The returned reference must be held for the whole handler, since it is what keeps the window
// alive there. It is null once the window is gone, and each caller then refuses or does nothing.
Ref<TwBrowserWindow> upgrade(gpointer data) {
  Ref<TwBrowserWindow> window = static_cast<DropClosure*>(data)->window.lock();
  if (!window) g_debug("Failed to upgrade `window`");
  return window;
}

// Serves both enter and motion, which share a signature. Returning no action tells GTK that the
// drop is not possible here.
GdkDragAction on_hover(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer data) {
  Ref<TwBrowserWindow> window = upgrade(data);
  if (!window) return GdkDragAction(0);
  return drop_target_motion(BrowserWindow::of(window.get()), static_cast<DropClosure*>(data)->kind,
                                gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target)), drop, x, y);
}

void on_leave(GtkDropTargetAsync*, GdkDrop*, gpointer data) {
  Ref<TwBrowserWindow> window = upgrade(data);
  if (!window) return;
  drop_target_leave(BrowserWindow::of(window.get()), static_cast<DropClosure*>(data)->kind);
}

gboolean on_drop(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer data) {
  Ref<TwBrowserWindow> window = upgrade(data);
  if (!window) return FALSE;
  const DropTargetKind kind = static_cast<DropClosure*>(data)->kind;
  // The old marks go first, because view_drop_handler sets the label again for the spot that was
  // hit.
  end_drop_hover(BrowserWindow::of(window.get()));
  // The drop ends the hover: the highlighted row, crumb or tab lets go.
  drop_target_label(BrowserWindow::of(window.get()), kind, std::nullopt);
  return view_drop_handler(BrowserWindow::of(window.get()), kind, target, drop, x, y);
}

// Made on first use and freed with the widget, so the point reads (0, 0) until a drop is accepted.
// The reference is valid only as long as the window's widget.
std::pair<double, double>& drop_point_of(BrowserWindow& window) {
  auto* point = static_cast<std::pair<double, double>*>(g_object_get_data(G_OBJECT(window.widget()), kDropPointKey));
  if (point == nullptr) {
    point = new std::pair<double, double>{0, 0};
    g_object_set_data_full(G_OBJECT(window.widget()), kDropPointKey, point,
                           +[](gpointer p) { delete static_cast<std::pair<double, double>*>(p); });
  }
  return *point;
}

// Returning null starts no drag: with the window gone, a button other than primary or secondary, a
// press that hits no place, or a location without drag content.
GdkContentProvider* on_place_prepare(GtkDragSource* source, double x, double y, gpointer data) {
  Ref<TwBrowserWindow> window = upgrade(data);
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(source));
  set_drag_button_slot(button);
  if (!window || !place_drag_button(button)) return nullptr;
  BrowserWindow& w = BrowserWindow::of(window.get());
  const BrowserWindowParts& parts = w.parts();
  const bool sidebar = static_cast<DropClosure*>(data)->kind == DropTargetKind::Sidebar;
  // A sidebar place is found by height alone, a crumb needs both coordinates.
  const std::optional<std::string> location = sidebar ? Sidebar::location_at_y(parts.sidebar, y)
                                                      : AddressBar::crumb_address_at(parts.address_bar, x, y);
  if (!location) return nullptr;
  GdkContentProvider* content = location_drag_content(w, *location);
  if (content == nullptr) return nullptr;
  // On a known place: copy, with move or link by the modifiers; a share not mounted is only linked.
  const GdkModifierType modifiers = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(source));
  // Set before returning, because GTK starts the drag with the source's actions right after this
  // handler.
  gtk_drag_source_set_actions(source, place_drag_actions(lies_on_known_place(w, *location), button, modifiers));
  return content;
}

void add_place_drag(BrowserWindow& window, GtkWidget* widget, GtkPropagationPhase phase, DropTargetKind kind) {
  GtkDragSource* source = new_drag_source();
  // 0 listens to every button, where a drag source would otherwise take the primary one only;
  // on_place_prepare then turns away the unwanted ones.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(source), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(source), phase);
  g_signal_connect_data(source, "prepare", G_CALLBACK(on_place_prepare),
                        new DropClosure{WeakObject<TwBrowserWindow>(window.widget()), kind},
                        +[](gpointer d, GClosure*) { delete static_cast<DropClosure*>(d); }, GConnectFlags{});
  connect_item_drag_ends(window, source);
  // The widget takes ownership of the controller, so nothing here releases it.
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(source));
}

}  // namespace

// The active side alone decides which stack is asked. The result is null without a stack or a
// visible child, so callers have to check it.
GtkWidget* active_pane_widget(BrowserWindow& window) {
  const BrowserWindowParts& parts = window.parts();
  GtkStack* stack = window.active_side() == BrowserWindow::PaneSide::End ? parts.end_pane_stack : parts.start_pane_stack;
  return stack != nullptr ? gtk_stack_get_visible_child(stack) : nullptr;
}

void add_drop_target(BrowserWindow& window, GtkWidget* widget, DropTargetKind kind) {
  GtkDropTargetAsync* target = gtk_drop_target_async_new(
      item_drop_formats(), GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK));
  // Each connection gets a closure of its own, because each one deletes its data; sharing one
  // among the four signals would free it four times.
  auto connect = [&](const char* signal, GCallback callback) {
    g_signal_connect_data(target, signal, callback, new DropClosure{WeakObject<TwBrowserWindow>(window.widget()), kind},
                          +[](gpointer d, GClosure*) { delete static_cast<DropClosure*>(d); }, GConnectFlags{});
  };
  connect("drag-enter", G_CALLBACK(on_hover));
  connect("drag-motion", G_CALLBACK(on_hover));
  connect("drag-leave", G_CALLBACK(on_leave));
  connect("drop", G_CALLBACK(on_drop));
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

// Also leaves the program cache alone unless the items were the target, and ends the section hover
// only for the sidebar.
void drop_target_leave(BrowserWindow& window, DropTargetKind kind) {
  end_drop_hover(window);
  // The next drag probes the items again.
  if (kind == DropTargetKind::ItemView) clear_program_cache(window);
  if (kind == DropTargetKind::Sidebar && window.parts().sidebar != nullptr)
    Sidebar::section_drag_hover(window.parts().sidebar, false, 0);
  drop_target_label(window, kind, std::nullopt);
}

// The hover is cleared on all paths past the widget check, before any refusal, so a refused drop
// leaves no open crumb list or marked tree row. A missing spot or a refused action returns false
// silently; only a blocking dialog shows a toast. True means that the task has been started, not
// that the items have been handled.
bool view_drop_handler(BrowserWindow& window, DropTargetKind kind, GtkDropTargetAsync* target, GdkDrop* drop, double x,
                 double y) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target));
  if (widget == nullptr) return false;
  std::optional<DropSpot> spot = drop_target_spot(window, kind, widget, x, y);
  drop_target_label(window, kind, spot ? std::optional<std::string>(spot->hint) : std::nullopt);
  // Whichever target took it, the drop ends every hover: the crumbs' list closes, the tree
  // forgets its row.
  crumb_drag_motion_elsewhere(window);
  // For a drop on the tree itself this also takes away the label set just above.
  drop_target_label(window, DropTargetKind::FolderTree, std::nullopt);
  const DropActionCode code = choose_drop_action(window, drop);
  if (!spot || code == DropActionCode::Refuse) return false;
  if (const DropRefusal refusal = drop_blocked_by_dialog(window); refusal != DropRefusal::None) {
    window.show_toast(drop_refusal_text(refusal));
    return false;
  }
  graphene_point_t in_pane = GRAPHENE_POINT_INIT(float(x), float(y));
  const graphene_point_t point = in_pane;
  // The point arrives in the target widget's coordinates and is translated to the active pane's.
  // It can be negative: (10, 20) in a list that starts 250 to the left of the pane at the same
  // height becomes (-240, 20). Without a pane, or if GTK cannot relate the two widgets, the
  // untranslated point is kept.
  if (GtkWidget* pane = active_pane_widget(window); pane == nullptr || !gtk_widget_compute_point(widget, pane, &point, &in_pane))
    in_pane = point;
  // Stored only after every refusal, so a refused drop leaves the previous point, and before the
  // task starts, so the new point is already there for it.
  drop_point_of(window) = {in_pane.x, in_pane.y};
  read_dropped_items_task(window, drop, std::move(*spot), code);
  return true;
}

std::pair<double, double> last_drop_point(BrowserWindow& window) { return drop_point_of(window); }

// Run it once the sidebar has built its list and tree, as g_error ends the process without them.
// The tab strip, search strip and tab bar may be absent and are then skipped.
void install_drop_targets(BrowserWindow& window) {
  const BrowserWindowParts& parts = window.parts();
  GtkWidget* list = GTK_WIDGET(Sidebar::list(parts.sidebar));
  GtkWidget* tree = GTK_WIDGET(Sidebar::folder_tree(parts.sidebar));
  if (list == nullptr) g_error("constructed builds the list");
  if (tree == nullptr) g_error("constructed builds the folder tree");
  add_drop_target(window, list, DropTargetKind::Sidebar);
  add_drop_target(window, tree, DropTargetKind::FolderTree);
  add_drop_target(window, GTK_WIDGET(parts.address_bar), DropTargetKind::AddressBar);
  if (parts.tab_strip != nullptr) add_drop_target(window, GTK_WIDGET(parts.tab_strip), DropTargetKind::TabStrip);
  // Each pane takes drops on its items and its background.
  wire_every_pane(window, [](BrowserWindow& window, TwFolderPane* pane) {
    add_drop_target(window, GTK_WIDGET(pane), DropTargetKind::ItemView);
  });
  add_place_drag(window, list, GTK_PHASE_BUBBLE, DropTargetKind::Sidebar);
  // In the capture phase the source sees the press before the address bar's child widgets do; the
  // sidebar's list uses the bubble phase, where its children come first.
  add_place_drag(window, GTK_WIDGET(parts.address_bar), GTK_PHASE_CAPTURE, DropTargetKind::AddressBar);
  if (parts.search_strip != nullptr) install_info_strip_drag_source(window, GTK_WIDGET(parts.search_strip));
  install_item_drag_escape(window);
  // Tabs dragged from any browser window of the process.
  if (parts.tab_bar != nullptr) attach_tab_drop_target(window);
}

bool place_drag_button(guint button) { return button == GDK_BUTTON_PRIMARY || button == GDK_BUTTON_SECONDARY; }

// Off a known place the button and modifiers have no say: even a modifier that asks for a move
// leaves only the link.
GdkDragAction place_drag_actions(bool on_known_place, guint button, GdkModifierType modifiers) {
  return on_known_place ? item_drag_actions(button, modifiers, false) : GDK_ACTION_LINK;
}

}  // namespace tw
