#include "tw-app/window/search_box/folder_search.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/search_keys.hpp"
#include "tw-core/search/typed_facets.hpp"
#include "tw-core/entry/colour_tags.hpp"

namespace tw {

namespace {

// One per window, kept on the window object.
struct SearchRun {
  std::string text;
  // The typed text without its facet terms, and those terms.
  std::string query_words;
  SearchFacets query_facets;
  std::uint64_t generation = 0;
  Ref<GCancellable> cancellable;
  Ref<GListStore> results;
  std::optional<SearchRoad> road;
  bool pending = false;
  bool capped = false;
  bool clearing = false;  // the box is being emptied: no history handling
  // What a restored step's results get once they are there (one tab's, the last one held).
  struct PendingView {
    std::uint64_t tab = 0;
    std::vector<std::string> selected;
    std::optional<double> scroll;
  };
  std::optional<PendingView> pending_view;
};

SearchRun& run_of(BrowserWindow& window) {
  static const GQuark key = g_quark_from_static_string("tw-search-run");
  auto* run = static_cast<SearchRun*>(g_object_get_qdata(G_OBJECT(window.widget()), key));
  if (run == nullptr) {
    run = new SearchRun();
    g_object_set_qdata_full(G_OBJECT(window.widget()), key, run, +[](gpointer data) {
      auto* r = static_cast<SearchRun*>(data);
      if (r->cancellable) g_cancellable_cancel(r->cancellable.get());
      delete r;
    });
  }
  return *run;
}

std::string trimmed(std::string_view text) {
  gchar* copy = g_strstrip(g_strndup(text.data(), text.size()));
  std::string out(copy);
  g_free(copy);
  return out;
}

// Cancels the running search; its late answers see another generation.
void cancel_run(SearchRun& run) {
  if (run.cancellable) g_cancellable_cancel(run.cancellable.get());
  run.cancellable = Ref<GCancellable>();
  run.pending = false;
  run.capped = false;
  ++run.generation;
}

// Nothing is selected, or only what the restored step had selected.
bool is_held_choice(const SearchRun::PendingView& view, const std::vector<std::string>& selected) {
  return std::ranges::all_of(selected, [&](const std::string& uri) { return std::ranges::contains(view.selected, uri); });
}

// The pane shows the results while there are any, else the folder's own listing filtered by
// the typed words.
void show_in_pane(BrowserWindow& window, SearchRun& run) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  FolderModel& model = p.model();
  if (run.results) {
    // A choice the user made in the filtered folder outranks the restored one.
    if (run.pending_view && !is_held_choice(*run.pending_view, p.selected_uris())) run.pending_view.reset();
    model.set_filter_text("");
    model.set_store(run.results.get());
  } else {
    if (PaneLoading* loading = p.loading(); loading != nullptr && model.store() != loading->store())
      model.set_store(loading->store());
    model.set_filter_text(trimmed(run.text).empty() ? std::string() : run.query_words);
  }
  // Typed facet terms filter what is shown, results and folder alike.
  model.set_filter(SearchFacets{}, run.query_facets);
}

// A restored step's selection comes back once its results are shown, unless the user chose
// something else meanwhile.
void apply_pending_view(BrowserWindow& window, SearchRun& run) {
  auto view = std::exchange(run.pending_view, std::nullopt);
  const TabState* tab = window.tabs().active_tab();
  TwFolderPane* pane = active_pane(window);
  if (!view || tab == nullptr || tab->id != view->tab || pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  if (!is_held_choice(*view, p.selected_uris())) return;
  p.select_uris(view->selected);
  if (view->scroll) p.restore_scroll(*view->scroll);
}

// The folder a search runs in: a real folder, not a page of the program.
std::optional<std::string> search_folder(BrowserWindow& window) {
  const std::string& here = window.current_location();
  if (here.empty() || here.starts_with("tw:") || here.starts_with("tw-zip:") || here.starts_with("trash:") ||
      here.starts_with("recent:") || here.starts_with("network:"))
    return std::nullopt;
  return here;
}

Entry entry_of_hit(const SearchHit& hit) {
  Entry entry = Entry::from_parts(hit.uri, hit.name, hit.is_dir, hit.size, hit.modified.has_value(),
                                  hit.modified ? static_cast<std::int64_t>(*hit.modified) : 0);
  if (!hit.type.empty()) entry.content_type = hit.type;
  entry.is_hidden = hit.hidden;
  return entry;
}

void append_result_entries(GListStore* store, std::vector<Entry> entries) {
  std::vector<TwFileItem*> items;
  items.reserve(entries.size());
  for (Entry& entry : entries) items.push_back(file_item::create(std::move(entry)));
  g_list_store_splice(store, g_list_model_get_n_items(G_LIST_MODEL(store)), 0, reinterpret_cast<gpointer*>(items.data()),
                      static_cast<guint>(items.size()));
  for (TwFileItem* item : items) g_object_unref(item);
}

// The answer still belongs to the window's newest run.
SearchRun* current_run(const WeakObject<TwBrowserWindow>& weak, std::uint64_t generation, Ref<TwBrowserWindow>& hold) {
  hold = weak.lock();
  if (!hold) {
    g_warning("Failed to upgrade `window`");
    return nullptr;
  }
  SearchRun& run = run_of(BrowserWindow::of(hold.get()));
  if (run.generation != generation || !run.cancellable) return nullptr;
  return &run;
}

void start_cached_query(BrowserWindow& window, SearchRun& run, const std::string& folder, SearchCache& cache) {
  IndexQuery query;
  query.text = run.query_words;
  query.folder = folder;
  query.limit = kShownSearchResults;
  query.skip_hidden = !window.preferences_snapshot().show_hidden;
  cache.query(std::move(query), run.cancellable,
              [weak = WeakObject<TwBrowserWindow>(window.widget()), generation = run.generation](
                  SearchCacheResult<IndexAnswer> answer) {
                Ref<TwBrowserWindow> hold;
                SearchRun* run = current_run(weak, generation, hold);
                if (run == nullptr) return;
                run->cancellable = Ref<GCancellable>();
                run->pending = false;
                std::vector<Entry> entries;
                if (answer) {
                  run->capped = answer->capped;
                  for (const SearchHit& hit : answer->hits) entries.push_back(entry_of_hit(hit));
                }
                else if (const auto* error = std::get_if<IndexError>(&answer.error().value);
                         error != nullptr && error->kind == IndexError::Kind::Cancelled)
                  return;
                else
                  BrowserWindow::of(hold.get()).show_toast(answer.error().message());
                append_result_entries(run->results.get(), std::move(entries));
                apply_pending_view(BrowserWindow::of(hold.get()), *run);
                BrowserWindow::of(hold.get()).update_status_counts();
              });
}

void start_live_walk(BrowserWindow& window, SearchRun& run, const std::string& folder) {
  LiveWalkRequest request;
  request.folder = folder;
  request.expression = SearchExpression::parse(run.query_words, search_text_of);
  GDateTime* now = g_date_time_new_now_local();
  if (now == nullptr) now = g_date_time_new_from_unix_utc(0);
  request.facets = FacetMatcher::combine(SearchFacets{}, run.query_facets, now);
  g_date_time_unref(now);
  request.cap = kShownSearchResults;
  request.skip_hidden = !window.preferences_snapshot().show_hidden;
  const WeakObject<TwBrowserWindow> weak(window.widget());
  const std::uint64_t generation = run.generation;
  // Batches come back on the main context; a newer run makes them harmless.
  LiveWalkSink sink = [weak, generation](std::vector<Entry> batch) {
    post_to_context(nullptr, [weak, generation, batch = std::move(batch)]() mutable {
      Ref<TwBrowserWindow> hold;
      if (SearchRun* run = current_run(weak, generation, hold)) append_result_entries(run->results.get(), std::move(batch));
    });
  };
  run_archive_task<bool>(
      run.cancellable,
      [request = std::move(request), cancellable = run.cancellable, sink = std::move(sink)]() mutable {
        auto outcome = walk_live_search(request, cancellable.get(), sink);
        return outcome && outcome->capped;
      },
      [weak, generation](bool capped) {
        Ref<TwBrowserWindow> hold;
        if (SearchRun* run = current_run(weak, generation, hold)) {
          run->cancellable = Ref<GCancellable>();
          run->pending = false;
          run->capped = capped;
          apply_pending_view(BrowserWindow::of(hold.get()), *run);
          BrowserWindow::of(hold.get()).update_status_counts();
        }
      });
}

// The first run of a search puts a step on top of the folder's entry, so Back returns to the
// folder; later runs rewrite that step.
void record_search_step(BrowserWindow& window, const SearchRun& run, const std::string& folder) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || trimmed(run.text).empty()) return;
  SearchStep step{run.text, folder, {}};
  History& history = tab->history;
  if (!history.current_search_step()) {
    history.push(HistoryEntry{history.current().address, std::move(step)});
    std::erase_if(tab->view_states, [&](const auto& entry) { return entry.first >= history.index(); });
    update_location_chrome(window);
    return;
  }
  if (*history.current_search_step() == step) return;
  history.replace_current(HistoryEntry{history.current().address, std::move(step)});
  update_title(window);
}

