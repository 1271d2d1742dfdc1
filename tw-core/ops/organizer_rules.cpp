/*
 * Turns the organizer's rules into JSON and back, checks them, and keeps the list in step with its
 * file on disk. Reading goes through load, which parses the text, lets from_json judge each
 * element's shape and validate_rule its values, and drops the elements that fail. Saving runs the
 * same validate_rule over the whole list, but there one failure refuses everything before the disk
 * is touched. A PatternBudget passed through the checks adds up what the name patterns cost to
 * compile, in both directions. A RulesFileStamp taken from the file tells whether the rules in
 * memory still match it, and an empty stamp means they must be read again.
 */
#include "tw-core/ops/organizer_rules.hpp"

#include "tw-core/i18n/plural.hpp"  // trim_white_space
#include "tw-core/wildcard/wildcard.hpp"  // is_white_space, full_lower_case

#include <gio/gio.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <unordered_set>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

// load stops after keeping this many rules, while save refuses a longer list outright.
constexpr std::size_t kRuleLimit = 100;
constexpr std::uint64_t kFileLimit = 1048576;
// 1024 to the fifth power, in bytes. A size condition may equal it but not pass it.
constexpr std::uint64_t kSizeLimit = 1125899906842624ull;

// One stored name and the enum value it stands for. The values are cast straight to the enums in
// the header, so they must follow the declaration order there. If CopyTo were moved ahead of
// MoveTo without changing the table, a stored "moveTo" would load as a copy.
struct Named {
  const char* name;
  int value;
};
constexpr Named kConditionTypes[] = {{"extension", 0},   {"nameContains", 1}, {"nameRegex", 2}, {"sizeOver", 3},
                                     {"sizeUnder", 4},   {"olderThanDays", 5}, {"kind", 6}};
constexpr Named kActionTypes[] = {{"moveTo", 0}, {"copyTo", 1}, {"moveToDateSubfolder", 2}};
constexpr Named kKinds[] = {{"document", 0}, {"picture", 1}, {"music", 2}, {"video", 3}, {"archive", 4}};
constexpr Named kConflicts[] = {{"skip", 0}, {"keepBoth", 1}};

// The comparison is exact and case-sensitive, so "MoveTo" finds nothing and from_json then refuses
// the rule.
template <std::size_t N>
std::optional<int> lookup(const Named (&table)[N], const std::string& name) {
  for (const auto& entry : table)
    if (name == entry.name) return entry.value;
  return std::nullopt;
}

// The way back from lookup. A value the table lacks gives the first name, so a new enum value
// needs its table entry before it can be written and read back as itself.
template <std::size_t N>
const char* name_of(const Named (&table)[N], int value) {
  for (const auto& entry : table)
    if (entry.value == value) return entry.name;
  return table[0].name;
}

// Whether the text holds a C0 or C1 control character, DEL, or bytes that are not valid UTF-8. The
// last part matters beyond looks: later steps, such as the JSON writing, rely on text that passed
// here being valid UTF-8.
bool has_control(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    // GLib gives -1 for an invalid sequence and -2 for one cut short at the end of the text.
    // g_utf8_next_char below trusts the lead byte, so neither may reach it.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    p = g_utf8_next_char(p);
  }
  return false;
}

// Counts code points, not bytes: "é" is one character although it takes two bytes. A NUL byte ends
// the count early, so callers pair this with has_control, which refuses such text.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

}  // namespace

// The length limit comes first, so an overlong address is neither scanned nor handed to GIO. An
// address that GIO cannot turn into a local path gives a null path and is refused. The folder
// itself is not looked up.
bool is_local_folder_uri(std::string_view uri) {
  if (uri.size() > 4096 || has_control(uri) || uri.size() < 8 || !uri.starts_with("file:///")) return false;
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(std::string(uri).c_str()));
  gchar* path = g_file_get_path(file.get());
  bool ok = path != nullptr && path[0] == '/';
  g_free(path);
  return ok;
}

