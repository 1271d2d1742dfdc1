#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_preferences.hpp"
#include "tw-app/window/input/window_input.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <deque>
#include <mutex>
#include <functional>
#include <limits>
#include <tuple>
#include <unordered_set>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/folder_view/filter.hpp"
#include "tw-app/folder_view/search_refresh.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/leave_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/search_box/search_chrome.hpp"
#include "tw-app/window/archive_formats.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/entry/item_facts.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/query.hpp"
#include "tw-core/search/index.hpp"
#include "tw-core/search/index_error.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/search/search_keys.hpp"
#include "tw-core/search/typed_facets.hpp"
#include "tw-core/i18n/plural.hpp"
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
  std::uint8_t coverage = 0;
  bool pending = false;
  bool capped = false;
  bool terms_cut = false;  // the cache searched only the first terms of the text
  std::optional<std::string> failure;  // the last run failed with this text
  // The strip's choices: the options filter what is shown; the scope and "search in" pick the road.
  SearchFacets strip_facets;
  bool all_cached = false;
  bool contents = false;
  // The "searchContents" preference as this window last took it; only a change of it moves
  // `contents`, so an unrelated settings change keeps the strip's own choice.
  std::optional<bool> contents_preference;
  // "showSearchFilterBar" and "searchOptionsInBox" as this window last took them.
  std::optional<bool> filter_bar_preference;
  std::optional<bool> options_in_box_preference;
  bool current_only = false;
  bool clearing = false;  // the box is being emptied: no history handling
  bool awaiting_run = false;  // typed, the box's delay not over yet
  bool restoring = false;  // a step's text is put back: its held selection stays
  bool tab_busy_shown = false;  // the active tab shows this run as its busy ring
  // What a restored step's results get once they are there (one tab's, the last one held).
  struct PendingView {
    std::uint64_t tab = 0;
    std::vector<std::string> selected;
    std::optional<double> scroll;
  };
  std::optional<PendingView> pending_view;
  // Any selection the person makes in the pane forgets the pending view: theirs is never
  // overwritten by a late restore.
  Connection pending_view_watch;
  // The pane a typed search scrolled to the top: it stays there until the search has shown
  // its results.
  WeakObject<TwFolderPane> top_held;
  // The finished live results' facts as last checked, and the serial of the newest refresh.
  LiveSearch live_refresh;
  // The shown folder's items as last taken for a search, kept until its store changes: taking
  // 100,000 of them costs the main thread 15 ms on every run.
  struct FolderItems {
    WeakObject<GListStore> store;
    std::shared_ptr<const std::vector<Ref<TwFileItem>>> items;
    Connection changed;
  } folder_items;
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

// Trimmed of Unicode White_Space, as the words are split.
std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// Cancels the running search; its late answers see another generation.
void cancel_run(SearchRun& run) {
  if (run.cancellable) g_cancellable_cancel(run.cancellable.get());
  run.cancellable = Ref<GCancellable>();
  run.pending = false;
  run.capped = false;
  run.terms_cut = false;
  run.failure.reset();
  ++run.generation;
}

// The strip's options and the typed facet terms filter what is shown, results and folder
// alike; with the options in the box and no strip, only the typed ones count.
void filter_shown(BrowserWindow& window, const SearchRun& run, FolderModel& model) {
  if (trimmed(run.text).empty()) return void(model.set_filter(SearchFacets{}, SearchFacets{}));
  const Preferences prefs = window.preferences_snapshot();
  const bool strip_used = !(prefs.search_options_in_box && !prefs.show_search_filter_bar);
  model.set_filter(strip_used ? run.strip_facets : SearchFacets{}, run.query_facets);
}

// The pane shows the results while there are any, else the folder's own listing filtered by
// the typed words.
void show_in_pane(BrowserWindow& window, SearchRun& run) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  FolderModel& model = p.model();
  if (run.results) {
    // The folder stays sorted aside, so showing it again costs no new sort of its items.
    model.set_store_with_filter_text(run.results.get(), "", true);
  } else {
    const std::string words = trimmed(run.text).empty() ? std::string() : run.query_words;
    if (PaneLoading* loading = p.loading(); loading != nullptr && model.store() != loading->store())
      model.set_store_with_filter_text(loading->store(), words);
    else
      model.set_filter_text(words);
  }
  filter_shown(window, run, model);
}

std::optional<SearchStripState> strip_state(const SearchRun& run) {
  if (trimmed(run.text).empty()) return std::nullopt;
  SearchStripState state;
  state.road = static_cast<std::uint8_t>(run.road.value_or(SearchRoad::LiveWalk));
  state.coverage = run.coverage;
  if (run.failure) {
    state.caption = SearchStripState::Caption::Message;
    state.message = *run.failure;
  } else if (run.pending || !run.road) {
    state.caption = SearchStripState::Caption::Searching;
  } else {
    state.caption = SearchStripState::Caption::Scope;
    state.capped = run.capped;
    state.terms_cut = run.terms_cut;
  }
  return state;
}

void sync_chrome(BrowserWindow& window, const SearchRun& run) {
  sync_search_chrome(window, {run.text, run.query_words, run.query_facets, run.strip_facets, run.current_only, run.contents});
}

// The strip shows what the window holds; the status bar follows.
void sync_search_strip(BrowserWindow& window, SearchRun& run) {
  if (TwSearchInfoStrip* strip = window.parts().search_strip)
    SearchInfoStrip::update(strip, strip_state(run), run.strip_facets, run.contents, run.all_cached,
                            window.preferences_snapshot().show_search_filter_bar);
  sync_chrome(window, run);
  // The tab the search runs in shows it busy until the run ends.
  if (const bool busy = !trimmed(run.text).empty() && run.pending; busy != run.tab_busy_shown) {
    run.tab_busy_shown = busy;
    refresh_tab_strip(window);
  }
  window.update_status_counts();
  if (run.pending || run.awaiting_run) return;
  if (Ref<TwFolderPane> pane = run.top_held.lock()) FolderPane::of(pane.get()).end_top_hold();
  // A run that has ended shows its items, or says that nothing matched.
  if (TwFolderPane* shown = active_pane(window))
    if (auto status = FolderPane::of(shown).own_tab_status()) (void)FolderPane::of(shown).show_tab_status(*status);
}

