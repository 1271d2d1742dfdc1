// Extracting into a new folder beside others: members land in a private staging folder (a
// random hidden name, mode 0700), which takes the new folder's name only when everything is
// out, by a rename that never replaces. A failure removes the staging folder, as long as it is
// still the folder that was made.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <string>

#include "tw-core/archive/archive_extract.hpp"

namespace tw {

// ".tidewell-extract-" and 32 lowercase hexadecimal digits from /dev/urandom, then ".part".
[[nodiscard]] std::expected<std::string, ArchiveError> reserve_staging_name();

// Extracts the local `archive` into the new folder `name` of the local folder `parent`; a name
// that exists already, or is taken meanwhile, fails with nothing touched.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> extract_into_new_folder(const std::string& archive,
                                                                                 const std::string& parent,
                                                                                 const std::string& name,
                                                                                 GCancellable* cancellable,
                                                                                 const ExtractLimits& limits = {});

}  // namespace tw
