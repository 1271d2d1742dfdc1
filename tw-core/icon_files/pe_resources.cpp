#include "tw-core/icon_files/pe_resources.hpp"

#include <utility>

namespace tw {

namespace {

constexpr std::uint32_t kSubdirectory = 0x80000000U;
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

PeResult<std::vector<std::uint8_t>> read(const BoundedFile& file, std::uint64_t offset, std::size_t length) {
  auto bytes = file.read_exact_at(offset, length);
  if (!bytes) return std::unexpected(from_file(bytes.error()));
  return std::move(*bytes);
}

std::vector<PeSection> parse_section_table(const std::vector<std::uint8_t>& table, std::size_t count) {
  std::vector<PeSection> sections;
  sections.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * 40;
    sections.push_back({le32(table, at + 12), le32(table, at + 16), le32(table, at + 20)});
  }
  return sections;
}

// The resource directory's address and size from the optional header.
PeResult<std::pair<std::uint32_t, std::uint32_t>> parse_optional_header(const std::vector<std::uint8_t>& header) {
  if (header.size() < 2) return std::unexpected(error(PeErrorKind::Malformed));
  std::size_t directories = 0;
  switch (le16(header, 0)) {
    case 0x10B: directories = 96; break;
    case 0x20B: directories = 112; break;
    default: return std::unexpected(error(PeErrorKind::NotExecutable));
  }
  if (header.size() < directories) return std::unexpected(error(PeErrorKind::Malformed));
  if (le32(header, directories - 4) < 3) return std::unexpected(error(PeErrorKind::NoIcons));
  if (header.size() - directories < 24) return std::unexpected(error(PeErrorKind::Malformed));
  const std::uint32_t rva = le32(header, directories + 16), size = le32(header, directories + 20);
  if (rva == 0 || size == 0) return std::unexpected(error(PeErrorKind::NoIcons));
  return std::pair{rva, size};
}

PeResult<std::vector<PeDirectoryEntry>> read_resource_directory(const PeResourceFile& pe, std::uint32_t offset) {
  const std::uint64_t address = std::uint64_t(pe.resource_rva) + offset;
  if (address > 0xFFFFFFFFU) return std::unexpected(error(PeErrorKind::Malformed));
  auto header = read_at_rva(pe, std::uint32_t(address), 16);
  if (!header) return std::unexpected(header.error());
  const std::size_t named = le16(*header, 12), ids = le16(*header, 14);
  if (named + ids > kPeDirectoryEntryLimit) return std::unexpected(error(PeErrorKind::LimitExceeded));
  if (address + 16 > 0xFFFFFFFFU) return std::unexpected(error(PeErrorKind::Malformed));
  auto entries = read_at_rva(pe, std::uint32_t(address + 16), (named + ids) * 8);
  if (!entries) return std::unexpected(entries.error());
  std::vector<PeDirectoryEntry> out;
  out.reserve(ids);
  for (std::size_t i = named; i < named + ids; ++i) {
    const std::uint32_t name = le32(*entries, i * 8);
    if (name >= 0x10000U) return std::unexpected(error(PeErrorKind::Malformed));
    out.push_back({le32(*entries, i * 8 + 4), std::uint16_t(name)});
  }
  return out;
}

const PeDirectoryEntry* first_subdirectory(const std::vector<PeDirectoryEntry>& entries, std::uint16_t id) {
  for (const PeDirectoryEntry& entry : entries)
    if (entry.id == id && (entry.offset_to_data & kSubdirectory) != 0) return &entry;
  return nullptr;
}

}  // namespace

PeResult<std::vector<std::uint8_t>> read_at_rva(const PeResourceFile& pe, std::uint32_t rva, std::size_t length) {
  for (const PeSection& section : pe.sections) {
    if (section.virtual_address > rva || std::uint64_t(section.virtual_address) + section.raw_size <= rva) continue;
    const std::uint32_t into = rva - section.virtual_address;
    if (length > section.raw_size - into) return std::unexpected(error(PeErrorKind::Malformed));
    return read(pe.file, std::uint64_t(section.raw_pointer) + into, length);
  }
  return std::unexpected(error(PeErrorKind::Malformed));
}