// A restored step's selection and scroll come back once its results are shown, unless the user
// changed the selection meanwhile (which forgot the pending view).
void apply_pending_view(BrowserWindow& window, SearchRun& run) {
  auto view = std::exchange(run.pending_view, std::nullopt);
  run.pending_view_watch = Connection();
  const TabState* tab = window.tabs().active_tab();
  TwFolderPane* pane = active_pane(window);
  if (!view || tab == nullptr || tab->id != view->tab || pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  p.select_uris(view->selected);
  if (view->scroll) p.restore_scroll(*view->scroll);
}

std::optional<std::string> search_folder(BrowserWindow& window) {
  return search_folder_of(window.current_location(), g_get_home_dir());
}

// The index keeps a hit's type label, not its content type: the type and the rights stay
// unknown rather than be guessed.
Entry entry_of_hit(const SearchHit& hit) {
  Entry entry;
  entry.uri = hit.uri;
  entry.name = hit.name;
  entry.type_label = hit.type;
  entry.size = hit.size;
  entry.is_dir = hit.is_dir;
  entry.is_hidden = hit.hidden;
  entry.kind = hit.kind;
  if (hit.modified) entry.modified = static_cast<std::int64_t>(*hit.modified);
  entry.can_operate = true;
  if (hit.tags_read) entry.meta.colour_tags = hit.tags;
  return entry;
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

// Items keyed by address: one found twice (the folder's own and the cache's) is shown once.
using ItemKeys = std::unordered_set<std::string>;

void splice_items(GListStore* store, std::vector<TwFileItem*>& items) {
  g_list_store_splice(store, g_list_model_get_n_items(G_LIST_MODEL(store)), 0, reinterpret_cast<gpointer*>(items.data()),
                      static_cast<guint>(items.size()));
  for (TwFileItem* item : items) g_object_unref(item);
  items.clear();
}

// Turns entries into items not yet known, at most `room` of them; true when one more was refused.
bool take_entries(std::vector<Entry> entries, ItemKeys& keys, std::uint64_t room, std::vector<TwFileItem*>& out) {
  for (Entry& entry : entries) {
    if (keys.contains(entry.uri)) continue;
    if (out.size() >= room) return true;
    keys.insert(entry.uri);
    out.push_back(file_item::create(std::move(entry)));
  }
  return false;
}

// The folder's own items not yet known, at most `room` of them, shared rather than copied: the
// view keeps a row whose item comes back, so the folder's matches keep theirs across the swap.
// The live folder keys its items by address as listed; cached results by canonical address,
// since the index and the listing may spell one file's address differently.
using ItemKeyOf = const std::string& (*)(TwFileItem*);
const std::string& listed_address(TwFileItem* item) { return file_item::entry(item).entry.uri; }
const std::string& canonical_address(TwFileItem* item) { return file_item::comparable_uri(item); }

bool take_items(std::vector<Ref<TwFileItem>> found, ItemKeys& keys, std::uint64_t room, std::vector<TwFileItem*>& out,
                ItemKeyOf key_of = listed_address) {
  for (Ref<TwFileItem>& item : found) {
    const std::string& key = key_of(item.get());
    if (keys.contains(key)) continue;
    if (out.size() >= room) return true;
    keys.insert(key);
    out.push_back(item.release());
  }
  return false;
}

// The cache's hits as items whose canonical address is not known yet, at most `room` of them;
// true when one more was refused.
bool take_hits(std::vector<Entry> entries, ItemKeys& keys, std::uint64_t room, std::vector<TwFileItem*>& out) {
  std::vector<Ref<TwFileItem>> items;
  items.reserve(entries.size());
  for (Entry& entry : entries) items.push_back(adopt(file_item::create(std::move(entry))));
  return take_items(std::move(items), keys, room, out, canonical_address);
}

// The cache answers each address once, so its hits are checked only against the folder's own
// items: a set of every hit's address would be rehashed whole, in one turn, as it doubles. The
// key is worked out apart from the item: kept on it, it cost every shown hit a record of the
// facts items work out on demand, most of which no hit ever needs.
void take_unlisted(std::vector<Entry> entries, const ItemKeys& listed, std::vector<TwFileItem*>& out) {
  for (Entry& entry : entries) {
    if (!listed.empty() && listed.contains(file_item::comparable_uri_of(entry.uri))) continue;
    out.push_back(file_item::create(std::move(entry)));
  }
}

// The shown folder's own items that match the typed words (and the matcher when given). With
// the folder's key, words may also be found in the folder's path, as the cache matches names
// and paths alike. The store's items are taken on the main thread and tested on the pool (20-40 ms
// of work for 100,000 items); `done` gets the matches in
// the store's order, on the main thread.
using FolderItemList = std::shared_ptr<const std::vector<Ref<TwFileItem>>>;
struct FolderMatched {
  std::vector<Ref<TwFileItem>> matches;
  FolderItemList all;  // let go of on the main thread, where the store lives
};

// Without a search, the folder's items are not held for one.
void forget_folder_items(SearchRun& run) {
  run.folder_items.changed.disconnect();
  run.folder_items.items.reset();
  run.folder_items.store.reset();
}

// The items of the shown folder's store, taken again only after the store changed.
FolderItemList folder_items(BrowserWindow& window, SearchRun& run) {
  TwFolderPane* pane = active_pane(window);
  PaneLoading* loading = pane != nullptr ? FolderPane::of(pane).loading() : nullptr;
  GListStore* store = loading != nullptr ? loading->store() : nullptr;
  if (store == nullptr) return nullptr;
  SearchRun::FolderItems& kept = run.folder_items;
  if (kept.items && kept.store.lock().get() == store) return kept.items;
  auto items = std::make_shared<std::vector<Ref<TwFileItem>>>();
  const guint n = g_list_model_get_n_items(G_LIST_MODEL(store));
  items->reserve(n);
  for (guint i = 0; i < n; ++i) items->push_back(adopt(static_cast<TwFileItem*>(g_list_model_get_item(G_LIST_MODEL(store), i))));
  kept.store = WeakObject<GListStore>(store);
  kept.items = items;
  kept.changed = connect(store, "items-changed", [&kept](GListModel*, guint, guint, guint) {
    kept.items.reset();
  });
  return items;
}

void find_folder_matches(BrowserWindow& window, SearchRun& run, const FacetMatcher* matcher,
                         const std::optional<std::string>& folder_key,
                         std::move_only_function<void(std::vector<Ref<TwFileItem>>)> done) {
  FolderItemList items = folder_items(window, run);
  if (!items || items->empty()) return done({});
  const Preferences prefs = window.preferences_snapshot();
  std::optional<FacetMatcher> facets;
  if (matcher != nullptr) facets = *matcher;
  run_archive_task<FolderMatched>(
      Ref<GCancellable>(),
      [items = std::move(items), show_hidden = prefs.show_hidden, extensions = extension_word_starts_flag(),
       words = run.query_words, facets = std::move(facets), folder_key]() mutable {
        FilterState filter;
        filter.show_hidden = show_hidden;
        (void)filter.set_text(words);
        SearchExpression with_path;
        if (folder_key) {
          with_path = SearchExpression::parse(words, lowercase_text);
          with_path.extensions = extensions;
        }
        FolderMatched out;
        for (const Ref<TwFileItem>& item : *items) {
          const PreparedEntry& prepared = file_item::entry(item.get());
          const bool matched = folder_key ? (show_hidden || !prepared.entry.is_hidden) &&
                                                with_path.matches_with_text(lowercase_text(prepared.entry.name), *folder_key)
                                          : filter.accepts(item.get());
          if (matched && (!facets || facets->matches(prepared.entry))) out.matches.push_back(item);
        }
        out.all = std::move(items);
        return out;
      },
      [done = std::move(done)](FolderMatched found) mutable { done(std::move(found.matches)); });
}

std::uint64_t result_cap(BrowserWindow& window) {
  return window.preferences_snapshot().show_all_search_matches ? std::numeric_limits<std::uint64_t>::max()
                                                               : kShownSearchResults;
}

// A failed run shows its text in the strip and an empty result.
void fail_run(SearchRun& run, std::string message) {
  run.cancellable = Ref<GCancellable>();
  run.pending = false;
  run.capped = false;
  run.terms_cut = false;
  run.failure = std::move(message);
  run.results = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
}

void finish_shown(BrowserWindow& window, SearchRun& run) {
  show_in_pane(window, run);
  apply_pending_view(window, run);
  sync_search_strip(window, run);
}

using PendingHits = std::shared_ptr<std::vector<SearchHit>>;
using ListedKeys = std::shared_ptr<const ItemKeys>;

// A million hits take a second to free: that is done on the pool, not the main loop.
void release_off_main(PendingHits rest, ListedKeys keys) {
  run_archive_task<bool>(
      Ref<GCancellable>(),
      [rest = std::move(rest), keys = std::move(keys)]() mutable {
        rest.reset();
        keys.reset();
        return true;
      },
      [](bool) {});
}

// With every match asked for, the hits past the first 500 follow 500 a main-loop turn; each
// hit's texts are freed once it is shown. `keys` are the folder's own items shown first. A
// newer run stops them, also one that refreshes the same model in place (it brings its own).
// A batch waits for whatever else is ready: the sort's steps, drawing and input. Ahead of them,
// a million hits kept the window from being drawn until the last batch, and left the sort's
// steps for the end, where one of them took a quarter of a second.
void append_remaining_results(const WeakObject<TwBrowserWindow>& weak, Ref<GListStore> model, PendingHits rest,
                              std::size_t from, ListedKeys keys, std::uint64_t generation) {
  g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) -> gboolean {
    std::unique_ptr<std::function<void()>> next(static_cast<std::function<void()>*>(data));
    (*next)();
    return G_SOURCE_REMOVE;
  }, new std::function<void()>([weak, model, rest, from, keys, generation]() mutable {
    Ref<TwBrowserWindow> hold = weak.lock();
    SearchRun* run = hold ? &run_of(BrowserWindow::of(hold.get())) : nullptr;
    if (run == nullptr || run->results.get() != model.get() || run->generation != generation)
      return release_off_main(std::move(rest), std::move(keys));
    std::vector<Entry> entries;
    const std::size_t until = std::min(rest->size(), from + kShownSearchResults);
    for (std::size_t i = from; i < until; ++i) {
      entries.push_back(entry_of_hit((*rest)[i]));
      (*rest)[i] = SearchHit{};
    }
    std::vector<TwFileItem*> items;
    take_unlisted(std::move(entries), *keys, items);
    splice_items(model.get(), items);
    sync_search_strip(BrowserWindow::of(hold.get()), *run);
    if (until < rest->size()) append_remaining_results(weak, model, std::move(rest), until, std::move(keys), generation);
    else release_off_main(std::move(rest), std::move(keys));
  }), nullptr);
}

