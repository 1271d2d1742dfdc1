/*
 * Keeps the set of folders opened in a window's navigation pane and fetches their subfolder rows
 * in the background. Expanding a folder records it and starts a job, which lists the folder,
 * mounts its place once if needed, and hands the sorted rows to the shared per-window state.
 * Storing rows rebuilds the pane and then advances a reveal, which opens one ancestor of the
 * target at a time as new rows appear. A worker thread afterwards finds out which child rows have
 * subfolders of their own. Callbacks hold the job weakly, so dropping its record in the state ends
 * the work.
 */
#include "tw-app/window/folder_tree/expansion.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include "tw-core/base/handoff.hpp"
#include "tw-app/folder_view/loader.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-navigation-folders";
constexpr std::string_view kRecentLocations = "tw:recent-locations";
// Below the default: pending main-loop work runs before a finished listing is filed.
constexpr int kReportPriority = 300;

// The state is created on first use and hangs on the window widget, which deletes it when the
// widget is finalized. It stays at one address until then, so a reference taken here remains valid
// across pane rebuilds, though iterators into its vectors may not.
NavigationFolders& state_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* state = static_cast<NavigationFolders*>(g_object_get_data(object, kStateKey));
  if (state == nullptr) {
    state = new NavigationFolders();
    g_object_set_data_full(object, kStateKey, state, +[](gpointer data) { delete static_cast<NavigationFolders*>(data); });
  }
  return *state;
}

// Before the sidebar exists there is nothing to rebuild, yet the state may already change, so
// callers need no check of their own.
void rebuild_navigation_pane(BrowserWindow& window) {
  if (window.parts().sidebar != nullptr) window.apply_view_preferences();
}

