// 7z headers built byte by byte: what the parser reads from them, which folders it can decode,
// and the damaged and oversized headers it refuses without reading past its buffer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tw-core/archive/seven_zip/header.hpp"
#include "tw-core/tests/archive/seven_zip_bytes.hpp"

namespace tw::seven_zip {
namespace {

using Kind = ArchiveError::Kind;
using namespace test;

// Builds header bytes with the shared byte helpers, hands them to the 7z parsers and compares
// either the parsed fields or the kind of error. Many tests take a default Streams value, change a
// part of it, wrap it with streams_info and header, and parse the result. The bytes of rich_header
// serve three tests: read field by field, cut short at each length, and changed one byte at a
// time. The parsers get no packed data, so the length passed beside the header, usually kLength,
// is what decides whether packed streams fit. Stored offsets count from the end of the 32-byte
// signature header, so expected pack starts are 32 higher.
constexpr std::uint64_t kLength = 1'000'000;

// No empty-stream vector stands beside the name, so this file claims a stream of its own. It
// parses next to a streams info with one folder, and is refused when there is no folder to take
// the stream from.
Bytes one_file() {
  return files_info(1, {names({u"f"})});
}

// Three files in one folder of two streams: a.txt, the directory dir, b.txt.
Bytes rich_header() {
  // The defaults give one LZMA2 folder with 100 packed and 1000 unpacked bytes, as the
  // expectations of the reading test show. Only the pack position, the folder's CRC and the
  // substreams differ from them here.
  Streams s;
  s.pack_position = 10;
  s.crcs = {0x12345678};
  // The folder is split into two streams, but only the first size is stored. The last size is what
  // remains of the folder: 1000 - 300 = 700, which b.txt must get.
  Bytes sub{0x0D};
  num(sub, 2);
  put(sub, {0x09});
  num(sub, 300);
  s.substreams = sub;
  // The leading 0x01 says that each file has a time, so no bit vector follows, and 0x00 says that
  // the values are stored in place. The three times differ by a single tick, so a time given to
  // the wrong file is noticed.
  Bytes times{0x01, 0x00};
  for (std::uint64_t t : {130000000000000000ull, 130000000000000001ull, 130000000000000002ull})
    le(times, t, 8);
  Bytes created{0x01, 0x00};
  for (int i = 0; i < 3; ++i) le(created, 111, 8);
  // The first 0x00 says that not every file has attributes, so a bit vector follows, highest bit
  // first: 0xA0 is 1010 0000, files 0 and 2. After the in-place byte come just two values, and dir
  // gets none.
  Bytes attributes{0x00, 0xA0, 0x00};
  le(attributes, 0x20, 4);
  le(attributes, 0x81A48000, 4);
  // The 0x40 of the empty-stream vector is 0100 0000, which marks dir. The folder's two streams
  // therefore go to a.txt and b.txt, passing over the file between them.
  return header(streams_info(s),
                files_info(3, {names({u"a.txt", u"dir", u"b.txt"}), prop(0x0E, {0x40}),
                               prop(0x12, created), prop(0x14, times), prop(0x15, attributes)}));
}

TEST(SevenZipHeader, ReadsFilesFoldersAndTheirStreams) {
  const Bytes bytes = rich_header();
  auto parsed = read_7z_header(bytes, kLength);
  ASSERT_TRUE(parsed) << parsed.error().message();
  const Header& h = *parsed;
  // The header already has a substreams part, so there is no place to report for inserting one.
  EXPECT_FALSE(h.substreams_insert_at);

  ASSERT_EQ(h.folders.size(), 1u);
  const Folder& f = h.folders[0];
  EXPECT_EQ(f.status, FolderStatus::Supported);
  // The stored pack position 10 counts from the end of the signature header: 32 + 10 = 42.
  EXPECT_EQ(f.pack_start, 42u);
  EXPECT_EQ(f.packed_size, 100u);
  EXPECT_EQ(f.unpack_size, 1000u);
  EXPECT_EQ(f.crc, 0x12345678u);
  EXPECT_EQ(f.unpack_stream_count, 2u);
  ASSERT_EQ(f.coders.size(), 1u);
  EXPECT_EQ(f.coders[0].unpack_size, 1000u);
  EXPECT_EQ(f.coders[0].properties, Bytes{20});
  // 01 04 06 0A 01 09 64 00 07 0B 01 00 01 21 21 01 [14]
  EXPECT_EQ(f.coders[0].properties_position, 16u);

  ASSERT_EQ(h.files.size(), 3u);
  const FileEntry& a = h.files[0];
  EXPECT_EQ(a.name, "a.txt");
  EXPECT_EQ(a.folder, 0u);
  EXPECT_EQ(a.size, 300u);
  EXPECT_TRUE(a.has_stream);
  EXPECT_FALSE(a.is_directory);
  EXPECT_EQ(a.modified, 130000000000000000u);  // never the creation time before it
  EXPECT_EQ(a.attributes, 0x20u);

  const FileEntry& dir = h.files[1];
  EXPECT_EQ(dir.name, "dir");
  EXPECT_FALSE(dir.has_stream);
  EXPECT_TRUE(dir.is_directory);  // no empty-file vector: every empty stream is a directory
  EXPECT_FALSE(dir.folder);
  EXPECT_EQ(dir.size, 0u);
  EXPECT_FALSE(dir.attributes);
  EXPECT_EQ(dir.modified, 130000000000000001u);

  const FileEntry& b = h.files[2];
  EXPECT_EQ(b.folder, 0u);
  EXPECT_EQ(b.size, 700u);
  EXPECT_EQ(b.attributes, 0x81A48000u);
}

TEST(SevenZipHeader, WithoutSubstreamsEachFolderIsOneFileAndTheInsertPointIsKept) {
  Streams s;
  s.pack_sizes = {100, 50};
  s.folders = {folder({coder(kLzma2, {20})}), folder({coder({0x00})})};
  // Each folder has one unpack size and no substreams part, so it yields one stream whose size is
  // the whole folder: 1000 bytes for x and 50 for y.
  s.unpack = {{1000}, {50}};
  const Bytes streams = streams_info(s);
  const Bytes bytes = header(streams, files_info(2, {names({u"x", u"y"})}));
  auto parsed = read_7z_header(bytes, kLength);
  ASSERT_TRUE(parsed) << parsed.error().message();
  // The 0x00 that ends the streams info: after 01 04, the last byte of the streams bytes.
  EXPECT_EQ(parsed->substreams_insert_at, 2 + streams.size() - 1);
  // The insert point is the end marker itself. A substreams part put in front of this byte still
  // lies inside the streams info, after the folders it describes.
  EXPECT_EQ(bytes[*parsed->substreams_insert_at], 0x00);
  ASSERT_EQ(parsed->files.size(), 2u);
  EXPECT_EQ(parsed->files[0].size, 1000u);
  EXPECT_EQ(parsed->files[0].folder, 0u);
  EXPECT_EQ(parsed->files[1].size, 50u);
  EXPECT_EQ(parsed->files[1].folder, 1u);
  // Packed streams lie one after another, so the second folder starts where the first one ends: 32
  // + 100 = 132.
  EXPECT_EQ(parsed->folders[1].pack_start, 132u);
}

// The empty-file and anti vectors hold one bit for each file without a stream, not for each file.
// Here 0xF0 marks all four as empty, so both countings agree. The third file lacks the empty-file
// bit and has the anti bit, which is why it is a directory and an anti item at once. The last
// property carries three bytes that must not disturb the parse.
TEST(SevenZipHeader, EmptyFilesAntiItemsAndNamesAreTakenAsStored) {
  // Four files, all without a stream: empty-file marks the second, anti the third.
  const Bytes bytes =
      header(std::nullopt,
             files_info(4, {names({u"d", u"e", u"gone", u"\u00e9\U0001F600"}), prop(0x0E, {0xF0}),
                            prop(0x0F, {0x40}), prop(0x10, {0x20}), prop(0x19, {1, 2, 3})}));
  auto parsed = read_7z_header(bytes, kLength);
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->files.size(), 4u);
  EXPECT_TRUE(parsed->files[0].is_directory);
  EXPECT_FALSE(parsed->files[1].is_directory);
  EXPECT_TRUE(parsed->files[2].is_anti);
  EXPECT_TRUE(parsed->files[2].is_directory);
  EXPECT_FALSE(parsed->files[3].is_anti);
  // The second character needs a surrogate pair in UTF-16, so the two units must be joined into
  // one code point before they are written as UTF-8.
  EXPECT_EQ(parsed->files[3].name, "\u00e9\U0001F600");
  EXPECT_TRUE(parsed->folders.empty());
}

TEST(SevenZipHeader, NamesSplitAtZeroUnits) {
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    bool open_last;
    std::size_t files;
    std::optional<std::vector<std::string>> want;
  };
  // The second and third cases store the same names and differ only in the file count. A name left
  // over after the last file damages the header even when it is empty, while an empty name that
  // has a file is kept.
  const Case cases[] = {
      {"an open last name is taken", {u"A", u"B"}, true, 2, std::vector<std::string>{"A", "B"}},
      {"a closed empty third name", {u"A", u"B", u""}, false, 2, std::nullopt},
      {"the same three names for three files",
       {u"A", u"B", u""},
       false,
       3,
       std::vector<std::string>{"A", "B", ""}},
      {"a lone high surrogate", {u"a\xD800"}, false, 1, std::nullopt},
      {"a lone low surrogate", {u"\xDC00"}, false, 1, std::nullopt},
      {"fewer names than files", {u"A"}, false, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Marking every file as empty removes the need for folders, so the names alone decide the
    // result. The vector takes one bit per file, rounded up to whole bytes: 3 files give (3 + 7) /
    // 8 = 1 byte, and the spare bits of 0xFF are set too.
    Bytes empty_streams{0x0E};
    num(empty_streams, (c.files + 7) / 8);
    for (std::size_t i = 0; i < (c.files + 7) / 8; ++i) empty_streams.push_back(0xFF);
    auto parsed = read_7z_header(
        header(std::nullopt, files_info(c.files, {names(c.names, c.open_last), empty_streams})),
        kLength);
    if (!c.want) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().kind, Kind::Damaged7z);
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().message();
    std::vector<std::string> got;
    for (const FileEntry& f : parsed->files) got.push_back(f.name);
    EXPECT_EQ(got, *c.want);
  }
}

