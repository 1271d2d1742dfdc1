/*
 * Finds icon groups and their images in the resource section of a Windows program, reading only
 * the parts it needs. open_pe_resources must come first: it walks the headers to the section
 * table, holds the start of the resource section in memory and lists the group and icon
 * directories. read_icon_group then looks up a group by id and fetches each image it names through
 * find_resource. Reads by address pass through bytes_at_rva, which turns the address into a file
 * offset and takes the bytes from memory when they are held, else from the file.
 */
#include "tw-core/icon_files/pe_resources.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace tw {

namespace {

// The top bit of a directory entry's offset says that it leads to another directory; the lower 31
// bits are the offset from the start of the resource section.
constexpr std::uint32_t kSubdirectory = 0x80000000U;
// A group lists the sizes of one icon and the ids of its pictures; the pictures themselves are
// resources of the second type.
constexpr std::uint16_t kGroupIconType = 14;
constexpr std::uint16_t kIconType = 3;

PeError error(PeErrorKind kind) { return PeError{kind, {}}; }

PeError from_file(const BoundedFileFailure& failure) {
  switch (failure.kind) {
    case BoundedFileError::Io: return PeError{PeErrorKind::Io, failure.text};
    case BoundedFileError::NotRegular: return error(PeErrorKind::NotExecutable);
    case BoundedFileError::OutOfRange: return error(PeErrorKind::Malformed);
  }
  return error(PeErrorKind::Malformed);
}

// Reads at opening: the first bytes of the file, which hold the headers and the section table of
// nearly every program, and the start of the resource section. Anything outside them is read
// on its own.
constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kDirectoryBytes = 16384;

// Bytes already read from the file, at `offset`.
struct Held {
  std::span<const std::uint8_t> bytes;
  std::uint64_t offset = 0;
};

// The order of the tests keeps the unsigned subtractions from wrapping. With 100 bytes held at
// offset 1000, 10 bytes at 1090 are covered and 11 are not.
bool covers(Held held, std::uint64_t offset, std::size_t length) {
  return offset >= held.offset && offset - held.offset <= held.bytes.size() &&
         length <= held.bytes.size() - (offset - held.offset);
}

// `length` bytes at `offset`: a view into `held` when it covers them, else read into `spill`.
PeResult<std::span<const std::uint8_t>> bytes_at(const BoundedFile& file, Held held, std::uint64_t offset,
                                                std::size_t length, std::vector<std::uint8_t>& spill) {
  // The result borrows either from `held` or from `spill`. A later call with the same `spill` may
  // overwrite it, so callers must take what they need out of a view before reading again.
  if (covers(held, offset, length)) return held.bytes.subspan(std::size_t(offset - held.offset), length);
  auto bytes = file.read_exact_at(offset, length);
  if (!bytes) return std::unexpected(from_file(bytes.error()));
  spill = std::move(*bytes);
  return std::span<const std::uint8_t>(spill);
}

// The view is built afresh at each use and not stored, so a PeResourceFile can be moved without
// leaving a stale pointer behind.
Held directory_held(const PeResourceFile& pe) { return {pe.directory_bytes, pe.directory_offset}; }

// The first section whose raw data holds `rva`.
const PeSection* section_of(const PeResourceFile& pe, std::uint32_t rva) {
  for (const PeSection& section : pe.sections)
    if (section.virtual_address <= rva && std::uint64_t(section.virtual_address) + section.raw_size > rva)
      return &section;
  return nullptr;
}

// The file offset of `length` bytes at `rva`, all inside that section's raw data.
PeResult<std::uint64_t> file_offset_of(const PeResourceFile& pe, std::uint32_t rva, std::size_t length) {
  const PeSection* section = section_of(pe, rva);
  if (section == nullptr) return std::unexpected(error(PeErrorKind::Malformed));
  const std::uint32_t into = rva - section->virtual_address;
  // section_of guarantees that `into` is below raw_size, so the subtraction cannot wrap. For a
  // section at address 0x5000 with its raw data at 0x400, address 0x5080 becomes file offset
  // 0x480.
  if (length > section->raw_size - into) return std::unexpected(error(PeErrorKind::Malformed));
  return std::uint64_t(section->raw_pointer) + into;
}

PeResult<std::span<const std::uint8_t>> bytes_at_rva(const PeResourceFile& pe, std::uint32_t rva, std::size_t length,
                                                    std::vector<std::uint8_t>& spill) {
  auto offset = file_offset_of(pe, rva, length);
  if (!offset) return std::unexpected(offset.error());
  return bytes_at(pe.file, directory_held(pe), *offset, length, spill);
}

// A section header is 40 bytes, and the caller must pass count * 40 of them. Offsets 12, 16 and 20
// hold the virtual address, the raw size and the raw data's file offset; the virtual size at 8 is
// not used, since lookups go by raw data.
std::vector<PeSection> parse_section_table(std::span<const std::uint8_t> table, std::size_t count) {
  std::vector<PeSection> sections;
  sections.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * 40;
    sections.push_back({le32(table, at + 12), le32(table, at + 16), le32(table, at + 20)});
  }
  return sections;
}

