/*
 * Turns a file's name and content type into the words and categories a listing shows: a type
 * label, an art kind, whether it counts as an office document or as text, and a form of the name
 * that text-direction controls cannot scramble. Labels go from exact tables through GLib's type
 * database to a label built from the extension, with the interface language deciding between
 * English wording and the catalogue. Art and office kinds are table look-ups, art trusting the
 * extension first and office the content type first. The language test, the PDF test and the
 * described types are kept after their first use, so later changes to the system do not show in a
 * running process.
 */
#include "tw-core/entry/type_names.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <format>
#include <unordered_map>

#include "tw-core/entry/sort_key.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Works byte by byte and leaves bytes beyond ASCII alone, so UTF-8 sequences survive and the
// length stays the same. That is enough for comparing with tables written in plain ASCII.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Full Unicode upper case, which can be longer than the input: "ß" becomes "SS". GLib hands back
// its own allocation, copied and then freed here.
std::string unicode_upper(std::string_view text) {
  char* up = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string out(up);
  g_free(up);
  return out;
}

// True for an empty text as well, so a caller that needs at least one digit has to test for
// emptiness itself.
bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct TypeLabel {
  std::string_view type;
  std::string_view label;
};

// Matched exactly and with case, ahead of the type database, so these labels win over its
// descriptions. The English label is also the key handed to the catalogue for other languages;
// rewording one here changes that key too.
constexpr std::array<TypeLabel, 18> kExactLabels{{
    {"text/plain", "Text Document"},
    {"application/msword", "Microsoft Word 97 - 2003 Document"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     "Microsoft Word Document"},
    {"application/vnd.ms-excel", "Microsoft Excel 97-2003 Worksheet"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     "Microsoft Excel Worksheet"},
    {"application/vnd.ms-powerpoint", "Microsoft PowerPoint 97-2003 Presentation"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     "Microsoft PowerPoint Presentation"},
    {"application/vnd.oasis.opendocument.text", "OpenDocument Text"},
    {"application/vnd.oasis.opendocument.spreadsheet", "OpenDocument Spreadsheet"},
    {"application/vnd.oasis.opendocument.presentation", "OpenDocument Presentation"},
    {"application/x-desktop", "Shortcut"},
    {"application/x-ms-shortcut", "Shortcut"},
    {"application/x-executable", "Application"},
    {"application/x-pie-executable", "Application"},
    {"application/x-msdownload", "Application"},
    {"application/x-ms-dos-executable", "Application"},
    {"application/vnd.microsoft.portable-executable", "Application"},
    {"application/zip", "Compressed (zipped) Folder"},
}};

// In an English interface these types are named by the file's extension and not by the database:
// "photo.png" of type image/png goes to the label built from "PNG". In other languages they take
// the database's description.
constexpr std::array<std::string_view, 24> kEnglishFallbackTypes{
    "image/png",      "image/gif",        "image/jpeg",      "image/webp",
    "image/tiff",     "image/heic",       "image/heif",      "image/avif",
    "audio/mp4",      "audio/wav",        "audio/ogg",       "audio/mpeg",
    "audio/flac",     "audio/x-m4a",      "audio/x-wav",     "audio/x-flac",
    "audio/vnd.wave", "video/mp4",        "video/webm",      "video/quicktime",
    "video/x-msvideo", "video/x-matroska", "text/markdown",  "text/x-markdown"};

// Compared as written, so only words that are already in small letters are held back from a
// capital.
constexpr std::array<std::string_view, 10> kSmallWords{"a",  "an",  "as",  "in",  "of",
                                                       "or", "and", "for", "the", "with"};

// Raises the first character of each word and keeps the rest, so "PNG image" becomes "PNG Image"
// and "table of contents" becomes "Table of Contents". The first word is raised even when it is a
// small word.
std::string title_case(std::string_view description) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t space = description.find(' ', start);
    std::string_view piece = description.substr(
        start, space == std::string_view::npos ? std::string_view::npos : space - start);
    // The separator is written back for empty pieces too, so a double space in the description
    // stays double.
    if (!first) out.push_back(' ');
    const bool small =
        !first && std::find(kSmallWords.begin(), kSmallWords.end(), piece) != kSmallWords.end();
    if (!piece.empty() && !small) {
      // Steps over a whole UTF-8 character, since upper-casing only the first byte of an accented
      // letter would break it. The description must be valid UTF-8 for this length to stay within
      // the piece.
      const char* next = g_utf8_next_char(piece.data());
      std::size_t len = static_cast<std::size_t>(next - piece.data());
      out += unicode_upper(piece.substr(0, len));
      out += piece.substr(len);
    } else {
      out += piece;
    }
    first = false;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return out;
}

