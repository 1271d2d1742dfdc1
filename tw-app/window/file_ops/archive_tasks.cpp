#include "tw-app/window/file_ops/archive_tasks.hpp"

#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/operation_share.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/create/create_job.hpp"
#include "tw-core/archive/create/new_archive.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/archive_formats.hpp"
#include "tw-core/archive/extract/collapse.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/archive/left_out.hpp"
#include "tw-core/archive/progress.hpp"
#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

void refresh_folder(BrowserWindow& window, const std::string& folder_uri) {
  auto bare = [](std::string_view address) {
    if (address.ends_with('/')) address.remove_suffix(1);
    return address;
  };
  if (TwAppContext* context = window.context())
    if (const auto& cache = AppContext::of(context).search_cache) cache->note_changed_locations({folder_uri});
  const TabState* front = window.tabs().active_tab();
  std::vector<TabId> panes;
  for (const auto& tab : window.tabs().tabs())
    for (const TabState* side : {tab.get(), tab->other_side.get()})
      if (side != nullptr && bare(side->history.current().address) == bare(folder_uri)) panes.push_back(side->id);
  for (const TabId id : panes) {
    TabState* side = window.tabs().find(id);
    if (side == nullptr) continue;
    if (side == front) {
      refresh(window);
      continue;
    }
    // Every other pane that shows the folder lists it again now; one never listed lists it when shown.
    TwFolderPane* pane = tab_slot_pane(window, *side);
    if (pane != nullptr && FolderPane::of(pane).attached() && side->load.state != TabLoadState::NeverListed)
      FolderPane::of(pane).load_location(side->history.current().address, true, side->no_auto_mount);
    else
      side->needs_reload = true;
  }
}

