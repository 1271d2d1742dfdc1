/*
 * Decodes 7z folders in two ways: a packed header at once into memory, and members as a stream
 * from a thread of their own. For a member, open_7z_member continues or starts the decoder, the
 * thread builds a chain of readers over the folder and sends start, data and end messages through
 * a bounded channel, and MemberReader takes them out and checks size and CRC. A generation number
 * on requests and messages lets both sides drop what belongs to an abandoned request. Failures to
 * read the archive go into a shared slot, so they are not mistaken for damage. Going back within a
 * folder decodes it from its start again.
 */
#include "tw-core/archive/seven_zip/decode.hpp"

#include <lzma.h>
#include <zlib.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "tw-core/system_error/system_error.hpp"

namespace tw::seven_zip {

namespace {

using Kind = ArchiveError::Kind;

std::unexpected<ArchiveError> fail(Kind kind) {
  return std::unexpected(ArchiveError::of(kind));
}

// Frees the liblzma state on every way out of decode_7z_folder. Copying is off because two copies
// would free the same state.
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
  PackedReader(ReadSource* file, std::uint64_t offset, std::uint64_t left, StreamFailureSlot* failures)
      : file_(file), offset_(offset), left_(left), failures_(failures) {}
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (left_ == 0 || buffer.empty()) return 0;
    if (auto at = file_->seek(SeekFrom::Start, static_cast<std::int64_t>(offset_)); !at) return failure(at.error());
    // A read stops at the end of this packed stream, so a decoder cannot run on into the bytes of
    // the next one.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer.size()));
    auto n = file_->read(std::as_writable_bytes(buffer.first(want)));
    if (!n) return failure(n.error());
    left_ -= *n;
    offset_ += *n;
    return *n;
  }

 private:
  // The decoders above may turn the error into something else, so the slot gets it first and
  // pump_7z_entry can report the real cause.
  std::unexpected<IoError> failure(IoError io) const {
    if (failures_ != nullptr) io = record_7z_stream_failure(*failures_, std::move(io));
    return std::unexpected(std::move(io));
  }
  ReadSource* file_;
  std::uint64_t offset_;
  std::uint64_t left_;
  StreamFailureSlot* failures_;
};

