#include "tw-core/archive/seven_zip/decode.hpp"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>

#include "tw-core/system_error/system_error.hpp"

namespace tw::seven_zip {

namespace {

using Kind = ArchiveError::Kind;

std::unexpected<ArchiveError> fail(Kind kind) {
  return std::unexpected(ArchiveError::of(kind));
}

std::unexpected<ArchiveError> gio_failure(GError* error) {
  return std::unexpected(archive_error_from_gio(error));
}

class LzmaStream {
 public:
  LzmaStream() = default;
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  ~LzmaStream() { lzma_end(&stream); }
  lzma_stream stream = LZMA_STREAM_INIT;
};

// One packed stream straight from the archive file. BCJ2 reads four of them by turns, so each
// seeks to its own place before it reads.
class PackedReader final : public ByteReader {
 public:
  PackedReader(GInputStream* file, std::uint64_t offset, std::uint64_t left, GCancellable* cancellable)
      : file_(file), offset_(offset), left_(left), cancellable_(cancellable) {}
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (left_ == 0 || buffer.empty()) return 0;
    GError* error = nullptr;
    if (!g_seekable_seek(G_SEEKABLE(file_), static_cast<goffset>(offset_), G_SEEK_SET, cancellable_, &error))
      return failure(error);
    const gssize n = g_input_stream_read(file_, buffer.data(), std::min<std::uint64_t>(left_, buffer.size()),
                                         cancellable_, &error);
    if (n < 0) return failure(error);
    left_ -= static_cast<std::uint64_t>(n);
    offset_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }

 private:
  static std::unexpected<IoError> failure(GError* error) {
    IoError io = IoError::from_gerror(error);
    g_error_free(error);
    return std::unexpected(std::move(io));
  }
  GInputStream* file_;
  std::uint64_t offset_;
  std::uint64_t left_;
  GCancellable* cancellable_;
};

// Bytes of one input taken one at a time.
class ByteSource {
 public:
  explicit ByteSource(std::unique_ptr<ByteReader> reader) : reader_(std::move(reader)) {}
  // None at the end of the input.
  std::expected<std::optional<std::uint8_t>, IoError> next() {
    if (at_ == end_) {
      auto n = reader_->read(buffer_);
      if (!n) return std::unexpected(n.error());
      at_ = 0;
      end_ = *n;
      if (*n == 0) return std::optional<std::uint8_t>();
    }
    return std::optional<std::uint8_t>(buffer_[at_++]);
  }

 private:
  std::unique_ptr<ByteReader> reader_;
  std::array<std::uint8_t, 65536> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// The x86 branch converter with its calls and jumps in streams of their own, chosen by a
// range-coded bit after each E8, E9 and 0F 8x.
class Bcj2Reader final : public ByteReader {
 public:
  Bcj2Reader(std::unique_ptr<ByteReader> main, std::unique_ptr<ByteReader> call, std::unique_ptr<ByteReader> jump,
             std::unique_ptr<ByteReader> range)
      : main_(std::move(main)), call_(std::move(call)), jump_(std::move(jump)), range_(std::move(range)) {
    probs_.fill(1024);
  }
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (!started_) {
      for (int i = 0; i < 5; ++i) {
        auto b = need(range_);
        if (!b) return std::unexpected(b.error());
        code_ = (code_ << 8) | *b;
      }
      started_ = true;
    }
    std::size_t n = 0;
    while (n < buffer.size()) {
      if (pending_count_ > 0) {
        buffer[n++] = pending_[4 - pending_count_--];
        continue;
      }
      auto next = main_.next();
      if (!next) return std::unexpected(next.error());
      if (!*next) break;
      const std::uint8_t b = **next;
      buffer[n++] = b;
      ++written_;
      const bool branch = (b & 0xFE) == 0xE8 || (previous_ == 0x0F && (b & 0xF0) == 0x80);
      if (!branch) {
        previous_ = b;
        continue;
      }
      std::uint16_t& prob = b == 0xE8 ? probs_[previous_] : b == 0xE9 ? probs_[256] : probs_[257];
      auto bit = decode_bit(prob);
      if (!bit) return std::unexpected(bit.error());
      if (!*bit) {
        previous_ = b;
        continue;
      }
      std::uint32_t source = 0;
      for (int i = 0; i < 4; ++i) {
        auto part = need(b == 0xE8 ? call_ : jump_);
        if (!part) return std::unexpected(part.error());
        source = (source << 8) | *part;
      }
      const std::uint32_t target = source - static_cast<std::uint32_t>(written_ + 4);
      for (int i = 0; i < 4; ++i) pending_[i] = static_cast<std::uint8_t>(target >> (8 * i));
      pending_count_ = 4;
      written_ += 4;
      previous_ = static_cast<std::uint8_t>(target >> 24);
    }
    return n;
  }