// Asked once per process, on the first PDF that needs a label; installing or removing a viewer
// later does not change the answer. GLib returns a reference, which has to be released even though
// only its existence matters.
bool pdf_has_default_app() {
  static const bool value = [] {
    GAppInfo* app = g_app_info_get_default_for_type("application/pdf", FALSE);
    if (app == nullptr) return false;
    g_object_unref(app);
    return true;
  }();
  return value;
}

// The last resort for a label. English names the extension when there is one; other languages, and
// names without an extension or ending in a dot, get the plain word for a file.
std::string fallback_label(std::string_view name) {
  if (english_ui())
    if (auto label = extension_file_label(name)) return *label;
  return translate("File");
}

std::string shipped_label(std::string_view label) {
  return english_ui() ? std::string(label) : translate(label);
}

struct ExtensionKind {
  std::string_view word;
  FileArtKind kind;
};

// Rows may stand in any order, because the packed table below sorts them. Words must be in small
// letters, as look-ups are lower-cased first, and at most eight bytes long: a ninth would shift
// past 64 bits and stop the build.
constexpr ExtensionKind kExtensionKinds[] = {
    {"md", FileArtKind::Text},          {"txt", FileArtKind::Text},
    {"log", FileArtKind::Text},         {"rst", FileArtKind::Text},
    {"markdown", FileArtKind::Text},    {"xls", FileArtKind::Spreadsheet},
    {"ods", FileArtKind::Spreadsheet},  {"csv", FileArtKind::Spreadsheet},
    {"tsv", FileArtKind::Spreadsheet},  {"xlsx", FileArtKind::Spreadsheet},
    {"png", FileArtKind::Image},        {"jpg", FileArtKind::Image},
    {"gif", FileArtKind::Image},        {"bmp", FileArtKind::Image},
    {"svg", FileArtKind::Image},        {"tif", FileArtKind::Image},
    {"jpeg", FileArtKind::Image},       {"webp", FileArtKind::Image},
    {"tiff", FileArtKind::Image},       {"heic", FileArtKind::Image},
    {"mp4", FileArtKind::Video},        {"mkv", FileArtKind::Video},
    {"mov", FileArtKind::Video},        {"avi", FileArtKind::Video},
    {"m4v", FileArtKind::Video},        {"webm", FileArtKind::Video},
    {"mp3", FileArtKind::Audio},        {"ogg", FileArtKind::Audio},
    {"oga", FileArtKind::Audio},        {"wav", FileArtKind::Audio},
    {"m4a", FileArtKind::Audio},        {"aac", FileArtKind::Audio},
    {"flac", FileArtKind::Audio},       {"opus", FileArtKind::Audio},
    {"c", FileArtKind::Code},           {"h", FileArtKind::Code},
    {"py", FileArtKind::Code},          {"js", FileArtKind::Code},
    {"ts", FileArtKind::Code},          {"rs", FileArtKind::Code},
    {"cpp", FileArtKind::Code},         {"css", FileArtKind::Code},
    {"htm", FileArtKind::Code},         {"xml", FileArtKind::Code},
    {"yml", FileArtKind::Code},         {"java", FileArtKind::Code},
    {"html", FileArtKind::Code},        {"json", FileArtKind::Code},
    {"toml", FileArtKind::Code},        {"yaml", FileArtKind::Code},
    {"pdf", FileArtKind::Pdf},          {"7z", FileArtKind::Archive},
    {"gz", FileArtKind::Archive},       {"xz", FileArtKind::Archive},
    {"tar", FileArtKind::Archive},      {"tgz", FileArtKind::Archive},
    {"bz2", FileArtKind::Archive},      {"txz", FileArtKind::Archive},
    {"zst", FileArtKind::Archive},      {"rar", FileArtKind::Archive},
    {"tbz2", FileArtKind::Archive},     {"tzst", FileArtKind::Archive},
    {"exe", FileArtKind::Executable},   {"msi", FileArtKind::Executable},
    {"com", FileArtKind::Executable},   {"run", FileArtKind::Executable},
    {"appimage", FileArtKind::Executable}, {"sh", FileArtKind::Script},
    {"bat", FileArtKind::Script},       {"cmd", FileArtKind::Script},
    {"ps1", FileArtKind::Script},       {"vbs", FileArtKind::Script},
    {"bash", FileArtKind::Script},      {"lnk", FileArtKind::Shortcut},
    {"desktop", FileArtKind::Shortcut},
};

