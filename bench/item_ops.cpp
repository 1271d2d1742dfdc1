// Item operations against the system's own tools, five interleaved rounds, medians:
//   recycling files, one GioNode::trash each and as the window's Recycle run of the transfer
//   engine, against `gio trash` and `trash-put`;
//   deleting a tree of files in folders, through GioNode and as the window's Delete run,
//   against `rm -rf`, with the most descriptors held;
//   emptying a bin written straight into the Trash folders against `gio trash --empty` plus
//   the forget wait;
//   planning a deletion in a folder with no trash against one `gio list -a access::can-trash`;
//   the sandbox's own Trash writer against g_file_trash.
// Sizes: TW_BENCH_RECYCLE_FILES (1000), TW_BENCH_DELETE_FOLDERS (300) x
// TW_BENCH_DELETE_FILES (100), TW_BENCH_BIN_ITEMS (1000), TW_BENCH_PLAN_ITEMS (100000),
// TW_BENCH_WRITER_FILES (1000), TW_BENCH_RUNS (5). The recycling and the writer pay per file on
// both sides, and their peers take seconds for 2,000 files, so a thousand do. `gio trash --empty` takes time that grows with
// the square of the bin: about 2 s for 1,000 items, 9 s for 2,000 and over 200 s for 10,000. The plan's folder is TW_BENCH_NO_TRASH
// (default /dev/shm, which has no trash). TW_BENCH_PARTS runs some of them alone: a comma list of
// recycle, delete, empty, plan and writer (default all).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/gio_node/host_trash.hpp"
#include "tw-core/ops/delete_plan.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/execution.hpp"

namespace fs = std::filesystem;

namespace {

using bench::env_number;
using bench::quoted;
using bench::seconds;
using bench::shell;

// Empty files, written with nothing but open and close.
void make_files(const fs::path& folder, std::size_t count, const std::string& stem = "f") {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = (folder / std::format("{}{:06}", stem, i)).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
}

fs::path trash_home() { return fs::path(g_get_user_data_dir()) / "Trash"; }

// The folders stay: GVfs's trash back end watches them.
void clear_trash() {
  for (const char* part : {"files", "info", "expunged"})
    if (fs::exists(trash_home() / part))
      shell("find " + quoted(trash_home() / part) + " -mindepth 1 -delete");
}

// A bin of `count` items written straight into the Trash folders.
void fill_trash(std::size_t count) {
  const fs::path files = trash_home() / "files";
  const fs::path info = trash_home() / "info";
  fs::create_directories(files);
  fs::create_directories(info);
  make_files(files, count, "item");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = std::format("item{:06}", i);
    FILE* record = std::fopen((info / (name + ".trashinfo")).c_str(), "w");
    if (record == nullptr) continue;
    std::fprintf(record, "[Trash Info]\nPath=/tmp/%s\nDeletionDate=2026-12-01T10:00:00\n", name.c_str());
    std::fclose(record);
  }
}

// The transfer engine's run of the window's delete operations.
void engine_run(tw::TransferMode mode, const std::vector<std::string>& uris) {
  tw::TransferRun run;
  auto result = tw::transfer_items(run, {mode, tw::ExistingItemPolicy::Skip, ""}, uris);
  if (!result || !result->report.failures.empty()) std::fprintf(stderr, "the engine's run failed\n");
}

