// Resize handles of secondary windows: layout, targetability, containment and the input region.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

#include "tw-app/resize_edges/resize_edges.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-core/base/gobject.hpp"

// Checks the resize handles first as plain geometry and rules, then on live windows. A small
// GtkWindow subclass passes each allocation on to ResizeEdges::size_allocate, which places the
// handles. EdgeWindow wraps such a window at 300 by 200 with a label and a scroll bar, and runs
// the main loop until the layout has settled. Tests then change the decoration class or the
// resizable property, and ask GTK's picking, corner_at or the window's cursor who owns a point on
// the border.
G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(TwTestEdgeWindow, tw_test_edge_window, TW, TEST_EDGE_WINDOW, GtkWindow)
G_END_DECLS

struct _TwTestEdgeWindow {
  GtkWindow parent_instance;
};

G_DEFINE_FINAL_TYPE(TwTestEdgeWindow, tw_test_edge_window, GTK_TYPE_WINDOW)

static void tw_test_edge_window_size_allocate(GtkWidget* widget, int width, int height,
                                              int baseline) {
  // The parent class goes first: it lays out the title bar and the content, which would get no
  // size without this call. The handles are then placed over the finished layout.
  GTK_WIDGET_CLASS(tw_test_edge_window_parent_class)
      ->size_allocate(widget, width, height, baseline);
  tw::ResizeEdges::size_allocate(GTK_WINDOW(widget), width, height);
}

static void tw_test_edge_window_class_init(TwTestEdgeWindowClass* klass) {
  GTK_WIDGET_CLASS(klass)->size_allocate = tw_test_edge_window_size_allocate;
}

static void tw_test_edge_window_init(TwTestEdgeWindow*) {}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GTK has to be initialised before the first test creates a widget, and it ends the program when
  // there is no display.
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

using R = EdgeRect;

