// 7z archives built in memory, opened through the header cache: their member records, the
// patches made to the stored header bytes, encoded headers, and what the cache keeps.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/archive/seven_zip/cache.hpp"
#include "tw-core/archive/seven_zip/decode.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/tests/archive/seven_zip_bytes.hpp"

namespace tw::seven_zip {
namespace {

using Kind = ArchiveError::Kind;
using namespace test;

// zlib counts in uInt, so the size is narrowed; the buffers built in these tests are far below
// that limit. The seed 0 starts a fresh CRC.
std::uint32_t crc_of(const Bytes& b) {
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// Signature header, packed data, next header.
Bytes archive(const Bytes& packed, const Bytes& next_header) {
  // The tail is built first because its own CRC stands in front of it. Magic and version take
  // bytes 0 to 7, the CRC 8 to 11 and the tail 12 to 31, so packed data starts at 32. The next
  // header's offset counts from there, which makes it simply packed.size().
  Bytes tail;
  le(tail, packed.size(), 8);
  le(tail, next_header.size(), 8);
  le(tail, crc_of(next_header), 4);
  Bytes out{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
  le(out, crc_of(tail), 4);
  put(out, tail);
  put(out, packed);
  put(out, next_header);
  return out;
}

ReadSource source_of(const Bytes& bytes) {
  // g_bytes_new copies the vector and the stream takes its own reference, so dropping the local
  // one here is right and the source may outlive `bytes`.
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  Ref<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);
  // The reader gets an empty cancellable, so reads through this source cannot be cancelled by
  // themselves.
  return ReadSource(LocationReader(std::move(stream), Ref<GCancellable>(), bytes.size()));
}

std::expected<Archive, ArchiveError> open(const Bytes& bytes, const std::string& location,
                                          bool cancelled = false) {
  // Cancelling happens before the call, so a cancelled open sees the flag from its very first
  // check. The empty ArchiveSource is enough because these tests only list members and never
  // reopen the archive.
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  if (cancelled) g_cancellable_cancel(cancellable.get());
  return SevenZipCache::open(source_of(bytes), ArchiveSource(), location, std::move(cancellable));
}

// A FILETIME counts 100 ns ticks from 1601; this is the tick count at the Unix epoch.
constexpr std::uint64_t kEpochFileTime = 116'444'736'000'000'000;
// The twelve bytes must agree with the pack size of 12 that the header builders write.
const Bytes kPacked = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};

// Two files in one stored folder, an empty folder, an anti item, a link and an executable.
Bytes plain_header(const Bytes& coder_bytes = coder({0x00})) {
  Streams s;
  s.pack_sizes = {12};
  s.folders = {folder({coder_bytes})};
  s.unpack = {{12}};
  // Only the first of the two sizes is stored. The second is what the folder has left: 12 - 5 = 7
  // bytes for b.txt.
  Bytes sub{0x0D};
  num(sub, 2);
  put(sub, {0x09});
  num(sub, 5);
  s.substreams = sub;
  // The leading 1 says that every file has a time, so six values must follow. The first is
  // 2000-01-02 03:04:05 UTC, the other five are zero.
  Bytes times{0x01, 0x00};
  le(times, kEpochFileTime + 946782245ull * 10'000'000, 8);
  for (int i = 0; i < 5; ++i) le(times, 0, 8);
  // Not all files have attributes, so a bit vector follows, highest bit first: 0x0C is 00001100,
  // which picks files 4 and 5, the link and the executable. The link gets the Windows reparse
  // point bit, the executable a Unix mode in the upper half.
  Bytes attributes{0x00, 0x0C, 0x00};
  le(attributes, 0x400 | 0x20, 4);
  le(attributes, 0x8000 | (0100755u << 16), 4);
  // The vector 0x3C marks files 2 to 5 as having no stream. The next two vectors count only those
  // four: 0x30 (0011) makes link and exec empty files and leaves emptydir and gone as directories,
  // and 0x40 (0100) makes gone the anti item.
  return header(
      streams_info(s),
      files_info(6, {names({u"dir\\sub\\a.txt", u"b.txt", u"emptydir", u"gone", u"link", u"exec"}),
                     prop(0x0E, {0x3C}), prop(0x0F, {0x30}), prop(0x10, {0x40}), prop(0x14, times),
                     prop(0x15, attributes)}));
}

TEST(SevenZipOpen, MembersCarryPathsModesTimesAndShares) {
  auto opened = open(archive(kPacked, plain_header()), "test:members.7z");
  ASSERT_TRUE(opened) << opened.error().message();
  std::vector<std::string> paths;
  for (const ArchiveMember& m : opened->members) paths.push_back(m.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"dir/sub/a.txt", "b.txt", "emptydir/", "link", "exec"}));
  // Member indexes and file indexes part ways here: the anti item, file 3, gets no member, so
  // member 3 is file 4.
  EXPECT_EQ(opened->member_files, (std::vector<std::uint64_t>{0, 1, 2, 4, 5}));
  const auto& m = opened->members;
  EXPECT_EQ(m[0].stored_path, "dir/sub/a.txt");
  EXPECT_EQ(m[0].size, 5u);
  // The folder packs 12 bytes into 12, so each member's share equals its own size.
  EXPECT_EQ(m[0].compressed_size, 5u);
  EXPECT_EQ(m[1].size, 7u);
  EXPECT_EQ(m[0].method, MemberMethod::SevenZip);
  EXPECT_EQ(m[0].seven_zip_status, 0);
  // Without stored attributes a file gets mode 0644 and a directory 0755. The reparse point
  // becomes a symbolic link, and the executable keeps its stored mode without the low half.
  EXPECT_EQ(m[0].external_attributes, 0100644u << 16);
  EXPECT_EQ(m[2].external_attributes, 040755u << 16);
  EXPECT_EQ(m[2].compressed_size, 0u);
  EXPECT_EQ(m[3].external_attributes, 0120777u << 16);
  EXPECT_EQ(m[4].external_attributes, 0100755u << 16);
  // The expected value goes through the same conversion, so what is checked is the step from
  // FILETIME to Unix seconds.
  const DosDateTime dos = unix_to_dos_date_time(946782245);
  EXPECT_EQ(m[0].dos_date, dos.date);
  EXPECT_EQ(m[0].dos_time, dos.time);
  EXPECT_EQ(m[1].dos_date, 0);  // 1601 lies before 1970
  // The header had substreams info: nothing was inserted.
  EXPECT_EQ(*opened->header->header_bytes, plain_header());
}