// Bytes of one input taken one at a time.
class ByteSource {
 public:
  explicit ByteSource(std::unique_ptr<ByteReader> reader) : reader_(std::move(reader)) {}
  // None at the end of the input.
  std::expected<std::optional<std::uint8_t>, IoError> next() {
    // At the end both indexes are 0, so a further call asks the reader again and gives none again.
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
    // 1024 of 2048 gives both bit values an even chance at the start.
    probs_.fill(1024);
  }
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (!started_) {
      // The range coder starts with five bytes. code_ holds four, so the first one is shifted out.
      for (int i = 0; i < 5; ++i) {
        auto b = need(range_);
        if (!b) return std::unexpected(b.error());
        code_ = (code_ << 8) | *b;
      }
      started_ = true;
    }
    std::size_t n = 0;
    while (n < buffer.size()) {
      // A converted address may not fit into the caller's buffer, so its bytes wait here and go
      // out before anything else, in a later call if need be. A count of 4 gives byte 0 and a
      // count of 1 gives byte 3.
      if (pending_count_ > 0) {
        buffer[n++] = pending_[4 - pending_count_--];
        continue;
      }
      auto next = main_.next();
      if (!next) return std::unexpected(next.error());
      // The end of the main stream is the end of the output; the three other streams ending early
      // is an error, raised by need.
      if (!*next) break;
      const std::uint8_t b = **next;
      buffer[n++] = b;
      ++written_;
      const bool branch = (b & 0xFE) == 0xE8 || (previous_ == 0x0F && (b & 0xF0) == 0x80);
      if (!branch) {
        previous_ = b;
        continue;
      }
      // E8 has a probability for each possible byte before it, E9 has one and the 0F 8x jumps
      // share one, which makes 258.
      std::uint16_t& prob = b == 0xE8 ? probs_[previous_] : b == 0xE9 ? probs_[256] : probs_[257];
      auto bit = decode_bit(prob);
      if (!bit) return std::unexpected(bit.error());
      // A 0 bit means that the address was left in the main stream and passes through as ordinary
      // bytes.
      if (!*bit) {
        previous_ = b;
        continue;
      }
      std::uint32_t source = 0;
      // The address comes from its own stream with the high byte first, but goes out with the low
      // byte first.
      for (int i = 0; i < 4; ++i) {
        auto part = need(b == 0xE8 ? call_ : jump_);
        if (!part) return std::unexpected(part.error());
        source = (source << 8) | *part;
      }
      // The stream holds an absolute target, while x86 wants the distance from the end of the
      // instruction. written_ already counts the opcode, so 4 more bytes lead there: with 101
      // bytes written and a source of 4096, the target is 4096 - 105 = 3991, or 0xF97, sent as 97
      // 0F 00 00. The subtraction wraps, which gives backward branches their negative distances.
      const std::uint32_t target = source - static_cast<std::uint32_t>(written_ + 4);
      for (int i = 0; i < 4; ++i) pending_[i] = static_cast<std::uint8_t>(target >> (8 * i));
      pending_count_ = 4;
      // All four bytes count as written now, though they may still wait in pending_; later targets
      // depend on this position.
      written_ += 4;
      // The address's last byte is the context for the byte that follows it.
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
    // The range is split in the proportion prob / 2048 for a 0 bit. The probability then moves by
    // 1/32 of its distance towards the bit seen: from 1024, a 0 leads to 1056 and a 1 to 992.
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
    // The probabilities stay between 31 and 2017, so the range cannot fall below 16 bits and a
    // single new byte brings it back over 24.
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
  // Not every liblzma has the two newer filters. Without them decode_chain refuses the folder as
  // an unsupported method.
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
      // New input is fetched once liblzma has used up the old. An empty read marks the end, and
      // from then on liblzma is told to finish.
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
      // Output made along with a data error is handed out first. liblzma fails again on the next
      // call, which then has no output and reports the damage.
      if (produced > 0) return produced;
      // liblzma still waits for input but there is none: the packed data ended early.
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

// In streams are numbered through the whole folder, coder by coder: with 4, 1 and 1 in streams the
// coders start at 0, 4 and 5.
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
    // A chain longer than the folder's list of coders has met one of them twice, so this check
    // also ends a walk round a circle of bind pairs.
    if (coder.in_streams != 1 || chain.coders.size() > folder.coders.size()) return std::nullopt;
    chain.coders.push_back(&coder);
    const std::uint64_t in = first_in[*at];
    const auto pair = std::ranges::find(folder.bind_pairs, in, &std::pair<std::uint64_t, std::uint64_t>::first);
    if (pair == folder.bind_pairs.end()) {
      chain.packed_in = in;
      at.reset();
    } else {
      // The pair's second number is an out stream and serves as a coder index, which relies on
      // every coder having a single out stream.
      at = static_cast<std::size_t>(pair->second);
    }
  }
  return chain;
}

// Where a folder's packed streams are read from.
struct FolderSource {
  ReadSource* file;
  StreamFailureSlot* failures = nullptr;  // none for a header decoded in memory
};

std::expected<std::unique_ptr<ByteReader>, ArchiveError> packed_stream(const FolderSource& archive, const Folder& folder,
                                                                       std::uint64_t in_stream) {
  // The place in packed_streams is also the index into pack_sizes. The streams lie back to back,
  // so with a start of 1000 and sizes 50, 20 and 30 the third one begins at 1070.
  const auto found = std::ranges::find(folder.packed_streams, in_stream);
  if (found == folder.packed_streams.end()) return fail(Kind::MethodUnsupported7z);
  const auto index = static_cast<std::size_t>(found - folder.packed_streams.begin());
  if (index >= folder.pack_sizes.size()) return fail(Kind::Damaged7z);
  std::uint64_t offset = folder.pack_start;
  for (std::size_t i = 0; i < index; ++i) offset += folder.pack_sizes[i];
  return std::make_unique<PackedReader>(archive.file, offset, folder.pack_sizes[index], archive.failures);
}