TEST(ResizeEdgesLayout, HandleRectangles) {
  struct Case {
    int w, h;
    GdkSurfaceEdge edge;
    EdgeRect rect;
  };
  // At 300 by 200 the corners are 12 px squares and the sides 4 px thick, so the north side spans
  // 300 - 24 = 276 and the west side 200 - 24 = 176. In small windows the corner shrinks to half
  // the shorter side, rounded down: 6 / 2 = 3 and 1 / 2 = 0, so opposite corners never overlap.
  const Case cases[] = {
      {300, 200, GDK_SURFACE_EDGE_NORTH_WEST, R{0, 0, 12, 12}},
      {300, 200, GDK_SURFACE_EDGE_NORTH, R{12, 0, 276, 4}},
      {300, 200, GDK_SURFACE_EDGE_NORTH_EAST, R{288, 0, 12, 12}},
      {300, 200, GDK_SURFACE_EDGE_WEST, R{0, 12, 4, 176}},
      {300, 200, GDK_SURFACE_EDGE_EAST, R{296, 12, 4, 176}},
      {300, 200, GDK_SURFACE_EDGE_SOUTH_WEST, R{0, 188, 12, 12}},
      {300, 200, GDK_SURFACE_EDGE_SOUTH, R{12, 196, 276, 4}},
      {300, 200, GDK_SURFACE_EDGE_SOUTH_EAST, R{288, 188, 12, 12}},
      // f = 3: corners 3 by 3, sides 3 thick; the north span is 4, the west span 0.
      {10, 6, GDK_SURFACE_EDGE_NORTH_WEST, R{0, 0, 3, 3}},
      {10, 6, GDK_SURFACE_EDGE_NORTH, R{3, 0, 4, 3}},
      {10, 6, GDK_SURFACE_EDGE_WEST, R{0, 3, 3, 0}},
      {10, 6, GDK_SURFACE_EDGE_EAST, R{7, 3, 3, 0}},
      {10, 6, GDK_SURFACE_EDGE_SOUTH_EAST, R{7, 3, 3, 3}},
      // Below 2 px every handle has size 0.
      {1, 50, GDK_SURFACE_EDGE_NORTH_EAST, R{1, 0, 0, 0}},
      {1, 50, GDK_SURFACE_EDGE_WEST, R{0, 0, 0, 50}},
      {1, 50, GDK_SURFACE_EDGE_NORTH, R{0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    const EdgeRect r = ResizeEdges::handle_rect(c.edge, c.w, c.h);
    EXPECT_EQ(r, c.rect) << c.w << "x" << c.h << " edge " << int(c.edge) << ": " << r.x << ","
                         << r.y << " " << r.width << "x" << r.height;
  }
}

TEST(ResizeEdgesLayout, CursorNamesAndCorners) {
  const std::pair<GdkSurfaceEdge, const char*> names[] = {
      {GDK_SURFACE_EDGE_NORTH_WEST, "nw-resize"}, {GDK_SURFACE_EDGE_NORTH, "n-resize"},
      {GDK_SURFACE_EDGE_NORTH_EAST, "ne-resize"}, {GDK_SURFACE_EDGE_WEST, "w-resize"},
      {GDK_SURFACE_EDGE_EAST, "e-resize"},        {GDK_SURFACE_EDGE_SOUTH_WEST, "sw-resize"},
      {GDK_SURFACE_EDGE_SOUTH, "s-resize"},       {GDK_SURFACE_EDGE_SOUTH_EAST, "se-resize"}};
  for (auto [edge, name] : names) EXPECT_STREQ(ResizeEdges::cursor_name(edge), name);
  // The targets test turns the numbers 0 to 7 into edges and indexes its expectations by them, so
  // both ends of the numbering are pinned here.
  EXPECT_EQ(int(GDK_SURFACE_EDGE_NORTH_WEST), 0);
  EXPECT_EQ(int(GDK_SURFACE_EDGE_SOUTH_EAST), 7);
}

TEST(ResizeEdgesTargets, ByWindowStateAndEdgeConstraints) {
  // A corner needs both of its sides. Without the left one, edges 0, 3 and 5 (north-west, west and
  // south-west) drop out and the other five remain.
  const auto all_but_left =
      GdkToplevelState(GDK_TOPLEVEL_STATE_TOP_RESIZABLE | GDK_TOPLEVEL_STATE_RIGHT_RESIZABLE |
                       GDK_TOPLEVEL_STATE_BOTTOM_RESIZABLE);
  struct Case {
    EdgeState state;
    std::vector<bool> targetable;  // in edge number order 0 .. 7
  };
  const std::vector<bool> none(8, false), all(8, true);
  // The last flag says whether the per-side bits count. When it is false, missing bits are ignored
  // and a tiled window loses every edge. When it is true, only the bits decide: none set means no
  // edge, and all four set allow every edge even while tiled.
  const Case cases[] = {
      {{GdkToplevelState(0), false, true, false}, none},  // maximized, full screen or fixed
      {{GdkToplevelState(0), true, false, false}, none},  // no client-side decorations
      {{GdkToplevelState(0), true, true, false}, all},
      {{GDK_TOPLEVEL_STATE_TILED, true, true, false}, none},
      // Snapped to the left of the screen: the left side reported not resizable.
      {{all_but_left, true, true, true}, {false, true, true, false, true, false, true, true}},
      {{GdkToplevelState(0), true, true, true}, none},
      {{GdkToplevelState(all_but_left | GDK_TOPLEVEL_STATE_LEFT_RESIZABLE |
                         GDK_TOPLEVEL_STATE_TILED),
        true, true, true},
       all},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (int edge = 0; edge < 8; ++edge)
      EXPECT_EQ(ResizeEdges::targetable(GdkSurfaceEdge(edge), c.state), c.targetable[edge])
          << "case " << n << " edge " << edge;
    ++n;
  }
}

TEST(ResizeEdgesLayout, InputRegionReachesSixteenPixelsOut) {
  // 16 px are added on each side, so the width grows by 32 to 332 and the height to 232.
  EXPECT_EQ(ResizeEdges::input_rect(0, 0, 300, 200), (R{-16, -16, 332, 232}));
  // Values are rounded before the margin is applied, with halves going away from zero: 12.5
  // becomes 13 and gives 13 - 16 = -3, 7.4 becomes 7 and gives -9, and 300.5 becomes 301 and gives
  // 333.
  EXPECT_EQ(ResizeEdges::input_rect(12.5, 7.4, 300.5, 200), (R{-3, -9, 333, 232}));
  // -2.5 rounds to -3 and gives -19, and a value that is not a number counts as 0.
  EXPECT_EQ(ResizeEdges::input_rect(-2.5, std::nan(""), 10, 10), (R{-19, -16, 42, 42}));
  // A width beyond the range of int stops at its largest value, and adding the margin does not
  // wrap it round to a negative one.
  EXPECT_EQ(ResizeEdges::input_rect(0, 0, 1e300, 10).width, 2147483647);
}

struct EdgeWindow {
  GtkWindow* window;
  GtkWidget* scrollbar;
  explicit EdgeWindow(bool csd) {
    window = GTK_WINDOW(g_object_new(tw_test_edge_window_get_type(), nullptr));
    gtk_window_set_default_size(window, 300, 200);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* label = gtk_label_new("content");
    // The label takes all spare width and so pushes the scroll bar against the right border, where
    // it lies under the 4 px east handle.
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(box), label);
    scrollbar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, nullptr);
    gtk_widget_set_size_request(scrollbar, 10, -1);
    gtk_box_append(GTK_BOX(box), scrollbar);
    gtk_window_set_child(window, box);
    ResizeEdges::install(window);
    // The test sets the decoration class itself, so the result does not hang on whether GTK would
    // decorate the window on this display. It is set before the window is presented so that the
    // first allocation already sees it.
    if (csd) gtk_widget_add_css_class(GTK_WIDGET(window), "csd");
    gtk_window_present(window);
    // Handle positions mean nothing until the window is mapped at its full 300 px width.
    wait_until([&] {
      return gtk_widget_get_mapped(GTK_WIDGET(window)) &&
             gtk_widget_get_width(GTK_WIDGET(window)) == 300;
    });
    settle();
  }
  ~EdgeWindow() { gtk_window_destroy(window); }
  // Each round handles whatever is pending and then sleeps 2 ms. Twenty rounds give about 40 ms,
  // because a queued allocation waits for a later frame and draining the loop once could miss it.
  void settle() const {
    for (int i = 0; i < 20; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(2000);
    }
  }
  // Children come in stacking order, the last one on top, so the result is also the order in which
  // the handles lie over each other.
  std::vector<TwResizeHandle*> handles() const {
    std::vector<TwResizeHandle*> out;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c != nullptr;
         c = gtk_widget_get_next_sibling(c))
      if (TW_IS_RESIZE_HANDLE(c)) out.push_back(TW_RESIZE_HANDLE(c));
    return out;
  }
  TwResizeHandle* handle(GdkSurfaceEdge edge) const {
    for (TwResizeHandle* h : handles())
      if (ResizeEdges::edge_of(h) == edge) return h;
    return nullptr;
  }
};

