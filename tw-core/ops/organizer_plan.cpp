/*
 * Works out what the organizer would do with the files of one folder, without moving or creating
 * anything. Rules for that folder are validated and their name patterns compiled once, then the
 * folder is read and files that fit at least one rule are kept, up to a limit. A second pass gives
 * each kept file to the first rule that matches, finds its destination and notes folders still to
 * make. Problems with a rule's destination become messages in the plan, while a failed listing or
 * a cancel gives an error and no plan. A single time value serves the whole run, so both passes
 * judge age alike.
 */
#include "tw-core/ops/organizer_plan.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <map>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/local_listing.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/wildcard/wildcard.hpp"  // full_lower_case

namespace tw {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// The extension comes without its dot, and at least one character must stand before that dot:
// "a.jpg" fits "jpg", but ".jpg" does not. Testing for the dot keeps "photo.jpg" from fitting
// "pg".
bool extension_fits(std::string_view name, std::string_view extension) {
  return name.size() >= extension.size() + 2 && name.ends_with(extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

// The moment `days` days before `now`, held at the lowest value when it would fall below it. With
// now at 1,000,000 and 2 days, the cutoff is 827,200. At the lowest value no file is older, so the
// condition matches nothing.
std::int64_t saturating_cutoff(std::int64_t now, std::uint64_t days) {
  constexpr auto low = std::numeric_limits<std::int64_t>::min();
  // The span saturates too: a day count read from a hand-edited file must not wrap around.
  constexpr std::uint64_t most_days = std::numeric_limits<std::uint64_t>::max() / 86'400u;
  if (days > most_days) return low;
  const std::uint64_t span = days * 86'400u;
  // The unsigned difference is the distance from `now` down to the lowest value, which can be too
  // large for a signed number.
  if (span > static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(low)) return low;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(now) - span);
}

}  // namespace

// Gives one slot per condition, empty for those without a pattern, so that a condition and its
// pattern share an index. The first pattern that does not compile fails the whole set.
std::expected<std::vector<std::shared_ptr<const re2::RE2>>, std::string> compile_rule_patterns(
    const std::vector<RuleCondition>& conditions) {
  std::vector<std::shared_ptr<const re2::RE2>> patterns;
  patterns.reserve(conditions.size());
  for (const RuleCondition& condition : conditions) {
    if (condition.type != RuleCondition::Type::NameRegex) {
      patterns.emplace_back();
      continue;
    }
    auto compiled = compile_rule_pattern(condition.text);
    if (!compiled) return std::unexpected(compiled.error());
    patterns.emplace_back(std::move(*compiled));
  }
  return patterns;
}

// Any "text/" type counts as a document, web pages and source code included. The office families
// are matched by prefix, so their templates count too.
bool document_kind_of_mime(std::string_view type) {
  if (type.size() < 5) return false;
  if (starts_with(type, "text/")) return true;
  static constexpr std::array<std::string_view, 7> exact{
      "application/pdf",         "application/rtf",          "application/x-tex",
      "application/msword",      "application/epub+zip",     "application/vnd.ms-excel",
      "application/vnd.ms-powerpoint"};
  if (std::ranges::find(exact, type) != exact.end()) return true;
  return starts_with(type, "application/vnd.oasis.opendocument.") ||
         starts_with(type, "application/vnd.openxmlformats-officedocument.");
}

// Pictures, music and video go by the type's prefix, archives by an exact entry in the list. An
// empty type, as for a file whose type is not known, fits no kind.
bool matches_content_type(RuleFileKind kind, std::string_view type) {
  static constexpr std::array<std::string_view, 13> archives{
      "application/zip",
      "application/gzip",
      "application/x-xz",
      "application/x-tar",
      "application/x-rar",
      "application/x-bzip",
      "application/vnd.rar",
      "application/x-7z-compressed",
      "application/x-compressed-tar",
      "application/x-rar-compressed",
      "application/x-xz-compressed-tar",
      "application/x-bzip-compressed-tar",
      "application/x-zstd-compressed-tar"};
  switch (kind) {
    case RuleFileKind::Picture: return starts_with(type, "image/");
    case RuleFileKind::Music: return starts_with(type, "audio/");
    case RuleFileKind::Video: return starts_with(type, "video/");
    case RuleFileKind::Archive: return std::ranges::find(archives, type) != archives.end();
    case RuleFileKind::Document: return document_kind_of_mime(type);
  }
  return false;
}

// `pattern` matters only for NameRegex, and without one that condition is false. `now` matters
// only for the age test.
bool RuleCondition::matches(const re2::RE2* pattern, const OrganizerCandidate& candidate, std::int64_t now) const {
  using T = RuleCondition::Type;
  const RuleCondition& condition = *this;
  switch (condition.type) {
    case T::Extension: {
      // Name and extensions are both brought to lower case, so "PHOTO.JPG" fits "jpg". One fitting
      // extension from the list is enough.
      const std::string name = full_lower_case(candidate.name);
      for (std::string_view piece : split_extension_list(condition.text)) {
        const std::string extension = normalise_rule_extension(piece);
        if (!extension.empty() && extension_fits(name, extension)) return true;
      }
      return false;
    }
    case T::NameContains:
      return full_lower_case(candidate.name).find(full_lower_case(condition.text)) != std::string::npos;
    case T::NameRegex:
      // The pattern may match anywhere in the name unless it has anchors of its own, and it sees
      // the name in its original case.
      return pattern != nullptr && re2::RE2::PartialMatch(candidate.name, *pattern);
    // Both size tests are strict: a file of exactly the given size is neither over nor under it.
    case T::SizeOver: return candidate.size > condition.number;
    case T::SizeUnder: return candidate.size < condition.number;
    case T::OlderThanDays:
      // A file without a modification time is never older than anything.
      return candidate.modified && *candidate.modified < saturating_cutoff(now, condition.number);
    case T::Kind: return matches_content_type(condition.kind, candidate.content_type);
  }
  return false;
}

bool rule_matches(const PreparedRule& prepared, const OrganizerCandidate& candidate, std::int64_t now) {
  const auto& conditions = prepared.rule.conditions;
  // Without this a rule that needs all its conditions would take every file when it has none.
  if (conditions.empty()) return false;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const re2::RE2* pattern = i < prepared.patterns.size() ? prepared.patterns[i].get() : nullptr;
    const bool hit = conditions[i].matches(pattern, candidate, now);
    // The first miss settles a rule that needs all conditions, the first hit one that needs any.
    if (prepared.rule.match_all && !hit) return false;
    if (!prepared.rule.match_all && hit) return true;
  }
  // Reaching the end means no miss for an "all" rule, which is a match, and no hit for an "any"
  // rule, which is not.
  return prepared.rule.match_all;
}