// The resource directory's address and size from the optional header.
PeResult<std::pair<std::uint32_t, std::uint32_t>> parse_optional_header(std::span<const std::uint8_t> header) {
  if (header.size() < 2) return std::unexpected(error(PeErrorKind::Malformed));
  std::size_t directories = 0;
  // The magic number tells 32-bit (0x10B) from 64-bit (0x20B) programs, whose longer fields move
  // the data directories from offset 96 to 112.
  switch (le16(header, 0)) {
    case 0x10B: directories = 96; break;
    case 0x20B: directories = 112; break;
    default: return std::unexpected(error(PeErrorKind::NotExecutable));
  }
  if (header.size() < directories) return std::unexpected(error(PeErrorKind::Malformed));
  // The number of data directories stands in the four bytes before them. Resources are the third,
  // so fewer than three means a program without icons, not a broken one.
  if (le32(header, directories - 4) < 3) return std::unexpected(error(PeErrorKind::NoIcons));
  // Three directories of 8 bytes make 24; the third starts at 16, with its address first and its
  // size after it.
  if (header.size() - directories < 24) return std::unexpected(error(PeErrorKind::Malformed));
  const std::uint32_t rva = le32(header, directories + 16), size = le32(header, directories + 20);
  if (rva == 0 || size == 0) return std::unexpected(error(PeErrorKind::NoIcons));
  return std::pair{rva, size};
}

// The ID entries of one resource directory (its named entries passed over), checked, as a view
// of 8 bytes each. Named entries are common in real programs (resource types such as "MUI" or
// "TYPELIB" beside the icons): refusing the whole directory for one would lose their icons.
PeResult<std::span<const std::uint8_t>> resource_directory(const PeResourceFile& pe, std::uint32_t offset,
                                                          std::vector<std::uint8_t>& spill) {
  const std::uint64_t address = std::uint64_t(pe.resource_rva) + offset;
  if (address > 0xFFFFFFFFU) return std::unexpected(error(PeErrorKind::Malformed));
  auto header = bytes_at_rva(pe, std::uint32_t(address), 16, spill);
  if (!header) return std::unexpected(header.error());
  // Both counts are copied out here because the next read may reuse `spill`, which `header` can
  // point into.
  const std::size_t named = le16(*header, 12), ids = le16(*header, 14);
  if (named + ids > kPeDirectoryEntryLimit) return std::unexpected(error(PeErrorKind::LimitExceeded));
  if (address + 16 > 0xFFFFFFFFU) return std::unexpected(error(PeErrorKind::Malformed));
  auto entries = bytes_at_rva(pe, std::uint32_t(address + 16), (named + ids) * 8, spill);
  if (!entries) return std::unexpected(entries.error());
  // Named entries are stored before the ID entries, so skipping named * 8 bytes leaves the IDs
  // alone.
  const std::span<const std::uint8_t> id_entries = entries->subspan(named * 8);
  // An ID has 16 bits. Refusing larger values here lets entry_at narrow the field without losing
  // anything.
  for (std::size_t at = 0; at < id_entries.size(); at += 8)
    if (le32(id_entries, at) >= 0x10000U) return std::unexpected(error(PeErrorKind::Malformed));
  return id_entries;
}

