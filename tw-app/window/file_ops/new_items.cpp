#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/file_ops/new_items.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw {
namespace {

constexpr std::uint64_t kTemplateLimit = 16 * 1024 * 1024;

// A 1 x 1 white 24-bit Windows bitmap.
std::vector<std::uint8_t> white_pixel_bitmap() {
  std::vector<std::uint8_t> out;
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  le(58, 4);
  le(0, 4);
  le(54, 4);
  le(40, 4);
  le(1, 4);
  le(1, 4);
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(4, 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  for (std::uint8_t b : {0xff, 0xff, 0xff, 0x00}) out.push_back(b);
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Where new items go: the shown folder, as a file URI; none on pages and in archives.
std::optional<std::string> shown_folder(BrowserWindow& window) {
  const std::string location = window.current_location();
  if (location.empty() || location.starts_with("tw:") || location.starts_with("tw-zip:")) return std::nullopt;
  return item_uri(location);
}

void finish_new_item(BrowserWindow& window, const std::string& folder, std::expected<std::string, FileOpError> made,
                     bool is_folder) {
  if (!made) return show_failure(window, made.error());
  // A new file's content is gone once it is undone; only a folder is made again.
  finish_made_item(window, folder, *made, is_folder, is_folder, true);
}

void start_new_file(BrowserWindow& window, std::string caption, std::string name, std::vector<std::uint8_t> content,
                    std::string template_path = {}) {
  if (!command_allowed(window, FileCommand::New)) return;
  const auto folder = shown_folder(window);
  if (!folder) return;
  run_window_job<std::string>(
      window, std::move(caption),
      [folder = *folder, name = std::move(name), content = std::move(content),
       template_path = std::move(template_path)](OperationContext& context, const ProgressSender&) mutable
          -> std::expected<std::string, FileOpError> {
        if (!template_path.empty()) {
          auto read = read_user_template(template_path, context.cancellable.get());
          if (!read) return std::unexpected(read.error());
          content = std::move(*read);
        }
        return create_new_file(folder, name, content, context.cancellable.get());
      },
      [folder = *folder](BrowserWindow& w, std::expected<std::string, FileOpError> made) {
        finish_new_item(w, folder, std::move(made), false);
      });
}

FileOpError error_of(const NodeError& error) { return file_op_error_from(error); }

}  // namespace

std::vector<std::uint8_t> new_item_content(NewItemKind kind) {
  switch (kind) {
    case NewItemKind::Bmp: return white_pixel_bitmap();
    case NewItemKind::Odp: return opendocument_starter(OpenDocumentKind::Presentation);
    case NewItemKind::Ods: return opendocument_starter(OpenDocumentKind::Spreadsheet);
    case NewItemKind::Odt: return opendocument_starter(OpenDocumentKind::Text);
    case NewItemKind::Rtf: return bytes_of("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\f0\\fs22\\par}\n");
    case NewItemKind::Txt: return {};
    case NewItemKind::Zip: {
      std::vector<std::uint8_t> out = {'P', 'K', 5, 6};
      out.resize(22, 0);
      return out;
    }
  }
  return {};
}

std::string new_item_file_name(NewItemKind kind) {
  switch (kind) {
    case NewItemKind::Bmp: return translate("New Bitmap image") + ".bmp";
    case NewItemKind::Odp: return translate("New OpenDocument Presentation") + ".odp";
    case NewItemKind::Ods: return translate("New OpenDocument Spreadsheet") + ".ods";
    case NewItemKind::Odt: return translate("New OpenDocument Text") + ".odt";
    case NewItemKind::Rtf: return translate("New Rich Text Document") + ".rtf";
    case NewItemKind::Txt: return translate("New Text Document") + ".txt";
    case NewItemKind::Zip: return translate("New Compressed (zipped) Folder") + ".zip";
  }
  return {};
}

std::string new_item_caption(NewItemKind kind) {
  switch (kind) {
    case NewItemKind::Bmp: return translate("Creating a bitmap image…");
    case NewItemKind::Rtf: return translate("Creating a rich text document…");
    case NewItemKind::Txt: return translate("Creating a text document…");
    case NewItemKind::Zip: return translate("Creating a compressed (zipped) folder…");
    default: return translate("Creating a document…");
  }
}

BuiltinTemplateFile builtin_template(BuiltinTemplate kind) {
  switch (kind) {
    case BuiltinTemplate::Text: return {translate("New document.txt"), ""};
    case BuiltinTemplate::Markdown: return {translate("New document.md"), ""};
    case BuiltinTemplate::Csv: return {translate("New spreadsheet.csv"), ""};
    case BuiltinTemplate::Json: return {translate("New file.json"), "{}\n"};
    case BuiltinTemplate::Html:
      return {translate("New page.html"),
              "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title></title>\n</head>\n<body>\n</body>\n"
              "</html>\n"};
    case BuiltinTemplate::Empty: return {translate("New file"), ""};
  }
  return {};
}

std::expected<std::string, FileOpError> create_new_file(const std::string& folder_uri, std::string_view name,
                                                        std::span<const std::uint8_t> content,
                                                        GCancellable* cancellable) {
  const GioNode folder = GioNode::from_uri(folder_uri);
  // Another program may take the free name first: the exclusive create then tries the next.
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto target = free_child(folder, name, false, cancellable);
    if (!target) return std::unexpected(target.error());
    GError* error = nullptr;
    GFileOutputStream* stream = g_file_create(target->file(), G_FILE_CREATE_NONE, cancellable, &error);
    if (stream == nullptr) {
      if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) {
        g_error_free(error);
        continue;
      }
      return std::unexpected(FileOpError::from_gio(error));
    }
    gsize written = 0;
    const bool ok = content.empty() || g_output_stream_write_all(G_OUTPUT_STREAM(stream), content.data(),
                                                                 content.size(), &written, cancellable, &error);
    const bool closed = g_output_stream_close(G_OUTPUT_STREAM(stream), cancellable, ok ? &error : nullptr);
    g_object_unref(stream);
    if (!ok || !closed) {
      // A half-written new file is ours alone: take it away again.
      g_file_delete(target->file(), nullptr, nullptr);
      return std::unexpected(FileOpError::from_gio(error));
    }
    return target->uri();
  }
  return std::unexpected(FileOpError{FileOpError::Kind::Exists, translate("Could not find a free name.")});
}

