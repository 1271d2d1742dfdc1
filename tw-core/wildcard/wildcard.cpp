/*
 * Compiles wildcard patterns to a list of elements and matches text by tracking every position in
 * the pattern that could be reached so far, as a set of bits. Bit i means that the elements before
 * i are matched, and the bit after the last element means a full match. prepare() turns the
 * elements into bit masks; a pattern whose states fit one word is then matched by plain integer
 * loops, a longer one by WildcardRun. The same WildcardRun finds a pattern inside a name, with
 * rules of its own for the extension. The rest supplies the Unicode character classes and case
 * changes that GLib does not fully cover.
 */
#include "tw-core/wildcard/wildcard.hpp"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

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
  // The top bit of each word moves into the lowest bit of the next, so state 63 leads to state 64.
  // The result is added to what out holds, and in must be another array, since in[w] is read again
  // after out[w] is written.
  Word carry = 0;
  for (std::size_t w = 0; w < n; ++w) {
    out[w] |= (in[w] << 1) | carry;
    carry = in[w] >> (kWordBits - 1);
  }
}

}  // namespace

// Needs at < text.size(). Each call moves at forward by at least one byte, so loops over any bytes
// come to an end.
char32_t next_code_point(std::string_view text, std::size_t& at) noexcept {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    ++at;
    return byte;
  }
  const gunichar c = g_utf8_get_char_validated(text.data() + at,
                                               static_cast<gssize>(text.size() - at));
  // GLib answers -1 for a malformed sequence and -2 for one cut off by the end of the text. Only
  // one byte is skipped, so reading picks up again at the next good character; a two-byte
  // character cut after its first byte reads as one U+FFFD.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++at;
    return 0xFFFD;
  }
  at = static_cast<std::size_t>(g_utf8_next_char(text.data() + at) - text.data());
  return c;
}

