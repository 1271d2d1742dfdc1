/*
 * Answers a search text from the cached entries. SearchIndex::query parses the text, cuts it to
 * its first terms and builds the WHERE text and its bound values side by side. It then puts the
 * match function and a progress handler on one connection, runs the statement and turns each row
 * into a hit; trimming to the limit and reading colour tags follow once the SQL is done. Both
 * hooks outlast the statement on the connection, so the handler is taken off again, while the
 * match function stays until a later registration replaces it.
 */
#include "tw-core/search/query.hpp"

#include <gio/gio.h>
#include <sqlite3.h>

#include <limits>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/search/index_entry.hpp"
#include "tw-core/search/search_keys.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

constexpr const char* kProgressKey = "sqlite3_progress_handler";
constexpr std::size_t kTagGroup = 256;

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) (void)next_code_point(text, at);
  return n;
}

// Empty for NULL, numbers, invalid UTF-8 and text with a zero byte inside, which g_utf8_validate
// rejects when given a length. sqlite3_value_text comes first because it may convert the value,
// and the size must be that of the converted text.
std::string_view text_argument(sqlite3_value* value) {
  if (sqlite3_value_type(value) != SQLITE_TEXT) return {};
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  const int size = sqlite3_value_bytes(value);
  if (bytes == nullptr || g_utf8_validate(bytes, size, nullptr) == FALSE) return {};
  return {bytes, static_cast<std::size_t>(size)};
}

void tw_matches(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const auto* expression = static_cast<const CompiledSearchExpression*>(sqlite3_user_data(context));
  if (argc != 2 || expression == nullptr) {
    sqlite3_result_int(context, 0);
    return;
  }
  const std::string name = search_text_of(text_argument(argv[0]));
  const std::string folder = search_text_of(location_key(text_argument(argv[1])));
  sqlite3_result_int(context, expression->matches_with_text(name, folder) ? 1 : 0);
}

int interrupt_when_cancelled(void* cancellable) {
  return g_cancellable_is_cancelled(static_cast<GCancellable*>(cancellable)) != FALSE ? 1 : 0;
}

// Quoting makes operators and punctuation in the word plain text. A quote inside is doubled, so
// a"b becomes "a""b"; a single one would end the phrase early.
std::string full_text_phrase(std::string_view word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::uint64_t> read_seconds(const SqlRow& row, std::string_view column, std::optional<IndexError>& failed) {
  auto value = row.real(column);
  if (!value) {
    failed = std::move(value.error());
    return std::nullopt;
  }
  return stored_seconds(*value);
}

// Failed text reads are gathered in `failed`, the first one winning, and tested once after the
// last text column. One unreadable column refuses the whole row.
IndexResult<SearchHit> read_search_row(const SqlRow& row) {
  SearchHit hit;
  std::optional<IndexError> failed;
  const auto text = [&](std::string_view column) {
    auto value = row.text(column);
    if (!value) {
      if (!failed) failed = std::move(value.error());
      return std::string();
    }
    return std::move(*value);
  };
  hit.uri = text("uri");
  hit.kind = entry_kind_from_stored(text("kind"));
  hit.parent = text("parent");
  hit.name = text("name");
  hit.type = text("type");
  const std::string status = text("status");
  if (failed) return std::unexpected(std::move(*failed));
  auto size = row.optional_integer("size");
  auto is_dir = row.flag("is_dir");
  auto hidden = row.flag("hidden");
  if (!size) return std::unexpected(std::move(size.error()));
  if (!is_dir) return std::unexpected(std::move(is_dir.error()));
  if (!hidden) return std::unexpected(std::move(hidden.error()));
  if (*size && **size >= 0) hit.size = static_cast<std::uint64_t>(**size);
  // A known kind overrules the stored flag, so `kind` and `is_dir` of a hit cannot disagree; the
  // flag decides for the remaining kinds.
  switch (hit.kind) {
    case EntryKind::Directory: hit.is_dir = true; break;
    case EntryKind::File:
    case EntryKind::Symlink:
    case EntryKind::Special: hit.is_dir = false; break;
    default: hit.is_dir = *is_dir;
  }
  hit.hidden = *hidden;
  hit.modified = read_seconds(row, "modified", failed);
  hit.seen = read_seconds(row, "seen", failed);
  hit.root_updated = read_seconds(row, "updated", failed);
  if (failed) return std::unexpected(std::move(*failed));
  hit.root_status = root_status_from_stored(status);
  hit.path_text = location_key(hit.uri);
  return hit;
}

std::string without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

// Takes the progress handler off however the run ends, so that a cancelled search never
// interrupts a later operation on the pooled connection.
struct ProgressHandlerReset {
  sqlite3* db;
  ~ProgressHandlerReset() { (void)set_query_progress_handler(db, kQueryProgressSteps, nullptr); }
};

}  // namespace