std::expected<std::vector<std::uint8_t>, FileOpError> read_user_template(const std::string& path,
                                                                         GCancellable* cancellable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const auto refused = [] {
    return std::unexpected(FileOpError::other(translate("Choose an available template or Empty file.")));
  };
  if (fd < 0) return refused();
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kTemplateLimit) {
    ::close(fd);
    return std::unexpected(FileOpError::other(translate("This template cannot be used: it is not a plain file of at most 16 MB.")));
  }
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[65536];
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) {
      ::close(fd);
      return std::unexpected(FileOpError::cancelled());
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return refused();
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
    if (out.size() > kTemplateLimit) {
      ::close(fd);
      return refused();
    }
  }
  ::close(fd);
  return out;
}

namespace {

constexpr std::size_t kTemplateCount = 100;
constexpr int kTemplateDepth = 3;
constexpr const char* kTemplatesKey = "tw-known-templates";

void collect_templates(GFile* folder, const std::string& prefix, int depth, GCancellable* cancellable,
                       std::vector<std::string>& out) {
  GFileEnumerator* children = g_file_enumerate_children(
      folder, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN,
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, nullptr);
  if (children == nullptr) return;
  GFileInfo* info = nullptr;
  GFile* child = nullptr;
  while (out.size() < kTemplateCount && g_file_enumerator_iterate(children, &info, &child, cancellable, nullptr) &&
         info != nullptr) {
    if (g_file_info_get_is_hidden(info)) continue;
    const std::string name = g_file_info_get_name(info);
    const GFileType type = g_file_info_get_file_type(info);
    if (type == G_FILE_TYPE_REGULAR) out.push_back(prefix + name);
    else if (type == G_FILE_TYPE_DIRECTORY && depth < kTemplateDepth)
      collect_templates(child, prefix + name + "/", depth + 1, cancellable, out);
  }
  g_object_unref(children);
}

std::shared_ptr<GVariant> string_target(const std::string& text) {
  return std::shared_ptr<GVariant>(g_variant_ref_sink(g_variant_new_string(text.c_str())), g_variant_unref);
}

}  // namespace

std::vector<std::string> list_templates(const std::string& folder, GCancellable* cancellable) {
  std::vector<std::string> out;
  if (folder.empty()) return out;
  auto file = Ref<GFile>::adopt(g_file_new_for_path(folder.c_str()));
  collect_templates(file.get(), "", 0, cancellable, out);
  std::ranges::sort(out);
  return out;
}

std::vector<MenuItem> template_submenu(const std::vector<std::string>& templates, std::string_view prefix) {
  std::vector<MenuItem> files;
  std::vector<MenuItem> folders;
  std::vector<std::string> seen;
  for (const std::string& path : templates) {
    if (!path.starts_with(prefix)) continue;
    const std::string rest = path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      MenuItem item;
      item.label = rest;
      item.glyph = "Document";
      item.action = "win.new-from-user-template";
      item.target = string_target("user:" + path);
      files.push_back(std::move(item));
      continue;
    }
    const std::string folder = rest.substr(0, slash);
    if (std::ranges::find(seen, folder) != seen.end()) continue;
    seen.push_back(folder);
    MenuItem sub;
    sub.label = folder;
    sub.glyph = "Folder";
    sub.submenu = template_submenu(templates, std::string(prefix) + folder + "/");
    folders.push_back(std::move(sub));
  }
  for (MenuItem& f : folders) files.push_back(std::move(f));
  return files;
}

