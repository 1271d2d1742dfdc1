// The search language: the name part of a search text parsed into and-of-ors form (words,
// quoted phrases, wildcard words, AND / OR / NOT, parentheses, and the name and extension
// properties with their value operators), and its test against names and small text files.
// A plain value: cloned into worker requests and read-only there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

struct Entry;

enum class NameMatch : std::uint8_t { Contains = 0, Equals = 1, BeginsWith = 2, EndsWith = 3, Wildcard = 4 };

struct TermTest {
  enum class Kind : std::uint8_t { Word = 0, Wildcard = 1, Name = 2, Extension = 3 };
  Kind kind = Kind::Word;
  NameMatch name = NameMatch::Contains;  // what a Name term tests; Contains for the other kinds
  std::string text;                      // the word, pattern or value, normalised
  friend bool operator==(const TermTest&, const TermTest&) = default;
};

struct Term {
  TermTest test;
  bool negated = false;
  friend bool operator==(const Term&, const Term&) = default;

  // One term against a normalised name and, for words, an optional file text.
  [[nodiscard]] bool matches(std::string_view name, std::optional<std::string_view> text,
                             bool extensions) const;
};
using Clause = std::vector<Term>;

// Bounds applied silently while parsing.
inline constexpr std::size_t kMaxClauses = 64;
inline constexpr std::size_t kMaxClauseTerms = 64;
inline constexpr std::size_t kMaxGroupDepth = 32;
// Tokens past this many are dropped: every OR multiplies out the whole result, so a pasted text
// of a million operators would hold the caller for seconds.
inline constexpr std::size_t kMaxSearchTokens = 1024;

// Files larger than this are never read for their text.
inline constexpr std::uint64_t kMaxSearchableText = 16 * 1024 * 1024;

struct SearchExpression {
  // Holds when every clause holds; a clause holds when one of its terms does. No clauses: holds
  // for every name.
  std::vector<Clause> clauses;
  // Words may also match from the first character of a file extension (extensionWordStarts);
  // parse leaves it clear and each caller sets it.
  bool extensions = false;
  friend bool operator==(const SearchExpression&, const SearchExpression&) = default;

  using Normaliser = std::function<std::string(std::string_view)>;
  // Never fails: what cannot be used is dropped.
  [[nodiscard]] static SearchExpression parse(std::string_view text, const Normaliser& normaliser);

  // A name normalised as the expression's texts were.
  [[nodiscard]] bool matches(std::string_view name) const;
  // The same, where words may also be found in the text (a cached entry's folder key).
  [[nodiscard]] bool matches_with_text(std::string_view name, std::string_view text) const;
  // An entry by its lower-cased name and, for words, its file text; an entry without a readable
  // text never matches. Blocking: worker threads only.
  [[nodiscard]] bool matches_item(const Entry& entry) const;
};

// An expression with each wildcard pattern compiled once, for the many names one search tests
// (the index query calls it for every candidate row). Answers as the expression itself does.
class CompiledSearchExpression {
 public:
  explicit CompiledSearchExpression(SearchExpression expression);
  [[nodiscard]] bool matches_with_text(std::string_view name, std::string_view text) const;
  [[nodiscard]] const SearchExpression& expression() const noexcept { return expression_; }

 private:
  SearchExpression expression_;
  // Per clause and term: the compiled pattern of a wildcard test, none for the other tests.
  std::vector<std::vector<std::optional<WildcardPattern>>> patterns_;
};

// The words of a search text that shown names highlight, in order of first appearance and
// without repeats: plain words and name terms that are not negated, never patterns or
// extensions.
[[nodiscard]] std::vector<std::string> search_highlight_terms(std::string_view text,
                                                              const SearchExpression::Normaliser& normaliser);

// The lower-cased text of a small, local, regular, non-binary file; nothing on any refusal or
// failure. Blocking.
[[nodiscard]] std::optional<std::string> read_searchable_text(const Entry& entry);

}  // namespace tw
