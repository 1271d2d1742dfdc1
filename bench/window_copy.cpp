// A folder of small files copied through a browser window (transfer job, panel, progress
// window) against the transfer engine run alone and `cp -r`, in interleaved rounds, with the
// main thread's CPU time over the window copy's wall time. On a disk each road starts after a
// `sync` (on memory storage there is nothing to write back). `cp -r`, whose rows have no target,
// runs in the first three rounds only.
// Sizes: TW_BENCH_COPY_FILES (100000) files of TW_BENCH_COPY_BYTES (4096), TW_BENCH_RUNS (10), in
// TW_BENCH_COPY_DIR (/dev/shm): on a disk, writing back and removing three copies of 100,000
// files took most of a minute a round, and fewer files let the window's fixed work weigh on the
// ratio. Each copy goes once its road is timed, so memory holds two at most.
// TW_BENCH_COPY_ROADS (say "window") runs only the roads it names, for tracing one road alone.
// Nobody sits at the window: any question it asks (free space, a failure, a conflict, a message
// box) is answered "cancel" and reported, and the round is left out of the figures, so a full
// disk can never leave it waiting.
#include <gtk/gtk.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/bench_window.hpp"
#include "bench/ratio.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/transfer/execution.hpp"

namespace fs = std::filesystem;

namespace {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string uri(const fs::path& path) { return "file://" + path.string(); }

void make_tree(const fs::path& root, std::size_t files, std::size_t bytes) {
  const std::string block(bytes, 'x');
  for (std::size_t i = 0; i < files; ++i) {
    const fs::path folder = root / std::format("d{:03}", i / 1000);
    if (i % 1000 == 0) fs::create_directories(folder);
    const int fd = ::open((folder / std::format("f{:06}.bin", i)).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::exit(1);
    ::close(fd);
  }
}

// Answers "cancel" to whatever the window asks while a copy runs; counts the questions.
struct CancelAnswerer {
  TwBrowserWindow* window = nullptr;
  std::size_t asked = 0;

  static gboolean tick(gpointer data) {
    static_cast<CancelAnswerer*>(data)->answer();
    return G_SOURCE_CONTINUE;
  }

  void answer() {
    tw::BrowserWindow& browser = tw::BrowserWindow::of(window);
    TwTransferPanel* panel = browser.built().transfer_panel.made();
    bool other_window = false;
    GListModel* toplevels = gtk_window_get_toplevels();
    std::vector<TwDialog*> dialogs;
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
      auto* each = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
      if (TW_IS_DIALOG(each) && gtk_widget_get_visible(GTK_WIDGET(each))) {
        dialogs.push_back(TW_DIALOG(each));
      } else if (TW_IS_FILE_CONFLICT_WINDOW(each) && gtk_widget_get_visible(GTK_WIDGET(each))) {
        other_window = true;
      }
      g_object_unref(each);
    }
    const bool panel_asks = panel != nullptr && tw::TransferPanel::is_asking(panel);
    if (panel_asks || other_window) {
      ++asked;
      std::fprintf(stderr, "the window asked a question (%s): answered cancel\n",
                   panel_asks ? "on its transfer panel" : "in a conflict window");
      if (panel != nullptr) tw::TransferPanel::cancel(panel);
    }
    for (TwDialog* dialog : dialogs) {
      ++asked;
      std::fprintf(stderr, "the window showed a message box (%s): closed\n",
                   gtk_window_get_title(GTK_WINDOW(dialog)) != nullptr ? gtk_window_get_title(GTK_WINDOW(dialog)) : "");
      tw::Dialog::of(dialog).close();
    }
  }
};

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  const std::size_t files = bench::env_number("TW_BENCH_COPY_FILES", 100000);
  const std::size_t bytes = bench::env_number("TW_BENCH_COPY_BYTES", 4096);
  std::string made = (fs::path(bench::env_text("TW_BENCH_COPY_DIR", "/dev/shm")) / "tw-bench-copy-XXXXXX").string();
  if (::mkdtemp(made.data()) == nullptr) return 1;
  const fs::path base = made;
  const fs::path source = base / "source";
  make_tree(source, files, bytes);
  struct statfs where{};
  const bool on_memory = ::statfs(base.c_str(), &where) == 0 && where.f_type == TMPFS_MAGIC;
  constexpr std::size_t kCpRounds = 3;

  bench::BenchWindow shown = bench::open_bench_window(base / "settings", source.string());
  if (shown.window == nullptr) return 1;
  TwBrowserWindow* window = shown.window;
  tw::BrowserWindow& browser = shown.browser();

