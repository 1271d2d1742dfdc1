/*
 * Turns a typed search text into an and-of-ors list of terms and tests names and file texts
 * against it. The text is cut into tokens, a recursive parser joins the terms made from them
 * through and, or and not steps, and a last pass removes repeats. Both the plain and the compiled
 * expression end in test_of, so they differ only in when a wildcard pattern is compiled. Or and
 * not multiply clauses out, which is why those steps stop at fixed bounds.
 */
#include "tw-core/search/search_expression.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

// An opening bracket counts by itself, so "a[1" is handled as a pattern too.
bool has_wildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// tokens_of asks this both to skip a gap and to end a word. The two must agree: a character that
// ended a word without being skipped as a gap would leave the scan standing still.
bool is_separator(char32_t c) noexcept { return is_white_space(c) || (c >= 0x1C && c <= 0x1F); }

enum class Property : std::uint8_t { None, Name, Extension };

// Names are compared as typed, before any normalising: "name:x" sets a property, while "Name:x"
// stays an ordinary word with its colon.
Property property_of(std::string_view name) {
  if (name == "name" || name == "file" || name == "filename") return Property::Name;
  if (name == "ext" || name == "fileext") return Property::Extension;
  return Property::None;
}

// A PropertyGroup stands for the property name, its colon and the opening parenthesis together, so
// it is closed by one Close just as an Open is.
struct Token {
  enum class Kind : std::uint8_t { Open, Close, Word, PropertyGroup };
  Kind kind = Kind::Word;
  std::string text;
  bool quoted = false;
  std::size_t quote_at = std::string::npos;  // where in `text` the first quoted section began
  Property property = Property::None;       // of a property group
};

// Works by code point for separators but copies the original bytes into the word. A word starts at
// a character that is neither separator nor parenthesis, so each round moves forward.
std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && out.size() < kMaxSearchTokens) {
    std::size_t next = i;
    const char32_t c = next_code_point(text, next);
    if (is_separator(c)) {
      i = next;
      continue;
    }
    if (c == U'(' || c == U')') {
      Token paren;
      paren.kind = c == U'(' ? Token::Kind::Open : Token::Kind::Close;
      out.push_back(std::move(paren));
      i = next;
      continue;
    }
    Token word;
    bool in_quote = false;
    while (i < n) {
      std::size_t after = i;
      const char32_t w = next_code_point(text, after);
      if (in_quote) {
        if (w == U'"') {
          // Inside quotes a doubled quote is one literal quote, so "a""b" reads as a"b. A single
          // one ends the quoted section but not the word, and a section left open runs to the end
          // of the text.
          if (after < n && text[after] == '"') {
            word.text.push_back('"');
            i = after + 1;
          } else {
            in_quote = false;
            i = after;
          }
          continue;
        }
      } else {
        if (is_separator(w) || w == U'(' || w == U')') break;
        if (w == U'"') {
          in_quote = true;
          if (!word.quoted) {
            word.quoted = true;
            word.quote_at = word.text.size();
          }
          i = after;
          continue;
        }
      }
      word.text.append(text.substr(i, after - i));
      i = after;
    }
    // The word loop stopped at the parenthesis without reading it. For "ext:(jpg OR png)" it is
    // swallowed here as part of the group token; for "foo:(a)" the word "foo:" is kept and the
    // next round reads a plain Open.
    if (i < n && text[i] == '(' && !word.quoted && word.text.ends_with(':')) {
      const Property p = property_of(std::string_view(word.text).substr(0, word.text.size() - 1));
      if (p != Property::None) {
        out.push_back({Token::Kind::PropertyGroup, {}, false, std::string::npos, p});
        ++i;
        continue;
      }
    }
    if (word.quoted || !word.text.empty()) out.push_back(std::move(word));
  }
  return out;
}

using Clauses = std::vector<Clause>;

// Both sides are already ands of clauses, so joining them is appending. Clauses of b past the
// bound are dropped, which loosens the result of this step.
Clauses and_of(Clauses a, Clauses b) {
  for (Clause& c : b) {
    if (a.size() >= kMaxClauses) break;
    a.push_back(std::move(c));
  }
  return a;
}