// The text was emptied while a step is current: back to the folder the step sits on, or the
// step becomes a plain entry again.
void end_search_step(BrowserWindow& window) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || !tab->history.current_search_step()) return;
  if (tab->history.previous_is_same_folder()) return go_to_history_index(window, -1);
  tab->history.replace_current(HistoryEntry{tab->history.current().address, std::nullopt});
  update_location_chrome(window);
}

}  // namespace

void set_search_text(BrowserWindow& window) {
  if (window.parts().search_box == nullptr) return;
  SearchRun& run = run_of(window);
  const bool was_active = !trimmed(run.text).empty();
  run.pending_view.reset();  // an edit of the text makes a new search
  cancel_run(run);
  run.results = Ref<GListStore>();
  run.road.reset();
  run.text = gtk_editable_get_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)));
  std::tie(run.query_facets, run.query_words) = parse_search_facets(run.text, colour_tags_enabled());
  const bool active = !trimmed(run.text).empty();
  // Going back restores the folder as it was when the search began.
  if (!was_active && active)
    if (TabState* tab = window.tabs().active_tab(); tab != nullptr && !tab->history.current_search_step())
      if (auto view = current_view_state(window)) tab->view_states[tab->history.index()] = std::move(*view);
  show_in_pane(window, run);
  // Replacing the text empties the box for a moment (delete, then insert): the search has
  // ended only if the box is still empty once the change is over.
  if (was_active && !active && !run.clearing)
    post_to_context(nullptr, [weak = WeakObject<TwBrowserWindow>(window.widget())] {
      Ref<TwBrowserWindow> hold = weak.lock();
      if (!hold) return;
      BrowserWindow& w = BrowserWindow::of(hold.get());
      const SearchRun& now = run_of(w);
      if (trimmed(now.text).empty() && !now.clearing) end_search_step(w);
    });
  window.update_status_counts();
}

