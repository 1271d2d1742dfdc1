// The layout of the tab row: every ordinary tab gets one common width between its minimum and
// the preferred width of the window's width class; tabs that show a previous version are
// wider. Tabs are packed from the left with 2 px between them; what is left stays empty.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_TAB_LAYOUT (tw_tab_layout_get_type())
G_DECLARE_FINAL_TYPE(TwTabLayout, tw_tab_layout, TW, TAB_LAYOUT, GtkLayoutManager)
G_END_DECLS

#include <vector>

namespace tw {

// One tab as the row's plan sees it.
struct TabSize {
  int minimum = 0;
  bool snapshot = false;
};

struct TabRowPlan {
  int common_width = 0;
  std::vector<int> x;
  std::vector<int> widths;
  int minimum = 0;  // the row's smallest and preferred widths
  int natural = 0;
};

// Where the tabs of a row of `row_width` pixels stand.
[[nodiscard]] TabRowPlan plan_tab_row(int row_width, int natural_tab_width, const std::vector<TabSize>& tabs);

class TabLayout {
 public:
  static GtkLayoutManager* create();
  // The preferred width of an ordinary tab for a window width class (0 widest ... 4 narrowest).
  static int natural_width_for_class(int width_class);
  // Lays the row out again when the width changed.
  static void set_natural_tab_width(TwTabLayout* layout, int pixels);
  static int natural_tab_width(TwTabLayout* layout);
  // The common width of the last allocation.
  static int tab_width(TwTabLayout* layout);
  // A tab's width for a common width (a snapshot tab is wider).
  static int width_of(const TabSize& tab, int common_width);
  // A tab widget's width for the common width of the last allocation.
  static int width_of(TwTabLayout* layout, GtkWidget* tab);
};

}  // namespace tw
