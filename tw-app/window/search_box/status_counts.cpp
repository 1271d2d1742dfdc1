/*
 * Works out the status bar's texts in two steps: the window's state is first reduced to plain
 * values, a StatusSummary and a SelectionCount, and status_bar_texts then turns those into words
 * without touching the window. update_status_counts runs both steps, refreshes the watch notice
 * and, while a load is under way, arms one timer that runs it again when the load becomes slow.
 * The timer's mark is kept on the window's widget, so it lives as long as the window does.
 */
#include "tw-app/window/search_box/status_counts.hpp"
#include "tw-app/window/search_box/folder_search.hpp"

#include <glib.h>


#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/watch_state/watch_state.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr const char* kRecountKey = "tw-status-recount";

std::string item_count_text(std::uint64_t count) {
  return fill_placeholders(translate_plural("{count} item", "{count} items", count),
                           {{"count", format_count(count)}});
}

// Once a load has run long enough to count as slow, the bar says it is still loading: one
// recount per load, however often the counts are recomputed before it.
struct RecountMark {
  // Tab and generation together name one load: a new load in the same tab has another generation
  // and so gets its own timer.
  TabId tab;
  std::uint64_t generation = 0;
};

void recount_when_slow(BrowserWindow& window, const TabState& tab) {
  const std::int64_t ran = g_get_monotonic_time() - tab.load.started_us;
  // A load already past the limit needs no timer, since the counts just computed have seen it as
  // slow. This also stops the timer's own recount from arming another.
  if (ran < 0 || ran >= kSlowLoadUs) return;
  GObject* object = G_OBJECT(window.widget());
  auto* mark = static_cast<RecountMark*>(g_object_get_data(object, kRecountKey));
  if (mark != nullptr && mark->tab == tab.id && mark->generation == tab.load.generation) return;
  // Replacing the mark frees the previous one through its destroy function.
  g_object_set_data_full(object, kRecountKey, new RecountMark{tab.id, tab.load.generation},
                         +[](gpointer data) { delete static_cast<RecountMark*>(data); });
  // Rounded up to whole milliseconds, so the timer does not fire before the limit: with 1500 us
  // left, (1500 + 999) / 1000 gives 2 ms, where plain division would give 1 and the recount would
  // come too early.
  const auto ms = static_cast<guint>((kSlowLoadUs - ran + 999) / 1000);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer data) -> gboolean {
        // The timer is not cancelled when the window closes; it holds the window weakly and then
        // does nothing. The destroy function below frees the weak reference once the source is
        // removed.
        if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
          BrowserWindow::of(alive.get()).update_status_counts();
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwBrowserWindow>(window.widget()),
      +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

}  // namespace

// In English, a folder of 3 items that is still loading gives "3 items · Loading…", and a capped
// search answered by the cache gives "500 items (first 500) · Cached". While a search is still
// running its count is left out.
StatusTexts status_bar_texts(const StatusSummary& summary, const SelectionCount& selection) {
  StatusTexts texts;
  // Returns before the selection is looked at, so "Ready" stands alone and undivided.
  if (std::holds_alternative<StatusSummary::Ready>(summary.shown)) {
    texts.count = translate("Ready");
    return texts;
  }
  texts.divided = true;
  if (const auto* folder = std::get_if<StatusSummary::Folder>(&summary.shown)) {
    texts.count = item_count_text(folder->count);
    if (folder->loading) texts.count += " \u00b7 " + translate("Loading\u2026");
  } else if (const auto* search = std::get_if<StatusSummary::Search>(&summary.shown)) {
    if (search->searching) {
      texts.count = translate("Searching\u2026");
    } else {
      texts.count = item_count_text(search->count);
      if (search->capped) texts.count += " " + translate("(first 500)");
      if (search->cached) texts.count += " \u00b7 " + translate("Cached");
    }
  }
  if (selection.count > 0) {
    texts.selection = fill_placeholders(
        translate_plural("{count} item selected", "{count} items selected", selection.count),
        {{"count", format_count(selection.count)}});
    // The size is added only when known; a selection without it shows just its count.
    if (selection.total_size) texts.selection += "  " + format_size_compact(*selection.total_size);
  }
  return texts;
}