// The characters of the Unicode White_Space property, which leaves out the zero-width space
// U+200B.
bool is_white_space(char32_t c) noexcept {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The answer for one character only. That a run may also take none or many is handled by the state
// masks, and prepare() never asks this of a run.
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

// Reads the pattern once from left to right; whatever does not form a wildcard becomes a literal,
// so no pattern is refused. With sets, "a*[0-9]" gives the literal a, a run and a set with one
// range.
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
      // body is the first member, after a "!" or "^" if there is one. In "[]a]" body is 1 and the
      // search for the end starts at 2, so close is 3 and the members are "]" and "a".
      std::size_t body = i + 1;
      const bool negated = body < n && (chars[body] == U'!' || chars[body] == U'^');
      if (negated) ++body;
      // A "]" right at the start of the body is a member.
      std::size_t close = body + 1;
      while (close < n && chars[close] != U']') ++close;
      // Without a closing bracket the "[" falls through to the literal below and the characters
      // after it are read as usual, so "[]" matches just those two characters.
      if (body < n && close < n) {
        GlobElement set{negated ? GlobElement::Kind::NotSet : GlobElement::Kind::Set,
                            0,
                            {}};
        for (std::size_t k = body; k < close;) {
          // A "-" makes a range only with a member on both sides before the bracket; in "[a-]" k +
          // 2 equals close, so "a" and "-" are two single members.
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

// Patterns and names must both go through the same folding to be compared. Plain ASCII is mapped
// here without regard to the locale; other text is left to GLib.
std::string fold_wildcard_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Besides replacing malformed bytes, this makes a terminated copy, which the length of -1 in the
  // next call relies on; a string_view need not end in a null byte.
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
  std::unique_ptr<gchar, decltype(&g_free)> lower(g_utf8_strdown(valid.get(), -1), g_free);
  return lower.get();
}

std::vector<GlobElement> compile_glob(std::string_view pattern) {
  return compile_wildcard(pattern, WildcardSyntax::WithSets);
}

// The pattern is folded once, here, and each text when it is matched. Folding goes before
// compiling, so the bounds of a set change too: "[A-Z]" becomes "[a-z]" and fits lower-cased text.
WildcardPattern::WildcardPattern(std::string_view pattern, WildcardSyntax syntax, bool fold_case)
    : fold_case_(fold_case) {
  elements_ = compile_wildcard(fold_case ? std::string_view(fold_wildcard_case(pattern)) : pattern,
                               syntax);
  // compile_wildcard copies what it needs, so the temporary folded text may go.
  prepare();
}

// The elements are taken as given, without folding. No two runs may stand side by side, as
// crossing runs takes a single pass; compile_wildcard sees to that for its own results.
WildcardPattern::WildcardPattern(std::vector<GlobElement> elements)
    : elements_(std::move(elements)), fold_case_(false) {
  prepare();
}

void WildcardPattern::prepare() {
  // One state more than elements, for the finished match: 63 elements still fit one word, 64 need
  // two.
  const std::size_t states = elements_.size() + 1;
  words_ = (states + kWordBits - 1) / kWordBits;
  run_mask_.assign(words_, 0);
  one_mask_.assign(words_, 0);
  // A table of 128 rows, one for each ASCII character, each words_ long; bit i of row c says that
  // element i accepts c.
  ascii_.assign(128 * words_, 0);
  least_chars_ = 0;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const GlobElement& e = elements_[i];
    if (e.kind == GlobElement::Kind::AnyRun) {
      // A run gets no bit in the accepting masks and does not count as a needed character, since
      // it may match nothing: "a*?" needs at least two characters.
      set_bit(run_mask_.data(), i);
      continue;
    }
    ++least_chars_;
    if (e.kind == GlobElement::Kind::AnyOne) set_bit(one_mask_.data(), i);
    for (char32_t c = 0; c < 128; ++c)
      if (e.accepts(c)) set_bit(ascii_.data() + c * words_, i);
  }
}

// Fills all words_ words of out with the elements that accept c, replacing what was there. ASCII
// takes one table row; any other character starts from the "?" elements and tests each literal and
// set in turn.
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

// No state is live yet, so nothing can match before add_start() is called.
WildcardRun::WildcardRun(const WildcardPattern& pattern)
    : pattern_(pattern),
      states_(pattern.words_, 0),
      next_(pattern.words_, 0),
      scratch_(pattern.words_, 0) {}

// A run may match nothing, so a state that stands before a run also reaches the state after it
// without reading a character. This must follow every change of states_, or "a*" would fail on
// "a". It overwrites scratch_.
void WildcardRun::close() noexcept {
  // Runs never follow each other after compiling, so one pass crosses every run.
  const std::size_t n = pattern_.words_;
  for (std::size_t w = 0; w < n; ++w) scratch_[w] = states_[w] & pattern_.run_mask_[w];
  shift_or(scratch_.data(), states_.data(), n);
}

// Adds the start to the live states instead of replacing them, so attempts begun at different
// offsets go on side by side in one set.
void WildcardRun::add_start() noexcept {
  states_[0] |= 1;
  close();
}

// Reads one character: a state at a run stays, any other moves on by one if its element accepts c,
// and the rest die. With "a*b", the start {0} becomes {1, 2} after "a", stays {1, 2} after "x" and
// becomes {1, 2, 3} after "b", where 3 is the finished match.
void WildcardRun::step_glob(char32_t c) noexcept {
  const std::size_t n = pattern_.words_;
  pattern_.accept_mask(c, scratch_.data());
  for (std::size_t w = 0; w < n; ++w) {
    next_[w] = states_[w] & pattern_.run_mask_[w];
    scratch_[w] &= states_[w];
  }
  // next_ already holds the runs that stay, and the moved states are added to them. states_ must
  // remain unchanged until the swap.
  shift_or(scratch_.data(), next_.data(), n);
  std::swap(states_, next_);
  close();
}

// Tells whether a match ends exactly here. The end state has no element and so no mask bit, and
// the next character drops it again.
bool WildcardRun::at_end() const noexcept {
  const std::size_t end = pattern_.elements_.size();
  return (states_[end / kWordBits] >> (end % kWordBits)) & 1;
}

// A set without states stays that way however much is read, until add_start() is called again, so
// a caller that starts only once can stop early.
bool WildcardRun::empty() const noexcept {
  return std::ranges::all_of(states_, [](Word w) { return w == 0; });
}

bool WildcardPattern::matches(std::string_view text) const {
  // Lower-casing can change the length of a text, so for a folding pattern the size of the
  // unfolded text is no ground for refusal yet.
  if (!fold_case_ && least_chars_ > text.size()) return false;
  // ASCII names are lower-cased as they are read, in one pass; a name with another character
  // is copied, mapped and matched again from its start.
  if (fold_case_ && words_ == 1) {
    const Word runs = run_mask_[0];
    // The same steps as add_start() and step_glob(), on a single word: bit 0 is the start, and a
    // leading run is crossed at once.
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
      // With one word to a row, ascii_ is indexed by the character itself.
      states = (states & runs) | ((states & ascii_[c]) << 1);
      states |= (states & runs) << 1;
    }
    if (ascii) return (states >> elements_.size()) & 1;
  }
  bool lower_ascii = false;
  // Declared out here because text is made to point into it and is still read by match_prepared.
  std::string folded;
  if (fold_case_) {
    if (is_ascii(text)) {
      // An ASCII text is not copied; its letters are lowered one at a time as the longer loop
      // reads them.
      lower_ascii = true;
    } else {
      folded = fold_wildcard_case(text);
      text = folded;
    }
  }
  return match_prepared(text, lower_ascii);
}