namespace {

namespace fs = std::filesystem;

// Beside the archive: a new folder of a free name, its single inner folder taking its place.
// Into a folder chosen in the dialog: a folder that does not exist yet is made as the new folder;
// an existing one gets the archive through a private folder inside it, whose items are then
// moved in by the transfer, which asks before anything is replaced.
enum class ExtractRoad { Beside, NewFolder, IntoExisting };

// The road and the first new folder, once the chosen destination has been looked at.
struct FirstTarget {
  ExtractRoad road;
  ExtractTarget target;
};

struct ExtractionJob {
  std::string archive_uri;
  std::string destination_uri;  // Beside: the folder that takes the new folder; else the chosen folder
  ExtractRoad road = ExtractRoad::Beside;
  bool reveal = false;
  std::optional<std::string> password;
  // Extract into: the tab the dialog was opened in, and the share held until the task ends.
  std::optional<TabId> tab = std::nullopt;
  std::shared_ptr<const OperationShare> share = nullptr;
  // Into a chosen folder: decided before the first attempt, kept for every later one.
  std::optional<FirstTarget> first = std::nullopt;
  // Beside: the archive's shown name, which the new folder is named after.
  std::string archive_name = {};
};

// One attempt of an extraction; its end, whatever it is, comes back to the main context.
struct ExtractionEnd {
  std::optional<ExtractOutcome> outcome;
  std::optional<ArchiveError> failure;
  std::optional<std::string> refusal;  // a sentence of its own, before or after the archive was read
  std::optional<std::string> left_behind;  // why the private folder could not be removed
  ExtractRoad road = ExtractRoad::Beside;
  std::string shown_folder;            // the folder to show once done
  std::vector<std::string> staged;     // IntoExisting: the private folder's items, to move in
};

std::string extraction_failure_text(const ArchiveError& error) {
  return fill_placeholders(translate("{error}\n\nThe archive is unchanged. Existing files were not overwritten."),
                           {{"error", error.message()}});
}

std::string compression_failure_text(const ArchiveError& error) {
  return fill_placeholders(translate("{error}\n\nNo existing file was replaced."), {{"error", error.message()}});
}

std::string file_there_text() {
  return translate("A file with that name is already there. Choose a folder to extract to.");
}

std::string glib_error_text(GError* error) {
  return io_error_from_glib(error).message();
}

// The chosen folder's children, links not followed; or the listing's failure.
std::expected<std::vector<std::string>, std::string> list_child_uris(const std::string& folder_uri) {
  Ref<GFile> folder = adopt(g_file_new_for_uri(folder_uri.c_str()));
  GError* error = nullptr;
  Ref<GFileEnumerator> listing = adopt(g_file_enumerate_children(folder.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                                 G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
  if (!listing) return std::unexpected(glib_error_text(error));
  std::vector<std::string> children;
  while (true) {
    Ref<GFileInfo> info = adopt(g_file_enumerator_next_file(listing.get(), nullptr, &error));
    if (!info) break;
    Ref<GFile> child = adopt(g_file_get_child(folder.get(), g_file_info_get_name(info.get())));
    GLibPtr<char> uri{g_file_get_uri(child.get())};
    children.emplace_back(uri.get());
  }
  if (error != nullptr) return std::unexpected(glib_error_text(error));
  return children;
}

// Removes the private folder and everything in it, links as links; the failure's sentence.
std::optional<std::string> remove_extraction_staging(const std::string& folder_uri) {
  if (auto removed = GioNode::from_uri(folder_uri).delete_tree(std::nullopt); !removed) return removed.error().message();
  return std::nullopt;
}

// The folder that takes the new folder and the first name to try, by the road: none and a
// refusal when the chosen destination cannot take an extraction.
std::expected<FirstTarget, ExtractionEnd> first_target(const ExtractionJob& job, GCancellable* cancellable) {
  const auto refuse = [](std::string text) { return std::unexpected(ExtractionEnd{.refusal = std::move(text)}); };
  if (job.road == ExtractRoad::Beside) {
    // Named as the archive is shown, never from its raw bytes. A name that is no valid item
    // name is tried as the empty one: the extraction itself says what is wrong, as every
    // failure of the job is said.
    auto name = default_extract_folder_name(job.archive_name);
    return FirstTarget{ExtractRoad::Beside, {job.archive_uri, job.destination_uri, name ? std::move(*name) : ""}};
  }
  Ref<GFile> chosen = adopt(g_file_new_for_uri(job.destination_uri.c_str()));
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(chosen.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                G_FILE_QUERY_INFO_NONE, cancellable, &error));
  if (info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) {
    auto token = archive_staging_token();
    if (!token) return refuse(token.error().message());
    return FirstTarget{ExtractRoad::IntoExisting,
                       {job.archive_uri, job.destination_uri, ".tidewell-extract-" + *token}};
  }
  if (info) return refuse(file_there_text());
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) return refuse(glib_error_text(error));
  g_clear_error(&error);
  Ref<GFile> parent = adopt(g_file_get_parent(chosen.get()));
  if (!parent) return refuse(file_there_text());
  GLibPtr<char> base{g_file_get_basename(chosen.get())};
  std::string name = base && g_utf8_validate(base.get(), -1, nullptr) ? base.get() : "";
  if (auto valid = validate_file_name(name); !valid) return refuse(std::move(valid.error()));
  // Missing folders above the new one are made; they stay when a later step fails.
  if (!g_file_make_directory_with_parents(parent.get(), cancellable, &error) &&
      !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS))
    return refuse(glib_error_text(error));
  g_clear_error(&error);
  GLibPtr<char> parent_uri{g_file_get_uri(parent.get())};
  return FirstTarget{ExtractRoad::NewFolder, {job.archive_uri, parent_uri.get(), std::move(name)}};
}

