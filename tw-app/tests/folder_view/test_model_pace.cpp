#include "tw-app/folder_view/model_pace.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "support.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

using paced_rows::kHeadRows;
using paced_rows::kRowsPerTurn;

std::vector<Entry> files(const std::string& prefix, guint count) {
  std::vector<Entry> out;
  for (guint i = 0; i < count; ++i) out.push_back(test::file_entry(prefix + std::to_string(i)));
  return out;
}

std::vector<GObject*> items_of(GListModel* list) {
  std::vector<GObject*> out;
  const guint n = g_list_model_get_n_items(list);
  for (guint i = 0; i < n; ++i) {
    auto* item = static_cast<GObject*>(g_list_model_get_item(list, i));
    out.push_back(item);
    g_object_unref(item);  // the lists keep them
  }
  return out;
}

std::set<GObject*> first_rows(GListModel* list) {
  std::vector<GObject*> all = items_of(list);
  all.resize(std::min<std::size_t>(all.size(), kHeadRows));
  return {all.begin(), all.end()};
}

// What a view is told of the rows, and how many items come into the first rows in a turn.
struct Watch : test::ChangeMirror {
  explicit Watch(TwPacedRows* rows) : ChangeMirror(G_LIST_MODEL(rows)) {}
  // Runs turns until the rows are in step; the most items that came into the first rows in
  // one turn, the turn of the change itself included.
  std::size_t run_turns(TwPacedRows* rows, const std::set<GObject*>& before) {
    std::set<GObject*> shown = before;
    std::size_t most = 0;
    auto note = [&] {
      std::set<GObject*> now = first_rows(G_LIST_MODEL(copy.get()));
      most = std::max<std::size_t>(most, std::ranges::count_if(now, [&](GObject* i) { return !shown.contains(i); }));
      shown = std::move(now);
    };
    note();
    for (int turn = 0; turn < 10000 && paced_rows::catching_up(rows); ++turn) {
      g_main_context_iteration(nullptr, FALSE);
      note();
    }
    return most;
  }
};

struct Case {
  const char* what;
  guint before;                                  // items in the source at first
  std::function<void(GListStore*)> change;       // what the source goes through
  bool paced;
  std::size_t most_new_rows_in_a_turn;           // at most, into the first rows
};

// However the source changes, the rows end in step with it, every change told fits what was
// told before, and while paced no turn brings more new items into the first rows than a turn's
// share (the cost the pacing is for).
TEST(PacedRows, EveryChangeEndsInStepAndNoTurnBuildsMoreThanItsShare) {
  auto fill = [](guint from, guint count) {
    return [from, count](GListStore* s) {
      for (guint i = 0; i < count; i += 385) {
        const guint n = std::min(385u, count - i);
        std::vector<Entry> batch = files("new", n);
        for (Entry& e : batch) e.name += "-" + std::to_string(from + i);
        append_entries(s, std::move(batch));
      }
    };
  };
  const Case cases[] = {
      {"everything removed", 5000, [](GListStore* s) { g_list_store_remove_all(s); }, true, 0},
      {"everything replaced in one change", 5000,
       [](GListStore* s) {
         GListStore* other = test::store_of(files("other", 500));
         std::vector<GObject*> items = items_of(G_LIST_MODEL(other));
         g_list_store_splice(s, 0, g_list_model_get_n_items(G_LIST_MODEL(s)), reinterpret_cast<gpointer*>(items.data()),
                             static_cast<guint>(items.size()));
         g_object_unref(other);
       },
       true, kRowsPerTurn},
      {"emptied, then filled in batches as a filter's steps do", 5000,
       [&](GListStore* s) {
         g_list_store_remove_all(s);
         fill(0, 3000)(s);
       },
       true, kRowsPerTurn},
      {"filled from empty", 0, fill(0, 3000), true, kRowsPerTurn},
      {"one item in at the top", 5000,
       [](GListStore* s) {
         GListStore* one = test::store_of(files("one", 1));
         Ref<GObject> item = adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(one), 0)));
         g_list_store_insert(s, 3, item.get());
         g_object_unref(one);
       },
       true, 1},
      {"half of the first rows removed", 5000, [](GListStore* s) { g_list_store_splice(s, 10, 128, nullptr, 0); },
       true, kRowsPerTurn},
      {"removed below the first rows", 5000, [](GListStore* s) { g_list_store_splice(s, 1000, 3000, nullptr, 0); },
       true, 0},
      {"not paced: emptied, then filled in one change", 5000,
       [](GListStore* s) {
         g_list_store_remove_all(s);
         append_entries(s, files("x", 400));
       },
       false, kRowsPerTurn},
      {"not paced: 500 into an empty list, as a search's first answer", 0,
       [](GListStore* s) { append_entries(s, files("hit", 500)); }, false, kRowsPerTurn},
      {"not paced: everything replaced in one change", 300,
       [](GListStore* s) {
         GListStore* other = test::store_of(files("other", 300));
         std::vector<GObject*> items = items_of(G_LIST_MODEL(other));
         g_list_store_splice(s, 0, 300, reinterpret_cast<gpointer*>(items.data()), 300);
         g_object_unref(other);
       },
       false, kRowsPerTurn},
      {"not paced: a turn's rows in at the top", 5000,
       [](GListStore* s) {
         std::vector<GObject*> items;
         GListStore* few = test::store_of(files("few", kRowsPerTurn));
         items = items_of(G_LIST_MODEL(few));
         g_list_store_splice(s, 0, 0, reinterpret_cast<gpointer*>(items.data()), kRowsPerTurn);
         g_object_unref(few);
       },
       false, kRowsPerTurn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GListStore* source = test::store_of(files("file", c.before));
    Ref<TwPacedRows> rows = adopt(paced_rows::create(G_LIST_MODEL(source)));
    paced_rows::set_paced(rows.get(), c.paced);
    Watch watch(rows.get());
    const std::set<GObject*> before = first_rows(G_LIST_MODEL(rows.get()));
    c.change(source);
    const std::size_t most = watch.run_turns(rows.get(), before);
    EXPECT_FALSE(paced_rows::catching_up(rows.get()));
    EXPECT_EQ(watch.unsound, 0) << "a change told that does not fit what was told before";
    EXPECT_EQ(items_of(G_LIST_MODEL(rows.get())), items_of(G_LIST_MODEL(source)));
    EXPECT_EQ(items_of(G_LIST_MODEL(watch.copy.get())), items_of(G_LIST_MODEL(source)));
    EXPECT_LE(most, c.most_new_rows_in_a_turn);
    g_object_unref(source);
  }
}

