// The numbered rename ("Trip (1).txt" ...) of one item when the first 1,000 numbered names are
// taken, against one listing of the same folder with g_file_enumerate_children: 5 interleaved
// rounds, the ratio of the medians.
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.hpp"
#include "bench/ratio.hpp"
#include "tw-core/ops/numbered_rename.hpp"
#include "tw-core/transfer/context.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTaken = 1000;
constexpr int kRounds = 5;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double list_once(const std::string& folder) {
  const auto start = Clock::now();
  GFile* dir = g_file_new_for_path(folder.c_str());
  GFileEnumerator* children = g_file_enumerate_children(dir, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                                        nullptr, nullptr);
  int seen = 0;
  // Each info is a reference the loop must drop. A null ends the loop at the last child, on a read
  // error, or when the enumerator could not be opened; the count printed below tells those
  // failures from a full listing.
  while (GFileInfo* info = children != nullptr ? g_file_enumerator_next_file(children, nullptr, nullptr) : nullptr) {
    ++seen;
    g_object_unref(info);
  }
  if (children != nullptr) g_object_unref(children);
  g_object_unref(dir);
  const double took = seconds_since(start);
  if (seen < kTaken) std::fprintf(stderr, "listed only %d names\n", seen);
  return took;
}

double rename_once(const std::string& folder) {
  const std::string item = folder + "/photo.txt";
  tw::NumberedRenameRequest request;
  request.items.push_back({bench::uri_of(item), "photo.txt", false});
  request.base_name = "Trip";
  request.reference_name = "photo.txt";
  tw::OperationContext context;
  // The clock starts only after the request and context are built, so the figure covers the worker
  // call alone.
  const auto start = Clock::now();
  auto run = tw::numbered_rename_worker(request, context);
  const double took = seconds_since(start);
  const std::string renamed = folder + "/Trip (" + std::to_string(kTaken + 1) + ").txt";
  // A successful return is not enough: the file must also exist under number 1,001, which shows
  // that all the taken names were passed.
  if (!run || !fs::exists(renamed)) {
    std::fprintf(stderr, "the rename did not reach %s\n", renamed.c_str());
    return took;
  }
  // Moving the file back, outside the timed span, frees number 1,001 and restores photo.txt, so
  // the next round's listing and rename meet the same 1,001 entries.
  fs::rename(renamed, item);  // ready for the next round
  return took;
}

}  // namespace

int main() {
  const std::string folder = bench::make_folder("tw-numbered-XXXXXX", [](const std::string& made) {
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the first round.
    for (int n = 1; n <= kTaken; ++n) std::ofstream(made + "/Trip (" + std::to_string(n) + ").txt") << n;
    std::ofstream(made + "/photo.txt") << "photo";
  });
  std::vector<double> listing, renaming;
  for (int round = 0; round < kRounds; ++round) {
    listing.push_back(list_once(folder));
    renaming.push_back(rename_once(folder));
  }
  std::printf("one listing of %d names: %.3f ms (median)\n", kTaken + 1, bench::median_of(listing) * 1e3);
  std::printf("numbered rename past %d taken names: %.3f ms (median)\n", kTaken, bench::median_of(renaming) * 1e3);
  bench::paired_ratio_row("numbered rename / one listing", renaming, listing, "<=10");
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
