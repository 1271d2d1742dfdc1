// Which build a process runs: its version, the SHA-256 digest of its executable's bytes and the
// protocol running instances speak, written as the JSON that the "runtime-info" action carries.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/system_error/io_error.hpp"
#include "tw-core/update/executable_stamp.hpp"
#include "tw-core/update/version.hpp"

namespace tw {

inline constexpr std::uint32_t kInstanceProtocol = 1;

struct RuntimeIdentity {
  std::string version;
  std::uint32_t protocol = 0;  // 0 when a text read from elsewhere does not carry it
  std::string build;           // 64 lowercase hex digits; empty when not taken or not carried

  // The identity of any file: its digest as build, protocol 1. The program's file carries the
  // digests of the modules it was built with, so its digest alone tells builds apart.
  [[nodiscard]] static std::expected<RuntimeIdentity, IoError> of_file(const std::filesystem::path& path,
                                                                       std::string_view version);
  // The running program's identity; the digest is taken once per process.
  [[nodiscard]] static std::expected<RuntimeIdentity, IoErrorKind> current(const Version& version);
  // What callers use when the digest failed: the version, no build, protocol 1.
  [[nodiscard]] static RuntimeIdentity without_build(const Version& version);

  // Compact JSON. With a stamp it also carries "executable", and the members go in key order.
  [[nodiscard]] std::string to_json(const std::optional<std::string>& stamp = std::nullopt) const;
  [[nodiscard]] static std::optional<RuntimeIdentity> from_json(std::string_view text);

  friend bool operator==(const RuntimeIdentity&, const RuntimeIdentity&) = default;
};

// The digest of /proc/self/exe (the image that runs, even after the file was replaced), or the
// kind of the failure; computed on the first call and kept, failure included.
[[nodiscard]] std::expected<std::string, IoErrorKind> executable_digest();

// Called once, before the digest is first taken (the start-up trace hooks in here).
void set_executable_digest_mark(void (*mark)());

// device:inode:size:mtime.nanoseconds:ctime.nanoseconds of a file, following links: tells two
// processes that run the very same executable file without reading it.
[[nodiscard]] std::expected<std::string, IoError> executable_stamp(const std::filesystem::path& path);

// The running executable as the kernel names it, without the " (deleted)" of a replaced file.
[[nodiscard]] std::filesystem::path current_executable_path();
// The target of an executable link such as /proc/PID/exe, without that mark; the link itself
// when it cannot be read.
[[nodiscard]] std::filesystem::path executable_path_from_link(const std::filesystem::path& link);

}  // namespace tw
