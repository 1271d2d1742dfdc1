// TAR archives as GNU tar writes and reads them: pax records and GNU long names name the
// member that follows them, and sizes of 8 GiB or more travel in base-256.
#include "tw-core/archive/tar.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "tw-core/archive/extract/unpack.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/archive/tar_reader.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Views the text's own bytes without copying them, so the text must outlive the span. Literals and
// named strings do.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes the checksum over the finished block. The eight checksum bytes count as blanks in the
// sum, so they are blanked first. The sum then goes into seven of them as six octal digits and a
// NUL, and the eighth byte stays blank. The largest possible sum, 512 * 255 = 130560, is 377000 in
// octal and fits. Any later change to the block needs another call, or the header is refused for
// its checksum and not for what the test changed.
void seal(std::array<std::uint8_t, kTarBlock>& block) {
  std::fill_n(block.begin() + 148, 8, ' ');
  unsigned sum = 0;
  for (std::uint8_t b : block) sum += b;
  encode_tar_number(std::span(block).subspan(148, 7), sum);
}

// One header block as a writer of the format makes it.
std::array<std::uint8_t, kTarBlock> header_block(std::string_view name, char type, std::uint64_t size) {
  // Fields not set below stay zero, so uid and gid read as 0 and the owner and link names as empty
  // unless a test fills them in.
  std::array<std::uint8_t, kTarBlock> block{};
  // The name field holds 100 bytes. A longer name is cut here, and one of exactly 100 bytes has no
  // NUL after it.
  std::ranges::copy(name.substr(0, 100), block.begin());
  encode_tar_number(std::span(block).subspan(100, 8), 0644);
  // Sizes up to 8,589,934,591 are written as octal digits, larger ones in base-256, so the same
  // helper makes both kinds of header.
  encode_tar_number(std::span(block).subspan(124, 12), size);
  encode_tar_number(std::span(block).subspan(136, 12), 1700000000);
  block[156] = static_cast<std::uint8_t>(type);
  // The literal is split because "\000" would be read as a single octal escape. The explicit
  // length of 8 keeps the NUL between the magic and the version.
  std::ranges::copy(std::string_view("ustar\0" "00", 8), block.begin() + 257);
  // Sealing comes last because the sum covers every field written above.
  seal(block);
  return block;
}

