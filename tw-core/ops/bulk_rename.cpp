/*
 * Turns a template with tokens, an optional find and replace, a case change and a prefix and
 * suffix into new names, then previews and carries out the renames. compile_bulk_rename parses
 * everything once into a BulkRenamer, whose new_name depends only on the item and its position.
 * plan_bulk_rename marks problems per row, and bulk_rename_requests turns the changed rows into
 * requests. run_bulk_rename works through these in passes, so that chains and swaps of names
 * succeed, and moves an item to a temporary name when a cycle blocks every pass.
 */
#include "tw-core/ops/bulk_rename.hpp"

#include <glib.h>
#include <re2/re2.h>

#include <ctime>
#include <format>
#include <limits>

#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/wildcard/wildcard.hpp"  // is_white_space, is_alphabetic, full_upper_case

namespace tw {

namespace {

// Empty text counts as blank. Invalid or cut-off UTF-8 (the two negative results) counts as
// content, and returning there also keeps g_utf8_next_char from stepping over broken bytes.
bool is_blank(std::string_view text) {
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    if (!is_white_space(c)) return false;
    at = g_utf8_next_char(at);
  }
  return true;
}

bool has_white_space(std::string_view text) {
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
    gunichar c = g_utf8_get_char_validated(at, text.data() + text.size() - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    if (is_white_space(c)) return true;
  }
  return false;
}

// Only the first colon separates name and argument, so a date pattern may contain colons:
// "date:hh:mm" has the argument "hh:mm". Token names are case-sensitive, and "name" and "ext" with
// an argument are refused as unknown.
std::expected<TemplateSegment, std::string> token_segment(std::string_view inner) {
  std::size_t colon = inner.find(':');
  std::string_view name = inner.substr(0, colon);
  std::optional<std::string_view> argument;
  if (colon != std::string_view::npos) argument = inner.substr(colon + 1);
  auto unknown = [&] {
    return std::unexpected(translate_format("The template has an unknown token: {token}",
                                            {{"token", "{" + std::string(inner) + "}"}}));
  };
  if (name == "name" && !argument) return segment::Name{};
  if (name == "ext" && !argument) return segment::Extension{};
  if (name == "n") {
    if (!argument) return segment::Counter{0};
    if (argument->empty()) return unknown();
    std::uint64_t width = 0;
    bool overflow = false;
    for (char c : *argument) {
      if (c < '0' || c > '9') return unknown();
      // The test comes before the multiplication, so width never wraps. A number too large for 64
      // bits gives width 0, that is no padding, while one that fits is capped at 12: {n:3} pads to
      // 3 and {n:99} to 12. The loop runs on after an overflow, so a later non-digit still makes
      // the token unknown.
      if (width > (std::numeric_limits<std::uint64_t>::max() - (c - '0')) / 10) overflow = true;
      else width = width * 10 + static_cast<unsigned>(c - '0');
    }
    return segment::Counter{overflow ? 0u : static_cast<unsigned>(std::min<std::uint64_t>(width, 12))};
  }
  if (name == "date") {
    if (!argument) return segment::Date{"YYYY-MM-DD"};
    if (argument->empty()) return unknown();
    return segment::Date{std::string(*argument)};
  }
  return unknown();
}

std::expected<std::vector<TemplateSegment>, std::string> parse_template(std::string_view text) {
  std::vector<TemplateSegment> segments;
  std::string pending;
  // Literal characters gather in pending until a token follows. This has to run before each token
  // is added, and once at the end, or the text would land after the token or be lost.
  auto close_text = [&] {
    if (!pending.empty()) segments.push_back(segment::Text{std::exchange(pending, {})});
  };
  bool hash_counter_made = false;
  for (std::size_t at = 0; at < text.size();) {
    char c = text[at];
    // Only the first run of "#" counts: "a##b#" becomes the text "a", a counter of width 2 and the
    // text "b#". A {n} token does not use up this one run, so both kinds of counter can stand in
    // one template.
    if (c == '#' && !hash_counter_made) {
      std::size_t run = 0;
      while (at + run < text.size() && text[at + run] == '#') ++run;
      close_text();
      segments.push_back(segment::Counter{static_cast<unsigned>(std::min<std::size_t>(run, 12))});
      hash_counter_made = true;
      at += run;
      continue;
    }
    if (c == '{') {
      std::size_t close = text.find('}', at + 1);
      if (close != std::string_view::npos) {
        std::string_view inner = text.substr(at + 1, close - at - 1);
        std::string_view name = inner.substr(0, inner.find(':'));
        // Braces whose name part is empty or contains white space are ordinary text, so "{my
        // file}" and "{}" stay as typed. Anything else in braces must be a known token, and
        // "{foo}" fails the whole template. A brace that is never closed is text as well.
        if (!is_blank(name) && !has_white_space(name)) {
          auto token = token_segment(inner);
          if (!token) return std::unexpected(token.error());
          close_text();
          segments.push_back(std::move(*token));
          at = close + 1;
          continue;
        }
      }
    }
    pending.push_back(c);
    ++at;
  }
  close_text();
  return segments;
}

// Lets a plain search use the same RE2 path as a regular expression, including its case option:
// "a.b" becomes "a\.b" and matches only a real dot. Bytes outside ASCII are never in the list, so
// UTF-8 sequences stay whole.
std::string escape_literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("#$&()*+-.?[\\]^{|}~").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Keeps the last line that is not blank and strips every leading "error: ", so that the text can
// stand inside the translated sentence. The result is empty if there is no such line.
std::string parser_reason(const std::string& error) {
  std::string_view text = error, last;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!is_blank(line)) last = line;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  std::string reason(last);
  auto trim = [](std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  trim(reason);
  while (reason.starts_with("error: ")) {
    reason.erase(0, 7);
    trim(reason);
  }
  return reason;
}

// The replacement with $1, ${1}, $name, ${name} and $$ expanded; unknown groups give nothing.
void expand_replacement(std::string& out, std::string_view replace, const re2::RE2& pattern,
                        const std::vector<re2::StringPiece>& groups) {
  const auto& names = pattern.NamedCapturingGroups();
  auto group_text = [&](std::string_view ref) -> std::string_view {
    std::size_t index;
    if (!ref.empty() && std::ranges::all_of(ref, [](char c) { return c >= '0' && c <= '9'; })) {
      // At most nine digits reach std::stoul, so the conversion cannot throw for its range; a
      // longer number gives no text, like any group that does not exist.
      if (ref.size() > 9) return {};
      index = std::stoul(std::string(ref));
    } else {
      auto found = names.find(std::string(ref));
      if (found == names.end()) return {};
      index = static_cast<std::size_t>(found->second);
    }
    // A group that took no part in the match has null data and must not be read. It expands to
    // nothing.
    if (index >= groups.size() || groups[index].data() == nullptr) return {};
    return std::string_view(groups[index].data(), groups[index].size());
  };
  auto name_char = [](char c) { return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (std::size_t i = 0; i < replace.size();) {
    if (replace[i] != '$' || i + 1 >= replace.size()) {
      out.push_back(replace[i++]);
      continue;
    }
    if (replace[i + 1] == '$') {
      out.push_back('$');
      i += 2;
      continue;
    }
    if (replace[i + 1] == '{') {
      std::size_t close = replace.find('}', i + 2);
      if (close != std::string_view::npos) {
        out += group_text(replace.substr(i + 2, close - i - 2));
        i = close + 1;
        continue;
      }
      out.push_back(replace[i++]);
      continue;
    }
    // An unbraced reference takes the longest run of name characters: "$1x" asks for a group named
    // "1x", which gives nothing unless one exists, while "${1}x" is group 1 followed by "x". A "$"
    // before any other character is copied as it is.
    std::size_t end = i + 1;
    while (end < replace.size() && name_char(replace[end])) ++end;
    if (end == i + 1) {
      out.push_back(replace[i++]);
      continue;
    }
    out += group_text(replace.substr(i + 1, end - i - 1));
    i = end;
  }
}

// Takes text of any length, despite its name: change_name_case passes single characters as well as
// whole names.
std::string first_char_changed(std::string_view c, bool upper) {
  return upper ? full_upper_case(c) : full_lower_case(c);
}

// The apostrophe belongs to the word, so title case gives "Don't" and not "Don'T". Digits do too,
// so the letters after the 2 in "2nd" stay small.
bool is_word_char(gunichar c) {
  if (c == '\'') return true;
  if (is_alphabetic(c)) return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string change_name_case(std::string_view text, NameCase name_case) {
  // The loop below steps with GLib functions that do not validate, so text that is not valid UTF-8
  // has to leave here unchanged.
  if (name_case == NameCase::Unchanged || !g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
  if (name_case == NameCase::Lower || name_case == NameCase::Upper)
    return first_char_changed(text, name_case == NameCase::Upper);
  std::string out;
  bool in_word = false, seen_letter = false;
  for (const char* at = text.data(); at < text.data() + text.size();) {
    const char* next = g_utf8_next_char(at);
    std::string_view one(at, static_cast<std::size_t>(next - at));
    gunichar c = g_utf8_get_char(at);
    if (name_case == NameCase::Title) {
      if (is_word_char(c)) {
        out += first_char_changed(one, !in_word);
        in_word = true;
      } else {
        out += one;
        in_word = false;
      }
    } else {
      // The remaining case raises the first letter of the whole text and lowers everything after
      // it. Leading digits do not use up the capital: "01 MY FILE" becomes "01 My file", where
      // title case gives "01 My File".
      bool letter = is_alphabetic(c);
      out += first_char_changed(one, letter && !seen_letter);
      seen_letter = seen_letter || letter;
    }
    at = next;
  }
  return out;
}

// Works in local time and returns nothing if the time cannot be converted. The letters are
// case-sensitive, "MM" being the month and "mm" the minutes, and whatever matches no field is
// copied.
std::string fill_date_pattern(std::string_view pattern, std::int64_t seconds) {
  std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  std::string out;
  for (std::size_t at = 0; at < pattern.size();) {
    std::string_view rest = pattern.substr(at);
    // Has to be tested before "YY", which would otherwise match the same text twice and write the
    // short year two times.
    if (rest.starts_with("YYYY")) {
      out += std::format("{:04}", local.tm_year + 1900);
      at += 4;
    } else if (rest.starts_with("YY")) {
      // The remainder of a negative year is negative in C++; adding 100 and taking the remainder
      // again keeps the result within 0 to 99.
      out += std::format("{:02}", ((local.tm_year + 1900) % 100 + 100) % 100);
      at += 2;
    } else if (rest.starts_with("MM")) {
      out += std::format("{:02}", local.tm_mon + 1);
      at += 2;
    } else if (rest.starts_with("DD")) {
      out += std::format("{:02}", local.tm_mday);
      at += 2;
    } else if (rest.starts_with("hh")) {
      out += std::format("{:02}", local.tm_hour);
      at += 2;
    } else if (rest.starts_with("mm")) {
      out += std::format("{:02}", local.tm_min);
      at += 2;
    } else if (rest.starts_with("ss")) {
      out += std::format("{:02}", local.tm_sec);
      at += 2;
    } else {
      out.push_back(pattern[at++]);
    }
  }
  return out;
}

std::expected<BulkRenamer, std::string> compile_bulk_rename(const BulkRenameOptions& options) {
  // A blank template means the item's own name, so find and replace, the case change, prefix and
  // suffix also work without one.
  std::string_view text = is_blank(options.template_text) ? std::string_view("{name}{ext}") : options.template_text;
  auto segments = parse_template(text);
  if (!segments) return std::unexpected(segments.error());
  // Stays null when there is nothing to find; bulk_rename_regex_replace then only changes the
  // case. The pattern is const and shared, so copies of a renamer use one compiled program.
  std::shared_ptr<const re2::RE2> pattern;
  if (!options.find.empty()) {
    re2::RE2::Options re_options;
    re_options.set_encoding(re2::RE2::Options::EncodingUTF8);
    re_options.set_case_sensitive(options.match_case);
    // RE2 would otherwise write a bad pattern to its log; here the caller gets the reason as the
    // returned error.
    re_options.set_log_errors(false);
    re_options.set_max_mem(kPatternMemoryLimit);
    std::string source = options.use_regex ? options.find : escape_literal(options.find);
    auto compiled = std::make_shared<const re2::RE2>(source, re_options);
    // A pattern that is too large is not ok() either, so this test has to come first to give its
    // own message.
    if (compiled->error_code() == re2::RE2::ErrorPatternTooLarge)
      return std::unexpected(translate_format("This regular expression is too large.", {}));
    if (!compiled->ok())
      return std::unexpected(translate_format("This regular expression is not valid: {reason}",
                                              {{"reason", parser_reason(compiled->error())}}));
    pattern = std::move(compiled);
  }
  return BulkRenamer(options, std::move(*segments), std::move(pattern));
}

BulkRenamer::BulkRenamer(BulkRenameOptions options, std::vector<TemplateSegment> segments,
                         std::shared_ptr<const re2::RE2> pattern)
    : options_(std::move(options)), segments_(std::move(segments)), pattern_(std::move(pattern)) {
  // Worked out once here, as new_name needs the answer for every item: without an extension token,
  // it appends the extension itself.
  has_ext_token_ = std::ranges::any_of(segments_, [](const TemplateSegment& s) {
    return std::holds_alternative<segment::Extension>(s);
  });
}

std::string bulk_rename_regex_replace(const BulkRenamer& renamer, std::string_view part) {
  const BulkRenameOptions& options = renamer.options_;
  const re2::RE2* pattern = renamer.pattern_.get();
  std::string replaced;
  if (!pattern) {
    replaced = part;
  } else {
    // "$" has a meaning only for regular expressions. In a plain search the replacement goes in
    // exactly as typed.
    const bool expand = options.use_regex && options.replace.find('$') != std::string::npos;
    // One more than the capturing groups, as index 0 receives the whole match. This is what makes
    // "$0" work in the replacement.
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(pattern->NumberOfCapturingGroups()) + 1);
    re2::StringPiece input(part.data(), part.size());
    std::size_t at = 0, copied = 0;
    std::optional<std::size_t> last_end;
    // The end itself is a valid position, since a pattern can match empty text there. Each search
    // gets the whole part with a start offset, not a cut piece, so "^" does not match anew at
    // every step. Finding "x*" in "xab" and putting "-" gives "-a-b-": the match of "x", then
    // empty matches before "b" and at the end, with the empty one right after "x" skipped.
    while (at <= part.size()) {
      if (!pattern->Match(input, at, part.size(), re2::RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size())))
        break;
      std::size_t start = static_cast<std::size_t>(groups[0].data() - part.data());
      std::size_t end = start + groups[0].size();
      if (start == end && last_end == end) {
        // An empty match right after the previous one is skipped: step one character on.
        if (at >= part.size()) break;
        at = static_cast<std::size_t>(g_utf8_next_char(part.data() + at) - part.data());
        continue;
      }
      replaced += part.substr(copied, start - copied);
      if (expand) expand_replacement(replaced, options.replace, *pattern, groups);
      else replaced += options.replace;
      // copied marks how far the source has been carried over, and at where the next search
      // starts. After an empty match, at runs one character ahead, and that character is copied
      // with the next match or by the final append.
      copied = end;
      last_end = end;
      if (end == start) {
        if (end >= part.size()) break;
        at = static_cast<std::size_t>(g_utf8_next_char(part.data() + end) - part.data());
      } else {
        at = end;
      }
    }
    // Also covers the case without any match: copied is still 0, and the whole part comes through.
    replaced += part.substr(std::min(copied, part.size()));
  }
  return change_name_case(replaced, options.name_case);
}

// Fills the template, applies find, replace and case to the chosen part, and adds prefix and
// suffix last, so these two are never searched or changed in case. The position is the item's
// index in the list, which drives the counter.
std::string BulkRenamer::new_name(const BulkRenameItem& item, std::size_t position) const {
  constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t step = options_.step, index = position;
  // The product and then the sum stop at the highest 64-bit value instead of wrapping round to
  // small numbers. With start 5 and step 2, position 3 gives 5 + 6 = 11.
  std::uint64_t offset = (index != 0 && step > kTop / index) ? kTop : index * step;
  std::uint64_t counter = options_.start > kTop - offset ? kTop : options_.start + offset;
  std::string_view extension = split_extension(item.name, item.whole_name);
  std::string_view stem = std::string_view(item.name).substr(0, item.name.size() - extension.size());
  std::string result;
  for (const auto& s : segments_) {
    if (auto* text = std::get_if<segment::Text>(&s)) result += text->text;
    else if (std::holds_alternative<segment::Name>(s)) result += stem;
    else if (std::holds_alternative<segment::Extension>(s)) result += extension;
    else if (auto* c = std::get_if<segment::Counter>(&s)) {
      std::string digits = std::to_string(counter);
      // The width is a minimum: 7 with width 3 gives "007", and 1234 stays whole.
      if (digits.size() < c->width) digits.insert(0, c->width - digits.size(), '0');
      result += digits;
    }
    else if (auto* d = std::get_if<segment::Date>(&s); d && item.modified)
      result += fill_date_pattern(d->pattern, *item.modified);
  }
  // A template without {ext} still keeps the extension: "photo_#" turns a.jpg into photo_1.jpg
  // when the counter is 1.
  if (!has_ext_token_) result += extension;
  // Returns copies, not views, because result is assigned again while the parts are still in use.
  auto split = [&](const std::string& name) {
    std::string_view ext = split_extension(name, item.whole_name);
    return std::pair{std::string(name.substr(0, name.size() - ext.size())), std::string(ext)};
  };
  auto [new_stem, new_ext] = split(result);
  switch (options_.apply_to) {
    case ApplyTo::Name:
      result = bulk_rename_regex_replace(*this, new_stem) + new_ext;
      break;
    case ApplyTo::Extension:
      // The dot stays out of the search, so the pattern sees "jpg" and not ".jpg". A name without
      // an extension is left as it is.
      if (!new_ext.empty() && new_ext[0] == '.') result = new_stem + "." + bulk_rename_regex_replace(*this, std::string_view(new_ext).substr(1));
      break;
    case ApplyTo::NameAndExtension:
      result = bulk_rename_regex_replace(*this, result);
      break;
  }
  // Split again, as the replacement may have moved or removed the extension. The suffix goes
  // before it: "a.jpg" with prefix "x-" and suffix "-y" becomes "x-a-y.jpg".
  auto [final_stem, final_ext] = split(result);
  return options_.prefix + final_stem + options_.suffix + final_ext;
}

}  // namespace tw

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/transfer/leftovers.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

namespace {

// Folder and name, as one key of the hash tables.
std::string name_key(std::string_view parent, std::string_view name) {
  std::string key(parent);
  // The separator keeps the two parts apart; without it, folder "ab" with name "c" and folder "a"
  // with name "bc" would share one key.
  key.push_back('\0');
  key += name;
  return key;
}

std::string parent_of(std::string_view uri) { return parent_location(uri).value_or(std::string()); }

}  // namespace

std::string issue_message(const BulkRenameIssue& issue) {
  if (auto* message = std::get_if<rename_issue::Message>(&issue)) return message->text;
  if (std::holds_alternative<rename_issue::DuplicateInSet>(issue)) return translate("Another item would get the same name.");
  return translate("An item with this name already exists.");
}

// A folder that cannot be read gets no entry, and after a cancel the remaining folders have none
// either. plan_bulk_rename then finds no clash with existing items there, so a missing entry means
// "not known", not "empty".
ExistingNames read_existing_names(const std::vector<std::string>& folder_uris, GCancellable* cancellable) {
  ExistingNames names;
  for (const auto& uri : folder_uris) {
    if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) break;
    if (names.contains(uri)) continue;
    auto children = enumerate_transfer_folder(GioNode::from_uri(uri), cancellable);
    if (!children) continue;
    // The entry is made even for a folder without children, which tells an empty folder from an
    // unread one.
    auto& set = names[uri];
    for (const auto& child : *children) set.insert(child.file_name());
  }
  return names;
}

