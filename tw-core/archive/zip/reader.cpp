/*
 * Opens one member of a ZIP and hands out either its decoded bytes or its compressed bytes as
 * stored. Both ways first find the local header and check it against the directory's entry, which
 * leaves the source at the data. For decoding, a length-limited reader, decrypting where needed,
 * feeds the decoder of the member's method, and ZipMemberReader caps the output and sums it.
 * Openings seek one source that the readers take by reference, so a new opening moves it under a
 * reader still in use. Bad data in an encrypted member is reported as a wrong password.
 */
#include "tw-core/archive/zip/reader.hpp"

#include <lzma.h>

#include <array>

#include "tw-core/archive/source_io.hpp"
#include "tw-core/archive/zip/crypto.hpp"

namespace tw {

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened before its shift: as a plain int, a value of 0x80 or more would reach
// the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

using Failure = std::unexpected<ArchiveError>;
Failure zip_fault(ZipError error) { return Failure(ArchiveError::from_zip(std::move(error))); }
Failure zip_fault(ZipError::Kind kind) { return zip_fault(ZipError::of(kind)); }
Failure io_fault(IoError error) { return Failure(archive_error_from_io_failure(std::move(error))); }

ZipError decompression_error(const std::string& path, const IoError& error) {
  ZipError out = ZipError::of(ZipError::Kind::Decompression);
  out.text = path;
  // The decoder's own text wins; the general description stands in only when there is none.
  out.detail = error.text.value_or(error.description());
  return out;
}

// Sticks at the maximum instead of wrapping, because a wrapped end offset would look small and
// pass the bounds test in check_local_header.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Exactly `buffer.size()` bytes, or the truncated-header fault when the file ends first.
std::expected<void, ArchiveError> read_exactly(ReadSource& source, std::span<std::uint8_t> buffer) {
  auto got = read_up_to(source, buffer);
  if (!got) return io_fault(got.error());
  if (*got != buffer.size()) return zip_fault(ZipError::Kind::TruncatedLocalHeader);
  return {};
}

// Steps shared by the decoded and the raw opening: the local header, its name, its extra field
// skipped, the unsupported flags, and the member's bounds. Leaves the source at the data.
std::expected<void, ArchiveError> check_local_header(ReadSource& source, const ArchiveMember& member,
                                                     std::uint64_t position) {
  if (auto at = source.seek(SeekFrom::Start, static_cast<std::int64_t>(position)); !at) return io_fault(at.error());
  std::array<std::uint8_t, 30> header{};
  if (auto ok = read_exactly(source, header); !ok) return ok;
  if (le32(header.data()) != 0x04034b50) return zip_fault(ZipError::Kind::BadLocalMagic);
  const std::uint16_t local_flags = le16(&header[6]);
  const std::size_t name_length = le16(&header[26]);
  const std::size_t extra_length = le16(&header[28]);
  std::vector<std::uint8_t> name(name_length);
  auto got = read_up_to(source, name);
  if (!got) return io_fault(got.error());
  // A file that ends inside the name is not a truncated header here: the shortened name goes on to
  // the comparison below, where it differs from the directory's.
  name.resize(*got);
  if (auto skip = source.seek(SeekFrom::Current, static_cast<std::int64_t>(extra_length)); !skip)
    return io_fault(skip.error());
  // These bits come from the directory's entry; the local header's own flags serve only to decode
  // its name.
  if ((member.flags & 0x20) != 0) return zip_fault(ZipError::Kind::PatchedData);
  if ((member.flags & 0x40) != 0) return zip_fault(ZipError::Kind::StrongEncryption);
  auto local = decode_entry_name(name, local_flags);
  if (!local) return zip_fault(local.error());
  if (*local != member.stored_path) {
    ZipError error = ZipError::of(ZipError::Kind::NameMismatch);
    error.text = member.stored_path;
    error.bytes = std::move(name);
    return zip_fault(std::move(error));
  }
  // End of the member's data, counted from the undisplaced header offset, so data_limit has to be
  // in the same terms. An offset of 1000, a name of 8, an extra field of 20 and 500 data bytes
  // give 1000 + 30 + 8 + 20 + 500 = 1558; a limit of 1500 makes that Overlapped, while 1558 itself
  // passes.
  std::uint64_t end = saturating_add(member.header_offset, 30);
  end = saturating_add(end, name_length);
  end = saturating_add(end, extra_length);
  end = saturating_add(end, member.compressed_size);
  if (end > member.data_limit) {
    ZipError error = ZipError::of(ZipError::Kind::Overlapped);
    error.text = member.stored_path;
    return zip_fault(std::move(error));
  }
  return {};
}

std::expected<std::unique_ptr<ByteReader>, ArchiveError> open_zip_member_decoder(const ArchiveMember& member,
                                                                      std::unique_ptr<ByteReader> input) {
  switch (member.method) {
    case MemberMethod::Stored:
      return input;
    case MemberMethod::Deflate:
      // ZIP keeps deflate data bare, with no zlib or gzip wrapper around it.
      return make_inflate_reader(std::move(input), InflateForm::Raw);
    case MemberMethod::Bzip2:
      return make_bzip2_reader(std::move(input), false);
    // Nine bytes precede the LZMA data: two of version, two giving the size of the properties,
    // which must be 5, then the properties byte and a four-byte dictionary size. They are read
    // through `input`, so they count towards the compressed size and the decoder starts right
    // behind them.
    case MemberMethod::Lzma: {
      std::array<std::uint8_t, 9> head{};
      std::size_t got = 0;
      while (got < head.size()) {
        auto n = input->read(std::span(head).subspan(got));
        if (!n) return zip_fault(decompression_error(member.path, n.error()));
        if (*n == 0) break;
        got += *n;
        if (got == 4 && le16(&head[2]) != 5) break;
      }
      // The order of these three tests picks the message: a wrong properties size is reported as
      // such even when the stream also ends before the ninth byte.
      if (got < 4) return zip_fault(decompression_error(member.path, IoError::with_text(IoErrorKind::UnexpectedEof, "failed to fill whole buffer")));
      if (le16(&head[2]) != 5)
        return zip_fault(decompression_error(member.path, IoError::with_text(IoErrorKind::InvalidInput, "Invalid or unsupported options")));
      if (got < 9) return zip_fault(decompression_error(member.path, IoError::with_text(IoErrorKind::UnexpectedEof, "failed to fill whole buffer")));
      const std::uint8_t properties = head[4];
      const std::uint32_t dictionary = le32(&head[5]);
      // The memory bound comes first, before the decoder judges the properties themselves.
      if (lzma_memory_estimate_kib(properties, dictionary, member.size.value_or(0)) > kLzmaMemoryLimitKib)
        return Failure(ArchiveError::of(ArchiveError::Kind::DecoderMemory));
      // Still reachable after the memory bound, since the estimate caps the dictionary at the
      // member's size: 0xFFFFFFFF with a size of 1000 counts as only 4 KiB there.
      if (dictionary > 0xFFFFFFF0)
        return zip_fault(decompression_error(member.path, IoError::with_text(IoErrorKind::InvalidInput, "Invalid or unsupported options")));
      auto decoder = make_raw_lzma_reader(std::move(input), std::span<const std::uint8_t, 5>(&head[4], 5),
                                          member.size.value_or(0));
      if (!decoder) return zip_fault(decompression_error(member.path, decoder.error()));
      return std::move(*decoder);
    }
    default:
      return zip_fault(ZipError::Kind::MethodUnsupported);
  }
}

std::expected<ZipMemberReader, ArchiveError> open_checked_member(ZipReader& reader, std::size_t index,
                                                                 const std::optional<std::string>& password) {
  const ArchiveMember& member = reader.members.at(index);
  const bool encrypted = (member.flags & 0x01) != 0;
  // Unsupported encryption is refused before the password is looked at, so nobody is asked for one
  // that could not help.
  if (encrypted && ((member.flags & 0x40) != 0 || (member.method == MemberMethod::Other && member.method_number == 99)))
    return Failure(ArchiveError::of(ArchiveError::Kind::ZipEncryptionUnsupported));
  if (encrypted && !password) return Failure(ArchiveError::of(ArchiveError::Kind::PasswordRequired));
  const auto position = zip_header_position(reader, member);
  if (!position) return zip_fault(ZipError::Kind::BadLocalMagic);
  if (auto ok = check_local_header(*reader.source, member, *position); !ok) return std::unexpected(ok.error());
  std::unique_ptr<ByteReader> input;
  if (encrypted) {
    std::array<std::uint8_t, 12> header{};
    if (auto ok = read_exactly(*reader.source, header); !ok) return std::unexpected(ok.error());
    // The last byte of the encryption header must match the CRC's top byte, or the time's high
    // byte when flag 0x08 says the CRC was written after the data. A CRC of 0xCBF43926 gives 0xCB.
    // One byte lets about one wrong password in 256 through, hence the WrongPassword results
    // further on.
    const std::uint8_t check = (member.flags & 0x08) != 0 ? static_cast<std::uint8_t>(member.dos_time >> 8)
                                                           : static_cast<std::uint8_t>(member.crc32 >> 24);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(password->data());
    auto crypto = ZipCrypto::create(std::span(bytes, password->size()), header, check);
    if (!crypto) return Failure(ArchiveError::of(ArchiveError::Kind::WrongPassword));
    // Decrypts in place just the bytes that arrived. The cipher's state moves on with each byte,
    // so data has to pass through once and in order.
    struct Decrypting final : ByteReader {
      Decrypting(ReadSource& source, std::uint64_t limit, ZipCrypto crypto) : in(source, limit), crypto(crypto) {}
      std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
        auto n = in.read(buffer);
        if (n) crypto.decrypt(buffer.first(*n));
        return n;
      }
      LimitedReader in;
      ZipCrypto crypto;
    };
    // The compressed size includes the 12-byte encryption header already consumed; a smaller size
    // gives an empty input rather than an underflow.
    const std::uint64_t limit = member.compressed_size > 12 ? member.compressed_size - 12 : 0;
    input = std::make_unique<Decrypting>(*reader.source, limit, *crypto);
  } else {
    input = std::make_unique<LimitedReader>(*reader.source, member.compressed_size);
  }
  auto decoder = open_zip_member_decoder(member, std::move(input));
  if (!decoder) {
    // Garbage from a password that passed its check byte by chance is a wrong password.
    if (encrypted && decoder.error().kind == ArchiveError::Kind::Zip && decoder.error().zip &&
        decoder.error().zip->kind == ZipError::Kind::Decompression)
      return Failure(ArchiveError::of(ArchiveError::Kind::WrongPassword));
    // Other failures, such as an unsupported method or the memory bound, keep their kind even when
    // the member is encrypted.
    return std::unexpected(decoder.error());
  }
  return ZipMemberReader(member.path, std::move(*decoder), reader.cancellable, member.size.value_or(0), member.crc32,
                         encrypted);
}

}  // namespace

