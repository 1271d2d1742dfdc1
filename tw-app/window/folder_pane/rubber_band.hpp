// Rubber-band selection: a primary-button drag from a view's background draws a rectangle and
// keeps the pane's selection equal to the items it covers, combined with the selection of the
// drag's start by the held modifier, scrolling the view near its edges. At most one band per
// window; it belongs to one pane and one view.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "tw-core/base/gobject.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

enum class RubberBandMode : std::uint8_t { Replace, Add, Toggle };

inline constexpr double kRubberBandThreshold = 4.0;  // pixels of straight-line movement
inline constexpr double kAutoscrollEdge = 24.0;
inline constexpr double kAutoscrollStep = 14.0;
inline constexpr guint kAutoscrollInterval = 30;  // ms

struct BandRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// The rectangle spanned by two corners.
[[nodiscard]] BandRect band_rect(double x0, double y0, double x1, double y1);
// The band clipped to a view of the size; none when it lies wholly outside (or the view has no size).
[[nodiscard]] std::optional<BandRect> band_within_view(const BandRect& drawn, double width, double height);
// Overlap of the band with a cell; on an axis where the band has no size, the cell must contain
// the band's edge.
[[nodiscard]] bool rect_hits(const BandRect& band, const BandRect& cell);
[[nodiscard]] std::vector<std::uint32_t> combine_rubber_band_selection(
    const std::set<std::uint32_t>& initial, const std::vector<std::uint32_t>& covered,
    RubberBandMode mode);
// Ctrl toggles (and wins over Shift), Shift adds, else the band replaces the selection.
[[nodiscard]] RubberBandMode rubber_band_mode(GdkModifierType modifiers);

struct RubberBand {
  Ref<TwFolderPane> pane;
  Ref<GtkWidget> view;
  double origin_x = 0, origin_y = 0;    // content coordinates
  double pointer_x = 0, pointer_y = 0;  // view coordinates
  std::set<std::uint32_t> initial;
  std::map<std::uint32_t, BandRect> cells;  // content coordinates
  guint autoscroll = 0;
  RubberBandMode mode = RubberBandMode::Replace;
  Ref<GtkWidget> drawing;  // the drawn rectangle, over the view
  bool shown = false;
};

// The gestures of one items view (installed by the pane's controllers).
void install_rubber_band(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view);

void begin_rubber_band(BrowserWindow& window, GtkWidget* view, RubberBandMode mode, double x,
                       double y);
void move_rubber_band(BrowserWindow& window, double x, double y);
void apply_rubber_band(BrowserWindow& window);
bool rubber_band_autoscroll_tick(BrowserWindow& window);
void end_rubber_band(BrowserWindow& window);
[[nodiscard]] bool rubber_band_showing(BrowserWindow& window);
// Horizontal and vertical scroll values of a scrollable widget (0 where it has none).
[[nodiscard]] std::pair<double, double> scroll_offsets(GtkWidget* widget);

}  // namespace tw