TEST(ResizeEdgesWindow, InstallsEightHandlesAboveEverything) {
  EdgeWindow w(false);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(w.window), "tw-edge-resize"));
  const auto handles = w.handles();
  ASSERT_EQ(handles.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    TwResizeHandle* h = handles[i];
    EXPECT_EQ(ResizeEdges::edge_of(h), ResizeEdges::kHandleOrder[i]);
    // The handles serve the pointer only: they take no keyboard focus, and the presentation role
    // keeps them from being announced as content.
    EXPECT_FALSE(gtk_widget_get_focusable(GTK_WIDGET(h)));
    EXPECT_STREQ(gtk_widget_get_css_name(GTK_WIDGET(h)), "tw-resize-handle");
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(h)),
              GTK_ACCESSIBLE_ROLE_PRESENTATION);
    GdkCursor* cursor = gtk_widget_get_cursor(GTK_WIDGET(h));
    ASSERT_NE(cursor, nullptr);
    EXPECT_STREQ(gdk_cursor_get_name(cursor), ResizeEdges::cursor_name(ResizeEdges::edge_of(h)));
    EXPECT_EQ(gdk_cursor_get_fallback(cursor), nullptr);
  }
  EXPECT_STREQ(g_type_name(TW_TYPE_RESIZE_HANDLE), "TwResizeHandle");
  // GTK draws and picks the last child above its siblings, so a handle in last place means that
  // the content lies beneath.
  EXPECT_TRUE(TW_IS_RESIZE_HANDLE(gtk_widget_get_last_child(GTK_WIDGET(w.window))));

  // A new child still lies beneath the handles.
  gtk_window_set_child(w.window, gtk_label_new("other"));
  // Asked before the main loop runs again, so the order has to be right as soon as the child is
  // replaced and not only after the next layout.
  EXPECT_TRUE(TW_IS_RESIZE_HANDLE(gtk_widget_get_last_child(GTK_WIDGET(w.window))));
  EXPECT_EQ(w.handles().size(), 8u);
  w.settle();

  // So does a title bar set after the handles.
  GtkWindow* fresh = GTK_WINDOW(g_object_new(tw_test_edge_window_get_type(), nullptr));
  ResizeEdges::install(fresh);
  gtk_window_set_titlebar(fresh, gtk_header_bar_new());
  EXPECT_TRUE(TW_IS_RESIZE_HANDLE(gtk_widget_get_last_child(GTK_WIDGET(fresh))));
  gtk_window_destroy(fresh);
}

