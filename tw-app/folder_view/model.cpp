#include "tw-app/folder_view/model.hpp"

#include <algorithm>
#include <unordered_map>

#include "tw-app/folder_view/model_pace.hpp"
#include "tw-app/folder_view/shown_items.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"

// A fixed list of items in the order they had when taken, for the rows to follow while the
// sort goes through its steps. A vector: a list store's own sequence made taking a big folder's
// copy at every arrival cost a third of a second.
struct _TwHeldRows {
  GObject parent_instance;
  std::vector<GObject*>* items;
};

G_DECLARE_FINAL_TYPE(TwHeldRows, tw_held_rows, TW, HELD_ROWS, GObject)

static void tw_held_rows_list_init(GListModelInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TwHeldRows, tw_held_rows, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, tw_held_rows_list_init))

static void tw_held_rows_init(TwHeldRows* self) { self->items = new std::vector<GObject*>(); }

static void tw_held_rows_finalize(GObject* object) {
  TwHeldRows* self = TW_HELD_ROWS(object);
  for (GObject* item : *self->items) g_object_unref(item);
  delete self->items;
  G_OBJECT_CLASS(tw_held_rows_parent_class)->finalize(object);
}

static void tw_held_rows_class_init(TwHeldRowsClass* klass) { G_OBJECT_CLASS(klass)->finalize = tw_held_rows_finalize; }

static void tw_held_rows_list_init(GListModelInterface* iface) {
  iface->get_item_type = +[](GListModel*) -> GType { return TW_TYPE_FILE_ITEM; };
  iface->get_n_items = +[](GListModel* list) -> guint { return static_cast<guint>(TW_HELD_ROWS(list)->items->size()); };
  iface->get_item = +[](GListModel* list, guint position) -> gpointer {
    const std::vector<GObject*>& items = *TW_HELD_ROWS(list)->items;
    return position < items.size() ? g_object_ref(items[position]) : nullptr;
  };
}

