// RAR archives through outside tools treated as untrusted: bsdtar rewrites the archive, fed on
// its standard input, as a pax TAR stream that the TAR reader lists and reads. The tools run
// with resource limits and, where bubblewrap works, in a sandbox that sees no user files and no
// network. Every pipe is polled together with the operation's cancellable, and a cancel kills
// the tool's whole process group, so a stalled tool never holds a worker.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/source_io.hpp"
#include "tw-core/archive/tar_reader.hpp"

namespace tw {

// The first failure of the thread that feeds the archive to the tool; later ones are dropped.
struct FeedFailureSlot {
  std::mutex mutex;
  std::optional<ArchiveError> failure;
  void store(ArchiveError error);
  [[nodiscard]] std::optional<ArchiveError> get();
  void clear();
};

struct RarArchive {
  TarListing listing;
  std::shared_ptr<FeedFailureSlot> feed_failure;
};

class RarMemberReader {
 public:
  RarMemberReader(TarMemberReader inner, std::shared_ptr<FeedFailureSlot> slot, Ref<GCancellable> cancellable)
      : inner_(inner), slot_(std::move(slot)), cancellable_(std::move(cancellable)) {}
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);

 private:
  TarMemberReader inner_;
  std::shared_ptr<FeedFailureSlot> slot_;
  Ref<GCancellable> cancellable_;
};

class RarReader {
 public:
  // `length` is the archive's size, for the members' shares of the packed bytes.
  [[nodiscard]] static std::expected<RarArchive, ArchiveError> open(ArchiveSource source, std::string location,
                                                                    std::uint64_t length, std::size_t max_members,
                                                                    Ref<GCancellable> cancellable);
  [[nodiscard]] static std::expected<RarMemberReader, ArchiveError> open_member(RarArchive& archive,
                                                                                std::size_t index);
};

// The program's path with every link resolved; none when it is not on the search path.
[[nodiscard]] std::optional<std::string> canonical_tool_path(const std::string& name);
// The bubblewrap arguments that run `tool` with read-only system folders and nothing else.
[[nodiscard]] std::vector<std::string> bwrap_arguments(const std::string& bwrap, const std::string& tool);
// The whole argument list: limits, the sandbox when it works here, the tool and its arguments.
[[nodiscard]] std::vector<std::string> sandboxed_tool_command(const std::string& tool,
                                                              const std::vector<std::string>& arguments);
// Cancellation, a failure of the feeder, or the tool's damage in the RAR words.
[[nodiscard]] ArchiveError rar_stream_error(FeedFailureSlot& slot, ArchiveError error, GCancellable* cancellable);

}  // namespace tw
