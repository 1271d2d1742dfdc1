/*
 * Decides from the text of a name alone whether a member path is acceptable, which archive suffix
 * a file name carries, whether a preview may open it and what folder it extracts into. The suffix
 * questions all go through archive_suffix_of, so one table settles them. Nothing here touches the
 * file system.
 */
#include "tw-core/archive/member_names.hpp"

#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/file_name.hpp"

namespace tw {

bool is_safe_member_path(std::string_view path) {
  if (path.find('\\') != std::string_view::npos) return false;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  if (!g_utf8_validate_len(path.data(), path.size(), nullptr)) return false;
  // The limit counts characters, not bytes, which is why the UTF-8 check has to come first.
  if (g_utf8_strlen(path.data(), static_cast<gssize>(path.size())) > 4096) return false;
  if (path.empty() || path.front() == '/') return false;
  std::string_view trimmed = path;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  bool first = true;
  std::size_t i = 0;
  // "a/b/" is trimmed to "a/b" and gives "a" at 0 and "b" at 2; then `i` is 4, past the size of 3,
  // and the loop ends. "a//b" fails on its empty middle segment.
  while (i <= trimmed.size()) {
    std::size_t slash = trimmed.find('/', i);
    if (slash == std::string_view::npos) slash = trimmed.size();
    std::string_view segment = trimmed.substr(i, slash - i);
    if (segment.empty() || segment == "." || segment == "..") return false;
    // A colon at the front could read as a URI scheme or a drive letter; in later segments it is
    // allowed.
    if (first && segment.find(':') != std::string_view::npos) return false;
    first = false;
    i = slash + 1;
  }
  return true;
}

}  // namespace tw

namespace tw {

namespace {

// No entry is the ending of another, so at most one fits a name. A shorter ending such as ".gz"
// would have to stand after ".tar.gz".
constexpr std::string_view kArchiveSuffixes[] = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz",
                                                  ".tbz2",   ".tbz",     ".txz",    ".tzst",    ".tar",
                                                  ".zip",    ".7z",      ".rar",    ".iso"};

constexpr std::string_view kPreviewExtensions[] = {
    ".txt", ".md",  ".csv",  ".json", ".html", ".htm", ".pdf", ".doc", ".docx", ".odt",
    ".xls", ".xlsx", ".ods", ".ppt",  ".pptx", ".odp", ".png", ".jpg", ".jpeg", ".webp",
    ".gif", ".bmp", ".svg",  ".mp4",  ".mkv",  ".webm", ".mp3", ".wav", ".ogg", ".flac"};

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string_view archive_suffix_of(std::string_view name) {
  for (std::string_view entry : kArchiveSuffixes) {
    if (name.size() < entry.size()) continue;
    const std::size_t start = name.size() - entry.size();
    // The suffix must begin on a character, not inside a multi-byte one.
    if ((static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) continue;
    // The result is a view into `name` and lives no longer than the text behind it.
    if (ascii_iequal(name.substr(start), entry)) return name.substr(start);
  }
  return {};
}

bool archive_suffix_is(std::string_view name, std::string_view suffix) {
  const std::string_view carried = archive_suffix_of(name);
  return !carried.empty() && ascii_iequal(carried, suffix);
}

bool has_preview_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Refuses names without a dot, with only a leading one (".png") or with nothing after the last
  // ("a.").
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  const std::string_view extension = name.substr(dot);
  char* lower = g_utf8_strdown(extension.data(), static_cast<gssize>(extension.size()));
  const std::string_view folded(lower);
  bool found = false;
  for (std::string_view known : kPreviewExtensions) found = found || folded == known;
  // `folded` points into this buffer, so it is freed after the last comparison.
  g_free(lower);
  return found;
}

std::expected<std::string, std::string> default_extract_folder_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.size() - archive_suffix_of(name).size());
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.remove_suffix(1);
  // ".zip" leaves nothing, so the translated fallback is used; it passes the same name check, as a
  // translation may hold anything.
  if (stem.empty()) return validate_file_name(translate("Extracted files"));
  return validate_file_name(stem);
}

}  // namespace tw