BulkRenamePlan plan_bulk_rename(const BulkRenamer& renamer, const std::vector<BulkRenameItem>& items,
                                const ExistingNames& existing, bool refuse_windows_characters) {
  BulkRenamePlan plan;
  std::unordered_map<std::string, std::size_t> counts;
  std::unordered_set<std::string> old_keys;
  std::vector<std::string> parents;
  // The first pass has to finish before any row is judged: a duplicate concerns all rows involved,
  // including earlier ones, and a name may be given up by an item further down.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    plan.rows.push_back({item.modified, item.uri, item.whole_name, item.name, renamer.new_name(item, i), std::nullopt});
    parents.push_back(parent_of(item.uri));
    ++counts[name_key(parents.back(), plan.rows.back().new_name)];
    old_keys.insert(name_key(parents.back(), item.name));
  }
  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    auto& row = plan.rows[i];
    const std::string key = name_key(parents[i], row.new_name);
    const bool duplicate = counts[key] >= 2;
    // An unchanged item is not checked for valid characters, as nothing will be typed anew for it.
    // It still counts as a holder of its name, so another item renamed to that name marks both
    // rows as duplicates.
    if (row.is_unchanged()) {
      if (duplicate) row.issue = rename_issue::DuplicateInSet{};
    } else if (auto valid = validate_file_name(row.new_name); !valid) {
      row.issue = rename_issue::Message{valid.error()};
    } else if (refuse_windows_characters && row.new_name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
      row.issue = rename_issue::Message{
          translate("A file name can't contain any of the following characters: \\ / : * ? \" < > |")};
    } else if (duplicate) {
      row.issue = rename_issue::DuplicateInSet{};
    } else if (auto folder = existing.find(parents[i]);
               folder != existing.end() && folder->second.contains(row.new_name) && !old_keys.contains(key)) {
      row.issue = rename_issue::ExistsInFolder{};
    }
    if (row.issue) ++plan.issue_count;
  }
  return plan;
}

