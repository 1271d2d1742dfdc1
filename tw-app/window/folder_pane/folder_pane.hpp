// A folder pane: one location of a tab, listed by loading into the pane's model and shown in
// one of its views. The pane owns its model, its loading road and its view stack; the window
// tells it what to list and hears from it which item the user opened.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "tw-app/window/loading/load_host.hpp"
#include "tw-core/entry/entry.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_PANE (tw_folder_pane_get_type())
G_DECLARE_FINAL_TYPE(TwFolderPane, tw_folder_pane, TW, FOLDER_PANE, GtkWidget)
G_END_DECLS

namespace tw {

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
  [[nodiscard]] GtkListView* items_view() const { return items_view_; }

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
  TwFolderPane* pane_;
  GtkStack* views_;
  GtkListView* items_view_ = nullptr;
  GtkScrolledWindow* scroller_ = nullptr;
  std::unique_ptr<FolderModel> model_;
  std::unique_ptr<LoadHost> host_;
  std::unique_ptr<PaneLoading> loading_;
  std::function<void(guint)> activate_;
  PaneState state_ = PaneState::Landing;
};

class FolderPaneWidget {
 public:
  // The stack of the pane's views.
  static GtkStack* views(TwFolderPane* pane);
};

}  // namespace tw
