// The views' secondary press (the selection fits the press before the context menu opens) and
// middle click (the item under the pointer opens in a new tab).
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace tw {

class CellOwners;
class FolderModel;

// A heading selects its group; an item is selected alone unless it is already selected;
// empty space, fillers and the gap beside a cell unselect all.
void select_for_context_menu(GtkWidget* view, double x, double y, const CellOwners& owners, FolderModel& model);
// The address of the item under the point, for opening.
[[nodiscard]] std::optional<std::string> open_target_at_point(GtkWidget* view, double x, double y,
                                                              const CellOwners& owners, FolderModel& model);
// Adds both gestures to the view; the middle click activates "win.open-tab" with Shift held,
// else "win.open-tab-background", with the item's address.
void install_pointer_triggers(GtkWidget* view, std::shared_ptr<CellOwners> owners, FolderModel& model);

}  // namespace tw