// Spreads or over and: (a and b) or c becomes (a or c) and (b or c). The clause count is the
// product of both sides, so 10 by 10 stops at 64 instead of reaching 100. Terms of x are copied
// first, so in an overlong clause those of y are the first to go.
Clauses or_of(const Clauses& a, const Clauses& b) {
  Clauses out;
  for (const Clause& x : a)
    for (const Clause& y : b) {
      if (out.size() >= kMaxClauses) return out;
      Clause joined;
      joined.reserve(std::min(x.size() + y.size(), kMaxClauseTerms));
      for (const Term& t : x)
        if (joined.size() < kMaxClauseTerms) joined.push_back(t);
      for (const Term& t : y)
        if (joined.size() < kMaxClauseTerms) joined.push_back(t);
      out.push_back(std::move(joined));
    }
  return out;
}

// Not of an and-of-ors is an or-of-ands of the flipped terms, multiplied back out.
Clauses not_of(Clauses a) {
  if (a.empty()) return {};
  // Each clause needs a term to pick, or the indexing below would read past its end.
  for (const Clause& c : a)
    if (c.empty()) return {};
  for (Clause& c : a)
    for (Term& t : c) t.negated = !t.negated;
  Clauses out;
  // One term index per clause, counted like an odometer with the last clause turning fastest. For
  // not ((a or b) and c) the picks are 0,0 and 1,0, giving (not a or not c) and (not b or not c);
  // when the first index wraps, the combinations are used up.
  std::vector<std::size_t> pick(a.size(), 0);
  while (out.size() < kMaxClauses) {
    Clause clause;
    for (std::size_t k = 0; k < a.size() && clause.size() < kMaxClauseTerms; ++k)
      clause.push_back(a[k][pick[k]]);
    out.push_back(std::move(clause));
    std::size_t k = a.size();
    while (k > 0) {
      --k;
      if (++pick[k] < a[k].size()) break;
      pick[k] = 0;
      if (k == 0) return out;
    }
  }
  return out;
}

// The flag contains_or_wildcard leaves the choice between the two to term_of, which knows whether
// the word was quoted and holds a wildcard character.
struct NameOperator {
  std::string_view text;
  NameMatch match;
  bool negated;
  bool contains_or_wildcard;
};

// Longest first; "≠" only counts in a value of at least three bytes.
constexpr NameOperator kOperators[] = {
    {"<>", NameMatch::Equals, true, false},      {"\u2260", NameMatch::Equals, true, false},
    {"~<", NameMatch::BeginsWith, false, false}, {"~>", NameMatch::EndsWith, false, false},
    {"~=", NameMatch::Contains, false, true},    {"~~", NameMatch::Contains, false, true},
    {"~!", NameMatch::Contains, true, true},     {"-", NameMatch::Equals, true, false},
    {"~", NameMatch::Wildcard, false, false},    {"=", NameMatch::Equals, false, false},
};

// Makes one term from a word, using the property of the enclosing group unless the word names its
// own. Nothing is returned when no value is left, and the parser then passes over the word.
std::optional<Term> term_of(const Token& word, Property context,
                            const SearchExpression::Normaliser& normalise) {
  Property property = context;
  std::string_view value = word.text;
  const std::size_t colon = word.text.find(':');
  // A colon counts only ahead of the first quote: name:"a b" has it at 4 and the quote at 5, so it
  // sets the property, while "name:a" in full quotes is searched as text. An unknown prefix, as in
  // foo:bar, stays part of the word.
  if (colon != std::string::npos && (!word.quoted || colon < word.quote_at)) {
    const Property own = property_of(value.substr(0, colon));
    if (own != Property::None) {
      property = own;
      value = value.substr(colon + 1);
    }
  }
  // Operators are looked up in the normalised value, so the normaliser has to leave their
  // characters intact.
  std::string v = normalise(value);
  if (v.empty()) return std::nullopt;
  if (property == Property::None) {
    const bool wildcard = !word.quoted && has_wildcard(v);
    return Term{{wildcard ? TermTest::Kind::Wildcard : TermTest::Kind::Word, NameMatch::Contains,
                 std::move(v)},
                false};
  }
  // Used when no operator matches; its text is empty, so nothing is cut from the value. "foo" then
  // means contains foo, "~<foo" begins with foo and "-foo" is not equal to foo.
  NameOperator op{"", NameMatch::Contains, false, true};
  for (const NameOperator& candidate : kOperators) {
    if (candidate.text == "\u2260" && v.size() < 3) continue;
    if (std::string_view(v).starts_with(candidate.text)) {
      op = candidate;
      break;
    }
  }
  std::string rest = v.substr(op.text.size());
  if (rest.empty()) return std::nullopt;
  // Leading stars go first, then leading dots: "*.jpg" and ".jpg" both become "jpg", and "*.*"
  // becomes "*". Of the operator only the negation is kept; the fixed Contains lets equal
  // extension terms compare equal in clean_up.
  if (property == Property::Extension) {
    const std::size_t stars = rest.find_first_not_of('*');
    rest = stars == std::string::npos ? std::string() : rest.substr(stars);
    const std::size_t dots = rest.find_first_not_of('.');
    rest = dots == std::string::npos ? std::string() : rest.substr(dots);
    if (rest.empty()) return std::nullopt;
    return Term{{TermTest::Kind::Extension, NameMatch::Contains, std::move(rest)}, op.negated};
  }
  // An unquoted value with a wildcard character is matched as a pattern against the whole name, so
  // "a*" means starting with a, while "a" may stand anywhere in it.
  NameMatch match = op.match;
  if (op.contains_or_wildcard)
    match = !word.quoted && has_wildcard(rest) ? NameMatch::Wildcard : NameMatch::Contains;
  return Term{{TermTest::Kind::Name, match, std::move(rest)}, op.negated};
}