std::string without_trailing_slash(std::string_view text) {
  if (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// Empty when GIO has no local path for the address, so a remote child can be told from one the
// worker can check on disk.
std::optional<std::string> local_path_of(const std::string& address) {
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  char* path = g_file_get_path(file.get());
  if (path == nullptr) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

void start_expansion(BrowserWindow& window, const std::string& folder);

}  // namespace

// One folder's expansion: the listing (with one mount before a second try), then filing the
// result. Dropped with its job record; nothing of it runs after that.
struct ExpansionJob {
  // Weak, so a slow listing does not keep a closed window alive; each step that needs the window
  // locks it first.
  WeakObject<TwBrowserWindow> window;
  std::string folder;
  // Taken when the job starts, so the rows and the later subfolder check use the same setting even
  // if the preference changes meanwhile.
  bool show_hidden = false;
  // Set before the mount begins; a second NotMounted result then ends in a failure instead of
  // another mount.
  bool mounted = false;
  // Batches gather here unsorted. Sorting and the cap wait for the end, because a later batch may
  // hold names that belong first.
  std::vector<ChildRow> rows;
  std::unique_ptr<LoadTask> listing;
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  guint report_source = 0;

  // Cancels a mount still in progress and takes back a report that has been queued but not run.
  // The listing task goes with its unique_ptr.
  ~ExpansionJob() {
    g_cancellable_cancel(cancellable.get());
    if (report_source != 0) g_source_remove(report_source);
  }
};

namespace {

// Files a result on the main loop. The locked pointer keeps the job alive through the whole
// function, even if filing it removes its record from the state.
void finish_expansion(const std::weak_ptr<ExpansionJob>& weak, ChildListing result) {
  std::shared_ptr<ExpansionJob> job = weak.lock();
  if (!job) return;
  Ref<TwBrowserWindow> alive = job->window.lock();
  if (!alive) return;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  const std::string folder = job->folder;
  const bool show_hidden = job->show_hidden;
  // The result is moved in, and what comes back is one optional path per child in row order. No
  // value means a failed listing or no child with a local path, and then no worker is started.
  auto paths = store_folder_children(window, folder, std::move(result));
  if (paths) {
    struct Check {
      WeakObject<TwBrowserWindow> window;
      std::string folder;
      std::vector<std::optional<std::string>> paths;
      bool show_hidden;
      std::vector<std::uint8_t> flags;
    };
    // Runs back on the main loop after the worker has finished, so flags passes between the
    // threads without a lock. The window is looked up again because it may have closed in the
    // meantime.
    GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* res, gpointer) {
      auto* check = static_cast<Check*>(g_task_get_task_data(G_TASK(res)));
      Ref<TwBrowserWindow> owner = check->window.lock();
      if (owner) set_children_flags(BrowserWindow::of(owner.get()), check->folder, check->flags);
    }, nullptr);
    g_task_set_task_data(task, new Check{WeakObject<TwBrowserWindow>(alive.get()), folder, std::move(*paths), show_hidden, {}},
                         +[](gpointer data) { delete static_cast<Check*>(data); });
    tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* check = static_cast<Check*>(data);
      // Disk access stays on the worker, so a slow drive does not stall the pane.
      check->flags = subfolder_flags(check->paths, check->show_hidden);
      tw::task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  }
  NavigationFolders& state = state_of(window);
  // Only this job's record goes: a newer expansion of the folder keeps its own.
  std::erase_if(state.listing_jobs, [&](const ListingJob& j) { return j.task == job; });
  job.reset();
  // A second step is needed here: while the rows were being stored this job still counted as
  // running, so the reveal target could not be cleared. With the record gone, an ended walk can
  // drop it.
  continue_reveal(window);
}

// The listing has ended: it is filed once pending main-loop work has run.
void report_later(const std::shared_ptr<ExpansionJob>& job, ChildListing result) {
  struct Report {
    std::weak_ptr<ExpansionJob> job;
    ChildListing result;
  };
  // The listing has delivered its end, so its task is released before the report waits in the main
  // loop.
  job->listing.reset();
  job->report_source = g_timeout_add_full(
      kReportPriority, 0,
      +[](gpointer data) -> gboolean {
        auto* report = static_cast<Report*>(data);
        // The source is already running and ends by its return value. Its id is cleared first, or
        // the job's destructor, reached through finish_expansion, would try to remove it again.
        if (auto job = report->job.lock()) job->report_source = 0;
        finish_expansion(report->job, std::move(report->result));
        return G_SOURCE_REMOVE;
      },
      new Report{job, std::move(result)}, +[](gpointer data) { delete static_cast<Report*>(data); });
}

void list_folder(const std::shared_ptr<ExpansionJob>& job);

// Used when the first listing said the place is not mounted. Success lists the folder again with
// the same job; failure reports the first error with the mount's message as its sentence, so the
// kind is kept.
void mount_then_list(const std::shared_ptr<ExpansionJob>& job, ActionError first) {
  Ref<TwBrowserWindow> alive = job->window.lock();
  if (!alive) return;
  job->mounted = true;
  mount_location(
      window_network(BrowserWindow::of(alive.get())), job->folder, false,
      [weak = std::weak_ptr<ExpansionJob>(job), first = std::move(first)](MountResult mounted) {
        std::shared_ptr<ExpansionJob> job = weak.lock();
        if (!job) return;
        if (mounted) return list_folder(job);
        ActionError failure = first;
        failure.sentence = mounted.error().message();
        report_later(job, std::unexpected(std::move(failure)));
      },
      job->cancellable.get());
}

void list_folder(const std::shared_ptr<ExpansionJob>& job) {
  std::weak_ptr<ExpansionJob> weak = job;
  // A second try after a mount starts with no rows, so a partial first listing cannot produce
  // duplicates.
  job->rows.clear();
  if (job->folder == kRecentLocations) {
    // This address is served by the list of remembered locations rather than by a folder listing,
    // and its rows arrive in one piece.
    list_recent_locations([weak](std::vector<Entry> entries) {
      std::shared_ptr<ExpansionJob> job = weak.lock();
      if (!job) return;
      // The remembered locations are folders already; hidden ones follow the preference.
      for (Entry& entry : entries) entry.is_dir = true;
      ListedChildren listed{child_rows_of(entries, job->show_hidden), false};
      listed.more = sort_and_cap_child_rows(listed.children);
      report_later(job, std::move(listed));
    });
    return;
  }
  job->listing = load_folder_listing(
      job->folder,
      [weak](std::vector<Entry> batch) {
        if (std::shared_ptr<ExpansionJob> job = weak.lock())
          for (ChildRow& row : child_rows_of(batch, job->show_hidden)) job->rows.push_back(std::move(row));
      },
      [weak](ListingResult result) {
        std::shared_ptr<ExpansionJob> job = weak.lock();
        if (!job) return;
        // The task that calls this is about to end: leave it before touching it.
        g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
          auto* pair = static_cast<std::pair<std::weak_ptr<ExpansionJob>, ListingResult>*>(data);
          std::shared_ptr<ExpansionJob> job = pair->first.lock();
          // The job may have been dropped between the end of the listing and this idle call, for
          // instance when the folder was collapsed.
          if (!job) return G_SOURCE_REMOVE;
          ListingResult& result = pair->second;
          if (!result) {
            if (result.error().kind == ActionError::Kind::NotMounted && !job->mounted) {
              mount_then_list(job, result.error());
              return G_SOURCE_REMOVE;
            }
            report_later(job, std::unexpected(result.error()));
            return G_SOURCE_REMOVE;
          }
          ListedChildren listed{std::move(job->rows), false};
          job->rows.clear();
          listed.more = sort_and_cap_child_rows(listed.children);
          report_later(job, std::move(listed));
          return G_SOURCE_REMOVE;
        }, new std::pair<std::weak_ptr<ExpansionJob>, ListingResult>(weak, std::move(result)),
        +[](gpointer data) { delete static_cast<std::pair<std::weak_ptr<ExpansionJob>, ListingResult>*>(data); });
      });
}

