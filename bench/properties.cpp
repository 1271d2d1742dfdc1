// The properties windows' own work on large inputs, each against the system's tool for the same
// job: counting 50,000 files in 5,000 folders against du's apparent size plus its inode count
// (both walk every file, so half the tree of before halves the rounds and keeps the ratio),
// recursive Exact 0755 and Read-only over those files against chmod -R,
// one name hidden in a 10,000-line .hidden against dd conv=fsync plus mv of that list, and the
// facts of 1,000 selected files against stat of them. With a display, two window rows come
// first, TW_BENCH_RUNS (10) rounds each, taken in turn with their baselines: a file's Properties
// window to a filled General against `gio info` of the same attributes plus mapping a bare
// window with a 9-page notebook (and the longest main-loop stall meanwhile), and 1,000
// selected files to a filled Security page against stat of them.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/main_loop_gaps.hpp"
#include "bench/ratio.hpp"
#include "benchmark_ratios.hpp"
#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/selection_view.hpp"
#include "tw-core/permissions/permissions.hpp"
#include "tw-core/properties/hidden_list.hpp"
#include "tw-core/properties/item_facts.hpp"
#include "tw-core/sizes/size_count.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 5'000;
constexpr int kFilesEach = 10;
constexpr int kHiddenLines = 10'000;
constexpr int kSelected = 1'000;

struct Fixture {
  fs::path root;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "tw-bench-properties-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    for (int f = 0; f < kFolders; ++f) {
      const fs::path folder = root / "tree" / ("folder " + std::to_string(f / 100)) / ("sub " + std::to_string(f));
      fs::create_directories(folder);
      for (int i = 0; i < kFilesEach; ++i) std::ofstream(folder / ("file " + std::to_string(i))) << "x";
    }
    fs::create_directories(root / "list");
    std::ofstream hidden(root / "list" / ".hidden");
    for (int i = 0; i < kHiddenLines; ++i) hidden << "hidden name " << i << "\n";
    fs::create_directories(root / "selected");
    for (int i = 0; i < kSelected; ++i) std::ofstream(root / "selected" / ("item " + std::to_string(i) + ".txt")) << "x";
  }
  ~Fixture() {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    bench::shell("chmod -R u+w " + bench::quoted(root));
    fs::remove_all(root, ec);
  }
};

const Fixture& fixture() {
  static const Fixture made;
  return made;
}

std::string uri_of(const fs::path& path) { return "file://" + path.string(); }

void change_tree(benchmark::State& state, tw::ModeChange mode) {
  const std::string top = uri_of(fixture().root / "tree");
  for (auto _ : state) {
    const auto outcome = tw::apply_permission_change(top, {.mode = mode, .recursive = true}, nullptr, nullptr);
    if (!outcome) return state.SkipWithError(outcome.error().message().c_str());
    // Back to writable between rounds, outside the timing.
    state.PauseTiming();
    bench::shell("chmod -R u+w " + bench::quoted(fixture().root / "tree"));
    state.ResumeTiming();
  }
}

void BM_CountTree(benchmark::State& state) {
  const std::string top = uri_of(fixture().root / "tree");
  for (auto _ : state) {
    const tw::SizeCountResult counted = tw::run_size_count(top, nullptr, {});
    if (!counted || counted->files != std::uint64_t(kFolders) * kFilesEach) return state.SkipWithError("wrong count");
  }
}
void BM_DuTree(benchmark::State& state) {
  const std::string tree = bench::quoted(fixture().root / "tree");
  const std::string command = "du -sxb --apparent-size " + tree + " >/dev/null && du -sx --inodes " + tree + " >/dev/null";
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("du failed");
}

void BM_ExactTree(benchmark::State& state) { change_tree(state, tw::ExactMode{0755}); }
void BM_ReadOnlyTree(benchmark::State& state) { change_tree(state, tw::ReadOnlyMode{true}); }
void BM_ChmodTree(benchmark::State& state) {
  const std::string command = "chmod -R 0755 " + bench::quoted(fixture().root / "tree");
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("chmod failed");
}

void BM_HideInList(benchmark::State& state) {
  const std::string list = (fixture().root / "list" / ".hidden").string();
  bool hidden = false;
  for (auto _ : state) {
    hidden = !hidden;
    if (auto done = tw::set_dot_hidden_listing(list, "one more", hidden); !done)
      return state.SkipWithError("the list could not be written");
  }
}
void BM_DdAndMove(benchmark::State& state) {
  const fs::path list = fixture().root / "list" / ".hidden";
  const std::string command = "dd if=" + bench::quoted(list) + " of=" + bench::quoted(list.string() + ".part") +
                              " conv=fsync status=none && mv " + bench::quoted(list.string() + ".part") + " " +
                              bench::quoted(list);
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("dd failed");
}

void BM_SelectedFacts(benchmark::State& state) {
  std::vector<std::string> locations;
  for (int i = 0; i < kSelected; ++i) locations.push_back(uri_of(fixture().root / "selected" / ("item " + std::to_string(i) + ".txt")));
  for (auto _ : state)
    for (const std::string& location : locations) {
      auto facts = tw::read_item_facts(location);
      if (!facts) return state.SkipWithError("a file could not be read");
      benchmark::DoNotOptimize(facts);
    }
}
void BM_StatSelected(benchmark::State& state) {
  const std::string command = "cd " + bench::quoted(fixture().root / "selected") + " && stat -- * >/dev/null";
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("stat failed");
}

