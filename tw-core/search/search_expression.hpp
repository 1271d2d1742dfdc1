// Parsed search text in conjunctive form, and the test of one term against a name.
// Hook: the search index will own the whole query language; this is the part the folder
// filter needs: words, phrases, OR, NOT, wildcard words and name/ext property terms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

enum class ExtensionMatch : std::uint8_t { WholeOnly = 0, FromStart = 1 };
enum class NameTest : std::uint8_t { Contains = 0, Equals = 1, BeginsWith = 2, EndsWith = 3, Wildcard = 4 };

struct WordTest { std::string text; friend bool operator==(const WordTest&, const WordTest&) = default; };
struct WildcardTest { std::string pattern; friend bool operator==(const WildcardTest&, const WildcardTest&) = default; };
struct NameTermTest {
  NameTest test = NameTest::Contains;
  std::string text;
  friend bool operator==(const NameTermTest&, const NameTermTest&) = default;
};
struct ExtensionTest { std::string text; friend bool operator==(const ExtensionTest&, const ExtensionTest&) = default; };
using TermTest = std::variant<WordTest, WildcardTest, NameTermTest, ExtensionTest>;

struct Term {
  TermTest test;
  bool negated = false;
  friend bool operator==(const Term&, const Term&) = default;
};
using Clause = std::vector<Term>;

// Wildcard patterns longer than this many bytes are taken as plain text, so a pasted huge
// pattern cannot make every name test slow.
inline constexpr std::size_t kMaxWildcardPattern = 512;

struct SearchExpression {
  [[nodiscard]] static std::vector<Clause> parse(std::string_view text,
                                                 const std::function<std::string(std::string_view)>& normaliser);
  // One term against a lower-cased name, its negation applied.
  [[nodiscard]] static bool matches(const Term& term, std::string_view name, std::string_view second,
                                    ExtensionMatch extensions);
};

}  // namespace tw
