// Texts of the details view's other columns and the tooltips of every registered cell.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/item.hpp"

namespace tw {

using ColumnDetail = std::function<std::optional<std::string>(TwFileItem*)>;

// The pop-up description of an item ("Type: …", "Size: …", "Date modified: …"; folders
// "Date created: …"), or none without any line.
struct FolderSummary;
[[nodiscard]] std::optional<std::string> item_infotip(TwFileItem* item, const FolderSummary* summary = nullptr);
[[nodiscard]] std::optional<std::string> overflow_text(GtkWidget* widget, std::string_view shown);
[[nodiscard]] std::optional<std::string> compose_cell_tooltip(RowTooltip mode, bool column_cell,
                                                              TwFileItem* item,
                                                              const std::optional<std::string>& detail,
                                                              const std::optional<std::string>& overflow,
                                                              const FolderSummary* summary = nullptr);

// Turns the cell's tooltip on and answers its queries through the registry.
void connect_cell_tooltip(GtkWidget* cell, std::shared_ptr<CellOwners> owners, ColumnDetail detail,
                          bool column_cell);

void set_git_status_classes(GtkWidget* widget, std::optional<int> status);

}  // namespace tw
