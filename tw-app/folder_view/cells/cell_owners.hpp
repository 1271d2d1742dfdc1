// The registry of the live cells of one folder pane: which cell shows which item, and the
// pane-wide look of the cells (cut and dragged marks, marked words, previews, check boxes,
// extensions, tooltips). It holds cells, list items and slots only weakly. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"

namespace tw {

enum class RowTooltip : std::uint8_t { Name = 0, FullPath = 1, NameOnly = 2 };
enum class ExtensionVisibility : std::uint8_t { Hidden = 0, Shown = 1 };

struct PreviewPolicy {
  std::optional<std::uint64_t> size_limit;
  bool shown = false;
  bool remote = false;
  bool pictures = false;
  bool videos = false;
  bool documents = false;
  bool folder_on_network = false;
  bool type_overlays = false;
  friend bool operator==(const PreviewPolicy&, const PreviewPolicy&) = default;
};

// List position to item position, for views whose positions also hold headings.
using PositionMap = std::shared_ptr<const std::function<std::optional<std::uint32_t>(std::uint32_t)>>;

// A cell that is not the child of a list item (gallery tiles): its owner rewrites it.
struct CellSlot {
  std::uint32_t position = 0;
  Ref<TwFileItem> item;
};

struct OwnerEntry {
  OwnerEntry() = default;
  OwnerEntry(GtkListItem* item, GtkWidget* widget, PositionMap map)
      : list_item(item), cell(widget), cell_address(widget), position_map(std::move(map)) {}
  OwnerEntry(GtkWidget* widget, const std::shared_ptr<CellSlot>& cell_slot)
      : slot(cell_slot), is_slot(true), cell(widget), cell_address(widget) {}

  WeakObject<GtkListItem> list_item;
  std::weak_ptr<CellSlot> slot;
  bool is_slot = false;
  WeakObject<GtkWidget> cell;
  // The cell's address, never followed: lookups compare it before taking the weak reference.
  const void* cell_address = nullptr;
  PositionMap position_map;

  // (list position, item) that the cell shows now.
  [[nodiscard]] std::optional<std::pair<std::uint32_t, Ref<TwFileItem>>> bound_item() const;
  [[nodiscard]] std::optional<std::uint32_t> item_position() const;
  [[nodiscard]] bool live() const;
};

class CellOwners {
 public:
  [[nodiscard]] static std::shared_ptr<CellOwners> create();

  void register_cell(GtkWidget* cell, GtkListItem* list_item, PositionMap map);
  void register_slot(GtkWidget* cell, const std::shared_ptr<CellSlot>& slot);
  void add_detail_row(GtkColumnViewRow* row);

  [[nodiscard]] std::optional<std::uint32_t> item_at_widget(GtkWidget* widget) const;
  // The cell that item_at_widget finds, with its position.
  [[nodiscard]] std::optional<std::pair<Ref<GtkWidget>, std::uint32_t>> cell_at_widget(GtkWidget* widget) const;
  [[nodiscard]] std::optional<std::uint32_t> position_at_pick(GtkWidget* view, GtkWidget* picked) const;
  [[nodiscard]] std::optional<std::uint32_t> position_near_pick(GtkWidget* view, GtkWidget* picked) const;
  // The cell whose row box holds the picked widget, with its item position.
  [[nodiscard]] std::optional<std::pair<Ref<GtkWidget>, std::uint32_t>> cell_at_pick(GtkWidget* view,
                                                                                    GtkWidget* picked) const;
  [[nodiscard]] bool is_beside_cell_at(GtkWidget* view, double x, double y) const;
  [[nodiscard]] GtkWidget* cell_of_item(std::uint32_t position, GtkWidget* view) const;  // borrowed
  [[nodiscard]] GtkWidget* cell_at_position(std::uint32_t position) const;  // borrowed
  [[nodiscard]] std::vector<std::pair<std::uint32_t, GtkWidget*>> rows_in(GtkWidget* container) const;
  // The entry whose cell is the widget (or its first child, or that child's first child).
  [[nodiscard]] const OwnerEntry* entry_of_widget(GtkWidget* widget) const;
  [[nodiscard]] const OwnerEntry* entry_of_cell(GtkWidget* cell) const;

