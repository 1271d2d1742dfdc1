#include "tw-app/window/file_ops/archive_tasks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/archive/left_out.hpp"
#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/location/address.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

bool is_archive_name(std::string_view name) {
  return !archive_suffix_of(name).empty();
}

// A finished archive job: the new item, and what it left out.
struct ArchiveResult {
  std::string uri;
  std::vector<LeftOutItem> left_out;
};

// The items a finished job left out, named in the window's dialog layer.
void show_left_out(BrowserWindow& window, std::string_view title, const ArchiveResult& result) {
  if (result.left_out.empty()) return;
  const std::string name = GioNode::from_uri(result.uri).item_name();
  DialogFrame::with_message(GTK_WINDOW(window.widget()), title, left_out_report(name, result.left_out));
}

std::string parent_uri_of(const std::string& uri) {
  auto parent = GioNode::from_uri(uri).parent();
  return parent ? parent->uri() : std::string();
}

// One attempt of an extraction; its end, whatever it is, comes back to the main context.
struct ExtractionEnd {
  std::optional<ExtractOutcome> outcome;
  std::optional<ArchiveError> failure;
};

struct ExtractionJob {
  std::string archive_uri;
  std::string folder_uri;  // the folder typed or chosen; the new folder goes inside or is it
  bool new_subfolder = true;
  std::optional<std::string> password;
};

std::string extraction_failure_text(const ArchiveError& error) {
  return fill_placeholders(translate("{error}\n\nThe archive is unchanged. Existing files were not overwritten."),
                           {{"error", error.message()}});
}

// The destination folder and the first name to try: a folder that exists takes a new folder
// inside it, one that does not is made as the new folder itself.
std::expected<ExtractTarget, ArchiveError> first_target(const ExtractionJob& job, GCancellable* cancellable) {
  const GioNode archive = GioNode::from_uri(job.archive_uri);
  GioNode chosen = GioNode::from_uri(job.folder_uri);
  if (job.new_subfolder || chosen.exists(cancellable)) {
    auto name = default_extract_folder_name(archive.file_name());
    if (!name) return std::unexpected(ArchiveError::text(std::move(name.error())));
    return ExtractTarget{job.archive_uri, chosen.uri(), std::move(*name)};
  }
  auto parent = chosen.parent();
  if (!parent) return std::unexpected(ArchiveError::of(ArchiveError::Kind::DestinationNotReal));
  return ExtractTarget{job.archive_uri, parent->uri(), chosen.file_name()};
}

// Tries the first name, then "name (2)" up to "name (100)".
ExtractionEnd run_extraction(const ExtractionJob& job, OperationContext& context, const ProgressSender& sender) {
  auto target = first_target(job, context.cancellable.get());
  if (!target) return {std::nullopt, std::move(target.error())};
  const std::string first = target->folder_name;
  ExtractRequest request;
  request.password = job.password;
  request.progress = sender;
  for (int counter = 2;; ++counter) {
    auto result = extract_archive(*target, request, context.cancellable.get());
    if (result || result.error().kind != ArchiveError::Kind::DestinationExists || counter > 100) {
      wipe_secret(request.password);
      if (result) return {std::move(*result), std::nullopt};
      return {std::nullopt, std::move(result.error())};
    }
    target->folder_name = first + " (" + std::to_string(counter) + ")";
  }
}

