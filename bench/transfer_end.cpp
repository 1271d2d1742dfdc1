// The bookkeeping at the end of a large transfer: the outcome and undo step of a copy of many
// items that all arrived, against the same for a tenth of the items run ten times, in turn,
// medians of the rounds: work that grows with the items keeps the ratio near 1 (the memory
// of the larger lists costs a little), a search of the pairs for each item makes it ten. No
// disk work: the pairs are made up. A figure without a target.
//   TW_BENCH_END_ITEMS (default 100000), TW_BENCH_RUNS (10, at least 10).
#include <algorithm>
#include <cstdio>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-core/transfer/plan.hpp"

namespace {

tw::TransferRunState finished_copy(std::size_t items) {
  tw::TransferRunState state;
  state.transfer.mode = tw::TransferMode::Copy;
  state.transfer.destination = "file:///bench/to";
  for (std::size_t i = 0; i < items; ++i) {
    const std::string name = "item-" + std::to_string(i);
    state.transfer.sources.push_back("file:///bench/from/" + name);
    state.pairs.emplace_back(state.transfer.sources.back(), "file:///bench/to/" + name);
  }
  return state;
}

// Seconds that finishing `states` one after another takes; each must list all its items.
double finish_all(std::vector<tw::TransferRunState> states, std::size_t items) {
  std::vector<std::size_t> listed(states.size());
  const double took = bench::seconds([&] {
    for (std::size_t i = 0; i < states.size(); ++i)
      listed[i] = tw::finish_transfer_run(std::move(states[i])).result_items.size();
  });
  for (const std::size_t count : listed)
    if (count != items) std::fprintf(stderr, "the outcome lists %zu of %zu items\n", count, items);
  return took;
}

}  // namespace

int main() {
  const std::size_t items = bench::env_number("TW_BENCH_END_ITEMS", 100000);
  const std::size_t runs = std::max<std::size_t>(10, bench::env_number("TW_BENCH_RUNS", 10));
  const std::size_t tenth = std::max<std::size_t>(1, items / 10);
  std::vector<double> large, small;
  for (std::size_t round = 0; round < runs; ++round) {
    std::vector<tw::TransferRunState> one;
    one.push_back(finished_copy(items));
    large.push_back(finish_all(std::move(one), items));
    std::vector<tw::TransferRunState> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(finished_copy(tenth));
    small.push_back(finish_all(std::move(ten), tenth));
  }
  std::printf("end of a transfer of %zu items: %.3f s; ten of %zu items: %.3f s (medians of %zu)\n", items,
              bench::median_of(large), tenth, bench::median_of(small), runs);
  bench::paired_ratio_row(std::format("end of a transfer of {} items / ten of {}", items, tenth), large, small, "");
}
