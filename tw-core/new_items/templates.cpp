/*
 * Lists templates, reads a user template's bytes and writes new files from given content.
 * list_templates puts the built-in kinds first and adds what collect_user_templates finds below a
 * folder; the relative path kept in such an entry is what new_from_template takes, and it lists
 * the folder again before it opens anything. new_from_template returns bytes and writes nothing
 * itself. Creation starts at the create_new_file that takes a context, passes its checks, goes on
 * to the overload that tries numbered names, and ends in create_new_file_staged for each attempt.
 */
#include "tw-core/new_items/templates.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/new_items/new_names.hpp"
#include "tw-core/ops/opendocument.hpp"
#include "tw-core/gio_node/node_streams.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

// Applied twice: to the size reported while listing, and to the bytes really read, because a file
// can grow in between.
constexpr std::uint64_t kTemplateLimit = 16 * 1024 * 1024;

// A 1 x 1 white 24-bit Windows bitmap.
std::vector<std::uint8_t> white_pixel_bitmap() {
  std::vector<std::uint8_t> out;
  // Appends the lowest `bytes` bytes of v, least significant first, as the bitmap headers need:
  // le(58, 4) gives 3a 00 00 00.
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  // The whole file's size: 14 bytes of file header, 40 of info header and 4 of pixel data. The 54
  // below is where the pixels start, 14 + 40.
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
  // Three colour bytes make the one white pixel; the zero pads the row to a multiple of four, as
  // bitmap rows must be. That is the image size of 4 given above.
  for (std::uint8_t b : {0xff, 0xff, 0xff, 0x00}) out.push_back(b);
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Counts user templates only; the built-in kinds are added apart from it.
constexpr std::size_t kTemplateCount = 100;
// The templates folder is depth 0, so "a/b/c/x.txt" is still listed while a folder "a/b/c/d" is
// not entered.
constexpr int kTemplateDepth = 3;

FileOpError not_a_plain_template() {
  return FileOpError::other(translate("Templates must be regular files, not links or devices."));
}

FileOpError template_io_error(int number) {
  // Opening a link with O_NOFOLLOW fails with ELOOP, or with ENOTDIR when O_DIRECTORY is set too,
  // so both are reported as a template of the wrong type rather than as a bare system error.
  if (number == ENOTDIR || number == ELOOP) return not_a_plain_template();
  return FileOpError::from_io(IoError::from_errno(number));
}

// Reads an open regular file of at most 16 MiB.
std::expected<std::vector<std::uint8_t>, FileOpError> read_template_file(int fd, GCancellable* cancellable) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(template_io_error(errno));
  // The type is taken from the open descriptor, not from the path, so it belongs to the very file
  // that is read below.
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_a_plain_template());
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(65536);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(template_io_error(errno));
    if (n == 0) return out;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // Checked after each chunk, so a file that grows while it is read is stopped at most one 64
    // KiB buffer past the limit. Exactly 16 MiB passes.
    if (out.size() > kTemplateLimit) return std::unexpected(FileOpError::other(translate("Template exceeds 16 MiB.")));
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  }
}

}  // namespace

