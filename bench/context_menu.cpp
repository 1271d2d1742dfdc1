// The item menu of a large selection: gathering its record and building both looks with 10 and
// 100,000 items selected, against one pass that fetches each selected entry (the ratio at
// 100,000; at 10 the menu's fixed cost dwarfs the pass). The menu work
// must stay within a small factor of that pass and read nothing from disk per item: the
// program runs itself under strace to count the system calls of one menu at 10 and 100,000.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"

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

// One menu of `count` selected items between two markers that strace shows (writes to no
// descriptor), after a first menu that makes what any first use makes.
void one_menu_between_markers(std::size_t count) {
  ItemMenuWindowFacts facts;
  facts.location = "file:///bench";
  facts.colour_tags = true;
  const std::vector<Entry> warm = selection(1);
  benchmark::DoNotOptimize(item_context_menu(build_item_menu_context(warm.front(), warm, facts), true).entries.size());
  const std::vector<Entry> selected = selection(count);
  constexpr char kBegin[] = "tw-menu-begin", kEnd[] = "tw-menu-end";
  (void)!::write(-1, kBegin, sizeof kBegin - 1);
  const ItemMenuContext context = build_item_menu_context(selected.front(), selected, facts);
  benchmark::DoNotOptimize(item_context_menu(context, true).entries.size());
  benchmark::DoNotOptimize(item_context_menu(context, false).entries.size());
  (void)!::write(-1, kEnd, sizeof kEnd - 1);
}

// The allocator's own calls (heap growth and return) come with any allocation; they say
// nothing of what the menu reads.
bool memory_call(const std::string& line) {
  for (const char* name : {"brk(", "mmap(", "munmap(", "mremap(", "madvise(", "mprotect("}) {
    const std::size_t at = line.find(name);
    // strace -f puts the process id first: "1234  brk(...".
    if (at != std::string::npos && line.find_first_not_of("0123456789 ") == at) return true;
  }
  return false;
}

// The system calls between the markers of a run of this program under strace, those of the
// allocator apart; -1 without strace.
long system_calls(std::size_t count) {
  gchar* dir = g_dir_make_tmp("tw-bench-menu-XXXXXX", nullptr);
  if (dir == nullptr) return -1;
  const std::string log = std::string(dir) + "/strace.log";
  const std::string command =
      "strace -f -qq -o " + log + " /proc/" + std::to_string(::getpid()) + "/exe --one-menu " + std::to_string(count);
  long calls = -1;
  int status = -1;
  if (g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0) {
    std::ifstream in(log);
    bool inside = false, ended = false;
    long seen = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find("tw-menu-begin") != std::string::npos) inside = true;
      else if (line.find("tw-menu-end") != std::string::npos) ended = inside;
      else if (inside && !ended && !memory_call(line)) ++seen;
    }
    if (ended) calls = seen;
  }
  g_remove(log.c_str());
  g_rmdir(dir);
  g_free(dir);
  return calls;
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--one-menu") == 0) {
    tw::one_menu_between_markers(std::stoul(argv[2]));
    return 0;
  }
  bench::run_with_ratios(argc, argv,
                         {
                             {"item menu, 100,000 selected / one pass over the selection",
                              "BM_ItemMenuOfSelection/100000", "BM_FetchEachSelected/100000", "<=3"},
                         });
  const long few = tw::system_calls(10), many = tw::system_calls(100000);
  if (few < 0 || many < 0) {
    std::printf("item menu system calls: strace is not available\n");
    return 0;
  }
  std::printf("item menu system calls (the allocator's apart): %ld with 10 selected, %ld with 100,000 selected\n",
              few, many);
  // Plus one on both sides: a menu that makes no call at either size reads 1, not 0/0.
  bench::ratio_row("item menu system calls + 1, 100,000 / 10 selected", double(many + 1) / double(few + 1), "<=1");
  return 0;
}
