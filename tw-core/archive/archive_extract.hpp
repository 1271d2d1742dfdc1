// Extracting an archive of any format into a folder: the member list is planned first (unsafe
// names, links out, duplicates and claims past the limits refuse the whole archive before a
// byte is written), then members are streamed in through descriptors, never replacing an item
// and never writing past the size a member declares.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/archive/left_out.hpp"
#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/transfer/progress.hpp"

namespace tw {

struct ExtractReport {
  std::size_t files = 0;
  std::size_t folders = 0;
  std::size_t links = 0;
  std::vector<LeftOutItem> skipped;  // members left in the archive
};

struct UnpackOptions {
  std::optional<std::string> password;
  ExtractLimits limits;
  FileProgressSink progress;  // may be empty
};

// Writes the planned items into the empty folder open at `root`: folders parents first, files
// streamed through one 64 KiB buffer and never past their declared size, links as links.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> unpack_plan(OpenedArchive& archive, const ExtractPlan& plan,
                                                                     int root, const UnpackOptions& options,
                                                                     GCancellable* cancellable);

// "Extracting {name} · {number}/{count} files", for the member being written.
[[nodiscard]] FileProgress extract_progress_update(const ExtractPlan& plan, std::uint64_t items_done,
                                                   std::uint64_t bytes_done, std::string_view member_path,
                                                   std::uint64_t item_bytes_done, std::uint64_t item_size);

// Two records of one ZIP member would let a small archive unpack the same bytes again and
// again; the reader bounds each member by the next local record, so a shared one is refused.
[[nodiscard]] std::expected<void, ArchiveError> check_members_apart(const OpenedArchive& archive);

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
