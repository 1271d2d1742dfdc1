// Writing session.json for 20 windows x 10 tabs x 50 history entries against a plain write,
// fsync and rename of the same bytes (target at most 1.3x). The write and the rename run on the
// calling thread, so their time is also the main-thread stall (target at most 50 ms); the folder
// flush after the rename runs on the flusher thread, and SessionFileWithFolderFlush waits for it
// each time to show what it costs.
// A session of the largest size the reader takes (4 MiB): its atomic write against
// `dd conv=fsync` of the same bytes (at most 2x), and reading it at start against Python's
// json.load of the same file (at most 1.5x), with what the parsers alone cost beside it. Named tab sessions: a change of a full
// tab-sessions.json (50 sessions), which re-reads, checks and rewrites the whole file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/benchmark_ratios.hpp"
#include "tw-app/app_context/session_restore.hpp"
#include "tw-app/window/session/json_events.hpp"
#include "tw-app/window/session/named_sessions.hpp"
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
// flush that the flusher thread does after the rename. Without it, the previous round's flush
// ends outside the timing: writes come seconds apart, so a write never meets the last one's
// flush, and back to back its fsync would wait for that flush's journal commit.
void session_file(benchmark::State& state, bool wait_for_flush) {
  tw::SessionSnapshot snapshot = big_snapshot();
  const auto folder = bench_folder();
  for (auto _ : state) {
    snapshot.generation = tw::next_session_generation();
    if (tw::write_session_file(snapshot, folder)) {
      state.SkipWithError("write failed");
      break;  // no timing calls after a skip
    }
    if (wait_for_flush) {
      tw::wait_for_folder_flushes();
    } else {
      state.PauseTiming();
      tw::wait_for_folder_flushes();
      state.ResumeTiming();
    }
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

// Windows of 100 tabs with long histories until the text is just under 4 MiB.
tw::SessionSnapshot four_mib_snapshot() {
  tw::SessionSnapshot snapshot;
  std::size_t total = 0;
  for (int w = 0; w < 20 && total < tw::kSessionFileLimit - 300000; ++w) {
    nlohmann::json tabs = nlohmann::json::array();
    for (int t = 0; t < 100; ++t) {
      nlohmann::json history = nlohmann::json::array();
      for (int h = 0; h < 40; ++h)
        history.push_back("file:///home/user/Projects/window-" + std::to_string(w) + "/tab-" + std::to_string(t) + "/folder-" +
                          std::to_string(h));
      tabs.push_back({{"activePane", 0}, {"panes", {{{"uri", history.back()}, {"history", history}, {"index", 39}}}}});
    }
    snapshot.windows.push_back(nlohmann::json{{"activeTab", 0}, {"tabs", tabs}}.dump());
    total += snapshot.windows.back().size();
  }
  return snapshot;
}

void SessionFile4MiB(benchmark::State& state) {
  tw::SessionSnapshot snapshot = four_mib_snapshot();
  const auto folder = bench_folder();
  for (auto _ : state) {
    snapshot.generation = tw::next_session_generation();
    if (tw::write_session_file(snapshot, folder)) {
      state.SkipWithError("write failed");
      break;
    }
    state.PauseTiming();  // the folder flush, as above
    tw::wait_for_folder_flushes();
    state.ResumeTiming();
  }
  tw::wait_for_folder_flushes();
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(folder / "session.json", ec));
  std::filesystem::remove_all(folder);
}
BENCHMARK(SessionFile4MiB)->Unit(benchmark::kMillisecond);

// The yardstick: dd writing the same bytes with conv=fsync, one process per round (its start is
// part of what it costs, as it is for the user).
void DdConvFsync4MiB(benchmark::State& state) {
  const auto folder = bench_folder();
  const std::string bytes = tw::session_json_text(four_mib_snapshot());
  const auto source = folder / "source.json";
  if (!g_file_set_contents(source.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
    state.SkipWithError("no source file");
  const std::string command = "dd if=" + source.string() + " of=" + (folder / "copy.json").string() +
                              " bs=4M conv=fsync status=none";
  for (auto _ : state) {
    int status = -1;
    if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) || status != 0)
      state.SkipWithError("dd failed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(DdConvFsync4MiB)->Unit(benchmark::kMillisecond);

// Reading the 4 MiB file at start: bounded private read, and the records built as it is parsed.
void ReadSession4MiB(benchmark::State& state) {
  const auto folder = bench_folder();
  tw::SessionSnapshot snapshot = four_mib_snapshot();
  snapshot.generation = tw::next_session_generation();
  if (tw::write_session_file(snapshot, folder)) state.SkipWithError("write failed");
  std::size_t windows = 0;
  for (auto _ : state) {
    auto saved = tw::read_saved_session(folder.string());
    windows = saved.size();
    benchmark::DoNotOptimize(saved);
  }
  state.counters["windows"] = static_cast<double>(windows);
  tw::wait_for_folder_flushes();
  std::filesystem::remove_all(folder);
}
BENCHMARK(ReadSession4MiB)->Unit(benchmark::kMillisecond);

// The same through a parsed JSON value and the readers over it, as the file was once read.
void ReadSessionThroughValue4MiB(benchmark::State& state) {
  const auto folder = bench_folder();
  tw::SessionSnapshot snapshot = four_mib_snapshot();
  snapshot.generation = tw::next_session_generation();
  if (tw::write_session_file(snapshot, folder)) state.SkipWithError("write failed");
  for (auto _ : state) benchmark::DoNotOptimize(tw::saved_windows(tw::read_session_file(folder.string())));
  tw::wait_for_folder_flushes();
  std::filesystem::remove_all(folder);
}
BENCHMARK(ReadSessionThroughValue4MiB)->Unit(benchmark::kMillisecond);

// nlohmann's parser alone, with no record made: the floor of any reader built on it.
struct NoEvents {
  using json = nlohmann::json;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

void ParseEventsOnly4MiB(benchmark::State& state) {
  const std::string bytes = tw::session_json_text(four_mib_snapshot());
  for (auto _ : state) {
    NoEvents events;
    benchmark::DoNotOptimize(nlohmann::json::sax_parse(bytes, &events));
  }
}
BENCHMARK(ParseEventsOnly4MiB)->Unit(benchmark::kMillisecond);

// The same events from the session reader's own parser.
void ReadEventsOnly4MiB(benchmark::State& state) {
  const std::string bytes = tw::session_json_text(four_mib_snapshot());
  for (auto _ : state) {
    NoEvents events;
    benchmark::DoNotOptimize(tw::JsonEventReader(bytes, events).run());
  }
}
BENCHMARK(ReadEventsOnly4MiB)->Unit(benchmark::kMillisecond);

// The JSON parse alone into a value (and its release).
void ParseOnly4MiB(benchmark::State& state) {
  const std::string bytes = tw::session_json_text(four_mib_snapshot());
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bytes, nullptr, false));
}
BENCHMARK(ParseOnly4MiB)->Unit(benchmark::kMillisecond);

// Python's json.load of the same file, timed inside Python so that its start is left out.
void PythonJsonLoad4MiB(benchmark::State& state) {
  const auto folder = bench_folder();
  const std::string bytes = tw::session_json_text(four_mib_snapshot());
  const auto file = folder / "session.json";
  g_file_set_contents(file.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  const std::string command = "python3 -c \"import json,sys,time\n"
                              "t=time.perf_counter()\n"
                              "json.load(open(sys.argv[1]))\n"
                              "print(time.perf_counter()-t)\" " + file.string();
  for (auto _ : state) {
    gchar* out = nullptr;
    int status = -1;
    if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr) || status != 0) {
      g_free(out);
      state.SkipWithError("python3 failed");
      break;
    }
    state.SetIterationTime(g_ascii_strtod(out, nullptr));
    g_free(out);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(PythonJsonLoad4MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

// Renaming one of 50 saved sessions of 20 tabs each: the whole file read, checked and written.
void NamedSessionChange(benchmark::State& state) {
  const auto folder = bench_folder();
  tw::WindowSession tabs;
  for (int t = 0; t < 20; ++t) {
    tw::TabRecord record;
    for (int h = 0; h < 20; ++h) record.history.push_back("file:///home/user/p" + std::to_string(t) + "/f" + std::to_string(h));
    record.index = 19;
    record.uri = record.history.back();
    tabs.tabs.push_back(tw::SavedTab{{record}, 0});
  }
  std::string id;
  for (int i = 0; i < 50; ++i) {
    auto added = tw::add_named_session(folder, "Session " + std::to_string(i), tabs, 1);
    if (!added) return state.SkipWithError("add failed");
    id = added->back().id;
  }
  int round = 0;
  for (auto _ : state) {
    if (!tw::rename_named_session(folder, id, "Renamed " + std::to_string(++round))) state.SkipWithError("rename failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(folder / tw::kNamedSessionsFile));
  std::filesystem::remove_all(folder);
}
BENCHMARK(NamedSessionChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Writes that reach the disk spread with the machine's load: medians of five shuffled rounds.
  return bench::run_with_ratios(
      argc, argv,
      {
          {"session write, 20 x 10 x 50 / write + fsync + rename", "SessionFile", "PlainWriteFsyncRename", "<=1.3"},
          {"session write with folder flush / the same with folder fsync", "SessionFileWithFolderFlush",
           "PlainWriteFsyncRenameFolderFlush", "<=1.3"},
          {"session write, 4 MiB / dd conv=fsync", "SessionFile4MiB", "DdConvFsync4MiB", "<=2"},
          {"session read, 4 MiB / python3 json.load", "ReadSession4MiB", "PythonJsonLoad4MiB/manual_time", "<=1.5"},
      },
      5);
}
