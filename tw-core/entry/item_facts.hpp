// Entries of archive members, the files that picture a folder, and the shown names of known
// computers in SMB addresses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/sort_key.hpp"

namespace tw {

struct ArchiveMember {
  std::optional<std::uint64_t> size;  // none for a folder
  std::optional<std::int64_t> time;
  std::string name;
  std::string path;
};

[[nodiscard]] std::vector<Entry> archive_member_entries(std::string_view archive,
                                                        std::span<const ArchiveMember> members);

struct PreviewPick {
  std::string name;
  SortKey key;
  std::string content_type;
  std::string uri;
  std::optional<std::pair<std::int64_t, std::int64_t>> modified;  // seconds, nanoseconds
};

struct PreviewPicks {
  std::optional<PreviewPick> picture;
  std::optional<PreviewPick> video;
  std::optional<PreviewPick> any;
};

inline constexpr std::size_t kPreviewPickBudget = 20000;

// Blocking: run on a worker.
[[nodiscard]] PreviewPicks find_preview_picks(const std::string& folder);
[[nodiscard]] PreviewPicks refresh_preview_picks(const std::string& folder, const PreviewPicks& previous);
[[nodiscard]] std::optional<PreviewPick> make_preview_pick(const std::string& folder, std::string_view name,
                                                           std::string_view content_type);
void keep_first_pick(std::optional<PreviewPick>& best, const PreviewPick& candidate);

// A computer that network discovery found; only its name and address reach the listing.
struct DiscoveredComputer {
  std::string name;
  std::string address;
  std::optional<std::string> note;
  std::vector<std::array<std::string, 4>> services;
};
// The Network page's item for the computer: a virtual folder with the "computer" icon.
[[nodiscard]] Entry network_computer_entry(DiscoveredComputer computer);

struct KnownHost {
  std::string key;
  std::string name;
};
[[nodiscard]] std::optional<std::string_view> known_host_name(std::span<const KnownHost> hosts,
                                                             std::string_view address);

}  // namespace tw