std::expected<std::unique_ptr<ByteReader>, ArchiveError> decode_chain(const FolderSource& archive, const Folder& folder,
                                                                      const Chain& chain) {
  auto packed = packed_stream(archive, folder, chain.packed_in);
  if (!packed) return packed;
  const Coder& inner = *chain.coders.back();
  // Method 00 stores the data unchanged, so the packed reader already gives the output.
  if (chain.coders.size() == 1 && id_is(inner.method_id, {0x00})) return packed;
  if (chain.coders.size() == 1 && id_is(inner.method_id, {0x04, 0x02, 0x02}))
    return make_bzip2_reader(std::move(*packed), false);
  // Everything else must end in LZMA or LZMA2, with branch filters or Delta above it.
  std::vector<lzma_filter> filters;
  lzma_options_lzma lzma_options{};
  // The filters point into this vector and into lzma_options, so it gets its full size at once and
  // must not be resized.
  std::vector<lzma_options_delta> deltas(chain.coders.size());
  for (std::size_t i = 0; i + 1 < chain.coders.size(); ++i) {
    const Coder& c = *chain.coders[i];
    const auto id = filter_of(c.method_id);
    if (!id) return fail(Kind::MethodUnsupported7z);
    lzma_filter f{*id, nullptr};
    if (*id == LZMA_FILTER_DELTA) {
      deltas[i].type = LZMA_DELTA_TYPE_BYTE;
      // The property holds the distance minus one: 3 means that each byte builds on the one 4
      // places before.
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
    // The byte packs (pb * 5 + lp) * 9 + lc, so 224 stands for the highest values 4, 4 and 8. The
    // common 93 gives lc 3, lp 0 and pb 2.
    if (props.size() < 5 || props[0] > 224) return fail(Kind::Damaged7z);
    lzma_options.lc = props[0] % 9;
    lzma_options.lp = (props[0] / 9) % 5;
    lzma_options.pb = props[0] / 45;
    lzma_options.dict_size = props[1] | (props[2] << 8) | (props[3] << 16) | (static_cast<std::uint32_t>(props[4]) << 24);
    filters.push_back({LZMA_FILTER_LZMA1, &lzma_options});
  } else {
    return fail(Kind::MethodUnsupported7z);
  }
  // The size that the archive asks for is checked before it is lowered below, so a folder over the
  // limit is refused even when its output is small.
  if (lzma_options.dict_size > kDictionaryLimit) return fail(Kind::DecoderMemory);
  // The dictionary need not exceed the output: 64 MiB for an output of 1 MiB becomes 1 MiB. The
  // inner max keeps the clamp's upper bound from falling under its lower one, which would be
  // undefined behaviour.
  lzma_options.dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      folder.unpack_size, LZMA_DICT_SIZE_MIN, std::max<std::uint64_t>(lzma_options.dict_size, LZMA_DICT_SIZE_MIN)));
  // liblzma reads the filters up to this end mark.
  filters.push_back({LZMA_VLI_UNKNOWN, nullptr});
  auto reader = std::make_unique<ChainReader>(std::move(*packed));
  const lzma_ret started = lzma_raw_decoder(&reader->stream(), filters.data());
  if (started == LZMA_MEM_ERROR) return fail(Kind::DecoderMemory);
  if (started != LZMA_OK) return fail(Kind::MethodUnsupported7z);
  return std::unique_ptr<ByteReader>(std::move(reader));
}

bool is_bcj2(const Coder& coder) { return id_is(coder.method_id, {0x03, 0x03, 0x01, 0x1B}) && coder.in_streams == 4; }