// The text must already have gone through fold_wildcard_case if the pattern folds case; nothing is
// folded here. One folded name can thus be tried on many patterns.
bool WildcardPattern::matches_folded(std::string_view folded) const { return match_prepared(folded, false); }

bool WildcardPattern::match_prepared(std::string_view text, bool lower_ascii) const {
  // A text has no more characters than bytes.
  if (least_chars_ > text.size()) return false;
  // lower_ascii is not looked at in this branch: for a folding pattern of one word, matches() has
  // already answered every ASCII text itself.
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

// Ignores case and takes "[" as an ordinary character, so "*.TXT" matches "a.txt". The pattern is
// compiled at each call; for many names, keep a WildcardPattern.
bool wildcard_matches(std::string_view pattern, std::string_view name) {
  return WildcardPattern(pattern, WildcardSyntax::StarsAndMarks, true).matches(name);
}

// Unlike wildcard_matches, this minds case and reads "[...]" as a set.
bool glob_matches(std::string_view pattern, std::string_view text) {
  return WildcardPattern(pattern, WildcardSyntax::WithSets, false).matches(text);
}

// Copies the elements and builds their masks anew at each call.
bool run_glob(const std::vector<GlobElement>& elements, std::string_view text) {
  return WildcardPattern(elements).matches(text);
}

namespace {

// The characters with the Unicode Alphabetic property that are neither letters nor letter
// numbers (Other_Alphabetic marks, and the Other_Lowercase and Other_Uppercase symbols such as
// circled letters), from the Unicode 15 character database.
constexpr std::pair<char32_t, char32_t> kOtherAlphabetic[] = {
    {0x0345, 0x0345}, {0x05B0, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7},
    {0x0610, 0x061A}, {0x064B, 0x0657}, {0x0659, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06E1, 0x06E4},
    {0x06E7, 0x06E8}, {0x06ED, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x073F}, {0x07A6, 0x07B0}, {0x0816, 0x0817},
    {0x081B, 0x0823}, {0x0825, 0x0827}, {0x0829, 0x082C}, {0x08D4, 0x08DF}, {0x08E3, 0x08E9}, {0x08F0, 0x0903},
    {0x093A, 0x093B}, {0x093E, 0x094C}, {0x094E, 0x094F}, {0x0955, 0x0957}, {0x0962, 0x0963}, {0x0981, 0x0983},
    {0x09BE, 0x09C4}, {0x09C7, 0x09C8}, {0x09CB, 0x09CC}, {0x09D7, 0x09D7}, {0x09E2, 0x09E3}, {0x0A01, 0x0A03},
    {0x0A3E, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4C}, {0x0A51, 0x0A51}, {0x0A70, 0x0A71}, {0x0A75, 0x0A75},
    {0x0A81, 0x0A83}, {0x0ABE, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACC}, {0x0AE2, 0x0AE3}, {0x0AFA, 0x0AFC},
    {0x0B01, 0x0B03}, {0x0B3E, 0x0B44}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4C}, {0x0B56, 0x0B57}, {0x0B62, 0x0B63},
    {0x0B82, 0x0B82}, {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCC}, {0x0BD7, 0x0BD7}, {0x0C00, 0x0C04},
    {0x0C3E, 0x0C44}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4C}, {0x0C55, 0x0C56}, {0x0C62, 0x0C63}, {0x0C81, 0x0C83},
    {0x0CBE, 0x0CC4}, {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCC}, {0x0CD5, 0x0CD6}, {0x0CE2, 0x0CE3}, {0x0CF3, 0x0CF3},
    {0x0D00, 0x0D03}, {0x0D3E, 0x0D44}, {0x0D46, 0x0D48}, {0x0D4A, 0x0D4C}, {0x0D57, 0x0D57}, {0x0D62, 0x0D63},
    {0x0D81, 0x0D83}, {0x0DCF, 0x0DD4}, {0x0DD6, 0x0DD6}, {0x0DD8, 0x0DDF}, {0x0DF2, 0x0DF3}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E4D, 0x0E4D}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC}, {0x0ECD, 0x0ECD},
    {0x0F71, 0x0F83}, {0x0F8D, 0x0F97}, {0x0F99, 0x0FBC}, {0x102B, 0x1036}, {0x1038, 0x1038}, {0x103B, 0x103E},
    {0x1056, 0x1059}, {0x105E, 0x1060}, {0x1062, 0x1064}, {0x1067, 0x106D}, {0x1071, 0x1074}, {0x1082, 0x108D},
    {0x108F, 0x108F}, {0x109A, 0x109D}, {0x1712, 0x1713}, {0x1732, 0x1733}, {0x1752, 0x1753}, {0x1772, 0x1773},
    {0x17B6, 0x17C8}, {0x1885, 0x1886}, {0x18A9, 0x18A9}, {0x1920, 0x192B}, {0x1930, 0x1938}, {0x1A17, 0x1A1B},
    {0x1A55, 0x1A5E}, {0x1A61, 0x1A74}, {0x1ABF, 0x1AC0}, {0x1ACC, 0x1ACE}, {0x1B00, 0x1B04}, {0x1B35, 0x1B43},
    {0x1B80, 0x1B82}, {0x1BA1, 0x1BA9}, {0x1BAC, 0x1BAD}, {0x1BE7, 0x1BF1}, {0x1C24, 0x1C36}, {0x1DE7, 0x1DF4},
    {0x24B6, 0x24E9}, {0x2DE0, 0x2DFF}, {0xA674, 0xA67B}, {0xA69E, 0xA69F}, {0xA802, 0xA802}, {0xA80B, 0xA80B},
    {0xA823, 0xA827}, {0xA880, 0xA881}, {0xA8B4, 0xA8C3}, {0xA8C5, 0xA8C5}, {0xA8FF, 0xA8FF}, {0xA926, 0xA92A},
    {0xA947, 0xA952}, {0xA980, 0xA983}, {0xA9B4, 0xA9BF}, {0xA9E5, 0xA9E5}, {0xAA29, 0xAA36}, {0xAA43, 0xAA43},
    {0xAA4C, 0xAA4D}, {0xAA7B, 0xAA7D}, {0xAAB0, 0xAAB0}, {0xAAB2, 0xAAB4}, {0xAAB7, 0xAAB8}, {0xAABE, 0xAABE},
    {0xAAEB, 0xAAEF}, {0xAAF5, 0xAAF5}, {0xABE3, 0xABEA}, {0xFB1E, 0xFB1E}, {0x10376, 0x1037A}, {0x10A01, 0x10A03},
    {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC}, {0x11000, 0x11002}, {0x11038, 0x11045},
    {0x11073, 0x11074}, {0x11080, 0x11082}, {0x110B0, 0x110B8}, {0x110C2, 0x110C2}, {0x11100, 0x11102}, {0x11127, 0x11132},
    {0x11145, 0x11146}, {0x11180, 0x11182}, {0x111B3, 0x111BF}, {0x111CE, 0x111CF}, {0x1122C, 0x11234}, {0x11237, 0x11237},
    {0x1123E, 0x1123E}, {0x11241, 0x11241}, {0x112DF, 0x112E8}, {0x11300, 0x11303}, {0x1133E, 0x11344}, {0x11347, 0x11348},
    {0x1134B, 0x1134C}, {0x11357, 0x11357}, {0x11362, 0x11363}, {0x11435, 0x11441}, {0x11443, 0x11445}, {0x114B0, 0x114C1},
    {0x115AF, 0x115B5}, {0x115B8, 0x115BE}, {0x115DC, 0x115DD}, {0x11630, 0x1163E}, {0x11640, 0x11640}, {0x116AB, 0x116B5},
    {0x1171D, 0x1172A}, {0x1182C, 0x11838}, {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193B, 0x1193C}, {0x11940, 0x11940},
    {0x11942, 0x11942}, {0x119D1, 0x119D7}, {0x119DA, 0x119DF}, {0x119E4, 0x119E4}, {0x11A01, 0x11A0A}, {0x11A35, 0x11A39},
    {0x11A3B, 0x11A3E}, {0x11A51, 0x11A5B}, {0x11A8A, 0x11A97}, {0x11C2F, 0x11C36}, {0x11C38, 0x11C3E}, {0x11C92, 0x11CA7},
    {0x11CA9, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D}, {0x11D3F, 0x11D41}, {0x11D43, 0x11D43},
    {0x11D47, 0x11D47}, {0x11D8A, 0x11D8E}, {0x11D90, 0x11D91}, {0x11D93, 0x11D96}, {0x11EF3, 0x11EF6}, {0x11F00, 0x11F01},
    {0x11F03, 0x11F03}, {0x11F34, 0x11F3A}, {0x11F3E, 0x11F40}, {0x16F4F, 0x16F4F}, {0x16F51, 0x16F87}, {0x16F8F, 0x16F92},
    {0x16FF0, 0x16FF1}, {0x1BC9E, 0x1BC9E}, {0x1E000, 0x1E006}, {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024},
    {0x1E026, 0x1E02A}, {0x1E08F, 0x1E08F}, {0x1E947, 0x1E947}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189},
};

