// A full scan of a new cached folder: 70,000 files in 7,000 folders, from asking the index to
// cache the folder until its root reads 'Ready' (the index worker, its index thread and the GIO
// lister as the application runs them), against find -printf of the same tree loaded into the
// same schema and triggers by the sqlite3 program in one transaction, and loaded in one
// transaction per folder with the index's own pragmas (the shape of the scan's batches: a
// folder's listing is one batch here). Rounds interleaved,
// medians; plocate's updatedb over the same tree is reported when it is installed.
// TW_BENCH_SCAN_FILES, TW_BENCH_SCAN_FOLDERS and TW_BENCH_ROUNDS set the sizes, TW_BENCH_DIR
// the folder the tree is made in; a round of 100,000 files (both sides) took 16 s on a quiet machine.
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <thread>
#include <unordered_set>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "bench/search_trees.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/service.hpp"

namespace {

namespace fs = std::filesystem;

std::int64_t count_of(const tw::SearchIndex& index, const std::string& sql, std::string_view root) {
  auto connection = index.connection();
  if (!connection) std::abort();
  std::int64_t n = 0;
  auto ran = tw::run_statement(connection->get(), sql, {root}, [&](const tw::SqlRow& row) -> std::optional<tw::IndexError> {
    n = row.integer("n").value_or(0);
    return std::nullopt;
  });
  if (!ran) std::abort();
  return n;
}

// From the caching request to 'Ready', with the tick thread's pass once a second as the
// application runs it.
double program_round(const fs::path& tree, const fs::path& work, std::int64_t entries) {
  auto index = tw::SearchIndex::open(work / "index");
  if (!index) std::abort();
  auto started = tw::start_index_worker(*index, tw::IndexChangeNotifier());
  if (!started) std::abort();
  std::shared_ptr<tw::IndexWorker> worker = std::move(*started);
  if (!worker->run({})) std::abort();  // takes the owner lock
  std::atomic<bool> done{false};
  std::thread ticks([&] {
    for (int tenth = 1; !done.load(); ++tenth) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (tenth % 10 == 0) (void)worker->run({});
    }
  });
  const std::string root = tw::policy_file_location(tree.string());
  const double took = bench::seconds([&] {
    if (!worker->set_root_caching(root, false, "Bench", true)) std::abort();
    while (count_of(*index, "SELECT COUNT(*) AS n FROM roots WHERE uri=?1 AND status='Ready'", root) != 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  done = true;
  ticks.join();
  worker->shutdown_and_join();
  const std::int64_t held = count_of(*index, "SELECT COUNT(*) AS n FROM entries WHERE root=?1", root);
  if (held != entries) {
    std::fprintf(stderr, "the scan indexed %lld entries, not %lld\n", static_cast<long long>(held),
                 static_cast<long long>(entries));
    std::exit(1);
  }
  return took;
}

// The insert of find's rows (those of one parent, when `parent` is given): the address, parent,
// name, a search text of the name and the folder, kind, size and time, through the same
// triggers (names, counts, revision).
std::string insert_rows(const fs::path& tree, const std::string* parent) {
  std::string where;
  if (parent != nullptr) {
    where = " WHERE parent='";
    for (const char c : *parent) where += c == '\'' ? std::string("''") : std::string(1, c);
    where += "'";
  }
  return std::format(
      "INSERT INTO entries(root, uri, parent, name, search_text, is_dir, hidden, size, modified, kind, type,\n"
      "  generation, seen)\n"
      "SELECT 'file://{0}', 'file://' || path, 'file://' || parent, name, lower(name || ' ' || parent), type='d', 0,\n"
      "  CASE type WHEN 'd' THEN NULL ELSE size END, modified, CASE type WHEN 'd' THEN 'directory' ELSE 'file' END,\n"
      "  'Document', 'g', 0 FROM listed{1};\n",
      tree.string(), where);
}

// One commit per folder, as the scan's batches land: the folders in find's order, each once.
void write_folder_batches(const fs::path& tree, const fs::path& listing, const fs::path& batches) {
  std::ifstream in(listing);
  std::ofstream out(batches);
  std::unordered_set<std::string> seen;
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    std::string parent = line.substr(first + 1, second - first - 1);
    if (!seen.insert(parent).second) continue;
    out << "BEGIN IMMEDIATE;\n" << insert_rows(tree, &parent) << "COMMIT;\n";
  }
}

// The same rows from find's listing loaded by the sqlite3 program: in one transaction, or with
// `per_folder` in one a folder under the index's own pragmas.
double peer_round(const fs::path& tree, const fs::path& work, std::int64_t entries, bool per_folder) {
  const fs::path database = work / "index";
  {
    auto index = tw::SearchIndex::open(database);
    if (!index) std::abort();
    const std::string root = tw::policy_file_location(tree.string());
    if (!index->set_root(root, tw::RootCaching::Enabled, "Bench", tw::HiddenItems::Skip)) std::abort();
  }
  const fs::path listing = work / "listing.tsv";
  const fs::path script = work / "load.sql";
  const fs::path batches = work / "batches.sql";
  const std::string table = std::format(
      "CREATE TEMP TABLE listed(path TEXT, parent TEXT, name TEXT, type TEXT, size INTEGER, modified REAL);\n"
      ".mode tabs\n"
      ".import '{}' listed\n",
      listing.string());
  if (per_folder)
    std::ofstream(script) << ".bail on\nPRAGMA synchronous=NORMAL;\nPRAGMA temp_store=MEMORY;\n" << table
                          << "CREATE INDEX temp.listed_parent ON listed(parent);\n"
                          << std::format(".read '{}'\n", batches.string());
  else
    std::ofstream(script) << ".bail on\nBEGIN IMMEDIATE;\n" << table << insert_rows(tree, nullptr) << "COMMIT;\n";
  const fs::path db = database / tw::kIndexDatabaseName;
  const std::string find = std::format("find {} -mindepth 1 -printf '%p\\t%h\\t%f\\t%y\\t%s\\t%T@\\n' > {}",
                                       bench::quoted(tree), bench::quoted(listing));
  const std::string load = std::format("sqlite3 {} < {}", bench::quoted(db), bench::quoted(script));
  const double took = bench::seconds([&] {
    if (!per_folder) {
      if (!bench::shell(find + " && " + load)) std::exit(1);
      return;
    }
    if (!bench::shell(find)) std::exit(1);
    write_folder_batches(tree, listing, batches);
    if (!bench::shell(load)) std::exit(1);
  });
  auto index = tw::SearchIndex::open(database);
  if (!index) std::abort();
  const std::int64_t held = count_of(*index, "SELECT COUNT(*) AS n FROM entries WHERE root=?1",
                                     "file://" + tree.string());
  if (held != entries) {
    std::fprintf(stderr, "the sqlite3 load holds %lld entries, not %lld\n", static_cast<long long>(held),
                 static_cast<long long>(entries));
    std::exit(1);
  }
  return took;
}

}  // namespace

int main() {
  const std::size_t files = bench::env_number("TW_BENCH_SCAN_FILES", 70'000);
  const std::size_t folders = std::max<std::size_t>(1, bench::env_number("TW_BENCH_SCAN_FOLDERS", 7'000));
  const std::size_t rounds = std::max<std::size_t>(1, bench::env_number("TW_BENCH_ROUNDS", 5));
  if (!bench::has_program("sqlite3")) {
    std::printf("no sqlite3 program: nothing to compare with\n");
    return 77;
  }
  const fs::path base = bench::make_disk_folder("tw-bench-scan-XXXXXX");
  const fs::path tree = base / "tree";
  const double made = bench::seconds([&] { bench::make_name_tree(tree, files, folders); });
  const auto entries = static_cast<std::int64_t>(files + folders - 1);
  std::printf("tree: %zu files in %zu folders, made in %.1f s; %zu rounds\n", files, folders, made, rounds);
  const bool updatedb = bench::has_program("updatedb");
  std::vector<double> program, peer, batched, plocate;
  for (std::size_t r = 0; r < rounds; ++r) {
    const fs::path work = base / std::format("round-{}", r);
    fs::create_directories(work / "program");
    fs::create_directories(work / "peer");
    fs::create_directories(work / "batched");
    // The order turns each round, so neither side always finds the other's caches warm.
    if (r % 2 == 0) {
      peer.push_back(peer_round(tree, work / "peer", entries, false));
      batched.push_back(peer_round(tree, work / "batched", entries, true));
    }
    program.push_back(program_round(tree, work / "program", entries));
    if (r % 2 == 1) {
      batched.push_back(peer_round(tree, work / "batched", entries, true));
      peer.push_back(peer_round(tree, work / "peer", entries, false));
    }
    if (updatedb)
      plocate.push_back(bench::seconds([&] {
        (void)bench::shell(std::format("updatedb -l 0 -U {} -o {}", bench::quoted(tree), bench::quoted(work / "plocate.db")));
      }));
    fs::remove_all(work);
    std::printf("round %zu: cache the folder to Ready %.3f s, find + sqlite3 %.3f s, by folder %.3f s%s\n", r + 1,
                program.back(), peer.back(), batched.back(), updatedb ? std::format(", updatedb {:.3f} s", plocate.back()).c_str() : "");
  }
  std::printf("median: cache the folder to Ready %.3f s, find + sqlite3 %.3f s, by folder %.3f s\n",
              bench::median_of(program), bench::median_of(peer), bench::median_of(batched));
  if (updatedb) std::printf("median: plocate updatedb %.3f s\n", bench::median_of(plocate));
  else std::printf("plocate's updatedb is not installed: not measured\n");
  bench::paired_ratio_row(std::format("full scan of {} files to Ready / find + sqlite3 load", files), program, peer,
                          "<=1.5");
  bench::paired_ratio_row(std::format("full scan of {} files to Ready / find + sqlite3 by folder", files), program,
                          batched, "<=1.2");
  fs::remove_all(base);
  return 0;
}
