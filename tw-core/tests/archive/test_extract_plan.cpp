// The extraction plan on member lists made here, and whole extractions of archives made by
// other programs: a hostile archive is refused before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tw-core/archive/extract/unpack.hpp"
#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveError::Kind;

// Builds a record as a Unix ZIP tool would store it, with a regular file's mode unless a caller
// passes another. A trailing slash alone marks a folder here: member("docs/") still carries mode
// 0100644, and its size stays at the default while compressed_size takes the argument.
ArchiveMember member(std::string path, std::uint64_t size = 1, std::uint32_t mode = 0100644) {
  ArchiveMember m;
  // The copy has to come before the move on the next line; in the other order path would be read
  // after being moved from. Both fields must match, because a name unlike its record is itself a
  // refusal.
  m.path = path;
  m.stored_path = std::move(path);
  if (!m.path.ends_with('/')) m.size = size;
  m.compressed_size = size;
  // The Unix mode sits in the upper 16 bits, so 0100644 (0x81A4) becomes 0x81A40000.
  m.external_attributes = mode << 16;
  // The high byte names the host system, and 3 is Unix in the ZIP format, which is what gives the
  // upper half of the attributes its meaning as a mode.
  m.version_made_by = 3 << 8;
  return m;
}

// Joins that many one-letter segments: deep(3) gives "d/d/d". Zero still gives "d", since the
// first segment is written before the loop.
std::string deep(std::size_t segments) {
  std::string out = "d";
  for (std::size_t i = 1; i < segments; ++i) out += "/d";
  return out;
}

