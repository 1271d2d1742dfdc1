// What the crash-safe journal costs a copy: the time spent inside the journal's hooks over each
// journalled transfer (many small items and one large file with checkpoints), the median of
// TW_BENCH_RUNS (11) runs; beside it, the first three runs paired with the same transfer without a
// journal, in turns whose order alternates (the median of the pairs' ratios, since the machine's
// load drifts between pairs).
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/journal.hpp"
#include "bench/ratio.hpp"

namespace {

namespace fs = std::filesystem;
const int kRuns = std::getenv("TW_BENCH_RUNS") ? std::atoi(std::getenv("TW_BENCH_RUNS")) : 11;
const int kSmallItems =
    std::getenv("TW_BENCH_SMALL") ? std::atoi(std::getenv("TW_BENCH_SMALL")) : 2000;
constexpr std::size_t kLargeSize = std::size_t{1} << 30;

std::string uri_of(const fs::path& p) {
  gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string s = u;
  g_free(u);
  return s;
}

// Where the journal's time goes, summed over every journalled run: calls and seconds by hook
// (the creation and the release count as hooks of their own).
enum Hook { kCreate, kAddPlanned, kBeginItem, kSettleItem, kSetStaging, kRecordFile, kCheckpoint, kRelease, kHooks };
constexpr const char* kHookNames[kHooks] = {"create",      "add_planned", "begin_item",        "settle_item",
                                            "set_staging", "record_file", "record_checkpoint", "release"};
// Calls of a millisecond or more are those that waited for the disk (a save, a checkpoint).
struct HookTally {
  std::uint64_t calls = 0;
  double seconds = 0;
  std::uint64_t slow_calls = 0;
  double slow_seconds = 0;
};
HookTally g_hooks[kHooks];

// Times every call the engine makes on the journal: the journal's own share of the transfer,
// which the machine's load does not blur the way it blurs two whole runs.
class TimedJournal final : public tw::TransferJournalHooks {
 public:
  explicit TimedJournal(std::shared_ptr<tw::TransferJournal> inner) : inner_(std::move(inner)) {}
  void add_planned(bool known, std::uint64_t total) override {
    timed(kAddPlanned, [&] { inner_->add_planned(known, total); });
  }
  void begin_item(std::string_view uri) override {
    timed(kBeginItem, [&] { inner_->begin_item(uri); });
  }
  void settle_item(std::string_view uri, std::uint64_t done) override {
    timed(kSettleItem, [&] { inner_->settle_item(uri, done); });
  }
  void set_staging(const tw::GioNode& folder, std::optional<tw::ItemIdentity> id) override {
    timed(kSetStaging, [&] { inner_->set_staging(folder, id); });
  }
  void record_file(const tw::ItemState& source, bool keep) override {
    timed(kRecordFile, [&] { inner_->record_file(source, keep); });
  }
  tw::NodeResult<void> record_checkpoint(const tw::GioNode& written, std::uint64_t bytes,
                                         std::uint64_t done, GCancellable* c) override {
    tw::NodeResult<void> r;
    timed(kCheckpoint, [&] { r = inner_->record_checkpoint(written, bytes, done, c); });
    return r;
  }
  // Hooks run on several copy threads at once.
  std::atomic<double> seconds = 0;