// Starts the listing for a folder that is already in expanded_folders. An older job for the same
// folder is dropped first, so one record per folder remains, and the new one is recorded before
// list_folder runs because the callbacks rely on that record to keep the job alive.
void start_expansion(BrowserWindow& window, const std::string& folder) {
  auto job = std::make_shared<ExpansionJob>();
  job->window = WeakObject<TwBrowserWindow>(window.widget());
  job->folder = folder;
  job->show_hidden = window.preferences_snapshot().show_hidden;
  NavigationFolders& state = state_of(window);
  std::erase_if(state.listing_jobs, [&](const ListingJob& j) { return j.folder == folder; });
  state.listing_jobs.push_back(ListingJob{folder, job});
  list_folder(job);
}

// Reads the addresses from the sidebar's present entries, in their order. The reveal thus sees
// rows that were really built, and gets an empty list when there is no sidebar.
std::vector<std::string> navigation_folder_rows(BrowserWindow& window) {
  std::vector<std::string> rows;
  if (window.parts().sidebar == nullptr) return rows;
  for (const SidebarEntry& entry : Sidebar::entries(window.parts().sidebar))
    if (entry.expander_is_folder)
      if (const std::string* address = entry.address()) rows.push_back(*address);
  return rows;
}

}  // namespace

bool NavigationFolders::is_expanded(std::string_view address) const {
  return std::ranges::find(expanded_folders, address) != expanded_folders.end();
}

// The pointer leads into the vector, so it is good until folder_children next changes. Null means
// the folder has no stored listing, which differs from a stored empty one.
const FolderChildren* NavigationFolders::children_of(std::string_view address) const {
  for (const FolderChildren& record : folder_children)
    if (record.folder == address) return &record;
  return nullptr;
}

const NavigationFolders& navigation_folders(BrowserWindow& window) { return state_of(window); }

void toggle_folder(BrowserWindow& window, const std::string& address) {
  NavigationFolders& state = state_of(window);
  // Cleared before the flip, or the walk could reopen a folder the user has just closed.
  state.reveal_target.reset();
  set_folder_expanded(window, address, !state.is_expanded(address));
}

void set_folder_expanded(BrowserWindow& window, const std::string& address, bool expand) {
  NavigationFolders& state = state_of(window);
  // Asking for the present state does nothing, so a repeated expand neither restarts a listing nor
  // rebuilds the pane.
  if (state.is_expanded(address) == expand) return;
  std::erase(state.expanded_folders, address);
  if (!expand) {
    // The child list stays for the next expansion to replace.
    std::erase_if(state.listing_jobs, [&](const ListingJob& j) { return j.folder == address; });
  } else {
    state.expanded_folders.push_back(address);
    start_expansion(window, address);
  }
  rebuild_navigation_pane(window);
}

