// Archives written here must read back in another program's reader, and extraction must keep
// every member inside its folder whatever the archive says.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tw-core/archive/extract/unpack.hpp"
#include "tw-core/archive/archive_writer.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Builds archives in memory or with Python scripts, then checks them from two sides: Python's
// zipfile and tarfile modules, and extract_archive. Each test gets a temporary folder of its own
// in root_, where the archives and the folders they are extracted into lie side by side, so a
// member that climbs one level out of its target still lands where a test can look for it. Bytes
// gathered from ArchiveWriter go through save() to become a file, and python() either reads such a
// file or makes one. Scripts that only make an archive print nothing, so an empty string from
// python() means success and must be checked before the archive is used.
class ArchiveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // GLib allocates this string and the caller frees it, so root_ takes its copy before g_free.
    gchar* dir = g_dir_make_tmp("tw-archive-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
  }
  // Runs after a failed ASSERT too, so a test that stops early still leaves no files behind.
  void TearDown() override { fs::remove_all(root_); }

  // A name ending in '/' becomes a folder and its content is ignored. The result is complete only
  // after finish(), and a refused member is reported without stopping the rest.
  std::vector<std::uint8_t> write(ArchiveFormat format, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::uint8_t> out;
    ArchiveWriter writer(format, [&](std::span<const std::uint8_t> bytes) {
      out.insert(out.end(), bytes.begin(), bytes.end());
      return true;
    });
    for (const auto& [name, content] : files) {
      if (name.ends_with('/')) {
        EXPECT_TRUE(writer.add_folder({name, 1700000000, 0755}));
        continue;
      }
      std::span bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
      // The last argument is true for contents under 8 bytes, so one archive mixes both settings:
      // "alpha" goes in with true, the 300,000 bytes of noise with false.
      EXPECT_TRUE(writer.add_bytes({name, 1700000000, 0644}, bytes, content.size() < 8));
    }
    EXPECT_TRUE(writer.finish());
    return out;
  }
  fs::path save(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = root_ / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // reader is handed the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Runs a Python snippet with the path as its argument; its standard output.
  std::string python(const std::string& code, const fs::path& path) {
    gchar* out = nullptr;
    gint status = -1;
    // No shell is involved, so quotes and newlines in the code reach Python unchanged; the path
    // arrives as sys.argv[1]. The list must end in a null pointer.
    const gchar* argv[] = {"python3", "-c", code.c_str(), path.c_str(), nullptr};
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                      nullptr, &status, nullptr))
      return "<no python>";
    std::string text = out ? out : "";
    g_free(out);
    // The prefix keeps a script that exits with an error from passing as one that printed nothing.
    // Its traceback is not captured and goes to the test's own stderr.
    return g_spawn_check_wait_status(status, nullptr) ? text : "<failed> " + text;
  }
  // A file that can't be opened also reads as "", so comparing with an empty string does not prove
  // that the file exists.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path root_;
};

// The seed is fixed and mt19937 is fully specified by the standard, so each run gets the same
// letters, 'a' to 'g'.
std::string noise(std::size_t size) {
  std::mt19937 random(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() % 7 + 'a');
  return out;
}

TEST_F(ArchiveFiles, WrittenArchivesReadBackElsewhereAndHere) {
  const std::string big = noise(300'000);
  // Six names, five of them files. The long one has 134 characters, more than the 100 bytes of a
  // tar header's name field, and its parent folder has no entry of its own, so extraction has to
  // create it.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"docs/", ""}, {"docs/a.txt", "alpha"}, {"docs/big.bin", big}, {"empty", ""},
      {std::string(120, 'n') + "/long name.txt", "deep"}, {"ünïcode.txt", "ü"}};
  for (ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::Tar}) {
    SCOPED_TRACE(format == ArchiveFormat::Zip ? "zip" : "tar");
    const fs::path archive = save(format == ArchiveFormat::Zip ? "out.zip" : "out.tar", write(format, files));
    const std::string listing = python(
        format == ArchiveFormat::Zip
            ? "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
              "print(len(z.read('docs/big.bin')), z.read('docs/a.txt').decode(), len(z.namelist()))"
            : "import sys,tarfile\nt=tarfile.open(sys.argv[1])\n"
              "print(len(t.extractfile('docs/big.bin').read()), t.extractfile('docs/a.txt').read().decode(), "
              "len(t.getnames()))",
        archive);
    // Python counts the folder among its 6 names, while the report below counts 5 files.
    EXPECT_EQ(listing, "300000 alpha 6\n");

    const fs::path into = root_ / (archive.filename().string() + ".d");
    fs::create_directory(into);
    auto report = extract_archive(archive, into, nullptr);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->files, 5u);
    EXPECT_EQ(read(into / "docs/big.bin"), big);
    EXPECT_EQ(read(into / (std::string(120, 'n') + "/long name.txt")), "deep");
    EXPECT_TRUE(report->skipped.empty());
  }
}