std::expected<std::unique_ptr<ByteReader>, ArchiveError> open_folder(const FolderSource& archive, const Folder& folder) {
  std::optional<std::size_t> final_coder;
  // The coder whose output no bind pair passes on gives the folder's output.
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
    // This failure stays in place when chain_from finds no simple chain, so a BCJ2 coder that
    // feeds another is refused.
    std::expected<std::unique_ptr<ByteReader>, ArchiveError> input = fail(Kind::MethodUnsupported7z);
    if (pair == folder.bind_pairs.end()) {
      input = packed_stream(archive, folder, first + k);
    } else if (auto chain = chain_from(folder, static_cast<std::size_t>(pair->second))) {
      input = decode_chain(archive, folder, *chain);
    }
    if (!input) return std::unexpected(input.error());
    // The order of the coder's in streams is fixed: main, calls, jumps, range coder.
    inputs[k] = std::move(*input);
  }
  return std::unique_ptr<ByteReader>(std::make_unique<Bcj2Reader>(std::move(inputs[0]), std::move(inputs[1]),
                                                                  std::move(inputs[2]), std::move(inputs[3])));
}

// A queue between the reader side and the decoder thread; `capacity` 0 is unbounded. Either end
// closes it: sends then fail, and receives give what is left before they report the close.
template <typename T>
class Channel {
 public:
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
  bool send(T item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || capacity_ == 0 || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    // Senders and receivers wait on the same condition variable, so all are woken; waking one
    // could pick the wrong side.
    changed_.notify_all();
    return true;
  }
  // With no item and closed false, the wait ran out of time and the caller may try again.
  struct Received {
    std::optional<T> item;
    bool closed = false;
  };
  // Waits at most `limit`, or for ever without one.
  Received receive(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return closed_ || !items_.empty(); };
    if (limit) changed_.wait_for(lock, *limit, ready);
    else changed_.wait(lock, ready);
    Received out;
    if (!items_.empty()) {
      out.item = std::move(items_.front());
      items_.pop_front();
      changed_.notify_all();
    } else {
      out.closed = closed_;
    }
    return out;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  std::size_t capacity_;
  bool closed_ = false;
};

struct DecoderRequest {
  std::uint64_t generation;
  std::uint64_t folder;
};

struct DecoderMessage {
  std::uint64_t generation;
  DecoderPayload payload;
};

// What the reader side and the thread share.
struct DecoderShared {
  // Unbounded, so that asking for a folder does not make the reader side wait for the thread.
  Channel<DecoderRequest> requests;
  // With four messages waiting the thread pauses until the reader takes one, which bounds the
  // decoded data held in memory.
  Channel<DecoderMessage> messages{4};
  std::atomic<std::uint64_t> generation{0};
  // Entries with a lower file index are decoded without their data being sent.
  std::atomic<std::uint64_t> wanted_file{0};
  std::atomic<bool> stop{false};
  StreamFailureSlot failures;
};

// How long next_7z_message waits before it looks at the cancellable again.
constexpr std::chrono::milliseconds kMessageWait{100};

// The header was parsed (or taken from the cache) for a file of this length and signature; a
// file that changed since is not decoded with it.
std::expected<void, ArchiveError> check_unchanged(ReadSource& in, const Header& header) {
  auto length = in.seek(SeekFrom::End, 0);
  if (!length) return std::unexpected(archive_error_from_source(length.error()));
  if (*length != header.archive_length) return fail(Kind::Changed7z);
  std::array<std::uint8_t, kSignatureSize> signature{};
  if (auto start = in.seek(SeekFrom::Start, 0); !start) return std::unexpected(archive_error_from_source(start.error()));
  auto got = read_up_to(in, signature);
  if (!got) return std::unexpected(archive_error_from_source(got.error()));
  if (*got != signature.size() || signature != header.signature) return fail(Kind::Changed7z);
  return {};
}

enum class Pumped : std::uint8_t { Continue, Stop };

