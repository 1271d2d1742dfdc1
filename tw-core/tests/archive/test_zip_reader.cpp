// ZIP archives as Python's zipfile and Info-ZIP write them, read member by member and compared
// with unzip; and archives built byte by byte for each fault the directory and member readers
// refuse, with the detailed text and the sentence the user sees.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

#include "archive_fixtures.hpp"
#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/archive/zip/error.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;
using ZipKind = ZipError::Kind;

// Least significant byte first, as ZIP stores its numbers, and anything above 16 bits is dropped.
// put32 builds on this: 0x04034b50 comes out as 50 4B 03 04, the "PK" signature of a local header.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// One member of a hand-made archive; the fields a fault needs are set apart.
struct Member {
  std::string name;
  // Written as it stands, whatever method says: nothing is compressed here, so a member of method
  // 14 must bring its own LZMA bytes. The checksums are taken over these bytes too.
  std::string data;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint8_t version_needed = 20;
  // Goes into the directory record alone; the local header states an extra length of 0.
  std::string extra{};
  std::optional<std::string> local_name{};
  std::optional<std::uint32_t> offset{};  // as stored in the directory
  // size and crc replace the directory's values alone. The local header and the compressed size
  // keep the true figures, so setting one to another value makes the two records disagree.
  std::optional<std::uint32_t> size{};
  std::optional<std::uint32_t> crc{};
};

// Fields left unset give a plain archive with its end record last. The stub goes in front after
// the offsets have been worked out, so they don't count it and a reader has to find the shift
// itself.
struct Layout {
  std::string stub{};                   // bytes in front of the archive
  std::optional<std::string> tail{};    // after the end record
  std::optional<std::uint32_t> locator_disk{};
};

// Lays down a local header and data for each member, then the directory, then the end record,
// noting each header's offset on the way because the directory repeats it. No members gives the
// 22-byte end record alone.
std::string build_zip(const std::vector<Member>& members, const Layout& layout = {}) {
  std::string body;
  std::vector<std::uint32_t> offsets;
  for (const Member& m : members) {
    offsets.push_back(static_cast<std::uint32_t>(body.size()));
    const std::string& local = m.local_name.value_or(m.name);
    put32(body, 0x04034b50);
    put16(body, m.version_needed);
    put16(body, m.flags);
    put16(body, m.method);
    put32(body, 0);
    put32(body, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), m.data.size())));
    put32(body, static_cast<std::uint32_t>(m.data.size()));
    put32(body, static_cast<std::uint32_t>(m.data.size()));
    put16(body, static_cast<std::uint32_t>(local.size()));
    put16(body, 0);
    body += local;
    body += m.data;
  }
  const auto directory_offset = static_cast<std::uint32_t>(body.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    put32(body, 0x02014b50);
    put16(body, 0x031E);
    put16(body, m.version_needed);
    put16(body, m.flags);
    put16(body, m.method);
    put32(body, 0x00210000);  // 1980-01-01 00:00
    put32(body, m.crc.value_or(
                    static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), m.data.size()))));
    put32(body, static_cast<std::uint32_t>(m.data.size()));
    put32(body, m.size.value_or(static_cast<std::uint32_t>(m.data.size())));
    put16(body, static_cast<std::uint32_t>(m.name.size()));
    put16(body, static_cast<std::uint32_t>(m.extra.size()));
    put16(body, 0);
    put16(body, 0);
    put16(body, 0);
    put32(body, 0100644u << 16);
    put32(body, m.offset.value_or(offsets[i]));
    body += m.name;
    body += m.extra;
  }
  const auto directory_size = static_cast<std::uint32_t>(body.size() - directory_offset);
  // The ZIP64 locator has its place right before the end record, and readers look for it there. No
  // ZIP64 end record is written to go with it, so it serves the multi-disk case, which is refused
  // on the disk number.
  if (layout.locator_disk) {
    put32(body, 0x07064b50);
    put32(body, *layout.locator_disk);
    put64(body, 0);
    put32(body, 1);
  }
  put32(body, 0x06054b50);
  put32(body, 0);
  // The field has 16 bits, so the count wraps: 100,000 members are stated as 34,464. The reader
  // still has to find them all, so the limits test also shows that it goes by the records and not
  // by this number.
  put16(body, static_cast<std::uint32_t>(members.size()));
  put16(body, static_cast<std::uint32_t>(members.size()));
  put32(body, directory_size);
  put32(body, directory_offset);
  put16(body, 0);
  if (layout.tail) body += *layout.tail;
  return layout.stub + body;
}

