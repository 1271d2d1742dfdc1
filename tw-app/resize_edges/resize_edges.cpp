/*
 * Lets the pointer resize a window by its edges and corners, through handle widgets parented
 * straight to the window beside its content. ResizeEdges::install adds them and connects the
 * signals; from then on the window's children are the list of handles, walked afresh by
 * handles_of. size_allocate must run at every new window size, since it alone places the handles
 * and widens the surface's input region. Changes of the window's or the surface's state go through
 * update_targets, which decides the handles that take the pointer. A press, caught by a handle or
 * by the window's own controllers, ends in begin_resize, which passes the drag to the windowing
 * system.
 */
#include "tw-app/resize_edges/resize_edges.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "tw-core/base/saturate.hpp"

// Owns nothing, so it has no dispose of its own; the window it is parented to keeps it alive.
struct _TwResizeHandle {
  GtkWidget parent_instance;
  GdkSurfaceEdge edge;
  bool picking;  // set while the handle asks its window what lies beneath it
};

G_DEFINE_FINAL_TYPE(TwResizeHandle, tw_resize_handle, GTK_TYPE_WIDGET)

namespace {

constexpr const char* kSurfaceHandlerKey = "tw-edge-surface-handler";
constexpr const char* kEdgeConstraintsKey = "tw-edge-constraints";

// Walks up from the widget because a pick returns the innermost one: the label in a button is no
// control, but its parent is. A null widget gives false.
bool inside_control(GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_RANGE(w) || GTK_IS_BUTTON(w) || GTK_IS_CHECK_BUTTON(w) || GTK_IS_SWITCH(w) ||
        GTK_IS_EDITABLE(w) || GTK_IS_DROP_DOWN(w) || GTK_IS_MENU_BUTTON(w))
      return true;
  }
  return false;
}

// Adds in long long and clamps, because int overflow is undefined: INT_MAX plus 16 stays INT_MAX.
int saturating_add(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(
      std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Collects borrowed pointers into a list first, so that callers may reorder or unparent the
// handles while they loop; doing that during the sibling walk would break it.
std::vector<TwResizeHandle*> handles_of(GtkWindow* window) {
  std::vector<TwResizeHandle*> handles;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (TW_IS_RESIZE_HANDLE(child)) handles.push_back(TW_RESIZE_HANDLE(child));
  }
  return handles;
}

void on_notify_raise(GObject* window, GParamSpec*, gpointer) {
  tw::ResizeEdges::keep_handles_on_top(GTK_WINDOW(window));
}
void on_notify_targets(GObject* window, GParamSpec*, gpointer) {
  tw::ResizeEdges::update_targets(GTK_WINDOW(window));
}

// The data is a weak reference, as the surface's handler must not keep the window alive.
// g_weak_ref_get gives a full reference or null, so the window lasts through the update and is
// released after it.
void on_surface_state(GObject*, GParamSpec*, gpointer data) {
  auto* window = static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (window == nullptr) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  tw::ResizeEdges::update_targets(window);
  g_object_unref(window);
}

void on_realize(GtkWindow* window) { tw::ResizeEdges::keep_handles_on_top(window); }
void on_follow_state(GtkWindow* window) { tw::ResizeEdges::follow_surface_state(window); }
void on_destroy(GtkWindow* window) { tw::ResizeEdges::remove_handles(window); }
void on_motion(GtkEventControllerMotion* controller, double x, double y, gpointer) {
  tw::ResizeEdges::on_window_motion(controller, x, y);
}
void on_leave(GtkEventControllerMotion* controller, gpointer) { tw::ResizeEdges::on_window_leave(controller); }
void on_press(GtkGestureClick* gesture, int, double x, double y, gpointer) {
  tw::ResizeEdges::on_window_press(gesture, x, y);
}
// The edge comes from the handle that owns the gesture, so the press position is not needed here.
void on_handle_press(GtkGestureClick* gesture, int, double, double, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  tw::ResizeEdges::begin_resize(GTK_GESTURE(gesture), tw::ResizeEdges::edge_of(TW_RESIZE_HANDLE(widget)));
}

}  // namespace