// The pieces are views into the caller's text and are valid only while that text lives. For
// example "jpg, png" gives "jpg", "" and "png": the comma ends the first piece, and the space
// right after it ends an empty one.
std::vector<std::string_view> split_extension_list(std::string_view text) {
  std::vector<std::string_view> pieces;
  const char* start = text.data();
  const char* end = text.data() + text.size();
  for (const char* at = start; at < end;) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    // An invalid byte is stepped over alone and stays in its piece, so the loop always moves
    // forward.
    const char* next = (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) ? at + 1 : g_utf8_next_char(at);
    if (c == ',' || c == ';' || is_white_space(c)) {
      pieces.emplace_back(start, static_cast<std::size_t>(at - start));
      start = next;
    }
    at = next;
  }
  pieces.emplace_back(start, static_cast<std::size_t>(end - start));
  return pieces;
}

// Stars go first and dots second, in that order only: "*.JPG" becomes ".JPG", then "JPG", then
// "jpg". A piece of only stars and dots, such as "*.", ends empty and names no extension.
std::string normalise_rule_extension(std::string_view piece) {
  while (!piece.empty() && piece.front() == '*') piece.remove_prefix(1);
  while (!piece.empty() && piece.front() == '.') piece.remove_prefix(1);
  return full_lower_case(piece);
}

namespace {

constexpr std::int64_t kRuleMiB = 1'048'576;
// The size of one instruction of an RE2 program (re2::Prog::Inst, not in RE2's public headers).
constexpr std::int64_t kRe2InstructionBytes = 8;
// The compiled name patterns of the whole list together: sixteen at the limit of one, a full
// rule's worth. A file of heavy patterns then costs a fraction of a second, not one per rule.
constexpr std::int64_t kPatternBudget = 16 * kRuleMiB;

}  // namespace

namespace {

// What one compilation took, kept or not: the program it built, the most RE2 was let build for
// one that grew too large, or next to nothing for a pattern refused by the parser.
std::int64_t compile_cost(const re2::RE2& compiled, std::string_view pattern, std::int64_t max_mem) {
  // ProgramSize is -1 when RE2 built no program, so only a real program is priced by its size. A
  // program of 1,000 instructions costs 8,000 bytes.
  if (compiled.ProgramSize() > 0) return std::int64_t(compiled.ProgramSize()) * kRe2InstructionBytes;
  if (compiled.error_code() == re2::RE2::ErrorPatternTooLarge) return max_mem;
  return std::int64_t(pattern.size());
}

std::expected<std::unique_ptr<re2::RE2>, std::string> compile_pattern(std::string_view pattern, std::int64_t& cost) {
  re2::RE2::Options options;
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  // RE2 splits one budget: two thirds to the forward program, whose leftover is halved between
  // its two lazy automatons, and one third to the reverse program and its automaton. 6 MiB lets
  // the program reach 1 MiB and leaves each automaton at least 1 MiB of cache; the program's
  // 1 MiB is then held here.
  options.set_max_mem(6 * kRuleMiB);
  auto compiled = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  // Added before the result is judged, so a refused pattern counts too. Three patterns that RE2
  // gives up on as too large cost 6 MiB each, 18 MiB together, which is already past the 16 MiB
  // budget of a read.
  cost += compile_cost(*compiled, pattern, options.max_mem());
  // At 8 bytes an instruction the limit is 131,072 instructions. A pattern can therefore be well
  // formed and compiled by RE2 and still be refused here, with the same message as a malformed
  // one.
  if (!compiled->ok() || std::int64_t(compiled->ProgramSize()) * kRe2InstructionBytes > kRuleMiB)
    return std::unexpected(translate_format("The pattern “{pattern}” is not a valid regular expression.",
                                            {{"pattern", pattern}}));
  return compiled;
}

}  // namespace

std::expected<std::unique_ptr<re2::RE2>, std::string> compile_rule_pattern(std::string_view pattern) {
  std::int64_t cost = 0;
  return compile_pattern(pattern, cost);
}

