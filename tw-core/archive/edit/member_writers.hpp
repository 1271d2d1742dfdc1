// The members a rewritten archive gets afresh: files whose bytes come from a source (an added
// file, or a kept member read back out of the old archive) and folders, in the records that
// creation writes for the same kind of member.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/create/archive_sink.hpp"
#include "tw-core/transfer/progress.hpp"

namespace tw {

class SevenZipWriter;
struct TarWriter;
struct ZipWriter;

// The output of a rewrite, one of the creation writers: ZIP at level 6 and TAR (plain or behind
// its compressor), both through the staging file's 256 KiB buffer, or 7z at preset 5.
using RewriteWriter = std::variant<ZipWriter*, TarWriter*, SevenZipWriter*>;

struct MemberFacts {
  std::int64_t modified = 0;  // seconds since 1970
  std::uint32_t mode = 0644;  // TAR keeps its low 12 bits, 7z its permission bits, ZIP none
  std::uint64_t size = 0;     // the length the data must have
};

// Where the rewrite stands, for the progress of one member.
struct MemberProgress {
  FileProgressSink sink;  // may be empty
  std::uint64_t base = 0;  // bytes of the members before
  std::uint64_t total = 0;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::string message;
};

// Writes one file member from `source`. A TAR member must get exactly `facts.size` bytes
// (SourceChanged otherwise); a ZIP or 7z member takes what the source gives.
[[nodiscard]] std::expected<void, ArchiveError> add_file_member(RewriteWriter writer, const std::string& path,
                                                                const MemberFacts& facts, const MemberFeed& source,
                                                                GCancellable* cancellable,
                                                                const MemberProgress& progress = {});
// Writes one folder member; `path` without its trailing "/".
[[nodiscard]] std::expected<void, ArchiveError> add_folder_member(RewriteWriter writer, const std::string& path,
                                                                  std::int64_t seconds, std::uint32_t mode);
// Writes one symbolic link to `target`, with the owner the TAR writer carries: TAR only (the
// other writers cannot keep a link: EditCannotKeep).
[[nodiscard]] std::expected<void, ArchiveError> add_link_member(RewriteWriter writer, const std::string& path,
                                                                std::int64_t seconds, std::uint32_t mode,
                                                                std::string_view target);

}  // namespace tw
