// TwFixedWidth: the one child of a properties window. It asks for its width whatever the pages'
// natural widths, so labels wrap instead of widening the window, and can fix its height.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_FIXED_WIDTH (tw_fixed_width_get_type())
G_DECLARE_FINAL_TYPE(TwFixedWidth, tw_fixed_width, TW, FIXED_WIDTH, GtkWidget)
G_END_DECLS

namespace tw {

class FixedWidth {
 public:
  [[nodiscard]] static TwFixedWidth* create(GtkWidget* child, int width);
  // Replaces (and releases) an earlier child.
  static void set_child(TwFixedWidth* box, GtkWidget* child);
  [[nodiscard]] static GtkWidget* child(TwFixedWidth* box);
  static void set_width(TwFixedWidth* box, int width);
  [[nodiscard]] static int width(TwFixedWidth* box);
  // 0: the height follows the child.
  static void set_height(TwFixedWidth* box, int height);
  [[nodiscard]] static int height(TwFixedWidth* box);
};

}  // namespace tw
