/*
 * Removes members from an archive, adds items to it and creates folders in it, as jobs of the
 * window. Each operation builds an ArchiveEdit for edit_archive_and_report, which shows failures
 * and has run_archive_edit open and close the job around the asynchronous work. After a success,
 * control returns through a callback to refresh_after_archive_edit, which reloads the active tab
 * if it still shows the folder, then the other panes on that archive. Callbacks hold the window
 * weakly and the folder as a copy, since the user may have moved on by then.
 */
#include "tw-app/window/archive_edit.hpp"

#include "tw-app/window/file_ops/archive_availability.hpp"

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/file_ops/archive_member_rename.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/archive/left_out.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"

#include <set>

namespace tw {
namespace {

// The member folder an edit goes into, without its trailing "/" ("" for the top).
std::string member_folder(const ZipLocation& shown) {
  std::string folder = shown.member;
  while (folder.ends_with('/')) folder.pop_back();
  return folder;
}

// Serves comparison only; the names written to the archive keep their own case.
std::string folded(std::string_view text) {
  GLibPtr<char> lower{g_utf8_strdown(text.data(), static_cast<gssize>(text.size()))};
  return lower ? lower.get() : std::string(text);
}

// The archive as the window names places, as its questions and reports show it.
std::string archive_title(BrowserWindow& window, const std::string& archive) {
  return location_plain_title(location_environment(window), archive);
}

std::string without_trailing_slash(std::string address) {
  if (address.ends_with('/')) address.pop_back();
  return address;
}

// Whether the active tab shows `folder`: a trailing "/" makes no other folder.
bool shows_folder(BrowserWindow& window, const ZipLocation& folder) {
  const std::string shown = window.current_location();
  return !shown.empty() && without_trailing_slash(shown) == without_trailing_slash(collapse_slashes(folder));
}

}  // namespace

bool archive_folder_accepts_changes(std::string_view location) {
  auto zip = parse_zip_location(location);
  // The parse result has two layers, and both are tested before the location inside them is read.
  return zip && *zip && (*zip)->is_folder() && archive_accepts_changes((*zip)->archive);
}

std::optional<ZipLocation> editable_archive_folder(BrowserWindow& window) {
  const std::string location = window.current_location();
  if (!archive_folder_accepts_changes(location)) return std::nullopt;
  // The check has just parsed this same string, so both layers hold a value here.
  return **parse_zip_location(location);
}

std::vector<std::string> archive_members_of_selection(const std::vector<std::string>& addresses,
                                                      const ZipLocation& shown) {
  std::vector<std::string> members;
  for (const std::string& address : addresses) {
    auto zip = parse_zip_location(address);
    // Items that do not parse, lie in another archive or stand for the archive itself are passed
    // over, so the result can be shorter than the selection, or empty.
    if (!zip || !*zip || (*zip)->archive != shown.archive || (*zip)->member.empty()) continue;
    // As listed: a folder keeps its "/", which is what names the members under it.
    members.push_back((*zip)->member);
  }
  return members;
}

// Finds a name that differs from the given ones even when case is ignored. With base "New folder"
// and the names "new folder" and "New folder (2)", the base and number 2 are taken and the result
// is "New folder (3)". If every number is used up, the base comes back although it is taken.
std::string free_folder_name(std::string_view base, const std::vector<std::string>& names) {
  std::set<std::string> taken;
  for (const std::string& name : names) taken.insert(folded(name));
  if (!taken.contains(folded(base))) return std::string(base);
  // The counter is wider than its limit: a 32-bit one would wrap to 0 after the last value and the
  // loop would not end.
  for (std::uint64_t number = 2; number <= 4'294'967'295u; ++number) {
    std::string candidate = std::string(base) + " (" + std::to_string(number) + ")";
    if (!taken.contains(folded(candidate))) return candidate;
  }
  return std::string(base);
}

void remove_from_archive(BrowserWindow& window, const ZipLocation& shown) {
  std::vector<std::string> members = archive_members_of_selection(selected_item_addresses(window), shown);
  if (members.empty()) return;
  // Counts the members kept, not the items selected, and is taken before members moves into the
  // callback.
  const std::uint64_t count = members.size();
  const std::string archive_name = archive_title(window, shown.archive);
  DeleteQuestion question;
  question.title = translate_plural("Delete Item", "Delete Multiple Items", count);
  question.message = fill_placeholders(
      translate_plural("Remove {count} item from {archive}? This cannot be undone.",
                       "Remove {count} items from {archive}? This cannot be undone.", count),
      {{"count", std::to_string(count)}, {"archive", archive_name}});
  TwDialog* dialog = delete_question_dialog(window, question);
  Dialog& d = Dialog::of(dialog);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([open = WeakObject<TwDialog>(dialog), weak, shown, members = std::move(members)](Answer answer) mutable {
    // Any answer closes the dialog, but answer 0 alone goes on to the removal.
    if (Ref<TwDialog> still = open.lock(); answer && still) gtk_window_destroy(GTK_WINDOW(still.get()));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive || !answer || *answer != 0) return;
    edit_archive_and_report(BrowserWindow::of(alive.get()), shown.archive, archive_edit::Remove{std::move(members)},
                            [shown](BrowserWindow& w, const ArchiveEditOutcome& outcome) {
                              refresh_after_archive_edit(w, shown, outcome);
                            });
  });
}