TEST(TarFields, NumbersReadAndWriteAsGnuTarDoes) {
  // An empty value means the field must be refused. That is a different result from 0, which a
  // wholly blank field gives.
  struct Octal {
    std::string_view field;
    std::optional<std::uint64_t> value;
  };
  // Blanks may stand around the digits but not between them: "   17   " is 1 * 8 + 7 = 15, while
  // "1 7" is refused. A minus sign, a plus sign without digits and the digit 9 are refused as
  // well. The first case gives its length so that its closing NUL is part of the field.
  for (const Octal& c : {Octal{std::string_view("0000644\0", 8), 0644}, Octal{"   17   ", 15}, Octal{"        ", 0},
                         Octal{"1 7     ", std::nullopt}, Octal{"-17     ", std::nullopt}, Octal{"+       ", std::nullopt},
                         Octal{"0000009\0", std::nullopt}, Octal{"+17\0zzzz", 15}}) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(parse_tar_octal(bytes(c.field)), c.value);
  }

  struct Encoded {
    std::uint64_t value;
    std::array<std::uint8_t, 12> field;
  };
  // Lays the digits out as a size field holds them: eleven characters, then the zero byte that the
  // array starts with.
  const auto text = [](std::string_view t) {
    std::array<std::uint8_t, 12> out{};
    std::ranges::copy(t, out.begin());
    return out;
  };
  // The cases meet at the edge of the octal form. Eleven octal digits end at 8^11 - 1 =
  // 8,589,934,591. One more switches to the 0x80 mark with a big-endian number behind it: the 2
  // has four bytes after it, so it stands for 2 * 2^32 = 8,589,934,592. In the last case the 1 has
  // five bytes after it, which is 2^40.
  for (const Encoded& c : {Encoded{0, text("00000000000")}, Encoded{102, text("00000000146")},
                           Encoded{8'589'934'591, text("77777777777")},
                           Encoded{8'589'934'592, {0x80, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}},
                           Encoded{1ull << 40, {0x80, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.value);
    std::array<std::uint8_t, 12> field{};
    // Filled with a byte that none of the expected fields contains, so a position the encoder
    // leaves unwritten shows up in the comparison.
    field.fill(0xee);
    encode_tar_number(field, c.value);
    EXPECT_EQ(field, c.field);
  }

  // The size field as read back from a whole header: base-256 only in its one valid pattern.
  auto block = header_block("big", '0', 1ull << 40);
  ASSERT_TRUE(read_tar_header(block));
  EXPECT_EQ(read_tar_header(block)->size, 1ull << 40);
  block[124] = 0x81;
  // Sealed again so that the checksum is right and only the size pattern can be the reason for the
  // refusal.
  seal(block);
  EXPECT_FALSE(read_tar_header(block)) << "a base-256 size must start with 0x80 and three zero bytes";
  block = header_block("a", '0', 10);
  // Changed without sealing: the stored sum no longer matches the name's first byte, while every
  // field is still well formed.
  block[0] ^= 1;
  EXPECT_FALSE(read_tar_header(block)) << "a wrong checksum";
}

TEST(TarFields, PaxRecordsNameSizeAndLinkOfTheNextMember) {
  struct Case {
    std::string_view data;
    std::optional<std::string> path;
    std::optional<std::string> link;
    std::optional<std::uint64_t> size;
  };
  // A record's leading number counts the whole record, its own digits, the blank and the newline
  // included: "12 path=a/b\n" is 2 + 1 + 8 + 1 = 12 bytes. The last record of a key decides, so a
  // second size that is no number leaves no size at all, not the earlier 10. A length past the end
  // of the data gives nothing, and a malformed tail ends the reading but keeps the records before
  // it.
  for (const Case& c : {
           Case{"30 mtime=1700000000.123456789\n12 path=a/b\n", "a/b", {}, {}},
           Case{"17 linkpath=../x\n19 size=9000000000\n", {}, "../x", 9'000'000'000},
           Case{"11 size=10\n11 size=xy\n", {}, {}, {}},
           Case{"99 path=too-long\n", {}, {}, {}},
           Case{"12 path=one\n12 path=two\n", "two", {}, {}},
           Case{"11 path=ok\nno blank here", "ok", {}, {}},
       }) {
    SCOPED_TRACE(c.data);
    const PaxRecords records = read_pax_records(c.data);
    EXPECT_EQ(records.path, c.path);
    EXPECT_EQ(records.link_path, c.link);
    EXPECT_EQ(records.size, c.size);
  }
}

TEST(TarFields, OwnerFactsComeFromTheHeaderAndPaxRecordsReplaceThem) {
  // Starts from a sealed block and writes the owner fields at their fixed offsets: uid at 108, gid
  // at 116, user name at 265 and group name at 297.
  auto block = header_block("owned", '0', 0);
  encode_tar_number(std::span(block).subspan(108, 8), 1000);
  std::ranges::copy(std::string_view("alice"), block.begin() + 265);
  // "big_gid" below has its 1 in the fourth byte with four bytes behind it, so it reads as 1 *
  // 2^32 + 5, which is more than 32 bits hold.
  std::ranges::copy(std::string_view("staff"), block.begin() + 297);
  // A gid too large for octal travels as base-256 over the field's 63 low bits.
  const std::array<std::uint8_t, 8> big_gid{0x80, 0, 0, 1, 0, 0, 0, 5};
  std::ranges::copy(big_gid, block.begin() + 116);
  seal(block);
  auto header = read_tar_header(block);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->uid, 1000u);
  EXPECT_EQ(header->gid, (1ull << 32) + 5);
  EXPECT_EQ(header->user_name, "alice");
  EXPECT_EQ(header->group_name, "staff");

  // Without the ustar magic the name fields are other bytes, not owners.
  std::ranges::fill(std::span(block).subspan(257, 8), 0);
  // The numeric ids lie in the part of the header that does not depend on the magic, so the uid
  // must still be 1000 after this change.
  seal(block);
  header = read_tar_header(block);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->user_name, "");
  EXPECT_EQ(header->group_name, "");
  EXPECT_EQ(header->uid, 1000u);

  // Stands for what the member's own header said. Each case below replaces only the fields for
  // which its records hold a usable value.
  const TarOwner from_header{"alice", "staff", 1000, 100};
  struct Case {
    std::string_view data;
    TarOwner owner;
    bool sparse;
  };
  // An absent record leaves the header's value in place. In the third case "gid=x7" cancels the
  // "gid=7" before it, so the header's 100 stands, while the group name is still replaced. A gid
  // of 0 is a value like any other and does replace 100. A GNU.sparse or a SCHILY.sparse key marks
  // the records as sparse without touching the owner.
  for (const Case& c : {
           Case{"", from_header, false},
           Case{"12 uid=4242\n13 uname=bob\n", {"bob", "staff", 4242, 100}, false},
           Case{"8 gid=7\n9 gid=x7\n15 gname=wheel\n", {"alice", "wheel", 1000, 100}, false},
           Case{"22 GNU.sparse.major=1\n8 gid=0\n", {"alice", "staff", 1000, 0}, true},
           Case{"30 SCHILY.sparse.offsets=0,10\n", from_header, true},
       }) {
    SCOPED_TRACE(c.data);
    const PaxRecords records = read_pax_records(c.data);
    EXPECT_EQ(apply_pax_owner(records, from_header), c.owner);
    EXPECT_EQ(records.sparse, c.sparse);
  }
}

// Gives the data in pieces of at most `piece` bytes, as a decoder may.
class StringReader final : public ByteReader {
 public:
  // Without a piece size only the caller's buffer limits a read, so the data may come in one call.
  explicit StringReader(std::string data, std::size_t piece = SIZE_MAX) : data_(std::move(data)), piece_(piece) {}
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    // The smallest of the buffer, the rest of the data and the piece size. At the end the rest is
    // 0, so the read returns 0, which callers take as the end of the data. As at_ moves on by no
    // more than the rest, the subtraction cannot wrap.
    const std::size_t n = std::min({buffer.size(), data_.size() - at_, piece_});
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// An archive built entry by entry, each entry's data padded to whole blocks.
struct TarBuilder {
  // Stays a multiple of 512 bytes between calls, so each header that is added starts on a block
  // boundary.
  std::string bytes;
  // The header's size field is used as given and not compared with the data, which lets a test
  // build entries whose size comes from elsewhere. The builder is returned so that entries can be
  // chained in archive order.
  TarBuilder& entry(std::array<std::uint8_t, kTarBlock> block, std::string_view data = {}) {
    bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
    bytes += data;
    // Rounds up to the next whole block: a header with 9 bytes of data is 521 bytes and grows to
    // 1,024, while a length already on a boundary stays as it is.
    bytes.resize((bytes.size() + kTarBlock - 1) / kTarBlock * kTarBlock, '\0');
    return *this;
  }
  std::expected<TarListing, ArchiveError> list() const {
    // Two zero blocks mark the end of a TAR archive.
    const std::string whole = bytes + std::string(1024, '\0');
    // The first reader serves the listing. The function beside it makes a new one from the start
    // of the data whenever the stream has to begin again. It captures the bytes by value because
    // the listing that is returned outlives this call.
    return TarReader::list_stream(std::make_unique<StringReader>(whole),
                                  [whole] { return std::make_unique<StringReader>(whole); }, 100, adopt(g_cancellable_new()));
  }
};

// Members are read back through the stream's held bytes or from a fresh start: every member,
// in any order, must come out whole, also where it crosses the edge of what is held.
TEST(TarWalk, MembersReadBackInAnyOrderComeOutWhole) {
  TarBuilder tar;
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < 6; ++i) {
    // Each member is larger than a third of the held history, so the six together are more than
    // twice what is held and the first ones have left it when the listing ends. The added amount
    // differs for each member, so no two have the same length.
    std::string data(kTarStreamHistory / 3 + 1'000 * i + 17, '\0');
    // The letters step by seven and start one letter further on in each member: "aho" in m0, "bip"
    // in m1. Bytes from another member, or from a slightly shifted position, therefore do not
    // compare equal.
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    tar.entry(header_block("m" + std::to_string(i), '0', data.size()), data);
    contents.push_back(std::move(data));
  }
  const std::string whole = tar.bytes + std::string(1024, '\0');
  int restarts = 0;
  // Not a multiple of 512, so headers and data are split at changing places across the reads.
  constexpr std::size_t kOddPiece = 7'777;
  // The function captures by reference: the counter shows whether the stream was ever started
  // again, and both it and the archive bytes are declared before the listing so that they outlive
  // it.
  auto listing = TarReader::list_stream(std::make_unique<StringReader>(whole, kOddPiece), [&] {
    ++restarts;
    return std::make_unique<StringReader>(whole, kOddPiece);
  }, 100, adopt(g_cancellable_new()));
  ASSERT_TRUE(listing) << listing.error().message();
  ASSERT_EQ(listing->members.size(), contents.size());
  // Steps backwards, far jumps, a member read twice in a row and a return to the last one. Opening
  // a member moves the one stream that the listing holds, so each step starts where the step
  // before it ended.
  for (std::size_t index : {5, 4, 5, 0, 3, 1, 2, 2, 5}) {
    SCOPED_TRACE(index);
    auto reader = TarReader::open_member(*listing, index);
    ASSERT_TRUE(reader);
    std::string got;
    // Smaller than a member and not a multiple of the block size, so the last read of a member is
    // usually a short one.
    std::array<std::uint8_t, 1'000> buffer{};
    for (;;) {
      auto n = reader->read(buffer);
      ASSERT_TRUE(n);
      if (*n == 0) break;
      got.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    EXPECT_EQ(got.size(), contents[index].size());
    // Compared as a truth value so that a failure does not print both long strings.
    EXPECT_TRUE(got == contents[index]);
    // After the last byte the stream stands right behind the member's data. The padding up to the
    // next block has not been taken yet.
    EXPECT_EQ(listing->position, listing->data_offsets[index] + contents[index].size());
  }
  EXPECT_GT(restarts, 0);  // the first members lie beyond what is held
}

// One gzip member of `data`, with a header check when `header_check`.
std::string gzip_member(const std::string& data, bool header_check = false) {
  z_stream z{};
  // To zlib, 15 is the largest window and the added 16 asks for a gzip header and trailer in place
  // of zlib's own.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // zlib keeps only a pointer to this header and reads it while deflating, so it has to live until
  // the stream is finished.
  gz_header header{};
  header.hcrc = header_check ? 1 : 0;
  EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
  // The whole output has to fit, because the single call with Z_FINISH below must reach the end of
  // the stream. The bound is taken after the header is set, so that it can allow for it.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  // zlib's input pointer is not const in its plain declaration, though deflate does not write
  // through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Each gzip member's header check, data check and length are checked, after its data is given.
TEST(GzipStreams, EachMembersChecksAreMadeAsZlibMakesThem) {
  std::string first, second;
  for (int k = 0; k < 70'000; ++k) first += static_cast<char>('a' + (k * k) % 26);
  for (int k = 0; k < 1'000; ++k) second += static_cast<char>('A' + k % 7);
  // Changes one byte counted from the end. A gzip member ends with four bytes of CRC-32 and four
  // of length, so 8 hits the first byte of the data check, 7 its second byte and 1 the last byte
  // of the length.
  auto changed = [](std::string bytes, std::size_t from_end) {
    bytes[bytes.size() - from_end] ^= 0x5A;
    return bytes;
  };
  std::string bad_header = gzip_member(first, true);
  bad_header[10] ^= 0x01;  // the header's own check follows its ten bytes
  // The data field is what must have been given out before the failure, and an empty failure means
  // that the stream ends well.
  struct Case {
    const char* what;
    std::string packed;
    std::string data;
    std::optional<std::string> failure;
  };
  // A wrong check in the trailer is found after all of the member's data has been given, so the
  // data is still expected whole. A wrong header check is found before any data, so nothing is
  // expected. With two members, the first one's data and the second's both come before the
  // second's failure.
  const Case cases[] = {
      {"one member", gzip_member(first), first, std::nullopt},
      {"two members", gzip_member(first) + gzip_member(second), first + second, std::nullopt},
      {"a header check", gzip_member(first, true) + gzip_member(second), first + second, std::nullopt},
      {"a wrong data check", changed(gzip_member(first), 8), first, "incorrect data check"},
      {"a wrong length", changed(gzip_member(first), 1), first, "incorrect length check"},
      {"a wrong header check", bad_header, "", "header crc mismatch"},
      {"the second member's data check wrong", gzip_member(first) + changed(gzip_member(second), 7), first + second,
       "incorrect data check"},
  };
  for (const Case& c : cases) {
    // Three bytes at a time split every header and trailer over several reads. Without a limit,
    // the data and the failed check reach the reader in the same input.
    for (std::size_t piece : {std::size_t{3}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.what) + (piece == 3 ? ", in pieces" : ", whole"));
      auto reader = make_inflate_reader(std::make_unique<StringReader>(c.packed, piece), InflateForm::Gzip);
      std::string got;
      // One MiB holds the output of every case, so a single call could meet both the last data and
      // the failure. The reader has to give the data first and the failure in a later call.
      std::vector<std::uint8_t> buffer(1 << 20);
      std::optional<std::string> failure;
      for (;;) {
        auto n = reader->read(buffer);
        if (!n) {
          // A failure without words becomes an empty string, which still differs from no failure
          // at all.
          failure = n.error().text.value_or("");
          break;
        }
        if (*n == 0) break;
        got.append(reinterpret_cast<const char*>(buffer.data()), *n);
      }
      EXPECT_TRUE(got == c.data) << got.size();
      EXPECT_EQ(failure, c.failure);
    }
  }
}

// An XZ block's check fails in the call that gives the block's last bytes: those come first,
// then the decoder's own words for the damage, however often it is asked again.
TEST(XzStreams, AFailedCheckIsTheLastThingRead) {
  std::string data(200'000, '\0');
  std::uint32_t state = 11;
  // A fixed generator in wrapping 32-bit arithmetic, of which the top byte is used. The data is
  // the same on every run and does not compress.
  for (char& c : data) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  data += "DAMAGE-HERE";
  std::string packed(lzma_stream_buffer_bound(data.size()), '\0');
  std::size_t size = 0;
  // CRC64 is the block check that the changed byte must break. The whole buffer is encoded in one
  // call, and the string is then cut to the size it reports.
  ASSERT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                    data.size(), reinterpret_cast<std::uint8_t*>(packed.data()), &size, packed.size()),
            LZMA_OK);
  packed.resize(size);
  // Random bytes are stored as they are, so the change reaches only the check.
  const std::size_t mark = packed.find("DAMAGE-HERE");
  ASSERT_NE(mark, std::string::npos);
  // One letter is replaced by another, so the packed length stays the same and the decoder still
  // gives out the full number of bytes.
  packed[mark] = 'X';
  auto reader = make_xz_reader(std::make_unique<StringReader>(packed));
  // Larger than the whole data, so the reader may reach the block's end, and with it the failed
  // check, within its first call.
  std::vector<std::uint8_t> buffer(1 << 20);
  std::size_t got = 0;
  std::optional<IoError> failure;
  while (!failure) {
    auto n = reader->read(buffer);
    if (!n) failure = n.error();
    else if (*n == 0) break;
    else got += *n;
  }
  ASSERT_TRUE(failure) << "a damaged stream never ends well";
  // Every byte counts here, the changed one too: it is given out before the check that condemns
  // it.
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(failure->kind, IoErrorKind::InvalidData);
  EXPECT_EQ(failure->text, "Compressed data is corrupt");
  auto again = reader->read(buffer);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "Compressed data is corrupt");
}

TEST(TarZstd, AFrameWindowAboveTheLimitIsRefusedBeforeDecoding) {
  // The explicit length takes exactly the four bytes of the frame's magic number.
  const std::string magic("\x28\xb5\x2f\xfd", 4);
  struct Case {
    std::string name;
    std::string data;
    // Empty when the stream must be accepted and then read back unchanged.
    std::optional<IoErrorKind> failure;
  };
  // The window byte has the exponent in its upper five bits and eighths in its lower three. 0x88
  // gives 2^(10 + 17) = 128 MiB, which is still allowed, and 0x89 adds one eighth for 144 MiB. A
  // single-segment frame has no window byte, and its content size counts instead: the eight bytes
  // with 0x10 in the fourth make 0x10000000 = 256 MiB. In 0x23 the low bits announce four bytes of
  // dictionary id before the size 5. The literal is split before "data" because d and a would be
  // read as further hex digits.
  for (const Case& c : {
           Case{"not a frame", "plain bytes", std::nullopt},
           Case{"window of exactly 128 MiB", magic + std::string("\x00\x88rest", 6), std::nullopt},
           Case{"window of 144 MiB", magic + std::string("\x00\x89rest", 6), IoErrorKind::OutOfMemory},
           Case{"single segment, one-byte size", magic + std::string("\x20\x05" "data", 6), std::nullopt},
           Case{"single segment, two-byte size gets 256 more", magic + std::string("\x60\xff\xff", 3), std::nullopt},
           Case{"single segment of 256 MiB", magic + std::string("\xe0\x00\x00\x00\x10\x00\x00\x00\x00", 9),
                IoErrorKind::OutOfMemory},
           Case{"dictionary id passed over", magic + std::string("\x23\x01\x02\x03\x04\x05", 6), std::nullopt},
           Case{"header cut short", magic + std::string("\x00", 1), IoErrorKind::UnexpectedEof},
       }) {
    SCOPED_TRACE(c.name);
    // The check takes the reader over and, when it accepts, returns one to be used in its place.
    // The original is not available afterwards.
    auto checked = check_zstd_window(std::make_unique<StringReader>(c.data));
    if (c.failure) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().kind, *c.failure);
      continue;
    }
    ASSERT_TRUE(checked) << checked.error().description();
    // One byte more than expected, so the buffer never runs full on correct data and a surplus
    // byte would show in the comparison.
    std::string replayed(c.data.size() + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      // Each read continues behind the bytes already received, so it does not matter where the
      // replayed head ends and the rest of the stream begins.
      auto n = (*checked)->read(std::span(reinterpret_cast<std::uint8_t*>(replayed.data()) + got, replayed.size() - got));
      ASSERT_TRUE(n);
      if (*n == 0) break;
      got += *n;
    }
    EXPECT_EQ(replayed.substr(0, got), c.data) << "the bytes looked at come back first";
  }
}

TEST(TarWalk, PaxRecordsGiveTheNextMemberItsOwnerAndOnlyThatOne) {
  // Makes a member with uid 1000 and the given user name. The gid stays 0 and the group name
  // empty, which is what the expected owners below show.
  auto owned = [](std::string_view name, std::string_view user) {
    auto block = header_block(name, '0', 0);
    std::ranges::copy(user, block.begin() + 265);
    encode_tar_number(std::span(block).subspan(108, 8), 1000);
    seal(block);
    return block;
  };
  const std::string records = "12 uid=4242\n13 uname=bob\n30 SCHILY.sparse.offsets=0,10\n";
  // Names both an owner and a path, so applying it to either member would change a value checked
  // below.
  const std::string global = "16 uname=nobody\n13 path=gone\n";
  TarBuilder tar;
  // The global header comes first, then the records for "first". "second" follows without records
  // of its own and must show what its header says.
  tar.entry(header_block("g", 'g', global.size()), global)
      .entry(header_block("p", 'x', records.size()), records)
      .entry(owned("first", "alice"))
      .entry(owned("second", "carol"));
  auto listing = tar.list();
  ASSERT_TRUE(listing) << listing.error().message();
  ASSERT_EQ(listing->members.size(), 2u);
  EXPECT_EQ(listing->members[0].path, "first") << "a global pax header renames nothing";
  ASSERT_EQ(listing->owners.size(), 2u);
  EXPECT_EQ(listing->owners[0], (TarOwner{"bob", "", 4242, 0}));
  EXPECT_EQ(listing->owners[1], (TarOwner{"carol", "", 1000, 0})) << "the records apply to one member";
  // The flag belongs to the listing as a whole: one member with sparse records is enough to set
  // it.
  EXPECT_TRUE(listing->sparse);
}

TEST(TarWalk, TextFieldsThatDoNotDecodeShowU_FFFD) {
  const std::string fffd = "\xEF\xBF\xBD";
  // 0xE9 with a hyphen behind it is not valid UTF-8, as it would need two continuation bytes. The
  // user name and the link target get such stray bytes in the same header.
  auto link = header_block("caf\xE9-link", '2', 0);
  std::ranges::copy(std::string_view("t\xFFrget"), link.begin() + 157);
  std::ranges::copy(std::string_view("j\xF6rg"), link.begin() + 265);
  seal(link);
  // 0xC3 opens a two-byte character, but n cannot continue it. Only the stray byte is replaced and
  // the n is kept. The newline at the end belongs to the target and is kept too.
  const std::string long_link = "lo\xC3ng\n";
  // The length 16 counts bytes as stored, before any replacement. Each of the two 0xFE bytes
  // becomes a U+FFFD of its own.
  const std::string records = "16 gname=gr\xFE\xFEup\n";
  TarBuilder tar;
  // The long link and the pax records both wait for "second": an extension entry does not use up
  // what an earlier one left pending.
  tar.entry(link)
      .entry(header_block("././@LongLink", 'K', long_link.size()), long_link)
      .entry(header_block("p", 'x', records.size()), records)
      .entry(header_block("second", '2', 0));
  auto listing = tar.list();
  ASSERT_TRUE(listing) << listing.error().message();
  ASSERT_EQ(listing->members.size(), 2u);
  const ArchiveMember& first = listing->members[0];
  EXPECT_EQ(first.path, "caf" + fffd + "-link");
  EXPECT_EQ(first.stored_path, first.path) << "the member is browsed and extracted under its shown name";
  EXPECT_TRUE(listing->names_replaced) << "an edit must not write the changed name back";
  EXPECT_EQ(listing->link_targets.at(0), "t" + fffd + "rget");
  EXPECT_EQ(listing->owners[0].user_name, "j" + fffd + "rg");
  EXPECT_EQ(listing->link_targets.at(1), "lo" + fffd + "ng\n");
  EXPECT_EQ(listing->owners[1].group_name, "gr" + fffd + fffd + "up");
  // The replaced name is an acceptable member name, so this member is not refused for its name.
  EXPECT_TRUE(check_member_name(first));
}

TEST(TarWalk, ExtensionEntriesCompeteAndAPaxEntryWithoutSizeDropsAPendingOne) {
  const std::string sized = "11 size=10\n";
  const std::string renamed = "16 path=renamed\n";
  TarBuilder tar;
  // The walk goes as follows. p1 leaves a size of 10 pending, the long name is stored, and p2 then
  // sets a path and clears that size. "short" takes the path "renamed" and its own 3 bytes. The
  // long name of length 0 belongs to "unnamed", which is left out. Nothing is pending any more
  // when "last" is reached, so it keeps its own name.
  tar.entry(header_block("p1", 'x', sized.size()), sized)
      .entry(header_block("././@LongLink", 'L', 9), std::string_view("long-name", 9))
      .entry(header_block("p2", 'x', renamed.size()), renamed)
      .entry(header_block("short", '0', 3), "abc")
      .entry(header_block("././@LongLink", 'L', 0))
      .entry(header_block("unnamed", '0', 0))
      .entry(header_block("last", '0', 0));
  auto listing = tar.list();
  ASSERT_TRUE(listing) << listing.error().message();
  ASSERT_EQ(listing->members.size(), 2u) << "an empty long name leaves its member out";
  EXPECT_EQ(listing->members[0].path, "renamed") << "the pax path read last wins over the long name";
  EXPECT_EQ(listing->members[0].size, 3u) << "the later pax entry without a size drops the pending size";
  EXPECT_EQ(listing->members[1].path, "last");
  EXPECT_FALSE(listing->sparse);
}

class TarFiles : public ::testing::Test {
 protected:
  // Every test gets a new folder of its own, so the fixed file names used in the tests do not meet
  // between runs.
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-tar-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs a program in the test folder; its standard output, or a mark of its failure.
  std::string run(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which is taken by value and lives until the
    // program has ended. The list has to end with a null pointer.
    std::vector<gchar*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    // Runs to the end with the test folder as working directory, so the tests can use relative
    // file names. The program is looked up in PATH.
    if (!g_spawn_sync(root_.c_str(), argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                      nullptr))
      return "<no " + args[0] + ">";
    std::string text = out ? out : "";
    const std::string error = err ? err : "";
    g_free(out);
    g_free(err);
    // A program that ends badly gives "<failed> " and its error output. A comparison with ""
    // therefore checks both that it succeeded and that it printed nothing.
    return g_spawn_check_wait_status(status, nullptr) ? text : "<failed> " + error;
  }
  // The browsing and editing calls take a URI and not a path. GLib allocates the string, so it is
  // copied and then freed.
  static std::string location(const fs::path& archive) {
    gchar* uri = g_filename_to_uri(archive.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
  }
  static ArchiveBrowseResult browse(const fs::path& archive, const std::string& folder = {}) {
    return browse_archive_folder(default_archive_access(), location(archive), folder, adopt(g_cancellable_new()));
  }
  std::vector<ArchiveEntry> list(const fs::path& archive, const std::string& folder = {}) {
    auto listing = browse(archive, folder);
    // A failed listing is recorded here and an empty list returned, so a caller has to check the
    // size before it looks at an entry.
    EXPECT_TRUE(listing) << (listing ? "" : listing.error().message());
    return listing ? listing->entries : std::vector<ArchiveEntry>{};
  }
  // The words of an extraction that must fail, which leaves nothing where it was to go.
  std::string refused_extraction(const fs::path& archive) {
    const fs::path into = root_ / "into";
    // Made new and removed again by each call, so one test can use it for several archives and
    // also make "into" for itself later.
    fs::create_directory(into);
    auto extracted = extract_archive(archive, into, nullptr);
    EXPECT_FALSE(extracted);
    EXPECT_TRUE(fs::is_empty(into));
    fs::remove_all(into);
    // An extraction that succeeds by mistake gives an empty string, which matches none of the
    // expected messages.
    return extracted ? std::string() : extracted.error();
  }
  static std::string read(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, with no error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path root_;
};

TEST_F(TarFiles, LongNamesAndLinksOfGnuTarArchivesComeOutWhole) {
  // Longer than the 100 bytes of the header's name field. The link target of 110 bytes is likewise
  // too long for the link field, so both need the format's extension entries.
  const std::string long_name = std::string(120, 'n') + ".txt";  // 124 bytes
  const std::string long_target = std::string(110, 't');
  fs::create_directories(root_ / "src" / "docs");
  std::ofstream(root_ / "src" / long_name) << "long";
  std::ofstream(root_ / "src" / "docs" / "a.txt") << "alpha";
  fs::create_symlink(long_target, root_ / "src" / "docs" / "link");
  // tar stores the first of the two names as a file and the second as a link to it.
  fs::create_hard_link(root_ / "src" / "docs" / "a.txt", root_ / "src" / "docs" / "hard");

  // The same tree in both formats: pax puts the long names into records, GNU into entries of their
  // own before the member.
  for (const char* format : {"--format=pax", "--format=gnu"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(run({"tar", format, "--sort=name", "-cf", "out.tar", "-C", "src", "."}), "");
    const fs::path archive = root_ / "out.tar";

    const auto members = list(archive);
    std::vector<std::string> names;
    for (const ArchiveEntry& m : members) names.push_back(m.name);
    std::ranges::sort(names);
    // Only the top folder is listed. What lies in "docs" does not appear, and neither does the "."
    // that tar stores for the folder itself.
    EXPECT_EQ(names, (std::vector<std::string>{"docs", long_name}));

    // A hard link cannot be made safely from an archive: the whole archive is refused.
    EXPECT_NE(refused_extraction(archive), "");
    fs::remove(archive);
  }
  // Without it, the long names and the link inside the folder come out whole.
  fs::remove(root_ / "src" / "docs" / "hard");
  ASSERT_EQ(run({"tar", "--format=gnu", "-cf", "out.tar", "-C", "src", "."}), "");
  const fs::path into = root_ / "into";
  fs::create_directory(into);
  auto report = extract_archive(root_ / "out.tar", into, nullptr);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(read(into / long_name), "long");
  EXPECT_EQ(read(into / "docs" / "a.txt"), "alpha");
  // The first 100 bytes of the name are what a header alone could hold. No file may appear under
  // that cut name.
  EXPECT_FALSE(fs::exists(into / std::string(long_name, 0, 100)));
  EXPECT_EQ(fs::read_symlink(into / "docs" / "link"), long_target);
}

TEST_F(TarFiles, APaxSizeDecidesTheDataOfItsMember) {
  // An extended header says 10 bytes; the member's own header says none.
  std::string archive;
  const std::string records = "11 size=10\n12 path=ten\n";
  const auto append = [&](std::span<const std::uint8_t> b) { archive.append(reinterpret_cast<const char*>(b.data()), b.size()); };
  // Fills up to the next block boundary, where the reader looks for the next header.
  const auto pad = [&] { archive.resize((archive.size() + kTarBlock - 1) / kTarBlock * kTarBlock, '\0'); };
  append(header_block("././@PaxHeader", 'x', records.size()));
  archive += records;
  pad();
  // Says 0 bytes although 10 follow. A reader that went by this field would take "0123456789" for
  // the next header, and "next" would not be found in its place.
  append(header_block("short", '0', 0));
  archive += "0123456789";
  pad();
  append(header_block("next", '0', 2));
  archive += "ok";
  pad();
  archive.append(1024, '\0');
  std::ofstream(root_ / "pax.tar", std::ios::binary) << archive;

  const auto members = list(root_ / "pax.tar");
  ASSERT_EQ(members.size(), 2u);  // sorted by name
  EXPECT_EQ(members[0].name, "next");
  EXPECT_EQ(members[1].name, "ten");
  EXPECT_EQ(members[1].size, 10u);
  const fs::path into = root_ / "into";
  fs::create_directory(into);
  ASSERT_TRUE(extract_archive(root_ / "pax.tar", into, nullptr));
  EXPECT_EQ(read(into / "ten"), "0123456789");
  EXPECT_EQ(read(into / "next"), "ok");
}

TEST_F(TarFiles, AMemberOfEightGibibytesKeepsItsSize) {
  // Streamed zeroes land as a hole: the archive takes a few blocks of disk.
  constexpr std::uint64_t kSize = 8'589'934'593;  // one byte past the octal field
  const fs::path path = root_ / "big.tar";
  // O_EXCL makes the opening fail if the file already exists, so the length checked below comes
  // from this test alone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::uint64_t offset = 0;
  // Receives the archive in chunks as the writer makes them. A false return tells the writer that
  // the output failed.
  ArchiveWriter writer(ArchiveFormat::Tar, [&](std::span<const std::uint8_t> chunk) {
    // Only a chunk that lies wholly within the member's data is skipped. The header, the padding,
    // the end blocks and any chunk that crosses one of those borders are written as they come.
    const bool data = offset >= kTarBlock && offset + chunk.size() <= kTarBlock + kSize;
    offset += chunk.size();
    // Moving forward without writing leaves a gap that the file system reads back as zeroes. The
    // end blocks written later fix the file's length.
    if (data) return ::lseek(fd, static_cast<off_t>(chunk.size()), SEEK_CUR) >= 0;
    return ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
  });
  std::uint64_t left = kSize;
  // Counts down and reports how many bytes it stands for. Once nothing is left it returns 0, which
  // ends the member.
  const MemberFeed zeroes = [&](std::span<std::uint8_t> buffer) -> long long {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    left -= n;
    return static_cast<long long>(n);
  };
  ASSERT_TRUE(writer.add_file({"big.bin", 1700000000, 0644}, zeroes, kSize));
  ASSERT_TRUE(writer.finish());
  ASSERT_EQ(::close(fd), 0);
  // One header block, the data, its padding and two end blocks. The size is 1 more than a multiple
  // of 512, so the padding is 511 bytes.
  ASSERT_EQ(fs::file_size(path), kTarBlock + kSize + 511 + 1024);

  // GNU tar reads the size independently of this library. The blanks around the number make sure
  // that it matches as a whole and not as part of a longer one.
  const std::string listed = run({"tar", "-tvf", path.string()});
  EXPECT_NE(listed.find(" 8589934593 "), std::string::npos) << listed;
  EXPECT_NE(listed.find("big.bin"), std::string::npos) << listed;
  const auto members = list(path);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].size, kSize);
}

// Damage that only a compressed stream's own check tells (member bytes changed where the decoder
// still decodes them, a wrong check past the archive's end blocks) refuses the archive as
// damaged wherever it is read: browsing, extraction and an edit, which leaves it as it was.
TEST_F(TarFiles, ADamagedCompressedTarIsRefusedWhereverItIsRead) {
  // Random bytes are stored as they are by every compressor, so the mark can be found and changed.
  const std::string make =
      "import tarfile,io,gzip,lzma,random,subprocess,sys\n"
      "random.seed(7)\n"
      "data=random.randbytes(150000)+b'DAMAGE-HERE'+random.randbytes(150000)\n"
      "b=io.BytesIO();t=tarfile.open(fileobj=b,mode='w',format=tarfile.GNU_FORMAT)\n"
      "for n,d in (('in/a.bin',data),('in/z.txt',b'last')):\n"
      " i=tarfile.TarInfo(n);i.size=len(d);t.addfile(i,io.BytesIO(d))\n"
      "t.close();raw=b.getvalue()\n"
      "def mark(p):\n"
      " k=p.index(b'DAMAGE-HERE');return p[:k]+b'X'+p[k+1:]\n"
      "def flip(p,k):\n"
      " return p[:k]+bytes([p[k]^0x55])+p[k+1:]\n"
      "gz=gzip.compress(raw,compresslevel=0,mtime=0)\n"
      "zst=subprocess.run(['zstd','-q','-c','--check'],input=raw,capture_output=True,check=True).stdout\n"
      "out={'data.tar.gz':mark(gz),'check.tar.gz':flip(gz,len(gz)-8),\n"
      " 'block.tar.gz':gz[:10]+b'\\x07'+gz[11:],'cut.tar.gz':gz[:len(gz)//2],\n"
      " 'data.tar.xz':mark(lzma.compress(raw,check=lzma.CHECK_CRC64)),\n"
      " 'check.tar.bz2':flip(subprocess.run(['bzip2','-c'],input=raw,capture_output=True,check=True).stdout,10),\n"
      " 'data.tar.zst':mark(zst)}\n"
      "for n,p in out.items(): open(n,'wb').write(p)\n";
  // The names tell the damage: "data" has the mark changed inside the member, "check" has a byte
  // of a stored check flipped, and "cut" keeps the first half. "block" replaces the first byte
  // after gzip's ten-byte header with 7, whose bits announce a block type that deflate does not
  // have. In the bzip2 file, byte 10 is the first of the block's CRC, behind four bytes of file
  // header and six of block mark.
  ASSERT_EQ(run({"python3", "-c", make}), "");
  const std::string damaged = ArchiveError::of(ArchiveError::Kind::TarDamaged).message();
  for (const char* name : {"data.tar.gz", "check.tar.gz", "block.tar.gz", "cut.tar.gz", "data.tar.xz", "check.tar.bz2",
                           "data.tar.zst"}) {
    SCOPED_TRACE(name);
    const fs::path archive = root_ / name;
    const std::string before = read(archive);
    // Reading a missing file also gives an empty string, so this shows that the script really
    // wrote the archive.
    ASSERT_FALSE(before.empty());
    auto browsed = browse(archive);
    ASSERT_FALSE(browsed);
    EXPECT_EQ(browsed.error().kind, ArchiveError::Kind::TarDamaged) << browsed.error().message();
    EXPECT_EQ(refused_extraction(archive), damaged);
    // A Zstandard TAR is not edited at all; the others are refused as damaged.
    if (std::string_view(name).ends_with(".zst")) continue;
    auto edited = edit_archive({}, location(archive), archive_edit::NewFolder{"", "new"}, nullptr);
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().kind, ArchiveError::Kind::TarDamaged) << edited.error().message();
    // Compares the file's bytes from before all three operations with those after the edit was
    // refused.
    EXPECT_TRUE(read(archive) == before) << "a damaged archive is never written again";
  }
}

// Reading a member after the listing decodes the archive again from its start, ahead of the
// reader: an archive cut short since its listing gives the member's bytes up to the cut, then
// fails as damaged, never as a member that ended early and well.
TEST_F(TarFiles, AnArchiveCutAfterItsListingFailsWhereTheCutIs) {
  // Three MiB of random data hardly shrink, so half of each packed file still ends inside "a.bin".
  // The script also writes the plain data, against which the bytes received are compared.
  const std::string make =
      "import tarfile,io,gzip,lzma,bz2,random\n"
      "random.seed(3)\n"
      "data=random.randbytes(3<<20)\n"
      "b=io.BytesIO();t=tarfile.open(fileobj=b,mode='w',format=tarfile.GNU_FORMAT)\n"
      "for n,d in (('a.bin',data),('z.txt',b'last')):\n"
      " i=tarfile.TarInfo(n);i.size=len(d);t.addfile(i,io.BytesIO(d))\n"
      "t.close();raw=b.getvalue()\n"
      "open('a.bin','wb').write(data)\n"
      "open('cut.tar.gz','wb').write(gzip.compress(raw,compresslevel=1,mtime=0))\n"
      "open('cut.tar.xz','wb').write(lzma.compress(raw))\n"
      "open('cut.tar.bz2','wb').write(bz2.compress(raw))\n";
  ASSERT_EQ(run({"python3", "-c", make}), "");
  const std::string data = read(root_ / "a.bin");
  for (const char* name : {"cut.tar.gz", "cut.tar.xz", "cut.tar.bz2"}) {
    SCOPED_TRACE(name);
    const fs::path archive = root_ / name;
    // Opening also lists the members, so the two names and their offsets are known from the whole
    // file before it is cut.
    auto opened = sniff_archive_kind(location_archive_source(), location(archive), adopt(g_cancellable_new()));
    ASSERT_TRUE(opened) << opened.error().message();
    ASSERT_EQ(opened->members().size(), 2u);
    // Shortened in place under the same path, so the reader opened next finds the cut file while
    // the listing still describes the whole one.
    fs::resize_file(archive, fs::file_size(archive) / 2);
    auto reader = open_archive_reader(*opened, 0, std::nullopt);
    ASSERT_TRUE(reader) << reader.error().message();
    std::string got;
    std::array<std::uint8_t, 65'536> buffer{};
    std::optional<ArchiveError> failure;
    for (;;) {
      auto n = reader->read(buffer);
      if (!n) {
        failure = n.error();
        break;
      }
      // A read of 0 would mean that the member ended normally. As that stops the test, the loop
      // can only be left with a failure set.
      ASSERT_NE(*n, 0u) << "the member ended at " << got.size() << " of " << data.size() << " bytes";
      got.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    EXPECT_EQ(failure->kind, ArchiveError::Kind::TarDamaged) << failure->message();
    // The bounds are wide because decoders hold back different amounts. bzip2 gives data by whole
    // blocks of up to 900,000 bytes, and one such block is already more than a quarter of the
    // member, 786,432 bytes.
    EXPECT_GT(got.size(), data.size() / 4);
    EXPECT_LT(got.size(), data.size());
    EXPECT_TRUE(std::string_view(data).starts_with(got)) << "the bytes before the cut are the member's";
  }
}

// Zero bytes after the last compressed stream are padding, as gzip and XZ read them (a block
// device or a tape pads so); other bytes there are damage.
TEST_F(TarFiles, ZerosAfterTheCompressedStreamEndIt) {
  // For each compressor this makes two files: "zeros" with 1,024 zero bytes after the stream, and
  // "more" with the same zeros and then four other bytes.
  ASSERT_EQ(run({"sh", "-c", "printf hello > a.txt && tar -cf a.tar a.txt && gzip -k a.tar && xz -k a.tar && "
                             "for z in gz xz; do cp a.tar.$z zeros.tar.$z && "
                             "head -c 1024 /dev/zero >> zeros.tar.$z && cp zeros.tar.$z more.tar.$z && "
                             "printf more >> more.tar.$z; done"}),
            "");
  for (const char* ending : {"gz", "xz"}) {
    SCOPED_TRACE(ending);
    const auto padded = root_ / (std::string("zeros.tar.") + ending);
    const auto members = list(padded);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "a.txt");
    auto opened = sniff_archive_kind(location_archive_source(), location(padded), adopt(g_cancellable_new()));
    ASSERT_TRUE(opened) << opened.error().message();
    auto reader = open_archive_reader(*opened, 0, std::nullopt);
    ASSERT_TRUE(reader);
    std::array<std::uint8_t, 16> buffer{};
    auto n = reader->read(buffer);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), *n), "hello");
    // The other bytes come only after a run of zeros, so the check must go on to the end of the
    // file and not stop at the first zero.
    auto more = browse(root_ / (std::string("more.tar.") + ending));
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().kind, ArchiveError::Kind::TarDamaged);
  }
}

