/*
 * Creates folders and files in the folder the window shows, moves a selection into a new folder,
 * and keeps the template entries of the New menus current. Each command checks that it is allowed,
 * notes the folder, and hands the disk work to a job whose completion callback reports the failure
 * or records the undo step and updates the panes. A new file or a filled folder is revealed only
 * if the user has stayed where the command began, which StartedAt and may_reveal_new_item decide.
 * The template list hangs on the window's widget, where the refresh replaces it and the menus read
 * it.
 */
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/file_ops/new_items.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>

#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/transfer/leftovers.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/gio_node/gio_node.hpp"  // address_parse_name
#include "tw-core/ops/create_item.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw {
namespace {

// Gives nothing for an empty address and for the program's own "tw:" and "tw-zip:" addresses, and
// the commands then end silently. The result is in the form item_uri gives, so it can be compared
// later with item_uri of the current location.
std::optional<std::string> shown_folder(BrowserWindow& window) {
  const std::string location = window.current_location();
  if (location.empty() || location.starts_with("tw:") || location.starts_with("tw-zip:")) return std::nullopt;
  return item_uri(location);
}

// Taken before a job starts and compared when it ends. `pane` is only compared with the active
// pane and never dereferenced, so it does no harm if that pane has been closed meanwhile.
struct StartedAt {
  std::string folder;
  TwFolderPane* pane = nullptr;
  std::uint64_t input = 0;
};

// Shows the error when nothing was made, so callers may pass a failed result straight in.
void finish_new_item(BrowserWindow& window, std::expected<std::string, FileOpError> made, bool is_folder) {
  if (!made) return show_failure(window, made.error());
  // A new file's content is gone once it is undone; only a folder is made again.
  finish_made_item(window, *made, is_folder, true);
}

// A user template, by its path inside the templates folder.
struct TemplateFile {
  std::string relative_path;
  std::string folder;
};

// The common path of built-in documents and template files. With `from_template` set, `content` is
// replaced by what the job reads, so the caller passes it empty.
void start_new_file(BrowserWindow& window, std::string caption, std::string name, std::vector<std::uint8_t> content,
                    std::optional<TemplateFile> from_template = std::nullopt) {
  if (!command_allowed(window, FileCommand::New)) return;
  const auto folder = shown_folder(window);
  if (!folder) return;
  const StartedAt started{*folder, active_pane(window), input_generation(window)};
  run_quiet_job<std::string>(
      window, std::move(caption),
      [folder = *folder, name = std::move(name), content = std::move(content),
       from_template = std::move(from_template)](OperationContext& context) mutable
          -> std::expected<std::string, FileOpError> {
        // The template is read before the file is created, so a template that cannot be read
        // leaves no empty file behind.
        if (from_template) {
          auto read = new_from_template(from_template->relative_path, from_template->folder,
                                        context.cancellable.get());
          if (!read) return std::unexpected(read.error());
          content = std::move(*read);
        }
        return create_new_file(folder, name, content, context);
      },
      [started](BrowserWindow& w, std::expected<std::string, FileOpError> made) {
        // A failure goes this way wherever the user is now, so it is always shown; it also means
        // that `made` holds a value in the lines below.
        if (!made || may_reveal_new_item(w, started.input, started.pane, started.folder))
          return finish_new_item(w, std::move(made), false);
        // The user went on working meanwhile: the file is listed where it is, without moving the
        // selection or starting a rename under their hands.
        window_journal(w).record(with_local_made_items(UndoStep{undo::New{*made, 0}}));
        // The folder and the new file's parent are normally the same place, and
        // changed_parent_folders lists it once.
        if (const auto& cache = AppContext::of(w.context()).search_cache)
          cache->note_changed_locations(changed_parent_folders(started.folder, {*made}));
        reload_panes_showing(w, started.folder);
      });
}

FileOpError error_of(const NodeError& error) { return FileOpError::from_node_error(error); }

}  // namespace