void add_to_archive(BrowserWindow& window, std::vector<std::string> items, const std::string& destination) {
  if (!archive_folder_accepts_changes(destination) || items.empty()) return;
  const ZipLocation shown = **parse_zip_location(destination);
  for (std::string& item : items)
    if (item.starts_with("/")) item = GioNode::from_path(item).uri();
  const auto refuse_drive = [&window] {
    window.show_toast(translate("A whole drive cannot be added to an archive. Open the drive and choose its items."));
  };
  // The root file system, a mounted volume or a mapped network drive, as the window names them.
  if (!destination_place_name(window, items).places.empty()) return refuse_drive();
  std::vector<std::string> sources;
  for (const std::string& item : items) {
    auto path = GioNode::from_uri(item).local_path();
    // A second test on the path itself: an item that resolves to "/" or to an empty path is turned
    // away even if the place check did not name it.
    if (path && (*path == "/" || path->empty())) return refuse_drive();
    // An item on a share or a device is read through GIO by the gathering.
    sources.push_back(path ? *path : item);
  }
  const std::string folder = member_folder(shown);
  ArchiveEdit edit = archive_edit::Add{std::move(sources), folder};
  // An edit can succeed and still leave items out, so the view is refreshed first and a dialog
  // follows if there is something to report.
  edit_archive_and_report(window, shown.archive, std::move(edit), [shown](BrowserWindow& w, const ArchiveEditOutcome& outcome) {
    refresh_after_archive_edit(w, shown, outcome);
    const std::string report =
        archive_items_report(archive_title(w, shown.archive), outcome.left_out, outcome.followed_outside);
    if (report.empty()) return;
    DialogFrame::with_message(GTK_WINDOW(w.widget()), archive_items_report_title(outcome.left_out), report);
  });
}

void new_folder_in_archive(BrowserWindow& window, const ZipLocation& shown) {
  std::vector<std::string> names;
  // Taken names are read from the active pane's listing, not from the archive. Without a pane the
  // list is empty and the plain name is used.
  if (TwFolderPane* pane = active_pane(window)) {
    const FolderPane& listed = FolderPane::of(pane);
    for (guint i = 0; i < listed.item_count(); ++i)
      if (auto entry = listed.entry_at(i)) names.push_back(entry->name);
  }
  const std::string folder = member_folder(shown);
  const std::string name = free_folder_name(translate("New folder"), names);
  edit_archive_and_report(window, shown.archive, archive_edit::NewFolder{folder, name},
                          [shown](BrowserWindow& w, const ArchiveEditOutcome& outcome) {
                            // The new folder's name opens for editing, as it does in any folder;
                            // a tab that shows another place keeps no mark for a later listing.
                            if (TabState* tab = w.tabs().active_tab(); tab != nullptr && shows_folder(w, shown))
                              tab->rename_after_listing = true;
                            // Comes after the mark is set, because the reload it starts is the
                            // listing the mark is meant for.
                            refresh_after_archive_edit(w, shown, outcome);
                          });
}