TEST(SevenZipOpen, FilesOfAnEncryptedFolderAreListedAsEncrypted) {
  // Listing reads only the header, so two made-up property bytes and unencrypted data will do.
  auto opened = open(archive(kPacked, plain_header(coder(kAes, {1, 2}))), "test:encrypted.7z");
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->members[0].flags, 0x0041);
  EXPECT_EQ(opened->members[0].seven_zip_status, 1);
  EXPECT_EQ(opened->members[2].flags, 0);  // no stream, no folder
}

TEST(SevenZipMembers, PackedSharesRoundUpAndSaturate) {
  // The header is filled in by hand, so the sizes can contradict each other. For the first file 5
  // * (2^64 - 1) / 3 does not fit in 64 bits.
  Header header;
  Folder big;
  big.packed_size = ~std::uint64_t{0};
  big.unpack_size = 3;
  Folder small;
  small.packed_size = 10;
  small.unpack_size = 3;
  header.folders = {big, small};
  FileEntry a;
  a.name = "a";
  a.folder = 0;
  a.size = 5;  // more than the folder gives: the share saturates
  FileEntry b = a;
  b.folder = 1;
  b.size = 1;
  header.files = {a, b};
  const MemberList list = list_7z_members(header);
  EXPECT_EQ(list.members[0].compressed_size, ~std::uint64_t{0});
  EXPECT_EQ(list.members[1].compressed_size, 4u);  // 10 / 3, rounded up
}

// A header whose one LZMA2 coder writes `unpack` bytes, without substreams info.
Bytes lzma2_header(std::uint8_t property, std::uint64_t unpack) {
  // The packed bytes are not valid LZMA2. That does not matter, since opening the archive parses
  // the header without decoding the folder.
  Streams s;
  s.pack_sizes = {12};
  s.folders = {folder({coder(kLzma2, {property})})};
  s.unpack = {{unpack}};
  return header(streams_info(s), files_info(1, {names({u"f"})}));
}

