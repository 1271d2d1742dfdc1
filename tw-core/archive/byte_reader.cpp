/*
 * Decoders that sit on top of another `ByteReader` and hand out unpacked bytes on demand. A
 * caller's `read` runs the decoder over the bytes held in `Input`, which refills itself from the
 * reader below only when it is empty. The readers return as soon as a step yields bytes, so a
 * short count is normal and 0 for a non-empty buffer means the end. Damage found in the same step
 * as good bytes is stored: the bytes are returned first and the failure on the next call. The
 * functions at the end build the chain, each taking ownership of the reader below.
 */
#include "tw-core/archive/byte_reader.hpp"

#include "tw-core/archive/bzip2_decoder.hpp"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

namespace tw {

namespace {

IoError damaged(std::string text) { return IoError::with_text(IoErrorKind::InvalidData, std::move(text)); }

// The input side shared by the decoders: a buffer refilled from the reader below.
struct Input {
  explicit Input(std::unique_ptr<ByteReader> reader, std::size_t size) : reader(std::move(reader)), buffer(size) {}
  std::unique_ptr<ByteReader> reader;
  std::vector<std::uint8_t> buffer;
  // Bytes from `at` up to `end` are still unread; a decoder moves `at` forward by what it used.
  std::size_t at = 0;
  std::size_t end = 0;
  // Once the reader below has reported its end, it is not asked again.
  bool eof = false;
  [[nodiscard]] std::size_t available() const { return end - at; }
  // Refills when empty; false at the end of the input.
  std::expected<bool, IoError> fill() {
    if (available() > 0) return true;
    if (eof) return false;
    for (;;) {
      auto n = reader->read(buffer);
      if (!n) {
        // An interrupted read is no failure and is tried again. Other errors are passed up without
        // being stored, so a later call asks the reader again.
        if (n.error().kind == IoErrorKind::Interrupted) continue;
        return std::unexpected(n.error());
      }
      at = 0;
      end = *n;
      if (*n == 0) eof = true;
      return *n > 0;
    }
  }
};

// Reads a single raw deflate stream, or gzip members one after another as one run of bytes. For
// gzip it keeps its own checksum and length, and compares them with each member's trailer.
class InflateReader final : public ByteReader {
 public:
  InflateReader(std::unique_ptr<ByteReader> input, InflateForm form) : in_(std::move(input), 32'768), form_(form) {
    // For zlib, a negative window size means raw deflate without any header, and adding 16 accepts
    // only gzip framing. A constructor cannot return the failure, so `ok_` holds it for the first
    // `read`.
    ok_ = inflateInit2(&z_, form == InflateForm::Raw ? -15 : 15 + 16) == Z_OK;
  }
  ~InflateReader() override {
    if (ok_) inflateEnd(&z_);
  }
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (!ok_) return std::unexpected(IoError::of_kind(IoErrorKind::OutOfMemory));
    if (failure_) return std::unexpected(*failure_);
    while (!done_ && !buffer.empty()) {
      auto more = in_.fill();
      if (!more) return std::unexpected(more.error());
      if (!*more) {
        // A gzip stream that ends between members has ended; inside one it was cut short.
        if (form_ == InflateForm::Gzip && !started_) return 0;
        if (form_ == InflateForm::Gzip) return std::unexpected(IoError::of_kind(IoErrorKind::UnexpectedEof));
        return 0;
      }
      // Zero bytes after a whole member are padding, to the end of the input.
      if (form_ == InflateForm::Gzip && !started_ && member_ended_) {
        while (in_.available() > 0 && in_.buffer[in_.at] == 0) ++in_.at, padded_ = true;
        if (in_.available() == 0) continue;
        if (padded_) {
          failure_ = damaged("trailing garbage");
          return std::unexpected(*failure_);
        }
      }
      z_.next_in = in_.buffer.data() + in_.at;
      z_.avail_in = static_cast<uInt>(in_.available());
      z_.next_out = buffer.data();
      // zlib counts in 32 bits, so a larger buffer is offered in part; uncapped, a buffer of
      // exactly 4 GiB would be cast to 0.
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(buffer.size(), 1u << 30));
      started_ = true;
      const bool gzip = form_ == InflateForm::Gzip;
      // Kept so that the bytes this one call consumed can be passed to `keep_last_taken`.
      const std::size_t taken_from = in_.at;
      // A gzip member's header is read (and its own check made) on its own, up to its data.
      const int rc = inflate(&z_, gzip && !header_read_ ? Z_BLOCK : Z_NO_FLUSH);
      in_.at = in_.end - z_.avail_in;
      const std::size_t produced = static_cast<std::size_t>(z_.next_out - buffer.data());
      if (gzip) {
        keep_last_taken(in_.buffer.data() + taken_from, in_.at - taken_from);
        check_ = lzma_crc32(buffer.data(), produced, check_);
        // Wraps at 2^32 just as gzip's length field does: 4,294,967,300 bytes leave 4.
        length_ += static_cast<std::uint32_t>(produced);
        if (!header_read_ && rc == Z_OK && (z_.data_type & 128) != 0) {
          // liblzma's CRC-32 (the same sum) runs about twice as fast as zlib's.
          inflateValidate(&z_, 0);
          header_read_ = true;
        }
      }
      if (rc == Z_STREAM_END) {
        // Whatever follows the end of a raw stream is left undecoded.
        if (form_ == InflateForm::Raw) {
          done_ = true;
        } else {
          // The member ends with its data's CRC-32 and length, as zlib itself checks them.
          if (header_read_ && little_endian(last_taken_.data()) != check_)
            failure_ = damaged("incorrect data check");
          else if (header_read_ && little_endian(last_taken_.data() + 4) != length_)
            failure_ = damaged("incorrect length check");
          // Readies zlib for a following member. Its checks, switched off after the last header,
          // come back on so that it verifies the next header itself.
          inflateReset(&z_);
          inflateValidate(&z_, 1);
          member_ended_ = true;
          header_read_ = false;
          check_ = 0;
          length_ = 0;
          started_ = false;
          // With bytes in hand the failure waits for the next `read`; without any it must be
          // returned here, or the loop would go on to the next member.
          if (failure_ && produced == 0) return std::unexpected(*failure_);
        }
      } else if (rc == Z_MEM_ERROR) {
        return std::unexpected(IoError::of_kind(IoErrorKind::OutOfMemory));
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        // The bytes before the damage are given first, however large the caller's buffer.
        failure_ = damaged(z_.msg != nullptr ? z_.msg : "invalid deflate data");
        if (produced == 0) return std::unexpected(*failure_);
      }
      // Reached with nothing produced when the step only took in a header or a trailer, or needs
      // more input; the loop then goes round again.
      if (produced > 0) return produced;
    }
    return 0;
  }

