// Writing session.json for 20 windows x 10 tabs x 50 history entries against a plain write,
// fsync and rename of the same bytes (target at most 1.3x). On the main thread the write and the
// rename run on the calling thread, so their time is also the main-thread stall (target at most
// 50 ms), and the folder flush after the rename is handed to the flusher thread; the 3-second
// check's worker flushes the folder itself, which SessionFileWithFolderFlush times against the
// plain write with a folder fsync (target at most 1.3x). Both ratios come from rounds of the two
// writes taken in turn.
// A session of the largest size the reader takes (4 MiB): its atomic write against
// `dd conv=fsync` of the same bytes (at most 2x), and reading it at start against Python's
// json.load of the same file (at most 1.5x), with what the parsers alone cost beside it. Named tab sessions: a change of a full
// tab-sessions.json (50 sessions), which re-reads, checks and rewrites the whole file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-app/window/session/session_restore.hpp"
#include "tw-core/session/saved/json_events.hpp"
#include "tw-core/session/named/named_sessions.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace {

// Figures that no ratio row divides only show where they stand: three repetitions of a fifth of
// a second each do, where five of half a second each took most of the run.
void shown_only(benchmark::internal::Benchmark* b) { b->Repetitions(3)->MinTime(0.2); }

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

// The roads of a session write, as the window takes them.
enum class Road {
  // On the main thread: the write and the rename, the folder flush handed to the flusher thread.
  // The previous round's flush ends outside the timing: writes come seconds apart, so a write
  // never meets the last one's flush, and back to back its fsync would wait for that flush's
  // journal commit.
  Stall,
  // The 3-second check's worker: the write, the rename and the folder flush on one thread.
  Worker,
  // The main thread's write waited on until the flusher thread has flushed the folder.
  Flusher,
};

// One write by `road`: its seconds, or a negative figure when it failed.
double session_write_once(tw::SessionSnapshot& snapshot, const std::filesystem::path& folder, Road road) {
  snapshot.generation = tw::next_session_generation();
  const auto start = std::chrono::steady_clock::now();
  const auto failed = tw::write_session_file(
      snapshot, folder, road == Road::Worker ? tw::FolderFlush::Now : tw::FolderFlush::Background);
  if (road == Road::Flusher) tw::wait_for_folder_flushes();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (road == Road::Stall) tw::wait_for_folder_flushes();
  return failed ? -1 : seconds;
}

void session_file(benchmark::State& state, Road road) {
  tw::SessionSnapshot snapshot = big_snapshot();
  const auto folder = bench_folder();
  for (auto _ : state) {
    const double seconds = session_write_once(snapshot, folder, road);
    if (seconds < 0) {
      state.SkipWithError("write failed");
      break;  // no timing calls after a skip
    }
    state.SetIterationTime(seconds);
  }
  tw::wait_for_folder_flushes();
  state.counters["bytes"] = static_cast<double>(tw::session_json_text(snapshot).size());
  std::filesystem::remove_all(folder);
}