namespace {

// Whatever is stored under this key must be a std::optional<TemplateList>, because template_list
// casts it back without a check.
constexpr const char* kTemplatesKey = "tw-known-templates";

// A new GVariant starts with a floating reference. Sinking it gives the shared pointer a reference
// of its own, which the deleter then drops.
std::shared_ptr<GVariant> string_target(const std::string& text) {
  return std::shared_ptr<GVariant>(g_variant_ref_sink(g_variant_new_string(text.c_str())), g_variant_unref);
}

// Shown without the last extension; a name whose only dot leads it stays whole.
std::string template_label(const std::string& name) {
  // "Letter.odt" is shown as "Letter" and "Plan.v2.ods" as "Plan.v2".
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// Builds one level and calls itself for each sub-folder. `prefix` is empty or ends with "/". From
// "Letter.odt", "Work/Bill.ods" and "Work/Old/Note.txt", an empty prefix gives the item "Letter"
// and the submenu "Work"; the call with "Work/" then gives "Bill" and the submenu "Old".
std::vector<MenuItem> template_submenu(const TemplateList& templates, std::string_view prefix) {
  std::vector<MenuItem> files;
  std::vector<MenuItem> folders;
  std::vector<std::string> seen;
  for (const std::string& path : user_template_paths(templates)) {
    if (!path.starts_with(prefix)) continue;
    const std::string rest = path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      MenuItem item;
      item.label = template_label(rest);
      item.glyph = "Document";
      item.action = "win.new-from-user-template";
      // Carries the whole path and not just `rest`, so files of the same name in different
      // sub-folders stay distinct.
      item.target = string_target("user:" + path);
      files.push_back(std::move(item));
      continue;
    }
    const std::string folder = rest.substr(0, slash);
    // The first path met in a sub-folder builds its complete submenu, so later paths from there
    // add nothing.
    if (std::ranges::find(seen, folder) != seen.end()) continue;
    seen.push_back(folder);
    MenuItem sub;
    sub.label = folder;
    sub.glyph = "Folder";
    // Greyed with the New menu itself wherever New cannot run.
    sub.action = "win.show-new-menu";
    sub.submenu = template_submenu(templates, std::string(prefix) + folder + "/");
    folders.push_back(std::move(sub));
  }
  for (MenuItem& f : folders) files.push_back(std::move(f));
  return files;
}

namespace {
// Absent until the first listing that succeeded.
std::optional<TemplateList>& template_list(BrowserWindow& window) {
  // The list is created on first use and freed with the widget's data, so the returned reference
  // must not outlive the window's widget.
  auto* list = static_cast<std::optional<TemplateList>*>(g_object_get_data(G_OBJECT(window.widget()), kTemplatesKey));
  if (list == nullptr) {
    // An unset optional means "never read" and differs from an empty list, which means "read, and
    // there are no templates".
    list = new std::optional<TemplateList>();
    g_object_set_data_full(G_OBJECT(window.widget()), kTemplatesKey, list,
                           [](gpointer data) { delete static_cast<std::optional<TemplateList>*>(data); });
  }
  return *list;
}

// The worker's part of a refresh of the template menu.
std::expected<TemplateList, FileOpError> template_listing_task(const std::string& folder, OperationContext& op) {
  return list_templates(folder, op.cancellable.get());
}
}  // namespace

// The reference points into the window's stored list, which a later refresh overwrites in place.
// Use it at once or copy it; do not keep it across a return to the main loop.
const TemplateList& known_templates(BrowserWindow& window) {
  static const TemplateList none;
  const std::optional<TemplateList>& list = template_list(window);
  return list ? *list : none;
}

// Collects one widget per pane, as a pane on its landing page has no item view in use: there the
// scrolled window around the page stands in. The overload called at the end works on those
// widgets.
void refresh_new_menus(BrowserWindow& window, const std::vector<MenuItem>& created) {
  std::vector<GtkWidget*> holders;
  for (TwFolderPane* widget : window.panes()) {
    if (widget == nullptr) continue;
    FolderPane& pane = FolderPane::of(widget);
    if (pane.state() == PaneState::Landing && pane.landing() != nullptr)
      holders.push_back(gtk_widget_get_ancestor(GTK_WIDGET(pane.landing()), GTK_TYPE_SCROLLED_WINDOW));
    else
      holders.push_back(pane.items_view());
  }
  refresh_new_menus(std::span<GtkWidget* const>(holders), std::span<const MenuItem>(created));
}

// Runs in two asynchronous steps, first finding the templates folder and then listing it. The
// window may close during either, so both callbacks hold it weakly and check it before going on.
void template_menu_refresh_task(BrowserWindow& window) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  templates_folder_task([weak](std::filesystem::path templates) {
    if (!weak.lock()) return g_debug("Failed to upgrade `window`");
    // A context of its own keeps this listing apart from the window's one running operation.
    OperationContext context;
    run_worker<TemplateList>(
        context, [folder = templates.string()](OperationContext& op) { return template_listing_task(folder, op); },
        [weak](std::expected<TemplateList, FileOpError> list) {
          Ref<TwBrowserWindow> alive = weak.lock();
          // A failed listing keeps the menus as they are.
          if (!alive || !list) return;
          BrowserWindow& w = BrowserWindow::of(alive.get());
          std::optional<TemplateList>& shown = template_list(w);
          // An unchanged listing leaves the menus alone. The first successful one always passes,
          // even when it is empty, because `shown` is still unset.
          if (shown && !template_listing_changed(*shown, *list)) return;
          shown = std::move(*list);
          // The command bar and the panes get the same entries, so the two cannot differ.
          std::vector<MenuItem> entries = new_item_menu(template_submenu(*shown));
          CommandBar::set_new_menu_entries(w.parts().command_bar, entries);
          refresh_new_menus(w, entries);
        });
  });
}

