// A crumb's subfolder menu on a folder of 20,000 folders, from the request to its 1,000 rows,
// against its floor: a GIO enumeration of names and types, a plain sort of the names and
// 1,000 menu rows. Each figure is one whole request, main-loop turns included.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_folder.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/crumb_menus.hpp"

namespace {

constexpr int kFolders = 20000;

const std::string& folder() {
  // Made on the first call and then shared by both benchmarks.
  static const std::string path = bench::make_folder("tw-bench-crumbs-XXXXXX", [](const std::string& made) {
    // Since 7919 shares no factor with 20,000, the remainder hits each number once, in scattered
    // order: 0, 7919, 15838, 3757. A folder count that is a multiple of 7919 would repeat names,
    // and the repeated g_mkdir would fail unnoticed.
    for (int i = 0; i < kFolders; ++i) g_mkdir((made + std::format("/folder {:05d}", (i * 7919) % kFolders)).c_str(), 0755);
  });
  return path;
}

void BM_CrumbMenu(benchmark::State& state) {
  const std::string uri = bench::uri_of(folder());
  for (auto _ : state) {
    bool done = false;
    std::vector<tw::MenuItem> items;
    // The callback fills locals by reference, so the loop below turns the main context until it
    // has run; listing stays in scope as long.
    auto listing = tw::list_subfolders(uri, false, [&](std::vector<tw::Subfolder> found) {
      items = tw::crumb_subfolder_items(found, uri, "");
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    benchmark::DoNotOptimize(items);
  }
}
// Real time counts the waits in the main loop, which CPU time would leave out; it also adds the
// /real_time suffix that main looks the rows up by.
BENCHMARK(BM_CrumbMenu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrumbMenuFloor(benchmark::State& state) {
  GFile* dir = g_file_new_for_path(folder().c_str());
  for (auto _ : state) {
    GFileEnumerator* e = g_file_enumerate_children(dir, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                   G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    std::vector<std::string> names;
    while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
      if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) names.emplace_back(g_file_info_get_name(info));
      g_object_unref(info);
    }
    g_object_unref(e);
    // The whole list is sorted although only the first kCrumbMenuRows names become rows, as the
    // first ones are known only after the sort. Zero-padded numbers make plain byte order the
    // numeric order.
    std::ranges::sort(names);
    std::vector<tw::MenuItem> items;
    for (std::size_t i = 0; i < names.size() && i < tw::kCrumbMenuRows; ++i) {
      tw::MenuItem item = tw::MenuItem::create(names[i], "Folder", tw::WindowAction::GoTo);
      item.target = tw::MenuItem::make_parameter(g_variant_new_string(names[i].c_str()));
      items.push_back(std::move(item));
    }
    benchmark::DoNotOptimize(items);
  }
  g_object_unref(dir);
}
BENCHMARK(BM_CrumbMenuFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::run_over_folder(argc, argv, folder,
                                {{"crumb menu of 20,000 folders / enumeration + sort + 1,000 rows",
                                  "BM_CrumbMenu/real_time", "BM_CrumbMenuFloor/real_time", "<=1.5"}});
}