// A small change to rows in step is told as it came, so a view keeps every other row and the
// selection its positions.
TEST(PacedRows, ASmallChangeInStepIsToldAsItCame) {
  GListStore* source = test::store_of(files("file", 1000));
  Ref<TwPacedRows> rows = adopt(paced_rows::create(G_LIST_MODEL(source)));
  paced_rows::set_paced(rows.get(), true);
  std::vector<std::array<guint, 3>> told;
  Connection c = connect(rows.get(), "items-changed", [&](GListModel*, guint at, guint removed, guint added) {
    told.push_back({at, removed, added});
  });
  g_list_store_remove(source, 5);
  g_list_store_splice(source, 700, 2, nullptr, 0);
  append_entries(source, files("late", 3));
  EXPECT_FALSE(paced_rows::catching_up(rows.get()));
  EXPECT_EQ(told, (std::vector<std::array<guint, 3>>{{5, 1, 0}, {700, 2, 0}, {997, 0, 3}}));
  g_object_unref(source);
}

// Not paced, what needs no pacing goes through as it came, and many new first rows come by
// turns without a stale row among them: what they replace leaves at once, and the list is
// complete for a caller that asks.
TEST(PacedRows, UnpacedManyNewFirstRowsComeByTurnsAfterWhatTheyReplaceHasGone) {
  GListStore* source = test::store_of(files("old", 300));
  Ref<TwPacedRows> rows = adopt(paced_rows::create(G_LIST_MODEL(source)));
  std::vector<std::array<guint, 3>> told;
  Connection c = connect(rows.get(), "items-changed", [&](GListModel*, guint at, guint removed, guint added) {
    told.push_back({at, removed, added});
  });
  append_entries(source, files("few", 30));
  g_list_store_splice(source, 0, 200, nullptr, 0);
  // A few put in among the first rows, told as one wide change, as a sort tells them.
  std::vector<GObject*> spread = items_of(G_LIST_MODEL(source));
  GListStore* few = test::store_of(files("among", 5));
  for (guint i = 0; i < 5; ++i)
    spread.insert(spread.begin() + 1 + 3 * i, items_of(G_LIST_MODEL(few))[i]);
  g_list_store_splice(source, 1, 129, reinterpret_cast<gpointer*>(spread.data() + 1), 134);
  g_object_unref(few);
  EXPECT_EQ(told, (std::vector<std::array<guint, 3>>{{300, 0, 30}, {0, 200, 0}, {1, 129, 134}}));
  EXPECT_FALSE(paced_rows::catching_up(rows.get()));
  EXPECT_EQ(items_of(G_LIST_MODEL(rows.get())), items_of(G_LIST_MODEL(source)));

  const std::vector<GObject*> old_items = items_of(G_LIST_MODEL(source));
  GListStore* other = test::store_of(files("new", 500));
  std::vector<GObject*> items = items_of(G_LIST_MODEL(other));
  g_list_store_splice(source, 0, g_list_model_get_n_items(G_LIST_MODEL(source)), reinterpret_cast<gpointer*>(items.data()), 500);
  g_object_unref(other);
  EXPECT_TRUE(paced_rows::catching_up(rows.get()));
  const std::vector<GObject*> shown = items_of(G_LIST_MODEL(rows.get()));
  EXPECT_EQ(shown.size(), kRowsPerTurn);
  EXPECT_TRUE(std::ranges::none_of(shown, [&](GObject* i) { return std::ranges::contains(old_items, i); }))
      << "a replaced row is still shown";
  EXPECT_EQ(shown, std::vector<GObject*>(items.begin(), items.begin() + kRowsPerTurn));
  paced_rows::catch_up_now(rows.get());
  EXPECT_EQ(items_of(G_LIST_MODEL(rows.get())), items_of(G_LIST_MODEL(source)));
  // Caught up, it is unpaced again: a large removal goes through as it came.
  told.clear();
  g_list_store_splice(source, 0, 400, nullptr, 0);
  EXPECT_EQ(told, (std::vector<std::array<guint, 3>>{{0, 400, 0}}));
  g_object_unref(source);
}