// Sends one file entry's bytes, or only its start and end when the reader waits for a later file.
std::expected<Pumped, ArchiveError> pump_7z_entry(DecoderShared& shared, std::uint64_t generation, std::uint64_t file,
                                                  std::uint64_t size, ByteReader& folder, GCancellable* cancellable) {
  // false: a newer request was made and this one is given up.
  const auto send = [&](DecoderPayload payload) -> std::expected<bool, ArchiveError> {
    // The generation can still change between this check and the send, so next_7z_message compares
    // it once more.
    if (generation != shared.generation.load()) return false;
    if (!shared.messages.send({generation, std::move(payload)})) return fail(Kind::Cancelled);
    return true;
  };
  auto started = send(EntryStart{file});
  if (!started || !*started) return started ? std::expected<Pumped, ArchiveError>(Pumped::Stop) : std::unexpected(started.error());
  // Within one request this value only rises, so an outdated one may send data that nobody needs
  // but does not hold back data that is wanted.
  const std::uint64_t wanted = shared.wanted_file.load();
  if (shared.stop.load()) return fail(Kind::Cancelled);
  std::uint64_t left = size;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) return fail(Kind::Cancelled);
    // Nothing left gives an empty chunk, which leads to the end message below. An entry of size 0
    // therefore sends just its start and end.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(left, kDecoderChunk)));
    std::size_t filled = 0;
    while (filled < chunk.size()) {
      auto n = folder.read(std::span(chunk).subspan(filled));
      // The slot is asked before the result, because a decoder may have reported a failed read of
      // the archive as damage.
      if (auto recorded = take_7z_stream_failure(shared.failures)) return std::unexpected(std::move(*recorded));
      if (!n) return std::unexpected(archive_error_from_io(n.error()));
      if (*n == 0) return fail(Kind::Damaged7z);  // the folder ended inside the file
      filled += *n;
    }
    left -= filled;
    if (chunk.empty()) {
      auto ended = send(EntryEnd{});
      if (!ended) return std::unexpected(ended.error());
      return *ended ? Pumped::Continue : Pumped::Stop;
    }
    // Files in a folder share one packed stream, so an unwanted file must still be decoded to
    // reach the next; only the sending is saved.
    if (file >= wanted) {
      auto sent = send(std::move(chunk));
      if (!sent) return std::unexpected(sent.error());
      if (!*sent) return Pumped::Stop;
    }
    if (shared.stop.load()) return fail(Kind::Cancelled);
  }
}

void run_7z_decoder(std::shared_ptr<DecoderShared> shared, ArchiveSource opener, std::string location,
                    Ref<GCancellable> cancellable, std::shared_ptr<const Header> header) {
  pthread_setname_np(pthread_self(), "tw-7z-decoder");
  // A reader waiting on a thread that has ended sees the channel closed.
  struct Closer {
    DecoderShared& shared;
    ~Closer() {
      shared.requests.close();
      shared.messages.close();
    }
  } closer{*shared};
  GCancellable* cancel = cancellable.get();
  std::optional<ReadSource> file;
  for (;;) {
    auto request = shared->requests.receive();
    if (!request.item) return;
    // When several requests have queued up, the outdated ones are passed over without any work.
    if (request.item->generation != shared->generation.load()) continue;
    const std::uint64_t generation = request.item->generation;
    const auto served = [&]() -> std::expected<void, ArchiveError> {
      // The archive is opened for the first request and stays open for later ones. The check for
      // changes is made at that time only.
      if (!file) {
        auto opened = opener(location, cancel);
        if (!opened) return std::unexpected(opened.error());
        if (auto same = check_unchanged(*opened, *header); !same) return same;
        file = std::move(*opened);
      }
      const std::uint64_t index = request.item->folder;
      if (index >= header->folders.size()) return fail(Kind::Damaged7z);
      auto reader = open_folder(FolderSource{&*file, &shared->failures}, header->folders[index]);
      if (!reader) return std::unexpected(reader.error());
      // The folder's output holds its files one after another in header order, so each entry takes
      // up where the last one stopped. Leaving one out would shift all that follow.
      for (std::uint64_t f = 0; f < header->files.size(); ++f) {
        const FileEntry& entry = header->files[f];
        if (!entry.has_stream || entry.folder != index) continue;
        auto pumped = pump_7z_entry(*shared, generation, f, entry.size, **reader, cancel);
        if (!pumped) return std::unexpected(pumped.error());
        // A newer request has come in; the outer loop goes on to it.
        if (*pumped == Pumped::Stop) return {};
      }
      return {};
    }();
    if (served) continue;
    auto recorded = take_7z_stream_failure(shared->failures);
    (void)shared->messages.send({generation, recorded ? std::move(*recorded) : served.error()});
    // The thread ends after a failure and closes both channels. The next start_7z_decoder call
    // sees its request refused and makes a new thread.
    return;
  }
}

