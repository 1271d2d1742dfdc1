// The one wildcard matcher of the program: file-name patterns in selection, listing filters and
// search. Patterns compile to a small automaton whose state set advances one character at a
// time, so a match costs time proportional to the text's length times the pattern's, never the
// exponential backtracking of a recursive matcher. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class WildcardSyntax : std::uint8_t {
  // "*" any run of characters, "?" exactly one; every other character is itself.
  StarsAndMarks,
  // Also "[...]" for one character of a set (ranges such as a-z, negated by a leading "!" or
  // "^"); a "[" without its "]" is an ordinary character.
  WithSets,
};

struct GlobElement {
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set, NotSet };
  Kind kind = Kind::Literal;
  char32_t literal = 0;
  // Inclusive ranges of a set; a single member is a range of one.
  std::vector<std::pair<char32_t, char32_t>> ranges;

  [[nodiscard]] bool accepts(char32_t c) const noexcept;
};

[[nodiscard]] std::vector<GlobElement> compile_wildcard(std::string_view pattern,
                                                        WildcardSyntax syntax);
// The pattern with sets, compared exactly.
[[nodiscard]] std::vector<GlobElement> compile_glob(std::string_view pattern);

class WildcardPattern {
 public:
  // With `fold_case`, pattern and texts are compared after the full Unicode lower-case mapping.
  explicit WildcardPattern(std::string_view pattern,
                           WildcardSyntax syntax = WildcardSyntax::StarsAndMarks,
                           bool fold_case = true);
  // Elements already compiled; texts are compared as they are.
  explicit WildcardPattern(std::vector<GlobElement> elements);

  // Whether the whole text matches.
  [[nodiscard]] bool matches(std::string_view text) const;
  // The same for a text folded already (fold_wildcard_case), for one text against many patterns.
  [[nodiscard]] bool matches_folded(std::string_view folded) const;
  [[nodiscard]] std::size_t size() const noexcept { return elements_.size(); }
  [[nodiscard]] bool folds_case() const noexcept { return fold_case_; }
  [[nodiscard]] std::size_t least_chars() const noexcept { return least_chars_; }

 private:
  friend class WildcardRun;
  void prepare();
  [[nodiscard]] bool match_prepared(std::string_view text, bool lower_ascii) const;
  void accept_mask(char32_t c, std::uint64_t* out) const noexcept;

  std::vector<GlobElement> elements_;
  bool fold_case_;
  // The characters every match takes (the elements other than "*"): a shorter text is refused
  // before the run, which bounds the work of a long pattern by the text's length.
  std::size_t least_chars_ = 0;
  std::size_t words_ = 1;                // words of a state set (n + 1 states)
  std::vector<std::uint64_t> run_mask_;  // states whose element is "*"
  std::vector<std::uint64_t> one_mask_;  // states whose element is "?"
  std::vector<std::uint64_t> ascii_;     // per ASCII character, the states that take it
};

// A state set that a caller advances itself (one step per character), for tests that may start a match at several places
// of one text. Texts are given as code points, already folded when the pattern folds case.
class WildcardRun {
 public:
  explicit WildcardRun(const WildcardPattern& pattern);
  // Adds the start state (and the runs that follow it).
  void add_start() noexcept;
  void step_glob(char32_t c) noexcept;
  [[nodiscard]] bool at_end() const noexcept;
  [[nodiscard]] bool empty() const noexcept;

 private:
  void close() noexcept;
  const WildcardPattern& pattern_;
  std::vector<std::uint64_t> states_;
  std::vector<std::uint64_t> next_;
  std::vector<std::uint64_t> scratch_;
};

// The text with the full Unicode lower-case mapping applied (invalid UTF-8 made valid first).
[[nodiscard]] std::string fold_wildcard_case(std::string_view text);

// "*" and "?" over both texts case-folded; the whole name must match.
[[nodiscard]] bool wildcard_matches(std::string_view pattern, std::string_view name);
// With sets, compared exactly; the whole text must match.
[[nodiscard]] bool glob_matches(std::string_view pattern, std::string_view text);
[[nodiscard]] bool run_glob(const std::vector<GlobElement>& elements, std::string_view text);

// Name tests of the search language. Neither side is folded here: callers hand both in the same
// normalised form. The extension rule keeps a word from matching inside a file extension unless
// it is the whole extension (with or without its dot); `extensions` also lets a match begin at the
// extension's first character.

// The byte offset after the last dot, when what follows is 1 to 8 characters with a letter and no
// white space and the dot is not the first character; otherwise none.
[[nodiscard]] std::optional<std::size_t> extension_start(std::string_view name);
[[nodiscard]] bool name_contains(std::string_view word, std::string_view name, bool extensions);
[[nodiscard]] bool name_pattern_search(std::string_view pattern, std::string_view name,
                                       bool extensions);
// The same with the pattern compiled once (compile_glob, compared exactly), for callers that
// test many names with one pattern.
[[nodiscard]] bool name_pattern_search(const WildcardPattern& compiled, std::string_view name,
                                       bool extensions);

// Unicode White_Space, the separators of search text and the test of extensions.
[[nodiscard]] bool is_white_space(char32_t c) noexcept;
// Unicode Alphabetic: the letters, the letter numbers and Other_Alphabetic (circled letters,
// vowel signs).
[[nodiscard]] bool is_alphabetic(char32_t c) noexcept;
// The full Unicode upper- and lower-case mappings of a text (one character may become several),
// also for the case pairs outside the letter categories; invalid UTF-8 is made valid first.
[[nodiscard]] std::string full_upper_case(std::string_view text);
[[nodiscard]] std::string full_lower_case(std::string_view text);
// Reads one code point at `at` and moves past it; a byte that starts no valid character is
// U+FFFD on its own.
[[nodiscard]] char32_t next_code_point(std::string_view text, std::size_t& at) noexcept;

}  // namespace tw
