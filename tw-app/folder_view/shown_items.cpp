/*
 * A list model that holds an array of the store's visible items next to one flag for each store
 * item. The flags translate store positions into positions in the array. Three paths change both:
 * a full refill, a change told by the store, and a switch of the hidden setting. Each one finishes
 * flags and array before it tells its change, because handlers read the list again from inside the
 * signal. Items that leave are released only after that.
 */
#include "tw-app/folder_view/shown_items.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/base/gobject.hpp"

namespace {

// Two arrays that must change together: the number of flags set to 1 equals the size of `shown`. A
// store item that is null or hidden away has flag 0 and no place in `shown`.
struct ShownState {
  tw::Ref<GListModel> store;
  tw::Connection store_changed;
  // One flag per store item, in store order: whether it is in `shown`.
  std::vector<std::uint8_t> in_list;
  // The shown items in store order, each holding a reference.
  std::vector<GObject*> shown;
  bool show_hidden = false;
  // Called only for changes the store itself tells, not for a new store or a switch of the hidden
  // setting.
  std::function<void(guint, guint)> before_change;
};

}  // namespace

// GObject allocates this struct as plain memory and runs no C++ constructors, so the C++ members
// live in a separate object behind a pointer.
struct _TwShownItems {
  GObject parent_instance;
  ShownState* state;
};

static void tw_shown_items_list_init(GListModelInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TwShownItems, tw_shown_items, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, tw_shown_items_list_init))

namespace {

ShownState& state_of(TwShownItems* self) { return *self->state; }

bool kept(GObject* item, bool show_hidden) {
  // Objects that are not FileItems have no hidden mark and are kept whatever the setting.
  return show_hidden || !TW_IS_FILE_ITEM(item) || !tw::file_item::entry(TW_FILE_ITEM(item)).entry.is_hidden;
}

void unref_all(std::vector<GObject*>& items) {
  for (GObject* item : items) g_object_unref(item);
  items.clear();
}

// The position in `shown` of the store's position `p`: the kept items before it.
std::size_t shown_before(const ShownState& s, std::size_t p) {
  // With flags 1 0 1 1, store position 3 is shown position 2. A position at or past the end gives
  // the end of `shown`, which is where appended items go.
  if (p >= s.in_list.size()) return s.shown.size();
  return static_cast<std::size_t>(std::count(s.in_list.begin(), s.in_list.begin() + static_cast<std::ptrdiff_t>(p), 1));
}

// Every item of the store, each with a reference.
std::vector<GObject*> items_of(GListModel* store) {
  std::vector<GObject*> items;
  const guint n = g_list_model_get_n_items(store);
  items.reserve(n);
  // A null item keeps its slot, so indices here match store positions.
  for (guint i = 0; i < n; ++i) items.push_back(static_cast<GObject*>(g_list_model_get_item(store, i)));
  return items;
}

// Makes the list from all of the store's items, taking their references; tells one change.
void refill(TwShownItems* self, std::vector<GObject*> items) {
  ShownState& s = state_of(self);
  std::vector<GObject*> old;
  // The old items are set aside with their references, so handlers of the change can still use
  // them.
  old.swap(s.shown);
  s.in_list.assign(items.size(), 0);
  s.shown.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == nullptr) continue;
    if (kept(items[i], s.show_hidden)) {
      s.in_list[i] = 1;
      s.shown.push_back(items[i]);
    } else {
      g_object_unref(items[i]);
    }
  }
  // From empty to empty there is nothing to tell.
  if (!old.empty() || !s.shown.empty())
    g_list_model_items_changed(G_LIST_MODEL(self), 0, static_cast<guint>(old.size()),
                               static_cast<guint>(s.shown.size()));
  unref_all(old);
}

