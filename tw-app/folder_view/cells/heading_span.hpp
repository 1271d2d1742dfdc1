// TwHeadingSpan: lets a group heading reach past its own cell, across the whole row of the
// details view or to the grid's right edge in the icon view.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_HEADING_SPAN (tw_heading_span_get_type())
G_DECLARE_FINAL_TYPE(TwHeadingSpan, tw_heading_span, TW, HEADING_SPAN, GtkWidget)
G_END_DECLS

namespace tw {

class HeadingSpan {
 public:
  [[nodiscard]] static TwHeadingSpan* create(GtkWidget* child, bool row_span);
  static void set_grid_span(TwHeadingSpan* span, bool on);
  [[nodiscard]] static bool row_span(TwHeadingSpan* span);
};

}  // namespace tw
