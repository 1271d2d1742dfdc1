/*
 * Lists the members of ISO 9660 images and reads their bytes. Opening scans the volume
 * descriptors, picks one naming scheme (Rock Ridge, then Joliet, then the plain primary names) and
 * walks the directories breadth first from that root, within limits on directory bytes, name text,
 * depth and member count. Each record is parsed in place into a view, named, and turned into a
 * member plus the extents that hold its data. The listing then keeps the stream, and a member
 * reader goes through those extents in order, so the walk and the readers depend on where that
 * stream was last positioned.
 */
#include "tw-core/archive/iso.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <sys/mman.h>
#include <unistd.h>

#include "tw-core/archive/tar.hpp"

namespace tw {

namespace {

using Kind = ArchiveError::Kind;
using Bytes = std::span<const std::uint8_t>;

// Bounds on what an image can make the listing hold or read: 32 MiB of path and link text and 32
// MiB of directory data. Passing either fails the opening, while kReadDepth only stops the descent
// and kContinuationAreas only stops the following of further areas.
constexpr std::uint64_t kTextLimit = 33'554'432;
constexpr std::uint64_t kDirectoryLimit = 33'554'432;
constexpr int kDescriptorSectors = 64;
constexpr int kReadDepth = 256;
constexpr int kContinuationAreas = 16;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

ArchiveError damaged() {
  return ArchiveError::of(Kind::IsoDamaged);
}

ArchiveError gio_failure(GError* error) {
  return archive_error_from_gio(error);
}

// Needs at least four bytes. The top one is widened first, as shifting a promoted int by 24 could
// reach the sign bit.
std::uint32_t le32(Bytes b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// A 32-bit field stored little-endian and then big-endian; none when the copies differ.
// Callers pass the field's eight bytes; read through the pointer, as it runs for every record.
[[gnu::always_inline]] inline std::optional<std::uint32_t> both_endian(Bytes b) {
  // The bytes 00 08 00 00 00 00 08 00 give 2048 both ways. Callers decide what a mismatch means: a
  // directory record is refused, a CL entry is ignored.
  const std::uint8_t* p = b.data();
  const std::uint32_t little = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
  const std::uint32_t big = p[7] | (p[6] << 8) | (p[5] << 16) | (std::uint32_t{p[4]} << 24);
  if (little != big) return std::nullopt;
  return little;
}

std::string text(Bytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::string_view text_view(Bytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

void append_utf8(std::string& out, std::uint32_t u) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(u), buffer)));
}

// UTF-8 with every invalid sequence replaced; NUL stays a character.
void assign_valid_utf8(std::string& out, std::string_view in) {
  out.clear();
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t ascii = i;
    while (ascii < in.size() && static_cast<std::uint8_t>(in[ascii]) < 0x80) ++ascii;
    out.append(in.substr(i, ascii - i));
    i = ascii;
    if (i == in.size()) break;
    const auto c = static_cast<std::uint8_t>(in[i]);
    // The lead byte's high bits tell how many continuation bytes follow, with -1 for a byte that
    // cannot lead.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    std::uint32_t u = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + static_cast<std::size_t>(k) >= in.size()) {
        ok = false;
        break;
      }
      const auto next = static_cast<std::uint8_t>(in[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      u = (u << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past U+10FFFF and surrogates. C0 80 decodes to 0, less than
    // the 0x80 a two-byte form must reach, so C0 is replaced; 80 cannot lead and is replaced too.
    // Testing `ok` first also keeps an `extra` of -1 from indexing kLeast.
    if (ok && (u < kLeast[extra] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))) ok = false;
    if (!ok) {
      out += kReplacement;
      // One byte only is skipped, so a valid character that starts inside a broken sequence is
      // still found.
      ++i;
      continue;
    }
    out.append(in.substr(i, static_cast<std::size_t>(extra) + 1));
    i += static_cast<std::size_t>(extra) + 1;
  }
}

std::string without_one_trailing_dot(std::string name) {
  if (name.ends_with('.')) name.pop_back();
  return name;
}

// Cuts the version from the last semicolon on, then the dot that a name without an extension
// keeps: "README.;1" becomes "README".
std::string primary_name(std::string_view id) {
  if (auto semi = id.rfind(';'); semi != std::string_view::npos) id = id.substr(0, semi);
  return without_one_trailing_dot(std::string(id));
}

// Joins big-endian byte pairs into UTF-16 units; an odd last byte counts as a high byte with a low
// byte of 0.
std::string joliet_name(std::string_view id) {
  std::vector<std::uint32_t> units;
  for (std::size_t i = 0; i < id.size(); i += 2) {
    const auto high = static_cast<std::uint8_t>(id[i]);
    const std::uint8_t low = i + 1 < id.size() ? static_cast<std::uint8_t>(id[i + 1]) : 0;
    units.push_back((static_cast<std::uint32_t>(high) << 8) | low);
  }
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // A surrogate pair makes one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      // A surrogate without its partner becomes the replacement character.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += kReplacement;
    } else {
      append_utf8(out, u);
    }
  }
  if (auto semi = out.rfind(';'); semi != std::string::npos) {
    const std::string_view version = std::string_view(out).substr(semi + 1);
    // Text other than digits after the semicolon belongs to the name: "a.txt;1" becomes "a.txt",
    // while "a;b" stays whole.
    if (std::ranges::all_of(version, [](char c) { return c >= '0' && c <= '9'; })) out.resize(semi);
  }
  return without_one_trailing_dot(std::move(out));
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end. For 2000-03-01 era is 5, yoe 0
  // and doy 0, giving 5 * 146097 - 719468 = 11017 days.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Turns seven bytes (years since 1900, month, day, hour, minute, second, offset) into Unix
