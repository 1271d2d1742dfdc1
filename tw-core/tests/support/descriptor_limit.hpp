// Lowers the process's limit of open descriptors for a scope: `spare` more than are open now
// (the lowest free number), none when 0. The old limit comes back at the end of the scope.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace tw::testing {

class DescriptorLimit {
 public:
  explicit DescriptorLimit(int spare) {
    if (getrlimit(RLIMIT_NOFILE, &old_) != 0) return;
    const int lowest_free = dup(0);
    if (lowest_free < 0) return;
    close(lowest_free);
    rlimit low = old_;
    low.rlim_cur = static_cast<rlim_t>(lowest_free + spare);
    set_ = setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~DescriptorLimit() { restore(); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  // Whether the limit took effect.
  explicit operator bool() const { return set_; }
  void restore() {
    if (set_) setrlimit(RLIMIT_NOFILE, &old_);
    set_ = false;
  }

 private:
  rlimit old_{};
  bool set_ = false;
};

}  // namespace tw::testing