// Decides whether the handle takes a point. A corner takes each point inside its shape, while a
// straight edge gives way to a control lying beneath it, so that a scrollbar at the window's side
// stays usable.
static gboolean tw_resize_handle_contains(GtkWidget* widget, double x, double y) {
  TwResizeHandle* self = TW_RESIZE_HANDLE(widget);
  // The pick below asks this same handle again. Answering no during it ends the recursion and lets
  // the pick see what is underneath.
  if (self->picking) return FALSE;
  if (!GTK_WIDGET_CLASS(tw_resize_handle_parent_class)->contains(widget, x, y)) return FALSE;
  if (tw::ResizeEdges::is_corner(self->edge)) return TRUE;
  GtkWidget* window = gtk_widget_get_parent(widget);
  if (window == nullptr) return TRUE;
  const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
  graphene_point_t in_window{};
  // When the point can't be translated, or nothing is found beneath, the handle keeps the point.
  if (!gtk_widget_compute_point(widget, window, &point, &in_window)) return TRUE;
  self->picking = true;
  GtkWidget* beneath = gtk_widget_pick(window, in_window.x, in_window.y, GTK_PICK_DEFAULT);
  self->picking = false;
  if (beneath == nullptr) return TRUE;
  return !inside_control(beneath);
}

// Asks for no space, so handles never raise the window's minimum size; their real size comes from
// handle_rect. A baseline of -1 means none.
static void tw_resize_handle_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural,
                                     int* minimum_baseline, int* natural_baseline) {
  *minimum = 0;
  *natural = 0;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

static void tw_resize_handle_class_init(TwResizeHandleClass* klass) {
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->contains = tw_resize_handle_contains;
  widget_class->measure = tw_resize_handle_measure;
  gtk_widget_class_set_css_name(widget_class, "tw-resize-handle");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

static void tw_resize_handle_init(TwResizeHandle* self) {
  // Only a starting value: edge_handle sets the real edge right after construction.
  self->edge = GDK_SURFACE_EDGE_NORTH_WEST;
  self->picking = false;
}

namespace tw {

const char* ResizeEdges::cursor_name(GdkSurfaceEdge edge) {
  switch (edge) {
    case GDK_SURFACE_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_SURFACE_EDGE_NORTH:
      return "n-resize";
    case GDK_SURFACE_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_SURFACE_EDGE_WEST:
      return "w-resize";
    case GDK_SURFACE_EDGE_EAST:
      return "e-resize";
    case GDK_SURFACE_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_SURFACE_EDGE_SOUTH:
      return "s-resize";
    case GDK_SURFACE_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  // The switch has no default, so a compiler can warn about an edge without a case; a value
  // outside the enum ends up here.
  return "se-resize";
}

bool ResizeEdges::is_corner(GdkSurfaceEdge edge) {
  return edge == GDK_SURFACE_EDGE_NORTH_WEST || edge == GDK_SURFACE_EDGE_NORTH_EAST ||
         edge == GDK_SURFACE_EDGE_SOUTH_WEST || edge == GDK_SURFACE_EDGE_SOUTH_EAST;
}

GdkSurfaceEdge ResizeEdges::edge_of(TwResizeHandle* handle) {
  return handle->edge;
}

// Returns a floating reference, which gtk_widget_set_parent takes over in install.
TwResizeHandle* ResizeEdges::edge_handle(GdkSurfaceEdge edge) {
  auto* handle = TW_RESIZE_HANDLE(g_object_new(TW_TYPE_RESIZE_HANDLE, nullptr));
  handle->edge = edge;
  gtk_widget_set_focusable(GTK_WIDGET(handle), FALSE);
  GdkCursor* cursor = gdk_cursor_new_from_name(cursor_name(edge), nullptr);
  gtk_widget_set_cursor(GTK_WIDGET(handle), cursor);
  // The widget holds its own reference to the cursor. A name that can't be resolved gives null,
  // which leaves the handle without a cursor of its own.
  if (cursor != nullptr) g_object_unref(cursor);
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  g_signal_connect(click, "pressed", G_CALLBACK(on_handle_press), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(handle), GTK_EVENT_CONTROLLER(click));
  return handle;
}

// Call it once per window: a second call would add a second set of handles and connect every
// handler again.
void ResizeEdges::install(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  gtk_widget_add_css_class(widget, "tw-edge-resize");
  for (GdkSurfaceEdge edge : kHandleOrder)
    gtk_widget_set_parent(GTK_WIDGET(edge_handle(edge)), widget);
  g_signal_connect(window, "notify::child", G_CALLBACK(on_notify_raise), nullptr);
  g_signal_connect(window, "notify::titlebar", G_CALLBACK(on_notify_raise), nullptr);
  // Handlers run in the order they were connected, so at realize the handles are raised before the
  // surface is followed.
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);
  g_signal_connect(window, "notify::resizable", G_CALLBACK(on_notify_targets), nullptr);
  g_signal_connect(window, "notify::maximized", G_CALLBACK(on_notify_targets), nullptr);
  g_signal_connect(window, "notify::fullscreened", G_CALLBACK(on_notify_targets), nullptr);
  g_signal_connect(window, "realize", G_CALLBACK(on_follow_state), nullptr);
  add_window_pointer_handlers(window);
  // Children added with gtk_widget_set_parent must be unparented by hand before the window is
  // finalized.
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  // A window that is already realized won't emit the signal for its present surface, so both
  // realize steps are done here.
  if (gtk_widget_get_realized(widget)) {
    keep_handles_on_top(window);
    follow_surface_state(window);
  }
}

// These controllers serve the corner points that reach no handle, such as those cut off by a
// rounded shape; corner_at tells them apart from the rest.
void ResizeEdges::add_window_pointer_handlers(GtkWindow* window) {
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(motion, "leave", G_CALLBACK(on_leave), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), motion);
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  g_signal_connect(click, "pressed", G_CALLBACK(on_press), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(click));
}

// Runs at each realize, because a window gets a new surface then and the handler on the old one
// goes away with it. Before the first realize there is no surface and nothing happens.
void ResizeEdges::follow_surface_state(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return;
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, window);
  const gulong id = g_signal_connect_data(
      surface, "notify::state", G_CALLBACK(on_surface_state), weak,
      +[](gpointer data, GClosure*) {
        // GObject records the address of a GWeakRef, so it must be cleared before its memory is
        // freed. This runs when the handler is disconnected or the surface is finalized.
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
      },
      GConnectFlags(0));
  g_object_set_data(G_OBJECT(surface), kSurfaceHandlerKey, GSIZE_TO_POINTER(id));
  // The signal reports only later changes, so the present state is applied at once.
  update_targets(window);
}

// The last child is drawn on top and picked first, and a new content widget or titlebar is added
// last, above the handles. Looking at the last child is therefore enough to know whether they need
// raising.
void ResizeEdges::keep_handles_on_top(GtkWindow* window) {
  GtkWidget* last = gtk_widget_get_last_child(GTK_WIDGET(window));
  if (last == nullptr || TW_IS_RESIZE_HANDLE(last)) return;
  // A null sibling means the end of the list, and going in order keeps the handles' own order: A,
  // B, content becomes B, content, A and then content, A, B.
  for (TwResizeHandle* handle : handles_of(window))
    gtk_widget_insert_before(GTK_WIDGET(handle), GTK_WIDGET(window), nullptr);
}

void ResizeEdges::remove_handles(GtkWindow* window) {
  for (TwResizeHandle* handle : handles_of(window)) gtk_widget_unparent(GTK_WIDGET(handle));
}

// Shows the resize cursor for corner points that the window itself receives; a handle that takes
// the point shows its own. Null gives the window back its inherited cursor.
void ResizeEdges::on_window_motion(GtkEventControllerMotion* controller, double x, double y) {
  auto* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
  TwResizeHandle* hit = corner_at(window, x, y);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(window), hit != nullptr ? cursor_name(edge_of(hit)) : nullptr);
}