TEST(ResizeEdgesWindow, AllocatesHandlesAlongTheBorder) {
  EdgeWindow w(true);
  struct Expect {
    GdkSurfaceEdge edge;
    EdgeRect rect;
  };
  const Expect expected[] = {{GDK_SURFACE_EDGE_NORTH, R{12, 0, 276, 4}},
                             {GDK_SURFACE_EDGE_EAST, R{296, 12, 4, 176}},
                             {GDK_SURFACE_EDGE_SOUTH_EAST, R{288, 188, 12, 12}}};
  // The window is 300 by 200, so the live bounds must equal the figures the table of handle
  // rectangles gives for that size.
  for (const Expect& e : expected) {
    graphene_rect_t b{};
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(w.handle(e.edge)), GTK_WIDGET(w.window), &b));
    EXPECT_EQ((R{int(b.origin.x), int(b.origin.y), int(b.size.width), int(b.size.height)}), e.rect);
  }
}

TEST(ResizeEdgesWindow, TargetsFollowDecorationsAndResizable) {
  EdgeWindow w(false);
  for (TwResizeHandle* h : w.handles()) EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(h)));

  gtk_widget_add_css_class(GTK_WIDGET(w.window), "csd");
  // Adding a style class does not by itself lead to a new allocation, and the targets are brought
  // up to date when one runs; without this line the handles would keep their old state.
  gtk_widget_queue_allocate(GTK_WIDGET(w.window));
  w.settle();
  for (TwResizeHandle* h : w.handles()) EXPECT_TRUE(gtk_widget_get_can_target(GTK_WIDGET(h)));

  gtk_window_set_resizable(w.window, FALSE);
  // Nothing is queued or settled here: a change of the resizable property must reach the handles
  // at once.
  for (TwResizeHandle* h : w.handles()) EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(h)));
  gtk_window_set_resizable(w.window, TRUE);
  for (TwResizeHandle* h : w.handles()) EXPECT_TRUE(gtk_widget_get_can_target(GTK_WIDGET(h)));

  // Its own decorations without a compositor: the window manager draws no frame, so the
  // handles are the window's only edges.
  gtk_widget_remove_css_class(GTK_WIDGET(w.window), "csd");
  gtk_widget_add_css_class(GTK_WIDGET(w.window), "solid-csd");
  gtk_widget_queue_allocate(GTK_WIDGET(w.window));
  w.settle();
  for (TwResizeHandle* h : w.handles()) EXPECT_TRUE(gtk_widget_get_can_target(GTK_WIDGET(h)));
}

