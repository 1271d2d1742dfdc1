#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/shown_items.hpp"

#include <algorithm>
#include <format>
#include <functional>

#include "support.hpp"

namespace tw {
namespace {

TEST(FolderModel, FoldersFirstInNaturalOrderAndDescending) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("file10"), test::file_entry("file2"),
                                      test::file_entry("Zeta", 0, true), test::file_entry("alpha", 0, true),
                                      test::file_entry("file02")});
  model.set_store(store);
  EXPECT_EQ(test::names(model.shown()),
            (std::vector<std::string>{"alpha", "Zeta", "file02", "file2", "file10"}));
  model.set_sort_role(std::pair{Role::Extension, Direction::Descending});
  EXPECT_EQ(test::names(model.shown()),
            (std::vector<std::string>{"file10", "file2", "file02", "Zeta", "alpha"}))
      << "descending puts folders last";
  g_object_unref(store);
}

TEST(FolderModel, FilterIsAttachedOnlyWhenSomethingIsLeftOut) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("a"), test::file_entry("b")});
  model.set_store(store);
  EXPECT_FALSE(model.filter_attached());
  Entry hidden = test::file_entry(".secret");
  hidden.is_hidden = true;
  append_entries(store, {hidden});
  EXPECT_FALSE(model.filter_attached()) << "hidden items leave without a filter";
  EXPECT_EQ(g_list_model_get_n_items(model.shown()), 2u);
  model.set_show_hidden(true);
  EXPECT_FALSE(model.filter_attached());
  EXPECT_EQ(g_list_model_get_n_items(model.shown()), 3u);
  model.set_filter_text("b");
  EXPECT_TRUE(model.filter_attached());
  EXPECT_EQ(test::names(model.shown()), (std::vector<std::string>{"b"}));
  model.set_filter_text("");
  EXPECT_FALSE(model.filter_attached());
  g_list_store_remove_all(store);
  EXPECT_FALSE(model.has_hidden()) << "an empty store clears the hidden flag";
  g_object_unref(store);
}

TEST(FolderModel, SelectionSurvivesGroupingByAddress) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("b", 20000), test::file_entry("a", 1),
                                      test::file_entry("c", 5'000'000)});
  model.set_store(store);
  model.select_uris({"file:///data/c", "file:///data/a"});
  EXPECT_EQ(model.selected_uris().size(), 2u);
  model.set_grouping(Grouping{SortState{}, GroupBy::Size});
  auto kept = model.selected_uris();
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"file:///data/a", "file:///data/c"}));
  EXPECT_EQ(model.group_label(model.item(0)), "Tiny (0 – 16 KB)");
  EXPECT_FALSE(model.grouping_outdated());
  g_object_unref(store);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(FolderModel, SelectionSummaryIsSharedUntilTheSelectionChanges) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("a", 10), test::file_entry("b", 20),
                                      test::file_entry("d", 0, true)});
  model.set_store(store);
  model.select_uris({"file:///data/a", "file:///data/b"});
  auto summary = model.selected_summary();
  EXPECT_EQ(summary->count, 2u);
  EXPECT_EQ(summary->total_size, 30u);
  EXPECT_TRUE(summary->total_complete);
  EXPECT_EQ(model.selected_summary(), summary);
  model.select_uris({"file:///data/a", "file:///data/d"});
  auto second = model.selected_summary();
  EXPECT_NE(second, summary);
  EXPECT_FALSE(second->total_complete) << "a folder's size is not known";
  g_object_unref(store);
}