// A member of zeros inflates far past the extraction's ratio limit. The listing holds no such
// limit: the archive is browsed and read to its end (where damage after the stream is still
// found), and only the extraction, which owns the limit, refuses it.
TEST_F(TarFiles, AStreamThatInflatesPastTheRatioLimitIsBrowsedAndOnlyExtractionRefusesIt) {
  const std::string make =
      "import tarfile,io,bz2,lzma,subprocess\n"
      "n=16<<20\n"
      "b=io.BytesIO();t=tarfile.open(fileobj=b,mode='w',format=tarfile.GNU_FORMAT)\n"
      "i=tarfile.TarInfo('zeros');i.size=n;t.addfile(i,io.BytesIO(bytes(n)));t.close();raw=b.getvalue()\n"
      "zst=subprocess.run(['zstd','-q','-c'],input=raw,capture_output=True,check=True).stdout\n"
      "for n,p in (('z.tar.bz2',bz2.compress(raw)),('z.tar.xz',lzma.compress(raw)),('z.tar.zst',zst)):\n"
      " open(n,'wb').write(p)\n"
      " open('damaged-'+n,'wb').write(p+b'damage')\n";
  // Each compressor packs 16 MiB of zeros into a tiny file. The "damaged-" copies have six bytes
  // of text after an otherwise intact stream.
  ASSERT_EQ(run({"python3", "-c", make}), "");
  const std::string limit = ArchiveError::of(ArchiveError::Kind::PerFileLimit).message();
  for (const std::string name : {"z.tar.bz2", "z.tar.xz", "z.tar.zst"}) {
    SCOPED_TRACE(name);
    const auto members = list(root_ / name);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "zeros");
    EXPECT_EQ(members[0].size, 16u << 20);
    // The reason is compared too: the refusal must come from the limit and not from damage or some
    // other failure.
    EXPECT_EQ(refused_extraction(root_ / name), limit);
    // The listing has to decode all 16 MiB to reach the bytes after the stream, which it could not
    // report if it stopped at a ratio limit.
    auto damaged = browse(root_ / ("damaged-" + name));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, ArchiveError::Kind::TarDamaged) << damaged.error().message();
  }
}