 private:
  static std::expected<std::uint8_t, IoError> need(ByteSource& source) {
    auto b = source.next();
    if (!b) return std::unexpected(b.error());
    if (!*b) return std::unexpected(IoError::of_kind(IoErrorKind::UnexpectedEof));
    return **b;
  }
  std::expected<bool, IoError> decode_bit(std::uint16_t& prob) {
    const std::uint32_t bound = (range_size_ >> 11) * prob;
    bool bit = false;
    if (code_ < bound) {
      range_size_ = bound;
      prob = static_cast<std::uint16_t>(prob + ((2048 - prob) >> 5));
    } else {
      range_size_ -= bound;
      code_ -= bound;
      prob = static_cast<std::uint16_t>(prob - (prob >> 5));
      bit = true;
    }
    if (range_size_ < (1u << 24)) {
      auto more = need(range_);
      if (!more) return std::unexpected(more.error());
      range_size_ <<= 8;
      code_ = (code_ << 8) | *more;
    }
    return bit;
  }
  ByteSource main_, call_, jump_, range_;
  std::array<std::uint16_t, 258> probs_{};
  std::array<std::uint8_t, 4> pending_{};
  int pending_count_ = 0;
  std::uint64_t written_ = 0;
  std::uint32_t code_ = 0;
  std::uint32_t range_size_ = 0xFFFFFFFF;
  std::uint8_t previous_ = 0;
  bool started_ = false;
};

bool id_is(const std::vector<std::uint8_t>& id, std::initializer_list<std::uint8_t> want) {
  return std::ranges::equal(id, want);
}

// The branch filters and Delta that liblzma runs before its LZMA decoder in one raw chain.
std::optional<lzma_vli> filter_of(const std::vector<std::uint8_t>& id) {
  if (id_is(id, {0x03, 0x03, 0x01, 0x03})) return LZMA_FILTER_X86;
  if (id_is(id, {0x03, 0x03, 0x02, 0x05})) return LZMA_FILTER_POWERPC;
  if (id_is(id, {0x03, 0x03, 0x04, 0x01})) return LZMA_FILTER_IA64;
  if (id_is(id, {0x03, 0x03, 0x05, 0x01})) return LZMA_FILTER_ARM;
  if (id_is(id, {0x03, 0x03, 0x07, 0x01})) return LZMA_FILTER_ARMTHUMB;
  if (id_is(id, {0x03, 0x03, 0x08, 0x05})) return LZMA_FILTER_SPARC;
#ifdef LZMA_FILTER_ARM64
  if (id_is(id, {0x0A})) return LZMA_FILTER_ARM64;
#endif
#ifdef LZMA_FILTER_RISCV
  if (id_is(id, {0x0B})) return LZMA_FILTER_RISCV;
#endif
  if (id_is(id, {0x03})) return LZMA_FILTER_DELTA;
  return std::nullopt;
}

// A chain of single coders as liblzma runs it, the outermost first.
class ChainReader final : public ByteReader {
 public:
  explicit ChainReader(std::unique_ptr<ByteReader> input) : input_(std::move(input)) {}
  ~ChainReader() override { lzma_end(&stream_); }
  lzma_stream& stream() { return stream_; }
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    while (!done_ && !buffer.empty()) {
      if (stream_.avail_in == 0 && !eof_) {
        auto n = input_->read(input_buffer_);
        if (!n) return std::unexpected(n.error());
        eof_ = *n == 0;
        stream_.next_in = input_buffer_.data();
        stream_.avail_in = *n;
      }
      stream_.next_out = buffer.data();
      stream_.avail_out = buffer.size();
      const lzma_ret rc = lzma_code(&stream_, eof_ ? LZMA_FINISH : LZMA_RUN);
      const std::size_t produced = buffer.size() - stream_.avail_out;
      if (rc == LZMA_STREAM_END) done_ = true;
      else if (rc == LZMA_MEM_ERROR || rc == LZMA_MEMLIMIT_ERROR) return std::unexpected(IoError::of_kind(IoErrorKind::OutOfMemory));
      else if (rc != LZMA_OK && produced == 0) return std::unexpected(IoError::with_text(IoErrorKind::InvalidData, "damaged 7z data"));
      if (produced > 0) return produced;
      if (eof_ && rc == LZMA_OK) return std::unexpected(IoError::of_kind(IoErrorKind::UnexpectedEof));
    }
    return 0;
  }