void extract_into(BrowserWindow& window, ExtractionJob job) {
  if (!job.password) job.password = remembered_archive_password(window, job.archive_uri);
  auto shared = std::make_shared<ExtractionJob>(std::move(job));
  run_window_job<ExtractionEnd>(
      window, translate("Preparing extraction…"),
      [shared](OperationContext& context, const ProgressSender& sender) -> std::expected<ExtractionEnd, FileOpError> {
        return run_extraction(*shared, context, sender);
      },
      [shared](BrowserWindow& w, std::expected<ExtractionEnd, FileOpError> end) {
        if (!end) return show_failure(w, end.error());
        if (end->outcome) {
          if (shared->password) remember_archive_password(w, shared->archive_uri, *shared->password);
          wipe_secret(shared->password);
          finish_made_item(w, end->outcome->destination_uri, end->outcome->folder_uri, true, false);
          return;
        }
        const ArchiveError& failure = *end->failure;
        if (failure.kind == ArchiveError::Kind::PasswordRequired || failure.kind == ArchiveError::Kind::WrongPassword) {
          // A password the user typed that fails says so; a remembered one that stopped working is
          // just forgotten.
          const bool incorrect = shared->password &&
                                 !is_remembered_archive_password(w, shared->archive_uri, *shared->password) &&
                                 failure.kind == ArchiveError::Kind::WrongPassword;
          forget_archive_password(w, shared->archive_uri);
          WeakObject<TwBrowserWindow> weak(w.widget());
          ask_archive_password(w, GioNode::from_uri(shared->archive_uri).item_name(), incorrect,
                               [weak, shared](std::optional<std::string> password) {
                                 Ref<TwBrowserWindow> alive = weak.lock();
                                 if (!alive || !password) return wipe_secret(shared->password);
                                 ExtractionJob again = *shared;
                                 wipe_secret(shared->password);
                                 wipe_secret(again.password);
                                 again.password = std::move(password);
                                 extract_into(BrowserWindow::of(alive.get()), std::move(again));
                               });
          return;
        }
        wipe_secret(shared->password);
        if (failure.is_cancellation()) return;
        DialogFrame::with_message(GTK_WINDOW(w.widget()), translate("Extraction stopped"),
                                  extraction_failure_text(failure));
      });
}

}  // namespace

void start_compression(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                       std::string base_name, std::string extension) {
  if (items.empty()) return;
  if (extension == ".7z") return window.show_toast(translate("7z archives cannot be made here yet. Choose ZIP or TAR."));
  static constexpr std::string_view kMade[] = {".zip", ".tar", ".tar.gz", ".tar.bz2", ".tar.xz"};
  if (std::ranges::find(kMade, extension) == std::end(kMade)) return;
  for (std::string& item : items) item = item_uri(item);
  folder = item_uri(folder);
  const std::string name = archive_name_for(base_name, extension);
  const ArchiveFormat format = extension == ".zip" ? ArchiveFormat::Zip : ArchiveFormat::Tar;
  run_window_job<ArchiveResult>(
      window, translate("Preparing compression…"),
      [items, folder, name, format](OperationContext& context, const ProgressSender&)
          -> std::expected<ArchiveResult, FileOpError> {
        std::vector<std::pair<std::string, fs::path>> sources;
        for (const std::string& item : items) {
          const GioNode node = GioNode::from_uri(item);
          auto path = node.local_path();
          if (!path) return std::unexpected(FileOpError::other(translate("Only items on this computer can be compressed.")));
          sources.emplace_back(node.file_name(), *path);
        }
        auto target = free_child(GioNode::from_uri(folder), name, false, context.cancellable.get());
        if (!target) return std::unexpected(target.error());
        auto target_path = target->local_path();
        if (!target_path) return std::unexpected(FileOpError::other(translate("Only folders on this computer can take a new archive.")));
        auto left_out = write_new_archive(sources, *target_path, format,
                                          format == ArchiveFormat::Tar ? compression_for_name(name)
                                                                       : StreamCompression::Plain,
                                          6, context.cancellable.get());
        if (!left_out) return std::unexpected(FileOpError::other(std::move(left_out.error())));
        return ArchiveResult{target->uri(), std::move(*left_out)};
      },
      [folder](BrowserWindow& w, std::expected<ArchiveResult, FileOpError> made) {
        if (!made) return show_failure(w, made.error());
        finish_made_item(w, folder, made->uri, false, false);
        show_left_out(w, translate("Some items were not compressed"), *made);
      });
}