// seconds; all seven must be there. An out-of-range field or a time before 1970 gives none, which
// leaves the member without a time but does not fail the listing.
std::optional<std::int64_t> recording_time(Bytes b) {
  const unsigned month = b[1], day = b[2], hour = b[3], minute = b[4], second = b[5];
  const int offset = static_cast<std::int8_t>(b[6]);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  if (offset < -48 || offset > 52) return std::nullopt;
  // The offset is in quarter hours, each 900 seconds, and is taken away to reach UTC: 2000-01-01
  // 01:00 with an offset of 4 is 946688400 - 3600 = 946684800.
  const std::int64_t seconds = days_from_civil(1900 + b[0], month, day) * 86400 + hour * 3600 +
                               minute * 60 + second - static_cast<std::int64_t>(offset) * 900;
  if (seconds < 0) return std::nullopt;
  return seconds;
}

// The last recording time worked out, given again for the same seven bytes: the records of an
// image mostly share a few times.
class RecordingTimes {
 public:
  std::optional<std::int64_t> operator()(Bytes b) {
    if (filled_ && std::memcmp(last_.data(), b.data(), last_.size()) == 0) return value_;
    std::memcpy(last_.data(), b.data(), last_.size());
    value_ = recording_time(b);
    filled_ = true;
    return value_;
  }

 private:
  std::array<std::uint8_t, 7> last_{};
  std::optional<std::int64_t> value_;
  bool filled_ = false;
};

// Kept from record to record, so that the names' buffers are allocated once.
struct RockRidge {
  std::string name;
  std::string link;
  std::optional<std::uint32_t> mode;
  std::optional<std::uint32_t> child_block;
  // Kept apart from an empty `name`: an NM entry without content still stops the fallback to the
  // record's identifier.
  bool has_name = false;
  bool has_link = false;
  bool relocated = false;
  void clear() {
    name.clear();
    link.clear();
    mode.reset();
    child_block.reset();
    has_name = has_link = relocated = false;
  }
};

// read_iso_bytes into `out`, whose earlier bytes are all replaced.
std::expected<void, ArchiveError> read_iso_bytes_into(std::vector<std::uint8_t>& out,
                                                      GInputStream* file, std::uint64_t offset,
                                                      std::uint64_t length,
                                                      GCancellable* cancellable) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<goffset>::max()))
    return std::unexpected(damaged());
  GError* error = nullptr;
  if (!g_seekable_seek(G_SEEKABLE(file), static_cast<goffset>(offset), G_SEEK_SET, cancellable,
                       &error))
    return std::unexpected(gio_failure(error));
  // Allocates `length` bytes before reading, so callers must bound it; the walk does so by
  // kDirectoryLimit for directories and by the block size for continuation areas.
  out.resize(static_cast<std::size_t>(length));
  gsize got = 0;
  if (!g_input_stream_read_all(file, out.data(), out.size(), &got, cancellable, &error))
    return std::unexpected(gio_failure(error));
  // Without an error, read_all stops short only at the end of the stream, so fewer bytes mean the
  // structure runs past the image.
  if (got < out.size()) return std::unexpected(damaged());
  return {};
}

// A System Use entry's two signature bytes as one number, compared without a string.
constexpr std::uint16_t entry_code(const char (&signature)[3]) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(signature[0]) << 8 |
                                    static_cast<std::uint8_t>(signature[1]));
}