namespace {

// What the name patterns of a check have cost. A read gives a limit and a cancellable: once
// either ends it, nothing more is compiled and `stopped` is set.
struct PatternBudget {
  // In bytes, as compile_cost reckons them, summed over every rule checked with this budget.
  std::int64_t spent = 0;
  // With no limit set, a check compiles every pattern it reaches; validate and save work this way.
  std::int64_t limit = INT64_MAX;
  GCancellable* cancellable = nullptr;
  bool stopped = false;
};

// Gives the message for the user, or nothing when the condition passes. Text is checked for
// emptiness, length and control characters before any pattern is compiled, so text refused on
// those grounds adds nothing to the budget.
std::optional<std::string> check_condition(const RuleCondition& c, PatternBudget& budget) {
  using T = RuleCondition::Type;
  switch (c.type) {
    case T::Extension: {
      // At least one piece must name an extension. "jpg,," passes on its first piece, while "*.,
      // ;" has text but no extension in it and is refused.
      bool named = false;
      for (auto piece : split_extension_list(c.text)) named = named || !normalise_rule_extension(piece).empty();
      if (trimmed(c.text).empty() || characters(c.text) > 255 || has_control(c.text) || !named)
        return translate("Type the file name extensions, such as jpg, png.");
      return std::nullopt;
    }
    case T::NameContains:
      if (trimmed(c.text).empty() || characters(c.text) > 255 || has_control(c.text))
        return translate("Type the text the file names contain.");
      return std::nullopt;
    case T::NameRegex: {
      if (trimmed(c.text).empty() || characters(c.text) > 512 || has_control(c.text))
        return translate("Type a pattern for the file names.");
      if (budget.spent > budget.limit || g_cancellable_is_cancelled(budget.cancellable)) {
        budget.stopped = true;
        // An empty message still counts as a refusal, so the caller stops at this condition. The
        // `stopped` flag is what tells load that the rule was not judged at all.
        return std::string();
      }
      // Only the outcome and the cost are used; the compiled pattern is dropped on return.
      auto compiled = compile_pattern(c.text, budget.spent);
      if (!compiled) return compiled.error();
      return std::nullopt;
    }
    case T::SizeOver:
    case T::SizeUnder:
      if (c.number > kSizeLimit) return translate("Type a smaller size.");
      return std::nullopt;
    case T::OlderThanDays:
      if (c.number < 1 || c.number > 36500) return translate("Type a number of days from 1 to 36500.");
      return std::nullopt;
    case T::Kind:
      return std::nullopt;
  }
  return std::nullopt;
}

// Copies one member into `out` if it has exactly the expected JSON type. A missing optional member
// leaves `out` as it was, so the defaults in the structs stand. A member of the wrong type fails
// even when optional: "enabled": 1 refuses the rule. Numbers must be unsigned integers, so -5 and
// 1.5 are refused.
template <typename T>
bool take(const nlohmann::json& object, const char* key, T& out, bool required) {
  auto it = object.find(key);
  if (it == object.end()) return !required;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else {
    if (!it->is_number_unsigned()) return false;
  }
  out = it->get<T>();
  return true;
}

}  // namespace

namespace {

// The first failing condition's message, in list order.
std::optional<std::string> validate_conditions(const std::vector<RuleCondition>& conditions, PatternBudget& budget) {
  for (const auto& condition : conditions)
    if (auto message = check_condition(condition, budget)) return message;
  return std::nullopt;
}

std::optional<std::string> validate_rule(const OrganizerRule& rule, PatternBudget& budget);

}  // namespace

std::optional<std::string> OrganizerRule::validate() const {
  // A fresh budget without limit or cancellable, so one rule checked by itself is never cut short.
  PatternBudget budget;
  return validate_rule(*this, budget);
}

