#include "tw-app/folder_view/model_pace.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/base/gobject.hpp"

namespace {

using tw::paced_rows::kHeadRows;
using tw::paced_rows::kRowsPerTurn;
constexpr guint kUnlimited = std::numeric_limits<guint>::max();

// The list shows `head` and then the source from `tail_from` on. In step, `head` is the
// source's first items and `tail_from` their count.
struct PacedState {
  tw::Ref<GListModel> source;
  tw::Connection source_changed;
  std::vector<tw::Ref<GObject>> head;
  guint tail_from = 0;
  bool in_step = true;
  bool paced = false;
  bool unpace_when_caught_up = false;
  guint turn = 0;
  // Rows built and torn down in this main-loop turn; `turn_over` clears it in the next.
  guint spent = 0;
  guint turn_over = 0;
};

}  // namespace

struct _TwPacedRows {
  GObject parent_instance;
  PacedState* state;
};

static void tw_paced_rows_list_init(GListModelInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TwPacedRows, tw_paced_rows, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, tw_paced_rows_list_init))

namespace {

PacedState& state_of(TwPacedRows* self) { return *self->state; }

guint source_count(const PacedState& s) { return s.source ? g_list_model_get_n_items(s.source.get()) : 0; }

tw::Ref<GObject> source_item(const PacedState& s, guint position) {
  return tw::adopt(static_cast<GObject*>(g_list_model_get_item(s.source.get(), position)));
}

void emit(TwPacedRows* self, guint position, guint removed, guint added) {
  if (removed != 0 || added != 0) g_list_model_items_changed(G_LIST_MODEL(self), position, removed, added);
}

// In step: the head is the source's first items again.
void refill_head(PacedState& s) {
  const guint n = std::min(source_count(s), kHeadRows);
  s.head.clear();
  s.head.reserve(n);
  for (guint i = 0; i < n; ++i) s.head.push_back(source_item(s, i));
  s.tail_from = n;
}

void caught_up(PacedState& s) {
  s.in_step = true;
  refill_head(s);
  if (std::exchange(s.unpace_when_caught_up, false)) s.paced = false;
}

gboolean clear_spent(gpointer data) {
  PacedState& s = state_of(TW_PACED_ROWS(data));
  s.spent = 0;
  s.turn_over = 0;
  return G_SOURCE_REMOVE;
}

void charge(TwPacedRows* self, guint rows) {
  PacedState& s = state_of(self);
  if (!s.paced || rows == 0) return;
  s.spent += rows;
  if (s.turn_over == 0) s.turn_over = g_idle_add_full(G_PRIORITY_HIGH, clear_spent, self, nullptr);
}

// What this turn may still build and tear down.
guint allowance(const PacedState& s) {
  if (!s.paced) return kUnlimited;
  return s.spent < kRowsPerTurn ? kRowsPerTurn - s.spent : 0;
}

// Brings the head closer to the source's first items, replacing runs of rows while the rows
// built and torn down stay within `budget` (a row an item that comes or goes; an item that
// only moves keeps its row within one change). True once the rows are in step.
bool catch_up(TwPacedRows* self, guint budget) {
  PacedState& s = state_of(self);
  const guint wanted = std::min(s.tail_from, kHeadRows);
  std::vector<tw::Ref<GObject>> target;
  target.reserve(wanted);
  for (guint i = 0; i < wanted; ++i) target.push_back(source_item(s, i));
  guint spent = 0;
  for (;;) {
    const std::size_t h = s.head.size();
    std::size_t at = 0;
    while (at < h && at < target.size() && s.head[at].get() == target[at].get()) ++at;
    if (at == h && at == target.size()) break;
    if (spent >= budget) return false;
    // Where each first row's item stands now: an item the source moved up must leave its stale
    // row before it comes in again, or the list would hold it twice.
    std::unordered_map<GObject*, std::size_t> row_of;
    for (std::size_t i = at; i < h; ++i) row_of.emplace(s.head[i].get(), i);
    if (at < target.size()) {
      const auto found = row_of.find(target[at].get());
      if (found != row_of.end() && found->second > at) {
        s.head.erase(s.head.begin() + static_cast<std::ptrdiff_t>(found->second));
        spent += 1;
        charge(self, 1);
        emit(self, static_cast<guint>(found->second), 1, 0);
        continue;
      }
    }
    if (at == target.size()) {
      // Only rows to take away: from the end of the first rows, where the view keeps none or
      // few. Each one taken within the view pulls in a row from below, if there is one.
      const guint each = source_count(s) > s.tail_from ? 2 : 1;
      const std::size_t removed = std::min<std::size_t>(h - at, std::max(1u, (budget - spent) / each));
      s.head.resize(h - removed);
      spent += static_cast<guint>(removed) * each;
      charge(self, static_cast<guint>(removed) * each);
      emit(self, static_cast<guint>(h - removed), static_cast<guint>(removed), 0);
      continue;
    }
    // Replace the first rows one for one, or add where the head has none, while what the run
    // builds and tears down fits the budget; an item that only moves keeps its row.
    std::unordered_map<GObject*, int> balance;
    guint cost = 0;
    std::size_t removed = 0, added = 0;
    auto shift = [&](GObject* item, int by) {
      int& b = balance[item];
      cost = cost - static_cast<guint>(std::abs(b)) + static_cast<guint>(std::abs(b + by));
      b += by;
    };
    while (at + added < target.size()) {
      const bool paired = at + removed < h;
      // The run ends before an item that a row after it still holds.
      if (added > 0) {
        const auto found = row_of.find(target[at + added].get());
        if (found != row_of.end() && found->second >= at + removed + (paired ? 1 : 0)) break;
      }
      if (paired) shift(s.head[at + removed].get(), -1);
      shift(target[at + added].get(), 1);
      if (spent + cost > budget && added > 0) {
        if (paired) shift(s.head[at + removed].get(), 1);
        shift(target[at + added].get(), -1);
        break;
      }
      removed += paired ? 1 : 0;
      ++added;
    }
    spent += std::max(cost, 1u);
    charge(self, cost);
    const auto first = s.head.begin() + static_cast<std::ptrdiff_t>(at);
    s.head.erase(first, first + static_cast<std::ptrdiff_t>(removed));
    s.head.insert(s.head.begin() + static_cast<std::ptrdiff_t>(at),
                  target.begin() + static_cast<std::ptrdiff_t>(at),
                  target.begin() + static_cast<std::ptrdiff_t>(at + added));
    emit(self, static_cast<guint>(at), static_cast<guint>(removed), static_cast<guint>(added));
  }
  // The source's items between the head and the tail come in below the first rows, at once.
  const guint h = static_cast<guint>(s.head.size());
  const guint between = s.tail_from - h;
  s.tail_from = h;
  caught_up(s);
  emit(self, h, 0, between);
  return true;
}

gboolean next_turn(gpointer data) {
  auto* self = TW_PACED_ROWS(data);
  PacedState& s = state_of(self);
  if (!catch_up(self, allowance(s))) return G_SOURCE_CONTINUE;
  s.turn = 0;
  return G_SOURCE_REMOVE;
}

// The first rows that no longer match the source's first items leave at once.
void drop_replaced_head(TwPacedRows* self) {
  PacedState& s = state_of(self);
  const std::size_t wanted = std::min(s.tail_from, kHeadRows);
  std::size_t at = 0;
  while (at < s.head.size() && at < wanted && s.head[at].get() == source_item(s, static_cast<guint>(at)).get()) ++at;
  const std::size_t gone = s.head.size() - at;
  s.head.resize(at);
  emit(self, static_cast<guint>(at), static_cast<guint>(gone), 0);
}

// The first rows that hold any of the source's `count` items from `position` on leave, last
// first, so no item stays shown twice.
void drop_from_head(TwPacedRows* self, guint position, guint count) {
  PacedState& s = state_of(self);
  if (count == 0 || s.head.empty()) return;
  std::unordered_set<GObject*> coming;
  for (guint i = position; i < position + count; ++i) coming.insert(source_item(s, i).get());
  for (std::size_t i = s.head.size(); i-- > 0;)
    if (coming.contains(s.head[i].get())) {
      s.head.erase(s.head.begin() + static_cast<std::ptrdiff_t>(i));
      charge(self, 1);
      emit(self, static_cast<guint>(i), 1, 0);
    }
}

// Items of the source's `count` from `position` on that the first rows do not hold: a sort
// tells a few items put in among the first rows as one wide change, and a view keeps the rows
// of the items it already shows within a change.
guint new_first_rows(const PacedState& s, guint position, guint count) {
  std::unordered_set<GObject*> shown;
  for (const tw::Ref<GObject>& item : s.head) shown.insert(item.get());
  guint fresh = 0;
  for (guint i = position; i < position + count; ++i)
    if (!shown.contains(source_item(s, i).get())) ++fresh;
  return fresh;
}

void on_source_changed(TwPacedRows* self, guint position, guint removed, guint added) {
  PacedState& s = state_of(self);
  const guint h = static_cast<guint>(s.head.size());
  bool arrival = false;
  if (s.in_step) {
    // Rows of the first ones that this change would build or tear down.
    const guint gone = position < h ? std::min(removed, h - position) : 0;
    const guint come = position < kHeadRows ? std::min(added, kHeadRows - position) : 0;
    // Unpaced, many new first rows at once (a folder or a search's answer into an empty pane)
    // still come by turns: the rows they replace go at once, so nothing stale stays shown.
    if (!s.paced && come > kRowsPerTurn && new_first_rows(s, position, come) > kRowsPerTurn) {
      arrival = true;
      s.paced = true;
      s.unpace_when_caught_up = true;
    }
    if (gone + come <= allowance(s)) {
      charge(self, gone + come);
      refill_head(s);
      return emit(self, position, removed, added);
    }
  }
  // Below the first rows a change builds no row: it goes through at once, and a stale first
  // row that holds one of the items it brings goes too.
  if (position >= s.tail_from && position - s.tail_from + h >= kHeadRows) {
    emit(self, position - s.tail_from + h, removed, added);
    if (!s.in_step) drop_from_head(self, position, added);
    if (s.in_step) refill_head(s);
    return;
  }
  s.in_step = false;
  if (position + removed > s.tail_from) {
    // What the change takes of the items shown below the first rows leaves at once; what it
    // adds comes in with the first rows, by turns.
    const guint from_tail = position + removed - s.tail_from;
    s.tail_from = position + added;
    emit(self, h, from_tail, 0);
  } else {
    s.tail_from = s.tail_from - removed + added;
  }
  if (arrival) drop_replaced_head(self);
  if (catch_up(self, allowance(s))) return;
  if (s.turn == 0) s.turn = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, next_turn, self, nullptr);
}

}  // namespace