struct Continuation {
  std::uint32_t block, offset, length;
};

class Walk {
 public:
  Walk(GInputStream* file, GCancellable* cancellable, std::uint16_t block_size)
      : file_(file), cancellable_(cancellable), block_size_(block_size) {}

  std::expected<std::vector<std::uint8_t>, ArchiveError> read(std::uint64_t offset,
                                                              std::uint64_t length) {
    return read_iso_bytes(file_, offset, length, cancellable_);
  }
  // The same into a buffer kept from directory to directory.
  std::expected<void, ArchiveError> read_into(std::vector<std::uint8_t>& out, std::uint64_t offset,
                                              std::uint64_t length) {
    return read_iso_bytes_into(out, file_, offset, length, cancellable_);
  }

  // Reads the record's entries where they stand; only continuation areas are copied.
  std::expected<void, ArchiveError> rock_ridge(Bytes system_use, std::size_t skip, RockRidge& rr) {
    // Gathers the record's entries into `rr`, going on into continuation areas as long as an area
    // names a next one. The skip is capped at the size of the system use area, so that a short one
    // simply counts as empty.
    rr.clear();
    Bytes area = system_use.subspan(std::min(skip, system_use.size()));
    int followed = 0;
    // These two live outside the loops because one link target may be spread over several SL
    // entries and areas.
    bool link_first = true;
    std::uint8_t previous_component = 0;
    for (;;) {
      std::optional<Continuation> next;
      std::size_t at = 0;
      while (area.size() - at >= 4) {
        const Bytes entry = Bytes(area).subspan(at);
        const std::size_t length = entry[2];
        // A length under 4 could not cover the entry's own header, and one of 0 would keep the
        // loop in place. Such an entry, or one that runs past the area, ends this area without an
        // error.
        if (length < 4 || length > entry.size()) break;
        const std::uint16_t signature = static_cast<std::uint16_t>(entry[0] << 8 | entry[1]);
        const Bytes data = entry.subspan(4, length - 4);
        at += length;
        // Ends the current area only; a continuation already noted is still followed.
        if (signature == entry_code("ST")) break;
        if (signature == entry_code("CE")) {
          // After 16 areas further ones are ignored, which also ends chains that lead back to
          // themselves.
          if (followed >= kContinuationAreas) continue;
          // 28 is the 4-byte header plus three 8-byte fields. The area must lie within one block;
          // the sum is taken in 64 bits so that it cannot wrap.
          if (length < 28) return std::unexpected(damaged());
          const auto block = both_endian(data.subspan(0, 8));
          const auto offset = both_endian(data.subspan(8, 8));
          const auto size = both_endian(data.subspan(16, 8));
          if (!block || !offset || !size || std::uint64_t{*offset} + *size > block_size_)
            return std::unexpected(damaged());
          next = Continuation{*block, *offset, *size};
        } else if (signature == entry_code("NM")) {
          std::string& name = rr.name;
          rr.has_name = true;
          if (data.empty()) continue;
          // Flag 0x02 stands for the folder itself and 0x04 for its parent. Content is appended,
          // so a name split over several NM entries comes out whole.
          if ((data[0] & 0x02) != 0)
            name += ".";
          else if ((data[0] & 0x04) != 0)
            name += "..";
          else
            name += text_view(data.subspan(1));
        } else if (signature == entry_code("PX")) {
          if (data.size() >= 4) rr.mode = le32(data.first(4));
        } else if (signature == entry_code("SL")) {
          std::string& link = rr.link;
          rr.has_link = true;
          // Starts after the entry's own flags byte. Each component is a flags byte, a length byte
          // and that many bytes of content; one that runs past the entry ends the loop.
          std::size_t c = 1;
          while (c + 2 <= data.size() && c + 2 + data[c + 1] <= data.size()) {
            const std::uint8_t flags = data[c];
            const Bytes content = data.subspan(c + 2, data[c + 1]);
            c += 2 + content.size();
            // No slash follows a root component (0x08) or one that continues in the next (0x01).
            // Root, "usr", "lib" gives "/usr/lib"; "li" marked as continuing, then "b", gives
            // "lib".
            if (!link_first && (previous_component & 0x09) == 0) link += "/";
            if ((flags & 0x02) != 0)
              link += ".";
            else if ((flags & 0x04) != 0)
              link += "..";
            else if ((flags & 0x08) != 0)
              link += "/";
            else
              link += text_view(content);
            link_first = false;
            previous_component = flags;
          }
        } else if (signature == entry_code("CL")) {
          if (data.size() >= 8)
            if (auto block = both_endian(data.first(8))) rr.child_block = *block;
        } else if (signature == entry_code("RE")) {
          rr.relocated = true;
        }
      }
      if (!next) break;
      ++followed;
      auto more = read(std::uint64_t{next->block} * block_size_ + next->offset, next->length);
      if (!more) return std::unexpected(more.error());
      // `area` is only a view, so the bytes it shows must be kept in continued_ while they are
      // read; the area before is done with by now.
      continued_ = std::move(*more);
      area = continued_;
    }
    return {};
  }

