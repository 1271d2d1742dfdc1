// New files in a folder the index follows live: 10,000 files made in a watched folder, until the
// index holds them all, against a bulk upsert of the same rows into the same schema and triggers
// in one transaction. Also how long after the last file the index had them all.
#include <glib.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <thread>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/search_keys.hpp"
#include "tw-core/search/worker.hpp"

namespace {

namespace fs = std::filesystem;

std::int64_t count_of(const tw::SearchIndex& index, const std::string& sql) {
  auto connection = index.connection();
  if (!connection) std::abort();
  std::int64_t n = 0;
  auto ran = tw::run_statement(connection->get(), sql, {}, [&](const tw::SqlRow& row) -> std::optional<tw::IndexError> {
    n = row.integer("n").value_or(0);
    return std::nullopt;
  });
  if (!ran) std::abort();
  return n;
}

struct Round {
  double indexed = 0;  // first file made to all indexed
  double after_last = 0;
};

Round watched_round(const fs::path& base, std::size_t files) {
  const fs::path tree = base / "watched";
  fs::create_directories(tree);
  auto index = tw::SearchIndex::open(base / "orvalend");
  if (!index) std::abort();
  auto spawned = tw::IndexWorker::spawn(*index, tw::list_index_folder, tw::IndexChangeNotifier(), tw::IndexLimits{});
  if (!spawned) std::abort();
  std::shared_ptr<tw::IndexWorker> worker = std::move(*spawned);
  const std::string root = tw::policy_file_location(tree.string());
  if (!index->set_root(root, tw::RootCaching::Enabled, "Watched", tw::HiddenItems::Skip)) std::abort();
  const std::string ready = "SELECT COUNT(*) AS n FROM roots WHERE status='Ready'";
  while (count_of(*index, ready) != 1) {
    (void)worker->run({});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The tick thread runs a pass every second, and at once on new settings; here passes run
  // back to back so the figure is the index's own work.
  std::atomic<bool> done{false};
  std::thread ticks([&] {
    while (!done.load()) {
      (void)worker->run({});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files; ++i) std::ofstream(tree / std::format("new-{:05}.txt", i)) << "x";
  const auto last = std::chrono::steady_clock::now();
  const std::string held = "SELECT COUNT(*) AS n FROM entries WHERE root='" + root + "'";
  while (count_of(*index, held) != static_cast<std::int64_t>(files)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto end = std::chrono::steady_clock::now();
  done = true;
  ticks.join();
  worker->shutdown_and_join();
  return {std::chrono::duration<double>(end - start).count(), std::chrono::duration<double>(end - last).count()};
}

// The same rows written by one statement per row inside one transaction: a folder address of
// the same length and the same search text (name and folder key), so both sides feed the text
// index the same amount.
double bulk_upsert_round(const fs::path& base, std::size_t files) {
  auto index = tw::SearchIndex::open(base / "orvalend");
  if (!index) std::abort();
  const std::string root = tw::policy_file_location((base / "watched").string());
  const std::string folder_key = tw::location_key(root);
  if (!index->set_root(root, tw::RootCaching::Enabled, "Bulk", tw::HiddenItems::Skip)) std::abort();
  auto connection = index->connection();
  if (!connection) std::abort();
  sqlite3* db = connection->get();
  return bench::seconds([&] {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* insert = nullptr;
    const char* sql =
        "INSERT INTO entries(root, uri, parent, name, search_text, is_dir, hidden, size, modified, kind, type, "
        "generation, seen) VALUES(?1, ?2, ?3, ?4, ?5, 0, 0, 1, 0, 'file', 'text/plain', 'g', 0) "
        "ON CONFLICT(root, uri) DO UPDATE SET name=excluded.name, search_text=excluded.search_text";
    if (sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) std::abort();
    for (std::size_t i = 0; i < files; ++i) {
      const std::string name = std::format("new-{:05}.txt", i);
      const std::string uri = root + "/" + name;
      const std::string key = tw::search_text_of(name + " " + folder_key);
      sqlite3_bind_text(insert, 1, root.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, uri.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, root.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  });
}

}  // namespace

int main() {
  const std::size_t files = bench::env_number("TW_BENCH_WATCH_FILES", 10'000);
  const std::size_t rounds = bench::env_number("TW_BENCH_ROUNDS", 5);
  std::vector<double> program, peer, after_last;
  for (std::size_t r = 0; r < rounds; ++r) {
    gchar* made = g_dir_make_tmp("tw-bench-watch-XXXXXX", nullptr);
    const fs::path base = made;
    g_free(made);
    peer.push_back(bulk_upsert_round(base / "bulk", files));  // "bulk" and "live" are of one length
    const Round round = watched_round(base / "live", files);
    program.push_back(round.indexed);
    after_last.push_back(round.after_last);
    fs::remove_all(base);
    std::printf("round %zu: watched %.3f s (%.3f s after the last file), bulk upsert %.3f s\n", r + 1, round.indexed,
                round.after_last, peer.back());
  }
  std::printf("median: watched %.3f s, after the last file %.3f s (within 3 s), bulk upsert %.3f s\n",
              bench::median_of(program), bench::median_of(after_last), bench::median_of(peer));
  bench::paired_ratio_row("10,000 new watched files indexed / bulk upsert of the rows", program, peer, "<=2");
  return 0;
}