// The case pairs that lie outside the letter categories, which GLib's mappings leave alone:
// capital first, its small partner `offset` above.
struct CasePairs {
  // With the first pair, U+2160 plus 0x10 gives U+2170, its small form; taking the offset away
  // leads back.
  char32_t first_capital, last_capital, offset;
};
constexpr CasePairs kOtherCasePairs[] = {
    {0x2160, 0x216F, 0x10},  // Roman numerals
    {0x24B6, 0x24CF, 0x1A},  // circled Latin letters
};

// GLib maps the whole text first, then the characters it leaves alone are moved by the pairs
// above. Malformed bytes come out as U+FFFD.
std::string changed_case(std::string_view text, bool upper) {
  // An empty view may hold a null pointer, which g_utf8_make_valid does not accept.
  if (text.empty()) return {};
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
  std::unique_ptr<gchar, decltype(&g_free)> mapped(upper ? g_utf8_strup(valid.get(), -1) : g_utf8_strdown(valid.get(), -1),
                                                   g_free);
  const std::string_view done = mapped.get();
  std::string out;
  out.reserve(done.size());
  for (std::size_t at = 0; at < done.size();) {
    const std::size_t start = at;
    char32_t c = next_code_point(done, at);
    bool paired = false;
    // The loop goes on after a hit, which is harmless as long as no pair's results fall in the
    // range of another pair.
    for (const CasePairs& pair : kOtherCasePairs) {
      if (!upper && c >= pair.first_capital && c <= pair.last_capital) {
        c += pair.offset;
        paired = true;
      } else if (upper && c >= pair.first_capital + pair.offset && c <= pair.last_capital + pair.offset) {
        c -= pair.offset;
        paired = true;
      }
    }
    if (!paired) {
      out.append(done.substr(start, at - start));
      continue;
    }
    char bytes[6];
    // g_unichar_to_utf8 fills bytes while the arguments are worked out, so it is ready when append
    // reads it; the bytes are not terminated, hence the length.
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
  }
  return out;
}

}  // namespace

