// Selecting in a pane of 100,000 items: all, inverted, exactly a given set and by pattern,
// against GtkMultiSelection's own select_all and set_selection, a g_pattern_match_simple loop
// over names case-folded beforehand, and a case-folded fnmatch(3) loop over the same names.
// The hostile pattern shows what a backtracking matcher costs on long names; ours stays linear.
#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/window/actions/selection_ops.hpp"
#include "bench/benchmark_ratios.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace {

// The modulus in names() is this same number written out; with more items the numbers in the names
// would start to repeat.
constexpr guint kItems = 100'000;

// Built once on first use and kept until exit, so pointers and views into these strings stay valid
// for the panes and matchers.
const std::vector<std::string>& names() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    out.reserve(kItems);
    const char* ext[] = {".pdf", ".PDF", ".txt", ".jpeg", ".tar.gz", ""};
    // 7919 shares no factor with 100000, so the numbers are 0 to 99999 shuffled, without repeats;
    // the largest product, 791,892,081, fits 32 bits. Item 1 is Report-7919_Final.PDF. Two of the
    // six endings are pdf in some case, which makes 33,334 names.
    for (guint i = 0; i < kItems; ++i)
      out.push_back("Report-" + std::to_string(i * 7919 % 100000) + "_Final" + ext[i % 6]);
    return out;
  }();
  return all;
}

struct Pane {
  GtkMultiSelection* selection;
  Pane() {
    GtkStringList* list = gtk_string_list_new(nullptr);
    std::vector<const char*> raw;
    for (const auto& n : names()) raw.push_back(n.c_str());
    // The splice call finds the end of the array by this null.
    raw.push_back(nullptr);
    gtk_string_list_splice(list, 0, 0, raw.data());
    // The selection takes over the only reference to the list, so the destructor's one unref
    // releases both.
    selection = gtk_multi_selection_new(G_LIST_MODEL(list));
  }
  ~Pane() { g_object_unref(selection); }
  GtkSelectionModel* model() const { return GTK_SELECTION_MODEL(selection); }
};

