/*
 * Sorts an entry into a preview kind by its name, content type and address, and works out card and
 * body sizes by plain arithmetic. The sorting is an ordered run of tests in which the first match
 * wins, so moving a test changes results. Nothing here keeps state between calls. The path look-up
 * can block and belongs on a worker thread; the rest is called while a card is being set up or
 * laid out.
 */
#include "tw-app/window/quick_preview/kinds.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <format>

#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/archive_formats.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/thumbnail_cache/policy.hpp"

namespace tw {

namespace {

// Matched against the whole name with its letter case, so "makefile" does not match here.
constexpr std::array<std::string_view, 6> kCodeNames = {"Makefile", "GNUmakefile", "Dockerfile",
                                                        "Containerfile", "Rakefile", "Gemfile"};
// Words must be lower case, since the extension is lowered before the look-up. The array size must
// equal the number of words: a larger one would leave empty entries, and those equal the empty
// extension of a name without a dot.
constexpr std::array<std::string_view, 66> kCodeExtensions = {
    "bash", "c",    "cc",   "cjs",    "clj",  "cmake", "cpp",   "cs",   "css",   "cxx",  "d",    "dart",
    "diff", "erl",  "ex",   "exs",    "go",   "groovy", "h",    "hh",   "hpp",   "hs",   "htm",  "html",
    "hxx",  "java", "js",   "json",   "jsx",  "kt",    "kts",   "less", "lisp",  "lua",  "m",    "mjs",
    "ml",   "mli",  "mm",   "patch",  "php",  "pl",    "pm",    "ps1",  "py",    "pyi",  "r",    "rb",
    "rs",   "sass", "scala", "scss",  "sh",   "sql",   "swift", "tcl",  "tex",   "ts",   "tsx",  "vb",
    "vue",  "xml",  "xsl",  "yaml",   "yml",  "zsh"};
constexpr std::array<std::string_view, 9> kTextExtensions = {"txt", "md", "markdown", "log", "ini",
                                                             "conf", "cfg", "toml", "nfo"};
constexpr std::array<std::string_view, 4> kFontExtensions = {"ttf", "otf", "ttc", "otc"};

bool among(auto const& table, std::string_view word) { return std::ranges::find(table, word) != table.end(); }

// Changes only the bytes A to Z, so the result does not depend on the locale and UTF-8 sequences
// pass through whole.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<ThumbnailRequest> thumbnail_request_for_entry(const Entry& entry, std::uint32_t pixels) {
  if (!entry.content_type) return std::nullopt;
  ThumbnailRequest request;
  request.uri = entry.uri;
  request.content_type = *entry.content_type;
  request.size = entry.size;
  // A time before 1970 is left unset rather than passed on as a negative number.
  if (entry.modified && *entry.modified >= 0) request.modified = entry.modified;
  request.target_uri = entry.meta.recent_target ? entry.meta.recent_target : entry.target_uri;
  request.pixel_size = pixels;
  return request;
}

std::optional<std::string> preview_local_path_task(const std::string& address, bool local_only) {
  std::optional<std::string> path = local_or_fuse_path(address);
  // The mount test needs the resolved path, as a plain file path can still lie on a network mount.
  if (path && local_only && is_network_or_fuse_location(*path)) return std::nullopt;
  return path;
}

bool address_has_local_path(const std::string& address) {
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(address.c_str()));
  char* path = g_file_get_path(file.get());
  g_free(path);
  return path != nullptr;
}

PreviewKind preview_kind_of(const Entry& entry, bool unavailable) {
  using T = PreviewKind::Type;
  // Folders come before the availability test, so a remote folder still gets its own kind.
  if (entry.is_dir) return {T::Folder};
  if (entry.is_virtual) return {T::None};
  const std::string& address = entry.meta.recent_target ? *entry.meta.recent_target : entry.uri;
  if (unavailable) return {T::Unavailable};
  // Without a local path only an SMB address goes on, as it may still be reached through a FUSE
  // path found later on a worker.
  if (!address_has_local_path(address)) {
    std::optional<SchemeSplit> scheme = address_scheme(address);
    if (!scheme || location_scheme_kind(scheme->scheme) != SchemeKind::Smb) return {T::None};
  }
  // "a.tar.GZ" gives "gz" and "notes." gives an empty extension. Without the npos test, dot + 1
  // would wrap to 0 and a file named "c" would count as C code.
  const std::size_t dot = entry.name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : ascii_lower(entry.name.substr(dot + 1));
  const std::string type = entry.content_type.value_or("");
  const std::string major = type.substr(0, type.find('/'));
  // Tables are tested ahead of the plain-text check below, which could otherwise make them
  // documents.
  if (extension == "csv") return {T::Table, {}, ','};
  if (extension == "tsv" || extension == "tab") return {T::Table, {}, '\t'};
  if (among(kFontExtensions, extension) || major == "font") return {T::Font};
  if (office_extension_kind(entry.name)) return {T::Document};
  if (among(kCodeNames, entry.name)) return {T::Code, entry.name};
  // The extension outweighs any content type but an image one.
  if (among(kCodeExtensions, extension) && major != "image") return {T::Code, extension};
  if (major == "image") return {T::Picture};
  if (major == "video") return {T::Video};
  if (major == "audio") return {T::Audio};
  if (is_browsable_archive(entry.name, entry.content_type)) return {T::Archive};
  const bool plain_text = !type.empty() && g_content_type_is_a(type.c_str(), "text/plain");
  if (type == "text/rtf" || type == "application/rtf" || plain_text || type == "application/pdf" ||
      extension == "pdf" || office_document_kind(type, entry.name) || extension == "rtf" ||
      among(kTextExtensions, extension))
    return {T::Document};
  return {T::None};
}

// The minimum is applied last, so it may eat into the margin of 30: layer 600, floor 820 and
// minimum 640 give 570 first, then 600. A layer of 0 still gives 1.
int card_extent(int layer, int floor, int minimum) {
  const int most = std::max(layer - 30, 1);
  const int share = static_cast<int>(std::lround(0.8 * layer));
  return std::max(std::min(most, std::max(share, floor)), std::min(layer, minimum));
}

// Follows the rule of card_extent without a minimum, then takes off 24 across and 88 down. A layer
// of 1600 by 1000 gives 1280 by 800, so a body of 1256 by 712. Sizes that are not finite count as
// 0 and end as 1.
std::pair<int, int> body_size_for_layer(double width, double height) {
  auto side = [](double length, int floor) {
    if (!std::isfinite(length)) length = 0;
    const double most = length - 30 < 2 ? 1 : length - 30;
    const double share = std::round(length * 0.8);
    return std::min(most, std::max(share, static_cast<double>(floor)));
  };
  const int w = static_cast<int>(side(width, 820)) - 24;
  const int h = static_cast<int>(side(height, 620)) - 88;
  return {std::max(w, 1), std::max(h, 1)};
}

std::string table_note(std::size_t rows, bool truncated) {
  const std::string number = format_count(rows);
  // The plural form is chosen by the raw number, while the formatted text is what gets shown.
  const std::string count = fill_placeholders(translate_plural("{count} row", "{count} rows", rows), {{"count", number}});
  return truncated ? translate_format("First {rows}", {{"rows", count}}) : count;
}

}  // namespace tw