// A folder's own files first, then its sub-folders' contents, each in byte order of the names;
// the first 100 in that order are kept.
std::expected<void, FileOpError> collect_user_templates(GFile* folder, const std::string& prefix, int depth,
                                                        GCancellable* cancellable, std::vector<TemplateEntry>& out) {
  GError* error = nullptr;
  GFileEnumerator* children = g_file_enumerate_children(
      folder,
      G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK
      "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
  if (children == nullptr) return std::unexpected(FileOpError::from_gio(error));
  std::vector<Ref<GFileInfo>> entries;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) break;
    GFileInfo* info = g_file_enumerator_next_file(children, cancellable, &error);
    if (info == nullptr) break;
    entries.push_back(Ref<GFileInfo>::adopt(info));
  }
  // Closed and released before any of the returns below, so that a cancelled or failed listing
  // leaves no enumerator open.
  g_file_enumerator_close(children, nullptr, nullptr);
  g_object_unref(children);
  // Cancelling can also make the enumerator report an error. It is tested first, and that error
  // freed, so the caller sees a cancellation and not a failed read.
  if (g_cancellable_is_cancelled(cancellable)) {
    g_clear_error(&error);
    return std::unexpected(FileOpError::cancelled());
  }
  if (error != nullptr) return std::unexpected(FileOpError::from_gio(error));
  // The enumerator promises no order. Sorting makes the cut at the limit pick the same templates
  // each time, and the views stay valid because the entries hold their infos.
  std::ranges::sort(entries, {}, [](const Ref<GFileInfo>& e) { return std::string_view(g_file_info_get_name(e.get())); });
  std::vector<std::string> folders;
  for (const Ref<GFileInfo>& entry : entries) {
    // A full list is a success: the rest is left out without an error.
    if (out.size() >= kTemplateCount) return {};
    GFileInfo* info = entry.get();
    const std::string name = g_file_info_get_name(info);
    Ref<GFile> child = adopt(g_file_get_child(folder, name.c_str()));
    // Links are left out whatever they point to, which also keeps the walk from going round in a
    // loop of folders. Names that are not UTF-8 are left out as well.
    if (item_is_hidden(child.get(), name.c_str()) || g_file_info_get_is_symlink(info) ||
        !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
      continue;
    const GFileType type = g_file_info_get_file_type(info);
    if (type == G_FILE_TYPE_REGULAR) {
      // The path relative to the templates folder serves as label and as source: "x.txt" under the
      // prefix "letters/" becomes "letters/x.txt", with "x.txt" as the file name.
      if (g_file_info_get_size(info) <= static_cast<goffset>(kTemplateLimit) && !name.ends_with(".desktop"))
        out.push_back(TemplateEntry{prefix + name, name, TemplateSource{prefix + name}});
    } else if (type == G_FILE_TYPE_DIRECTORY && depth < kTemplateDepth) {
      // Kept for later, so that this folder's own files use up the limit before any sub-folder's.
      folders.push_back(name);
    }
  }
  for (const std::string& name : folders) {
    if (out.size() >= kTemplateCount) return {};
    auto child = Ref<GFile>::adopt(g_file_get_child(folder, name.c_str()));
    // A sub-folder that cannot be read ends the whole walk with its error, just as a cancellation
    // does.
    if (auto walked = collect_user_templates(child.get(), prefix + name + "/", depth + 1, cancellable, out); !walked)
      return walked;
  }
  return {};
}

bool template_listing_changed(const TemplateList& shown, const TemplateList& listed) {
  if (shown.entries != listed.entries) return true;
  if (shown.folder == listed.folder) return false;
  // Splits at slashes and drops empty parts, so "/home/a//T/" and "/home/a/T" count as the same
  // folder and a mere difference in spelling is no change.
  const auto components = [](std::string_view path) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t slash = std::min(path.find('/', start), path.size());
      if (slash > start) out.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    return out;
  };
  // An absolute path stays apart from a relative one with the same names.
  return shown.folder.starts_with('/') != listed.folder.starts_with('/') ||
         components(shown.folder) != components(listed.folder);
}

std::vector<std::string> user_template_paths(const TemplateList& list) {
  std::vector<std::string> out;
  // A built-in entry's source holds a BuiltinTemplate instead of a string, so it is passed over
  // here.
  for (const TemplateEntry& entry : list.entries)
    if (const auto* path = std::get_if<std::string>(&entry.source)) out.push_back(*path);
  return out;
}

std::vector<std::uint8_t> new_item_content(NewItemKind kind) {
  switch (kind) {
    case NewItemKind::Bmp: return white_pixel_bitmap();
    case NewItemKind::Odp: return opendocument_starter(OpenDocumentKind::Presentation);
    case NewItemKind::Ods: return opendocument_starter(OpenDocumentKind::Spreadsheet);
    case NewItemKind::Odt: return opendocument_starter(OpenDocumentKind::Text);
    // RTF gives font sizes in half points, so \fs22 starts the text at 11 points.
    case NewItemKind::Rtf: return bytes_of("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\f0\\fs22\\par}\n");
    case NewItemKind::Txt: return {};
    case NewItemKind::Zip: {
      // An archive without members is just the end-of-central-directory record: the four signature
      // bytes and 18 zero bytes, 22 in all. A file of no bytes would not be a valid archive.
      std::vector<std::uint8_t> out = {'P', 'K', 5, 6};
      out.resize(22, 0);
      return out;
    }
  }
  return {};
}

std::string new_item_default_name(NewItemKind kind) {
  switch (kind) {
    case NewItemKind::Bmp: return translate("New Bitmap image");
    case NewItemKind::Odp: return translate("New OpenDocument Presentation");
    case NewItemKind::Ods: return translate("New OpenDocument Spreadsheet");
    case NewItemKind::Odt: return translate("New OpenDocument Text");
    case NewItemKind::Rtf: return translate("New Rich Text Document");
    case NewItemKind::Txt: return translate("New Text Document");
    case NewItemKind::Zip: return translate("New Compressed (zipped) Folder");
  }
  return {};
}

std::string new_item_file_name(NewItemKind kind) {
  // Indexed by the value of the kind, so the order here must be that of the enumeration. A value
  // past the end gets no extension instead of a read outside the table.
  constexpr const char* kExtensions[] = {".bmp", ".odp", ".ods", ".odt", ".rtf", ".txt", ".zip"};
  const auto index = static_cast<std::size_t>(kind);
  return new_item_default_name(kind) + (index < std::size(kExtensions) ? kExtensions[index] : "");
}

