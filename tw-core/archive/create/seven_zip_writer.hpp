// Writing new 7z archives: every file packed on its own with LZMA2 (never a solid block), the
// header database after the packed data, and the signature header at the start written last, so
// the output has to seek. An archive that was not finished has no signature header.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/archive_writer.hpp"

namespace tw {

// Where the archive's bytes go.
class SevenZipOutput {
 public:
  virtual ~SevenZipOutput() = default;
  [[nodiscard]] virtual bool can_seek() const = 0;
  [[nodiscard]] virtual std::expected<void, ArchiveError> write(std::span<const std::uint8_t> bytes) = 0;
  [[nodiscard]] virtual std::expected<void, ArchiveError> seek(std::uint64_t offset) = 0;
  [[nodiscard]] virtual std::expected<void, ArchiveError> flush() = 0;
};
// A GIO stream, not owned; it can seek when it is a GSeekable that says so. Its writes and seeks
// honour `cancellable`.
[[nodiscard]] std::unique_ptr<SevenZipOutput> seven_zip_stream_output(GOutputStream* stream,
                                                                      GCancellable* cancellable = nullptr);
// A local file opened for writing, not owned (the caller closes it).
[[nodiscard]] std::unique_ptr<SevenZipOutput> seven_zip_fd_output(int fd);

// The attribute word of an entry: Windows attributes with the UNIX mode in the upper half.
[[nodiscard]] std::uint32_t seven_zip_attributes(bool folder, std::uint32_t mode);
// Seconds since 1970 as a Windows file time; stops at the largest value instead of wrapping.
[[nodiscard]] std::uint64_t seven_zip_file_time(std::int64_t seconds);
// The number of bytes read so far of the entry being added.
using SevenZipProgress = std::function<void(std::uint64_t bytes_read)>;

class SevenZipWriter {
 public:
  SevenZipWriter(SevenZipWriter&&) noexcept;
  SevenZipWriter& operator=(SevenZipWriter&&) noexcept;
  ~SevenZipWriter();

  struct State;

 private:
  explicit SevenZipWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend std::expected<SevenZipWriter, ArchiveError> open_7z_writer(std::unique_ptr<SevenZipOutput>, bool, int);
  friend std::expected<void, ArchiveError> add_7z_folder(SevenZipWriter&, std::string_view, std::int64_t,
                                                         std::uint32_t);
  friend std::expected<void, ArchiveError> add_7z_file(SevenZipWriter&, std::string_view, std::int64_t,
                                                       std::uint32_t, const MemberFeed&, std::uint64_t,
                                                       GCancellable*, const SevenZipProgress&);
  friend std::expected<void, ArchiveError> finish_7z(SevenZipWriter&);
};

// Level 0 to 9 (above 9 counts as 9); 5 when none is given. Refuses an output that cannot seek
// before anything is written.
[[nodiscard]] std::expected<SevenZipWriter, ArchiveError> open_7z_writer(std::unique_ptr<SevenZipOutput> output,
                                                                         bool level_given, int level);
[[nodiscard]] std::expected<SevenZipWriter, ArchiveError> open_7z_writer(GOutputStream* stream, bool level_given,
                                                                         int level);
// `path` without trailing "/"s is the entry's name.
[[nodiscard]] std::expected<void, ArchiveError> add_7z_folder(SevenZipWriter& writer, std::string_view path,
                                                              std::int64_t seconds, std::uint32_t mode);
// Reads `source` to its end in reads of at most 4,096 bytes; `listed_size` caps what the
// progress hook is told.
[[nodiscard]] std::expected<void, ArchiveError> add_7z_file(SevenZipWriter& writer, std::string_view path,
                                                            std::int64_t seconds, std::uint32_t mode,
                                                            const MemberFeed& source, std::uint64_t listed_size,
                                                            GCancellable* cancellable,
                                                            const SevenZipProgress& progress = {});
// The header database, then the signature header at the start, then a flush. The caller closes
// the output.
[[nodiscard]] std::expected<void, ArchiveError> finish_7z(SevenZipWriter& writer);

}  // namespace tw
