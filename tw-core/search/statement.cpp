/*
 * Runs SQL text on a SQLite connection and returns failures as values. A run takes a reset
 * statement of the same text from a process-wide shelf or compiles one, binds the values, steps to
 * the end and passes each row to the reader as an SqlRow. Dropping the PreparedStatement shelves
 * it again, up to 32 per connection, so forget_kept_statements has to run before the connection
 * closes. BEGIN and COMMIT take the same path, while rollbacks go straight to SQLite.
 */
#include "tw-core/search/statement.hpp"

#include <sqlite3.h>

#include <cctype>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace tw {

// SQLite keeps only the message of the connection's latest call, so build the error before making
// another call on db.
IndexError database_error(sqlite3* db, int code) {
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return IndexError::database(code, text != nullptr ? text : "");
}

namespace {

// Judges what follows the first statement: the rest of "SELECT 1; " passes, that of "SELECT 1;
// SELECT 2" does not, and neither does a trailing comment.
bool only_white_space(const char* text) {
  for (; *text != '\0'; ++text)
    if (std::isspace(static_cast<unsigned char>(*text)) == 0) return false;
  return true;
}

IndexError misuse(std::string text) { return IndexError::database(SQLITE_MISUSE, std::move(text)); }

// Reset statements by connection, the most recently shelved last. Queries built from a search's
// text pass through too, so each connection keeps only its latest few.
constexpr std::size_t kKeptPerConnection = 32;

struct KeptStatement {
  std::string sql;
  sqlite3_stmt* statement;
};

struct StatementShelf {
  std::mutex mutex;
  std::unordered_map<sqlite3*, std::deque<KeptStatement>> by_connection;
};

// Never destroyed, so a statement dropped while the program exits still finds the shelf.
StatementShelf& shelf() {
  static auto* kept = new StatementShelf;
  return *kept;
}

// Removes the statement from the shelf, so two holders never share one; a second prepare of the
// same text meanwhile takes another shelved copy or compiles its own.
sqlite3_stmt* take_kept(sqlite3* db, std::string_view sql) {
  StatementShelf& s = shelf();
  std::lock_guard lock(s.mutex);
  auto found = s.by_connection.find(db);
  if (found == s.by_connection.end()) return nullptr;
  std::deque<KeptStatement>& kept = found->second;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (it->sql != sql) continue;
    sqlite3_stmt* statement = it->statement;
    // The base of a reverse iterator lies one past its element, so the base of the next one is the
    // element itself.
    kept.erase(std::next(it).base());
    return statement;
  }
  return nullptr;
}

// The reset ends any read still open and the clearing drops the bound texts, so a shelved
// statement holds neither. The 33rd on a connection pushes out the oldest, which is finalised
// after the lock is released.
void shelve(sqlite3* db, std::string sql, sqlite3_stmt* statement) {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  sqlite3_stmt* dropped = nullptr;
  {
    StatementShelf& s = shelf();
    std::lock_guard lock(s.mutex);
    std::deque<KeptStatement>& kept = s.by_connection[db];
    kept.push_back({std::move(sql), statement});
    if (kept.size() > kKeptPerConnection) {
      dropped = kept.front().statement;
      kept.pop_front();
    }
  }
  if (dropped != nullptr) sqlite3_finalize(dropped);
}

}  // namespace

// sqlite3_close refuses a connection that still has statements. The shelf is also keyed by
// address, so an entry left behind could be handed to a later connection at the same address.
void forget_kept_statements(sqlite3* db) {
  std::deque<KeptStatement> kept;
  {
    StatementShelf& s = shelf();
    std::lock_guard lock(s.mutex);
    auto found = s.by_connection.find(db);
    if (found == s.by_connection.end()) return;
    kept = std::move(found->second);
    s.by_connection.erase(found);
  }
  for (const KeptStatement& k : kept) sqlite3_finalize(k.statement);
}

// The stored type is checked because SQLite converts silently: the text "abc" read as an integer
// would give 0. Here that is an error, and so is NULL unless the caller lists it.
IndexResult<int> SqlRow::column_of(std::string_view column, std::initializer_list<int> types) const {
  const int n = sqlite3_column_count(statement_);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(statement_, i);
    if (name == nullptr || column != name) continue;
    const int type = sqlite3_column_type(statement_, i);
    for (int t : types)
      if (t == type) return i;
    return std::unexpected(misuse("column " + std::string(column) + " has the wrong type"));
  }
  return std::unexpected(misuse("no column " + std::string(column)));
}

IndexResult<std::string> SqlRow::text(std::string_view column) const {
  auto i = column_of(column, {SQLITE_TEXT});
  if (!i) return std::unexpected(std::move(i.error()));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, *i));
  // The length comes from SQLite, asked for after the text, so a NUL inside the value does not cut
  // it short.
  return std::string(bytes != nullptr ? bytes : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, *i)));
}

IndexResult<double> SqlRow::real(std::string_view column) const {
  auto i = column_of(column, {SQLITE_FLOAT, SQLITE_INTEGER});
  if (!i) return std::unexpected(std::move(i.error()));
  return sqlite3_column_double(statement_, *i);
}

