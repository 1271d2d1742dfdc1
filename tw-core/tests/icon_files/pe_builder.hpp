// Fixtures of the icon file tests. Builds small PE files byte by byte: a DOS header, the PE and COFF headers, an optional header,
// a section table and one resource section holding a resource tree of our choosing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw::testing {

using Bytes = std::vector<std::uint8_t>;

struct PeResource {
  std::uint32_t id;              // the Name word of the ID entry (0x10000 and above: malformed)
  std::vector<Bytes> languages;  // one data entry per language, in order
};

struct PeType {
  std::uint32_t id;
  bool subdirectory = true;  // false: the entry's top bit is clear
  std::vector<PeResource> resources;
  int named_entries = 0;     // named entries ahead of the ID entries of the type directory
};

struct PeLayout {
  std::uint16_t magic = 0x20B;
  std::uint32_t header_at = 64;   // e_lfanew: where the PE header starts, after the DOS stub
  int optional_size = -1;         // -1: exactly the header with 16 data directories
  std::uint32_t rva_count = 16;
  bool resource_address_zero = false;
  bool resource_size_zero = false;
  int extra_sections = 0;         // empty sections ahead of the resource section
  int root_named_entries = 0;
  std::optional<std::uint32_t> raw_size;  // the resource section's raw size, when not all of it
  std::vector<PeType> types;
};

Bytes build_pe(const PeLayout& layout);
void write_file(const std::string& path, const Bytes& bytes);

// An icon group resource: a 6-byte header and one 14-byte entry per (width, height, bits, id).
struct GroupEntry {
  std::uint8_t width, height;
  std::uint16_t bits;
  std::uint16_t id;
};
Bytes icon_group(const std::vector<GroupEntry>& entries, int count = -1);

// A bitmap icon image: a 40-byte header, its colour table, the colour rows and the mask rows.
struct Bitmap {
  int width = 2, height = 2, bits = 32;
  std::uint32_t used = 0;         // biClrUsed
  std::uint32_t compression = 0;
  std::int32_t height_field = 0;  // 0: twice the height
  std::vector<std::uint32_t> table{};
  std::vector<std::uint32_t> pixels{};  // per pixel, top row first: BGRA (32), BGR (24) or an index
  std::vector<bool> mask{};           // per pixel, top row first; empty: no mask rows
  bool cut_mask = false;
};

Bytes bitmap(const Bitmap& m);

// The icon font that make_font.py writes (empty when it could not run).
const Bytes& font_fixture();
// The same with the square also at the code points given (hex, space-separated: "E8C8 E710").
Bytes font_fixture_with(const std::string& squares);

}  // namespace tw::testing
