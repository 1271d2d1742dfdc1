/*
 * Turns the typed text into search terms and tests a setting's names and descriptions against
 * them. Parsing splits at spaces, joins two neighbouring words when they form a listed synonym,
 * and gives a term its plain words plus the token phrases of its synonym groups. Matching tries a
 * plain substring test first and falls back to the phrases, which are looked for among the names
 * alone. Typed text, synonyms and names all go through search_tokens, because phrases are compared
 * token by token.
 */
#include "tw-app/settings_page/search_query.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Entries that stand for one another; English, never translated.
const std::vector<std::vector<std::string_view>>& synonym_groups() {
  // Entries are compared after search_tokens, so a plural such as "themes" needs no entry of its
  // own.
  static const std::vector<std::vector<std::string_view>> groups{
      {"dark", "dark mode", "dark theme", "night mode", "night theme"},
      {"light mode", "light theme", "day mode"},
      {"theme", "colour scheme", "color scheme"},
      {"colour", "color"},
      {"zoom", "magnify", "magnification", "enlarge"},
      {"font", "typeface"},
      {"compact", "dense", "density", "condensed"},
      {"arrow", "chevron", "expander", "triangle", "disclosure", "caret", "twisty"},
      {"tree", "hierarchy", "subfolder"},
      {"sidebar", "navigation pane", "nav pane", "side panel", "left pane"},
      {"preview", "thumbnail"},
      {"picture", "image", "photo"},
      {"video", "movie", "film"},
      {"confirm", "confirmation", "prompt", "warning", "popup", "pop-up"},
      {"recycle bin", "trash", "wastebasket", "rubbish bin"},
      {"delete", "erase"},
      {"run", "execute", "launch"},
      {"program", "executable", "binary"},
      {"split", "dual pane", "two panes", "side by side", "commander"},
      {"breadcrumb", "crumb", "path bar"},
      {"drag", "drag and drop", "dnd"},
      {"reopen", "restore tabs", "remember tabs"},
      {"startup", "start up", "login", "logon", "boot"},
      {"zip", "archive", "compressed", "rar", "7z"},
      {"default app", "default file manager", "file association", "open with"},
      {"file picker", "file chooser", "save as", "open dialog", "save dialog"},
      {"index", "search cache"},
      {"watch", "monitor", "inotify", "auto refresh"},
      {"network", "smb", "samba", "nas", "remote"},
      {"folder size", "disk usage", "du"},
  };
  return groups;
}

std::string lower(std::string_view text) {
  std::unique_ptr<char, decltype(&g_free)> out(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), g_free);
  return out ? std::string(out.get()) : std::string();
}

glong characters(std::string_view text) {
  return g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
}

bool ends_with(const std::string& word, std::string_view ending) {
  return word.size() >= ending.size() &&
         word.compare(word.size() - ending.size(), ending.size(), ending) == 0;
}

// The part before the ending, when it holds more than two characters.
bool strip(std::string& word, std::string_view ending, std::string_view replacement = {}) {
  if (!ends_with(word, ending)) return false;
  const std::string stem = word.substr(0, word.size() - ending.size());
  // Characters are counted, not bytes. "uses" does not lose "es", because "us" is too short;
  // normalise then takes the "s" and gets "use".
  if (characters(stem) <= 2) return false;
  word = stem + std::string(replacement);
  return true;
}

// Expects lower case, since endings are compared byte for byte. The results have to agree with one
// another, not be real words: "themes" loses "es", "theme" loses "e", and both give "them".
std::string normalise(std::string word) {
  // Words kept whole although an ending would apply or seem to: "spacing" would become "spac", the
  // same token as "space".
  static constexpr std::array<std::string_view, 6> kKept{"thing",    "nothing", "setting",
                                                         "settings", "spacing", "padding"};
  if (std::ranges::find(kKept, word) != kKept.end()) return word;
  // The first ending that applies is folded, then a final "e".
  (void)(strip(word, "ies", "y") || strip(word, "ing") || strip(word, "ed") || strip(word, "es") ||
         (!ends_with(word, "ss") && strip(word, "s")));
  strip(word, "e");
  return word;
}