TEST(SevenZipHeader, FolderStatusFollowsItsCoders) {
  // The first LZMA property byte packs three settings as (pb * 5 + lp) * 9 + lc. 0x5D is 93, that
  // is pb 2, lp 0 and lc 3. The highest valid value is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the
  // first one out of range. The dictionary size follows in four little-endian bytes.
  auto lzma_props = [](std::uint32_t dictionary, int first = 0x5D) {
    Bytes p{static_cast<std::uint8_t>(first)};
    le(p, dictionary, 4);
    return p;
  };
  struct Case {
    const char* what;
    Bytes folder;
    std::size_t packed;  // packed streams the folder takes
    std::size_t outs;    // unpack sizes it records
    FolderStatus want;
  };
  // Streams are numbered across all coders in order: BCJ2 has inputs 0 to 3 and output 0, and the
  // other coders have inputs 4 to 6 and outputs 1 to 3. Each bind pair names an input and then the
  // output that feeds it, so BCJ2 takes three inputs from the other coders. Its input 3 and the
  // inputs 4 to 6 read packed data, which makes four packed streams.
  const Bytes bcj2 = folder({coder(kBcj2, {}, 4, 1), coder(kLzma2, {20}),
                             coder(kLzma, lzma_props(1 << 20)), coder(kLzma, lzma_props(1 << 20))},
                            {{0, 1}, {1, 2}, {2, 3}}, {3, 4, 5, 6});
  // Same wiring, but the third coder has LZMA2 property 31, a dictionary of 192 MiB that is over
  // the limit by itself. The failing coder sits on a branch, so a check that followed only the
  // first input would overlook it.
  const Bytes bcj2_big = folder({coder(kBcj2, {}, 4, 1), coder(kLzma2, {20}), coder(kLzma2, {31}),
                                 coder(kLzma, lzma_props(1 << 20))},
                                {{0, 1}, {1, 2}, {2, 3}}, {3, 4, 5, 6});
  // The two LZMA sizes fix the memory limit: 134217728 bytes pass and one more does not. Among
  // failing coders the first decides, so 0x7F before a huge LZMA2 gives UnsupportedMethod and the
  // reverse order gives DecoderMemory. AES is the exception: it makes the folder Encrypted even
  // behind an unknown coder. The last entries use coders that are known one by one but are wired
  // in a way that is not supported.
  const Case cases[] = {
      {"LZMA2 of 128 MiB", folder({coder(kLzma2, {30})}), 1, 1, FolderStatus::Supported},
      {"LZMA2 of 192 MiB", folder({coder(kLzma2, {31})}), 1, 1, FolderStatus::DecoderMemory},
      {"LZMA2 of the largest dictionary", folder({coder(kLzma2, {40})}), 1, 1,
       FolderStatus::DecoderMemory},
      {"LZMA2 property 41", folder({coder(kLzma2, {41})}), 1, 1, FolderStatus::UnsupportedMethod},
      {"LZMA2 without its property", folder({coder(kLzma2)}), 1, 1,
       FolderStatus::UnsupportedMethod},
      {"LZMA of 128 MiB", folder({coder(kLzma, lzma_props(134217728))}), 1, 1,
       FolderStatus::Supported},
      {"LZMA of a byte more", folder({coder(kLzma, lzma_props(134217729))}), 1, 1,
       FolderStatus::DecoderMemory},
      {"LZMA with a first property of 225", folder({coder(kLzma, lzma_props(4096, 225))}), 1, 1,
       FolderStatus::UnsupportedMethod},
      {"LZMA with four properties", folder({coder(kLzma, {0x5D, 0, 0, 1})}), 1, 1,
       FolderStatus::UnsupportedMethod},
      {"Copy", folder({coder({0x00})}), 1, 1, FolderStatus::Supported},
      {"Delta", folder({coder({0x03}, {0x01})}), 1, 1, FolderStatus::Supported},
      {"ARM64", folder({coder({0x0A})}), 1, 1, FolderStatus::Supported},
      {"RISC-V", folder({coder({0x0B})}), 1, 1, FolderStatus::Supported},
      {"BZip2", folder({coder({0x04, 0x02, 0x02})}), 1, 1, FolderStatus::Supported},
      {"x86 in its four-byte form", folder({coder({0x03, 0x03, 0x01, 0x03})}), 1, 1,
       FolderStatus::Supported},
      {"SPARC", folder({coder({0x03, 0x03, 0x08, 0x05})}), 1, 1, FolderStatus::Supported},
      {"x86 in its one-byte form", folder({coder({0x04})}), 1, 1, FolderStatus::UnsupportedMethod},
      {"PPMd", folder({coder({0x03, 0x04, 0x01}, {6, 0, 0, 0, 1})}), 1, 1,
       FolderStatus::UnsupportedMethod},
      {"AES", folder({coder(kAes, {1, 2})}), 1, 1, FolderStatus::Encrypted},
      {"AES after an unknown coder", folder({coder({0x7F}), coder(kAes)}, {{0, 1}}), 1, 2,
       FolderStatus::Encrypted},
      {"the first failing coder decides: unknown",
       folder({coder({0x7F}), coder(kLzma2, {40})}, {{0, 1}}), 1, 2,
       FolderStatus::UnsupportedMethod},
      {"the first failing coder decides: memory",
       folder({coder(kLzma2, {40}), coder({0x7F})}, {{0, 1}}), 1, 2, FolderStatus::DecoderMemory},
      {"a chain of a filter and LZMA2",
       folder({coder({0x03, 0x03, 0x01, 0x03}), coder(kLzma2, {20})}, {{0, 1}}), 1, 2,
       FolderStatus::Supported},
      {"BCJ2 with its three streams", bcj2, 4, 4, FolderStatus::Supported},
      {"BCJ2 with a coder that needs too much", bcj2_big, 4, 4, FolderStatus::DecoderMemory},
      {"BCJ2 with a single input", folder({coder(kBcj2)}), 1, 1, FolderStatus::UnsupportedMethod},
      {"a coder fed by its own output", folder({coder({0x00}), coder({0x00})}, {{0, 0}}), 1, 2,
       FolderStatus::UnsupportedMethod},
      {"a coder with two outputs", folder({coder({0x00}, {}, 2, 2)}, {{0, 1}}), 1, 2,
       FolderStatus::UnsupportedMethod},
      {"a final coder with two inputs", folder({coder({0x00}, {}, 2, 1)}, {}, {0, 1}), 2, 1,
       FolderStatus::UnsupportedMethod},
      {"one packed stream twice", folder({coder(kBcj2, {}, 4, 1)}, {}, {0, 1, 1, 3}), 4, 1,
       FolderStatus::UnsupportedMethod},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Streams s;
    // The stream counts must match what the folder declares, or the header would fail before any
    // status is set. A BCJ2 folder takes four packed streams of 10 bytes, so its packed size is
    // 40.
    s.pack_sizes.assign(c.packed, 10);
    s.folders = {c.folder};
    s.unpack = {std::vector<std::uint64_t>(c.outs, 64)};
    auto parsed = read_7z_header(header(streams_info(s), one_file()), kLength);
    // A folder that cannot be decoded is not a parse error. The header is still returned, with the
    // reason kept in the folder's status.
    ASSERT_TRUE(parsed) << parsed.error().message();
    ASSERT_EQ(parsed->folders.size(), 1u);
    EXPECT_EQ(parsed->folders[0].status, c.want);
    EXPECT_EQ(parsed->folders[0].packed_size, 10 * c.packed);
  }
}

