// Browsing and searching archives of every format folder by folder, TAR streams of each
// compression read against bsdtar, and members staged as private read-only copies.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "archive_fixtures.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/archive/preview.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;

// Adds the calls that the browsing tests share. Each browse() opens the archive afresh from its
// location, so no state carries over from one listing to the next.
class ArchiveBrowse : public test::ArchiveScratch {
 protected:
  ArchiveAccess access() const { return {(root_ / "previews").string(), std::nullopt, location_archive_source()}; }
  // The scripts print nothing when they succeed, so an empty result means success; the failure
  // mark or stray output fails the check.
  void python(const std::string& script) { ASSERT_EQ(run({"python3", "-c", script}), ""); }
  ArchiveBrowseResult browse(const std::string& name, std::string_view folder) const {
    return browse_archive_folder(access(), uri(root_ / name), folder, adopt(g_cancellable_new()));
  }
  // Keeps the order of the listing, so comparing the result checks the sorting as well as the
  // contents.
  static std::vector<std::string> paths(const ArchiveFolderListing& listing) {
    std::vector<std::string> out;
    for (const ArchiveEntry& e : listing.entries) out.push_back(e.path);
    return out;
  }
};

// ZIP keeps the Unix mode in the upper 16 bits of the external attributes, hence the shift;
// 0o20644 is a character device. x/y is written before x/ so that the folder is first made up and
// only then met as a member. many.zip goes past the 5,000-entry limit, and five.zip meets it
// exactly.
constexpr const char* kBrowseScript = R"(
import zipfile
def add(z, name, data=b"", when=(2020, 5, 6, 7, 8, 10), mode=0o100644):
    info = zipfile.ZipInfo(name, when)
    info.external_attr = mode << 16
    z.writestr(info, data)
with zipfile.ZipFile("browse.zip", "w") as z:
    add(z, "a/b/c.txt", b"deep")
    add(z, "x/y", b"y", (2021, 1, 2, 3, 4, 6))
    add(z, "x/", b"", (2019, 1, 1, 0, 0, 0), 0o40755)
    add(z, "../evil", b"e")
    add(z, "C:x", b"c")
    add(z, "dev", b"", mode=0o20644)
    add(z, "B.txt", b"bb")
    add(z, "a.txt", b"a")
    add(z, "c/", b"", mode=0o40755)
    add(z, "README", b"r")
    add(z, ".txt", b"t")
    add(z, "docs/Report.PDF", b"%PDF")
    add(z, "zero", b"", (1980, 0, 0, 0, 0, 0))
with zipfile.ZipFile("many.zip", "w") as z:
    for i in range(6000):
        z.writestr("f%05d.txt" % i, b"")
with zipfile.ZipFile("five.zip", "w") as z:
    for i in range(5000):
        z.writestr("f%05d.txt" % i, b"")
)";