std::vector<std::string> split_at_space(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = text.data(); c < text.data() + text.size(); c = g_utf8_next_char(c)) {
    const gunichar ch = g_utf8_get_char(c);
    if (g_unichar_isspace(ch)) {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word.append(c, g_utf8_next_char(c) - c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The synonym groups holding an entry with these tokens.
std::vector<std::size_t> groups_with(const std::vector<std::string>& tokens) {
  std::vector<std::size_t> found;
  const auto& groups = synonym_groups();
  // The whole token lists must be equal: "theme" finds the group with "colour scheme", not the one
  // with "dark theme". The break keeps a group from being listed twice.
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::string_view entry : groups[g])
      if (search_tokens(entry) == tokens) {
        found.push_back(g);
        break;
      }
  return found;
}

SearchTerm make_term(const std::string& text) {
  SearchTerm term;
  term.words = split_at_space(lower(text));
  std::vector<std::string> tokens = search_tokens(text);
  // The typed tokens go first and a phrase already present is skipped, so "trash" ends with four:
  // trash, recycl bin, wastebasket and rubbish bin.
  term.phrases.push_back(tokens);
  for (std::size_t g : groups_with(tokens))
    for (std::string_view entry : synonym_groups()[g]) {
      std::vector<std::string> phrase = search_tokens(entry);
      if (std::ranges::find(term.phrases, phrase) == term.phrases.end())
        term.phrases.push_back(std::move(phrase));
    }
  return term;
}

bool has_run(const std::vector<std::string>& tokens, const std::vector<std::string>& phrase) {
  // An empty phrase, as from a term of pure punctuation, would otherwise be found at the start of
  // any name.
  if (phrase.empty() || phrase.size() > tokens.size()) return false;
  return std::ranges::search(tokens, phrase).begin() != tokens.end();
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    // Addresses are compared, not texts, so a later text equal to the first still gets its space.
    if (&text != &texts.front()) out += ' ';
    out += text;
  }
  return out;
}

}  // namespace

std::vector<std::string> search_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty()) tokens.push_back(normalise(lower(std::exchange(piece, {}))));
  };
  for (const char* c = text.data(); c < text.data() + text.size(); c = g_utf8_next_char(c)) {
    const gunichar ch = g_utf8_get_char(c);
    // Punctuation ends a token just as a space does: "pop-up" becomes "pop" and "up".
    if (g_unichar_isalnum(ch))
      piece.append(c, g_utf8_next_char(c) - c);
    else
      flush();
  }
  // The last token has no separator after it to flush it.
  flush();
  return tokens;
}

namespace {

// Every key cuts the names of every row again, and they are the same texts key after key: the
// cuts are kept by their text (a changed text is simply a new one).
const std::vector<std::string>& name_tokens_of(const std::string& name_text) {
  thread_local std::unordered_map<std::string, std::vector<std::string>> cuts;
  // Clearing bounds the memory. It also ends references returned earlier, so a caller must not
  // hold one over another call.
  if (cuts.size() > 4096) cuts.clear();
  auto [at, added] = cuts.try_emplace(name_text);
  if (added) at->second = search_tokens(name_text);
  return at->second;
}

}  // namespace

SearchQuery parse_search_query(std::string_view text) {
  SearchQuery query;
  const std::vector<std::string> words = split_at_space(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Pairs are tried from the left, and a word used in one is not used again: "night mode font"
    // gives the terms "night mode" and "font".
    if (i + 1 < words.size()) {
      const std::string pair = words[i] + " " + words[i + 1];
      if (!groups_with(search_tokens(pair)).empty()) {
        query.terms.push_back(make_term(pair));
        ++i;
        continue;
      }
    }
    query.terms.push_back(make_term(words[i]));
  }
  return query;
}

MatchOutcome match_search_texts(const SearchQuery& query, const std::vector<std::string>& names,
                                const std::vector<std::string>& descriptions) {
  // Neutral lets the caller tell "no search" from a hit or a miss.
  if (query.empty()) return MatchOutcome::Neutral;
  const std::string name_text = lower(joined(names));
  const std::string searched =
      query.names_only ? name_text : name_text + " " + lower(joined(descriptions));
  // Cut only when a term needs the phrases: most texts are settled by their words.
  const std::vector<std::string>* tokens = nullptr;
  // A single failing term rejects the setting. With "theme" typed and a setting named "Colour
  // scheme" whose description lacks the word, the substring test fails, but the phrase colour
  // schem is a run in the name tokens, so the term matches.
  for (const SearchTerm& term : query.terms) {
    const bool by_words = std::ranges::all_of(
        term.words, [&](const std::string& w) { return searched.find(w) != std::string::npos; });
    if (by_words) continue;
    if (tokens == nullptr) tokens = &name_tokens_of(name_text);
    const std::vector<std::string>& name_tokens = *tokens;
    if (std::ranges::none_of(term.phrases,
                             [&](const auto& phrase) { return has_run(name_tokens, phrase); }))
      return MatchOutcome::NotMatched;
  }
  return MatchOutcome::Matched;
}

std::string search_count_text(std::size_t count) {
  // Zero has its own sentence and does not go through the plural forms.
  if (count == 0) return translate("No matching settings");
  return fill_placeholders(
      translate_plural("{count} matching setting", "{count} matching settings", count),
      {{"count", std::to_string(count)}});
}

}  // namespace tw