void ResizeEdges::on_window_leave(GtkEventControllerMotion* controller) {
  gtk_widget_set_cursor(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)), nullptr);
}

void ResizeEdges::on_window_press(GtkGestureClick* gesture, double x, double y) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  if (TwResizeHandle* hit = corner_at(GTK_WINDOW(widget), x, y)) begin_resize(GTK_GESTURE(gesture), edge_of(hit));
}

// Serves gestures on a handle and on the window alike, as it finds the surface through the
// widget's native.
void ResizeEdges::begin_resize(GtkGesture* gesture, GdkSurfaceEdge edge) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
  GdkEvent* event = gtk_gesture_get_last_event(gesture, sequence);
  double x = 0, y = 0;
  // The event's position is in surface coordinates, which gdk_toplevel_begin_resize expects; the
  // gesture's own would be relative to the widget.
  if (event == nullptr || !gdk_event_get_position(event, &x, &y)) return;
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  // Claimed only after the checks have passed, so a press that can't start a resize stays
  // available to other gestures.
  gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  GdkDevice* device = gtk_gesture_get_device(gesture);
  gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), edge, device, 1, x, y, gdk_event_get_time(event));
  // The windowing system now owns the drag and the button's release may never arrive, so the
  // gesture is reset to be ready for the next press. The event is read before this, as the gesture
  // owns it.
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
}

