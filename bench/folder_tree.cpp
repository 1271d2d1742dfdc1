// Expanding a folder tree row over a folder of 5,000 folders (and 5,000 files), from the
// expansion to its last child row, against a bare GtkDirectoryList of the same folder with the
// same attributes. Each figure is one whole expansion, main-loop turns included; building the
// tree before and dropping either after are not the expansion and are left out. Rounds run in
// turn (peer, tree, peer ...) so that a change of load hits both; the row is the ratio of the
// medians with the spread of the rounds' own ratios. TW_BENCH_ROUNDS sets the rounds.
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_folder.hpp"
#include "bench/ratio.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"

namespace {

constexpr int kFolders = 5000;
constexpr int kRounds = 31;

double now_ms() { return static_cast<double>(g_get_monotonic_time()) / 1000.0; }

std::string make_tree_folder() {
  return bench::make_folder("tw-bench-tree-XXXXXX", [](const std::string& made) {
    for (int i = 0; i < kFolders; ++i) {
      const int n = (i * 7919) % kFolders;
      g_mkdir((made + std::format("/Folder {:04d}", n)).c_str(), 0755);
      g_file_set_contents((made + std::format("/file {:04d}.txt", n)).c_str(), "", 0, nullptr);
    }
  });
}

double tree_expand(const std::string& uri) {
  tw::FolderTreeOptions options;
  options.shown = true;
  options.limit_to_home = true;
  options.auto_scroll = false;
  options.expand_to_current = false;
  auto* tree = TW_FOLDER_TREE(g_object_ref_sink(g_object_new(TW_TYPE_FOLDER_TREE, nullptr)));
  tw::FolderTree::set_options(tree, options);
  tw::FolderTree::show_folder(tree, uri, uri);
  GListModel* rows = gtk_single_selection_get_model(tw::FolderTree::selection(tree));
  auto* root = static_cast<GtkTreeListRow*>(g_list_model_get_item(rows, 0));
  const double t0 = now_ms();
  gtk_tree_list_row_set_expanded(root, TRUE);
  GtkDirectoryList* list = tw::FolderTree::ensure_children_loaded(root);
  while (list != nullptr && (gtk_directory_list_is_loading(list) || g_list_model_get_n_items(rows) < kFolders + 1))
    g_main_context_iteration(nullptr, TRUE);
  const double took = now_ms() - t0;
  const guint shown = g_list_model_get_n_items(rows);
  g_object_unref(root);
  g_object_unref(tree);
  if (shown != kFolders + 1) std::fprintf(stderr, "folder tree showed %u rows, not %d\n", shown, kFolders + 1);
  return took;
}

double bare_directory_list(GFile* dir) {
  const double t0 = now_ms();
  GtkDirectoryList* list =
      gtk_directory_list_new("standard::name,standard::display-name,standard::type,standard::is-hidden", dir);
  while (gtk_directory_list_is_loading(list)) g_main_context_iteration(nullptr, TRUE);
  const double took = now_ms() - t0;
  const guint listed = g_list_model_get_n_items(G_LIST_MODEL(list));
  g_object_unref(list);
  if (listed != 2 * kFolders) std::fprintf(stderr, "the bare list held %u items, not %d\n", listed, 2 * kFolders);
  return took;
}

// Removes the folder however main ends.
struct ScratchFolder {
  std::string path;
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

int main() {
  gtk_init();
  const char* rounds_env = g_getenv("TW_BENCH_ROUNDS");
  const int rounds = rounds_env != nullptr ? std::max(1, std::atoi(rounds_env)) : kRounds;
  static ScratchFolder folder{make_tree_folder()};
  const std::string uri = bench::uri_of(folder.path);
  GFile* dir = g_file_new_for_path(folder.path.c_str());
  // One untimed pass of each warms the caches both rely on (the directory's inodes, the type
  // database, GTK's first types).
  bare_directory_list(dir);
  tree_expand(uri);
  std::vector<double> bare, tree;
  for (int r = 0; r < rounds; ++r) {
    bare.push_back(bare_directory_list(dir));
    tree.push_back(tree_expand(uri));
  }
  g_object_unref(dir);
  std::printf("Expanding %d folders (and %d files), %d interleaved rounds, medians in ms\n", kFolders, kFolders,
              rounds);
  std::printf("bare GtkDirectoryList %7.1f  folder tree %7.1f (%.2fx)\n", bench::median_of(bare),
              bench::median_of(tree), bench::median_of(tree) / bench::median_of(bare));
  std::printf("rounds, tree / bare:");
  for (int r = 0; r < rounds; ++r) std::printf(" %.1f/%.1f", tree[r], bare[r]);
  std::printf("\n");
  bench::paired_ratio_row("folder tree: expanding 5,000 folders / bare GtkDirectoryList", tree, bare, "<=1.3");
  return 0;
}