// The position is shared by the nested calls of group, so an inner call leaves the outer one just
// after its closing parenthesis.
struct Parser {
  const std::vector<Token>& tokens;
  const SearchExpression::Normaliser& normalise;
  std::size_t at = 0;

  // Joins operands strictly left to right with no precedence: "a OR b c" is (a or b) and c, "a b
  // OR c" is (a and b) or c. An empty result means that no operand was found, and a group left
  // open ends with the tokens.
  std::optional<Clauses> group(Property context, std::size_t depth, bool inside) {
    std::optional<Clauses> result;
    bool pending_or = false;
    bool pending_not = false;
    // Counts groups opened past the depth bound. Their contents are read as part of this group,
    // and each of their closing parentheses must be swallowed here or it would end this group
    // early.
    std::size_t skip = 0;
    while (at < tokens.size()) {
      const Token& token = tokens[at++];
      std::optional<Clauses> operand;
      switch (token.kind) {
        case Token::Kind::Word:
          if (!token.quoted) {
            if (token.text == "OR") {
              pending_or = true;
              continue;
            }
            // Joining by and is the default, so the word only cancels an OR before it.
            if (token.text == "AND") {
              pending_or = false;
              continue;
            }
            if (token.text == "NOT") {
              pending_not = !pending_not;
              continue;
            }
          }
          if (auto term = term_of(token, context, normalise)) operand = Clauses{Clause{std::move(*term)}};
          break;
        case Token::Kind::Open:
        case Token::Kind::PropertyGroup:
          if (depth >= kMaxGroupDepth) {
            ++skip;
            continue;
          }
          operand = group(token.kind == Token::Kind::PropertyGroup ? token.property : context,
                          depth + 1, true);
          break;
        case Token::Kind::Close:
          if (skip > 0) {
            --skip;
            continue;
          }
          if (inside) return result;
          continue;  // a stray closing parenthesis at the outermost level
      }
      if (!operand) continue;  // pending flags wait for the next operand
      if (pending_not) operand = not_of(std::move(*operand));
      // The first operand has nothing to its left, so an OR ahead of it has no effect.
      if (!result)
        result = std::move(operand);
      else if (pending_or)
        result = or_of(*result, *operand);
      else
        result = and_of(std::move(*result), std::move(*operand));
      pending_or = false;
      pending_not = false;
    }
    return result;
  }
};

// Multiplying out copies terms into many clauses, so repeats are common: "a OR a" leaves one
// clause with one term. Clauses compare in term order, so the same terms in another order stay as
// two.
void clean_up(Clauses& clauses) {
  for (Clause& clause : clauses) {
    Clause kept;
    for (Term& t : clause)
      if (std::ranges::find(kept, t) == kept.end()) kept.push_back(std::move(t));
    clause = std::move(kept);
  }
  Clauses kept;
  for (Clause& clause : clauses)
    if (!clause.empty() && std::ranges::find(kept, clause) == kept.end()) kept.push_back(std::move(clause));
  clauses = std::move(kept);
}

// A pattern of any length stays a pattern: the matcher refuses a name shorter than what the
// pattern needs before it runs. `compiled` is the pattern compiled ahead (null: compiled here).
bool wildcard_whole(std::string_view pattern, std::string_view text, const WildcardPattern* compiled) {
  return compiled != nullptr ? compiled->matches(text) : glob_matches(pattern, text);
}