// GNU tar's pax sparse files keep only the written parts of the file and a map of them, which
// is not read: such a member would come out as its packed bytes, maybe under the made-up name
// GNUSparseFile.NNN/. It is neither shown nor extracted; the members beside it still are shown.
TEST_F(TarFiles, APaxSparseMemberIsRefusedUntilItsMapIsRead) {
  // "sp" is a hole of 4 MiB with one byte written behind it, so tar stores it as a sparse file.
  // "plain.txt" is an ordinary file beside it.
  ASSERT_EQ(run({"sh", "-c", "truncate -s 4M sp && printf x >> sp && printf plain > plain.txt"}), "");
  const std::string refused = ArchiveError::of(ArchiveError::Kind::LinkOrSpecialFile).message();
  // The three versions of the pax sparse format record the map in different ways, so each has to
  // be recognised.
  for (const char* version : {"0.0", "0.1", "1.0"}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(run({"tar", "-S", "--format=pax", std::string("--sparse-version=") + version, "-cf", "sparse.tar", "sp",
                   "plain.txt"}),
              "");
    const fs::path archive = root_ / "sparse.tar";
    auto browsed = browse(archive);
    ASSERT_TRUE(browsed) << browsed.error().message();
    ASSERT_EQ(browsed->entries.size(), 1u);
    EXPECT_EQ(browsed->entries[0].name, "plain.txt");
    // The hidden member is counted, so a user of the listing can tell that something was left out.
    EXPECT_EQ(browsed->skipped, 1u);
    // One such member refuses the whole extraction, so "plain.txt" is not written either.
    EXPECT_EQ(refused_extraction(archive), refused);
    fs::remove(archive);
  }
}

