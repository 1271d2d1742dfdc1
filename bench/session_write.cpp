// Writing session.json for 20 windows x 10 tabs x 50 history entries against a plain write,
// fsync and rename of the same bytes (target at most 1.3x). The write and the rename run on the
// calling thread, so their time is also the main-thread stall (target at most 50 ms); the folder
// flush after the rename runs on the flusher thread, and SessionFileWithFolderFlush waits for it
// each time to show what it costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tw-app/window/session/session_file.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace {

tw::SessionSnapshot big_snapshot() {
  tw::SessionSnapshot snapshot;
  for (int w = 0; w < 20; ++w) {
    nlohmann::json tabs = nlohmann::json::array();
    for (int t = 0; t < 10; ++t) {
      nlohmann::json history = nlohmann::json::array();
      for (int h = 0; h < 50; ++h)
        history.push_back({{"uri", "file:///home/user/Projects/window-" + std::to_string(w) + "/tab-" +
                                       std::to_string(t) + "/folder-" + std::to_string(h)},
                           {"scroll", h * 17}});
      tabs.push_back({{"activePane", 0},
                      {"panes", nlohmann::json::array({{{"uri", "file:///home/user/w" + std::to_string(w)},
                                                        {"history", history}}})}});
    }
    snapshot.windows.push_back(nlohmann::json{{"activeTab", 0}, {"tabs", tabs}}.dump());
  }
  return snapshot;
}

std::filesystem::path bench_folder() {
  gchar* dir = g_dir_make_tmp("tw-bench-session-XXXXXX", nullptr);
  std::filesystem::path path = dir;
  g_free(dir);
  return path;
}

// The write as the window does it; with `wait_for_flush` each round also waits for the folder
// flush that the flusher thread does after the rename.
void session_file(benchmark::State& state, bool wait_for_flush) {
  tw::SessionSnapshot snapshot = big_snapshot();
  const auto folder = bench_folder();
  for (auto _ : state) {
    snapshot.generation = tw::next_session_generation();
    if (tw::write_session_file(snapshot, folder)) state.SkipWithError("write failed");
    if (wait_for_flush) tw::wait_for_folder_flushes();
  }
  tw::wait_for_folder_flushes();
  state.counters["bytes"] = static_cast<double>(tw::session_json_text(snapshot).size());
  std::filesystem::remove_all(folder);
}

void SessionFile(benchmark::State& state) { session_file(state, false); }
BENCHMARK(SessionFile)->Unit(benchmark::kMillisecond);
void SessionFileWithFolderFlush(benchmark::State& state) { session_file(state, true); }
BENCHMARK(SessionFileWithFolderFlush)->Unit(benchmark::kMillisecond);

void SessionText(benchmark::State& state) {
  const tw::SessionSnapshot snapshot = big_snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(tw::session_json_text(snapshot));
}
BENCHMARK(SessionText)->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes, made once, written, flushed and renamed; the second form also
// flushes the folder after the rename, as the session writer does so that the rename survives
// a crash.
void plain_write(benchmark::State& state, bool flush_folder) {
  const std::string bytes = tw::session_json_text(big_snapshot());
  const auto folder = bench_folder();
  const auto target = folder / "session.json";
  const auto temporary = folder / ".session.json.tmp";
  for (auto _ : state) {
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
      state.SkipWithError("write failed");
    ::close(fd);
    std::rename(temporary.c_str(), target.c_str());
    if (!flush_folder) continue;
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  std::filesystem::remove_all(folder);
}

void PlainWriteFsyncRename(benchmark::State& state) { plain_write(state, false); }
BENCHMARK(PlainWriteFsyncRename)->Unit(benchmark::kMillisecond);
void PlainWriteFsyncRenameFolderFlush(benchmark::State& state) { plain_write(state, true); }
BENCHMARK(PlainWriteFsyncRenameFolderFlush)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