// Changes that come while the rows are still catching up, a new source among them, and a
// caller that needs the source's positions at once.
TEST(PacedRows, ChangesWhileCatchingUpAndCatchingUpAtOnce) {
  GListStore* first = test::store_of(files("a", 4000));
  GListStore* second = test::store_of(files("b", 300));
  Ref<TwPacedRows> rows = adopt(paced_rows::create(G_LIST_MODEL(first)));
  paced_rows::set_paced(rows.get(), true);
  Watch watch(rows.get());
  g_list_store_remove_all(first);
  EXPECT_TRUE(paced_rows::catching_up(rows.get()));
  append_entries(first, files("c", 1000));
  g_main_context_iteration(nullptr, FALSE);
  g_list_store_splice(first, 0, 500, nullptr, 0);
  paced_rows::set_source(rows.get(), G_LIST_MODEL(second));
  // Turned off while catching up: the change under way keeps its pace.
  paced_rows::set_paced(rows.get(), false);
  EXPECT_TRUE(paced_rows::catching_up(rows.get()));
  g_list_store_remove(second, 0);
  g_main_context_iteration(nullptr, FALSE);
  paced_rows::catch_up_now(rows.get());
  EXPECT_FALSE(paced_rows::catching_up(rows.get()));
  EXPECT_EQ(items_of(G_LIST_MODEL(rows.get())), items_of(G_LIST_MODEL(second)));
  EXPECT_EQ(items_of(G_LIST_MODEL(watch.copy.get())), items_of(G_LIST_MODEL(second)));
  EXPECT_EQ(watch.unsound, 0);
  // Off once caught up: a large change goes through in one.
  const int before = watch.changes;
  g_list_store_remove_all(second);
  EXPECT_EQ(watch.changes, before + 1);
  EXPECT_FALSE(paced_rows::catching_up(rows.get()));
  g_object_unref(first);
  g_object_unref(second);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

std::size_t held_twice(const std::vector<GObject*>& items) {
  return items.size() - std::set<GObject*>(items.begin(), items.end()).size();
}

// While the first rows catch up, items the source moves (as a sort or a filter step does, a
// few at a time or in one wide change) are never shown twice once a change is over: a stale
// first row goes as its item comes in again below or above it.
TEST(PacedRows, AMovedItemIsNeverShownTwice) {
  struct Case {
    const char* what;
    bool wide;  // each round's moves told as one change of the whole list
  };
  for (const Case c : {Case{"moves one at a time", false}, Case{"moves as one wide change", true}}) {
    SCOPED_TRACE(c.what);
    GListStore* store = test::store_of(files("a", 1000));
    Ref<TwPacedRows> rows = adopt(paced_rows::create(G_LIST_MODEL(store)));
    paced_rows::set_paced(rows.get(), true);
    Watch watch(rows.get());
    std::size_t twice_shown = 0;
    auto shown_twice = [&] { twice_shown += held_twice(items_of(G_LIST_MODEL(rows.get()))) > 0 ? 1 : 0; };
    guint seed = 7;
    auto next = [&](guint below) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % below;
    };
    for (int round = 0; round < 20; ++round) {
      std::vector<GObject*> order = items_of(G_LIST_MODEL(store));
      for (int k = 0; k < 60; ++k) {
        const guint from = next(guint(order.size()));
        GObject* item = order[from];
        order.erase(order.begin() + from);
        const guint to = next(guint(order.size()) + 1);
        order.insert(order.begin() + to, item);
        if (c.wide) continue;
        g_object_ref(item);
        g_list_store_remove(store, from);
        shown_twice();
        g_list_store_insert(store, to, item);
        g_object_unref(item);
        shown_twice();
      }
      if (c.wide) {
        std::vector<gpointer> all(order.begin(), order.end());
        for (gpointer item : all) g_object_ref(item);
        g_list_store_splice(store, 0, guint(all.size()), all.data(), guint(all.size()));
        for (gpointer item : all) g_object_unref(item);
        shown_twice();
      }
      for (int turn = 0; turn < 2; ++turn) {
        g_main_context_iteration(nullptr, FALSE);
        shown_twice();
      }
    }
    paced_rows::catch_up_now(rows.get());
    EXPECT_EQ(twice_shown, 0u) << "an item shown twice after a change";
    EXPECT_EQ(items_of(G_LIST_MODEL(rows.get())), items_of(G_LIST_MODEL(store)));
    EXPECT_EQ(items_of(G_LIST_MODEL(watch.copy.get())), items_of(G_LIST_MODEL(store)));
    EXPECT_EQ(watch.unsound, 0);
    watch.told.disconnect();
    g_object_unref(store);
  }
}

}  // namespace
}  // namespace tw
