// The name language of bulk renames: a template with tokens for the old name, the extension,
// counters and dates, an optional find-and-replace (plain text or a linear-time regular
// expression), a case change, a prefix and a suffix. Compiled once, then applied per item.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gio/gio.h>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/ops/batch_rename.hpp"
#include "tw-core/transfer/context.hpp"

namespace re2 {
class RE2;
}

namespace tw {

enum class ApplyTo : std::uint8_t { Name, Extension, NameAndExtension };
enum class NameCase : std::uint8_t { Unchanged, Lower, Upper, Title, Sentence };

struct BulkRenameOptions {
  std::string template_text;  // blank means "{name}{ext}"
  std::string find;
  std::string replace;
  std::string prefix;
  std::string suffix;
  std::uint32_t start = 1;
  std::uint32_t step = 1;
  bool use_regex = false;
  bool match_case = false;
  ApplyTo apply_to = ApplyTo::Name;
  NameCase name_case = NameCase::Unchanged;
};

namespace segment {
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Name {
  bool operator==(const Name&) const = default;
};
struct Extension {
  bool operator==(const Extension&) const = default;
};
struct Counter {
  unsigned width = 0;
  bool operator==(const Counter&) const = default;
};
struct Date {
  std::string pattern;
  bool operator==(const Date&) const = default;
};
}  // namespace segment
using TemplateSegment = std::variant<segment::Text, segment::Name, segment::Extension, segment::Counter, segment::Date>;

struct BulkRenameItem {
  std::optional<std::int64_t> modified;  // seconds since 1970
  std::string uri;
  std::string name;
  bool whole_name = false;
};

// Regular expressions and their programs are bounded to this many bytes.
inline constexpr std::int64_t kPatternMemoryLimit = 1 << 20;

class BulkRenamer {
 public:
  BulkRenamer(BulkRenameOptions options, std::vector<TemplateSegment> segments, std::shared_ptr<const re2::RE2> pattern);
  [[nodiscard]] std::string new_name(const BulkRenameItem& item, std::size_t position) const;
  // One part of a name after find-and-replace and the case change.
  friend std::string bulk_rename_regex_replace(const BulkRenamer& renamer, std::string_view part);
  [[nodiscard]] const std::vector<TemplateSegment>& segments() const { return segments_; }
  [[nodiscard]] const BulkRenameOptions& options() const { return options_; }

 private:
  BulkRenameOptions options_;
  std::vector<TemplateSegment> segments_;
  std::shared_ptr<const re2::RE2> pattern_;
  bool has_ext_token_ = false;
};

[[nodiscard]] std::string bulk_rename_regex_replace(const BulkRenamer& renamer, std::string_view part);

// The renamer, or the message of the first problem (translated).
[[nodiscard]] std::expected<BulkRenamer, std::string> compile_bulk_rename(const BulkRenameOptions& options);

// Case changes over a whole text, with full Unicode mappings.
[[nodiscard]] std::string change_name_case(std::string_view text, NameCase name_case);
// A date pattern (YYYY, YY, MM, DD, hh, mm, ss) filled from a local time.
[[nodiscard]] std::string fill_date_pattern(std::string_view pattern, std::int64_t seconds);

// The names already in each folder of the selection, by folder address; a folder that could
// not be listed has no entry.
using ExistingNames = std::unordered_map<std::string, std::unordered_set<std::string>>;

namespace rename_issue {
struct Message {
  std::string text;
  bool operator==(const Message&) const = default;
};
struct DuplicateInSet {
  bool operator==(const DuplicateInSet&) const = default;
};
struct ExistsInFolder {
  bool operator==(const ExistsInFolder&) const = default;
};
}  // namespace rename_issue
using BulkRenameIssue = std::variant<rename_issue::Message, rename_issue::DuplicateInSet, rename_issue::ExistsInFolder>;
[[nodiscard]] std::string issue_message(const BulkRenameIssue& issue);

struct BulkRenameRow {
  std::optional<std::int64_t> modified;
  std::string uri;
  bool whole_name = false;
  std::string old_name;
  std::string new_name;
  std::optional<BulkRenameIssue> issue;
  [[nodiscard]] bool is_unchanged() const { return new_name == old_name; }
};

struct BulkRenamePlan {
  std::vector<BulkRenameRow> rows;
  std::size_t issue_count = 0;
};

struct RenameRequest {
  std::string uri;
  std::string old_name;
  std::string new_name;
};

// Blocking: lists each folder once; stops (keeping what was read) when cancelled.
[[nodiscard]] ExistingNames read_existing_names(const std::vector<std::string>& folder_uris, GCancellable* cancellable);
[[nodiscard]] BulkRenamePlan plan_bulk_rename(const BulkRenamer& renamer, const std::vector<BulkRenameItem>& items,
                                              const ExistingNames& existing, bool refuse_windows_characters);
[[nodiscard]] std::vector<RenameRequest> bulk_rename_requests(const std::vector<BulkRenameRow>& rows);
// Checks every request first (a refusal changes nothing), then renames in an order that frees
// each name before it is taken, parking one item of each cycle under a private staging name.
// Parked items are put back whatever ends the run. Blocking.
[[nodiscard]] std::expected<RenameRunReport, FileOpError> run_bulk_rename(const std::vector<RenameRequest>& requests,
                                                                          const OperationContext& context);

}  // namespace tw
