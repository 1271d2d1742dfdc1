// TwContentColumns places a content row's name block and its two fact blocks at columns that
// follow the width of the whole grid row, so that the blocks line up from row to row.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_CONTENT_COLUMNS (tw_content_columns_get_type())
G_DECLARE_FINAL_TYPE(TwContentColumns, tw_content_columns, TW, CONTENT_COLUMNS, GtkWidget)
G_END_DECLS

namespace tw {

class ContentColumns {
 public:
  [[nodiscard]] static TwContentColumns* create(GtkWidget* main, GtkWidget* middle, GtkWidget* trailing);
  // Where the blocks go in a row of width `row` whose columns start `offset` pixels in.
  struct Placement {
    int main_width, middle_x, middle_width, trailing_x, trailing_width;
  };
  [[nodiscard]] static Placement place(int width, int row, int offset, int main_minimum, bool middle_shown,
                                       int middle_natural, int trailing_natural);
};

}  // namespace tw