// A refresh of an unchanged cached run keeps the shown model: gone items leave, new ones join,
// so the selection and the scroll position stay.
void merge_in_place(GListStore* model, std::vector<TwFileItem*>& items) {
  std::unordered_set<std::string> wanted;
  for (TwFileItem* item : items) wanted.insert(canonical_address(item));
  ItemKeys kept;
  for (guint i = g_list_model_get_n_items(G_LIST_MODEL(model)); i-- > 0;) {
    auto* item = static_cast<TwFileItem*>(g_list_model_get_item(G_LIST_MODEL(model), i));
    const std::string key = canonical_address(item);
    g_object_unref(item);
    if (wanted.contains(key)) kept.insert(key);
    else g_list_store_remove(model, i);
  }
  std::erase_if(items, [&](TwFileItem* item) {
    if (!kept.contains(canonical_address(item))) return false;
    g_object_unref(item);
    return true;
  });
  splice_items(model, items);
}

// The cache's hits after the folder's own matches.
void show_cached_answer(BrowserWindow& window, SearchRun& run, IndexAnswer* answer, bool in_place,
                        std::vector<Ref<TwFileItem>> folder_matches) {
  run.cancellable = Ref<GCancellable>();
  run.pending = false;
  const std::uint64_t cap = kShownSearchResults;
  const bool show_all = window.preferences_snapshot().show_all_search_matches;
  ItemKeys keys;
  std::vector<TwFileItem*> items;
  bool capped = answer->capped;
  capped = take_items(std::move(folder_matches), keys, cap, items, canonical_address) || capped;
  ListedKeys listed = show_all ? std::make_shared<const ItemKeys>(keys) : nullptr;
  std::vector<Entry> hits;
  const std::size_t now = show_all ? std::min<std::size_t>(answer->hits.size(), cap) : answer->hits.size();
  for (std::size_t i = 0; i < now; ++i) hits.push_back(entry_of_hit(answer->hits[i]));
  capped = take_hits(std::move(hits), keys, show_all ? std::numeric_limits<std::uint64_t>::max() : cap, items) || capped;
  if (show_all) capped = false;
  if (in_place && run.results) {
    merge_in_place(run.results.get(), items);
  } else {
    run.results = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
    splice_items(run.results.get(), items);
  }
  run.capped = capped;
  run.terms_cut = answer->terms_cut;
  if (show_all && answer->hits.size() > now) {
    auto rest = std::make_shared<std::vector<SearchHit>>(std::move(answer->hits));
    append_remaining_results(WeakObject<TwBrowserWindow>(window.widget()), run.results, rest, now, std::move(listed),
                             run.generation);
  }
  finish_shown(window, run);
}