TEST_F(ArchiveBrowse, FoldersAreMadeUpSortedAndCleanedOfUnsafeMembers) {
  python(kBrowseScript);
  auto root = browse("browse.zip", "");
  ASSERT_TRUE(root) << root.error().message();
  // Folders come first, then files without regard to case: in byte order B.txt and README would
  // stand before a.txt. a/ and docs/ have no member of their own and exist only because of the
  // paths below them.
  EXPECT_EQ(paths(*root), (std::vector<std::string>{"a/", "c/", "docs/", "x/", ".txt", "a.txt", "B.txt", "README", "zero"}));
  EXPECT_EQ(root->skipped, 3u) << "../evil, C:x and the device";
  EXPECT_FALSE(root->truncated);
  const auto entry = [&](std::string_view path) {
    // Dereferences the match without a check, so the path asked for must be in the listing.
    return *std::ranges::find(root->entries, path, &ArchiveEntry::path);
  };
  // A made-up folder takes the time of the member that made it, here before x/ itself.
  GDateTime* y_time = g_date_time_new_local(2021, 1, 2, 3, 4, 6);
  // ZIP times carry no zone and are read as local time, so the expected value is built in the
  // local zone instead of being a fixed number. The year 2021 belongs to x/y; the later member x/
  // says 2019 and must not replace it.
  EXPECT_EQ(entry("x/").modified, g_date_time_to_unix(y_time));
  g_date_time_unref(y_time);
  EXPECT_FALSE(entry("zero").modified) << "a DOS date of zero";
  EXPECT_TRUE(entry("a.txt").previewable);
  // README has no extension, and the only dot in .txt is the leading one, which does not start an
  // extension.
  EXPECT_FALSE(entry("README").previewable);
  EXPECT_FALSE(entry(".txt").previewable);
  EXPECT_EQ(entry("B.txt").size, 2u);

  // Different spellings of the same folder lead to one listing, whose folder name ends in exactly
  // one slash.
  for (std::string_view folder : {"a", "a/", "a///"}) {
    SCOPED_TRACE(folder);
    auto inside = browse("browse.zip", folder);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->folder, "a/");
    EXPECT_EQ(paths(*inside), (std::vector<std::string>{"a/b/"}));
    EXPECT_EQ(inside->skipped, 3u) << "counted over the whole archive";
  }
  // A parent step, an absolute path and a backslash are reported as errors instead of giving an
  // empty listing.
  for (std::string_view folder : {"../x", "/etc", "a\\b"}) {
    SCOPED_TRACE(folder);
    auto refused = browse("browse.zip", folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Invalid archive folder.");
  }

  auto many = browse("many.zip", "");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->entries.size(), 5000u);
  EXPECT_TRUE(many->truncated);
  EXPECT_EQ(archive_listing_notice(*many), "Showing the first 5,000 entries.");
  auto five = browse("five.zip", "");
  ASSERT_TRUE(five);
  EXPECT_TRUE(five->truncated) << "the walk stops at 5,000 entries";

  // The predicate looks for "report" in lower case and still finds Report.PDF, so it is given the
  // name with its case already folded. It sees names, while the result also carries the full path.
  auto found = search_archive_members(access(), uri(root_ / "browse.zip"),
                                      [](std::string_view name) { return name.find("report") != std::string_view::npos; },
                                      adopt(g_cancellable_new()));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].path, "docs/Report.PDF");
  EXPECT_EQ((*found)[0].name, "Report.PDF");
}

// Builds members by hand and needs no archive, so a row can set size, flags and method
// independently of what a real tool would write.
TEST(ArchiveEntries, PreviewableOnlyWhenSmallReadableAndOfAKnownType) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::uint16_t flags;
    MemberMethod method;
    std::uint16_t method_number;
    std::uint8_t seven_zip_status;
    bool previewable;
  };
  // Only the last extension counts: a.b.pdf passes and a.tar.gz does not. 268,435,456 bytes is 256
  // MiB and still allowed; one byte more is not. In the ZIP flags bit 0 means encrypted and bit 6
  // strong encryption, so 0x01 passes and 0x41 fails, while method 99 marks AES. For 7z members a
  // status of 2 or 3 rules out a preview.
  for (const Case& c : {Case{"Photo.JPG", 1, 0, MemberMethod::Deflate, 8, 0, true},
                        Case{"a.b.pdf", 1, 0, MemberMethod::Stored, 0, 0, true},
                        Case{"a.tar.gz", 1, 0, MemberMethod::Stored, 0, 0, false},
                        Case{"name.", 1, 0, MemberMethod::Stored, 0, 0, false},
                        Case{"big.txt", 268'435'456, 0, MemberMethod::Stored, 0, 0, true},
                        Case{"big.txt", 268'435'457, 0, MemberMethod::Stored, 0, 0, false},
                        Case{"zipcrypto.txt", 1, 0x01, MemberMethod::Deflate, 8, 0, true},
                        Case{"strong.txt", 1, 0x41, MemberMethod::Deflate, 8, 0, false},
                        Case{"aes.txt", 1, 0x01, MemberMethod::Other, 99, 0, false},
                        Case{"coder.txt", 1, 0, MemberMethod::SevenZip, 0, 2, false},
                        Case{"memory.txt", 1, 0, MemberMethod::SevenZip, 0, 3, false},
                        Case{"solid.txt", 1, 0, MemberMethod::SevenZip, 0, 0, true}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    ArchiveMember m;
    m.path = m.stored_path = std::string("d/") + c.name;
    m.size = c.size;
    m.flags = c.flags;
    m.method = c.method;
    m.method_number = c.method_number;
    m.seven_zip_status = c.seven_zip_status;
    const ArchiveEntry entry = make_archive_entry("d/", c.name, m);
    EXPECT_EQ(entry.previewable, c.previewable);
    // Encryption is reported whether or not the member can be previewed: zipcrypto.txt is both
    // encrypted and previewable.
    EXPECT_EQ(entry.encrypted, (c.flags & 1) != 0);
    EXPECT_EQ(entry.path, m.path);
  }
}

