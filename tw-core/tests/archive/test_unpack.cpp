// The unpacking of an extraction on both of its roads: a local folder, worked on through
// descriptors, and a place without a local path (GVfs's test back end over a local folder),
// worked on through GIO. Each case must give the same result on both and leave nothing of the
// job behind in the destination.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tw-core/archive/extract/job.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/archive/extract/unpack.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"
#include "tw-core/tests/gio_node/staging_server.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveError::Kind;

// One of the two roads a case is run on. The flag picks the form of the destination address, and
// the tests also work it into the new folder's name, because both roads end in the same local
// folder.
struct Road {
  const char* what;
  bool through_gio;
};

class Unpacking : public test::ArchiveScratch {
 protected:
  void SetUp() override {
    ArchiveScratch::SetUp();
    fs::create_directories(root_ / "out");
    set_staging_records_dir_for_tests((root_ / "records").string());
  }
  void TearDown() override {
    set_staging_records_dir_for_tests({});
    ArchiveScratch::TearDown();
  }
  // Calls show_sftp_staging() before giving out any road, so a test that loops over this list has
  // it done before its first staging_uri(). A test that writes its Road by hand goes without that
  // call, as the one about the staging folder does with the local road.
  std::vector<Road> roads() {
    show_sftp_staging();
    return {{"a local folder", false}, {"a place without a local path", true}};
  }
  std::string destination(const Road& road) const {
    return road.through_gio ? staging_uri((root_ / "out").string()) : uri(root_ / "out");
  }
  // name is the folder to be made inside the destination, not a path. A request left out means a
  // default one, with no progress callback and no file maker of the test's own.
  ExtractResult extract(const Road& road, const std::string& archive, const std::string& name,
                        const ExtractRequest& request = {}) const {
    return extract_archive({uri(root_ / archive), destination(road), name}, request, nullptr);
  }
  // The script has to print nothing, as any output fails the comparison. It uses bare file names
  // while extract() looks under root_, so both must mean the same folder. ASSERT_EQ leaves this
  // function and not the calling test.
  void python(const std::string& script) const { ASSERT_EQ(run({"python3", "-c", script}), ""); }
  std::set<std::string> out_names() const { return entry_names(root_ / "out"); }
};

TEST_F(Unpacking, WhatComesOutAndWhatStopsIt) {
  python("import zipfile\nzipfile.ZipFile('empty.zip','w').close()");
  python("import zipfile\nz=zipfile.ZipFile('nested.zip','w')\nz.writestr('a/b/c.txt','c')\n"
         "z.writestr('a/b/d.txt','d')\nz.writestr('e.txt','e')\nz.close()");
  // One member of 10 bytes whose records declare 9 or 11: it yields one byte more, or one
  // less, than the size that counts.
  for (const auto& [file, size] : {std::pair{"more.zip", 9}, std::pair{"fewer.zip", 11}})
    python(std::string("import zipfile,struct\nz=zipfile.ZipFile('") + file +
           "','w',zipfile.ZIP_DEFLATED)\nz.writestr('ok.txt','fine')\nz.writestr('m.bin',b'0123456789')\nz.close()\n"
           "b=bytearray(open('" + file + "','rb').read())\nc=b.rfind(b'PK\\x01\\x02')\n"
           "b[c+24:c+28]=struct.pack('<I'," + std::to_string(size) + ")\nl=b.rfind(b'PK\\x03\\x04')\n"
           "b[l+22:l+26]=struct.pack('<I'," + std::to_string(size) + ")\nopen('" + file + "','wb').write(b)");
  struct Case {
    const char* what;
    const char* archive;
    std::optional<Kind> failure;
    std::vector<std::pair<const char*, const char*>> files;  // path in the new folder, content
  };
  // The damaged member holds 10 bytes, so a declared 9 is passed on the tenth byte and a declared
  // 11 is one short when the data ends. The first is reported as a ZIP error, the second as a
  // truncated member.
  const std::vector<Case> cases = {
      {"an empty archive gives an empty folder", "empty.zip", std::nullopt, {}},
      {"nested members share their folders", "nested.zip", std::nullopt,
       {{"a/b/c.txt", "c"}, {"a/b/d.txt", "d"}, {"e.txt", "e"}}},
      // The ZIP reader itself stops at the declared size.
      {"a member yielding more than it declares", "more.zip", Kind::Zip, {}},
      {"a member yielding less than it declares", "fewer.zip", Kind::TruncatedMember, {}},
  };
  for (const Road& road : roads()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(road.what) + ": " + c.what);
      const std::string name = std::string(c.archive) + (road.through_gio ? ".gio" : ".local");
      auto result = extract(road, c.archive, name);
      if (c.failure) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, *c.failure) << result.error().message();
        EXPECT_FALSE(fs::exists(root_ / "out" / name)) << "the new folder never appears";
      } else {
        ASSERT_TRUE(result) << result.error().message();
        ASSERT_TRUE(fs::is_directory(root_ / "out" / name));
        // The count catches files that should not be there, the loop after it those that are
        // missing or wrong. Folders are left out of the count: nested.zip gives 3, though a and
        // a/b stand there too.
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "out" / name))
          if (entry.is_regular_file()) ++files;
        EXPECT_EQ(files, c.files.size());
        for (const auto& [path, content] : c.files) EXPECT_EQ(slurp(root_ / "out" / name / path), content) << path;
      }
      for (const std::string& left : out_names())
        EXPECT_FALSE(left.starts_with(".tidewell-extract-")) << "a staging folder was left: " << left;
    }
  }
}