// A selection is restored by an item's canonical address too, also for a name that is not UTF-8,
// which only the lenient reading of an item's address accepts.
TEST(FolderModel, SelectionIsRestoredByCanonicalSpellings) {
  FolderModel model;
  Entry odd = test::file_entry("odd");
  odd.uri = "file:///data/odd%ff";
  Entry dotted = test::file_entry("dotted");
  dotted.uri = "file:///data/./dotted";
  GListStore* store = test::store_of({std::move(odd), std::move(dotted), test::file_entry("other")});
  model.set_store(store);
  const auto selected = [&] {
    std::vector<std::string> out;
    for (const auto& i : model.selected_summary()->items) out.push_back(file_item::entry(i.get()).entry.name);
    return out;
  };
  model.select_uris({"file:///data/odd%FF"});
  EXPECT_EQ(selected(), std::vector<std::string>{"odd"});
  model.select_uris({"file:///data/dotted"});
  EXPECT_EQ(selected(), std::vector<std::string>{"dotted"});
  g_object_unref(store);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

std::vector<std::string> summary_names(FolderModel& model) {
  std::vector<std::string> out;
  for (const auto& i : model.selected_summary()->items) out.push_back(file_item::entry(i.get()).entry.name);
  return out;
}

std::vector<std::string> selected_names(FolderModel& model) {
  std::vector<std::string> out;
  for (TwFileItem* i : model.selected_items()) out.push_back(file_item::entry(i).entry.name);
  return out;
}

// A summary of most of the list is read from the sorted items kept by an earlier one; every
// change of the list after it must show in the next summary.
TEST(FolderModel, SummaryOfMostItemsFollowsEveryChangeOfTheList) {
  struct Change {
    const char* what;
    void (*apply)(FolderModel&, GListStore*);
  };
  const Change changes[] = {
      {"reversed order",
       [](FolderModel& m, GListStore*) { m.set_sort_role(std::pair{Role::Extension, Direction::Descending}); }},
      {"item removed", [](FolderModel&, GListStore* s) { g_list_store_remove(s, 1); }},
      {"item added", [](FolderModel&, GListStore* s) { append_entries(s, {test::file_entry("a0", 7)}); }},
      {"filtered", [](FolderModel& m, GListStore*) { m.set_filter_text("b"); }},
      {"other store",
       [](FolderModel& m, GListStore*) {
         GListStore* other = test::store_of({test::file_entry("x", 1), test::file_entry("y", 2)});
         m.set_store(other);
         g_object_unref(other);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    FolderModel model;
    GListStore* store = test::store_of({test::file_entry("c", 3), test::file_entry("a", 1),
                                        test::file_entry("b", 2), test::file_entry("bb", 4)});
    model.set_store(store);
    gtk_selection_model_select_all(model.selection());
    EXPECT_EQ(summary_names(model), (std::vector<std::string>{"a", "b", "bb", "c"}));
    change.apply(model, store);
    gtk_selection_model_select_all(model.selection());
    EXPECT_EQ(summary_names(model), selected_names(model));
    EXPECT_EQ(model.selected_summary()->count, g_list_model_get_n_items(model.shown()));
    gtk_selection_model_unselect_item(model.selection(), 0);
    EXPECT_EQ(summary_names(model), selected_names(model)) << "all but the first";
    std::uint64_t total = 0;
    for (TwFileItem* i : model.selected_items()) total += *file_item::entry(i).entry.size;
    EXPECT_EQ(model.selected_summary()->total_size, total);
    g_object_unref(store);
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

struct CriticalCount {
  guint handler = 0;
  int count = 0;
  CriticalCount() {
    handler = g_log_set_handler(
        "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
          ++static_cast<CriticalCount*>(data)->count;
          g_printerr("%s\n", message);
        },
        this);
  }
  ~CriticalCount() { g_log_remove_handler("Gtk", handler); }
};

GListStore* large_store(guint count, bool with_hidden) {
  std::vector<Entry> entries;
  entries.reserve(count + 1);
  for (guint i = 0; i < count; ++i) entries.push_back(test::file_entry("file" + std::to_string(i)));
  if (with_hidden) {
    Entry hidden = test::file_entry(".hidden");
    hidden.is_hidden = true;
    entries.push_back(std::move(hidden));
  }
  return test::store_of(std::move(entries));
}

void run_pending_steps(int turns) {
  for (int i = 0; i < turns && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// A large folder is filtered in steps; a filter typed and taken away before (or while) its
// steps run must leave the model sound for the next folder shown, and for the large one again.
TEST(FolderModel, AFilterTakenAwayMidStepsLeavesTheModelSoundForTheNextFolder) {
  struct Case {
    bool hidden;
    int turns_typed;    // main-loop turns while the filter is typed
    int turns_cleared;  // and after it is taken away
  };
  const Case cases[] = {{false, 0, 0}, {false, 1, 0}, {false, 2, 1}, {true, 0, 0}, {true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hidden " << c.hidden << ", turns " << c.turns_typed << "/" << c.turns_cleared);
    CriticalCount criticals;
    FolderModel model;
    // What a view of the selection is told.
    test::ChangeMirror mirror(G_LIST_MODEL(model.selection()));
    GListStore* large = large_store(25000, c.hidden);
    model.set_store(large);
    model.set_filter_text("file1");
    run_pending_steps(c.turns_typed);
    model.set_filter_text("");
    run_pending_steps(c.turns_cleared);
    GListStore* small = test::store_of({test::file_entry("b"), test::file_entry("a")});
    model.set_store(small);
    // The large folder's first rows give way to the small one's by turns.
    run_pending_steps(1000000);
    EXPECT_EQ(test::names(model.shown()), (std::vector<std::string>{"a", "b"}));
    model.set_store(large);
    run_pending_steps(1000000);
    EXPECT_EQ(g_list_model_get_n_items(model.shown()), 25000u);
    model.set_filter_text("file24999");
    run_pending_steps(1000000);
    EXPECT_EQ(test::names(model.shown()), (std::vector<std::string>{"file24999"}));
    model.set_filter_text("");
    run_pending_steps(3);
    model.set_filter_text("file2");
    run_pending_steps(2);
    model.set_filter_text("file24");
    run_pending_steps(1000000);
    EXPECT_EQ(g_list_model_get_n_items(model.shown()), 1111u);
    EXPECT_EQ(mirror.unsound, 0) << "a change told that does not fit what was told before";
    EXPECT_EQ(test::names(G_LIST_MODEL(mirror.copy.get())), test::names(model.shown()));
    mirror.told.disconnect();
    EXPECT_EQ(criticals.count, 0);
    g_object_unref(small);
    g_object_unref(large);
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The shown names, a name from another folder marked with it; fillers left out.
std::vector<std::string> shown_labels(GListModel* list) {
  std::vector<std::string> out;
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    Ref<TwFileItem> item = adopt(TW_FILE_ITEM(g_list_model_get_item(list, i)));
    const Entry& e = file_item::entry(item.get()).entry;
    if (e.name.starts_with("zz-")) continue;
    const std::string folder = e.uri.substr(0, e.uri.rfind('/'));
    out.push_back(folder == "file:///data" ? e.name : e.name + "@" + folder.substr(folder.rfind('/') + 1));
  }
  return out;
}

// Whether the sort, the filter or the rows under the selection have still steps to take.
guint pending_steps(FolderModel& model) { return model.steps_pending() ? 1 : 0; }

Entry hidden_entry(std::string name, bool dir = false) {
  Entry e = test::file_entry(std::move(name), 1, dir);
  e.is_hidden = true;
  return e;
}

Entry entry_in(std::string folder, std::string name) {
  Entry e = test::file_entry(name);
  e.uri = "file:///" + folder + "/" + name;
  return e;
}

// Hidden items, the typed filter and the sort each act on their own: whichever comes first,
// the shown order is the one the sort gives the whole list, with ties in the store's order.
TEST(FolderModel, HiddenItemsFilterAndSortGiveOneOrderInEveryStep) {
  using Names = std::vector<std::string>;
  struct Step {
    const char* what;
    void (*apply)(FolderModel&, GListStore*);
    Names expected;
  };
  const Step steps[] = {
      {"listed", [](FolderModel&, GListStore*) {},
       {"alpha", "Zeta", "B", "b@one", "b@two", "File2", "file2", "file010", "file10"}},
      {"hidden shown", [](FolderModel& m, GListStore*) { m.set_show_hidden(true); },
       {".config", "alpha", "Zeta", ".file3", "B", "b@one", "b@two", "File2", "file2", "file010", "file10"}},
      {"typed", [](FolderModel& m, GListStore*) { m.set_filter_text("file"); },
       {".file3", "File2", "file2", "file010", "file10"}},
      {"hidden left out while typed", [](FolderModel& m, GListStore*) { m.set_show_hidden(false); },
       {"File2", "file2", "file010", "file10"}},
      {"a match arrives while typed",
       [](FolderModel&, GListStore* s) { append_entries(s, {test::file_entry("file1"), hidden_entry(".file0")}); },
       {"file1", "File2", "file2", "file010", "file10"}},
      {"typing taken away", [](FolderModel& m, GListStore*) { m.set_filter_text(""); },
       {"alpha", "Zeta", "B", "b@one", "b@two", "file1", "File2", "file2", "file010", "file10"}},
      {"descending",
       [](FolderModel& m, GListStore*) { m.set_sort_role(std::pair{Role::Extension, Direction::Descending}); },
       {"file10", "file010", "file2", "File2", "file1", "b@one", "b@two", "B", "Zeta", "alpha"}},
      {"removed from the store",
       [](FolderModel&, GListStore* s) {
         for (guint i = g_list_model_get_n_items(G_LIST_MODEL(s)); i-- > 0;) {
           Ref<TwFileItem> item = adopt(TW_FILE_ITEM(g_list_model_get_item(G_LIST_MODEL(s), i)));
           const std::string& name = file_item::entry(item.get()).entry.name;
           if (name == "Zeta" || name == ".file3" || name == "file2") g_list_store_remove(s, i);
         }
       },
       {"file10", "file010", "File2", "file1", "b@one", "b@two", "B", "alpha"}},
      {"hidden shown again", [](FolderModel& m, GListStore*) { m.set_show_hidden(true); },
       {"file10", "file010", "File2", "file1", "b@one", "b@two", "B", ".file0", "alpha", ".config"}},
  };
  for (const guint fillers : {0u, 25000u}) {
    SCOPED_TRACE(testing::Message() << fillers << " more items");
    std::vector<Entry> entries = {hidden_entry(".config", true), test::file_entry("file10"),
                                  entry_in("one", "b"), test::file_entry("Zeta", 0, true),
                                  test::file_entry("File2"), hidden_entry(".file3"), test::file_entry("B"),
                                  test::file_entry("file010"), entry_in("two", "b"), test::file_entry("file2"),
                                  test::file_entry("alpha", 0, true)};
    for (guint i = 0; i < fillers; ++i) entries.push_back(test::file_entry("zz-" + std::to_string(i)));
    GListStore* store = test::store_of(std::move(entries));
    FolderModel model;
    model.set_store(store);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.apply(model, store);
      while (pending_steps(model) > 0) g_main_context_iteration(nullptr, TRUE);
      EXPECT_EQ(shown_labels(model.shown()), step.expected);
    }
    g_object_unref(store);
  }
}

// The order of names is the natural order of the folded names with the raw names breaking
// ties, whatever the items' sort bytes are made of: digit runs, leading zeros, case, names
// beyond ASCII and malformed ones, folders first or not, ascending and descending, and the
// same name in two folders keeping the store's order.
TEST(FolderModel, NamesSortAsTheirFoldedNaturalOrderInEveryDirection) {
  struct Name {
    std::string text;
    bool folder = false;
    const char* in = nullptr;
  };
  const std::vector<Name> names = {
      {"file10"}, {"file9"}, {"file009"}, {"File9"}, {"file 9"}, {"file_9"}, {"file09.txt"}, {"Docs", true},
      {"docs2", true}, {"\u00c9t\u00e9", true}, {"R\u00e9sum\u00e9.txt"}, {"Re\u0301sume\u0301.txt"},
      {"resume.txt"}, {"\u039f\u0394\u039f\u03a3"}, {"\u03bf\u03b4\u03bf\u03c2"}, {"x\u00b2"}, {"x3"},
      {"x\u20ac"}, {"x~"}, {"bad\xff" "name"}, {"bad\xfe" "name"}, {"v" + std::string(300, '1')},
      {"v" + std::string(299, '9')}, {"v0" + std::string(299, '9')}, {"same", false, "one"}, {"same", false, "two"},
      {"SAME"}, {"\u3042"}, {"zz", true}, {"_a"}, {"1a"}};
  // The old road: the folded keys compared in natural order at each step.
  auto before = [&](std::size_t a, std::size_t b, bool folders_first, bool descending) {
    if (folders_first && names[a].folder != names[b].folder) return names[a].folder != descending;
    const auto order = compare_names(fold_for_sort(names[a].text), names[a].text, fold_for_sort(names[b].text),
                                     names[b].text);
    return descending ? order > 0 : order < 0;
  };
  struct Setup {
    const char* what;
    bool folders_first, descending;
  };
  for (const Setup& setup : {Setup{"ascending", true, false}, Setup{"descending", true, true},
                             Setup{"folders among files", false, false}, Setup{"among files, descending", false, true}}) {
    SCOPED_TRACE(setup.what);
    std::vector<Entry> entries;
    // Store order: every third name, so no run comes in sorted.
    std::vector<std::size_t> store_order;
    for (std::size_t start = 0; start < 3; ++start)
      for (std::size_t i = start; i < names.size(); i += 3) store_order.push_back(i);
    for (std::size_t i : store_order)
      entries.push_back(names[i].in != nullptr ? entry_in(names[i].in, names[i].text)
                                               : test::file_entry(names[i].text, 1, names[i].folder));
    std::vector<std::size_t> expected = store_order;
    std::ranges::stable_sort(expected, [&](std::size_t a, std::size_t b) {
      return before(a, b, setup.folders_first, setup.descending);
    });
    std::vector<std::string> expected_labels;
    for (std::size_t i : expected)
      expected_labels.push_back(names[i].in != nullptr ? names[i].text + "@" + names[i].in : names[i].text);
    GListStore* store = test::store_of(std::move(entries));
    FolderModel model;
    model.set_folders_first(setup.folders_first);
    // Nothing has a creation time, so the names alone decide, in the role's direction.
    if (setup.descending) model.set_sort_role(std::pair{Role::Created, Direction::Descending});
    model.set_store(store);
    while (pending_steps(model) > 0) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(shown_labels(model.shown()), expected_labels);
    g_object_unref(store);
  }
  // The details view's name column orders by the folded keys alone.
  Ref<GtkSorter> column = adopt(column_sorter_new(Column::Name));
  for (const Name& a : names)
    for (const Name& b : names) {
      Ref<TwFileItem> x = adopt(file_item::create(test::file_entry(a.text)));
      Ref<TwFileItem> y = adopt(file_item::create(test::file_entry(b.text)));
      EXPECT_EQ(gtk_sorter_compare(column.get(), x.get(), y.get()),
                gtk_ordering(natural_order(fold_for_sort(a.text).text, fold_for_sort(b.text).text)))
          << a.text << " against " << b.text;
    }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The count is kept between questions: each step changes the store or the filter, and the
// count must be what a fresh count of the store through the filter gives.
TEST(FolderModel, CountOfMatchingItemsFollowsEveryChangeOfTheStoreAndTheFilter) {
  FolderModel model;
  Entry hidden = test::file_entry(".report-hidden");
  hidden.is_hidden = true;
  Ref<GListStore> folder =
      adopt(test::store_of({test::file_entry("report-a.txt"), test::file_entry("report-b.md"),
                            test::file_entry("notes.txt", 20000), test::file_entry("docs", 0, true), hidden}));
  Ref<GListStore> other = adopt(test::store_of({test::file_entry("report-x.txt"), test::file_entry("plan.txt")}));
  model.set_store(folder.get());
  GListStore* f = folder.get();
  auto entry_at = [&](guint i) {
    return adopt(file_item::create(test::file_entry(std::format("report-{}.txt", i))));
  };
  auto fresh_count = [&](GListStore* store) {
    guint n = 0;
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(store)); ++i) {
      Ref<TwFileItem> item = adopt(TW_FILE_ITEM(g_list_model_get_item(G_LIST_MODEL(store), i)));
      if (model.filter_state().accepts(item.get())) ++n;
    }
    return n;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    GListStore* counted;
    std::uint32_t expected;
  };
  SearchFacets small;
  small.size = {SizeFacet::Kind::Tiny};
  const std::vector<Step> steps = {
      {"hidden items left out", [] {}, f, 4},
      {"asked again, nothing changed", [] {}, f, 4},
      {"a typed pattern", [&] { model.set_filter_text("report"); }, f, 2},
      {"an item added at the end", [&] { g_list_store_append(f, entry_at(1).get()); }, f, 3},
      {"an item added at the front", [&] { g_list_store_insert(f, 0, entry_at(2).get()); }, f, 4},
      {"a match removed", [&] { g_list_store_remove(f, 1); }, f, 3},
      {"a non-match replaced by a match",
       [&] {
         Ref<TwFileItem> match = entry_at(3);
         gpointer added[] = {match.get()};
         g_list_store_splice(f, 2, 1, added, 1);
       },
       f, 4},
      {"hidden items shown", [&] { model.set_show_hidden(true); }, f, 5},
      {"the pattern and a change together",
       [&] {
         model.set_filter_text("docs");
         g_list_store_remove(f, 0);
       },
       f, 1},
      {"the pattern cleared", [&] { model.set_filter_text(""); }, f, 5},
      {"a size facet", [&] { model.set_filter(small, {}); }, f, 4},
      {"the facet cleared, folders only",
       [&] {
         model.set_filter({}, {});
         model.set_chooser_filter({true, std::nullopt});
       },
       f, 1},
      {"another store counted", [&] { model.set_chooser_filter({}); }, other.get(), 2},
      {"the folder again after a change unseen",
       [&] { g_list_store_append(f, entry_at(4).get()); }, f, 6},
      {"the model shows another store", [&] { model.set_store(other.get()); }, f, 6},
      {"the folder emptied", [&] { g_list_store_remove_all(f); }, f, 0},
      {"a listing in slices",
       [&] {
         for (guint i = 10; i < 13; ++i) {
           g_list_store_append(f, entry_at(i).get());
           (void)model.count_matching(f);
         }
       },
       f, 3},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(model.count_matching(step.counted), step.expected) << step.what;
    EXPECT_EQ(model.count_matching(step.counted), fresh_count(step.counted)) << step.what;
  }
}

// The shown list follows its store by the store's own changes, whether hidden items come in
// a few runs (each told where it stands) or in many (the whole list told at once).
TEST(ShownItems, FollowsTheStoreAndTheHiddenSwitchInStoreOrder) {
  for (const guint hidden_every : {1000u, 2u}) {
    SCOPED_TRACE(testing::Message() << "a hidden item every " << hidden_every);
    std::vector<Entry> entries;
    std::vector<std::string> all, plain;
    for (guint i = 0; i < 100; ++i) {
      const std::string name = std::to_string(i);
      all.push_back(name);
      if (i % hidden_every == 1) {
        entries.push_back(hidden_entry(name));
      } else {
        entries.push_back(test::file_entry(name));
        plain.push_back(name);
      }
    }
    GListStore* store = test::store_of(std::move(entries));
    Ref<TwShownItems> shown = adopt(shown_items::create());
    // A copy kept only by the changes told, as a model above would keep it.
    Ref<GListStore> mirror = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
    Connection told = connect(shown.get(), "items-changed", [&](GListModel* list, guint at, guint removed, guint added) {
      std::vector<gpointer> items;
      for (guint i = 0; i < added; ++i) items.push_back(g_list_model_get_item(list, at + i));
      g_list_store_splice(mirror.get(), at, removed, items.data(), added);
      for (gpointer item : items) g_object_unref(item);
    });
    shown_items::set_store(shown.get(), G_LIST_MODEL(store));
    EXPECT_EQ(test::names(G_LIST_MODEL(shown.get())), plain);
    shown_items::set_show_hidden(shown.get(), true);
    EXPECT_EQ(test::names(G_LIST_MODEL(shown.get())), all);
    EXPECT_EQ(test::names(G_LIST_MODEL(mirror.get())), all);
    shown_items::set_show_hidden(shown.get(), false);
    EXPECT_EQ(test::names(G_LIST_MODEL(mirror.get())), plain);
    // Out of the middle: two plain items and the hidden one between them, then one in.
    g_list_store_splice(store, 0, 3, nullptr, 0);
    append_entries(store, {hidden_entry("h"), test::file_entry("p")});
    std::erase_if(plain, [](const std::string& n) { return n == "0" || n == "2"; });
    plain.push_back("p");
    EXPECT_EQ(test::names(G_LIST_MODEL(shown.get())), plain);
    EXPECT_EQ(test::names(G_LIST_MODEL(mirror.get())), plain);
    told.disconnect();
    g_object_unref(store);
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A folder set aside while a search's results are shown comes back as a new model would show
// it, whatever changed meanwhile, and an unchanged one comes back without being sorted again.
TEST(FolderModel, AFolderKeptAsideComesBackSortedWithWhatChangedMeanwhile) {
  struct Case {
    const char* what;
    void (*meanwhile)(FolderModel&, GListStore* folder);
    // Nothing to sort again; or the folder's own changes, merged into its sorted items.
    enum { Unchanged, StoreChanged, Resorted } kind;
  };
  const Case cases[] = {
      {"nothing changed", [](FolderModel&, GListStore*) {}, Case::Unchanged},
      {"other results shown",
       [](FolderModel& m, GListStore*) {
         Ref<GListStore> others = adopt(test::store_of({test::file_entry("r3")}));
         m.set_store_with_filter_text(others.get(), "", true);
       },
       Case::Unchanged},
      {"items added, removed and renamed in the folder",
       [](FolderModel&, GListStore* f) {
         append_entries(f, {test::file_entry("file1a"), hidden_entry(".file1b"), test::file_entry("a-new")});
         g_list_store_remove(f, 7);
         g_list_store_remove(f, 0);
         Ref<GListStore> renamed = adopt(test::store_of({test::file_entry("file1-renamed")}));
         gpointer item = g_list_model_get_item(G_LIST_MODEL(renamed.get()), 0);
         g_list_store_splice(f, 3, 1, &item, 1);
         g_object_unref(item);
       },
       Case::StoreChanged},
      {"the folder grows large meanwhile",
       [](FolderModel&, GListStore* f) {
         for (guint batch = 0; batch < 60; ++batch) {
           std::vector<Entry> more;
           for (guint i = 0; i < 385; ++i) more.push_back(test::file_entry("late" + std::to_string(batch * 385 + i)));
           append_entries(f, std::move(more));
         }
       },
       Case::StoreChanged},
      {"sort reversed",
       [](FolderModel& m, GListStore*) { m.set_sort_role(std::pair{Role::Extension, Direction::Descending}); },
       Case::Resorted},
      {"hidden shown", [](FolderModel& m, GListStore*) { m.set_show_hidden(true); }, Case::Resorted},
  };
  // Compares items as equal, so names decide, and counts how often it is asked.
  static int compares = 0;
  Ref<GtkCustomSorter> counting = adopt(gtk_custom_sorter_new(
      +[](gconstpointer, gconstpointer, gpointer) -> int { return ++compares, GTK_ORDERING_EQUAL; }, nullptr, nullptr));
  // The kept chain's steps too, which `steps_pending` does not see.
  auto settle = [](FolderModel& m) {
    while (m.steps_pending() || g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  };
  for (const guint count : {40u, 25000u})
    for (const char* words : {"", "file1"})
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << count << " items, typed \"" << words << "\", " << c.what);
        std::vector<Entry> entries;
        for (guint i = 0; i < count; ++i)
          entries.push_back(i % 10 == 3 ? hidden_entry(".file" + std::to_string(i * 7919 % count))
                                        : test::file_entry("file" + std::to_string(i * 7919 % count)));
        Ref<GListStore> folder = adopt(test::store_of(std::move(entries)));
        Ref<GListStore> results = adopt(test::store_of({test::file_entry("r2"), test::file_entry("r1")}));
        FolderModel model;
        model.attach_column_sorter(GTK_SORTER(counting.get()));
        test::ChangeMirror mirror(G_LIST_MODEL(model.selection()));
        model.set_store(folder.get());
        model.set_filter_text("file");
        settle(model);
        model.set_store_with_filter_text(results.get(), "", true);
        settle(model);
        EXPECT_EQ(test::names(model.shown()), (std::vector<std::string>{"r1", "r2"}));
        compares = 0;
        c.meanwhile(model, folder.get());
        settle(model);
        // The kept folder follows its own changes by merging them in, not by a new sort.
        if (c.kind == Case::StoreChanged) {
          EXPECT_LT(compares, int(g_list_model_get_n_items(G_LIST_MODEL(folder.get()))) * 2);
        }
        compares = 0;
        model.set_store_with_filter_text(folder.get(), words);
        settle(model);
        if (c.kind == Case::Unchanged) { EXPECT_EQ(compares, 0) << "the folder was sorted again"; }
        FolderModel fresh;
        fresh.set_store(folder.get());
        fresh.set_show_hidden(model.filter_state().show_hidden);
        fresh.set_sort_role(model.sort_options().role_sort);
        fresh.set_filter_text(words);
        settle(fresh);
        const std::vector<std::string> shown = test::names(model.shown());
        EXPECT_EQ(shown, test::names(fresh.shown()));
        EXPECT_EQ(test::names(G_LIST_MODEL(mirror.copy.get())), shown);
        EXPECT_EQ(mirror.unsound, 0);
        mirror.told.disconnect();
        ASSERT_GT(shown.size(), 2u);
        // Look-up and selection by address see the folder's own positions.
        const std::string uri = "file:///data/" + shown[shown.size() / 2];
        EXPECT_EQ(model.position_of_address(uri), std::optional<guint>(guint(shown.size() / 2)));
        model.select_uris({uri});
        EXPECT_EQ(model.selected_uris(), std::vector<std::string>{uri});
        // The folder's later changes still come through, in order.
        append_entries(folder.get(), {test::file_entry("file1-late")});
        fresh.set_store(nullptr);
        fresh.set_store(folder.get());
        settle(model);
        settle(fresh);
        EXPECT_EQ(test::names(model.shown()), test::names(fresh.shown()));
      }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Names order by the whole name as given, the extension included, and the other way round
// when the order is reversed; folders and names without an extension are as they are.
TEST(FolderModel, NamesOrderByTheirWholeName) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    bool descending;
    Names expected;
  };
  const Case cases[] = {
      {"ascending", false,
       {"Budget 2024 (3)", "Budget 2024 (2).xlsx", "Budget 2024 (10).xlsx", "Budget 2024.ods", "Budget 2024.xlsx",
        "notes", "notes.txt"}},
      {"descending", true,
       {"notes.txt", "notes", "Budget 2024.xlsx", "Budget 2024.ods", "Budget 2024 (10).xlsx", "Budget 2024 (2).xlsx",
        "Budget 2024 (3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<GListStore> store = adopt(test::store_of(
        {test::file_entry("Budget 2024 (2).xlsx"), test::file_entry("notes.txt"), test::file_entry("Budget 2024.xlsx"),
         test::file_entry("Budget 2024 (3)", 0, true), test::file_entry("notes"), test::file_entry("Budget 2024 (10).xlsx"),
         test::file_entry("Budget 2024.ods")}));
    FolderModel model;
    model.set_store(store.get());
    if (c.descending) model.set_sort_role(std::pair{Role::Created, Direction::Descending});
    EXPECT_EQ(test::names(model.shown()), c.expected);
  }
}

// A big folder comes in slices, as a listing does: at every turn the rows a view is told of
// are in the sort's order, the first slice shows at once, and at the end all of the folder is
// there, sorted.
TEST(FolderModel, ABigFolderListedInSlicesIsShownSortedAtEveryTurn) {
  struct Case {
    const char* what;
    const char* typed;
    bool folders_first;
  };
  for (const Case& c : {Case{"plain", "", false}, Case{"typed", "record-1", false}, Case{"folders first", "", true}}) {
    SCOPED_TRACE(c.what);
    constexpr guint kCount = 50000;
    FolderModel model;
    model.set_folders_first(c.folders_first);
    Ref<GListStore> store = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
    model.set_store(store.get());
    model.set_filter_text(c.typed);
    test::ChangeMirror mirror(G_LIST_MODEL(model.selection()));
    // In an order no run of which is sorted; every hundredth a folder.
    auto entry = [](guint i) {
      const guint n = i * 7919 % kCount;
      return test::file_entry(std::format("record-{:05}", n), 1, n % 100 == 0);
    };
    auto before = [&](const std::string& a, const std::string& b) {
      const bool fa = std::stoi(a.substr(7)) % 100 == 0, fb = std::stoi(b.substr(7)) % 100 == 0;
      if (c.folders_first && fa != fb) return fa;
      return a < b;
    };
    std::size_t unsorted_turns = 0;
    auto look = [&] {
      const std::vector<std::string> shown = test::names(G_LIST_MODEL(mirror.copy.get()));
      if (!std::ranges::is_sorted(shown, before)) ++unsorted_turns;
    };
    for (guint at = 0; at < kCount; at += 1024) {
      std::vector<Entry> slice;
      for (guint i = at; i < std::min(kCount, at + 1024); ++i) slice.push_back(entry(i));
      append_entries(store.get(), std::move(slice));
      look();
      g_main_context_iteration(nullptr, FALSE);
      look();
      if (at == 0) {
        EXPECT_FALSE(test::names(G_LIST_MODEL(mirror.copy.get())).empty()) << "the first slice waits";
      }
    }
    while (model.steps_pending() || g_main_context_pending(nullptr)) {
      g_main_context_iteration(nullptr, FALSE);
      look();
    }
    EXPECT_EQ(unsorted_turns, 0u);
    std::vector<std::string> all;
    for (guint i = 0; i < kCount; ++i)
      if (std::string name = entry(i).name; name.starts_with(c.typed)) all.push_back(std::move(name));
    std::ranges::sort(all, before);
    EXPECT_EQ(test::names(G_LIST_MODEL(mirror.copy.get())), all);
    EXPECT_EQ(test::names(model.shown()), all);
    EXPECT_EQ(mirror.unsound, 0);
  }
}

// While a large folder's new items are sorted in steps, the rows show the list as it was just
// before them, whatever changed between one arrival and the next; at the end, the list as a
// fresh sort gives it. Some that come later have the names of earlier ones, as search hits in
// other folders do: ties keep the order they came in.
TEST(FolderModel, RowsHeldForNewItemsAreTheListAsItWasWhateverChangedBefore) {
  struct Case {
    const char* what;
    void (*between)(FolderModel&, GListStore*);
    const char* typed = "";  // what the change leaves typed
  };
  const Case cases[] = {
      {"nothing", [](FolderModel&, GListStore*) {}},
      {"sort reversed",
       [](FolderModel& m, GListStore*) { m.set_sort_role(std::pair{Role::Extension, Direction::Descending}); }},
      {"folders among files", [](FolderModel& m, GListStore*) { m.set_folders_first(false); }},
      {"a filter typed", [](FolderModel& m, GListStore*) { m.set_filter_text("record-1"); }, "record-1"},
      {"hidden shown", [](FolderModel& m, GListStore*) { m.set_show_hidden(true); }},
      {"an item removed", [](FolderModel&, GListStore* s) { g_list_store_remove(s, 7); }},
      {"an item put in the middle",
       [](FolderModel&, GListStore* s) {
         Ref<GListStore> one = adopt(test::store_of({test::file_entry("record-00000a")}));
         gpointer item = g_list_model_get_item(G_LIST_MODEL(one.get()), 0);
         g_list_store_insert(s, 5, item);
         g_object_unref(item);
       }},
  };
  auto settle = [](FolderModel& m) {
    while (m.steps_pending() || g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  };
  // In an order no run of which is sorted; every tenth hidden, every hundredth a folder.
  constexpr guint kCount = 30000;
  auto entry = [](guint i) {
    const guint n = i * 7919 % kCount;
    const std::string name = std::format("record-{:05}", n);
    if (i >= 21000 && i % 4 == 0) return entry_in("elsewhere" + std::to_string(i), std::format("record-{:05}", n % 21000));
    return n % 10 == 3 ? hidden_entry("." + name) : test::file_entry(name, 1, n % 100 == 0);
  };
  auto uris = [](GListModel* list) {
    std::vector<std::string> out;
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
      Ref<TwFileItem> item = adopt(TW_FILE_ITEM(g_list_model_get_item(list, i)));
      out.push_back(file_item::entry(item.get()).entry.uri);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<GListStore> store = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
    std::vector<Entry> first;
    for (guint i = 0; i < 21000; ++i) first.push_back(entry(i));
    append_entries(store.get(), std::move(first));
    FolderModel model;
    model.set_store(store.get());
    test::ChangeMirror mirror(G_LIST_MODEL(model.selection()));
    settle(model);
    guint next = 21000;
    auto arrive = [&] {
      const std::vector<std::string> before = uris(model.shown());
      std::vector<Entry> slice;
      for (const guint end = next + 1000; next < end; ++next) slice.push_back(entry(next));
      append_entries(store.get(), std::move(slice));
      EXPECT_EQ(uris(model.shown()), before) << "the rows held for the items at " << next;
      settle(model);
    };
    arrive();
    arrive();
    c.between(model, store.get());
    settle(model);
    arrive();
    arrive();
    FolderModel fresh;
    fresh.set_store(store.get());
    fresh.set_show_hidden(model.filter_state().show_hidden);
    fresh.set_sort_role(model.sort_options().role_sort);
    fresh.set_folders_first(model.sort_options().folders_first);
    fresh.set_filter_text(c.typed);
    settle(fresh);
    EXPECT_EQ(uris(model.shown()), uris(fresh.shown()));
    EXPECT_EQ(uris(G_LIST_MODEL(mirror.copy.get())), uris(fresh.shown()));
    EXPECT_EQ(mirror.unsound, 0);
  }
}

}  // namespace
}  // namespace tw
