// How the size scans read the file system: one location stated, or a folder listed entry by
// entry, never following symbolic links. Local folders are read from the kernel directly; every
// other scheme goes through GIO. A provider reports; it neither counts nor excludes.
#pragma once

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

enum class SizeEntryKind : std::uint8_t { Folder, File, Link, Special, Unreadable };

struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdHash {
  std::size_t operator()(const FileId& id) const noexcept {
    return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

struct SizeEntry {
  std::optional<std::uint64_t> size;            // apparent size in bytes
  std::optional<std::uint64_t> allocated_size;  // bytes on disk
  std::optional<FileId> file_id;                // local entries only
  std::string uri;
  std::string name;
  std::optional<std::string> filesystem_id;
  bool is_mount_point = false;
  SizeEntryKind kind = SizeEntryKind::Special;
  // Hard links to a local entry; 1 where unknown. Only files with several are remembered
  // against counting twice, so a tree of millions of plain files costs no memory for it.
  std::uint64_t links = 1;
  friend bool operator==(const SizeEntry&, const SizeEntry&) = default;
};

enum class VisitStep : std::uint8_t { Continue, Stop };
using SizeVisitor = std::function<VisitStep(const SizeEntry&)>;

class SizeProvider {
 public:
  virtual ~SizeProvider() = default;
  [[nodiscard]] virtual std::string description() const = 0;
  [[nodiscard]] virtual std::expected<SizeEntry, ActionError> stat(const std::string& location,
                                                                   GCancellable* cancellable) = 0;
  // Entries in the order the folder yields them; a stop ends the listing with success. With
  // `identity`, the folder opened must still be that one (it may have been swapped for a link
  // or another folder since it was listed).
  [[nodiscard]] virtual std::expected<void, ActionError> list(const std::string& location,
                                                              GCancellable* cancellable,
                                                              const SizeVisitor& visitor,
                                                              std::optional<FileId> identity = std::nullopt) = 0;
};

// "file://" locations, read with one descriptor open at a time.
class LocalSizeProvider final : public SizeProvider {
 public:
  explicit LocalSizeProvider(std::set<std::string> mount_points) : mount_points_(std::move(mount_points)) {}
  [[nodiscard]] std::string description() const override;
  std::expected<SizeEntry, ActionError> stat(const std::string& location, GCancellable* cancellable) override;
  std::expected<void, ActionError> list(const std::string& location, GCancellable* cancellable,
                                        const SizeVisitor& visitor, std::optional<FileId> identity = std::nullopt) override;

 private:
  std::set<std::string> mount_points_;
};

class GioSizeProvider final : public SizeProvider {
 public:
  [[nodiscard]] std::string description() const override { return "GioSizeProvider"; }
  std::expected<SizeEntry, ActionError> stat(const std::string& location, GCancellable* cancellable) override;
  std::expected<void, ActionError> list(const std::string& location, GCancellable* cancellable,
                                        const SizeVisitor& visitor, std::optional<FileId> identity = std::nullopt) override;
};

inline constexpr const char* kSizeEntryAttributes =
    "standard::name,standard::type,standard::size,standard::allocated-size,"
    "standard::is-symlink,id::filesystem";

// The local path of a "file://" location, or the refusal of any other.
[[nodiscard]] std::expected<std::string, ActionError> location_to_local_path(const std::string& location);
// "file://" and the path with every byte but ASCII letters, digits and "-._~/" escaped.
[[nodiscard]] std::string local_entry_uri(std::string_view path);
// The path appended to `out`, escaped as above.
void append_escaped_path(std::string& out, std::string_view path);
[[nodiscard]] SizeEntry size_record_from_metadata(const std::string& path, const struct stat& metadata,
                                                  const std::set<std::string>& mount_points);
[[nodiscard]] SizeEntry size_record_from_info(GFile* file, GFileInfo* info);

// The system's mount points, read afresh from /proc/self/mountinfo (or the table at `table`); a
// failed read gives the kind of its error and "<system error>: <path>".
[[nodiscard]] std::expected<std::set<std::string>, ActionError> scan_mount_points(
    const char* table = "/proc/self/mountinfo");

}  // namespace tw
