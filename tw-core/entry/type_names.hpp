// How an item is named and typed on screen: shown names (hidden extensions), type labels from
// content types and names, and the coarse file art kind. Types come from names and the
// listing's attributes only, never from file contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/entry/entry.hpp"

namespace tw {

enum class FileArtKind : std::uint8_t {
  Document = 0,
  Text = 1,
  Spreadsheet = 2,
  Image = 3,
  Video = 4,
  Audio = 5,
  Code = 6,
  Pdf = 7,
  Archive = 8,
  Executable = 9,
  Script = 10,
  Shortcut = 11,
};

// The tail of `name` that the shown name leaves out, or nothing when it is shown whole.
[[nodiscard]] std::optional<std::string_view> shown_name(std::string_view name, bool shown_whole,
                                                         bool show_extensions);
[[nodiscard]] std::string friendly_type_name_for_mime(FolderClass folder_class,
                                                      const std::optional<std::string>& content_type,
                                                      std::string_view name);
[[nodiscard]] std::optional<std::string> extension_file_label(std::string_view name);
[[nodiscard]] FileArtKind file_art_kind(std::string_view name,
                                        const std::optional<std::string>& content_type);
enum class OfficeKind { Text, Spreadsheet, Presentation };
// The office kind of a name by its extension (doc, docx, odt ... xls ... ppt ...).
[[nodiscard]] std::optional<OfficeKind> office_extension_kind(std::string_view name);
// By the content type when it is an office type, else by the name's extension.
[[nodiscard]] std::optional<OfficeKind> office_document_kind(std::string_view content_type, std::string_view name);
[[nodiscard]] bool is_office_document(std::string_view content_type, std::string_view name);
[[nodiscard]] bool has_office_extension(std::string_view name);
[[nodiscard]] std::string lowercase_extension(std::string_view name);
[[nodiscard]] bool is_text_like(std::string_view content_type, std::string_view name);

// Whether the interface counts as English (first language C, POSIX or en*); computed once.
[[nodiscard]] bool english_ui();
[[nodiscard]] bool english_ui_for(const char* const* language_names);

// Bidirectional controls (embeddings, overrides, isolates, marks) in `name` are wrapped so that
// they cannot reorder text outside the name: a right-to-left override cannot make a name show
// a false ending. Names without such characters come back unchanged.
[[nodiscard]] std::string isolate_bidi_controls(std::string_view name);

// A name as the user is shown it: each direction control (embeddings, overrides, isolates and
// the two marks) is written out as its code point, "<U+202E>", so that no name can pass itself
// off as another ("photo\u202Egnp.sh" shows as "photo<U+202E>gnp.sh", not "photohs.png").
// Other names come back unchanged. Never for a name that is written back to the disk.
[[nodiscard]] std::string shown_with_visible_controls(std::string_view name);

// A name shown alone on a line of the window's direction, as `shown_with_visible_controls`, led
// by that direction's mark: a name that begins in another script does not turn the line around
// ("تقرير سنوي.txt" keeps its ".txt" at the end of a left-to-right line).
[[nodiscard]] std::string shown_on_line(std::string_view name, bool right_to_left);

}  // namespace tw
