// A folder pane: one location of a tab, listed by loading into the pane's model and shown in
// one of its views (Details, or the icon view in one of its modes, with the registry of their
// live cells). The pane owns its model, its loading road and its view stack; the window tells
// it what to list and hears from it which item the user opened.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/window/loading/load_host.hpp"
#include "tw-core/entry/entry.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_PANE (tw_folder_pane_get_type())
G_DECLARE_FINAL_TYPE(TwFolderPane, tw_folder_pane, TW, FOLDER_PANE, GtkWidget)
typedef struct _TwDetailsView TwDetailsView;
typedef struct _TwIconView TwIconView;
G_END_DECLS

namespace tw {

class CellOwners;
class FolderModel;
class PaneLoading;

enum class PaneState : std::uint8_t { Listing, Empty, Landing };

class FolderPane {
 public:
  static FolderPane& of(TwFolderPane* pane);

  explicit FolderPane(TwFolderPane* pane);
  FolderPane(const FolderPane&) = delete;
  FolderPane& operator=(const FolderPane&) = delete;
  ~FolderPane();

  // Gives the pane its loading road; the host is the window's side of it and lives as long.
  void attach(std::unique_ptr<LoadHost> host);
  [[nodiscard]] bool attached() const { return loading_ != nullptr; }
  // Stops the listing and forgets the window's side (the pane is being disposed).
  void detach();
  // The model and loading road, for the pane's own modules (their headers name the model).
  [[nodiscard]] FolderModel& model() { return *model_; }
  [[nodiscard]] PaneLoading* loading() { return loading_.get(); }

  // Lists an address (a reload keeps the items and the selection); stops any listing.
  void load_location(const std::string& address, bool reload, bool no_auto_mount);
  void cancel_loading();
  [[nodiscard]] std::string listed_address() const;

  // The selection and items in address form.
  [[nodiscard]] std::vector<std::string> selected_uris() const;
  void select_uris(const std::vector<std::string>& uris);
  [[nodiscard]] std::vector<guint> selected_positions() const;
  [[nodiscard]] guint item_count() const;
  // A copy of the entry shown at the position, or none past the end.
  [[nodiscard]] std::optional<Entry> entry_at(guint position) const;
  [[nodiscard]] GtkStack* views() const { return views_; }
  // Over the views: the rubber band draws here.
  [[nodiscard]] GtkOverlay* overlay() const { return overlay_; }
  // The view that shows the items now (Details or the icon view), or null before a listing.
  [[nodiscard]] GtkWidget* items_view() const;

  // The user opened the item at this position of the shown list.
  void set_activate_handler(std::function<void(guint)> handler) { activate_ = std::move(handler); }
  void activate_at(guint position);

  // Keyboard focus on the items, on the focused item when it is still shown, else the first.
  void focus_items();
  // Makes sure one item carries the focus mark without taking the focus away from elsewhere.
  void ensure_focus_item();
  // Selects and focuses the item with this address; false when it is not listed.
  bool focus_address(const std::string& address);
  [[nodiscard]] double scroll_position() const;
  void set_scroll_position(double value);
  void show_state(PaneState state);
  [[nodiscard]] PaneState state() const { return state_; }

 private:
  friend class FolderPaneWidget;
  [[nodiscard]] GtkAdjustment* vertical_adjustment() const;
  void scroll_to_position(guint position);

  TwFolderPane* pane_;
  GtkStack* views_;
  GtkOverlay* overlay_;
  std::shared_ptr<CellOwners> owners_;
  TwDetailsView* details_ = nullptr;  // owned by the stack
  TwIconView* icons_ = nullptr;
  FolderModel* view_model_ = nullptr;
  std::optional<GridMode> mode_;
  std::shared_ptr<FolderModel> model_;  // the views hold it too: they may outlive the pane
  std::unique_ptr<LoadHost> host_;
  std::unique_ptr<PaneLoading> loading_;
  std::function<void(guint)> activate_;
  PaneState state_ = PaneState::Landing;
  bool gone_ = false;
};

class FolderPaneWidget {
 public:
  // The stack of the pane's views ("empty" until a view exists, then "details" and "icons").
  static GtkStack* views(TwFolderPane* pane);
  // Builds the details and icon views for a folder model (once; the model must outlive the
  // pane) and shows Details (no grid mode) or the icon view in a mode.
  static void show_model(TwFolderPane* pane, FolderModel& model, std::optional<GridMode> mode);
  // Only the shown view holds the selection model.
  static void apply_view_mode(TwFolderPane* pane, std::optional<GridMode> mode);
  [[nodiscard]] static GtkSelectionModel* shown_selection(TwFolderPane* pane);
  // After the model's grouping changed: both views group by the model's group labels.
  static void apply_grouping(TwFolderPane* pane, bool grouped);
  [[nodiscard]] static TwDetailsView* details_view(TwFolderPane* pane);
  [[nodiscard]] static TwIconView* icon_view(TwFolderPane* pane);
  [[nodiscard]] static std::shared_ptr<CellOwners> cell_owners(TwFolderPane* pane);
  // On dispose: the stack's children go, and with them the views.
  static void forget_views(TwFolderPane* pane);
};

}  // namespace tw
