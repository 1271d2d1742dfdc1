// The listing page of a pane: the items of its folder model in name, date, type and size
// columns, sortable by header.
// Hook: the item views will own the details view; this is the least form a pane shows.
#pragma once

#include <gtk/gtk.h>

#include "tw-app/folder_view/model.hpp"

namespace tw {

// A new column view bound to the model's selection; the model takes its column sorter.
[[nodiscard]] GtkColumnView* listing_page_new(FolderModel& model);

}  // namespace tw
