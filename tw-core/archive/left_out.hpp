// The lines that name the items a new archive could not hold, each with its reason.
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
};

struct LeftOutItem {
  std::string path;  // the member path it would have had, invalid UTF-8 replaced
  LeftOutKind reason = LeftOutKind::Special;
};

// A link inside a chosen folder that was stored as what it leads to, from outside the chosen
// items: the member path and the resolved target.
struct FollowedLink {
  std::string path;
  std::string target;
  bool operator==(const FollowedLink&) const = default;
};

// Items a report names at most; the rest are counted.
inline constexpr std::size_t kLeftOutShown = 20;

// "{name} ({reason})" for at most `limit` items from the start.
[[nodiscard]] std::vector<std::string> left_out_item_lines(std::span<const LeftOutItem> items, std::size_t limit);
// "{name} was created without these items:" and the item lines; empty when nothing was left out.
[[nodiscard]] std::string left_out_report(std::string_view name, std::span<const LeftOutItem> items);
// "{name} holds what these links lead to, from outside the chosen items:" and a line per link
// with its target; empty when there are none.
[[nodiscard]] std::string followed_links_report(std::string_view name, std::span<const FollowedLink> links);
// Both reports of an archive just written, one after the other; empty when neither has lines.
[[nodiscard]] std::string archive_items_report(std::string_view name, std::span<const LeftOutItem> items,
                                               std::span<const FollowedLink> links);
// The title above that report: what was left out, or else the links that led outside.
[[nodiscard]] std::string archive_items_report_title(std::span<const LeftOutItem> items);

}  // namespace tw
