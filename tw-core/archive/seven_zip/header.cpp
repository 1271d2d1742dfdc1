#include "tw-core/archive/seven_zip/header.hpp"
#include "tw-core/archive/seven_zip/property_ids.hpp"

#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace tw::seven_zip {

namespace {

using Bytes = std::span<const std::uint8_t>;
using Kind = ArchiveError::Kind;

// Thrown inside the parser only and turned into a value at its three entry points.
struct Refusal {
  Kind kind;
};

[[noreturn]] void refuse(Kind kind) {
  throw Refusal{kind};
}
[[noreturn]] void damaged() {
  refuse(Kind::Damaged7z);
}

std::uint64_t checked_add(std::uint64_t a, std::uint64_t b) {
  if (b > std::numeric_limits<std::uint64_t>::max() - a) damaged();
  return a + b;
}

class Cursor {
 public:
  explicit Cursor(Bytes bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t position() const { return at_; }
  [[nodiscard]] std::size_t left() const { return bytes_.size() - at_; }
  [[nodiscard]] bool at_end() const { return at_ == bytes_.size(); }

  std::uint8_t byte() {
    if (left() < 1) damaged();
    return bytes_[at_++];
  }
  Bytes take(std::uint64_t n) {
    if (n > left()) damaged();
    Bytes out = bytes_.subspan(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return out;
  }
  void seek(std::uint64_t position) {
    if (position > bytes_.size()) damaged();
    at_ = static_cast<std::size_t>(position);
  }
  std::uint32_t u32() {
    Bytes b = take(4);
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = (v << 8) | b[i];
    return v;
  }
  std::uint64_t u64() {
    Bytes b = take(8);
    std::uint64_t v = 0;
    for (std::size_t i = 8; i-- > 0;) v = (v << 8) | b[i];
    return v;
  }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
};

std::uint64_t read_7z_number(Cursor& in) {
  const std::uint8_t first = in.byte();
  int count = 0;
  while (count < 8 && (first & (0x80 >> count)) != 0) ++count;
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<std::uint64_t>(in.byte()) << (8 * i);
  if (count < 8) {
    const std::uint64_t high = first & ((0x80u >> count) - 1);
    value |= high << (8 * count);
  }
  return value;
}

// A count that sizes a list: over the limit is too many, more than the bytes left can describe
// is damage.
std::uint64_t read_count(Cursor& in) {
  const std::uint64_t n = read_7z_number(in);
  if (n > kCountLimit) refuse(Kind::TooManyMembers);
  if (n > 8 * static_cast<std::uint64_t>(in.left())) damaged();
  return n;
}

std::vector<bool> read_bits(Cursor& in, std::uint64_t n) {
  Bytes b = in.take((n + 7) / 8);
  std::vector<bool> bits(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (b[i / 8] & (0x80 >> (i % 8))) != 0;
  return bits;
}

std::vector<bool> read_7z_bit_vector(Cursor& in, std::uint64_t n) {
  if (in.byte() != 0) return std::vector<bool>(static_cast<std::size_t>(n), true);
  return read_bits(in, n);
}

// Reads CRCs that the listing does not need; gives the id that follows them.
std::uint8_t skip_digests(Cursor& in, std::uint64_t n) {
  for (bool defined : read_7z_bit_vector(in, n))
    if (defined) in.u32();
  return in.byte();
}

struct RawFolder {
  std::vector<Coder> coders;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bind_pairs;  // in stream, out stream
  std::vector<std::uint64_t> packed_streams;                        // in-stream indices
  std::vector<std::uint64_t> unpack_sizes;                          // one per out stream
  std::uint64_t total_in = 0;
  std::uint64_t total_out = 0;
  std::optional<std::uint32_t> crc;
  std::uint64_t unpack_stream_count = 1;
};

struct StreamsInfo {
  std::uint64_t pack_position = 0;
  std::vector<std::uint64_t> pack_sizes;
  std::vector<RawFolder> folders;
  std::vector<std::uint64_t> substream_sizes;
  std::vector<std::optional<std::uint32_t>> substream_crcs;  // one per substream size
  std::optional<std::uint64_t> substreams_insert_at;
};

// The lowest in stream that no bind pair names.
std::optional<std::uint64_t> first_unbound_in_stream(const RawFolder& f) {
  for (std::uint64_t i = 0; i < f.total_in; ++i)
    if (std::ranges::none_of(f.bind_pairs, [&](const auto& p) { return p.first == i; })) return i;
  return std::nullopt;
}

std::uint64_t folder_unpack_size(const RawFolder& f) {
  for (std::uint64_t i = f.total_out; i-- > 0;) {
    if (std::ranges::any_of(f.bind_pairs, [&](const auto& p) { return p.second == i; })) continue;
    return i < f.unpack_sizes.size() ? f.unpack_sizes[static_cast<std::size_t>(i)] : 0;
  }
  return 0;
}

void read_pack_info(Cursor& in, StreamsInfo& info) {
  info.pack_position = read_7z_number(in);
  const std::uint64_t count = read_count(in);
  std::uint8_t id = in.byte();
  if (id == kSize) {
    info.pack_sizes.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) info.pack_sizes.push_back(read_7z_number(in));
    id = in.byte();
  }
  if (info.pack_sizes.size() != count) damaged();
  if (id == kCrc) id = skip_digests(in, count);
  if (id != kEnd) damaged();
}

RawFolder read_folder(Cursor& in) {
  RawFolder f;
  const std::uint64_t coder_count = read_7z_number(in);
  if (coder_count < 1 || coder_count > 32) damaged();
  for (std::uint64_t c = 0; c < coder_count; ++c) {
    const std::uint8_t flags = in.byte();
    if ((flags & 0x80) != 0) damaged();  // alternative methods
    Coder coder;
    Bytes id = in.take(flags & 0x0F);
    coder.method_id.assign(id.begin(), id.end());
    if ((flags & 0x10) != 0) {
      coder.in_streams = read_7z_number(in);
      coder.out_streams = read_7z_number(in);
      if (coder.in_streams > 32 || coder.out_streams > 32) damaged();
    }
    coder.properties_position = in.position();
    if ((flags & 0x20) != 0) {
      const std::uint64_t size = read_7z_number(in);
      if (size > in.left() || size > 256) damaged();
      coder.properties_position = in.position();
      Bytes props = in.take(size);
      coder.properties.assign(props.begin(), props.end());
    }
    f.total_in += coder.in_streams;
    f.total_out += coder.out_streams;
    f.coders.push_back(std::move(coder));
  }
  if (f.total_out == 0) damaged();
  for (std::uint64_t i = 0; i + 1 < f.total_out; ++i) {
    const std::uint64_t in_index = read_7z_number(in);
    const std::uint64_t out_index = read_7z_number(in);
    if (in_index >= f.total_in || out_index >= f.total_out) damaged();
    f.bind_pairs.emplace_back(in_index, out_index);
  }
  if (f.total_in < f.bind_pairs.size()) damaged();
  const std::uint64_t packed = f.total_in - f.bind_pairs.size();
  if (packed == 1) {
    const auto unbound = first_unbound_in_stream(f);
    if (!unbound) damaged();
    f.packed_streams.push_back(*unbound);
  } else {
    for (std::uint64_t i = 0; i < packed; ++i) {
      const std::uint64_t index = read_7z_number(in);
      if (index >= f.total_in) damaged();
      f.packed_streams.push_back(index);
    }
  }
  return f;
}

void read_unpack_info(Cursor& in, StreamsInfo& info) {
  if (in.byte() != kFolder) damaged();
  const std::uint64_t count = read_count(in);
  if (in.byte() != 0) damaged();  // folders stored elsewhere
  info.folders.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) info.folders.push_back(read_folder(in));
  if (in.byte() != kCodersUnpackSize) damaged();
  for (RawFolder& f : info.folders)
    for (std::uint64_t i = 0; i < f.total_out; ++i) f.unpack_sizes.push_back(read_7z_number(in));
  std::uint8_t id = in.byte();
  if (id == kCrc) {
    const std::vector<bool> defined = read_7z_bit_vector(in, info.folders.size());
    for (std::size_t i = 0; i < defined.size(); ++i)
      if (defined[i]) info.folders[i].crc = in.u32();
    id = in.byte();
  }
  if (id != kEnd) damaged();
}

void read_substreams_info(Cursor& in, StreamsInfo& info) {
  std::uint8_t id = in.byte();
  if (id == kNumUnpackStream) {
    std::uint64_t total = 0;
    for (RawFolder& f : info.folders) {
      f.unpack_stream_count = read_count(in);
      total += f.unpack_stream_count;
      if (total > kCountLimit) refuse(Kind::TooManyMembers);
    }
    id = in.byte();
  }
  const bool sizes = id == kSize;
  for (const RawFolder& f : info.folders) {
    if (f.unpack_stream_count == 0) continue;
    const std::uint64_t unpack = folder_unpack_size(f);
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i + 1 < f.unpack_stream_count; ++i) {
      const std::uint64_t size = sizes ? read_7z_number(in) : 0;
      sum = checked_add(sum, size);
      info.substream_sizes.push_back(size);
    }
    if (sum > unpack) damaged();
    info.substream_sizes.push_back(unpack - sum);
  }
  if (sizes) id = in.byte();
  // A folder of one stream with a CRC of its own lends it to that stream; the others' CRCs
  // follow in stream order.
  std::vector<std::size_t> digest_slots;
  for (const RawFolder& f : info.folders)
    for (std::uint64_t i = 0; i < f.unpack_stream_count; ++i) {
      const bool own = f.unpack_stream_count == 1 && f.crc;
      if (!own) digest_slots.push_back(info.substream_crcs.size());
      info.substream_crcs.push_back(own ? f.crc : std::nullopt);
    }
  if (id == kCrc) {
    const std::vector<bool> defined = read_7z_bit_vector(in, digest_slots.size());
    for (std::size_t i = 0; i < defined.size(); ++i)
      if (defined[i]) info.substream_crcs[digest_slots[i]] = in.u32();
    id = in.byte();
  }
  if (id != kEnd) damaged();
}

StreamsInfo read_7z_streams_info(Cursor& in) {
  StreamsInfo info;
  std::uint8_t id = in.byte();
  if (id == kPackInfo) {
    read_pack_info(in, info);
    id = in.byte();
  }
  if (id == kUnpackInfo) {
    read_unpack_info(in, info);
    id = in.byte();
  }
  bool substreams = false;
  if (id == kSubStreamsInfo) {
    read_substreams_info(in, info);
    substreams = true;
    id = in.byte();
  }
  if (id != kEnd) damaged();
  if (!substreams && !info.folders.empty()) {
    for (const RawFolder& f : info.folders) {
      info.substream_sizes.push_back(folder_unpack_size(f));
      info.substream_crcs.push_back(f.crc);
    }
    info.substreams_insert_at = in.position() - 1;
  }
  return info;
}

bool same_id(const std::vector<std::uint8_t>& id, std::initializer_list<std::uint8_t> want) {
  return std::ranges::equal(id, want);
}

bool is_bcj2(const Coder& c) {
  return same_id(c.method_id, {0x03, 0x03, 0x01, 0x1B});
}

// Every coder has one out stream here, so out stream k is coder k's output.
bool coder_graph_is_sound(const RawFolder& f) {
  std::vector<std::uint64_t> bound_in, bound_out;
  for (const auto& [i, o] : f.bind_pairs) {
    bound_in.push_back(i);
    bound_out.push_back(o);
  }
  if (!all_distinct(bound_in) || !all_distinct(bound_out) || !all_distinct(f.packed_streams))
    return false;
  for (std::uint64_t p : f.packed_streams)
    if (std::ranges::contains(bound_in, p)) return false;
  std::optional<std::size_t> final_coder;
  for (std::size_t c = 0; c < f.coders.size() && !final_coder; ++c)
    if (!std::ranges::contains(bound_out, c)) final_coder = c;
  if (!final_coder) return false;
  const Coder& last = f.coders[*final_coder];
  if (last.in_streams != 1 && !(is_bcj2(last) && last.in_streams == 4)) return false;

  std::vector<std::uint64_t> first_in(f.coders.size());
  for (std::size_t c = 1; c < f.coders.size(); ++c)
    first_in[c] = first_in[c - 1] + f.coders[c - 1].in_streams;
  std::vector<bool> seen(f.coders.size(), false);
  std::vector<std::size_t> pending{*final_coder};
  while (!pending.empty()) {
    const std::size_t c = pending.back();
    pending.pop_back();
    if (seen[c]) return false;
    seen[c] = true;
    if (c != *final_coder && f.coders[c].in_streams > 1) return false;
    for (std::uint64_t k = 0; k < f.coders[c].in_streams; ++k) {
      const std::uint64_t stream = first_in[c] + k;
      auto pair =
          std::ranges::find(f.bind_pairs, stream, &std::pair<std::uint64_t, std::uint64_t>::first);
      if (pair != f.bind_pairs.end()) {
        if (pair->second >= f.coders.size()) return false;
        pending.push_back(static_cast<std::size_t>(pair->second));
      } else if (!std::ranges::contains(f.packed_streams, stream)) {
        return false;
      }
    }
  }
  return std::ranges::all_of(seen, [](bool s) { return s; });
}

// None when the coder is accepted, else the status it gives its folder.
std::optional<FolderStatus> judge_coder(const Coder& c) {
  const auto& id = c.method_id;
  const auto& p = c.properties;
  if (same_id(id, {0x21})) {
    if (p.empty() || p[0] > 40) return FolderStatus::UnsupportedMethod;
    if (p[0] == 40 || lzma2_dictionary_size(p[0]) > kDictionaryLimit)
      return FolderStatus::DecoderMemory;
    return std::nullopt;
  }
  if (same_id(id, {0x03, 0x01, 0x01})) {
    if (p.size() < 5 || p[0] > 224) return FolderStatus::UnsupportedMethod;
    const std::uint32_t dictionary =
        p[1] | (p[2] << 8) | (p[3] << 16) | (static_cast<std::uint32_t>(p[4]) << 24);
    if (dictionary > kDictionaryLimit) return FolderStatus::DecoderMemory;
    return std::nullopt;
  }
  if (is_bcj2(c))
    return c.in_streams == 4 ? std::nullopt : std::optional(FolderStatus::UnsupportedMethod);
  static constexpr std::initializer_list<std::uint8_t> kAlways[] = {
      {0x00},
      {0x03},
      {0x0A},
      {0x0B},
      {0x04, 0x02, 0x02},
      {0x03, 0x03, 0x01, 0x03},
      {0x03, 0x03, 0x02, 0x05},
      {0x03, 0x03, 0x04, 0x01},
      {0x03, 0x03, 0x05, 0x01},
      {0x03, 0x03, 0x07, 0x01},
      {0x03, 0x03, 0x08, 0x05},
  };
  for (const auto& known : kAlways)
    if (same_id(id, known)) return std::nullopt;
  return FolderStatus::UnsupportedMethod;
}

FolderStatus judge_folder(const RawFolder& f) {
  if (std::ranges::any_of(f.coders, [](const Coder& c) {
        return same_id(c.method_id, {0x06, 0xF1, 0x07, 0x01});
      }))
    return FolderStatus::Encrypted;
  if (std::ranges::any_of(f.coders, [](const Coder& c) { return c.out_streams != 1; }))
    return FolderStatus::UnsupportedMethod;
  if (!coder_graph_is_sound(f)) return FolderStatus::UnsupportedMethod;
  for (const Coder& c : f.coders)
    if (auto status = judge_coder(c)) return *status;
  return FolderStatus::Supported;
}

std::vector<Folder> build_7z_folders(StreamsInfo& info, std::uint64_t archive_length) {
  const std::uint64_t base = checked_add(32, info.pack_position);
  std::vector<std::uint64_t> starts;
  starts.reserve(info.pack_sizes.size());
  std::uint64_t end = base;
  for (std::uint64_t size : info.pack_sizes) {
    starts.push_back(end);
    end = checked_add(end, size);
  }
  if (end > archive_length) damaged();

  std::vector<Folder> folders;
  folders.reserve(info.folders.size());
  std::size_t next_pack = 0;
  for (RawFolder& raw : info.folders) {
    const std::size_t need = raw.packed_streams.size();
    if (need == 0 || need > info.pack_sizes.size() - next_pack) damaged();
    Folder folder;
    folder.pack_start = starts[next_pack];
    for (std::size_t i = 0; i < need; ++i) {
      folder.packed_size = checked_add(folder.packed_size, info.pack_sizes[next_pack + i]);
      folder.pack_sizes.push_back(info.pack_sizes[next_pack + i]);
    }
    next_pack += need;
    folder.status = judge_folder(raw);
    if (std::ranges::all_of(raw.coders, [](const Coder& c) { return c.out_streams == 1; }))
      for (std::size_t k = 0; k < raw.coders.size() && k < raw.unpack_sizes.size(); ++k)
        raw.coders[k].unpack_size = raw.unpack_sizes[k];
    folder.crc = raw.crc;
    folder.unpack_size = folder_unpack_size(raw);
    folder.unpack_stream_count = raw.unpack_stream_count;
    folder.coders = std::move(raw.coders);
    folder.bind_pairs = std::move(raw.bind_pairs);
    folder.packed_streams = std::move(raw.packed_streams);
    folders.push_back(std::move(folder));
  }
  return folders;
}

// UTF-16LE units to UTF-8; none for a lone surrogate.
std::optional<std::string> utf16_name(Bytes units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); i += 2) {
    std::uint32_t u = units[i] | (units[i + 1] << 8);
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= units.size()) return std::nullopt;
      const std::uint32_t low = units[i + 2] | (units[i + 3] << 8);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    char buffer[6];
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(u), buffer)));
  }
  return out;
}

