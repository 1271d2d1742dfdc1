// The organizer against the shell: 10,000 JPEGs spread over 24 months sorted into year and
// month folders, the preview and the run together, against `find -printf '%TY/%Tm %p'` plus
// one `mkdir -p` and one `mv -n` per month. Interleaved rounds on fresh copies, medians.
// Sizes: TW_BENCH_ORGANIZER_FILES (10000), TW_BENCH_RUNS (10); the folder is TW_BENCH_DIR
// (default /tmp).
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-core/ops/organizer_plan.hpp"
#include "tw-core/ops/organizer_run.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::env_number;

// GIO does the conversion, so characters that need escaping in a URI are escaped. The text is
// copied into a std::string before the GLib buffer is freed.
std::string uri_of(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string text(uri);
  g_free(uri);
  g_object_unref(file);
  return text;
}

// One small real JPEG with an EXIF date, copied under every name; the files' times say the month.
std::string sample_jpeg(const fs::path& scratch) {
  const fs::path sample = scratch / "sample.jpg";
  // The two tools are joined by &&, so if either is absent or fails the status is nonzero and the
  // fallback below is used. -overwrite_original keeps exiftool from leaving a backup copy beside
  // the sample.
  const std::string make = std::format("convert -size 64x48 xc:teal '{}' 2>/dev/null && exiftool -q -overwrite_original "
                                       "-DateTimeOriginal='2024:03:05 10:00:00' '{}' >/dev/null 2>&1",
                                       sample.string(), sample.string());
  // The fallback truncates whatever convert may have left and writes JPEG start and end markers
  // around plain text, so the run can go on without either tool.
  if (std::system(make.c_str()) != 0) std::ofstream(sample) << "\xff\xd8\xff\xe0 not quite a picture \xff\xd9";
  std::ifstream in(sample, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void make_folder(const fs::path& in, const std::string& bytes, std::size_t count) {
  fs::create_directories(in);
  const std::int64_t base = 1'700'000'000;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path path = in / std::format("img_{:05}.jpg", i);
    // The temporary stream closes at the end of this statement, before utime runs; a later write
    // would replace the modification time set below.
    std::ofstream(path, std::ios::binary) << bytes;
    // Steps of 30 days from mid-November 2023 fall in 24 different calendar months: i = 0 is 14
    // November 2023, i = 1 is 14 December, i = 23 is 4 October 2025, and i = 24 starts again at
    // the first date.
    const time_t when = static_cast<time_t>(base + static_cast<std::int64_t>(i % 24) * 30 * 86'400);
    const utimbuf times{when, when};
    ::utime(path.c_str(), &times);
  }
}

// The work's return value is dropped, so callers pass results out through captured variables and
// check them after the clock has stopped.
double seconds_of(auto&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const std::size_t files = env_number("TW_BENCH_ORGANIZER_FILES", 10'000);
  const std::size_t runs = env_number("TW_BENCH_RUNS", 10);
  const char* dir = std::getenv("TW_BENCH_DIR");
  // An empty TW_BENCH_DIR counts as unset. The process id keeps simultaneous runs in separate
  // folders.
  const fs::path scratch = fs::path(dir != nullptr && *dir != '\0' ? dir : "/tmp") / std::format("tw-bench-organizer-{}", ::getpid());
  fs::create_directories(scratch);
  const std::string bytes = sample_jpeg(scratch);
  // The list holds lines such as "2023/11 ./img_00000.jpg" and is written one level above the
  // source folder, so it is not among the files being moved. Each distinct month then gets its
  // folder, and its lines lose the month field before xargs splits them on newlines only.
  const std::string script =
      "cd \"$1\" && find . -maxdepth 1 -type f -name '*.jpg' -printf '%TY/%Tm %p\\n' > ../list && "
      "for d in $(cut -d' ' -f1 ../list | sort -u); do mkdir -p \"$2/$d\" && "
      "grep \"^$d \" ../list | cut -d' ' -f2- | xargs -d '\\n' mv -n -t \"$2/$d\"; done";

  std::ofstream(scratch / "peer.sh") << script << "\n";
  std::vector<double> ours, shell;
  for (std::size_t round = 0; round < runs; ++round) {
    const fs::path in = scratch / "in";
    const fs::path out = scratch / "out";
    make_folder(in, bytes, files);
    fs::create_directories(out);
    const std::string command = std::format("bash '{}' '{}' '{}'", (scratch / "peer.sh").string(), in.string(), out.string());
    shell.push_back(seconds_of([&] {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the shell peer failed\n");
    }));
    if (std::distance(fs::recursive_directory_iterator(out), {}) < static_cast<std::ptrdiff_t>(files))
      std::fprintf(stderr, "round %zu: the shell peer left files behind\n", round);
    fs::remove_all(in);
    fs::remove_all(out);
    fs::remove(scratch / "list");

    // The shell has moved the first copy away, so the organizer gets a newly made one with the
    // same bytes and times.
    make_folder(in, bytes, files);
    fs::create_directories(out);
    tw::OrganizerRule rule;
    rule.id = "bench";
    rule.name = "Pictures by month";
    rule.source_folder = uri_of(in);
    rule.conditions = {{tw::RuleCondition::Type::Extension, "jpg"}};
    rule.action = {tw::RuleAction::Type::MoveToDateSubfolder, uri_of(out)};
    std::size_t moved = 0;
    ours.push_back(seconds_of([&] {
      // Planning and running share one timed span, as the shell's listing and moving do. If the
      // plan fails, moved stays 0 and the check after the timing reports the round, though its
      // time is still recorded.
      auto plan = tw::organizer_plan_worker(uri_of(in), {rule}, nullptr);
      if (!plan) return;
      tw::OperationContext context;
      auto result = tw::organizer_run_worker(plan->items, context);
      if (result) moved = result->new_items.size();
    }));
    if (moved != files) std::fprintf(stderr, "round %zu: %zu of %zu files organized\n", round, moved, files);
    std::printf("round %zu: organizer %.3f s, shell %.3f s\n", round, ours.back(), shell.back());
    fs::remove_all(in);
    fs::remove_all(out);
  }
  fs::remove_all(scratch);
  bench::paired_ratio_row(std::format("organize {} JPEGs by month / find + mkdir -p + mv -n", files), ours, shell,
                          "<=2");
  return 0;
}
