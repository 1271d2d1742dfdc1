// A contents search: 20,000 text files of 10,000 bytes (200 MB) in folders of 100, one word
// that a few of them hold, through the program's live walk with file texts on, against
// grep -rliF (and rg -l -i -j1 when installed). Rounds interleaved, medians.
// TW_BENCH_TEXT_FILES, TW_BENCH_TEXT_BYTES (per file) and TW_BENCH_ROUNDS set the sizes,
// TW_BENCH_DIR the folder the tree is made in.
#include <gio/gio.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "bench/search_rounds.hpp"
#include "bench/search_trees.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/search_keys.hpp"

namespace {

namespace fs = std::filesystem;

std::size_t program_search(const fs::path& top) {
  tw::LiveWalkRequest request;
  request.folder = tw::policy_file_location(top.string());
  request.expression = tw::SearchExpression::parse(bench::kHiddenWord, tw::search_text_of);
  request.search_contents = true;
  return bench::count_live_search(request);
}

}  // namespace

int main() {
  const std::size_t files = bench::env_number("TW_BENCH_TEXT_FILES", 20'000);
  const std::size_t bytes = bench::env_number("TW_BENCH_TEXT_BYTES", 10'000);
  const std::size_t rounds = std::max<std::size_t>(1, bench::env_number("TW_BENCH_ROUNDS", 5));
  const fs::path base = bench::make_disk_folder("tw-bench-contents-XXXXXX");
  const fs::path tree = base / "tree";
  std::size_t holders = 0;
  const double made = bench::seconds([&] { holders = bench::make_text_tree(tree, files, bytes); });
  std::printf("tree: %zu text files of %zu bytes (%zu hold the word), made in %.1f s; %zu rounds\n", files, bytes,
              holders, made, rounds);
  const std::string word(bench::kHiddenWord);
  const bool rg = bench::has_program("rg");
  const fs::path output = base / "found.txt";
  std::vector<double> program, grep, ripgrep;
  for (std::size_t r = 0; r < rounds; ++r) {
    // The order turns each round, so neither side always follows the other.
    if (r % 2 == 0)
      grep.push_back(bench::tool_round("grep -rliF " + word + " " + bench::quoted(tree), output, holders, "grep"));
    std::size_t found = 0;
    program.push_back(bench::seconds([&] { found = program_search(tree); }));
    bench::expect_matches("the live walk", found, holders);
    if (r % 2 == 1)
      grep.push_back(bench::tool_round("grep -rliF " + word + " " + bench::quoted(tree), output, holders, "grep"));
    if (rg) ripgrep.push_back(bench::tool_round("rg -l -i -j1 " + word + " " + bench::quoted(tree), output, holders, "rg"));
    std::printf("round %zu: live walk with file texts %.3f s, grep -rliF %.3f s%s\n", r + 1, program.back(),
                grep.back(), rg ? std::format(", rg -l -i -j1 {:.3f} s", ripgrep.back()).c_str() : "");
  }
  std::printf("median: live walk with file texts %.3f s, grep -rliF %.3f s\n", bench::median_of(program),
              bench::median_of(grep));
  if (rg) std::printf("median: rg -l -i -j1 %.3f s\n", bench::median_of(ripgrep));
  else std::printf("rg is not installed: not measured\n");
  bench::paired_ratio_row("contents search over 20,000 text files / grep -rliF", program, grep, "<=2.5");
  fs::remove_all(base);
  return 0;
}
