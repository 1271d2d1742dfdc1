// The longest wait of a browser window's main loop while it copies a folder of small files and
// while it restores items from the Recycle Bin (the restore's end waits for the bin to forget
// its removed entries, which must happen on a worker). Seen by a 1 ms tick; medians of
// TW_BENCH_RUNS (5) rounds. Sizes: TW_BENCH_STALL_COPY_FILES (10000) files of 4 KiB,
// TW_BENCH_STALL_RESTORE_ITEMS (1000).
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <format>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_window.hpp"
#include "bench/main_loop_gaps.hpp"
#include "bench/ratio.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"

namespace fs = std::filesystem;

namespace {

using bench::steady_ms;
constexpr auto now_ms = steady_ms;

std::string uri(const fs::path& path) { return "file://" + path.string(); }

void make_files(const fs::path& folder, std::size_t count, std::size_t bytes, const std::string& stem = "f") {
  fs::create_directories(folder);
  const std::string block(bytes, 'x');
  for (std::size_t i = 0; i < count; ++i) {
    const int fd =
        ::open((folder / std::format("{}{:06}", stem, i)).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::exit(1);
    ::close(fd);
  }
}

std::size_t entries_in(const fs::path& folder) {
  std::error_code error;
  std::size_t n = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++n;
  return n;
}

// The bin's items as the window names them.
std::vector<std::string> bin_items() {
  std::vector<std::string> out;
  GFile* bin = g_file_new_for_uri("trash:///");
  GFileEnumerator* listing =
      g_file_enumerate_children(bin, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  if (listing != nullptr) {
    GFileInfo* info = nullptr;
    GFile* child = nullptr;
    while (g_file_enumerator_iterate(listing, &info, &child, nullptr, nullptr) && info != nullptr) {
      gchar* address = g_file_get_uri(child);
      out.emplace_back(address);
      g_free(address);
    }
    g_object_unref(listing);
  }
  g_object_unref(bin);
  return out;
}

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 5);
  const std::size_t copy_files = bench::env_number("TW_BENCH_STALL_COPY_FILES", 10000);
  const std::size_t restore_items = bench::env_number("TW_BENCH_STALL_RESTORE_ITEMS", 1000);
  gchar* dir = g_dir_make_tmp("tw-bench-stalls-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  const fs::path source = base / "source";
  make_files(source, copy_files, 4096);

  bench::BenchWindow shown = bench::open_bench_window(base / "settings", base.string());
  if (shown.window == nullptr) return 1;
  tw::BrowserWindow& browser = shown.browser();

  std::vector<double> copy_gaps, restore_gaps;
  for (std::size_t round = 0; round < runs; ++round) {
    const fs::path copied = base / std::format("copy{}", round);
    fs::create_directories(copied);
    bool ended = false;
    tw::run_transfer_task(browser, {uri(source)}, uri(copied), tw::TransferMode::Copy, {},
                          [&](tw::BrowserWindow*) { ended = true; });
    copy_gaps.push_back(bench::longest_main_loop_gap([] {}, [&] { return !ended; }));
    fs::remove_all(copied);

    // Items recycled by GIO, then put back into a folder of their own through the window.
    const fs::path recycled = base / std::format("recycled{}", round);
    // Names of the round's own: an item a round left in the bin would meet its namesake.
    const std::string stem = std::format("r{}-", round);
    make_files(recycled, restore_items, 16, stem);
    for (std::size_t i = 0; i < restore_items; ++i) {
      GFile* file = g_file_new_for_path((recycled / std::format("{}{:06}", stem, i)).c_str());
      if (!g_file_trash(file, nullptr, nullptr)) std::fprintf(stderr, "g_file_trash failed\n");
      g_object_unref(file);
    }
    // GVfs's trash back end sees files written behind its back a moment later.
    std::vector<std::string> items;
    for (int tries = 0; tries < 300 && items.size() < restore_items; ++tries) {
      if (tries > 0) g_usleep(100000);
      items = bin_items();
      std::erase_if(items, [&](const std::string& item) { return item.find(stem) == std::string::npos; });
    }
    if (items.size() != restore_items) std::fprintf(stderr, "the bin shows %zu items\n", items.size());
    const fs::path restored = base / std::format("restored{}", round);
    fs::create_directories(restored);
    tw::restore_drop_task(browser, items, uri(restored));
    // Past the last item the restore still ends (and waits up to 3 s for the bin to forget).
    // The folder is counted on a thread of its own: listing it on the main loop would be a
    // stall of the benchmark's making.
    std::atomic<double> all_back = 0;
    std::atomic<bool> stop = false;
    const double started = now_ms();
    std::thread counter([&] {
      while (!stop && entries_in(restored) < items.size()) g_usleep(20000);
      if (!stop) all_back = now_ms();
    });
    // Watched until the job has ended (its end is part of what is timed) and half a second
    // more for what its end leaves queued; 4 s past the last item at most, as before.
    double job_ended = 0;
    restore_gaps.push_back(bench::longest_main_loop_gap([] {}, [&] {
      const double now = now_ms();
      if (job_ended == 0 && all_back != 0 && !tw::runs_operation_or_job(browser)) job_ended = now;
      return now - started < 120000 && (all_back == 0 || now - all_back < 4000) &&
             (job_ended == 0 || now - job_ended < 500);
    }));
    stop = true;
    counter.join();
    if (all_back == 0) std::fprintf(stderr, "the restore did not finish\n");
    fs::remove_all(restored);
    fs::remove_all(recycled);
  }
  std::printf("longest main-loop stall: copy of %zu files %.1f ms, restore of %zu items %.1f ms (medians)\n",
              copy_files, bench::median_of(copy_gaps), restore_items, bench::median_of(restore_gaps));
  bench::ratio_row(std::format("window copy {} files longest main-loop stall (ms)", copy_files),
                   bench::median_of(copy_gaps), "<=50", bench::spread_of(copy_gaps));
  bench::ratio_row(std::format("window restore {} items longest main-loop stall (ms)", restore_items),
                   bench::median_of(restore_gaps), "<=16", bench::spread_of(restore_gaps));
  gtk_window_destroy(GTK_WINDOW(shown.window));
  shown.state.reset();
  fs::remove_all(base);
  return 0;
}