// A sum of sizes that wrapped round would look small and slip past the limits on skipping in
// open_7z_member.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace

// The thread holds the shared state too, so it stays valid whichever side ends first.
struct DecoderHandle {
  std::shared_ptr<DecoderShared> shared;
};

void DecoderHandleDrop::operator()(DecoderHandle* handle) const {
  // The thread stops at its next chunk or its next wait for a request.
  handle->shared->stop.store(true);
  // The thread may be waiting for a request or for room to send a message; closing both channels
  // wakes it in either case.
  handle->shared->requests.close();
  handle->shared->messages.close();
  delete handle;
}

void start_7z_decoder(Archive& archive, std::uint64_t folder, std::uint64_t file) {
  const std::uint64_t generation = ++archive.generation_counter;
  archive.current_folder = folder;
  archive.next_file = 0;
  if (archive.decoder) {
    DecoderShared& shared = *archive.decoder->shared;
    // The wanted file is stored before the generation, so a thread that sees the new generation
    // cannot use the old request's wanted file and hold back data.
    shared.wanted_file.store(file);
    shared.generation.store(generation);
    // A refused request means that the thread has ended, so a fresh one is made below.
    if (shared.requests.send({generation, folder})) return;
  }
  auto shared = std::make_shared<DecoderShared>();
  shared->generation.store(generation);
  shared->wanted_file.store(file);
  try {
    // The thread is detached and gets copies of all it uses, so nobody waits for it and the
    // archive can go before it ends.
    std::thread(run_7z_decoder, shared, archive.opener, archive.location, archive.cancellable, archive.header).detach();
  } catch (const std::system_error&) {
    // Seen by the reader as a closed channel.
    shared->messages.close();
  }
  (void)shared->requests.send({generation, folder});
  // If there was an older handle, replacing it runs DecoderHandleDrop on it.
  archive.decoder.reset(new DecoderHandle{std::move(shared)});
}

std::expected<DecoderPayload, ArchiveError> next_7z_message(Archive& archive) {
  // Dropping the decoder with the error makes the next open_7z_member start from a clean state
  // instead of waiting on a failed thread.
  const auto failed = [&](ArchiveError error) -> std::expected<DecoderPayload, ArchiveError> {
    archive.decoder.reset();
    archive.current_folder.reset();
    return std::unexpected(std::move(error));
  };
  if (!archive.decoder) return failed(ArchiveError::of(Kind::Damaged7z));
  for (;;) {
    if (g_cancellable_is_cancelled(archive.cancellable.get())) return failed(ArchiveError::of(Kind::Cancelled));
    auto got = archive.decoder->shared->messages.receive(kMessageWait);
    if (got.item) {
      // Messages of an abandoned request are thrown away. This also makes room in the channel, so
      // a thread stuck in a send can get on to the new request.
      if (got.item->generation != archive.generation_counter) continue;
      if (auto* error = std::get_if<ArchiveError>(&got.item->payload)) return failed(std::move(*error));
      return std::move(got.item->payload);
    }
    // The channel was closed with no error sent, for instance because the thread could not be
    // started.
    if (got.closed) return failed(ArchiveError::of(Kind::Damaged7z));
  }
}

