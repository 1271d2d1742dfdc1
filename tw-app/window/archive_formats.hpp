// Which files the window treats as archives it can browse, and the "tw-zip:" address of a path
// that runs through one.
// Hook: the window's archive services will know every format (compressed TAR, 7z, RAR, ISO
// images) once the archive readers do; this least form names the ones the listing reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/archive/archive_writer.hpp"

namespace tw {

// The archive format of a file from its name (and content type when known), or none.
[[nodiscard]] std::optional<ArchiveFormat> archive_format_for_type(std::string_view name,
                                                                   const std::optional<std::string>& content_type);
// For a local "file:" address below an archive file (a.zip/dir/x): the "tw-zip:" address of
// that place in the archive; none when no ancestor is an archive or the member path is unsafe.
[[nodiscard]] std::optional<std::string> archive_address_for_path(std::string_view address);

}  // namespace tw