// Beside the archive the first name, then "name (2)" up to "name (100)"; elsewhere one name.
ExtractionEnd run_extraction(const ExtractionJob& job, OperationContext& context, const ProgressSender& sender) {
  auto first = job.first ? std::expected<FirstTarget, ExtractionEnd>(*job.first)
                         : first_target(job, context.cancellable.get());
  if (!first) return std::move(first.error());
  ExtractTarget& target = first->target;
  const std::string first_name = target.folder_name;
  ExtractRequest request;
  request.password = job.password;
  request.progress = sender;
  // Nothing is extracted into Previous versions, whichever road chose the folder.
  request.write_guard = archive_write_guard(context);
  // Links are made only in a folder of their own, never among the user's items.
  request.refuse_links = first->road == ExtractRoad::IntoExisting;
  for (int counter = 2;; ++counter) {
    auto result = extract_archive(target, request, context.cancellable.get());
    if (!result && result.error().kind == ArchiveError::Kind::DestinationExists && counter <= 100 &&
        first->road == ExtractRoad::Beside) {
      target.folder_name = first_name + " (" + std::to_string(counter) + ")";
      continue;
    }
    wipe_secret(request.password);
    ExtractionEnd end{.road = first->road};
    if (!result) {
      end.failure = std::move(result.error());
      return end;
    }
    switch (first->road) {
      case ExtractRoad::Beside:
        // One folder inside the new folder takes its place: pack.tar.xz gives pack, not pack/pack.
        end.outcome = collapse_single_folder(*result);
        end.shown_folder = end.outcome->destination_uri;
        break;
      case ExtractRoad::NewFolder:
        end.outcome = collapse_same_named_folder(*result);
        end.shown_folder = end.outcome->folder_uri;
        break;
      case ExtractRoad::IntoExisting: {
        end.outcome = std::move(*result);
        end.shown_folder = job.destination_uri;
        auto children = list_child_uris(end.outcome->folder_uri);
        if (!children) {
          end.refusal = std::move(children.error());
          end.left_behind = remove_extraction_staging(end.outcome->folder_uri);
          end.outcome.reset();
        } else {
          end.staged = std::move(*children);
        }
        break;
      }
    }
    return end;
  }
}

// The extracted folder: refreshed where it is shown, or opened when asked for, in the tab the
// task came from while that is still the active one.
void show_extracted_folder(BrowserWindow& window, const std::string& folder_uri, bool reveal,
                           std::optional<TabId> tab) {
  if (!reveal) {
    if (auto parent = parent_location(folder_uri)) refresh_folder(window, *parent);
    return refresh_folder(window, folder_uri);
  }
  const auto shown = normalise_location(window.current_location());
  if (shown && *shown == folder_uri) return refresh(window);
  const bool from_active_tab = tab && window.tabs().active() == tab;
  if (auto failed = from_active_tab ? record_navigation(window, folder_uri) : window.navigate_to(folder_uri))
    window.show_toast(*failed);
}

void say_staging_left_behind(BrowserWindow& window, const std::string& failure) {
  window.show_toast(
      fill_placeholders(translate("Could not remove the extraction's temporary folder: {error}"), {{"error", failure}}));
}

void remove_extraction_staging_task(BrowserWindow& window, std::string folder_uri) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_archive_task<std::optional<std::string>>(
      adopt(g_cancellable_new()), [folder_uri]() { return remove_extraction_staging(folder_uri); },
      [weak](std::optional<std::string> failure) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive || !failure) return;
        say_staging_left_behind(BrowserWindow::of(alive.get()), *failure);
      });
}

// One step of Undo: the folder the extraction made, as it stands now.
void record_extraction_undo(BrowserWindow& window, const std::string& folder_uri) {
  window_journal(window).record(with_local_made_items(UndoStep{undo::New{folder_uri, 1}}));
}