void hold_search_view(BrowserWindow& window, std::uint64_t tab, std::vector<std::string> selected,
                      std::optional<double> scroll) {
  run_of(window).pending_view = SearchRun::PendingView{tab, std::move(selected), scroll};
}

void clear_search(BrowserWindow& window) {
  if (window.parts().search_box == nullptr) return;
  SearchRun& run = run_of(window);
  run.pending_view.reset();
  cancel_run(run);
  run.results = Ref<GListStore>();
  run.road.reset();
  run.text.clear();
  run.query_words.clear();
  run.query_facets = SearchFacets{};
  run.clearing = true;
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)), "");
  run.clearing = false;
  show_in_pane(window, run);
  window.update_status_counts();
}

namespace {

std::shared_ptr<SearchCache> search_cache_of(BrowserWindow& window) {
  return window.context() != nullptr ? AppContext::of(window.context()).search_cache : nullptr;
}

SearchRoad road_for(const std::shared_ptr<SearchCache>& cache, const std::string& folder, bool no_words) {
  std::vector<IndexRoot> roots;
  if (cache)
    if (auto snapshot = cache->roots_snapshot()) roots = std::move(snapshot->roots);
  return choose_search_road({.no_words = no_words, .remote = is_network_location_now(folder)}, roots, folder).first;
}

}  // namespace

void run_box_search(BrowserWindow& window) {
  SearchRun& run = run_of(window);
  const auto folder = search_folder(window);
  if (trimmed(run.text).empty() || !folder) return;
  cancel_run(run);
  const std::shared_ptr<SearchCache> cache = search_cache_of(window);
  const SearchRoad road = road_for(cache, *folder, trimmed(run.query_words).empty());
  run.road = road;
  run.results = Ref<GListStore>();
  if (road != SearchRoad::FolderOnly) {
    run.results = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
    run.cancellable = adopt(g_cancellable_new());
    run.pending = true;
  }
  record_search_step(window, run, *folder);
  show_in_pane(window, run);
  if (road == SearchRoad::LiveWalk) start_live_walk(window, run, *folder);
  else if (road != SearchRoad::FolderOnly && cache) start_cached_query(window, run, *folder, *cache);
  else apply_pending_view(window, run);
  window.update_status_counts();
}

std::optional<SearchRoad> search_road(BrowserWindow& window) { return run_of(window).road; }
bool search_pending(BrowserWindow& window) { return run_of(window).pending; }
bool search_capped(BrowserWindow& window) { return run_of(window).capped; }

void note_search_changes(BrowserWindow& window, std::vector<std::string> folders) {
  if (folders.empty() || window.context() == nullptr) return;
  if (const auto& cache = AppContext::of(window.context()).search_cache) cache->note_changed_locations(std::move(folders));
}

void note_search_folder_opened(BrowserWindow& window, const std::string& folder) {
  if (window.context() == nullptr) return;
  if (const auto& cache = AppContext::of(window.context()).search_cache) cache->note_folder_opened(folder);
}

}  // namespace tw
