// The window's search under load, in a real browser window: the longest main-loop dispatch while
// a query is typed a key at a time into the search box over a folder of 100,000 items (walked
// live, and served by the cache), and while 1,000,000 cached hits arrive with "show all" on; the
// memory each shown hit adds; and whether pool threads wait while the index is still opening.
// Sizes: TW_BENCH_SEARCH_ITEMS (100000), TW_BENCH_SEARCH_HITS (1000000), TW_BENCH_RUNS (4; the
// hits take at most 2). A round of the hits takes 20-40 s, a round of the four typings about
// 11 s, and writing the index of the hits' names before the window opens about 70 s.
#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_window.hpp"
#include "bench/ratio.hpp"
#include "bench/search_ui_probe.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/search/index.hpp"
#include "tw-core/search/service.hpp"

namespace fs = std::filesystem;

namespace {

using bench::DispatchWatch;

// Names of the big folder: one word in twenty is "report", so each typed letter narrows.
constexpr const char* kWords[] = {"report", "review", "recipe", "receipt", "notes",  "photo",  "invoice",
                                  "letter", "budget", "travel", "resume",  "readme", "record", "summary",
                                  "draft",  "plan",   "scan",   "table",   "music",  "video"};
constexpr std::size_t kSubfolders = 10;

std::string uri_of(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

std::string item_name(std::size_t i) {
  return std::format("{}-{:06}.txt", kWords[i % std::size(kWords)], i);
}

// `items` entries in all: empty files, and a few subfolders that hold matches of their own, so
// the live walk has something beyond the folder to add.
void make_big_folder(const fs::path& folder, std::size_t items) {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < kSubfolders; ++i) {
    const fs::path sub = folder / std::format("deep-{:02}", i);
    fs::create_directories(sub);
    for (int j = 0; j < 10; ++j) std::ofstream(sub / std::format("report-deep-{:02}-{}.txt", i, j));
  }
  for (std::size_t i = kSubfolders; i < items; ++i) std::ofstream(folder / item_name(i));
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

template <typename T>
void check(const tw::IndexResult<T>& result, const char* what) {
  if (!result) fail(std::string(what) + ": " + result.error().message());
}

// The index the bench's cache serves: the big folder as the files lie (as a scan writes it),
// and a folder of `hits` names that all hold "memo".
fs::path make_index(const fs::path& base, const fs::path& cached, std::size_t items, const fs::path& hits_folder,
                    std::size_t hits) {
  const fs::path folder = base / "index";
  auto index = tw::SearchIndex::open(folder);
  check(index, "open the index");
  const auto write_root = [&](const std::string& root, std::size_t count, auto&& entry_at) {
    check(index->set_root(root, tw::RootCaching::Enabled, "Bench", tw::HiddenItems::Include), "add a root");
    auto generation = index->begin_root_scan(root);
    check(generation, "begin a scan");
    std::vector<tw::IndexEntry> batch;
    for (std::size_t i = 0; i < count; ++i) {
      batch.push_back(entry_at(i));
      if (batch.size() == 10'000 || i + 1 == count) {
        check(index->write_scan_batch(root, *generation, batch, batch.size()), "write a batch");
        batch.clear();
      }
    }
    check(index->finish_root_scan(root, *generation, std::nullopt), "finish a scan");
  };
  const std::string cached_root = uri_of(cached);
  write_root(cached_root, items, [&](std::size_t i) {
    tw::IndexEntry e;
    if (i < kSubfolders) {
      e.name = std::format("deep-{:02}", i);
      e.is_dir = true;
      e.kind = tw::EntryKind::Directory;
    } else {
      e.name = item_name(i);
      e.kind = tw::EntryKind::File;
      e.size = 0;
    }
    e.uri = cached_root + "/" + e.name;
    return e;
  });
  const std::string hits_root = uri_of(hits_folder);
  write_root(hits_root, hits, [&](std::size_t i) {
    tw::IndexEntry e;
    e.name = std::format("memo-{:07}.txt", i);
    e.uri = std::format("{}/d{:04}/{}", hits_root, i / 1000, e.name);
    e.kind = tw::EntryKind::File;
    e.size = 100;
    e.modified = 1'700'000'000;
    return e;
  });
  return folder;
}

// Waits are stretched by TW_BENCH_TIME_SCALE for runs under valgrind. A timer wakes the loop
// now and then, so a wait for something that never comes ends at its time-out instead of
// blocking in the loop for ever; `state` tells what was seen by then.
void iterate_until(const std::function<bool()>& done, int timeout_ms, const char* what = "the window",
                   const std::function<std::string()>& state = {}) {
  static const std::size_t scale = bench::env_number("TW_BENCH_TIME_SCALE", 1);
  const gint64 start = g_get_monotonic_time();
  const gint64 until = start + gint64(timeout_ms) * 1000 * gint64(scale);
  const guint wake = g_timeout_add(250, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done()) {
    if (g_get_monotonic_time() > until) {
      g_source_remove(wake);
      fail(std::format("waited {:.0f} s for {} in vain{}{}", double(g_get_monotonic_time() - start) / 1e6, what,
                       state ? "; " : "", state ? state() : std::string()));
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(wake);
}

// What the window's search shows and does, for a wait that ended in vain.
std::string search_state(tw::BrowserWindow& w);

void settle(int ms) {
  const gint64 until = g_get_monotonic_time() + gint64(ms) * 1000;
  bool woke = false;
  const guint id = g_timeout_add(ms, [](gpointer data) -> gboolean { *static_cast<bool*>(data) = true; return G_SOURCE_REMOVE; }, &woke);
  while (!woke && g_get_monotonic_time() < until + 1'000'000) g_main_context_iteration(nullptr, TRUE);
  if (!woke) g_source_remove(id);
}

guint shown_items(tw::BrowserWindow& w) {
  TwFolderPane* pane = tw::active_pane(w);
  return pane != nullptr ? tw::FolderPane::of(pane).item_count() : 0;
}

std::string search_state(tw::BrowserWindow& w) {
  const auto road = tw::search_road(w);
  return std::format("{} items shown at {}, search {}, road {}, {}{}", shown_items(w), w.current_location(),
                     tw::search_pending(w) ? "pending" : (tw::search_busy(w) ? "busy" : "idle"),
                     road ? std::to_string(static_cast<int>(*road)) : std::string("none"),
                     tw::search_capped(w) ? "capped" : "not capped",
                     tw::search_failure(w) ? ", failed: " + *tw::search_failure(w) : std::string());
}

void show_folder(tw::BrowserWindow& w, const fs::path& folder, guint items) {
  tw::clear_search(w);
  if (w.current_location() != uri_of(folder))
    if (auto refused = w.navigate_to(uri_of(folder))) fail("cannot show " + folder.string());
  iterate_until([&] { return w.current_location() == uri_of(folder) && shown_items(w) == items && !tw::search_busy(w); },
                120000, "the folder", [&] { return search_state(w); });
  settle(300);
}

// Types `query` into the box a key at a time, `gap_ms` apart, each key dispatched from the main
// loop as a key press is; returns once the search has settled.
void type_query(tw::BrowserWindow& w, const std::string& query, guint gap_ms) {
  GtkEditable* entry = GTK_EDITABLE(tw::SearchBox::entry(w.parts().search_box));
  struct Keys {
    GtkEditable* entry;
    std::string query;
    std::size_t next = 0;
  } keys{entry, query};
  g_timeout_add(gap_ms, [](gpointer data) -> gboolean {
    auto* k = static_cast<Keys*>(data);
    int at = static_cast<int>(g_utf8_strlen(gtk_editable_get_text(k->entry), -1));
    gtk_editable_insert_text(k->entry, k->query.c_str() + k->next, 1, &at);
    gtk_editable_set_position(k->entry, at);
    return ++k->next < k->query.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }, &keys);
  iterate_until([&] { return keys.next == keys.query.size() && !tw::search_busy(w); }, 120000, "the typed search",
                [&] { return std::format("{} of {} keys typed; ", keys.next, keys.query.size()) + search_state(w); });
  settle(300);
}

struct Rounds {
  std::vector<double> longest, p99, longest_cpu, p99_cpu;
  std::vector<double> all, all_cpu;
  void add(const DispatchWatch& watch) {
    longest.push_back(watch.longest_ms());
    p99.push_back(watch.percentile_ms(0.99));
    longest_cpu.push_back(watch.longest_cpu_ms());
    p99_cpu.push_back(watch.percentile_cpu_ms(0.99));
    all.insert(all.end(), watch.samples().begin(), watch.samples().end());
    all_cpu.insert(all_cpu.end(), watch.cpu_samples().begin(), watch.cpu_samples().end());
  }
  void print(const std::string& name) const {
    const auto worst = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::ranges::max_element(v); };
    std::printf("%-58s longest %7.2f ms (rounds %s), p99 %6.2f ms; main-thread CPU longest %7.2f ms, p99 %6.2f ms; "
                "%zu dispatches\n",
                name.c_str(), worst(all), bench::spread_of(longest).c_str(), DispatchWatch::percentile(all, 0.99),
                worst(all_cpu), DispatchWatch::percentile(all_cpu, 0.99), all.size());
    bench::ratio_row(name + ": longest dispatch (ms)", bench::median_of(longest), "<=50", bench::spread_of(longest));
    bench::ratio_row(name + ": p99 dispatch (ms)", bench::median_of(p99), "<=50", bench::spread_of(p99));
    bench::ratio_row(name + ": longest dispatch, CPU (ms)", bench::median_of(longest_cpu), "<=50",
                     bench::spread_of(longest_cpu));
  }
};

long rollup_kib(const char* key) {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string word;
  long value = 0;
  while (in >> word) {
    if (word == key) {
      in >> value;
      return value;
    }
    in.ignore(4096, '\n');
  }
  return 0;
}

void set_show_all(tw::BrowserWindow& w, bool on) {
  tw::AppContext& context = tw::AppContext::of(w.context());
  tw::PreferencesPatch patch;
  patch.show_all_search_matches = on;
  context.change_settings(patch);
  iterate_until([&] { return w.preferences_snapshot().show_all_search_matches == on; }, 10000);
}

// Index tasks asked for while the slot is still empty, a probe on the same pool meanwhile, and
// the threads of the process before and during the wait.
// The time a trivial task on the shared pool takes to answer.
double pool_probe_ms() {
  const gint64 start = g_get_monotonic_time();
  gint64 end = 0;
  tw::run_archive_task<int>(tw::Ref<GCancellable>(), [] { return 1; }, [&](int) { end = g_get_monotonic_time(); });
  iterate_until([&] { return end != 0; }, 60000);
  return double(end - start) / 1000.0;
}

void pool_while_opening(tw::SearchCache& cache, const fs::path& index_folder) {
  constexpr int kTasks = 64;
  const double probe_idle_ms = pool_probe_ms();
  auto slot = std::make_shared<tw::IndexWorkerSlot>();
  auto [sender, receiver] = tw::tick_settings_channel();
  cache.service = tw::IndexServiceHandle{sender, slot};
  const std::vector<std::string> names_before = bench::thread_names();
  const std::size_t threads_before = names_before.size();
  int answered = 0;
  for (int i = 0; i < kTasks; ++i)
    cache.query({.text = "report", .limit = 10}, tw::Ref<GCancellable>(),
                [&](tw::SearchCacheResult<tw::IndexAnswer>) { ++answered; });
  settle(300);
  const std::vector<std::string> names_waiting = bench::thread_names();
  const std::size_t threads_waiting = names_waiting.size();
  // The threads that came meanwhile, by name: pool threads held by a wait would be "pool-..." ones.
  std::vector<std::string> added;
  std::ranges::set_difference(names_waiting, names_before, std::back_inserter(added));
  std::string added_text;
  for (const std::string& name : added) added_text += (added_text.empty() ? "" : ", ") + name;
  std::printf("threads started while the index tasks waited: %s\n", added_text.empty() ? "none" : added_text.c_str());
  // A probe on the shared pool: it would queue behind every pool thread held by a wait.
  const double probe_ms = pool_probe_ms();
  const int answered_before_open = answered;
  // The index opens on a thread of its own, as the tick thread opens it.
  std::weak_ptr<tw::SearchCache> weak = cache.shared_from_this();
  tw::IndexChangeNotifier notifier([weak] {
    if (auto strong = weak.lock()) strong->schedule_refresh();
  });
  const gint64 open_start = g_get_monotonic_time();
  std::thread opener([slot, index_folder, notifier] {
    auto index = tw::SearchIndex::open(index_folder);
    if (!index) return void(slot->fill(index.error().message()));
    auto worker = tw::start_index_worker(std::move(*index), notifier);
    if (!worker) return void(slot->fill(worker.error().message()));
    slot->fill(*worker);
  });
  iterate_until([&] { return answered == kTasks; }, 120000);
  const double open_to_last_ms = double(g_get_monotonic_time() - open_start) / 1000.0;
  opener.join();
  std::printf("index opening: %d index tasks asked for before it opened, %d answered before, threads %zu -> %zu "
              "meanwhile, a pool probe answered in %.2f ms (%.2f ms before the tasks), all %d answered %.1f ms "
              "after the open began\n",
              kTasks, answered_before_open, threads_before, threads_waiting, probe_ms, probe_idle_ms, kTasks,
              open_to_last_ms);
  bench::ratio_row("index tasks run before the index opened", double(answered_before_open), "<=0");
  bench::ratio_row("pool threads added while 64 index tasks wait for the index",
                   double(std::ranges::count_if(added, [](const std::string& name) { return name.starts_with("pool"); })),
                   "<=0");
}

}  // namespace

int main() {
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 4);
  const std::size_t items = bench::env_number("TW_BENCH_SEARCH_ITEMS", 100000);
  std::size_t hits = bench::env_number("TW_BENCH_SEARCH_HITS", 1000000);
  // "typing" or "hits" runs that part alone.
  const std::string only = bench::env_text("TW_BENCH_SEARCH_ONLY", "");
  if (only == "typing") hits = std::min<std::size_t>(hits, 1000);
  gchar* dir = g_dir_make_tmp("tw-bench-search-ui-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  // The program's own index and settings live in the bench's folder, never the user's.
  for (const auto& [name, sub] : {std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                  std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_STATE_HOME", "state"}}) {
    fs::create_directories(base / sub);
    g_setenv(name, (base / sub).c_str(), TRUE);
  }
  gtk_init();
  // A critical is counted and reported, not fatal as the test set-up makes it: the figures are
  // still wanted when GTK complains.
  g_log_set_always_fatal(G_LOG_LEVEL_ERROR);
  static std::atomic<int> criticals{0};
  g_log_set_default_handler(
      [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if ((level & G_LOG_LEVEL_CRITICAL) != 0) ++criticals;
        g_log_default_handler(domain, level, message, nullptr);
      },
      nullptr);
  std::atexit([] { std::printf("criticals logged: %d\n", criticals.load()); });
  const fs::path walked = base / "walked";
  const fs::path cached = base / "cached";
  const fs::path hits_folder = base / "hits";
  std::printf("making two folders of %zu items and an index of %zu names ...\n", items, items + hits);
  std::fflush(stdout);
  // The folders are made on threads of their own while the index is written: none of them reads
  // another, and making them one after the other took most of a minute and a half.
  const auto began = std::chrono::steady_clock::now();
  std::thread make_walked([&] { make_big_folder(walked, items); });
  std::thread make_cached([&] { make_big_folder(cached, items); });
  fs::create_directories(hits_folder);
  const fs::path index_folder = make_index(base, cached, items, hits_folder, hits);
  const double index_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  make_walked.join();
  make_cached.join();
  std::printf("made in %.1f s (the index %.1f s)\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), index_seconds);
  std::fflush(stdout);

  // The window starts on the empty folder, so no listing uses the pool while the index opens.
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", uri_of(hits_folder));
  if (shown.window == nullptr) fail("no window");
  tw::BrowserWindow& w = shown.browser();
  const std::shared_ptr<tw::SearchCache> cache = tw::AppContext::of(w.context()).search_cache;
  if (!cache) fail("no search cache");
  // The bench's own index takes the place of the private one the program started.
  cache->stop();
  pool_while_opening(*cache, index_folder);
  cache->request_refresh(true);
  iterate_until([&] { return cache->roots_snapshot() && cache->roots_snapshot()->roots.size() >= 2; }, 60000);
  std::printf("load before: %s\n", bench::load_average().c_str());

  // Typing, a key every 200 ms (past the box's delay, so every key also runs the search), and
  // every 60 ms (within it: the folder is only filtered until the typing pauses).
  const std::string query = "report-0";
  if (only != "hits")
  for (const auto& [folder, road, road_name] : {std::tuple{walked, tw::SearchRoad::LiveWalk, "walked live"},
                                                 std::tuple{cached, tw::SearchRoad::Cached, "cached"}}) {
    for (const guint gap : {200u, 60u}) {
      Rounds rounds;
      for (std::size_t r = 0; r < runs; ++r) {
        show_folder(w, folder, guint(items));
        DispatchWatch watch;
        watch.sample_long_dispatches();
        type_query(w, query, gap);
        watch.stop();
        watch.print_long_dispatches(std::format("typing, {}, {} ms, round {}", road_name, gap, r + 1).c_str());
        if (tw::search_road(w) != road) fail(std::format("typing in {} took another road", road_name));
        rounds.add(watch);
      }
      rounds.print(std::format("typing over {} items, {}, a key every {} ms", items, road_name, gap));
    }
  }

  // The hits with "show all" on, into the result list; the memory they add once all are shown.
  if (only != "typing") {
  set_show_all(w, true);
  Rounds arriving;
  std::vector<double> kib_per_hit, arrival_s;
  const std::size_t hit_runs = std::max<std::size_t>(1, std::min<std::size_t>(runs, 2));
  for (std::size_t r = 0; r < hit_runs; ++r) {
    show_folder(w, hits_folder, 0);
    malloc_trim(0);
    const long rss_before = rollup_kib("Rss:");
    GtkEditable* entry = GTK_EDITABLE(tw::SearchBox::entry(w.parts().search_box));
    const gint64 start = g_get_monotonic_time();
    DispatchWatch watch;
    watch.sample_long_dispatches();
    watch.label_long_dispatches([&] { return std::format("({} shown)", shown_items(w)); });
    gtk_editable_set_text(entry, "memo");
    iterate_until([&] { return shown_items(w) == hits && !tw::search_busy(w); }, 600000,
                  std::format("{} hits", hits).c_str(), [&] { return search_state(w); });
    settle(500);
    watch.stop();
    watch.print_long_dispatches(std::format("hits round {}", r + 1).c_str());
    arrival_s.push_back(double(g_get_monotonic_time() - start) / 1e6);
    arriving.add(watch);
    malloc_trim(0);
    const long rss_after = rollup_kib("Rss:");
    kib_per_hit.push_back(double(rss_after - rss_before) / double(hits));
    std::printf("round %zu: %zu hits shown in %.2f s, RSS %ld -> %ld KiB (%.3f KiB a hit)\n", r + 1, hits,
                arrival_s.back(), rss_before, rss_after, kib_per_hit.back());
    std::fflush(stdout);
  }
  arriving.print(std::format("{} hits arriving with show all on", hits));
  bench::ratio_row("memory per shown hit, RSS growth (KiB)", bench::median_of(kib_per_hit), "<=1",
                   bench::spread_of(kib_per_hit));
  std::printf("hits arrived in %.2f s (median; rounds %s)\n", bench::median_of(arrival_s),
              bench::spread_of(arrival_s).c_str());
  }
  std::printf("load after: %s\n", bench::load_average().c_str());

  tw::clear_search(w);
  gtk_window_destroy(GTK_WINDOW(shown.window));
  cache->stop();
  shown.state.reset();
  fs::remove_all(base);
  return 0;
}
