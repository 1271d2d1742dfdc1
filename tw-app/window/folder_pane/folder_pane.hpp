// A folder pane: one location of a tab, listed by loading into the pane's model and shown in
// one of its views (Details, or the icon view in one of its modes, with the registry of their
// live cells), or, with nothing to list, its empty page or the landing content of the
// program's own pages. The pane owns its model, its loading road and its pages; the window
// tells it what to list and hears from it which item the user opened.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <utility>
#include <vector>

#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/loading/empty_page.hpp"
#include "tw-app/window/loading/load_host.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/session/tab/tab_store.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_PANE (tw_folder_pane_get_type())
G_DECLARE_FINAL_TYPE(TwFolderPane, tw_folder_pane, TW, FOLDER_PANE, GtkWidget)
typedef struct _TwDetailsView TwDetailsView;
typedef struct _TwIconView TwIconView;
G_END_DECLS

namespace tw {

class BrowserWindow;
class CellOwners;
class GalleryView;
class FolderModel;
class PaneLoading;
struct EmptyKind;

// The visible page of the pane: "listing", "empty" or "landing" (None for any other).
enum class PaneState : std::uint8_t { Listing, Empty, Landing, None };

// GTK's list-scrolling flags, as the pane's scroll requests take them.
inline constexpr unsigned kScrollFocus = GTK_LIST_SCROLL_FOCUS;
inline constexpr unsigned kScrollSelect = GTK_LIST_SCROLL_SELECT;
// Which directions a scroll request may move; none given scrolls as little as needed.
struct ScrollInfo {
  bool horizontal = true;
  bool vertical = true;
};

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
  void load_location(const std::string& address, bool reload, bool no_auto_mount,
                     LoadOrigin origin = LoadOrigin::Navigation);
  void cancel_loading();
  // Stop: ends a listing under way, keeping its items; false when none was.
  bool stop_listing();
  // Shows the rows a tab kept from an earlier listing as this pane's listing.
  void take_listing(TabStore kept);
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
  // The grid mode shown, none for Details.
  [[nodiscard]] std::optional<GridMode> grid_mode() const { return mode_; }
  // While the pane shows the gallery location, the icon modes show the gallery page.
  void set_gallery_location(bool on);
  [[nodiscard]] bool gallery_location() const { return gallery_location_; }
  [[nodiscard]] bool is_gallery_shown() const;
  [[nodiscard]] GalleryView* gallery() const { return gallery_.get(); }
  // The tab (by id: ids are never reused, so a closed tab matches nothing) and address the
  // window last chose this pane's view for.
  void remember_view_choice(std::uint64_t tab, std::string address) { view_chosen_for_.emplace(tab, std::move(address)); }
  [[nodiscard]] bool view_chosen_for(std::uint64_t tab, std::string_view address) const;
  void copy_view_choice(const FolderPane& other) { view_chosen_for_ = other.view_chosen_for_; }
  [[nodiscard]] const std::optional<std::pair<std::uint64_t, std::string>>& view_choice() const { return view_chosen_for_; }
  // The user's choice to mix folders with files, kept with the folder's view even while the
  // sorter still puts folders first.
  void set_folders_mixed(bool mixed) { folders_mixed_ = mixed; }
  [[nodiscard]] bool folders_mixed() const { return folders_mixed_; }
  // The view that shows the items now (Details or the icon view), or null before a listing.
  [[nodiscard]] GtkWidget* items_view() const;
  // The widget that takes the focus for the current view: the gallery's canvas, the grid, or
  // the details view (also while no view shows yet).
  [[nodiscard]] GtkWidget* active_view_widget() const;

  // The user opened the item at this position of the shown list.
  void set_activate_handler(std::function<void(guint)> handler) { activate_ = std::move(handler); }
  void activate_at(guint position);

  // Focus and scrolling. The keyboard focus goes into the pane by its state: the empty page,
  // the landing content, or an item of the view.
  void focus_items();
  // In a listing that holds the focus, one item has it and can be seen.
  void ensure_focus_item();
  [[nodiscard]] std::optional<guint> focused_position() const;
  // The positions whose rows or tiles can be seen (their centre inside the viewport).
  [[nodiscard]] std::vector<guint> visible_positions() const;
  [[nodiscard]] bool position_on_screen(guint position) const;
  // In a grouped view whose focus is on no item, the focus moves (without scrolling) to one.
  void refocus_in_groups();
  [[nodiscard]] std::optional<guint> first_item_position() const;
  // The position is an item of the list that the shown view does not hide in a collapsed group.
  [[nodiscard]] bool position_shown(guint position) const;
  void scroll_to_position(guint position, unsigned flags, std::optional<ScrollInfo> info = std::nullopt);
  // Moves the list's cursor without scrolling; takes the keyboard only where the pane has it.
  void focus_item_quietly(guint position);
  // Back to the start of the view, its first item the view's focus item; the keyboard focus
  // stays where it is (a search typed in the box goes on there). The view then stays at the
  // top while its items change, until `end_top_hold` or the user scrolls, clicks or types in it.
  void scroll_to_top();
  void end_top_hold();
  // Sets the scroll position and keeps it while the view measures its items.
  void restore_scroll(double value);
  [[nodiscard]] double scroll_position() const;
  void set_scroll_position(double value) { restore_scroll(value); }
  // The adjustment that scrolls the current view (horizontal in the compact grid).
  [[nodiscard]] GtkAdjustment* scroll_adjustment() const;