// A word of at most eight bytes as one number, its bytes in order and zeros after: the table is
// searched by number, once per item of a listing.
constexpr std::uint64_t packed_word(std::string_view word) {
  // The first byte lands lowest: "md" is 0x6D plus 0x64 shifted by 8, or 0x646D. Run-time callers
  // must check the length first, because a shift of 64 or more is undefined.
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < word.size(); ++i)
    value |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
  return value;
}

struct PackedKind {
  std::uint64_t word;
  FileArtKind kind;
};

// Built wholly at compile time, so a listing pays for the search alone.
constexpr auto kPackedKinds = [] {
  std::array<PackedKind, std::size(kExtensionKinds)> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = {packed_word(kExtensionKinds[i].word), kExtensionKinds[i].kind};
  // The order is numeric on the packed value, not alphabetical, since the last byte weighs most.
  // It only has to agree with the comparison in kind_of_word.
  std::sort(table.begin(), table.end(), [](const PackedKind& a, const PackedKind& b) { return a.word < b.word; });
  // After sorting, equal words are neighbours. Reaching the throw during constant evaluation is a
  // compile error, so a duplicate row cannot be built in with an arbitrary kind.
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i - 1].word == table[i].word) throw "a word twice in the table";
  return table;
}();

// The binary search finds the first row not less than the word, which may be a different word or
// the end of the table; hence both tests before its kind is used.
std::optional<FileArtKind> kind_of_word(std::uint64_t word) {
  const auto* at = std::lower_bound(kPackedKinds.begin(), kPackedKinds.end(), word,
                                    [](const PackedKind& row, std::uint64_t w) { return row.word < w; });
  if (at == kPackedKinds.end() || at->word != word) return std::nullopt;
  return at->kind;
}

// The lower-cased word packed, or nothing when it is empty or longer than any word of the table.
std::optional<std::uint64_t> packed_lower_word(std::string_view word) {
  if (word.empty() || word.size() > 8) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    // Beyond ASCII the Unicode lower case decides (the Kelvin sign lower-cases to "k").
    if (c >= 0x80) {
      // Starts again on the whole word and drops the bytes packed so far. "m", the Kelvin sign and
      // "v" take five bytes, lower-case to "mkv" and so find the video row.
      const std::string lower = lowercase_text(word);
      // Lower-casing can change the number of bytes, so the limit that held for the input is
      // tested again before packing.
      if (lower.size() > 8) return std::nullopt;
      return packed_word(lower);
    }
    value |= std::uint64_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) << (8 * i);
  }
  return value;
}

// Expects the type in small letters and without parameters, as it compares exactly. An empty
// result means the type says nothing useful about the art, and the caller picks the default.
std::optional<FileArtKind> kind_of_content_type(std::string_view type) {
  std::size_t slash = type.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view top = type.substr(0, slash);
  std::string_view sub = type.substr(slash + 1);
  // The special cases come before the general answer: text/csv is a spreadsheet and text/html is
  // code, while a type such as text/x-python falls through to plain text.
  if (top == "text") {
    if (sub == "csv") return FileArtKind::Spreadsheet;
    if (sub == "html") return FileArtKind::Code;
    if (sub == "x-shellscript") return FileArtKind::Script;
    return FileArtKind::Text;
  }
  if (top == "image") return FileArtKind::Image;
  if (top == "video") return FileArtKind::Video;
  if (top == "audio") return FileArtKind::Audio;
  // From here only application types are left, and their top level tells nothing, so each subtype
  // has to be listed to be recognised.
  if (top != "application") return std::nullopt;
  if (sub == "x-shellscript") return FileArtKind::Script;
  if (sub == "xml" || sub == "json" || sub == "javascript") return FileArtKind::Code;
  if (sub == "pdf") return FileArtKind::Pdf;
  static constexpr std::string_view archives[] = {
      "gzip",    "x-xz",           "zstd",           "x-tar",
      "x-rar",   "vnd.rar",        "x-bzip2",        "x-7z-compressed",
      "x-compressed-tar", "x-xz-compressed-tar", "x-bzip-compressed-tar",
      "x-zstd-compressed-tar"};
  for (auto a : archives)
    if (sub == a) return FileArtKind::Archive;
  static constexpr std::string_view executables[] = {
      "x-msi", "x-appimage", "x-executable", "x-msdownload", "x-pie-executable",
      "x-ms-dos-executable", "vnd.microsoft.portable-executable"};
  for (auto e : executables)
    if (sub == e) return FileArtKind::Executable;
  if (sub == "x-desktop") return FileArtKind::Shortcut;
  return std::nullopt;
}

