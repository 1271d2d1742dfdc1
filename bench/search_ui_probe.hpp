// What the search window bench reads off the running process: how long each main-loop turn
// spends dispatching, the number of its threads, and the machine's load.
#pragma once

#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// A source of the highest priority that is never ready: the main loop prepares and checks it
// in every turn, so the time from its check (the poll is over) to the next prepare is what that
// turn spent dispatching, idle waits left out.
class DispatchWatch {
 public:
  DispatchWatch() {
    static GSourceFuncs funcs = {
        .prepare = [](GSource* source, gint* timeout) -> gboolean {
          auto* self = reinterpret_cast<Source*>(source)->watch;
          if (self->checked_ != 0) {
            self->samples_.push_back(double(g_get_monotonic_time() - self->checked_) / 1000.0);
            self->cpu_samples_.push_back((thread_cpu_us() - self->checked_cpu_) / 1000.0);
            if (self->samples_.back() >= self->log_over_ms_) {
              self->long_starts_.push_back(self->checked_);
              self->long_labels_.push_back(self->label_ ? self->label_() : std::string());
            }
          }
          self->checked_ = 0;
          self->dispatching_since_.store(0);
          *timeout = -1;
          return FALSE;
        },
        .check = [](GSource* source) -> gboolean {
          auto* self = reinterpret_cast<Source*>(source)->watch;
          self->checked_ = g_get_monotonic_time();
          self->dispatching_since_.store(self->checked_);
          self->checked_cpu_ = thread_cpu_us();
          return FALSE;
        },
        .dispatch = [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
        .finalize = nullptr,
        .closure_callback = nullptr,
        .closure_marshal = nullptr,
    };
    source_ = g_source_new(&funcs, sizeof(Source));
    reinterpret_cast<Source*>(source_)->watch = this;
    g_source_set_priority(source_, G_PRIORITY_HIGH - 1000);
    g_source_attach(source_, nullptr);
  }
  DispatchWatch(const DispatchWatch&) = delete;
  DispatchWatch& operator=(const DispatchWatch&) = delete;
  ~DispatchWatch() { stop(); }

  // Where the time goes: with TW_BENCH_STACKS_OVER_MS set, a dispatch that runs longer has the
  // main thread's stack written to stderr by gdb, once per dispatch.
  void sample_long_dispatches() {
    if (const char* log = std::getenv("TW_BENCH_DISPATCHES_OVER_MS"); log != nullptr && *log != '\0') {
      log_over_ms_ = std::atof(log);
      started_ = g_get_monotonic_time();
    }
    const char* over = std::getenv("TW_BENCH_STACKS_OVER_MS");
    if (over == nullptr || *over == '\0') return;
    const gint64 limit_us = std::atoll(over) * 1000;
    sampler_ = std::thread([this, limit_us] {
      gint64 sampled = 0;
      while (!stopping_.load()) {
        g_usleep(10'000);
        const gint64 since = dispatching_since_.load();
        if (since == 0 || since == sampled || g_get_monotonic_time() - since < limit_us) continue;
        sampled = since;
        const std::string command = "gdb -p " + std::to_string(getpid()) +
                                    " -batch -ex 'thread apply 1 bt 30' 2>/dev/null | grep '^#' >&2";
        std::fprintf(stderr, "--- a dispatch over %lld ms:\n", static_cast<long long>(limit_us / 1000));
        (void)std::system(command.c_str());
      }
    });
  }

  // With TW_BENCH_DISPATCHES_OVER_MS set, each dispatch that ran at least that long, by the
  // monotonic clock (perf record -k CLOCK_MONOTONIC matches its samples to them).
  // `label` tells the state after each such dispatch.
  void label_long_dispatches(std::function<std::string()> label) { label_ = std::move(label); }
  void print_long_dispatches(const char* what) const {
    if (started_ == 0) return;
    std::size_t k = 0;
    for (std::size_t i = 0; i < samples_.size() && k < long_starts_.size(); ++i) {
      if (samples_[i] < log_over_ms_) continue;
      const gint64 at = long_starts_[k];
      std::printf("%s: dispatch %zu at +%.1f ms (monotonic %.6f s): %.2f ms, CPU %.2f ms %s\n", what, i,
                  double(at - started_) / 1000.0, double(at) / 1e6, samples_[i], cpu_samples_[i],
                  long_labels_[k].c_str());
      ++k;
    }
  }

  void stop() {
    stopping_.store(true);
    if (sampler_.joinable()) sampler_.join();
    if (source_ == nullptr) return;
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  // Wall time of each turn's dispatch, and the main thread's CPU time in it (which the load of
  // a shared machine does not stretch).
  [[nodiscard]] const std::vector<double>& samples() const { return samples_; }
  [[nodiscard]] const std::vector<double>& cpu_samples() const { return cpu_samples_; }
  [[nodiscard]] double longest_ms() const { return samples_.empty() ? 0 : *std::ranges::max_element(samples_); }
  [[nodiscard]] double longest_cpu_ms() const {
    return cpu_samples_.empty() ? 0 : *std::ranges::max_element(cpu_samples_);
  }
  [[nodiscard]] double percentile_ms(double p) const { return percentile(samples_, p); }
  [[nodiscard]] double percentile_cpu_ms(double p) const { return percentile(cpu_samples_, p); }
  static double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty()) return 0;
    std::ranges::sort(sorted);
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(double(sorted.size()) * p))];
  }

 private:
  static double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  }
  struct Source {
    GSource base;
    DispatchWatch* watch;
  };
  GSource* source_ = nullptr;
  gint64 checked_ = 0;
  std::atomic<gint64> dispatching_since_{0};
  std::atomic<bool> stopping_{false};
  std::thread sampler_;
  double checked_cpu_ = 0;
  std::vector<double> samples_, cpu_samples_;
  double log_over_ms_ = 1e300;
  gint64 started_ = 0;
  std::vector<gint64> long_starts_;
  std::vector<std::string> long_labels_;
  std::function<std::string()> label_;
};

// The names of the process's threads, one a thread.
inline std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::ifstream in(it->path() / "comm");
    std::string name;
    std::getline(in, name);
    names.push_back(name);
  }
  std::ranges::sort(names);
  return names;
}

inline std::size_t thread_count() {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace bench
