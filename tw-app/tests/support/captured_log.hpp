// The program's own log lines of some levels while an object of this type lives. A handler sees
// debug lines whether or not G_MESSAGES_DEBUG would print them.
#pragma once

#include <glib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace tw::testing {

class CapturedLog {
 public:
  explicit CapturedLog(GLogLevelFlags levels = G_LOG_LEVEL_WARNING) {
    handler_ = g_log_set_handler(
        "tidewell", levels,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
          auto* self = static_cast<CapturedLog*>(data);
          std::lock_guard lock(self->mutex_);
          self->texts_.emplace_back(message);
        },
        this);
  }
  ~CapturedLog() { g_log_remove_handler("tidewell", handler_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
  }
  std::size_t count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count(texts_, text));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  guint handler_ = 0;
};

}  // namespace tw::testing
