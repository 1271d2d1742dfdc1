/*
 * Builds the icon tests' input as byte vectors: PE images with a resource tree, icon groups,
 * bitmap images and a font made by a Python script. build_pe has resource_section lay out the tree
 * first, since its size goes into the headers, and then appends it as the last section. Inside the
 * tree, directories are linked by offsets from the start of the section, while data entries hold
 * addresses based on kSectionAddress. Numbers are written with the low byte first.
 */
#include "tw-core/tests/icon_files/pe_builder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tw::testing {

namespace fs = std::filesystem;

namespace {

// Grows the buffer with zeros when the field lies past its end. Bits of v above the sixteenth are
// dropped.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Unlike put16, this does not grow the buffer, so the caller must size it first. n is at most 4;
// the value 0x112233 with n = 3 is stored as 33 22 11.
void put_le(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}


// The data directory, the section header and the data entries must agree on this address, or the
// resources cannot be located.
constexpr std::uint32_t kSectionAddress = 0x3000;
// Set in the second word of an entry that leads to another directory; clear when it leads to a
// data entry.
constexpr std::uint32_t kSubdirectory = 0x80000000U;

// A directory header and its entries at `at`; entries filled by the caller.
std::size_t directory(Bytes& section, int named, int ids) {
  const std::size_t at = section.size();
  // 16 bytes of header and 8 per entry, so one named and two ID entries take 40 bytes. The space
  // is added at the end, which keeps offsets returned earlier valid.
  section.resize(at + 16 + std::size_t(named + ids) * 8);
  put16(section, at + 12, std::uint32_t(named));
  put16(section, at + 14, std::uint32_t(ids));
  for (int i = 0; i < named; ++i) put32(section, at + 16 + std::size_t(i) * 8, 0x80000000U | 0x7FF0);  // a name
  return at;
}

// Writes the levels type, resource and language depth first. Each entry is filled in once the
// offset of its target is known, and places are kept as offsets because the vector may move as it
// grows.
Bytes resource_section(const PeLayout& layout) {
  Bytes s;
  const std::size_t root = directory(s, layout.root_named_entries, int(layout.types.size()));
  for (std::size_t t = 0; t < layout.types.size(); ++t) {
    const PeType& type = layout.types[t];
    // ID entries follow the named ones: with one named entry, the second type (t = 1) is at 0 + 16
    // + 2 * 8 = 32.
    const std::size_t entry = root + 16 + std::size_t(layout.root_named_entries + int(t)) * 8;
    put32(s, entry, type.id);
    const std::size_t type_dir = directory(s, type.named_entries, int(type.resources.size()));
    // With subdirectory false the type directory is still written, but its entry presents it as a
    // data entry.
    put32(s, entry + 4, std::uint32_t(type_dir) | (type.subdirectory ? kSubdirectory : 0));
    for (std::size_t r = 0; r < type.resources.size(); ++r) {
      const PeResource& res = type.resources[r];
      const std::size_t res_entry = type_dir + 16 + std::size_t(type.named_entries + int(r)) * 8;
      put32(s, res_entry, res.id);
      const std::size_t lang_dir = directory(s, 0, int(res.languages.size()));
      put32(s, res_entry + 4, std::uint32_t(lang_dir) | kSubdirectory);
      for (std::size_t l = 0; l < res.languages.size(); ++l) {
        const std::size_t lang_entry = lang_dir + 16 + l * 8;
        put32(s, lang_entry, std::uint32_t(0x409 + l));
        const std::size_t data_entry = s.size();
        s.resize(data_entry + 16);
        put32(s, lang_entry + 4, std::uint32_t(data_entry));
        const std::size_t data = s.size();
        s.insert(s.end(), res.languages[l].begin(), res.languages[l].end());
        // An address, not an offset: data at offset 0x80 is recorded as 0x3080. The last 8 bytes
        // of the data entry stay zero.
        put32(s, data_entry, kSectionAddress + std::uint32_t(data));
        put32(s, data_entry + 4, std::uint32_t(res.languages[l].size()));
      }
    }
  }
  return s;
}

}  // namespace