std::vector<std::string> read_names(Bytes data, std::uint64_t file_count) {
  std::vector<std::string> names;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    // Stop as soon as the names cannot match the files, so zeros cannot make a huge list.
    if (names.size() >= file_count) damaged();
    auto name = utf16_name(data.subspan(start, end - start));
    if (!name) damaged();
    names.push_back(std::move(*name));
  };
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    if (data[i] == 0 && data[i + 1] == 0) {
      take(i);
      start = i + 2;
    }
  }
  if (start < data.size()) take(data.size());
  if (names.size() != file_count) damaged();
  return names;
}

std::vector<FileEntry> read_7z_files_info(Cursor& in) {
  const std::uint64_t count = read_count(in);
  std::vector<FileEntry> files(static_cast<std::size_t>(count));
  std::optional<std::vector<bool>> empty_stream, empty_file, anti;
  std::uint64_t empty_count = 0;
  bool have_names = false;
  for (;;) {
    const std::uint8_t type = in.byte();
    if (type == kEnd) break;
    const std::uint64_t size = read_7z_number(in);
    if (size > in.left()) damaged();
    const std::uint64_t start = in.position();
    switch (type) {
      case kEmptyStream:
        if (empty_stream) damaged();
        empty_stream = read_bits(in, count);
        empty_count = static_cast<std::uint64_t>(std::ranges::count(*empty_stream, true));
        break;
      case kEmptyFile:
      case kAnti:
        if (!empty_stream) damaged();
        (type == kEmptyFile ? empty_file : anti) = read_bits(in, empty_count);
        break;
      case kNames: {
        if (size == 0 || size % 2 == 0) damaged();
        if (in.byte() != 0) damaged();
        const std::vector<std::string> names = read_names(in.take(size - 1), count);
        for (std::size_t i = 0; i < files.size(); ++i) files[i].name = names[i];
        have_names = true;
        in.seek(start + size);
        break;
      }
      case kCreationTime:
      case kAccessTime:
      case kModificationTime: {
        const std::vector<bool> defined = read_7z_bit_vector(in, count);
        if (in.byte() != 0) damaged();
        for (std::size_t i = 0; i < files.size(); ++i) {
          if (!defined[i]) {
            if (type == kModificationTime) files[i].modified.reset();
            continue;
          }
          const std::uint64_t value = in.u64();
          if (type == kModificationTime) files[i].modified = value;
        }
        break;
      }
      case kAttributes: {
        const std::vector<bool> defined = read_7z_bit_vector(in, count);
        if (in.byte() != 0) damaged();
        for (std::size_t i = 0; i < files.size(); ++i) {
          if (defined[i])
            files[i].attributes = in.u32();
          else
            files[i].attributes.reset();
        }
        break;
      }
      case kStartPosition:
        damaged();
      default:
        in.take(size);
        break;
    }
    if (in.at_end()) damaged();
  }
  if (count > 0 && !have_names) damaged();
  if (empty_stream) {
    std::size_t empty_index = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!(*empty_stream)[i]) continue;
      FileEntry& f = files[i];
      f.has_stream = false;
      if (empty_file && empty_index >= empty_file->size()) damaged();
      if (anti && empty_index >= anti->size()) damaged();
      f.is_directory = !(empty_file && (*empty_file)[empty_index]);
      f.is_anti = anti && (*anti)[empty_index];
      ++empty_index;
    }
  }
  return files;
}