TEST(SevenZipOpen, StoredHeaderBytesArePatchedForTheDecoder) {
  struct Case {
    std::uint8_t property;
    std::uint64_t unpack;
    std::uint8_t want;
  };
  int n = 0;
  // The dictionary byte is lowered to the smallest one that covers the output: 0 means 4096 bytes,
  // 1 means 6144, 2 means 8192 and 3 means 12288, so 10'000 bytes need 3. It is never raised: 2
  // stays 2 for 100'000 bytes. Byte 30 is exactly 128 MiB and also stays.
  for (const Case& c : {Case{24, 10'000, 3}, Case{24, 4'096, 0}, Case{24, 4'097, 1},
                        Case{2, 100'000, 2}, Case{30, 134'217'728, 30}}) {
    SCOPED_TRACE(c.unpack);
    const Bytes plain = lzma2_header(c.property, c.unpack);
    auto opened = open(archive(kPacked, plain), "test:patched-" + std::to_string(n++) + ".7z");
    ASSERT_TRUE(opened) << opened.error().message();
    const Header& h = *opened->header;
    ASSERT_TRUE(h.substreams_insert_at);
    Bytes want = plain;
    // The position is applied to the bytes as stored, before the insertion. The two inserted bytes
    // are an empty substreams block: its id and its end mark.
    want[static_cast<std::size_t>(h.folders[0].coders[0].properties_position)] = c.want;
    want.insert(want.begin() + static_cast<std::ptrdiff_t>(*h.substreams_insert_at), {0x08, 0x00});
    EXPECT_EQ(*h.header_bytes, want);
    // The length is that of the archive as stored, so the two inserted bytes do not count.
    EXPECT_EQ(h.archive_length, 32 + 12 + plain.size());
  }
}

// `plain` packed raw as LZMA or LZMA2 with a 1 MiB dictionary.
Bytes packed_lzma(const Bytes& plain, bool lzma1, lzma_options_lzma& options) {
  // The preset fills the whole struct, so the dictionary size has to be set after it. The caller
  // reads lc, lp and pb from the same struct later.
  lzma_lzma_preset(&options, 1);
  options.dict_size = 1 << 20;
  lzma_filter filters[] = {{lzma1 ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2, &options},
                           {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes packed(plain.size() + 1024);
  // liblzma writes from this position onwards and moves it forward, so it must start at 0 and ends
  // as the packed size.
  std::size_t used = 0;
  // EXPECT is used because gtest's ASSERT macros return without a value, which a function
  // returning Bytes cannot do.
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), packed.data(),
                                   &used, packed.size()),
            LZMA_OK);
  packed.resize(used);
  return packed;
}

// LZMA's five property bytes: lc/lp/pb, then the dictionary size.
Bytes lzma1_properties(const lzma_options_lzma& options, std::uint32_t dictionary) {
  // With lc 3, lp 0 and pb 2 the byte is (2 * 5 + 0) * 9 + 3 = 93.
  Bytes props{static_cast<std::uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc)};
  le(props, dictionary, 4);
  return props;
}

// `plain` packed as an encoded header after the archive's own data.
Bytes encoded_archive(const Bytes& plain, bool lzma1, std::optional<std::uint32_t> crc) {
  lzma_options_lzma options{};
  // Packing must come before the properties are built, because it is what fills in `options`.
  const Bytes packed = packed_lzma(plain, lzma1, options);
  const Bytes props = lzma1 ? lzma1_properties(options, options.dict_size) : Bytes{16};  // 1 MiB
  Streams s;
  // The position counts from the end of the signature header, so the packed header is found right
  // behind the archive's own twelve bytes.
  s.pack_position = kPacked.size();
  s.pack_sizes = {packed.size()};
  s.folders = {folder({coder(lzma1 ? kLzma : kLzma2, props)})};
  s.unpack = {{plain.size()}};
  s.crcs = {crc};
  Bytes next{0x17};
  put(next, streams_info(s));
  Bytes data = kPacked;
  put(data, packed);
  return archive(data, next);
}

TEST(SevenZipOpen, EncodedHeadersAreDecodedFirst) {
  const Bytes plain = plain_header();
  for (bool lzma1 : {false, true}) {
    SCOPED_TRACE(lzma1);
    auto opened =
        open(encoded_archive(plain, lzma1, crc_of(plain)), lzma1 ? "test:enc1.7z" : "test:enc2.7z");
    ASSERT_TRUE(opened) << opened.error().message();
    ASSERT_EQ(opened->members.size(), 5u);
    EXPECT_EQ(opened->members[0].path, "dir/sub/a.txt");
    EXPECT_EQ(*opened->header->header_bytes, plain);
  }
  // The packed data is intact here and decodes; only the recorded CRC differs, by one bit.
  auto wrong = open(encoded_archive(plain, false, crc_of(plain) ^ 1), "test:enc-wrong.7z");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, Kind::Damaged7z);
  // A header that decodes to another encoded header is refused.
  Bytes nested = plain;
  nested[0] = 0x17;
  // The CRC is taken after the first byte was changed, so it matches and the refusal can only come
  // from the header's id.
  auto twice = open(encoded_archive(nested, false, crc_of(nested)), "test:enc-nested.7z");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind, Kind::Damaged7z);
}