Bytes build_pe(const PeLayout& layout) {
  // The field at 60 needs a DOS header of 64 bytes; a larger header_at adds zeros up to the PE
  // signature.
  Bytes out(std::max<std::size_t>(64, layout.header_at), 0);
  out[0] = 'M';
  out[1] = 'Z';
  put32(out, 60, layout.header_at);
  out.insert(out.end(), {'P', 'E', 0, 0});
  const int sections = layout.extra_sections + 1;
  // The data directories start at 96 in a PE32 optional header (0x10B) and at 112 in PE32+; any
  // other magic is laid out like PE32+.
  const std::size_t directories = layout.magic == 0x10B ? 96 : 112;
  const std::size_t optional_size = layout.optional_size >= 0 ? std::size_t(layout.optional_size) : directories + 16 * 8;
  const std::size_t coff = out.size();
  out.resize(coff + 20);
  put16(out, coff, 0x8664);
  put16(out, coff + 2, std::uint32_t(sections));
  put16(out, coff + 16, std::uint32_t(optional_size));
  // Built at full length so that every field fits, then cut or extended to optional_size below. A
  // small optional_size can therefore cut off the resource directory.
  Bytes header(std::max(optional_size, directories + 16 * 8), 0);
  put16(header, 0, layout.magic);
  put32(header, directories - 4, layout.rva_count);
  const Bytes rsrc = resource_section(layout);
  // Resources are entry 2 of the data directories, at 2 * 8 = 16 bytes from their start.
  put32(header, directories + 16, layout.resource_address_zero ? 0 : kSectionAddress);
  put32(header, directories + 20, layout.resource_size_zero ? 0 : std::uint32_t(rsrc.size()));
  header.resize(optional_size);
  out.insert(out.end(), header.begin(), header.end());
  const std::size_t table = out.size();
  out.resize(table + std::size_t(sections) * 40);
  // Rounded up to a multiple of 512: with the default layout the headers end at 368, so the
  // section data starts at 512.
  const std::size_t raw_at = ((out.size() + 511) / 512) * 512;
  for (int i = 0; i < layout.extra_sections; ++i) {
    const std::size_t h = table + std::size_t(i) * 40;
    put32(out, h + 12, 0x1000);  // empty: no address falls in it
    put32(out, h + 16, 0);
    put32(out, h + 20, std::uint32_t(raw_at));
  }
  const std::size_t h = table + std::size_t(layout.extra_sections) * 40;
  out[h] = '.';
  out[h + 1] = 'r';
  put32(out, h + 8, std::uint32_t(rsrc.size()));
  put32(out, h + 12, kSectionAddress);
  // Only the header field changes; the section's bytes are still written in full.
  put32(out, h + 16, layout.raw_size.value_or(std::uint32_t(rsrc.size())));
  put32(out, h + 20, std::uint32_t(raw_at));
  out.resize(raw_at);
  out.insert(out.end(), rsrc.begin(), rsrc.end());
  out.resize(out.size() + 64, 0xEE);  // bytes after the last section, as signed files carry
  return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A count of zero or more replaces the real number of entries in the header, so the two can
// disagree.
Bytes icon_group(const std::vector<GroupEntry>& entries, int count) {
  Bytes g(6, 0);
  put16(g, 2, 1);
  put16(g, 4, std::uint32_t(count >= 0 ? count : int(entries.size())));
  for (const GroupEntry& e : entries) {
    const std::size_t at = g.size();
    g.resize(at + 14);
    g[at] = e.width;
    g[at + 1] = e.height;
    put16(g, at + 4, 1);
    put16(g, at + 6, e.bits);
    put16(g, at + 12, e.id);
  }
  return g;
}

Bytes bitmap(const Bitmap& m) {
  Bytes b(40, 0);
  put_le(b, 0, 40, 4);
  put_le(b, 4, std::uint32_t(m.width), 4);
  // The height in an icon's bitmap covers the colour rows and the mask rows together, hence 4 for
  // an image 2 high.
  put_le(b, 8, std::uint32_t(m.height_field != 0 ? m.height_field : 2 * m.height), 4);
  put_le(b, 12, 1, 2);
  put_le(b, 14, std::uint32_t(m.bits), 2);
  put_le(b, 16, m.compression, 4);
  put_le(b, 32, m.used, 4);
  for (std::uint32_t entry : m.table) {
    b.resize(b.size() + 4);
    put_le(b, b.size() - 4, entry, 4);
  }
  // Rows are padded to 4 bytes: 2 pixels of 24 bits are 48 bits, which take 8 bytes.
  const std::size_t stride = ((std::size_t(m.width) * m.bits + 31) / 32) * 4;
  for (int y = m.height - 1; y >= 0; --y) {  // bottom row first
    Bytes row(stride, 0);
    for (int x = 0; x < m.width; ++x) {
      const std::uint32_t p = m.pixels[std::size_t(y) * m.width + x];
      if (m.bits >= 24) {
        put_le(row, std::size_t(x) * (m.bits / 8), p, m.bits / 8);
      } else {
        const std::size_t bit = std::size_t(x) * m.bits;
        // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 is shifted by 4 and pixel
        // 1 by 0. An index too large for its bits would spill into its neighbour.
        row[bit / 8] |= std::uint8_t(p << (8 - m.bits - bit % 8));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  if (!m.mask.empty()) {
    const std::size_t mask_stride = ((std::size_t(m.width) + 31) / 32) * 4;
    for (int y = m.height - 1; y >= 0; --y) {
      Bytes row(mask_stride, 0);
      for (int x = 0; x < m.width; ++x)
        if (m.mask[std::size_t(y) * m.width + x]) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
      b.insert(b.end(), row.begin(), row.end());
    }
    // Drops one byte, leaving the last mask row incomplete.
    if (m.cut_mask) b.pop_back();
  }
  return b;
}

// The process id in the file name keeps test programs running side by side apart. squares is left
// unquoted so that the shell splits "E8C8 E710" into two arguments.
Bytes font_fixture_with(const std::string& squares) {
  const char* root = std::getenv("TW_SOURCE_ROOT");
  const fs::path out = fs::temp_directory_path() / ("fixture-" + std::to_string(getpid()) + ".ttf");
  const std::string command = std::string("python3 ") + (root != nullptr ? root : ".") +
                              "/tw-core/tests/icon_files/make_font.py " + out.string() + " " + squares;
  if (std::system(command.c_str()) != 0) return Bytes{};
  std::ifstream in(out, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  fs::remove(out);
  const std::string s = text.str();
  return Bytes(s.begin(), s.end());
}

// The script runs at most once per process for this font; an empty result is kept as well.
const Bytes& font_fixture() {
  static const Bytes bytes = font_fixture_with("");
  return bytes;
}

}  // namespace tw::testing