// Compares the addresses without touching the disk, so a link and the folder it points to are
// different places.
bool same_location(std::string_view a, std::string_view b) {
  auto first = adopt(g_file_new_for_uri(std::string(a).c_str()));
  auto second = adopt(g_file_new_for_uri(std::string(b).c_str()));
  return g_file_equal(first.get(), second.get()) != FALSE;
}

// For messages only: the display name may replace bytes that are not valid text, so it must not be
// turned back into a path. A place without a local path is shown by its address.
std::string folder_display_text(std::string_view uri) {
  auto file = adopt(g_file_new_for_uri(std::string(uri).c_str()));
  gchar* path = g_file_get_path(file.get());
  if (path == nullptr) return std::string(uri);
  gchar* shown = g_filename_display_name(path);
  std::string text(shown);
  g_free(shown);
  g_free(path);
  return text;
}

// Names that unfinished downloads and temporary files carry, in any case: "Film.mp4.PART" counts.
bool is_partial_file_name(std::string_view name) {
  const std::string low = full_lower_case(name);
  return low.ends_with(".part") || low.ends_with(".crdownload") || low.ends_with(".tmp");
}

std::optional<PreparedRule> prepare_rule(const OrganizerRule& rule) {
  // A value from validate() means the rule is at fault. Such a rule is dropped without a message,
  // as is one whose pattern does not compile.
  if (rule.validate()) return std::nullopt;
  auto patterns = compile_rule_patterns(rule.conditions);
  if (!patterns) return std::nullopt;
  return PreparedRule{rule, std::move(*patterns)};
}

// Keeps the order of the given rules, which matters because the first matching rule takes the
// file.
std::vector<PreparedRule> rules_for_folder(const std::vector<OrganizerRule>& rules, std::string_view folder) {
  std::vector<PreparedRule> prepared;
  for (const OrganizerRule& rule : rules) {
    if (!rule.enabled || !same_location(rule.source_folder, folder)) continue;
    if (auto ready = prepare_rule(rule)) prepared.push_back(std::move(*ready));
  }
  return prepared;
}

