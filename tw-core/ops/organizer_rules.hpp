// The organizer's rules as organizer-rules.json keeps them (version 1), with the checks every
// rule passes on load and on save.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "tw-core/private_storage/private_storage.hpp"

namespace re2 {
class RE2;
}

namespace tw {

struct OrganizerCandidate;

enum class RuleFileKind { Document, Picture, Music, Video, Archive };
enum class RuleConflict { Skip, KeepBoth };

// The kind's translated display label ("Compressed (zipped) folder" for archives).
[[nodiscard]] std::string label(RuleFileKind kind);

struct RuleCondition {
  enum class Type { Extension, NameContains, NameRegex, SizeOver, SizeUnder, OlderThanDays, Kind } type;
  std::string text;        // extensions, text or pattern
  std::uint64_t number = 0;  // bytes or days
  RuleFileKind kind = RuleFileKind::Document;
  // Whether the file meets the condition at the plan's time `now`; `pattern` is the condition's
  // compiled entry (NameRegex only). Defined with the plan.
  [[nodiscard]] bool matches(const re2::RE2* pattern, const OrganizerCandidate& candidate, std::int64_t now) const;
  friend bool operator==(const RuleCondition&, const RuleCondition&) = default;
};

struct RuleAction {
  enum class Type { MoveTo, CopyTo, MoveToDateSubfolder } type = Type::MoveTo;
  std::string folder;
  friend bool operator==(const RuleAction&, const RuleAction&) = default;
};

struct OrganizerRule {
  std::string id;
  std::string name;
  bool enabled = true;
  std::string source_folder;
  bool match_all = true;
  std::vector<RuleCondition> conditions;
  RuleAction action;
  RuleConflict conflict = RuleConflict::Skip;
  bool suggest_on_open = false;

  // The first failed check's message, or nothing.
  std::optional<std::string> validate() const;
  static std::optional<OrganizerRule> from_json(const nlohmann::json& value);
  nlohmann::ordered_json to_json() const;
  friend bool operator==(const OrganizerRule&, const OrganizerRule&) = default;
};

// A local folder address: "file:///" and a local absolute path, at most 4,096 bytes, no control
// character. The folder need not exist.
[[nodiscard]] bool is_local_folder_uri(std::string_view uri);
// Cuts at commas, semicolons and white space; empty pieces are kept for the callers to skip.
[[nodiscard]] std::vector<std::string_view> split_extension_list(std::string_view text);
// "*.JPG", ".jpg" and "jpg" all give "jpg"; a piece left empty gives "".
[[nodiscard]] std::string normalise_rule_extension(std::string_view piece);
// Case-insensitive, unanchored, in linear time, with bounded memory.
[[nodiscard]] std::expected<std::unique_ptr<re2::RE2>, std::string> compile_rule_pattern(std::string_view pattern);

// Why a save failed: the file could not be written, or the list was refused with a message.
struct OrganizerRuleError {
  std::variant<PrivateStorageError, std::string> cause;
  [[nodiscard]] bool is_storage() const { return std::holds_alternative<PrivateStorageError>(cause); }
  // The refusal itself, or the storage error's sentence.
  [[nodiscard]] std::string message() const;
};

// The identity of a rules file as read: device, inode, size and modification time.
struct RulesFileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = -1, modified = 0;
  friend bool operator==(const RulesFileStamp&, const RulesFileStamp&) = default;
};

// A reading of the rules file: its rules and what the file was (nothing when missing).
struct LoadedRules {
  std::vector<OrganizerRule> rules;
  std::optional<RulesFileStamp> stamp;
};

class OrganizerRules {
 public:
  explicit OrganizerRules(std::filesystem::path path) : path_(std::move(path)) {}
  // The rules the file yields, or nothing when the file as a whole cannot be used or the read
  // was cancelled (looked at between patterns).
  static std::optional<std::vector<OrganizerRule>> load(const std::filesystem::path& path,
                                                        GCancellable* cancellable = nullptr);
  // The rules, read again only when the file changed since; no rules when it cannot be used.
  std::vector<OrganizerRule> reload();
  // Whether the rules held are the file's as it is now (a status look, no read).
  [[nodiscard]] bool current() const;
  // What the file is now (a status look): nothing when it is missing, an empty stamp when it
  // changed too lately for its stamp to tell a later change.
  [[nodiscard]] std::optional<RulesFileStamp> file_stamp() const;
  // A reading of the file, for a worker thread: the parsing and the patterns' checks are what
  // cost, so a caller on the main loop reads there and hands the result to adopt_read.
  // A cancelled reading is never held as the file's.
  static LoadedRules read(const std::filesystem::path& path, GCancellable* cancellable = nullptr);
  // Holds a reading made elsewhere when it is still the file as it is now (a save or a write
  // since makes it stale, and it is then left for the next read); whether it was held.
  bool adopt_read(const LoadedRules& loaded);
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Checks the whole list, then writes it. A file there that cannot be used is first kept aside
  // as "organizer-rules.json.unreadable-<seconds>-<32 hex>"; gives that path when it was.
  std::expected<std::optional<std::filesystem::path>, OrganizerRuleError> save(std::vector<OrganizerRule> rules);
  const std::vector<OrganizerRule>& cached() const { return rules_; }
  static std::string file_text(const std::vector<OrganizerRule>& rules);

 private:
  std::filesystem::path path_;
  std::vector<OrganizerRule> rules_;
  std::optional<RulesFileStamp> stamp_;
  bool read_once_ = false;
  void adopt(LoadedRules loaded);
};

}  // namespace tw
