// The window's file-command states with TW_BENCH_ITEMS (100000) items selected: one
// update_action_states against one pass over the same facts (the command snapshot read once and
// every command's rule applied to it), in TW_BENCH_RUNS (5) interleaved rounds of 20 calls each.
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_window.hpp"
#include "bench/ratio.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace fs = std::filesystem;

// Fills a temporary folder with empty files, opens it in a real window, waits for the listing,
// selects everything, then times two ways of working out command states. Both timed blocks read
// the same window and selection, so the setup must be complete before the first round. Each round
// adds one time to either vector, which keeps them paired by index.
int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 5);
  const std::size_t items = bench::env_number("TW_BENCH_ITEMS", 100000);
  constexpr int kCalls = 20;
  gchar* dir = g_dir_make_tmp("tw-bench-states-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  const fs::path folder = base / "items";
  fs::create_directories(folder);
  for (std::size_t i = 0; i < items; ++i) {
    const int fd = ::open((folder / std::format("f{:06}.txt", i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    ::close(fd);
  }

  bench::BenchWindow shown = bench::open_bench_window(base / "settings", folder.string());
  if (shown.window == nullptr) return 1;
  TwBrowserWindow* window = shown.window;
  tw::BrowserWindow& browser = shown.browser();
  const auto listed = [&] {
    TwFolderPane* pane = tw::active_pane(browser);
    return pane != nullptr && tw::FolderPane::of(pane).item_count() >= items;
  };
  // The deadline is in microseconds, ten minutes ahead. The listing arrives through the main
  // context, so it has to be iterated here.
  const gint64 deadline = g_get_monotonic_time() + 600 * G_TIME_SPAN_SECOND;
  while (!listed() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  if (!listed()) return 1;
  g_action_group_activate_action(G_ACTION_GROUP(window), "select-all", nullptr);
  // Non-blocking turns let work queued by the selection run before timing starts; with nothing
  // pending they return at once.
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  std::printf("selected: %zu\n", tw::command_context(browser).selected);

  std::vector<double> updates, passes;
  for (std::size_t round = 0; round < runs; ++round) {
    passes.push_back(bench::seconds([&] {
      for (int i = 0; i < kCalls; ++i) {
        const tw::FileCommandState facts = tw::command_context(browser);
        bool any = false;
        // The rule call stands left of the ||, so a command already allowed never short-circuits
        // the remaining calls.
        for (int c = 0; c <= static_cast<int>(tw::FileCommand::CancelOperation); ++c)
          any = tw::FileCommandState::allows(facts, static_cast<tw::FileCommand>(c)) || any;
        // Using the result keeps the compiler from dropping the loop.
        if (!any) std::printf(" ");
      }
    }));
    updates.push_back(bench::seconds([&] {
      for (int i = 0; i < kCalls; ++i) browser.update_action_states();
    }));
  }
  bench::paired_ratio_row(std::format("update_action_states, {} selected / one pass of the facts", items), updates,
                          passes, "<=2");
  // Each sample covers 20 calls: a median of 0.05 s prints as 2.50 ms.
  std::printf("update_action_states: %.2f ms a call\n", bench::median_of(updates) * 1000 / kCalls);
  gtk_window_destroy(GTK_WINDOW(window));
  shown.state.reset();
  fs::remove_all(base);
  return 0;
}