namespace {

// The checks run from cheap to costly, with the patterns last. The first failure decides the
// message.
std::optional<std::string> validate_rule(const OrganizerRule& rule, PatternBudget& budget) {
  bool id_ok = !rule.id.empty() && rule.id.size() <= 32;
  // ASCII letters and digits only, whatever the locale.
  for (char c : rule.id) id_ok = id_ok && g_ascii_isalnum(c);
  if (!id_ok) return translate("The rule has no valid ID.");
  std::string name_trimmed = trimmed(rule.name);
  if (name_trimmed.empty()) return translate("Type a name for the rule.");
  // The length is that of the trimmed name, but control characters are looked for in the name as
  // given. A line break at its end is thus refused although trimming would remove it.
  if (characters(name_trimmed) > 120 || has_control(rule.name)) return translate("Use a shorter rule name without line breaks.");
  if (!is_local_folder_uri(rule.source_folder)) return translate("Choose a folder on this computer for the rule to organize.");
  if (!is_local_folder_uri(rule.action.folder)) return translate("Choose a folder on this computer to put the files in.");
  // Only the date subfolder action may name the source folder itself as its destination.
  if (rule.action.type != RuleAction::Type::MoveToDateSubfolder) {
    auto destination = Ref<GFile>::adopt(g_file_new_for_uri(rule.action.folder.c_str()));
    auto source = Ref<GFile>::adopt(g_file_new_for_uri(rule.source_folder.c_str()));
    if (g_file_equal(destination.get(), source.get()))
      return translate("Choose a destination other than the folder being organized.");
  }
  if (rule.conditions.empty()) return translate("Add at least one condition.");
  // Checked before the conditions, so one rule compiles at most 16 patterns. At up to 1 MiB each,
  // a full rule comes to exactly the 16 MiB budget, which is not over it.
  if (rule.conditions.size() > 16) return translate("A rule can have at most 16 conditions.");
  return validate_conditions(rule.conditions, budget);
}

}  // namespace

// Judges shape only: required members, types and known names. Ranges, folders and patterns are
// left to validate_rule, so a rule with "days": 40000 is read here and refused there.
std::optional<OrganizerRule> OrganizerRule::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  OrganizerRule rule;
  if (!take(value, "id", rule.id, true) || !take(value, "name", rule.name, true) ||
      !take(value, "enabled", rule.enabled, false) || !take(value, "sourceFolder", rule.source_folder, true) ||
      !take(value, "matchAll", rule.match_all, false) || !take(value, "suggestOnOpen", rule.suggest_on_open, false))
    return std::nullopt;
  std::string conflict = "skip";
  if (!take(value, "conflict", conflict, false)) return std::nullopt;
  auto conflict_value = lookup(kConflicts, conflict);
  if (!conflict_value) return std::nullopt;
  rule.conflict = static_cast<RuleConflict>(*conflict_value);
  auto conditions = value.find("conditions");
  if (conditions == value.end() || !conditions->is_array()) return std::nullopt;
  for (const auto& item : *conditions) {
    // One bad condition refuses the whole rule. Dropping just that condition would widen a rule
    // that needs all of them, and it would take files it was never meant to.
    if (!item.is_object()) return std::nullopt;
    std::string type;
    if (!take(item, "type", type, true)) return std::nullopt;
    auto type_value = lookup(kConditionTypes, type);
    if (!type_value) return std::nullopt;
    RuleCondition condition{static_cast<RuleCondition::Type>(*type_value), {}, 0, RuleFileKind::Document};
    using T = RuleCondition::Type;
    bool ok = true;
    switch (condition.type) {
      case T::Extension: ok = take(item, "extensions", condition.text, true); break;
      case T::NameContains: ok = take(item, "text", condition.text, true); break;
      case T::NameRegex: ok = take(item, "pattern", condition.text, true); break;
      case T::SizeOver:
      case T::SizeUnder: ok = take(item, "bytes", condition.number, true); break;
      case T::OlderThanDays:
        // A day count above 32 bits is refused at once; the narrower range of 1 to 36500 is
        // checked later.
        ok = take(item, "days", condition.number, true) && condition.number <= UINT32_MAX;
        break;
      case T::Kind: {
        std::string kind;
        ok = take(item, "kind", kind, true);
        // A kind that is missing, not a string or unknown all end as an empty kind_value and
        // refuse the rule.
        auto kind_value = ok ? lookup(kKinds, kind) : std::nullopt;
        ok = kind_value.has_value();
        if (ok) condition.kind = static_cast<RuleFileKind>(*kind_value);
        break;
      }
    }
    if (!ok) return std::nullopt;
    rule.conditions.push_back(std::move(condition));
  }
  auto action = value.find("action");
  if (action == value.end() || !action->is_object()) return std::nullopt;
  std::string action_type;
  if (!take(*action, "type", action_type, true) || !take(*action, "folder", rule.action.folder, true)) return std::nullopt;
  auto action_value = lookup(kActionTypes, action_type);
  if (!action_value) return std::nullopt;
  rule.action.type = static_cast<RuleAction::Type>(*action_value);
  return rule;
}