IndexResult<std::int64_t> SqlRow::integer(std::string_view column) const {
  auto i = column_of(column, {SQLITE_INTEGER});
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, *i));
}

IndexResult<std::optional<std::int64_t>> SqlRow::optional_integer(std::string_view column) const {
  auto i = column_of(column, {SQLITE_INTEGER, SQLITE_NULL});
  if (!i) return std::unexpected(std::move(i.error()));
  if (sqlite3_column_type(statement_, *i) == SQLITE_NULL) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(sqlite3_column_int64(statement_, *i));
}

IndexResult<bool> SqlRow::flag(std::string_view column) const {
  return integer(column).transform([](std::int64_t v) { return v != 0; });
}

IndexResult<std::uint64_t> SqlRow::count(std::string_view column) const {
  return integer(column).transform([](std::int64_t v) { return v < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(v); });
}

IndexResult<PreparedStatement> PreparedStatement::prepare(sqlite3* db, std::string_view sql) {
  if (sqlite3_stmt* kept = take_kept(db, sql)) {
    PreparedStatement out(db, kept);
    out.kept_as_ = std::string(sql);
    return out;
  }
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  // Owns raw from here, so the early returns below finalise it: kept_as_ stays empty until the
  // text has passed the checks, and the destructor shelves only a named statement.
  PreparedStatement out(db, raw);
  if (rc != SQLITE_OK) return std::unexpected(database_error(db, rc));
  if (raw == nullptr) return std::unexpected(misuse("an empty statement"));
  // The SQL need not be NUL-terminated: judge the rest by its length.
  if (tail != nullptr && tail < sql.data() + sql.size() &&
      !only_white_space(std::string(tail, sql.data() + sql.size()).c_str()))
    return std::unexpected(misuse("more than one statement in one text"));
  out.kept_as_ = std::string(sql);
  return out;
}

PreparedStatement::~PreparedStatement() {
  if (statement_ == nullptr) return;
  if (kept_as_.empty()) {
    sqlite3_finalize(statement_);
  } else {
    shelve(db_, std::move(kept_as_), statement_);
  }
}

IndexResult<std::int64_t> PreparedStatement::run(std::span<const SqlValue> values, const RowReader& reader) {
  // Whatever the last run left (a failed step, bound texts) goes before this one.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  const int parameters = sqlite3_bind_parameter_count(statement_);
  // SQLite treats an unbound parameter as NULL without complaint, so a wrong number of values is
  // refused before the first step.
  if (parameters != static_cast<int>(values.size()))
    return std::unexpected(misuse("the statement takes " + std::to_string(parameters) + " values, not " +
                                  std::to_string(values.size())));
  int rc = SQLITE_OK;
  for (int i = 0; i < parameters; ++i) {
    const SqlValue& value = values[static_cast<std::size_t>(i)];
    if (std::holds_alternative<std::nullptr_t>(value)) {
      rc = sqlite3_bind_null(statement_, i + 1);
    } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement_, i + 1, *n);
    } else if (const auto* d = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(statement_, i + 1, *d);
    } else {
      const std::string_view text = std::get<std::string_view>(value);
      rc = sqlite3_bind_text64(statement_, i + 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return std::unexpected(database_error(db_, rc));
  }
  for (;;) {
    rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return std::unexpected(database_error(db_, rc));
    if (reader) {
      // This return leaves the statement in mid-run; the next run, or shelving it, resets it.
      if (auto failed = reader(SqlRow(statement_))) return std::unexpected(std::move(*failed));
    }
  }
  sqlite3_reset(statement_);
  // SQLite's counter belongs to the last INSERT, UPDATE or DELETE on the connection. A SELECT or
  // BEGIN leaves it as it was, so the result says nothing about such a run.
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

IndexResult<std::int64_t> run_statement(sqlite3* db, std::string_view sql, std::span<const SqlValue> values,
                                        const RowReader& reader) {
  auto statement = PreparedStatement::prepare(db, sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->run(values, reader);
}

// Some errors make SQLite end the transaction by itself; autocommit is then on again, and a
// ROLLBACK would only fail.
void roll_back_if_open(sqlite3* db) {
  if (db != nullptr && sqlite3_get_autocommit(db) == 0) (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

IndexResult<Transaction> Transaction::begin(sqlite3* db, Kind kind) {
  auto begun = run_statement(db, kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED", {});
  if (!begun) return std::unexpected(std::move(begun.error()));
  return Transaction(db);
}

Transaction::~Transaction() { rollback(); }

void Transaction::rollback() {
  roll_back_if_open(db_);
  db_ = nullptr;
}

IndexResult<void> Transaction::commit() {
  // Given up first, so the destructor has nothing left to roll back. A COMMIT that fails, as on a
  // busy database, can leave the transaction open, hence the rollback below; done already holds
  // the commit's own error.
  sqlite3* db = std::exchange(db_, nullptr);
  auto done = run_statement(db, "COMMIT", {});
  if (!done) {
    roll_back_if_open(db);
    return std::unexpected(std::move(done.error()));
  }
  return {};
}

}  // namespace tw