// Gives the handle's rectangle in window coordinates: corners are squares of up to 12, edges
// strips up to 4 thick between them. For 800 by 600, c is 12 and e is 4, so the north strip is
// {12, 0, 776, 4} and the south-east corner {788, 588, 12, 12}.
EdgeRect ResizeEdges::handle_rect(GdkSurfaceEdge edge, int w, int h) {
  // Half the shorter side is the limit, so opposite corners never overlap: at 10 by 40 the corners
  // shrink to 5 and the north strip's width to 0. Sizes below 2 leave corners and strips with no
  // area.
  int f = std::min(w / 2, h / 2);
  if (f < 1) f = 0;
  const int c = std::min(f, 12);
  const int e = std::min(f, 4);
  const int span_w = std::max(0, w - 2 * c);
  const int span_h = std::max(0, h - 2 * c);
  switch (edge) {
    case GDK_SURFACE_EDGE_NORTH_WEST:
      return {0, 0, c, c};
    case GDK_SURFACE_EDGE_NORTH:
      return {c, 0, span_w, e};
    case GDK_SURFACE_EDGE_NORTH_EAST:
      return {w - c, 0, c, c};
    case GDK_SURFACE_EDGE_WEST:
      return {0, c, e, span_h};
    case GDK_SURFACE_EDGE_EAST:
      return {w - e, c, e, span_h};
    case GDK_SURFACE_EDGE_SOUTH_WEST:
      return {0, h - c, c, c};
    case GDK_SURFACE_EDGE_SOUTH:
      return {c, h - e, span_w, e};
    case GDK_SURFACE_EDGE_SOUTH_EAST:
      return {w - c, h - c, c, c};
  }
  return {};
}

namespace {

// On X11 without a window manager each support check is a round trip to the server, and the
// window is allocated several times before its first frame: the answer is kept on the surface
// and asked again at every change that updates the targets (realize, the surface's state).
bool supports_edge_constraints(GdkSurface* surface, bool ask_again) {
  // Null means not asked yet, so the answers are stored as 1 for no and 2 for yes; a stored 0
  // would look like no answer.
  const gpointer kept = g_object_get_data(G_OBJECT(surface), kEdgeConstraintsKey);
  if (kept != nullptr && !ask_again) return GPOINTER_TO_INT(kept) == 2;
  const bool answer = gdk_toplevel_supports_edge_constraints(GDK_TOPLEVEL(surface));
  g_object_set_data(G_OBJECT(surface), kEdgeConstraintsKey, GINT_TO_POINTER(answer ? 2 : 1));
  return answer;
}

EdgeState edge_state_of(GtkWindow* window, bool ask_again) {
  EdgeState s;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Before realize there is no surface, and both fields keep their defaults.
  if (surface != nullptr && GDK_IS_TOPLEVEL(surface)) {
    s.state = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
    s.edge_constraints = supports_edge_constraints(surface, ask_again);
  }
  s.resizable_now = gtk_window_get_resizable(window) && !gtk_window_is_maximized(window) &&
                    !gtk_window_is_fullscreen(window);
  // Without a compositor GTK marks its own decorations "solid-csd" instead, and asks the window
  // manager for no frame: the handles are then the only edges the window has.
  s.client_side_decorated = gtk_widget_has_css_class(GTK_WIDGET(window), "csd") ||
                            gtk_widget_has_css_class(GTK_WIDGET(window), "solid-csd");
  return s;
}

}  // namespace

// Always asks again, so update_targets refreshes the answer that size_allocate then reuses.
EdgeState ResizeEdges::edge_state(GtkWindow* window) { return edge_state_of(window, true); }

// With edge constraints each side is judged by itself. In a window tiled to the left half, where
// only the right side is reported resizable, the east handle works, but north-east also needs the
// top and stays off.
bool ResizeEdges::targetable(GdkSurfaceEdge edge, const EdgeState& s) {
  if (!s.resizable_now || !s.client_side_decorated) return false;
  // Without per-side information, being tiled at all turns off every handle.
  if (!s.edge_constraints) return (s.state & GDK_TOPLEVEL_STATE_TILED) == 0;
  unsigned needed = 0;
  switch (edge) {
    case GDK_SURFACE_EDGE_NORTH_WEST:
      needed = GDK_TOPLEVEL_STATE_TOP_RESIZABLE | GDK_TOPLEVEL_STATE_LEFT_RESIZABLE;
      break;
    case GDK_SURFACE_EDGE_NORTH:
      needed = GDK_TOPLEVEL_STATE_TOP_RESIZABLE;
      break;
    case GDK_SURFACE_EDGE_NORTH_EAST:
      needed = GDK_TOPLEVEL_STATE_TOP_RESIZABLE | GDK_TOPLEVEL_STATE_RIGHT_RESIZABLE;
      break;
    case GDK_SURFACE_EDGE_WEST:
      needed = GDK_TOPLEVEL_STATE_LEFT_RESIZABLE;
      break;
    case GDK_SURFACE_EDGE_EAST:
      needed = GDK_TOPLEVEL_STATE_RIGHT_RESIZABLE;
      break;
    case GDK_SURFACE_EDGE_SOUTH_WEST:
      needed = GDK_TOPLEVEL_STATE_BOTTOM_RESIZABLE | GDK_TOPLEVEL_STATE_LEFT_RESIZABLE;
      break;
    case GDK_SURFACE_EDGE_SOUTH:
      needed = GDK_TOPLEVEL_STATE_BOTTOM_RESIZABLE;
      break;
    case GDK_SURFACE_EDGE_SOUTH_EAST:
      needed = GDK_TOPLEVEL_STATE_BOTTOM_RESIZABLE | GDK_TOPLEVEL_STATE_RIGHT_RESIZABLE;
      break;
  }
  // Compares with the whole mask, because a corner needs both of its sides; a non-zero test would
  // accept one.
  return (static_cast<unsigned>(s.state) & needed) == needed;
}