TEST(ExtractPlan, WholeArchiveRefusals) {
  auto renamed = member("a");
  renamed.stored_path = "b";
  // member() skips the size for a path with a trailing slash, so the bytes that make this folder
  // inconsistent are set by hand.
  auto folder_with_bytes = member("f/");
  folder_with_bytes.size = 5;
  // These two sit on either side of the ratio limit: 1001 bytes from 1 is refused, 1000 bytes from
  // 1 passes.
  auto ratio = member("r", 1001);
  ratio.compressed_size = 1;
  auto ratio_ok = member("r", 1000);
  ratio_ok.compressed_size = 1;
  // 0x41 sets bit 0, encrypted, and bit 6, strong encryption. The traditional case below sets bit
  // 0 alone and is accepted, so bit 6 makes the difference.
  auto strong = member("s");
  strong.flags = 0x41;
  auto method = member("m");
  method.method = MemberMethod::Other;
  method.method_number = 98;
  // Like the case above this has MemberMethod::Other, but with method number 99 and the encrypted
  // bit it must be reported as unsupported encryption, not as an unsupported method.
  auto aes = member("e");
  aes.flags = 0x01;
  aes.method = MemberMethod::Other;
  aes.method_number = 99;
  auto traditional = member("t");
  traditional.flags = 0x01;
  // Carries the same flags as the strong ZIP case; only the SevenZip method turns the expected
  // refusal into the 7z one.
  auto seven_locked = member("7");
  seven_locked.method = MemberMethod::SevenZip;
  seven_locked.flags = 0x41;
  auto seven_method = member("7");
  seven_method.method = MemberMethod::SevenZip;
  seven_method.seven_zip_status = 2;
  struct Case {
    const char* what;
    std::vector<ArchiveMember> members;
    std::optional<Kind> refusal;
  };
  // Neighbouring rows pin down where a rule ends: lpt9 is reserved but com0 is not, and 128
  // segments pass but 129 do not. Names are compared without regard to case or Unicode
  // normalisation, so "a.txt" meets "A.TXT", and "a/b" with "A/c" spells one implied folder in two
  // ways. "a/b" followed by "a/" passes because the spelling is the same.
  const std::vector<Case> cases = {
      {"ordinary members", {member("docs/"), member("docs/a"), member("b")}, std::nullopt},
      {"a path that climbs out", {member("../up")}, Kind::PathUnsafeForDestination},
      {"a climb in the middle", {member("a/../../b")}, Kind::PathUnsafeForDestination},
      {"an absolute path", {member("/etc/passwd")}, Kind::UnsafeMemberPath},
      {"a backslash", {member("a\\b")}, Kind::UnsafeMemberPath},
      {"a control character", {member("a\nb")}, Kind::UnsafeMemberPath},
      {"a doubled slash", {member("a//b")}, Kind::PathUnsafeForDestination},
      {"a dot segment", {member("./a")}, Kind::PathUnsafeForDestination},
      {"a colon", {member("c:x")}, Kind::PathUnsafeForDestination},
      {"a trailing dot", {member("a.")}, Kind::PathUnsafeForDestination},
      {"a reserved device name", {member("x/CON.txt")}, Kind::ReservedDeviceName},
      {"lpt9", {member("lpt9")}, Kind::ReservedDeviceName},
      {"com0 is a name", {member("com0")}, std::nullopt},
      {"an empty name", {member("")}, Kind::InvalidMemberName},
      {"a name unlike its record", {renamed}, Kind::InvalidMemberName},
      {"128 segments", {member(deep(128))}, std::nullopt},
      {"129 segments", {member(deep(129))}, Kind::NestingTooDeep},
      {"a link by its mode", {member("l", 1, 0120777)}, Kind::LinkOrSpecialFile},
      {"a device", {member("dev", 0, 0020644)}, Kind::LinkOrSpecialFile},
      {"a folder type without a slash", {member("f", 0, 0040755)}, Kind::LinkOrSpecialFile},
      {"duplicate names", {member("a.txt"), member("A.TXT")}, Kind::DuplicateNames},
      {"the same name twice", {member("a"), member("a")}, Kind::DuplicateNames},
      {"two spellings of a folder", {member("a/b"), member("A/c")}, Kind::ConflictingPaths},
      {"two normalisations", {member("caf\u00e9/a"), member("cafe\u0301/b")}, Kind::ConflictingPaths},
      {"a file then a folder of its name", {member("x"), member("x/y")}, Kind::ConflictingPaths},
      {"a folder after its contents", {member("a/b"), member("a/")}, std::nullopt},
      {"a folder that claims bytes", {folder_with_bytes}, Kind::InconsistentSizes},
      {"a ratio past 1,000", {ratio}, Kind::PerFileLimit},
      {"a ratio of 1,000", {ratio_ok}, std::nullopt},
      {"strong ZIP encryption", {strong}, Kind::ZipEncryptionUnsupported},
      {"AES ZIP encryption", {aes}, Kind::ZipEncryptionUnsupported},
      {"traditional ZIP encryption", {traditional}, std::nullopt},
      {"an unknown ZIP method", {method}, Kind::ZipMethodUnsupported},
      {"an encrypted 7z member", {seven_locked}, Kind::Encrypted7z},
      {"an unsupported 7z method", {seven_method}, Kind::MethodUnsupported7z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No link targets are handed over here, which is why a member with a link's mode ends as
    // LinkOrSpecialFile and not as LinkEscapes.
    auto plan = plan_whole_archive(c.members, nullptr, {}, nullptr);
    if (c.refusal) {
      // The assertion must come first, as error() may be read only when there is no value. A
      // failed ASSERT also leaves the whole test, so later rows do not run; a failed EXPECT lets
      // them go on.
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error().kind, *c.refusal) << plan.error().message();
    } else {
      ASSERT_TRUE(plan) << plan.error().message();
      // The count covers folder entries as well as files, so the first row expects 3.
      EXPECT_EQ(plan->members, c.members.size());
    }
  }
}

