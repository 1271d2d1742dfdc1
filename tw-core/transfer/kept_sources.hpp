// The last step of a move made by copying: the sources are removed only where that is safe.
// Items that could not be moved, items that changed while they were copied and items that
// appeared in the source meanwhile stay, and one sentence tells the user where.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/transfer/run.hpp"

namespace tw {

struct KeptSourceCounts {
  std::uint64_t appeared = 0;
  std::uint64_t changed = 0;
  std::uint64_t could_not = 0;
  friend bool operator==(const KeptSourceCounts&, const KeptSourceCounts&) = default;
};

// Removes one source that is still what was copied; false when it changed at the last moment
// and stays (counted as changed). A failed removal is the step's failure.
using SourceRemover = std::function<NodeResult<bool>(const GioNode& source, const ItemState& recorded)>;

// `items`: the moved item's descendants, each before the folder that holds it, then the item.
// `kept`: the addresses that could not be moved. `check` (may be empty) is asked first for each.
[[nodiscard]] NodeResult<KeptSourceCounts> remove_moved_sources(std::span<const CopiedItem> items,
                                                                std::set<std::string> kept,
                                                                const LocationGuard& check,
                                                                const SourceRemover& remove);

// "… kept at {location}." with the counts that are not 0; none when all are 0.
[[nodiscard]] std::optional<std::string> kept_sources_report(const KeptSourceCounts& counts,
                                                             std::string_view location);

}  // namespace tw
