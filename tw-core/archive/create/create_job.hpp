// The job that makes one new archive in a folder from chosen items: the request checked, the name
// reserved without ever replacing anything, the items gathered, the archive written, and what it
// wrote checked to be the item under the name. Runs in GLib's worker pool.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/left_out.hpp"
#include "tw-core/archive/progress.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

struct ArchiveCreateRequest {
  std::vector<std::string> items;  // locations, in the order chosen
  std::string destination;         // the folder that takes the archive
  std::string name;                // its ending decides the kind
  std::optional<std::uint32_t> level;
};

struct ArchiveCreateOutcome {
  std::string archive_uri;
  std::string name;
  std::vector<LeftOutItem> left_out;  // sorted by path
  std::uint64_t item_count = 0;       // files and folders written
  // Links inside the chosen folders stored as what they lead to, outside the chosen items.
  std::vector<FollowedLink> followed_outside;
};

struct ArchiveKind {
  ArchiveFormat format = ArchiveFormat::Zip;
  StreamCompression compression = StreamCompression::Plain;
  friend bool operator==(const ArchiveKind&, const ArchiveKind&) = default;
};
// By the name's ending in any case: ".tar.xz", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar",
// ".7z"; anything else is ZIP.
[[nodiscard]] ArchiveKind archive_kind_for_name(std::string_view name);

// The names a quick compression tries in turn: the stem (the base name up to its last dot, when
// that is not its first character) with the extension, then "stem (2)" up to "stem (100)".
[[nodiscard]] std::vector<std::string> archive_name_candidates(std::string_view base_name,
                                                               std::string_view extension);

using ArchiveCreateResult = std::expected<ArchiveCreateOutcome, ArchiveError>;
// The job's body; `hooks.progress` is always called.
[[nodiscard]] ArchiveCreateResult run_create_archive(const ArchiveCreateRequest& request,
                                                     const ArchiveJobHooks& hooks, GCancellable* cancellable);
// The body in the worker pool; `done` runs on the calling thread's main context.
void create_archive_async(ArchiveCreateRequest request, ArchiveJobHooks hooks, Ref<GCancellable> cancellable,
                          std::move_only_function<void(ArchiveCreateResult)> done);

}  // namespace tw
