// Listing a folder of 100,000 entries, five interleaved rounds, medians:
//   F0  a floor program: getdents64 + statx + lgetxattr per entry, nothing kept;
//   F1  bare GIO enumeration with the same attribute list;
//   lister  the listing thread and its batches into entries, and into a pane (store and model);
//   F5  a refresh with nothing changed, reconciled into the shown store.
// F0 and F5 are figures beside the rows, not in them: they run in the first two rounds only.
// Folders: mixed names, all ".txt", and all without an extension. Memory per item from the
// allocator (one arena, a fixed mmap threshold: see main) and the resident size. A plain
// program: it prints its figures. For a profile, TW_BENCH_ROUNDS sets the rounds, TW_BENCH_MIX
// (0, 1 or 2) lists one folder alone and TW_BENCH_ENTRIES makes it smaller.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/reconcile.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-core/entry/listing.hpp"
#include "tw-core/entry/local_listing.hpp"

namespace fs = std::filesystem;
using namespace tw;

namespace {

// 100,000 unless TW_BENCH_ENTRIES asks for fewer (a profile's smaller folder).
const int kEntries = [] {
  const char* value = g_getenv("TW_BENCH_ENTRIES");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 100000;
}();
constexpr int kRounds = 5;

double now_ms() { return static_cast<double>(g_get_monotonic_time()) / 1000.0; }

std::string uri_of(const fs::path& p) {
  char* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out(u);
  g_free(u);
  return out;
}

void make_folder(const fs::path& dir, int kind) {
  if (fs::exists(dir / ".done")) return;
  fs::create_directories(dir);
  static const char* stems[] = {"report", "IMG_", "notes-final", "café menu", "track", "Budget"};
  static const char* exts[] = {".txt", ".jpg", ".pdf", ".mp3", ".odt", ".tar.gz", ""};
  for (int i = 0; i < kEntries; ++i) {
    std::string name = std::string(stems[i % 6]) + std::to_string(i);
    if (kind == 0) name += exts[(i / 6) % 7];
    if (kind == 1) name += ".txt";
    int fd = open((dir / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  std::ofstream(dir / ".done");
}

double floor_program(const fs::path& dir) {
  const double t0 = now_ms();
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<char> buf(1 << 16);
  std::size_t seen = 0;
  char value[256];
  while (true) {
    long n = syscall(SYS_getdents64, fd, buf.data(), buf.size());
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buf.data() + off);
      off += d->d_reclen;
      if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0))) continue;
      struct statx sx;
      statx(fd, d->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
      char path[4096];
      std::snprintf(path, sizeof path, "%s/%s", dir.c_str(), d->d_name);
      (void)lgetxattr(path, "user.xdg.tags", value, sizeof value);
      ++seen;
    }
  }
  close(fd);
  return now_ms() - t0;
}

double bare_gio(const fs::path& dir) {
  const double t0 = now_ms();
  GFile* file = g_file_new_for_path(dir.c_str());
  GFileEnumerator* e = g_file_enumerate_children(file, std::string(LOCAL_ENTRY_ATTRIBUTES).c_str(),
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) g_object_unref(info);
  g_object_unref(e);
  g_object_unref(file);
  return now_ms() - t0;
}

struct ListerFigures {
  double to_entries = 0;
  double to_pane = 0;
  double longest_hand_over = 0;
  double refresh = 0;
  double bytes_per_item = 0;
  double mapped_per_item = 0;  // blocks above the mmap threshold: the models' large arrays
  double rss_per_item = 0;
};

long rss_kb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs one listing through the program's own listing task; with a store, hands every batch to
// it as the pane does.
double run_listing(const std::string& uri, GListStore* store, double* longest,
                   std::vector<Entry>* gathered) {
  bool done = false;
  const double t0 = now_ms();
  auto task = ListingTask::start(
      uri,
      [&](std::vector<Entry> batch) {
        const double h0 = now_ms();
        if (gathered != nullptr)
          gathered->insert(gathered->end(), std::make_move_iterator(batch.begin()),
                           std::make_move_iterator(batch.end()));
        else if (store != nullptr)
          append_entries(store, std::move(batch));
        if (longest != nullptr) *longest = std::max(*longest, now_ms() - h0);
      },
      [&](ListingResult) { done = true; });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  return now_ms() - t0;
}

// Iterates the main loop until `done`, noting the longest single iteration.
template <typename F>
double run_until(F done, double* longest) {
  const double t0 = now_ms();
  while (!done()) {
    const double i0 = now_ms();
    g_main_context_iteration(nullptr, TRUE);
    *longest = std::max(*longest, now_ms() - i0);
  }
  return now_ms() - t0;
}

