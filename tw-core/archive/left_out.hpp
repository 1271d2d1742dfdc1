// The lines that name the items a new archive could not hold, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tw {

// 0 and unknown values: a special file.
enum class LeftOutKind : std::uint8_t { SpecialFile = 0, BrokenLink = 1, EnclosingLink = 2, RemoteLink = 3, InvalidName = 4 };

struct LeftOutItem {
  std::string name;
  LeftOutKind kind = LeftOutKind::SpecialFile;
};

// "{name} ({reason})" for at most `limit` items from the start.
[[nodiscard]] std::vector<std::string> left_out_item_lines(std::span<const LeftOutItem> items, std::size_t limit);

}  // namespace tw