namespace tw {

namespace {

TwHeldRows* held_rows_new() { return TW_HELD_ROWS(g_object_new(tw_held_rows_get_type(), nullptr)); }

void held_rows_clear(TwHeldRows* held) {
  for (GObject* item : *held->items) g_object_unref(item);
  held->items->clear();
}

void held_rows_fill(TwHeldRows* held, GListModel* list) {
  held_rows_clear(held);
  const guint n = g_list_model_get_n_items(list);
  held->items->reserve(n);
  for (guint i = 0; i < n; ++i) held->items->push_back(static_cast<GObject*>(g_list_model_get_item(list, i)));
}

// Puts the items that came after the copy was taken (taking over their references) where the
// sort puts them: those the filter lets through, in the sort's order, each after the rows it
// ties with, ties among them in the order they came. A search per item and one pass of moves:
// comparing every row would cost as much as reading them all again.
void held_rows_merge(TwHeldRows* held, std::vector<GObject*> arrived, GtkSorter* sorter, GtkFilter* filter) {
  std::erase_if(arrived, [filter](GObject* item) {
    if (filter == nullptr || gtk_filter_match(filter, item)) return false;
    g_object_unref(item);
    return true;
  });
  const auto before = [sorter](GObject* a, GObject* b) {
    return sorter != nullptr && gtk_sorter_compare(sorter, a, b) == GTK_ORDERING_SMALLER;
  };
  std::ranges::stable_sort(arrived, before);
  std::vector<GObject*>& rows = *held->items;
  std::vector<std::size_t> at(arrived.size());
  auto from = rows.begin();
  for (std::size_t i = 0; i < arrived.size(); ++i) {
    from = std::upper_bound(from, rows.end(), arrived[i], before);
    at[i] = static_cast<std::size_t>(from - rows.begin());
  }
  std::size_t end = rows.size();
  rows.resize(rows.size() + arrived.size());
  for (std::size_t i = arrived.size(); i-- > 0;) {
    std::move_backward(rows.begin() + static_cast<std::ptrdiff_t>(at[i]), rows.begin() + static_cast<std::ptrdiff_t>(end),
                       rows.begin() + static_cast<std::ptrdiff_t>(end + i + 1));
    rows[at[i] + i] = arrived[i];
    end = at[i];
  }
}


TwFileItem* item_at(GListModel* list, guint position) {
  gpointer object = g_list_model_get_item(list, position);
  if (object == nullptr) return nullptr;
  g_object_unref(object);  // the list keeps it alive
  return TW_FILE_ITEM(object);
}

// The list under the sort: the store's items less the hidden ones that are not shown.
TwShownItems* shown_items_of(GtkSortListModel* sorted) {
  return TW_SHOWN_ITEMS(gtk_sort_list_model_get_model(sorted));
}

// The filter takes its steps from the sort when they go on; they go off only as a filter is
// attached to a small store (update_filter_presence). GTK's filter model reads the match set of
// its filter when its steps are turned off, and has none once the filter is gone; and turning
// them off under a filter that is still working through a swapped store, then on again for the
// next large one, crashes GTK 4.18 (search results swapped in and out while typing). The rows
// are paced with the steps (see model_pace.hpp).
void set_steps(GtkSortListModel* sorted, GtkFilterListModel* filtered, TwPacedRows* rows, bool on) {
  gtk_sort_list_model_set_incremental(sorted, on);
  if (on) gtk_filter_list_model_set_incremental(filtered, on);
  paced_rows::set_paced(rows, on);
}

}  // namespace

bool has_hidden_item_in_range(GListModel* list, guint position, guint count) {
  for (guint i = position; i < position + count; ++i)
    if (TwFileItem* item = item_at(list, i); item != nullptr && file_item::entry(item).entry.is_hidden)
      return true;
  return false;
}

FolderModel::FolderModel()
    : filter_state_(std::make_shared<FilterState>()),
      sort_options_(std::make_shared<SortOptions>()),
      hidden_(false) {
  g_weak_ref_init(&store_, nullptr);
  filter_ = adopt(gtk_custom_filter_new(
      +[](gpointer item, gpointer data) -> gboolean {
        return static_cast<FilterState*>(data)->accepts(TW_FILE_ITEM(item));
      },
      filter_state_.get(), nullptr));
  // Hidden items leave first, in our own list, so the sort reads its items from an array; the
  // filter of typed patterns and facets comes after the sort, so typing changes no order.
  // Each list of shown items tells a change of its store before taking it in.
  for (int i = 0; i < 2; ++i) {
    TwShownItems* items = shown_items::create();
    shown_items::set_before_change(items, [this, i](guint removed, guint added) {
      if (removed == 0) hold_while_sorting(i == 0 ? first_sort_ : second_sort_, added);
    });
    shown_changed_[i] = connect(items, "items-changed", [this](GListModel* list, guint position, guint removed, guint added) {
      note_shown_change(list, position, removed, added);
    });
    GtkSortListModel* sort = gtk_sort_list_model_new(G_LIST_MODEL(items), nullptr);
    (i == 0 ? sort_model_ : kept_sort_) = adopt(sort);
    (i == 0 ? first_sort_ : second_sort_) = sort;
    sort_pending_[i] = connect(sort, "notify::pending", [this](GObject*, GParamSpec*) { release_when_sorted(); });
  }
  filter_model_ = adopt(gtk_filter_list_model_new(G_LIST_MODEL(g_object_ref(sort_model_.get())), nullptr));
  sort_pending_[2] = connect(filter_model_.get(), "notify::pending", [this](GObject*, GParamSpec*) { release_when_sorted(); });
  // Connected before the selection exists, so it runs before anything the selection's own
  // handler sets off.
  paced_ = adopt(paced_rows::create(G_LIST_MODEL(filter_model_.get())));
  sorted_items_changed_ = connect(paced_.get(), "items-changed", [this](GListModel*, guint, guint, guint) {
    sorted_items_valid_ = false;
    sorted_items_.clear();
  });
  selection_ = adopt(gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(paced_.get()))));
  tree_ = TreeState::create(G_LIST_MODEL(filter_model_.get()), sort_model_.get(), GTK_FILTER(filter_.get()));
  group_sorter_ = adopt(gtk_custom_sorter_new(
      +[](gconstpointer a, gconstpointer b, gpointer data) -> int {
        return gtk_ordering(compare_groups(TW_FILE_ITEM(const_cast<gpointer>(a)),
                                           TW_FILE_ITEM(const_cast<gpointer>(b)),
                                           *static_cast<SortOptions*>(data)));
      },
      sort_options_.get(), nullptr));
  // Until the details view brings its column sorter, names decide.
  item_sorter_ = adopt(gtk_custom_sorter_new(
      +[](gconstpointer a, gconstpointer b, gpointer data) -> int {
        return gtk_ordering(compare_items(TW_FILE_ITEM(const_cast<gpointer>(a)),
                                          TW_FILE_ITEM(const_cast<gpointer>(b)),
                                          *static_cast<SortOptions*>(data)));
      },
      sort_options_.get(), nullptr));
  gtk_sort_list_model_set_sorter(sort_model_.get(), GTK_SORTER(item_sorter_.get()));
  gtk_sort_list_model_set_sorter(kept_sort_.get(), GTK_SORTER(item_sorter_.get()));
  // What else changes the sorted list's order or its rows leaves the held copy behind.
  order_changed_[0] = connect(item_sorter_.get(), "changed", [this](GtkSorter*, GtkSorterChange) { forget_held_order(); });
  order_changed_[1] = connect(filter_.get(), "changed", [this](GtkFilter*, GtkFilterChange) { forget_held_order(); });
  order_changed_[2] = connect(filter_model_.get(), "notify::filter", [this](GObject*, GParamSpec*) { forget_held_order(); });
  order_changed_[3] = connect(filter_model_.get(), "notify::model", [this](GObject*, GParamSpec*) { forget_held_order(); });
  selection_changed_ = connect(selection_.get(), "selection-changed",
                               [this](GtkSelectionModel*, guint, guint) { selected_.reset(); });
  selection_items_changed_ = connect(selection_.get(), "items-changed",
                                     [this](GListModel*, guint, guint, guint) { selected_.reset(); });
}