void new_folder_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::New)) return;
  // Must come before shown_folder, which gives nothing for a "tw-zip:" address and would end the
  // command there.
  if (auto archive = editable_archive_folder(window)) return new_folder_in_archive(window, *archive);
  const auto folder = shown_folder(window);
  if (!folder) return;
  run_quiet_job<std::string>(
      window, translate("Creating a folder…"),
      [folder = *folder](OperationContext& context) -> std::expected<std::string, FileOpError> {
        auto made = create_numbered_folder(folder, translate("New folder"), context);
        if (!made) return std::unexpected(made.error());
        return made->address;
      },
      [](BrowserWindow& w, std::expected<std::string, FileOpError> made) { finish_new_item(w, std::move(made), true); });
}

void new_document_task(BrowserWindow& window, NewItemKind kind) {
  start_new_file(window, new_item_caption(kind), new_item_file_name(kind), new_item_content(kind));
}

// A built-in template brings its content along. A user template is passed on as a path relative to
// the templates folder, and start_new_file's job reads it.
void new_from_template_task(BrowserWindow& window, TemplateChoice choice, std::string template_path,
                            const std::string& templates_folder) {
  if (const auto* builtin = std::get_if<BuiltinTemplate>(&choice)) {
    const std::string content = builtin_template_content(*builtin);
    return start_new_file(window, translate("Creating a file…"), builtin_template(*builtin).file_name,
                          std::vector<std::uint8_t>(content.begin(), content.end()));
  }
  if (template_path.empty() || templates_folder.empty()) return;
  // Works on the text of the paths without touching the disk. With the folder "/home/a/Templates",
  // "/home/a/Templates/Work/Bill.ods" becomes "Work/Bill.ods", while "/etc/x" becomes
  // "../../../etc/x" and is refused below.
  const std::string relative =
      std::filesystem::path(template_path).lexically_relative(templates_folder).generic_string();
  if (relative.empty() || relative.starts_with("..")) return window.show_toast(translate("Choose an available template or Empty file."));
  std::string name = std::filesystem::path(relative).filename().string();
  start_new_file(window, new_item_caption(NewItemSource{relative}), std::move(name), {},
                 TemplateFile{relative, templates_folder});
}