std::string new_item_caption(const NewItemSource& source) {
  const auto* built_in = std::get_if<NewItemKind>(&source);
  // A source that is no built-in kind has no caption of its own; the three OpenDocument kinds
  // share the default below.
  if (built_in == nullptr) return translate("Creating a file…");
  switch (*built_in) {
    case NewItemKind::Bmp: return translate("Creating a bitmap image…");
    case NewItemKind::Rtf: return translate("Creating a rich text document…");
    case NewItemKind::Txt: return translate("Creating a text document…");
    case NewItemKind::Zip: return translate("Creating a compressed (zipped) folder…");
    default: return translate("Creating a document…");
  }
}

std::string builtin_template_label(BuiltinTemplate kind) {
  switch (kind) {
    case BuiltinTemplate::Text: return translate("Text document");
    case BuiltinTemplate::Markdown: return translate("Markdown document");
    case BuiltinTemplate::Csv: return translate("CSV file");
    case BuiltinTemplate::Json: return translate("JSON file");
    case BuiltinTemplate::Html: return translate("HTML document");
    case BuiltinTemplate::Empty: return translate("Empty file");
  }
  return translate("Text document");
}

TemplateEntry builtin_template(BuiltinTemplate kind) {
  // The extension is part of the translated text, so a translation has to keep it for the new file
  // to have the right type.
  const auto file_name = [kind] {
    switch (kind) {
      case BuiltinTemplate::Text: return translate("New document.txt");
      case BuiltinTemplate::Markdown: return translate("New document.md");
      case BuiltinTemplate::Csv: return translate("New spreadsheet.csv");
      case BuiltinTemplate::Json: return translate("New file.json");
      case BuiltinTemplate::Html: return translate("New page.html");
      case BuiltinTemplate::Empty: return translate("New file");
    }
    return translate("New document.txt");
  };
  return TemplateEntry{builtin_template_label(kind), file_name(), TemplateSource{kind}};
}

std::string builtin_template_content(BuiltinTemplate kind) {
  switch (kind) {
    case BuiltinTemplate::Json: return "{}\n";
    case BuiltinTemplate::Html:
      return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title></title>\n</head>\n<body>\n</body>\n"
             "</html>\n";
    // Text, Markdown, CSV and the empty file all start with no bytes.
    default: return {};
  }
}

std::expected<std::string, FileOpError> create_new_file_staged(const GioNode& folder, const std::string& name,
                                                               std::span<const std::uint8_t> content,
                                                               GCancellable* cancellable) {
  const GioNode target = folder.child(name);
  // This calls the overload that takes the target as a node, not itself. The address is returned
  // only once that call has succeeded.
  if (auto made = create_new_file_staged(folder, target, std::as_bytes(content), cancellable); !made)
    return std::unexpected(made.error());
  return target.uri();
}

std::expected<std::string, FileOpError> create_new_file(const std::string& folder_uri, std::string_view name,
                                                        std::span<const std::uint8_t> content,
                                                        GCancellable* cancellable) {
  const GioNode folder = GioNode::from_uri(folder_uri);
  // The first attempt is the name itself: "Report.txt", then "Report (2).txt", "Report (3).txt"
  // and on.
  for (int n = 1; n <= kNewFileNameTries; ++n) {
    const std::string attempt = numbered_new_name(name, false, n);
    // Checked on every turn, because the number makes the name longer than the one the caller
    // gave.
    if (auto valid = validate_file_name(attempt); !valid) return std::unexpected(FileOpError::other(valid.error()));
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    // Only spares a pointless write for a name already taken; the Exists error of the staged
    // creation is what settles it.
    if (folder.child(attempt).exists(cancellable)) continue;
    // Another program may take the free name first: the next number is tried then.
    auto made = create_new_file_staged(folder, attempt, content, cancellable);
    // Success and every failure but Exists end the loop, since another number would not help
    // against, say, a full disk.
    if (made || made.error().kind != FileOpError::Kind::Exists) return made;
  }
  return std::unexpected(FileOpError::other(
      translate_format("Too many files are called “{base_name}”. Rename some of them, then try again.",
                       {{"base_name", std::string(name)}})));
}