 private:
  static std::uint32_t little_endian(const std::uint8_t* p) {
    // The top byte is widened before its shift, because 0x80 or more shifted by 24 does not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  // The last eight bytes inflate took: at a member's end, its trailer.
  void keep_last_taken(const std::uint8_t* taken, std::size_t count) {
    // The trailer may be split between two refills: after 3 of its bytes in one call and 5 in the
    // next, the 3 move left by 5 places and the 5 fill the end, giving all 8 in order.
    const std::size_t kept = std::min<std::size_t>(count, last_taken_.size());
    std::memmove(last_taken_.data(), last_taken_.data() + kept, last_taken_.size() - kept);
    std::memcpy(last_taken_.data() + last_taken_.size() - kept, taken + count - kept, kept);
  }

  Input in_;
  InflateForm form_;
  z_stream z_{};
  // Once set, each later `read` returns it again.
  std::optional<IoError> failure_;
  std::array<std::uint8_t, 8> last_taken_{};
  std::uint32_t check_ = 0;
  std::uint32_t length_ = 0;
  bool ok_ = false;
  bool done_ = false;
  // Bytes of the current member have gone to inflate, which tells a cut member from a clean end
  // between members.
  bool started_ = false;
  bool header_read_ = false;
  bool member_ended_ = false;  // one whole member was read
  bool padded_ = false;        // zero bytes followed it
};

std::string lzma_text(lzma_ret rc) {
  switch (rc) {
    case LZMA_MEM_ERROR: return "Cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR: return "Memory usage limit was reached";
    case LZMA_FORMAT_ERROR: return "File format not recognized";
    case LZMA_OPTIONS_ERROR: return "Invalid or unsupported options";
    case LZMA_DATA_ERROR: return "Compressed data is corrupt";
    case LZMA_BUF_ERROR: return "Unexpected end of input";
    default: return "Internal error (bug)";
  }
}

// Hitting the memory limit is reported like a failed allocation, not as damage, since the data
// itself may be sound.
IoError lzma_failure(lzma_ret rc) {
  if (rc == LZMA_MEM_ERROR || rc == LZMA_MEMLIMIT_ERROR) return IoError::with_text(IoErrorKind::OutOfMemory, lzma_text(rc));
  return damaged(lzma_text(rc));
}

// Shared by raw LZMA data and xz files. The object is built first and its decoder is then set up
// in place through `stream()`, which has to happen before the first `read`.
class LzmaReader final : public ByteReader {
 public:
  LzmaReader(std::unique_ptr<ByteReader> input, bool stops_at_size) : in_(std::move(input), 65'536), raw_(stops_at_size) {}
  // Harmless on a stream whose set-up failed, because `LZMA_STREAM_INIT` leaves it in a state that
  // `lzma_end` accepts.
  ~LzmaReader() override { lzma_end(&stream_); }
  lzma_stream& stream() { return stream_; }
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (failure_) return std::unexpected(*failure_);
    while (!done_ && !buffer.empty()) {
      auto more = in_.fill();
      if (!more) return std::unexpected(more.error());
      stream_.next_in = in_.buffer.data() + in_.at;
      stream_.avail_in = in_.available();
      stream_.next_out = buffer.data();
      stream_.avail_out = buffer.size();
      // With concatenated streams liblzma cannot tell by itself that no other stream follows;
      // `LZMA_FINISH` says so, and only then does it report the end.
      const lzma_ret rc = lzma_code(&stream_, *more ? LZMA_RUN : LZMA_FINISH);
      in_.at = in_.end - stream_.avail_in;
      const std::size_t produced = buffer.size() - stream_.avail_out;
      if (rc == LZMA_STREAM_END) {
        done_ = true;
      } else if (rc != LZMA_OK) {
        // Raw member data cut short simply ends; the member's CRC check decides.
        if (rc == LZMA_BUF_ERROR && raw_) return produced;
        // A failed check comes with the block's last bytes: they are given, the failure next.
        failure_ = lzma_failure(rc);
        if (produced > 0) return produced;
        return std::unexpected(*failure_);
      } else if (!*more && produced == 0) {
        return std::unexpected(lzma_failure(LZMA_BUF_ERROR));
      }
      if (produced > 0) return produced;
    }
    return 0;
  }