// The staged items go into the chosen folder as a move that asks about each name taken there;
// the private folder goes afterwards, however the move ended. A move the user cancelled does
// not open the folder.
void move_staged_items(BrowserWindow& window, const ExtractionEnd& end, const ExtractionJob& job) {
  const std::string staging = end.outcome->folder_uri;
  if (end.staged.empty()) {
    remove_extraction_staging_task(window, staging);
    return show_extracted_folder(window, end.shown_folder, job.reveal, job.tab);
  }
  const std::string chosen = end.shown_folder;
  run_transfer_task(
      window, end.staged, chosen, TransferMode::Move,
      [chosen, reveal = job.reveal, tab = job.tab](BrowserWindow& w, const TransferOutcome& outcome) {
        if (!outcome.report.report.cancelled) show_extracted_folder(w, chosen, reveal, tab);
      },
      [staging, share = job.share](BrowserWindow* w) {
        if (w != nullptr) return remove_extraction_staging_task(*w, staging);
        (void)remove_extraction_staging(staging);
      },
      {}, std::nullopt, std::nullopt, job.archive_uri);
}

// The end of an extraction on the main context, with its job still running: a password
// question keeps the job (and its panel row) for the next attempt.
void extraction_ended(BrowserWindow& w, const std::shared_ptr<ExtractionJob>& shared,
                      const std::shared_ptr<JobEntry>& job, std::expected<ExtractionEnd, FileOpError> end);

void extract_into(BrowserWindow& window, ExtractionJob job, std::shared_ptr<JobEntry> held = nullptr) {
  if (!job.password) job.password = remembered_archive_password(window, job.archive_uri);
  auto shared = std::make_shared<ExtractionJob>(std::move(job));
  // The job's record names the archive and where it goes; every attempt registers it again.
  JobScope scope{{shared->archive_uri}, shared->destination_uri,
                 RunningJob::create(JobKind::Extract, std::span(&shared->archive_uri, 1), shared->destination_uri)};
  scope.panel_kind = PanelActionKind::Archive;
  // An attempt with a row of its own waits for whatever else the window runs, as every archive
  // job does; the destination check or a password question may have let one start meanwhile.
  std::shared_ptr<JobEntry> entry = held                    ? std::move(held)
                                    : operation_busy(window) ? nullptr
                                                             : begin_job(window, translate("Preparing extraction…"), scope);
  if (!entry) {
    wipe_secret(shared->password);
    // Extract here ends silently; an extraction the dialog chose says why it did not start.
    if (shared->road != ExtractRoad::Beside)
      DialogFrame::with_message(GTK_WINDOW(window.widget()), translate("Extraction stopped"),
                                translate("Finish the current file operation before extracting."));
    return;
  }
  register_job(entry, scope.record);
  ProgressSender sender = progress_reporter(window.widget(), entry);
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<ExtractionEnd>(
      entry->context,
      [shared, sender](OperationContext& context) -> std::expected<ExtractionEnd, FileOpError> {
        return run_extraction(*shared, context, sender);
      },
      [weak, shared, entry](std::expected<ExtractionEnd, FileOpError> end) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return wipe_secret(shared->password);
        extraction_ended(BrowserWindow::of(alive.get()), shared, entry, std::move(end));
      });
}

