// Changing real ZIP, TAR and 7z archives in place, read back by unzip, bsdtar and 7z: each change, the
// refusals that leave the archive byte for byte as it was, and another program touching the
// archive while the edit runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveError::Kind;

// Each test starts from the same small tree, packed five ways by SetUp into a bzip2 ZIP, a
// deflated ZIP, a gzip TAR, a plain TAR and a 7z. A test sends one change through edit(), which
// blocks until the result is there and runs the progress hook meanwhile, and then compares what
// listed() reads back, the raw bytes, or folder_names() before and after. Commands name their
// files relative to root_, so a name such as a.zip in a command and root_ / "a.zip" in the code
// are the same file.
class ArchiveEditing : public test::ArchiveScratch {
 protected:
  void SetUp() override {
    ArchiveScratch::SetUp();
    fs::create_directories(root_ / "src/docs/deep");
    write(root_ / "src/docs/a.txt", "alpha");
    // The content tests call test::noise(100'000) again and compare it with what comes out of the
    // edited archive, so it has to give the same bytes for the same length. The size matters as
    // well: the progress test needs a member large enough to be reported in more than one chunk.
    write(root_ / "src/docs/deep/b.txt", test::noise(100'000));
    write(root_ / "src/top.txt", "top");
    // Items to add: a file, and a folder with a file and a broken link (which is left out).
    fs::create_directories(root_ / "add/more");
    // The names under add/ differ from those in src/, so adding them collides with nothing. The
    // tests that want a collision add src/top.txt instead.
    write(root_ / "add/new.txt", "new");
    write(root_ / "add/more/c.txt", "sea");
    fs::create_symlink("gone.txt", root_ / "add/more/l");
    // The ZIP's members are bzip2-compressed: a member compressed again would come back deflated.
    ASSERT_EQ(run({"sh", "-c",
                   "cd src && zip -q -r -Z bzip2 ../a.zip docs top.txt && zip -q -r ../d.zip docs top.txt && "
                   "tar -czf ../a.tar.gz docs top.txt && tar -cf ../B.TAR docs top.txt && "
                   "7z a -bd -bso0 ../s.7z docs top.txt"}),
              "");
  }
  // The sorted names the real tool lists.
  std::set<std::string> listed(const std::string& archive) const {
    // bsdtar reads ZIP, TAR and 7z alike, so one command and one parser serve every archive kind
    // here.
    const std::string out = run({"bsdtar", "-tf", archive});
    std::set<std::string> names;
    std::size_t at = 0;
    // Each pass takes the text up to the next newline, and anything after the last newline is
    // dropped. "docs/\ntop.txt\n" gives "docs" and "top.txt". An empty output gives an empty set.
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string name = out.substr(at, end - at);
      while (name.ends_with('/')) name.pop_back();
      // With the closing slash gone, a folder and a file of the same name look alike, and a set
      // folds duplicates into one and forgets the order. Tests that care about type or order have
      // to ask another tool.
      names.insert(name);
    }
    return names;
  }
  // Compared before and after an edit, this shows a staging file left beside the archive, which a
  // look at the archive itself would not.
  std::set<std::string> folder_names() const { return entry_names(root_); }
  ArchiveEditResult edit(const std::string& path, const ArchiveEdit& operation, FileProgressSink progress = {},
                         GCancellable* cancellable = nullptr) const {
    // The second hook is the write guard, left empty here so that no place is refused by it. Tests
    // of the guard call edit_archive directly.
    return edit_archive(ArchiveJobHooks{std::move(progress), {}}, uri(path), operation, cancellable);
  }
};

// Six changes on five archives make thirty edits, each on its own copy, so no case depends on what
// an earlier one did.
TEST_F(ArchiveEditing, EachChangeIsReadBackByTheRealTools) {
  using Names = std::set<std::string>;
  // The names are written as listed() gives them, without closing slashes, while the changed paths
  // are written as the edit reports them, where a folder keeps its "/".
  struct Case {
    const char* what;
    ArchiveEdit edit;
    Names names;
    // Removals report nothing here. An addition reports the items that were asked for and not what
    // lies inside them: "docs/more/" is told, "docs/more/c.txt" is not.
    std::vector<std::string> changed;
  };
  // A rename takes the bare new name and keeps the parent, so "docs/a.txt" with "z.txt" becomes
  // "docs/z.txt". Renaming a folder has to carry along every path below it, down to
  // papers/deep/b.txt. The folder to add into is given as "docs" here and as "docs/" in other
  // tests, and both are accepted.
  const std::vector<Case> cases = {
      {"remove a file", archive_edit::Remove{{"top.txt"}}, {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt"}, {}},
      {"remove a folder", archive_edit::Remove{{"docs/deep/"}}, {"docs", "docs/a.txt", "top.txt"}, {}},
      {"rename a file", archive_edit::Rename{"docs/a.txt", "z.txt"},
       {"docs", "docs/z.txt", "docs/deep", "docs/deep/b.txt", "top.txt"}, {"docs/z.txt"}},
      {"rename a folder", archive_edit::Rename{"docs/", "papers"},
       {"papers", "papers/a.txt", "papers/deep", "papers/deep/b.txt", "top.txt"}, {"papers/"}},
      {"make a folder", archive_edit::NewFolder{"docs/", "new"},
       {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "docs/new", "top.txt"}, {"docs/new/"}},
      {"add items",
       archive_edit::Add{{(root_ / "add/new.txt").string(), (root_ / "add/more").string()}, "docs"},
       {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "docs/new.txt", "docs/more", "docs/more/c.txt",
        "top.txt"},
       {"docs/new.txt", "docs/more/"}},
  };
  // The name's ending tells the kind in any case.
  for (const char* archive : {"a.zip", "d.zip", "a.tar.gz", "B.TAR", "s.7z"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(archive) + ": " + c.what);
      // A fresh copy for each change; its name keeps the archive's kind.
      const std::string edited = (root_ / (std::string("e-") + archive)).string();
      ASSERT_EQ(run({"cp", std::string(archive), edited}), "");
      ::chmod(edited.c_str(), 02640);
      auto outcome = edit(edited, c.edit);
      ASSERT_TRUE(outcome) << outcome.error().message();
      EXPECT_EQ(outcome->changed_paths, c.changed);
      EXPECT_FALSE(outcome->previous_copy);
      if (std::holds_alternative<archive_edit::Add>(c.edit)) {
        // ASSERT rather than EXPECT, since the next line reads element 0. The broken link is
        // reported under the path it would have had in the archive, not under its path on disk.
        ASSERT_EQ(outcome->left_out.size(), 1u);
        EXPECT_EQ(outcome->left_out[0].path, "docs/more/l");
        EXPECT_EQ(run({"bsdtar", "-xOf", edited, "docs/more/c.txt"}), "sea");
      }
      EXPECT_EQ(listed(edited), c.names);
      // After the folder rename b.txt lies under papers/, and after docs/deep is removed neither
      // path is in the expected names, so the content checks below are skipped for that case.
      const std::string deep = c.names.contains("papers") ? "papers/deep/b.txt" : "docs/deep/b.txt";
      if (c.names.contains(deep)) {
        // Comparing inside EXPECT_TRUE keeps 100,000 bytes of noise out of the failure message,
        // which EXPECT_EQ would print.
        EXPECT_TRUE(run({"bsdtar", "-xOf", edited, deep}) == test::noise(100'000));
      }
      if (std::string_view(archive).ends_with(".zip")) {
        EXPECT_NE(run({"unzip", "-t", edited}).find("No errors detected"), std::string::npos);
        // Kept members are copied as stored: their method, checksum and DOS time stay.
        const std::string facts = "import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                  " print(i.filename.rsplit('/',1)[-1] or i.filename, i.compress_type, i.CRC, i.date_time)";
        // Taken from the untouched source archive. The added condition turns the print into one
        // for b.txt alone, as the edit may have removed or renamed the others.
        std::string before = run({"python3", "-c", facts + " if i.filename.endswith('b.txt') else None", archive});
        if (c.names.contains(deep)) {
          EXPECT_EQ(run({"python3", "-c", facts + " if i.filename.endswith('b.txt') else None", edited}), before);
        }
        // In the ZIP format method 12 is bzip2 and 8 is deflate. This makes sure the source really
        // holds the method the test is about: were a.zip deflated to begin with, a member
        // compressed again would pass the comparison above unnoticed.
        EXPECT_NE(before.find(std::string_view(archive) == "a.zip" ? "b.txt 12 " : "b.txt 8 "), std::string::npos)
            << before;
      } else if (std::string_view(archive).ends_with(".gz")) {
        // gzip -t prints nothing when the stream and its checksum are good, so an empty output is
        // the success case.
        EXPECT_EQ(run({"gzip", "-t", edited}), "");
      } else if (std::string_view(archive).ends_with(".7z")) {
        // A command that fails comes back from run() as text starting with "<failed>", so this
        // does not depend on the wording of 7z's own report.
        EXPECT_FALSE(run({"7z", "t", edited}).starts_with("<failed>"));
        // Every file is packed again at preset 5, whatever 7-Zip chose for it.
        std::istringstream lines(run({"7z", "l", "-slt", edited}));
        for (std::string line; std::getline(lines, line);) {
          // Folders hold no data and are listed with an empty method, so those lines are passed
          // over.
          if (line.starts_with("Method = ") && line != "Method = ") {
            // The number after LZMA2 is the dictionary size as a power of two: 2^23 bytes is 8
            // MiB, the dictionary of preset 5. A member carried over as 7-Zip packed it could show
            // a smaller one, since 7-Zip fits the dictionary to small input.
            EXPECT_EQ(line, "Method = LZMA2:23");
          }
        }
      }
      struct stat st{};
      ASSERT_EQ(::stat(edited.c_str(), &st), 0);
      // The mask drops the file type bits and keeps the permissions with the set-id and sticky
      // bits. A mask of 0777 would let a lost set-group-ID bit pass.
      EXPECT_EQ(st.st_mode & 07777, 02640u) << "the archive's own mode, set-id bit included";
      // Successful edits have to clean up too: the new copy is staged under this prefix, and no
      // such name may remain once it is in place.
      for (const std::string& name : folder_names()) EXPECT_FALSE(name.starts_with(".tidewell-edit-")) << name;
      fs::remove(edited);
    }
  }
}

// The compression is taken from the archive's bytes, not from its name: plain.tar.gz is an
// uncompressed TAR under a gzip name and has to stay one after the edit.
TEST_F(ArchiveEditing, ATarIsWrittenAgainWithTheCompressionItHas) {
  // Short endings, and a name that says more than the bytes do.
  ASSERT_EQ(run({"sh", "-c", "cd src && tar -cJf ../x.txz top.txt && tar -cjf ../b.tbz top.txt && "
                             "tar -cf ../plain.tar.gz top.txt"}),
            "");
  // An uncompressed TAR begins with the name of its first member, hence "top.txt" for the last
  // case, which also shows that the new folder is not put first. The xz literal is split after
  // \xFD because a hex escape takes in every hex digit that follows, and the 7 would become part
  // of it.
  const struct {
    const char* archive;
    std::string magic;  // the first bytes of the rewritten file
  } cases[] = {
      {"x.txz", "\xFD" "7zXZ"},
      {"b.tbz", "BZh"},
      {"plain.tar.gz", "top.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string path = (root_ / c.archive).string();
    // An empty parent path means the top level of the archive.
    auto outcome = edit(path, archive_edit::NewFolder{"", "n"});
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(slurp(path).substr(0, c.magic.size()), c.magic);
    EXPECT_EQ(listed(path), (std::set<std::string>{"top.txt", "n"}));
  }
}

// The cases run on the shared archives without copies, and several use a.zip in turn. That works
// because a refusal may not change a byte: a case that did would fail here and could disturb the
// ones after it.
TEST_F(ArchiveEditing, RefusalsLeaveTheArchiveAsItWas) {
  // The -snl switch makes 7z store ln as a link instead of the file it points to, which is what
  // the 7z link case needs.
  ASSERT_EQ(run({"sh", "-c", "cd src && zip -q -P pw ../locked.zip top.txt && ln -s top.txt ln && "
                        "7z a -bd -bso0 -snl ../a.7z top.txt ln"}), "");
  // Owner names of 33 and 32 bytes (pax records carry the longer one), and a name that is not UTF-8.
  ASSERT_EQ(run({"python3", "-c",
                 "import tarfile,io\n"
                 "for n,u in (('owner33.tar','u'*33),('owner32.tar','u'*32)):\n"
                 " t=tarfile.open(n,'w',format=tarfile.PAX_FORMAT)\n"
                 " i=tarfile.TarInfo('f');i.size=1;i.uname=u;t.addfile(i,io.BytesIO(b'f'));t.close()\n"
                 "t=tarfile.open('badname.tar','w',format=tarfile.GNU_FORMAT,encoding='utf-8',errors='surrogateescape')\n"
                 "i=tarfile.TarInfo('caf\\udce9');i.size=1;t.addfile(i,io.BytesIO(b'f'))\n"
                 "i=tarfile.TarInfo('g');i.size=1;t.addfile(i,io.BytesIO(b'g'));t.close()"}),
            "");
  // The file is a hole of 1 MiB with one byte after it, and -S makes tar record the hole instead
  // of the zeros. In the pax format the map of holes goes into extended records. The old GNU
  // format used further down marks such a file with a member type of its own, so the two are tried
  // separately.
  ASSERT_EQ(run({"sh", "-c", "truncate -s 1M sp && printf x >> sp && tar -S --format=pax -cf sparse.tar sp"}), "");
  // Members the writer cannot make again: each would come back as an empty file.
  ASSERT_EQ(run({"python3", "-c",
                 "import tarfile,io\n"
                 "for n,k in (('hard.tar',tarfile.LNKTYPE),('fifo.tar',tarfile.FIFOTYPE),('chr.tar',tarfile.CHRTYPE),"
                 "('blk.tar',tarfile.BLKTYPE)):\n"
                 " t=tarfile.open(n,'w',format=tarfile.GNU_FORMAT)\n"
                 " i=tarfile.TarInfo('f');i.size=1;t.addfile(i,io.BytesIO(b'f'))\n"
                 " i=tarfile.TarInfo('g');i.type=k;i.linkname='f';i.devmajor=1;i.devminor=3;t.addfile(i);t.close()"}),
            "");
  ASSERT_EQ(run({"sh", "-c", "truncate -s 4M sp4 && printf x >> sp4 && tar -S --format=gnu -cf oldsparse.tar sp4"}),
            "");
  // 7z members whose coder cannot be read back: one of an unknown method, one whose dictionary
  // would need more memory than a decoder may take (its header left plain and patched).
  ASSERT_EQ(run({"sh", "-c", "cd src && 7z a -bd -bso0 -m0=PPMd ../ppmd.7z top.txt docs && "
                        "7z a -bd -bso0 -m0=LZMA2 -mhc=off ../bigdict.7z top.txt docs"}), "");
  // A 7z file starts with 32 bytes that give the offset, size and checksum of the real header. The
  // script finds the LZMA2 coder there and sets its property byte to 40, the largest dictionary
  // the method allows, just under 4 GiB. The checksums go from the inside out: the header's own is
  // stored in bytes 28 to 32, and these are covered by the one in bytes 8 to 12, so that has to be
  // computed last. Otherwise the archive would be refused as damaged and not for its memory need.
  ASSERT_EQ(run({"python3", "-c",
                 "import struct,zlib\n"
                 "b=bytearray(open('bigdict.7z','rb').read())\n"
                 "at=32+struct.unpack('<Q',b[12:20])[0];size=struct.unpack('<Q',b[20:28])[0]\n"
                 "i=b.find(b'\\x21\\x21\\x01',at);assert 0<i<at+size\n"
                 "b[i+3]=40\n"
                 "b[28:32]=struct.pack('<I',zlib.crc32(b[at:at+size]))\n"
                 "b[8:12]=struct.pack('<I',zlib.crc32(b[12:32]))\n"
                 "open('bigdict.7z','wb').write(b)"}),
            "");
  // Two archives joined end to end: the second one's members follow the first one's end blocks.
  ASSERT_EQ(run({"sh", "-c", "cd add && tar -cf ../extra.tar new.txt && tar -czf ../extra.tar.gz new.txt && cd .. && "
                             "cat B.TAR extra.tar > joined.tar && cat a.tar.gz extra.tar.gz > joined.tar.gz"}),
            "");
  struct Case {
    const char* what;
    const char* archive;
    ArchiveEdit edit;
    // Compared whole, with the name it carries, unless its kind is Message. For those the kind
    // alone is checked here, and the exact wording is checked in PathsAreMatchedAsTheyAreGiven.
    ArchiveError error;
  };
  // Files and folders share one set of names: renaming docs/a.txt to "deep" is refused because the
  // folder docs/deep/ exists. The TAR cases mostly add a folder that has nothing to do with the
  // odd member, as rewriting a TAR means writing every member again, so one that cannot be kept
  // stops any change.
  const std::vector<Case> cases = {
      {"the new name is taken", "a.zip", archive_edit::Rename{"docs/a.txt", "deep"},
       ArchiveError::with_name(Kind::EditNameTaken, "deep")},
      {"a folder of that name exists", "a.tar.gz", archive_edit::NewFolder{"", "docs"},
       ArchiveError::with_name(Kind::EditNameTaken, "docs")},
      {"the member is gone", "a.zip", archive_edit::Remove{{"docs/none.txt"}}, ArchiveError::of(Kind::EditMemberGone)},
      {"a name with a slash", "a.zip", archive_edit::Rename{"top.txt", "a/b"}, ArchiveError::text("")},
      {"encrypted", "locked.zip", archive_edit::Remove{{"top.txt"}}, ArchiveError::of(Kind::EditEncrypted)},
      {"a link in a 7z archive", "a.7z", archive_edit::Remove{{"top.txt"}}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a 7z method no reader here knows", "ppmd.7z", archive_edit::Remove{{"top.txt"}},
       ArchiveError::of(Kind::MethodUnsupported7z)},
      {"a 7z coder that needs too much memory", "bigdict.7z", archive_edit::Remove{{"top.txt"}},
       ArchiveError::of(Kind::DecoderMemory)},
      {"an owner name of 33 bytes", "owner33.tar", archive_edit::NewFolder{"", "x"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a sparse file", "sparse.tar", archive_edit::NewFolder{"", "x"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"an old GNU sparse file", "oldsparse.tar", archive_edit::NewFolder{"", "x"},
       ArchiveError::of(Kind::EditCannotKeep)},
      {"a hard link", "hard.tar", archive_edit::Remove{{"f"}}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a named pipe", "fifo.tar", archive_edit::NewFolder{"", "x"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a character device", "chr.tar", archive_edit::NewFolder{"", "x"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a block device", "blk.tar", archive_edit::Rename{"f", "h"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"two archives joined", "joined.tar", archive_edit::NewFolder{"", "x"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"two compressed archives joined", "joined.tar.gz", archive_edit::Remove{{"top.txt"}},
       ArchiveError::of(Kind::EditCannotKeep)},
      {"a name that does not decode", "badname.tar", archive_edit::Remove{{"g"}}, ArchiveError::of(Kind::EditCannotKeep)},
      {"an added item's name is taken", "a.tar.gz", archive_edit::Add{{(root_ / "src/top.txt").string()}, ""},
       ArchiveError::with_name(Kind::EditNameTaken, "top.txt")},
      {"all added items are left out", "a.zip", archive_edit::Add{{(root_ / "add/more/l").string()}, ""},
       ArchiveError::of(Kind::NothingToCompress)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (root_ / c.archive).string();
    const std::string before = slurp(path);
    // Taken anew for each case, after all archives are built, so that one more or one fewer name
    // afterwards is the doing of this edit.
    const auto names = folder_names();
    std::vector<std::string> told;
    auto outcome = edit(path, c.edit, [&](const FileProgress& u) { told.push_back(u.text); });
    ASSERT_FALSE(outcome);
    // Refused before the new archive is begun: nothing was written to be taken back.
    EXPECT_FALSE(std::ranges::any_of(told, [](const std::string& t) { return t.starts_with("Updating"); }))
        << told.back();
    if (c.error.kind == Kind::Message) {
      EXPECT_EQ(outcome.error().kind, Kind::Message);
    } else {
      EXPECT_EQ(outcome.error(), c.error) << outcome.error().message();
    }
    EXPECT_TRUE(slurp(path) == before);
    EXPECT_EQ(folder_names(), names);
  }
  // The other side of the limit: the owner name field of a TAR header is 32 bytes wide, so 32
  // bytes fit and 33 do not. This edit succeeds and changes owner32.tar, which none of the cases
  // above use.
  auto kept = edit((root_ / "owner32.tar").string(), archive_edit::NewFolder{"", "x"});
  ASSERT_TRUE(kept) << "an owner name of 32 bytes fits the header: " << kept.error().message();
  EXPECT_EQ(listed((root_ / "owner32.tar").string()), (std::set<std::string>{"f", "x"}));
}

// Paths are taken as given: a folder the archive does not hold can take new items, a path
// without its "/" names only a member of exactly that path, and a bad new name is refused before
// the member is looked for.
TEST_F(ArchiveEditing, PathsAreMatchedAsTheyAreGiven) {
  using Names = std::set<std::string>;
  // What a refused case has to list afterwards. It holds for all three archives, since they were
  // packed from the same tree.
  const Names before = {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "top.txt"};
  struct Case {
    const char* what;
    ArchiveEdit edit;
    std::optional<ArchiveError> error;  // none: the change is made
    Names names;
    std::vector<std::string> changed;
  };
  // Adding below "none/deeper/" makes no members for the folders in between: the listing gains
  // "none/deeper/new.txt" and neither "none" nor "none/deeper". The last case has two faults at
  // once, a bad name and a member that is not there, and the expected message shows which one is
  // checked first.
  const std::vector<Case> cases = {
      {"add into a folder the archive lacks", archive_edit::Add{{(root_ / "add/new.txt").string()}, "none/deeper/"},
       std::nullopt, {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "top.txt", "none/deeper/new.txt"},
       {"none/deeper/new.txt"}},
      {"a new folder in a folder the archive lacks", archive_edit::NewFolder{"none", "n"}, std::nullopt,
       {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "top.txt", "none/n"}, {"none/n/"}},
      {"remove a folder's name without its slash", archive_edit::Remove{{"docs/deep"}},
       ArchiveError::of(Kind::EditMemberGone), before, {}},
      {"remove a file's name with a slash", archive_edit::Remove{{"top.txt/"}}, ArchiveError::of(Kind::EditMemberGone),
       before, {}},
      {"remove an empty path", archive_edit::Remove{{""}}, ArchiveError::of(Kind::EditMemberGone), before, {}},
      {"rename a folder's name without its slash", archive_edit::Rename{"docs", "papers"},
       ArchiveError::of(Kind::EditMemberGone), before, {}},
      {"a bad new name for a member that is gone", archive_edit::Rename{"none.txt", "a/b"},
       ArchiveError::text("A name cannot contain slashes or control characters."), before, {}},
  };
  for (const char* archive : {"a.zip", "a.tar.gz", "s.7z"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(archive) + ": " + c.what);
      const std::string edited = (root_ / (std::string("p-") + archive)).string();
      ASSERT_EQ(run({"cp", std::string(archive), edited}), "");
      const std::string was = slurp(edited);
      auto outcome = edit(edited, c.edit);
      if (c.error) {
        EXPECT_FALSE(outcome) << "the change was made";
        // EXPECT_FALSE does not end the test, so the outcome can still be a success here, and then
        // there is no error to read. The empty branch skips the error checks while the byte
        // comparison, the listing and the removal of the copy still run.
        if (outcome) {
        } else if (c.error->kind == Kind::Message) {
          EXPECT_EQ(outcome.error().kind, Kind::Message) << outcome.error().message();
          // The user-visible wording is compared too, so a change to that sentence has to be made
          // here as well.
          EXPECT_EQ(outcome.error().message(), c.error->message());
        } else {
          EXPECT_EQ(outcome.error(), *c.error) << outcome.error().message();
        }
        EXPECT_TRUE(slurp(edited) == was);
      } else {
        EXPECT_TRUE(outcome) << outcome.error().message();
        if (outcome) {
          EXPECT_EQ(outcome->changed_paths, c.changed);
        }
      }
      // Checked for refused and accepted changes alike. For a refusal it expects the names in
      // before.
      EXPECT_EQ(listed(edited), c.names);
      fs::remove(edited);
    }
  }
}

TEST_F(ArchiveEditing, AnArchiveChangedMeanwhileIsLeftAsTheOtherProgramMadeIt) {
  const std::string path = (root_ / "a.zip").string();
  struct Case {
    const char* what;
    // Returns void because ASSERT_EQ leaves its enclosing function with a plain return. Here that
    // function is the lambda, so a failed assertion is recorded but the edit goes on.
    std::function<void()> meanwhile;
  };
  // One case grows the same file, the other puts a new file under the same name, so both a changed
  // size and a changed file have to be noticed. Both leave "theirs" at the end, which lets one
  // check below serve the two.
  const std::vector<Case> cases = {
      {"bytes appended", [&] { ASSERT_EQ(run({"sh", "-c", "printf theirs >> a.zip"}), ""); }},
      {"the file replaced", [&] {
         fs::remove(path);
         write(path, "theirs");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before left a.zip altered or replaced by plain text. It is deleted first because
    // zip would otherwise try to update what is there instead of starting a new archive.
    ASSERT_EQ(run({"sh", "-c", "rm -f a.zip && cd src && zip -q -r ../a.zip docs top.txt"}), "");
    bool done = false;
    const auto hook = [&](const FileProgress& update) {
      // With docs/ removed, top.txt is the one member kept, so its update comes after the archive
      // was read and before the new copy takes its place. The flag keeps the interference to a
      // single run, as a member can be reported again while its bytes are written.
      if (update.name != "top.txt" || done) return;
      done = true;
      c.meanwhile();
    };
    const auto names = folder_names();
    auto outcome = edit(path, archive_edit::Remove{{"docs/"}}, hook);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, Kind::EditConflict);
    const std::string now = slurp(path);
    // Checking the end covers both cases: the appended ZIP ends in "theirs" and the replaced file
    // holds nothing else. If the edit had put its own copy in place, that text would be gone.
    EXPECT_TRUE(now.ends_with("theirs")) << "the other program's change stays";
    EXPECT_EQ(folder_names(), names) << "no staging file is left";
  }
}

TEST_F(ArchiveEditing, ACancelledEditLeavesTheArchiveAsItWas) {
  // Cancelled at each moment: before the archive is read, while the new copy is half written,
  // and when the copy is complete but not yet in place.
  const struct {
    const char* what;
    std::function<bool(const FileProgress&)> at;
  } cases[] = {
      {"while preparing", [](const FileProgress& u) { return u.text.starts_with("Preparing"); }},
      {"mid-way through the members", [](const FileProgress& u) { return u.text.find("(2/") != std::string::npos; }},
      {"at the last member", [](const FileProgress& u) { return u.text.ends_with("(6/6)"); }},
  };
  for (const char* archive : {"a.zip", "a.tar.gz", "s.7z"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(archive) + ": " + c.what);
      const std::string path = (root_ / archive).string();
      const std::string before = slurp(path);
      // The inode and the modification time tell whether the file was replaced or rewritten with
      // equal bytes, which the content comparison alone would miss.
      struct stat was{};
      ASSERT_EQ(::stat(path.c_str(), &was), 0);
      const auto names = folder_names();
      // A cancellable stays cancelled once it was used, so each case gets its own. A shared one
      // would stop the later edits at their start.
      Ref<GCancellable> cancel = adopt(g_cancellable_new());
      bool met = false;
      auto outcome = edit(
          path, archive_edit::NewFolder{"", "n"},
          [&](const FileProgress& update) {
            // The condition can hold for several updates, for instance while one member is written
            // in chunks. Cancelling again does nothing, so no guard is needed.
            if (c.at(update)) met = true, g_cancellable_cancel(cancel.get());
          },
          cancel.get());
      // If the wording of the progress texts changed, the condition would never hold and the edit
      // would not be cancelled at all. This tells that apart from a cancellation that was ignored.
      ASSERT_TRUE(met) << "the moment came";
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().kind, Kind::Cancelled);
      struct stat now{};
      ASSERT_EQ(::stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, was.st_ino);
      EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
      EXPECT_TRUE(slurp(path) == before);
      EXPECT_EQ(folder_names(), names) << "no staging file is left";
    }
  }
}

// The byte E9 opens a three-byte sequence in UTF-8, and nothing follows it, so the name cannot be
// decoded. File names on Linux are plain bytes, which is why such a file can exist on disk.
TEST_F(ArchiveEditing, AnAddedItemWhoseNameIsNotUtf8IsRefusedAsForANewArchive) {
  // Written as it stands, the name would make a member no reader shows as it is.
  write(root_ / "add" / std::string("caf\xE9"), "x");
  for (const char* archive : {"a.zip", "B.TAR"}) {
    SCOPED_TRACE(archive);
    const std::string path = (root_ / archive).string();
    const std::string before = slurp(path);
    // The good item comes first in the list, and the archive still has to stay as it was: one bad
    // name refuses the whole addition and not just its own item.
    auto outcome = edit(path, archive_edit::Add{{(root_ / "add/new.txt").string(), (root_ / "add" / "caf\xE9").string()},
                                                "docs/"});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, Kind::Message) << outcome.error().message();
    EXPECT_TRUE(slurp(path) == before);
  }
}

TEST_F(ArchiveEditing, AFolderWhoseLastItemIsRemovedStaysEmpty) {
  // No folder members of their own: the folders exist only through what they hold, and the
  // listing shows stored members only.
  ASSERT_EQ(run({"python3", "-c",
                 "import zipfile\nz=zipfile.ZipFile('implicit.zip','w')\nz.writestr('docs/x.txt','x')\n"
                 "z.writestr('docs/sub/y.txt','y')\nz.writestr('top.txt','t')\nz.close()"}),
            "");
  using Names = std::set<std::string>;
  // A removed path may name a folder that has no member of its own, as "docs/sub/" does. When its
  // last item goes, a folder member is written in its place: without docs/sub/y.txt, docs/sub
  // appears, but docs does not, since docs/x.txt still implies it. Removing docs/x.txt and
  // docs/sub/ leaves docs itself. If docs/ is among the removed paths, nothing is written for it.
  const struct {
    const char* what;
    std::vector<std::string> removed;
    Names names;
  } cases[] = {
      {"the last file of a folder", {"docs/sub/y.txt"}, {"docs/x.txt", "docs/sub", "top.txt"}},
      {"a file beside others", {"docs/x.txt"}, {"docs/sub/y.txt", "top.txt"}},
      {"everything in a folder", {"docs/x.txt", "docs/sub/"}, {"docs", "top.txt"}},
      {"the folder and what it holds", {"docs/sub/y.txt", "docs/"}, {"top.txt"}},
      {"a file at the top", {"top.txt"}, {"docs/x.txt", "docs/sub/y.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (root_ / "e-implicit.zip").string();
    ASSERT_EQ(run({"cp", "implicit.zip", path}), "");
    auto outcome = edit(path, archive_edit::Remove{c.removed});
    ASSERT_TRUE(outcome) << outcome.error().message();
    // Holds also when a folder member was written to keep an emptied folder: that is not reported
    // as a changed path.
    EXPECT_TRUE(outcome->changed_paths.empty());
    EXPECT_EQ(listed(path), c.names);
    EXPECT_NE(run({"7z", "t", "-bd", path}).find("Everything is Ok"), std::string::npos);
  }
}

TEST_F(ArchiveEditing, ARenameToTheSameNameLeavesTheFileUntouched) {
  // The first pair is spelled out so that the type of the whole list can be deduced from it; the
  // others then convert to it.
  for (const auto& [archive, member] : {std::pair{"a.zip", "top.txt"}, {"a.tar.gz", "docs/"}, {"s.7z", "docs/a.txt"}}) {
    SCOPED_TRACE(archive);
    const std::string path = (root_ / archive).string();
    struct stat was{};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    std::string name(member);
    while (name.ends_with('/')) name.pop_back();
    // For "docs/" the loop above leaves "docs", and for "docs/a.txt" this keeps "a.txt". For
    // "top.txt" rfind finds nothing and returns npos, and npos + 1 wraps round to 0, so the whole
    // name stays.
    name = name.substr(name.rfind('/') + 1);
    std::vector<std::string> texts;
    auto outcome = edit(path, archive_edit::Rename{member, name}, [&](const FileProgress& u) { texts.push_back(u.text); });
    ASSERT_TRUE(outcome) << outcome.error().message();
    // The member is reported as it was given, with the slash of "docs/", just as after a rename
    // that changed something.
    EXPECT_EQ(outcome->changed_paths, std::vector<std::string>{member});
    EXPECT_EQ(outcome->archive_uri, uri(path));
    EXPECT_FALSE(outcome->previous_copy);
    struct stat now{};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    // The same inode and the same time to the nanosecond show that the archive was neither
    // replaced nor written to, which equal bytes alone would not prove.
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(texts, std::vector<std::string>{std::string("Preparing ") + archive + "…"}) << "nothing is rewritten";
  }
}

TEST_F(ArchiveEditing, ProgressRunsFromPreparingToUpdated) {
  const std::string path = (root_ / "B.TAR").string();
  std::vector<FileProgress> seen;
  std::vector<FileProgress> chunks;
  auto outcome = edit(path, archive_edit::Remove{{"top.txt"}}, [&](const FileProgress& u) {
    // What was written of a file so far comes after its entry's own update.
    (u.count > 0 ? chunks : seen).push_back(u);
  });
  ASSERT_TRUE(outcome) << outcome.error().message();
  // The 100,000 bytes of b.txt are told chunk by chunk, on top of the bytes before it.
  const auto b_entry = std::ranges::find(seen, std::string("b.txt"), &FileProgress::name);
  // Ends the test if b.txt was not reported, because the loop below reads through this iterator.
  ASSERT_NE(b_entry, seen.end());
  std::vector<std::uint64_t> b_counts;
  for (const FileProgress& u : chunks) {
    if (u.name != "b.txt") continue;
    EXPECT_EQ(u.total, 100'000u);
    // The entry's own update carries the bytes done before it, so each chunk has to report that
    // number plus its own count. After 40,000 bytes of b.txt the overall value would be the
    // entry's value plus 40,000.
    EXPECT_EQ(u.overall, b_entry->overall + u.count);
    b_counts.push_back(u.count);
  }
  // One report part of the way through and one at the end are the least that shows progress inside
  // a member. It also makes front() and back() below valid.
  ASSERT_GE(b_counts.size(), 2u);
  EXPECT_LT(b_counts.front(), 100'000u) << "reported before the member ends";
  EXPECT_EQ(b_counts.back(), 100'000u);
  EXPECT_TRUE(std::ranges::is_sorted(b_counts));
  // Kept: docs/, docs/a.txt, docs/deep/, docs/deep/b.txt in the order tar wrote them; two are files.
  std::vector<std::string> texts;
  for (const FileProgress& u : seen) texts.push_back(u.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Preparing B.TAR…", "Updating B.TAR (1/4)", "Updating B.TAR (2/4)",
                                             "Updating B.TAR (3/4)", "Updating B.TAR (4/4)", "Updated B.TAR"}));
  // The checks that follow index up to seen[5], so a different number of updates has to end the
  // test here.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].fraction, 0.0);
  EXPECT_FALSE(seen[0].items);
  // Folders carry no counts; the files count 0 of 2, then 1 of 2, under their own names.
  std::vector<std::pair<std::string, std::uint64_t>> files;
  // Leaves out the first and the last update, Preparing and Updated, so that the four entries
  // remain.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i)
    if (seen[i].items) {
      EXPECT_EQ(seen[i].items->second, 2u);
      files.emplace_back(seen[i].name, seen[i].items->first);
    }
  ASSERT_EQ(files.size(), 2u);
  // Compared as a set because tar stores a folder's entries in the order the file system returns
  // them, and a.txt may come before or after b.txt.
  EXPECT_EQ(std::set<std::string>({files[0].first, files[1].first}), (std::set<std::string>{"a.txt", "b.txt"}));
  // The count tells how many files were finished before this one, so the first file says 0 and the
  // second 1. The full 2 of 2 comes with the closing update.
  EXPECT_EQ(files[0].second, 0u);
  EXPECT_EQ(files[1].second, 1u);
  EXPECT_EQ(seen[5].fraction, 1.0);
  EXPECT_EQ(seen[5].items, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
}

// The owner of every kept TAR member survives the edit; what the edit adds names nobody.
TEST_F(ArchiveEditing, KeptTarMembersKeepTheirOwners) {
  // The second argument picks the compression: empty gives the mode "w:", "xz" gives "w:xz". The
  // user number 2097152 is 8^7, one more than seven octal digits can hold, so it does not fit the
  // plain header field. The 32 letters fill the owner name field to its last byte.
  const std::string make =
      "import sys,tarfile,io\n"
      "t=tarfile.open(sys.argv[1],'w:'+sys.argv[2])\n"
      "for name,data,uid,uname in [('own/',None,1234,'alice'),('own/a.txt',b'alpha',2097152,'b'*32)]:\n"
      "  i=tarfile.TarInfo(name); i.uid=uid; i.gid=5678; i.uname=uname; i.gname='staff'; i.mtime=1700000000\n"
      "  if data is None: i.type=tarfile.DIRTYPE; i.mode=0o755; t.addfile(i)\n"
      "  else: i.size=len(data); i.mode=0o640; t.addfile(i,io.BytesIO(data))\n"
      "t.close()\n";
  // The names go through repr so that an empty owner shows as '' and cannot be lost among the
  // spaces.
  const std::string show =
      "import sys,tarfile\n"
      "for i in tarfile.open(sys.argv[1]): print(i.name.rstrip('/'), i.uid, i.gid, repr(i.uname), repr(i.gname))\n";
  for (const auto& [archive, mode] : {std::pair{"owned.tar", ""}, {"owned.tar.xz", "xz"}}) {
    SCOPED_TRACE(archive);
    const std::string path = (root_ / archive).string();
    ASSERT_EQ(run({"python3", "-c", make, path, mode}), "");
    auto outcome = edit(path, archive_edit::Add{{(root_ / "add/new.txt").string()}, "own/"});
    ASSERT_TRUE(outcome) << outcome.error().message();
    // The added file has user and group 0 with empty names, not those of the account running the
    // test, while both kept members show the numbers and names the script gave them.
    EXPECT_EQ(run({"python3", "-c", show, path}),
              "own 1234 5678 'alice' 'staff'\n"
              "own/a.txt 2097152 5678 '" + std::string(32, 'b') + "' 'staff'\n"
              "own/new.txt 0 0 '' ''\n");
  }
}

// Links a TAR holds stay links, with their targets (also long ones), modes, times and owners;
// ZIP members made on UNIX as links or other types are copied as they are stored. Each archive
// is read back with its own tool after a change beside them.
TEST_F(ArchiveEditing, KeptLinksAndOtherTypesStayWhatTheyWere) {
  // A TAR header has 100 bytes for a link target. At 150 the target has to travel in an extra
  // record, which the edit must read and write again.
  const std::string far(150, 'x');
  ASSERT_EQ(run({"python3", "-c",
                 "import sys,tarfile,io\n"
                 "for n,m in (('links.tar','w'),('links.tar.gz','w:gz')):\n"
                 " t=tarfile.open(n,m,format=tarfile.GNU_FORMAT)\n"
                 " i=tarfile.TarInfo('f');i.size=1;i.mtime=1700000000;t.addfile(i,io.BytesIO(b'f'))\n"
                 " i=tarfile.TarInfo('l');i.type=tarfile.SYMTYPE;i.linkname='f';i.mode=0o777;i.mtime=1700000000\n"
                 " i.uid=1234;i.gid=5678;i.uname='alice';i.gname='staff';t.addfile(i)\n"
                 " i=tarfile.TarInfo('d/far');i.type=tarfile.SYMTYPE;i.linkname=sys.argv[1];i.mode=0o755\n"
                 " i.mtime=1700000000;t.addfile(i)\n"
                 " t.close()\n"
                 "z=zipfile=__import__('zipfile').ZipFile('links.zip','w')\n"
                 "z.writestr('f','f')\n"
                 "i=__import__('zipfile').ZipInfo('l');i.create_system=3;i.external_attr=0o120777<<16;z.writestr(i,'f')\n"
                 "i=__import__('zipfile').ZipInfo('pipe');i.create_system=3;i.external_attr=0o010644<<16;z.writestr(i,'')\n"
                 "z.close()\n",
                 far}),
            "");
  const std::string tar_show =
      "import sys,tarfile\n"
      "for i in tarfile.open(sys.argv[1]):\n"
      " print(i.name, i.type.decode(), oct(i.mode), i.mtime, i.uid, i.gid, i.uname, i.gname, i.linkname)\n";
  // Type 2 is a symbolic link and type 5 a folder. The three spaces before the long target come
  // from the two empty owner names printed between separators. The text stops after the mode of x
  // because that folder's time is the moment of the edit, so the output is compared by its start.
  const std::string tar_wanted = "l 2 0o777 1700000000 1234 5678 alice staff f\n"
                                 "d/far 2 0o755 1700000000 0 0   " + far + "\n"
                                 "x 5 0o755 ";
  for (const char* archive : {"links.tar", "links.tar.gz"}) {
    SCOPED_TRACE(archive);
    const std::string path = (root_ / archive).string();
    auto outcome = edit(path, archive_edit::Remove{{"f"}});
    ASSERT_TRUE(outcome) << outcome.error().message();
    // The second edit reads what the first one wrote, so the links have to survive being written
    // twice. The link l stays although its target f was removed just before.
    outcome = edit(path, archive_edit::NewFolder{"", "x"});
    ASSERT_TRUE(outcome) << outcome.error().message();
    const std::string shown = run({"python3", "-c", tar_show, path});
    EXPECT_TRUE(shown.starts_with(tar_wanted)) << shown;
    EXPECT_NE(run({"tar", "tvf", path}).find("l -> f"), std::string::npos);
  }
  const std::string path = (root_ / "links.zip").string();
  const std::string zip_show =
      "import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist(): print(i.filename, i.create_system, oct(i.external_attr >> 16), repr(z.read(i)))\n";
  auto outcome = edit(path, archive_edit::Rename{"f", "g"});
  ASSERT_TRUE(outcome) << outcome.error().message();
  // The member f becomes g, yet the link l still holds 'f': a rename does not touch the targets of
  // links. The upper half of the attributes is the UNIX mode with its type, 0o120000 for a link
  // and 0o010000 for a pipe.
  EXPECT_EQ(run({"python3", "-c", zip_show, path}),
            "g 3 0o600 b'f'\nl 3 0o120777 b'f'\npipe 3 0o10644 b''\n");
  EXPECT_NE(run({"zipinfo", path}).find("lrwxrwxrwx"), std::string::npos);
}

// A ZIP member the edit keeps is copied as it was made: its attributes (the read-only bit of
// the MS-DOS half too), the program that made it, the version its method needs and the
// method's option bits.
TEST_F(ArchiveEditing, KeptZipMembersKeepHowTheyWereMade) {
  std::string text;
  // The line is 19 bytes long, so 200 of them make the 3800 bytes looked for below. Repeated text
  // shrinks well, which keeps zip from storing the file uncompressed.
  for (int i = 0; i < 200; ++i) text += "a line to compress\n";
  write(root_ / "src/ro.txt", text);
  ASSERT_EQ(::chmod((root_ / "src/ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(run({"sh", "-c",
                 "cd src && zip -q -Z bzip2 ../made.zip ro.txt docs/a.txt && "
                 "7z a -bd -bso0 -tzip -mm=LZMA ../lzma.zip ro.txt docs/a.txt"}),
            "");
  // The mask 6 picks flag bits 1 and 2, whose meaning depends on the compression method. The other
  // flags are left out of the comparison. Reading the member also unpacks it and checks its
  // checksum.
  const std::string show =
      "import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "i=z.getinfo('ro.txt')\n"
      "print(i.create_system, i.create_version, i.extract_version, i.flag_bits & 6, hex(i.external_attr),"
      " i.compress_type, len(z.read('ro.txt')))\n";
  for (const char* archive : {"made.zip", "lzma.zip"}) {
    SCOPED_TRACE(archive);
    const std::string path = (root_ / archive).string();
    const std::string before = run({"python3", "-c", show, path});
    // Makes sure the script worked on the source archive. Without this, two equal error texts
    // would pass as equal facts.
    ASSERT_TRUE(before.ends_with(" 3800\n")) << before;
    auto outcome = edit(path, archive_edit::Remove{{"docs/a.txt"}});
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(run({"python3", "-c", show, path}), before);
    EXPECT_NE(run({"7z", "t", "-bd", path}).find("Everything is Ok"), std::string::npos);
  }
}

// A kept ZIP folder is copied as it was made too, not written afresh: the system and version
// that made it, its MS-DOS attribute half (here hidden) and its DOS time.
TEST_F(ArchiveEditing, KeptZipFoldersKeepHowTheyWereMade) {
  const std::string path = (root_ / "win.zip").string();
  ASSERT_EQ(run({"python3", "-c",
                 "import sys,zipfile\n"
                 "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                 "i=zipfile.ZipInfo('win/',(2001,5,6,7,8,10));i.create_system=0;i.create_version=20;"
                 "i.external_attr=0x12;z.writestr(i,'')\n"
                 "z.writestr('win/f.txt','f')\nz.writestr('gone.txt','g')\nz.close()\n",
                 path}),
            "");
  const std::string show =
      "import sys,zipfile\n"
      "i=zipfile.ZipFile(sys.argv[1]).getinfo('win/')\n"
      "print(i.create_system, i.create_version, hex(i.external_attr), i.date_time, i.compress_size)\n";
  const std::string before = run({"python3", "-c", show, path});
  // Confirms that the source holds the odd values before the edit is judged by them. 0x12 is the
  // folder bit 0x10 with the hidden bit 0x02. The time has an even number of seconds because DOS
  // times count in steps of two.
  ASSERT_EQ(before, "0 20 0x12 (2001, 5, 6, 7, 8, 10) 0\n");
  auto outcome = edit(path, archive_edit::Remove{{"gone.txt"}});
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(run({"python3", "-c", show, path}), before);
  EXPECT_EQ(listed(path), (std::set<std::string>{"win", "win/f.txt"}));
  EXPECT_NE(run({"7z", "t", "-bd", path}).find("Everything is Ok"), std::string::npos);
}

TEST_F(ArchiveEditing, PlacesThatCannotBeChangedAreRefusedBeforeAnythingIsRead) {
  fs::create_symlink("a.zip", root_ / "link.zip");
  // The folder carries an editable ending, so it has to be refused for what it is and not for its
  // name. The link to a.zip does the same for links.
  fs::create_directories(root_ / "folder.zip");
  std::vector<std::string> asked;
  const struct {
    const char* what;
    std::string uri;
    // A guard gets the URI of a place about to be written and returns an error to refuse it or
    // nothing to allow it. An empty one refuses nothing.
    ArchiveWriteGuard guard;
    Kind kind;
  } cases[] = {
      {"another scheme", "sftp://example.invalid/a.zip", {}, Kind::EditUnsupported},
      {"a link to an archive", uri(root_ / "link.zip"), {}, Kind::EditUnsupported},
      {"a folder", uri(root_ / "folder.zip"), {}, Kind::EditUnsupported},
      {"an ending that is not editable", uri(root_ / "a.tar.zst"), {}, Kind::EditUnsupported},
      {"a guard that refuses the folder",
       uri(root_ / "a.zip"),
       [&](const std::string& at) -> std::optional<NodeError> {
         asked.push_back(at);
         return NodeError::failed("no writes here");
       },
       Kind::Operation},
      {"a guard that was cancelled", uri(root_ / "a.zip"),
       [](const std::string&) -> std::optional<NodeError> { return NodeError::cancelled(); },
       Kind::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> texts;
    auto outcome = edit_archive({[&](const FileProgress& u) { texts.push_back(u.text); }, c.guard}, c.uri,
                                archive_edit::NewFolder{"", "n"}, nullptr);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, c.kind) << outcome.error().message();
    // The Preparing text is the first thing an edit reports, so no text at all means that the
    // refusal came before the work began.
    EXPECT_TRUE(texts.empty()) << "refused before it was prepared";
  }
  // One entry, though the case names an archive: once the folder was refused, the archive itself
  // was not asked about. The other guard in the table does not write to this list.
  EXPECT_EQ(asked, std::vector<std::string>{uri(root_)}) << "the folder is asked first";
  // A guard that allows is asked for the folder, then for the archive.
  asked.clear();
  auto allowed = edit_archive({{}, [&](const std::string& at) -> std::optional<NodeError> {
                                 asked.push_back(at);
                                 return std::nullopt;
                               }},
                              uri(root_ / "a.zip"), archive_edit::NewFolder{"", "n"}, nullptr);
  ASSERT_TRUE(allowed) << allowed.error().message();
  EXPECT_EQ(asked, (std::vector<std::string>{uri(root_), uri(root_ / "a.zip")}));
}

TEST_F(ArchiveEditing, TheTaskGivesItsResultOnTheCallersMainContext) {
  const std::string path = (root_ / "d.zip").string();
  // Empty means that the callback has not run yet. The result inside can itself be a success or an
  // error, so *got is tested for success and (*got)-> reaches the values.
  std::optional<ArchiveEditResult> got;
  // The callback writes to a local variable by reference, so this function must not return before
  // it has run. The loop below sees to that: it turns the default main context, blocking between
  // events, until the result is there.
  edit_archive_async(ArchiveEditRequest{archive_edit::Remove{{"top.txt"}}, uri(path), {}, adopt(g_cancellable_new())},
                     [&](ArchiveEditResult result) { got = std::move(result); });
  // Nothing has turned the main context yet, so the result may not be here even if the work is
  // already done. A callback run straight from the call or from another thread could fail this.
  EXPECT_FALSE(got) << "not before the loop runs";
  while (!got) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(*got) << got->error().message();
  EXPECT_EQ((*got)->archive_uri, uri(path));
  EXPECT_EQ(listed(path), (std::set<std::string>{"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt"}));
}

}  // namespace
}  // namespace tw