// The size is (2 | (p & 1)) << (p / 2 + 11): property 0 gives 2 << 11 = 4096, 1 gives 3 << 11 =
// 6144 and 31 gives 3 << 26 = 201326592. Property 40 would give 2 << 31, which does not fit in 32
// bits, so it stands for 0xFFFFFFFF instead.
TEST(SevenZipHeader, LzmaTwoDictionarySizes) {
  EXPECT_EQ(lzma2_dictionary_size(0), 4096u);
  EXPECT_EQ(lzma2_dictionary_size(1), 6144u);
  EXPECT_EQ(lzma2_dictionary_size(2), 8192u);
  EXPECT_EQ(lzma2_dictionary_size(30), 134217728u);
  EXPECT_EQ(lzma2_dictionary_size(31), 201326592u);
  EXPECT_EQ(lzma2_dictionary_size(39), 3221225472u);
  EXPECT_EQ(lzma2_dictionary_size(40), 0xFFFFFFFFu);
}

struct Refused {
  const char* what;
  Bytes bytes;
  Kind want;
  // Last and with a default, so that a case names a length only when the archive's size is its
  // subject.
  std::uint64_t length = kLength;
};

// Takes its own copy and lengthens it. The table uses it for each count that must be refused as
// TooManyMembers, so that the buffer does not end right behind the huge count.
Bytes with_padding(Bytes bytes, std::size_t padding) {
  bytes.resize(bytes.size() + padding, 0);  // bytes after the final 0x00 are never read
  return bytes;
}