// The pattern text is ignored once a compiled one is given, so the pointer must come from that
// same text.
bool wildcard_part(std::string_view pattern, std::string_view name, bool extensions, const WildcardPattern* compiled) {
  return compiled != nullptr ? name_pattern_search(*compiled, name, extensions)
                             : name_pattern_search(pattern, name, extensions);
}

// The pattern a term tests, when its test is a wildcard one.
std::optional<std::string_view> wildcard_of(const TermTest& test) {
  // Must cover the cases where test_of uses a compiled pattern; a case left out would be compiled
  // again on each test. The view returned points into the test's own text.
  const bool wildcard = test.kind == TermTest::Kind::Wildcard ||
                        (test.kind == TermTest::Kind::Name && test.name == NameMatch::Wildcard) ||
                        (test.kind == TermTest::Kind::Extension && has_wildcard(test.text));
  if (!wildcard) return std::nullopt;
  return test.text;
}

// Tests one term without its negation, which the callers apply. The file text counts for plain
// words only.
bool test_of(const TermTest& test, std::string_view name, std::optional<std::string_view> text,
             bool extensions, const WildcardPattern* compiled) {
  switch (test.kind) {
    case TermTest::Kind::Word:
      return name_contains(test.text, name, extensions) ||
             (text && text->find(test.text) != std::string_view::npos);
    case TermTest::Kind::Wildcard:
      return wildcard_part(test.text, name, extensions, compiled);
    case TermTest::Kind::Name:
      switch (test.name) {
        case NameMatch::Contains: return name_contains(test.text, name, extensions);
        case NameMatch::Equals: return name == test.text;
        case NameMatch::BeginsWith: return name.starts_with(test.text);
        case NameMatch::EndsWith: return name.ends_with(test.text);
        case NameMatch::Wildcard: return wildcard_whole(test.text, name, compiled);
      }
      return false;
    case TermTest::Kind::Extension: {
      const std::size_t dot = name.rfind('.');
      // The extension follows the last dot, so "a.tar.gz" gives "gz". A name whose only dot comes
      // first, like ".profile", has none, and a negated extension term therefore holds for it.
      const std::string_view ext =
          dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
      return has_wildcard(test.text) ? wildcard_whole(test.text, ext, compiled) : ext == test.text;
    }
  }
  return false;
}

// With no clauses this is true, and a clause without terms would be false, which is why clean_up
// removes such clauses.
bool all_clauses(const std::vector<Clause>& clauses, std::string_view name,
                 std::optional<std::string_view> text, bool extensions) {
  return std::ranges::all_of(clauses, [&](const Clause& clause) {
    return std::ranges::any_of(clause, [&](const Term& t) { return t.matches(name, text, extensions); });
  });
}

}  // namespace

// Comparing with the flag flips the answer of a negated term. No compiled pattern is at hand, so a
// wildcard is worked out anew on each call.
bool Term::matches(std::string_view name, std::optional<std::string_view> text, bool extensions) const {
  return test_of(test, name, text, extensions, nullptr) != negated;
}

SearchExpression SearchExpression::parse(std::string_view text, const Normaliser& normaliser) {
  const std::vector<Token> tokens = tokens_of(text);
  Parser parser{tokens, normaliser};
  SearchExpression out;
  // The tokens must outlive the parser, which only refers to them. At the outermost level group
  // runs to the last token, since a closing parenthesis returns only from an inner one.
  if (auto clauses = parser.group(Property::None, 0, false)) out.clauses = std::move(*clauses);
  clean_up(out.clauses);
  return out;
}

bool SearchExpression::matches(std::string_view name) const {
  return all_clauses(clauses, name, std::nullopt, extensions);
}

bool SearchExpression::matches_with_text(std::string_view name, std::string_view text) const {
  return all_clauses(clauses, name, text, extensions);
}

bool SearchExpression::matches_item(const Entry& entry) const {
  // Name and text are lower-cased, as the words of every caller that reads file texts are.
  const std::string name = lowercase_text(entry.name);
  // The file is read before any term is tested, so an expression on names alone also costs a read,
  // and a refused file fails even a negated term.
  const std::optional<std::string> text = read_searchable_text(entry);
  if (!text) return false;
  return all_clauses(clauses, name, std::string_view(*text), extensions);
}