void apply_cached_answer(BrowserWindow& window, SearchRun& run, SearchCacheResult<IndexAnswer> answer, bool in_place) {
  if (!answer) {
    if (const auto* error = std::get_if<IndexError>(&answer.error().value);
        error != nullptr && error->kind == IndexError::Kind::Cancelled)
      return;
    fail_run(run, answer.error().message());
    return finish_shown(window, run);
  }
  const auto folder = search_folder(window);
  if (run.all_cached || !folder) return show_cached_answer(window, run, &*answer, in_place, {});
  // The folder's own matches come first, then the cache's hits; the run stays pending until both are in.
  find_folder_matches(window, run, nullptr, location_key(*folder),
                      [weak = WeakObject<TwBrowserWindow>(window.widget()), generation = run.generation, folder = *folder,
                       answer = std::move(*answer), in_place](std::vector<Ref<TwFileItem>> matches) mutable {
                        Ref<TwBrowserWindow> hold;
                        SearchRun* now = current_run(weak, generation, hold);
                        if (now == nullptr || search_folder(BrowserWindow::of(hold.get())) != folder) return;
                        show_cached_answer(BrowserWindow::of(hold.get()), *now, &answer, in_place, std::move(matches));
                      });
}

void start_cached_query(BrowserWindow& window, SearchRun& run, const std::string& folder, SearchCache& cache,
                        bool in_place) {
  IndexQuery query;
  query.text = run.query_words;
  if (!run.all_cached) query.folder = folder;
  if (!window.preferences_snapshot().show_all_search_matches) query.limit = kShownSearchResults;
  // As the window shows its folders now, which may differ from the stored choice.
  query.skip_hidden = !bool_state(window, WindowAction::Hidden);
  query.extension_word_starts = extension_word_starts_flag();
  cache.query(std::move(query), run.cancellable,
              [weak = WeakObject<TwBrowserWindow>(window.widget()), generation = run.generation, folder, in_place](
                  SearchCacheResult<IndexAnswer> answer) {
                Ref<TwBrowserWindow> hold;
                SearchRun* run = current_run(weak, generation, hold);
                BrowserWindow* w = run != nullptr ? &BrowserWindow::of(hold.get()) : nullptr;
                if (w == nullptr || search_folder(*w) != folder) return;
                apply_cached_answer(*w, *run, std::move(answer), in_place);
              });
}

// What a live walk has gathered so far, on the main thread.
struct LiveFolder {
  Ref<GListStore> store = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
  ItemKeys keys;
  std::uint64_t cap = 0;
  bool capped = false;
  bool attached = false;
  // Batches the walk handed over and not yet taken in; one is taken in per main-loop turn.
  std::mutex lock;
  std::deque<std::vector<Entry>> queued;
  bool pumping = false;  // a turn is scheduled or running
  bool walk_done = false;
};

// The live folder takes the filtered folder's place only once it holds more than the folder's
// own matches, so a search that finds nothing deeper does not make the view flicker.
void attach_live_folder(BrowserWindow& window, SearchRun& run, LiveFolder& live) {
  live.attached = true;
  run.results = live.store;
  show_in_pane(window, run);
}

void finish_live_walk(const WeakObject<TwBrowserWindow>& weak, std::uint64_t generation, const std::string& folder,
                      const std::shared_ptr<LiveFolder>& live, IndexResult<LiveWalkOutcome> result) {
  Ref<TwBrowserWindow> hold;
  SearchRun* run = current_run(weak, generation, hold);
  if (run == nullptr) return;
  BrowserWindow& w = BrowserWindow::of(hold.get());
  if (search_folder(w) != folder) return;
  if (!result) {
    if (result.error().kind == IndexError::Kind::Cancelled) return;
    fail_run(*run, result.error().message());
    return finish_shown(w, *run);
  }
  run->cancellable = Ref<GCancellable>();
  run->pending = false;
  run->capped = result->capped || live->capped;
  // Nothing beyond the folder's own matches: the filtered folder already shows exactly that.
  run->results = live->attached || run->capped ? live->store : Ref<GListStore>();
  finish_shown(w, *run);
}

struct LiveEnd {
  WeakObject<TwBrowserWindow> weak;
  std::uint64_t generation;
  std::string folder;
  std::shared_ptr<LiveFolder> live;
  IndexResult<LiveWalkOutcome> result;
};

// Takes in one batch of the walk's, on the main thread.
void take_live_batch(const WeakObject<TwBrowserWindow>& weak, std::uint64_t generation, LiveFolder& live,
                     std::vector<Entry> batch) {
  Ref<TwBrowserWindow> hold;
  SearchRun* run = current_run(weak, generation, hold);
  if (run == nullptr) return;
  const std::uint64_t count = g_list_model_get_n_items(G_LIST_MODEL(live.store.get()));
  const std::uint64_t room = live.cap > count ? live.cap - count : 0;
  std::vector<TwFileItem*> items;
  if (take_entries(std::move(batch), live.keys, room, items)) live.capped = true;
  const bool added = !items.empty();
  splice_items(live.store.get(), items);
  if (!live.attached && added) {
    BrowserWindow& w = BrowserWindow::of(hold.get());
    attach_live_folder(w, *run, live);
    update_loading_controls(w);
  }
}

// One batch a main-loop turn, so input and drawing keep up with a large walk; the walk's end
// is told once every batch is in.
void pump_live_batches(std::shared_ptr<LiveEnd> end) {
  std::optional<std::vector<Entry>> batch;
  {
    std::lock_guard guard(end->live->lock);
    if (!end->live->queued.empty()) {
      batch = std::move(end->live->queued.front());
      end->live->queued.pop_front();
    } else {
      end->live->pumping = false;
      if (!end->live->walk_done) return;
    }
  }
  if (!batch) return finish_live_walk(end->weak, end->generation, end->folder, end->live, std::move(end->result));
  take_live_batch(end->weak, end->generation, *end->live, std::move(*batch));
  g_timeout_add_once(0, [](gpointer data) {
    std::unique_ptr<std::shared_ptr<LiveEnd>> next(static_cast<std::shared_ptr<LiveEnd>*>(data));
    pump_live_batches(std::move(*next));
  }, new std::shared_ptr<LiveEnd>(std::move(end)));
}

// Starts the turns unless they already run; `end` carries the walk's result once it is done.
void wake_live_pump(const std::shared_ptr<LiveEnd>& end) {
  {
    std::lock_guard guard(end->live->lock);
    if (std::exchange(end->live->pumping, true)) return;
  }
  post_to_context(nullptr, [end] { pump_live_batches(end); });
}

