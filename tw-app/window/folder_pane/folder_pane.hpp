// A folder pane: one folder shown in one of the views. The views come with the pane subsystem; for now it holds an empty page.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_PANE (tw_folder_pane_get_type())
G_DECLARE_FINAL_TYPE(TwFolderPane, tw_folder_pane, TW, FOLDER_PANE, GtkWidget)
G_END_DECLS

namespace tw {

class FolderPaneWidget {
 public:
  // The stack of the pane's views ("empty" until a view exists).
  static GtkStack* views(TwFolderPane* pane);
};

}  // namespace tw