// Covers embeddings, overrides and their end (U+202A to U+202E), isolates and their end (U+2066 to
// U+2069), and the three invisible direction marks.
bool is_bidi_control(gunichar c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

}  // namespace

// Takes a null-terminated list, most preferred language first, and looks at the first entry only.
// The territory, encoding and modifier are cut off: "en_GB.UTF-8" gives "en" and "C.UTF-8" gives
// "C", both English, while "de_DE" gives "de". A null or empty list counts as English.
bool english_ui_for(const char* const* names) {
  if (names == nullptr || names[0] == nullptr) return true;
  std::string_view first(names[0]);
  std::size_t cut = first.find_first_of("._@");
  std::string_view lang = first.substr(0, cut);
  return lang == "C" || lang == "POSIX" || lang == "en";
}

// Settled at the first call and fixed for the process. The cache of described types relies on
// this: its entries are title-cased or not by this answer, and their key does not hold the
// language.
bool english_ui() {
  static const bool value = english_ui_for(g_get_language_names());
  return value;
}

// Returns the ending to leave off, not the name that remains; nothing means the name is shown
// whole. The ".desktop" result is a view into `name` and lives no longer than its bytes.
std::optional<std::string_view> shown_name(std::string_view name, bool shown_whole,
                                           bool show_extensions) {
  if (shown_whole) return std::nullopt;
  // Tested before `show_extensions`, so this ending is reported even when extensions are on show.
  // The length must exceed eight, so a file called just ".desktop" does not end up with an empty
  // name. The match ignores ASCII case and returns the ending as spelled: "Notes.DESKTOP" gives
  // ".DESKTOP".
  if (name.size() > 8) {
    std::string_view tail = name.substr(name.size() - 8);
    if (g_ascii_strncasecmp(tail.data(), ".desktop", 8) == 0) return tail;
  }
  if (show_extensions) return std::nullopt;
  auto ext = hideable_extension(name);
  if (!ext) return std::nullopt;
  std::string_view after = ext->substr(1);
  // An ending of digits alone, such as ".001", stays visible. The test for emptiness is needed for
  // a bare dot only for clarity of the rule: it, too, is never hidden.
  if (after.empty() || all_ascii_digits(after)) return std::nullopt;
  return ext;
}

// Uses what follows the last dot, so "a.tar.gz" is labelled by "GZ". A leading dot counts here,
// unlike in office_extension_kind: ".bashrc" is labelled by "BASHRC". A name ending in a dot gives
// nothing.
std::optional<std::string> extension_file_label(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  std::string ext = unicode_upper(name.substr(dot + 1));
  return translate_format("{extension} File", {{"extension", ext}});
}

// The order of the steps is the rule: folders first, then fixed labels, then the English extension
// labels, then the type database, and last the fallback. A type listed in two places gets the
// earlier answer.
std::string friendly_type_name_for_mime(FolderClass folder_class,
                                        const std::optional<std::string>& content_type,
                                        std::string_view name) {
  if (folder_class != FolderClass::NotFolder) return folder_class_label(folder_class);
  std::string type = content_type.value_or("");
  // The type of an empty file tells only that it has no content, so the name is asked instead: an
  // empty text file can still be labelled as text.
  if (type == "application/x-zerosize") type = guess_type_from_name(name);
  if (type.empty()) return fallback_label(name);
  // Other spellings of the zip type, given the same label as the application/zip row of the exact
  // table.
  if (type == "application/x-zip" || type == "application/x-zip-compressed")
    return shipped_label("Compressed (zipped) Folder");
  if (type == "application/pdf")
    return shipped_label(pdf_has_default_app() ? "PDF Document" : "PDF File");
  for (const auto& row : kExactLabels)
    if (row.type == type) return shipped_label(row.label);
  const bool english = english_ui();
  if (english && std::find(kEnglishFallbackTypes.begin(), kEnglishFallbackTypes.end(), type) !=
                     kEnglishFallbackTypes.end())
    return fallback_label(name);
  // One look-up per type and thread: the type database is not asked again for every file.
  thread_local std::unordered_map<std::string, std::string> described;
  // The map belongs to the thread, so no lock is needed. Its key is the type alone, so nothing
  // that depends on the file's name may be stored in it.
  auto found = described.find(type);
  if (found == described.end()) {
    std::string text;
    // An unknown type leaves the text empty, and that emptiness is cached as well, which spares
    // asking again for a type without a description.
    if (!g_content_type_is_unknown(type.c_str())) {
      char* description = g_content_type_get_description(type.c_str());
      text = description != nullptr ? description : "";
      g_free(description);
      // Title case is an English habit; descriptions in other languages keep the capitals they
      // come with.
      if (english && !text.empty()) text = title_case(text);
    }
    found = described.emplace(type, std::move(text)).first;
  }
  // The fallback depends on the name, so it is worked out for each file instead of being stored
  // under the type.
  if (found->second.empty()) return fallback_label(name);
  return found->second;
}