 private:
  std::unique_ptr<ByteReader> input_;
  std::array<std::uint8_t, 65536> input_buffer_{};
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool eof_ = false;
  bool done_ = false;
};

struct Chain {
  std::vector<const Coder*> coders;  // the outermost first
  std::uint64_t packed_in = 0;       // the in stream that a packed stream feeds
};

std::vector<std::uint64_t> first_in_streams(const Folder& folder) {
  std::vector<std::uint64_t> first_in(folder.coders.size());
  for (std::size_t c = 1; c < folder.coders.size(); ++c) first_in[c] = first_in[c - 1] + folder.coders[c - 1].in_streams;
  return first_in;
}

// The single-stream coders from `start` back to a packed stream; none when one of them takes
// more than one stream.
std::optional<Chain> chain_from(const Folder& folder, std::size_t start) {
  const std::vector<std::uint64_t> first_in = first_in_streams(folder);
  Chain chain;
  std::optional<std::size_t> at = start;
  while (at) {
    const Coder& coder = folder.coders[*at];
    if (coder.in_streams != 1 || chain.coders.size() > folder.coders.size()) return std::nullopt;
    chain.coders.push_back(&coder);
    const std::uint64_t in = first_in[*at];
    const auto pair = std::ranges::find(folder.bind_pairs, in, &std::pair<std::uint64_t, std::uint64_t>::first);
    if (pair == folder.bind_pairs.end()) {
      chain.packed_in = in;
      at.reset();
    } else {
      at = static_cast<std::size_t>(pair->second);
    }
  }
  return chain;
}

std::expected<std::unique_ptr<ByteReader>, ArchiveError> packed_stream(const Archive& archive, const Folder& folder,
                                                                       std::uint64_t in_stream) {
  const auto found = std::ranges::find(folder.packed_streams, in_stream);
  if (found == folder.packed_streams.end()) return fail(Kind::MethodUnsupported7z);
  const auto index = static_cast<std::size_t>(found - folder.packed_streams.begin());
  if (index >= folder.pack_sizes.size()) return fail(Kind::Damaged7z);
  std::uint64_t offset = folder.pack_start;
  for (std::size_t i = 0; i < index; ++i) offset += folder.pack_sizes[i];
  return std::make_unique<PackedReader>(archive.file.get(), offset, folder.pack_sizes[index], archive.cancellable.get());
}