// However large the dictionary a header's coder names, the decoder needs no more of it than the
// header's own size.
TEST(SevenZipEncodedHeader, AnyDictionarySizeDecodes) {
  const Bytes plain = plain_header();
  for (bool lzma1 : {false, true}) {
    SCOPED_TRACE(lzma1);
    lzma_options_lzma options{};
    const Bytes packed = packed_lzma(plain, lzma1, options);
    Coder c;
    c.method_id = lzma1 ? kLzma : kLzma2;
    // The data was packed with a 1 MiB dictionary; only the properties claim more.
    c.properties = lzma1 ? lzma1_properties(options, 0xFFFFFFFF) : Bytes{40};  // 4 GiB - 1 both
    Folder folder;
    folder.coders = {c};
    folder.unpack_size = plain.size();
    folder.packed_size = packed.size();
    folder.crc = crc_of(plain);
    ReadSource source = source_of(packed);
    auto got = decode_7z_folder(source, folder);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, plain);
  }
}

TEST(SevenZipEncodedHeader, OnlyOneLzmaOrLzma2CoderIsDecoded) {
  const auto coder_of = [](std::vector<std::uint8_t> id, std::vector<std::uint8_t> properties = {}) {
    Coder c;
    c.method_id = std::move(id);
    c.properties = std::move(properties);
    return c;
  };
  const std::vector<std::uint8_t> lzma{0x03, 0x01, 0x01};
  struct Case {
    const char* what;
    std::vector<Coder> coders;
    Kind want;
  };
  // A method or coder chain that is not handled counts as unsupported, while a known method with
  // impossible properties counts as damage. The bad values sit just past the limits: LZMA2's byte
  // ends at 40, and LZMA's first byte at (4 * 5 + 4) * 9 + 8 = 224.
  const Case cases[] = {
      {"a BZip2 coder", {coder_of({0x04, 0x02, 0x02})}, Kind::MethodUnsupported7z},
      {"two coders", {coder_of({0x21}, {16}), coder_of({0x21}, {16})}, Kind::MethodUnsupported7z},
      {"another one-byte method", {coder_of({0x03})}, Kind::MethodUnsupported7z},
      {"an LZMA2 dictionary byte of 41", {coder_of({0x21}, {41})}, Kind::Damaged7z},
      {"LZMA2 without its property byte", {coder_of({0x21})}, Kind::Damaged7z},
      {"LZMA with four property bytes", {coder_of(lzma, {93, 0, 0, 1})}, Kind::Damaged7z},
      {"an LZMA first property byte of 225", {coder_of(lzma, {225, 0, 0, 1, 0})}, Kind::Damaged7z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    folder.coders = c.coders;
    folder.unpack_size = 10;
    folder.packed_size = 5;
    // The source is longer than the five packed bytes, so running out of input is not what fails
    // these cases.
    ReadSource source = source_of(Bytes(64, 0));
    auto got = decode_7z_folder(source, folder);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.want) << got.error().message();
  }
}

TEST(SevenZipOpen, RefusesDamagedArchives) {
  const Bytes good = archive(kPacked, plain_header());
  struct Case {
    const char* what;
    Bytes bytes;
    Kind want;
  };
  auto changed = [&](std::size_t at) {
    Bytes b = good;
    b[at] ^= 0x01;
    return b;
  };
  // 31 bytes is one short of the signature header. Cutting the last byte leaves an intact start
  // header that points past the end. The byte near the end is covered by the next header's CRC,
  // and byte 14, inside the next header's offset, by the start header's CRC.
  const Case cases[] = {
      {"shorter than a signature header", Bytes(good.begin(), good.begin() + 31), Kind::Damaged7z},
      {"a header cut short", Bytes(good.begin(), good.end() - 1), Kind::Damaged7z},
      {"a changed header byte", changed(good.size() - 3), Kind::Damaged7z},
      {"a changed signature byte", changed(14), Kind::Damaged7z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = open(c.bytes, std::string("test:damaged-") + c.what);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, c.want);
  }
}