void assign_7z_files_to_folders(std::vector<FileEntry>& files, const std::vector<Folder>& folders,
                                const std::vector<std::uint64_t>& sizes) {
  const auto with_stream = std::ranges::count_if(files, &FileEntry::has_stream);
  if (static_cast<std::size_t>(with_stream) != sizes.size()) damaged();
  std::size_t folder = 0;
  std::uint64_t within = 0;
  std::size_t next_size = 0;
  for (FileEntry& f : files) {
    if (!f.has_stream) {
      f.folder.reset();
      f.size = 0;
      continue;
    }
    if (within == 0) {
      while (folder < folders.size() && folders[folder].unpack_stream_count == 0) ++folder;
      if (folder >= folders.size()) damaged();
    }
    f.folder = folder;
    f.size = sizes[next_size++];
    if (++within == folders[folder].unpack_stream_count) {
      ++folder;
      within = 0;
    }
  }
}

template <typename Parse>
auto guarded(Parse parse) -> std::expected<decltype(parse()), ArchiveError> {
  try {
    return parse();
  } catch (const Refusal& refusal) {
    return std::unexpected(ArchiveError::of(refusal.kind));
  }
}

}  // namespace

std::uint64_t lzma2_dictionary_size(std::uint8_t property) {
  if (property >= 40) return 0xFFFF'FFFFu;
  return static_cast<std::uint64_t>(2 | (property & 1)) << (property / 2 + 11);
}

