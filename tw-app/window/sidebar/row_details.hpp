// Two extras of a sidebar row: the full name as tooltip while the name is cut short, and a
// capacity bar under a drive's name, filled in once its file system answers.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

// The text of the row's first "name" label (depth first) while it shows ellipsized.
std::optional<std::string> ellipsized_name_tooltip(GtkWidget* row);
// "query-tooltip" of a row: the tooltip above, or none.
gboolean sidebar_row_query_tooltip(GtkWidget* row, int x, int y, gboolean keyboard, GtkTooltip* tooltip, gpointer);

// A bar of the used part, css class "capacity" and also "full" from 90 % on.
GtkWidget* capacity_bar(std::uint64_t size, std::uint64_t free);
// "{free} free of {size}".
std::string free_of_size_text(std::uint64_t free, std::uint64_t size);
// Free space and size from a file-system query: none without both, or for a size of 0; free
// capped at the size.
struct FilesystemCapacity {
  std::uint64_t free = 0;
  std::uint64_t size = 0;
};
std::optional<FilesystemCapacity> filesystem_capacity_of_info(GFileInfo* info);

// Asks the location's file system for its capacity and appends the bar to the box, if the box
// still exists when the answer comes.
void start_drive_capacity_load(GtkBox* name_box, const std::string& location);

}  // namespace tw