namespace {

// Where the user was when the command began: the new folder is revealed only when nothing of
// that changed meanwhile.
std::string without_trailing_slashes(std::string uri) {
  while (uri.size() > 1 && uri.back() == '/' && !uri.ends_with("://")) uri.pop_back();
  return uri;
}

// The worker's checks before anything is made.
std::optional<FileOpError> new_folder_refusal(const std::string& folder, const std::vector<std::string>& items,
                                              OperationContext& context) {
  auto refuse = [](std::string text) { return FileOpError{FileOpError::Kind::Other, std::move(text)}; };
  // Both ends are allowed: 1 and 100,000 items pass, 0 and 100,001 are refused.
  if (items.empty() || items.size() > 100000) return refuse(translate("Select between 1 and 100,000 items."));
  if (is_smb_server_address(folder))
    return refuse(translate("Open a network share before creating files or folders."));
  if (auto shown = normalise_location(folder); !shown) return refuse(shown.error());
  // The guard is optional. It is asked about the folder here and about each item in the loop,
  // since a move also changes the place an item leaves.
  if (context.write_guard)
    if (auto refused = (*context.write_guard)(folder)) return error_of(*refused);
  const auto destination = Ref<GFile>::adopt(g_file_new_for_uri(folder.c_str()));
  for (const std::string& item : items) {
    if (auto operable = operable_location_error(item); !operable) return refuse(operable.error());
    if (context.write_guard)
      if (auto refused = (*context.write_guard)(item)) return error_of(*refused);
    const auto file = Ref<GFile>::adopt(g_file_new_for_uri(item.c_str()));
    if (g_file_equal(destination.get(), file.get()) || g_file_has_prefix(destination.get(), file.get()))
      return refuse(translate("Cannot place a folder inside itself."));
  }
  // Asked last, so a stop during a long run of checks still ends the job before a folder is made.
  if (g_cancellable_is_cancelled(context.cancellable.get())) return FileOpError::cancelled();
  return std::nullopt;
}

// The move into a fresh folder, as the job begun before the items were released.
void move_into_new_folder(BrowserWindow& window, const std::shared_ptr<JobEntry>& job, StartedAt started,
                          std::vector<std::string> items, std::shared_ptr<BusyFilesGuard> busy) {
  // What the worker hands to the completion callback, which needs the folder's address even when
  // nothing was moved.
  struct Made {
    std::string folder;
    TransferOutcome outcome;
    bool removed = false;  // nothing moved, so the empty folder went again
  };
  // The row names the operation: moving from the shown folder.
  register_job(job, RunningJob::create(JobKind::Move, items, std::nullopt));
  ProgressSender sender = progress_reporter(window.widget(), job);
  // A stop in between leaves this for the recovery at the next start.
  auto record = std::make_shared<std::optional<UnfinishedOperationRecord>>(
      unfinished_operation_record(std::string_view(started.folder)));
  WeakObject<TwBrowserWindow> weak(window.widget());
  // Worked out now because `items` is moved into the worker's lambda below, and because the
  // parents must be those from before the move.
  std::vector<std::string> changed = changed_parent_folders(started.folder, items);
  run_worker<Made>(
      job->context,
      [folder = started.folder, items = std::move(items), sender](OperationContext& context)
          -> std::expected<Made, FileOpError> {
        // Runs before the folder is created, so a refusal leaves nothing to clear up.
        if (auto refused = new_folder_refusal(folder, items, context)) return std::unexpected(*refused);
        // Made under the first name nobody holds when it is made, so a name taken meanwhile moves on.
        auto made = create_numbered_folder(folder, translate("New folder"), context);
        if (!made) return std::unexpected(made.error());
        const GioNode target = GioNode::from_uri(made->address);
        FolderRequest request{items, target.uri(), TransferMode::Move, ExistingItemPolicy::Skip};
        auto outcome = folder_request_job(context, request, sender);
        if (!outcome) {
          // Only an empty folder goes; one that holds anything stays, and the user is told.
          if (remove_empty_folder(target.uri())) return std::unexpected(outcome.error());
          // A copy of the error, so its kind is kept and only the sentence grows.
          FileOpError error = outcome.error();
          error.sentence = translate_format("{error} The new folder {uri} was left behind.",
                                            {{"error", outcome.error().sentence}, {"uri", address_parse_name(target.uri())}});
          return std::unexpected(std::move(error));
        }
        // Nothing moved: the new folder goes again (it is empty, so nothing is lost).
        const bool moved_any = !outcome->report.report.settled.empty();
        // The removal is not even tried once an item has moved. If it fails, `removed` stays false
        // and the callback treats the folder as still there.
        const bool removed = !moved_any && remove_empty_folder(target.uri());
        return Made{target.uri(), std::move(*outcome), removed};
      },
      [weak, job, started, busy, record, changed = std::move(changed)](std::expected<Made, FileOpError> made) {
        // Done before the window is looked up: the transfer has ended, so the record of unfinished
        // work must go even if the window has closed.
        record->reset();
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        finish_operation(w);
        *busy = {};
        // Noted on failure too, since a move that ended in an error may already have changed these
        // folders.
        if (const auto& cache = AppContext::of(w.context()).search_cache) cache->note_changed_locations(changed);
        const std::string& folder = started.folder;
        const bool shows_folder = item_uri(w.current_location()) == folder;
        if (!made) {
          // The empty list names nothing to reveal. It is passed only while the window still shows
          // the folder, so a user who has gone elsewhere sees just the error.
          if (shows_folder) reveal_operation_results(w, {});
          return show_failure(w, made.error());
        }
        // Each failure was asked about or told on the failure page while the move ran.
        const bool moved_any = !made->outcome.report.report.settled.empty();
        // Nothing is recorded when nothing moved and the folder is gone again. If nothing moved
        // but the folder stayed, the step holds the folder's creation alone.
        if (moved_any || !made->removed) {
          // Undo moves the items back, then removes the folder once it is empty.
          undo::Replace step;
          step.kind = UndoKind::New;
          if (moved_any && made->outcome.undo) step.steps.push_back(std::move(*made->outcome.undo));
          step.steps.push_back(UndoStep{undo::FoldersCreated{{made->folder}}});
          window_journal(w).record(UndoStep{std::move(step)});
        }
        // The user went on working, so the panes are reloaded without a reveal.
        if (!may_reveal_new_item(w, started.input, started.pane, folder)) return reload_panes_showing(w, folder);
        if (made->removed) return reveal_operation_results(w, {});
        // After a partial move the user looks at what was left behind before naming the folder.
        const OperationReport& report = made->outcome.report.report;
        const bool clean = report.skipped.empty() && report.failures.empty() && !report.cancelled;
        reveal_operation_results(w, {made->folder}, clean);
      });
}

}  // namespace