std::expected<std::string, FileOpError> create_new_file(const std::string& folder_uri, std::string_view name,
                                                        std::span<const std::uint8_t> content,
                                                        const OperationContext& context) {
  if (auto valid = validate_file_name(name); !valid) return std::unexpected(FileOpError::other(valid.error()));
  // The guard below and the creation both get this normalised address, so the folder that was
  // asked about is the one written to.
  auto folder = normalise_location(folder_uri);
  if (!folder) return std::unexpected(FileOpError::other(std::move(folder.error())));
  if (is_smb_server_address(*folder))
    return std::unexpected(FileOpError::other(translate("Open a share before creating a file.")));
  // Asked before anything is written; a context without a guard lets the creation go on.
  if (context.write_guard)
    if (auto refusal = (*context.write_guard)(*folder)) return std::unexpected(FileOpError::from_node_error(*refusal));
  return create_new_file(*folder, name, content, context.cancellable.get());
}

std::expected<std::vector<std::uint8_t>, FileOpError> new_from_template(std::string_view relative_path,
                                                                        const std::string& folder,
                                                                        GCancellable* cancellable) {
  // "letters/x.txt" becomes "letters" and "x.txt". Even an empty path gives one part, so
  // parts.back() below exists.
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = relative_path.find('/', start);
    parts.emplace_back(relative_path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  for (const std::string& part : parts)
    if (auto valid = validate_file_name(part); !valid) return std::unexpected(FileOpError::other(valid.error()));
  // Listed again: a template that became a link or grew since the menu was made is refused.
  auto listed = list_templates(folder, cancellable);
  if (!listed) return std::unexpected(listed.error());
  const auto is_it = [&](const TemplateEntry& entry) {
    const auto* path = std::get_if<std::string>(&entry.source);
    return path != nullptr && *path == relative_path;
  };
  // The path must equal a listed one exactly, so hidden files, .desktop files and those beyond the
  // depth or count limit are refused here too. With an empty folder only built-in kinds are
  // listed, and the request ends here.
  if (std::ranges::none_of(listed->entries, is_it))
    return std::unexpected(
        FileOpError::other(translate("This template is unavailable, too large, or not a regular template file.")));
  // The templates folder itself may be reached through a link; only what lies below it may not.
  UniqueFd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at) return std::unexpected(FileOpError::from_io(IoError::from_errno(errno)));
  // Each folder on the way and the file itself are opened without following a link, and without
  // waiting on a pipe or device that took the file's place.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    UniqueFd next(::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(template_io_error(errno));
    at = std::move(next);
  }
  UniqueFd file(::openat(at.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::unexpected(template_io_error(errno));
  // O_NONBLOCK lets a pipe be opened without a wait; the type check in here then refuses it.
  return read_template_file(file.get(), cancellable);
}

std::expected<TemplateList, FileOpError> list_templates(const std::string& folder, GCancellable* cancellable) {
  TemplateList list;
  list.folder = folder;
  for (auto kind : {BuiltinTemplate::Text, BuiltinTemplate::Markdown, BuiltinTemplate::Csv, BuiltinTemplate::Json,
                    BuiltinTemplate::Html, BuiltinTemplate::Empty})
    list.entries.push_back(builtin_template(kind));
  if (folder.empty()) return list;
  auto file = Ref<GFile>::adopt(g_file_new_for_path(folder.c_str()));
  const bool exists = g_file_query_exists(file.get(), cancellable);
  // The existence test also answers no when it is cancelled, so this comes before that answer is
  // used; otherwise a cancelled listing would pass for a missing folder.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  // No templates folder: only the built-in kinds.
  if (!exists) return list;
  // Gathered in a list of its own because the walk measures its limit by the size of `out`: the
  // six built-in entries would otherwise take places from the user's.
  std::vector<TemplateEntry> user;
  if (auto walked = collect_user_templates(file.get(), "", 0, cancellable, user); !walked)
    return std::unexpected(walked.error());
  std::ranges::move(user, std::back_inserter(list.entries));
  return list;
}

// True means that no folder is left at the address, whether it was removed now, was gone already
// or is something other than a folder. A folder with content stays and gives false.
bool remove_empty_folder(const std::string& folder_uri) {
  auto folder = Ref<GFile>::adopt(g_file_new_for_uri(folder_uri.c_str()));
  if (char* path = g_file_get_path(folder.get())) {
    const int removed = ::rmdir(path);
    // Saved at once, since g_free may change errno.
    const int number = errno;
    g_free(path);
    return removed == 0 || number == ENOENT || number == ENOTDIR;
  }
  GError* error = nullptr;
  auto info = Ref<GFileInfo>::adopt(g_file_query_info(folder.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
  if (!info) {
    const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    g_error_free(error);
    return gone;
  }
  // g_file_delete would remove a file too, so anything but a folder is left alone here. On a
  // folder it succeeds only when that is empty, like rmdir above.
  if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_DIRECTORY) return true;
  if (g_file_delete(folder.get(), nullptr, &error)) return true;
  // The folder may vanish between the query and the deletion, which counts as done.
  const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
  g_error_free(error);
  return gone;
}

}  // namespace tw
