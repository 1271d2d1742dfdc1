/*
 * Compresses a byte stream on its way to an inner sink, or passes it through unchanged. The first
 * non-empty write starts the codec, and pump then feeds it slice by slice, sending output on
 * whenever a call has produced some; finish starts the codec if nothing was written and drives it
 * to its end. The codec streams, the output buffer and the flags live in one State, and once it is
 * finished or failed both calls return false. The gzip header and trailer are built here around
 * raw deflate data, while bzip2 and XZ frame their own streams.
 */
#include "tw-core/archive/create/compressed_sink.hpp"

#include <bzlib.h>
#include <glib.h>
#include <lzma.h>
#include <zlib.h>

#include <array>
#include <string_view>

namespace tw {

// Only the name is folded, so suffixes must be given in lower case: "A.TAR.GZ" matches ".tar.gz".
StreamCompression compression_for_name(std::string_view name) {
  const auto ends = [&](std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
      if (g_ascii_tolower(tail[i]) != suffix[i]) return false;
    return true;
  };
  if (ends(".tar.xz")) return StreamCompression::Xz;
  if (ends(".tar.gz") || ends(".tgz")) return StreamCompression::Gzip;
  if (ends(".tar.bz2") || ends(".tbz2")) return StreamCompression::Bzip2;
  return StreamCompression::Plain;
}

// Held by pointer, so its address stays fixed: zlib and libbz2 remember the address of their
// stream structure and refuse a moved one.
struct CompressedSink::State {
  StreamCompression compression = StreamCompression::Plain;
  int level = 6;
  ArchiveSink inner;
  bool finished = false;
  bool failed = false;
  bool started = false;
  // Output buffer of each codec; emptied into the inner sink as it fills.
  std::array<std::uint8_t, 32768> out{};
  z_stream zip{};
  std::uint32_t crc = 0;
  // The uncompressed length modulo 2^32, as the gzip trailer stores it: 5 GiB is written as
  // 1,073,741,824.
  std::uint32_t count = 0;
  bz_stream bz{};
  lzma_stream xz = LZMA_STREAM_INIT;

  // Empty output is skipped, so the inner sink is not called with zero bytes. A refusal sets
  // `failed`, which is not cleared again.
  bool put(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    if (!inner(bytes)) failed = true;
    return !failed;
  }