// The archive layer's member search, its members as entries of the live folder.
LiveWalkArchives live_walk_archives() {
  LiveWalkArchives archives;
  archives.previews_folder = archive_previews_dir();
  archives.is_archive = [](std::string_view name, std::string_view content_type) {
    return is_browsable_archive(name, content_type.empty() ? std::nullopt : std::optional<std::string>(content_type));
  };
  archives.members = [access = default_archive_access()](std::string_view archive,
                                                         const std::function<bool(std::string_view)>& name_test,
                                                         GCancellable* cancellable) -> IndexResult<std::vector<Entry>> {
    auto found = search_archive_members(access, archive, name_test, Ref<GCancellable>::share(cancellable));
    if (found) return archive_member_entries(archive, *found);
    if (found.error().kind == ArchiveError::Kind::Cancelled) return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
    // An archive that cannot be read holds no matches; the walk goes on.
    return std::vector<Entry>();
  };
  return archives;
}

void walk_beyond_folder(BrowserWindow& window, SearchRun& run, const std::string& folder, std::shared_ptr<LiveFolder> live,
                        LiveWalkRequest request, std::vector<Ref<TwFileItem>> folder_matches);

void start_live_walk(BrowserWindow& window, SearchRun& run, const std::string& folder) {
  LiveWalkRequest request;
  request.folder = folder;
  const Preferences prefs = window.preferences_snapshot();
  request.expression = SearchExpression::parse(run.query_words, lowercase_text);
  request.expression.extensions = extension_word_starts_flag();
  GDateTime* now = g_date_time_new_now_local();
  if (now == nullptr) now = g_date_time_new_from_unix_utc(0);
  request.facets = FacetMatcher::combine(run.query_facets, SearchFacets{}, now);
  g_date_time_unref(now);
  auto live = std::make_shared<LiveFolder>();
  live->cap = result_cap(window);
  request.cap = live->cap;
  request.skip_hidden = !prefs.show_hidden;
  request.search_contents = run.contents;
  request.include_subfolders = !run.current_only;
  request.search_system_folders = prefs.search_system_directories;
  if (prefs.search_compressed_files) request.archives = live_walk_archives();
  run.live_refresh.pending.clear();
  run.live_refresh.renamed.clear();
  // The folder's own matches are there from the start; the walk adds what lies deeper.
  const FacetMatcher facets = request.facets;
  find_folder_matches(window, run, &facets, std::nullopt,
                      [weak = WeakObject<TwBrowserWindow>(window.widget()), generation = run.generation, folder,
                       live = std::move(live), request = std::move(request)](std::vector<Ref<TwFileItem>> matches) mutable {
                        Ref<TwBrowserWindow> hold;
                        SearchRun* now = current_run(weak, generation, hold);
                        if (now == nullptr || search_folder(BrowserWindow::of(hold.get())) != folder) return;
                        walk_beyond_folder(BrowserWindow::of(hold.get()), *now, folder, std::move(live), std::move(request),
                                           std::move(matches));
                      });
}

void walk_beyond_folder(BrowserWindow& window, SearchRun& run, const std::string& folder, std::shared_ptr<LiveFolder> live,
                        LiveWalkRequest request, std::vector<Ref<TwFileItem>> folder_matches) {
  std::vector<TwFileItem*> first;
  live->capped = take_items(std::move(folder_matches), live->keys, live->cap, first);
  splice_items(live->store.get(), first);
  if (run.contents || live->capped) attach_live_folder(window, run, *live);
  auto end = std::make_shared<LiveEnd>(WeakObject<TwBrowserWindow>(window.widget()), run.generation, folder, live,
                                       IndexResult<LiveWalkOutcome>());
  // Batches queue up for the main thread; a newer run makes them harmless.
  LiveWalkSink sink = [end](std::vector<Entry> batch) {
    {
      std::lock_guard guard(end->live->lock);
      end->live->queued.push_back(std::move(batch));
    }
    wake_live_pump(end);
  };
  run_archive_task<IndexResult<LiveWalkOutcome>>(
      run.cancellable,
      [request = std::move(request), cancellable = run.cancellable, sink = std::move(sink)]() mutable {
        return walk_live_search(request, cancellable.get(), sink);
      },
      [end](IndexResult<LiveWalkOutcome> result) {
        end->result = std::move(result);
        {
          std::lock_guard guard(end->live->lock);
          end->live->walk_done = true;
        }
        wake_live_pump(end);
      });
}

// The first run of a search puts a step on top of the folder's entry, so Back returns to the
// folder; later runs and option changes rewrite that step.
void record_search_step(BrowserWindow& window, const SearchRun& run, const std::string& folder,
                        bool replace_step = false) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || trimmed(run.text).empty()) return;
  SearchStep step{run.text, folder, {}, run.strip_facets, run.all_cached, run.contents, run.current_only};
  History& history = tab->history;
  // A search carried to a newly visited folder becomes that entry's step: Back leaves the
  // folder, as it would have without the search.
  // The tab is named after the step as the window is.
  if (replace_step && !history.current_search_step()) {
    history.replace_current(HistoryEntry{history.current().address, std::move(step)});
    update_location_chrome(window);
    refresh_tab_strip(window);
    return;
  }
  if (!history.current_search_step()) {
    history.push(HistoryEntry{history.current().address, std::move(step)});
    std::erase_if(tab->view_states, [&](const auto& entry) { return entry.first >= history.index(); });
    update_location_chrome(window);
    refresh_tab_strip(window);
    return;
  }
  if (*history.current_search_step() == step) return;
  const bool same_text = history.current_search_step()->query == step.query;
  history.replace_current(HistoryEntry{history.current().address, std::move(step)});
  if (!same_text) {
    update_title(window);
    refresh_tab_strip(window);
  }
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

std::shared_ptr<SearchCache> search_cache_of(BrowserWindow& window) {
  return window.context() != nullptr ? AppContext::of(window.context()).search_cache : nullptr;
}

std::pair<SearchRoad, std::uint8_t> road_for(const SearchRun& run, const std::shared_ptr<SearchCache>& cache,
                                             const std::string& folder) {
  std::vector<IndexRoot> roots;
  if (cache)
    if (auto snapshot = cache->roots_snapshot()) roots = std::move(snapshot->roots);
  return choose_search_road({.all_cached = run.all_cached,
                             .current_only = run.current_only,
                             .contents = run.contents,
                             .no_words = trimmed(run.query_words).empty(),
                             .remote = is_network_location_now(folder)},
                            roots, folder);
}

}  // namespace

