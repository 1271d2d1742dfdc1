/*
 * Toggles a colour tag on the selected items, starts a tag search and jumps to the place a link
 * points at. The toggle gathers paths and parent folders on the main thread, writes the tags on a
 * worker thread through a GTask, then comes back to list the folders again and report a failure.
 * The link command is a chain of two asynchronous queries, first the link and then its target,
 * with one heap record handed from callback to callback. A tag job holds its window weakly, so the
 * window may close meanwhile; a link look-up holds it strongly.
 */
#include "tw-app/window/colour_tags/colour_tags.hpp"

#include <gio/gio.h>

#include "tw-core/base/handoff.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// Each tag is one bit of the set, at the position of its enum value: a tag with value 2 becomes 1
// << 2 = 4.
constexpr ColourTags bit_of(ColourTag tag) { return static_cast<ColourTags>(1u << static_cast<unsigned>(tag)); }

// Works on the untranslated name and lowers ASCII letters only, so the search text does not change
// with the language: a tag named "Red" gives "red".
std::string search_name(ColourTag tag) {
  std::string name(colour_tag_name(tag));
  for (char& c : name) c = g_ascii_tolower(c);
  return name;
}

// Falls back to the file system root when the home path cannot be turned into a URI.
std::string home_uri() {
  GLibPtr<char> uri{g_filename_to_uri(g_get_home_dir(), nullptr, nullptr)};
  return uri ? std::string(uri.get()) : std::string("file:///");
}

// g_weak_ref_get returns a new strong reference, which the Ref takes over; the result is empty
// once the window is gone.
Ref<TwBrowserWindow> hold(GWeakRef* ref) { return adopt(static_cast<TwBrowserWindow*>(g_weak_ref_get(ref))); }

// What one toggle hands to the worker. The main thread fills all but the outcome before the thread
// starts, the worker writes only the outcome, and the main thread reads it afterwards, so no lock
// is needed. The weak reference must keep its address from init to clear, hence the job stays on
// the heap.
struct TagJob {
  GWeakRef window;
  std::vector<std::string> paths;
  std::set<std::string> folders;
  ColourTag tag = ColourTag::None;
  bool add = false;
  std::optional<ColourTagOutcome> outcome;
};

void finish_tag_job(BrowserWindow& window, const TagJob& job) {
  const ColourTagOutcome outcome =
      job.outcome.value_or(ColourTagOutcome{ColourTagOutcome::Kind::Failed, std::string()});
  // Search results, or every pane showing a folder of the items, show the new tags once listed
  // again (the search cache hears of the folders too); the listing clears the toast, so the
  // failure is shown after it.
  if (SearchBox::has_search_text(window.parts().search_box))
    refresh(window);
  else
    for (const std::string& folder : job.folders) refresh_folder(window, folder);
  // A Done outcome shows no toast; the fresh listing is the answer.
  if (outcome.kind == ColourTagOutcome::Kind::NotSupported)
    window.show_toast(translate("This drive does not support colour tags."));
  else if (outcome.kind == ColourTagOutcome::Kind::Failed)
    window.show_toast(translate_format("The colour tag could not be changed. {reason}", {{"reason", outcome.text}}));
}

}  // namespace

std::string colour_tag_shown_name(ColourTag tag) { return translate(colour_tag_name(tag)); }

// A failing path does not stop the ones after it. An error without a text means that tags are not
// supported there, and this outranks any failure with a message, whichever came first.
ColourTagOutcome set_colour_tags_of_paths(const std::vector<std::string>& paths, ColourTag tag, bool add) {
  bool not_supported = false;
  std::optional<std::string> first_failure;
  for (const std::string& path : paths) {
    auto result = set_colour_tag(path.c_str(), tag, add);
    if (result) continue;
    if (!result.error().text)
      not_supported = true;
    else if (!first_failure)
      first_failure = *result.error().text;
  }
  if (not_supported) return {ColourTagOutcome::Kind::NotSupported, {}};
  if (first_failure) {
    // A link is refused with the tag sentence itself.
    if (*first_failure == translate("This drive does not support colour tags.")) return {ColourTagOutcome::Kind::NotSupported, {}};
    return {ColourTagOutcome::Kind::Failed, *first_failure};
  }
  return {};
}

void set_colour_tag_on_selection(BrowserWindow& window, std::string_view name) {
  const ColourTag tag = colour_tag_from_name(name);
  if (tag == ColourTag::None) return;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  const std::vector<TwFileItem*> items = FolderPane::of(pane).model().selected_items();
  std::vector<std::string> paths;
  std::set<std::string> folders;
  // Starts with the seven low bits set and keeps only the tags that each item has. For two items
  // tagged 101 and 100 in binary it ends as 100: toggling the tag with value 2 removes it from
  // both, toggling the one with value 0 adds it to both.
  ColourTags common = 0x7F;
  bool supported = !items.empty();
  for (TwFileItem* item : items) {
    const Entry& entry = file_item::entry(item).entry;
    const auto path = file_item::local_path(item);
    // One unsuitable item refuses the whole selection before anything is written, so a selection
    // is not left half tagged for this reason.
    if (entry.is_virtual || !entry.can_operate || !path) {
      supported = false;
      break;
    }
    common &= entry.meta.colour_tags.value_or(0);
    paths.push_back(*path);
    Ref<GFile> file = adopt(g_file_new_for_uri(entry.uri.c_str()));
    if (Ref<GFile> parent = adopt(g_file_get_parent(file.get()))) {
      GLibPtr<char> uri{g_file_get_uri(parent.get())};
      // The set keeps each parent once, so twenty items of one folder cause one refresh.
      if (uri) folders.insert(uri.get());
    }
  }
  if (!supported) {
    window.show_toast(translate("This drive does not support colour tags."));
    return;
  }
  auto* job = new TagJob{{}, std::move(paths), std::move(folders), tag, (common & bit_of(tag)) == 0, std::nullopt};
  g_weak_ref_init(&job->window, window.widget());
  // The task gets no source object, as a GTask would hold a reference to it and keep the window
  // alive. The callback asks the weak reference instead and drops the result if the window has
  // closed.
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* j = static_cast<TagJob*>(g_task_get_task_data(G_TASK(result)));
    if (Ref<TwBrowserWindow> owner = hold(&j->window)) finish_tag_job(BrowserWindow::of(owner.get()), *j);
  }, nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) {
    auto* j = static_cast<TagJob*>(data);
    g_weak_ref_clear(&j->window);
    delete j;
  });
  tw::task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* j = static_cast<TagJob*>(data);
    j->outcome = set_colour_tags_of_paths(j->paths, j->tag, j->add);
  });
  // The task keeps itself alive while its thread runs, so this reference can go now; the job is
  // freed with the task.
  g_object_unref(task);
}