TEST(ArchiveTimes, UnixSecondsBecomeLocalDosDateAndTime) {
  // The conversion uses local time, so the zone is fixed to make the expected values known. The
  // variable holds for the whole process and is removed at the end.
  g_setenv("TZ", "UTC", TRUE);
  struct Case {
    std::int64_t seconds;
    DosDateTime want;
  };
  // A DOS date packs the years since 1980, the month and the day as year * 512 + month * 32 + day,
  // so 33 is 1 January 1980. 946782245 is 2 January 2000, 03:04:05. The time counts seconds in
  // twos, so 5 becomes 2. The year has seven bits and ends at 1980 + 127 = 2107.
  for (const Case& c : {Case{-1, {33, 0}}, Case{0, {33, 0}},  // before 1980: clamped to its first day
                        Case{946782245, {(20 << 9) | (1 << 5) | 2, (3 << 11) | (4 << 5) | 2}},
                        Case{7258118400, {(127 << 9) | (1 << 5) | 1, 0}}}) {  // 2200 clamps to 2107
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(unix_to_dos_date_time(c.seconds), c.want);
  }
  g_unsetenv("TZ");
}

// The listing's clock looks the zone up once and repeats its last answer: it must give what the
// plain conversion gives, across a change of summer time and for a time asked again after others.
TEST(ArchiveTimes, AListingsClockAgreesWithThePlainConversion) {
  // 1711846800 and 1729990800 are the moments in 2024 when Berlin's summer time began and ended,
  // each listed with the second before it. Repeated values ask for the remembered answer, and the
  // return to 946782245 asks for an older one after others came between. The end of the year 9999
  // in UTC and the largest 64-bit value test the far end.
  const std::int64_t times[] = {-5, 0, 946782245, 946782245, 946782246, 1711846799, 1711846800,
                                1711846800, 1729990799, 1729990800, 946782245, 7258118400,
                                221'844'000'000, 253'402'300'799, 253'402'300'800, INT64_MAX};
  for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns"}) {
    SCOPED_TRACE(zone);
    g_setenv("TZ", zone, TRUE);
    // Made after the zone is set and anew for each zone, because a clock keeps the zone it has
    // looked up.
    DosClock clock;
    for (std::int64_t seconds : times) {
      SCOPED_TRACE(seconds);
      EXPECT_EQ(clock(seconds), unix_to_dos_date_time(seconds));
    }
  }
  g_unsetenv("TZ");
}

