// The details feed of a pane of 100,000 items: select all and select none, each followed by the
// one request a frame builds for the details pane, against a bare GtkMultiSelection doing the
// same selections. The request shares the model's selection, so its cost is the model's.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/details_pane/details_request.hpp"
#include "bench/benchmark_ratios.hpp"

namespace {

constexpr guint kItems = 100'000;

GListStore* make_store() {
  GListStore* store = g_list_store_new(tw_file_item_get_type());
  for (guint i = 0; i < kItems; ++i) {
    tw::Entry e;
    e.name = "note " + std::to_string(i) + ".txt";
    e.uri = "file:///bench/note%20" + std::to_string(i) + ".txt";
    e.kind = tw::EntryKind::File;
    e.size = 1000 + i;
    TwFileItem* item = tw::file_item::create(std::move(e));
    g_list_store_append(store, item);
    g_object_unref(item);
  }
  return store;
}

GListStore* shared_store() {
  static GListStore* store = make_store();
  return store;
}

void BM_BareSelection(benchmark::State& state) {
  GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(shared_store())));
  for (auto _ : state) {
    gtk_selection_model_select_all(GTK_SELECTION_MODEL(selection));
    gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(selection));
  }
  g_object_unref(selection);
}
BENCHMARK(BM_BareSelection)->Unit(benchmark::kMillisecond);

void BM_SelectionWithDetailsFeed(benchmark::State& state) {
  tw::FolderModel model;
  model.set_store(shared_store());
  GtkSelectionModel* selection = model.selection();
  // A store this large is filtered and sorted in steps on the main loop: until they end the
  // selection holds nothing, and selecting in it costs nothing.
  while (g_list_model_get_n_items(G_LIST_MODEL(selection)) < kItems) g_main_context_iteration(nullptr, TRUE);
  // A selection that takes nothing would time nothing: no row then, rather than a ratio of 0.
  gtk_selection_model_select_all(selection);
  const bool took_all = gtk_selection_model_is_selected(selection, 0) && gtk_selection_model_is_selected(selection, kItems - 1);
  gtk_selection_model_unselect_all(selection);
  if (!took_all) {
    state.SkipWithError("select all left items of the pane's model unselected");
    return;
  }
  for (auto _ : state) {
    gtk_selection_model_select_all(selection);
    benchmark::DoNotOptimize(tw::DetailsRequest::create({}, model.selected_summary(), "file:///bench", "bench", kItems));
    gtk_selection_model_unselect_all(selection);
    benchmark::DoNotOptimize(tw::DetailsRequest::create({}, model.selected_summary(), "file:///bench", "bench", kItems));
  }
}
BENCHMARK(BM_SelectionWithDetailsFeed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The same target as the pane's own selection benchmarks against a bare selection.
  return bench::run_with_ratios(argc, argv,
                                {{"details feed, select all and none with the request / bare GtkMultiSelection",
                                  "BM_SelectionWithDetailsFeed", "BM_BareSelection", "<=1.5"}});
}
