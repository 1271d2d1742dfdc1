// What the search benchmarks share besides their trees: the match check, the program's live
// walk counted, and an outside command's round with its output lines counted.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "tw-core/search/live_walk.hpp"

namespace bench {

// Every side must find the same files, or its time means nothing.
inline void expect_matches(const char* who, std::size_t found, std::size_t matches) {
  if (found == matches) return;
  std::fprintf(stderr, "%s found %zu matches, not %zu\n", who, found, matches);
  std::exit(1);
}

inline std::size_t count_live_search(const tw::LiveWalkRequest& request) {
  std::size_t found = 0;
  auto walked = tw::walk_live_search(request, nullptr, [&](std::vector<tw::Entry> batch) { found += batch.size(); });
  if (!walked) {
    std::fprintf(stderr, "the live walk failed: %s\n", walked.error().message().c_str());
    std::exit(1);
  }
  return found;
}

// A command's run over the tree, its output lines counted after the clock stops.
inline double tool_round(const std::string& command, const std::filesystem::path& output, std::size_t matches,
                         const char* who) {
  const double took = seconds([&] {
    if (!shell(command + " > " + quoted(output))) std::exit(1);
  });
  std::size_t lines = 0;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) ++lines;
  expect_matches(who, lines, matches);
  return took;
}

}  // namespace bench