// Row issues are not looked at here. run_bulk_rename checks names and equal targets again, but not
// whether a name already exists in the folder.
std::vector<RenameRequest> bulk_rename_requests(const std::vector<BulkRenameRow>& rows) {
  std::vector<RenameRequest> requests;
  for (const auto& row : rows)
    if (!row.is_unchanged()) requests.push_back({row.uri, row.old_name, row.new_name});
  return requests;
}

namespace {

// The old fields stay as requested, while the current ones follow the item to its temporary name.
// The two names differ only while the item is parked, and restore_staged_item depends on that.
struct PendingRename {
  std::string parent;
  std::string old_uri;
  std::string old_name;
  std::string current_uri;
  std::string current_name;
  std::string target_name;
  std::size_t index = 0;
};

// Holds what one run gathers: the report, the undo pairs and the records of folders with parked
// items. The report pairs go from original to final location, while the undo pairs list each real
// step. Swapping a and b gives two report pairs but three undo pairs: a to the temporary name, b
// to a, the temporary name to b.
class BulkRun {
 public:
  // Needs at least one request, or the last index would wrap. run_bulk_rename makes sure of it by
  // returning early when nothing is pending.
  BulkRun(const OperationContext& context, std::size_t request_count)
      : context_(context), prompt_(context.on_failure, kRenameAction), last_index_(request_count - 1) {}