class ZipArchives : public test::ArchiveScratch {
 protected:
  std::expected<OpenedArchive, ArchiveError> open(std::string_view name, std::string_view bytes) {
    write(root_ / name, bytes);
    return test::open_archive(uri(root_ / name));
  }
  void python(const std::string& script) { ASSERT_EQ(run({"python3", "-c", script}), ""); }
};

// The noise has a fixed seed, so each run packs the same bytes; together with the regular text it
// gives the decoders both kinds of data. force_zip64 brings ZIP64 fields into an archive small
// enough not to need them. The stub is 10 + 7 + 983 = 1,000 bytes, the displacement the test
// expects.
constexpr const char* kMembersScript = R"(
import zipfile, random
text = b"".join(b"line %d of a member that compresses well\n" % i for i in range(12000))
noise = random.Random(7).randbytes(70000)
data = text + noise + text[:5000]
for name, force64 in (("methods.zip", False), ("zip64.zip", True)):
    with zipfile.ZipFile(name, "w") as z:
        for method, label in ((zipfile.ZIP_STORED, "stored"), (zipfile.ZIP_DEFLATED, "deflate"),
                              (zipfile.ZIP_BZIP2, "bzip2"), (zipfile.ZIP_LZMA, "lzma")):
            info = zipfile.ZipInfo("dir/" + label + ".bin")
            info.compress_type = method
            with z.open(info, "w", force_zip64=force64) as f:
                f.write(data)
        z.writestr("empty.txt", b"")
open("plain.bin", "wb").write(data)
open("stub.zip", "wb").write(b"#!/bin/sh\nexit 0\n" + b"\x00" * 983 + open("methods.zip", "rb").read())
)";

TEST_F(ZipArchives, EveryMethodReadsAsUnzipReadsIt) {
  python(kMembersScript);
  const std::string plain = slurp(root_ / "plain.bin");
  for (const char* name : {"methods.zip", "zip64.zip", "stub.zip"}) {
    SCOPED_TRACE(name);
    auto archive = test::open_archive(uri(root_ / name));
    ASSERT_TRUE(archive) << archive.error().message();
    ASSERT_EQ(archive->kind(), OpenedArchive::Kind::Zip);
    const auto& zip = std::get<ZipReader>(archive->reader);
    EXPECT_EQ(zip.displacement, std::string_view(name) == "stub.zip" ? 1000 : 0);
    for (const char* member : {"dir/stored.bin", "dir/deflate.bin", "dir/bzip2.bin", "dir/lzma.bin", "empty.txt"}) {
      SCOPED_TRACE(member);
      auto bytes = test::read_member(*archive, test::index_of(*archive, member));
      ASSERT_TRUE(bytes) << bytes.error().message();
      // unzip warns (and fails) about the stub's bytes and knows no LZMA: 7-Zip reads those.
      const bool lzma = std::string_view(member) == "dir/lzma.bin";
      const std::string want = std::string_view(name) == "stub.zip" ? (std::string_view(member) == "empty.txt" ? "" : plain)
                               : lzma ? run({"7z", "x", "-so", name, member})
                                      : run({"unzip", "-p", name, member});
      EXPECT_EQ(bytes->size(), want.size());
      // Compared as a truth value, so a difference in the large members does not print all their
      // bytes; the sizes above give the first hint.
      EXPECT_TRUE(*bytes == want);
    }
  }
}

