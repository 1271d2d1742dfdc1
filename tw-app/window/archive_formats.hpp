// Which files the window treats as archives it can browse (ZIP, TAR plain and compressed, 7z,
// RAR and ISO images), which it can write, and the "tw-zip:" address of a path that runs through one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/archive/opened_archive.hpp"

namespace tw {

// The archive format of a file from its name (and content type when known), or none.
[[nodiscard]] std::optional<OpenedArchive::Kind> archive_format_for_type(
    std::string_view name, const std::optional<std::string>& content_type);
// Whether the window browses into the file as a folder, by content type or archive suffix.
[[nodiscard]] bool is_browsable_archive(std::string_view name, const std::optional<std::string>& content_type);
// For a local "file:" address below an archive file (a.zip/dir/x): the "tw-zip:" address of
// that place in the archive; none when no ancestor is an archive or the member path is unsafe.
[[nodiscard]] std::optional<std::string> archive_address_for_path(std::string_view address);

}  // namespace tw