  // Ends the run and moves its results out, so nothing may be called after it. Restoring comes
  // first, because it can still remove undo pairs and add failures.
  RenameRunReport finish(std::vector<PendingRename> left) {
    for (auto& entry : left) restore_staged_item(entry);
    if (!pairs_.pairs.empty()) run_.undo = UndoStep{std::move(pairs_)};
    return std::move(run_);
  }

  OperationReport& report() { return run_.report; }

  std::optional<RenameOutcome> rename(const PendingRename& entry, std::string_view name) {
    // The question names the item by its old name, even if it currently has a temporary one the
    // user has never seen.
    return rename_with_failure_question(entry.current_uri, name, entry.old_name, entry.index != last_index_, prompt_,
                                        run_.report, context_);
  }
  void done(const PendingRename& entry, const RenameOutcome& outcome) {
    run_.report.pairs.emplace_back(entry.old_uri, outcome.new_uri);
    run_.report.settled.push_back(outcome.new_uri);
    pairs_.pairs.emplace_back(outcome.old_uri, outcome.new_uri);
    ++renamed_;
  }
  void parked(PendingRename& entry, const RenameOutcome& outcome, std::string staging_name) {
    // Parked items are unfinished work until they are back: a crash leaves a record of the
    // folder for the next start to report.
    if (!records_.contains(entry.parent))
      if (auto record = unfinished_operation_record(entry.parent)) records_.emplace(entry.parent, std::move(*record));
    pairs_.pairs.emplace_back(outcome.old_uri, outcome.new_uri);
    entry.current_uri = outcome.new_uri;
    entry.current_name = std::move(staging_name);
  }
  [[nodiscard]] std::size_t renamed() const { return renamed_; }