// Member names and value types must match what from_json takes, or a saved rule would not load
// again. The ordered JSON type keeps members in the order they are added here.
nlohmann::ordered_json OrganizerRule::to_json() const {
  nlohmann::ordered_json out;
  out["id"] = id;
  out["name"] = name;
  out["enabled"] = enabled;
  out["sourceFolder"] = source_folder;
  out["matchAll"] = match_all;
  out["conditions"] = nlohmann::ordered_json::array();
  for (const auto& c : conditions) {
    nlohmann::ordered_json item;
    item["type"] = name_of(kConditionTypes, static_cast<int>(c.type));
    using T = RuleCondition::Type;
    switch (c.type) {
      case T::Extension: item["extensions"] = c.text; break;
      case T::NameContains: item["text"] = c.text; break;
      case T::NameRegex: item["pattern"] = c.text; break;
      case T::SizeOver:
      case T::SizeUnder: item["bytes"] = c.number; break;
      case T::OlderThanDays: item["days"] = c.number; break;
      case T::Kind: item["kind"] = name_of(kKinds, static_cast<int>(c.kind)); break;
    }
    out["conditions"].push_back(item);
  }
  out["action"] = {{"type", name_of(kActionTypes, static_cast<int>(action.type))}, {"folder", action.folder}};
  out["conflict"] = name_of(kConflicts, static_cast<int>(conflict));
  out["suggestOnOpen"] = suggest_on_open;
  return out;
}

std::string label(RuleFileKind kind) {
  // Indexed by the enum's value, so the labels must stay in the order of RuleFileKind. Translation
  // happens on each call, not when the table is built.
  static constexpr const char* kLabels[] = {"Document", "Picture", "Music", "Video", "Compressed (zipped) folder"};
  return translate(kLabels[static_cast<int>(kind)]);
}

std::string OrganizerRuleError::message() const {
  if (const auto* storage = std::get_if<PrivateStorageError>(&cause)) return storage->message();
  return std::get<std::string>(cause);
}

