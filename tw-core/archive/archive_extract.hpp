// Extracting an archive of any format into a folder: the member list is planned first (unsafe
// names, links out, duplicates and claims past the limits refuse the whole archive before a
// byte is written), then members are streamed in through descriptors, never replacing an item
// and never writing past the size a member declares.
// Hook: the extraction job (passwords, chosen members, reserving and publishing its own staging
// folder) will grow from here; the window stages into a new folder of its own meanwhile.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/archive/left_out.hpp"

namespace tw {

struct ExtractReport {
  std::size_t files = 0;
  std::size_t folders = 0;
  std::size_t links = 0;
  std::vector<LeftOutItem> skipped;  // members left in the archive
};

// Applies `mode`; a drive without Unix permissions that refuses it for the item's own owner is
// not a failure.
[[nodiscard]] std::expected<void, IoError> set_mode_fd(int fd, std::uint32_t mode);

// `archive` and `destination` are local paths; the destination folder must exist and be empty.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> extract_into_folder(const std::string& archive,
                                                                             const std::string& destination,
                                                                             GCancellable* cancellable,
                                                                             const ExtractLimits& limits = {});
// Into the empty folder open at `root`.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> extract_into_fd(const std::string& archive, int root,
                                                                         GCancellable* cancellable,
                                                                         const ExtractLimits& limits = {});
// The same with the failure as a sentence for the user.
[[nodiscard]] std::expected<ExtractReport, std::string> extract_archive(const std::string& archive,
                                                                        const std::string& destination,
                                                                        GCancellable* cancellable,
                                                                        const ExtractLimits& limits = {});

}  // namespace tw