  // Puts a parked item back under its old name, even when the run was cancelled.
  void restore_staged_item(PendingRename& entry) {
    // Items that were never parked still have their old name, so callers may pass any entry
    // without checking.
    if (entry.current_name == entry.old_name) return;
    OperationContext fresh = context_.clone();
    // The run's own cancellable may already be cancelled and would stop this rename as well,
    // leaving the item under its temporary name.
    fresh.cancellable = adopt(g_cancellable_new());
    auto back = rename_item(entry.current_uri, entry.old_name, fresh);
    if (back) {
      // The parking step has been taken back, so undo must not try it again. This has to come
      // before current_uri changes, as the pair is found by the temporary location. If restoring
      // fails, the pair stays, and undo can still bring the item back.
      std::erase_if(pairs_.pairs, [&](const auto& pair) { return pair.second == entry.current_uri; });
      entry.current_uri = back->new_uri;
      entry.current_name = entry.old_name;
      return;
    }
    std::string text = entry.old_name + ": " +
                       translate_format("It was left as {kept}, as its name was taken: {reason} Undo or rename it by hand.",
                                        {{"kept", address_parse_name(entry.current_uri)},
                                         {"reason", back.error().message()}});
    run_.report.failures.push_back(text);
    run_.report.leftovers.push_back(std::move(text));
  }