// Later clauses are kept whole or not at all, and the loop ends at the first that does not fit: of
// clauses with 12, 7 and 4 terms the first two make 19, the third would make 23, so it and
// whatever follows are dropped.
SearchExpression cut_to_query_terms(const SearchExpression& expression, bool& cut) {
  SearchExpression kept{{}, expression.extensions};
  std::size_t terms = 0;
  cut = false;
  for (const Clause& clause : expression.clauses) {
    if (terms + clause.size() > kMaxQueryTerms) {
      cut = true;
      // Dropping a clause of alternatives that stands alone would leave nothing to search.
      if (kept.clauses.empty())
        kept.clauses.emplace_back(clause.begin(), clause.begin() + static_cast<std::ptrdiff_t>(kMaxQueryTerms));
      break;
    }
    terms += clause.size();
    kept.clauses.push_back(clause);
  }
  return kept;
}

std::vector<std::string> required_query_words(const SearchExpression& expression) {
  std::vector<std::string> words;
  for (const Clause& clause : expression.clauses) {
    // A clause of several terms is a choice, so none of its words is required, and a negated word
    // must be absent. Narrowing by either would lose rows that tw_matches accepts.
    if (clause.size() != 1 || clause[0].negated) continue;
    const TermTest& test = clause[0].test;
    const bool plain = test.kind == TermTest::Kind::Word ||
                       (test.kind == TermTest::Kind::Name && test.name != NameMatch::Wildcard);
    if (plain && std::ranges::find(words, test.text) == words.end()) words.push_back(test.text);
  }
  return words;
}

// SQLite owns the copy and deletes it when the function is replaced or the connection closes, so
// `expression` may go away after this call.
IndexResult<void> register_match_function(sqlite3* db, const SearchExpression& expression) {
  auto* copy = new CompiledSearchExpression(expression);
  const int rc = sqlite3_create_function_v2(
      db, "tw_matches", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, copy, &tw_matches, nullptr, nullptr,
      [](void* data) { delete static_cast<CompiledSearchExpression*>(data); });
  // SQLite has run the destructor on a failure already.
  if (rc != SQLITE_OK) return std::unexpected(database_error(db, rc));
  return {};
}

IndexResult<void> set_query_progress_handler(sqlite3* db, int steps, GCancellable* cancellable) {
  if (cancellable == nullptr) {
    // The handler goes before the reference; the other way round SQLite could be left with a
    // pointer to a freed cancellable.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    (void)sqlite3_set_clientdata(db, kProgressKey, nullptr, nullptr);
    return {};
  }
  // This reference belongs to the client data slot, whose destructor drops it on replacement, on
  // clearing and when storing fails.
  g_object_ref(cancellable);
  const int rc = sqlite3_set_clientdata(db, kProgressKey, cancellable, g_object_unref);
  if (rc != SQLITE_OK) return std::unexpected(database_error(db, rc));
  sqlite3_progress_handler(db, steps, &interrupt_when_cancelled, cancellable);
  return {};
}

// A local path that cannot be formed or read also gives (false, 0), so (true, 0) means an item
// that was read and has no tags.
std::pair<bool, ColourTags> colour_tag_bits_of_uri(std::string_view uri) {
  if (!colour_tags_enabled() || !uri.starts_with("file:")) return {false, 0};
  const std::string address(uri);
  std::unique_ptr<char, decltype(&g_free)> path(g_filename_from_uri(address.c_str(), nullptr, nullptr), g_free);
  if (!path) return {false, 0};
  auto tags = colour_tags_of_path(path.get());
  if (!tags) return {false, 0};
  return {true, *tags};
}