// The order of the checks decides the answer: the settings page first, then the special places,
// then a search, and last the plain folder count. An empty StatusSummary holds Ready, the
// variant's first alternative, and is the answer wherever there is nothing to count.
StatusSummary status_summary(BrowserWindow& window) {
  // The Settings page covers the tab and counts nothing of it.
  if (window.settings_shown()) return {};
  TwFolderPane* pane_widget = active_pane(window);
  if (pane_widget == nullptr) return {};
  FolderPane& pane = FolderPane::of(pane_widget);
  const TabState* tab = window.tabs().active_tab();
  // A tab without a record counts as a folder; a search step is never a special page.
  const TabStatus status = tab != nullptr ? tab_status_of(*tab, g_get_monotonic_time()) : TabStatus{};
  switch (status.place_class) {
    case PlaceClass::ThisPc:
      if (auto drives = this_pc_selection(window)) return {StatusSummary::Folder{drives->tile_count, false}};
      return {};
    case PlaceClass::Home:
      // The favourites while they are shown.
      if (auto count = home_favorites_count(pane.landing())) return {StatusSummary::Folder{*count, false}};
      return {};
    case PlaceClass::Settings: return {};
    case PlaceClass::Other: break;
  }
  // Typed text is being searched from the first key, before its run starts; a failure counts as
  // the cache's, whichever road it took.
  const bool waiting = search_waiting(window);
  // While the search is only waiting there may be no road yet, so `road` is tested again before it
  // is read.
  if (const auto road = search_road(window); road || waiting) {
    const bool cached = search_failure(window) || (road && (*road == SearchRoad::PartlyCached || *road == SearchRoad::Cached));
    return {StatusSummary::Search{pane.item_count(), waiting || search_pending(window), search_capped(window), cached}};
  }
  // A gallery read counts as loading from its start; it ends with the listing like any other.
  const bool loading = status.listing_phase != 0 && (status.slow || pane.is_gallery_shown());
  return {StatusSummary::Folder{pane.item_count(), loading}};
}

// Drives selected on This PC take precedence over the pane's selection and carry no total size.
SelectionCount status_selection(BrowserWindow& window) {
  if (auto drives = this_pc_selection(window)) return {drives->selected.size(), std::nullopt};
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return {};
  const std::shared_ptr<const SelectedItems> selected = FolderPane::of(pane).model().selected_summary();
  SelectionCount count{selected->count, std::nullopt};
  // A partial total is held back, as it would read as the size of the whole selection.
  if (selected->total_complete) count.total_size = selected->total_size;
  return count;
}

void BrowserWindow::update_status_counts() {
  TwStatusBar* bar = parts().status_bar;
  if (bar == nullptr) return;
  StatusBar::show_texts(bar, status_bar_texts(status_summary(*this), status_selection(*this)));
  update_watch_state_notice();
  // Comes last, as the timer is only needed for a load that the texts just shown did not yet call
  // slow.
  if (const TabState* tab = tabs().active_tab(); tab != nullptr && tab->load.under_way())
    recount_when_slow(*this, *tab);
}

void BrowserWindow::update_watch_state_notice() {
  TwStatusBar* bar = parts().status_bar;
  if (bar == nullptr) return;
  TwFolderPane* pane = active_pane(*this);
  const PaneLoading* loading = pane != nullptr && tabs().active_tab() != nullptr ? FolderPane::of(pane).loading() : nullptr;
  // `loading` is null without a pane or an active tab. The second use of `has_watch` below keeps
  // not_updated_live from being called through that null pointer.
  const bool has_watch = loading != nullptr && loading->watch() != nullptr;
  const Preferences prefs = preferences_snapshot();
  StatusBar::set_watch_state(bar, watch_state_notice(has_watch, has_watch && loading->not_updated_live(),
                                                     prefs.status_bar_notes, prefs.network_interval));
}

}  // namespace tw