ZipMemberReader::ZipMemberReader(std::string path, std::unique_ptr<ByteReader> decoder, Ref<GCancellable> cancellable,
                                 std::uint64_t size, std::uint32_t crc, bool encrypted)
    : path_(std::move(path)),
      decoder_(std::move(decoder)),
      cancellable_(std::move(cancellable)),
      remaining_(size),
      expected_crc_(crc),
      encrypted_(encrypted) {}

// The CRC is checked in the call that delivers the last declared byte, without waiting for a
// further read. With a size of 10 and a 4-byte buffer the calls yield 4, 4 and 2, and the third
// one checks. An empty buffer returns 0 without ending the member.
std::expected<std::size_t, ArchiveError> ZipMemberReader::read(std::span<std::uint8_t> buffer) {
  if (ended_ || buffer.empty()) return 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining_));
  std::size_t n = 0;
  if (want > 0) {
    auto got = decoder_->read(buffer.first(want));
    if (!got) {
      // Asked first, because a cancelled read can come back as any kind of I/O error.
      if (g_cancellable_is_cancelled(cancellable_.get()))
        return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));
      const IoErrorKind kind = got.error().kind;
      // These kinds mean the data itself is bad; the rest are failures of the source and stay I/O
      // errors.
      if (kind == IoErrorKind::InvalidInput || kind == IoErrorKind::InvalidData || kind == IoErrorKind::UnexpectedEof) {
        if (encrypted_) return Failure(ArchiveError::of(ArchiveError::Kind::WrongPassword));
        return zip_fault(decompression_error(path_, got.error()));
      }
      return io_fault(got.error());
    }
    n = *got;
  }
  // liblzma's CRC-32 is the ZIP sum too, and runs about twice as fast as zlib's.
  crc_ = lzma_crc32(buffer.data(), n, crc_);
  remaining_ -= n;
  // A decoder that stops early also ends the member, and the sum then decides. A member declared
  // empty never reaches the decoder, and its sum is 0. On a mismatch the error replaces the byte
  // count.
  if (n == 0 || remaining_ == 0) {
    ended_ = true;
    if (crc_ != expected_crc_) {
      if (encrypted_) return Failure(ArchiveError::of(ArchiveError::Kind::WrongPassword));
      ZipError error = ZipError::of(ZipError::Kind::BadCrc);
      error.text = path_;
      return zip_fault(std::move(error));
    }
  }
  return n;
}