void set_search_text(BrowserWindow& window) {
  if (window.parts().search_box == nullptr) return;
  SearchRun& run = run_of(window);
  const bool was_active = !trimmed(run.text).empty();
  if (!run.restoring) run.pending_view.reset();  // an edit of the text makes a new search
  cancel_run(run);
  run.results = Ref<GListStore>();
  run.road.reset();
  run.text = gtk_editable_get_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)));
  std::tie(run.query_facets, run.query_words) = parse_search_facets(run.text, colour_tags_enabled());
  const bool active = !trimmed(run.text).empty();
  if (!active) run.strip_facets = SearchFacets{};
  if (!active) forget_folder_items(run);
  // The run starts after the box's delay; until then the text is waiting to be searched.
  run.awaiting_run = active && search_folder(window).has_value();
  // Going back restores the folder as it was when the search began.
  if (!was_active && active)
    if (TabState* tab = window.tabs().active_tab(); tab != nullptr && !tab->history.current_search_step())
      if (auto view = current_view_state(window)) tab->view_states[tab->history.index()] = std::move(*view);
  show_in_pane(window, run);
  // A new text starts from the top with nothing selected; a step put back keeps its view.
  if (TwFolderPane* pane = active_pane(window); pane != nullptr && !run.restoring) {
    FolderPane& p = FolderPane::of(pane);
    gtk_selection_model_unselect_all(p.model().selection());
    if (active) {
      p.scroll_to_top();
      run.top_held = WeakObject<TwFolderPane>(pane);
    }
  }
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
  sync_search_strip(window, run);
}

void hold_search_view(BrowserWindow& window, std::uint64_t tab, std::vector<std::string> selected,
                      std::optional<double> scroll) {
  SearchRun& run = run_of(window);
  run.pending_view = SearchRun::PendingView{tab, std::move(selected), scroll};
  run.pending_view_watch = Connection();
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  run.pending_view_watch = connect(FolderPane::of(pane).model().selection(), "selection-changed",
                                   [weak = WeakObject<TwBrowserWindow>(window.widget())](GtkSelectionModel*, guint, guint) {
                                     Ref<TwBrowserWindow> alive = weak.lock();
                                     if (!alive) return;
                                     BrowserWindow& w = BrowserWindow::of(alive.get());
                                     if (handling_user_input(w)) run_of(w).pending_view.reset();
                                   });
}

void clear_search(BrowserWindow& window) {
  if (window.parts().search_box == nullptr) return;
  SearchRun& run = run_of(window);
  run.pending_view.reset();
  cancel_run(run);
  run.results = Ref<GListStore>();
  run.road.reset();
  run.text.clear();
  run.awaiting_run = false;
  run.query_words.clear();
  run.query_facets = SearchFacets{};
  run.strip_facets = SearchFacets{};
  run.all_cached = false;  // "search in" is kept
  run.current_only = false;
  forget_folder_items(run);
  run.clearing = true;
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)), "");
  run.clearing = false;
  show_in_pane(window, run);
  sync_search_strip(window, run);
}

void restore_search_choices(BrowserWindow& window, const SearchFacets& strip_facets, bool all_cached, bool contents,
                            bool current_only) {
  SearchRun& run = run_of(window);
  run.current_only = current_only;
  run.strip_facets = strip_facets;
  run.all_cached = all_cached;
  run.contents = contents;
  run.restoring = true;
}

void end_search_restore(BrowserWindow& window) { run_of(window).restoring = false; }

namespace {

void start_run(BrowserWindow& window, SearchRun& run, const std::string& folder, bool in_place,
               bool replace_step = false) {
  cancel_run(run);
  run.awaiting_run = false;
  const std::shared_ptr<SearchCache> cache = search_cache_of(window);
  const auto [road, coverage] = road_for(run, cache, folder);
  run.road = road;
  run.coverage = coverage;
  // A cached run keeps showing its results until the answer replaces them.
  if (road == SearchRoad::LiveWalk || road == SearchRoad::FolderOnly) run.results = Ref<GListStore>();
  if (road != SearchRoad::FolderOnly) {
    run.cancellable = adopt(g_cancellable_new());
    run.pending = true;
  }
  if (!in_place) record_search_step(window, run, folder, replace_step);
  show_in_pane(window, run);
  sync_search_strip(window, run);
  // A walk takes a text of any length; only the cache's query has a limit.
  if (road == SearchRoad::LiveWalk) start_live_walk(window, run, folder);
  else if (road != SearchRoad::FolderOnly && cache) start_cached_query(window, run, folder, *cache, in_place);
  else if (road != SearchRoad::FolderOnly) fail_run(run, SearchCacheError{SearchCacheError::NotRunning{}}.message());
  else apply_pending_view(window, run);
  if (road != SearchRoad::LiveWalk && !run.pending) sync_search_strip(window, run);
}

}  // namespace

void run_box_search(BrowserWindow& window) {
  SearchRun& run = run_of(window);
  const auto folder = search_folder(window);
  if (trimmed(run.text).empty() || !folder) return;
  start_run(window, run, *folder, false);
}

void rerun_search_here(BrowserWindow& window) {
  if (window.parts().search_box == nullptr) return;
  const auto folder = search_folder(window);
  if (!folder) return clear_search(window);
  set_search_text(window);
  SearchRun& run = run_of(window);
  if (!trimmed(run.text).empty()) start_run(window, run, *folder, false, true);
}

void hold_search_for_next_folder(BrowserWindow& window) {
  SearchRun& run = run_of(window);
  cancel_run(run);
  run.results = Ref<GListStore>();
  run.road.reset();
  run.pending_view.reset();
  run.awaiting_run = true;
  forget_folder_items(run);
  show_in_pane(window, run);
}

bool search_active(BrowserWindow& window) { return !trimmed(run_of(window).text).empty(); }

void run_search(BrowserWindow& window) {
  SearchRun& run = run_of(window);
  const auto folder = search_folder(window);
  if (trimmed(run.text).empty() || !folder) return;
  // The box's own run is still to come and takes the road as it is then: a run started here
  // would be replaced by it moments later, rows, selection and an open rename field with it.
  if (run.awaiting_run) return;
  if (!run.road) return start_run(window, run, *folder, false);
  const auto [road, coverage] = road_for(run, search_cache_of(window), *folder);
  if (road != *run.road || coverage != run.coverage) return start_run(window, run, *folder, false);
  // The same cached run again: the shown results are refreshed in their model.
  if (road == SearchRoad::PartlyCached || road == SearchRoad::Cached) start_run(window, run, *folder, true);
}

