// Changing real ZIP, TAR and 7z archives in place, read back by unzip, bsdtar and 7z: each change, the
// refusals that leave the archive byte for byte as it was, and another program touching the
// archive while the edit runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveError::Kind;

class ArchiveEditing : public test::ArchiveScratch {
 protected:
  void SetUp() override {
    ArchiveScratch::SetUp();
    fs::create_directories(root_ / "src/docs/deep");
    write(root_ / "src/docs/a.txt", "alpha");
    write(root_ / "src/docs/deep/b.txt", test::noise(100'000));
    write(root_ / "src/top.txt", "top");
    // Items to add: a file, and a folder with a file and a broken link (which is left out).
    fs::create_directories(root_ / "add/more");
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
    const std::string out = run({"bsdtar", "-tf", archive});
    std::set<std::string> names;
    std::size_t at = 0;
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string name = out.substr(at, end - at);
      while (name.ends_with('/')) name.pop_back();
      names.insert(name);
    }
    return names;
  }
  std::set<std::string> folder_names() const { return entry_names(root_); }
};

TEST_F(ArchiveEditing, EachChangeIsReadBackByTheRealTools) {
  using Names = std::set<std::string>;
  struct Case {
    const char* what;
    ArchiveEdit edit;
    Names names;
    std::vector<std::string> changed;
  };
  const std::vector<Case> cases = {
      {"remove a file", {EditKind::Remove, {"top.txt"}, ""}, {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt"}, {}},
      {"remove a folder", {EditKind::Remove, {"docs/deep"}, ""}, {"docs", "docs/a.txt", "top.txt"}, {}},
      {"rename a file", {EditKind::Rename, {"docs/a.txt"}, "z.txt"},
       {"docs", "docs/z.txt", "docs/deep", "docs/deep/b.txt", "top.txt"}, {"docs/z.txt"}},
      {"rename a folder", {EditKind::Rename, {"docs"}, "papers"},
       {"papers", "papers/a.txt", "papers/deep", "papers/deep/b.txt", "top.txt"}, {"papers"}},
      {"make a folder", {EditKind::NewFolder, {"docs"}, "new"},
       {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "docs/new", "top.txt"}, {"docs/new"}},
      {"add items",
       {EditKind::Add, {"docs"}, "", {(root_ / "add/new.txt").string(), (root_ / "add/more").string()}},
       {"docs", "docs/a.txt", "docs/deep", "docs/deep/b.txt", "docs/new.txt", "docs/more", "docs/more/c.txt",
        "top.txt"},
       {"docs/new.txt", "docs/more"}},
  };
  // The name's ending tells the kind in any case.
  for (const char* archive : {"a.zip", "d.zip", "a.tar.gz", "B.TAR", "s.7z"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(archive) + ": " + c.what);
      // A fresh copy for each change; its name keeps the archive's kind.
      const std::string edited = (root_ / (std::string("e-") + archive)).string();
      ASSERT_EQ(run({"cp", std::string(archive), edited}), "");
      ::chmod(edited.c_str(), 02640);
      auto outcome = edit_local_archive(edited, c.edit, nullptr);
      ASSERT_TRUE(outcome) << outcome.error().message();
      EXPECT_EQ(outcome->changed_paths, c.changed);
      EXPECT_FALSE(outcome->previous_copy);
      if (c.edit.kind == EditKind::Add) {
        ASSERT_EQ(outcome->left_out.size(), 1u);
        EXPECT_EQ(outcome->left_out[0].path, "docs/more/l");
        EXPECT_EQ(run({"bsdtar", "-xOf", edited, "docs/more/c.txt"}), "sea");
      }
      EXPECT_EQ(listed(edited), c.names);
      const std::string deep = c.edit.kind == EditKind::Rename && c.edit.paths[0] == "docs" ? "papers/deep/b.txt"
                                                                                           : "docs/deep/b.txt";
      if (c.names.contains(deep)) {
        EXPECT_TRUE(run({"bsdtar", "-xOf", edited, deep}) == test::noise(100'000));
      }
      if (std::string_view(archive).ends_with(".zip")) {
        EXPECT_NE(run({"unzip", "-t", edited}).find("No errors detected"), std::string::npos);
        // Kept members are copied as stored: their method, checksum and DOS time stay.
        const std::string facts = "import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                  " print(i.filename.rsplit('/',1)[-1] or i.filename, i.compress_type, i.CRC, i.date_time)";
        std::string before = run({"python3", "-c", facts + " if i.filename.endswith('b.txt') else None", archive});
        if (c.names.contains(deep)) {
          EXPECT_EQ(run({"python3", "-c", facts + " if i.filename.endswith('b.txt') else None", edited}), before);
        }
        EXPECT_NE(before.find(std::string_view(archive) == "a.zip" ? "b.txt 12 " : "b.txt 8 "), std::string::npos)
            << before;
      } else if (std::string_view(archive).ends_with(".gz")) {
        EXPECT_EQ(run({"gzip", "-t", edited}), "");
      } else if (std::string_view(archive).ends_with(".7z")) {
        EXPECT_FALSE(run({"7z", "t", edited}).starts_with("<failed>"));
      }
      struct stat st{};
      ASSERT_EQ(::stat(edited.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 02640u) << "the archive's own mode, set-id bit included";
      for (const std::string& name : folder_names()) EXPECT_FALSE(name.starts_with(".tidewell-edit-")) << name;
      fs::remove(edited);
    }
  }
}

TEST_F(ArchiveEditing, ATarIsWrittenAgainWithTheCompressionItHas) {
  // Short endings, and a name that says more than the bytes do.
  ASSERT_EQ(run({"sh", "-c", "cd src && tar -cJf ../x.txz top.txt && tar -cjf ../b.tbz top.txt && "
                             "tar -cf ../plain.tar.gz top.txt"}),
            "");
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
    auto outcome = edit_local_archive(path, {EditKind::NewFolder, {""}, "n"}, nullptr);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(slurp(path).substr(0, c.magic.size()), c.magic);
    EXPECT_EQ(listed(path), (std::set<std::string>{"top.txt", "n"}));
  }
}

TEST_F(ArchiveEditing, RefusalsLeaveTheArchiveAsItWas) {
  ASSERT_EQ(run({"sh", "-c", "cd src && zip -q -P pw ../locked.zip top.txt && ln -s top.txt ln && "
                        "7z a -bd -bso0 -snl ../a.7z top.txt ln"}), "");
  ASSERT_EQ(run({"python3", "-c",
                 "import tarfile,io\nt=tarfile.open('links.tar','w')\n"
                 "i=tarfile.TarInfo('f');i.size=1;t.addfile(i,io.BytesIO(b'f'))\n"
                 "i=tarfile.TarInfo('l');i.type=tarfile.SYMTYPE;i.linkname='f';t.addfile(i)\nt.close()"}),
            "");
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
  ASSERT_EQ(run({"sh", "-c", "truncate -s 1M sp && printf x >> sp && tar -S --format=pax -cf sparse.tar sp"}), "");
  struct Case {
    const char* what;
    const char* archive;
    ArchiveEdit edit;
    ArchiveError error;
  };
  const std::vector<Case> cases = {
      {"the new name is taken", "a.zip", {EditKind::Rename, {"docs/a.txt"}, "deep"},
       ArchiveError::with_name(Kind::EditNameTaken, "deep")},
      {"a folder of that name exists", "a.tar.gz", {EditKind::NewFolder, {""}, "docs"},
       ArchiveError::with_name(Kind::EditNameTaken, "docs")},
      {"the member is gone", "a.zip", {EditKind::Remove, {"docs/none.txt"}, ""}, ArchiveError::of(Kind::EditMemberGone)},
      {"a name with a slash", "a.zip", {EditKind::Rename, {"top.txt"}, "a/b"}, ArchiveError::text("")},
      {"encrypted", "locked.zip", {EditKind::Remove, {"top.txt"}, ""}, ArchiveError::of(Kind::EditEncrypted)},
      {"links inside", "links.tar", {EditKind::Remove, {"f"}, ""}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a link in a 7z archive", "a.7z", {EditKind::Remove, {"top.txt"}, ""}, ArchiveError::of(Kind::EditCannotKeep)},
      {"an owner name of 33 bytes", "owner33.tar", {EditKind::NewFolder, {""}, "x"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a sparse file", "sparse.tar", {EditKind::NewFolder, {""}, "x"}, ArchiveError::of(Kind::EditCannotKeep)},
      {"a name that does not decode", "badname.tar", {EditKind::Remove, {"g"}, ""}, ArchiveError::of(Kind::EditCannotKeep)},
      {"an added item's name is taken", "a.tar.gz", {EditKind::Add, {""}, "", {(root_ / "src/top.txt").string()}},
       ArchiveError::with_name(Kind::EditNameTaken, "top.txt")},
      {"all added items are left out", "a.zip", {EditKind::Add, {""}, "", {(root_ / "add/more/l").string()}},
       ArchiveError::of(Kind::NothingToCompress)},
      {"added into a folder that is gone", "a.zip", {EditKind::Add, {"none"}, "", {(root_ / "add/new.txt").string()}},
       ArchiveError::of(Kind::EditMemberGone)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (root_ / c.archive).string();
    const std::string before = slurp(path);
    const auto names = folder_names();
    auto outcome = edit_local_archive(path, c.edit, nullptr);
    ASSERT_FALSE(outcome);
    if (c.error.kind == Kind::Message) {
      EXPECT_EQ(outcome.error().kind, Kind::Message);
    } else {
      EXPECT_EQ(outcome.error(), c.error) << outcome.error().message();
    }
    EXPECT_TRUE(slurp(path) == before);
    EXPECT_EQ(folder_names(), names);
  }
  auto kept = edit_local_archive((root_ / "owner32.tar").string(), {EditKind::NewFolder, {""}, "x"}, nullptr);
  ASSERT_TRUE(kept) << "an owner name of 32 bytes fits the header: " << kept.error().message();
  EXPECT_EQ(listed((root_ / "owner32.tar").string()), (std::set<std::string>{"f", "x"}));
}

TEST_F(ArchiveEditing, AnArchiveChangedMeanwhileIsLeftAsTheOtherProgramMadeIt) {
  const std::string path = (root_ / "a.zip").string();
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  };
  const std::vector<Case> cases = {
      {"bytes appended", [&] { ASSERT_EQ(run({"sh", "-c", "printf theirs >> a.zip"}), ""); }},
      {"the file replaced", [&] {
         fs::remove(path);
         write(path, "theirs");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run({"sh", "-c", "rm -f a.zip && cd src && zip -q -r ../a.zip docs top.txt"}), "");
    bool done = false;
    const EditHook hook = [&](const std::string& member) {
      if (member != "top.txt" || done) return;
      done = true;
      c.meanwhile();
    };
    const auto names = folder_names();
    auto outcome = edit_local_archive(path, {EditKind::Remove, {"docs"}, ""}, nullptr, hook);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, Kind::EditConflict);
    const std::string now = slurp(path);
    EXPECT_TRUE(now.ends_with("theirs")) << "the other program's change stays";
    EXPECT_EQ(folder_names(), names) << "no staging file is left";
  }
}

TEST_F(ArchiveEditing, ACancelledEditLeavesNothingBehind) {
  const std::string path = (root_ / "a.tar.gz").string();
  const std::string before = slurp(path);
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  auto outcome = edit_local_archive(path, {EditKind::Remove, {"top.txt"}, ""}, cancel.get(),
                                    [&](const std::string&) { g_cancellable_cancel(cancel.get()); });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, Kind::Cancelled);
  EXPECT_TRUE(slurp(path) == before);
  for (const std::string& name : folder_names()) EXPECT_FALSE(name.starts_with(".tidewell-edit-")) << name;
}

}  // namespace
}  // namespace tw