FolderModel::~FolderModel() {
  if (release_ != 0) g_source_remove(release_);
  shown_items::set_before_change(shown_items_of(first_sort_), nullptr);
  shown_items::set_before_change(shown_items_of(second_sort_), nullptr);
  for (Connection& c : sort_pending_) c.disconnect();
  for (Connection& c : shown_changed_) c.disconnect();
  for (Connection& c : order_changed_) c.disconnect();
  for (GObject* item : arrived_) g_object_unref(item);
  sorted_items_changed_.disconnect();
  selection_changed_.disconnect();
  selection_items_changed_.disconnect();
  hidden_watch_.disconnect();
  column_sorter_changed_.disconnect();
  g_weak_ref_clear(&store_);
}

GListStore* FolderModel::store() const {
  gpointer s = g_weak_ref_get(const_cast<GWeakRef*>(&store_));
  if (s == nullptr) return nullptr;
  g_object_unref(s);
  return G_LIST_STORE(s);
}

bool FolderModel::filter_attached() const {
  return gtk_filter_list_model_get_filter(filter_model_.get()) != nullptr;
}

bool FolderModel::steps_pending() const {
  return held_ || gtk_filter_list_model_get_pending(filter_model_.get()) != 0 ||
         gtk_sort_list_model_get_pending(sort_model_.get()) != 0 || paced_rows::catching_up(paced_.get());
}

bool FolderModel::filter_needed() const { return filter_state_->restricts_beyond_hidden(); }

void FolderModel::update_filter_presence(bool changed) {
  const bool before = filter_attached();
  const bool needed = filter_needed();
  if (needed && !before) {
    gtk_filter_list_model_set_filter(filter_model_.get(), GTK_FILTER(filter_.get()));
    // Steps left on while no filter was (see set_steps) end now for a small folder.
    if (!gtk_sort_list_model_get_incremental(sort_model_.get()))
      gtk_filter_list_model_set_incremental(filter_model_.get(), FALSE);
  }
  if (!needed && before) gtk_filter_list_model_set_filter(filter_model_.get(), nullptr);
  if (changed && before && needed) gtk_filter_changed(GTK_FILTER(filter_.get()), GTK_FILTER_CHANGE_DIFFERENT);
}