void BM_GtkMultiSelectionSelectAll(benchmark::State& state) {
  Pane pane;
  for (auto _ : state) {
    gtk_selection_model_select_all(pane.model());
    // Clearing stays out of the timing, and lets each timed call start from nothing selected.
    state.PauseTiming();
    gtk_selection_model_unselect_all(pane.model());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GtkMultiSelectionSelectAll);

void BM_SelectAll(benchmark::State& state) {
  Pane pane;
  for (auto _ : state) {
    tw::apply_select_mode(pane.model(), tw::SelectMode::All);
    state.PauseTiming();
    tw::apply_select_mode(pane.model(), tw::SelectMode::None);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectAll);

void BM_InvertSelection(benchmark::State& state) {
  Pane pane;
  // FALSE keeps what is already selected; TRUE would leave only the last item. The loop then
  // swings between 33,334 and 66,666 selected items.
  for (guint i = 0; i < kItems; i += 3) gtk_selection_model_select_item(pane.model(), i, FALSE);
  for (auto _ : state) tw::apply_select_mode(pane.model(), tw::SelectMode::Invert);
}
BENCHMARK(BM_InvertSelection);

// GtkMultiSelection handed the inverted set in one call.
void BM_GtkMultiSelectionInvert(benchmark::State& state) {
  Pane pane;
  for (guint i = 0; i < kItems; i += 3) gtk_selection_model_select_item(pane.model(), i, FALSE);
  GtkBitset* all = gtk_bitset_new_range(0, kItems);
  for (auto _ : state) {
    GtkBitset* inverted = gtk_bitset_copy(all);
    // This call hands over a reference, so it is released in each iteration.
    GtkBitset* selected = gtk_selection_model_get_selection(pane.model());
    gtk_bitset_subtract(inverted, selected);
    // The mask covers all positions, so those outside the set are cleared as well.
    gtk_selection_model_set_selection(pane.model(), inverted, all);
    gtk_bitset_unref(selected);
    gtk_bitset_unref(inverted);
  }
  gtk_bitset_unref(all);
}
BENCHMARK(BM_GtkMultiSelectionInvert);

// Every third item, then every fifth, in turn: a set made elsewhere, selected as it stands.
GtkBitset* every(guint step) {
  GtkBitset* set = gtk_bitset_new_empty();
  for (guint i = 0; i < kItems; i += step) gtk_bitset_add(set, i);
  return set;
}

void BM_SelectExactly(benchmark::State& state) {
  Pane pane;
  GtkBitset* sets[2] = {every(3), every(5)};
  int turn = 0;
  // The index goes 1, 0, 1 and so on: 20,000 items, then 33,334, so no call is handed the
  // selection it already has.
  for (auto _ : state) tw::select_exactly(pane.model(), sets[turn ^= 1]);
  for (GtkBitset* set : sets) gtk_bitset_unref(set);
}
BENCHMARK(BM_SelectExactly);

void BM_GtkMultiSelectionSetSelection(benchmark::State& state) {
  Pane pane;
  GtkBitset* sets[2] = {every(3), every(5)};
  GtkBitset* all = gtk_bitset_new_range(0, kItems);
  int turn = 0;
  for (auto _ : state) gtk_selection_model_set_selection(pane.model(), sets[turn ^= 1], all);
  for (GtkBitset* set : sets) gtk_bitset_unref(set);
  gtk_bitset_unref(all);
}
BENCHMARK(BM_GtkMultiSelectionSetSelection);

void select_matching(benchmark::State& state, const char* pattern) {
  Pane pane;
  const auto& all = names();
  for (auto _ : state) {
    // The callback returns a view into the static names, so no string is copied for a test.
    GtkBitset* hits = tw::matching_positions(pattern, kItems, [&](guint i) {
      return std::optional<std::string_view>(all[i]);
    });
    tw::select_exactly(pane.model(), hits);
    gtk_bitset_unref(hits);
  }
}

void fnmatch_loop(benchmark::State& state, const char* pattern) {
  Pane pane;
  const auto& all = names();
  for (auto _ : state) {
    GtkBitset* hits = gtk_bitset_new_empty();
    for (guint i = 0; i < kItems; ++i)
      if (fnmatch(pattern, all[i].c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0) gtk_bitset_add(hits, i);
    // The same selecting step as in select_matching, so the two differ only in how the hits are
    // found.
    tw::select_exactly(pane.model(), hits);
    gtk_bitset_unref(hits);
  }
}

// GLib's matcher over names case-folded once beforehand, then GtkMultiSelection's own set_selection.
void g_pattern_loop(benchmark::State& state, const char* pattern) {
  Pane pane;
  std::vector<std::string> folded;
  // g_pattern_match_simple tells capitals apart, so the names are folded here, before the timed
  // loop. The pattern is not folded and has to come in lower case: "*.PDF" would find nothing.
  for (const auto& n : names()) {
    gchar* f = g_utf8_casefold(n.c_str(), -1);
    folded.emplace_back(f);
    g_free(f);
  }
  GtkBitset* all = gtk_bitset_new_range(0, kItems);
  for (auto _ : state) {
    GtkBitset* hits = gtk_bitset_new_empty();
    for (guint i = 0; i < kItems; ++i)
      if (g_pattern_match_simple(pattern, folded[i].c_str())) gtk_bitset_add(hits, i);
    gtk_selection_model_set_selection(pane.model(), hits, all);
    gtk_bitset_unref(hits);
  }
  gtk_bitset_unref(all);
}

void BM_SelectMatching(benchmark::State& state) { select_matching(state, "*.pdf"); }
void BM_GPatternMatchSimpleLoop(benchmark::State& state) { g_pattern_loop(state, "*.pdf"); }
// This pattern wants a number whose second digit is 9: Report-7919_Final.PDF matches,
// Report-15838_Final.txt does not.
void BM_GPatternMatchSimpleLoopWildcards(benchmark::State& state) { g_pattern_loop(state, "r*-?9*_f*"); }
void BM_FnmatchCaseFoldLoop(benchmark::State& state) { fnmatch_loop(state, "*.pdf"); }
void BM_SelectMatchingWildcards(benchmark::State& state) { select_matching(state, "r*-?9*_f*"); }
void BM_FnmatchCaseFoldLoopWildcards(benchmark::State& state) { fnmatch_loop(state, "r*-?9*_f*"); }
BENCHMARK(BM_SelectMatching);
BENCHMARK(BM_FnmatchCaseFoldLoop);
BENCHMARK(BM_GPatternMatchSimpleLoop);
BENCHMARK(BM_SelectMatchingWildcards);
BENCHMARK(BM_FnmatchCaseFoldLoopWildcards);
BENCHMARK(BM_GPatternMatchSimpleLoopWildcards);

// One long name against a pattern of many stars: backtracking explodes, the state set does not.
const std::string kLongName(200, 'a');
// Gives "*a*a*a*ab". The name holds no b, so it never matches, and a matcher trying every
// placement of the four a's among 200 letters has 64,684,950 to reject.
const std::string kHostile = [] {
  std::string p;
  for (int i = 0; i < 4; ++i) p += "*a";
  return p + "b";
}();
void BM_HostilePattern(benchmark::State& state) {
  // DoNotOptimize keeps the compiler from dropping a call whose result is unused.
  for (auto _ : state) benchmark::DoNotOptimize(tw::wildcard_matches(kHostile, kLongName));
}
void BM_HostilePatternFnmatch(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(fnmatch(kHostile.c_str(), kLongName.c_str(), FNM_CASEFOLD));
}
BENCHMARK(BM_HostilePattern);
// One fixed iteration, so the library does not repeat the slow case to fill its minimum time.
BENCHMARK(BM_HostilePatternFnmatch)->Iterations(1);

}  // namespace

// A row holds a label, our benchmark, its peer and the limit. The benchmark names are plain
// strings that repeat the registered functions, so a rename has to be made here too. The fnmatch
// and hostile runs have no row and so no limit.
int main(int argc, char** argv) {
  return bench::run_with_ratios(
      argc, argv,
      {
          {"selection: select all / GtkMultiSelection", "BM_SelectAll", "BM_GtkMultiSelectionSelectAll", "<=1.5"},
          {"selection: invert / GtkMultiSelection", "BM_InvertSelection", "BM_GtkMultiSelectionInvert", "<=1.5"},
          {"selection: select exactly / GtkMultiSelection", "BM_SelectExactly", "BM_GtkMultiSelectionSetSelection",
           "<=1.5"},
          {"selection: select matching *.pdf / g_pattern_match_simple loop", "BM_SelectMatching",
           "BM_GPatternMatchSimpleLoop", "<=1.5"},
          {"selection: select matching r*-?9*_f* / g_pattern_match_simple loop", "BM_SelectMatchingWildcards",
           "BM_GPatternMatchSimpleLoopWildcards", "<=1.5"},
      });
}
