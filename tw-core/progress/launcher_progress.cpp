/*
 * An entry counts in the average from add onwards, as 0, until publish is called for it with
 * visible false.
 */
#include "tw-core/progress/launcher_progress.hpp"

#include <algorithm>
#include <cmath>

namespace tw {

std::uint64_t LauncherEntryRegistry::add() {
  const std::uint64_t id = next_id_++;
  entries_[id] = 0.0;
  return id;
}

std::optional<LauncherEntryRegistry::Update> LauncherEntryRegistry::publish(std::uint64_t id, bool visible, double fraction) {
  if (visible) entries_[id] = std::clamp(fraction, 0.0, 1.0);
  else entries_.erase(id);
  if (entries_.empty()) {
    if (!shown_) return std::nullopt;
    shown_ = false;
    return Update{false, 0.0};
  }
  double sum = 0.0;
  for (const auto& [key, value] : entries_) sum += value;
  const double average = std::clamp(sum / static_cast<double>(entries_.size()), 0.0, 1.0);
  const auto percent = static_cast<std::uint32_t>(std::round(average * 100.0));
  // Whole percents are compared, so a step from 0.501 to 0.504 returns nothing; after the bar was
  // hidden, shown_ is false and the same percent is told again.
  if (shown_ && percent == last_percent_) return std::nullopt;
  shown_ = true;
  last_percent_ = percent;
  return Update{true, average};
}

}  // namespace tw