// Member i holds 1000 * (i + 1)^3 random bytes, from 1,000 up to 512,000, so the larger ones take
// many reads. good.txt points to its neighbour m1.bin, while bad.txt climbs two levels from docs
// and so leaves the archive. two.tar.gz cuts the tar in half and compresses each half as a
// separate gzip member.
constexpr const char* kTarScript = R"(
import tarfile, io, random
rng = random.Random(3)
with tarfile.open("t.tar", "w", format=tarfile.PAX_FORMAT) as t:
    for i in range(8):
        data = rng.randbytes(1000 * (i + 1) ** 3)
        info = tarfile.TarInfo("docs/m%d.bin" % i)
        info.size = len(data)
        info.mtime = 1700000000
        t.addfile(info, io.BytesIO(data))
    link = tarfile.TarInfo("docs/good.txt"); link.type = tarfile.SYMTYPE; link.linkname = "m1.bin"; t.addfile(link)
    bad = tarfile.TarInfo("docs/bad.txt"); bad.type = tarfile.SYMTYPE; bad.linkname = "../../etc/passwd"; t.addfile(bad)
raw = open("t.tar", "rb").read()
half = len(raw) // 2
import gzip
open("two.tar.gz", "wb").write(gzip.compress(raw[:half]) + gzip.compress(raw[half:]))
# Ends right after a member's data: no zero block.
end = raw.find(b"\0" * 1024, 512 * 3)
open("cut.tar", "wb").write(raw[:512 * 2 + 1024])
)";

TEST_F(ArchiveBrowse, CompressedTarStreamsListAndReadAsBsdtarDoes) {
  python(kTarScript);
  ASSERT_EQ(run({"sh", "-c",
                 "gzip -k t.tar && bzip2 -k t.tar && xz -k t.tar && zstd -q --long=28 -o t.tar.zst t.tar"}),
            "");
  // two.tar.gz holds one tar across two gzip members, so a reader that stopped at the end of the
  // first would lose the later files. The ten members are the eight data files and two links.
  for (const char* name : {"t.tar", "t.tar.gz", "t.tar.bz2", "t.tar.xz", "t.tar.zst", "two.tar.gz"}) {
    SCOPED_TRACE(name);
    auto archive = test::open_archive(uri(root_ / name));
    ASSERT_TRUE(archive) << archive.error().message();
    ASSERT_EQ(archive->kind(), OpenedArchive::Kind::Tar);
    EXPECT_EQ(archive->members().size(), 10u);
    auto& tar = std::get<TarListing>(archive->reader);
    // In archive order the stream only moves on; going back reads it again from the start.
    const std::size_t five = test::index_of(*archive, "docs/m5.bin");
    const std::size_t two = test::index_of(*archive, "docs/m2.bin");
    // m5 is read first, then m2, which lies behind it and forces a restart, and then member 7,
    // which is ahead again.
    for (std::size_t index : {five, two, std::size_t{7}}) {
      auto bytes = test::read_member(*archive, index);
      ASSERT_TRUE(bytes) << bytes.error().message();
      const std::string& path = archive->members()[index].path;
      // Compared inside EXPECT_TRUE so that a mismatch prints the path and not hundreds of
      // kilobytes of binary data.
      EXPECT_TRUE(*bytes == run({"bsdtar", "-xOf", name, path})) << path;
      // After a complete read the stream stands directly behind the member's data, before any
      // padding. The next read depends on this number to decide whether it can go on or has to
      // start again.
      EXPECT_EQ(tar.position, tar.data_offsets[index] + bytes->size() + 0) << path;
    }
    auto listing = browse(name, "docs");
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->skipped, 1u) << "the link that leaves the archive";
    const auto good = std::ranges::find(listing->entries, "docs/good.txt", &ArchiveEntry::path);
    ASSERT_NE(good, listing->entries.end());
    EXPECT_FALSE(good->previewable) << "a link is never previewed";
  }
  // The 2,048 bytes of cut.tar hold the header and padded data of m0 (512 + 1,024) and then the
  // header of m1, with none of its 8,000 bytes. That has to be reported as damage, not listed as a
  // shorter archive.
  auto cut = test::open_archive(uri(root_ / "cut.tar"));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, Kind::TarDamaged);
}

