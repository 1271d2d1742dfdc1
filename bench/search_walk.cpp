// A live search for "report" over 200,000 files in 20,000 folders that no cache holds, through
// the program's live walk, against a getdents64 + statx walk that tests the same names and a
// bare GIO walk with the walk's attribute list; find -iname (and fdfind -j1 when installed)
// are reported beside them. Rounds interleaved, medians. TW_BENCH_SCAN_FILES,
// TW_BENCH_SCAN_FOLDERS and TW_BENCH_ROUNDS set the sizes, TW_BENCH_DIR the folder the tree is
// made in.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <format>
#include <fstream>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "bench/search_rounds.hpp"
#include "bench/search_trees.hpp"
#include "tw-core/entry/local_listing.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/search_keys.hpp"

namespace {

namespace fs = std::filesystem;

// The name test both peer walks share, so they count alike. GLib's ASCII lowering ignores the
// locale and leaves the bytes of UTF-8 letters alone; "Old-REPORT.txt" becomes "old-report.txt"
// and counts.
bool holds_report(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = g_ascii_tolower(c);
  return lower.find("report") != std::string::npos;
}

// The floor: each folder read with getdents64 and each entry looked at with one statx.
std::size_t floor_walk(const fs::path& top) {
  std::size_t found = 0;
  std::deque<std::string> queue{top.string()};
  std::vector<char> buffer(1 << 16);
  while (!queue.empty()) {
    const std::string path = std::move(queue.front());
    queue.pop_front();
    // A folder that cannot be opened is passed over with all below it, so its matches are absent
    // from the count main checks.
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    for (;;) {
      // Returns the bytes filled in, 0 at the end of the folder and -1 on failure; both of the
      // latter end this folder.
      const long n = syscall(SYS_getdents64, dir, buffer.data(), buffer.size());
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* d = reinterpret_cast<const tw::LinuxDirent64*>(buffer.data() + at);
        // Records vary in length, so each one's own length leads to the next: a 32-byte record at
        // 0 puts the next at 32. The step comes before the tests below, since a continue would
        // otherwise meet the same record again.
        at += d->d_reclen;
        const std::string_view name(d->d_name);
        // Queueing these would lead back into folders already walked.
        if (name == "." || name == "..") continue;
        struct statx sx{};
        // The name is looked up relative to the open folder and links are not followed, so a link
        // to a folder is not queued below and cannot form a cycle. An entry gone since the read is
        // skipped uncounted.
        if (statx(dir, d->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
        if (holds_report(name)) ++found;
        if (S_ISDIR(sx.stx_mode)) queue.push_back(path + "/" + d->d_name);
      }
    }
    ::close(dir);
  }
  return found;
}

// Bare GIO: the same enumeration the walk asks for, nothing made of it.
std::size_t gio_walk(const fs::path& top) {
  std::size_t found = 0;
  const std::string attributes(tw::LOCAL_ENTRY_ATTRIBUTES);
  // Each GFile in the queue owns one reference, given up at the end of its turn.
  std::deque<GFile*> queue{g_file_new_for_path(top.c_str())};
  while (!queue.empty()) {
    GFile* dir = queue.front();
    queue.pop_front();
    GFileEnumerator* children =
        g_file_enumerate_children(dir, attributes.c_str(), G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (children != nullptr) {
      while (GFileInfo* info = g_file_enumerator_next_file(children, nullptr, nullptr)) {
        if (holds_report(g_file_info_get_name(info))) ++found;
        // The query flags let links be followed, so a link to a folder reports the folder's type;
        // the second test keeps it out, as in the walk above.
        if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY && !g_file_info_get_is_symlink(info))
          queue.push_back(g_file_enumerator_get_child(children, info));
        g_object_unref(info);
      }
      g_file_enumerator_close(children, nullptr, nullptr);
      g_object_unref(children);
    }
    g_object_unref(dir);
  }
  return found;
}

// Hands the live walk its folder as a location string and "report" as a parsed expression, the
// forms its request takes.
std::size_t program_walk(const fs::path& top) {
  tw::LiveWalkRequest request;
  request.folder = tw::policy_file_location(top.string());
  request.expression = tw::SearchExpression::parse("report", tw::search_text_of);
  return bench::count_live_search(request);
}

}  // namespace

int main() {
  const std::size_t files = bench::env_number("TW_BENCH_SCAN_FILES", 200'000);
  const std::size_t folders = std::max<std::size_t>(1, bench::env_number("TW_BENCH_SCAN_FOLDERS", 20'000));
  // At least one round, or the medians would be taken over empty vectors.
  const std::size_t rounds = std::max<std::size_t>(1, bench::env_number("TW_BENCH_ROUNDS", 5));
  const fs::path base = bench::make_disk_folder("tw-bench-walk-XXXXXX");
  const fs::path tree = base / "tree";
  std::size_t matches = 0;
  const double made = bench::seconds([&] { matches = bench::make_name_tree(tree, files, folders); });
  std::printf("tree: %zu files in %zu folders (%zu named matches), made in %.1f s; %zu rounds\n", files, folders,
              matches, made, rounds);
  const bool fd = bench::has_program("fdfind");
  // Beside the tree, not in it, so no walk meets the tools' output.
  const fs::path output = base / "found.txt";
  std::vector<double> program, floor, gio, find, fdfind;
  for (std::size_t r = 0; r < rounds; ++r) {
    // Shared by the three in-process walks, so each count is checked before the next overwrites
    // it.
    std::size_t found = 0;
    floor.push_back(bench::seconds([&] { found = floor_walk(tree); }));
    bench::expect_matches("the getdents64 walk", found, matches);
    program.push_back(bench::seconds([&] { found = program_walk(tree); }));
    bench::expect_matches("the live walk", found, matches);
    gio.push_back(bench::seconds([&] { found = gio_walk(tree); }));
    bench::expect_matches("the GIO walk", found, matches);
    find.push_back(bench::tool_round("find " + bench::quoted(tree) + " -iname '*report*'", output, matches, "find"));
    // -j1 keeps fdfind to one thread; -u makes it take in hidden and ignored names too.
    if (fd)
      fdfind.push_back(
          bench::tool_round("fdfind -j1 -u -i report " + bench::quoted(tree), output, matches, "fdfind"));
    // The formatted string lives until printf returns, and fdfind.back() is reached only when
    // fdfind ran, as its vector is empty otherwise.
    std::printf("round %zu: live walk %.3f s, getdents64 + statx %.3f s, bare GIO %.3f s, find -iname %.3f s%s\n",
                r + 1, program.back(), floor.back(), gio.back(), find.back(),
                fd ? std::format(", fdfind -j1 {:.3f} s", fdfind.back()).c_str() : "");
  }
  std::printf("median: live walk %.3f s, getdents64 + statx %.3f s, bare GIO %.3f s, find -iname %.3f s\n",
              bench::median_of(program), bench::median_of(floor), bench::median_of(gio), bench::median_of(find));
  if (fd) std::printf("median: fdfind -j1 %.3f s\n", bench::median_of(fdfind));
  else std::printf("fdfind is not installed: not measured\n");
  // Both vectors gained one time per round in the same order, so equal indexes belong to the same
  // round.
  bench::paired_ratio_row("live walk for \"report\" over 200,000 files / getdents64 + statx walk", program, floor, "<=3");
  bench::paired_ratio_row("live walk for \"report\" over 200,000 files / bare GIO walk", program, gio, "<=0.6");
  std::printf("live walk / find -iname: %.2f\n", bench::median_of(program) / bench::median_of(find));
  fs::remove_all(base);
  return 0;
}