// While it fills, the staging folder is a real folder that only the job may enter; once
// published it has the mode of any new folder of the user's.
TEST_F(Unpacking, TheStagingFolderIsTheJobsAloneWhileItFills) {
  python("import zipfile\nz=zipfile.ZipFile('a.zip','w')\nz.writestr('docs/a.txt','alpha')\n"
         "z.writestr('top.txt','top')\nz.close()");
  std::vector<std::string> seen;
  ExtractRequest request;
  request.progress = [&](const FileProgress& update) {
    // top.txt is the second member, so the job is well under way when its text comes. Once seen
    // holds a name, later updates are turned away and don't add it again.
    if (!update.text.starts_with("Extracting top.txt") || !seen.empty()) return;
    for (const auto& entry : fs::directory_iterator(root_ / "out")) {
      struct stat st{};
      // lstat looks at the entry itself, so a link to a folder would not pass as one. The mask
      // 07777 keeps the set-id and sticky bits in the comparison, so the mode must be 0700
      // exactly.
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      seen.push_back(entry.path().filename().string());
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u) << seen.back();
    }
  };
  auto result = extract({"a local folder", false}, "a.zip", "a", request);
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_EQ(seen.size(), 1u) << "only the staging folder, never the new name, while it fills";
  EXPECT_TRUE(seen[0].starts_with(".tidewell-extract-") && seen[0].ends_with(".part")) << seen[0];
  struct stat st{};
  ASSERT_EQ(::stat((root_ / "out/a").c_str(), &st), 0);
  // umask() can't be asked without setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the published folder must be 0777 & ~022 = 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
  EXPECT_EQ(out_names(), (std::set<std::string>{"a"}));
}

TEST_F(Unpacking, EachFolderIsMadeOnceParentsFirst) {
  python("import zipfile\nz=zipfile.ZipFile('n.zip','w')\nz.writestr('a/b/c.txt','c')\nz.writestr('a/b/d.txt','d')\n"
         "z.writestr('a/e.txt','e')\nz.writestr('f/','')\nz.close()");
  auto report = extract_into_new_folder(root_ / "n.zip", root_ / "out", "n", nullptr);
  ASSERT_TRUE(report) << report.error().message();
  // a and a/b come from the members' paths alone, f from an entry ending in a slash. The three
  // files under a each need that folder, yet it counts once.
  EXPECT_EQ(report->folders, 3u) << "a, a/b and f, each once";
  EXPECT_EQ(report->files, 3u);
  EXPECT_EQ(slurp(root_ / "out/n/a/b/d.txt"), "d");
}