// Reads the clauses from the member, as the parameter has been moved from. The indexes of
// patterns_ must stay in step with them, so the expression may not change afterwards.
CompiledSearchExpression::CompiledSearchExpression(SearchExpression expression) : expression_(std::move(expression)) {
  patterns_.reserve(expression_.clauses.size());
  for (const Clause& clause : expression_.clauses) {
    auto& compiled = patterns_.emplace_back();
    compiled.reserve(clause.size());
    for (const Term& term : clause) {
      // Other tests get an empty slot, so that slot t still belongs to term t.
      if (const auto pattern = wildcard_of(term.test)) compiled.emplace_back(std::in_place, compile_glob(*pattern));
      else compiled.emplace_back();
    }
  }
}

bool CompiledSearchExpression::matches_with_text(std::string_view name, std::string_view text) const {
  for (std::size_t c = 0; c < expression_.clauses.size(); ++c) {
    const Clause& clause = expression_.clauses[c];
    bool held = false;
    for (std::size_t t = 0; t < clause.size() && !held; ++t) {
      const auto& pattern = patterns_[c][t];
      // The inner loop ends at the first term that holds, as one is enough for its clause.
      held = test_of(clause[t].test, name, text, expression_.extensions, pattern ? &*pattern : nullptr) !=
             clause[t].negated;
    }
    if (!held) return false;
  }
  return true;
}

std::optional<std::string> read_searchable_text(const Entry& entry) {
  // These checks use what the entry already records and spare opening the file. A size may be
  // missing, so the real one is checked again after opening.
  if (entry.kind != EntryKind::File || entry.is_virtual || entry.is_symlink) return std::nullopt;
  if (entry.size && *entry.size > kMaxSearchableText) return std::nullopt;
  if (!entry.uri.starts_with("file://")) return std::nullopt;
  std::unique_ptr<char, decltype(&g_free)> path(g_filename_from_uri(entry.uri.c_str(), nullptr, nullptr),
                                                g_free);
  if (!path) return std::nullopt;
  // The path may have changed since it was listed: O_NOFOLLOW refuses a symlink put in its place,
  // and O_NONBLOCK keeps the open from waiting on a pipe that has no writer.
  const int fd = ::open(path.get(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes;
  // Asked of the open descriptor, not the path, so the answer is about the very file that is read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxSearchableText;
  if (ok) {
    // Read straight into the text, one byte more than the status says so that growth shows.
    std::size_t filled = 0;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
      // Keeps room for at least one byte, since a read of length zero returns 0 and would pass for
      // the end of the file. A 10-byte file gets 11 bytes: one read fills 10 and the next finds
      // the end.
      if (filled == bytes.size()) bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxSearchableText + 1));
      const ssize_t r = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        ok = r == 0;
        break;
      }
      filled += static_cast<std::size_t>(r);
      // A file that grew past the bound since its status is refused, not cut.
      if (filled > kMaxSearchableText) {
        ok = false;
        break;
      }
    }
    bytes.resize(filled);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  // A NUL in the first 8192 bytes marks the file as binary. One further on only fails the two
  // checks below, and the text is then mended.
  const std::string_view head = std::string_view(bytes).substr(0, std::min<std::size_t>(bytes.size(), 8192));
  if (head.find('\0') != std::string_view::npos) return std::nullopt;
  // Most texts are valid already (most of them ASCII): only the others are copied to be mended.
  const bool ascii = std::ranges::all_of(bytes, [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; });
  if (ascii || g_utf8_validate_len(bytes.data(), bytes.size(), nullptr) != FALSE) return lowercase_text(bytes);
  std::unique_ptr<char, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), g_free);
  return lowercase_text(valid.get());
}

std::vector<std::string> search_highlight_terms(std::string_view text, const SearchExpression::Normaliser& normaliser) {
  std::vector<std::string> out;
  for (const Clause& clause : SearchExpression::parse(text, normaliser).clauses)
    for (const Term& term : clause) {
      const TermTest& test = term.test;
      const bool word = test.kind == TermTest::Kind::Word ||
                        (test.kind == TermTest::Kind::Name && test.name != NameMatch::Wildcard);
      // The sign is the one left after parsing, so "NOT (a b)" yields nothing. In "a b OR c" the c
      // lands in two clauses and is listed once.
      if (term.negated || !word || test.text.empty() || std::ranges::contains(out, test.text)) continue;
      out.push_back(test.text);
    }
  return out;
}

}  // namespace tw
