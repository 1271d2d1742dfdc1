// The chain of list models between a pane's store of FileItems and the selection its views
// bind: shown items (no hidden ones), sort (folders first, key, direction, names), groups as
// sections, filter (name pattern, facets, chooser), and the selection kept by addresses.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "tw-app/folder_view/filter.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/match_count.hpp"
#include "tw-app/folder_view/model_pace.hpp"
#include "tw-app/folder_view/sorting.hpp"
#include "tw-core/base/gobject.hpp"

typedef struct _TwHeldRows TwHeldRows;  // model.cpp

namespace tw {

class TreeState;

struct SelectedItems {
  std::vector<Ref<TwFileItem>> items;  // in position order
  std::uint32_t count = 0;
  std::uint64_t total_size = 0;
  bool total_complete = false;
};

[[nodiscard]] std::vector<std::string> uris_of_items(const std::vector<TwFileItem*>& items);
[[nodiscard]] std::vector<Entry> entries_of_items(const std::vector<TwFileItem*>& items);

inline constexpr guint kIncrementalItems = 20000;

class FolderModel {
 public:
  FolderModel();
  ~FolderModel();
  FolderModel(const FolderModel&) = delete;
  FolderModel& operator=(const FolderModel&) = delete;

  void set_store(GListStore* store);
  [[nodiscard]] GListStore* store() const;
  bool set_filter(const SearchFacets& facets, const SearchFacets& typed);
  bool set_filter_text(std::string_view text);
  // A new store and typed text as one change: the store comes in filtered by the new text, so
  // the old store is not filtered again on its way out. With `keep_current`, the store shown
  // now (unless one is kept already) stays sorted aside, following its own changes, while this
  // one is shown: a search's results give the folder back without sorting it again.
  void set_store_with_filter_text(GListStore* store, std::string_view text, bool keep_current = false);
  bool set_show_hidden(bool show);
  bool set_chooser_filter(ChooserListing listing);
  void note_hidden_items(GListStore* store);
  void forget_collapsed(GListStore* store);

  void set_sort_role(std::optional<std::pair<Role, Direction>> role);
  void set_folders_first(bool on);
  void set_folder_links_with_folders(bool on);
  void attach_column_sorter(GtkSorter* column_sorter);
  void set_grouping(std::optional<Grouping> grouping);
  [[nodiscard]] bool grouping_outdated() const;
  [[nodiscard]] std::optional<std::string> group_label(TwFileItem* item) const;

  // The selection in address form, and back.
  [[nodiscard]] std::vector<std::string> selected_uris() const;
  void select_uris(const std::vector<std::string>& uris);
  // Brings rows still coming by turns in at once, for a command that acts on the whole list.
  void catch_up_rows() const;
  [[nodiscard]] std::vector<TwFileItem*> selected_items() const;  // borrowed
  // The selection with its size summary, shared until the selection or the items change.
  [[nodiscard]] std::shared_ptr<const SelectedItems> selected_summary();
  [[nodiscard]] std::optional<guint> first_selected_position() const;
  // The position of the shown item with this address (its own or its comparable form), if any.
  [[nodiscard]] std::optional<guint> position_of_address(const std::string& address) const;
  [[nodiscard]] TwFileItem* item(guint position) const;  // borrowed
  [[nodiscard]] std::optional<std::string> name_at(guint position) const;