bool is_alphabetic(char32_t c) noexcept {
  if (g_unichar_isalpha(c) || g_unichar_type(c) == G_UNICODE_LETTER_NUMBER) return true;
  // Finds the first range that starts after c; only the one before it can hold c. For U+05C3 that
  // is U+05C1 to U+05C2, so the answer is no. The table must stay sorted and free of overlaps.
  const auto* after = std::ranges::upper_bound(kOtherAlphabetic, c, {}, &std::pair<char32_t, char32_t>::first);
  return after != std::begin(kOtherAlphabetic) && c <= std::prev(after)->second;
}

std::string full_upper_case(std::string_view text) { return changed_case(text, true); }
std::string full_lower_case(std::string_view text) { return changed_case(text, false); }

// Gives the offset just after the last dot: 7 for "report.txt". The extension must have one to
// eight characters, no white space and at least one alphabetic character, so "backup.001" and "Mr.
// Smith" have none, nor does ".profile", whose only dot comes first.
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

// Looks for the word as written, case included. The first place found decides, since a later one
// could pass the offset tests only if the first does.
bool name_contains(std::string_view word, std::string_view name, bool extensions) {
  const std::size_t at = name.find(word);
  if (at == std::string_view::npos) return false;
  const auto e = extension_start(name);
  if (!e) return true;
  // With extensions, the word may begin as late as the extension's first character: in
  // "report.txt" "txt" is found but "xt" is not.
  if (extensions) return at <= *e;
  // Otherwise it must begin before the dot or be the whole extension, with or without its dot:
  // "t.tx", "txt" and ".txt" are found in "report.txt", "tx" is not.
  return at + 1 < *e || name.substr(*e) == word || name.substr(*e - 1) == word;
}

