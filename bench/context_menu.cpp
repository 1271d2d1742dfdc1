// The item menu of a large selection: gathering its record and building both looks with 10 and
// 100,000 items selected, against one pass that fetches each selected entry. The menu work
// must stay within a small factor of that pass and read nothing from disk per item.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tw-app/window/context_menu/item_menu.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"

namespace tw {
namespace {

std::vector<Entry> selection(std::size_t count) {
  std::vector<Entry> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "file-" + std::to_string(i) + ".txt";
    Entry e = Entry::from_parts("file:///bench/" + name, name, false, 10, false, 0);
    e.can_operate = true;
    e.meta.colour_tags = ColourTags(1U << (i % 7));
    out.push_back(std::move(e));
  }
  return out;
}

void BM_FetchEachSelected(benchmark::State& state) {
  const std::vector<Entry> selected = selection(std::size_t(state.range(0)));
  for (auto _ : state) {
    std::vector<Entry> fetched;
    fetched.reserve(selected.size());
    for (const Entry& e : selected) fetched.push_back(e);
    benchmark::DoNotOptimize(fetched.data());
  }
}
BENCHMARK(BM_FetchEachSelected)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ItemMenuOfSelection(benchmark::State& state) {
  const std::vector<Entry> selected = selection(std::size_t(state.range(0)));
  ItemMenuWindowFacts facts;
  facts.location = "file:///bench";
  facts.colour_tags = true;
  for (auto _ : state) {
    std::vector<Entry> fetched;  // the dispatcher fetches the selection first
    fetched.reserve(selected.size());
    for (const Entry& e : selected) fetched.push_back(e);
    const ItemMenuContext context = build_item_menu_context(fetched.front(), fetched, facts);
    benchmark::DoNotOptimize(item_context_menu(context, true).entries.size());
    benchmark::DoNotOptimize(item_context_menu(context, false).entries.size());
  }
}
BENCHMARK(BM_ItemMenuOfSelection)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