void extraction_ended(BrowserWindow& w, const std::shared_ptr<ExtractionJob>& shared,
                      const std::shared_ptr<JobEntry>& job, std::expected<ExtractionEnd, FileOpError> end) {
  const bool asks = end && !end->outcome && !end->refusal && end->failure &&
                    (end->failure->kind == ArchiveError::Kind::PasswordRequired ||
                     end->failure->kind == ArchiveError::Kind::WrongPassword) &&
                    !g_cancellable_is_cancelled(job->context.cancellable.get());
  // Beside the archive one panel row spans every attempt; into a chosen folder each attempt has
  // its own.
  const bool one_row = shared->road == ExtractRoad::Beside;
  if (!asks || !one_row) end_job(w.widget(), job);
  if (!end) {
    // The worker stopped without an answer: said as every archive job says it.
    wipe_secret(shared->password);
    refresh_folder(w, shared->destination_uri);
    return DialogFrame::with_message(GTK_WINDOW(w.widget()), translate("Extraction stopped"),
                                     extraction_failure_text(archive_worker_fault()));
  }
  if (end->outcome) {
    if (shared->password) remember_archive_password(w, shared->archive_uri, *shared->password);
    wipe_secret(shared->password);
    switch (end->road) {
      case ExtractRoad::Beside:
        record_extraction_undo(w, end->outcome->folder_uri);
        return refresh_folder(w, shared->destination_uri);
      case ExtractRoad::NewFolder:
        record_extraction_undo(w, end->outcome->folder_uri);
        return show_extracted_folder(w, end->shown_folder, shared->reveal, shared->tab);
      case ExtractRoad::IntoExisting: return move_staged_items(w, *end, *shared);
    }
    return;
  }
  if (end->refusal) {
    wipe_secret(shared->password);
    if (end->left_behind) say_staging_left_behind(w, *end->left_behind);
    return DialogFrame::with_message(GTK_WINDOW(w.widget()), translate("Extraction stopped"), *end->refusal);
  }
  const ArchiveError& failure = *end->failure;
  if (asks) {
    // A password the user typed that fails says so; a remembered one that stopped working is
    // just forgotten.
    const bool incorrect = shared->password && !is_remembered_archive_password(w, shared->archive_uri, *shared->password) &&
                           failure.kind == ArchiveError::Kind::WrongPassword;
    forget_archive_password(w, shared->archive_uri);
    WeakObject<TwBrowserWindow> weak(w.widget());
    ask_archive_password(w, location_plain_title(location_environment(w), shared->archive_uri), incorrect,
                         [weak, shared, job, one_row](std::optional<std::string> password) {
                           Ref<TwBrowserWindow> alive = weak.lock();
                           if (!alive) return wipe_secret(shared->password);
                           BrowserWindow& again_in = BrowserWindow::of(alive.get());
                           if (!password || g_cancellable_is_cancelled(job->context.cancellable.get())) {
                             wipe_secret(shared->password);
                             if (one_row) end_job(alive.get(), job);
                             return;
                           }
                           ExtractionJob again = *shared;
                           wipe_secret(shared->password);
                           wipe_secret(again.password);
                           again.password = std::move(password);
                           extract_into(again_in, std::move(again), one_row ? job : nullptr);
                         });
    return;
  }
  wipe_secret(shared->password);
  if (failure.is_cancellation()) return;
  refresh_folder(w, shared->destination_uri);
  DialogFrame::with_message(GTK_WINDOW(w.widget()), translate("Extraction stopped"), extraction_failure_text(failure));
}

}  // namespace

bool can_reveal_results(BrowserWindow& window, std::optional<TabId> tab, const std::string& folder) {
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  if (!gtk_window_is_active(gtk_window)) return false;
  if (TwDialogLayer* layer = DialogLayer::of_window(gtk_window); layer != nullptr && DialogLayer::of(layer).frame())
    return false;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GtkWindow> other = adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
    if (gtk_window_get_transient_for(other.get()) == gtk_window && gtk_window_get_modal(other.get()) &&
        gtk_widget_get_visible(GTK_WIDGET(other.get())))
      return false;
  }
  if (!tab || window.tabs().active() != tab) return false;
  const std::string shown = window.current_location();
  return !shown.empty() && GioNode::from_uri(item_uri(shown)).equals(GioNode::from_uri(item_uri(folder)));
}

