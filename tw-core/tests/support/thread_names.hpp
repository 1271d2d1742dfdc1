// The names of this process's threads as the kernel shows them (ps -L), and a sampler that
// gathers every name seen while an operation runs, for threads that live only for a moment.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tw::testing_support {

inline std::set<std::string> thread_names() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

class ThreadNameSampler {
 public:
  ThreadNameSampler()
      : sampler_([this] {
          while (!stop_) {
            const auto now = thread_names();
            std::lock_guard lock(mutex_);
            seen_.insert(now.begin(), now.end());
          }
        }) {}
  ~ThreadNameSampler() { stop(); }
  std::set<std::string> stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::set<std::string> seen_;
  std::thread sampler_;
};

}  // namespace tw::testing_support