namespace {

// Gives G_FILE_TYPE_UNKNOWN when nothing is there, which the callers read as "free" or "still to
// make".
GFileType type_of(const std::string& uri, GFileQueryInfoFlags flags) {
  auto file = adopt(g_file_new_for_uri(uri.c_str()));
  return g_file_query_file_type(file.get(), flags, nullptr);
}

// Each text is added once, so a missing folder that affects hundreds of files gives one message.
void add_message(OrganizerPlan& plan, std::string text) {
  if (std::ranges::find(plan.messages, text) == plan.messages.end()) plan.messages.push_back(std::move(text));
}

// Lives for one plan, so a folder shared by many files is looked up on disk once. A missing dated
// folder stays recorded as missing, and each file that needs it therefore lists it for creation.
struct Caches {
  std::map<std::string, bool> rule_folders;    // is a folder, following links
  std::map<std::string, GFileType> dated;      // without following links
};

// The month folder of a dated rule, with the folders still to make; none (and a message) when
// the file cannot go there.
std::optional<std::string> dated_destination(OrganizerPlan& plan, Caches& caches, const OrganizerRule& rule,
                                             const OrganizerCandidate& candidate,
                                             std::vector<std::string>& create) {
  std::optional<std::pair<int, int>> date;
  if (candidate.modified) {
    // Uses the local time zone, so a file saved near midnight at a month's end goes by the local
    // date. A time outside the supported range gives null and counts as no date.
    if (GDateTime* time = g_date_time_new_from_unix_local(*candidate.modified)) {
      date = std::pair{g_date_time_get_year(time), g_date_time_get_month(time)};
      g_date_time_unref(time);
    }
  }
  if (!date) {
    add_message(plan, translate_format("“{rule}”: some files have no date to sort them by.", {{"rule", rule.name}}));
    return std::nullopt;
  }
  char year[16];
  char month[8];
  // Padded with zeros, so March 2024 becomes "2024" and then "03" inside it, and the folders sort
  // by date.
  std::snprintf(year, sizeof year, "%04d", date->first);
  std::snprintf(month, sizeof month, "%02d", date->second);
  const std::string year_uri = child_uri(rule.action.folder, year);
  const std::string month_uri = child_uri(year_uri, month);
  // The year comes before the month because create_plan_folders makes the list in order and needs
  // the parent first.
  for (const std::string& uri : {year_uri, month_uri}) {
    auto found = caches.dated.find(uri);
    if (found == caches.dated.end())
      found = caches.dated.emplace(uri, type_of(uri, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS)).first;
    if (found->second == G_FILE_TYPE_UNKNOWN) {
      create.push_back(uri);
    } else if (found->second != G_FILE_TYPE_DIRECTORY) {
      add_message(plan, translate_format("“{rule}”: {folder} is a file, not a folder.",
                                         {{"rule", rule.name}, {"folder", folder_display_text(uri)}}));
      return std::nullopt;
    }
  }
  return month_uri;
}

}  // namespace

