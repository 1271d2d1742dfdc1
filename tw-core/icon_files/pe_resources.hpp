// Icons out of Windows executables and icon libraries (.exe, .dll, .mun): just enough of the
// PE/COFF format to reach the resource tree, and of it only icon groups (type 14) and icon
// images (type 3). Every read is a bounded positioned read and every offset is checked against
// the file and its sections first: these are outside files of any size and quality.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/icon_files/bounded_file.hpp"

namespace tw {

enum class PeErrorKind { Io, TooLarge, NotExecutable, Malformed, LimitExceeded, NoIcons };

struct PeError {
  PeErrorKind kind;
  std::string text;  // the system's error text for Io
};

inline constexpr std::uint64_t kPeFileLimit = 1073741824;  // 1 GiB
inline constexpr std::size_t kPeSectionLimit = 96;
inline constexpr std::size_t kPeDirectoryEntryLimit = 65536;
inline constexpr std::size_t kIconGroupImageLimit = 64;
inline constexpr std::size_t kIconGroupBytesLimit = 902;  // a 6-byte header and 64 entries of 14
inline constexpr std::size_t kIconImageBytesLimit = 1048576;

struct PeSection {
  std::uint32_t virtual_address;
  std::uint32_t raw_size;
  std::uint32_t raw_pointer;
};

struct PeDirectoryEntry {
  std::uint32_t offset_to_data;  // top bit: a subdirectory
  std::uint16_t id;
};

struct PeResourceFile {
  BoundedFile file;
  std::vector<PeSection> sections;
  std::uint32_t resource_rva = 0;
  // The start of the resource section as read at opening, where its directories usually lie:
  // later reads inside it are answered from here.
  std::vector<std::uint8_t> directory_bytes;
  std::uint64_t directory_offset = 0;  // in the file
  std::vector<PeDirectoryEntry> group_directory;
  std::vector<PeDirectoryEntry> icon_directory;
};

struct IconGroupImage {
  std::vector<std::uint8_t> data;  // a PNG file or a device-independent bitmap
  int width;                       // 256 for a width byte of 0
  int height;
  std::uint16_t bit_count;
};

template <typename T>
using PeResult = std::expected<T, PeError>;

[[nodiscard]] PeResult<PeResourceFile> open_pe_resources(const std::string& path);
// The images of icon group `id` in the group's order (an image that cannot be had is left
// out), or nothing when the file has no such group.
[[nodiscard]] PeResult<std::optional<std::vector<IconGroupImage>>> read_icon_group(const PeResourceFile& pe,
                                                                                  std::uint16_t id);
// The bytes of resource `id` of a type directory (its first language), or nothing.
[[nodiscard]] PeResult<std::optional<std::vector<std::uint8_t>>> find_resource(
    const PeResourceFile& pe, const std::vector<PeDirectoryEntry>& type_directory, std::uint16_t id, std::size_t limit);
[[nodiscard]] PeResult<std::vector<std::uint8_t>> read_at_rva(const PeResourceFile& pe, std::uint32_t rva,
                                                            std::size_t length);
// The IDs of the file's icon groups, in directory order.
[[nodiscard]] std::vector<std::uint16_t> icon_group_ids(const PeResourceFile& pe);

}  // namespace tw
