// The sidebar: the list of places over the folder tree.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_SIDEBAR (tw_sidebar_get_type())
G_DECLARE_FINAL_TYPE(TwSidebar, tw_sidebar, TW, SIDEBAR, GtkWidget)
G_END_DECLS

namespace tw {

class Sidebar {
 public:
  static GtkListBox* list(TwSidebar* sidebar);
  static GtkBox* folder_tree(TwSidebar* sidebar);
  // Gives the rows that icon size (0 is the default).
  static void set_layout_mode(TwSidebar* sidebar, unsigned icon_size);
  static unsigned icon_size(TwSidebar* sidebar);
};

}  // namespace tw