TEST(ResizeEdgesWindow, SideHandlesStepAsideForControls) {
  EdgeWindow w(true);
  GtkWidget* win = GTK_WIDGET(w.window);
  // The scroll bar lies under the east side: a press there goes to the scroll bar.
  GtkWidget* east = gtk_widget_pick(win, 298, 100, GTK_PICK_DEFAULT);
  ASSERT_NE(east, nullptr);
  EXPECT_FALSE(TW_IS_RESIZE_HANDLE(east));
  // Picking returns the deepest widget at the point, which may be a part inside the scroll bar, so
  // its descendants count as well.
  EXPECT_TRUE(east == w.scrollbar || gtk_widget_is_ancestor(east, w.scrollbar));
  // The same border at the bottom-right corner starts a resize.
  EXPECT_EQ(gtk_widget_pick(win, 298, 197, GTK_PICK_DEFAULT),
            GTK_WIDGET(w.handle(GDK_SURFACE_EDGE_SOUTH_EAST)));
  // A side over plain content belongs to the handle.
  EXPECT_EQ(gtk_widget_pick(win, 100, 1, GTK_PICK_DEFAULT),
            GTK_WIDGET(w.handle(GDK_SURFACE_EDGE_NORTH)));
  // The point lies in the west strip, which is 4 px wide and runs from y = 12 to 188, with only
  // the label beneath it.
  EXPECT_EQ(gtk_widget_pick(win, 1, 100, GTK_PICK_DEFAULT),
            GTK_WIDGET(w.handle(GDK_SURFACE_EDGE_WEST)));
  // Without decorations of its own the window's border is the content's.
  gtk_widget_remove_css_class(win, "csd");
  gtk_widget_queue_allocate(win);
  w.settle();
  EXPECT_FALSE(TW_IS_RESIZE_HANDLE(gtk_widget_pick(win, 100, 1, GTK_PICK_DEFAULT)));
  EXPECT_FALSE(TW_IS_RESIZE_HANDLE(gtk_widget_pick(win, 298, 197, GTK_PICK_DEFAULT)));
}

TEST(ResizeEdgesWindow, WindowLevelHitWhereTheCornerIsCutAway) {
  EdgeWindow w(true);
  GtkWidget* win = GTK_WIDGET(w.window);
  // The rounded corner of a decorated window takes no pointer: the window's own controllers
  // resize from there.
  ASSERT_EQ(gtk_widget_pick(win, 1, 1, GTK_PICK_DEFAULT), nullptr);
  // Picking finds nothing at this point, so no handle could receive the press; corner_at supplies
  // the north-west handle in its place.
  EXPECT_EQ(ResizeEdges::corner_at(w.window, 1, 1), w.handle(GDK_SURFACE_EDGE_NORTH_WEST));
  // Where the corner handle itself is on top, it does the work.
  ASSERT_EQ(gtk_widget_pick(win, 298, 197, GTK_PICK_DEFAULT),
            GTK_WIDGET(w.handle(GDK_SURFACE_EDGE_SOUTH_EAST)));
  // Null means that the handle itself receives the press, so the window's own controllers must
  // leave it alone or one press would be answered twice.
  EXPECT_EQ(ResizeEdges::corner_at(w.window, 298, 197), nullptr);
  // Points on no corner never hit.
  EXPECT_EQ(ResizeEdges::corner_at(w.window, 150, 1), nullptr);
  // The first point, (150, 1), is on the north side and the second is in the middle: a side does
  // not count as a corner even on the border.
  EXPECT_EQ(ResizeEdges::corner_at(w.window, 150, 100), nullptr);
  // A window that cannot be resized has no hit at all.
  gtk_window_set_resizable(w.window, FALSE);
  EXPECT_EQ(ResizeEdges::corner_at(w.window, 1, 1), nullptr);
}

GtkEventController* motion_controller(GtkWidget* widget) {
  // GTK hands over a reference to the list and to each item in it, and adopt takes these over so
  // that they are released. The controller returned is not owned by the caller: it lives as long
  // as the widget that holds it.
  Ref<GListModel> controllers = adopt(gtk_widget_observe_controllers(widget));
  for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(controllers.get(), i)));
    if (GTK_IS_EVENT_CONTROLLER_MOTION(item.get())) return GTK_EVENT_CONTROLLER(item.get());
  }
  return nullptr;
}

