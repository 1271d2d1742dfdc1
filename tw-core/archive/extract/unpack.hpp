// Unpacking a planned extraction into its staging folder and publishing it: folders parents
// first and each once, files streamed through one 64 KiB buffer and never past the size their
// member declares, links as links, every item made so that an existing name fails. Local
// folders are worked on through descriptors; other places through GIO.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/gio_node/item_ref.hpp"

namespace tw {

// A file being written by the unpacking.
class NewFileWriter {
 public:
  virtual ~NewFileWriter() = default;
  // Writes `data`; gives how much the destination took, less than all when it is full.
  [[nodiscard]] virtual NodeResult<std::size_t> write(std::span<const std::uint8_t> data,
                                                      GCancellable* cancellable) = 0;
  // Closes the file. A local file then gets `mode` (0666 less the umask) and `modified` (a
  // failure of either is returned); a file elsewhere only `modified`, whose refusal is ignored.
  [[nodiscard]] virtual NodeResult<void> finish(std::optional<std::int64_t> modified, std::uint32_t mode) = 0;
};

// Makes the new files and links of an extraction, each failing when the name is taken. The
// item is the child `name` of `folder`; `folder_fd` is that folder open when it is local (-1
// otherwise), and a local item is made relative to it, never by path.
class FileMaker {
 public:
  virtual ~FileMaker() = default;
  [[nodiscard]] virtual NodeResult<std::unique_ptr<NewFileWriter>> create_file(
      const ItemRef& folder, int folder_fd, const std::string& name, GCancellable* cancellable) const;
  [[nodiscard]] virtual NodeResult<void> make_symbolic_link(const ItemRef& folder, int folder_fd,
                                                            const std::string& name, const std::string& target,
                                                            GCancellable* cancellable) const;
};

// What the unpacking counts as it goes, shared with the job.
struct UnpackProgress {
  std::uint64_t files = 0;        // the plan's
  std::uint64_t total_bytes = 0;  // the plan's
  std::uint64_t file_bytes = 0;   // written of the current file
  std::uint64_t bytes_written = 0;
  std::uint64_t items_done = 0;
  std::uint32_t umask = 0022;
};

// "Extracting {name} · {number}/{count} files" for the member being written, to the sink.
void report_extract_progress(const UnpackProgress& state, const FileProgressSink& sink, std::string_view member_path,
                             std::uint64_t written, std::uint64_t size);

// Writes the plan's items into the staging folder, then publishes it as `folder` (the new
// folder's reference): its mode becomes 0777 less the umask and it takes the new name by a
// move that never replaces. On failure the caller discards the staging folder.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> unpack_plan(UnpackProgress& state, OpenedArchive& archive,
                                                                     const ExtractPlan& plan, StagingFolder& staging,
                                                                     const ItemRef& folder,
                                                                     const UnpackOptions& options,
                                                                     GCancellable* cancellable);

// Extracts the local `archive` into the new folder `name` of the local folder `parent`; a name
// that exists already, or is taken meanwhile, fails with nothing touched.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> extract_into_new_folder(const std::string& archive,
                                                                                 const std::string& parent,
                                                                                 const std::string& name,
                                                                                 GCancellable* cancellable,
                                                                                 const ExtractLimits& limits = {});

// `archive` and `destination` are local paths; the destination folder must exist and be empty.
[[nodiscard]] std::expected<ExtractReport, ArchiveError> extract_into_folder(const std::string& archive,
                                                                             const std::string& destination,
                                                                             GCancellable* cancellable,
                                                                             const ExtractLimits& limits = {});
// The same with the failure as a sentence for the user.
[[nodiscard]] std::expected<ExtractReport, std::string> extract_archive(const std::string& archive,
                                                                        const std::string& destination,
                                                                        GCancellable* cancellable,
                                                                        const ExtractLimits& limits = {});

}  // namespace tw
