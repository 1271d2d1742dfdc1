// Plural-form rules read from a catalogue header ("Plural-Forms: nplurals=...; plural=...;").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tw {

class PluralRule {
 public:
  // The rule of a header's first "Plural-Forms:" line, or nothing when it holds no valid rule.
  [[nodiscard]] static std::optional<PluralRule> from_header(std::string_view header);
  // n != 1 with two forms.
  [[nodiscard]] static PluralRule default_rule();

  // The form index for n; the caller clamps it to plural_count() - 1.
  [[nodiscard]] std::uint64_t evaluate(std::uint64_t n) const noexcept;
  [[nodiscard]] std::uint64_t plural_count() const noexcept { return plural_count_; }

  // Expressions nested deeper than this are refused, so a hostile header cannot exhaust the stack.
  static constexpr int kMaxDepth = 200;

  enum class Op : std::uint8_t {
    Count, Number, Not, Conditional,
    Or, And, Equal, NotEqual, LessEqual, GreaterEqual, Less, Greater,
    Add, Subtract, Multiply, Divide, Remainder,
  };
  struct Node {
    Op op;
    std::uint32_t a = 0, b = 0, c = 0;  // children, as indices into the node list
    std::uint64_t value = 0;             // the constant of a Number node
  };

 private:
  std::uint64_t eval_node(std::uint32_t index, std::uint64_t n) const noexcept;

  std::vector<Node> nodes_;  // children before parents; the root is last
  std::uint64_t plural_count_ = 2;

  friend class PluralParser;
};

// The text without Unicode White_Space at either end (invalid UTF-8 is not white space).
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace tw