 private:
  const OperationContext& context_;
  FailurePrompt prompt_;
  std::size_t last_index_;
  RenameRunReport run_;
  undo::Renames pairs_;
  std::size_t renamed_ = 0;
  // One record per folder, held as long as the run object exists, however many items of that
  // folder are parked.
  std::unordered_map<std::string, UnfinishedOperationRecord> records_;
};

}  // namespace

// Checks every request before the first rename. occupied holds the names that pending items still
// have: an item whose target is in it waits for a later pass. With a→b and b→c, the first pass
// lets a wait and renames b, and the second renames a.
std::expected<RenameRunReport, FileOpError> run_bulk_rename(const std::vector<RenameRequest>& requests,
                                                            const OperationContext& context) {
  std::unordered_set<std::string> targets;
  for (const auto& request : requests) {
    if (auto valid = validate_file_name(request.new_name); !valid)
      return std::unexpected(FileOpError::other(std::move(valid.error())));
    // The key includes the folder, so equal names in different folders are allowed.
    if (!targets.insert(name_key(parent_of(request.uri), request.new_name)).second)
      return std::unexpected(FileOpError::other(translate("Two items would get the same name.")));
  }
  std::vector<PendingRename> pending;
  std::unordered_set<std::string> occupied;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& r = requests[i];
    if (r.new_name == r.old_name) continue;
    pending.push_back({parent_of(r.uri), r.uri, r.old_name, r.uri, r.old_name, r.new_name, i});
    occupied.insert(name_key(pending.back().parent, r.old_name));
  }
  if (pending.empty()) return RenameRunReport{};
  BulkRun run(context, requests.size());
  while (!pending.empty()) {
    bool progressed = false;
    // One pass in order; what must wait moves to the next pass (no erase from the middle: a
    // pass over many items stays linear).
    std::vector<PendingRename> waiting;
    waiting.reserve(pending.size());
    // What is left when the run stops after item i: the waiting items, then those after it.
    auto left_after = [&](std::size_t i) {
      for (std::size_t j = i; j < pending.size(); ++j) waiting.push_back(std::move(pending[j]));
      return std::move(waiting);
    };
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (context.cancelled()) {
        run.report().cancelled = true;
        return run.finish(left_after(i));
      }
      PendingRename& entry = pending[i];
      if (occupied.contains(name_key(entry.parent, entry.target_name))) {
        waiting.push_back(std::move(entry));
        continue;
      }
      PendingRename taken = std::move(entry);
      // The name is given up before the attempt and stays so if it fails. Items waiting for it
      // then get their own attempt and their own failure question, and do not wait for a name that
      // nobody will free. For a parked item this finds nothing, as temporary names are never in
      // the set.
      occupied.erase(name_key(taken.parent, taken.current_name));
      progressed = true;
      if (auto outcome = run.rename(taken, taken.target_name)) {
        run.done(taken, *outcome);
      } else {
        run.restore_staged_item(taken);
        // The current item has been dealt with, so the rest starts at i + 1; the cancel test at
        // the top of the loop starts at i, as that item is still untouched.
        if (run.report().cancelled) return run.finish(left_after(i + 1));
      }
    }
    pending = std::move(waiting);
    if (progressed || pending.empty()) continue;
    // Every pending name is held by another pending item: park the first one.
    auto staging = reserve_private_staging_name();
    if (!staging) {
      // The reservation's own error already is the whole sentence.
      auto error = FileOpError::from_node_error(staging.error());
      // renamed() counts finished renames only, not moves to a temporary name.
      if (run.renamed() == 0) return std::unexpected(FileOpError::other(error.message()));
      // Renames were done: they stay in the report and its undo step, and the cycle is
      // reported as what is left to do instead of claiming that nothing changed.
      for (const auto& entry : pending)
        run.report().failures.push_back(entry.old_name + ": " + error.message());
      return run.finish(std::move(pending));
    }
    // Any item will do. The targets are all different, so when each one is occupied, the pending
    // items form closed cycles. Freeing one name leaves fewer occupied names than targets, and the
    // next pass is sure to find an item it can try.
    PendingRename& first = pending.front();
    auto outcome = run.rename(first, *staging);
    // Has to come before parked(), which replaces current_name with the temporary name; the old
    // name would then stay occupied and the cycle closed.
    occupied.erase(name_key(first.parent, first.current_name));
    if (outcome) {
      run.parked(first, *outcome, *staging);
    } else {
      // An item that could not be moved aside drops out of the run under its old name, and the
      // others go on without it.
      pending.erase(pending.begin());
      if (run.report().cancelled) return run.finish(std::move(pending));
    }
  }
  return run.finish({});
}

}  // namespace tw
