// The checked plan of an extraction: the listed members of an opened archive become folders,
// files and links with safe relative paths, or a refusal that names the fault, before a single
// byte is written. Planning reads only the member list.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/entry/item_facts.hpp"

namespace tw {

struct ExtractLimits {
  std::uint64_t max_members = 100'000;
  std::uint64_t max_paths = 200'000;
  std::uint64_t max_depth = 128;
  std::uint64_t max_total_bytes = 21'474'836'480;  // 20 GiB in all
  std::uint64_t max_file_bytes = 8'589'934'592;    // 8 GiB for one member
  std::uint64_t max_ratio = 1000;                  // unpacked over packed size (0 packed counts as 1)
};

using LinkTargets = std::map<std::size_t, std::string>;

enum class PlanItemKind : std::uint8_t { File = 0, Folder = 1, Link = 2 };

// One path per item, not a list of its segments: a deep listing of many members would
// otherwise hold a string for every level of every member.
struct PlanItem {
  std::string path;  // the segments joined with "/"
  std::optional<std::string> link_target;
  std::size_t member_index = 0;
  PlanItemKind kind = PlanItemKind::File;
  [[nodiscard]] std::vector<std::string_view> segments() const;
  [[nodiscard]] std::string_view name() const;    // the last segment
  [[nodiscard]] std::string_view folder() const;  // the segments before it; empty at the top
};

// The six counts of a plan, without its items.
struct ArchiveSummary {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t members = 0;
  std::uint64_t left_out = 0;
  std::uint64_t links = 0;
};

struct ExtractPlan : ArchiveSummary {
  std::vector<PlanItem> items;
};

[[nodiscard]] std::expected<void, ArchiveError> check_member_name(const ArchiveMember& member);
[[nodiscard]] std::expected<void, ArchiveError> check_path_segment(std::string_view segment);
[[nodiscard]] std::expected<void, ArchiveError> check_link_target(std::string_view link_path, std::size_t segments,
                                                                  std::string_view target);
// The member's path segments, or the first check it fails.
[[nodiscard]] std::expected<std::vector<std::string>, ArchiveError> check_member(const ArchiveMember& member,
                                                                                 const ExtractLimits& limits);

// Blocking; polls `cancellable` between members.
[[nodiscard]] std::expected<ExtractPlan, ArchiveError> plan_whole_archive(std::span<const ArchiveMember> members,
                                                                          const LinkTargets* link_targets,
                                                                          const ExtractLimits& limits,
                                                                          GCancellable* cancellable);
// Members under the selected paths (each a segment list; an empty one selects all); links,
// special files and unusable names are left out and counted.
[[nodiscard]] std::expected<ExtractPlan, ArchiveError> plan_selected_members(
    std::span<const ArchiveMember> members, std::span<const std::vector<std::string>> selection,
    const ExtractLimits& limits, GCancellable* cancellable);

}  // namespace tw
