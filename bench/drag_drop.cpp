// Drag content and bulk-rename keystrokes against their bare peers, interleaved rounds, medians:
// - the content a drag of 100,000 items carries (what "prepare" builds: the in-process list, the
//   file list, text and the CR LF list) against a bare GTK 4 union of the same providers;
// - one bulk-rename keystroke on 10,000 items with a regular expression (compiling, planning and
//   the preview's splice of index strings) against perl's `rename -n` giving the same names.
// Sizes: TW_BENCH_DRAG_ITEMS (100000), TW_BENCH_RENAME_ITEMS (10000), TW_BENCH_RUNS (10); the
// folder is TW_BENCH_DIR (default /tmp).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-core/ops/bulk_rename.hpp"

namespace fs = std::filesystem;

namespace {

using bench::env_number;
using bench::seconds;

// The providers a bare drag source of the same forms builds.
GdkContentProvider* bare_content(const std::vector<std::string>& uris) {
  // Each file is prepended, so the URIs are walked backwards to leave the list in their order.
  // Appending would walk the whole list again for each of the items.
  GSList* files = nullptr;
  std::string text, kde;
  for (auto it = uris.rbegin(); it != uris.rend(); ++it) files = g_slist_prepend(files, g_file_new_for_uri(it->c_str()));
  for (const std::string& uri : uris) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    gchar* path = g_file_get_path(file);
    // A URI without a local path goes into the text as it stands. The separator is put before each
    // entry but the first, so two items give "a\nb" with no line end after the last.
    text += (text.empty() ? "" : "\n") + std::string(path != nullptr ? path : uri.c_str());
    g_free(path);
    g_object_unref(file);
    kde += (kde.empty() ? "" : "\r\n") + uri;
  }
  // The new list takes its own references to the files, so the ones made above are dropped right
  // after it.
  GdkFileList* list = gdk_file_list_new_from_list(files);
  g_slist_free_full(files, g_object_unref);
  // g_bytes_new copies the characters, which lets the providers outlive the two local strings.
  GBytes* text_bytes = g_bytes_new(text.data(), text.size());
  GBytes* kde_bytes = g_bytes_new(kde.data(), kde.size());
  // The typed provider copies the boxed list and the byte providers take references, so the local
  // list and bytes are released below while the forms stay usable.
  GdkContentProvider* forms[] = {gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list),
                                 gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", text_bytes),
                                 gdk_content_provider_new_for_bytes("application/x-kde4-urilist", kde_bytes)};
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  g_bytes_unref(text_bytes);
  g_bytes_unref(kde_bytes);
  // The union takes over the three providers, so a single unref by the caller frees the whole set.
  return gdk_content_provider_new_union(forms, 3);
}

// Times building and dropping the content, both sides starting from the same URI strings. Those
// are made once, before the clock runs, and item 42 becomes img_000042.jpg.
void drag_content(std::size_t count, std::size_t runs) {
  std::vector<std::string> uris;
  for (std::size_t i = 0; i < count; ++i) uris.push_back(std::format("file:///home/user/Pictures/trip/img_{:06}.jpg", i));
  std::vector<double> ours, bare;
  for (std::size_t round = 0; round < runs; ++round) {
    // The unref sits inside the timed call on both sides, so freeing the content counts as well as
    // building it.
    bare.push_back(seconds([&] { g_object_unref(bare_content(uris)); }));
    ours.push_back(seconds([&] { g_object_unref(tw::item_drag_formats(*tw::drag_payload(uris))); }));
    std::printf("round %zu: drag content %.3f s, bare %.3f s\n", round, ours.back(), bare.back());
  }
  bench::paired_ratio_row(std::format("drag content of {} items / bare GTK 4 providers", count), ours, bare, "<=1.5");
}