TEST_F(Unpacking, ANameTakenWhileUnpackingIsNeverReplaced) {
  python("import zipfile\nz=zipfile.ZipFile('a.zip','w')\nz.writestr('docs/a.txt','alpha')\n"
         "z.writestr('top.txt','top')\nz.close()");
  for (const Road& road : roads()) {
    for (const bool folder : {false, true}) {
      const std::string name = std::string(road.through_gio ? "gio-" : "local-") + (folder ? "folder" : "file");
      SCOPED_TRACE(name);
      const fs::path taken = root_ / "out" / name;
      ExtractRequest request;
      request.progress = [&](const FileProgress& update) {
        // The name is free when the job starts and is taken while it fills, so a look made
        // beforehand can't be what saves it; the final rename has to refuse. The exists() test
        // keeps later updates from writing again.
        if (!update.text.starts_with("Extracting top.txt") || fs::exists(taken)) return;
        if (folder) {
          fs::create_directory(taken);
          write(taken / "theirs.txt", "theirs");
        } else {
          write(taken, "theirs");
        }
      };
      auto result = extract(road, "a.zip", name, request);
      ASSERT_FALSE(result);
      // The rename's own failure, naming the visible folder and never the private one.
      EXPECT_EQ(result.error().kind, Kind::Operation) << result.error().message();
      EXPECT_EQ(result.error().message().find(".tidewell-extract-"), std::string::npos) << result.error().message();
      EXPECT_EQ(slurp(folder ? taken / "theirs.txt" : taken), "theirs");
      if (folder) {
        EXPECT_EQ(entry_names(taken), (std::set<std::string>{"theirs.txt"}));
      }
      for (const std::string& left : out_names())
        EXPECT_FALSE(left.starts_with(".tidewell-extract-")) << "a staging folder was left: " << left;
    }
  }
}

// A ZIP keeps a local DOS date and time: 1 January 1980 00:00:00 is the earliest it can say,
// and a date with month 0 says nothing, so the file keeps the time it was made.
TEST_F(Unpacking, ZipTimesAreTheLocalTimesTheyName) {
  // A DOS date holds the year less 1980 from bit 9 up, the month in bits 5 to 8 and the day below.
  // 2001 gives 21, which picks out nomonth.txt and leaves first.txt, at 0, alone; clearing bits 5
  // to 8 makes the month 0. The date is changed in the directory record and in the local header
  // alike, so both say the same.
  python("import zipfile,struct\nz=zipfile.ZipFile('t.zip','w')\n"
         "z.writestr(zipfile.ZipInfo('first.txt',(1980,1,1,0,0,0)),'1')\n"
         "z.writestr(zipfile.ZipInfo('nomonth.txt',(2001,5,6,7,8,10)),'2')\nz.close()\n"
         "b=bytearray(open('t.zip','rb').read())\n"
         "for sig,at in ((b'PK\\x01\\x02',14),(b'PK\\x03\\x04',12)):\n"
         "  i=0\n"
         "  while True:\n"
         "    i=b.find(sig,i)\n"
         "    if i<0: break\n"
         "    d=struct.unpack('<H',b[i+at:i+at+2])[0]\n"
         "    if d>>9==21: b[i+at:i+at+2]=struct.pack('<H',d&~(0xF<<5))\n"
         "    i+=4\n"
         "open('t.zip','wb').write(b)");
  std::tm first{};
  first.tm_year = 80;
  first.tm_mon = 0;
  first.tm_mday = 1;
  first.tm_isdst = -1;
  const std::time_t expected = std::mktime(&first);
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.what);
    const std::string name = road.through_gio ? "gio" : "local";
    const std::time_t before = std::time(nullptr);
    auto result = extract(road, "t.zip", name);
    ASSERT_TRUE(result) << result.error().message();
    struct stat st{};
    ASSERT_EQ(::stat((root_ / "out" / name / "first.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, expected);
    ASSERT_EQ(::stat((root_ / "out" / name / "nomonth.txt").c_str(), &st), 0);
    // A file's time may lag a little behind time(), as the kernel can stamp it from a coarser
    // clock, hence the second of leeway. A time made out of the 2001 date would fall far below
    // this bound.
    EXPECT_GE(st.st_mtime, before - 1) << "no time from a date without a month";
    EXPECT_LE(st.st_mtime, std::time(nullptr) + 1);
  }
}

// Every format's time goes through the DOS form the readers keep: seconds in steps of two and
// years held to 1980-2107, so a file's time does not depend on the archive it came from.
TEST_F(Unpacking, EveryFormatsTimesAreTheDosTimesTheReadersKeep) {
  if (run({"sh", "-c", "command -v 7z && command -v genisoimage"}).starts_with("<failed>"))
    TW_SKIP_UNLESS_IN_ROOT("7z or genisoimage is missing");
  // odd.txt has an odd second, and the other two lie outside the DOS years. at() reads its figures
  // as local time, so the cases below can name the same figures. src/odd.txt gets its time set by
  // hand, because 7z and genisoimage take it from the file.
  python("import os,tarfile,time,io\n"
         "os.makedirs('src',exist_ok=True)\n"
         "def at(y,mo,d,h,mi,s): return time.mktime((y,mo,d,h,mi,s,0,0,-1))\n"
         "t=tarfile.open('t.tar','w')\n"
         "for name,when in (('odd.txt',at(2001,5,6,7,8,11)),('early.txt',at(1975,6,15,12,0,0)),"
         "('late.txt',at(2200,3,4,5,6,8))):\n"
         "  i=tarfile.TarInfo(name); i.size=1; i.mtime=int(when); t.addfile(i,io.BytesIO(b'x'))\n"
         "t.close()\n"
         "open('src/odd.txt','w').write('x')\n"
         "os.utime('src/odd.txt',(at(2001,5,6,7,8,11),)*2)");
  ASSERT_FALSE(run({"sh", "-c", "cd src && 7z a -bd ../t.7z odd.txt"}).starts_with("<failed>"));
  ASSERT_FALSE(run({"genisoimage", "-quiet", "-R", "-o", "t.iso", "src"}).starts_with("<failed>"));
  const auto local = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  struct Case {
    const char* archive;
    const char* member;
    std::time_t expected;
  };
  // Second 11 is kept as 11 / 2 = 5 steps and read back as 10. 1975 is raised to 1980 and 2200
  // lowered to 2107, while month, day and time of day stay as they were.
  const Case cases[] = {
      {"t.tar", "odd.txt", local(2001, 5, 6, 7, 8, 10)},
      {"t.tar", "early.txt", local(1980, 6, 15, 12, 0, 0)},
      {"t.tar", "late.txt", local(2107, 3, 4, 5, 6, 8)},
      {"t.7z", "odd.txt", local(2001, 5, 6, 7, 8, 10)},
      {"t.iso", "odd.txt", local(2001, 5, 6, 7, 8, 10)},
  };
  for (const Road& road : roads()) {
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(road.what) + ": " + c.archive + " " + c.member);
      const std::string name = (road.through_gio ? "gio" : "local") + std::to_string(n++);
      auto result = extract(road, c.archive, name);
      ASSERT_TRUE(result) << result.error().message();
      struct stat st{};
      ASSERT_EQ(::stat((root_ / "out" / name / c.member).c_str(), &st), 0);
      EXPECT_EQ(st.st_mtime, c.expected);
    }
  }
}