void FolderModel::set_store(GListStore* store) {
  end_hold();
  place_store(store, false);
}

void FolderModel::hold_while_sorting(GtkSortListModel* sort, guint added) {
  if (held_ || added == 0 || sort != sort_model_.get() || !gtk_sort_list_model_get_incremental(sort) ||
      gtk_sort_list_model_get_pending(sort) != 0 || gtk_filter_list_model_get_pending(filter_model_.get()) != 0 ||
      shown() != G_LIST_MODEL(paced_.get()) || paced_rows::source(paced_.get()) != G_LIST_MODEL(filter_model_.get()))
    return;
  // The items above are still the sorted ones: the sort sees the change only after this.
  take_held_copy();
  paced_rows::hold_on_copy(paced_.get(), G_LIST_MODEL(held_.get()));
  release_when_sorted();
}

// The copy of the sorted list as it is now: the last one with what came since merged in, or,
// when something else changed meanwhile (or the sort also orders by group), read anew.
void FolderModel::take_held_copy() {
  GListModel* sorted = G_LIST_MODEL(filter_model_.get());
  const bool merge = spare_ && held_current_ && gtk_sort_list_model_get_section_sorter(sort_model_.get()) == nullptr;
  held_ = spare_ ? std::move(spare_) : adopt(held_rows_new());
  if (merge) {
    held_rows_merge(held_.get(), std::exchange(arrived_, {}), gtk_sort_list_model_get_sorter(sort_model_.get()),
                    gtk_filter_list_model_get_filter(filter_model_.get()));
    if (held_->items->size() == g_list_model_get_n_items(sorted)) return;
  }
  for (GObject* item : arrived_) g_object_unref(item);
  arrived_.clear();
  held_rows_fill(held_.get(), sorted);
  held_current_ = true;
}

void FolderModel::forget_held_order() {
  held_current_ = false;
  for (GObject* item : arrived_) g_object_unref(item);
  arrived_.clear();
  if (spare_) held_rows_clear(spare_.get());
}

// Items that come at the end of the shown list wait for the next hold's merge; a change
// anywhere else makes it read the list anew.
void FolderModel::note_shown_change(GListModel* list, guint position, guint removed, guint added) {
  if (!held_current_ || list != G_LIST_MODEL(shown_items_of(sort_model_.get()))) return;
  if (removed != 0 || position + added != g_list_model_get_n_items(list)) {
    forget_held_order();
    return;
  }
  arrived_.reserve(arrived_.size() + added);
  for (guint i = position; i < position + added; ++i) arrived_.push_back(static_cast<GObject*>(g_list_model_get_item(list, i)));
}

