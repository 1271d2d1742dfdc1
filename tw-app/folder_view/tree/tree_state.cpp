/*
 * Opens, closes, lists and relists folders inside a GtkTreeListModel. Expanding a row creates a
 * listing record that ties the folder's address to its children store and to the load task that
 * fills it. A refresh collects entries aside and merges them into the same store, then puts
 * expanded addresses into a pending set that is worked off as rows appear. The record map, the
 * expanded rows and the pending set change under one busy flag, while tasks are started and
 * destroyed outside it. The folder model switches its selection between this tree and the flat
 * list.
 */
#include "tw-app/folder_view/tree/tree_state.hpp"

#include <algorithm>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/loader.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/folder_view/reconcile.hpp"
#include "tw-core/entry/listing.hpp"

namespace tw {

namespace {

constexpr std::string_view kRecentLocations = "tw:recent-locations";

// Marks the state busy for one scope. g_error ends the process, so a scope must close before
// calling a method that takes the guard itself; the extra braces in the methods below are there
// for that.
class Guard {
 public:
  explicit Guard(bool& busy) : busy_(busy) {
    if (busy_) g_error("the tree state is not re-entrant");
    busy_ = true;
  }
  ~Guard() { busy_ = false; }

 private:
  bool& busy_;
};

bool row_live(GtkTreeListRow* row) {
  Ref<GObject> item = adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
  return bool(item);
}

// A refresh of one expanded folder: the entries are collected, then merged into the store once,
// after pending work of higher priority has run. Destroying it stops it at its current wait.
class RefreshLoad final : public LoadTask {
 public:
  RefreshLoad(std::string address, std::shared_ptr<std::vector<Entry>> list, GListStore* store,
              std::weak_ptr<TreeState> tree)
      : list_(std::move(list)), store_(store), tree_(std::move(tree)) {
    if (address == kRecentLocations) {
      // The recent-locations call returns no task to cancel, so its callback checks this flag
      // before it touches the object, which may be gone by then.
      std::weak_ptr<bool> alive = alive_;
      list_recent_locations([this, alive](std::vector<Entry> entries) {
        if (auto a = alive.lock(); !a || !*a) return;
        list_->insert(list_->end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        apply();
      });
      return;
    }
    // The batch callback needs its own copy: address is moved in the same call, and the order in
    // which arguments are evaluated is not fixed.
    std::string listed = address;
    auto list_ref = list_;
    listing_ = load_folder_listing(
        std::move(address),
        [list_ref, listed](std::vector<Entry> batch) { collect_refresh_batch(listed, std::move(batch), *list_ref); },
        [this](ListingResult result) {
          // A failed listing applies nothing: the store keeps what it showed.
          if (!result) return;
          timer_ = g_timeout_add_full(G_PRIORITY_LOW, 0, +[](gpointer data) -> gboolean {
            auto* self = static_cast<RefreshLoad*>(data);
            // Cleared first, because returning G_SOURCE_REMOVE ends the source and the destructor
            // must not remove its id a second time.
            self->timer_ = 0;
            self->apply();
            return G_SOURCE_REMOVE;
          }, this, nullptr);
        });
  }
  ~RefreshLoad() override {
    *alive_ = false;
    if (timer_ != 0) g_source_remove(timer_);
  }

 private:
  // Merges the collected entries if both the store and the tree state still exist. The expanded
  // addresses are read before the merge, since a row that loses its item in it can no longer be
  // named; set_pending afterwards opens again those that are found collapsed.
  void apply() {
    Ref<GListStore> store = store_.lock();
    std::shared_ptr<TreeState> tree = tree_.lock();
    if (!store || !tree) return;
    std::vector<std::string> expanded = tree->expanded_addresses();
    std::vector<Entry> fresh = std::exchange(*list_, {});
    reconcile_store(store.get(), std::move(fresh));
    tree->set_pending(std::move(expanded));
  }

  std::shared_ptr<std::vector<Entry>> list_;
  WeakObject<GListStore> store_;
  std::weak_ptr<TreeState> tree_;
  std::unique_ptr<LoadTask> listing_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  guint timer_ = 0;
};

// The callback tries the pending addresses again, because a nested folder has a row only once its
// parent's children have arrived.
std::unique_ptr<LoadTask> start_children_listing(const std::string& address, GListStore* store,
                                                 std::weak_ptr<TreeState> tree) {
  return load_tree_folder(address, store, [tree] {
    if (auto t = tree.lock()) t->restore_expanded();
  });
}

std::unique_ptr<LoadTask> start_children_refresh(const std::string& address, std::shared_ptr<std::vector<Entry>> list,
                                                 GListStore* store, std::weak_ptr<TreeState> tree) {
  return std::make_unique<RefreshLoad>(address, std::move(list), store, std::move(tree));
}

// Owned by the tree list model, whose destroy notify deletes it. The two plain pointers are valid
// only while the tree state lives, so create_children tests the weak pointer before using them.
struct CreateData {
  std::weak_ptr<TreeState> tree;
  GtkSortListModel* sorted;  // the tree state holds it
  GtkFilter* filter;
};

// Gives a folder row an empty store under a filter and a sort layer; ensure_listed fills it later.
// Null, for files and virtual folders, makes the row not expandable.
GListModel* create_children(gpointer object, gpointer data) {
  if (!TW_IS_FILE_ITEM(object)) return nullptr;
  auto* d = static_cast<CreateData*>(data);
  if (d->tree.expired()) return nullptr;
  const Entry& entry = file_item::entry(TW_FILE_ITEM(object)).entry;
  if (!entry.is_dir || entry.is_virtual) return nullptr;
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  // The filter and sort model constructors take over the references they are given. The shared
  // filter and sorter therefore get an extra one, while the new store is handed on and belongs to
  // the chain.
  GtkFilterListModel* filtered = gtk_filter_list_model_new(G_LIST_MODEL(store), GTK_FILTER(g_object_ref(d->filter)));
  GtkSorter* sorter = gtk_sort_list_model_get_sorter(d->sorted);
  if (sorter != nullptr) g_object_ref(sorter);
  return G_LIST_MODEL(gtk_sort_list_model_new(G_LIST_MODEL(filtered), sorter));
}

}  // namespace

std::optional<std::string> tree_row_uri(GtkTreeListRow* row) {
  if (row == nullptr) return std::nullopt;
  Ref<GObject> item = adopt(G_OBJECT(gtk_tree_list_row_get_item(row)));
  if (!item || !TW_IS_FILE_ITEM(item.get())) return std::nullopt;
  return file_item::entry(TW_FILE_ITEM(item.get())).entry.uri;
}

void collect_refresh_batch(std::string_view address, std::vector<Entry> batch, std::vector<Entry>& list) {
  for (Entry& entry : batch) adopt_listing_case(entry, address);
  list.insert(list.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
}

// Undoes the layering of create_children: sort model, filter model, store, found in the third
// round. Another kind of model ends the walk with null. The result is borrowed from the chain.
GListStore* children_store(GListModel* children) {
  GListModel* m = children;
  while (m != nullptr) {
    if (G_IS_LIST_STORE(m)) return G_LIST_STORE(m);
    if (GTK_IS_SORT_LIST_MODEL(m))
      m = gtk_sort_list_model_get_model(GTK_SORT_LIST_MODEL(m));
    else if (GTK_IS_FILTER_LIST_MODEL(m))
      m = gtk_filter_list_model_get_model(GTK_FILTER_LIST_MODEL(m));
    else
      return nullptr;
  }
  return nullptr;
}

std::shared_ptr<TreeState> TreeState::create(GListModel* root, GtkSortListModel* sorted, GtkFilter* filter) {
  return std::shared_ptr<TreeState>(new TreeState(root, sorted, filter));
}

TreeState::TreeState(GListModel* root, GtkSortListModel* sorted, GtkFilter* filter)
    : root_(share(root)), sorted_(share(sorted)), filter_(share(filter)) {}

// Tasks are stopped first, while the rows and the other members still exist.
TreeState::~TreeState() {
  listings_.clear();
  expanded_.clear();
}

namespace {

void set_arrows_class(GtkWidget* widget, bool on) {
  if (on)
    gtk_widget_add_css_class(widget, "has-folder-arrows");
  else
    gtk_widget_remove_css_class(widget, "has-folder-arrows");
}

}  // namespace

// Views are held weakly. A new one takes the current state at once, and destroyed ones are dropped
// at the next set_expandable.
void TreeState::register_view(GtkWidget* widget) {
  views_.emplace_back(widget);
  set_arrows_class(widget, expandable_);
}

void TreeState::set_expandable(bool on) {
  if (on && !tree_) {
    // weak_from_this works only because create puts the object into a shared_ptr; a state built
    // otherwise would hand out an expired pointer and no row could expand.
    auto* data = new CreateData{weak_from_this(), sorted_.get(), filter_.get()};
    // TRUE passes the file items through as the model's own items, so row objects must be fetched
    // with gtk_tree_list_model_get_row. FALSE keeps new rows collapsed.
    tree_ = adopt(gtk_tree_list_model_new(G_LIST_MODEL(g_object_ref(root_.get())), TRUE, FALSE, create_children,
                                          data, [](gpointer d) { delete static_cast<CreateData*>(d); }));
  }
  if (!on) {
    // Collapsing needs live rows, so the reset comes before the tree model is released.
    reset();
    tree_.reset();
  }
  expandable_ = on;
  std::erase_if(views_, [on](const WeakObject<GtkWidget>& weak) {
    Ref<GtkWidget> w = weak.lock();
    if (!w) return true;
    set_arrows_class(w.get(), on);
    return false;
  });
}

// Prunes dead and collapsed rows, then returns a copy. Callers can loop over it while expanded_
// changes, and the copy's references keep the row objects alive.
std::vector<Ref<GtkTreeListRow>> TreeState::live_expanded() {
  std::erase_if(expanded_, [](const Ref<GtkTreeListRow>& row) {
    return !row_live(row.get()) || !gtk_tree_list_row_get_expanded(row.get());
  });
  return expanded_;
}

void TreeState::set_expanded(GtkTreeListRow* row, bool expand) {
  if (!expandable_ || row == nullptr || !gtk_tree_list_row_is_expandable(row)) return;
  if (bool(gtk_tree_list_row_get_expanded(row)) == expand) return;
  std::optional<std::string> address = tree_row_uri(row);
  if (!address) return;
  if (!expand) return collapse(row);
  {
    Guard guard(busy_);
    gtk_tree_list_row_set_expanded(row, TRUE);
    expanded_.push_back(share(row));
  }
  // Runs after the guard's scope, since ensure_listed takes the guard again. The row is already in
  // expanded_ by then.
  if (GListModel* children = gtk_tree_list_row_get_children(row)) ensure_listed(*address, children);
}

// Starts a listing for a store that has none. The address alone does not decide: a record counts
// only if it points to this very store, so one left over from an earlier store is replaced.
void TreeState::ensure_listed(const std::string& address, GListModel* children) {
  GListStore* store = children_store(children);
  if (store == nullptr) return;
  // This covers a folder that was listed and turned out empty, which the item count below could
  // not tell from an unlisted one.
  if (auto it = listings_.find(address); it != listings_.end() && it->second.store.lock().get() == store) return;
  if (g_list_model_get_n_items(G_LIST_MODEL(store)) > 0) return;
  // Started before the guard is taken, so a callback that comes during the start finds the state
  // free.
  Listing record{WeakObject<GListStore>(store), start_children_listing(address, store, weak_from_this())};
  std::optional<Listing> replaced;  // its task stops when it goes, outside the guard
  {
    Guard guard(busy_);
    if (auto it = listings_.find(address); it != listings_.end()) replaced = std::move(it->second);
    listings_.insert_or_assign(address, std::move(record));
  }
}

void TreeState::forget_listing(const std::string& address) {
  std::unique_ptr<LoadTask> task;
  {
    Guard guard(busy_);
    if (auto it = listings_.find(address); it != listings_.end()) {
      task = std::move(it->second.task);
      listings_.erase(it);
    }
  }
  // The record is already gone here, and the guard released, so whatever the task's destructor
  // runs meets a consistent state.
  task.reset();
}

// Closes a row with all expanded rows below it, found by walking each one's parents. Deepest rows
// go first: with A at depth 0, B at 1 and C at 2, collapsing A handles C, B, A. The other way
// round, emptying A's store would take B and C out of the tree before their listings were
// forgotten.
void TreeState::collapse(GtkTreeListRow* row) {
  std::vector<std::pair<guint, Ref<GtkTreeListRow>>> doomed;
  for (Ref<GtkTreeListRow>& r : live_expanded()) {
    bool under = r.get() == row;
    for (Ref<GtkTreeListRow> up = adopt(gtk_tree_list_row_get_parent(r.get())); !under && up;
         up = adopt(gtk_tree_list_row_get_parent(up.get())))
      under = up.get() == row;
    if (under) doomed.emplace_back(gtk_tree_list_row_get_depth(r.get()), r);
  }
  // Covers a row that is open in the model but was not recorded in expanded_.
  if (doomed.empty() && gtk_tree_list_row_get_expanded(row)) doomed.emplace_back(gtk_tree_list_row_get_depth(row), share(row));
  std::stable_sort(doomed.begin(), doomed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [depth, r] : doomed) {
    if (auto address = tree_row_uri(r.get())) forget_listing(*address);
    // Without record or entries, a later ensure_listed on this store starts a fresh listing
    // instead of returning early.
    if (GListModel* children = gtk_tree_list_row_get_children(r.get()))
      if (GListStore* store = children_store(children)) g_list_store_remove_all(store);
    gtk_tree_list_row_set_expanded(r.get(), FALSE);
  }
  live_expanded();
}

void TreeState::reset() {
  // Only top-level rows need the call, as collapse takes their descendants along. The loop runs
  // over a copy because collapse prunes expanded_.
  for (Ref<GtkTreeListRow>& r : live_expanded())
    if (gtk_tree_list_row_get_depth(r.get()) == 0) collapse(r.get());
  std::map<std::string, Listing> dropped;
  {
    Guard guard(busy_);
    expanded_.clear();
    dropped = std::exchange(listings_, {});
    pending_.clear();
  }
  dropped.clear();
}

// Positions past the end have no row and are left out, so the result can be shorter than the
// input.
std::vector<Ref<GtkTreeListRow>> TreeState::rows_at(const std::vector<guint>& positions) const {
  std::vector<Ref<GtkTreeListRow>> out;
  if (!tree_) return out;
  for (guint p : positions)
    if (GtkTreeListRow* row = gtk_tree_list_model_get_row(tree_.get(), p)) out.push_back(adopt(row));
  return out;
}

std::vector<std::string> TreeState::expanded_addresses() {
  std::vector<Ref<GtkTreeListRow>> rows = live_expanded();
  std::stable_sort(rows.begin(), rows.end(), [](const Ref<GtkTreeListRow>& a, const Ref<GtkTreeListRow>& b) {
    return gtk_tree_list_row_get_depth(a.get()) < gtk_tree_list_row_get_depth(b.get());
  });
  std::vector<std::string> out;
  for (const Ref<GtkTreeListRow>& r : rows)
    if (auto address = tree_row_uri(r.get())) out.push_back(std::move(*address));
  return out;
}

// Replaces whatever was still pending; the new addresses are not added to the old ones.
void TreeState::set_pending(std::vector<std::string> addresses) {
  {
    Guard guard(busy_);
    pending_ = std::unordered_set<std::string>(std::make_move_iterator(addresses.begin()),
                                               std::make_move_iterator(addresses.end()));
  }
  restore_expanded();
}

// Scans rows from the top until nothing is pending or the rows end. Children follow their parent,
// so those already in the store are reached in the same pass. With "a" and "a/b" pending and "a"
// not yet listed, this pass opens "a" and leaves "a/b" for the call that its listing makes.
void TreeState::restore_expanded() {
  if (!tree_) return;
  for (guint p = 0; !pending_.empty(); ++p) {
    Ref<GtkTreeListRow> row = adopt(gtk_tree_list_model_get_row(tree_.get(), p));
    if (!row) break;
    auto address = tree_row_uri(row.get());
    if (!address) continue;
    auto it = pending_.find(*address);
    if (it == pending_.end()) continue;
    {
      Guard guard(busy_);
      // Removed before expanding, because set_expanded can lead back here and must not meet the
      // same address. An address whose row cannot expand is dropped as well.
      pending_.erase(it);
    }
    set_expanded(row.get(), true);
  }
}

// Relists each expanded folder into the store it already shows, so the old children stay visible
// until the merge. A new record replaces the old one even if that one's listing is still running.
void TreeState::refresh_expanded() {
  std::vector<Ref<GtkTreeListRow>> rows = live_expanded();
  std::stable_sort(rows.begin(), rows.end(), [](const Ref<GtkTreeListRow>& a, const Ref<GtkTreeListRow>& b) {
    return gtk_tree_list_row_get_depth(a.get()) < gtk_tree_list_row_get_depth(b.get());
  });
  for (const Ref<GtkTreeListRow>& r : rows) {
    auto address = tree_row_uri(r.get());
    GListModel* children = gtk_tree_list_row_get_children(r.get());
    GListStore* store = children != nullptr ? children_store(children) : nullptr;
    if (!address || store == nullptr) continue;
    auto list = std::make_shared<std::vector<Entry>>();
    Listing record{WeakObject<GListStore>(store), start_children_refresh(*address, list, store, weak_from_this())};
    decltype(listings_)::node_type replaced;
    {
      Guard guard(busy_);
      if (auto it = listings_.find(*address); it != listings_.end()) replaced = listings_.extract(it);
      listings_.insert_or_assign(*address, std::move(record));
    }
    // Destroys the old record and its task, now that the guard is released.
    replaced = {};
  }
}

void FolderModel::set_tree_enabled(bool on) {
  on = on && !sort_options_->grouping;  // grouped folders show flat
  if (on == tree_->expandable()) return;
  // The selection is saved as addresses because positions differ between the flat list and the
  // tree, and is applied again once the new model is set.
  const std::vector<std::string> keep = selected_uris();
  tree_->set_expandable(on);
  GtkTreeListModel* tree = tree_->tree();
  GListModel* list = tree != nullptr ? G_LIST_MODEL(tree) : G_LIST_MODEL(paced_.get());
  gtk_multi_selection_set_model(selection_.get(), list);
  select_uris(keep);
}

}  // namespace tw
