// A folder pane: one folder shown in one of the views (Details or the icon view in one of its
// modes), with the registry of its live cells.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include <optional>

#include "tw-app/folder_view/grid/grid_mode.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_PANE (tw_folder_pane_get_type())
G_DECLARE_FINAL_TYPE(TwFolderPane, tw_folder_pane, TW, FOLDER_PANE, GtkWidget)
typedef struct _TwDetailsView TwDetailsView;
typedef struct _TwIconView TwIconView;
G_END_DECLS

namespace tw {

class CellOwners;
class FolderModel;

class FolderPaneWidget {
 public:
  // The stack of the pane's views ("empty" until a view exists, then "details" and "icons").
  static GtkStack* views(TwFolderPane* pane);
  // Builds the details and icon views for the pane's folder model (once; the model must
  // outlive the pane) and shows Details (no grid mode) or the icon view in a mode.
  static void show_model(TwFolderPane* pane, FolderModel& model, std::optional<GridMode> mode);
  // Only the shown view holds the selection model.
  static void apply_view_mode(TwFolderPane* pane, std::optional<GridMode> mode);
  [[nodiscard]] static GtkSelectionModel* shown_selection(TwFolderPane* pane);
  // After the model's grouping changed: both views group by the model's group labels.
  static void apply_grouping(TwFolderPane* pane, bool grouped);
  [[nodiscard]] static TwDetailsView* details_view(TwFolderPane* pane);
  [[nodiscard]] static TwIconView* icon_view(TwFolderPane* pane);
  [[nodiscard]] static std::shared_ptr<CellOwners> cell_owners(TwFolderPane* pane);
};

}  // namespace tw
