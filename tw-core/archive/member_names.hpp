// Member paths that may be shown, browsed or put into an address, and the small name rules
// beside that test: the archive suffix a file name carries, and the extensions a staged copy
// may have.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tw {

[[nodiscard]] bool is_safe_member_path(std::string_view path);
// Whether the archive suffix that `name` carries (the first of the suffix table that fits,
// ".tar.gz" before ".gz"-less ones) is `suffix`, ASCII case ignored.
[[nodiscard]] bool archive_suffix_is(std::string_view name, std::string_view suffix);
// The tail of `name` that is that carried suffix, as written; empty when it carries none.
[[nodiscard]] std::string_view archive_suffix_of(std::string_view name);
// Documents, pictures and media that a preview may open; never archives or programs.
[[nodiscard]] bool has_preview_extension(std::string_view name);
// The folder an archive extracts into by default: its name without the one archive suffix it
// carries and without trailing dots and spaces, or "Extracted files" when nothing is left; the
// message of the name check when the result is no valid name.
[[nodiscard]] std::expected<std::string, std::string> default_extract_folder_name(std::string_view name);

}  // namespace tw