std::vector<Refused> refused_headers() {
  std::vector<Refused> out;
  // Each call starts from a fresh default Streams, so a change made for one case cannot leak into
  // the next.
  auto streams_with = [](auto change) {
    Streams s;
    change(s);
    return streams_info(s);
  };
  out.push_back({"an empty buffer", {}, Kind::Damaged7z});
  out.push_back({"an encoded header where a plain one belongs", {0x17, 0x00}, Kind::Damaged7z});
  out.push_back({"additional streams", {0x01, 0x03, 0x00}, Kind::Damaged7z});
  // The property claims 0x10 = 16 bytes, but a single byte is left.
  out.push_back({"archive properties longer than the header",
                 {0x01, 0x02, 0x05, 0x10, 0x00},
                 Kind::Damaged7z});
  out.push_back({"no end byte", {0x01}, Kind::Damaged7z});
  out.push_back({"streams after the files", {0x01, 0x05, 0x00, 0x00, 0x04, 0x00}, Kind::Damaged7z});
  // The file is marked as having no stream, so the absent folder is no reason to refuse it and the
  // absent names are.
  out.push_back({"files without names", header(std::nullopt, files_info(1, {prop(0x0E, {0x80})})),
                 Kind::Damaged7z});
  out.push_back({"a start position",
                 header(std::nullopt, files_info(1, {names({u"f"}), prop(0x18, Bytes(8, 0))})),
                 Kind::Damaged7z});
  out.push_back({"an even names size",
                 header(std::nullopt, files_info(1, {prop(0x11, {0x00, 'f', 0x00, 0x00, 0x00})})),
                 Kind::Damaged7z});
  out.push_back({"external names",
                 header(std::nullopt, files_info(1, {prop(0x11, {0x01, 'f', 0x00})})),
                 Kind::Damaged7z});
  out.push_back(
      {"two empty-stream vectors",
       header(std::nullopt, files_info(1, {names({u"f"}), prop(0x0E, {0x80}), prop(0x0E, {0x80})})),
       Kind::Damaged7z});
  // The empty-file vector has one bit per empty stream, so its length is not known until the
  // empty-stream vector has been read. That is why this order is refused.
  out.push_back(
      {"empty files before empty streams",
       header(std::nullopt, files_info(1, {names({u"f"}), prop(0x0F, {0x80}), prop(0x0E, {0x80})})),
       Kind::Damaged7z});
  out.push_back({"a property size beyond the header",
                 header(std::nullopt, files_info(1, {names({u"f"}), {0x19, 0x40}})),
                 Kind::Damaged7z});
  {
    Bytes files{0x05};
    num(files, 100'001);
    out.push_back(
        {"100,001 files", with_padding(header(std::nullopt, files), 20'000), Kind::TooManyMembers});
    // 5000 is an allowed number of files, so this refusal comes from the few bytes left, not from
    // the cap, and its kind is Damaged7z. Refusing early also keeps a tiny header from asking for
    // a large allocation.
    Bytes few{0x05};
    num(few, 5000);
    out.push_back(
        {"more files than the bytes left can hold", header(std::nullopt, few), Kind::Damaged7z});
  }
  out.push_back(
      {"a file with a stream and no folder", header(std::nullopt, one_file()), Kind::Damaged7z});
  out.push_back(
      {"a folder and no file for it", header(streams_info({}), std::nullopt), Kind::Damaged7z});
  out.push_back({"two files for one stream",
                 header(streams_info({}), files_info(2, {names({u"a", u"b"})})), Kind::Damaged7z});
  // The default stream ends at 32 + 100 = 132, one byte past this length.
  out.push_back(
      {"packed data past the end", header(streams_info({}), one_file()), Kind::Damaged7z, 131});
  // The position is 2^64 - 9. Adding the 32 bytes of the signature header would wrap to 23, and
  // the end would come out as 123, well inside the archive, so the addition itself has to be
  // checked.
  out.push_back({"a pack position that overflows",
                 header(streams_with([](Streams& s) { s.pack_position = ~std::uint64_t{0} - 8; }),
                        one_file()),
                 Kind::Damaged7z});
  // The sizes are 2^64 - 41 and 100, whose sum wraps to 59. With the 32 bytes in front it is 91,
  // which would seem to fit.
  out.push_back(
      {"packed sizes that overflow",
       header(streams_with([](Streams& s) {
                s.pack_sizes = {~std::uint64_t{0} - 40, 100};
                s.folders = {folder({coder(kLzma2, {20})}), folder({coder(kLzma2, {20})})};
                s.unpack = {{1}, {1}};
              }),
              files_info(2, {names({u"a", u"b"})})),
       Kind::Damaged7z});
  // The defaults bring one packed size and one folder. The added second folder also needs a packed
  // stream, and none is left for it.
  out.push_back({"a folder without its packed stream",
                 header(streams_with([](Streams& s) {
                          s.folders.push_back(folder({coder({0x00})}));
                          s.unpack.push_back({5});
                        }),
                        files_info(2, {names({u"a", u"b"})})),
                 Kind::Damaged7z});
  out.push_back({"no coders",
                 header(streams_with([](Streams& s) { s.folders = {{0x00}}; }), one_file()),
                 Kind::Damaged7z});
  {
    std::vector<Bytes> many(33, coder({0x00}));
    out.push_back(
        {"33 coders",
         header(streams_with([&](Streams& s) { s.folders = {folder(many)}; }), one_file()),
         Kind::Damaged7z});
  }
  // 0x81 declares a one-byte method id and sets the top bit, which announces alternative methods
  // for the coder.
  out.push_back({"alternative methods",
                 header(streams_with([](Streams& s) {
                          s.folders = {{0x01, 0x81, 0x00}};
                        }),
                        one_file()),
                 Kind::Damaged7z});
  out.push_back(
      {"33 inputs on a coder",
       header(streams_with([](Streams& s) { s.folders = {folder({coder({0x00}, {}, 33, 1)})}; }),
              one_file()),
       Kind::Damaged7z});
  out.push_back({"257 property bytes",
                 header(streams_with([](Streams& s) {
                          s.folders = {folder({coder({0x00}, Bytes(257, 1))})};
                        }),
                        one_file()),
                 Kind::Damaged7z});
  // Two coders with one input each have the inputs 0 and 1, so input 5 does not exist. An index
  // out of range damages the whole header, whereas a loop between existing streams only makes its
  // folder unsupported.
  out.push_back({"a bind pair past the streams",
                 header(streams_with([](Streams& s) {
                          s.folders = {folder({coder({0x00}), coder({0x00})}, {{5, 1}})};
                          s.unpack = {{1, 1}};
                        }),
                        one_file()),
                 Kind::Damaged7z});
  out.push_back(
      {"a coder without outputs",
       header(streams_with([](Streams& s) { s.folders = {folder({coder({0x00}, {}, 1, 0)})}; }),
              one_file()),
       Kind::Damaged7z});
  // Two inputs allow the indexes 0 and 1. A repeated index in range is treated more mildly, as an
  // unsupported folder.
  out.push_back({"a packed stream index past the inputs",
                 header(streams_with([](Streams& s) {
                          s.pack_sizes = {1, 1};
                          s.folders = {folder({coder({0x00}, {}, 2, 1)}, {}, {0, 2})};
                        }),
                        one_file()),
                 Kind::Damaged7z});
  {
    // The first of two streams takes 1001 of the folder's 1000 bytes. The last size is found by
    // subtraction, so without a check it would wrap to an enormous number.
    out.push_back({"substream sizes above the folder's size",
                   header(streams_with([](Streams& s) {
                            Bytes b{0x0D};
                            num(b, 2);
                            put(b, {0x09});
                            num(b, 1001);
                            s.substreams = b;
                          }),
                          files_info(2, {names({u"a", u"b"})})),
                   Kind::Damaged7z});
  }
  out.push_back({"100,001 unpack streams in a folder",
                 with_padding(header(streams_with([](Streams& s) {
                                       Bytes b{0x0D};
                                       num(b, 100'001);
                                       s.substreams = b;
                                     }),
                                     std::nullopt),
                              20'000),
                 Kind::TooManyMembers});
  // Each folder's 60,000 streams would pass alone, but together they make 120,000, so the cap has
  // to apply to the running total.
  out.push_back(
      {"120,000 unpack streams in two folders",
       with_padding(header(streams_with([](Streams& s) {
                             s.pack_sizes = {1, 1};
                             s.folders = {folder({coder({0x00})}), folder({coder({0x00})})};
                             s.unpack = {{1}, {1}};
                             Bytes b{0x0D};
                             num(b, 60'000);
                             num(b, 60'000);
                             s.substreams = b;
                           }),
                           std::nullopt),
                    20'000),
       Kind::TooManyMembers});
  {
    Bytes info{0x06, 0x00};
    num(info, 100'001);
    out.push_back({"100,001 packed streams", with_padding(header(info, std::nullopt), 20'000),
                   Kind::TooManyMembers});
    Bytes folders{0x07, 0x0B};
    num(folders, 100'001);
    out.push_back({"100,001 folders", with_padding(header(folders, std::nullopt), 20'000),
                   Kind::TooManyMembers});
    Bytes some{0x07, 0x0B};
    num(some, 1000);
    out.push_back(
        {"more folders than the bytes left can hold", header(some, std::nullopt), Kind::Damaged7z});
  }
  // After the position 0 and the count 1 comes the end marker, where the sizes should have been
  // announced.
  out.push_back({"packed streams without their sizes",
                 header({{0x06, 0x00, 0x01, 0x00, 0x00}}, std::nullopt), Kind::Damaged7z});
  out.push_back({"folders stored elsewhere", header({{0x07, 0x0B, 0x01, 0x01, 0x00}}, std::nullopt),
                 Kind::Damaged7z});
  return out;
}

TEST(SevenZipHeader, RefusesDamagedAndOversizedHeaders) {
  for (const Refused& c : refused_headers()) {
    SCOPED_TRACE(c.what);
    auto parsed = read_7z_header(c.bytes, c.length);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, c.want) << parsed.error().message();
  }
}

// No proper prefix may parse, not even the one that lacks just the final end byte. The whole
// header is checked first, since the cuts would prove nothing if it were already refused.
TEST(SevenZipHeader, EveryCutOfAHeaderIsDamaged) {
  const Bytes whole = rich_header();
  ASSERT_TRUE(read_7z_header(whole, kLength));
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto parsed = read_7z_header(std::span(whole).first(cut), kLength);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, Kind::Damaged7z);
  }
}

TEST(SevenZipHeader, ChangedBytesGiveAnErrorOrAConsistentHeader) {
  const Bytes whole = rich_header();
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // The values are kept as int because whole[at] + 1 can reach 256, which the cast below turns
    // into 0. A changed header may still be valid, so an error and a success are both accepted,
    // and a success is then checked for consistency.
    for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF, whole[at] ^ 0x01, whole[at] + 1}) {
      Bytes changed = whole;
      changed[at] = static_cast<std::uint8_t>(value);
      auto parsed = read_7z_header(changed, kLength);
      if (!parsed) continue;
      std::uint64_t with_stream = 0;
      for (const FileEntry& f : parsed->files) {
        if (f.folder) {
          ASSERT_LT(*f.folder, parsed->folders.size()) << at << " " << value;
          ++with_stream;
        }
      }
      // Later readers go by these ranges: the packed data must lie inside the archive, and each
      // coder's recorded properties must lie inside the header buffer.
      for (const Folder& f : parsed->folders) {
        ASSERT_LE(f.pack_start + f.packed_size, kLength) << at << " " << value;
        for (const Coder& c : f.coders)
          ASSERT_LE(c.properties_position + c.properties.size(), changed.size());
      }
    }
  }
}

// Lays out the 32 bytes: six of magic, two of version, the CRC at 8 and the 20-byte tail from 12.
// The stored CRC covers only the tail, so the tail has to be complete before it is summed. The crc
// argument is the next header's own checksum and is simply carried along.
Bytes signature(std::uint64_t offset, std::uint64_t size, std::uint32_t crc = 0xCAFEF00D) {
  Bytes out{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
  Bytes tail;
  le(tail, offset, 8);
  le(tail, size, 8);
  le(tail, crc, 4);
  le(out, crc32(0, tail.data(), static_cast<uInt>(tail.size())), 4);
  put(out, tail);
  return out;
}

TEST(SevenZipSignature, GivesWhereTheNextHeaderLies) {
  // The next header ends at 32 + 1000 + 200 = 1232, exactly the given length, so this is the
  // tightest fit that is accepted. The offset comes back as stored, without the 32 bytes added.
  const Bytes sig = signature(1000, 200);
  auto next = read_7z_signature_header(std::span<const std::uint8_t, 32>(sig.data(), 32), 1232);
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(next->offset, 1000u);
  EXPECT_EQ(next->size, 200u);
  EXPECT_EQ(next->crc, 0xCAFEF00Du);
}

TEST(SevenZipSignature, RefusesWhatDoesNotFit) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint64_t length;
    Kind want;
  };
  auto changed = [](Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
  };
  // 32 + 900 + 69 = 1001 is one byte too long. Near the top, 2^64 - 21 plus 32 wraps to 11, and
  // 2^63 + 2^63 wraps to 0, so both would look small without overflow checks. The two cases of
  // 33,554,433 bytes show the order: a header that does not fit is Damaged7z even when it is also
  // above the size cap.
  const Case cases[] = {
      {"another magic", changed(signature(0, 10), 0, 0x38), 1000, Kind::Damaged7z},
      {"major version 1", changed(signature(0, 10), 6, 1), 1000, Kind::Damaged7z},
      {"a wrong start CRC", changed(signature(0, 10), 8, 0), 1000, Kind::Damaged7z},
      {"a changed offset under the CRC", changed(signature(0, 10), 12, 1), 1000, Kind::Damaged7z},
      {"an empty next header", signature(0, 0), 1000, Kind::Damaged7z},
      {"a next header past the end", signature(900, 69), 1000, Kind::Damaged7z},
      {"an offset near the top", signature(~std::uint64_t{0} - 20, 1), ~std::uint64_t{0},
       Kind::Damaged7z},
      {"offset and size that overflow", signature(1ull << 63, 1ull << 63), ~std::uint64_t{0},
       Kind::Damaged7z},
      {"a next header of 32 MiB and a byte", signature(0, 33'554'433), 1ull << 40,
       Kind::TooManyMembers},
      {"a large next header past the end", signature(0, 33'554'433), 1000, Kind::Damaged7z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto next =
        read_7z_signature_header(std::span<const std::uint8_t, 32>(c.bytes.data(), 32), c.length);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().kind, c.want);
  }
  // Exactly 32 MiB is still allowed. The temporary signature lives until the end of the full
  // expression, so the span stays valid during the call.
  EXPECT_TRUE(read_7z_signature_header(
      std::span<const std::uint8_t, 32>(signature(0, 33'554'432).data(), 32), 1ull << 40));
}

TEST(SevenZipEncodedHeader, GivesTheFolderThatHoldsTheHeader) {
  Streams s;
  s.pack_position = 500;
  s.pack_sizes = {77};
  s.folders = {folder({coder(kLzma, {0x5D, 0, 0, 1, 0})})};
  s.unpack = {{300}};
  s.crcs = {0xAABBCCDD};
  // The parser takes the streams info alone here, without the marker bytes that header puts around
  // it in the other tests.
  const Bytes bytes = streams_info(s);
  auto folder_got = read_7z_encoded_header(bytes, kLength);
  ASSERT_TRUE(folder_got) << folder_got.error().message();
  EXPECT_EQ(folder_got->pack_start, 532u);
  EXPECT_EQ(folder_got->packed_size, 77u);
  EXPECT_EQ(folder_got->unpack_size, 300u);
  EXPECT_EQ(folder_got->crc, 0xAABBCCDDu);
  EXPECT_EQ(folder_got->status, FolderStatus::Supported);
}

TEST(SevenZipEncodedHeader, RefusesWhatCannotBeDecoded) {
  struct Case {
    const char* what;
    std::vector<Bytes> folders;
    std::uint64_t unpack;
    Kind want;
  };
  const Case cases[] = {
      {"two folders", {folder({coder({0x00})}), folder({coder({0x00})})}, 10, Kind::Damaged7z},
      {"no folder", {}, 10, Kind::Damaged7z},
      {"an unpacked size above 32 MiB",
       {folder({coder({0x00})})},
       33'554'433,
       Kind::TooManyMembers},
      {"encryption", {folder({coder(kAes)})}, 10, Kind::Encrypted7z},
      {"an unknown method", {folder({coder({0x7F})})}, 10, Kind::MethodUnsupported7z},
      {"a dictionary too large", {folder({coder(kLzma2, {40})})}, 10, Kind::DecoderMemory},
  };
  // An encoded header must be unpacked before anything else can be read, so a folder status other
  // than Supported becomes an error here, where read_7z_header would only record it. Each folder
  // gets one packed and one unpacked size, to keep the counts consistent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Streams s;
    s.folders = c.folders;
    s.pack_sizes.assign(c.folders.size(), 5);
    s.unpack.assign(c.folders.size(), {c.unpack});
    auto got = read_7z_encoded_header(streams_info(s), kLength);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.want);
  }
}

}  // namespace
}  // namespace tw::seven_zip
