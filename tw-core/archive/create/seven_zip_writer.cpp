/*
 * Compresses each added file straight into the output while names, times, sizes and checksums
 * collect in memory, because the header that lists them can be built only once they are all known.
 * Opening skips the first 32 bytes, packed data passes through a pending buffer, and finishing
 * appends the header and then goes back to offset 0 to fill the gap. The two lists in the state
 * must stay in step: the nth entry with data belongs to the nth packed record. A failure inside a
 * file's data leaves the writer refusing further calls.
 */
#include "tw-core/archive/create/seven_zip_writer.hpp"

#include <lzma.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "tw-core/archive/seven_zip/property_ids.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;
using Failure = std::unexpected<ArchiveError>;

// A source may fail without setting errno; 0 becomes EIO so that the failure never reads as
// success.
ArchiveError os_error(int number) { return archive_error_from_io_failure(IoError::from_errno(number != 0 ? number : EIO)); }

constexpr std::size_t kReadSize = 4096;
// A threshold, not a cap: one emit adds up to 64 KiB, so the buffer can pass 1 MiB by a little
// before it is flushed.
constexpr std::size_t kPendingLimit = 1 << 20;
constexpr std::uint8_t kSignature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::uint8_t kLzma2Id = 0x21;

using enum seven_zip::Id;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The format's variable-length number: the first byte's leading one bits count the bytes after it.
void put_number(std::vector<std::uint8_t>& out, std::uint64_t v) {
  // 300 is too large for 7 bits but fits 14, so one extra byte is used: the first byte is 0x80 |
  // (300 >> 8) = 0x81, then the low byte 0x2C.
  for (int extra = 0; extra < 8; ++extra) {
    if (v < (std::uint64_t{1} << (7 * (extra + 1)))) {
      const auto high = static_cast<std::uint8_t>(v >> (8 * extra));
      out.push_back(static_cast<std::uint8_t>((0xFF00u >> extra) & 0xFF) | high);
      for (int i = 0; i < extra; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
      return;
    }
  }
  // From 2^56 up no value bits fit in the first byte, so all eight bytes follow it.
  out.push_back(0xFF);
  put_u64(out, v);
}
// The first item takes the highest bit, and a last partial byte is filled with zeros: true, false,
// true gives 0xA0.
void put_bits(std::vector<std::uint8_t>& out, const std::vector<bool>& bits) {
  std::uint8_t byte = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) byte |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    if (i % 8 == 7) {
      out.push_back(byte);
      byte = 0;
    }
  }
  if (bits.size() % 8 != 0) out.push_back(byte);
}
void put_property(std::vector<std::uint8_t>& out, std::uint8_t id, const std::vector<std::uint8_t>& data) {
  out.push_back(id);
  put_number(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
}

class StreamOutput final : public SevenZipOutput {
 public:
  StreamOutput(GOutputStream* stream, GCancellable* cancellable) : stream_(stream), cancellable_(cancellable) {}
  bool can_seek() const override {
    // The type check comes first because the cast and the call are valid only on a GSeekable.
    return G_IS_SEEKABLE(stream_) && g_seekable_can_seek(G_SEEKABLE(stream_));
  }
  std::expected<void, ArchiveError> write(std::span<const std::uint8_t> bytes) override {
    GError* error = nullptr;
    if (!g_output_stream_write_all(stream_, bytes.data(), bytes.size(), nullptr, cancellable_, &error))
      return Failure(archive_error_from_gio(error));
    return {};
  }
  std::expected<void, ArchiveError> seek(std::uint64_t offset) override {
    GError* error = nullptr;
    if (!g_seekable_seek(G_SEEKABLE(stream_), static_cast<goffset>(offset), G_SEEK_SET, cancellable_, &error))
      return Failure(archive_error_from_gio(error));
    return {};
  }
  std::expected<void, ArchiveError> flush() override {
    GError* error = nullptr;
    if (!g_output_stream_flush(stream_, cancellable_, &error)) return Failure(archive_error_from_gio(error));
    return {};
  }

 private:
  GOutputStream* stream_;
  GCancellable* cancellable_;
};

class FdOutput final : public SevenZipOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  // Moving by 0 from the current place changes nothing, but fails on a pipe or socket.
  bool can_seek() const override { return ::lseek(fd_, 0, SEEK_CUR) >= 0; }
  std::expected<void, ArchiveError> write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A write that takes no bytes counts as a full disk; going round again could loop forever.
      if (n <= 0) return Failure(os_error(n < 0 ? errno : ENOSPC));
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
  std::expected<void, ArchiveError> seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Failure(os_error(errno));
    return {};
  }
  std::expected<void, ArchiveError> flush() override { return {}; }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<SevenZipOutput> seven_zip_stream_output(GOutputStream* stream, GCancellable* cancellable) {
  return std::make_unique<StreamOutput>(stream, cancellable);
}
std::unique_ptr<SevenZipOutput> seven_zip_fd_output(int fd) { return std::make_unique<FdOutput>(fd); }