// What the local road asks of the system: every new item is created where nothing stands,
// never through a link, and the folder is published by one rename that cannot replace.
TEST_F(Unpacking, LocalItemsAreMadeWithoutFollowingOrReplacing) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) TW_SKIP_UNLESS_IN_ROOT("strace is missing");
  // Three files and a link, with no entries for docs or docs/deep. The counts at the end of the
  // test rest on this: 3 exclusive creations and 1 link.
  python("import tarfile,io\nt=tarfile.open('l.tar','w')\n"
         "for n,d in (('docs/a.txt',b'alpha'),('docs/deep/b.txt',b'beta'),('top.txt',b'top')):\n"
         "  i=tarfile.TarInfo(n);i.size=len(d);t.addfile(i,io.BytesIO(d))\n"
         "i=tarfile.TarInfo('docs/l');i.type=tarfile.SYMTYPE;i.linkname='a.txt';t.addfile(i)\nt.close()");
  const std::string driver = std::string(std::getenv("TW_BUILD_ROOT")) + "/tw-core/tests/archive/extract-driver";
  const fs::path log = root_ / "strace.log";
  // -f follows the program's threads and child processes, and -y prints the path behind each
  // descriptor, which the filter on the log lines relies on. strace hands on the exit status of
  // the program, so a zero below also says the extraction went well.
  const std::string command = "strace -f -y -qq -e trace=open,openat,mkdir,mkdirat,symlink,symlinkat,rename,renameat,"
                              "renameat2 -o " + quote(log.string()) + " " + quote(driver) + " " +
                              quote(uri(root_ / "l.tar")) + " " + quote(uri(root_ / "out")) + " made";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(slurp(root_ / "out/made/docs/deep/b.txt"), "beta");
  EXPECT_EQ(fs::read_symlink(root_ / "out/made/docs/l"), "a.txt");

  std::ifstream in(log);
  // The closing ">" is how strace -y ends a descriptor's path, so this matches a descriptor of the
  // destination itself; the form with "/" matches what lies below it.
  const std::string out = (root_ / "out").string() + ">";
  int created = 0, renames = 0, links = 0;
  for (std::string line; std::getline(in, line);) {
    // The calls made in the destination and below it (strace names each folder descriptor).
    if (line.find(out) == std::string::npos && line.find((root_ / "out").string() + "/") == std::string::npos) continue;
    SCOPED_TRACE(line);
    if (line.find("O_CREAT") != std::string::npos) {
      ++created;
      EXPECT_NE(line.find("O_EXCL"), std::string::npos);
      EXPECT_NE(line.find("O_NOFOLLOW"), std::string::npos);
    }
    if (line.find("O_DIRECTORY") != std::string::npos && line.find(".tidewell-extract-") != std::string::npos) {
      EXPECT_NE(line.find("O_NOFOLLOW"), std::string::npos) << "a folder of the staging tree opened through a link";
    }
    // The bare word also matches the older rename and renameat, so a publish by one of those is
    // counted and then fails the checks. RENAME_NOREPLACE is what makes the kernel refuse a name
    // that is taken.
    if (line.find("rename") != std::string::npos) {
      ++renames;
      EXPECT_NE(line.find("renameat2("), std::string::npos);
      EXPECT_NE(line.find("RENAME_NOREPLACE"), std::string::npos);
    }
    if (line.find("symlink") != std::string::npos) ++links;
  }
  EXPECT_EQ(created, 3) << "one exclusive creation per file";
  EXPECT_EQ(renames, 1) << "one rename publishes the folder";
  EXPECT_EQ(links, 1);
}