 private:
  Input in_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::optional<IoError> failure_;
  bool raw_;
  bool done_ = false;
};

// Reads zstd frames one after another; `in_frame_` tells an input that ends between frames from
// one cut off inside a frame.
class ZstdReader final : public ByteReader {
 public:
  ZstdReader(std::unique_ptr<ByteReader> input, std::uint64_t window_limit)
      : in_(std::move(input), ZSTD_DStreamInSize()), context_(ZSTD_createDCtx()) {
    // zstd takes the limit as a power of two, rounded down here: 134,217,728 has a bit width of 28
    // and gives 27, and 200,000,000 gives 27 as well.
    if (context_ != nullptr)
      ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, std::bit_width(window_limit) - 1);
  }
  ~ZstdReader() override { ZSTD_freeDCtx(context_); }
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (context_ == nullptr) return std::unexpected(IoError::of_kind(IoErrorKind::OutOfMemory));
    if (failure_) return std::unexpected(*failure_);
    while (!buffer.empty()) {
      auto more = in_.fill();
      if (!more) return std::unexpected(more.error());
      if (!*more) {
        if (!in_frame_) return 0;
        return std::unexpected(IoError::of_kind(IoErrorKind::UnexpectedEof));
      }
      ZSTD_inBuffer input{in_.buffer.data() + in_.at, in_.available(), 0};
      ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
      const std::size_t rc = ZSTD_decompressStream(context_, &output, &input);
      in_.at += input.pos;
      if (ZSTD_isError(rc)) {
        const ZSTD_ErrorCode code = ZSTD_getErrorCode(rc);
        // Too large a window is a matter of memory, not damage, so it gets a kind of its own and
        // is not stored.
        if (code == ZSTD_error_frameParameter_windowTooLarge || code == ZSTD_error_memory_allocation)
          return std::unexpected(IoError::with_text(IoErrorKind::OutOfMemory,
                                                    "Zstandard window exceeds the archive decoder memory limit"));
        failure_ = damaged(ZSTD_getErrorName(rc));
        if (output.pos == 0) return std::unexpected(*failure_);
        return output.pos;
      }
      // zstd returns 0 only when a frame is fully decoded and its output handed over.
      in_frame_ = rc != 0;
      if (output.pos > 0) return output.pos;
    }
    return 0;
  }

 private:
  Input in_;
  ZSTD_DCtx* context_;
  std::optional<IoError> failure_;
  bool in_frame_ = false;
};

}  // namespace