void open_colour_tag_search(BrowserWindow& window, std::string_view name) {
  const ColourTag tag = colour_tag_from_name(name);
  if (tag == ColourTag::None) return;
  if (auto failure = record_navigation(window, home_uri())) {
    window.show_toast(*failure);
    return;
  }
  // The box is looked up when the window is idle, not captured now; without a box no search
  // starts.
  when_window_idle(window, [text = "tag:" + search_name(tag)](BrowserWindow& w) {
    if (TwSearchBox* box = w.parts().search_box) gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(box)), text.c_str());
  });
}

void show_link_target(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  const std::vector<TwFileItem*> items = FolderPane::of(pane).model().selected_items();
  if (items.size() != 1) return;
  show_link_target_task(file_item::entry(items.front()).entry.uri, window);
}

namespace {

// State of one link look-up. Each callback takes it into a unique_ptr, so every early return frees
// it and lets go of the window; only the step to the second query releases it again.
struct LinkLookup {
  Ref<TwBrowserWindow> window;  // kept until the look-up ends
  Ref<GFile> link;
  std::string name;
  std::string stored;
  Ref<GFile> target;
};

void on_target_queried(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LinkLookup> lookup(static_cast<LinkLookup*>(data));
  BrowserWindow& window = BrowserWindow::of(lookup->window.get());
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  if (!info) {
    g_clear_error(&error);
    // The stored target is raw bytes from the file system and need not be UTF-8, which the toast's
    // text must be.
    GLibPtr<char> shown{g_utf8_make_valid(lookup->stored.c_str(), static_cast<gssize>(lookup->stored.size()))};
    window.show_toast(translate_format("The target of “{name}” does not exist: {display}",
                                       {{"name", lookup->name}, {"display", shown.get()}}));
    return;
  }
  GLibPtr<char> target_uri{g_file_get_uri(lookup->target.get())};
  // A target without a parent, such as the root, has no folder to show.
  Ref<GFile> folder = adopt(g_file_get_parent(lookup->target.get()));
  if (!folder || !target_uri) return;
  GLibPtr<char> folder_uri{g_file_get_uri(folder.get())};
  if (auto failure = record_navigation(window, folder_uri.get())) {
    window.show_toast(*failure);
    return;
  }
  // The focus belongs to the tab that has just navigated, so it is set only after the navigation
  // was accepted.
  if (TabState* tab = window.tabs().active_tab()) set_arrival_focus(window, tab->id, target_uri.get());
}

void on_link_queried(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LinkLookup> lookup(static_cast<LinkLookup*>(data));
  BrowserWindow& window = BrowserWindow::of(lookup->window.get());
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  if (!info) {
    window.show_toast(file_error_text(error));
    g_error_free(error);
    return;
  }
  lookup->name = g_file_info_get_display_name(info.get());
  const char* stored = g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET)
                           ? g_file_info_get_symlink_target(info.get())
                           : nullptr;
  // An ordinary file has no stored target, which is how it is told apart from a link.
  if (stored == nullptr) {
    window.show_toast(translate_format("“{name}” is not a link.", {{"name", lookup->name}}));
    return;
  }
  lookup->stored = stored;
  Ref<GFile> parent = adopt(g_file_get_parent(lookup->link.get()));
  // A relative target counts from the folder of the link: /a/b/link storing "../c/x" leads to
  // /a/c/x. An absolute one is taken as it is.
  lookup->target = parent ? adopt(g_file_resolve_relative_path(parent.get(), stored)) : adopt(g_file_new_for_path(stored));
  // Fetched before the call, since release() empties the unique_ptr and the order in which
  // arguments are evaluated is not fixed.
  GFile* target = lookup->target.get();
  g_file_query_info_async(target, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
                          on_target_queried, lookup.release());
}

}  // namespace

void show_link_target_task(const std::string& address, BrowserWindow& window) {
  auto* lookup = new LinkLookup{share(window.widget()), adopt(g_file_new_for_uri(address.c_str())), {}, {}, {}};
  // Without following links the query describes the link itself; otherwise it would describe the
  // target and fail for a broken link.
  g_file_query_info_async(lookup->link.get(),
                          G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, G_PRIORITY_DEFAULT, nullptr, on_link_queried, lookup);
}

}  // namespace tw
