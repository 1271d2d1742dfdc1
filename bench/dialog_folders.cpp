// Remembering where another program's dialog ended, in a store of 50 applications, beside the
// write, fsync and rename of the same bytes that any safe rewrite of the file costs.
// Run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true for medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <sstream>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/integration/dialog_folders.hpp"

namespace {

namespace fs = std::filesystem;

// Made once and removed at exit; never destroyed before its removal.
const fs::path& settings_folder() {
  static const fs::path* folder = [] {
    gchar* made = g_dir_make_tmp("tw-bench-dialog-folders-XXXXXX", nullptr);
    auto* path = new fs::path(made);
    g_free(made);
    fs::permissions(*path, fs::perms::owner_all);
    tw::DialogFolders store = tw::DialogFolders::load(*path);
    for (int i = 0; i < 50; ++i)
      (void)store.remember(std::format("org.example.App{}", i), std::format("file:///home/user/Documents/{}", i),
                           std::format("file:///home/user/Projects/project-{}/drafts", i));
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(settings_folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

void BM_RememberFolder(benchmark::State& state) {
  tw::DialogFolders store = tw::DialogFolders::load(settings_folder());
  int n = 0;
  for (auto _ : state) {
    auto done = store.remember(std::format("org.example.App{}", n % 50), std::nullopt,
                               std::format("file:///home/user/Projects/project-{}/final", n % 7));
    ++n;
    if (!done) state.SkipWithError("the store could not be written");
  }
}

void BM_WriteFsyncRename(benchmark::State& state) {
  const fs::path file = settings_folder() / "dialog-folders.json";
  std::ifstream in(file);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  const fs::path temporary = settings_folder() / "copy.tmp", target = settings_folder() / "copy.json";
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || std::rename(temporary.c_str(), target.c_str()) != 0)
      state.SkipWithError("the copy could not be written");
  }
}

}  // namespace

// Real time sets the iterations: both wait for the disk, so CPU time would run them for minutes.
BENCHMARK(BM_RememberFolder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteFsyncRename)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"remembering a dialog's folder / write, fsync and rename of its bytes",
                                  "BM_RememberFolder/real_time", "BM_WriteFsyncRename/real_time", "<=1.5"}});
}