  [[nodiscard]] GtkSelectionModel* selection() const { return GTK_SELECTION_MODEL(selection_.get()); }
  // The list the selection holds: the sorted items, or the tree of them while folders expand.
  [[nodiscard]] GListModel* shown() const { return gtk_multi_selection_get_model(selection_.get()); }
  // Expandable folders (tree/tree_state.cpp): the selection holds the tree list while on and
  // not grouped; the selection is kept by address across the switch.
  void set_tree_enabled(bool on);
  [[nodiscard]] const std::shared_ptr<TreeState>& tree_state() const { return tree_; }
  [[nodiscard]] const FilterState& filter_state() const { return *filter_state_; }
  // The items of `store` (the folder's own, not the rows of folders opened in place) that the
  // whole filter lets through: hidden items, the typed pattern, the facets and the chooser's.
  [[nodiscard]] std::uint32_t count_matching(GListStore* store) const {
    return matching_.count(*filter_state_, store);
  }
  [[nodiscard]] const SortOptions& sort_options() const { return *sort_options_; }
  [[nodiscard]] bool has_hidden() const;
  [[nodiscard]] bool filter_attached() const;
  // Whether the sort, the filter or the rows still have steps to take before the shown list
  // is complete.
  [[nodiscard]] bool steps_pending() const;
  [[nodiscard]] std::unordered_set<std::string>& collapsed() { return collapsed_; }

 private:
  bool filter_needed() const;
  [[nodiscard]] Ref<GListStore> sorted_copy(GListStore* store) const;
  void update_filter_presence(bool changed);
  void place_store(GListStore* store, bool keep_current);
  void drop_kept();
  void on_store_items_changed(guint position, guint removed, guint added);
  void sort_options_changed();
  void hold_while_sorting(GtkSortListModel* sort, guint added);
  void release_when_sorted();
  void end_hold();
  void take_held_copy();
  void forget_held_order();
  void note_shown_change(GListModel* items, guint position, guint removed, guint added);

  std::shared_ptr<FilterState> filter_state_;
  mutable MatchCount matching_;
  Ref<GtkCustomFilter> filter_;
  Ref<GtkFilterListModel> filter_model_;
  Ref<GtkSortListModel> sort_model_;
  // The other chain of shown items and sort, under no filter: the store kept aside, or none.
  Ref<GtkSortListModel> kept_sort_;
  Ref<TwPacedRows> paced_;
  Ref<GtkMultiSelection> selection_;
  std::shared_ptr<SortOptions> sort_options_;
  std::unordered_set<std::string> collapsed_;
  // Whether the store holds hidden items; unknown until first asked after a store change.
  mutable std::optional<bool> hidden_;
  Ref<GtkCustomSorter> item_sorter_;
  Ref<GtkCustomSorter> group_sorter_;
  GWeakRef store_{};
  Connection hidden_watch_;
  Connection column_sorter_changed_;
  Ref<GtkSorter> column_sorter_;
  std::shared_ptr<const SelectedItems> selected_;
  // The shown items in order, filled by a large selection's summary and dropped on any change
  // of the shown list (its handler runs before the selection's), so a summary of most of a big
  // folder reads them here instead of through every model layer.
  std::vector<Ref<TwFileItem>> sorted_items_;
  bool sorted_items_valid_ = false;
  Connection sorted_items_changed_;
  // While a large folder's new items are sorted in steps, the rows show a copy of the sorted
  // list from before them: GTK's sort shows them unsorted at the end until its last step.
  Ref<TwHeldRows> held_;
  // A released copy, kept for its room; while `held_current_`, it is the sorted list as it was
  // before the items of `arrived_` (in store order, each held) came at the end of the shown
  // items, so the next hold merges them in instead of reading every row again. Any other change
  // of the list, its sort or its filter drops that.
  Ref<TwHeldRows> spare_;
  bool held_current_ = false;
  std::vector<GObject*> arrived_;
  Connection shown_changed_[2];
  Connection order_changed_[4];
  Connection sort_pending_[3];
  guint release_ = 0;
  GtkSortListModel* first_sort_ = nullptr;   // borrowed: the two sort models, which trade places
  GtkSortListModel* second_sort_ = nullptr;
  Connection selection_changed_;
  Connection selection_items_changed_;
  std::shared_ptr<TreeState> tree_;
};

[[nodiscard]] bool has_hidden_item_in_range(GListModel* list, guint position, guint count);

}  // namespace tw