void compress_selection(BrowserWindow& window, const std::string& extension) {
  std::vector<std::string> items = selected_item_addresses(window);
  const std::string folder = window.current_location();
  if (items.empty() || folder.empty() || folder.starts_with("tw:") || folder.starts_with("tw-zip:")) return;
  const std::string base = GioNode::from_uri(item_uri(items.front())).item_name();
  start_compression(window, std::move(items), folder, base, extension);
}

void show_compress_dialog(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                          std::string base_name) {
  if (items.empty() || folder.empty()) return;
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Create archive"), "");
  Dialog& d = Dialog::of(dialog);
  GtkWidget* entry = gtk_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(entry), base_name.c_str());
  d.add_labelled_field(translate("Archive name:"), entry);
  const char* formats[] = {"ZIP", "TAR", "TAR.GZ", "TAR.BZ2", "TAR.XZ", "7z", nullptr};
  GtkWidget* format = gtk_drop_down_new_from_strings(formats);
  d.add_labelled_field(translate("Format:"), format);
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Create"), DialogButtonStyle::Accent);
  d.present_with_focus(entry);
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([=, items = std::move(items), folder = std::move(folder)](Answer answer) mutable {
    std::string name = answer ? gtk_editable_get_text(GTK_EDITABLE(entry)) : "";
    const guint chosen = answer ? gtk_drop_down_get_selected(GTK_DROP_DOWN(format)) : 0;
    if (answer) Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive || answer != yes) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (auto valid = validate_file_name(name); !valid) return w.show_toast(valid.error());
    static constexpr const char* kExtensions[] = {".zip", ".tar", ".tar.gz", ".tar.bz2", ".tar.xz", ".7z"};
    const char* extension = kExtensions[chosen < std::size(kExtensions) ? chosen : 0];
    start_compression(w, std::move(items), folder, name, extension);
  });
}

std::optional<std::string> active_zip_folder(BrowserWindow& window) {
  const auto selected = selected_item_addresses(window);
  if (selected.size() == 1 && is_archive_name(GioNode::from_uri(item_uri(selected.front())).file_name()))
    return item_uri(selected.front());
  if (auto zip = parse_zip_location(window.current_location()); zip && *zip) return (*zip)->archive;
  return std::nullopt;
}

void start_extraction(BrowserWindow& window) {
  const auto archive = active_zip_folder(window);
  if (!archive) return;
  extract_into(window, ExtractionJob{*archive, parent_uri_of(*archive), true, std::nullopt});
}

void show_extract_dialog(BrowserWindow& window, std::string archive) {
  const GioNode node = GioNode::from_uri(archive);
  const auto parent = node.parent();
  if (!parent) return;
  auto folder_name = default_extract_folder_name(node.file_name());
  if (!folder_name) return window.show_toast(folder_name.error());
  const std::string suggested = parent->child(*folder_name).local_path().value_or("");
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Extract Compressed (Zipped) Folders"),
                                    translate("Files will be extracted to this folder:"));
  Dialog& d = Dialog::of(dialog);
  GtkWidget* entry = gtk_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(entry), suggested.c_str());
  d.append_body(entry);
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Extract"), DialogButtonStyle::Accent);
  d.present_with_focus(entry);
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([=](Answer answer) {
    std::string typed = answer ? gtk_editable_get_text(GTK_EDITABLE(entry)) : "";
    if (answer) Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive || answer != yes || typed.empty()) return;
    if (!address_scheme(typed) && !g_path_is_absolute(typed.c_str()))
      return BrowserWindow::of(alive.get()).show_toast(translate("Type the whole path of the destination folder."));
    // A folder that exists already gets a new folder inside it: nothing there is replaced.
    extract_into(BrowserWindow::of(alive.get()), ExtractionJob{archive, item_uri(typed), false, std::nullopt});
  });
}

}  // namespace tw