 private:
  GInputStream* file_;
  GCancellable* cancellable_;
  std::uint16_t block_size_;
  std::vector<std::uint8_t> continued_;
};

enum class NameMode : std::uint8_t { RockRidge, Joliet, Primary };

// A folder still to be read. Both prefixes are empty for the root and otherwise end in "/", so a
// child's path is just prefix plus name.
struct QueuedDirectory {
  std::uint32_t block;
  std::uint32_t length;
  int depth;
  std::string shown_prefix;
  std::string stored_prefix;
  bool prefixes_same = true;  // no folder above holds a name shown otherwise than stored
};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

bool cancelled(GCancellable* cancellable) {
  return g_cancellable_is_cancelled(cancellable);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ArchiveError> read_iso_bytes(GInputStream* file,
                                                                      std::uint64_t offset,
                                                                      std::uint64_t length,
                                                                      GCancellable* cancellable) {
  std::vector<std::uint8_t> out;
  if (auto read = read_iso_bytes_into(out, file, offset, length, cancellable); !read)
    return std::unexpected(read.error());
  return out;
}

namespace {

// A directory record read where it stands in the directory's bytes.
struct RecordView {
  std::optional<std::int64_t> modified;
  // The two spans point into the bytes the record was parsed from: in the walk, a view is good
  // only until the directory buffer is read into again.
  Bytes identifier;
  Bytes system_use;
  std::uint32_t data_block = 0;
  std::uint32_t data_length = 0;
  std::uint8_t flags = 0;
  std::uint8_t file_unit_size = 0;
  [[nodiscard]] bool is_dot_or_dot_dot() const {
    return identifier.size() == 1 && (identifier[0] == 0 || identifier[0] == 1);
  }
};

std::optional<RecordView> view_record(Bytes bytes, RecordingTimes& times) {
  const std::size_t n = bytes.size();
  // Byte 32, the identifier's length, must be there before it is read. The least record is 34
  // bytes: 33 fixed ones and one of identifier.
  if (n <= 32) return std::nullopt;
  const std::size_t length = bytes[0];
  const std::size_t id_length = bytes[32];
  if (length > n || length < 34 || length < 33 + id_length) return std::nullopt;
  const auto location = both_endian(bytes.subspan(2, 8));
  const auto data_length = both_endian(bytes.subspan(10, 8));
  if (!location || !data_length) return std::nullopt;
  RecordView record;
  // The second byte counts the blocks of extended attributes that stand before the data: location
  // 20 with 1 such block gives 21.
  record.data_block = *location + bytes[1];
  record.data_length = *data_length;
  record.flags = bytes[25];
  record.file_unit_size = bytes[26];
  record.identifier = bytes.subspan(33, id_length);
  // An identifier of even length is followed by a padding byte: length 1 puts the system use area
  // at 34, length 4 at 38.
  const std::size_t system_use = 33 + id_length + (id_length % 2 == 0 ? 1 : 0);
  if (system_use < length) record.system_use = bytes.subspan(system_use, length - system_use);
  record.modified = times(bytes.subspan(18, 7));
  return record;
}

// Each member's bytes that an earlier extent, in listing order, already covers. Covered
// stretches are kept merged, so every extent costs a few map steps. A member is counted once
// it is complete, while its record is still at hand.
class RepeatedBytes {
 public:
  void count(ArchiveMember& member, std::span<const IsoExtent> extents) {
    // A link's or special file's record data is never written.
    if (member.size.value_or(0) == 0) return;
    std::uint64_t repeated = 0;
    for (const IsoExtent& extent : extents) {
      if (extent.length == 0) continue;
      const std::uint64_t extent_end = extent.offset + extent.length;
      std::uint64_t start = extent.offset;
      std::uint64_t end = extent_end;
      // Steps back to a stretch that starts at or before this extent and reaches into it. With
      // 0-4096 covered, an extent of 2048-6144 repeats 2048 bytes, and the two become one stretch
      // 0-6144.
      auto it = covered_.upper_bound(start);
      if (it != covered_.begin() && std::prev(it)->second > start) --it;
      while (it != covered_.end() && it->first < extent_end) {
        repeated += std::min(extent_end, it->second) - std::max(extent.offset, it->first);
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = covered_.erase(it);
      }
      covered_.emplace(start, end);
    }
    member.repeated_bytes = repeated;
  }

 private:
  std::map<std::uint64_t, std::uint64_t> covered_;  // start to end, disjoint
};

// Makes the pages of the vector's room for `count` more elements present and writable in one
// call: filled one by one, a listing of many members takes a page fault every few members.
template <typename T>
void prefault_room(std::vector<T>& v, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  count = std::min(count, v.capacity() - v.size());
  const auto from = reinterpret_cast<std::uintptr_t>(v.data() + v.size()) & ~(page - 1);
  // Both ends are rounded down to a page: with 4096-byte pages, 5000 to 13000 becomes 4096 to
  // 12288. The last partial page is left to fault in by itself.
  const auto to = reinterpret_cast<std::uintptr_t>(v.data() + v.size() + count) & ~(page - 1);
  // Only a speed-up: a kernel without it answers EINVAL, and the pages fault in as written.
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)v;
  (void)count;
#endif
}

}  // namespace