// The mask drops any file type bits from the caller, since the constants bring their own. A file
// with mode 0644 gives 0x81A48000, whose upper half is octal 100644.
std::uint32_t seven_zip_attributes(bool folder, std::uint32_t mode) {
  mode &= 07777;
  return folder ? (0x40008010u | (mode << 16)) : (0x80008000u | (mode << 16));
}

// File times count 100-nanosecond ticks from 1601, so kEpoch is the distance to 1970. One second
// gives 116,444,736,010,000,000; times before 1970 are stored as 1970 itself.
std::uint64_t seven_zip_file_time(std::int64_t seconds) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kTicks = 10'000'000;
  constexpr std::uint64_t kEpoch = 116'444'736'000'000'000;
  const std::uint64_t s = seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
  // Tested by division before multiplying, because the unsigned product would wrap silently.
  if (s > kMax / kTicks) return kMax;
  const std::uint64_t product = s * kTicks;
  return product > kMax - kEpoch ? kMax : product + kEpoch;
}

struct SevenZipWriter::State {
  struct Entry {
    std::vector<std::uint8_t> name;  // UTF-16LE with its closing zero
    std::uint64_t time = 0;
    std::uint32_t attributes = 0;
    bool folder = false;
    bool has_data = false;
  };
  // One record for each file that has data, in the order the packed bytes lie in the output.
  // Folders and empty files have none.
  struct Packed {
    std::uint64_t packed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint8_t dictionary = 0;  // LZMA2's one property byte
  };

  std::unique_ptr<SevenZipOutput> output;
  lzma_options_lzma preset{};
  // One encoder serves all files: each file sets it up again, and the destructor frees it once.
  lzma_stream encoder = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> pending;
  // Counts bytes handed to emit, flushed or not, without the 32 bytes at the start. At the end it
  // is therefore the header's offset.
  std::uint64_t packed_total = 0;
  std::vector<Entry> entries;
  std::vector<Packed> packed;
  bool broken = false;  // a failed entry left half its data: only discarding remains
  bool finished = false;

  ~State() { lzma_end(&encoder); }

  // The buffer is emptied even when the write failed, so a failed flush cannot be repeated; the
  // callers make the writer unusable instead.
  std::expected<void, ArchiveError> flush_pending() {
    if (pending.empty()) return {};
    auto written = output->write(pending);
    pending.clear();
    return written;
  }
  std::expected<void, ArchiveError> emit(std::span<const std::uint8_t> bytes) {
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    packed_total += bytes.size();
    if (pending.size() >= kPendingLimit) return flush_pending();
    return {};
  }
  std::expected<void, ArchiveError> usable() const {
    if (broken || finished) return Failure(ArchiveError::text(translate("The archive could not be written.")));
    return {};
  }
  std::expected<Entry, ArchiveError> entry_for(std::string_view path, std::int64_t seconds, std::uint32_t attributes) {
    glong count = 0;
    gunichar2* wide = g_utf8_to_utf16(path.data(), static_cast<glong>(path.size()), nullptr, &count, nullptr);
    // Text that is not UTF-8 gives null. A NUL is refused because names are stored end to end with
    // a zero after each, so one inside a name would shift the names after it.
    if (wide == nullptr || path.empty() || path.find('\0') != std::string_view::npos) {
      g_free(wide);
      return Failure(ArchiveError::text(translate("An item name cannot be stored in the archive.")));
    }
    Entry entry;
    // Runs to `count` inclusive to take the closing zero too. Splitting by value gives
    // little-endian on any host: "a" becomes 61 00 00 00.
    for (glong i = 0; i <= count; ++i) {
      entry.name.push_back(static_cast<std::uint8_t>(wide[i] & 0xFF));
      entry.name.push_back(static_cast<std::uint8_t>(wide[i] >> 8));
    }
    g_free(wide);
    entry.time = seven_zip_file_time(seconds);
    entry.attributes = attributes;
    return entry;
  }
  std::vector<std::uint8_t> header() const;
};