// ZIP members carry fixed attributes whatever the source's mode: a set-id or private file is
// stored as a plain 0644 file, a folder as 0755 with the MS-DOS folder bit.
// The permission bits travel, so that a private item stays private; set-id bits do not.
TEST_F(ArchiveFiles, ZipMembersCarryTheirPermissionBitsWithoutSetIdBits) {
  std::vector<std::uint8_t> out;
  // Uses the writer directly because write() gives its members fixed modes, 0755 and 0644.
  ArchiveWriter writer(ArchiveFormat::Zip, [&](std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  });
  const std::string text = "data";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(writer.add_folder({"private/", 1700000000, 0700}));
  ASSERT_TRUE(writer.add_bytes({"private/setuid", 1700000000, 04755}, bytes, false));
  ASSERT_TRUE(writer.add_bytes({"private/secret", 1700000000, 0600}, bytes, true));
  ASSERT_TRUE(writer.finish());
  // The upper 16 bits hold the Unix type and mode, the lower ones the MS-DOS attributes. 0x41c0 is
  // 040700, with 0x10 as the folder bit; 0x81ed is 0100755, which is 04755 without set-uid; 0x8180
  // is 0100600.
  EXPECT_EQ(python("import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, hex(i.external_attr))",
                   save("modes.zip", out)),
            "private/ 0x41c00010\nprivate/setuid 0x81ed0000\nprivate/secret 0x81800000\n");
}

TEST_F(ArchiveFiles, UnsafeNamesAreNeitherWrittenNorExtracted) {
  for (const char* name : {"../up", "/abs", "a/../b", "a//b", "", "./x", "a\\b"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(safe_member_path(name));
    // This sink accepts everything, so a false result below can't come from the output side.
    ArchiveWriter writer(ArchiveFormat::Zip, [](std::span<const std::uint8_t>) { return true; });
    EXPECT_FALSE(writer.add_bytes({name, 0, 0644}, {}));
  }
  EXPECT_EQ(safe_member_path("a/b/"), "a/b/");

  // A hostile archive made by another program, escaping names and a link among good
  // members: the whole archive is refused and nothing lands anywhere.
  const fs::path archive = root_ / "hostile.zip";
  const std::string made = python(
      "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('ok/fine.txt','fine')\nz.writestr('../escaped.txt','x')\nz.writestr('/etc-abs.txt','x')\n"
      "i=zipfile.ZipInfo('ok/link')\ni.external_attr=(0o120777)<<16\nz.writestr(i,'/etc/passwd')\nz.close()\n",
      archive);
  ASSERT_EQ(made, "");
  const fs::path into = root_ / "into";
  fs::create_directory(into);
  auto report = extract_archive(archive, into, nullptr);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), "The archive contains a path unsafe for local/SMB extraction. Nothing was extracted.");
  // ok/fine.txt is the first member, so an empty folder shows that the later names were checked
  // before anything was written.
  EXPECT_TRUE(fs::is_empty(into));
  EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
}