ListerFigures lister(const fs::path& dir, bool refresh) {
  ListerFigures f;
  const std::string uri = uri_of(dir);
  f.to_entries = run_listing(uri, nullptr, nullptr, nullptr);

  QuietLoadHost host;
  auto model = std::make_unique<FolderModel>();
  malloc_trim(0);
  const struct mallinfo2 mi0 = mallinfo2();
  const std::size_t heap0 = mi0.uordblks;
  const long rss0 = rss_kb();
  auto pane = std::make_unique<PaneLoading>(host, *model);
  // From navigation to listed: the pane's own road, its store and the sorted model.
  pane->load_location(uri, false);
  // Listed: the result applied and the large folder's incremental sort finished.
  // The sort's and the filter's steps done, and the shown rows caught up with them.
  auto sorted = [&] { return !model->steps_pending(); };
  f.to_pane = run_until([&] { return host.finished == 1 && sorted(); }, &f.longest_hand_over);
  (void)g_list_model_get_n_items(model->shown());
  const struct mallinfo2 mi1 = mallinfo2();
  const std::size_t heap1 = mi1.uordblks;
  const long rss1 = rss_kb();
  f.bytes_per_item = static_cast<double>(heap1 - heap0) / kEntries;
  f.mapped_per_item = (static_cast<double>(mi1.hblkhd) - static_cast<double>(mi0.hblkhd)) / kEntries;
  f.rss_per_item = static_cast<double>(rss1 - rss0) * 1024.0 / kEntries;

  if (refresh) {
    double ignored = 0;
    pane->reload();
    f.refresh = run_until([&] { return host.finished == 2 && sorted(); }, &ignored);
  }
  pane.reset();
  model.reset();
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  // One arena and a fixed mmap threshold before any thread starts: the listing thread's strings
  // then land in the heap that is counted, and a freed large block cannot move later blocks out
  // of the count, so the per-item figure is the same from run to run.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  gtk_init();
  const char* base_env = g_getenv("TW_BENCH_DIR");
  fs::path base = base_env != nullptr ? fs::path(base_env) : fs::temp_directory_path() / "tw-bench-listing";
  const char* labels[] = {"mixed names", "all .txt", "no extension"};
  const char* rounds_env = g_getenv("TW_BENCH_ROUNDS");
  const char* mix_env = g_getenv("TW_BENCH_MIX");
  const int rounds = rounds_env != nullptr ? std::max(1, std::atoi(rounds_env)) : kRounds;
  const int first = mix_env != nullptr ? std::clamp(std::atoi(mix_env), 0, 2) : 0;
  const int last = mix_env != nullptr ? first : 2;
  std::printf("Listing %d entries, %d interleaved rounds, medians in ms\n", kEntries, rounds);
  for (int k = first; k <= last; ++k) make_folder(base / std::to_string(k), k);
  for (int k = first; k <= last; ++k) {
    const fs::path dir = base / std::to_string(k);
    std::vector<double> f0, f1, entries, pane, longest, refresh, bytes, mapped, rss;
    for (int r = 0; r < rounds; ++r) {
      const bool side_figures = r < 2;
      if (side_figures) f0.push_back(floor_program(dir));
      f1.push_back(bare_gio(dir));
      ListerFigures l = lister(dir, side_figures);
      entries.push_back(l.to_entries);
      pane.push_back(l.to_pane);
      longest.push_back(l.longest_hand_over);
      if (side_figures) refresh.push_back(l.refresh);
      bytes.push_back(l.bytes_per_item);
      mapped.push_back(l.mapped_per_item);
      rss.push_back(l.rss_per_item);
    }
    const double m0 = median(f0), m1 = median(f1), me = median(entries), mp = median(pane);
    std::printf("%-13s F0 %7.1f  F1 %7.1f  lister %7.1f (%.2fx F0, %.2fx F1)  to pane %7.1f (%.2fx F0, %.2fx F1)\n",
                labels[k], m0, m1, me, me / m0, me / m1, mp, mp / m0, mp / m1);
    std::printf("%-13s longest dispatch %.1f ms  F5 unchanged %.1f ms (%.2fx first listing)  "
                "store and items %.0f B/item  RSS %.0f B/item\n",
                "", median(longest), median(refresh), median(refresh) / mp, median(bytes), median(rss));
    std::printf("%-13s store and items, each round:", "");
    for (double b : bytes) std::printf(" %.0f", b);
    std::printf(" B/item; large blocks:");
    for (double b : mapped) std::printf(" %.0f", b);
    std::printf(" B/item\n");
    const std::string label = labels[k];
    bench::paired_ratio_row("listing, " + label + ": lister / bare GIO", entries, f1, "<=0.5");
    bench::paired_ratio_row("listing, " + label + ": to the pane / bare GIO", pane, f1, "<=0.8");
    bench::ratio_row("listing, " + label + ": store and items per entry, KiB", median(bytes) / 1024, "<=1");
  }
  return 0;
}
