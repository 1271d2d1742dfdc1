// The extraction job: an archive, or chosen members of it, becomes a new folder of a given name
// inside a given folder, on a worker, after the destination, the plan, the passwords and the
// write guard were all checked; or it fails with nothing of the user's touched.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/archive/progress.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/item_ref.hpp"

namespace tw {

class FileMaker;

struct ExtractTarget {
  std::string archive_uri;
  std::string destination_uri;  // the folder that takes the new folder
  std::string folder_name;
};

struct ExtractRequest {
  std::optional<std::vector<std::vector<std::string>>> selection;  // member paths as segments; none: all
  std::optional<std::string> password;
  // The item reference of a location; none: the location's own.
  std::function<ItemRef(const std::string& uri)> locations;
  // Makes the new files and links; none: made where they belong, locally through descriptors.
  std::shared_ptr<const FileMaker> file_maker;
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