static void tw_paced_rows_init(TwPacedRows* self) { self->state = new PacedState(); }

static void tw_paced_rows_dispose(GObject* object) {
  PacedState& s = state_of(TW_PACED_ROWS(object));
  if (s.turn != 0) g_source_remove(std::exchange(s.turn, 0));
  if (s.turn_over != 0) g_source_remove(std::exchange(s.turn_over, 0));
  s.source_changed.disconnect();
  G_OBJECT_CLASS(tw_paced_rows_parent_class)->dispose(object);
}

static void tw_paced_rows_finalize(GObject* object) {
  delete TW_PACED_ROWS(object)->state;
  G_OBJECT_CLASS(tw_paced_rows_parent_class)->finalize(object);
}

static void tw_paced_rows_class_init(TwPacedRowsClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_paced_rows_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_paced_rows_finalize;
}

static GType paced_get_item_type(GListModel*) { return TW_TYPE_FILE_ITEM; }

static guint paced_get_n_items(GListModel* list) {
  const PacedState& s = state_of(TW_PACED_ROWS(list));
  return static_cast<guint>(s.head.size()) + (source_count(s) - s.tail_from);
}

static gpointer paced_get_item(GListModel* list, guint position) {
  const PacedState& s = state_of(TW_PACED_ROWS(list));
  if (position < s.head.size()) return g_object_ref(s.head[position].get());
  if (!s.source) return nullptr;
  return g_list_model_get_item(s.source.get(), position - static_cast<guint>(s.head.size()) + s.tail_from);
}