bool name_pattern_search(std::string_view pattern, std::string_view name, bool extensions) {
  return name_pattern_search(WildcardPattern(compile_glob(pattern)), name, extensions);
}

// Stepping folds nothing, so a search that ignores case needs pattern and name folded beforehand.
bool name_pattern_search(const WildcardPattern& compiled, std::string_view name, bool extensions) {
  if (compiled.least_chars() > name.size()) return false;
  const auto e = extension_start(name);
  // One pass: a match may begin at every allowed offset, so the start state joins there.
  WildcardRun run(compiled);
  for (std::size_t at = 0; at < name.size();) {
    // The same offsets as in name_contains. Only the beginning is limited; a match begun before
    // the dot may run on into the extension.
    const bool may_start = !e || (extensions ? at <= *e : at + 1 < *e);
    if (may_start) run.add_start();
    // Asked before the next character is read, so a match that ended just before this offset is
    // seen, as is a pattern that matches nothing at all.
    if (run.at_end()) return true;
    run.step_glob(next_code_point(name, at));
  }
  // The end of the name is a last place to begin, which lets "*" match an empty name.
  if (!e) run.add_start();
  if (run.at_end()) return true;
  if (!e) return false;
  // Tries the whole extension without and with its dot. This matters when extensions is false: in
  // "notes.txt" the loop cannot begin "t?t" at the extension, yet it matches "txt" here.
  return compiled.matches(name.substr(*e)) || compiled.matches(name.substr(*e - 1));
}

}  // namespace tw
