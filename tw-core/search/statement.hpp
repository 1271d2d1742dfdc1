// The one way index code talks to SQLite: one statement per SQL text, values bound by
// position and counted, rows read by column name, transactions that roll back unless committed.
// A connection is used by one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/search/index_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tw {

template <typename T>
using IndexResult = std::expected<T, IndexError>;

// A bound value: NULL, a 64-bit integer, a double or UTF-8 text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string_view>;

// The Database kind with SQLite's code and its text for the connection.
[[nodiscard]] IndexError database_error(sqlite3* db, int code);

// One row of a running statement; good until the next step.
class SqlRow {
 public:
  explicit SqlRow(sqlite3_stmt* statement) : statement_(statement) {}
  [[nodiscard]] IndexResult<std::string> text(std::string_view column) const;
  [[nodiscard]] IndexResult<double> real(std::string_view column) const;
  [[nodiscard]] IndexResult<std::int64_t> integer(std::string_view column) const;
  // NULL gives none.
  [[nodiscard]] IndexResult<std::optional<std::int64_t>> optional_integer(std::string_view column) const;
  [[nodiscard]] IndexResult<bool> flag(std::string_view column) const;
  // A count: a negative stored value reads as 0.
  [[nodiscard]] IndexResult<std::uint64_t> count(std::string_view column) const;

 private:
  [[nodiscard]] IndexResult<int> column_of(std::string_view column, std::initializer_list<int> types) const;
  sqlite3_stmt* statement_;
};

using RowReader = std::function<std::optional<IndexError>(const SqlRow&)>;

// Prepares exactly one statement, binds exactly as many values as it has parameters, steps it
// to the end and hands every row to the reader (which may be empty). The first failure of the
// reader ends the run with it. Gives the number of rows changed.
[[nodiscard]] IndexResult<std::int64_t> run_statement(sqlite3* db, std::string_view sql,
                                                      std::span<const SqlValue> values,
                                                      const RowReader& reader = {});
[[nodiscard]] inline IndexResult<std::int64_t> run_statement(sqlite3* db, std::string_view sql,
                                                             std::initializer_list<SqlValue> values,
                                                             const RowReader& reader = {}) {
  return run_statement(db, sql, std::span<const SqlValue>(values.begin(), values.size()), reader);
}

// One statement prepared once and run many times (rows written in a loop): each run checks
// and binds its values as run_statement does.
// A statement that prepared without fault goes back to its connection's shelf when it is
// dropped, and the next prepare of the same text on that connection takes it from there:
// preparing the entry writes compiles their triggers too, and a scan writes thousands of batches.
class PreparedStatement {
 public:
  [[nodiscard]] static IndexResult<PreparedStatement> prepare(sqlite3* db, std::string_view sql);
  PreparedStatement(PreparedStatement&& other) noexcept
      : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), kept_as_(std::move(other.kept_as_)) {}
  PreparedStatement& operator=(PreparedStatement&&) = delete;
  PreparedStatement(const PreparedStatement&) = delete;
  ~PreparedStatement();
  [[nodiscard]] IndexResult<std::int64_t> run(std::span<const SqlValue> values, const RowReader& reader = {});

 private:
  PreparedStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  sqlite3* db_;
  sqlite3_stmt* statement_;
  // The text it is shelved under; empty while it may not be shelved.
  std::string kept_as_;
};

// Finalises the statements shelved for a connection; called before the connection is closed.
void forget_kept_statements(sqlite3* db);

// Drops the count of changed rows.
[[nodiscard]] inline IndexResult<void> without_count(IndexResult<std::int64_t> ran) {
  if (!ran) return std::unexpected(std::move(ran.error()));
  return {};
}

// Reads one row with the reader; none when the statement gives no row.
template <typename T>
[[nodiscard]] IndexResult<std::optional<T>> read_one(
    sqlite3* db, std::string_view sql, std::initializer_list<SqlValue> values,
    const std::function<IndexResult<T>(const SqlRow&)>& reader) {
  std::optional<T> out;
  auto ran = run_statement(db, sql, values, [&](const SqlRow& row) -> std::optional<IndexError> {
    if (out) return std::nullopt;
    auto value = reader(row);
    if (!value) return std::move(value.error());
    out = std::move(*value);
    return std::nullopt;
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return out;
}

// A transaction on one connection: rolled back when it goes without a commit (a failing
// rollback is dropped, so the first error stays the one reported).
class Transaction {
 public:
  enum class Kind { Immediate, Deferred };
  [[nodiscard]] static IndexResult<Transaction> begin(sqlite3* db, Kind kind);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();
  [[nodiscard]] IndexResult<void> commit();
  void rollback();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// Rolls back when the connection is inside a transaction.
void roll_back_if_open(sqlite3* db);

}  // namespace tw