TEST_F(ZipArchives, TraditionalEncryptionNeedsTheRightPassword) {
  write(root_ / "secret.txt", "the plain text of the member\n");
  ASSERT_EQ(run({"zip", "-q", "-P", "s3cret", "enc.zip", "secret.txt"}), "");
  // Read from standard input, the member has a data descriptor: its check byte is the time's.
  ASSERT_EQ(run({"zip", "-q", "-P", "s3cret", "piped.zip", "-"}, "piped plain text\n"), "");
  // An unset password means none was given, and the answer is PasswordRequired. An empty one was
  // given and is wrong, so the two must not be folded into one.
  struct Case {
    const char* archive;
    const char* member;
    std::optional<std::string> password;
    std::optional<Kind> failure;
    const char* plain;
  };
  for (const Case& c : {Case{"enc.zip", "secret.txt", "s3cret", std::nullopt, "the plain text of the member\n"},
                        Case{"piped.zip", "-", "s3cret", std::nullopt, "piped plain text\n"},
                        Case{"enc.zip", "secret.txt", std::nullopt, Kind::PasswordRequired, ""},
                        Case{"enc.zip", "secret.txt", "wrong", Kind::WrongPassword, ""},
                        Case{"enc.zip", "secret.txt", "", Kind::WrongPassword, ""}}) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.password.value_or("<none>"));
    auto archive = test::open_archive(uri(root_ / c.archive));
    ASSERT_TRUE(archive) << archive.error().message();
    if (std::string_view(c.member) == "-") {
      EXPECT_NE(archive->members()[0].flags & 0x08, 0) << "the piped member carries a data descriptor";
    }
    auto bytes = test::read_member(*archive, test::index_of(*archive, c.member), c.password);
    if (c.failure) {
      ASSERT_FALSE(bytes);
      EXPECT_EQ(bytes.error().kind, *c.failure) << bytes.error().message();
    } else {
      ASSERT_TRUE(bytes) << bytes.error().message();
      EXPECT_EQ(*bytes, c.plain);
    }
  }
}