// The moves and the destructor are defined here because State is complete only in this file. A
// writer that was moved from has no state and must not be passed to the functions below.
SevenZipWriter::SevenZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SevenZipWriter::SevenZipWriter(SevenZipWriter&&) noexcept = default;
SevenZipWriter& SevenZipWriter::operator=(SevenZipWriter&&) noexcept = default;
SevenZipWriter::~SevenZipWriter() = default;

std::expected<SevenZipWriter, ArchiveError> open_7z_writer(std::unique_ptr<SevenZipOutput> output, bool level_given,
                                                           int level) {
  if (!output || !output->can_seek()) return Failure(ArchiveError::of(Kind::NotWritableHere7z));
  auto state = std::make_unique<SevenZipWriter::State>();
  // A given level is clamped, so 12 becomes 9 and -3 becomes 0.
  const int preset = level_given ? std::clamp(level, 0, 9) : 5;
  // This call returns true on failure, for a preset it does not support.
  if (lzma_lzma_preset(&state->preset, static_cast<std::uint32_t>(preset)))
    return Failure(ArchiveError::text(translate("The compressor could not be set up.")));
  state->preset.lc = 3;
  state->preset.lp = 0;
  state->preset.pb = 2;
  // Room for the signature header: 6 signature bytes, 2 of version, a 4-byte checksum and the 20
  // bytes it covers.
  if (auto sought = output->seek(32); !sought) return Failure(sought.error());
  state->output = std::move(output);
  return SevenZipWriter(std::move(state));
}

// No cancellable reaches the output here, so a cancel is noticed only between the reads in
// add_7z_file.
std::expected<SevenZipWriter, ArchiveError> open_7z_writer(GOutputStream* stream, bool level_given, int level) {
  return open_7z_writer(seven_zip_stream_output(stream), level_given, level);
}

std::expected<void, ArchiveError> add_7z_folder(SevenZipWriter& writer, std::string_view path, std::int64_t seconds,
                                                std::uint32_t mode) {
  SevenZipWriter::State& s = *writer.state_;
  if (auto ok = s.usable(); !ok) return ok;
  while (path.ends_with('/')) path.remove_suffix(1);
  // A refused name leaves the writer usable, as nothing has been emitted or listed yet. A path of
  // slashes alone is empty by now and is refused too.
  auto entry = s.entry_for(path, seconds, seven_zip_attributes(true, mode));
  if (!entry) return Failure(entry.error());
  entry->folder = true;
  s.entries.push_back(std::move(*entry));
  return {};
}