TEST_F(ArchiveBrowse, ARefusedOrDamagedStreamSaysWhy) {
  // A Zstandard frame that asks for a 256 MiB window, refused before anything is decoded.
  std::string frame("\x28\xB5\x2F\xFD\x00\x90", 6);
  // The literal's length is given explicitly because it contains a zero byte. After the four magic
  // bytes and the descriptor, 0x90 sets the window: 0x90 >> 3 is 18, and 2^(10 + 18) is 256 MiB.
  frame += std::string(64, '\0');
  write(root_ / "window.tar.zst", frame);
  // These files have the same 300 bytes and match no signature, so only the file name can decide
  // which format's error is reported.
  write(root_ / "junk.7z", std::string(300, 'j'));
  write(root_ / "junk.iso", std::string(300, 'j'));
  write(root_ / "junk.rar", std::string(300, 'j'));
  write(root_ / "junk.tgz", std::string(300, 'j'));
  struct Case {
    const char* name;
    Kind kind;
  };
  for (const Case& c : {Case{"window.tar.zst", Kind::DecoderMemory}, Case{"junk.7z", Kind::Damaged7z},
                        Case{"junk.iso", Kind::IsoDamaged}, Case{"junk.rar", Kind::RarUnreadable},
                        Case{"junk.tgz", Kind::TarDamaged}}) {
    SCOPED_TRACE(c.name);
    auto archive = test::open_archive(uri(root_ / c.name));
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().kind, c.kind) << archive.error().message();
  }
}

TEST_F(ArchiveBrowse, SevenZipAndIsoImagesBrowseLikeFolders) {
  std::filesystem::create_directories(root_ / "src" / "docs");
  write(root_ / "src" / "docs" / "readme.txt", "read me\n");
  write(root_ / "src" / "top.txt", "top\n");
  // The pattern reaches 7z unexpanded, and 7z resolves it itself, storing the names without src/.
  // The tool prints a report even on success, so only the failure mark is looked for.
  ASSERT_NE(run({"7z", "a", "-bd", "s.7z", "./src/*"}).substr(0, 8), "<failed>");
  ASSERT_NE(run({"genisoimage", "-quiet", "-R", "-J", "-o", "s.iso", "src"}).substr(0, 8), "<failed>");
  for (const char* name : {"s.7z", "s.iso"}) {
    SCOPED_TRACE(name);
    auto root = browse(name, "");
    ASSERT_TRUE(root) << root.error().message();
    // Both formats have to give the same listing, with src itself absent from the paths.
    EXPECT_EQ(paths(*root), (std::vector<std::string>{"docs/", "top.txt"}));
    auto docs = browse(name, "docs/");
    ASSERT_TRUE(docs) << docs.error().message();
    EXPECT_EQ(paths(*docs), (std::vector<std::string>{"docs/readme.txt"}));
  }
}