// Stores the rows, or on failure takes the folder out of the expanded ones so that its row closes
// again. A cancelled listing is treated the same way but logs nothing.
std::optional<std::vector<std::optional<std::string>>> store_folder_children(BrowserWindow& window,
                                                                            const std::string& address,
                                                                            ChildListing result) {
  NavigationFolders& state = state_of(window);
  if (!result) {
    if (result.error().kind != ActionError::Kind::Cancelled)
      g_message("Could not list the folders in %s: %s", address.c_str(), result.error().sentence.c_str());
    std::erase(state.expanded_folders, address);
    rebuild_navigation_pane(window);
    return std::nullopt;
  }
  std::vector<std::optional<std::string>> paths;
  paths.reserve(result->children.size());
  bool any = false;
  // The paths are collected before the children are moved into the record, and they keep the row
  // order, since the flags are later matched by index.
  for (const ChildRow& row : result->children) {
    paths.push_back(local_path_of(row.address));
    any = any || paths.back().has_value();
  }
  FolderChildren record{address, std::move(result->children), result->more};
  // Replaces the old record in place, so a folder listed twice still has one entry.
  auto it = std::ranges::find(state.folder_children, address, &FolderChildren::folder);
  if (it != state.folder_children.end()) *it = std::move(record);
  else state.folder_children.push_back(std::move(record));
  rebuild_navigation_pane(window);
  continue_reveal(window);
  if (!any) return std::nullopt;
  return paths;
}

void set_children_flags(BrowserWindow& window, const std::string& address, const std::vector<std::uint8_t>& flags) {
  NavigationFolders& state = state_of(window);
  auto it = std::ranges::find(state.folder_children, address, &FolderChildren::folder);
  if (it == state.folder_children.end()) return;
  // Flag i belongs to child i. The shorter length wins: 3 flags for 5 rows set the first 3 and
  // leave the others as they were.
  const std::size_t count = std::min(flags.size(), it->children.size());
  for (std::size_t i = 0; i < count; ++i) it->children[i].has_children = flags[i];
  rebuild_navigation_pane(window);
}

std::optional<std::string> next_reveal_row(std::span<const std::string> rows, std::string_view target,
                                           std::span<const std::string> expanded) {
  Ref<GFile> target_file = adopt(g_file_new_for_uri(std::string(target).c_str()));
  const std::string bare_target = without_trailing_slash(target);
  for (const std::string& row : rows) {
    if (auto scheme = address_scheme(row)) {
      const SchemeKind kind = location_scheme_kind(scheme->scheme);
      if (kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud) continue;
    }
    if (without_trailing_slash(row) == bare_target) continue;
    if (std::ranges::find(expanded, row) != expanded.end()) continue;
    Ref<GFile> folder = adopt(g_file_new_for_uri(row.c_str()));
    if (g_file_has_prefix(target_file.get(), folder.get())) return row;
  }
  return std::nullopt;
}

// The expanded list is asked first; it answers even when the pane has no row for the folder at the
// moment.
bool is_navigation_folder_row(BrowserWindow& window, std::string_view address) {
  if (state_of(window).is_expanded(address)) return true;
  const std::vector<std::string> rows = navigation_folder_rows(window);
  return std::ranges::find(rows, address) != rows.end();
}

bool wants_reveal(std::string_view address, bool expand_to_current) {
  if (!expand_to_current || classify_location_text(address) != PageKind::Folder) return false;
  return !address.starts_with("trash:") && !address.starts_with("recent:") && !address.starts_with("network:");
}

// Expands one row and returns. The rows below it come later, and storing them calls this again, so
// the walk goes on from listing to listing.
void continue_reveal(BrowserWindow& window) {
  NavigationFolders& state = state_of(window);
  if (!state.reveal_target) return;
  const std::vector<std::string> rows = navigation_folder_rows(window);
  if (auto row = next_reveal_row(rows, *state.reveal_target, state.expanded_folders)) {
    set_folder_expanded(window, *row, true);
    return;
  }
  // With no row to expand, the target is kept while listings run, because one of them may still
  // bring the next ancestor. When none is left the walk is over.
  if (state.listing_jobs.empty()) state.reveal_target.reset();
}

// A new location replaces the earlier target, and one that should not be revealed clears it, so an
// old walk does not go on opening folders after the user has moved elsewhere.
void reveal_in_navigation_pane(BrowserWindow& window, const std::string& address) {
  NavigationFolders& state = state_of(window);
  const bool expand_to_current =
      window.parts().sidebar != nullptr && FolderTree::options(Sidebar::folder_tree(window.parts().sidebar)).expand_to_current;
  if (wants_reveal(address, expand_to_current)) state.reveal_target = address;
  else state.reveal_target.reset();
  continue_reveal(window);
}

}  // namespace tw
