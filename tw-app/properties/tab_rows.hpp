// TwTabRows: the tab buttons of a properties window laid out as a classic multi-row strip: the
// fewest rows, balanced by number of tabs, stretched when there are several, neighbours
// overlapping by 1 px, and the row of the selected tab placed last, above the page.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <vector>

G_BEGIN_DECLS
#define TW_TYPE_TAB_ROWS (tw_tab_rows_get_type())
G_DECLARE_FINAL_TYPE(TwTabRows, tw_tab_rows, TW, TAB_ROWS, GtkWidget)
G_END_DECLS

namespace tw {

// The tab indices of each row, top first, for natural widths `widths` and an available width.
using TabRowLayout = std::vector<std::vector<std::size_t>>;
[[nodiscard]] TabRowLayout split_tab_rows(const std::vector<int>& widths, int available);

class TabRows {
 public:
  [[nodiscard]] static TwTabRows* create();
  // Makes the tab the last child; a toggle button's activity re-allocates the rows.
  static void append(TwTabRows* rows, GtkWidget* tab);
};

}  // namespace tw