std::optional<IsoDirectoryRecord> read_iso_directory_record(std::span<const std::uint8_t> bytes) {
  RecordingTimes times;
  const auto view = view_record(bytes, times);
  if (!view) return std::nullopt;
  IsoDirectoryRecord record;
  record.modified = view->modified;
  record.identifier = text(view->identifier);
  record.system_use = text(view->system_use);
  record.data_block = view->data_block;
  record.data_length = view->data_length;
  record.flags = view->flags;
  record.file_unit_size = view->file_unit_size;
  return record;
}

std::expected<IsoVolumeRoot, ArchiveError> read_iso_volume_root(
    std::span<const std::uint8_t, kIsoSector> descriptor) {
  const std::uint16_t block_size =
      static_cast<std::uint16_t>(descriptor[128] | (descriptor[129] << 8));
  // Block numbers are multiplied by this size to find their bytes, so other values are refused
  // here.
  if (block_size != 512 && block_size != 1024 && block_size != 2048)
    return std::unexpected(damaged());
  auto root = read_iso_directory_record(descriptor.subspan(156, 34));
  if (!root || (root->flags & 0x02) == 0) return std::unexpected(damaged());
  return IsoVolumeRoot{std::move(*root), block_size};
}

std::expected<IsoListing, ArchiveError> IsoReader::open(Ref<GInputStream> file,
                                                        std::size_t max_members,
                                                        Ref<GCancellable> cancellable) {
  GCancellable* cancel = cancellable.get();
  std::optional<IsoVolumeRoot> primary, joliet;
  // Takes the first primary and the first Joliet descriptor up to the terminator (type 255), or
  // within 64 sectors if none comes. A sector without the "CD001" mark is damage.
  for (int sector = 0; sector < kDescriptorSectors; ++sector) {
    if (cancelled(cancel)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
    auto bytes =
        read_iso_bytes(file.get(), kIsoDescriptorStart + sector * kIsoSector, kIsoSector, cancel);
    if (!bytes) return std::unexpected(bytes.error());
    const std::span<const std::uint8_t, kIsoSector> d(bytes->data(), kIsoSector);
    if (text(d.subspan(1, 5)) != "CD001") return std::unexpected(damaged());
    if (d[0] == 255) break;
    if (d[0] == 1 && !primary) {
      auto root = read_iso_volume_root(d);
      if (!root) return std::unexpected(root.error());
      primary = std::move(*root);
    } else if (d[0] == 2 && !joliet && d[88] == 0x25 && d[89] == 0x2F &&
               (d[90] == 0x40 || d[90] == 0x43 || d[90] == 0x45)) {
      // The three escape sequences just tested, "%/@", "%/C" and "%/E", mark Joliet; other
      // supplementary descriptors are passed over.
      auto root = read_iso_volume_root(d);
      if (!root) return std::unexpected(root.error());
      joliet = std::move(*root);
    }
  }
  if (!primary) return std::unexpected(damaged());
  // File data past the image's end (a cut download) is not looked for here: the rest of the
  // image still lists and reads, and only reading such a member finds it truncated.

  std::optional<std::size_t> skip;
  {
    // Rock Ridge is recognised in the root folder's first record by an SP entry with the check
    // bytes BE EF. The byte after them says how much of a record's system use area to skip; a skip
    // of 0 still selects Rock Ridge, as the optional is then set.
    Walk probe(file.get(), cancel, primary->block_size);
    const std::uint64_t size = std::min<std::uint64_t>(
        std::max<std::uint64_t>(primary->root.data_length, 34), primary->block_size);
    auto bytes = probe.read(std::uint64_t{primary->root.data_block} * primary->block_size, size);
    if (!bytes) return std::unexpected(bytes.error());
    auto dot = read_iso_directory_record(*bytes);
    if (!dot) return std::unexpected(damaged());
    const std::string& su = dot->system_use;
    if (su.size() > 6 && su[0] == 'S' && su[1] == 'P' && static_cast<std::uint8_t>(su[2]) >= 7 &&
        static_cast<std::uint8_t>(su[4]) == 0xBE && static_cast<std::uint8_t>(su[5]) == 0xEF)
      skip = static_cast<std::uint8_t>(su[6]);
  }
  const NameMode mode = skip ? NameMode::RockRidge : joliet ? NameMode::Joliet : NameMode::Primary;
  const IsoVolumeRoot& root = mode == NameMode::Joliet ? *joliet : *primary;
  const std::uint16_t block_size = root.block_size;
  Walk walk(file.get(), cancel, block_size);

  IsoListing listing;
  listing.block_size = block_size;
  std::deque<QueuedDirectory> queue{{root.root.data_block, root.root.data_length, 0, {}, {}, true}};
  std::unordered_set<std::uint32_t> read_blocks;
  std::uint64_t directory_total = 0;
  std::uint64_t text_total = 0;
  DosClock dos_clock;
  // Buffers kept from record to record: most names then cost no allocation of their own.
  RockRidge rr;
  std::string name;
  std::string stored_name;
  std::string shown_name;
  std::vector<std::uint8_t> directory;
  RecordingTimes times;
  RepeatedBytes repeated;
  std::uint64_t queued_bytes = root.root.data_length;  // the lengths of the queued directories
  while (!queue.empty()) {
    const QueuedDirectory dir = std::move(queue.front());
    queue.pop_front();
    queued_bytes -= dir.length;
    if (cancelled(cancel)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
    // A block already read is passed over, which ends loops in which a folder leads back to one
    // above it.
    if (!read_blocks.insert(dir.block).second) continue;
    // Checked before the read, so the directory buffer never grows past the limit.
    directory_total = saturating_add(directory_total, dir.length);
    if (directory_total > kDirectoryLimit)
      return std::unexpected(ArchiveError::of(Kind::TooManyMembers));
    if (auto read = walk.read_into(directory, std::uint64_t{dir.block} * block_size, dir.length); !read)
      return std::unexpected(read.error());
    const std::vector<std::uint8_t>& data = directory;
    // Room for as many members as the directory can hold records, or, once some are listed,
    // for what this and the queued directories hold at the members a byte seen so far: the
    // array then grows about once rather than moving every member at each doubling.
    std::size_t room = listing.members.size() + data.size() / 34;
    const std::uint64_t seen = directory_total - dir.length;
    if (seen > 0) {
      // With 20480 bytes seen, 200 members listed, 2048 bytes here and 38912 queued, 40960 are
      // pending and 400 more members expected. An eighth on top makes the room 650, rather than
      // the 260 that the record count alone gives.
      const std::uint64_t pending =
          std::min(data.size() + queued_bytes, kDirectoryLimit - seen);
      const std::uint64_t expected = pending * listing.members.size() / seen;
      room = std::max<std::uint64_t>(room, listing.members.size() + expected + expected / 8);
    }
    room = std::min(max_members, room);
    if (room > listing.members.capacity()) {
      const std::size_t grown = std::min(max_members, 2 * listing.members.capacity());
      listing.members.reserve(std::max(room, grown));
      listing.extents.reserve(std::max(room, grown));
    }
    // The records' lengths alone, for the room the members of this directory take.
    std::size_t records = 0;
    for (std::size_t r = 0; r < data.size();) {
      if (data[r] == 0) {
        r = (r / block_size + 1) * block_size;
      } else {
        ++records;
        r += data[r];
      }
    }
    prefault_room(listing.members, records);
    std::optional<std::pair<std::string, std::size_t>> multi;  // name and member of an open chain
    std::size_t at = 0;
    while (at < data.size()) {
      if (data[at] == 0) {
        // Records do not cross blocks, and a zero length byte means the rest of the block is
        // padding: from 2000, with 2048-byte blocks, the walk goes on at 2048.
        at = (at / block_size + 1) * block_size;
        continue;
      }
      const auto record = view_record(Bytes(data).subspan(at), times);
      if (!record) return std::unexpected(damaged());
      at += data[at];
      if (record->is_dot_or_dot_dot() || (record->flags & 0x04) != 0) continue;
      rr.clear();
      if (mode == NameMode::RockRidge) {
        if (auto parsed = walk.rock_ridge(record->system_use, *skip, rr); !parsed)
          return std::unexpected(parsed.error());
        if (rr.relocated) continue;
      }
      if (!rr.has_name && mode == NameMode::Joliet)
        name = joliet_name(text_view(record->identifier));
      else if (!rr.has_name)
        name = primary_name(text_view(record->identifier));
      const std::string& raw_name = rr.has_name ? rr.name : name;
      const bool is_folder = (record->flags & 0x02) != 0 || rr.child_block.has_value();

      // A file in several extents has one record for each, all of the same name, with flag 0x80 on
      // all but the last. Their lengths add up in the member: 4294965248 and 1000000 make
      // 4295965248, more than one 32-bit length can hold.
      if (multi && multi->first == raw_name && !is_folder) {
        ArchiveMember& member = listing.members[multi->second];
        if (member.compressed_size >
            std::numeric_limits<std::uint64_t>::max() - record->data_length)
          return std::unexpected(damaged());
        member.compressed_size += record->data_length;
        member.size = member.compressed_size;
        const std::uint64_t offset = std::uint64_t{record->data_block} * block_size;
        // The open chain's member is still the last one listed, as a new member closes the chain;
        // append_to_last relies on that.
        if (record->data_length != 0) listing.extents.append_to_last({offset, record->data_length});
        if ((record->flags & 0x80) == 0) multi.reset();
        continue;
      }
      multi.reset();

      std::uint32_t child_block = record->data_block;
      std::uint32_t child_length = record->data_length;
      if (rr.child_block) {
        auto target = walk.read(std::uint64_t{*rr.child_block} * block_size, 34);
        if (!target) return std::unexpected(target.error());
        const auto dot = view_record(*target, times);
        if (!dot || !dot->is_dot_or_dot_dot()) return std::unexpected(damaged());
        child_block = *rr.child_block;
        child_length = dot->data_length;
      }
      if (listing.members.size() >= max_members)
        return std::unexpected(ArchiveError::of(Kind::TooManyMembers));

      // Most names are ASCII with neither "/" nor NUL: valid as they are and shown as stored.
      const bool plain = std::ranges::all_of(raw_name, [](char c) {
        return c != '/' && c != '\0' && static_cast<std::uint8_t>(c) < 0x80;
      });
      if (!plain) assign_valid_utf8(stored_name, raw_name);
      const std::string& stored = plain ? raw_name : stored_name;
      const bool shown_differs =
          !plain && std::ranges::any_of(stored, [](char c) { return c == '/' || c == '\0'; });
      // In the shown path a slash only separates folders or marks one, so a slash inside a name is
      // replaced, as is NUL; stored_path keeps both.
      if (shown_differs) {
        shown_name.clear();
        for (char c : stored) {
          if (c == '/' || c == '\0')
            shown_name += kReplacement;
          else
            shown_name += c;
        }
      }
      const std::string& shown = shown_differs ? shown_name : stored;
      const std::string_view folder_mark = is_folder ? "/" : "";
      const std::size_t index = listing.members.size();
      // The previous member is complete only now, since further extents could join it until a new
      // member starts.
      if (index > 0) repeated.count(listing.members[index - 1], listing.extents[index - 1]);
      ArchiveMember& member = listing.members.emplace_back();
      listing.extents.add_member();
      member.name = shown;
      member.path.reserve(dir.shown_prefix.size() + shown.size() + folder_mark.size());
      member.path.append(dir.shown_prefix).append(shown).append(folder_mark);
      const bool prefixes_same = dir.prefixes_same && !shown_differs;
      if (prefixes_same) {
        member.stored_path = member.path;
      } else {
        member.stored_path.reserve(dir.stored_prefix.size() + stored.size() + folder_mark.size());
        member.stored_path.append(dir.stored_prefix).append(stored).append(folder_mark);
      }
      const bool read_later = is_folder && dir.depth < kReadDepth;
      const std::uint64_t path_text = member.path.size() + member.stored_path.size();
      const std::uint64_t link_text = rr.has_link && !is_folder ? rr.link.size() : 0;
      // A folder to be read counts twice because its paths are copied into the queue: "docs/"
      // shown and stored is 10 bytes, counted as 20.
      text_total = saturating_add(text_total, read_later ? 2 * path_text : path_text + link_text);
      if (text_total > kTextLimit) return std::unexpected(ArchiveError::of(Kind::NamesTooLong));

      // A mode's type bits are used only for special files, so a mode cannot turn a folder into a
      // regular file or the reverse: whether the member is a folder was settled above from the
      // record.
      std::uint32_t type = 0100000;
      std::uint32_t permissions = 0644;
      std::uint64_t size = record->data_length;
      if (is_folder) {
        type = 0040000;
        permissions = 0755;
        size = 0;
      } else if (rr.has_link) {
        type = 0120000;
        size = 0;
      } else if (rr.mode && (*rr.mode & 0170000) != 0 && (*rr.mode & 0170000) != 0100000 &&
                 (*rr.mode & 0170000) != 0040000) {
        type = *rr.mode & 0170000;
        size = 0;
      }
      if (rr.mode) permissions = *rr.mode & 07777;
      // The Unix mode goes in the upper half, as ZIP keeps it: 0100644, which is 0x81A4, becomes
      // 0x81A40000.
      member.external_attributes = (type | permissions) << 16;
      if (!is_folder) member.size = size;
      member.compressed_size = size;
      // A nonzero unit size means interleaved data, which does not lie in one stretch; open_member
      // refuses such a member.
      member.method = record->file_unit_size != 0 ? MemberMethod::Other : MemberMethod::Stored;
      member.method_number = 0xFFFF;
      member.time = record->modified;
      if (record->modified) {
        const DosDateTime dos = dos_clock(*record->modified);
        member.dos_date = dos.date;
        member.dos_time = dos.time;
      }

      if (read_later) {
        queue.push_back({child_block, child_length, dir.depth + 1, member.path, member.stored_path,
                         prefixes_same});
        queued_bytes += child_length;
      }
      if (!is_folder) {
        const std::uint64_t offset = std::uint64_t{record->data_block} * block_size;
        // An empty extent adds nothing to read; most files of some images are empty.
        if (record->data_length != 0) listing.extents.append_to_last({offset, record->data_length});
      }
      if (rr.has_link && !is_folder) listing.link_targets.emplace(index, rr.link);
      // Kept as an index because the member array may move when it grows.
      if (!is_folder && (record->flags & 0x80) != 0) multi.emplace(raw_name, index);
    }
  }
  if (!listing.members.empty())
    repeated.count(listing.members.back(), listing.extents[listing.members.size() - 1]);
  listing.file = std::move(file);
  listing.cancellable = std::move(cancellable);
  return listing;
}

std::expected<IsoMemberReader, ArchiveError> IsoReader::open_member(const IsoListing& listing,
                                                                    std::size_t index) {
  const ArchiveMember& member = listing.members[index];
  if (member.method == MemberMethod::Other && member.method_number == 0xFFFF)
    return std::unexpected(ArchiveError::of(Kind::ZipMethodUnsupported));
  return IsoMemberReader(listing.extents[index], listing.file, listing.cancellable);
}

std::expected<std::size_t, ArchiveError> IsoMemberReader::read(std::span<std::uint8_t> buffer) {
  // Passes extents that are used up, so that for a buffer with room a return of 0 means the end of
  // the member, not of an extent.
  while (extent_ < extents_.size() && offset_ >= extents_[extent_].length) {
    ++extent_;
    offset_ = 0;
  }
  if (extent_ == extents_.size() || buffer.empty()) return 0;
  if (g_cancellable_is_cancelled(cancellable_.get()))
    return std::unexpected(ArchiveError::of(Kind::Cancelled));
  const IsoExtent& extent = extents_[extent_];
  GError* error = nullptr;
  // Seeks only at the start of an extent; later reads go on from where the stream stands, so
  // nothing else may move it between the reads of one member.
  if (offset_ == 0 && !g_seekable_seek(G_SEEKABLE(file_.get()), static_cast<goffset>(extent.offset),
                                       G_SEEK_SET, cancellable_.get(), &error))
    return std::unexpected(gio_failure(error));
  // One call stays within one extent: 100000 bytes read into a 65536-byte buffer come as at most
  // 65536 and then the rest.
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), extent.length - offset_));
  const gssize got =
      g_input_stream_read(file_.get(), buffer.data(), want, cancellable_.get(), &error);
  if (got < 0) return std::unexpected(gio_failure(error));
  if (got == 0) return std::unexpected(ArchiveError::of(Kind::TruncatedMember));
  offset_ += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

}  // namespace tw