TEST(ExtractPlan, CountsFoldersOnceAndKeepsTheLimits) {
  // The files imply the folders "a" and "a/b", and "a/" then names the first again. That makes 2
  // folders, 2 files and 3 + 4 = 7 bytes.
  auto plan = plan_whole_archive(std::vector{member("a/b/c", 3), member("a/"), member("a/b/d", 4)}, nullptr, {}, nullptr);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->folders, 2u);
  EXPECT_EQ(plan->files, 2u);
  EXPECT_EQ(plan->total_bytes, 7u);
  // Items follow the members in archive order, one for each; the folder "a/b", which has no entry
  // of its own, adds to the folder count but gets no item.
  ASSERT_EQ(plan->items.size(), 3u);
  EXPECT_EQ(plan->items[0].path, "a/b/c");
  EXPECT_EQ(plan->items[1].kind, PlanItemKind::Folder);

  struct Case {
    const char* what;
    ExtractLimits limits;
    Kind refusal;
  };
  // Each limit is one below what the list needs: 3 members, 4 paths (a, a/b, a/b/c, a/b/d), 7
  // bytes in total and 4 bytes in the largest file. The other limits keep their defaults, so a row
  // can trip only the one it sets.
  const std::vector<Case> cases = {
      {"members", {.max_members = 2}, Kind::TooManyEntries},
      {"paths", {.max_paths = 3}, Kind::TooManyPaths},
      {"total", {.max_total_bytes = 6}, Kind::TotalSizeLimit},
      {"one file", {.max_file_bytes = 3}, Kind::PerFileLimit},
  };
  const std::vector three = {member("a/b/c", 3), member("a/"), member("a/b/d", 4)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = plan_whole_archive(three, nullptr, c.limits, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, c.refusal);
  }
  // More members than the limit are refused even when a selection takes one of them.
  const std::vector<std::vector<std::string>> one = {{"a", "b", "c"}};
  auto selected = plan_selected_members(three, one, {.max_members = 2}, nullptr);
  ASSERT_FALSE(selected);
  EXPECT_EQ(selected.error().kind, Kind::TooManyEntries);

  // Cancelled before the call, so the plan has to notice it while working through a list that
  // would otherwise be accepted.
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  auto stopped = plan_whole_archive(three, nullptr, {}, cancellable);
  // Released before the assertion, because a failed ASSERT returns at once and would leak the
  // object.
  g_object_unref(cancellable);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, Kind::Cancelled);
}

TEST(ExtractPlan, LinkTargetsStayInsideTheFolder) {
  struct Case {
    const char* target;
    bool accepted;
  };
  // Targets are judged from the link's own folder, "a/b". "../../x" climbs two levels and lands on
  // "x" at the top, while a third ".." leaves the folder. "a/../b" would resolve inside and is
  // refused all the same: ".." is accepted here only at the front.
  const std::vector<Case> cases = {
      {"../../x", true},  {"./c", true},     {"../../../x", false}, {"/etc/passwd", false},
      {"a//b", false},    {"a/../b", false}, {"", false},           {"a\\b", false},
      {"c/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Targets are keyed by the member's index in the list, and the only member is at 0.
    const LinkTargets targets = {{0, c.target}};
    auto plan = plan_whole_archive(std::vector{member("a/b/l", 0, 0120777)}, &targets, {}, nullptr);
    if (c.accepted) {
      ASSERT_TRUE(plan) << plan.error().message();
      EXPECT_EQ(plan->links, 1u);
      EXPECT_EQ(plan->items[0].kind, PlanItemKind::Link);
      // The target is kept exactly as the archive spells it, so "./c" is not shortened to "c".
      EXPECT_EQ(plan->items[0].link_target, c.target);
    } else {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error().kind, Kind::LinkEscapes);
      // The error names the link itself, not the target it points to.
      EXPECT_EQ(plan.error().name, "a/b/l");
    }
  }
}

TEST(ExtractPlan, SelectionsTakeWholeSegmentsAndCountWhatTheyLeaveOut) {
  // "docs2/x" shares only the leading letters of "docs", so it tells a match on whole segments
  // from a match on text. The last two members are ones a whole-archive plan would refuse: a link
  // without a target and a path that climbs out.
  const std::vector members = {member("docs/"), member("docs/a"), member("docs/sub/b"), member("docs2/x"),
                               member("docs/link", 0, 0120777), member("../docs/evil")};
  const std::vector<std::vector<std::string>> docs = {{"docs"}};
  // Takes members 0, 1 and 2. The link lies under "docs" but is left out, which makes left_out 1;
  // "docs2/x" and "../docs/evil" are outside the selection and are not counted.
  auto plan = plan_selected_members(members, docs, {}, nullptr);
  ASSERT_TRUE(plan) << plan.error().message();
  std::vector<std::size_t> taken;
  for (const PlanItem& item : plan->items) taken.push_back(item.member_index);
  EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(plan->left_out, 1u);

  // One selection without segments matches everything. Four members are taken, and the link and
  // the climbing path are left out and counted, where plan_whole_archive would refuse the list.
  const std::vector<std::vector<std::string>> everything = {{}};
  auto all = plan_selected_members(members, everything, {}, nullptr);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->members, 4u);
  EXPECT_EQ(all->left_out, 2u);
  // No selections at all is different from one empty selection: it takes nothing, and still
  // succeeds.
  auto none = plan_selected_members(members, std::vector<std::vector<std::string>>{}, {}, nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->items.empty());
}