TEST(SevenZipCache, KeepsFourHeadersByLocationLengthAndSignature) {
  const Bytes bytes = archive(kPacked, plain_header());
  auto first = open(bytes, "cache:a");
  ASSERT_TRUE(first);
  auto again = open(bytes, "cache:a", true);  // a hit does not look at cancellation
  ASSERT_TRUE(again) << again.error().message();
  // Equal header pointers mean that the cached header was handed out; different ones mean that the
  // bytes were parsed again.
  EXPECT_EQ(again->header, first->header);

  auto other_name = open(bytes, "cache:a-other");
  ASSERT_TRUE(other_name);
  EXPECT_NE(other_name->header, first->header);

  // With cache:a and cache:a-other these make five locations for four places, so cache:a, the one
  // unused for longest, has to go.
  for (const char* location : {"cache:b", "cache:c", "cache:d"}) ASSERT_TRUE(open(bytes, location));
  auto evicted = open(bytes, "cache:a");
  ASSERT_TRUE(evicted);
  EXPECT_NE(evicted->header, first->header);

  // Changed in place: parsed again, and its old version's entry is gone.
  auto longer = open(archive(kPacked, lzma2_header(20, 12)), "cache:a");
  ASSERT_TRUE(longer);
  EXPECT_NE(longer->header, evicted->header);
  // The cache held b, c, d and a before the longer archive came. Had that one merely been added, b
  // would have dropped out and this open would still hit the old entry for a. A new header shows
  // that the old entry was replaced.
  auto back = open(bytes, "cache:a");
  ASSERT_TRUE(back);
  EXPECT_NE(back->header, evicted->header);
}

// A file on disk, read as the archive opener reads it: a cache hit must not look at
// cancellation (a GIO file stream, as this once read, refuses a cancelled read).
TEST(SevenZipCache, AHitOnAFileOnDiskIgnoresCancellation) {
  const Bytes bytes = archive(kPacked, plain_header());
  char* dir = g_dir_make_tmp("tw-7z-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/disk.7z";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<gssize>(bytes.size()), nullptr));
  auto open_file = [&](bool cancelled) {
    Ref<GCancellable> cancellable = adopt(g_cancellable_new());
    auto reader = location_archive_source()(path, cancellable.get());
    // Both returns of the lambda must have the same type, so the error is wrapped in the full
    // expected type.
    if (!reader) return std::expected<Archive, ArchiveError>(std::unexpected(reader.error()));
    // The file is opened first and cancelled afterwards, so that the open itself cannot fail. The
    // reader was given this same cancellable, unlike the one from source_of, so a read that
    // honoured it would show up here.
    if (cancelled) g_cancellable_cancel(cancellable.get());
    return SevenZipCache::open(std::move(*reader), location_archive_source(), "cache:" + path, std::move(cancellable));
  };
  auto first = open_file(false);
  ASSERT_TRUE(first) << first.error().message();
  auto hit = open_file(true);
  ASSERT_TRUE(hit) << hit.error().message();
  EXPECT_EQ(hit->header, first->header);
  EXPECT_EQ(hit->members.size(), first->members.size());
  // g_rmdir removes only an empty directory, so the file goes first. The directory name was
  // allocated by GLib and is freed last.
  g_remove(path.c_str());
  g_rmdir(dir);
  g_free(dir);
}

TEST(SevenZipCache, ACancelledOpenParsesNothing) {
  const Bytes bytes = archive(kPacked, plain_header());
  // This location is new to the cache, so the open is a miss, and a miss does check cancellation.
  auto cancelled = open(bytes, "cache:cancelled", true);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, Kind::Cancelled);
  // The cancelled attempt must not leave a failure behind: the same location opens normally, and
  // the open after it shares that header.
  auto later = open(bytes, "cache:cancelled");
  ASSERT_TRUE(later);
  auto hit = open(bytes, "cache:cancelled");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->header, later->header);
}

}  // namespace
}  // namespace tw::seven_zip
