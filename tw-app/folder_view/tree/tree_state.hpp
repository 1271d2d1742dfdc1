// TreeState: the expandable folders of a folder model in the details view. Each folder row can
// be expanded in place; its children are listed on demand into a store of their own, filtered
// and sorted like the root level, and listed again when the pane reloads.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

class LoadTask;

// The address of the row's file item, or none.
[[nodiscard]] std::optional<std::string> tree_row_uri(GtkTreeListRow* row);

// The hand-over step of a refresh: the batch joins the entries collected so far.
void collect_refresh_batch(std::string_view address, std::vector<Entry> batch, std::vector<Entry>& list);

class TreeState : public std::enable_shared_from_this<TreeState> {
 public:
  // `root` is the model's shown root level, `sorted` the sort model under it whose sorter
  // children lists take; `filter` filters every children list.
  [[nodiscard]] static std::shared_ptr<TreeState> create(GListModel* root, GtkSortListModel* sorted, GtkFilter* filter);
  ~TreeState();
  TreeState(const TreeState&) = delete;
  TreeState& operator=(const TreeState&) = delete;

  void set_expandable(bool on);
  [[nodiscard]] bool expandable() const { return expandable_; }
  // Present while the tree is on.
  [[nodiscard]] GtkTreeListModel* tree() const { return tree_.get(); }
  // The widget carries "has-folder-arrows" while the tree is on.
  void register_view(GtkWidget* widget);

  void set_expanded(GtkTreeListRow* row, bool expand);
  [[nodiscard]] std::vector<Ref<GtkTreeListRow>> rows_at(const std::vector<guint>& positions) const;
  // Shallowest first, in expansion order within a depth.
  [[nodiscard]] std::vector<std::string> expanded_addresses();
  void set_pending(std::vector<std::string> addresses);
  void restore_expanded();
  void refresh_expanded();
  void reset();

  // Whether a listing record is kept for the address (a listing runs or has run into it).
  [[nodiscard]] bool has_listing(const std::string& address) const { return listings_.contains(address); }
  [[nodiscard]] std::size_t pending_count() const { return pending_.size(); }

 private:
  TreeState(GListModel* root, GtkSortListModel* sorted, GtkFilter* filter);
  struct Listing {
    WeakObject<GListStore> store;
    std::unique_ptr<LoadTask> task;
  };
  void ensure_listed(const std::string& address, GListModel* children);
  void collapse(GtkTreeListRow* row);
  void forget_listing(const std::string& address);
  std::vector<Ref<GtkTreeListRow>> live_expanded();

  Ref<GListModel> root_;
  Ref<GtkSortListModel> sorted_;
  Ref<GtkFilter> filter_;
  Ref<GtkTreeListModel> tree_;
  bool expandable_ = false;
  std::map<std::string, Listing> listings_;
  std::unordered_set<std::string> pending_;
  // Held strongly: the tree list model drops a row object nobody holds, though its node stays
  // expanded. A row whose node is gone has no item and counts as dead.
  std::vector<Ref<GtkTreeListRow>> expanded_;
  std::vector<WeakObject<GtkWidget>> views_;
  bool busy_ = false;  // re-entrant changes are program faults
};

// The children store under a children model's sort and filter layers, or null.
[[nodiscard]] GListStore* children_store(GListModel* children);

}  // namespace tw