std::vector<std::string> uris_of_files(const fs::path& folder, std::size_t count) {
  std::vector<std::string> uris;
  for (std::size_t i = 0; i < count; ++i) uris.push_back(tw::GioNode::from_path(folder / std::format("f{:06}", i)).uri());
  return uris;
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The bin as GVfs lists it (asked through its own tool), once it has seen every item written
// behind its back.
void wait_for_bin(std::size_t count) {
  for (int tries = 0; tries < 600; ++tries) {
    FILE* listing = ::popen("timeout 60 gio list trash:/// 2>/dev/null | wc -l", "r");
    std::size_t seen = 0;
    if (listing != nullptr) {
      if (std::fscanf(listing, "%zu", &seen) != 1) seen = 0;
      ::pclose(listing);
    }
    if (seen >= count) return;
    g_usleep(100000);
  }
  std::fprintf(stderr, "the bin never showed %zu items\n", count);
}

// Whether TW_BENCH_PARTS names the part (or is unset).
bool runs_part(const std::string& parts, std::string_view part) {
  if (parts.empty()) return true;
  std::string_view rest = parts;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == part) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

int main() {
  const std::size_t runs = env_number("TW_BENCH_RUNS", 5);
  const std::size_t recycle_files = env_number("TW_BENCH_RECYCLE_FILES", 1000);
  const std::size_t delete_folders = env_number("TW_BENCH_DELETE_FOLDERS", 300);
  const std::size_t delete_files = env_number("TW_BENCH_DELETE_FILES", 100);
  const std::size_t bin_items = env_number("TW_BENCH_BIN_ITEMS", 1000);
  const std::size_t plan_items = env_number("TW_BENCH_PLAN_ITEMS", 100000);
  const std::size_t writer_files = env_number("TW_BENCH_WRITER_FILES", 1000);
  const char* no_trash_env = std::getenv("TW_BENCH_NO_TRASH");
  const fs::path no_trash = no_trash_env != nullptr && *no_trash_env ? no_trash_env : "/dev/shm";
  const std::string parts = bench::env_text("TW_BENCH_PARTS", "");

  const fs::path work = fs::path(g_get_home_dir()) / "bench-item-ops";
  fs::create_directories(work);
  clear_trash();

  std::vector<double> ours_recycle, engine_recycle, gio_recycle, put_recycle;
  std::vector<double> ours_delete, engine_delete, rm_delete;
  std::vector<double> ours_empty, gio_empty;
  std::vector<double> ours_plan, gio_plan;
  std::vector<double> ours_writer, gio_writer;
  std::size_t most_descriptors = 0;
  const std::size_t base_descriptors = open_descriptors();

  for (std::size_t round = 0; round < runs; ++round) {
    // Recycling.
    if (runs_part(parts, "recycle")) {
      std::fprintf(stderr, "bench: %s\n", "Recycling");
      const fs::path a = work / "gio", b = work / "put", c = work / "ours";
      make_files(a, recycle_files);
      gio_recycle.push_back(seconds([&] {
        shell("cd " + quoted(a) + " && find . -mindepth 1 -maxdepth 1 -print0 | xargs -0 gio trash --");
      }));
      clear_trash();
      make_files(b, recycle_files);
      put_recycle.push_back(seconds([&] {
        shell("cd " + quoted(b) + " && find . -mindepth 1 -maxdepth 1 -print0 | xargs -0 trash-put --");
      }));
      clear_trash();
      make_files(c, recycle_files);
      ours_recycle.push_back(seconds([&] {
        for (std::size_t i = 0; i < recycle_files; ++i) {
          auto trashed = tw::GioNode::from_path(c / std::format("f{:06}", i)).trash(nullptr);
          if (!trashed) std::fprintf(stderr, "trash: %s\n", trashed.error().message().c_str());
        }
      }));
      clear_trash();
      const fs::path e = work / "engine";
      make_files(e, recycle_files);
      const std::vector<std::string> recycled = uris_of_files(e, recycle_files);
      engine_recycle.push_back(seconds([&] { engine_run(tw::TransferMode::Recycle, recycled); }));
      if (!fs::is_empty(e)) std::fprintf(stderr, "the engine's recycling left items\n");
      clear_trash();
      fs::remove_all(a);
      fs::remove_all(b);
      fs::remove_all(c);
      fs::remove_all(e);
    }

    // Deleting a tree.
    if (runs_part(parts, "delete")) {
      std::fprintf(stderr, "bench: %s\n", "Deleting a tree");
      const fs::path tree = work / "tree";
      const auto make_tree = [&] {
        for (std::size_t f = 0; f < delete_folders; ++f)
          make_files(tree / std::format("d{:04}", f), delete_files);
      };
      make_tree();
      shell("sync");
      rm_delete.push_back(seconds([&] { shell("rm -rf " + quoted(tree)); }));
      make_tree();
      shell("sync");
      std::size_t seen = 0;
      ours_delete.push_back(seconds([&] {
        auto removed = tw::GioNode::from_path(tree.string())
                           .delete_permanently(nullptr, [&](const std::string&) -> tw::NodeResult<void> {
                             if (++seen % 997 == 0)
                               most_descriptors = std::max(most_descriptors, open_descriptors());
                             return {};
                           });
        if (!removed) std::fprintf(stderr, "delete: %s\n", removed.error().message().c_str());
      }));
      make_tree();
      shell("sync");
      engine_delete.push_back(
          seconds([&] { engine_run(tw::TransferMode::Delete, {tw::GioNode::from_path(tree).uri()}); }));
      if (fs::exists(tree)) std::fprintf(stderr, "the engine's delete left the tree\n");
    }

    // Emptying the bin.
    tw::OperationContext context;
    if (runs_part(parts, "empty")) {
      std::fprintf(stderr, "bench: %s\n", "Emptying the bin");
      fill_trash(bin_items);
      wait_for_bin(bin_items);
      double forget = 0;
      std::fprintf(stderr, "bench: the bin is full\n");
      gio_empty.push_back(seconds([&] { shell("timeout 600 gio trash --empty"); }));
      forget = seconds([] { tw::forget_removed_bin_items(); });
      gio_empty.back() += forget;
      clear_trash();
      fill_trash(bin_items);
      wait_for_bin(bin_items);
      ours_empty.push_back(seconds([&] {
        auto emptied = tw::empty_recycle_bin(context, {});
        if (!emptied) std::fprintf(stderr, "empty: %s\n", emptied.error().message().c_str());
      }));
      clear_trash();
    }

    // Planning in a folder without a trash.
    if (runs_part(parts, "plan")) {
      std::fprintf(stderr, "bench: %s\n", "Planning in a folder without a trash");
      const fs::path plan_folder = no_trash / std::format("tw-bench-plan-{}", ::getpid());
      if (round == 0) make_files(plan_folder, plan_items);
      gio_plan.push_back(seconds([&] {
        shell("gio list -a access::can-trash " + quoted(plan_folder) + " > /dev/null");
      }));
      std::vector<tw::DeleteItem> items;
      items.reserve(plan_items);
      for (std::size_t i = 0; i < plan_items; ++i) {
        char* uri = g_filename_to_uri((plan_folder / std::format("f{:06}", i)).c_str(), nullptr, nullptr);
        items.push_back({uri, "", std::nullopt});
        g_free(uri);
    }
    ours_plan.push_back(seconds([&] {
      auto plan = tw::check_items_can_trash(items, context);
      if (!plan || plan->permanent.size() != plan_items)
        std::fprintf(stderr, "plan: not every item was planned for deletion\n");
    }));
    if (round + 1 == runs) fs::remove_all(plan_folder);
    }

    // The sandbox's Trash writer against GIO's trash.
    if (runs_part(parts, "writer")) {
      std::fprintf(stderr, "bench: %s\n", "The sandbox's Trash writer against GIO's trash");
      const fs::path w1 = work / "gio-writer", w2 = work / "writer";
      make_files(w1, writer_files);
      gio_writer.push_back(seconds([&] {
        for (std::size_t i = 0; i < writer_files; ++i) {
          GFile* file = g_file_new_for_path((w1 / std::format("f{:06}", i)).c_str());
          if (!g_file_trash(file, nullptr, nullptr)) std::fprintf(stderr, "g_file_trash failed\n");
          g_object_unref(file);
        }
      }));
      clear_trash();
      make_files(w2, writer_files);
      const tw::HostTrashContext host{g_get_user_data_dir(), static_cast<std::uint32_t>(::getuid())};
      ours_writer.push_back(seconds([&] {
        for (std::size_t i = 0; i < writer_files; ++i) {
          auto trashed = tw::host_trash_item(host, (w2 / std::format("f{:06}", i)).string(), nullptr);
          if (!trashed) std::fprintf(stderr, "writer: %s\n", trashed.error().message().c_str());
        }
      }));
      clear_trash();
      fs::remove_all(w1);
      fs::remove_all(w2);
    }
    std::fprintf(stderr, "round %zu done\n", round + 1);
  }
  fs::remove_all(work);

  const auto figure = [](const char* what, const std::vector<double>& values) {
    std::printf("%-52s %8.3f s (median of %zu)\n", what, bench::median_of(values), values.size());
  };
  figure("recycle: ours", ours_recycle);
  figure("recycle: the window's engine run", engine_recycle);
  figure("recycle: gio trash", gio_recycle);
  figure("recycle: trash-put", put_recycle);
  figure("delete: ours", ours_delete);
  figure("delete: the window's engine run", engine_delete);
  figure("delete: rm -rf", rm_delete);
  figure("empty: ours", ours_empty);
  figure("empty: gio trash --empty + forget wait", gio_empty);
  figure("plan: ours", ours_plan);
  figure("plan: gio list -a access::can-trash", gio_plan);
  figure("writer: ours", ours_writer);
  figure("writer: g_file_trash", gio_writer);
  std::printf("delete: most descriptors held %zu (%zu at the start)\n", most_descriptors,
              base_descriptors);
  bench::paired_ratio_row(std::format("recycle {} files / gio trash", recycle_files), ours_recycle,
                          gio_recycle, "<=1.3");
  bench::paired_ratio_row(std::format("recycle {} files / trash-put", recycle_files), ours_recycle,
                          put_recycle, "<=1.3");
  bench::paired_ratio_row(std::format("window recycle {} files / gio trash", recycle_files), engine_recycle,
                          gio_recycle, "<=1.3");
  bench::paired_ratio_row(std::format("window recycle {} files / trash-put", recycle_files), engine_recycle,
                          put_recycle, "<=1.3");
  bench::paired_ratio_row(
      std::format("delete {} files in {} folders / rm -rf", delete_folders * delete_files, delete_folders),
      ours_delete, rm_delete, "<=1.3");
  bench::paired_ratio_row(
      std::format("window delete {} files in {} folders / rm -rf", delete_folders * delete_files, delete_folders),
      engine_delete, rm_delete, "<=1.3");
  bench::paired_ratio_row(std::format("empty {} items / gio trash --empty + forget", bin_items),
                          ours_empty, gio_empty, "<=1.0");
  bench::paired_ratio_row(std::format("plan {} items without trash / gio list", plan_items), ours_plan,
                          gio_plan, "<=1.2");
  bench::paired_ratio_row(std::format("trash writer {} files / g_file_trash", writer_files), ours_writer,
                          gio_writer, "<=1.2");
  return 0;
}