namespace {
std::vector<std::string>& template_list(BrowserWindow& window) {
  auto* list = static_cast<std::vector<std::string>*>(g_object_get_data(G_OBJECT(window.widget()), kTemplatesKey));
  if (list == nullptr) {
    list = new std::vector<std::string>();
    g_object_set_data_full(G_OBJECT(window.widget()), kTemplatesKey, list,
                           [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
  }
  return *list;
}
}  // namespace

const std::vector<std::string>& known_templates(BrowserWindow& window) { return template_list(window); }

void refresh_template_list(BrowserWindow& window) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  templates_folder_task([weak](std::filesystem::path templates) {
    if (!weak.lock()) return;
    OperationContext context;
    run_worker<std::vector<std::string>>(
        context,
        [folder = templates.string()](OperationContext& op) -> std::expected<std::vector<std::string>, FileOpError> {
          return list_templates(folder, op.cancellable.get());
        },
        [weak](std::expected<std::vector<std::string>, FileOpError> list) {
          Ref<TwBrowserWindow> alive = weak.lock();
          if (!alive || !list) return;
          BrowserWindow& w = BrowserWindow::of(alive.get());
          template_list(w) = std::move(*list);
          CommandBar::set_new_menu_entries(w.parts().command_bar, new_item_menu(template_submenu(template_list(w))));
        });
  });
}

void new_folder_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::New)) return;
  const auto folder = shown_folder(window);
  if (!folder) return;
  run_window_job<std::string>(
      window, translate("Creating a folder…"),
      [folder = *folder](OperationContext& context, const ProgressSender&) -> std::expected<std::string, FileOpError> {
        const GioNode parent = GioNode::from_uri(folder);
        for (int attempt = 0; attempt < 5; ++attempt) {
          auto target = free_child(parent, translate("New folder"), true, context.cancellable.get());
          if (!target) return std::unexpected(target.error());
          auto made = target->make_directory(context.cancellable.get());
          if (made) return target->uri();
          if (made.error().kind != NodeError::Kind::Exists) return std::unexpected(error_of(made.error()));
        }
        return std::unexpected(FileOpError{FileOpError::Kind::Exists, translate("Could not find a free name.")});
      },
      [folder = *folder](BrowserWindow& w, std::expected<std::string, FileOpError> made) {
        finish_new_item(w, folder, std::move(made), true);
      });
}

void new_document_task(BrowserWindow& window, NewItemKind kind) {
  start_new_file(window, new_item_caption(kind), new_item_file_name(kind), new_item_content(kind));
}

void new_from_template_task(BrowserWindow& window, TemplateChoice choice, std::string template_path) {
  if (const auto* builtin = std::get_if<BuiltinTemplate>(&choice)) {
    BuiltinTemplateFile file = builtin_template(*builtin);
    return start_new_file(window, translate("Creating a file…"), file.file_name, bytes_of(file.content));
  }
  if (template_path.empty()) return;
  gchar* base = g_path_get_basename(template_path.c_str());
  std::string name = base;
  g_free(base);
  start_new_file(window, translate("Creating a file…"), std::move(name), {}, std::move(template_path));
}

void new_items_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::NewFolderWithSelection)) return;
  const auto folder = shown_folder(window);
  std::vector<std::string> items = selected_item_addresses(window);
  if (!folder || items.empty()) return;
  for (std::string& item : items) item = item_uri(item);
  struct Made {
    std::string folder;
    TransferOutcome outcome;
  };
  run_window_job<Made>(
      window, translate("Moving items…"),
      [folder = *folder, items = std::move(items)](OperationContext& context, const ProgressSender& sender)
          -> std::expected<Made, FileOpError> {
        const GioNode parent = GioNode::from_uri(folder);
        auto target = free_child(parent, translate("New folder"), true, context.cancellable.get());
        if (!target) return std::unexpected(target.error());
        if (auto made = target->make_directory(context.cancellable.get()); !made)
          return std::unexpected(error_of(made.error()));
        FolderRequest request{items, target->uri(), TransferMode::Move, ExistingItemPolicy::Skip};
        auto outcome = folder_request_job(context, request, sender);
        if (!outcome) {
          // Nothing moved: the new folder goes again (it is empty, so nothing is lost).
          g_file_delete(target->file(), nullptr, nullptr);
          return std::unexpected(outcome.error());
        }
        return Made{target->uri(), std::move(*outcome)};
      },
      [folder = *folder](BrowserWindow& w, std::expected<Made, FileOpError> made) {
        if (!made) return show_failure(w, made.error());
        auto record = undo_record_of(TransferMode::Move, {}, made->folder, made->outcome);
        UndoRecord step = record.value_or(UndoRecord{});
        step.kind = UndoKind::Move;
        step.created = {made->folder};
        step.folder = true;
        window_journal(w).record(std::move(step));
        show_report_failures(w, made->outcome.report.report);
        reveal_items(w, folder, {made->folder}, true);
      });
}

}  // namespace tw
