// What lies under a point of a folder pane: the item whose cell is there, if any. Drops and
// other pointer work ask this; the views themselves need not know.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

// The entry of the item drawn under (x, y) of `widget` (which lies in the pane or is it), or
// none over the background, a header or a gap.
std::optional<Entry> item_at_point(GtkWidget* widget, double x, double y);
// The same for the widget that `gtk_widget_pick` gave under `widget` (none for null): callers
// that need the picked widget too pick once.
std::optional<Entry> item_at_picked(GtkWidget* widget, GtkWidget* picked);

// The mapped cell below `root` that shows the item at `uri` (each entry's address passed
// through `normalise` first, when given), or null while the view has made none.
TwFileCell* cell_showing(GtkWidget* root, const std::string& uri,
                         std::string (*normalise)(const std::string&) = nullptr);

}  // namespace tw