static void tw_paced_rows_list_init(GListModelInterface* iface) {
  iface->get_item_type = paced_get_item_type;
  iface->get_n_items = paced_get_n_items;
  iface->get_item = paced_get_item;
}

namespace tw::paced_rows {

TwPacedRows* create(GListModel* source) {
  auto* self = TW_PACED_ROWS(g_object_new(TW_TYPE_PACED_ROWS, nullptr));
  set_source(self, source);
  // No view holds the list yet: nothing to spread, and nothing spent.
  catch_up_now(self);
  state_of(self).spent = 0;
  return self;
}

void set_source(TwPacedRows* self, GListModel* source) {
  PacedState& s = state_of(self);
  if (s.source.get() == source) return;
  const guint before = source_count(s);
  s.source_changed.disconnect();
  s.source = source != nullptr ? share(source) : Ref<GListModel>();
  if (source != nullptr)
    s.source_changed = connect(source, "items-changed", [self](GListModel*, guint position, guint removed, guint added) {
      on_source_changed(self, position, removed, added);
    });
  // Every item of the old source replaced by the new one's.
  on_source_changed(self, 0, before, source_count(s));
}

GListModel* source(TwPacedRows* self) { return state_of(self).source.get(); }

void hold_on_copy(TwPacedRows* self, GListModel* copy) {
  PacedState& s = state_of(self);
  s.source_changed.disconnect();
  s.source = share(copy);
  s.source_changed = connect(copy, "items-changed", [self](GListModel*, guint position, guint removed, guint added) {
    on_source_changed(self, position, removed, added);
  });
}

void set_paced(TwPacedRows* self, bool on) {
  PacedState& s = state_of(self);
  if (on) {
    s.paced = true;
    s.unpace_when_caught_up = false;
  } else if (s.in_step) {
    s.paced = false;
  } else {
    s.unpace_when_caught_up = true;
  }
}

bool catching_up(TwPacedRows* self) { return !state_of(self).in_step; }

void catch_up_now(TwPacedRows* self) {
  PacedState& s = state_of(self);
  if (s.in_step) return;
  catch_up(self, kUnlimited);
  if (s.turn != 0) g_source_remove(std::exchange(s.turn, 0));
}

}  // namespace tw::paced_rows