std::optional<std::uint64_t> zip_header_position(const ZipReader& reader, const ArchiveMember& member) {
  // 128 bits hold the sum exactly, so a result below zero or past 64 bits is seen instead of
  // wrapping.
  const __int128 position = reader.displacement + static_cast<__int128>(member.header_offset);
  if (position < 0 || position > static_cast<__int128>(UINT64_MAX)) return std::nullopt;
  return static_cast<std::uint64_t>(position);
}

// The properties byte packs lc + 9 * lp + 45 * pb. For 0x5D (93), 93 % 45 = 3 gives lc 3 and lp 0;
// with an 8 MiB dictionary and a member at least that large, the estimate is 8192 + 12 + 10 = 8214
// KiB.
std::uint64_t lzma_memory_estimate_kib(std::uint8_t properties, std::uint32_t dictionary, std::uint64_t size) {
  const std::uint64_t dict = std::min<std::uint64_t>(dictionary, std::min<std::uint64_t>(size, 4'294'967'295u));
  const unsigned lc = (properties % 45) % 9;
  const unsigned lp = (properties % 45) / 9;
  const std::uint64_t base = dict <= 4096 ? 4 : (dict + 15) / 1024;
  return base + (1536ull << (lc + lp)) / 1024 + 10;
}

std::expected<ZipMemberReader, ArchiveError> ZipReader::open_member(std::size_t index,
                                                                    const std::optional<std::string>& password) {
  auto opened = open_checked_member(*this, index, password);
  // Cancellation overrides whatever error it caused on the way.
  if (!opened && g_cancellable_is_cancelled(cancellable.get()))
    return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));
  return opened;
}

// Takes no password: an encrypted member comes out still encrypted, its 12-byte header included,
// and no CRC is checked.
std::expected<std::unique_ptr<ByteReader>, ArchiveError> ZipReader::open_raw_member(std::size_t index) {
  const ArchiveMember& member = members.at(index);
  const auto position = zip_header_position(*this, member);
  if (!position) return zip_fault(ZipError::Kind::BadLocalMagic);
  if (auto ok = check_local_header(*source, member, *position); !ok) {
    if (g_cancellable_is_cancelled(cancellable.get())) return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));
    return std::unexpected(ok.error());
  }
  return std::make_unique<LimitedReader>(*source, member.compressed_size);
}

}  // namespace tw