PeResult<PeResourceFile> open_pe_resources(const std::string& path) {
  auto opened = BoundedFile::open(path);
  if (!opened) return std::unexpected(from_file(opened.error()));
  if (opened->size() > kPeFileLimit) return std::unexpected(error(PeErrorKind::TooLarge));
  PeResourceFile pe{std::move(*opened), {}, 0, {}, {}};

  auto dos = read(pe.file, 0, 64);
  if (!dos) return std::unexpected(dos.error());
  if ((*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::unexpected(error(PeErrorKind::NotExecutable));
  const std::uint32_t lfanew = le32(*dos, 60);

  auto coff = read(pe.file, lfanew, 24);
  if (!coff) return std::unexpected(coff.error());
  if ((*coff)[0] != 'P' || (*coff)[1] != 'E' || (*coff)[2] != 0 || (*coff)[3] != 0)
    return std::unexpected(error(PeErrorKind::NotExecutable));
  const std::size_t section_count = le16(*coff, 6);
  if (section_count > kPeSectionLimit) return std::unexpected(error(PeErrorKind::LimitExceeded));
  const std::size_t optional_size = le16(*coff, 20);

  auto optional = read(pe.file, std::uint64_t(lfanew) + 24, optional_size);
  if (!optional) return std::unexpected(optional.error());
  auto directory = parse_optional_header(*optional);
  if (!directory) return std::unexpected(directory.error());
  pe.resource_rva = directory->first;

  auto table = read(pe.file, std::uint64_t(lfanew) + 24 + optional_size, section_count * 40);
  if (!table) return std::unexpected(table.error());
  pe.sections = parse_section_table(*table, section_count);

  auto root = read_resource_directory(pe, 0);
  if (!root) return std::unexpected(root.error());
  const PeDirectoryEntry* groups = first_subdirectory(*root, kGroupIconType);
  const PeDirectoryEntry* icons = first_subdirectory(*root, kIconType);
  if (groups == nullptr || icons == nullptr) return std::unexpected(error(PeErrorKind::NoIcons));
  const std::uint32_t group_offset = groups->offset_to_data & ~kSubdirectory;
  const std::uint32_t icon_offset = icons->offset_to_data & ~kSubdirectory;
  auto group_directory = read_resource_directory(pe, group_offset);
  if (!group_directory) return std::unexpected(group_directory.error());
  auto icon_directory = read_resource_directory(pe, icon_offset);
  if (!icon_directory) return std::unexpected(icon_directory.error());
  pe.group_directory = std::move(*group_directory);
  pe.icon_directory = std::move(*icon_directory);
  return pe;
}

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
  auto languages = read_resource_directory(pe, entry->offset_to_data & ~kSubdirectory);
  if (!languages) return std::unexpected(languages.error());
  if (languages->empty()) return std::nullopt;
  const PeDirectoryEntry& language = languages->front();
  if ((language.offset_to_data & kSubdirectory) != 0) return std::unexpected(error(PeErrorKind::Malformed));
  const std::uint64_t address = std::uint64_t(pe.resource_rva) + language.offset_to_data;
  if (address > 0xFFFFFFFFU) return std::unexpected(error(PeErrorKind::Malformed));
  auto data_entry = read_at_rva(pe, std::uint32_t(address), 16);
  if (!data_entry) return std::unexpected(data_entry.error());
  const std::uint32_t data_rva = le32(*data_entry, 0), size = le32(*data_entry, 4);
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
  if (data.size() < 6 || le16(data, 0) != 0 || le16(data, 2) != 1) return std::unexpected(error(PeErrorKind::Malformed));
  const std::size_t count = le16(data, 4);
  if (count > kIconGroupImageLimit) return std::unexpected(error(PeErrorKind::LimitExceeded));
  if (data.size() < 6 + count * 14) return std::unexpected(error(PeErrorKind::Malformed));
  std::vector<IconGroupImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 14;
    auto image = find_resource(pe, pe.icon_directory, le16(data, at + 12), kIconImageBytesLimit);
    if (!image || !*image) continue;  // one image that cannot be had leaves the others
    images.push_back({std::move(**image), data[at] == 0 ? 256 : data[at], data[at + 1] == 0 ? 256 : data[at + 1],
                      le16(data, at + 6)});
  }
  return std::optional(std::move(images));
}

std::vector<std::uint16_t> icon_group_ids(const PeResourceFile& pe) {
  std::vector<std::uint16_t> ids;
  for (const PeDirectoryEntry& entry : pe.group_directory) ids.push_back(entry.id);
  return ids;
}

}  // namespace tw