std::vector<std::string> changed_parent_folders(const std::string& folder, const std::vector<std::string>& items) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string uri) {
    uri = without_trailing_slashes(std::move(uri));
    if (seen.insert(uri).second) out.push_back(std::move(uri));
  };
  add(folder);
  for (const std::string& item : items) {
    const auto file = Ref<GFile>::adopt(g_file_new_for_uri(item.c_str()));
    // The root of a file system has no parent and adds nothing.
    if (auto parent = Ref<GFile>::adopt(g_file_get_parent(file.get()))) {
      GLibPtr<char> uri(g_file_get_uri(parent.get()));
      add(uri.get());
    }
  }
  return out;
}

// The address comparison is exact, so `folder` must come from item_uri, as shown_folder's result
// does; unlike in reload_panes_showing, a trailing slash counts here.
bool may_reveal_new_item(BrowserWindow& window, std::uint64_t input, TwFolderPane* pane, const std::string& folder) {
  return input_generation(window) == input && gtk_window_is_active(GTK_WINDOW(window.widget())) &&
         !is_blocked_by_dialog(window) && !SearchBox::has_search_text(window.parts().search_box) &&
         active_pane(window) == pane && item_uri(window.current_location()) == folder;
}

void reload_panes_showing(BrowserWindow& window, const std::string& folder) {
  const std::string wanted = without_trailing_slashes(folder);
  for (TwFolderPane* pane : PanePool::of(window).panes()) {
    FolderPane& shown = FolderPane::of(pane);
    const std::string address = shown.listed_address();
    // Both sides are trimmed for the comparison, but the pane reloads the address it listed
    // itself. A pane that lists nothing has an empty address and is passed over.
    if (!address.empty() && without_trailing_slashes(item_uri(address)) == wanted)
      shown.load_location(address, true, true);
  }
}

// The order matters: the checks come first, then the snapshot of where the user is, then the
// window's operation, and last the release of the files, whose callback starts the move.
void new_items_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::NewFolderWithSelection)) return;
  const auto folder = shown_folder(window);
  std::vector<std::string> items = selected_item_addresses(window);
  if (!folder || items.empty()) return;
  // The later steps build GFile objects from URIs, so the selection's addresses are converted
  // first.
  for (std::string& item : items) item = item_uri(item);
  StartedAt started{*folder, active_pane(window), input_generation(window)};
  // The window's one operation begins first: a window that refuses it stops no player.
  auto job = begin_operation(window, translate("Moving items…"));
  if (!job) return;
  // Players let go of the items, their helpers end, and they stay off them until the move ends.
  const std::vector<std::string> released = items;
  WeakObject<TwBrowserWindow> weak(window.widget());
  release_files_in_use(released, job->context.cancellable.get(),
                       [weak, job, started = std::move(started), items = std::move(items)](BusyFilesGuard guard) mutable {
                         Ref<TwBrowserWindow> alive = weak.lock();
                         if (!alive) return;
                         // The guard is shared so that the move's completion callback can let go
                         // of the files once the work has ended.
                         move_into_new_folder(BrowserWindow::of(alive.get()), job, std::move(started),
                                              std::move(items), std::make_shared<BusyFilesGuard>(std::move(guard)));
                       });
}

}  // namespace tw
