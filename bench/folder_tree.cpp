// Expanding a folder tree row over a folder of 5,000 folders (and 5,000 files), from the
// expansion to its last child row, against a bare GtkDirectoryList of the same folder with the
// same attributes. Each figure is one whole expansion, main-loop turns included.
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <format>
#include <string>

#include "bench/bench_folder.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"

namespace {

constexpr int kFolders = 5000;

const std::string& folder() {
  static const std::string path = bench::make_folder("tw-bench-tree-XXXXXX", [](const std::string& made) {
    for (int i = 0; i < kFolders; ++i) {
      const int n = (i * 7919) % kFolders;
      g_mkdir((made + std::format("/Folder {:04d}", n)).c_str(), 0755);
      g_file_set_contents((made + std::format("/file {:04d}.txt", n)).c_str(), "", 0, nullptr);
    }
  });
  return path;
}

void BM_TreeExpand(benchmark::State& state) {
  const std::string uri = bench::uri_of(folder());
  tw::FolderTreeOptions options;
  options.shown = true;
  options.limit_to_home = true;
  options.auto_scroll = false;
  options.expand_to_current = false;
  for (auto _ : state) {
    auto* tree = TW_FOLDER_TREE(g_object_ref_sink(g_object_new(TW_TYPE_FOLDER_TREE, nullptr)));
    tw::FolderTree::set_options(tree, options);
    tw::FolderTree::show_folder(tree, uri, uri);
    GListModel* rows = gtk_single_selection_get_model(tw::FolderTree::selection(tree));
    auto* root = static_cast<GtkTreeListRow*>(g_list_model_get_item(rows, 0));
    gtk_tree_list_row_set_expanded(root, TRUE);
    GtkDirectoryList* list = tw::FolderTree::ensure_children_loaded(root);
    while (list != nullptr && (gtk_directory_list_is_loading(list) || g_list_model_get_n_items(rows) < kFolders + 1))
      g_main_context_iteration(nullptr, TRUE);
    benchmark::DoNotOptimize(g_list_model_get_n_items(rows));
    g_object_unref(root);
    g_object_unref(tree);
  }
}
BENCHMARK(BM_TreeExpand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareDirectoryList(benchmark::State& state) {
  GFile* dir = g_file_new_for_path(folder().c_str());
  for (auto _ : state) {
    GtkDirectoryList* list =
        gtk_directory_list_new("standard::name,standard::display-name,standard::type,standard::is-hidden", dir);
    while (gtk_directory_list_is_loading(list)) g_main_context_iteration(nullptr, TRUE);
    benchmark::DoNotOptimize(g_list_model_get_n_items(G_LIST_MODEL(list)));
    g_object_unref(list);
  }
  g_object_unref(dir);
}
BENCHMARK(BM_BareDirectoryList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  gtk_init();
  return bench::run_over_folder(argc, argv, folder,
                                {{"folder tree: expanding 5,000 folders / bare GtkDirectoryList",
                                  "BM_TreeExpand/real_time", "BM_BareDirectoryList/real_time", "<=1.3"}});
}