IndexResult<IndexAnswer> SearchIndex::query(const IndexQuery& query, GCancellable* cancellable) const {
  const auto cancelled = [] { return std::unexpected(IndexError::of(IndexError::Kind::Cancelled)); };
  if (g_cancellable_is_cancelled(cancellable) != FALSE) return cancelled();
  if (char_count(query.text) > kMaxQueryChars) return std::unexpected(IndexError::of(IndexError::Kind::QueryTooLong));
  std::optional<std::string> scope;
  if (query.folder) {
    auto normal = normalise_location(*query.folder);
    if (!normal) return std::unexpected(IndexError::invalid(std::move(normal.error())));
    if (!normal->empty()) scope = std::move(*normal);
  }
  const auto started = std::chrono::steady_clock::now();
  SearchExpression expression = SearchExpression::parse(query.text, search_text_of);
  expression.extensions = query.extension_word_starts;
  IndexAnswer answer;
  // A limit of 0 becomes 1 and 5000 becomes 2000; the answer carries the limit used, not the one
  // asked for.
  if (query.limit) answer.limit = std::clamp<std::uint64_t>(*query.limit, 1, kMaxQueryLimit);
  // tw_matches gets the cut expression too: the whole one made a long text cost minutes over
  // a large cache.
  const SearchExpression searched = cut_to_query_terms(expression, answer.terms_cut);
  if (searched.clauses.empty()) {
    answer.elapsed = std::chrono::steady_clock::now() - started;
    return answer;
  }
  const std::vector<std::string> words = required_query_words(searched);
  std::vector<std::string> texts;  // owns what the values point into
  // `values` holds views into these strings, so the vector must not reallocate, as the characters
  // of a short string move with it. At most three are added: the phrases, `base` and `below`.
  texts.reserve(words.size() + 4);
  std::vector<SqlValue> values;
  // Each ? takes the next value, so a condition and its values must be appended together and in
  // the same order, with the LIMIT value last.
  std::string conditions = "r.enabled=1";
  if (!full_text_unavailable) {
    std::string phrases;
    for (const std::string& word : words) {
      // Shorter words are narrowed by instr alone: of "ab" and "song", just the second enters the
      // MATCH, and both get an instr test.
      if (char_count(word) < 3) continue;
      if (!phrases.empty()) phrases += " AND ";
      phrases += full_text_phrase(word);
    }
    if (!phrases.empty()) {
      conditions += " AND e.id IN (SELECT rowid FROM names_fts WHERE names_fts MATCH ?)";
      texts.push_back(std::move(phrases));
      values.emplace_back(std::string_view(texts.back()));
    }
  }
  for (const std::string& word : words) {
    conditions += " AND instr(e.search_text, ?)>0";
    values.emplace_back(std::string_view(word));
  }
  conditions += " AND tw_matches(e.name, e.parent)";
  if (scope) {
    texts.push_back(without_trailing_slashes(*scope));
    const std::string_view base = texts.back();
    texts.push_back(std::string(base) + "/");
    const std::string_view below = texts.back();
    conditions += " AND (e.uri=? OR substr(e.uri, 1, ?)=?)";
    values.emplace_back(base);
    // SQLite's substr counts characters in text, so a byte length would be too long for an address
    // with non-ASCII letters and the comparison would fail.
    values.emplace_back(static_cast<std::int64_t>(char_count(below)));
    values.emplace_back(below);
  }
  if (query.skip_hidden) conditions += " AND e.hidden=0";
  const std::string sql =
      "SELECT e.uri, e.parent, e.name, e.is_dir, e.size, e.modified, e.type, e.kind, e.hidden, e.seen,\n"
      "       r.updated, r.status\n"
      "FROM entries e JOIN roots r ON r.uri=e.root\n"
      "WHERE " +
      conditions +
      "\nGROUP BY e.uri\n"
      "ORDER BY e.is_dir DESC, e.name COLLATE NOCASE, e.uri\n"
      "LIMIT ?";
  // One row past the limit tells a capped answer from an exact fit: with a limit of 50, a 51st row
  // is dropped below and sets `capped`.
  values.emplace_back(answer.limit ? static_cast<std::int64_t>(*answer.limit + 1)
                                   : std::numeric_limits<std::int64_t>::max());

  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  sqlite3* db = connection->get();
  if (auto registered = register_match_function(db, searched); !registered)
    return std::unexpected(std::move(registered.error()));
  {
    ProgressHandlerReset reset{db};
    if (auto handler = set_query_progress_handler(db, kQueryProgressSteps, cancellable); !handler)
      return std::unexpected(std::move(handler.error()));
    auto ran = run_statement(db, sql, values, [&](const SqlRow& row) -> std::optional<IndexError> {
      auto hit = read_search_row(row);
      if (!hit) return std::move(hit.error());
      answer.hits.push_back(std::move(*hit));
      return std::nullopt;
    });
    if (!ran) {
      // An interrupted statement arrives here as an ordinary error; the cancellable decides
      // whether it is reported as Cancelled.
      if (g_cancellable_is_cancelled(cancellable) != FALSE) return cancelled();
      return std::unexpected(std::move(ran.error()));
    }
  }
  connection->release();
  if (answer.limit && answer.hits.size() > *answer.limit) {
    answer.hits.resize(static_cast<std::size_t>(*answer.limit));
    answer.capped = true;
  }
  if (colour_tags_enabled()) {
    // The progress handler is gone by now, so cancellation is tested once per group: 600 hits make
    // groups starting at 0, 256 and 512. Cancelling here discards the hits already found.
    for (std::size_t at = 0; at < answer.hits.size(); at += kTagGroup) {
      if (g_cancellable_is_cancelled(cancellable) != FALSE) return cancelled();
      const std::size_t end = std::min(answer.hits.size(), at + kTagGroup);
      for (std::size_t i = at; i < end; ++i)
        std::tie(answer.hits[i].tags_read, answer.hits[i].tags) = colour_tag_bits_of_uri(answer.hits[i].uri);
    }
  }
  answer.elapsed = std::chrono::steady_clock::now() - started;
  return answer;
}

}  // namespace tw