// The extension outranks the content type: "clip.mp4" is a video even if its type says text/plain.
// The type is consulted only when the table does not know the word.
FileArtKind file_art_kind(std::string_view name, const std::optional<std::string>& content_type) {
  std::size_t dot = name.rfind('.');
  // A name without a dot is looked up whole, so a file called just "run" gets the executable art.
  // A name ending in a dot leaves an empty word, which matches nothing.
  std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
  // Every word of the table is short: longer words cannot match.
  if (const auto word = packed_lower_word(last))
    if (const auto kind = kind_of_word(*word)) return *kind;
  if (content_type)
    if (auto kind = kind_of_content_type(*content_type)) return *kind;
  return FileArtKind::Document;
}

// Looks at the last extension in any ASCII case: "Report.DOCX" is a text document. A dot at the
// very start marks a hidden name, not an extension, so ".doc" gives nothing.
std::optional<OfficeKind> office_extension_kind(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  using K = OfficeKind;
  static constexpr std::pair<std::string_view, OfficeKind> words[] = {
      {"doc", K::Text},          {"docx", K::Text},         {"docm", K::Text},         {"odt", K::Text},
      {"ott", K::Text},          {"xls", K::Spreadsheet},   {"xlsx", K::Spreadsheet},  {"xlsm", K::Spreadsheet},
      {"ods", K::Spreadsheet},   {"ots", K::Spreadsheet},   {"ppt", K::Presentation},  {"pptx", K::Presentation},
      {"pptm", K::Presentation}, {"odp", K::Presentation},  {"otp", K::Presentation}};
  const std::string ext = ascii_lower(name.substr(dot + 1));
  for (const auto& [word, kind] : words)
    if (ext == word) return kind;
  return std::nullopt;
}

// A listed content type decides; with any other, even a specific one, the extension does. A
// "plan.docx" reported as application/zip is therefore still a text document.
std::optional<OfficeKind> office_document_kind(std::string_view content_type, std::string_view name) {
  using K = OfficeKind;
  static constexpr std::pair<std::string_view, OfficeKind> types[] = {
      {"application/msword", K::Text},
      {"application/vnd.ms-excel", K::Spreadsheet},
      {"application/vnd.ms-powerpoint", K::Presentation},
      {"application/vnd.ms-word.document.macroenabled.12", K::Text},
      {"application/vnd.ms-excel.sheet.macroenabled.12", K::Spreadsheet},
      {"application/vnd.ms-powerpoint.presentation.macroenabled.12", K::Presentation},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", K::Text},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", K::Spreadsheet},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", K::Presentation},
      {"application/vnd.oasis.opendocument.text", K::Text},
      {"application/vnd.oasis.opendocument.spreadsheet", K::Spreadsheet},
      {"application/vnd.oasis.opendocument.presentation", K::Presentation},
      {"application/vnd.oasis.opendocument.text-template", K::Text},
      {"application/vnd.oasis.opendocument.spreadsheet-template", K::Spreadsheet},
      {"application/vnd.oasis.opendocument.presentation-template", K::Presentation}};
  // Types are often spelled with capitals, as in "macroEnabled", so the rows are in small letters
  // and the input is lowered to meet them. A row with a capital would never match.
  const std::string lower = ascii_lower(content_type);
  for (const auto& [type, kind] : types)
    if (lower == type) return kind;
  return office_extension_kind(name);
}

bool has_office_extension(std::string_view name) { return office_extension_kind(name).has_value(); }

bool is_office_document(std::string_view content_type, std::string_view name) {
  return office_document_kind(content_type, name).has_value();
}