bool all_distinct(std::span<const std::uint64_t> values) {
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t v : values)
    if (!seen.insert(v).second) return false;
  return true;
}

std::expected<NextHeader, ArchiveError> read_7z_signature_header(
    std::span<const std::uint8_t, kSignatureSize> signature, std::uint64_t archive_length) {
  return guarded([&] {
    static constexpr std::uint8_t kMagic[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    if (!std::ranges::equal(signature.first<6>(), kMagic) || signature[6] != 0) damaged();
    Cursor in(signature);
    in.take(8);
    const std::uint32_t stored_crc = Cursor(signature.subspan<8, 4>()).u32();
    if (stored_crc != crc32(0, signature.data() + 12, 20)) damaged();
    in.seek(12);
    NextHeader next;
    next.offset = in.u64();
    next.size = in.u64();
    next.crc = in.u32();
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (next.offset > kMax - 32 || next.size > kMax - 32 - next.offset) damaged();
    if (next.size == 0 || next.offset + next.size + 32 > archive_length) damaged();
    if (next.size > kHeaderLimit) refuse(Kind::TooManyMembers);
    return next;
  });
}

std::expected<Header, ArchiveError> read_7z_header(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t archive_length) {
  return guarded([&] {
    Cursor in(bytes);
    if (in.byte() != kHeader) damaged();
    std::uint8_t id = in.byte();
    if (id == kArchiveProperties) {
      while (in.byte() != 0) in.take(read_7z_number(in));
      id = in.byte();
    }
    if (id == kAdditionalStreamsInfo) damaged();
    StreamsInfo streams;
    if (id == kMainStreamsInfo) {
      streams = read_7z_streams_info(in);
      id = in.byte();
    }
    Header header;
    if (id == kFilesInfo) {
      header.files = read_7z_files_info(in);
      id = in.byte();
    }
    if (id != kEnd) damaged();
    header.folders = build_7z_folders(streams, archive_length);
    assign_7z_files_to_folders(header.files, header.folders, streams.substream_sizes);
    std::size_t next_crc = 0;
    for (FileEntry& f : header.files)
      if (f.has_stream && next_crc < streams.substream_crcs.size()) f.crc = streams.substream_crcs[next_crc++];
    header.substreams_insert_at = streams.substreams_insert_at;
    return header;
  });
}

std::expected<Folder, ArchiveError> read_7z_encoded_header(std::span<const std::uint8_t> bytes,
                                                           std::uint64_t archive_length) {
  return guarded([&] {
    Cursor in(bytes);
    StreamsInfo streams = read_7z_streams_info(in);
    std::vector<Folder> folders = build_7z_folders(streams, archive_length);
    if (folders.size() != 1) damaged();
    Folder& folder = folders.front();
    if (folder.unpack_size > kHeaderLimit) refuse(Kind::TooManyMembers);
    switch (folder.status) {
      case FolderStatus::Encrypted:
        refuse(Kind::Encrypted7z);
      case FolderStatus::UnsupportedMethod:
        refuse(Kind::MethodUnsupported7z);
      case FolderStatus::DecoderMemory:
        refuse(Kind::DecoderMemory);
      case FolderStatus::Supported:
        break;
    }
    return std::move(folder);
  });
}

}  // namespace tw::seven_zip