namespace {

// The results of a contents search checked again off the main thread: changed items that no
// longer hold the words leave, new files that do join.
void check_live_contents(BrowserWindow& window, SearchRun& run, std::vector<Entry> changed,
                         std::vector<Entry> candidates, std::uint64_t serial) {
  struct Checked {
    std::vector<std::string> removed;
    std::vector<Entry> added;
  };
  SearchExpression expression = SearchExpression::parse(run.query_words, lowercase_text);
  expression.extensions = extension_word_starts_flag();
  run_archive_task<Checked>(
      adopt(g_cancellable_new()),
      [expression, changed = std::move(changed), candidates = std::move(candidates)]() mutable {
        Checked out;
        for (const Entry& entry : changed)
          if (!expression.matches(lowercase_text(entry.name)) && !expression.matches_item(entry))
            out.removed.push_back(entry.uri);
        for (Entry& entry : candidates)
          if (expression.matches(lowercase_text(entry.name)) || expression.matches_item(entry))
            out.added.push_back(std::move(entry));
        return out;
      },
      [weak = WeakObject<TwBrowserWindow>(window.widget()), results = run.results, serial](Checked checked) {
        Ref<TwBrowserWindow> hold = weak.lock();
        if (!hold) return;
        BrowserWindow& w = BrowserWindow::of(hold.get());
        SearchRun& now = run_of(w);
        if (now.results.get() != results.get() || now.live_refresh.generation != serial) return;
        if (checked.removed.empty() && checked.added.empty()) return;
        GListModel* model = G_LIST_MODEL(results.get());
        const std::unordered_set<std::string> gone(checked.removed.begin(), checked.removed.end());
        ItemKeys keys;
        for (guint i = g_list_model_get_n_items(model); i-- > 0;) {
          auto* item = static_cast<TwFileItem*>(g_list_model_get_item(model, i));
          const std::string uri = file_item::entry(item).entry.uri;
          g_object_unref(item);
          if (gone.contains(uri)) g_list_store_remove(results.get(), i);
          else keys.insert(uri);
        }
        const std::uint64_t count = g_list_model_get_n_items(model);
        const std::uint64_t cap = result_cap(w);
        std::vector<TwFileItem*> items;
        (void)take_entries(std::move(checked.added), keys, cap > count ? cap - count : 0, items);
        splice_items(results.get(), items);
        sync_search_strip(w, now);
      });
}

}  // namespace

namespace {

// The search index may cover the folder: an enabled root holds it and that root's rules let it in.
bool index_policy_verdict(BrowserWindow& window, const std::string& folder) {
  const std::shared_ptr<SearchCache> cache = search_cache_of(window);
  const std::optional<IndexStatus> status = cache ? cache->roots_snapshot() : std::nullopt;
  if (!status) return false;
  for (const IndexRoot& root : status->roots)
    if (root.caching == RootCaching::Enabled && uri_is_within(folder, root.uri) &&
        root_allows_location(status->database.parent_path(), root.uri, root.hidden_items, folder))
      return true;
  return false;
}

ResultScope scope_of(SearchRoad road) {
  switch (road) {
    case SearchRoad::LiveWalk: break;
    case SearchRoad::FolderOnly: return ResultScope::FolderOnly;
    case SearchRoad::PartlyCached: return ResultScope::FolderAndCached;
    case SearchRoad::Cached: return ResultScope::Cached;
  }
  return ResultScope::FolderAndSubfolders;
}

}  // namespace

void search_listing_applied(BrowserWindow& window) {
  SearchRun& run = run_of(window);
  // A run still under way brings the folder's items itself.
  if (run.pending) return;
  const auto folder = search_folder(window);
  TwFolderPane* pane = active_pane(window);
  PaneLoading* loading = pane != nullptr ? FolderPane::of(pane).loading() : nullptr;
  LiveSearch& live = run.live_refresh;
  live.kind = !run.road                                           ? ShownSearch::None
              : *run.road == SearchRoad::LiveWalk && !run.failure ? ShownSearch::LiveResults
                                                                  : ShownSearch::Other;
  live.scope = run.road ? scope_of(*run.road) : ResultScope::FolderAndSubfolders;
  live.results = run.results.get();
  live.text = run.query_words;
  live.facets = run.query_facets;
  live.names_and_contents = run.contents;
  live.listing_started_us = loading != nullptr ? loading->load_started_us() : 0;
  const WeakObject<TwBrowserWindow> weak(window.widget());
  live.run_search = [weak] {
    if (Ref<TwBrowserWindow> hold = weak.lock()) run_search(BrowserWindow::of(hold.get()));
  };
  live.index_may_cover = [weak](const std::string& listed) {
    Ref<TwBrowserWindow> hold = weak.lock();
    return hold && index_policy_verdict(BrowserWindow::of(hold.get()), listed);
  };
  live.check = [weak](std::vector<Entry> changed, std::vector<Entry> candidates, std::uint64_t serial) {
    if (Ref<TwBrowserWindow> hold = weak.lock()) {
      BrowserWindow& w = BrowserWindow::of(hold.get());
      check_live_contents(w, run_of(w), std::move(changed), std::move(candidates), serial);
    }
  };
  live.sync_strip = [weak] {
    if (Ref<TwBrowserWindow> hold = weak.lock()) {
      BrowserWindow& w = BrowserWindow::of(hold.get());
      sync_search_strip(w, run_of(w));
    }
  };
  const Preferences prefs = window.preferences_snapshot();
  refresh_search_after_listing(live, folder, loading != nullptr ? G_LIST_MODEL(loading->store()) : nullptr,
                               prefs.show_hidden, prefs.show_all_search_matches);
  live.results = nullptr;
  live.run_search = {};
  live.index_may_cover = {};
  live.check = {};
  live.sync_strip = {};
}

void apply_search_options(BrowserWindow& window, bool contents, const SearchFacets& strip_facets) {
  SearchRun& run = run_of(window);
  if (run.contents == contents && run.strip_facets == strip_facets) return;
  const bool rerun = run.contents != contents;
  run.contents = contents;
  run.strip_facets = strip_facets;
  if (rerun) return run_box_search(window);
  if (trimmed(run.text).empty()) return;
  // The options only filter what is shown: no new run.
  if (const auto folder = search_folder(window)) record_search_step(window, run, *folder);
  show_in_pane(window, run);
  sync_search_strip(window, run);
}

bool set_search_option(BrowserWindow& window, const SearchOption& option) {
  SearchRun& run = run_of(window);
  if (window.preferences_snapshot().search_options_in_box) {
    const std::string written = write_search_option_terms(run.text, option, colour_tags_enabled());
    if (written == run.text) {
      // The menu shows what the text says again.
      sync_chrome(window, run);
      return false;
    }
    gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(window.parts().search_box)), written.c_str());
    return true;
  }
  SearchFacets facets = run.strip_facets;
  apply_search_option(facets, option);
  apply_search_options(window, run.contents, facets);
  return true;
}