void on_store_changed(TwShownItems* self, guint position, guint removed, guint added) {
  ShownState& s = state_of(self);
  if (s.before_change) s.before_change(removed, added);
  // Positions past what was known mean a store changed before it was followed: start over.
  if (static_cast<std::size_t>(position) + removed > s.in_list.size()) {
    // The count of flags is of no use now, so everything is read again from the store, as one
    // change.
    tw::shown_items::set_store(self, s.store.get());
    return;
  }
  // With A, hidden B, C and D the flags are 1 0 1 1. Removing 2 at position 1 gives `at` 1 and
  // `gone` 1: only C leaves the shown list, at shown position 1.
  const std::size_t at = shown_before(s, position);
  const auto from = s.in_list.begin() + position;
  const auto gone = static_cast<std::size_t>(std::count(from, from + removed, 1));
  s.in_list.erase(from, from + removed);
  // Copies the pointers along with the references `shown` held, before their places are
  // overwritten or erased.
  std::vector<GObject*> dropped(s.shown.begin() + static_cast<std::ptrdiff_t>(at),
                                s.shown.begin() + static_cast<std::ptrdiff_t>(at + gone));
  std::vector<std::uint8_t> flags(added, 0);
  std::vector<GObject*> coming;
  coming.reserve(added);
  for (guint i = 0; i < added; ++i) {
    // The store tells its change after making it, so the new items already stand at `position`.
    // Each read gives a reference, which `shown` takes over or which is dropped below.
    auto* item = static_cast<GObject*>(g_list_model_get_item(s.store.get(), position + i));
    if (item == nullptr) continue;
    if (kept(item, s.show_hidden)) {
      flags[i] = 1;
      coming.push_back(item);
    } else {
      g_object_unref(item);
    }
  }
  // Counted from begin() again, since the erase above made `from` invalid.
  s.in_list.insert(s.in_list.begin() + position, flags.begin(), flags.end());
  const auto start = s.shown.begin() + static_cast<std::ptrdiff_t>(at);
  // As many in as out: the places are overwritten and the rest of the array need not move.
  if (gone == coming.size()) {
    std::copy(coming.begin(), coming.end(), start);
  } else {
    s.shown.erase(start, start + static_cast<std::ptrdiff_t>(gone));
    s.shown.insert(s.shown.begin() + static_cast<std::ptrdiff_t>(at), coming.begin(), coming.end());
  }
  // A change among hidden items alone updates the flags and tells nothing.
  if (gone > 0 || !coming.empty())
    g_list_model_items_changed(G_LIST_MODEL(self), static_cast<guint>(at), static_cast<guint>(gone),
                               static_cast<guint>(coming.size()));
  // Released only after the change is told: a handler above may still look at them.
  unref_all(dropped);
}

}  // namespace

// The state exists from construction until finalize, so the functions below can use it at once on
// a list without a store.
static void tw_shown_items_init(TwShownItems* self) { self->state = new ShownState(); }

static void tw_shown_items_dispose(GObject* object) {
  ShownState& s = state_of(TW_SHOWN_ITEMS(object));
  // Disconnected first, so the store can no longer call into a list being emptied. The state
  // itself stays until finalize, because calls can still arrive after dispose; they find an empty
  // list.
  s.store_changed.disconnect();
  s.store.reset();
  unref_all(s.shown);
  s.in_list.clear();
  G_OBJECT_CLASS(tw_shown_items_parent_class)->dispose(object);
}

static void tw_shown_items_finalize(GObject* object) {
  delete TW_SHOWN_ITEMS(object)->state;
  G_OBJECT_CLASS(tw_shown_items_parent_class)->finalize(object);
}

static void tw_shown_items_class_init(TwShownItemsClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_shown_items_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_shown_items_finalize;
}

static GType shown_get_item_type(GListModel*) { return TW_TYPE_FILE_ITEM; }

static guint shown_get_n_items(GListModel* list) {
  return static_cast<guint>(state_of(TW_SHOWN_ITEMS(list)).shown.size());
}

static gpointer shown_get_item(GListModel* list, guint position) {
  const ShownState& s = state_of(TW_SHOWN_ITEMS(list));
  // Null past the end is how a GListModel marks its end. Otherwise the caller gets a reference of
  // its own.
  if (position >= s.shown.size()) return nullptr;
  return g_object_ref(s.shown[position]);
}

static void tw_shown_items_list_init(GListModelInterface* iface) {
  iface->get_item_type = shown_get_item_type;
  iface->get_n_items = shown_get_n_items;
  iface->get_item = shown_get_item;
}