// Asks the source for no more than what is left: with 10 bytes left and a buffer of 4,096 it asks
// for 10, and after those the next call returns 0 without touching the source. A source that ends
// sooner also gives 0.
std::expected<std::size_t, IoError> LimitedReader::read(std::span<std::uint8_t> buffer) {
  if (left_ == 0 || buffer.empty()) return 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer.size()));
  auto n = source_.read(std::as_writable_bytes(buffer.first(want)));
  if (!n) return std::unexpected(n.error());
  left_ -= *n;
  return *n;
}

std::unique_ptr<ByteReader> make_inflate_reader(std::unique_ptr<ByteReader> input, InflateForm form) {
  return std::make_unique<InflateReader>(std::move(input), form);
}

std::unique_ptr<ByteReader> make_bzip2_reader(std::unique_ptr<ByteReader> input, bool multi_stream) {
  return std::make_unique<Bzip2Decoder>(std::move(input), multi_stream);
}

std::expected<std::unique_ptr<ByteReader>, IoError> make_raw_lzma_reader(std::unique_ptr<ByteReader> input,
                                                                         std::span<const std::uint8_t, 5> properties,
                                                                         std::uint64_t size) {
  auto reader = std::make_unique<LzmaReader>(std::move(input), true);
  lzma_filter filters[2]{};
#ifdef LZMA_FILTER_LZMA1EXT
  filters[0].id = LZMA_FILTER_LZMA1EXT;
#else
  filters[0].id = LZMA_FILTER_LZMA1;
#endif
  // Marks the end of the filter list; liblzma reads the array up to this id.
  filters[1].id = LZMA_VLI_UNKNOWN;
  lzma_ret rc = lzma_properties_decode(&filters[0], nullptr, properties.data(), properties.size());
  if (rc != LZMA_OK) return std::unexpected(lzma_failure(rc));
#ifdef LZMA_FILTER_LZMA1EXT
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // Permits an end marker in the data even though the size is given.
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  // The size is passed in two halves: 5,368,709,120 (0x140000000) gives low 0x40000000 and high 1.
  options->ext_size_low = static_cast<std::uint32_t>(size);
  options->ext_size_high = static_cast<std::uint32_t>(size >> 32);
#else
  (void)size;
#endif
  rc = lzma_raw_decoder(&reader->stream(), filters);
  // `lzma_properties_decode` allocated the options with malloc, as no allocator was passed. The
  // decoder no longer needs them once set up, and freeing before the check covers a failed set-up
  // too.
  free(filters[0].options);
  if (rc != LZMA_OK) return std::unexpected(lzma_failure(rc));
  return reader;
}

// A file whose decoder would need more than 268,435,456 bytes fails on reading with `OutOfMemory`.
std::unique_ptr<ByteReader> make_xz_reader(std::unique_ptr<ByteReader> input) {
  auto reader = std::make_unique<LzmaReader>(std::move(input), false);
  // The dictionary limit of the listing; concatenated streams are read through.
  const lzma_ret rc = lzma_stream_decoder(&reader->stream(), 134'217'728u * 2, LZMA_CONCATENATED);
  (void)rc;  // a failed set-up reads as a programming error of lzma_code below
  return reader;
}

std::unique_ptr<ByteReader> make_zstd_reader(std::unique_ptr<ByteReader> input, std::uint64_t window_limit) {
  return std::make_unique<ZstdReader>(std::move(input), window_limit);
}

}  // namespace tw
