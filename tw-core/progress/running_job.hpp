// What a progress row tells about a running job: its kind, the folder it works in, where it
// goes and how many items it has; and the location rules the window's job registry uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class JobKind : std::uint8_t { Copy = 0, Move = 1, Restore = 2, Recycle = 3, Delete = 4, Extract = 5, Compress = 6 };

struct RunningJob {
  JobKind kind = JobKind::Copy;
  bool counted = true;
  std::uint64_t count = 0;
  std::string source;
  std::optional<std::string> destination;

  // None without items, and none when the first item has no folder (an extraction's source
  // is the archive itself, and it is not counted).
  [[nodiscard]] static std::optional<RunningJob> create(JobKind kind, std::span<const std::string> items,
                                                        const std::optional<std::string>& destination);
};

// The short name of a location in captions and reports: "Recycle Bin" for the bin's root, the
// base name of anything with a folder, else the location's plain title.
[[nodiscard]] std::string report_location_label(std::string_view address);

// Whether the two name the same location or one lies inside the other (whole path elements).
[[nodiscard]] bool locations_overlap(std::string_view a, std::string_view b);

// The locations an operation changed, for the search cache: `address` first, then the folder
// of each item in order; one that differs from an earlier one only by trailing slashes is left
// out, and an item without a folder adds nothing.
[[nodiscard]] std::vector<std::string> changed_locations(const std::optional<std::string>& address,
                                                         std::span<const std::string> items);

}  // namespace tw