std::expected<MemberReader, ArchiveError> open_7z_member(Archive& archive, std::size_t index) {
  const std::uint64_t file_index = archive.member_files.at(index);
  const FileEntry& file = archive.header->files.at(file_index);
  // A file without a stream has no bytes, so the decoder is left alone.
  if (!file.has_stream) return MemberReader();
  if (!file.folder || *file.folder >= archive.header->folders.size()) return fail(Kind::Damaged7z);
  const std::uint64_t folder_index = *file.folder;
  const Folder& folder = archive.header->folders[folder_index];
  switch (folder.status) {
    case FolderStatus::Encrypted: return fail(Kind::Encrypted7z);
    case FolderStatus::UnsupportedMethod: return fail(Kind::MethodUnsupported7z);
    case FolderStatus::DecoderMemory: return fail(Kind::DecoderMemory);
    case FolderStatus::Supported: break;
  }
  // A running decoder can serve just the files it has not reached yet: after file 5, file 7 of the
  // same folder goes on from there, while file 3 starts the folder again.
  const bool goes_on = archive.decoder && archive.current_folder == folder_index && archive.next_file <= file_index;
  // The files before this one in its folder are decoded only to be passed over.
  std::uint64_t skip = 0;
  // With files of 10, 20 and 30 MiB in one folder, opening the third from a new start skips 30
  // MiB; right after the first was opened it counts 20.
  for (std::uint64_t i = goes_on ? archive.next_file : 0; i < file_index; ++i) {
    const FileEntry& before = archive.header->files[i];
    if (before.has_stream && before.folder == folder_index) skip = saturating_add(skip, before.size);
  }
  // Short skips pass unchecked. A longer one is refused when the folder unpacks to more than
  // kSkipRatio times its packed size, or when the skip itself exceeds kSkipLimit.
  if (skip > kSkipCheckFrom) {
    const std::uint64_t packed = std::max<std::uint64_t>(folder.packed_size, 1);
    const std::uint64_t most = packed > UINT64_MAX / kSkipRatio ? UINT64_MAX : packed * kSkipRatio;
    if (folder.unpack_size > most || skip > kSkipLimit) return fail(Kind::PerFileLimit);
  }
  if (!goes_on) start_7z_decoder(archive, folder_index, file_index);
  // This lets a decoder that goes on drop the data of the files in between.
  if (archive.decoder) archive.decoder->shared->wanted_file.store(file_index);
  for (;;) {
    auto message = next_7z_message(archive);
    if (!message) return std::unexpected(message.error());
    const auto* start = std::get_if<EntryStart>(&*message);
    // Passes over the rest of the member opened before and the messages of skipped files.
    if (start == nullptr || start->file < file_index) continue;
    // Starts come in rising order, so a later one means that the file asked for will not come.
    if (start->file > file_index) return fail(Kind::Damaged7z);
    archive.next_file = file_index + 1;
    return MemberReader(archive, file.size, file.crc);
  }
}