// The ID is the first field of an entry and the offset the second; `i` must be below
// entries.size() / 8.
PeDirectoryEntry entry_at(std::span<const std::uint8_t> entries, std::size_t i) {
  return {le32(entries, i * 8 + 4), std::uint16_t(le32(entries, i * 8))};
}

// Copies the entries into a vector of their own, so they outlive `spill` and can be kept in the
// PeResourceFile.
PeResult<std::vector<PeDirectoryEntry>> read_resource_directory(const PeResourceFile& pe, std::uint32_t offset,
                                                                std::vector<std::uint8_t>& spill) {
  auto entries = resource_directory(pe, offset, spill);
  if (!entries) return std::unexpected(entries.error());
  std::vector<PeDirectoryEntry> out;
  out.reserve(entries->size() / 8);
  for (std::size_t i = 0; i < entries->size() / 8; ++i) out.push_back(entry_at(*entries, i));
  return out;
}

// The offset of the first subdirectory entry for `id`, or nothing.
std::optional<std::uint32_t> first_subdirectory(std::span<const std::uint8_t> entries, std::uint16_t id) {
  // An entry with the right id that leads straight to data is passed over, and the search goes on.
  for (std::size_t i = 0; i < entries.size() / 8; ++i) {
    const PeDirectoryEntry entry = entry_at(entries, i);
    if (entry.id == id && (entry.offset_to_data & kSubdirectory) != 0) return entry.offset_to_data & ~kSubdirectory;
  }
  return std::nullopt;
}

// The start of the resource section, from the head when it holds it; clamped to the section's
// raw data and to the file, so a section claiming more than either still opens as before.
PeResult<void> hold_directory_bytes(PeResourceFile& pe, Held head) {
  const PeSection* section = section_of(pe, pe.resource_rva);
  if (section == nullptr) return {};  // the reads that need it say what is wrong
  const std::uint32_t into = pe.resource_rva - section->virtual_address;
  const std::uint64_t offset = std::uint64_t(section->raw_pointer) + into;
  if (offset >= pe.file.size()) return {};
  // With 8192 bytes left in the section but 4000 left in the file, 4000 are held. The length is at
  // least 1, as both the section and the file reach past `offset`.
  const std::size_t length = std::size_t(
      std::min({std::uint64_t(kDirectoryBytes), std::uint64_t(section->raw_size - into), pe.file.size() - offset}));
  pe.directory_offset = offset;
  pe.directory_bytes.resize(length);
  // In a small program the resource section may lie wholly within the first 4096 bytes, and then
  // no second read is needed.
  if (covers(head, offset, length)) {
    std::ranges::copy(head.bytes.subspan(std::size_t(offset - head.offset), length), pe.directory_bytes.begin());
    return {};
  }
  if (auto read = pe.file.read_exact_into(offset, pe.directory_bytes); !read)
    return std::unexpected(from_file(read.error()));
  return {};
}

}  // namespace