void follow_colour_tags_in_search(BrowserWindow& window, bool on) {
  SearchRun& run = run_of(window);
  if (trimmed(run.text).empty()) return;
  // "tag:" terms are options only while tags are on, and a tag chosen in the strip filters nothing after.
  auto parsed = parse_search_facets(run.text, on);
  if (parsed != std::pair(run.query_facets, run.query_words)) std::tie(run.query_facets, run.query_words) = std::move(parsed);
  if (!on) run.strip_facets.tag.reset();
  // The search runs again; the folder's cache root is not scanned again for it, as only F5 does.
  run_box_search(window);
}

void set_search_contents(BrowserWindow& window, bool contents) {
  apply_search_options(window, contents, run_of(window).strip_facets);
}

void follow_search_contents_preference(BrowserWindow& window, bool contents) {
  SearchRun& run = run_of(window);
  if (run.contents_preference == contents) return;
  run.contents_preference = contents;
  // Without a search the next one starts with it; a running one searches again.
  if (trimmed(run.text).empty()) run.contents = contents;
  else apply_search_options(window, contents, run.strip_facets);
}

void follow_search_bar_preferences(BrowserWindow& window, bool filter_bar, bool options_in_box) {
  SearchRun& run = run_of(window);
  const bool bar_changed = run.filter_bar_preference != filter_bar;
  const bool box_changed = run.options_in_box_preference != options_in_box;
  run.filter_bar_preference = filter_bar;
  run.options_in_box_preference = options_in_box;
  if (!(bar_changed || box_changed) || trimmed(run.text).empty()) return;
  // Which options filter, where they show and what the location says change with these.
  if (TwFolderPane* pane = active_pane(window)) filter_shown(window, run, FolderPane::of(pane).model());
  sync_search_strip(window, run);
  if (bar_changed) update_location_chrome(window);
}

void set_search_current_only(BrowserWindow& window, bool current_only) {
  SearchRun& run = run_of(window);
  if (run.current_only == current_only) return;
  run.current_only = current_only;
  run_box_search(window);
}

void set_search_all_cached(BrowserWindow& window, bool all_cached) {
  SearchRun& run = run_of(window);
  if (run.all_cached == all_cached) return;
  run.all_cached = all_cached;
  run_box_search(window);
}

SearchScope search_scope(BrowserWindow& window) {
  const SearchRun& run = run_of(window);
  return {run.all_cached, run.contents};
}

void set_search_scope(BrowserWindow& window, const SearchScope& scope) {
  SearchRun& run = run_of(window);
  run.all_cached = scope.all_cached;
  run.contents = scope.contents;
}

std::optional<SearchRoad> search_road(BrowserWindow& window) { return run_of(window).road; }
bool search_pending(BrowserWindow& window) { return run_of(window).pending; }
bool search_waiting(BrowserWindow& window) {
  const SearchRun& run = run_of(window);
  return run.awaiting_run && !trimmed(run.text).empty();
}
bool search_running(BrowserWindow& window) {
  const SearchRun& run = run_of(window);
  return !trimmed(run.text).empty() && run.pending;
}
bool search_capped(BrowserWindow& window) { return run_of(window).capped; }
std::optional<std::string> search_failure(BrowserWindow& window) { return run_of(window).failure; }

bool search_busy(BrowserWindow& window) {
  const SearchRun& run = run_of(window);
  if (trimmed(run.text).empty()) return false;
  if (run.pending || run.awaiting_run) return true;
  const std::shared_ptr<SearchCache> cache = search_cache_of(window);
  return cache && !cache->roots_snapshot();
}

std::optional<std::string> search_empty_page_text(BrowserWindow& window) {
  const auto state = strip_state(run_of(window));
  if (!state) return std::nullopt;
  return search_empty_text(*state);
}

void note_search_changes(BrowserWindow& window, std::vector<std::string> folders) {
  if (folders.empty() || window.context() == nullptr) return;
  if (const auto& cache = AppContext::of(window.context()).search_cache) cache->note_changed_locations(std::move(folders));
}

namespace {

std::optional<guint> result_position(GListModel* results, const std::string& uri) {
  for (guint i = 0, n = g_list_model_get_n_items(results); i < n; ++i) {
    Ref<TwFileItem> item = adopt(static_cast<TwFileItem*>(g_list_model_get_item(results, i)));
    if (file_item::entry(item.get()).entry.uri == uri) return i;
  }
  return std::nullopt;
}

}  // namespace

void follow_renamed_result(BrowserWindow& window, const std::string& old_uri, const std::string& new_uri) {
  SearchRun& run = run_of(window);
  if (!run.results || old_uri == new_uri || !result_position(G_LIST_MODEL(run.results.get()), old_uri)) return;
  struct Renamed {
    WeakObject<TwBrowserWindow> window;
    Ref<GListStore> results;
    std::string old_uri;
    std::int64_t at_us;
  };
  Ref<GFile> file = adopt(g_file_new_for_uri(new_uri.c_str()));
  g_file_query_info_async(
      file.get(), entry_attributes(file.get()).c_str(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Renamed> renamed(static_cast<Renamed*>(data));
        GError* error = nullptr;
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
        if (!info) {
          g_debug("A renamed result could not be read again: %s", error->message);
          return g_error_free(error);
        }
        Ref<TwBrowserWindow> hold = renamed->window.lock();
        if (!hold) return g_debug("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(hold.get());
        // Another run's results, or a listing that already put the new item in its place.
        GListStore* results = renamed->results.get();
        if (run_of(w).results.get() != results) return;
        const auto at = result_position(G_LIST_MODEL(results), renamed->old_uri);
        if (!at) return;
        Entry entry = Entry::from_file_info(G_FILE(source), info.get());
        const std::string uri = entry.uri;
        if (result_position(G_LIST_MODEL(results), uri)) return g_list_store_remove(results, *at);
        TwFileItem* item = file_item::create(std::move(entry));
        run_of(w).live_refresh.renamed[uri] = renamed->at_us;
        g_list_store_splice(results, *at, 1, reinterpret_cast<gpointer*>(&item), 1);
        g_object_unref(item);
        TwFolderPane* pane = active_pane(w);
        if (pane == nullptr || FolderPane::of(pane).model().store() != results) return;
        FolderPane& p = FolderPane::of(pane);
        p.select_uris({uri});
        if (const auto shown = p.model().position_of_address(uri)) p.scroll_to_position(*shown, kScrollFocus);
      },
      new Renamed{WeakObject<TwBrowserWindow>(window.widget()), run.results, old_uri, g_get_monotonic_time()});
}

void note_search_folder_opened(BrowserWindow& window, const std::string& folder) {
  if (window.context() == nullptr) return;
  if (const auto& cache = AppContext::of(window.context()).search_cache) cache->note_folder_opened(folder);
}

}  // namespace tw
