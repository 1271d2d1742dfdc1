// Pane input on large folders. Type-to-select with no match walks every name; its floor is a C
// loop over lower-case keys cached beforehand. One rubber-band step (hit test over the cells
// seen, combination, one selection change) should cost the same for 1,000 and 100,000 items,
// since it reads only the cells the view has.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-app/folder_view/group_slots.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/folder_pane/rubber_band.hpp"

namespace {

constexpr guint kItems = 100'000;

std::vector<tw::Entry> entries(guint count) {
  std::vector<tw::Entry> out;
  out.reserve(count);
  for (guint i = 0; i < count; ++i) {
    const std::string name = "Report-" + std::to_string(i * 7919 % 100000) + "_Final.pdf";
    out.push_back(tw::Entry::from_parts("file:///bench/" + name, name, false, 1, false, 0));
  }
  return out;
}

struct Listed {
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  tw::FolderModel model;
  explicit Listed(guint count) {
    tw::append_entries(store, entries(count));
    model.set_store(store);
    // A large folder is sorted and shown in steps between frames: the benchmarks read it whole.
    while (model.steps_pending()) g_main_context_iteration(nullptr, TRUE);
  }
  ~Listed() { g_object_unref(store); }
};

Listed& listed() {
  static Listed all(kItems);
  return all;
}

// Each keystroke searches the keys the window made once for the list.
void BM_TypeToSelectNoMatch(benchmark::State& state) {
  Listed& l = listed();
  std::vector<std::optional<std::string>> keys;
  for (guint i = 0; i < kItems; ++i) keys.push_back(tw::prefix_key(*l.model.name_at(i)));
  for (auto _ : state)
    benchmark::DoNotOptimize(tw::find_item_by_prefix(nullptr, keys, "zz", 0u, false));
}
BENCHMARK(BM_TypeToSelectNoMatch)->Unit(benchmark::kMillisecond);

// Making the keys, once per change of the list; and the search without them.
void BM_TypeToSelectKeys(benchmark::State& state) {
  Listed& l = listed();
  for (auto _ : state) {
    std::vector<std::optional<std::string>> keys(kItems);
    for (guint i = 0; i < kItems; ++i)
      if (TwFileItem* item = l.model.item(i))
        keys[i] = tw::prefix_key(tw::file_item::entry(item).entry.name);
    benchmark::DoNotOptimize(keys);
  }
}
BENCHMARK(BM_TypeToSelectKeys)->Unit(benchmark::kMillisecond);

void BM_TypeToSelectNoMatchUncached(benchmark::State& state) {
  Listed& l = listed();
  for (auto _ : state)
    benchmark::DoNotOptimize(tw::find_item_by_prefix(nullptr, l.model, "zz", 0u, false));
}
BENCHMARK(BM_TypeToSelectNoMatchUncached)->Unit(benchmark::kMillisecond);

void BM_CachedKeysLoop(benchmark::State& state) {
  Listed& l = listed();
  std::vector<std::string> keys;
  for (guint i = 0; i < kItems; ++i) {
    char* lower = g_utf8_strdown(l.model.name_at(i)->c_str(), -1);
    keys.emplace_back(lower);
    g_free(lower);
  }
  for (auto _ : state) {
    guint found = kItems;
    for (guint i = 0; i < kItems; ++i)
      if (std::strncmp(keys[i].c_str(), "zz", 2) == 0) {
        found = i;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CachedKeysLoop)->Unit(benchmark::kMillisecond);

// One band step over 60 cells seen (a screenful in rows of 32 pixels), on a model of `items`.
void band_step(benchmark::State& state) {
  const guint items = guint(state.range(0));
  GtkStringList* list = gtk_string_list_new(nullptr);
  for (guint i = 0; i < items; ++i) gtk_string_list_append(list, "x");
  GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(list));
  std::map<std::uint32_t, tw::BandRect> cells;
  for (std::uint32_t p = 0; p < 60; ++p)
    cells[p * (items / 60)] = tw::BandRect{0, double(p) * 32, 400, 32};
  const std::set<std::uint32_t> initial{1, 5, 9};
  double y = 0;
  for (auto _ : state) {
    y = y > 1900 ? 0 : y + 7;
    const tw::BandRect band = tw::band_rect(10, 5, 300, y);
    std::vector<std::uint32_t> covered;
    for (const auto& [position, rect] : cells)
      if (tw::rect_hits(band, rect)) covered.push_back(position);
    const auto chosen =
        tw::combine_rubber_band_selection(initial, covered, tw::RubberBandMode::Toggle);
    tw::select_exactly(GTK_SELECTION_MODEL(selection),
                       std::vector<guint>(chosen.begin(), chosen.end()));
  }
  g_object_unref(selection);
}
BENCHMARK(band_step)->Arg(1'000)->Arg(100'000);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(
      argc, argv,
      {
          {"pane input: type-to-select, no match / C loop over cached keys", "BM_TypeToSelectNoMatch",
           "BM_CachedKeysLoop", "<=2"},
          {"pane input: rubber band step at 100,000 / at 1,000 items", "band_step/100000", "band_step/1000", "<=1.5"},
      });
}