void SessionFile(benchmark::State& state) { session_file(state, Road::Stall); }
BENCHMARK(SessionFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(shown_only);
void SessionFileWithFolderFlush(benchmark::State& state) { session_file(state, Road::Worker); }
BENCHMARK(SessionFileWithFolderFlush)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(shown_only);
void SessionFileThenFlusher(benchmark::State& state) { session_file(state, Road::Flusher); }
BENCHMARK(SessionFileThenFlusher)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(shown_only);

void SessionText(benchmark::State& state) {
  const tw::SessionSnapshot snapshot = big_snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(tw::session_json_text(snapshot));
}
BENCHMARK(SessionText)->Unit(benchmark::kMillisecond)->Apply(shown_only);

// The yardstick: the same bytes, made once, written, flushed and renamed; with `flush_folder`
// also the folder flushed after the rename, as the session writer does so that the rename
// survives a crash. Its seconds, or a negative figure when it failed.
double plain_write_once(const std::string& bytes, const std::filesystem::path& folder, bool flush_folder) {
  const auto target = folder / "session.json";
  const auto temporary = folder / ".session.json.tmp";
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
    ok = false;
  ::close(fd);
  ok = std::rename(temporary.c_str(), target.c_str()) == 0 && ok;
  if (flush_folder) {
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

void plain_write(benchmark::State& state, bool flush_folder) {
  const std::string bytes = tw::session_json_text(big_snapshot());
  const auto folder = bench_folder();
  for (auto _ : state)
    if (plain_write_once(bytes, folder, flush_folder) < 0) state.SkipWithError("write failed");
  std::filesystem::remove_all(folder);
}

void PlainWriteFsyncRename(benchmark::State& state) { plain_write(state, false); }
BENCHMARK(PlainWriteFsyncRename)->UseRealTime()->Unit(benchmark::kMillisecond)->Apply(shown_only);
void PlainWriteFsyncRenameFolderFlush(benchmark::State& state) { plain_write(state, true); }
BENCHMARK(PlainWriteFsyncRenameFolderFlush)->UseRealTime()->Unit(benchmark::kMillisecond)->Apply(shown_only);

// Rounds of a session write and its yardstick back to back, the order turning each round: two
// writes a few milliseconds apart meet the same disk and load, which benchmarks run seconds
// apart do not. With the folder flush, each round also times the main thread's write waited on
// until the flusher thread has flushed, which has no yardstick of its own.
struct Rounds {
  std::vector<double> program, peer, flusher;
};
std::map<std::string, Rounds> g_rounds;

const int kRounds = std::getenv("TW_BENCH_ROUNDS") ? std::atoi(std::getenv("TW_BENCH_ROUNDS")) : 300;

void write_rounds(benchmark::State& state, bool flush_folder) {
  tw::SessionSnapshot snapshot = big_snapshot();
  const std::string bytes = tw::session_json_text(snapshot);
  const auto folder = bench_folder();
  const auto peer_folder = bench_folder();
  Rounds rounds;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      const int members = flush_folder ? 3 : 2;
      for (int m = 0; m < members; ++m) {
        double seconds = 0;
        switch ((r + m) % members) {
          case 0:
            seconds = session_write_once(snapshot, folder, flush_folder ? Road::Worker : Road::Stall);
            rounds.program.push_back(seconds);
            break;
          case 1:
            seconds = plain_write_once(bytes, peer_folder, flush_folder);
            rounds.peer.push_back(seconds);
            break;
          default:
            seconds = session_write_once(snapshot, folder, Road::Flusher);
            rounds.flusher.push_back(seconds);
        }
        if (seconds < 0) return state.SkipWithError("write failed");
      }
    }
  }
  tw::wait_for_folder_flushes();
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(peer_folder);
  g_rounds[flush_folder ? "with folder flush" : "plain"] = std::move(rounds);
}

void SessionWriteRounds(benchmark::State& state) { write_rounds(state, false); }
BENCHMARK(SessionWriteRounds)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
void SessionWriteRoundsWithFolderFlush(benchmark::State& state) { write_rounds(state, true); }
BENCHMARK(SessionWriteRoundsWithFolderFlush)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// The ratio of the medians, and as its spread the same ratio in each fifth of the rounds.
void print_rounds(const std::string& name, const std::string& key, const std::string& target) {
  const auto found = g_rounds.find(key);
  if (found == g_rounds.end() || found->second.program.empty()) return;
  const Rounds& r = found->second;
  auto ratio_in = [&](std::size_t from, std::size_t to) {
    const std::vector<double> program(r.program.begin() + from, r.program.begin() + to);
    const std::vector<double> peer(r.peer.begin() + from, r.peer.begin() + to);
    return bench::median_of(program) / bench::median_of(peer);
  };
  const std::size_t n = std::min(r.program.size(), r.peer.size());
  std::vector<double> fifths;
  for (std::size_t f = 0; f < 5 && n >= 5; ++f) fifths.push_back(ratio_in(n * f / 5, n * (f + 1) / 5));
  std::printf("%s: %zu rounds, medians %.3f ms against %.3f ms", name.c_str(), n, bench::median_of(r.program) * 1e3,
              bench::median_of(r.peer) * 1e3);
  if (!r.flusher.empty())
    std::printf("; the main thread's write waited on until the flusher has flushed %.3f ms (%.3fx)",
                bench::median_of(r.flusher) * 1e3, bench::median_of(r.flusher) / bench::median_of(r.peer));
  std::printf("\n");
  bench::ratio_row(name, ratio_in(0, n), target, bench::spread_of(fifths));
}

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
// Real time sets the iterations of the writes that wait for the disk: by CPU time they ran
// hundreds of synced writes a repetition.
BENCHMARK(SessionFile4MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(DdConvFsync4MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(ReadSessionThroughValue4MiB)->Unit(benchmark::kMillisecond)->Apply(shown_only);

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
BENCHMARK(ParseEventsOnly4MiB)->Unit(benchmark::kMillisecond)->Apply(shown_only);

// The same events from the session reader's own parser.
void ReadEventsOnly4MiB(benchmark::State& state) {
  const std::string bytes = tw::session_json_text(four_mib_snapshot());
  for (auto _ : state) {
    NoEvents events;
    benchmark::DoNotOptimize(tw::JsonEventReader(bytes, events).run());
  }
}
BENCHMARK(ReadEventsOnly4MiB)->Unit(benchmark::kMillisecond)->Apply(shown_only);

// The JSON parse alone into a value (and its release).
void ParseOnly4MiB(benchmark::State& state) {
  const std::string bytes = tw::session_json_text(four_mib_snapshot());
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bytes, nullptr, false));
}
BENCHMARK(ParseOnly4MiB)->Unit(benchmark::kMillisecond)->Apply(shown_only);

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
BENCHMARK(NamedSessionChange)->UseRealTime()->Unit(benchmark::kMillisecond)->Apply(shown_only);

}  // namespace

int main(int argc, char** argv) {
  // Writes that reach the disk spread with the machine's load: the rows' figures are medians of
  // five shuffled repetitions, and the two rows of the 20 x 10 x 50 session from rounds taken in turn.
  std::vector<char*> args = bench::with_rounds(argc, argv, 5);
  argc = int(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  bench::RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  print_rounds("session write, 20 x 10 x 50 / write + fsync + rename", "plain", "<=1.3");
  print_rounds("session write with folder flush / the same with folder fsync", "with folder flush", "<=1.3");
  bench::print_ratios(collector,
                      {
                          {"session write, 4 MiB / dd conv=fsync", "SessionFile4MiB/real_time", "DdConvFsync4MiB/real_time",
                           "<=2"},
                          {"session read, 4 MiB / python3 json.load", "ReadSession4MiB",
                           "PythonJsonLoad4MiB/manual_time", "<=1.5"},
                      });
  return 0;
}
