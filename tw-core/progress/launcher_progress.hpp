// The combined progress of all running actions as the taskbar shows it: the average of their
// fractions, told again only when the whole percent or the bar's visibility changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace tw {

class LauncherEntryRegistry {
 public:
  struct Update {
    bool visible = false;
    double progress = 0.0;  // the average, not rounded; only with visible
  };
  // A new entry at 0.
  std::uint64_t add();
  // The entry's fraction (or its end with `visible` false); an update when one is due.
  std::optional<Update> publish(std::uint64_t id, bool visible, double fraction);

 private:
  bool shown_ = false;
  std::uint32_t last_percent_ = 0;
  std::map<std::uint64_t, double> entries_;
  std::uint64_t next_id_ = 0;
};

}  // namespace tw
