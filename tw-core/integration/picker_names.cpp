/*
 * Pure string rules for a file picker's name field, built on UTF-8 helpers that fall back to bytes
 * where text is not valid. Extensions are read out of glob patterns, and completing or swapping an
 * extension first asks whether the filter's globs already accept the name. Those globs are
 * compiled into two forms, one tested from the two ends of the name and one left to the general
 * wildcard matcher. The last compiled filter is kept per thread, which is the only state shared
 * between calls.
 */
#include "tw-core/integration/picker_names.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

#include "tw-core/i18n/plural.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

// The result can differ from the input in byte length, so byte offsets found in it do not carry
// over to the original text.
std::string lower(std::string_view text) {
  gchar* folded = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out = folded != nullptr ? folded : std::string(text);
  g_free(folded);
  return out;
}

// g_utf8_strlen needs valid UTF-8, so for other text each byte counts as one character.
std::size_t chars(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)
             ? static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())))
             : text.size();
}

// The range test must come before the cast: U+0141 cut down to a char would be 0x41, the letter
// 'A'.
bool ascii_alnum_or_dot(gunichar c) { return c < 128 && (g_ascii_isalnum(char(c)) || c == '.'); }

bool numeric(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER: return true;
    default: return false;
  }
}

// The views point into the filter's own pattern texts, so they must not outlive the filter.
std::vector<std::string_view> globs_of(const ChooserFilter& filter) {
  std::vector<std::string_view> globs;
  for (const FilterPattern& p : filter.patterns)
    if (p.kind == FilterPattern::Kind::Glob) globs.push_back(p.text);
  return globs;
}

// Globs that name no extension are passed over: with "*" and then "*.png" the result is "png".
std::optional<std::string> first_extension(const ChooserFilter& filter) {
  for (std::string_view glob : globs_of(filter))
    if (auto ext = pattern_extension(glob)) return ext;
  return std::nullopt;
}

// The end that a field hides for a name: ".desktop", or an extension that is not all digits.
std::string suffix_of(std::string_view name) {
  if (name.size() > 8 && g_ascii_strncasecmp(name.data() + name.size() - 8, ".desktop", 8) == 0)
    return std::string(name.substr(name.size() - 8));
  const std::size_t dot = name.rfind('.');
  // "report.pdf" gives ".pdf", while ".bashrc" (nothing before the dot) and "notes." (nothing
  // after it) give an empty string. So does "v1.25" through the digit test below, since a number
  // there is taken as part of the name.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::string_view after = name.substr(dot + 1);
  if (std::ranges::all_of(after, [](char c) { return g_ascii_isdigit(c); })) return {};
  return std::string(name.substr(dot));
}

}  // namespace

std::string join_quoted_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ' ';
    out += '"';
    out += name;
    out += '"';
  }
  return out;
}

// Each round takes one quoted name off the front. Space between names is optional and blank names
// are dropped. Anything left over outside quotes, an unclosed quote, or no name at all refuses the
// whole text, so a plain file name gives none.
std::optional<std::vector<std::string>> parse_quoted_names(std::string_view text) {
  std::vector<std::string> names;
  std::string_view rest = trim_white_space(text);
  while (rest.starts_with('"')) {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (std::string_view name = trim_white_space(rest.substr(1, close - 1)); !name.empty()) names.emplace_back(name);
    rest = trim_white_space(rest.substr(close + 1));
  }
  if (!rest.empty() || names.empty()) return std::nullopt;
  return names;
}