std::expected<std::unique_ptr<ByteReader>, ArchiveError> decode_chain(const Archive& archive, const Folder& folder,
                                                                      const Chain& chain) {
  auto packed = packed_stream(archive, folder, chain.packed_in);
  if (!packed) return packed;
  const Coder& inner = *chain.coders.back();
  if (chain.coders.size() == 1 && id_is(inner.method_id, {0x00})) return packed;
  if (chain.coders.size() == 1 && id_is(inner.method_id, {0x04, 0x02, 0x02}))
    return make_bzip2_reader(std::move(*packed), false);
  // Everything else must end in LZMA or LZMA2, with branch filters or Delta above it.
  std::vector<lzma_filter> filters;
  lzma_options_lzma lzma_options{};
  std::vector<lzma_options_delta> deltas(chain.coders.size());
  for (std::size_t i = 0; i + 1 < chain.coders.size(); ++i) {
    const Coder& c = *chain.coders[i];
    const auto id = filter_of(c.method_id);
    if (!id) return fail(Kind::MethodUnsupported7z);
    lzma_filter f{*id, nullptr};
    if (*id == LZMA_FILTER_DELTA) {
      deltas[i].type = LZMA_DELTA_TYPE_BYTE;
      deltas[i].dist = c.properties.empty() ? 1 : c.properties[0] + 1u;
      f.options = &deltas[i];
    }
    filters.push_back(f);
  }
  const auto& props = inner.properties;
  if (id_is(inner.method_id, {0x21})) {
    if (props.empty() || props[0] > 40) return fail(Kind::Damaged7z);
    lzma_options.dict_size = static_cast<std::uint32_t>(lzma2_dictionary_size(props[0]));
    filters.push_back({LZMA_FILTER_LZMA2, &lzma_options});
  } else if (id_is(inner.method_id, {0x03, 0x01, 0x01})) {
    if (props.size() < 5 || props[0] > 224) return fail(Kind::Damaged7z);
    lzma_options.lc = props[0] % 9;
    lzma_options.lp = (props[0] / 9) % 5;
    lzma_options.pb = props[0] / 45;
    lzma_options.dict_size = props[1] | (props[2] << 8) | (props[3] << 16) | (static_cast<std::uint32_t>(props[4]) << 24);
    filters.push_back({LZMA_FILTER_LZMA1, &lzma_options});
  } else {
    return fail(Kind::MethodUnsupported7z);
  }
  if (lzma_options.dict_size > kDictionaryLimit) return fail(Kind::DecoderMemory);
  lzma_options.dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      folder.unpack_size, LZMA_DICT_SIZE_MIN, std::max<std::uint64_t>(lzma_options.dict_size, LZMA_DICT_SIZE_MIN)));
  filters.push_back({LZMA_VLI_UNKNOWN, nullptr});
  auto reader = std::make_unique<ChainReader>(std::move(*packed));
  const lzma_ret started = lzma_raw_decoder(&reader->stream(), filters.data());
  if (started == LZMA_MEM_ERROR) return fail(Kind::DecoderMemory);
  if (started != LZMA_OK) return fail(Kind::MethodUnsupported7z);
  return std::unique_ptr<ByteReader>(std::move(reader));
}

bool is_bcj2(const Coder& coder) { return id_is(coder.method_id, {0x03, 0x03, 0x01, 0x1B}) && coder.in_streams == 4; }

std::expected<std::unique_ptr<ByteReader>, ArchiveError> open_folder(const Archive& archive, const Folder& folder) {
  std::optional<std::size_t> final_coder;
  for (std::size_t c = 0; c < folder.coders.size() && !final_coder; ++c)
    if (std::ranges::none_of(folder.bind_pairs, [&](const auto& p) { return p.second == c; })) final_coder = c;
  if (!final_coder) return fail(Kind::MethodUnsupported7z);
  if (!is_bcj2(folder.coders[*final_coder])) {
    auto chain = chain_from(folder, *final_coder);
    if (!chain) return fail(Kind::MethodUnsupported7z);
    return decode_chain(archive, folder, *chain);
  }
  // BCJ2's four inputs: each a packed stream or the output of a chain of its own.
  const std::uint64_t first = first_in_streams(folder)[*final_coder];
  std::array<std::unique_ptr<ByteReader>, 4> inputs;
  for (std::uint64_t k = 0; k < 4; ++k) {
    const auto pair = std::ranges::find(folder.bind_pairs, first + k, &std::pair<std::uint64_t, std::uint64_t>::first);
    std::expected<std::unique_ptr<ByteReader>, ArchiveError> input = fail(Kind::MethodUnsupported7z);
    if (pair == folder.bind_pairs.end()) {
      input = packed_stream(archive, folder, first + k);
    } else if (auto chain = chain_from(folder, static_cast<std::size_t>(pair->second))) {
      input = decode_chain(archive, folder, *chain);
    }
    if (!input) return std::unexpected(input.error());
    inputs[k] = std::move(*input);
  }
  return std::unique_ptr<ByteReader>(std::make_unique<Bcj2Reader>(std::move(inputs[0]), std::move(inputs[1]),
                                                                  std::move(inputs[2]), std::move(inputs[3])));
}

}  // namespace