namespace tw::shown_items {

TwShownItems* create() { return TW_SHOWN_ITEMS(g_object_new(TW_TYPE_SHOWN_ITEMS, nullptr)); }

void set_store(TwShownItems* self, GListModel* store) {
  ShownState& s = state_of(self);
  Ref<GListModel> keep = share(store);  // `store` may be the one held now
  s.store_changed.disconnect();
  s.store = std::move(keep);
  // With no store the list is emptied and nothing is connected.
  refill(self, store != nullptr ? items_of(store) : std::vector<GObject*>{});
  if (store != nullptr)
    s.store_changed = connect(store, "items-changed", [self](GListModel*, guint position, guint removed, guint added) {
      // The handler holds `self` without a reference, so the connection does not keep the list
      // alive; dispose ends it in time.
      on_store_changed(self, position, removed, added);
    });
}

GListModel* store(TwShownItems* self) { return state_of(self).store.get(); }

bool show_hidden(TwShownItems* self) { return state_of(self).show_hidden; }

void set_show_hidden(TwShownItems* self, bool show) {
  ShownState& s = state_of(self);
  if (s.show_hidden == show) return;
  s.show_hidden = show;
  // Without a store only the setting is kept, and the next refill goes by it.
  if (!s.store) return;
  // Each run of hidden items joins or leaves where it stands, so the sort above handles a few
  // small changes; past a few dozen runs one change of the whole list costs less.
  constexpr std::size_t kMostRuns = 32;
  std::size_t runs = 0;
  std::vector<GObject*> items = items_of(s.store.get());
  const auto n = static_cast<guint>(items.size());
  bool in_run = false;
  for (guint i = 0; i < n; ++i) {
    GObject* item = items[i];
    // An item changes when its flag differs from what the new setting asks for. In visible,
    // hidden, hidden, visible, hidden there are 2 runs.
    const bool changes = item != nullptr && (i >= s.in_list.size() || (s.in_list[i] != 0) != kept(item, show));
    if (changes && !in_run) ++runs;
    in_run = changes;
  }
  if (runs == 0) {
    // Nothing moves, but the references read above must still be given back.
    for (GObject* item : items)
      if (item != nullptr) g_object_unref(item);
    return;
  }
  // Flags that do not match the store in number cannot be walked by position, so the list is made
  // anew. The refill takes over the references in `items`.
  if (runs > kMostRuns || s.in_list.size() != n) {
    refill(self, std::move(items));
    return;
  }
  // Run by run from the start; the list is whole at every change told.
  std::size_t at = 0;
  // `at` is the shown position that belongs to `i`. Showing hidden items with flags 1 0 0 1: the
  // first item moves `at` to 1, the run of two is inserted there and moves it to 3, and the last
  // item makes it 4. A run that leaves does not move it.
  for (guint i = 0; i < n;) {
    GObject* item = items[i];
    const bool was = s.in_list[i] != 0;
    if (item == nullptr || was == kept(item, show)) {
      if (was) ++at;
      // `shown` has its own reference to an item that stays, so the one read for this walk is
      // dropped.
      if (item != nullptr) g_object_unref(item);
      ++i;
      continue;
    }
    guint end = i;
    while (end < n && items[end] != nullptr && (s.in_list[end] != 0) == was && kept(items[end], show) != was) ++end;
    const auto length = static_cast<std::size_t>(end - i);
    const auto start = s.shown.begin() + static_cast<std::ptrdiff_t>(at);
    if (was) {
      // Items that leave have two references, the one `shown` held and the one in `items`. Both
      // are released, but only once the change is told.
      std::vector<GObject*> dropped(start, start + static_cast<std::ptrdiff_t>(length));
      s.shown.erase(start, start + static_cast<std::ptrdiff_t>(length));
      std::fill(s.in_list.begin() + i, s.in_list.begin() + end, 0);
      g_list_model_items_changed(G_LIST_MODEL(self), static_cast<guint>(at), static_cast<guint>(length), 0);
      unref_all(dropped);
      for (guint k = i; k < end; ++k) g_object_unref(items[k]);
    } else {
      s.shown.insert(start, items.begin() + i, items.begin() + end);  // takes their references
      std::fill(s.in_list.begin() + i, s.in_list.begin() + end, 1);
      g_list_model_items_changed(G_LIST_MODEL(self), static_cast<guint>(at), 0, static_cast<guint>(length));
      at += length;
    }
    i = end;
  }
}

void set_before_change(TwShownItems* self, std::function<void(guint removed, guint added)> before) {
  // Replaces the earlier function; an empty one turns the call off.
  state_of(self).before_change = std::move(before);
}

}  // namespace tw::shown_items