namespace {

// The compression job of both roads: the names are tried in turn, a taken one giving way to the
// next. Started from the dialog, a taken name is said in its error line and it stays open; any
// other end closes it.
void run_compression_job(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                         std::vector<std::string> names, std::optional<std::uint32_t> level,
                         std::optional<WeakObject<TwDialogFrame>> dialog) {
  const std::optional<TabId> starting_tab = window.tabs().active();
  JobScope scope{items, folder, RunningJob::create(JobKind::Compress, items, folder)};
  scope.panel_kind = PanelActionKind::Archive;
  run_window_job<ArchiveCreateResult>(
      window, translate("Preparing compression…"), std::move(scope),
      [items, folder, names, level](OperationContext& context, const ProgressSender& sender)
          -> std::expected<ArchiveCreateResult, FileOpError> {
        // Nothing is written into Previous versions, whatever the command was given.
        ArchiveJobHooks hooks = ArchiveJobHooks{sender, {}}.with_write_guard(archive_write_guard(context));
        // A taken name is never replaced: the next one is tried instead.
        ArchiveCreateResult made = std::unexpected(ArchiveError::of(ArchiveError::Kind::OutputExists));
        for (const std::string& name : names) {
          made = run_create_archive({items, folder, name, level}, hooks, context.cancellable.get());
          if (made || made.error().kind != ArchiveError::Kind::OutputExists) break;
        }
        return made;
      },
      [folder, starting_tab, dialog](BrowserWindow& w, std::expected<ArchiveCreateResult, FileOpError> end) {
        if (dialog) {
          Ref<TwDialogFrame> open = dialog->lock();
          // A taken name is said in the dialog, which stays open for another.
          if (open && end && !*end && (*end).error().kind == ArchiveError::Kind::OutputExists)
            return DialogFrame::of(open.get()).set_error((*end).error().message());
          if (open) close_enclosing_dialog(open.get());
        }
        // A worker that stopped without an answer is said as every archive job says it.
        if (!end || !*end) {
          const ArchiveError failure = end ? end->error() : archive_worker_fault();
          if (failure.is_cancellation()) return;
          refresh_folder(w, folder);
          return DialogFrame::with_message(GTK_WINDOW(w.widget()), translate("Compression stopped"),
                                           compression_failure_text(failure));
        }
        const ArchiveCreateOutcome& made = **end;
        const std::string report = archive_items_report(made.name, made.left_out, made.followed_outside);
        if (!dialog && report.empty() && can_reveal_results(w, starting_tab, folder))
          return finish_made_item(w, made.archive_uri, false);
        window_journal(w).record(with_local_made_items(UndoStep{undo::New{made.archive_uri, 0}}));
        refresh_folder(w, folder);
        if (!report.empty())
          DialogFrame::with_message(GTK_WINDOW(w.widget()), archive_items_report_title(made.left_out), report);
      });
}

}  // namespace

void start_compression(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                       std::string base_name, std::string extension) {
  if (items.empty() || !may_start_archive_job(window)) return;
  static constexpr std::string_view kMade[] = {".zip", ".tar", ".tar.gz", ".tar.bz2", ".tar.xz", ".7z"};
  if (std::ranges::find(kMade, extension) == std::end(kMade)) return;
  for (std::string& item : items) item = item_uri(item);
  folder = item_uri(folder);
  run_compression_job(window, std::move(items), std::move(folder), archive_name_candidates(base_name, extension),
                      std::nullopt, std::nullopt);
}

void start_compression_from_dialog(BrowserWindow& window, ArchiveCreateRequest request,
                                   WeakObject<TwDialogFrame> frame, std::uint32_t level) {
  if (request.items.empty() || !may_start_archive_job(window)) return;
  for (std::string& item : request.items) item = item_uri(item);
  request.level = std::clamp<std::uint32_t>(level, 1, 9);
  run_compression_job(window, std::move(request.items), item_uri(request.destination), {std::move(request.name)},
                      request.level, std::move(frame));
}

