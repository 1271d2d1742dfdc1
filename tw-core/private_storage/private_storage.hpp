// The program's own state files: folders are owner-only, a file is used only when it is the
// user's regular file reached without a link, reads are bounded, and writes go through a fresh
// private temporary sibling that is flushed and renamed over the target.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tw-core/system_error/io_error.hpp"

namespace tw {

// An owned file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset() noexcept;

 private:
  int fd_ = -1;
};

enum class PrivateStorageRefusal : std::uint8_t {
  FolderNotPrivate,
  FileNotPrivate,
  TooLarge,
  NotUtf8,
};

struct PrivateStorageError {
  struct Refused {
    PrivateStorageRefusal reason;
    std::filesystem::path path;
    std::uint64_t limit = 0;  // the caller's bound, for TooLarge
  };
  struct System {
    IoError error;
    std::filesystem::path path;
  };
  std::variant<Refused, System> value;

  [[nodiscard]] const std::filesystem::path& path() const;
  // Refused: the reason's sentence, " (", the path, ")". System: the path, ": ", the system's
  // sentence.
  [[nodiscard]] std::string message() const;
};

// The translated sentence of a refusal, the same whichever state file was refused.
[[nodiscard]] std::string private_storage_refusal_text(PrivateStorageRefusal reason);

struct PrivateOpenOptions {
  bool create = false;
  bool write = false;
  bool allow_unlinked = false;
};

template <typename T>
using PrivateResult = std::expected<T, PrivateStorageError>;

[[nodiscard]] PrivateResult<void> ensure_private_folder(const std::filesystem::path& path);
[[nodiscard]] PrivateResult<UniqueFd> open_private_file(const std::filesystem::path& path,
                                                        PrivateOpenOptions options);
// Takes the file and closes it in every case.
[[nodiscard]] PrivateResult<std::string> read_private_file(UniqueFd file,
                                                           const std::filesystem::path& path,
                                                           std::uint64_t limit);
[[nodiscard]] PrivateStorageError private_storage_error(const std::filesystem::path& path,
                                                        IoError error);
[[nodiscard]] PrivateResult<std::pair<std::filesystem::path, UniqueFd>> temporary_sibling_name(
    const std::filesystem::path& folder, std::string_view prefix);
// When the folder is flushed after the rename: at once, by the background flusher, or by the
// caller once it has let go of its own locks, through flush_folder (the rename itself has
// happened in every case; only its survival of a crash waits for the flush).
enum class FolderFlush : std::uint8_t { Now, Background, ByCaller };
[[nodiscard]] PrivateResult<void> write_data_file_atomically(const std::filesystem::path& path,
                                                             std::string_view prefix,
                                                             std::string_view bytes,
                                                             FolderFlush flush = FolderFlush::Now);
// Flushes the folder on this thread, so that renames into it survive a crash; failures are
// ignored.
void flush_folder(const std::filesystem::path& folder);
// Flushes the folder on the "tw-folder-sync" thread; requests for a folder whose flush has not
// started yet share that flush.
void flush_folder_in_background(const std::filesystem::path& folder);
// Waits until every flush asked for so far has been done (at quit, and for tests).
void wait_for_folder_flushes();
// Flushes done by the background flusher so far.
[[nodiscard]] std::uint64_t background_folder_flushes();
[[nodiscard]] uid_t effective_uid();

// A path as display text, invalid UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string path_display_text(const std::filesystem::path& path);

}  // namespace tw
