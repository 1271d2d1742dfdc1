#include "tw-core/wildcard/wildcard.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace tw {
namespace {

using Word = std::uint64_t;
constexpr std::size_t kWordBits = 64;

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) out.push_back(next_code_point(text, at));
  return out;
}

bool is_ascii(std::string_view text) noexcept {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void set_bit(Word* words, std::size_t i) noexcept { words[i / kWordBits] |= Word{1} << (i % kWordBits); }

// out = (in << 1), over `n` words.
void shift_or(const Word* in, Word* out, std::size_t n) noexcept {
  Word carry = 0;
  for (std::size_t w = 0; w < n; ++w) {
    out[w] |= (in[w] << 1) | carry;
    carry = in[w] >> (kWordBits - 1);
  }
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& at) noexcept {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    ++at;
    return byte;
  }
  const gunichar c = g_utf8_get_char_validated(text.data() + at,
                                               static_cast<gssize>(text.size() - at));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++at;
    return 0xFFFD;
  }
  at = static_cast<std::size_t>(g_utf8_next_char(text.data() + at) - text.data());
  return c;
}

bool is_white_space(char32_t c) noexcept {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool GlobElement::accepts(char32_t c) const noexcept {
  switch (kind) {
    case Kind::Literal:
      return c == literal;
    case Kind::AnyOne:
    case Kind::AnyRun:
      return true;
    case Kind::Set:
    case Kind::NotSet: {
      const bool in = std::ranges::any_of(
          ranges, [c](const auto& r) { return r.first <= c && c <= r.second; });
      return kind == Kind::Set ? in : !in;
    }
  }
  return false;
}

std::vector<GlobElement> compile_wildcard(std::string_view pattern, WildcardSyntax syntax) {
  const std::vector<char32_t> chars = code_points(pattern);
  std::vector<GlobElement> out;
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n;) {
    const char32_t c = chars[i];
    if (c == U'*') {
      // Consecutive runs match what one run matches.
      if (out.empty() || out.back().kind != GlobElement::Kind::AnyRun)
        out.push_back({GlobElement::Kind::AnyRun, 0, {}});
      ++i;
      continue;
    }
    if (c == U'?') {
      out.push_back({GlobElement::Kind::AnyOne, 0, {}});
      ++i;
      continue;
    }
    if (c == U'[' && syntax == WildcardSyntax::WithSets) {
      std::size_t body = i + 1;
      const bool negated = body < n && (chars[body] == U'!' || chars[body] == U'^');
      if (negated) ++body;
      // A "]" right at the start of the body is a member.
      std::size_t close = body + 1;
      while (close < n && chars[close] != U']') ++close;
      if (body < n && close < n) {
        GlobElement set{negated ? GlobElement::Kind::NotSet : GlobElement::Kind::Set,
                            0,
                            {}};
        for (std::size_t k = body; k < close;) {
          if (k + 2 < close && chars[k + 1] == U'-') {
            // A range written backwards holds nothing.
            set.ranges.emplace_back(chars[k], chars[k + 2]);
            k += 3;
          } else {
            set.ranges.emplace_back(chars[k], chars[k]);
            ++k;
          }
        }
        out.push_back(std::move(set));
        i = close + 1;
        continue;
      }
    }
    out.push_back({GlobElement::Kind::Literal, c, {}});
    ++i;
  }
  return out;
}

std::string fold_wildcard_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
  std::unique_ptr<gchar, decltype(&g_free)> lower(g_utf8_strdown(valid.get(), -1), g_free);
  return lower.get();
}

std::vector<GlobElement> compile_glob(std::string_view pattern) {
  return compile_wildcard(pattern, WildcardSyntax::WithSets);
}

WildcardPattern::WildcardPattern(std::string_view pattern, WildcardSyntax syntax, bool fold_case)
    : fold_case_(fold_case) {
  elements_ = compile_wildcard(fold_case ? std::string_view(fold_wildcard_case(pattern)) : pattern,
                               syntax);
  // compile_wildcard copies what it needs, so the temporary folded text may go.
  prepare();
}

WildcardPattern::WildcardPattern(std::vector<GlobElement> elements)
    : elements_(std::move(elements)), fold_case_(false) {
  prepare();
}

void WildcardPattern::prepare() {
  const std::size_t states = elements_.size() + 1;
  words_ = (states + kWordBits - 1) / kWordBits;
  run_mask_.assign(words_, 0);
  one_mask_.assign(words_, 0);
  ascii_.assign(128 * words_, 0);
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const GlobElement& e = elements_[i];
    if (e.kind == GlobElement::Kind::AnyRun) {
      set_bit(run_mask_.data(), i);
      continue;
    }
    if (e.kind == GlobElement::Kind::AnyOne) set_bit(one_mask_.data(), i);
    for (char32_t c = 0; c < 128; ++c)
      if (e.accepts(c)) set_bit(ascii_.data() + c * words_, i);
  }
}

void WildcardPattern::accept_mask(char32_t c, Word* out) const noexcept {
  if (c < 128) {
    std::copy_n(ascii_.data() + c * words_, words_, out);
    return;
  }
  std::copy_n(one_mask_.data(), words_, out);
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const auto kind = elements_[i].kind;
    if (kind != GlobElement::Kind::AnyRun && kind != GlobElement::Kind::AnyOne &&
        elements_[i].accepts(c))
      set_bit(out, i);
  }
}

WildcardRun::WildcardRun(const WildcardPattern& pattern)
    : pattern_(pattern),
      states_(pattern.words_, 0),
      next_(pattern.words_, 0),
      scratch_(pattern.words_, 0) {}

