// The tab row while a tab is dragged: the dragged tab follows the pointer, the others slide
// aside as it passes their middles, and when the drag ends every tab slides into its final
// place before an action runs. The layout knows widgets only; the strip maps them to tabs.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tw-app/window/tab_layout/tab_layout.hpp"

namespace tw {

// Runs at most once, however often it is scheduled.
using LayoutCompletion = std::shared_ptr<std::function<void()>>;

// Pure geometry of a live row, in row pixels.
namespace live_geometry {

inline constexpr double kSpacing = 2.0;
inline constexpr double kSlideMicros = 200000.0;

// The left edge of each tab; a tab at `no_room` keeps the current x without advancing it.
std::vector<double> slots(const std::vector<double>& widths, std::optional<std::size_t> no_room = std::nullopt);
// After a re-order the dragged tab travels this far before the next one.
double drag_threshold(double dragged_width);
// Where the dragged tab's left edge may stand: within the row, never past its end.
double clamp_drag_x(double x, const std::vector<double>& widths, double dragged_width, double row_width);
// The order after the dragged tab (at `dragged`) moved its left edge to cx: it passes a tab
// only when its leading edge is strictly beyond that tab's middle. Indices into `widths`.
std::vector<std::size_t> reordered(const std::vector<double>& widths, std::size_t dragged, double cx);
// How far a sliding tab still is from its slot: a quadratic ease-out.
double slide_displacement(double offset, gint64 start, gint64 duration, gint64 now);

}  // namespace live_geometry

class LiveTabLayout {
 public:
  static void begin_live_layout(TwTabLayout* layout, const std::vector<GtkWidget*>& order, GtkWidget* dragged, double x);
  static void live_reflow(TwTabLayout* layout, double x);
  static void lift_dragged_tab(TwTabLayout* layout);
  static void settle(TwTabLayout* layout, const std::vector<GtkWidget*>& final_order, std::function<void()> completion);
  static void stop_live_layout(TwTabLayout* layout);
  static void drop_live_state(TwTabLayout* layout);
  static void follow_pointer(TwTabLayout* layout, double x, double fraction);
  static void reapply_pointer(TwTabLayout* layout);

  [[nodiscard]] static bool has_live_state(TwTabLayout* layout);
  [[nodiscard]] static bool settling(TwTabLayout* layout);
  [[nodiscard]] static bool lifted(TwTabLayout* layout);
  [[nodiscard]] static GtkWidget* dragged(TwTabLayout* layout);
  [[nodiscard]] static std::optional<std::vector<GtkWidget*>> live_order(TwTabLayout* layout);
  [[nodiscard]] static std::optional<std::vector<GtkWidget*>> base_order(TwTabLayout* layout);
  // Where each widget of the live order shows now, in row pixels (for tests and the strip).
  [[nodiscard]] static std::optional<double> shown_x(TwTabLayout* layout, GtkWidget* widget);
};

}  // namespace tw
