/*
 * Runs git for a tab's folder on a worker thread and carries the result back into the tab, its
 * items, the Git column and the status bar. sync_git_status finds the visible sides that need a
 * run, refresh_git_status starts one, and apply_git_report stores what came back and calls
 * sync_git_status again to show it. The tab's git state links these steps: requested_address keeps
 * a run from being repeated for the same address, generation rejects overtaken results, and cancel
 * asks the earlier worker to stop.
 */
#include "tw-app/window/git_status/git_status.hpp"

#include <gio/gio.h>

#include "tw-core/base/handoff.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

// The pane that shows the record, when it is the active tab or that tab's other side.
TwFolderPane* pane_showing(BrowserWindow& window, TabId id) {
  const TabState* active = window.tabs().active_tab();
  if (active == nullptr) return nullptr;
  if (active->id == id) return active_pane(window);
  if (active->other_side && active->other_side->id == id) return other_side_pane(window);
  return nullptr;
}

// Gives an empty name for an address that is not a file URI, which the caller must not look up.
std::string last_component(const std::string& uri) {
  GLibPtr<char> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path) return {};
  GLibPtr<char> base{g_path_get_basename(path.get())};
  return base ? std::string(base.get()) : std::string();
}

// What one run carries between the threads: the worker reads folder and cancel and writes report,
// and the completion callback uses the rest. The window is held weakly, so a slow run does not
// keep a closed window alive.
struct GitRun {
  GWeakRef window;
  TabId id;
  std::uint64_t generation;
  std::string folder;
  std::string address;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::optional<GitFolderReport> report;
};

void free_run(gpointer data) {
  auto* run = static_cast<GitRun*>(data);
  // GObject has the address of this weak reference on record, so it is cleared before the memory
  // goes.
  g_weak_ref_clear(&run->window);
  delete run;
}

}  // namespace

std::optional<std::string> git_status_folder(std::string_view address, bool wanted) {
  if (!wanted || address.starts_with("tw-zip:")) return std::nullopt;
  auto scheme = address_scheme(address);
  if (!scheme || !is_valid_scheme(scheme->scheme) || location_scheme_kind(scheme->scheme) != SchemeKind::Local)
    return std::nullopt;
  GLibPtr<char> path{g_filename_from_uri(std::string(address).c_str(), nullptr, nullptr)};
  if (!path || path.get()[0] != '/') return std::nullopt;
  return std::string(path.get());
}

void refresh_git_status(BrowserWindow& window, TabId id) {
  const bool wanted = window.preferences_snapshot().show_git_status;
  TabState* tab = window.tabs().find(id);
  if (tab == nullptr) return;
  const std::string address = tab->history.current().address;
  const auto folder = git_status_folder(address, wanted);
  if (!folder) {
    // This cannot loop through sync_git_status: it starts runs only for addresses
    // git_status_folder accepts, and this one was just refused.
    tab->git.clear();
    refresh_git_badges(window, id);
    sync_git_status(window);
    return;
  }
  TabGitState& git = tab->git;
  // The earlier worker shares ownership of its own flag, so it still sees the stop after the tab
  // takes a new one.
  if (git.cancel) git.cancel->store(true);
  git.cancel = std::make_shared<std::atomic<bool>>(false);
  ++git.generation;
  // Noted before the result is known, so that a run ending without a report is not started again
  // by the next sync_git_status.
  git.requested_address = address;
  auto* run = new GitRun{{}, id, git.generation, *folder, address, git.cancel, std::nullopt};
  g_weak_ref_init(&run->window, window.widget());
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* r = static_cast<GitRun*>(g_task_get_task_data(G_TASK(result)));
    Ref<TwBrowserWindow> owner = adopt(static_cast<TwBrowserWindow*>(g_weak_ref_get(&r->window)));
    if (!owner) return;
    apply_git_report(BrowserWindow::of(owner.get()), r->id, r->generation, r->address, std::move(r->report));
  }, nullptr);
  g_task_set_task_data(task, run, free_run);
  tw::task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* r = static_cast<GitRun*>(data);
    r->report = run_git_status(r->folder, r->cancel);
  });
  g_object_unref(task);
}

void apply_git_report(BrowserWindow& window, TabId id, std::uint64_t generation, const std::string& address,
                      std::optional<GitFolderReport> report) {
  TabState* tab = window.tabs().find(id);
  // The generation catches a later run: if run 4 ends after run 5 began, its result is dropped.
  // The address catches a tab that moved on before another run was started for it.
  if (tab == nullptr || tab->git.generation != generation || tab->history.current().address != address) return;
  tab->git.cancel.reset();
  tab->git.report.reset();
  if (report) tab->git.report.emplace(address, std::make_shared<const GitFolderReport>(std::move(*report)));
  refresh_git_badges(window, id);
  sync_git_status(window);
}