  // The taskbar signals the program sends while the window copies.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::uint64_t taskbar_signals = 0;
  const guint subscription =
      bus == nullptr ? 0
                     : g_dbus_connection_signal_subscribe(
                           bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
                           G_DBUS_SIGNAL_FLAGS_NONE,
                           +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                               gpointer data) { ++*static_cast<std::uint64_t*>(data); },
                           &taskbar_signals, nullptr);
  const std::string roads = bench::env_text("TW_BENCH_COPY_ROADS", "cp,engine,window");
  const auto wanted = [&](std::string_view road) { return roads.find(road) != std::string::npos; };
  std::vector<double> cp_times, engine_times, window_times, main_shares, applies_per_second, signals_per_copy;
  CancelAnswerer answerer{window};
  std::size_t unanswered_rounds = 0;
  for (std::size_t round = 0; round < runs; ++round) {
    const fs::path cp_to = base / std::format("cp{}", round);
    const fs::path engine_to = base / std::format("engine{}", round);
    const fs::path window_to = base / std::format("window{}", round);
    for (const fs::path& p : {cp_to, engine_to, window_to}) fs::create_directories(p);
    // Each road starts with nothing left to write back: else the road after another's copy
    // also pays for writing that copy out.
    const auto settle = [&] {
      if (!on_memory) bench::shell("sync");
    };
    settle();
    if (wanted("cp") && round < kCpRounds)
      cp_times.push_back(bench::seconds(
          [&] { bench::shell("cp -r " + bench::quoted(source) + " " + bench::quoted(cp_to)); }));
    fs::remove_all(cp_to / source.filename());
    if (wanted("engine")) {
      settle();
      engine_times.push_back(bench::seconds([&] {
        tw::TransferRun run;
        (void)tw::transfer_items(
            run, {tw::TransferMode::Copy, tw::ExistingItemPolicy::Skip, uri(engine_to)}, {uri(source)});
      }));
      fs::remove_all(engine_to / source.filename());
    }
    if (!wanted("window")) {
      for (const fs::path& p : {cp_to, engine_to, window_to}) fs::remove_all(p);
      continue;
    }
    settle();
    TwTransferPanel* panel = browser.built().transfer_panel;
    const std::uint64_t applied_before = panel != nullptr ? tw::TransferPanel::applied_updates(panel) : 0;
    const std::uint64_t signals_before = taskbar_signals;
    const double cpu_before = thread_cpu_seconds();
    const std::size_t asked_before = answerer.asked;
    const guint watch = g_timeout_add(100, &CancelAnswerer::tick, &answerer);
    const double wall = bench::seconds([&] {
      bool ended = false;
      tw::run_transfer_task(browser, {uri(source)}, uri(window_to), tw::TransferMode::Copy, {},
                              [&](tw::BrowserWindow*) { ended = true; });
      while (!ended) g_main_context_iteration(nullptr, TRUE);
    });
    g_source_remove(watch);
    if (answerer.asked != asked_before) {
      // A copy cut short by its answer is no figure; the engine's of the same round goes too.
      ++unanswered_rounds;
      if (wanted("engine") && !engine_times.empty()) engine_times.pop_back();
      if (wanted("cp") && round < kCpRounds && !cp_times.empty()) cp_times.pop_back();
      for (const fs::path& p : {cp_to, engine_to, window_to}) fs::remove_all(p);
      continue;
    }
    window_times.push_back(wall);
    main_shares.push_back((thread_cpu_seconds() - cpu_before) / wall);
    // Signals still on their way arrive within a few turns.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    if (panel != nullptr)
      applies_per_second.push_back(static_cast<double>(tw::TransferPanel::applied_updates(panel) - applied_before) / wall);
    signals_per_copy.push_back(static_cast<double>(taskbar_signals - signals_before));
    for (const fs::path& p : {cp_to, engine_to, window_to}) fs::remove_all(p);
  }
  bench::paired_ratio_row(std::format("window copy {} files / engine run", files), window_times, engine_times, "<=1.05");
  bench::paired_ratio_row(std::format("window copy {} files / cp -r", files), window_times, cp_times, "");
  bench::paired_ratio_row(std::format("engine run {} files / cp -r", files), engine_times, cp_times, "");
  std::printf("median seconds: cp -r %.3f, engine %.3f, window %.3f\n", bench::median_of(cp_times),
              bench::median_of(engine_times), bench::median_of(window_times));
  if (!window_times.empty()) {
    bench::ratio_row("window copy main-thread CPU / wall", bench::median_of(main_shares), "<=0.05",
                     bench::spread_of(main_shares));
    bench::ratio_row("window copy panel applies a second", bench::median_of(applies_per_second),
                     "<=20", bench::spread_of(applies_per_second));
    bench::ratio_row("window copy taskbar signals", bench::median_of(signals_per_copy), "<=102",
                     bench::spread_of(signals_per_copy));
  }
  if (unanswered_rounds != 0)
    std::printf("window copy: %zu of %zu rounds asked a question, answered cancel and left out\n", unanswered_rounds,
                runs);
  if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus, subscription);
  if (bus != nullptr) g_object_unref(bus);
  gtk_window_destroy(GTK_WINDOW(window));
  shown.state.reset();
  fs::remove_all(base);
  return unanswered_rounds != 0 ? 1 : 0;
}