// Literal characters keep their case and only a bracket pair is lower-cased, so "*.PDF" gives
// "PDF" and callers fold before comparing. A wildcard in the rest, as in "*.jp?", refuses the
// pattern because it does not name one single extension.
std::optional<std::string> pattern_extension(std::string_view pattern) {
  if (!pattern.starts_with("*.") || pattern.size() == 2) return std::nullopt;
  std::string_view rest = pattern.substr(2);
  if (!g_utf8_validate(rest.data(), static_cast<gssize>(rest.size()), nullptr)) return std::nullopt;
  std::string ext;
  for (const char* p = rest.data(); p < rest.data() + rest.size();) {
    const gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    if (ascii_alnum_or_dot(c) || (c >= 170 && g_unichar_isalpha(c)) || (c >= 178 && numeric(c))) {
      ext.append(p, next);
      p = next;
      continue;
    }
    if (c != '[') return std::nullopt;
    // "[jJ]": two different letters of one case-folded text.
    std::string_view tail(next, rest.data() + rest.size() - next);
    const std::size_t close = tail.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inner = tail.substr(0, close);
    // Exactly two characters are needed: "[jJ]" passes, "[jpg]" is refused here, and "[ab]" is
    // refused further down because its halves fold to different text.
    if (!g_utf8_validate(inner.data(), static_cast<gssize>(inner.size()), nullptr) || chars(inner) != 2)
      return std::nullopt;
    const gunichar a = g_utf8_get_char(inner.data());
    const gunichar b = g_utf8_get_char(g_utf8_next_char(inner.data()));
    if (a == b || !g_unichar_isalpha(a) || !g_unichar_isalpha(b)) return std::nullopt;
    const char* second = g_utf8_next_char(inner.data());
    std::string first_lower = lower(std::string_view(inner.data(), second - inner.data()));
    if (first_lower != lower(std::string_view(second, inner.data() + inner.size() - second))) return std::nullopt;
    ext += first_lower;
    // Continues just after the ']', so sets and plain characters can be mixed: "*.tar.[gG]z" gives
    // "tar.gz".
    p = tail.data() + close + 1;
  }
  // Every part between dots holds something.
  if (ext.starts_with('.') || ext.ends_with('.') || ext.find("..") != std::string::npos) return std::nullopt;
  return ext;
}

std::optional<std::string> longest_pattern_extension(std::string_view name, const std::vector<FilterPattern>& patterns) {
  const std::string folded = lower(name);
  std::optional<std::string> best;
  for (const FilterPattern& p : patterns) {
    if (p.kind != FilterPattern::Kind::Glob) continue;
    auto ext = pattern_extension(p.text);
    if (!ext) continue;
    std::string ending = "." + lower(*ext);
    // An ending as long as the whole name is refused, so ".png" alone does not count as a name
    // with that extension.
    if (ending.size() >= folded.size() || !folded.ends_with(ending)) continue;
    // For "a.tar.gz", ".tar.gz" wins over ".gz" in whichever order the patterns stand.
    if (!best || ending.size() >= best->size()) best = std::move(ending);
  }
  return best;
}

ChooserGlobs::ChooserGlobs(const std::vector<FilterPattern>& patterns) {
  for (const FilterPattern& p : patterns) {
    if (p.kind != FilterPattern::Kind::Glob) continue;
    // Compiled as a case-folding pattern compiles itself, so both roads agree on every name.
    std::vector<GlobElement> elements = compile_wildcard(fold_wildcard_case(p.text), WildcardSyntax::WithSets);
    // Counted before the loop below moves the elements away. With at most one run, every other
    // element has a fixed distance from one end of the name, which is what the anchored form
    // relies on.
    const auto runs = std::ranges::count(elements, GlobElement::Kind::AnyRun, &GlobElement::kind);
    if (runs > 1) {
      globs_.emplace_back(p.text, WildcardSyntax::WithSets, true);
      continue;
    }
    Anchored glob;
    glob.run = runs == 1;
    bool after_run = false;
    for (GlobElement& e : elements) {
      if (e.kind == GlobElement::Kind::AnyRun) {
        after_run = true;
        continue;
      }
      // The element's answers for the 128 ASCII characters are worked out once as bits: 'p' is
      // 112, so it lands in word 1, bit 48. Matching such a character is then a shift and a mask.
      Fixed fixed{std::move(e)};
      for (char32_t c = 0; c < 128; ++c)
        if (fixed.element.accepts(c)) fixed.ascii[c / 64] |= std::uint64_t{1} << (c % 64);
      (after_run ? glob.tail : glob.head).push_back(std::move(fixed));
    }
    anchored_.push_back(std::move(glob));
  }
}