TEST_F(ArchiveFiles, DamagedArchivesFailWithoutWritingPastTheirClaims) {
  // The central directory claims 5 bytes; the data inflates to far more.
  const fs::path archive = root_ / "bomb.zip";
  // Bytes 24 to 27 of a central record hold the uncompressed size. Only that copy is changed to 5;
  // the local header and the packed data stay as zipfile wrote them.
  const std::string made = python(
      "import sys,zipfile,struct\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('big.txt','a'*1000000)\nz.close()\nb=bytearray(open(sys.argv[1],'rb').read())\n"
      "c=b.rfind(b'PK\\x01\\x02')\nb[c+24:c+28]=struct.pack('<I',5)\nopen(sys.argv[1],'wb').write(b)\n",
      archive);
  ASSERT_EQ(made, "");
  const fs::path into = root_ / "into";
  fs::create_directory(into);
  EXPECT_FALSE(extract_archive(archive, into, nullptr));
  // file_size throws when the file is missing, so this also expects a partial file to remain, far
  // short of the 1,000,000 bytes packed.
  EXPECT_LE(fs::file_size(into / "big.txt"), 70'000u);

  const fs::path junk = save("junk.tar", std::vector<std::uint8_t>(2048, 'j'));
  EXPECT_FALSE(extract_archive(junk, into, nullptr));
}

TEST_F(ArchiveFiles, ArchivesThatClaimTooMuchWriteNothing) {
  // Each archive is made by Python's own writers, then made hostile where it needs to be.
  const std::string zip_of = "import sys,zipfile,random\nr=random.Random(1)\n"
                             "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED,compresslevel=9)\n";
  // addfile copies only as many bytes as TarInfo.size says, and that starts at 0, so add() sets it
  // first.
  const std::string tar_of = "import sys,tarfile,io,random\nr=random.Random(1)\nt=tarfile.open(sys.argv[1],'w')\n"
                             "def add(n,d):\n i=tarfile.TarInfo(n); i.size=len(d); t.addfile(i,io.BytesIO(d))\n";
  // Two more central records for the one member 'a': three names unpack the same bytes.
  const std::string overlap =
      "z.writestr('a',r.randbytes(50000))\nz.close()\nimport struct\nb=open(sys.argv[1],'rb').read()\n"
      "e=b.rfind(b'PK\\x05\\x06')\nc=struct.unpack('<I',b[e+16:e+20])[0]\nrec=b[c:e]\n"
      "recs=rec+rec[:46]+b'b'+rec[47:]+rec[:46]+b'c'+rec[47:]\n"
      "open(sys.argv[1],'wb').write(b[:c]+recs+b[e:e+8]+struct.pack('<HHI',3,3,len(recs))+b[e+16:])\n";
  // Two members of 3,000 bytes: either fits a total of 5,000 but not both, while limits of exactly
  // 6,000 and 3,000 let them through.
  const std::string two = "z.writestr('x',r.randbytes(3000))\nz.writestr('y',r.randbytes(3000))\nz.close()\n";
  const std::string invalid = "The Compressed (zipped) Folder is invalid.";
  const std::string per_file = "The archive exceeds the per-file decompression safety limit. Use an archive manager.";
  const std::string total = "The archive exceeds the 20 GiB extraction limit. Use an archive manager.";
  struct Case {
    const char* what;
    std::string script;
    // Empty braces mean the default limits. Designated initialisers must keep the field order of
    // ExtractLimits, so max_total_bytes comes before max_file_bytes.
    ExtractLimits limits;
    std::string error;  // empty: the archive extracts
  };
  // In the overlap script a central record is 46 fixed bytes and then the name, so replacing byte
  // 46 renames the copies to 'b' and 'c'. The end record gets new counts and a new directory size
  // but keeps its offset, as the directory still starts at the same place.
  const std::vector<Case> cases = {
      {"overlapping members", zip_of + overlap, {}, invalid},
      // 10 MB of zeroes pack to under 10 KB: over the ratio of 1,000.
      {"a member packed past the ratio", zip_of + "z.writestr('zeroes',bytes(10_000_000))\nz.close()\n", {}, per_file},
      {"a member past the per-file bound", zip_of + two, {.max_file_bytes = 2000}, per_file},
      {"members past the total", zip_of + two, {.max_total_bytes = 5000}, total},
      {"members within the bounds", zip_of + two, {.max_total_bytes = 6000, .max_file_bytes = 3000}, ""},
      {"tar members past the total", tar_of + "add('x',r.randbytes(3000))\nadd('y',r.randbytes(3000))\nt.close()\n",
       {.max_total_bytes = 5000}, total},
      {"tar members past their number", tar_of + "for n in range(4): add(str(n),b'x')\nt.close()\n",
       {.max_members = 3}, "The archive has too many entries for the built-in extractor."},
      {"zip members past their number", zip_of + "for n in range(4): z.writestr(str(n),b'x')\nz.close()\n",
       {.max_members = 3}, "The archive has too many entries for the built-in extractor."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name has no extension and no format is passed, so zip and tar must be told apart by
    // their contents.
    const fs::path archive = root_ / "hostile";
    ASSERT_EQ(python(c.script, archive), "");
    const fs::path into = root_ / "into";
    fs::create_directory(into);
    auto report = extract_archive(archive, into, nullptr, c.limits);
    if (c.error.empty()) {
      ASSERT_TRUE(report) << report.error();
      // The one case that extracts holds just 'x' and 'y'.
      EXPECT_EQ(report->files, 2u);
    } else {
      ASSERT_FALSE(report);
      EXPECT_EQ(report.error(), c.error);
      EXPECT_TRUE(fs::is_empty(into)) << "nothing is written before the refusal";
    }
    // The next case creates the same folder again and expects it to be empty, so leftovers would
    // fail its check.
    fs::remove_all(into);
    fs::remove(archive);
  }
}

}  // namespace
}  // namespace tw
