// The bookkeeping at the end of a large transfer: the outcome and undo step of a copy of many
// items that all arrived, medians of several rounds. No disk work: the pairs are made up.
//   TW_BENCH_END_ITEMS (default 40000), TW_BENCH_RUNS (5).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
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

}  // namespace

int main() {
  const std::size_t items = bench::env_number("TW_BENCH_END_ITEMS", 40000);
  const std::size_t runs = std::max<std::size_t>(5, bench::env_number("TW_BENCH_RUNS", 5));
  std::vector<double> times;
  for (std::size_t round = 0; round < runs; ++round) {
    tw::TransferRunState state = finished_copy(items);
    std::size_t listed = 0;
    times.push_back(bench::seconds([&] { listed = tw::finish_transfer_run(std::move(state)).result_items.size(); }));
    if (listed != items) std::fprintf(stderr, "the outcome lists %zu of %zu items\n", listed, items);
  }
  std::ranges::sort(times);
  std::printf("end of a transfer of %zu items: %.3f s (median of %zu)\n", items, times[times.size() / 2], runs);
}