TEST_F(ArchiveBrowse, SevenZipMembersDecodeThroughTheirCoderChains) {
  python(R"(
import random
rng = random.Random(5)
text = b"".join(b"7z line %d\n" % i for i in range(20000))
open("one.txt", "wb").write(text)
# Calls and jumps with near targets, as compiled code has them: BCJ2 moves these apart.
import struct
code = b"".join(b"\x90" + bytes([0xE8 + (i % 2)]) + struct.pack("<i", rng.randrange(-4000, 4000)) for i in range(30000))
open("two.bin", "wb").write(rng.randbytes(50000) + code)
open("three.txt", "wb").write(text[:33333])
)");
  struct Case {
    const char* name;
    std::vector<std::string> methods;
    std::optional<Kind> refused;
  };
  // A row with an error kind is refused only when a member is read: ppmd.7z must still open and
  // list its members. The rows cover solid and separate blocks, and filters placed in front of a
  // compressor.
  const std::vector<Case> cases{
      {"solid.7z", {"-m0=LZMA2", "-ms=on"}, std::nullopt},
      {"lzma.7z", {"-m0=LZMA", "-ms=off"}, std::nullopt},
      {"bzip2.7z", {"-m0=BZip2"}, std::nullopt},
      {"copy.7z", {"-m0=Copy"}, std::nullopt},
      {"bcj.7z", {"-m0=BCJ", "-m1=LZMA2"}, std::nullopt},
      {"delta.7z", {"-m0=Delta:4", "-m1=LZMA"}, std::nullopt},
      {"bcj2.7z", {"-mf=BCJ2", "-ms=on"}, std::nullopt},
      {"ppmd.7z", {"-m0=PPMd"}, Kind::MethodUnsupported7z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"7z", "a", "-bd", c.name};
    args.insert(args.end(), c.methods.begin(), c.methods.end());
    args.insert(args.end(), {"one.txt", "two.bin", "three.txt"});
    ASSERT_NE(run(args).substr(0, 8), "<failed>");
    auto archive = test::open_archive(uri(root_ / c.name));
    ASSERT_TRUE(archive) << archive.error().message();
    // Proves that the archive really contains a converter with four inputs. Without this check the
    // row could pass even if 7z had chosen a simpler chain.
    if (std::string_view(c.name) == "bcj2.7z") {
      const auto& coders = std::get<seven_zip::Archive>(archive->reader).header->folders.at(0).coders;
      EXPECT_TRUE(std::ranges::any_of(coders, [](const seven_zip::Coder& coder) { return coder.in_streams == 4; }))
          << "the branch converter takes four streams";
    }
    // The last member of a solid block first, then the first: each decodes its folder anew.
    for (const char* member : {"three.txt", "one.txt", "two.bin"}) {
      SCOPED_TRACE(member);
      auto bytes = test::read_member(*archive, test::index_of(*archive, member));
      if (c.refused) {
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().kind, *c.refused);
        continue;
      }
      ASSERT_TRUE(bytes) << bytes.error().message();
      // Checked against the output of 7z and then against the source file, so a wrong test archive
      // can be told apart from a wrong decoder.
      EXPECT_TRUE(*bytes == run({"7z", "x", "-so", c.name, member}));
      EXPECT_TRUE(*bytes == slurp(root_ / member));
    }
  }
  // An archive that grows after it was opened is not decoded with its old header.
  auto archive = test::open_archive(uri(root_ / "lzma.7z"));
  ASSERT_TRUE(archive);
  // Appending changes the size of the file but leaves the header at its old place, so the archive
  // itself would still look valid.
  std::ofstream(root_ / "lzma.7z", std::ios::binary | std::ios::app) << "more";
  auto changed = test::read_member(*archive, test::index_of(*archive, "one.txt"));
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(), "This 7z archive changed while it was read. Nothing was extracted. Open it again.");
}

// A stored member whose bytes changed in the archive: its CRC tells, even though no decoder
// would notice; the members beside it still read.
TEST_F(ArchiveBrowse, AChangedByteOfASevenZipMemberIsDamage) {
  write(root_ / "alpha.txt", std::string(4000, 'a'));
  write(root_ / "bravo.txt", std::string(2000, 'b') + "MARKER" + std::string(2000, 'b'));
  for (const char* solid : {"-ms=on", "-ms=off"}) {
    SCOPED_TRACE(solid);
    const std::string name = std::string("copy") + solid + ".7z";
    ASSERT_NE(run({"7z", "a", "-bd", "-m0=Copy", solid, name, "alpha.txt", "bravo.txt"}).substr(0, 8), "<failed>");
    std::string bytes = slurp(root_ / name);
    // The Copy method stores the bytes as they are, which is why the marker can be found in the
    // archive file.
    const std::size_t at = bytes.find("MARKER");
    ASSERT_NE(at, std::string::npos);
    // Turns MARKER into MARKEX. The length stays the same, so headers and sizes still fit and only
    // the checksum of bravo.txt disagrees.
    bytes[at + 5] = 'X';
    write(root_ / name, bytes);
    auto archive = test::open_archive(uri(root_ / name));
    ASSERT_TRUE(archive) << archive.error().message();
    auto bravo = test::read_member(*archive, test::index_of(*archive, "bravo.txt"));
    ASSERT_FALSE(bravo);
    EXPECT_EQ(bravo.error().kind, Kind::Damaged7z);
    // In the solid archive both files share one block, so damage to one member must not condemn
    // the whole block.
    auto alpha = test::read_member(*archive, test::index_of(*archive, "alpha.txt"));
    ASSERT_TRUE(alpha) << alpha.error().message();
    EXPECT_EQ(*alpha, std::string(4000, 'a'));
  }
}