  bool start() {
    if (started) return !failed;
    // Set before the codec is initialised, so a second call cannot initialise it again and the
    // destructor runs its end call.
    started = true;
    switch (compression) {
      case StreamCompression::Plain:
        return true;
      case StreamCompression::Gzip: {
        // Negative window bits ask for raw deflate, without zlib's own header and trailer, which
        // would corrupt the gzip member.
        if (deflateInit2(&zip, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return !(failed = true);
        const std::uint8_t extra = level == 9 ? 2 : level <= 1 ? 4 : 0;
        // Signature, the deflate method, no flags, a zero time, the level hint and "unknown
        // system". With no time or name in it, the header depends on the level alone.
        const std::uint8_t header[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, extra, 0xFF};
        crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
        return put(header);
      }
      case StreamCompression::Bzip2:
        // The level sets the block size in units of 100,000 bytes: 9 means 900,000.
        if (BZ2_bzCompressInit(&bz, level, 0, 30) != BZ_OK) return !(failed = true);
        return true;
      case StreamCompression::Xz:
        if (lzma_easy_encoder(&xz, static_cast<std::uint32_t>(level), LZMA_CHECK_CRC64) != LZMA_OK)
          return !(failed = true);
        return true;
    }
    return false;
  }

  // Runs the codec over `input` (empty with `end` set to finish), emptying its output.
  bool pump(std::span<const std::uint8_t> input, bool end) {
    switch (compression) {
      case StreamCompression::Plain:
        return put(input);
      case StreamCompression::Gzip: {
        zip.next_in = const_cast<Bytef*>(input.data());
        zip.avail_in = static_cast<uInt>(input.size());
        // An empty buffer would reset the CRC (zlib's "initial value" call).
        if (!input.empty()) crc = static_cast<std::uint32_t>(crc32(crc, input.data(), static_cast<uInt>(input.size())));
        count += static_cast<std::uint32_t>(input.size());
        for (;;) {
          zip.next_out = out.data();
          zip.avail_out = static_cast<uInt>(out.size());
          const int result = deflate(&zip, end ? Z_FINISH : Z_NO_FLUSH);
          // Z_BUF_ERROR is let through: it only says that an extra round found nothing to do.
          if (result == Z_STREAM_ERROR) return !(failed = true);
          if (!put({out.data(), out.size() - zip.avail_out})) return false;
          // A full buffer may hide more output, so a write ends only with its input used up and
          // room left over. Finishing goes on until the codec reports the end.
          if (end ? result == Z_STREAM_END : zip.avail_in == 0 && zip.avail_out != 0) break;
        }
        if (!end) return true;
        std::uint8_t trailer[8];
        for (int i = 0; i < 4; ++i) {
          // Lowest byte first: a CRC of 0x12345678 is stored as 78 56 34 12.
          trailer[i] = static_cast<std::uint8_t>(crc >> (8 * i));
          trailer[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
        }
        return put(trailer);
      }
      case StreamCompression::Bzip2: {
        bz.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input.data()));
        bz.avail_in = static_cast<unsigned>(input.size());
        for (;;) {
          bz.next_out = reinterpret_cast<char*>(out.data());
          bz.avail_out = static_cast<unsigned>(out.size());
          const int result = BZ2_bzCompress(&bz, end ? BZ_FINISH : BZ_RUN);
          if (result < 0) return !(failed = true);
          if (!put({out.data(), out.size() - bz.avail_out})) return false;
          // Unlike the other codecs, no room is asked for here: BZ_RUN with neither input nor
          // pending output returns an error. Output still held comes with a later call.
          if (end ? result == BZ_STREAM_END : bz.avail_in == 0) break;
        }
        return true;
      }
      case StreamCompression::Xz: {
        xz.next_in = input.data();
        xz.avail_in = input.size();
        for (;;) {
          xz.next_out = out.data();
          xz.avail_out = out.size();
          const lzma_ret result = lzma_code(&xz, end ? LZMA_FINISH : LZMA_RUN);
          if (result != LZMA_OK && result != LZMA_STREAM_END) return !(failed = true);
          if (!put({out.data(), out.size() - xz.avail_out})) return false;
          if (end ? result == LZMA_STREAM_END : xz.avail_in == 0 && xz.avail_out != 0) break;
        }
        return true;
      }
    }
    return false;
  }

  ~State() {
    if (!started) return;
    if (compression == StreamCompression::Gzip) deflateEnd(&zip);
    if (compression == StreamCompression::Bzip2) BZ2_bzCompressEnd(&bz);
    if (compression == StreamCompression::Xz) lzma_end(&xz);
  }
};

CompressedSink::CompressedSink(StreamCompression compression, int level, ArchiveSink inner)
    : state_(std::make_unique<State>()) {
  state_->compression = compression;
  state_->level = level >= 1 && level <= 9 ? level : 6;
  state_->inner = std::move(inner);
}

CompressedSink::~CompressedSink() = default;

bool CompressedSink::write_all(std::span<const std::uint8_t> bytes) {
  if (state_->finished || state_->failed) return false;
  if (bytes.empty()) return true;
  if (!state_->start()) return false;
  // The codecs count their input in 32-bit units: large writes go in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kSlice);
    if (!state_->pump(bytes.first(n), false)) return false;
    bytes = bytes.subspan(n);
  }
  return true;
}

bool CompressedSink::finish() {
  if (state_->finished || state_->failed) return false;
  if (!state_->start()) return false;
  // Set before the last pump, so a finish that fails cannot be tried again.
  state_->finished = true;
  return state_->pump({}, true);
}

ArchiveSink CompressedSink::as_sink() {
  // The sink holds a plain `this` and must not outlive the CompressedSink; copies of it feed the
  // same stream.
  return [this](std::span<const std::uint8_t> bytes) { return write_all(bytes); };
}

}  // namespace tw