void WildcardRun::close() noexcept {
  // Runs never follow each other after compiling, so one pass crosses every run.
  const std::size_t n = pattern_.words_;
  for (std::size_t w = 0; w < n; ++w) scratch_[w] = states_[w] & pattern_.run_mask_[w];
  shift_or(scratch_.data(), states_.data(), n);
}

void WildcardRun::add_start() noexcept {
  states_[0] |= 1;
  close();
}

void WildcardRun::step_glob(char32_t c) noexcept {
  const std::size_t n = pattern_.words_;
  pattern_.accept_mask(c, scratch_.data());
  for (std::size_t w = 0; w < n; ++w) {
    next_[w] = states_[w] & pattern_.run_mask_[w];
    scratch_[w] &= states_[w];
  }
  shift_or(scratch_.data(), next_.data(), n);
  std::swap(states_, next_);
  close();
}

bool WildcardRun::at_end() const noexcept {
  const std::size_t end = pattern_.elements_.size();
  return (states_[end / kWordBits] >> (end % kWordBits)) & 1;
}

bool WildcardRun::empty() const noexcept {
  return std::ranges::all_of(states_, [](Word w) { return w == 0; });
}

bool WildcardPattern::matches(std::string_view text) const {
  // ASCII names are lower-cased as they are read, in one pass; a name with another character
  // is copied, mapped and matched again from its start.
  if (fold_case_ && words_ == 1) {
    const Word runs = run_mask_[0];
    Word states = 1;
    states |= (states & runs) << 1;
    bool ascii = true;
    for (const char byte : text) {
      auto c = static_cast<unsigned char>(byte);
      if (c >= 0x80) {
        ascii = false;
        break;
      }
      if (states == 0) return false;
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      states = (states & runs) | ((states & ascii_[c]) << 1);
      states |= (states & runs) << 1;
    }
    if (ascii) return (states >> elements_.size()) & 1;
  }
  bool lower_ascii = false;
  std::string folded;
  if (fold_case_) {
    if (is_ascii(text)) {
      lower_ascii = true;
    } else {
      folded = fold_wildcard_case(text);
      text = folded;
    }
  }
  return match_prepared(text, lower_ascii);
}

bool WildcardPattern::matches_folded(std::string_view folded) const { return match_prepared(folded, false); }

bool WildcardPattern::match_prepared(std::string_view text, bool lower_ascii) const {
  if (words_ == 1) {
    // The common case: the whole state set in one word, nothing allocated per character.
    const Word runs = run_mask_[0];
    Word states = 1;
    states |= (states & runs) << 1;
    Word accept = 0;
    for (std::size_t at = 0; at < text.size();) {
      if (states == 0) return false;
      const char32_t c = next_code_point(text, at);
      accept_mask(c, &accept);
      states = (states & runs) | ((states & accept) << 1);
      states |= (states & runs) << 1;
    }
    return (states >> elements_.size()) & 1;
  }
  WildcardRun run(*this);
  run.add_start();
  for (std::size_t at = 0; at < text.size();) {
    if (run.empty()) return false;
    char32_t c = next_code_point(text, at);
    if (lower_ascii && c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    run.step_glob(c);
  }
  return run.at_end();
}

bool wildcard_matches(std::string_view pattern, std::string_view name) {
  return WildcardPattern(pattern, WildcardSyntax::StarsAndMarks, true).matches(name);
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  return WildcardPattern(pattern, WildcardSyntax::WithSets, false).matches(text);
}

bool run_glob(const std::vector<GlobElement>& elements, std::string_view text) {
  return WildcardPattern(elements).matches(text);
}

namespace {

bool is_alphabetic(char32_t c) noexcept {
  return g_unichar_isalpha(c) || g_unichar_type(c) == G_UNICODE_LETTER_NUMBER;
}

}  // namespace

std::optional<std::size_t> extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  std::size_t count = 0;
  bool letter = false;
  for (std::size_t at = 0; at < ext.size();) {
    const char32_t c = next_code_point(ext, at);
    if (++count > 8 || is_white_space(c)) return std::nullopt;
    letter = letter || is_alphabetic(c);
  }
  if (!letter) return std::nullopt;  // also the empty extension
  return dot + 1;
}

bool name_contains(std::string_view word, std::string_view name, bool extensions) {
  const std::size_t at = name.find(word);
  if (at == std::string_view::npos) return false;
  const auto e = extension_start(name);
  if (!e) return true;
  if (extensions) return at <= *e;
  return at + 1 < *e || name.substr(*e) == word || name.substr(*e - 1) == word;
}

bool name_pattern_search(std::string_view pattern, std::string_view name, bool extensions) {
  return name_pattern_search(WildcardPattern(compile_glob(pattern)), name, extensions);
}

bool name_pattern_search(const WildcardPattern& compiled, std::string_view name, bool extensions) {
  const auto e = extension_start(name);
  // One pass: a match may begin at every allowed offset, so the start state joins there.
  WildcardRun run(compiled);
  for (std::size_t at = 0; at < name.size();) {
    const bool may_start = !e || (extensions ? at <= *e : at + 1 < *e);
    if (may_start) run.add_start();
    if (run.at_end()) return true;
    run.step_glob(next_code_point(name, at));
  }
  if (!e) run.add_start();
  if (run.at_end()) return true;
  if (!e) return false;
  return compiled.matches(name.substr(*e)) || compiled.matches(name.substr(*e - 1));
}

}  // namespace tw
