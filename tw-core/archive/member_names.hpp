// Member paths that may be shown, browsed or put into an address, and the small name rules
// beside that test: the archive suffix a file name carries, and the extensions a staged copy
// may have.
#pragma once

#include <string_view>

namespace tw {

[[nodiscard]] bool is_safe_member_path(std::string_view path);
// Whether the archive suffix that `name` carries (the first of the suffix table that fits,
// ".tar.gz" before ".gz"-less ones) is `suffix`, ASCII case ignored.
[[nodiscard]] bool archive_suffix_is(std::string_view name, std::string_view suffix);
// Documents, pictures and media that a preview may open; never archives or programs.
[[nodiscard]] bool has_preview_extension(std::string_view name);

}  // namespace tw
