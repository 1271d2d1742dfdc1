// The lines that name the items a new archive could not hold, or that an extraction left in
// its archive, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// 0 and unknown values: a special file.
enum class LeftOutKind : std::uint8_t {
  Special = 0,
  BrokenLink = 1,
  LinkLoop = 2,
  RemoteLink = 3,
  UnreadableName = 4,
  Link = 5,
  EncryptedMember = 6,
  UnsupportedMethod = 7,
  UnsafeName = 8,
};

struct LeftOutItem {
  std::string path;  // the member path it would have had, invalid UTF-8 replaced
  LeftOutKind reason = LeftOutKind::Special;
};

// Items a report names at most; the rest are counted.
inline constexpr std::size_t kLeftOutShown = 20;

// "{name} ({reason})" for at most `limit` items from the start.
[[nodiscard]] std::vector<std::string> left_out_item_lines(std::span<const LeftOutItem> items, std::size_t limit);
// "{name} was created without these items:" and the item lines; empty when nothing was left out.
[[nodiscard]] std::string left_out_report(std::string_view name, std::span<const LeftOutItem> items);

}  // namespace tw