std::expected<std::size_t, ArchiveError> MemberReader::read(std::span<std::uint8_t> buffer) {
  if (archive_ == nullptr || buffer.empty()) return 0;
  for (;;) {
    if (position_ < chunk_.size()) {
      const std::size_t n = std::min(buffer.size(), chunk_.size() - position_);
      std::copy_n(chunk_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
      position_ += n;
      // The decoded data is longer than the size in the header.
      if (n > left_) return fail(Kind::Damaged7z);
      left_ -= n;
      if (expected_crc_) {
        // The CRC grows as bytes are handed out, so a mismatch shows on the read that would give
        // the last ones; earlier bytes have already reached the caller.
        crc_ = std::uint32_t(crc32(crc_, buffer.data(), static_cast<uInt>(n)));
        if (left_ == 0 && crc_ != *expected_crc_) return fail(Kind::Damaged7z);
      }
      return n;
    }
    if (ended_) return 0;
    // Data messages do not say which file they belong to, so opening another member of the same
    // archive ends the use of this reader.
    auto message = next_7z_message(*archive_);
    if (!message) return std::unexpected(message.error());
    if (auto* data = std::get_if<std::vector<std::uint8_t>>(&*message)) {
      chunk_ = std::move(*data);
      position_ = 0;
    } else if (std::holds_alternative<EntryEnd>(*message)) {
      ended_ = true;
      if (left_ != 0) return fail(Kind::Damaged7z);
      return 0;
    } else {
      return fail(Kind::Damaged7z);
    }
  }
}

// Keeps the first failure and returns the same error for passing on. An interrupted read is passed
// on without being kept.
IoError record_7z_stream_failure(StreamFailureSlot& slot, IoError failure) {
  if (failure.kind == IoErrorKind::Interrupted) return failure;
  IoError copy = failure;
  std::lock_guard lock(slot.mutex);
  if (!slot.failure) slot.failure = std::move(failure);
  return copy;
}

// The swap empties the slot, so a failure is reported once and does not spoil a later request.
std::optional<ArchiveError> take_7z_stream_failure(StreamFailureSlot& slot) {
  std::optional<IoError> failure;
  {
    std::lock_guard lock(slot.mutex);
    failure.swap(slot.failure);
  }
  if (!failure) return std::nullopt;
  return archive_error_from_source(*failure);
}

// Bad data and an early end count as damage to the archive; other errors keep the system's own
// text.
ArchiveError archive_error_from_io(const IoError& error) {
  if (error.kind == IoErrorKind::InvalidData || error.kind == IoErrorKind::UnexpectedEof)
    return ArchiveError::of(Kind::Damaged7z);
  return ArchiveError::from_operation(io_error_user_text(error));
}

ArchiveError archive_error_from_source(const IoError& error) {
  // A failure from GIO is rebuilt with its domain, code and text, so that it is sorted by its code
  // and not treated as a general error.
  if (error.gio) {
    const std::string text = error.text.value_or("");
    return archive_error_from_gio(g_error_new_literal(error.gio->first, error.gio->second, text.c_str()));
  }
  return archive_error_from_io(error);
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

std::expected<std::vector<std::uint8_t>, ArchiveError> decode_7z_folder(ReadSource& source, const Folder& folder) {
  // Used for a packed header: one LZMA or LZMA2 coder, decoded on the calling thread. Chains and
  // other methods are refused here, unlike in open_folder.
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
    // The preset fills the fields that the five property bytes do not cover. It returns true on
    // failure.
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
  // A dictionary larger than the output is never used: allocate only what the output needs.
  options.dict_size = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(folder.unpack_size, LZMA_DICT_SIZE_MIN,
                                std::max<std::uint64_t>(options.dict_size, LZMA_DICT_SIZE_MIN)));

  if (auto at = source.seek(SeekFrom::Start, static_cast<std::int64_t>(folder.pack_start)); !at)
    return std::unexpected(archive_error_from_source(at.error()));
  LzmaStream lzma;
  const lzma_ret started = lzma_raw_decoder(&lzma.stream, filters);
  if (started == LZMA_MEM_ERROR) return fail(Kind::DecoderMemory);
  if (started != LZMA_OK) return fail(Kind::Damaged7z);

  std::vector<std::uint8_t> out(static_cast<std::size_t>(folder.unpack_size));
  std::array<std::uint8_t, 65536> input{};
  std::uint64_t packed_left = folder.packed_size;
  lzma.stream.next_out = out.data();
  lzma.stream.avail_out = out.size();
  // The loop ends when the output is full, so LZMA data without an end mark is accepted.
  while (lzma.stream.avail_out > 0) {
    if (lzma.stream.avail_in == 0) {
      if (packed_left == 0) return fail(Kind::Damaged7z);  // the packed data ended early
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(packed_left, input.size()));
      auto got = source.read(std::as_writable_bytes(std::span(input).first(want)));
      if (!got) return std::unexpected(archive_error_from_source(got.error()));
      if (*got == 0) return fail(Kind::Damaged7z);
      packed_left -= *got;
      lzma.stream.next_in = input.data();
      lzma.stream.avail_in = *got;
    }
    const lzma_ret step = lzma_code(&lzma.stream, LZMA_RUN);
    if (step == LZMA_STREAM_END) break;
    if (step == LZMA_MEM_ERROR || step == LZMA_MEMLIMIT_ERROR) return fail(Kind::DecoderMemory);
    if (step != LZMA_OK) return fail(Kind::Damaged7z);
  }
  // An end mark came before the promised size was reached.
  if (lzma.stream.avail_out > 0) return fail(Kind::Damaged7z);
  // The folder's CRC is optional; without one, the size is the last check made here.
  if (folder.crc && crc32_differs(out, *folder.crc)) return fail(Kind::Damaged7z);
  return out;
}

}  // namespace tw::seven_zip
