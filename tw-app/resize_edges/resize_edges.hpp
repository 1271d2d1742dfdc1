// Resizing a client-side decorated secondary window from its edges and corners as the
// desktop's own windows are: eight invisible handles along the inside of the border, each
// with its resize cursor and a press that starts the compositor's interactive resize, an
// input region 16 px beyond the visible edge, and side handles that step aside for controls
// lying under them.
#pragma once

#include <gtk/gtk.h>

#include <array>

G_BEGIN_DECLS
#define TW_TYPE_RESIZE_HANDLE (tw_resize_handle_get_type())
G_DECLARE_FINAL_TYPE(TwResizeHandle, tw_resize_handle, TW, RESIZE_HANDLE, GtkWidget)
G_END_DECLS

namespace tw {

struct EdgeRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

// What decides whether the handles take the pointer.
struct EdgeState {
  GdkToplevelState state = GdkToplevelState(0);
  bool resizable_now = false;  // resizable, neither maximized nor full screen
  bool client_side_decorated = false;
  bool edge_constraints = false;
};

// How far the input region reaches beyond the window's visible edge.
inline constexpr int kEdgeReach = 16;

class ResizeEdges {
 public:
  // The order in which the handles are children of the window.
  static constexpr std::array<GdkSurfaceEdge, 8> kHandleOrder = {
      GDK_SURFACE_EDGE_NORTH_WEST, GDK_SURFACE_EDGE_NORTH,      GDK_SURFACE_EDGE_NORTH_EAST,
      GDK_SURFACE_EDGE_EAST,       GDK_SURFACE_EDGE_SOUTH_EAST, GDK_SURFACE_EDGE_SOUTH,
      GDK_SURFACE_EDGE_SOUTH_WEST, GDK_SURFACE_EDGE_WEST};

  // Gives a window its handles, its class "tw-edge-resize" and its own controllers.
  static void install(GtkWindow* window);
  // Lays the handles out, then updates their targetability and the input region; call after
  // the parent class has allocated the window. Does nothing for a window without handles.
  static void size_allocate(GtkWindow* window, int width, int height);
  // One handle (floating), not focusable, with its edge's cursor and a press that resizes.
  static TwResizeHandle* edge_handle(GdkSurfaceEdge edge);
  static void update_targets(GtkWindow* window);
  // When the window's last child is not a handle, the handles move, in order, to the end, so
  // they lie above a content child or title bar set after them.
  static void keep_handles_on_top(GtkWindow* window);
  // At each realize: the surface's state changes update the targets while the window lives.
  static void follow_surface_state(GtkWindow* window);
  // The window's own motion controller and primary-button gesture, for the corners.
  static void add_window_pointer_handlers(GtkWindow* window);
  static void on_window_motion(GtkEventControllerMotion* controller, double x, double y);
  static void on_window_leave(GtkEventControllerMotion* controller);
  static void on_window_press(GtkGestureClick* gesture, double x, double y);
  // The compositor's interactive resize from the gesture's last event.
  static void begin_resize(GtkGesture* gesture, GdkSurfaceEdge edge);
  // Unparents every handle; at the window's destroy.
  static void remove_handles(GtkWindow* window);

  static GdkSurfaceEdge edge_of(TwResizeHandle* handle);
  static const char* cursor_name(GdkSurfaceEdge edge);
  static bool is_corner(GdkSurfaceEdge edge);
  static EdgeRect handle_rect(GdkSurfaceEdge edge, int width, int height);
  static EdgeState edge_state(GtkWindow* window);
  static bool targetable(GdkSurfaceEdge edge, const EdgeState& state);
  // The input region rectangle for a window of this size at this offset in its surface.
  static EdgeRect input_rect(double offset_x, double offset_y, double width, double height);
  // The corner that a press at this window point would resize, if the window-level
  // controllers handle it; null otherwise.
  static TwResizeHandle* corner_at(GtkWindow* window, double x, double y);
};

}  // namespace tw