// A handle that can't be a target lets the pointer through to what lies beneath, and corner_at
// skips it too.
void ResizeEdges::update_targets(GtkWindow* window) {
  const EdgeState s = edge_state(window);
  for (TwResizeHandle* handle : handles_of(window))
    gtk_widget_set_can_target(GTK_WIDGET(handle), targetable(handle->edge, s));
}

// The size grows by twice the reach because the origin has moved out by one. Were the reach 10, an
// offset of 26 and a width of 800 would give x 16 and width 820, ending at 836, which is 10 past
// the window's edge at 826.
EdgeRect ResizeEdges::input_rect(double offset_x, double offset_y, double width, double height) {
  return {saturating_add(saturated_round(offset_x), -kEdgeReach),
          saturating_add(saturated_round(offset_y), -kEdgeReach),
          saturating_add(saturated_round(width), 2 * kEdgeReach),
          saturating_add(saturated_round(height), 2 * kEdgeReach)};
}

void ResizeEdges::size_allocate(GtkWindow* window, int width, int height) {
  const std::vector<TwResizeHandle*> handles = handles_of(window);
  if (handles.empty()) return;
  // Uses the kept answer about edge constraints, as allocation runs often and asking can be slow.
  const EdgeState s = edge_state_of(window, false);
  for (TwResizeHandle* handle : handles) {
    const EdgeRect r = handle_rect(handle->edge, width, height);
    const graphene_point_t origin = GRAPHENE_POINT_INIT(float(r.x), float(r.y));
    GskTransform* at = gsk_transform_translate(nullptr, &origin);
    // The allocation takes ownership of the transform, so it is not released here.
    gtk_widget_allocate(GTK_WIDGET(handle), r.width, r.height, -1, at);
    gtk_widget_set_can_target(GTK_WIDGET(handle), targetable(handle->edge, s));
  }
  // Only a composited window has a shadow around it for the region to reach into.
  if (!gtk_widget_has_css_class(GTK_WIDGET(window), "csd")) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return;
  double sx = 0, sy = 0;
  // The offset is where the window's box starts within its surface, past the shadow; the input
  // region is measured from the surface's corner.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  const EdgeRect r = input_rect(sx, sy, width, height);
  const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
  cairo_region_t* region = cairo_region_create_rectangle(&rect);
  gdk_surface_set_input_region(surface, region);
  cairo_region_destroy(region);
}

// Finds the corner handle whose rectangle holds a point in window coordinates, provided no other
// widget claims that point. Handles switched off by targetable don't count.
TwResizeHandle* ResizeEdges::corner_at(GtkWindow* window, double x, double y) {
  TwResizeHandle* hit = nullptr;
  for (TwResizeHandle* handle : handles_of(window)) {
    if (!is_corner(handle->edge) || !gtk_widget_get_can_target(GTK_WIDGET(handle))) continue;
    graphene_rect_t bounds{};
    if (!gtk_widget_compute_bounds(GTK_WIDGET(handle), GTK_WIDGET(window), &bounds)) continue;
    const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
    if (graphene_rect_contains_point(&bounds, &point)) {
      hit = handle;
      break;
    }
  }
  if (hit == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_pick(GTK_WIDGET(window), x, y, GTK_PICK_DEFAULT);
  // The handle itself counts as another widget here: if it takes the point, its own gesture
  // answers the press, and the resize is not begun twice. A pick of nothing, as outside a rounded
  // window corner, still leaves the corner as the hit.
  if (top != nullptr && top != GTK_WIDGET(window)) return nullptr;
  return hit;
}

}  // namespace tw
