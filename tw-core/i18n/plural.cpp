/*
 * Turns the "Plural-Forms:" line of a catalogue header into an expression tree and evaluates it
 * for a count. from_header cuts the line into fields and gives the "plural" value to PluralParser,
 * which appends each node after its children. evaluate can therefore start at the last node and
 * recurse through the indices. Parse failures travel up as empty optionals, and a rule receives
 * its nodes only once the whole value has parsed.
 */
#include "tw-core/i18n/plural.hpp"

#include <glib.h>

#include <algorithm>
#include <limits>
#include <span>

#include "tw-core/wildcard/wildcard.hpp"  // is_white_space

namespace tw {
namespace {

// Length of the white-space character at the start of text, or 0 when there is none.
std::size_t white_space_at(std::string_view text) {
  if (text.empty()) return 0;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return is_white_space(first) ? 1 : 0;
  const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
  // GLib reports an invalid sequence as -1 and a truncated one as -2; neither may be taken for a
  // character.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return 0;
  if (!is_white_space(c)) return 0;
  return static_cast<std::size_t>(g_utf8_skip[first]);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_at(text)) text.remove_prefix(n);
  // Trailing: step back over whole characters.
  while (!text.empty()) {
    // Continuation bytes (10xxxxxx) are skipped backwards to reach the lead byte: for U+3000,
    // stored as E3 80 80, start moves back two bytes and all three are removed together. If the
    // character found does not cover the whole tail, there are stray bytes and trimming stops.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::string_view last = text.substr(start);
    if (white_space_at(last) != last.size()) break;
    text.remove_suffix(last.size());
  }
  return text;
}

namespace {

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Tests before multiplying, so value never wraps. With value 1844674407370955161 a digit 5
    // still fits, giving the 64-bit maximum, while a digit 6 lowers the limit to ...160 and is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Recursive descent over one "plural=" value. Both the recursion and the depth of the tree
// are bounded, so evaluation stays within a fixed stack as well.
class PluralParser {
 public:
  explicit PluralParser(std::string_view text) : text_(text) {}

  // The whole value as an expression with only white space after it.
  bool parse_all(PluralRule& rule) {
    auto root = conditional(0);
    if (!root) return false;
    skip_space();
    // Leftover text refuses the rule: "nn" parses one n and stops at the second.
    if (pos_ != text_.size()) return false;
    rule.nodes_ = std::move(nodes_);
    return true;
  }

 private:
  struct Result {
    std::uint32_t index;
    int depth;
  };
  using Op = PluralRule::Op;

  void skip_space() {
    while (std::size_t n = white_space_at(text_.substr(pos_))) pos_ += n;
  }
  bool take(std::string_view token) {
    skip_space();
    if (text_.substr(pos_).starts_with(token)) {
      pos_ += token.size();
      return true;
    }
    return false;
  }
  // Appends a node whose children are already in the list, which keeps the root last. The depth
  // test also bounds chains such as "n+n+n", which binary builds in a loop without deeper nesting:
  // each operator adds one level, so 199 of them pass and the 200th is refused.
  std::optional<Result> add(PluralRule::Node node, int depth) {
    if (depth > PluralRule::kMaxDepth) return std::nullopt;
    nodes_.push_back(node);
    return Result{static_cast<std::uint32_t>(nodes_.size() - 1), depth};
  }

  // Parses a "?:" or whatever binds tighter. Both branches call conditional again, so "a ? b : c ?
  // d : e" groups to the right. For "n==1 ? 0 : 1" the list becomes Count, Number 1, Equal(0,1),
  // Number 0, Number 1, Conditional(2,3,4), with the root at index 5.
  std::optional<Result> conditional(int nesting) {
    if (nesting > PluralRule::kMaxDepth) return std::nullopt;
    auto condition = binary(0, nesting);
    if (!condition) return std::nullopt;
    if (!take("?")) return condition;
    auto when_true = conditional(nesting + 1);
    if (!when_true || !take(":")) return std::nullopt;
    auto when_false = conditional(nesting + 1);
    if (!when_false) return std::nullopt;
    const int depth = 1 + std::max({condition->depth, when_true->depth, when_false->depth});
    return add({Op::Conditional, condition->index, when_true->index, when_false->index, 0}, depth);
  }

  // Handles one precedence level, from 0 (loosest, "||") to 5 (tightest, "*", "/", "%"). Each
  // operand comes from the next level, and the loop folds matches to the left, so "n-3-2" means
  // (n-3)-2.
  std::optional<Result> binary(int level, int nesting) {
    struct Operator {
      std::string_view token;
      Op op;
    };
    static constexpr Operator kLevel0[] = {{"||", Op::Or}};
    static constexpr Operator kLevel1[] = {{"&&", Op::And}};
    static constexpr Operator kLevel2[] = {{"==", Op::Equal}, {"!=", Op::NotEqual}};
    // The two-character tokens must come first, because take matches prefixes: with "<" ahead,
    // "n<=1" would leave "=1" as the operand and fail.
    static constexpr Operator kLevel3[] = {
        {"<=", Op::LessEqual}, {">=", Op::GreaterEqual}, {"<", Op::Less}, {">", Op::Greater}};
    static constexpr Operator kLevel4[] = {{"+", Op::Add}, {"-", Op::Subtract}};
    static constexpr Operator kLevel5[] = {
        {"*", Op::Multiply}, {"/", Op::Divide}, {"%", Op::Remainder}};
    static constexpr std::span<const Operator> kLevels[] = {kLevel0, kLevel1, kLevel2,
                                                             kLevel3, kLevel4, kLevel5};

    auto operand = [&]() { return level == 5 ? unary(nesting) : binary(level + 1, nesting); };
    auto left = operand();
    if (!left) return std::nullopt;
    for (;;) {
      const Operator* matched = nullptr;
      for (const Operator& candidate : kLevels[level]) {
        if (take(candidate.token)) {
          matched = &candidate;
          break;
        }
      }
      if (matched == nullptr) return left;
      auto right = operand();
      if (!right) return std::nullopt;
      left = add({matched->op, left->index, right->index, 0, 0},
                 1 + std::max(left->depth, right->depth));
      if (!left) return std::nullopt;
    }
  }