std::string window_cursor(GtkWindow* window) {
  GdkCursor* cursor = gtk_widget_get_cursor(GTK_WIDGET(window));
  // A cursor can exist without a name, for instance one made from an image; it gives an empty
  // string just as no cursor does.
  return cursor != nullptr && gdk_cursor_get_name(cursor) != nullptr ? gdk_cursor_get_name(cursor) : "";
}

TEST(ResizeEdgesWindow, TheWindowCursorShowsTheCornerUnderThePointer) {
  EdgeWindow w(true);
  GtkEventController* motion = motion_controller(GTK_WIDGET(w.window));
  ASSERT_NE(motion, nullptr);
  // The signal is emitted by hand, so no real pointer is needed. (1, 1) is the rounded-off corner
  // where corner_at finds the north-west handle.
  g_signal_emit_by_name(motion, "motion", 1.0, 1.0);
  EXPECT_EQ(window_cursor(w.window), "nw-resize");
  g_signal_emit_by_name(motion, "motion", 150.0, 100.0);
  EXPECT_EQ(window_cursor(w.window), "") << "over the content";
  // The corner cursor is set again first, or the leave signal would have nothing to clear and the
  // check would prove nothing.
  g_signal_emit_by_name(motion, "motion", 1.0, 1.0);
  g_signal_emit_by_name(motion, "leave");
  EXPECT_EQ(window_cursor(w.window), "") << "a pointer that left";
  gtk_window_set_resizable(w.window, FALSE);
  g_signal_emit_by_name(motion, "motion", 1.0, 1.0);
  EXPECT_EQ(window_cursor(w.window), "") << "a window that cannot be resized";
}

TEST(ResizeEdgesWindow, HandlesGoWithTheirWindow) {
  GtkWindow* window = GTK_WINDOW(g_object_new(tw_test_edge_window_get_type(), nullptr));
  ResizeEdges::install(window);
  std::vector<gpointer> handles;
  // No content was set, so the handles are the window's only children and no type check is needed.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    handles.push_back(c);
  ASSERT_EQ(handles.size(), 8u);
  // GObject stores the address of each vector element and writes null there when that handle is
  // finalised. The loop therefore needs a reference to the element, and the vector must not grow
  // or move afterwards.
  for (gpointer& handle : handles) g_object_add_weak_pointer(G_OBJECT(handle), &handle);
  gtk_window_destroy(window);
  // A handle still referenced from anywhere would survive the window, and its pointer would not be
  // null.
  for (gpointer handle : handles) EXPECT_EQ(handle, nullptr) << "a handle outlived its window";
}

TEST(ResizeEdgesWindow, AWindowWithoutHandlesKeepsItsBorderForTheContent) {
  GtkWindow* plain = GTK_WINDOW(g_object_new(tw_test_edge_window_get_type(), nullptr));
  gtk_window_set_default_size(plain, 300, 200);
  GtkWidget* label = gtk_label_new("plain");
  gtk_window_set_child(plain, label);
  gtk_widget_add_css_class(GTK_WIDGET(plain), "csd");  // decorated, yet never asked for handles
  gtk_window_present(plain);
  wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(plain)); });
  // Called directly although nothing was installed: both functions must accept a window without
  // handles and add none to it.
  ResizeEdges::size_allocate(plain, 300, 200);
  ResizeEdges::update_targets(plain);
  // Its only child is still the content, and the border picks the content, not a handle.
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(plain)), label);
  EXPECT_EQ(gtk_widget_get_next_sibling(label), nullptr);
  EXPECT_EQ(ResizeEdges::corner_at(plain, 1, 1), nullptr);
  // In a window with handles these points belong to the north side, the west side and the
  // south-east corner.
  for (auto [x, y] : {std::pair{150.0, 1.0}, std::pair{1.0, 100.0}, std::pair{298.0, 197.0}}) {
    GtkWidget* hit = gtk_widget_pick(GTK_WIDGET(plain), x, y, GTK_PICK_DEFAULT);
    // Picking may also return null at the border, so only a hit on a handle counts as a failure.
    EXPECT_FALSE(hit != nullptr && TW_IS_RESIZE_HANDLE(hit)) << x << "," << y;
  }
  gtk_window_destroy(plain);
}

}  // namespace
}  // namespace tw
