// ISO 9660 disc images read as archives: the volume descriptors, the directory tree with Rock
// Ridge, Joliet or plain names, and the members' data by their extents.
#pragma once

#include <gio/gio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/item_facts.hpp"

namespace tw {

inline constexpr std::size_t kIsoSector = 2048;
inline constexpr std::uint64_t kIsoDescriptorStart = 32768;

struct IsoDirectoryRecord {
  std::optional<std::int64_t> modified;  // Unix seconds
  std::string identifier;                // as stored
  std::string system_use;
  std::uint32_t data_block = 0;  // extent location plus the extended attribute record
  std::uint32_t data_length = 0;
  std::uint8_t flags = 0;
  std::uint8_t file_unit_size = 0;  // non-zero for an interleaved file
};

struct IsoVolumeRoot {
  IsoDirectoryRecord root;
  std::uint16_t block_size = 0;
};

struct IsoExtent {
  std::uint64_t offset = 0;  // in the image
  std::uint64_t length = 0;
  friend bool operator==(const IsoExtent&, const IsoExtent&) = default;
};

// Each member's extents, kept in one array with every member's in a row: a listing of many
// files then costs two allocations rather than one a file.
class IsoExtentLists {
 public:
  [[nodiscard]] std::span<const IsoExtent> operator[](std::size_t member) const {
    const std::size_t first = member == 0 ? 0 : std::size_t{ends_[member - 1]};
    return std::span(all_).subspan(first, ends_[member] - first);
  }
  [[nodiscard]] std::size_t size() const { return ends_.size(); }
  void reserve(std::size_t members) {
    ends_.reserve(members);
    all_.reserve(members);
  }
  void add_member() { ends_.push_back(static_cast<std::uint32_t>(all_.size())); }
  // Only the newest member grows: a multi-extent chain follows its first record directly.
  void append_to_last(IsoExtent extent) {
    all_.push_back(extent);
    ends_.back() = static_cast<std::uint32_t>(all_.size());
  }

 private:
  std::vector<IsoExtent> all_;
  // Past each member's last extent: the records that give extents fit in 32 MiB of directories.
  std::vector<std::uint32_t> ends_;
};

struct IsoListing {
  std::vector<ArchiveMember> members;  // breadth first, records in their stored order
  IsoExtentLists extents;              // per member; none for folders
  Ref<GInputStream> file;                       // readable and seekable
  std::map<std::size_t, std::string> link_targets;
  Ref<GCancellable> cancellable;
  std::uint16_t block_size = 0;
};

// Reads one member's extents in order; it shares the listing's image, so the members of one
// listing are read one after the other.
class IsoMemberReader {
 public:
  IsoMemberReader(std::span<const IsoExtent> extents, Ref<GInputStream> file,
                  Ref<GCancellable> cancellable)
      : extents_(extents.begin(), extents.end()),
        file_(std::move(file)),
        cancellable_(std::move(cancellable)) {}
  // The count placed in the buffer, 0 at the end of the member.
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);

 private:
  std::vector<IsoExtent> extents_;
  Ref<GInputStream> file_;
  Ref<GCancellable> cancellable_;
  std::size_t extent_ = 0;
  std::uint64_t offset_ = 0;
};

class IsoReader {
 public:
  [[nodiscard]] static std::expected<IsoListing, ArchiveError> open(Ref<GInputStream> file,
                                                                    std::size_t max_members,
                                                                    Ref<GCancellable> cancellable);
  // `index` must be a member of the listing. Interleaved files are refused.
  [[nodiscard]] static std::expected<IsoMemberReader, ArchiveError> open_member(
      const IsoListing& listing, std::size_t index);
};

// Exactly `length` bytes at `offset`: fewer is damage, a failing seek or read an I/O failure.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ArchiveError> read_iso_bytes(
    GInputStream* file, std::uint64_t offset, std::uint64_t length, GCancellable* cancellable);
// `bytes` run from the record's start to the end of its directory; none when not a valid record.
[[nodiscard]] std::optional<IsoDirectoryRecord> read_iso_directory_record(
    std::span<const std::uint8_t> bytes);
[[nodiscard]] std::expected<IsoVolumeRoot, ArchiveError> read_iso_volume_root(
    std::span<const std::uint8_t, kIsoSector> descriptor);

}  // namespace tw