PeResult<std::vector<std::uint8_t>> read_at_rva(const PeResourceFile& pe, std::uint32_t rva, std::size_t length) {
  std::vector<std::uint8_t> spill;
  auto bytes = bytes_at_rva(pe, rva, length, spill);
  if (!bytes) return std::unexpected(bytes.error());
  // When the bytes had to be read from the file they already fill `spill`, which is returned
  // itself; only a view into the held bytes needs copying.
  if (bytes->data() == spill.data()) return spill;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

PeResult<PeResourceFile> open_pe_resources(const std::string& path) {
  auto opened = BoundedFile::open(path);
  if (!opened) return std::unexpected(from_file(opened.error()));
  // The size is tested before anything is read.
  if (opened->size() > kPeFileLimit) return std::unexpected(error(PeErrorKind::TooLarge));
  PeResourceFile pe{std::move(*opened), {}, 0, {}, 0, {}, {}};

  std::array<std::uint8_t, kHeadBytes> head_bytes;
  // A file shorter than 4096 bytes gives a shorter head. What lies past the head is fetched by
  // bytes_at into `spill`.
  const Held head{std::span(head_bytes).first(std::size_t(std::min<std::uint64_t>(kHeadBytes, pe.file.size()))), 0};
  if (auto read = pe.file.read_exact_into(0, std::span(head_bytes).first(head.bytes.size())); !read)
    return std::unexpected(from_file(read.error()));
  std::vector<std::uint8_t> spill;

  auto dos = bytes_at(pe.file, head, 0, 64, spill);
  if (!dos) return std::unexpected(dos.error());
  if ((*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::unexpected(error(PeErrorKind::NotExecutable));
  // The last field of the 64-byte DOS header is the file offset of the PE signature. It comes from
  // the file unchecked, and is widened to 64 bits before anything is added so that the sums below
  // cannot wrap.
  const std::uint32_t lfanew = le32(*dos, 60);

  // 24 bytes are the four of the signature and the 20 of the COFF header. Counted from the
  // signature, the section count is at 6 and the size of the optional header at 20.
  auto coff = bytes_at(pe.file, head, lfanew, 24, spill);
  if (!coff) return std::unexpected(coff.error());
  if ((*coff)[0] != 'P' || (*coff)[1] != 'E' || (*coff)[2] != 0 || (*coff)[3] != 0)
    return std::unexpected(error(PeErrorKind::NotExecutable));
  const std::size_t section_count = le16(*coff, 6);
  if (section_count > kPeSectionLimit) return std::unexpected(error(PeErrorKind::LimitExceeded));
  const std::size_t optional_size = le16(*coff, 20);

  auto optional = bytes_at(pe.file, head, std::uint64_t(lfanew) + 24, optional_size, spill);
  if (!optional) return std::unexpected(optional.error());
  auto directory = parse_optional_header(*optional);
  if (!directory) return std::unexpected(directory.error());
  // The address and the section table must both be set before hold_directory_bytes and
  // resource_directory, which use them to find the section.
  pe.resource_rva = directory->first;

  // The section table starts right after the optional header, whose stated size is used because it
  // differs between programs.
  auto table = bytes_at(pe.file, head, std::uint64_t(lfanew) + 24 + optional_size, section_count * 40, spill);
  if (!table) return std::unexpected(table.error());
  pe.sections = parse_section_table(*table, section_count);
  if (auto held = hold_directory_bytes(pe, head); !held) return std::unexpected(held.error());

  auto root = resource_directory(pe, 0, spill);
  if (!root) return std::unexpected(root.error());
  // Both offsets are taken from the root before the next directory is read, because `root` may be
  // a view into `spill`. A program needs both resource types: groups without pictures, or the
  // reverse, count as no icons.
  const std::optional<std::uint32_t> group_offset = first_subdirectory(*root, kGroupIconType);
  const std::optional<std::uint32_t> icon_offset = first_subdirectory(*root, kIconType);
  if (!group_offset || !icon_offset) return std::unexpected(error(PeErrorKind::NoIcons));
  auto group_directory = read_resource_directory(pe, *group_offset, spill);
  if (!group_directory) return std::unexpected(group_directory.error());
  auto icon_directory = read_resource_directory(pe, *icon_offset, spill);
  if (!icon_directory) return std::unexpected(icon_directory.error());
  pe.group_directory = std::move(*group_directory);
  pe.icon_directory = std::move(*icon_directory);
  return pe;
}

// Resources are nested by type, id and language. This starts from a type's directory, takes the
// first entry for `id` and then the first language listed. An absent id or an empty language
// directory gives an empty optional; an entry of the wrong kind at either level is an error.
PeResult<std::optional<std::vector<std::uint8_t>>> find_resource(const PeResourceFile& pe,
                                                                 const std::vector<PeDirectoryEntry>& type_directory,
                                                                 std::uint16_t id, std::size_t limit) {
  const PeDirectoryEntry* entry = nullptr;
  for (const PeDirectoryEntry& e : type_directory)
    if (e.id == id) {
      entry = &e;
      break;
    }
  if (entry == nullptr) return std::nullopt;
  if ((entry->offset_to_data & kSubdirectory) == 0) return std::unexpected(error(PeErrorKind::Malformed));
  std::vector<std::uint8_t> spill;
  auto languages = resource_directory(pe, entry->offset_to_data & ~kSubdirectory, spill);
  if (!languages) return std::unexpected(languages.error());
  if (languages->empty()) return std::nullopt;
  const PeDirectoryEntry language = entry_at(*languages, 0);
  if ((language.offset_to_data & kSubdirectory) != 0) return std::unexpected(error(PeErrorKind::Malformed));
  // Offsets in directories count from the start of the resource section: 0x80 with the section at
  // 0x5000 means address 0x5080. The data address read from the entry below is already a full one,
  // so nothing is added to it.
  const std::uint64_t address = std::uint64_t(pe.resource_rva) + language.offset_to_data;
  if (address > 0xFFFFFFFFU) return std::unexpected(error(PeErrorKind::Malformed));
  auto data_entry = bytes_at_rva(pe, std::uint32_t(address), 16, spill);
  if (!data_entry) return std::unexpected(data_entry.error());
  const std::uint32_t data_rva = le32(*data_entry, 0), size = le32(*data_entry, 4);
  // The size comes from the file, so it is held against the limit before read_at_rva sets memory
  // aside for it.
  if (size > limit) return std::unexpected(error(PeErrorKind::LimitExceeded));
  auto data = read_at_rva(pe, data_rva, size);
  if (!data) return std::unexpected(data.error());
  return std::optional(std::move(*data));
}

PeResult<std::optional<std::vector<IconGroupImage>>> read_icon_group(const PeResourceFile& pe, std::uint16_t id) {
  auto group = find_resource(pe, pe.group_directory, id, kIconGroupBytesLimit);
  if (!group) return std::unexpected(group.error());
  if (!*group) return std::nullopt;
  const std::vector<std::uint8_t>& data = **group;
  // A group starts with three 16-bit fields: a reserved zero, the type (1 for icons, 2 for
  // cursors) and the number of images.
  if (data.size() < 6 || le16(data, 0) != 0 || le16(data, 2) != 1) return std::unexpected(error(PeErrorKind::Malformed));
  const std::size_t count = le16(data, 4);
  if (count > kIconGroupImageLimit) return std::unexpected(error(PeErrorKind::LimitExceeded));
  // Each image takes 14 bytes, so a group of 3 needs at least 6 + 42 = 48. Extra bytes at the end
  // are accepted.
  if (data.size() < 6 + count * 14) return std::unexpected(error(PeErrorKind::Malformed));
  std::vector<IconGroupImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 14;
    // The last field of the 14 is the id of the picture among the icon resources.
    auto image = find_resource(pe, pe.icon_directory, le16(data, at + 12), kIconImageBytesLimit);
    // The failure can be of any kind, a read error included. The list may therefore be shorter
    // than `count`, or empty, while the call still succeeds.
    if (!image || !*image) continue;  // one image that cannot be had leaves the others
    // Width and height are one byte each, so 256 does not fit and is written as 0. The values are
    // the group's own statement and are not compared with the picture; offset 6 holds the bits per
    // pixel.
    images.push_back({std::move(**image), data[at] == 0 ? 256 : data[at], data[at + 1] == 0 ? 256 : data[at + 1],
                      le16(data, at + 6)});
  }
  return std::optional(std::move(images));
}

// The ids keep the order of the directory, repeats included. Groups that have a name instead of a
// number are not among them, since resource_directory passes over named entries.
std::vector<std::uint16_t> icon_group_ids(const PeResourceFile& pe) {
  std::vector<std::uint16_t> ids;
  for (const PeDirectoryEntry& entry : pe.group_directory) ids.push_back(entry.id);
  return ids;
}

}  // namespace tw