 private:
  template <typename F>
  void timed(Hook hook, F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    seconds += took;
    std::lock_guard lock(tally_mutex_);
    ++g_hooks[hook].calls;
    g_hooks[hook].seconds += took;
    if (took >= 1e-3) {
      ++g_hooks[hook].slow_calls;
      g_hooks[hook].slow_seconds += took;
    }
  }
  std::shared_ptr<tw::TransferJournal> inner_;
  std::mutex tally_mutex_;
};

std::vector<double> g_journal_share;

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double run_once(const fs::path& root, const std::vector<std::string>& items, bool journalled) {
  const fs::path dest = root / "dest";
  fs::remove_all(dest);
  fs::create_directories(dest);
  tw::TransferRun run;
  run.options = tw::CopyOptions::create(0, tw::CopyVerify::Quick);
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<tw::TransferJournal> journal;
  std::shared_ptr<TimedJournal> timed;
  double own = 0;
  if (journalled) {
    auto made = tw::TransferJournal::create({root / "journal", 1.0}, tw::TransferMode::Copy,
                                            uri_of(dest), items);
    if (!made) {
      std::fprintf(stderr, "bench-transfer-journal: %s\n", made.error().c_str());
      std::exit(1);
    }
    own += since(start);
    ++g_hooks[kCreate].calls;
    g_hooks[kCreate].seconds += own;
    journal = *made;
    timed = std::make_shared<TimedJournal>(journal);
    run.journal = timed;
  }
  auto result = tw::transfer_items(
      run, {tw::TransferMode::Copy, tw::ExistingItemPolicy::Skip, uri_of(dest)}, items);
  const auto release = std::chrono::steady_clock::now();
  { tw::TransferJournalGuard guard(journal); }
  if (journal) {
    ++g_hooks[kRelease].calls;
    g_hooks[kRelease].seconds += since(release);
  }
  own += since(release);
  const double seconds = since(start);
  if (timed) g_journal_share.push_back((own + timed->seconds) / seconds);
  if (!result || !result->report.failures.empty()) {
    std::fprintf(stderr, "bench-transfer-journal: the copy failed\n");
    std::exit(1);
  }
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path((tmp && *tmp) ? tmp : "/tmp") / "tw-bench-journal";
  fs::remove_all(root);
  fs::create_directories(root / "src");
  std::vector<std::string> items;
  std::string small(4096, 'x');
  for (int i = 0; i < kSmallItems; ++i) {
    const fs::path p = root / "src" / ("small-" + std::to_string(i));
    std::ofstream(p, std::ios::binary) << small;
    items.push_back(uri_of(p));
  }
  {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    std::ofstream out(root / "src" / "large", std::ios::binary);
    for (std::size_t done = 0; done < kLargeSize; done += block.size())
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  items.push_back(uri_of(root / "src" / "large"));

  std::vector<double> plain, journalled, ratios;
  (void)run_once(root, items, false);  // warm the cache
  // The row is the journal's own share of each journalled run; the runs without one only give
  // the whole-run line beside it, so they pair with the first few runs alone.
  const int kPairs = std::min(kRuns, 3);
  for (int r = 0; r < kRuns; ++r) {
    if (r >= kPairs) {
      journalled.push_back(run_once(root, items, true));
      std::printf("run %d: %.3f\n", r, journalled.back());
      continue;
    }
    const bool journal_first = r % 2 == 1;
    const double a = run_once(root, items, journal_first);
    const double b = run_once(root, items, !journal_first);
    plain.push_back(journal_first ? b : a);
    journalled.push_back(journal_first ? a : b);
    ratios.push_back(journalled.back() / plain.back());
    std::printf("pair %d: %.3f %.3f\n", r, plain.back(), journalled.back());
  }
  const double p = median(plain), j = median(journalled);
  std::printf(
      "transfer of %d small files and one 1 GiB file: without journal %.3f s (median of %d), "
      "with journal %.3f s (median of %d)\n",
      kSmallItems, p, kPairs, j, kRuns);
  std::printf(
      "journal overhead, whole runs: %+.2f %% (median of the %d paired ratios; the load of a "
      "shared machine blurs it)\n",
      (median(ratios) - 1.0) * 100.0, kPairs);
  std::printf(
      "journal overhead, time inside the journal: %.2f %% of the transfer (median; "
      "target under 2 %%)\n",
      median(g_journal_share) * 100.0);
  double inside = 0;
  for (const HookTally& h : g_hooks) inside += h.seconds;
  std::printf("time inside the journal by hook, all %d journalled runs (%.3f s in all):\n", kRuns, inside);
  for (int h = 0; h < kHooks; ++h)
    std::printf("  %-18s %8llu calls %9.1f ms %5.1f %%; of these %llu of 1 ms or more, %.1f ms\n", kHookNames[h],
                static_cast<unsigned long long>(g_hooks[h].calls), g_hooks[h].seconds * 1000.0,
                inside > 0 ? g_hooks[h].seconds * 100.0 / inside : 0.0,
                static_cast<unsigned long long>(g_hooks[h].slow_calls), g_hooks[h].slow_seconds * 1000.0);
  bench::ratio_row("transfer journal, time inside the journal / the transfer", median(g_journal_share), "<=0.02");
  fs::remove_all(root);
  return 0;
}