void refresh_git_badges(BrowserWindow& window, TabId id) {
  std::shared_ptr<const GitFolderReport> report;
  TwFolderPane* pane = nullptr;
  {
    const TabState* tab = window.tabs().find(id);
    if (tab == nullptr) return;
    if (tab->git.report_for(tab->history.current().address) != nullptr) report = tab->git.report->second;
    // A tab in the background keeps its items in its pane too: they follow the report as well.
    pane = tab_slot_pane(window, *tab);
  }
  // A pane on screen for this tab takes precedence over the tab's own slot.
  TwFolderPane* shown = pane_showing(window, id);
  if (shown != nullptr) pane = shown;
  if (pane == nullptr || FolderPane::of(pane).loading() == nullptr) return;
  // Every item would get none and none holds a kind: a large folder outside any repository
  // is not walked after each listing.
  if ((!report || report->children.empty()) && !file_item::any_git_status()) return;
  GListStore* store = FolderPane::of(pane).loading()->store();
  bool changed = false;
  const guint n = g_list_model_get_n_items(G_LIST_MODEL(store));
  for (guint i = 0; i < n; ++i) {
    Ref<GObject> object = adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(store), i)));
    if (!TW_IS_FILE_ITEM(object.get())) continue;
    TwFileItem* item = TW_FILE_ITEM(object.get());
    std::optional<GitStatusKind> kind;
    if (report && !report->children.empty()) {
      const std::string name = last_component(file_item::entry(item).entry.uri);
      // The report is keyed by file name. An item it does not mention keeps an empty kind, which
      // also removes a mark left by an earlier report.
      if (auto at = report->children.find(name); !name.empty() && at != report->children.end()) kind = at->second;
    }
    if (file_item::set_git_status(item, kind)) {
      changed = true;
      // Only this row is told, so selection and scroll position stay.
      g_list_model_items_changed(G_LIST_MODEL(store), i, 1, 1);
    }
  }
  if (changed && shown != nullptr)
    if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) DetailsView::rebuild_column(details, Column::GitStatus);
}

void sync_git_status(BrowserWindow& window) {
  const bool wanted = window.preferences_snapshot().show_git_status;
  struct Visible {
    TabId id;
    TwFolderPane* pane;
    std::shared_ptr<const GitFolderReport> report;
    bool needs_run;
  };
  // Gathered first, so the second loop works from ids, panes and shared reports instead of
  // pointers into tabs that refresh_git_status looks up and changes.
  std::vector<Visible> visible;
  if (const TabState* active = window.tabs().active_tab()) {
    // The active side comes first; the status bar below relies on index 0 being it.
    for (const TabState* record : {active, static_cast<const TabState*>(active->other_side.get())}) {
      if (record == nullptr) continue;
      Visible v{record->id, pane_showing(window, record->id), nullptr, false};
      const std::string& address = record->history.current().address;
      if (wanted && record->git.report_for(address) != nullptr) v.report = record->git.report->second;
      const PaneLoading* loading = v.pane != nullptr ? FolderPane::of(v.pane).loading() : nullptr;
      const bool loading_now = loading != nullptr && (loading->state() == LoadState::Loading ||
                                                      loading->state() == LoadState::LoadingKept);
      // A side still being listed waits for a later call, because its items are not complete yet.
      v.needs_run = wanted && !loading_now && record->git.requested_address != address &&
                    git_status_folder(address, wanted).has_value();
      visible.push_back(std::move(v));
    }
  }
  TwStatusBar* bar = window.parts().status_bar;
  if (visible.empty()) {
    if (bar != nullptr) StatusBar::show_git_status(bar, std::nullopt);
    return;
  }
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const Visible& v = visible[i];
    if (v.pane != nullptr)
      if (TwDetailsView* details = FolderPaneWidget::details_view(v.pane))
        DetailsView::set_git_status_shown(details, v.report != nullptr);
    // The status bar speaks for the active side only.
    if (i == 0 && bar != nullptr) {
      std::optional<GitFolderStatus> shown;
      if (v.report)
        shown = GitFolderStatus{v.report->branch, v.report->commit, v.report->ahead, v.report->behind,
                                v.report->root.string()};
      StatusBar::show_git_status(bar, shown);
    }
    if (v.needs_run) refresh_git_status(window, v.id);
  }
}

void clear_all_git_status(BrowserWindow& window) {
  std::vector<TabId> cleared;
  for (const auto& tab : window.tabs().tabs())
    for (TabState* record : {tab.get(), tab->other_side.get()}) {
      if (record == nullptr || (!record->git.report && !record->git.requested_address)) continue;
      record->git.clear();
      cleared.push_back(record->id);
    }
  // Done after the states are cleared, so refresh_git_badges finds no report and takes the kinds
  // off the items.
  for (TabId id : cleared) refresh_git_badges(window, id);
  sync_git_status(window);
}

}  // namespace tw