// Reads the folder in one pass and plans destinations in a second. `rules` must already be
// prepared for this folder; their source folders are not compared again here.
OrganizerPlanResult organizer_plan(std::string_view folder, const std::vector<PreparedRule>& rules,
                                   std::int64_t now, GCancellable* cancellable) {
  if (!is_local_folder_uri(folder))
    return std::unexpected(FileOpError::other(translate("The organizer works only in folders on this computer.")));
  OrganizerPlan plan;
  plan.folder = std::string(folder);
  // With no rules the plan is empty and the folder is not read at all.
  if (rules.empty()) return plan;

  auto dir = adopt(g_file_new_for_uri(plan.folder.c_str()));
  GError* error = nullptr;
  auto listing = adopt(g_file_enumerate_children(
      dir.get(),
      "standard::name,standard::type,standard::size,standard::is-backup,"
      "standard::fast-content-type,time::modified",
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error));
  if (!listing) return std::unexpected(FileOpError::from_gio(error));

  std::vector<OrganizerCandidate> kept;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    GFileInfo* raw = g_file_enumerator_next_file(listing.get(), cancellable, &error);
    // Null stands for both the end of the listing and a failure; only `error` tells them apart.
    if (raw == nullptr) {
      if (error != nullptr) return std::unexpected(FileOpError::from_gio(error));
      break;
    }
    auto info = adopt(raw);
    const char* name = g_file_info_get_name(info.get());
    // Links are not followed, so a symbolic link is not a regular file and is passed over. Names
    // that are not valid UTF-8 are left out too, since matching and messages treat them as text.
    if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR || g_file_info_get_is_backup(info.get()) ||
        name == nullptr || !g_utf8_validate(name, -1, nullptr) || name[0] == '.')
      continue;
    if (Ref<GFile> child = adopt(g_file_get_child(dir.get(), name)); item_is_hidden(child.get(), name)) continue;
    OrganizerCandidate candidate;
    if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED))
      candidate.modified = static_cast<std::int64_t>(
          g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED));
    // A file changed less than ten seconds ago may still be being written: at 9 seconds it is
    // skipped, at 10 it goes on. A time in the future is skipped as well. The count is taken
    // before the rules are tried, so it includes files that no rule would have matched.
    if (is_partial_file_name(name) || (candidate.modified && now - *candidate.modified < 10)) {
      ++plan.skipped;
      continue;
    }
    candidate.name = name;
    candidate.uri = child_uri(plan.folder, name);
    // The fast type is guessed from the name without reading the file, which keeps a large folder
    // quick to list.
    if (const char* type = g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE))
      candidate.content_type = type;
    candidate.size = static_cast<std::uint64_t>(std::max<goffset>(g_file_info_get_size(info.get()), 0));
    // Comes before the limit check, so files that no rule wants do not use up the limit.
    if (std::ranges::none_of(rules, [&](const PreparedRule& r) { return rule_matches(r, candidate, now); }))
      continue;
    // Set only when one more matching file turns up after the limit is reached; a folder with
    // exactly that many is not marked as cut short.
    if (kept.size() == kOrganizerPlanLimit) {
      plan.truncated = true;
      break;
    }
    kept.push_back(std::move(candidate));
  }
  g_file_enumerator_close(listing.get(), nullptr, nullptr);

  Caches caches;
  for (const OrganizerCandidate& candidate : kept) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    // The first matching rule decides. If its destination turns out to be unusable, the file is
    // left out of the plan and later rules are not tried.
    const auto rule_it =
        std::ranges::find_if(rules, [&](const PreparedRule& r) { return rule_matches(r, candidate, now); });
    if (rule_it == rules.end()) continue;
    const OrganizerRule& rule = rule_it->rule;
    // Links are followed here, so a rule may point to a link that leads to a folder.
    auto folder_it = caches.rule_folders.find(rule.action.folder);
    if (folder_it == caches.rule_folders.end())
      folder_it = caches.rule_folders
                      .emplace(rule.action.folder, type_of(rule.action.folder, G_FILE_QUERY_INFO_NONE) ==
                                                       G_FILE_TYPE_DIRECTORY)
                      .first;
    if (!folder_it->second) {
      add_message(plan, translate_format("“{rule}”: the folder {folder} is missing.",
                                         {{"rule", rule.name}, {"folder", folder_display_text(rule.action.folder)}}));
      continue;
    }
    OrganizerPlanItem item;
    if (rule.action.type == RuleAction::Type::MoveToDateSubfolder) {
      // Fills the item's list of folders to make. When it gives no destination the item is dropped
      // together with that list.
      auto destination = dated_destination(plan, caches, rule, candidate, item.create_folders);
      if (!destination) continue;
      item.destination = std::move(*destination);
    } else {
      item.destination = rule.action.folder;
    }
    // Without following links, so even a broken link under that name counts as taken. In a month
    // folder that does not exist yet the answer is no.
    item.target_exists =
        type_of(child_uri(item.destination, candidate.name), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS) != G_FILE_TYPE_UNKNOWN;
    item.modified = candidate.modified;
    item.uri = candidate.uri;
    item.name = candidate.name;
    item.rule_id = rule.id;
    item.rule_name = rule.name;
    item.size = candidate.size;
    // A move into a dated subfolder counts as a move as well; only CopyTo leaves the original in
    // place.
    item.is_move = rule.action.type != RuleAction::Type::CopyTo;
    item.conflict = rule.conflict;
    plan.items.push_back(std::move(item));
  }
  return plan;
}

OrganizerPlanResult organizer_plan_worker(std::string_view folder, const std::vector<OrganizerRule>& rules,
                                          GCancellable* cancellable) {
  // Microseconds become whole seconds, the unit of the files' modification times. A clock set
  // before 1970 is taken as 0.
  const std::int64_t now = std::max<std::int64_t>(g_get_real_time() / G_USEC_PER_SEC, 0);
  return organizer_plan(folder, rules_for_folder(rules, folder), now, cancellable);
}

}  // namespace tw
