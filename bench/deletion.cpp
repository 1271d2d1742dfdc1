// Deleting and recycling as the window's delete operations run them (the transfer engine's
// Delete and Recycle runs), against the system's tools, in interleaved rounds:
//   permanent deletion of files in folders against rm -rf;
//   recycling files against gio trash and trash-put, into a private Recycle Bin.
//   TW_BENCH_DELETE_FILES (default 100000) in TW_BENCH_DELETE_FOLDERS (1000) folders,
//   TW_BENCH_RECYCLE_FILES (10000), TW_BENCH_RUNS (5), TW_BENCH_DISK (the temporary folder; a
//   real disk: GIO refuses to recycle on /dev/shm, so the recycling rows need one).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/execution.hpp"

namespace fs = std::filesystem;

namespace {

using bench::env_number;
using bench::seconds;

bool shell(const std::string& command) {
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "failed: %s\n", command.c_str());
  return false;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// `files` small files spread over `folders` folders under `root`.
void make_tree(const fs::path& root, std::size_t files, std::size_t folders) {
  for (std::size_t f = 0; f < folders; ++f) fs::create_directories(root / ("d" + std::to_string(f)));
  for (std::size_t i = 0; i < files; ++i)
    std::ofstream(root / ("d" + std::to_string(i % folders)) / ("f" + std::to_string(i))) << "x";
}

std::vector<std::string> make_flat(const fs::path& root, std::size_t files) {
  fs::create_directories(root);
  std::vector<std::string> uris;
  for (std::size_t i = 0; i < files; ++i) {
    const fs::path file = root / ("r" + std::to_string(i));
    std::ofstream(file) << "x";
    uris.push_back(tw::GioNode::from_path(file).uri());
  }
  return uris;
}

void our_run(tw::TransferMode mode, const std::vector<std::string>& uris) {
  tw::TransferRun run;
  auto result = tw::transfer_items(run, {mode, tw::ExistingItemPolicy::Skip, ""}, uris);
  if (!result || !result->report.failures.empty()) std::fprintf(stderr, "our run failed\n");
}

void empty_bin(const fs::path& data_home) {
  fs::remove_all(data_home / "Trash");
  fs::create_directories(data_home / "Trash" / "files");
  fs::create_directories(data_home / "Trash" / "info");
}

}  // namespace

int main() {
  const std::size_t files = env_number("TW_BENCH_DELETE_FILES", 100000);
  const std::size_t folders = std::max<std::size_t>(1, env_number("TW_BENCH_DELETE_FOLDERS", 1000));
  const std::size_t recycled = env_number("TW_BENCH_RECYCLE_FILES", 10000);
  const std::size_t runs = std::max<std::size_t>(1, env_number("TW_BENCH_RUNS", 5));
  const char* disk = std::getenv("TW_BENCH_DISK");
  const fs::path base = fs::path(disk != nullptr && *disk != '\0' ? disk : fs::temp_directory_path().string()) /
                        ("tw-bench-deletion-" + std::to_string(::getpid()));
  // A private Recycle Bin on the same file system: set before GLib reads the data folder.
  const fs::path data_home = base / "data";
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  fs::create_directories(data_home);

  std::vector<double> ours, rm;
  for (std::size_t round = 0; round < runs; ++round) {
    const fs::path a = base / "rm-tree", b = base / "our-tree";
    make_tree(a, files, folders);
    rm.push_back(seconds([&] { shell("rm -rf " + quoted(a)); }));
    make_tree(b, files, folders);
    ours.push_back(seconds([&] { our_run(tw::TransferMode::Delete, {tw::GioNode::from_path(b).uri()}); }));
    if (fs::exists(b)) std::fprintf(stderr, "our delete left the tree\n");
  }
  std::printf("delete %zu files in %zu folders: ours %.3f s, rm -rf %.3f s (medians)\n", files, folders,
              bench::median_of(ours), bench::median_of(rm));
  bench::paired_ratio_row("delete tree vs rm -rf", ours, rm, "<=1.3");

  const bool have_trash_put = std::system("command -v trash-put >/dev/null 2>&1") == 0;
  std::vector<double> our_bin, gio_bin, put_bin;
  for (std::size_t round = 0; round < runs; ++round) {
    empty_bin(data_home);
    const fs::path g = base / "gio";
    make_flat(g, recycled);
    // gio takes the names on its command line: through xargs, as many as fit.
    gio_bin.push_back(seconds([&] { shell("cd " + quoted(g) + " && ls -1 | xargs gio trash"); }));
    empty_bin(data_home);
    if (have_trash_put) {
      const fs::path t = base / "put";
      make_flat(t, recycled);
      put_bin.push_back(seconds([&] { shell("cd " + quoted(t) + " && ls -1 | xargs trash-put"); }));
      empty_bin(data_home);
    }
    const std::vector<std::string> uris = make_flat(base / "ours", recycled);
    our_bin.push_back(seconds([&] { our_run(tw::TransferMode::Recycle, uris); }));
    if (!fs::is_empty(base / "ours")) std::fprintf(stderr, "our recycling left items\n");
  }
  std::printf("recycle %zu files: ours %.3f s, gio trash %.3f s, trash-put %s (medians)\n", recycled,
              bench::median_of(our_bin), bench::median_of(gio_bin),
              have_trash_put ? std::to_string(bench::median_of(put_bin)).c_str() : "not installed");
  bench::paired_ratio_row("recycle vs gio trash", our_bin, gio_bin, "<=1.3");
  if (have_trash_put) bench::paired_ratio_row("recycle vs trash-put", our_bin, put_bin, "<=1.3");
  fs::remove_all(base);
  return 0;
}