void refresh_after_archive_edit(BrowserWindow& window, const ZipLocation& folder, const ArchiveEditOutcome& outcome) {
  if (shows_folder(window, folder)) {
    std::vector<std::string> changed;
    // Changed paths are given within the archive, while the reload selects by full address, so
    // each is joined to the archive first.
    for (const std::string& path : outcome.changed_paths) changed.push_back(collapse_slashes({folder.archive, path}));
    reload_active_tab_selecting(window, std::move(changed));
  }
  // Done even when the active tab has moved on, since other panes may still list the old contents.
  reload_other_archive_panes(window, folder.archive);
  // After the reload, which clears the toast.
  if (outcome.previous_copy)
    window.show_toast(
        translate_format("The archive was changed, but its previous copy could not be removed from {location}.",
                         {{"location", *outcome.previous_copy}}));
}

void reload_other_archive_panes(BrowserWindow& window, const std::string& archive) {
  TwFolderPane* active = active_pane(window);
  for (TwFolderPane* pane : PanePool::of(window).panes()) {
    // The active pane is left to refresh_after_archive_edit, which reloads it with a selection
    // that a second load here could undo.
    if (pane == active) continue;
    FolderPane& other = FolderPane::of(pane);
    const std::string address = other.listed_address();
    // Compares the archive alone, so a pane on any folder inside it is reloaded, not just one on
    // the edited folder.
    if (auto shown = parse_zip_location(address); shown && *shown && (*shown)->archive == archive)
      other.load_location(address, true, true);
  }
}

// Calls done with nullopt when the job could not start, and with a result once the edit has ended,
// whether it worked or not. If the window is gone by then, done is not called.
void run_archive_edit(BrowserWindow& window, std::string archive, ArchiveEdit operation, EditRunDone done) {
  if (!may_start_archive_job(window)) return done(window, std::nullopt);
  JobScope scope;
  // Nothing in the edit reads a pause, so its row offers none.
  scope.panel_kind = PanelActionKind::Archive;
  std::shared_ptr<JobEntry> job = begin_job(window, translate("Updating the archive…"), std::move(scope));
  if (!job) return done(window, std::nullopt);
  // The job now exists, so actions that depend on a running job are brought up to date; the same
  // call follows end_job.
  window.update_action_states();
  // Updates go nowhere until the row's reporter is in place.
  ArchiveJobHooks hooks = ArchiveJobHooks{[](const FileProgress&) {}, {}}
                              .with_write_guard(archive_write_guard(job->context))
                              .with_progress(progress_reporter(window.widget(), job));
  WeakObject<TwBrowserWindow> weak(window.widget());
  edit_archive_async(ArchiveEditRequest{std::move(operation), std::move(archive), std::move(hooks), job->context.cancellable},
                     [weak, job, done = std::move(done)](ArchiveEditResult result) mutable {
                       Ref<TwBrowserWindow> alive = weak.lock();
                       if (!alive) return;
                       // Ended before done runs, so a reload or dialog started there finds this
                       // job closed and the action states already renewed.
                       end_job(alive.get(), job);
                       BrowserWindow& w = BrowserWindow::of(alive.get());
                       w.update_action_states();
                       done(w, std::move(result));
                     });
}

void edit_archive_and_report(BrowserWindow& window, std::string archive, ArchiveEdit edit,
                             std::function<void(BrowserWindow&, const ArchiveEditOutcome&)> done) {
  // The archive address is copied for both uses: the run needs it, and the callback needs it again
  // to find the panes to reload after a failure.
  run_archive_edit(window, archive, std::move(edit),
                   [archive, done = std::move(done)](BrowserWindow& w, std::optional<ArchiveEditResult> end) {
                     // The edit did not start, so there is no change to reload and no error to
                     // show.
                     if (!end) return;
                     if (!*end) {
                       // Other panes showing the archive list it again: it may have changed.
                       reload_other_archive_panes(w, archive);
                       // A cancelled edit has reloaded the other panes like any failure, but needs
                       // no message to explain it.
                       if (end->error().is_cancellation()) return;
                       return DialogFrame::with_message(GTK_WINDOW(w.widget()),
                                                        translate("The archive was not changed"),
                                                        end->error().message());
                     }
                     // An empty done is allowed; the edit then ends without a refresh from here.
                     if (done) done(w, **end);
                   });
}

}  // namespace tw
