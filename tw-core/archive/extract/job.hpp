// The extraction job: an archive, or chosen members of it, becomes a new folder of a given name
// inside a given folder, on a worker, after the destination, the plan, the passwords and the
// write guard were all checked; or it fails with nothing of the user's touched.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/archive/progress.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

struct ExtractTarget {
  std::string archive_uri;
  std::string destination_uri;  // the folder that takes the new folder
  std::string folder_name;
};

struct ExtractRequest {
  std::optional<std::vector<std::vector<std::string>>> selection;  // member paths as segments; none: all
  std::optional<std::string> password;
  FileProgressSink progress;  // may be empty
  ArchiveWriteGuard write_guard;  // may be empty
  ExtractLimits limits;
  bool refuse_links = false;  // set when the items go among existing ones

  // The same request for these members only (segments of each path), whatever it chose before.
  [[nodiscard]] ExtractRequest with_selection(std::vector<std::vector<std::string>> members) && {
    selection = std::move(members);
    return std::move(*this);
  }
};

struct ExtractOutcome : ArchiveSummary {
  std::string folder_uri;
  std::string folder_name;
  std::string archive_uri;
  std::string destination_uri;
  std::string message;  // "Extracted {count} files into {name}"
};

using ExtractResult = std::expected<ExtractOutcome, ArchiveError>;

// Blocking, on a worker.
[[nodiscard]] ExtractResult extract_archive(const ExtractTarget& target, const ExtractRequest& request,
                                            GCancellable* cancellable);
// On GLib's worker pool; `done` runs on the caller's main context.
void extract_archive_async(ExtractTarget target, ExtractRequest request, Ref<GCancellable> cancellable,
                           std::move_only_function<void(ExtractResult)> done);
// What a whole extraction would make; writes nothing.
[[nodiscard]] std::expected<ArchiveSummary, ArchiveError> summarize_archive(const ExtractRequest& request,
                                                                            const std::string& archive_uri,
                                                                            GCancellable* cancellable);

}  // namespace tw