TEST_F(ZipArchives, DirectoryFaultsAreRefusedInTheUsersWords) {
  const std::string good = build_zip({{"a.txt", "alpha"}});
  // The one directory record loses its signature while the end record stays whole, so the reader
  // gets as far as the directory before it meets the fault.
  std::string bad_magic = good;
  bad_magic[bad_magic.find("PK\x01\x02")] = 'Q';
  struct Case {
    const char* label;
    std::string bytes;
    ZipKind kind;
    const char* detail;
  };
  // The field needs 5 bytes at least, one of version and four of checksum, and states 4. The
  // length passed to std::string is needed because the text has zero bytes in it.
  std::string unicode_short;
  put16(unicode_short, 0x7075);
  put16(unicode_short, 4);
  unicode_short += std::string("\x01\x00\x00\x00", 4);
  std::string zip64_short;  // the header offset is 0xFFFFFFFF but the field is too short for it
  put16(zip64_short, 0x0001);
  put16(zip64_short, 4);
  put32(zip64_short, 5);
  std::string long_extra;
  put16(long_extra, 0x0001);
  put16(long_extra, 28);
  // The end record has 22 bytes, so 21 can't hold one, and a signature with 10 bytes behind it is
  // cut short. Version 64 is read as 6.4, tens before the point. In the zip64 case the directory's
  // offset is all ones, which sends the reader to the extra field for the true one.
  const std::vector<Case> cases{
      {"21 bytes", std::string(21, 'x'), ZipKind::NotZip, "File is not a zip file"},
      {"signature in the last 21 bytes", good + "PK\x05\x06" + std::string(10, '\0'), ZipKind::NotZip,
       "File is not a zip file"},
      {"multi-disk", build_zip({{"a.txt", "alpha"}}, {.locator_disk = 1}), ZipKind::MultiDisk,
       "zipfiles that span multiple disks are not supported"},
      {"version 6.4", build_zip({{"a.txt", "alpha", 0, 0, 64}}), ZipKind::Version, "zip file version 6.4"},
      {"UTF-8 flag on latin-1", build_zip({{"caf\xE9.txt", "x", 0, 0x800}}), ZipKind::NameNotUtf8,
       "A file name in this ZIP is marked as UTF-8 but is not valid UTF-8."},
      {"short Unicode path", build_zip({{"a.txt", "x", 0, 0, 20, unicode_short}}), ZipKind::BadUnicodePath,
       "Corrupt unicode path extra field (0x7075)"},
      {"zip64 offset missing", build_zip({{"a.txt", "x", 0, 0, 20, zip64_short, {}, 0xFFFFFFFF}}),
       ZipKind::BadZip64Field, "Corrupt zip64 extra field. Header offset not found."},
      {"extra longer than its record", build_zip({{"a.txt", "x", 0, 0, 20, long_extra}}), ZipKind::BadExtraField,
       "Corrupt extra field 0001 (size=28)"},
      {"bad directory magic", bad_magic, ZipKind::BadDirectoryMagic, "Bad magic number for central directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto archive = open("case.zip", c.bytes);
    ASSERT_FALSE(archive);
    ASSERT_EQ(archive.error().kind, Kind::Zip);
    ASSERT_TRUE(archive.error().zip);
    EXPECT_EQ(archive.error().zip->kind, c.kind);
    EXPECT_EQ(archive.error().zip->describe(), c.detail);
  }
  auto empty = open("empty.zip", build_zip({}));
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE(empty->members().empty());
  auto commented = open("junk.zip", good + std::string(100, 'j'));
  EXPECT_TRUE(commented) << "junk after the end record is a comment";
}

TEST_F(ZipArchives, TheDirectoryStopsAtItsLimitsBeforeReadingOn) {
  // 100,001 records, the one after them damaged: the count refuses before the damage is met.
  std::vector<Member> many;
  for (int i = 0; i < 100'002; ++i) many.push_back({std::to_string(i), ""});
  std::string bytes = build_zip(many);
  const std::size_t last = bytes.rfind("PK\x01\x02");
  bytes[last] = 'Q';
  auto refused = open("many.zip", bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::TooManyMembers);
  EXPECT_EQ(refused.error().message(), "The archive has more than 100,000 members. Use an archive manager.");
  many.resize(100'000);
  auto accepted = open("many.zip", build_zip(many));
  ASSERT_TRUE(accepted) << accepted.error().message();
  EXPECT_EQ(accepted->members().size(), 100'000u);

  // A stated directory of 32 MiB is read (and found empty of records); one byte more is not.
  for (const std::uint32_t size : {33'554'432u, 33'554'433u}) {
    SCOPED_TRACE(size);
    // An end record with its member count at 0 but a stated directory size, starting at offset 0.
    // 33,554,432 is 32 × 1,048,576, the last size let through.
    std::string end;
    put32(end, 0x06054b50);
    put32(end, 0);
    put32(end, 0);
    put32(end, size);
    put32(end, 0);
    put16(end, 0);
    const auto path = root_ / "large.zip";
    std::filesystem::remove(path);
    {
      std::ofstream out(path, std::ios::binary);
      // Writing past the end leaves zeros in between, so the stated directory is there in full,
      // without a record. The block closes the file before it is opened for reading.
      out.seekp(size);
      out << end;
    }
    auto archive = test::open_archive(uri(path));
    ASSERT_FALSE(archive);
    if (size == 33'554'432u) {
      ASSERT_EQ(archive.error().kind, Kind::Zip);
      EXPECT_EQ(archive.error().zip->kind, ZipKind::BadDirectoryMagic);
    } else {
      EXPECT_EQ(archive.error().kind, Kind::ZipDirectoryTooLarge);
    }
  }
}

TEST_F(ZipArchives, MemberFaultsAreRefusedWhenTheMemberIsOpened) {
  std::string lzma_four;  // an LZMA member whose properties length is 4
  lzma_four += std::string("\x09\x14\x04\x00", 4);
  lzma_four += std::string(9, '\0');
  struct Case {
    const char* label;
    std::vector<Member> members;
    // Which member is read. The archive itself must open in every case, as these faults come to
    // light when the member is read.
    std::size_t index;
    ZipKind kind;
    const char* detail;
  };
  // The second a.txt points at offset 0, the header of the first, and bears the same name, so the
  // name check passes and the overlap is what stops it. In the last case the data has 5 bytes
  // where the directory says 9, and what is reported is the checksum, not the shortage.
  const std::vector<Case> cases{
      {"local name differs", {{"a.txt", "alpha", 0, 0, 20, {}, std::string("b.txt")}}, 0, ZipKind::NameMismatch,
       "File name in directory 'a.txt' and header b'b.txt' differ."},
      {"same offset twice", {{"a.txt", "alpha"}, {"a.txt", "beta", 0, 0, 20, {}, {}, 0u}}, 1,
       ZipKind::Overlapped, "Overlapped entries: 'a.txt' (possible zip bomb)"},
      {"method 93", {{"a.txt", "alpha", 93}}, 0, ZipKind::MethodUnsupported, "That compression method is not supported"},
      {"LZMA properties of 4 bytes", {{"a.lz", lzma_four, 14}}, 0, ZipKind::Decompression,
       "Error while decompressing 'a.lz': Invalid or unsupported options"},
      {"data shorter than declared, CRC off", {{"a.txt", "alpha", 0, 0, 20, {}, {}, {}, 9u, 1234u}}, 0,
       ZipKind::BadCrc, "Bad CRC-32 for file 'a.txt'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto archive = open("member.zip", build_zip(c.members));
    ASSERT_TRUE(archive) << archive.error().message();
    auto bytes = test::read_member(*archive, c.index);
    ASSERT_FALSE(bytes);
    ASSERT_EQ(bytes.error().kind, Kind::Zip) << bytes.error().message();
    EXPECT_EQ(bytes.error().zip->kind, c.kind);
    EXPECT_EQ(bytes.error().zip->describe(), c.detail);
  }
  // A ZIP64 header offset of 2^63 and more is no place the file can seek to: a failed seek, not
  // a bad header.
  for (const std::uint64_t offset : {std::uint64_t{1} << 63, ~std::uint64_t{0} - 30}) {
    SCOPED_TRACE(offset);
    // A ZIP64 field of 8 bytes that holds just the offset. The reader turns to it because the
    // directory's own offset is 0xFFFFFFFF; the sizes there are true and need no room in it.
    std::string zip64("\x01\x00\x08\x00", 4);
    // The larger value is 2^64 - 31, so adding the 30 bytes of a local header still fits in 64
    // bits; neither value fits a signed 64-bit position.
    put64(zip64, offset);
    auto far = open("far.zip", build_zip({{"a.txt", "alpha", 0, 0, 45, zip64, {}, 0xFFFFFFFFu}}));
    ASSERT_TRUE(far) << far.error().message();
    auto bytes = test::read_member(*far, 0);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, Kind::Operation) << bytes.error().message();
    EXPECT_EQ(bytes.error().message(), "The parameter is incorrect.") << "the local file's seek failure";
  }
  // The first of two members at one offset still opens.
  auto shared = open("member.zip", build_zip(cases[1].members));
  // cases[1] is the entry with the shared offset, so this depends on its place in the list.
  ASSERT_TRUE(shared);
  EXPECT_EQ(test::read_member(*shared, 0).value_or("<failed>"), "alpha");
}

TEST_F(ZipArchives, LzmaDictionaryIsBoundedByTheDecoderMemory) {
  // The LZMA head of a ZIP member: two version bytes, the properties length, the properties.
  const auto lzma_head = [](std::uint8_t properties, std::uint32_t dictionary) {
    // The length 5 covers one properties byte and four of dictionary size. The zeros after the
    // head are compressed data in name alone, as the reader is opened here and not read from.
    std::string head("\x09\x14\x05\x00", 4);
    head.push_back(static_cast<char>(properties));
    put32(head, dictionary);
    return head + std::string(16, '\0');
  };
  constexpr std::uint32_t kMiB = 1u << 20;
  struct Case {
    const char* label;
    std::uint8_t properties;
    std::uint32_t dictionary;
    std::uint32_t declared;
    std::optional<Kind> refusal;  // none: the member opens
  };
  // The second and third cases differ in the member's size alone, so a large dictionary is let
  // through when the declared size is small. The fourth shows the memory limit winning over the
  // bad properties byte. 225 is one above the largest valid byte, (4 × 5 + 4) × 9 + 8 = 224.
  for (const Case& c : {Case{"64 MiB dictionary", 0x5D, 64 * kMiB, 512 * kMiB, std::nullopt},
                        Case{"256 MiB dictionary, 512 MiB member", 0x5D, 256 * kMiB, 512 * kMiB, Kind::DecoderMemory},
                        Case{"256 MiB dictionary, 1 MiB member", 0x5D, 256 * kMiB, kMiB, std::nullopt},
                        Case{"bad properties byte, too much memory", 225, 256 * kMiB, 512 * kMiB, Kind::DecoderMemory},
                        Case{"bad properties byte", 225, kMiB, kMiB, Kind::Zip},
                        Case{"dictionary above the format's largest", 0x5D, 0xFFFFFFFFu, kMiB, Kind::Zip}}) {
    SCOPED_TRACE(c.label);
    Member member{"a.bin", lzma_head(c.properties, c.dictionary), 14};
    member.size = c.declared;
    auto archive = open("lzma.zip", build_zip({member}));
    ASSERT_TRUE(archive) << archive.error().message();
    auto reader = open_archive_reader(*archive, 0, std::nullopt);
    if (!c.refusal) {
      EXPECT_TRUE(reader) << reader.error().message();
      continue;
    }
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind, *c.refusal) << reader.error().message();
    if (*c.refusal == Kind::Zip) {
      EXPECT_EQ(reader.error().zip->kind, ZipKind::Decompression);
    }
  }
}

TEST(ZipErrorTexts, QuotingAndTheTwoSentences) {
  struct Quote {
    std::string text;
    std::string quoted;
  };
  // The quoting follows Python's repr: double quotes when the text has a single one and no double,
  // otherwise single quotes with the inner single ones escaped. C2 85 is one unprintable
  // character, shown by its code and not by its two bytes, while the accented e is printable and
  // stays. quote_bytes, by contrast, works byte by byte.
  for (const Quote& q : {Quote{"it's", "\"it's\""}, Quote{"both ' and \"", "'both \\' and \"'"},
                         Quote{"tab\there", "'tab\\there'"}, Quote{"\xC2\x85", "'\\x85'"}, Quote{"caf\xC3\xA9", "'caf\xC3\xA9'"}}) {
    SCOPED_TRACE(q.text);
    EXPECT_EQ(quote_text(q.text), q.quoted);
  }
  const std::uint8_t e_acute[] = {0xC3, 0xA9};
  EXPECT_EQ(quote_bytes(e_acute), "b'\\xc3\\xa9'");

  const std::string unsupported =
      "This ZIP archive uses a feature that isn't supported. To open it, use a different archive app.";
  const std::string invalid = "The Compressed (zipped) Folder is invalid.";
  // The loop goes by number, so the order of ZipKind matters: a kind added or moved means that the
  // bound and the five numbers must be gone over. Those five give the "isn't supported" sentence
  // and the others the "invalid" one.
  for (int kind = 0; kind <= 22; ++kind) {
    SCOPED_TRACE(kind);
    const bool feature = kind == 4 || kind == 13 || kind == 18 || kind == 19 || kind == 20;
    EXPECT_EQ(ArchiveError::from_zip(ZipError::of(static_cast<ZipKind>(kind))).message(),
              feature ? unsupported : invalid);
  }
}

}  // namespace
}  // namespace tw