// A missing file, unparsable text and a cancelled read all give nothing. A bad rule inside a
// usable file is merely skipped, and a file without "rules" gives an empty list.
std::optional<std::vector<OrganizerRule>> OrganizerRules::load(const std::filesystem::path& path,
                                                                GCancellable* cancellable) {
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return std::nullopt;
  auto text = read_private_file(std::move(*file), path, kFileLimit);
  if (!text) return std::nullopt;
  int rules_keys = 0;
  auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Depth 1 is the top-level object, so a "rules" member nested deeper is not counted. The
    // parsed object holds a repeated key only once, so the repetition has to be noticed during
    // parsing.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed == "rules") ++rules_keys;
    return true;
  };
  // The last argument turns exceptions off: broken text gives a discarded value, tested next.
  nlohmann::json value = nlohmann::json::parse(*text, callback, false);
  if (value.is_discarded() || !value.is_object() || rules_keys > 1) return std::nullopt;
  std::vector<OrganizerRule> kept;
  auto rules = value.find("rules");
  if (rules == value.end()) return kept;
  if (!rules->is_array()) return std::nullopt;
  // Every compilation counts, of rules kept or refused alike: past the budget nothing more is
  // compiled, and the rules so far are the list. A repeated id is dropped before its patterns
  // are looked at, which keeps the same rules as checking it first.
  PatternBudget budget{.limit = kPatternBudget, .cancellable = cancellable};
  std::unordered_set<std::string> ids;
  for (const auto& element : *rules) {
    if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
    auto rule = OrganizerRule::from_json(element);
    if (!rule || ids.contains(rule->id)) continue;
    const bool refused = validate_rule(*rule, budget).has_value();
    // Looked at before `refused` is used, because a cancelled check also comes back as a refusal
    // and the rule would otherwise be silently dropped from a seemingly complete list.
    if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
    // The first half catches a pattern that was not compiled because the budget was gone, the
    // second a rule whose own patterns went past it. That rule is left out too, even if it is
    // valid.
    if (budget.stopped || budget.spent > kPatternBudget) {
      g_warning("Only the first %zu organizer rules were read: their name patterns fill the budget of the rules file",
                kept.size());
      break;
    }
    if (refused) continue;
    // Only kept rules claim their ID, so a refused rule does not shut out a later valid one with
    // the same ID.
    ids.insert(rule->id);
    kept.push_back(std::move(*rule));
    if (kept.size() == kRuleLimit) break;
  }
  return kept;
}

