// RAR archives through outside tools treated as untrusted: bsdtar rewrites the archive, fed on
// its standard input, as a pax TAR stream that the TAR reader lists and reads; without bsdtar,
// lsar lists a local archive as JSON and unar writes one member to its standard output. The tools run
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
#include <string_view>
#include <utility>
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

struct LsarEntry {
  std::uint64_t xad_index = 0;
  std::optional<std::uint32_t> crc32;
};

// The lsar form: what unar needs to write one member.
struct LsarListing {
  std::vector<ArchiveMember> members;
  std::vector<LsarEntry> entries;
  std::string unar;
  std::string path;  // the archive's local path
  Ref<GCancellable> cancellable;
};

struct KeptRarMember;

// The most bytes of the member asked for at opening that the listing keeps aside.
inline constexpr std::uint64_t kRarKeptMemberLimit = 268'435'456;

struct RarArchive {
  TarListing listing;  // through bsdtar; its members are the archive's
  std::shared_ptr<FeedFailureSlot> feed_failure;
  std::optional<LsarListing> lsar;  // through lsar and unar instead
  // The data of the member asked for, kept as the listing passed over it.
  std::shared_ptr<KeptRarMember> kept;
  [[nodiscard]] const std::vector<ArchiveMember>& members() const { return lsar ? lsar->members : listing.members; }
};

struct UnarMember;

class RarMemberReader {
 public:
  RarMemberReader(TarMemberReader inner, std::shared_ptr<FeedFailureSlot> slot, Ref<GCancellable> cancellable);
  RarMemberReader(std::shared_ptr<UnarMember> unar, Ref<GCancellable> cancellable);
  RarMemberReader(std::shared_ptr<KeptRarMember> kept, Ref<GCancellable> cancellable);
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);

 private:
  std::optional<TarMemberReader> inner_;
  std::shared_ptr<FeedFailureSlot> slot_;
  std::shared_ptr<UnarMember> unar_;
  std::shared_ptr<KeptRarMember> kept_;
  std::uint64_t kept_at_ = 0;
  Ref<GCancellable> cancellable_;
};

// lsar's JSON as member records; damage, or too many members, refuses the whole listing.
[[nodiscard]] std::expected<std::pair<std::vector<ArchiveMember>, std::vector<LsarEntry>>, ArchiveError>
parse_lsar_json(std::string_view output, std::size_t max_members);

class RarReader {
 public:
  // `length` is the archive's size, for the members' shares of the packed bytes. The first
  // regular member at `wanted` (up to kRarKeptMemberLimit bytes) is kept aside while listing,
  // so that reading it next needs no second run of the tool over the archive.
  [[nodiscard]] static std::expected<RarArchive, ArchiveError> open(ArchiveSource source, std::string location,
                                                                    std::uint64_t length, std::size_t max_members,
                                                                    Ref<GCancellable> cancellable,
                                                                    std::string_view wanted = {});
  [[nodiscard]] static std::expected<RarMemberReader, ArchiveError> open_member(RarArchive& archive,
                                                                                std::size_t index);
};

// The program's path with every link resolved; none when it is not on the search path.
[[nodiscard]] std::optional<std::string> canonical_tool_path(const std::string& name);
// The bubblewrap arguments that run `tool` with read-only system folders and nothing else.
// GNUstep tools (lsar, unar) also need a few system files and a scratch /tmp of their own:
// `system_config` binds /etc/passwd, /etc/timezone and /etc/localtime (a link as a link)
// read-only, and gives an empty private /tmp.
[[nodiscard]] std::vector<std::string> bwrap_arguments(const std::string& bwrap, const std::string& tool,
                                                       bool system_config = false);
// The whole argument list: limits, the sandbox when it works here, the tool and its arguments.
[[nodiscard]] std::vector<std::string> sandboxed_tool_command(const std::string& tool,
                                                              const std::vector<std::string>& arguments,
                                                              bool system_config = false);
// Cancellation, a failure of the feeder, or the tool's damage in the RAR words.
[[nodiscard]] ArchiveError rar_stream_error(FeedFailureSlot& slot, ArchiveError error, GCancellable* cancellable);

}  // namespace tw
