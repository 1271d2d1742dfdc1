#include "tw-core/search/search_expression.hpp"

#include <glib.h>

#include <optional>

#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

bool has_wildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

struct Token {
  std::string text;
  bool quoted = false;
};

std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && g_ascii_isspace(text[i])) ++i;
    if (i >= text.size()) break;
    Token t;
    if (text[i] == '"') {
      t.quoted = true;
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            t.text.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text.push_back(text[i++]);
      }
    } else {
      while (i < text.size() && !g_ascii_isspace(text[i])) t.text.push_back(text[i++]);
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// The extension of a name for word and wildcard terms: 1 to 8 characters after the last dot,
// with a letter and no white space; the dot must not be the first character.
std::optional<std::size_t> word_extension_dot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name.substr(dot + 1);
  glong chars = g_utf8_strlen(ext.data(), static_cast<gssize>(ext.size()));
  if (chars < 1 || chars > 8) return std::nullopt;
  bool letter = false;
  for (const char* p = ext.data(); p < ext.data() + ext.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c)) return std::nullopt;
    if (g_unichar_isalpha(c)) letter = true;
  }
  if (!letter) return std::nullopt;
  return dot;
}

bool word_in(std::string_view word, std::string_view name, ExtensionMatch rule) {
  auto dot = word_extension_dot(name);
  std::size_t at = name.find(word);
  if (!dot) return at != std::string_view::npos;
  std::string_view ext = name.substr(*dot + 1);
  if (rule == ExtensionMatch::WholeOnly && (word == ext || word == name.substr(*dot))) return true;
  if (at == std::string_view::npos) return false;
  return rule == ExtensionMatch::WholeOnly ? at < *dot : at <= *dot + 1;
}

bool wildcard_whole(std::string_view pattern, std::string_view text) {
  if (pattern.size() > kMaxWildcardPattern) return text == pattern;
  return WildcardPattern(pattern, WildcardSyntax::WithSets, false).matches(text);
}

bool wildcard_part(std::string_view pattern, std::string_view name) {
  if (pattern.size() > kMaxWildcardPattern) return name.find(pattern) != std::string_view::npos;
  WildcardPattern compiled(pattern, WildcardSyntax::WithSets, false);
  // One pass: a match may start at any word start, so the start state joins there.
  WildcardRun run(compiled);
  bool previous_alnum = false;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    const bool alnum = g_unichar_isalnum(c);
    if (!previous_alnum || !alnum) run.add_start();
    if (run.at_end()) return true;
    run.step(c);
    previous_alnum = alnum;
  }
  if (run.at_end()) return true;
  if (auto dot = word_extension_dot(name))
    return compiled.matches(name.substr(*dot + 1)) || compiled.matches(name.substr(*dot));
  return false;
}

}  // namespace

std::vector<Clause> SearchExpression::parse(std::string_view text,
                                            const std::function<std::string(std::string_view)>& normalise) {
  std::vector<Clause> clauses;
  bool join_or = false;
  bool negate = false;
  for (Token& token : tokens_of(text)) {
    if (!token.quoted) {
      if (token.text == "OR") { join_or = !clauses.empty(); continue; }
      if (token.text == "AND") continue;
      if (token.text == "NOT") { negate = !negate; continue; }
    }
    std::optional<Term> term;
    std::string raw = token.text;
    if (!token.quoted && raw.size() > 1 && raw[0] == '-') {
      negate = !negate;
      raw.erase(0, 1);
    }
    if (!token.quoted && raw.find(':') != std::string::npos) {
      std::size_t colon = raw.find(':');
      std::string property = ascii_lower(raw.substr(0, colon));
      std::string value = raw.substr(colon + 1);
      if (property == "name" || property == "file" || property == "filename") {
        NameTermTest t;
        bool neg = false;
        struct Op { std::string_view op; NameTest test; bool negated; };
        static constexpr Op ops[] = {{"<>", NameTest::Equals, true}, {"\u2260", NameTest::Equals, true},
                                     {"~<", NameTest::BeginsWith, false}, {"~>", NameTest::EndsWith, false},
                                     {"~=", NameTest::Contains, false}, {"~~", NameTest::Contains, false},
                                     {"~!", NameTest::Contains, true}, {"=", NameTest::Equals, false},
                                     {"~", NameTest::Wildcard, false}};
        for (const Op& op : ops)
          if (value.starts_with(op.op)) {
            t.test = op.test;
            neg = op.negated;
            value.erase(0, op.op.size());
            break;
          }
        t.text = normalise(value);
        if (!t.text.empty()) term = Term{t, neg};
      } else if (property == "ext" || property == "fileext") {
        std::size_t skip = value.find_first_not_of("*.");
        value = skip == std::string::npos ? std::string() : value.substr(skip);
        std::string v = normalise(value);
        if (!v.empty()) term = Term{ExtensionTest{v}, false};
      }
    }
    if (!term) {
      std::string v = normalise(token.text.size() > raw.size() && !token.quoted ? raw : token.text);
      if (v.empty()) continue;
      if (!token.quoted && has_wildcard(v))
        term = Term{WildcardTest{v}, false};
      else
        term = Term{WordTest{v}, false};
    }
    if (negate) term->negated = !term->negated;
    negate = false;
    if (join_or)
      clauses.back().push_back(std::move(*term));
    else
      clauses.push_back(Clause(1, std::move(*term)));
    join_or = false;
  }
  return clauses;
}

bool SearchExpression::matches(const Term& term, std::string_view name, std::string_view second,
                               ExtensionMatch rule) {
  bool hit = std::visit(
      [&](const auto& t) -> bool {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, WordTest>) {
          return word_in(t.text, name, rule) ||
                 (!second.empty() && second.find(t.text) != std::string_view::npos);
        } else if constexpr (std::is_same_v<T, WildcardTest>) {
          return wildcard_part(t.pattern, name);
        } else if constexpr (std::is_same_v<T, NameTermTest>) {
          switch (t.test) {
            case NameTest::Contains: return word_in(t.text, name, rule);
            case NameTest::Equals: return name == t.text;
            case NameTest::BeginsWith: return name.starts_with(t.text);
            case NameTest::EndsWith: return name.ends_with(t.text);
            case NameTest::Wildcard: return wildcard_whole(t.text, name);
          }
          return false;
        } else {
          std::size_t dot = name.rfind('.');
          std::string_view ext = dot == std::string_view::npos || dot == 0 ? std::string_view()
                                                                          : name.substr(dot + 1);
          return has_wildcard(t.text) ? wildcard_whole(t.text, ext) : ext == t.text;
        }
      },
      term.test);
  return term.negated ? !hit : hit;
}

}  // namespace tw