bool ChooserGlobs::Fixed::takes(char32_t c) const noexcept {
  if (c < 128) return (ascii[c / 64] >> (c % 64)) & 1;
  return element.accepts(c);
}

// Only for names that are all ASCII: it indexes by byte and so needs one byte per character. Bytes
// are lower-cased as they are read, because the patterns were folded when compiled.
bool ChooserGlobs::Anchored::matches_ascii(std::string_view name) const noexcept {
  const std::size_t n = name.size();
  // Without a run the length must be exact. With one, head and tail may not share characters:
  // "a*a" needs at least two, so the name "a" fails. This bound also keeps the indexing below
  // inside the name.
  if (run ? n < head.size() + tail.size() : n != head.size()) return false;
  const auto lowered = [](char byte) {
    const auto c = static_cast<unsigned char>(byte);
    return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  };
  // From the end first: an extension tells most names apart at its last letter.
  for (std::size_t i = tail.size(); i-- > 0;)
    if (!tail[i].takes(lowered(name[n - tail.size() + i]))) return false;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (!head[i].takes(lowered(name[i]))) return false;
  return true;
}

bool ChooserGlobs::Anchored::matches_folded(std::string_view folded) const noexcept {
  std::size_t at = 0;
  // next_code_point moves `at` forward, so after this loop it marks where the head ended, the
  // limit for the backward walk.
  for (const Fixed& fixed : head)
    if (at == folded.size() || !fixed.takes(next_code_point(folded, at))) return false;
  if (!run) return at == folded.size();
  // The tail's characters, read backwards down to where the head ended (folded text is valid
  // UTF-8, so a character starts at the first byte that does not continue one).
  std::size_t end = folded.size();
  for (std::size_t i = tail.size(); i-- > 0;) {
    // The tail still wants a character but has reached the head's end. This is the length check of
    // matches_ascii, made here step by step because characters vary in bytes.
    if (end == at) return false;
    std::size_t start = end - 1;
    while (start > at && (static_cast<unsigned char>(folded[start]) & 0xC0) == 0x80) --start;
    std::size_t read = start;
    if (!tail[i].takes(next_code_point(folded, read)) || read != end) return false;
    end = start;
  }
  return true;
}

bool ChooserGlobs::matches(std::string_view name) const {
  if (std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::ranges::any_of(anchored_, [&](const Anchored& glob) { return glob.matches_ascii(name); }) ||
           std::ranges::any_of(globs_, [&](const WildcardPattern& glob) { return glob.matches(name); });
  // Folded once for all the patterns; a valid name is lower-cased without being copied first.
  std::unique_ptr<gchar, decltype(&g_free)> lowered(nullptr, g_free);
  // Both buffers are declared outside the branches because `folded` only views one of them and is
  // used until the return.
  std::string made;
  std::string_view folded;
  if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    lowered.reset(g_utf8_strdown(name.data(), static_cast<gssize>(name.size())));
    folded = lowered.get();
  } else {
    // g_utf8_strdown needs valid UTF-8, so other names go through the same folding function as the
    // patterns.
    made = fold_wildcard_case(name);
    folded = made;
  }
  return std::ranges::any_of(anchored_, [&](const Anchored& glob) { return glob.matches_folded(folded); }) ||
         std::ranges::any_of(globs_, [&](const WildcardPattern& glob) { return glob.matches_folded(folded); });
}

bool filter_globs_match(const ChooserFilter& filter, std::string_view name) {
  // A name field checks each name it is given against the same filter: compiled once.
  struct Compiled {
    std::vector<FilterPattern> patterns;
    ChooserGlobs globs;
  };
  thread_local std::optional<Compiled> last;
  // The patterns are copied and compared by value, so a changed filter, or another one at the same
  // address, is compiled anew.
  if (!last || last->patterns != filter.patterns) last.emplace(filter.patterns, ChooserGlobs(filter.patterns));
  return last->globs.matches(name);
}