  // States and pages.
  [[nodiscard]] PaneState state() const;
  void set_state(PaneState state);
  // The focus is in the view (in the empty page while it shows), or anywhere in the pane.
  [[nodiscard]] bool view_has_focus() const;
  // The pane's last item is going while it holds the keys: keeps them in the pane.
  void keep_focus_past_last_row();
  [[nodiscard]] bool focus_within() const;
  // The note over the listing ("This folder is empty.", "Working on it...").
  void set_empty_note(bool show, std::string_view message_id);
  [[nodiscard]] bool note_says_empty() const;
  // Where the note goes over the pane: at most the pane's width less 24, 12 pixels below the
  // details header (centred on its span) or below the top of the view.
  [[nodiscard]] GdkRectangle note_allocation() const;
  // "keyboard-on-empty-list" on the overlay while the note shows and the keyboard focus shows
  // inside the active view.
  void update_empty_list_class();
  [[nodiscard]] GtkLabel* empty_note() const { return empty_note_; }
  void show_empty_page(const EmptyKind& kind);
  // The landing page of one of the program's own pages (This PC fills it with its drives).
  void show_landing(std::string_view address);
  // Made when first shown or asked for: most panes never show it.
  [[nodiscard]] EmptyPage& empty_page();
  // Where the window places the program's own pages.
  [[nodiscard]] GtkBox* landing() const { return landing_; }
  // Shows what the tab's load status asks for; a text for the window's toast, if any.
  std::optional<std::string> show_tab_status(const TabStatus& status);
  // The status of this pane's own load.
  [[nodiscard]] std::optional<TabStatus> own_tab_status() const;
  // Placed by the drag and rubber-band code; hidden at first.
  [[nodiscard]] GtkLabel* drag_hint() const { return drag_hint_; }
  // The area of the empty page that shows a drop's highlight.
  [[nodiscard]] GtkWidget* empty_area() const { return empty_area_; }
  // A child-less layer over the items view that carries a drop's highlight for it: a class on
  // the view itself would restyle every row it shows on each change.
  [[nodiscard]] GtkWidget* view_drop_mark() const { return view_drop_mark_; }
  void set_view_drop_mark(bool marked);
  // Where the view drop mark goes in the pane's overlay: over the active view.
  [[nodiscard]] GdkRectangle view_drop_mark_allocation() const;
  [[nodiscard]] GtkWidget* rubber_band() const { return rubber_band_; }

 private:
  friend class FolderPaneWidget;
  void build_pages();
  // Shows the named page of the pane's stack; a page starts hidden until it is first shown.
  void show_page(const char* name);
  void watch_first_items();
  void stop_watching_items();
  // The window the pane shows in, through its host; null before attach.
  [[nodiscard]] BrowserWindow* window() const;
  // The This PC page goes into the landing box while the pane shows This PC.
  void fill_landing(PlaceClass place);
  // The active pane's selection feeds the details pane.
  void selection_changed(guint position = 0, guint count = 0);

  TwFolderPane* pane_;
  GtkOverlay* overlay_ = nullptr;
  GtkStack* stack_ = nullptr;  // "listing", "empty", "landing"
  GtkStack* views_;            // the listing page: "details", "grid"
  EmptyPage empty_;
  GtkWidget* empty_area_ = nullptr;
  GtkBox* landing_ = nullptr;
  GtkLabel* empty_note_ = nullptr;
  GtkLabel* drag_hint_ = nullptr;
  GtkWidget* rubber_band_ = nullptr;
  GtkWidget* view_drop_mark_ = nullptr;
  gulong items_handler_ = 0;
  gulong selection_handler_ = 0;
  gulong list_handler_ = 0;
  std::shared_ptr<CellOwners> owners_;
  TwDetailsView* details_ = nullptr;  // owned by the stack
  TwIconView* icons_ = nullptr;
  FolderModel* view_model_ = nullptr;
  std::optional<GridMode> mode_;
  std::shared_ptr<FolderModel> model_;  // the views hold it too: they may outlive the pane
  std::unique_ptr<LoadHost> host_;
  std::unique_ptr<PaneLoading> loading_;
  std::function<void(guint)> activate_;
  std::unique_ptr<GalleryView> gallery_;
  bool gallery_location_ = false;
  std::optional<std::pair<std::uint64_t, std::string>> view_chosen_for_;
  bool folders_mixed_ = false;
  bool gone_ = false;
};

class FolderPaneWidget {
 public:
  // The stack of the pane's views ("empty" until a view exists, then "details", "grid" and
  // "gallery").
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
