// The one wildcard matcher of the program: file-name patterns in selection, listing filters and
// search. Patterns compile to a small automaton whose state set advances one character at a
// time, so a match costs time proportional to the text's length times the pattern's, never the
// exponential backtracking of a recursive matcher. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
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

struct WildcardElement {
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set, NotSet };
  Kind kind = Kind::Literal;
  char32_t literal = 0;
  // Inclusive ranges of a set; a single member is a range of one.
  std::vector<std::pair<char32_t, char32_t>> ranges;

  [[nodiscard]] bool accepts(char32_t c) const noexcept;
};

[[nodiscard]] std::vector<WildcardElement> compile_wildcard(std::string_view pattern,
                                                            WildcardSyntax syntax);

class WildcardPattern {
 public:
  // With `fold_case`, pattern and texts are compared after the full Unicode lower-case mapping.
  explicit WildcardPattern(std::string_view pattern,
                           WildcardSyntax syntax = WildcardSyntax::StarsAndMarks,
                           bool fold_case = true);

  // Whether the whole text matches.
  [[nodiscard]] bool matches(std::string_view text) const;
  [[nodiscard]] std::size_t size() const noexcept { return elements_.size(); }
  [[nodiscard]] bool folds_case() const noexcept { return fold_case_; }

 private:
  friend class WildcardRun;
  void accept_mask(char32_t c, std::uint64_t* out) const noexcept;

  std::vector<WildcardElement> elements_;
  bool fold_case_;
  std::size_t words_ = 1;                // words of a state set (n + 1 states)
  std::vector<std::uint64_t> run_mask_;  // states whose element is "*"
  std::vector<std::uint64_t> one_mask_;  // states whose element is "?"
  std::vector<std::uint64_t> ascii_;     // per ASCII character, the states that take it
};

// A state set that a caller advances itself, for tests that may start a match at several places
// of one text. Texts are given as code points, already folded when the pattern folds case.
class WildcardRun {
 public:
  explicit WildcardRun(const WildcardPattern& pattern);
  // Adds the start state (and the runs that follow it).
  void add_start() noexcept;
  void step(char32_t c) noexcept;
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

}  // namespace tw