// Gives the extension without its dot. The result is empty for "README", for ".bashrc" and for
// "notes." alike, so callers cannot tell these apart.
std::string lowercase_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot + 1));
}

bool is_text_like(std::string_view content_type, std::string_view name) {
  // Comes before the other tests so that an SVG image, which is XML underneath, is not taken for
  // text by its type or its extension.
  if (content_type.starts_with("image/")) return false;
  static constexpr std::string_view exact[] = {
      "application/xml",    "application/sql",      "application/json",
      "application/toml",   "application/x-yaml",   "application/x-desktop",
      "application/javascript", "application/x-shellscript"};
  if (std::find(std::begin(exact), std::end(exact), content_type) != std::end(exact)) return true;
  if (!content_type.empty()) {
    // GLib needs a terminated string, which a view does not promise, hence the copy.
    std::string type(content_type);
    // Asks for kinship, not equality, so types that the database derives from plain text pass too.
    if (g_content_type_is_a(type.c_str(), "text/plain")) return true;
  }
  static constexpr std::string_view words[] = {
      "txt", "text", "md", "markdown", "log", "csv", "tsv", "json", "xml", "ini", "conf",
      "cfg", "toml", "yaml", "yml", "rs", "py", "js", "mjs", "ts", "tsx", "jsx", "c", "cc",
      "cpp", "h", "hpp", "sh", "html", "htm", "css"};
  // The extension gets the last word when the type is empty or not known as text: "build.log" of
  // type application/octet-stream still counts. An empty extension matches no row.
  std::string ext = lowercase_extension(name);
  return std::find(std::begin(words), std::end(words), ext) != std::end(words);
}

// Writes direction controls out as text, so they are seen and no longer act: U+202E becomes the
// eight characters "<U+202E>". The result is for display only, as it no longer names the file.
std::string shown_with_visible_controls(std::string_view name) {
  // The walk below trusts each lead byte for the length of its character, which holds only for
  // valid UTF-8; other names are returned unchanged.
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return std::string(name);
  std::string out;
  out.reserve(name.size());
  for (const char* p = name.data(); p < name.data() + name.size();) {
    const char* next = g_utf8_next_char(p);
    const gunichar c = g_utf8_get_char(p);
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F)
      out += std::format("<U+{:04X}>", static_cast<unsigned>(c));
    else
      out.append(p, next);
    p = next;
  }
  return out;
}

// The mark in front is strong and invisible, so a line that takes its direction from its first
// strong character follows the caller and not the name. It is added after the controls are written
// out; otherwise it would be spelled out too.
std::string shown_on_line(std::string_view name, bool right_to_left) {
  return (right_to_left ? "\u200F" : "\u200E") + shown_with_visible_controls(name);
}

// Unlike shown_with_visible_controls, this keeps the controls in the text but confines their
// effect, so the name looks undisturbed.
std::string isolate_bidi_controls(std::string_view name) {
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return std::string(name);
  // A first pass looks for a control, so that ordinary names are copied as they are without being
  // rebuilt.
  bool any = false;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p))
    if (is_bidi_control(g_utf8_get_char(p))) {
      any = true;
      break;
    }
  if (!any) return std::string(name);
  // Each control sits alone inside a first-strong isolate, whose end closes any embedding or
  // override it opened; the rest of the name keeps its own order.
  std::string out;
  // Wrapping adds six bytes to a control, or nine to an isolate opener, so the extra sixteen cover
  // one or two; with more, the string grows by itself.
  out.reserve(name.size() + 16);
  for (const char* p = name.data(); p < name.data() + name.size();) {
    const char* next = g_utf8_next_char(p);
    gunichar c = g_utf8_get_char(p);
    if (c == 0x2069) {
      // A closing isolate has nothing left to close: every opener below is closed already.
    } else if (c >= 0x2066 && c <= 0x2068) {
      out += "\u2068";
      out.append(p, next);
      // Two ends are needed: the first closes the isolate opened by the name's own character, the
      // second closes the one put around it. With only one, the rest of the name would stay inside
      // the wrapper.
      out += "\u2069\u2069";
    } else if (is_bidi_control(c)) {
      // For U+202E the output is U+2068, U+202E, U+2069: the override ends with the isolate before
      // the next character is reached.
      out += "\u2068";
      out.append(p, next);
      out += "\u2069";
    } else {
      out.append(p, next);
    }
    p = next;
  }
  return out;
}

}  // namespace tw