namespace {

// What a rules file was when it was read: another write (the dialog's, or by other means)
// changes its inode, size or modification time. Not its change time: reading it restricts its
// mode, which moves that.
std::optional<RulesFileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  // The modification time is in nanoseconds: 5 seconds and 20 nanoseconds give 5,000,000,020. An
  // existing file's size is never -1, so no stamp made here equals an empty RulesFileStamp.
  return RulesFileStamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                        std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// File times move in clock ticks: a file changed within the last two seconds may change again
// within the same tick at the same size, so its stamp is not trusted and it is read again.
std::optional<RulesFileStamp> trusted_stamp(const std::filesystem::path& path) {
  auto stamp = stamp_of(path);
  if (!stamp) return stamp;
  // Microseconds to nanoseconds, the unit of the stamp.
  const std::int64_t now = g_get_real_time() * 1000;
  // A file changed 1.5 seconds ago gives 1,500,000,000, below the limit, and so an empty stamp. A
  // modification time ahead of the clock gives a negative difference and is treated the same way.
  if (now - stamp->modified < 2'000'000'000) return RulesFileStamp{};
  return stamp;
}

}  // namespace

LoadedRules OrganizerRules::read(const std::filesystem::path& path, GCancellable* cancellable) {
  LoadedRules loaded;
  // Taken before the file is opened and compared again after the load. A stamp taken only
  // afterwards could describe a newer file than the one that was read.
  loaded.stamp = trusted_stamp(path);
  loaded.rules = load(path, cancellable).value_or(std::vector<OrganizerRule>{});
  // A file written while it was read, or a read stopped part way, is read again next time.
  if (stamp_of(path) != loaded.stamp || g_cancellable_is_cancelled(cancellable)) loaded.stamp = RulesFileStamp{};
  return loaded;
}

// read_once_ is needed because stamp_ starts out as nothing, which is also what stamp_of gives for
// a missing file. Without it, rules never read would pass as current.
bool OrganizerRules::current() const { return read_once_ && stamp_of(path_) == stamp_; }

std::optional<RulesFileStamp> OrganizerRules::file_stamp() const { return trusted_stamp(path_); }

bool OrganizerRules::adopt_read(const LoadedRules& loaded) {
  // A missing file that is still missing counts as read too, so a folder change does not look again.
  if (loaded.stamp == RulesFileStamp{} || stamp_of(path_) != loaded.stamp) return false;
  adopt(loaded);
  return true;
}

void OrganizerRules::adopt(LoadedRules loaded) {
  rules_ = std::move(loaded.rules);
  stamp_ = loaded.stamp;
  read_once_ = true;
}

namespace {

// Renames a rules file that exists but cannot be used to a fresh name beside it; gives that
// name, or nothing when there is no such file. The file is never written over.
std::expected<std::optional<std::filesystem::path>, OrganizerRuleError> keep_unusable_aside(
    const std::filesystem::path& path, const std::filesystem::path& folder) {
  struct stat st {};
  // A file whose text loads but has some refused rules counts as usable and stays where it is.
  if (::lstat(path.c_str(), &st) != 0 || OrganizerRules::load(path)) return std::nullopt;
  const auto seconds = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  auto reserved =
      temporary_sibling_name(folder, path.filename().string() + ".unreadable-" + std::to_string(seconds) + "-");
  if (!reserved) return std::unexpected(OrganizerRuleError{std::move(reserved.error())});
  std::filesystem::path kept = std::move(reserved->first);
  reserved->second.reset();
  if (std::rename(path.c_str(), kept.c_str()) != 0) {
    // Saved at once, since the unlink that follows may change errno.
    const int error = errno;
    ::unlink(kept.c_str());
    // The file vanished after the look above, so there is nothing left to keep.
    if (error == ENOENT) return std::nullopt;
    return std::unexpected(OrganizerRuleError{private_storage_error(path, IoError::from_errno(error))});
  }
  flush_folder(folder);
  return kept;
}

}  // namespace

std::vector<OrganizerRule> OrganizerRules::reload() {
  // An unusable file is held as an empty list together with its stamp, so it is not parsed on
  // every call, only once it changes.
  if (!current()) adopt(read(path_));
  return rules_;
}

std::string OrganizerRules::file_text(const std::vector<OrganizerRule>& rules) {
  nlohmann::ordered_json file;
  file["version"] = 1;
  file["rules"] = nlohmann::ordered_json::array();
  for (const auto& rule : rules) file["rules"].push_back(rule.to_json());
  // dump throws on text that is not valid UTF-8. save has put each rule through validate_rule
  // first, which refuses such text; another caller must pass equally checked rules.
  return file.dump(2);
}

std::expected<std::optional<std::filesystem::path>, OrganizerRuleError> OrganizerRules::save(
    std::vector<OrganizerRule> rules) {
  auto invalid = [](std::string text) { return std::unexpected(OrganizerRuleError{std::move(text)}); };
  if (rules.size() > kRuleLimit) return invalid(translate("The organizer keeps at most 100 rules."));
  // No limit is set, so each rule is checked in full and a faulty one gets its own message. The
  // total is compared with the budget only after the loop, and going over it would make load cut
  // the list short.
  PatternBudget budget;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (auto message = validate_rule(rules[i], budget)) return invalid(*message);
    for (std::size_t j = 0; j < i; ++j)
      if (rules[j].id == rules[i].id) return invalid(translate("Two rules have the same ID."));
  }
  if (budget.spent > kPatternBudget)
    return invalid(translate("The rules' name patterns are too large together. Shorten or remove some of them."));
  rules_ = std::move(rules);
  // A bare file name lives in the current folder.
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(OrganizerRuleError{made.error()});
  // Must come before the write below, which puts the new file at the same path.
  auto kept = keep_unusable_aside(path_, folder);
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (auto written = write_data_file_atomically(path_, ".organizer-rules-", file_text(rules_)); !written)
    return std::unexpected(OrganizerRuleError{written.error()});
  // The file was written a moment ago, so this is normally the empty stamp, and the next reload
  // reads the file again. value_or covers a file already gone: holding nothing would make
  // current() take the missing file for the one these rules came from.
  stamp_ = trusted_stamp(path_).value_or(RulesFileStamp{});
  read_once_ = true;
  return *kept;
}

}  // namespace tw