  // Cells of these items look dimmed; a change redraws the visible cells.
  void set_cut_items(std::unordered_set<std::string> uris);
  void set_dragged_uris(std::unordered_set<std::string> uris);
  void refresh_marks();
  // `shown_by`, when given, is a cell thought to show `position`: a drag's motion knows the cell
  // under the pointer, and looking the position up asks every cell of the view.
  void set_drop_row(bool active, std::uint32_t position, GtkWidget* shown_by = nullptr);
  void set_highlight_words(std::vector<std::string> words);
  void refresh_accessible_labels();
  void set_previews(const PreviewPolicy& policy);
  // Redraws every live cell's art and picture when the user's file icon choices changed since.
  void sync_file_icons();
  // Looks every live cell's art and picture up again.
  void refresh_icons();
  // The same for every folder view of the thread.
  static void refresh_live_folder_views();
  // Binds the picture of every live cell whose item has this address again (its custom icon or
  // folder picture changed).
  void rebind_address(std::string_view uri);
  void set_item_checks_shown(bool shown);
  void set_item_checks_take_clicks(bool take);
  // While the window's check boxes wait for Ctrl, unchecked ones are out of sight: every bound
  // cell's box carries "waits-for-ctrl" then.
  void set_check_boxes_shown(bool shown);
  [[nodiscard]] bool check_boxes_wait() const { return check_boxes_wait_; }

  // The three marks of an item on a cell, as every bind and refresh applies them.
  void apply_marks(GtkWidget* cell, TwFileItem* item) const;

  [[nodiscard]] std::size_t entry_count() const { return owners_.size(); }
  [[nodiscard]] const std::vector<std::string>& highlight_words() const { return highlight_words_; }
  [[nodiscard]] const PreviewPolicy& previews() const { return previews_; }
  [[nodiscard]] bool hides_item_checks() const { return hides_item_checks_; }
  [[nodiscard]] bool item_checks_pass_clicks() const { return item_checks_pass_clicks_; }
  [[nodiscard]] bool shows_extensions() const { return extensions == ExtensionVisibility::Shown; }

  // Written by the window directly.
  RowTooltip row_tooltip = RowTooltip::Name;
  bool hides_infotips = false;
  bool counts_items = false;
  ExtensionVisibility extensions = ExtensionVisibility::Hidden;

 private:
  enum class PickHit { OnRowBox, BesideCell, NoCell };
  std::pair<const OwnerEntry*, PickHit> resolve_pick(GtkWidget* view, GtkWidget* picked) const;
  // Drops the dead entries once they may be half of all.
  void prune_when_due();
  template <typename F>
  void for_live_file_cells(F&& f) const;

  // A deque: entries are made in place and never copied, as weak references are dear to copy.
  std::deque<OwnerEntry> owners_;
  // The newest entry of each cell address: a drag's motions look up the cells around the
  // pointer several times each, and a view of many items holds a thousand entries.
  std::unordered_map<const void*, const OwnerEntry*> by_cell_;
  std::size_t alive_after_pruning_ = 0;
  std::unordered_set<std::string> cut_uris_;
  std::unordered_set<std::string> dragged_uris_;
  WeakObject<GtkWidget> drop_row_;
  WeakObject<GtkWidget> drop_cell_;  // the cell that found drop_row_
  PreviewPolicy previews_;
  std::uint32_t file_icons_ = file_icon_generation();
  bool hides_item_checks_ = false;
  bool item_checks_pass_clicks_ = false;
  bool check_boxes_wait_ = false;
  std::vector<std::string> highlight_words_;
  // By address: rows bind by the hundred in a fling, each lookup must not walk them all.
  std::unordered_map<GtkColumnViewRow*, WeakObject<GtkColumnViewRow>> detail_rows_;
};

// The list row ("row") or grid child ("child") around a cell, or null.
[[nodiscard]] GtkWidget* enclosing_list_row(GtkWidget* cell);
// The box that counts as the cell's item for picks.
[[nodiscard]] GtkWidget* row_box_of_cell(GtkWidget* cell);
void widget_set_css_class(GtkWidget* widget, const char* css_class, bool on);

}  // namespace tw
