// The layout of the row below the command bar: the sidebar resizer, the files column and the
// details pane side by side, the details pane given the width it asks for before the files
// column takes the rest.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_PANE_ROW_LAYOUT (tw_pane_row_layout_get_type())
G_DECLARE_FINAL_TYPE(TwPaneRowLayout, tw_pane_row_layout, TW, PANE_ROW_LAYOUT, GtkLayoutManager)
G_END_DECLS

namespace tw {

// Installs a new layout on the row (which takes it over).
void install_pane_row_layout(GtkWidget* row);

}  // namespace tw