// A destination that takes fewer bytes than it is given stops the job: the file maker of the
// request is the one every file goes through.
class FullAfter final : public FileMaker {
 public:
  // The room is handed to each writer anew, so it bounds one file and not the job as a whole.
  explicit FullAfter(std::size_t room) : room_(room) {}
  NodeResult<std::unique_ptr<NewFileWriter>> create_file(const ItemRef& folder, int folder_fd,
                                                         const std::string& name,
                                                         GCancellable* cancellable) const override {
    ++made;
    auto inner = FileMaker::create_file(folder, folder_fd, name, cancellable);
    if (!inner) return inner;
    return std::make_unique<Writer>(std::move(*inner), room_);
  }
  mutable int made = 0;

 private:
  class Writer final : public NewFileWriter {
   public:
    Writer(std::unique_ptr<NewFileWriter> inner, std::size_t room) : inner_(std::move(inner)), room_(room) {}
    // Passes on at most room_ bytes and returns what the inner writer took, so the caller sees a
    // short count and no error. If 100,000 bytes came in one call with 50,000 left, 50,000 would
    // be reported and room_ would drop to 0.
    NodeResult<std::size_t> write(std::span<const std::uint8_t> data, GCancellable* cancellable) override {
      auto taken = inner_->write(data.first(std::min(data.size(), room_)), cancellable);
      if (taken) room_ -= *taken;
      return taken;
    }
    NodeResult<void> finish(std::optional<std::int64_t> modified, std::uint32_t mode) override {
      return inner_->finish(modified, mode);
    }

   private:
    std::unique_ptr<NewFileWriter> inner_;
    std::size_t room_;
  };
  std::size_t room_;
};

TEST_F(Unpacking, ADestinationThatTakesFewerBytesStopsTheJob) {
  python("import zipfile\nz=zipfile.ZipFile('a.zip','w')\nz.writestr('a.txt','alpha')\n"
         "z.writestr('b.txt','x'*100000)\nz.writestr('c.txt','gamma')\nz.close()");
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.what);
    const std::string name = road.through_gio ? "gio" : "local";
    // 50,000 lies between the 5 bytes of a.txt and the 100,000 of b.txt, so the first file fits
    // and the second does not. A new maker on each road starts made at 0, and the shared pointer
    // lets the test read it afterwards.
    auto maker = std::make_shared<FullAfter>(50'000);
    ExtractRequest request;
    request.file_maker = maker;
    auto result = extract(road, "a.zip", name, request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::ShortWrite) << result.error().message();
    EXPECT_EQ(maker->made, 2) << "the second file filled the drive; no third was begun";
    EXPECT_TRUE(out_names().empty()) << "neither the new folder nor the staging folder is left";
  }
}

}  // namespace
}  // namespace tw