std::expected<void, ArchiveError> add_7z_file(SevenZipWriter& writer, std::string_view path, std::int64_t seconds,
                                              std::uint32_t mode, const MemberFeed& source, std::uint64_t listed_size,
                                              GCancellable* cancellable, const SevenZipProgress& progress) {
  SevenZipWriter::State& s = *writer.state_;
  if (g_cancellable_is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
  if (auto ok = s.usable(); !ok) return ok;
  auto entry = s.entry_for(path, seconds, seven_zip_attributes(false, mode));
  if (!entry) return Failure(entry.error());

  std::array<std::uint8_t, kReadSize> input{};
  std::uint64_t total = 0;
  // Every read checks the cancellable first and reports the running total after.
  auto read_next = [&]() -> std::expected<std::size_t, ArchiveError> {
    if (g_cancellable_is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
    // Cleared so that an older errno is not reported as the reason for this read.
    errno = 0;
    const long long n = source(input);
    if (n < 0) return Failure(os_error(errno));
    total += static_cast<std::uint64_t>(n);
    // A file listed with 5,000 bytes that grew to 6,000 reports 4,096 and then 5,000.
    if (progress && n > 0) progress(std::min(total, listed_size));
    return static_cast<std::size_t>(n);
  };
  // Kept as a lambda so that each failure return passes the one place below that marks the writer
  // broken.
  auto body = [&]() -> std::expected<void, ArchiveError> {
    auto first = read_next();
    if (!first) return Failure(first.error());
    // An empty file is an entry without a stream.
    if (*first == 0) return {};
    // The preset's options as they stand, the dictionary too: they are what the header records.
    lzma_options_lzma options = s.preset;
    // The raw encoder writes no container of its own, so a reader learns the method and dictionary
    // size only from the header, by way of `property`.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::uint8_t property = 0;
    if (lzma_properties_encode(filters, &property) != LZMA_OK ||
        lzma_raw_encoder(&s.encoder, filters) != LZMA_OK)
      return Failure(ArchiveError::text(translate("The compressor could not be set up.")));
    std::array<std::uint8_t, 65536> out{};
    const std::uint64_t packed_before = s.packed_total;
    // The checksum covers the unpacked bytes and is carried from read to read by passing in the
    // previous value.
    std::uint32_t crc = lzma_crc32(input.data(), *first, 0);
    s.encoder.next_in = input.data();
    s.encoder.avail_in = *first;
    bool at_end = false;
    for (;;) {
      // The encoder reads directly from `input`, so the buffer is refilled only once it is used
      // up. After the end was seen the source is not asked again.
      if (s.encoder.avail_in == 0 && !at_end) {
        auto n = read_next();
        if (!n) return Failure(n.error());
        crc = lzma_crc32(input.data(), *n, crc);
        s.encoder.next_in = input.data();
        s.encoder.avail_in = *n;
        at_end = *n == 0;
      }
      s.encoder.next_out = out.data();
      s.encoder.avail_out = out.size();
      // Once finishing has begun, LZMA_FINISH is repeated until the encoder reports the end, as
      // its remaining output may need several rounds of `out`.
      const lzma_ret ret = lzma_code(&s.encoder, at_end ? LZMA_FINISH : LZMA_RUN);
      if (ret != LZMA_OK && ret != LZMA_STREAM_END)
        return Failure(ArchiveError::text(ret == LZMA_MEM_ERROR ? translate("The compressor ran out of memory.")
                                                                : translate("The compressor failed.")));
      if (auto emitted = s.emit({out.data(), out.size() - s.encoder.avail_out}); !emitted) return emitted;
      if (ret == LZMA_STREAM_END) break;
    }
    // Records the bytes really read, not `listed_size`, so the header stays right for a file that
    // changed its length.
    s.packed.push_back({s.packed_total - packed_before, total, crc, property});
    entry->has_data = true;
    return {};
  };
  auto added = body();
  // Bytes already emitted may have no packed record, which would put the data of later files at
  // the wrong offset.
  if (!added) s.broken = true;
  else s.entries.push_back(std::move(*entry));
  // A cancel wins over another error and even over a file just completed.
  if (g_cancellable_is_cancelled(cancellable)) {
    s.broken = true;
    return Failure(ArchiveError::of(Kind::Cancelled));
  }
  return added;
}

std::vector<std::uint8_t> SevenZipWriter::State::header() const {
  std::vector<std::uint8_t> h;
  h.push_back(kHeader);
  if (!packed.empty()) {
    h.push_back(kMainStreamsInfo);
    h.push_back(kPackInfo);
    // The packed data starts right after the signature header. The streams lie end to end, so
    // sizes alone locate each one.
    put_number(h, 0);
    put_number(h, packed.size());
    h.push_back(kSize);
    for (const Packed& p : packed) put_number(h, p.packed_size);
    h.push_back(kEnd);
    h.push_back(kUnpackInfo);
    // A folder in this part of the format is a group of coders, not a directory; each packed file
    // gets its own.
    h.push_back(kFolder);
    put_number(h, packed.size());
    h.push_back(0);  // folders listed here, not elsewhere
    for (const Packed& p : packed) {
      h.push_back(1);     // one coder
      h.push_back(0x21);  // a one-byte id, with properties
      // Equal to the flag byte above only by coincidence: that one describes the id's length and
      // properties, this one is the id.
      h.push_back(kLzma2Id);
      put_number(h, 1);
      h.push_back(p.dictionary);
    }
    h.push_back(kCodersUnpackSize);
    for (const Packed& p : packed) put_number(h, p.size);
    h.push_back(kEnd);
    h.push_back(kSubStreamsInfo);
    h.push_back(kCrc);
    h.push_back(1);  // all defined
    for (const Packed& p : packed) put_u32(h, p.crc);
    h.push_back(kEnd);
    h.push_back(kEnd);
  }
  // With no entries the header is just its opening and closing ids.
  if (entries.empty()) {
    h.push_back(kEnd);
    return h;
  }
  h.push_back(kFilesInfo);
  put_number(h, entries.size());
  // The first list has a bit for each entry, the second only for entries without data. A folder, a
  // full file and an empty file give 1,0,1 and 0,1, stored as 0xA0 and 0x40.
  std::vector<bool> empty_stream;
  std::vector<bool> empty_file;
  for (const Entry& e : entries) {
    empty_stream.push_back(!e.has_data);
    if (!e.has_data) empty_file.push_back(!e.folder);
  }
  std::vector<std::uint8_t> data;
  if (std::ranges::find(empty_stream, true) != empty_stream.end()) {
    put_bits(data, empty_stream);
    put_property(h, kEmptyStream, data);
    // Left out when everything without data is a folder, which is what a missing list means.
    if (std::ranges::find(empty_file, true) != empty_file.end()) {
      data.clear();
      put_bits(data, empty_file);
      put_property(h, kEmptyFile, data);
    }
  }
  data.assign(1, 0);  // not external
  for (const Entry& e : entries) data.insert(data.end(), e.name.begin(), e.name.end());
  put_property(h, kNames, data);
  data.assign({1, 0});  // all defined, not external
  for (const Entry& e : entries) put_u64(data, e.time);
  put_property(h, kModificationTime, data);
  data.assign({1, 0});
  for (const Entry& e : entries) put_u32(data, e.attributes);
  put_property(h, kAttributes, data);
  h.push_back(kEnd);
  h.push_back(kEnd);
  return h;
}

std::expected<void, ArchiveError> finish_7z(SevenZipWriter& writer) {
  SevenZipWriter::State& s = *writer.state_;
  if (auto ok = s.usable(); !ok) return ok;
  // Set before anything is written, so a failed finish cannot be tried again.
  s.finished = true;
  const std::vector<std::uint8_t> header = s.header();
  const std::uint64_t header_offset = s.packed_total;
  // Added to the buffer directly rather than through emit, so packed_total keeps counting packed
  // data alone.
  s.pending.insert(s.pending.end(), header.begin(), header.end());
  if (auto flushed = s.flush_pending(); !flushed) return flushed;
  std::vector<std::uint8_t> start;
  put_u64(start, header_offset);
  put_u64(start, header.size());
  put_u32(start, lzma_crc32(header.data(), header.size(), 0));
  std::vector<std::uint8_t> signature(std::begin(kSignature), std::end(kSignature));
  signature.push_back(0);
  signature.push_back(4);
  // This checksum guards the 20 bytes that locate the header, and those hold the header's own
  // checksum, so a reader can check one after the other.
  put_u32(signature, lzma_crc32(start.data(), start.size(), 0));
  // GCC 14 warns of an overflow inside vector::insert that cannot happen (its own false warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  signature.insert(signature.end(), start.begin(), start.end());
#pragma GCC diagnostic pop
  // The pending bytes had to be flushed before this, as the seek moves the place where writes
  // land.
  if (auto sought = s.output->seek(0); !sought) return sought;
  if (auto written = s.output->write(signature); !written) return written;
  return s.output->flush();
}

}  // namespace tw