// Times one keystroke's work over count names. The names exist both as files for the shell command
// and as items in memory for the planner, and both sides must arrive at the same new names.
void bulk_keystroke(std::size_t count, std::size_t runs, const fs::path& scratch) {
  const fs::path folder = scratch / "names";
  fs::create_directories(folder);
  std::vector<tw::BulkRenameItem> items;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = std::format("img_{:05}.jpg", i);
    // Empty files are enough: the command only needs names for its * to expand to.
    std::ofstream(folder / name) << "";
    items.push_back({std::nullopt, "file://" + (folder / name).string(), name, false});
  }
  tw::BulkRenameOptions options;
  // img_00042.jpg becomes photo-00042.jpg: the digits are captured and the ending lies outside the
  // match. The pattern and its case-sensitive matching have to stay equal to the perl expression
  // below, or the two sides do different work.
  options.find = "img_(\\d+)";
  options.replace = "photo-\\1";
  options.use_regex = true;
  options.match_case = true;
  const tw::ExistingNames existing;
  // Kept across the rounds, so the first splice fills an empty list and the later ones replace a
  // full one, as further keystrokes would.
  GtkStringList* rows = gtk_string_list_new(nullptr);
  // With -n the command only reports the names it would give, so the files stay as they are and
  // each round starts from the same folder.
  const std::string command =
      std::format("cd '{}' && rename -n 's/img_(\\d+)/photo-$1/' * > /dev/null 2>&1", folder.string());
  std::vector<double> ours, perl;
  std::size_t renamed = 0;
  for (std::size_t round = 0; round < runs; ++round) {
    perl.push_back(seconds([&] {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "rename -n failed\n");
    }));
    ours.push_back(seconds([&] {
      auto renamer = tw::compile_bulk_rename(options);
      if (!renamer) return;
      const tw::BulkRenamePlan plan = tw::plan_bulk_rename(*renamer, items, existing, false);
      renamed = plan.rows.size() - plan.issue_count;
      std::vector<std::string> indexes;
      for (std::size_t i = 0; i < items.size(); ++i) indexes.push_back(std::to_string(i));
      std::vector<const char*> pointers;
      // The pointers are collected only once indexes has stopped growing. Growth moves the
      // strings, and short ones such as "42" may hold their characters inside the object, so
      // earlier pointers would dangle.
      for (const std::string& i : indexes) pointers.push_back(i.c_str());
      pointers.push_back(nullptr);
      // Replaces all rows in one call, so the model reports one change instead of one for each
      // row. The array has to end in a null pointer.
      gtk_string_list_splice(rows, 0, g_list_model_get_n_items(G_LIST_MODEL(rows)), pointers.data());
    }));
    std::printf("round %zu: bulk keystroke %.3f s, rename -n %.3f s\n", round, ours.back(), perl.back());
  }
  // Looks at the last plan that compiled. A shortfall is only reported on the error stream, and
  // the row is still printed.
  if (renamed != count) std::fprintf(stderr, "%zu of %zu names planned\n", renamed, count);
  g_object_unref(rows);
  bench::paired_ratio_row(std::format("bulk-rename keystroke on {} items (regex) / perl rename -n", count), ours, perl,
                          "<=0.5");
}

}  // namespace

int main() {
  const std::size_t runs = env_number("TW_BENCH_RUNS", 10);
  const char* dir = std::getenv("TW_BENCH_DIR");
  // An unset or empty variable falls back to /tmp. The process id keeps runs at the same time out
  // of each other's folder, which is removed whole at the end.
  const fs::path scratch =
      fs::path(dir != nullptr && *dir != '\0' ? dir : "/tmp") / std::format("tw-bench-drag-drop-{}", ::getpid());
  fs::create_directories(scratch);
  drag_content(env_number("TW_BENCH_DRAG_ITEMS", 100'000), runs);
  bulk_keystroke(env_number("TW_BENCH_RENAME_ITEMS", 10'000), runs, scratch);
  fs::remove_all(scratch);
  return 0;
}
