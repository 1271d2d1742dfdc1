// The words typed into the Settings search field, and whether a setting's texts match them:
// words are looked for anywhere, and a word or two forming a known synonym also as whole words
// among the setting's names, with plural and -ing endings folded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct SearchTerm {
  std::vector<std::string> words;                 // lower case
  std::vector<std::vector<std::string>> phrases;  // token runs looked for among the names
  friend bool operator==(const SearchTerm&, const SearchTerm&) = default;
};

struct SearchQuery {
  std::vector<SearchTerm> terms;
  // Looks for the words in the names only, not in the descriptions.
  bool names_only = false;
  [[nodiscard]] bool empty() const { return terms.empty(); }
};

enum class MatchOutcome { Neutral, Matched, NotMatched };

// The text's words, lower-cased and with common English endings folded ("themes" -> "them").
[[nodiscard]] std::vector<std::string> search_tokens(std::string_view text);
[[nodiscard]] SearchQuery parse_search_query(std::string_view text);
[[nodiscard]] MatchOutcome match_search_texts(const SearchQuery& query,
                                              const std::vector<std::string>& names,
                                              const std::vector<std::string>& descriptions);
// "No matching settings", or "{count} matching setting(s)".
[[nodiscard]] std::string search_count_text(std::size_t count);

}  // namespace tw