class MemberStaging : public ArchiveBrowse {
 protected:
  // Stages on the calling thread, with the caller's token if there is one and a fresh one
  // otherwise.
  StageResult stage(const std::string& name, std::string_view member, GCancellable* cancellable = nullptr) const {
    return stage_member_preview(access(), uri(root_ / name), member,
                                cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new()));
  }
  std::vector<std::string> preview_folders() const {
    std::vector<std::string> out;
    // The previews folder does not exist until something is staged, so its absence counts as no
    // previews.
    if (!std::filesystem::exists(root_ / "previews")) return out;
    for (const auto& e : std::filesystem::directory_iterator(root_ / "previews")) out.push_back(e.path().filename());
    std::ranges::sort(out);
    return out;
  }
  static mode_t mode_of(const std::string& path) {
    // Uses lstat so that a link would show its own mode and not that of its target; the mask drops
    // the file type and keeps the permission bits.
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
};

// The members are stored uncompressed, so 1,000 bytes of data are also 1,000 packed bytes. The
// loop finds each central directory record and reads the name length at offset 28 and the name at
// 46, then overwrites the unpacked size at 24. The repeated twice.txt only causes a warning on the
// error output, so the script still counts as silent.
constexpr const char* kStagingScript = R"(
import zipfile, struct
def add(z, name, data, mode=0o100644):
    info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
    info.external_attr = mode << 16
    z.writestr(info, data)
with zipfile.ZipFile("stage.zip", "w") as z:
    add(z, "docs/a.txt", b"alpha\n")
    add(z, "docs/Photo.JPG", b"\xff\xd8\xff")
    add(z, "twice.txt", b"1")
    add(z, "twice.txt", b"2")
    add(z, "inner.tar.gz", b"x")
    add(z, "link.txt", b"a.txt", 0o120777)
    add(z, "ratio.txt", b"r" * 1000)
    add(z, "short.txt", b"s" * 1000)
raw = bytearray(open("stage.zip", "rb").read())
# Declared sizes that the data does not back: 1,000,001 and 1,000,000 bytes from 1,000 packed.
at = 0
while True:
    at = raw.find(b"PK\x01\x02", at)
    if at < 0: break
    length = struct.unpack_from("<H", raw, at + 28)[0]
    name = bytes(raw[at + 46:at + 46 + length])
    if name == b"ratio.txt": struct.pack_into("<I", raw, at + 24, 1000001)
    if name == b"short.txt": struct.pack_into("<I", raw, at + 24, 1000000)
    at += 4
open("stage.zip", "wb").write(raw)
)";

