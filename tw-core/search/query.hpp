// The index query: a search text turned into one SQL statement over the cached entries, the
// full-text table and plain substring tests narrowing the rows and tw_matches deciding each
// one with the expression cut to its first terms. Runs on a worker thread; cancellable while
// SQLite runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/search/index.hpp"
#include "tw-core/search/search_expression.hpp"

namespace tw {

inline constexpr std::size_t kMaxQueryChars = 512;
// Terms a query keeps, for the narrowing and for tw_matches alike, so that each row costs
// little however long the text.
inline constexpr std::size_t kMaxQueryTerms = 20;
inline constexpr std::uint64_t kMaxQueryLimit = 2000;
inline constexpr int kQueryProgressSteps = 4000;

struct IndexQuery {
  std::string text;
  std::optional<std::string> folder{};
  std::optional<std::uint64_t> limit{};
  bool skip_hidden = false;
  // The extensionWordStarts preference, as the caller read it.
  bool extension_word_starts = false;
};

struct SearchHit {
  std::string uri;
  EntryKind kind = EntryKind::Unknown;
  std::optional<std::uint64_t> size;
  bool is_dir = false;
  std::string parent;
  std::string name;
  std::string type;
  std::optional<std::uint64_t> modified;
  std::optional<std::uint64_t> seen;
  bool hidden = false;
  std::optional<std::uint64_t> root_updated;
  RootStatus root_status = RootStatus::NotIndexed;
  std::string path_text;
  bool tags_read = false;
  ColourTags tags = 0;
};

struct IndexAnswer {
  std::vector<SearchHit> hits;
  std::chrono::steady_clock::duration elapsed{};
  std::optional<std::uint64_t> limit{};
  bool capped = false;
  // Terms past the first kMaxQueryTerms were left out of the search.
  bool terms_cut = false;
};

// The expression as a query searches it: the leading clauses while their terms come to at most
// kMaxQueryTerms; a first clause of more alternatives keeps its first ones. Sets `cut` when
// anything was left out.
[[nodiscard]] SearchExpression cut_to_query_terms(const SearchExpression& expression, bool& cut);

// The words every hit must contain: single-term clauses that are plain words or name tests
// of contains, equals, begins or ends, not negated; each once, in clause order.
[[nodiscard]] std::vector<std::string> required_query_words(const SearchExpression& expression);

// Installs tw_matches(name, parent) on the connection with its own compiled copy of the
// expression.
[[nodiscard]] IndexResult<void> register_match_function(sqlite3* db, const SearchExpression& expression);
// With a cancellable: SQLite is interrupted once it is cancelled. Without: the handler goes.
[[nodiscard]] IndexResult<void> set_query_progress_handler(sqlite3* db, int steps, GCancellable* cancellable);

// (read, bits) of an item's colour tags while tags are turned on; (false, 0) otherwise.
[[nodiscard]] std::pair<bool, ColourTags> colour_tag_bits_of_uri(std::string_view uri);

}  // namespace tw