std::expected<MemberReader, ArchiveError> open_7z_member(const Archive& archive, std::size_t index) {
  const std::uint64_t file_index = archive.member_files.at(index);
  const FileEntry& file = archive.header->files.at(file_index);
  if (!file.has_stream || file.size == 0 || !file.folder) return MemberReader(nullptr, 0, archive.cancellable);
  const Folder& folder = archive.header->folders.at(*file.folder);
  switch (folder.status) {
    case FolderStatus::Encrypted: return fail(Kind::Encrypted7z);
    case FolderStatus::UnsupportedMethod: return fail(Kind::MethodUnsupported7z);
    case FolderStatus::DecoderMemory: return fail(Kind::DecoderMemory);
    case FolderStatus::Supported: break;
  }
  // The members before this one in a solid block are decoded and passed over.
  std::uint64_t skip = 0;
  for (std::uint64_t i = 0; i < file_index; ++i) {
    const FileEntry& before = archive.header->files[i];
    if (before.has_stream && before.folder == file.folder) skip += before.size;
  }
  // The header was parsed (or taken from the cache) for a file of this length and signature;
  // a file that changed since is not decoded with it.
  GInputStream* in = archive.file.get();
  GError* error = nullptr;
  std::array<std::uint8_t, kSignatureSize> signature{};
  gsize got = 0;
  if (!g_seekable_seek(G_SEEKABLE(in), 0, G_SEEK_END, archive.cancellable.get(), &error)) return gio_failure(error);
  const auto length = static_cast<std::uint64_t>(std::max<goffset>(g_seekable_tell(G_SEEKABLE(in)), 0));
  if (!g_seekable_seek(G_SEEKABLE(in), 0, G_SEEK_SET, archive.cancellable.get(), &error) ||
      !g_input_stream_read_all(in, signature.data(), signature.size(), &got, archive.cancellable.get(), &error))
    return gio_failure(error);
  if (length != archive.header->archive_length || got != signature.size() || signature != archive.header->signature)
    return fail(Kind::Changed7z);
  auto decoder = open_folder(archive, folder);
  if (!decoder) return std::unexpected(decoder.error());
  std::vector<std::uint8_t> buffer(65536);
  while (skip > 0) {
    if (g_cancellable_is_cancelled(archive.cancellable.get())) return fail(Kind::Cancelled);
    auto n = (*decoder)->read(std::span(buffer).first(std::min<std::uint64_t>(skip, buffer.size())));
    if (!n) return std::unexpected(archive_error_from_io(n.error()));
    if (*n == 0) return fail(Kind::Damaged7z);
    skip -= *n;
  }
  return MemberReader(std::move(*decoder), file.size, archive.cancellable, file.crc);
}

std::expected<std::size_t, ArchiveError> MemberReader::read(std::span<std::uint8_t> buffer) {
  if (left_ == 0 || buffer.empty()) return 0;
  if (g_cancellable_is_cancelled(cancellable_.get())) return fail(Kind::Cancelled);
  auto n = folder_->read(buffer.first(std::min<std::uint64_t>(left_, buffer.size())));
  if (!n) {
    if (g_cancellable_is_cancelled(cancellable_.get())) return fail(Kind::Cancelled);
    return std::unexpected(archive_error_from_io(n.error()));
  }
  if (*n == 0) return fail(Kind::Damaged7z);
  left_ -= *n;
  if (expected_crc_) {
    crc_ = std::uint32_t(crc32(crc_, buffer.data(), static_cast<uInt>(*n)));
    if (left_ == 0 && crc_ != *expected_crc_) return fail(Kind::Damaged7z);
  }
  return *n;
}

ArchiveError archive_error_from_io(const IoError& error) {
  if (error.kind == IoErrorKind::InvalidData || error.kind == IoErrorKind::UnexpectedEof)
    return ArchiveError::of(Kind::Damaged7z);
  if (error.kind == IoErrorKind::OutOfMemory) return ArchiveError::of(Kind::DecoderMemory);
  return ArchiveError::from_operation(io_error_user_text(error));
}