void FolderModel::release_when_sorted() {
  if (!held_ || release_ != 0) return;
  // Told from inside the sort's own change, before the layers above have seen it.
  release_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
    auto* self = static_cast<FolderModel*>(data);
    self->release_ = 0;
    if (gtk_sort_list_model_get_pending(self->sort_model_.get()) == 0 &&
        gtk_filter_list_model_get_pending(self->filter_model_.get()) == 0)
      self->end_hold();
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

// The rows follow the sorted list again: what changed meanwhile comes in as one change.
void FolderModel::end_hold() {
  if (!held_) return;
  if (paced_rows::source(paced_.get()) != G_LIST_MODEL(held_.get())) {
    held_.reset();
    forget_held_order();
    return;
  }
  paced_rows::set_source(paced_.get(), G_LIST_MODEL(filter_model_.get()));
  // Nothing follows the copy now: its room (and, while nothing else changed, its rows) serves
  // the next hold.
  if (!held_current_) held_rows_clear(held_.get());
  spare_ = std::move(held_);
}

void FolderModel::drop_kept() {
  TwShownItems* kept = shown_items_of(kept_sort_.get());
  if (shown_items::store(kept) != nullptr) shown_items::set_store(kept, nullptr);
}

void FolderModel::place_store(GListStore* store, bool keep_current) {
  forget_held_order();
  GListStore* current = this->store();
  if (store != current) {
    collapsed_.clear();
    tree_->reset();
    g_weak_ref_set(&store_, store);
  }
  hidden_watch_.disconnect();
  // Whether it holds hidden items is found once asked: reading every item of 100,000 took
  // 20 ms of the dispatch each time a search's results gave the folder back.
  hidden_ = store == nullptr ? std::optional<bool>(false) : std::nullopt;
  // Large folders are filtered and sorted in steps, so typing a filter does not stall the window.
  // The steps are turned on before a large store comes and off only once a small one is in:
  // turning them off first would finish filtering and sorting the store being replaced (a
  // search's results replacing 100,000 items held the main loop for most of a second).
  const bool large = store != nullptr && g_list_model_get_n_items(G_LIST_MODEL(store)) > kIncrementalItems;
  // The chains trade places when the kept store comes back, or when the current one is to be
  // kept: the kept chain is sorted already and has followed its store meanwhile.
  GListModel* kept = shown_items::store(shown_items_of(kept_sort_.get()));
  const bool back = store != nullptr && G_LIST_MODEL(store) == kept;
  const bool keep = !back && keep_current && kept == nullptr && current != nullptr && store != current;
  if (back || keep) std::swap(sort_model_, kept_sort_);
  if (large) set_steps(sort_model_.get(), filter_model_.get(), paced_.get(), true);
  if (!back) shown_items::set_store(shown_items_of(sort_model_.get()), store != nullptr ? G_LIST_MODEL(store) : nullptr);
  if (back || keep) gtk_filter_list_model_set_model(filter_model_.get(), G_LIST_MODEL(sort_model_.get()));
  if (!large) set_steps(sort_model_.get(), filter_model_.get(), paced_.get(), false);
  // Only a store kept for a search's results stays aside.
  if (!keep_current) drop_kept();
  if (store != nullptr)
    hidden_watch_ = connect(store, "items-changed", [this](GListModel*, guint position, guint removed, guint added) {
      on_store_items_changed(position, removed, added);
    });
}

void FolderModel::on_store_items_changed(guint position, guint, guint added) {
  GListStore* s = store();
  if (s == nullptr) return;
  // A large folder is sorted and filtered in steps between frames: re-sorting 100,000 items
  // for every slice of a listing would hold the main loop for tens of milliseconds.
  const bool large = g_list_model_get_n_items(G_LIST_MODEL(s)) > kIncrementalItems;
  if (gtk_sort_list_model_get_incremental(sort_model_.get()) != large)
    set_steps(sort_model_.get(), filter_model_.get(), paced_.get(), large);
  if (!hidden_) return;
  if (!*hidden_ && added > 0 && has_hidden_item_in_range(G_LIST_MODEL(s), position, added))
    hidden_ = true;
  else if (*hidden_ && g_list_model_get_n_items(G_LIST_MODEL(s)) == 0)
    hidden_ = false;
}

void FolderModel::note_hidden_items(GListStore* s) {
  if (s == nullptr || s != store()) return;
  hidden_ = true;
}

bool FolderModel::has_hidden() const {
  if (!hidden_) {
    GListStore* s = store();
    hidden_ = s != nullptr && has_hidden_item_in_range(G_LIST_MODEL(s), 0, g_list_model_get_n_items(G_LIST_MODEL(s)));
  }
  return *hidden_;
}

void FolderModel::forget_collapsed(GListStore* s) {
  if (s == store()) collapsed_.clear();
}

bool FolderModel::set_filter(const SearchFacets& facets, const SearchFacets& typed) {
  bool changed = filter_state_->set_facets(facets, typed);
  if (changed) update_filter_presence(true);
  return changed;
}

// The items of a small store as the chain will show them once no filter is left: the hidden
// ones that are not shown left out, the rest in the sort's order.
Ref<GListStore> FolderModel::sorted_copy(GListStore* store) const {
  GListModel* list = G_LIST_MODEL(store);
  std::vector<gpointer> items;
  const guint n = g_list_model_get_n_items(list);
  items.reserve(n);
  for (guint i = 0; i < n; ++i) {
    auto* item = static_cast<TwFileItem*>(g_list_model_get_item(list, i));
    if (filter_state_->show_hidden || !file_item::entry(item).entry.is_hidden) items.push_back(item);
    else g_object_unref(item);
  }
  GtkSorter* sorter = gtk_sort_list_model_get_sorter(sort_model_.get());
  if (sorter != nullptr)
    std::ranges::stable_sort(items, [sorter](gpointer a, gpointer b) {
      return gtk_sorter_compare(sorter, a, b) == GTK_ORDERING_SMALLER;
    });
  Ref<GListStore> copy = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
  g_list_store_splice(copy.get(), 0, 0, items.data(), static_cast<guint>(items.size()));
  for (gpointer item : items) g_object_unref(item);
  return copy;
}

void FolderModel::set_store_with_filter_text(GListStore* store, std::string_view text, bool keep_current) {
  end_hold();
  // The attached filter reads the text as it filters, so the new store is let through by it.
  const bool changed = filter_state_->set_text(text);
  // The view is shown what the chain will hold at the end of this change, so it sees one change
  // instead of a row for every item dropped and built again in between:
  // - a small store under a filter at work on a large one would be held back until the filter's
  //   next step; with no filter left, its sorted items show at once;
  // - a large store that a filter will go through in steps shows nothing until the first step,
  //   and its unfiltered items are not worth the rows they would be bound to meanwhile.
  Ref<GListStore> bridge;
  const bool plain = store != nullptr && store != this->store() && !sort_options_->grouping &&
                     shown() == G_LIST_MODEL(paced_.get());
  const guint count = store != nullptr ? g_list_model_get_n_items(G_LIST_MODEL(store)) : 0;
  if (plain && count <= kIncrementalItems && filter_attached() && !filter_needed())
    bridge = sorted_copy(store);
  else if (plain && count > kIncrementalItems && filter_needed())
    bridge = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
  if (bridge) paced_rows::set_source(paced_.get(), G_LIST_MODEL(bridge.get()));
  place_store(store, keep_current);
  if (changed) update_filter_presence(true);
  if (bridge) paced_rows::set_source(paced_.get(), G_LIST_MODEL(filter_model_.get()));
}

bool FolderModel::set_filter_text(std::string_view text) {
  bool changed = filter_state_->set_text(text);
  if (changed) update_filter_presence(true);
  return changed;
}

bool FolderModel::set_show_hidden(bool show) {
  if (filter_state_->show_hidden == show) return false;
  filter_state_->show_hidden = show;
  // The typed filter sees only what the list of shown items hands it: nothing to filter again.
  shown_items::set_show_hidden(shown_items_of(sort_model_.get()), show);
  shown_items::set_show_hidden(shown_items_of(kept_sort_.get()), show);
  return true;
}

bool FolderModel::set_chooser_filter(ChooserListing listing) {
  bool changed = filter_state_->set_chooser(std::move(listing));
  if (changed) update_filter_presence(true);
  return changed;
}

void FolderModel::sort_options_changed() {
  gtk_sorter_changed(GTK_SORTER(item_sorter_.get()), GTK_SORTER_CHANGE_DIFFERENT);
}

void FolderModel::set_sort_role(std::optional<std::pair<Role, Direction>> role) {
  if (sort_options_->role_sort == role) return;
  sort_options_->role_sort = role;
  sort_options_changed();
}

void FolderModel::set_folders_first(bool on) {
  if (sort_options_->folders_first == on) return;
  sort_options_->folders_first = on;
  sort_options_changed();
}

void FolderModel::set_folder_links_with_folders(bool on) {
  if (sort_options_->folder_links_with_folders == on) return;
  sort_options_->folder_links_with_folders = on;
  sort_options_changed();
}

void FolderModel::attach_column_sorter(GtkSorter* column_sorter) {
  column_sorter_changed_.disconnect();
  column_sorter_ = share(column_sorter);
  sort_options_->column_sorter = column_sorter;
  auto descending = [](GtkSorter* s) {
    return GTK_IS_COLUMN_VIEW_SORTER(s) &&
           gtk_column_view_sorter_get_primary_sort_column(GTK_COLUMN_VIEW_SORTER(s)) != nullptr &&
           gtk_column_view_sorter_get_primary_sort_order(GTK_COLUMN_VIEW_SORTER(s)) == GTK_SORT_DESCENDING;
  };
  sort_options_->column_descending = descending(column_sorter);
  column_sorter_changed_ = connect(column_sorter, "changed", [this, descending](GtkSorter* s, GtkSorterChange) {
    sort_options_->column_descending = descending(s);
    if (!sort_options_->role_sort) sort_options_changed();
  });
  sort_options_changed();
}

void FolderModel::set_grouping(std::optional<Grouping> grouping) {
  std::optional<GroupClocks> clocks;
  if (grouping) {
    clocks = GroupClocks::now();
    if (!clocks) grouping.reset();
  }
  const bool was_on = sort_options_->grouping.has_value();
  if (grouping == sort_options_->grouping && clocks == sort_options_->clocks) return;
  if (grouping != sort_options_->grouping) collapsed_.clear();
  forget_held_order();  // groups order the list before the sort does
  // Grouped folders show flat.
  if (grouping) set_tree_enabled(false);
  const std::vector<std::string> keep = selected_uris();
  sort_options_->grouping = grouping;
  sort_options_->clocks = clocks;
  if (grouping) {
    if (was_on) {
      SortOptions* options = sort_options_.get();
      group_sorter_ = adopt(gtk_custom_sorter_new(
          +[](gconstpointer a, gconstpointer b, gpointer data) -> int {
            return gtk_ordering(compare_groups(TW_FILE_ITEM(const_cast<gpointer>(a)),
                                               TW_FILE_ITEM(const_cast<gpointer>(b)),
                                               *static_cast<SortOptions*>(data)));
          },
          options, nullptr));
    }
    gtk_sort_list_model_set_section_sorter(sort_model_.get(), GTK_SORTER(group_sorter_.get()));
    gtk_sort_list_model_set_section_sorter(kept_sort_.get(), GTK_SORTER(group_sorter_.get()));
  } else {
    gtk_sort_list_model_set_section_sorter(sort_model_.get(), nullptr);
    gtk_sort_list_model_set_section_sorter(kept_sort_.get(), nullptr);
  }
  select_uris(keep);
}

bool FolderModel::grouping_outdated() const {
  if (!sort_options_->grouping) return false;
  auto fresh = GroupClocks::now();
  return !fresh || !(fresh == sort_options_->clocks);
}

std::optional<std::string> FolderModel::group_label(TwFileItem* item) const {
  if (!sort_options_->grouping || !sort_options_->clocks) return std::nullopt;
  return file_item::group(item, *sort_options_->grouping, *sort_options_->clocks)->label;
}

std::vector<TwFileItem*> FolderModel::selected_items() const {
  std::vector<TwFileItem*> out;
  GtkBitset* set = gtk_selection_model_get_selection(selection());
  out.reserve(static_cast<std::size_t>(gtk_bitset_get_size(set)));
  GtkBitsetIter iter;
  guint position = 0;
  for (bool ok = gtk_bitset_iter_init_first(&iter, set, &position); ok;
       ok = gtk_bitset_iter_next(&iter, &position))
    if (TwFileItem* i = item(position)) out.push_back(i);
  gtk_bitset_unref(set);
  return out;
}

std::vector<std::string> FolderModel::selected_uris() const {
  std::vector<std::string> out;
  for (TwFileItem* i : selected_items()) out.push_back(file_item::entry(i).entry.uri);
  return out;
}

std::shared_ptr<const SelectedItems> FolderModel::selected_summary() {
  if (selected_) return selected_;
  auto summary = std::make_shared<SelectedItems>();
  bool complete = true;
  GtkBitset* set = gtk_selection_model_get_selection(selection());
  const guint64 selected = gtk_bitset_get_size(set);
  summary->items.reserve(static_cast<std::size_t>(selected));
  GListModel* list = shown();
  const bool sorted_shown = list == G_LIST_MODEL(paced_.get());
  const guint n = g_list_model_get_n_items(list);
  // Each item through the layers costs about as much as reading the whole sorted list once
  // when most of it is selected, and the list read once serves every later selection of it.
  if (sorted_shown && !sorted_items_valid_ && selected * 2 > n) {
    sorted_items_.clear();
    sorted_items_.reserve(n);
    for (guint p = 0; p < n; ++p) {
      gpointer object = g_list_model_get_item(list, p);
      if (object == nullptr) break;
      sorted_items_.push_back(adopt(TW_FILE_ITEM(object)));
    }
    sorted_items_valid_ = sorted_items_.size() == n;
  }
  const bool from_sorted = sorted_shown && sorted_items_valid_ && sorted_items_.size() == n;
  auto add = [&](TwFileItem* i) {
    const Entry& e = file_item::entry(i).entry;
    if (e.is_dir && !e.is_shortcut_link()) {
      complete = false;
    } else if (e.size) {
      summary->total_size += *e.size;
    } else {
      complete = false;
    }
  };
  // One pass over the selection, keeping the reference the list hands out.
  GtkBitsetIter iter;
  guint position = 0;
  for (bool ok = gtk_bitset_iter_init_first(&iter, set, &position); ok; ok = gtk_bitset_iter_next(&iter, &position)) {
    if (from_sorted) {
      if (position >= n) continue;
      summary->items.push_back(sorted_items_[position]);
      add(sorted_items_[position].get());
      continue;
    }
    gpointer object = g_list_model_get_item(list, position);
    if (object == nullptr) continue;
    TwFileItem* i = TW_FILE_ITEM(object);
    summary->items.push_back(adopt(i));
    add(i);
  }
  gtk_bitset_unref(set);
  summary->count = static_cast<std::uint32_t>(summary->items.size());
  summary->total_complete = complete && summary->count != 0;
  selected_ = summary;
  return selected_;
}

std::vector<std::string> uris_of_items(const std::vector<TwFileItem*>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (TwFileItem* i : items) out.push_back(file_item::entry(i).entry.uri);
  return out;
}

std::vector<Entry> entries_of_items(const std::vector<TwFileItem*>& items) {
  std::vector<Entry> out;
  out.reserve(items.size());
  for (TwFileItem* i : items) out.push_back(file_item::entry(i).entry.clone());
  return out;
}

void FolderModel::catch_up_rows() const {
  if (shown() == G_LIST_MODEL(paced_.get())) paced_rows::catch_up_now(paced_.get());
}

void FolderModel::select_uris(const std::vector<std::string>& uris) {
  // A selection asked for is made on the complete list, not on rows still catching up.
  if (!uris.empty()) catch_up_rows();
  std::unordered_set<std::string> wanted(uris.begin(), uris.end());
  GtkBitset* selected = gtk_bitset_new_empty();
  const guint n = g_list_model_get_n_items(shown());
  if (!wanted.empty())
    for (guint p = 0; p < n; ++p)
      if (TwFileItem* i = item(p); i != nullptr && (wanted.contains(file_item::entry(i).entry.uri) ||
                                                    wanted.contains(file_item::comparable_uri(i))))
        gtk_bitset_add(selected, p);
  GtkBitset* mask = gtk_bitset_new_range(0, n);
  // One call: the selection changes once, not once per item.
  gtk_selection_model_set_selection(selection(), selected, mask);
  gtk_bitset_unref(mask);
  gtk_bitset_unref(selected);
}

std::optional<guint> FolderModel::position_of_address(const std::string& address) const {
  catch_up_rows();
  const guint n = g_list_model_get_n_items(shown());
  for (guint p = 0; p < n; ++p)
    if (TwFileItem* i = item(p);
        i != nullptr && (file_item::entry(i).entry.uri == address || file_item::comparable_uri(i) == address))
      return p;
  return std::nullopt;
}

std::optional<guint> FolderModel::first_selected_position() const {
  GtkBitset* set = gtk_selection_model_get_selection(selection());
  std::optional<guint> out;
  if (!gtk_bitset_is_empty(set)) out = gtk_bitset_get_minimum(set);
  gtk_bitset_unref(set);
  return out;
}

TwFileItem* FolderModel::item(guint position) const { return item_at(shown(), position); }

std::optional<std::string> FolderModel::name_at(guint position) const {
  TwFileItem* i = item(position);
  if (i == nullptr) return std::nullopt;
  return file_item::entry(i).entry.name;
}

}  // namespace tw