TEST(ArchiveReadFailures, MapByTheirKind) {
  using Kind = ArchiveError::Kind;
  // Invalid data and an early end both mean that the archive itself is damaged. A lack of memory
  // in the decoder has a kind of its own, because the archive may be intact.
  EXPECT_EQ(tar_io_error(IoError::of_kind(IoErrorKind::InvalidData)).kind, Kind::TarDamaged);
  EXPECT_EQ(tar_io_error(IoError::of_kind(IoErrorKind::UnexpectedEof)).kind, Kind::TarDamaged);
  EXPECT_EQ(tar_io_error(IoError::of_kind(IoErrorKind::OutOfMemory)).kind, Kind::DecoderMemory);
  // These say nothing about the archive's contents, so they become a failed operation that carries
  // the underlying error and still has words to show.
  for (IoErrorKind other : {IoErrorKind::PermissionDenied, IoErrorKind::Interrupted, IoErrorKind::Other}) {
    const ArchiveError error = tar_io_error(IoError::of_kind(other));
    EXPECT_EQ(error.kind, Kind::Operation);
    ASSERT_TRUE(error.operation);
    EXPECT_FALSE(error.message().empty());
  }
}

// Opening decides the format from the first bytes: an XZ signature needs a sixth byte after it,
// a byte source whose ISO probe cannot seek fails the opening, and a reader's failure after a
// cancel is the cancel.
TEST_F(TarFiles, OpeningReadsTheHeadAndTheIsoProbeAsGiven) {
  // Writes the bytes under the given name and opens them. Empty means that the opening succeeded,
  // otherwise it is the kind of failure. The name matters, since its ending takes part in the
  // decision.
  auto kind_of = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    auto opened = sniff_archive_kind(location_archive_source(), location(root_ / name), adopt(g_cancellable_new()));
    return opened ? std::optional<ArchiveError::Kind>() : std::optional(opened.error().kind);
  };
  const std::string xz_magic("\xFD\x37\x7A\x58\x5A", 5);
  // Five bytes are too few to be XZ: a TAR name is damaged, any other name is tried as ZIP.
  EXPECT_EQ(kind_of("five.tar.xz", xz_magic), ArchiveError::Kind::TarDamaged);
  // Compared with plain junk instead of a fixed kind: the five bytes must be treated just like any
  // unknown content.
  EXPECT_EQ(kind_of("five.bin", xz_magic), kind_of("junk.bin", std::string("\x01\x02\x03\x04\x05", 5)));
  EXPECT_NE(kind_of("five.bin", xz_magic), ArchiveError::Kind::TarDamaged);

  // A plain TAR of 10,240 bytes from a source that claims 40,000: the ISO probe's seek fails.
  ASSERT_EQ(run({"sh", "-c", "printf hello > a.txt && tar -cf a.tar a.txt"}), "");
  const std::string tar = read(root_ / "a.tar");
  // Makes a source that ignores the location and serves the given bytes from memory. It owns them
  // and builds a new stream on each call, so it can be opened repeatedly. The claimed length is
  // passed on separately and may differ from the true one.
  auto memory = [](std::string bytes, std::uint64_t claimed) -> ArchiveSource {
    return [bytes = std::move(bytes), claimed](std::string_view, GCancellable*) -> std::expected<ReadSource, ArchiveError> {
      GBytes* data = g_bytes_new(bytes.data(), bytes.size());
      GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
      // The stream holds its own reference to the bytes, so the one made here is given up.
      g_bytes_unref(data);
      return ReadSource(LocationReader(adopt(stream), Ref<GCancellable>(), claimed));
    };
  };
  // The same bytes with their true length open well, which shows that the failure below comes from
  // the claimed length alone.
  auto whole = sniff_archive_kind(memory(tar, tar.size()), "memory:a.tar", adopt(g_cancellable_new()));
  ASSERT_TRUE(whole) << whole.error().message();
  // An ISO image has its first descriptor 32,768 bytes in. That lies within the claimed 40,000
  // bytes but far beyond the 10,240 that the stream holds, so the probe is tried and its seek
  // fails.
  auto cut = sniff_archive_kind(memory(tar, 40'000), "memory:a.tar", adopt(g_cancellable_new()));
  ASSERT_FALSE(cut) << "the probe's seek failure was taken for no ISO image";
  EXPECT_EQ(cut.error().kind, ArchiveError::Kind::Operation) << cut.error().message();

  // A damaged gzip stream read after a cancel.
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  // Cancelled before the opening starts, so whatever fails in it fails after the cancel.
  g_cancellable_cancel(cancel.get());
  // Enough for the content to be taken for gzip. The x bytes behind the signature do not form a
  // valid header, so decoding them would fail on its own account.
  std::string damaged("\x1F\x8B", 2);
  damaged += std::string(600, 'x');
  auto cancelled = sniff_archive_kind(memory(damaged, damaged.size()), "memory:d.tar.gz", cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, ArchiveError::Kind::Cancelled) << cancelled.error().message();
}

}  // namespace
}  // namespace tw