class Extraction : public test::ArchiveScratch {
 protected:
  fs::path into() const { return root_ / "into"; }
  // Starts from an empty folder on each call, so a loop over several archives cannot pass on files
  // left by the one before. The error is plain message text, so callers compare wording and not a
  // Kind.
  std::expected<ExtractReport, std::string> extract(const fs::path& archive) {
    fs::remove_all(into());
    fs::create_directory(into());
    return extract_archive(archive, into(), nullptr);
  }
};

using test::noise;

TEST_F(Extraction, ArchivesOfOtherProgramsComeOutWhole) {
  fs::create_directories(root_ / "src/docs/deep");
  write(root_ / "src/docs/a.txt", "alpha");
  // The same call is made again for the comparison below, so noise() must give equal bytes for
  // equal lengths.
  write(root_ / "src/docs/deep/b.bin", noise(200'000));
  write(root_ / "src/top.txt", "top");
  // 2001-09-09 01:46:41 UTC: an odd second, which every file gets in the DOS form the readers keep
  // (1000000000); a ZIP tool may round it up instead.
  ASSERT_EQ(run({"touch", "-h", "-d", "@1000000001", "src/docs/a.txt"}), "");
  struct Case {
    const char* archive;
    std::vector<std::string> command;
    bool made_by_zip;
  };
  // The commands run in the scratch folder and leave their archive beside "src". The tar rows
  // store names such as "./docs/a.txt", and the plan refuses a "." segment, so they can pass only
  // if that prefix is gone before planning.
  const std::vector<Case> cases = {
      {"out.zip", {"sh", "-c", "cd src && zip -q -r ../out.zip ."}, true},
      {"out.7z", {"sh", "-c", "cd src && 7z a -bd -bso0 ../out.7z ."}, false},
      {"out.tar.gz", {"tar", "-czf", "out.tar.gz", "-C", "src", "."}, false},
      {"out.tar.xz", {"tar", "-cJf", "out.tar.xz", "-C", "src", "."}, false},
      {"out.tar.zst", {"tar", "--zstd", "-cf", "out.tar.zst", "-C", "src", "."}, false},
      {"py.tar.bz2", {"python3", "-c", "import tarfile;t=tarfile.open('py.tar.bz2','w:bz2');t.add('src','.');t.close()"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    ASSERT_EQ(run(c.command), "");
    auto report = extract(root_ / c.archive);
    ASSERT_TRUE(report) << report.error();
    // Only regular files count here: a.txt, b.bin and top.txt, not the folders "docs" and
    // "docs/deep".
    EXPECT_EQ(report->files, 3u);
    EXPECT_EQ(slurp(into() / "docs/a.txt"), "alpha");
    EXPECT_EQ(slurp(into() / "docs/deep/b.bin"), noise(200'000));
    EXPECT_EQ(slurp(into() / "top.txt"), "top");
    struct stat st{};
    ASSERT_EQ(::stat((into() / "docs/a.txt").c_str(), &st), 0);
    // DOS times move in steps of two seconds, so a tool may store 1000000000 or 1000000002; a
    // tolerance of 2 around the odd second takes both.
    if (c.made_by_zip) EXPECT_NEAR(static_cast<double>(st.st_mtime), 1000000001.0, 2.0);
    else EXPECT_EQ(st.st_mtime, 1000000000);
  }
}

TEST_F(Extraction, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
  // Every archive starts with a good member, so a refusal that came late would leave it behind.
  const std::string zip = "import zipfile,sys\nz=zipfile.ZipFile('h.zip','w')\nz.writestr('good.txt','g')\n";
  // The helper gives a size and data to regular members only; links and devices are written as a
  // bare header. Each row adds its own members and must close the archive, which writes the end of
  // it.
  const std::string tar = "import tarfile,io\nt=tarfile.open('h.tar','w')\n"
                          "def add(n,d=b'x',k=tarfile.REGTYPE,l=''):\n"
                          " i=tarfile.TarInfo(n);i.type=k;i.linkname=l;i.size=len(d) if k==tarfile.REGTYPE else 0\n"
                          " t.addfile(i,io.BytesIO(d) if k==tarfile.REGTYPE else None)\nadd('good.txt')\n";
  // A folder entry "d/" whose two-byte field at the given offsets of its local and central
  // headers is set to a value.
  const std::string folder_entry =
      "z.writestr('d/','')\nz.close()\nimport struct\nb=bytearray(open('h.zip','rb').read())\n"
      "def fields(local,central,value):\n"
      " for sig,at,name in ((b'PK\\x03\\x04',local,30),(b'PK\\x01\\x02',central,46)):\n"
      "  i=b.find(sig)\n"
      "  while i>=0:\n"
      "   if b[i+name:i+name+2]==b'd/': b[i+at:i+at+2]=struct.pack('<H',value)\n"
      "   i=b.find(sig,i+4)\n"
      " open('h.zip','wb').write(b)\n";
  struct Case {
    const char* what;
    std::string script;
    const char* archive;
    Kind refusal;
    std::string name{};  // the link a refusal names
  };
  // The folder rows patch the finished file. Name bytes start at 30 in a local header and 46 in a
  // central one, which is how "d/" is found. fields(8, 10, 98) overwrites the method in both
  // headers, and fields(6, 8, 0x41) the flags, so the two copies agree. "good.txt/x" needs
  // "good.txt" to be a folder when it is already a file.
  const std::vector<Case> cases = {
      {"zip climbing out", zip + "z.writestr('../escaped.txt','x')\nz.close()", "h.zip", Kind::PathUnsafeForDestination},
      {"zip absolute name", zip + "z.writestr('/abs.txt','x')\nz.close()", "h.zip", Kind::UnsafeMemberPath},
      {"zip link", zip + "i=zipfile.ZipInfo('l')\ni.external_attr=0o120777<<16\nz.writestr(i,'/etc/passwd')\nz.close()",
       "h.zip", Kind::LinkOrSpecialFile},
      {"zip duplicate", zip + "z.writestr('GOOD.txt','y')\nz.close()", "h.zip", Kind::DuplicateNames},
      // Folder entries are checked for their method and encryption as files are.
      {"zip folder of an unknown method", zip + folder_entry + "fields(8, 10, 98)", "h.zip", Kind::ZipMethodUnsupported},
      {"zip folder with strong encryption", zip + folder_entry + "fields(6, 8, 0x41)", "h.zip",
       Kind::ZipEncryptionUnsupported},
      {"tar climbing out", tar + "add('a/../../x')\nt.close()", "h.tar", Kind::PathUnsafeForDestination},
      {"tar absolute name", tar + "add('/etc/x')\nt.close()", "h.tar", Kind::UnsafeMemberPath},
      {"tar link out", tar + "add('d/l',k=tarfile.SYMTYPE,l='../../etc')\nt.close()", "h.tar", Kind::LinkEscapes, "d/l"},
      {"tar absolute link", tar + "add('l',k=tarfile.SYMTYPE,l='/etc')\nt.close()", "h.tar", Kind::LinkEscapes, "l"},
      {"tar hard link", tar + "add('h',k=tarfile.LNKTYPE,l='good.txt')\nt.close()", "h.tar", Kind::LinkOrSpecialFile},
      {"tar device", tar + "add('null',k=tarfile.CHRTYPE)\nt.close()", "h.tar", Kind::LinkOrSpecialFile},
      {"tar file and folder", tar + "add('good.txt/x')\nt.close()", "h.tar", Kind::ConflictingPaths},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scripts open their archive for writing from scratch, so rows can share the names h.zip
    // and h.tar.
    ASSERT_EQ(run({"python3", "-c", c.script}), "");
    auto report = extract(root_ / c.archive);
    ASSERT_FALSE(report);
    // extract() gives only text, so the expected text is built from the same error type, with the
    // link's name where the row has one.
    EXPECT_EQ(report.error(), (ArchiveError{c.refusal, std::nullopt, std::nullopt, c.name}.message()));
    EXPECT_TRUE(fs::is_empty(into())) << "nothing is written before the refusal";
    // This is where "../escaped.txt" would land if it were followed out of the "into" folder.
    EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
  }
}

// A ZIP the reader refuses says why in the debug log, in the reader's detailed words alone.
TEST_F(Extraction, AZipFailureLogsItsOwnTextForDebugging) {
  // The central directory's record has lost its signature.
  const std::string script =
      "import zipfile\nz=zipfile.ZipFile('broken.zip','w')\nz.writestr('good.txt','g')\nz.close()\n"
      "b=bytearray(open('broken.zip','rb').read())\ni=b.rfind(b'PK\\x01\\x02')\nb[i+3]=9\n"
      "open('broken.zip','wb').write(b)\n";
  ASSERT_EQ(run({"python3", "-c", script}), "");
  std::vector<std::string> lines;
  // The handler is a C callback and cannot capture, so the vector travels through the data
  // pointer.
  const guint handler = g_log_set_handler(
      "tidewell", GLogLevelFlags(G_LOG_LEVEL_DEBUG),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        // Copies the text, since GLib's message pointer is good only during the call.
        static_cast<std::vector<std::string>*>(data)->emplace_back(message);
      },
      &lines);
  auto report = extract(root_ / "broken.zip");
  // Removed before any assertion can return early, or the handler would stay registered with a
  // pointer to a vector that is gone.
  g_log_remove_handler("tidewell", handler);
  ASSERT_FALSE(report);
  // The caller gets the general wording, while the reader's detail goes to the log only.
  EXPECT_EQ(report.error(), "The Compressed (zipped) Folder is invalid.");
  // Other debug lines may arrive too, so one exact match is enough.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) { return l == "Bad magic number for central directory"; }))
      << ::testing::PrintToString(lines);
}

TEST_F(Extraction, LinksInsideTheArchiveLandAsLinks) {
  const std::string script = "import tarfile,io\nt=tarfile.open('l.tar','w')\n"
                             "i=tarfile.TarInfo('d/f');i.size=1;t.addfile(i,io.BytesIO(b'f'))\n"
                             "i=tarfile.TarInfo('d/l');i.type=tarfile.SYMTYPE;i.linkname='f';t.addfile(i)\nt.close()";
  ASSERT_EQ(run({"python3", "-c", script}), "");
  auto report = extract(root_ / "l.tar");
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->links, 1u);
  EXPECT_TRUE(fs::is_symlink(into() / "d/l"));
  // A link's target is relative to the folder it lies in, so "f" means "d/f", and it must be
  // written to disk unchanged.
  EXPECT_EQ(fs::read_symlink(into() / "d/l"), "f");
}

TEST_F(Extraction, AMemberThatYieldsMoreThanItDeclaresStops) {
  // The central record says 5 bytes; the data inflates to far more.
  const std::string script =
      "import zipfile,struct\nz=zipfile.ZipFile('b.zip','w',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('big.txt',b'a'*100000)\nz.close()\nb=bytearray(open('b.zip','rb').read())\n"
      "c=b.rfind(b'PK\\x01\\x02')\nb[c+24:c+28]=struct.pack('<I',5)\nopen('b.zip','wb').write(b)";
  // Only the central record is changed: the four bytes at offset 24 are its uncompressed size. The
  // local header and the data still stand for 100000 bytes.
  ASSERT_EQ(run({"python3", "-c", script}), "");
  auto report = extract(root_ / "b.zip");
  ASSERT_FALSE(report);
  // The refusal may come before or after the file is created, so both are allowed, but no byte
  // past the declared 5 may reach the disk. The existence check is needed because file_size throws
  // for a missing file.
  EXPECT_LE(fs::exists(into() / "big.txt") ? fs::file_size(into() / "big.txt") : 0, 5u);
}

TEST(StagingName, IsHiddenRandomAndMarked) {
  auto first = extract_staging_name();
  auto second = extract_staging_name();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // The anchors make the whole name match: a leading dot, which hides it on Unix, then 32
  // lowercase hex digits and the ".part" ending.
  EXPECT_TRUE(g_regex_match_simple("^\\.tidewell-extract-[0-9a-f]{32}\\.part$", first->c_str(), G_REGEX_DEFAULT,
                                   G_REGEX_MATCH_DEFAULT))
      << *first;
}

class NewFolderExtraction : public test::ArchiveScratch {
 protected:
  void SetUp() override {
    // The base set-up has to run first, as the lines after it already work inside root_.
    ArchiveScratch::SetUp();
    fs::create_directories(root_ / "out");
    ASSERT_EQ(run({"python3", "-c",
                   "import zipfile\nz=zipfile.ZipFile('a.zip','w')\nz.writestr('d/x.txt','x')\n"
                   "z.writestr('y.txt','y')\nz.close()"}),
              "");
  }
  std::set<std::string> names() const { return entry_names(root_ / "out"); }
};

TEST_F(NewFolderExtraction, TheFolderAppearsWholeUnderItsName) {
  auto report = extract_into_new_folder(root_ / "a.zip", root_ / "out", "a", nullptr);
  ASSERT_TRUE(report) << report.error().message();
  // Comparing the whole set of names also proves that no staging folder is left beside the result.
  EXPECT_EQ(names(), (std::set<std::string>{"a"}));
  EXPECT_EQ(slurp(root_ / "out/a/d/x.txt"), "x");
  EXPECT_EQ(slurp(root_ / "out/a/y.txt"), "y");
  struct stat st{};
  ASSERT_EQ(::stat((root_ / "out/a").c_str(), &st), 0);
  // The mask can be read only by setting it, so it is put to 0 and restored at once. It belongs to
  // the whole process, and files made in between would get no mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 the folder must end as 0755.
  EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << "private only while it is staged";
}

TEST_F(NewFolderExtraction, FailuresReplaceNothingAndLeaveNothingBehind) {
  fs::create_directories(root_ / "out/taken");
  write(root_ / "out/taken/mine.txt", "mine");
  ASSERT_EQ(run({"python3", "-c",
                 "import zipfile\nz=zipfile.ZipFile('bad.zip','w')\nz.writestr('ok','o')\n"
                 "z.writestr('../up','u')\nz.close()"}),
            "");
  // The search from the end finds the central record of "big", the last member, and declares 500
  // bytes for 100000. "first" stays intact, so the plan can pass and the failure come once
  // extraction is under way, which puts the clean-up to the test.
  ASSERT_EQ(run({"python3", "-c",
                 "import zipfile,struct\nz=zipfile.ZipFile('bomb.zip','w',zipfile.ZIP_DEFLATED)\n"
                 "z.writestr('first','f')\nz.writestr('big',b'a'*100000)\nz.close()\n"
                 "b=bytearray(open('bomb.zip','rb').read())\nc=b.rfind(b'PK\\x01\\x02')\n"
                 "b[c+24:c+28]=struct.pack('<I',500)\nopen('bomb.zip','wb').write(b)"}),
            "");
  write(root_ / "out/file", "a file");
  struct Case {
    const char* what;
    const char* archive;
    const char* name;
    std::optional<ArchiveError::Kind> kind;  // none: any refusal
  };
  const std::vector<Case> cases = {
      {"the name is a folder", "a.zip", "taken", std::nullopt},
      {"the name is a file", "a.zip", "file", std::nullopt},
      {"a hostile archive", "bad.zip", "bad", Kind::PathUnsafeForDestination},
      {"a member past its size", "bomb.zip", "bomb", std::nullopt},  // the reader or the size check stops it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first two rows use a good archive, so the taken name is the only reason to fail.
    auto report = extract_into_new_folder(root_ / c.archive, root_ / "out", c.name, nullptr);
    ASSERT_FALSE(report);
    if (c.kind) {
      EXPECT_EQ(report.error().kind, *c.kind);
    }
    // The staging name is internal and must not show up in what the user reads.
    EXPECT_EQ(report.error().message().find(".tidewell-extract-"), std::string::npos) << report.error().message();
    // An exact set rules out both a leftover staging folder and a half-filled "bad" or "bomb".
    EXPECT_EQ(names(), (std::set<std::string>{"taken", "file"}));
    EXPECT_EQ(slurp(root_ / "out/taken/mine.txt"), "mine");
    EXPECT_EQ(slurp(root_ / "out/file"), "a file");
  }
}

}  // namespace
}  // namespace tw
