// What an extraction of any format reports and the checks it shares: the member list is planned
// first (unsafe names, links out, duplicates and claims past the limits refuse the whole archive
// before a byte is written); the unpacking itself is in extract/unpack.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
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

class FileMaker;

struct UnpackOptions {
  std::optional<std::string> password;
  ExtractLimits limits;
  FileProgressSink progress;  // may be empty
  std::shared_ptr<const FileMaker> file_maker;  // none: files and links made where they belong
};

// Two records of one ZIP member would let a small archive unpack the same bytes again and
// again; the reader bounds each member by the next local record, so a shared one is refused.
[[nodiscard]] std::expected<void, ArchiveError> check_members_apart(const OpenedArchive& archive);

// Applies `mode`; a drive without Unix permissions that refuses it for the item's own owner is
// not a failure.
[[nodiscard]] std::expected<void, IoError> set_mode_fd(int fd, std::uint32_t mode);

}  // namespace tw
