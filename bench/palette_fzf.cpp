// The palette's ranking of 100,000 synthetic titles for 50 queries against `fzf --filter` on
// the same titles, and against fzf held to one core (a plain program: it prints the times and
// their ratios). fzf is taken from the system when it is installed, else fetched by this
// program alone from the package archive into a private folder, never installed.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/window/command_palette/matcher.hpp"

namespace {

const char* kWords[] = {"Copy", "Paste", "Move", "Folder", "Tab", "Window", "Selection", "Rename",
                        "Show", "Hidden", "Files", "Details", "Preview", "Pane", "Sort", "Group"};

std::string find_fzf(const std::string& scratch) {
  if (gchar* found = g_find_program_in_path("fzf")) {
    std::string path = found;
    g_free(found);
    return path;
  }
  const std::string fetch = std::format("cd '{}' && apt-get download fzf >/dev/null 2>&1 && dpkg-deb -x fzf_*.deb root", scratch);
  if (std::system(fetch.c_str()) != 0) return "";
  return scratch + "/root/usr/bin/fzf";
}

}  // namespace

int main() {
  gchar* dir = g_dir_make_tmp("tw-bench-fzf-XXXXXX", nullptr);
  const std::string scratch = dir;
  g_free(dir);
  std::vector<tw::PaletteEntry> entries;
  const std::string titles_file = scratch + "/titles.txt";
  {
    std::ofstream out(titles_file);
    for (int i = 0; i < 100000; ++i) {
      tw::PaletteEntry e;
      e.title = std::format("{} {} {} {}", kWords[i % 16], kWords[(i / 16) % 16], kWords[(i / 256) % 16], i);
      e.target = std::format("win.command-{}", i);
      out << e.title << '\n';
      entries.push_back(std::move(e));
    }
  }
  std::vector<std::string> queries;
  for (int q = 0; q < 50; ++q)
    queries.push_back(std::format("{}{}", std::string(kWords[q % 16]).substr(0, 2 + q % 3), kWords[(q * 5) % 16][0]));

  using clock = std::chrono::steady_clock;
  auto palette = [&] {
    const auto start = clock::now();
    std::size_t shown = 0;
    for (const std::string& q : queries) shown += tw::palette_results(q, entries).size();
    return std::pair{std::chrono::duration<double, std::milli>(clock::now() - start).count(), shown};
  };

  const std::string fzf = find_fzf(scratch);
  if (fzf.empty()) {
    const auto [ours, shown] = palette();
    std::printf("palette: %.1f ms for 50 queries over 100000 titles (%zu rows); fzf unavailable\n", ours, shown);
    std::filesystem::remove_all(scratch);
    return 0;
  }
  // fzf matches on every core; GOMAXPROCS=1 holds it to one, as the palette is.
  auto filter = [&](bool one_core) {
    const auto start = clock::now();
    for (const std::string& q : queries) {
      const std::string command = std::format("{}'{}' --filter '{}' < '{}' > /dev/null",
                                              one_core ? "GOMAXPROCS=1 " : "", fzf, q, titles_file);
      if (std::system(command.c_str()) < 0) return -1.0;
    }
    return std::chrono::duration<double, std::milli>(clock::now() - start).count();
  };
  // Interleaved rounds (fzf, palette, fzf ...): the machine's load drifts between them. The
  // one-core figure has no row of its own: it runs in the first three rounds only.
  constexpr int kRounds = 5, kOneCoreRounds = 3;
  std::vector<double> ours, theirs, one_core;
  for (int round = 0; round < kRounds; ++round) {
    theirs.push_back(filter(false));
    if (round < kOneCoreRounds) one_core.push_back(filter(true));
    if (theirs.back() < 0 || (round < kOneCoreRounds && one_core.back() < 0)) return 1;
    ours.push_back(palette().first);
  }
  std::printf("palette: %.1f ms, fzf --filter: %.1f ms (medians of %d), on one core %.1f ms (median of %d) for 50 "
              "queries over 100000 titles\n",
              bench::median_of(ours), bench::median_of(theirs), kRounds, bench::median_of(one_core), kOneCoreRounds);
  std::vector<double> one_core_ratios, ours_early;
  for (int round = 0; round < kOneCoreRounds; ++round) {
    one_core_ratios.push_back(ours[round] / one_core[round]);
    ours_early.push_back(ours[round]);
  }
  std::printf("palette / fzf --filter on one core: %.3f (%s)\n",
              bench::median_of(ours_early) / bench::median_of(one_core), bench::spread_of(one_core_ratios).c_str());
  bench::paired_ratio_row("palette, 50 queries over 100,000 titles / fzf --filter", ours, theirs, "<=3");
  std::filesystem::remove_all(scratch);
  return 0;
}