std::string complete_extension(std::string_view name, const ChooserFilter* filter) {
  // A trailing dot comes off and no extension is added, whatever the filter: "notes." is saved as
  // "notes".
  if (name.ends_with('.')) return std::string(name.substr(0, name.size() - 1));
  if (filter == nullptr) return std::string(name);
  const std::optional<std::string> ext = first_extension(*filter);
  if (!ext || name.starts_with('.') || filter_globs_match(*filter, name)) return std::string(name);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) {
    std::string_view after = name.substr(dot + 1);
    // With a "*.txt" filter, "v1.2" becomes "v1.2.txt", since digits after the dot are no type.
    // "report.pdf" stays as it is if its ending is a known type, and an unknown ending gets ".txt"
    // added after it.
    if (!std::ranges::all_of(after, [](char c) { return g_ascii_isdigit(c); })) {
      const std::string whole(name);
      // No file data is passed, so the guess rests on the name alone.
      gchar* type = g_content_type_guess(whole.c_str(), nullptr, 0, nullptr);
      const bool known = type != nullptr && !g_content_type_is_unknown(type);
      g_free(type);
      if (known) return whole;
    }
  }
  return std::string(name) + "." + *ext;
}

std::optional<std::string> swap_extension(std::string_view name, const ChooserFilter* previous, const ChooserFilter& next) {
  const std::optional<std::string> ext = first_extension(next);
  // A name the new filter already accepts is kept, as is one with no previous filter to take an
  // extension from.
  if (!ext || filter_globs_match(next, name) || previous == nullptr) return std::nullopt;
  const std::optional<std::string> old = longest_pattern_extension(name, previous->patterns);
  if (!old) return std::nullopt;
  // The ending is cut by characters: folding may change a character's length in bytes.
  const std::size_t keep = chars(name) - chars(*old);
  const char* end = g_utf8_offset_to_pointer(name.data(), static_cast<glong>(keep));
  return std::string(name.data(), end) + "." + *ext;
}

std::pair<std::size_t, std::size_t> picker_name_stem(std::string_view text, bool suffix_hidden) {
  const std::pair<std::size_t, std::size_t> whole{0, chars(text)};
  if (suffix_hidden) return whole;
  // The last component, leaving out empty and "." ones.
  std::optional<std::size_t> start;
  std::string_view last;
  // Running up to and including text.size() lets the last part be seen even when empty. Skipped
  // parts leave the earlier one in place, so "dir/" still selects "dir".
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string_view::npos) slash = text.size();
    std::string_view part = text.substr(at, slash - at);
    if (!part.empty() && part != ".") {
      start = at;
      last = part;
    }
    at = slash + 1;
  }
  if (!start || last == "..") return whole;
  const std::size_t dot = last.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
  // Where the name stands in the text, not from its start.
  const std::size_t first = chars(text.substr(0, *start));
  // "dir/photo.png" has its name at 4 and a stem of 5 characters, giving {4, 9}. A leading dot
  // does not end a stem, so ".bashrc" is selected whole.
  return {first, first + chars(stem)};
}

std::string full_name_from_entry(const std::optional<HiddenSuffix>& hidden, std::string_view text) {
  const std::string typed(text);
  if (!hidden) return typed;
  const std::string& shown = hidden->entry_text;
  const std::string& suffix = hidden->suffix;
  // Untouched text always gets its hidden end back, even where the rules below would take typed
  // text literally.
  const std::string put_back = typed == shown ? typed + suffix : typed;
  const std::string own = suffix_of(text);
  if (!own.empty() && lower(own) == lower(suffix)) return put_back;
  if (trim_white_space(text).empty()) return put_back;
  // Text that looks like a path or URI, or starts or ends with a dot, is taken as typed.
  if (text.find('/') != std::string_view::npos || text == "~" || text.starts_with("file:") ||
      text.starts_with('.') || text.ends_with('.'))
    return put_back;
  // With ".pdf" hidden, "summary" and "v1.2" both get ".pdf" added.
  if (own.empty()) return typed + suffix;
  const std::string shown_own = suffix_of(shown);
  // When "a.tar" is shown for "a.tar.gz", typing "b.tar" keeps the visible ending, so ".gz" is
  // added. Typing "b.zip" changes it and is kept as typed.
  if ((!shown_own.empty() && lower(own) == lower(shown_own)) || typed == shown) return typed + suffix;
  return typed;
}

}  // namespace tw