BENCHMARK(BM_CountTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExactTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOnlyTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChmodTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HideInList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DdAndMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectedFacts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatSelected)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page is filled once its "Reading file properties…" note has gone.
bool still_reading(GtkWidget* root) {
  if (GTK_IS_LABEL(root) && std::string_view(gtk_label_get_text(GTK_LABEL(root))).starts_with("Reading file properties"))
    return true;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (still_reading(c)) return true;
  return false;
}

// Shows the window and runs the main loop until the page is filled and the window mapped.
double until_filled(GtkWindow* window, const char* page) {
  const double start = bench::steady_ms();
  gtk_window_present(window);
  GtkWidget* shown = tw::PropertiesWindow::page_named(window, page);
  while (shown == nullptr || still_reading(shown) || !gtk_widget_get_mapped(GTK_WIDGET(window)))
    g_main_context_iteration(nullptr, TRUE);
  return bench::steady_ms() - start;
}

void close_window(GtkWindow* window) {
  gtk_window_destroy(window);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

double bare_notebook_window() {
  const double start = bench::steady_ms();
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* notebook = gtk_notebook_new();
  for (int i = 0; i < 9; ++i)
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_label_new("page"), gtk_label_new(("Tab " + std::to_string(i)).c_str()));
  gtk_window_set_child(window, notebook);
  gtk_window_present(window);
  while (!gtk_widget_get_mapped(GTK_WIDGET(window))) g_main_context_iteration(nullptr, TRUE);
  const double took = bench::steady_ms() - start;
  close_window(window);
  return took;
}

void window_rows(const fs::path& folder) {
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  const fs::path one = folder / "report.txt";
  std::ofstream(one) << "twelve bytes";
  const std::string gio_info = "gio info -a " + bench::quoted(std::string(tw::kItemFactsAttributes) + ",metadata::custom-icon") +
                               " " + bench::quoted(one) + " >/dev/null";
  std::vector<double> general, general_peer, stalls;
  for (std::size_t round = 0; round < runs; ++round) {
    double start = bench::steady_ms();
    if (!bench::shell(gio_info)) return;
    general_peer.push_back(bench::steady_ms() - start + bare_notebook_window());
    GtkWindow* window = nullptr;
    double took = 0;
    stalls.push_back(bench::longest_main_loop_gap(
        [&] {
          start = bench::steady_ms();
          window = GTK_WINDOW(tw::show_location_properties(nullptr, {uri_of(one), "report.txt", false, false, std::nullopt},
                                                           {}, tw::PropertiesTab::General));
          took = until_filled(window, "general");
        },
        [] { return false; }));
    general.push_back(bench::steady_ms() - start);
    (void)took;
    close_window(window);
  }
  bench::paired_ratio_row("a file's Properties to a filled General / gio info + a bare 9-page window", general,
                          general_peer, "<=2");
  bench::ratio_row("a file's Properties longest main-loop stall (ms)", bench::median_of(stalls), "<=50",
                   bench::spread_of(stalls));

  std::vector<tw::Entry> entries;
  for (int i = 0; i < kSelected; ++i) {
    const fs::path file = folder / "selected" / ("item " + std::to_string(i) + ".txt");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    auto facts = tw::read_item_facts(uri_of(file));
    if (!facts) return;
    entries.push_back(facts->entry);
  }
  const std::string stat = "cd " + bench::quoted(folder / "selected") + " && stat -- * >/dev/null";
  std::vector<double> security, security_peer;
  for (std::size_t round = 0; round < runs; ++round) {
    double start = bench::steady_ms();
    if (!bench::shell(stat)) return;
    security_peer.push_back(bench::steady_ms() - start);
    start = bench::steady_ms();
    auto* window = GTK_WINDOW(tw::build_selection_properties(nullptr, entries, {}, tw::PropertiesTab::Security));
    until_filled(window, "security");
    security.push_back(bench::steady_ms() - start);
    close_window(window);
  }
  bench::paired_ratio_row("1000 selected files to a filled Security page / stat", security, security_peer, "<=3");
}

}  // namespace

// Each round at least a tenth of a second: several passes of the short rows, one of the tree
// rows (a fifth of a second and more); at the default half second the tree rows' passes, with
// the chmod back between them, took most of the benchmark's time.
constexpr double kRoundSeconds = 0.1;

int main(int argc, char** argv) {
  if (gtk_init_check()) {
    gchar* dir = g_dir_make_tmp("tw-bench-properties-window-XXXXXX", nullptr);
    if (dir != nullptr) {
      window_rows(dir);
      fs::remove_all(dir);
      g_free(dir);
    }
  } else {
    std::fprintf(stderr, "no display: the window rows are left out\n");
  }
  return bench::run_with_ratios(
      argc, argv,
      {{"count 50000 files in 5000 folders / du", "BM_CountTree/real_time", "BM_DuTree/real_time", "<=1.5"},
       {"Exact 0755 over 50000 files / chmod -R", "BM_ExactTree/real_time", "BM_ChmodTree/real_time", "<=2"},
       {"Read-only over 50000 files / chmod -R", "BM_ReadOnlyTree/real_time", "BM_ChmodTree/real_time", "<=2"},
       {"hide in a 10000-line list / dd conv=fsync + mv", "BM_HideInList/real_time", "BM_DdAndMove/real_time", "<=1.5"},
       {"facts of 1000 selected files / stat", "BM_SelectedFacts/real_time", "BM_StatSelected/real_time", "<=3"}},
      10, kRoundSeconds);
}
