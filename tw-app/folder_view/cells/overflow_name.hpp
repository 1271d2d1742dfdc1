// TwOverflowName: the name under an icon. It asks for two lines; while its item is selected and
// has the keyboard it shows the whole name over the items below (with a backdrop behind the
// extra lines and the item drawn last), or, in the grid's last row, grows the row instead.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_OVERFLOW_NAME (tw_overflow_name_get_type())
G_DECLARE_FINAL_TYPE(TwOverflowName, tw_overflow_name, TW, OVERFLOW_NAME, GtkWidget)
G_END_DECLS

namespace tw {

class OverflowName {
 public:
  [[nodiscard]] static TwOverflowName* create();
  static void set_label(TwOverflowName* name, GtkLabel* label);
  static void set_whole_name(TwOverflowName* name, bool on);
  [[nodiscard]] static bool whole_name(TwOverflowName* name);
  [[nodiscard]] static bool last_row(TwOverflowName* name);
  [[nodiscard]] static bool raised(TwOverflowName* name);
  // The grid child, or the cell in the grouped icon view; null outside a grid.
  [[nodiscard]] static GtkWidget* item_box(TwOverflowName* name);
  [[nodiscard]] static GtkWidget* backdrop(TwOverflowName* name);
};

}  // namespace tw