bool crc32_differs(std::span<const std::uint8_t> bytes, std::uint32_t expected) {
  uLong crc = crc32(0, nullptr, 0);
  // zlib takes at most 4 GiB at once; a header is far smaller, but stay exact.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t part = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(part));
    at += part;
  }
  return static_cast<std::uint32_t>(crc) != expected;
}

std::expected<std::vector<std::uint8_t>, ArchiveError> decode_7z_folder(GInputStream* source,
                                                                        const Folder& folder,
                                                                        GCancellable* cancellable) {
  if (folder.coders.size() != 1) return fail(Kind::MethodUnsupported7z);
  const Coder& coder = folder.coders.front();
  const auto& props = coder.properties;
  lzma_options_lzma options{};
  lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (coder.method_id == std::vector<std::uint8_t>{0x21}) {
    if (props.empty() || props[0] > 40) return fail(Kind::Damaged7z);
    options.dict_size = static_cast<std::uint32_t>(lzma2_dictionary_size(props[0]));
    filters[0] = {LZMA_FILTER_LZMA2, &options};
  } else if (coder.method_id == std::vector<std::uint8_t>{0x03, 0x01, 0x01}) {
    if (props.size() < 5 || props[0] > 224) return fail(Kind::Damaged7z);
    if (lzma_lzma_preset(&options, 0)) return fail(Kind::Damaged7z);
    options.lc = props[0] % 9;
    options.lp = (props[0] / 9) % 5;
    options.pb = props[0] / 45;
    options.dict_size = props[1] | (props[2] << 8) | (props[3] << 16) |
                        (static_cast<std::uint32_t>(props[4]) << 24);
    filters[0] = {LZMA_FILTER_LZMA1, &options};
  } else {
    return fail(Kind::MethodUnsupported7z);
  }
  if (options.dict_size > kDictionaryLimit) return fail(Kind::DecoderMemory);
  // A dictionary larger than the output is never used: allocate only what the output needs.
  options.dict_size = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(folder.unpack_size, LZMA_DICT_SIZE_MIN,
                                std::max<std::uint64_t>(options.dict_size, LZMA_DICT_SIZE_MIN)));

  GError* error = nullptr;
  if (!g_seekable_seek(G_SEEKABLE(source), static_cast<goffset>(folder.pack_start), G_SEEK_SET,
                       cancellable, &error))
    return gio_failure(error);
  LzmaStream lzma;
  const lzma_ret started = lzma_raw_decoder(&lzma.stream, filters);
  if (started == LZMA_MEM_ERROR) return fail(Kind::DecoderMemory);
  if (started != LZMA_OK) return fail(Kind::Damaged7z);

  std::vector<std::uint8_t> out(static_cast<std::size_t>(folder.unpack_size));
  std::array<std::uint8_t, 65536> input{};
  std::uint64_t packed_left = folder.packed_size;
  lzma.stream.next_out = out.data();
  lzma.stream.avail_out = out.size();
  while (lzma.stream.avail_out > 0) {
    if (lzma.stream.avail_in == 0) {
      if (packed_left == 0) return fail(Kind::Damaged7z);  // the packed data ended early
      const auto want = static_cast<gsize>(std::min<std::uint64_t>(packed_left, input.size()));
      const gssize got = g_input_stream_read(source, input.data(), want, cancellable, &error);
      if (got < 0) return gio_failure(error);
      if (got == 0) return fail(Kind::Damaged7z);
      packed_left -= static_cast<std::uint64_t>(got);
      lzma.stream.next_in = input.data();
      lzma.stream.avail_in = static_cast<std::size_t>(got);
    }
    const lzma_ret step = lzma_code(&lzma.stream, LZMA_RUN);
    if (step == LZMA_STREAM_END) break;
    if (step == LZMA_MEM_ERROR || step == LZMA_MEMLIMIT_ERROR) return fail(Kind::DecoderMemory);
    if (step != LZMA_OK) return fail(Kind::Damaged7z);
  }
  if (lzma.stream.avail_out > 0) return fail(Kind::Damaged7z);
  if (folder.crc && crc32_differs(out, *folder.crc)) return fail(Kind::Damaged7z);
  return out;
}

}  // namespace tw::seven_zip
