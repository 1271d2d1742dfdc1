// Extracting a ZIP or plain TAR archive into a new folder: members land only inside that
// folder (names with "..", absolute names and links are refused or skipped), nothing existing
// is replaced, and no member is written past the size its archive declares.
// Hook: the archive formats will own extraction (7z, RAR, compressed TAR, passwords,
// conflict questions); this least form serves "extract here" and "extract all".
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tw-core/archive/left_out.hpp"

namespace tw {

// What one extraction may write; an archive that claims more is refused before anything is
// written, and one that yields more than it claims stops.
struct ExtractLimits {
  std::uint64_t max_total_bytes = 21'474'836'480;  // 20 GiB in all
  std::uint64_t max_file_bytes = 8'589'934'592;    // 8 GiB for one member
  std::uint64_t max_ratio = 1000;                  // unpacked size over packed size (0 packed counts as 1)
  std::uint64_t max_members = 100'000;
};

struct ExtractReport {
  std::size_t files = 0;
  std::size_t folders = 0;
  std::vector<LeftOutItem> skipped;  // members left in the archive (links, devices, unsafe names ...)
};

// `archive` and `destination` are local paths; the destination folder must exist and be empty.
// Errors are sentences for the user.
[[nodiscard]] std::expected<ExtractReport, std::string> extract_archive(const std::string& archive,
                                                                        const std::string& destination,
                                                                        GCancellable* cancellable,
                                                                        const ExtractLimits& limits = {});

// The folder name an archive extracts into: its name without the archive extension(s).
[[nodiscard]] std::string extraction_folder_name(std::string_view archive_name);

}  // namespace tw
