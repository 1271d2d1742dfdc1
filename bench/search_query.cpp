// The cached search: a four-letter word found in 5 % of 1,000,000 cached names, through the
// index query (full-text phrase, substring test and tw_matches on every candidate) against the
// same statement run on a plain connection without tw_matches.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <filesystem>
#include <format>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/search/index_entry.hpp"
#include "tw-core/search/query.hpp"

namespace {

// One name in twenty holds the word, so 50,000 of these match, far above the 2,000 hits asked for.
// The count must stay a multiple of the 10,000-item batch in cached_index, which writes full
// batches only: a remainder would never reach the index.
constexpr int kEntries = 1'000'000;
constexpr int kPerFolder = 1000;

// The index's folder, removed at exit after the index (made before it, so destroyed after it).
const std::filesystem::path& index_folder() {
  static const struct Folder {
    std::filesystem::path path;
    Folder() {
      gchar* dir = g_dir_make_tmp("tw-bench-index-XXXXXX", nullptr);
      // The index sits one level below the temporary folder, which is why the destructor removes
      // the parent path. The error_code overload there keeps a failed removal from throwing out of
      // a destructor.
      path = std::filesystem::path(dir) / "orvalend";
      g_free(dir);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path.parent_path(), ec);
    }
  } folder;
  return folder.path;
}

// Built on the first call and shared by both benchmarks, which call it before their timed loops,
// so filling the index is never measured.
const tw::SearchIndex& cached_index() {
  static const tw::SearchIndex index = [] {
    const std::filesystem::path& folder = index_folder();
    auto opened = tw::SearchIndex::open(folder);
    if (!opened) std::abort();
    const std::string root = "file:///bench";
    if (!opened->set_root(root, tw::RootCaching::Enabled, "Bench", tw::HiddenItems::Include)) std::abort();
    auto generation = opened->begin_root_scan(root);
    if (!generation) std::abort();
    std::vector<tw::IndexEntry> batch;
    for (int i = 0; i < kEntries; ++i) {
      tw::IndexEntry item;
      // Every twentieth name holds the word.
      item.name = i % 20 == 0 ? std::format("memo-{:07d}.txt", i) : std::format("note-{:07d}.txt", i);
      item.uri = std::format("{}/d{:04d}/{}", root, i / kPerFolder, item.name);
      item.kind = tw::EntryKind::File;
      item.size = 100;
      batch.push_back(std::move(item));
      if (batch.size() == 10'000) {
        if (!opened->write_scan_batch(root, *generation, batch, batch.size())) std::abort();
        batch.clear();
      }
    }
    if (!opened->finish_root_scan(root, *generation, std::nullopt)) std::abort();
    return std::move(*opened);
  }();
  return index;
}

void BM_IndexQuery(benchmark::State& state) {
  const tw::SearchIndex& index = cached_index();
  for (auto _ : state) {
    auto answer = index.query({.text = "memo", .limit = 2000}, nullptr);
    // With 50,000 matches the limit must be filled exactly; fewer hits would mean a broken index
    // or query, and a meaningless time.
    if (!answer || answer->hits.size() != 2000) state.SkipWithError("the query failed");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_IndexQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainStatement(benchmark::State& state) {
  const tw::SearchIndex& index = cached_index();
  // Taken once outside the loop, so the time covers the statement and not getting a connection.
  auto connection = index.connection();
  if (!connection) {
    state.SkipWithError("no connection");
    return;
  }
  // LIMIT applies after the grouping and ordering, so it caps the rows returned, not the matches
  // to be considered.
  const char* sql =
      "SELECT e.uri, e.parent, e.name, e.is_dir, e.size, e.modified, e.type, e.kind, e.hidden, e.seen,\n"
      "       r.updated, r.status\n"
      "FROM entries e JOIN roots r ON r.uri=e.root\n"
      "WHERE r.enabled=1 AND e.id IN (SELECT rowid FROM names_fts WHERE names_fts MATCH ?) AND "
      "instr(e.search_text, ?)>0\n"
      "GROUP BY e.uri\nORDER BY e.is_dir DESC, e.name COLLATE NOCASE, e.uri\nLIMIT ?";
  for (auto _ : state) {
    std::size_t rows = 0;
    // Bound in the order of the question marks: the quoted full-text phrase, the bare substring
    // for instr, and a limit one above the other benchmark's 2,000.
    auto ran = tw::run_statement(connection->get(), sql, {std::string_view("\"memo\""), std::string_view("memo"), std::int64_t{2001}},
                                 [&](const tw::SqlRow& row) -> std::optional<tw::IndexError> {
                                   auto uri = row.text("uri");
                                   benchmark::DoNotOptimize(uri);
                                   ++rows;
                                   return std::nullopt;
                                 });
    if (!ran || rows != 2001) state.SkipWithError("the statement failed");
  }
}
BENCHMARK(BM_PlainStatement)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The two names must match the registered functions, with the /real_time suffix that UseRealTime
  // adds; rename or re-time a benchmark and these strings must follow.
  return bench::run_with_ratios(argc, argv,
                                {{"cached query: index query / the same SQL without tw_matches",
                                  "BM_IndexQuery/real_time", "BM_PlainStatement/real_time", "<=2"}},
                                5);
}
