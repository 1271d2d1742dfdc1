// What the organizer would do in one folder: the files its rules take, where each goes, the
// folders to make first and the names already taken there. Planning changes nothing on disk.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/ops/organizer_rules.hpp"

namespace tw {

// One listed file as the conditions see it.
struct OrganizerCandidate {
  std::string uri;
  std::optional<std::int64_t> modified;  // seconds since 1970, when listed
  std::string name;
  std::string content_type;  // guessed from the name; empty when unknown
  std::uint64_t size = 0;
};

// A rule with its name patterns compiled, one entry per condition (empty but for NameRegex).
struct PreparedRule {
  OrganizerRule rule;
  std::vector<std::shared_ptr<const re2::RE2>> patterns;
};

struct OrganizerPlanItem {
  std::optional<std::int64_t> modified;
  std::string uri;
  std::string name;
  std::string rule_id;
  std::string rule_name;
  std::string destination;
  std::vector<std::string> create_folders;  // outermost first
  std::uint64_t size = 0;
  bool is_move = true;
  bool target_exists = false;
  RuleConflict conflict = RuleConflict::Skip;
  friend bool operator==(const OrganizerPlanItem&, const OrganizerPlanItem&) = default;
};

struct OrganizerPlan {
  std::string folder;
  std::vector<OrganizerPlanItem> items;  // in listing order
  std::vector<std::string> messages;     // each at most once, in order of first appearance
  std::uint64_t skipped = 0;             // files that may still be being written
  bool truncated = false;
};

using OrganizerPlanResult = std::expected<OrganizerPlan, FileOpError>;

inline constexpr std::size_t kOrganizerPlanLimit = 10'000;

[[nodiscard]] std::expected<std::vector<std::shared_ptr<const re2::RE2>>, std::string>
compile_rule_patterns(const std::vector<RuleCondition>& conditions);
[[nodiscard]] bool matches_content_type(RuleFileKind kind, std::string_view content_type);
[[nodiscard]] bool document_kind_of_mime(std::string_view content_type);
// All conditions (matchAll) or one of them; a rule without conditions takes nothing.
[[nodiscard]] bool rule_matches(const PreparedRule& rule, const OrganizerCandidate& candidate,
                                std::int64_t now);

// GIO's file equality of two addresses.
[[nodiscard]] bool same_location(std::string_view a, std::string_view b);
// The local path when there is one, else the address.
[[nodiscard]] std::string folder_display_text(std::string_view uri);
// Ends in ".part", ".crdownload" or ".tmp", whatever the case.
[[nodiscard]] bool is_partial_file_name(std::string_view name);

[[nodiscard]] std::optional<PreparedRule> prepare_rule(const OrganizerRule& rule);
// The enabled, valid rules of this folder, prepared, in stored order.
[[nodiscard]] std::vector<PreparedRule> rules_for_folder(const std::vector<OrganizerRule>& rules,
                                                         std::string_view folder);

[[nodiscard]] OrganizerPlanResult organizer_plan(std::string_view folder,
                                                 const std::vector<PreparedRule>& rules,
                                                 std::int64_t now, GCancellable* cancellable);

// The planning task's body: reads the clock once, selects the rules and plans.
[[nodiscard]] OrganizerPlanResult organizer_plan_worker(std::string_view folder,
                                                        const std::vector<OrganizerRule>& rules,
                                                        GCancellable* cancellable);

}  // namespace tw