void compress_selection(BrowserWindow& window, const std::string& extension) {
  // The home page's selected quick-access card goes beside itself, named after its title.
  if (const auto card = current_folder_uri(window)) {
    const auto parent = parent_location(*card);
    if (!parent) return;
    return start_compression(window, {*card}, *parent, location_plain_title(location_environment(window), *card),
                             extension);
  }
  std::vector<std::string> items = selected_item_addresses(window);
  const std::string folder = window.current_location();
  if (items.empty() || folder.empty() || folder.starts_with("tw:") || folder.starts_with("tw-zip:")) return;
  const std::string base = GioNode::from_uri(item_uri(items.front())).item_name();
  start_compression(window, std::move(items), folder, base, extension);
}

std::optional<ArchiveTarget> active_zip_folder(BrowserWindow& window) {
  return active_zip_folder(window, selected_item_addresses(window));
}

std::optional<ArchiveTarget> archive_target_of_item(const Entry& entry) {
  switch (entry.kind) {
    case EntryKind::File: break;
    case EntryKind::Mountable:
    case EntryKind::Shortcut:
      if (entry.is_dir) return std::nullopt;
      break;
    default: return std::nullopt;
  }
  // Every format the readers take, not only the ones the writers make.
  const bool zip = entry.content_type && is_zip_content_class(classify_content_type(*entry.content_type));
  if (!zip && !is_browsable_archive(entry.name, entry.content_type)) return std::nullopt;
  return ArchiveTarget{entry.uri, entry.name};
}

std::optional<ArchiveTarget> active_zip_folder(BrowserWindow& window, std::span<const std::string> selected) {
  // A member shown inside an archive is not an archive to act on; the archive shown is. Only
  // the active pane's own item passes, by its kind: a name alone (a folder "x.zip" of another
  // view) names no archive.
  if (selected.size() == 1 && !item_uri(selected.front()).starts_with("tw-zip:")) {
    const std::string uri = item_uri(selected.front());
    const std::vector<Entry> entries = selected_entries(window);
    const auto entry = std::ranges::find(entries, uri, &Entry::uri);
    if (entry != entries.end())
      if (auto target = archive_target_of_item(*entry)) return target;
  }
  if (auto zip = parse_zip_location(window.current_location()); zip && *zip)
    return ArchiveTarget{(*zip)->archive, GioNode::from_uri((*zip)->archive).item_name()};
  return std::nullopt;
}

void start_extraction(BrowserWindow& window) {
  // The new folder goes into the folder the active tab shows, as the command's check took it.
  const auto archive = active_zip_folder(window);
  const std::string destination = window.current_location();
  if (!archive || destination.empty() || !may_start_archive_job(window)) return;
  ExtractionJob job{archive->uri, item_uri(destination), ExtractRoad::Beside, false, std::nullopt};
  job.archive_name = archive->name;
  extract_into(window, std::move(job));
}

void start_extract_into(BrowserWindow& window, std::string archive_uri, ExtractDialogChoice choice,
                        std::optional<TabId> tab) {
  if (!may_start_archive_job(window)) return;
  OperationCount count;
  if (TwAppContext* context = window.context()) count = AppContext::of(context).file_operations;
  ExtractionJob job{std::move(archive_uri), std::move(choice.folder_uri), ExtractRoad::NewFolder,
                    choice.show_when_complete, std::nullopt, tab,
                    std::make_shared<const OperationShare>(std::move(count))};
  // The chosen place is looked at (and its missing parents made) before any panel row starts.
  WeakObject<TwBrowserWindow> weak(window.widget());
  auto shared = std::make_shared<ExtractionJob>(std::move(job));
  run_archive_task<std::expected<FirstTarget, ExtractionEnd>>(
      adopt(g_cancellable_new()), [shared]() { return first_target(*shared, nullptr); },
      [weak, shared](std::expected<FirstTarget, ExtractionEnd> first) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (!first)
          return DialogFrame::with_message(GTK_WINDOW(w.widget()), translate("Extraction stopped"),
                                           first.error().refusal.value_or(std::string()));
        shared->road = first->road;
        shared->first = std::move(*first);
        extract_into(w, std::move(*shared));
      });
}

}  // namespace tw