  std::optional<Result> unary(int nesting) {
    if (nesting > PluralRule::kMaxDepth) return std::nullopt;
    skip_space();
    if (pos_ >= text_.size()) return std::nullopt;
    const char ch = text_[pos_];
    if (ch == '!') {
      ++pos_;
      // The child is a unary, not a full expression, so "!n==1" means (!n)==1.
      auto child = unary(nesting + 1);
      if (!child) return std::nullopt;
      return add({Op::Not, child->index, 0, 0, 0}, child->depth + 1);
    }
    if (ch == '(') {
      ++pos_;
      // Parentheses add no node, so the depth test in add cannot see them; the growing nesting
      // value is what stops a long run of "(".
      auto inner = conditional(nesting + 1);
      if (!inner || !take(")")) return std::nullopt;
      return inner;
    }
    if (ch == 'n') {
      ++pos_;
      return add({Op::Count, 0, 0, 0, 0}, 1);
    }
    if (ch >= '0' && ch <= '9') {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      auto value = parse_unsigned(text_.substr(start, pos_ - start));
      if (!value) return std::nullopt;
      return add({Op::Number, 0, 0, 0, *value}, 1);
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<PluralRule::Node> nodes_;
};

std::optional<PluralRule> PluralRule::from_header(std::string_view header) {
  std::string_view line;
  bool found = false;
  while (!header.empty()) {
    const std::size_t end = header.find('\n');
    line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    // A carriage return is dropped only as part of a CRLF line end.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("Plural-Forms:")) {
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;

  // 13 is the length of "Plural-Forms:".
  std::string_view rest = line.substr(13);
  std::optional<std::uint64_t> nplurals;
  std::optional<PluralRule> expression;
  bool saw_plural = false;
  while (true) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view piece = rest.substr(0, semicolon);
    // Only the first "=" separates name from value, so "plural=n==1" gives the value "n==1".
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = trim_white_space(piece.substr(0, equals));
      const std::string_view value = piece.substr(equals + 1);
      if (name == "nplurals") {
        nplurals = parse_unsigned(trim_white_space(value));
      } else if (name == "plural") {
        saw_plural = true;
        PluralRule rule;
        // A repeated field replaces the earlier one, and a later "plural" that does not parse
        // clears a good one before it.
        if (PluralParser(value).parse_all(rule))
          expression = std::move(rule);
        else
          expression.reset();
      }
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  // Zero forms must be refused because callers clamp to plural_count() - 1, which would wrap.
  if (!saw_plural || !expression || !nplurals || *nplurals == 0) return std::nullopt;
  expression->plural_count_ = *nplurals;
  return expression;
}

PluralRule PluralRule::default_rule() {
  PluralRule rule;
  // The tree of n != 1: node 2 compares nodes 0 and 1, so a count of 1 gives form 0 and counts 0
  // or 5 give form 1.
  rule.nodes_ = {{Op::Count, 0, 0, 0, 0}, {Op::Number, 0, 0, 0, 1}, {Op::NotEqual, 0, 1, 0, 0}};
  rule.plural_count_ = 2;
  return rule;
}

std::uint64_t PluralRule::evaluate(std::uint64_t n) const noexcept {
  // A default-constructed rule has no nodes; it answers like default_rule.
  if (nodes_.empty()) return n != 1 ? 1 : 0;
  return eval_node(static_cast<std::uint32_t>(nodes_.size() - 1), n);
}

std::uint64_t PluralRule::eval_node(std::uint32_t index, std::uint64_t n) const noexcept {
  const Node& node = nodes_[index];
  switch (node.op) {
    case Op::Count: return n;
    case Op::Number: return node.value;
    case Op::Not: return eval_node(node.a, n) == 0 ? 1 : 0;
    // The inner call tests the condition and picks an index, so only the chosen branch is
    // evaluated.
    case Op::Conditional: return eval_node(eval_node(node.a, n) != 0 ? node.b : node.c, n);
    default: break;
  }
  const std::uint64_t left = eval_node(node.a, n);
  const std::uint64_t right = eval_node(node.b, n);
  switch (node.op) {
    case Op::Or: return (left != 0 || right != 0) ? 1 : 0;
    case Op::And: return (left != 0 && right != 0) ? 1 : 0;
    case Op::Equal: return left == right ? 1 : 0;
    case Op::NotEqual: return left != right ? 1 : 0;
    case Op::LessEqual: return left <= right ? 1 : 0;
    case Op::GreaterEqual: return left >= right ? 1 : 0;
    case Op::Less: return left < right ? 1 : 0;
    case Op::Greater: return left > right ? 1 : 0;
    case Op::Add: return left + right;
    // Unsigned arithmetic wraps: n-1 for n = 0 gives the 64-bit maximum, which the caller's clamp
    // brings into range.
    case Op::Subtract: return left - right;
    case Op::Multiply: return left * right;
    // Division and remainder by zero are defined as 0 here, since the expression comes from a file
    // and the operation would otherwise be undefined.
    case Op::Divide: return right == 0 ? 0 : left / right;
    case Op::Remainder: return right == 0 ? 0 : left % right;
    default: return 0;
  }
}

}  // namespace tw