TEST_F(MemberStaging, AStagedMemberIsAReadOnlyCopyInAReadOnlyFolder) {
  python(kStagingScript);
  auto staged = stage("stage.zip", "docs/a.txt");
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_EQ(slurp(staged->file), "alpha\n");
  EXPECT_EQ(staged->member, "docs/a.txt");
  const std::string folder = std::filesystem::path(staged->file).parent_path();
  const std::string folder_name = std::filesystem::path(folder).filename();
  // The prefix is 13 characters long, and 32 more follow that differ between stagings.
  EXPECT_TRUE(folder_name.starts_with("orvalend-zip-") && folder_name.size() == 13 + 32) << folder_name;
  EXPECT_EQ(std::filesystem::path(staged->file).filename(), "a.txt");
  EXPECT_EQ(mode_of(staged->file), 0400u);
  EXPECT_EQ(mode_of((root_ / "previews").string()), 0700u);
  // No editor can save beside the copy by renaming a new file over it.
  EXPECT_EQ(mode_of(folder), 0500u);
  // Holds for an ordinary user only; root passes this check whatever the mode says.
  EXPECT_NE(::access(folder.c_str(), W_OK), 0);

  // An old staged folder (read-only, as staging leaves it) goes with the next staging; a young
  // one and a link named like one stay.
  const auto aged = [](const std::string& path, std::time_t seconds) {
    struct timespec times[2]{{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    // Without AT_SYMLINK_NOFOLLOW, ageing the link would change the time of the young folder it
    // points to.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  // A minute on either side of the 600-second mark: a slow machine never tips one over.
  aged(folder, 660);
  // Changing the mode does not touch the modification time, so the folder stays 660 seconds old
  // while it is read-only again.
  ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  const std::string young = (root_ / "previews" / "orvalend-zip-young").string();
  ASSERT_EQ(::mkdir(young.c_str(), 0700), 0);
  aged(young, 540);
  // The link is old enough to be removed and carries the right prefix, so only its being a link
  // can keep it. Its target is the young folder, which would be lost if the cleanup followed it.
  const std::string link = (root_ / "previews" / "orvalend-zip-link").string();
  ASSERT_EQ(::symlink(young.c_str(), link.c_str()), 0);
  aged(link, 1000);
  auto next = stage("stage.zip", "docs/Photo.JPG");
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(young));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The three are the young folder, the link and the copy just staged.
  EXPECT_EQ(preview_folders().size(), 3u);
}

TEST_F(MemberStaging, RefusalsLeaveNothingBehind) {
  python(kStagingScript);
  struct Case {
    const char* member;
    Kind kind;
    const char* text;
  };
  // The last two rows sit on either side of the ratio limit. ratio.txt declares 1,000,001 bytes
  // from 1,000 packed, which is over 1000 to 1, and is refused up front. short.txt declares
  // 1,000,000, exactly 1000 to 1, so it gets as far as reading and fails when the data ends after
  // 1,000 bytes.
  for (const Case& c : {
           Case{"docs/", Kind::NotRegularMember, "Choose a regular archive member."},
           Case{"inner.tar.gz", Kind::UnsafePreviewType,
                "This file type cannot be previewed safely. Use an archive manager to extract it intentionally."},
           Case{"twice.txt", Kind::MemberMissingOrDuplicated, "This archive member is missing or duplicated. Use an archive manager."},
           Case{"gone.txt", Kind::MemberMissingOrDuplicated, "This archive member is missing or duplicated. Use an archive manager."},
           Case{"link.txt", Kind::MemberNotReadable,
                "This archive member is a link, too large, or exceeds the decompression safety limit."},
           Case{"ratio.txt", Kind::MemberNotReadable,
                "This archive member is a link, too large, or exceeds the decompression safety limit."},
           Case{"short.txt", Kind::TruncatedMember, "This archive member has a truncated size. Extraction stopped."},
       }) {
    SCOPED_TRACE(c.member);
    auto staged = stage("stage.zip", c.member);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().kind, c.kind);
    EXPECT_EQ(staged.error().message(), c.text);
    // Checked after each row, because a failure in the middle of copying has to take its
    // half-written folder away again.
    EXPECT_TRUE(preview_folders().empty());
  }
  GCancellable* cancelled = g_cancellable_new();
  // The token is already cancelled when staging begins, so the outcome does not depend on how fast
  // the copy runs.
  g_cancellable_cancel(cancelled);
  auto staged = stage("stage.zip", "docs/a.txt", cancelled);
  g_object_unref(cancelled);
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message(), "Operation cancelled.");
  EXPECT_TRUE(preview_folders().empty());
}

TEST_F(MemberStaging, EveryFormatStagesOnTheWorkerPool) {
  std::filesystem::create_directories(root_ / "src" / "docs");
  write(root_ / "src" / "docs" / "readme.txt", "read me\n");
  // The commands are set up so that each archive stores the path as docs/readme.txt, without src,
  // and one member name serves for the three formats.
  ASSERT_EQ(run({"tar", "-czf", "s.tar.gz", "-C", "src", "docs"}), "");
  ASSERT_NE(run({"genisoimage", "-quiet", "-R", "-o", "s.iso", "src"}).substr(0, 8), "<failed>");
  ASSERT_EQ(run({"sh", "-c", "cd src && zip -qr ../s.zip docs"}), "");
  for (const char* name : {"s.tar.gz", "s.iso", "s.zip"}) {
    SCOPED_TRACE(name);
    std::optional<StageResult> result;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The callback has to come from the main loop and not from within this call: quitting a loop
    // that is not running yet has no effect, and the run below would then never end. The lambda
    // holds result and loop by reference, and both outlive the wait.
    prepare_member_preview_async(access(), uri(root_ / name), "docs/readme.txt", adopt(g_cancellable_new()),
                                 [&](StageResult staged) {
                                   result = std::move(staged);
                                   g_main_loop_quit(loop);
                                 });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    // Two things can be missing here: the callback's result altogether, or a staged file inside
    // it. The message is taken only when there is a result to ask.
    ASSERT_TRUE(result && *result) << (result ? result->error().message() : "");
    EXPECT_EQ(slurp((*result)->file), "read me\n");
  }
  // Doubled and trailing slashes in a member path disappear, so the joined path has single
  // separators.
  EXPECT_EQ(member_path_under("/base", "a//b/c/"), "/base/a/b/c");
}

}  // namespace
}  // namespace tw
