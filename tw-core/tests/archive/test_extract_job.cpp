// The extraction job end to end on real archives: the refusals that come before the archive is
// read, passwords, chosen members, links among existing items, the write guard, progress, and
// the staging folder after failures and after a killed process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>

#include "tw-core/archive/browse.hpp"
#include "tw-core/archive/extract/collapse.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"
#include "tw-core/tests/gio_node/staging_server.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveError::Kind;

// Shared ground for the job tests: root_/out is the destination, root_/records holds the staging
// records, and a.zip holds docs/a.txt, docs/b.txt and top.txt, 5 + 4 + 3 bytes, stored in that
// order. Several tests act when progress reaches docs/b.txt or top.txt, so the order of the
// writestr calls matters.
class ExtractJob : public test::ArchiveScratch {
 protected:
  void SetUp() override {
    // The base class goes first, since everything below is placed under root_.
    ArchiveScratch::SetUp();
    fs::create_directories(root_ / "out");
    // The records folder is set through a free function, not per job, so it reaches every
    // extraction of this process and also the children that tests fork. TearDown has to clear it.
    set_staging_records_dir_for_tests((root_ / "records").string());
    // run gives back an empty string on success, so a failing script shows its own text in the
    // assertion. Commands work inside root_, which is why bare file names are enough.
    ASSERT_EQ(run({"python3", "-c",
                   "import zipfile\nz=zipfile.ZipFile('a.zip','w')\nz.writestr('docs/a.txt','alpha')\n"
                   "z.writestr('docs/b.txt','beta')\nz.writestr('top.txt','top')\nz.close()"}),
              "");
  }
  void TearDown() override {
    set_staging_records_dir_for_tests({});
    ArchiveScratch::TearDown();
  }
  // The destination is always root_/out; name is the folder the job is to make inside it, not a
  // folder that exists already.
  ExtractTarget target(const std::string& archive, const std::string& name) const {
    return {uri(root_ / archive), uri(root_ / "out"), name};
  }
  static std::set<std::string> names(const fs::path& folder) { return entry_names(folder); }
  std::set<std::string> out_names() const { return names(root_ / "out"); }
};

TEST_F(ExtractJob, RefusalsComeBeforeTheArchiveIsRead) {
  fs::create_directories(root_ / "out/taken");
  write(root_ / "out/file", "f");
  // The link lies beside out, not in it, so the listing of out checked after each case holds just
  // "taken" and "file".
  fs::create_directory_symlink(root_ / "out", root_ / "link");
  // An empty text means that only the kind is compared.
  struct Case {
    const char* what;
    ExtractTarget target;
    Kind kind;
    std::string text{};
  };
  // The archive does not exist: a job that opened it would fail otherwise.
  const std::string missing = uri(root_ / "missing.zip");
  // For the two bad names the expected words come from validate_file_name itself, so the job has
  // to pass that function's message on unchanged.
  const std::vector<Case> cases = {
      {"the new folder exists", {missing, uri(root_ / "out"), "taken"}, Kind::DestinationExists},
      {"the new name is a file", {missing, uri(root_ / "out"), "file"}, Kind::DestinationExists},
      {"a dot", {missing, uri(root_ / "out"), "."}, Kind::Message, validate_file_name(".").error()},
      {"a slash", {missing, uri(root_ / "out"), "a/b"}, Kind::Message, validate_file_name("a/b").error()},
      {"a server without a share", {missing, "smb://server/", "x"}, Kind::ShareNotOpen},
      {"a file as destination", {missing, uri(root_ / "out/file"), "x"}, Kind::DestinationNotReal},
      {"a link as destination", {missing, uri(root_ / "link"), "x"}, Kind::DestinationNotReal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = extract_archive(c.target, {}, nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind) << result.error().message();
    if (!c.text.empty()) {
      EXPECT_EQ(result.error().message(), c.text);
    }
    // Checked after every case, so a refusal that had already made a folder, staging or final,
    // shows up at the case that made it.
    EXPECT_EQ(out_names(), (std::set<std::string>{"taken", "file"}));
  }
}

TEST_F(ExtractJob, EncryptedMembersNeedTheirPasswordBeforeAnythingIsWritten) {
  fs::create_directories(root_ / "src");
  write(root_ / "src/plain.txt", "plain");
  write(root_ / "src/secret.txt", "secret");
  // Two zip calls make a mixed archive: the first stores plain.txt without a password, the second
  // appends secret.txt with one. The plain member comes first, so a job that noticed the password
  // only on reaching secret.txt would already have written something.
  ASSERT_EQ(run({"sh", "-c", "cd src && zip -q ../locked.zip plain.txt && zip -q -P right ../locked.zip secret.txt"}),
            "");
  struct Case {
    std::optional<std::string> password;
    std::optional<Kind> refusal;
  };
  // The successful case has to stay last: it leaves out/locked behind, while the refusals before
  // it expect out to be empty.
  const std::vector<Case> cases = {{std::nullopt, Kind::PasswordRequired}, {"wrong", Kind::WrongPassword},
                                   {"right", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password.value_or("<none>"));
    ExtractRequest request;
    // No password and a wrong one are told apart: nullopt gives PasswordRequired, "wrong" gives
    // WrongPassword.
    request.password = c.password;
    auto result = extract_archive(target("locked.zip", "locked"), request, nullptr);
    if (c.refusal) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *c.refusal);
      EXPECT_TRUE(fs::is_empty(root_ / "out")) << "the plain member was not written first";
      continue;
    }
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(slurp(root_ / "out/locked/secret.txt"), "secret");
    EXPECT_EQ(slurp(root_ / "out/locked/plain.txt"), "plain");
  }
}

TEST_F(ExtractJob, LinksGoOnlyIntoANewFolder) {
  // l.tar holds the one-byte file a/f and the symbolic link a/l, whose target is the relative name
  // f.
  ASSERT_EQ(run({"python3", "-c",
                 "import tarfile,io\nt=tarfile.open('l.tar','w')\n"
                 "i=tarfile.TarInfo('a/f');i.size=1;t.addfile(i,io.BytesIO(b'f'))\n"
                 "i=tarfile.TarInfo('a/l');i.type=tarfile.SYMTYPE;i.linkname='f';t.addfile(i)\nt.close()"}),
            "");
  ExtractRequest among;
  // This flag is what a caller sets when items go among existing ones. The refusal names the link
  // by its whole path in the archive, and a/f, which comes before it, must not be left in out
  // either.
  among.refuse_links = true;
  auto refused = extract_archive(target("l.tar", "l"), among, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ArchiveError::with_name(Kind::LinkNeedsNewFolder, "a/l"));
  EXPECT_EQ(refused.error().message(),
            "“a/l” is a link, and links are only extracted into a new folder. Nothing was extracted.");
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
  // Extracting among existing items, the staging folder also holds the destination's own name;
  // its failures still show the new folder's name in place of the private one.
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    // Reserves the folder directly, without a job, to look at the rewriter that turns staging
    // names in messages into names the user knows.
    auto staging = reserve_staging_folder(ItemRef::from_path(root_ / "out"), "l", refuse, nullptr);
    ASSERT_TRUE(staging) << staging.error().message();
    // With refuse set, the second name is the last part of the destination's path, "out"; without
    // it there is none.
    EXPECT_EQ(staging->rewriter.second_name(), refuse ? std::optional<std::string>("out") : std::nullopt);
    // A message about "<staging name>/a/f" comes out as "l/a/f" in both modes, so the private name
    // never reaches the user here.
    EXPECT_EQ(staging->rewriter.scrub("Could not write “" + staging->name + "/a/f”."), "Could not write “l/a/f”.");
    (void)discard_staging(*staging, ArchiveError::of(Kind::Cancelled));
  }
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
  // A default request allows links. The link is counted apart in links and keeps its relative
  // target, so it leads to out/l/a/f.
  auto made = extract_archive(target("l.tar", "l"), {}, nullptr);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->links, 1u);
  EXPECT_EQ(fs::read_symlink(root_ / "out/l/a/l"), "f");
}

TEST_F(ExtractJob, ChosenMembersComeOutAloneAndTheOutcomeCountsThem) {
  ExtractRequest request;
  // Naming the folder docs brings both files below it, while top.txt stays behind. The totals
  // cover the chosen members alone: 2 files and 5 + 4 = 9 bytes.
  request.selection = std::vector<std::vector<std::string>>{{"docs"}};
  auto result = extract_archive(target("a.zip", "part"), request, nullptr);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(names(root_ / "out/part"), (std::set<std::string>{"docs"}));
  EXPECT_EQ(names(root_ / "out/part/docs"), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(result->files, 2u);
  EXPECT_EQ(result->total_bytes, 9u);
  EXPECT_EQ(result->folder_uri, uri(root_ / "out/part"));
  EXPECT_EQ(result->destination_uri, uri(root_ / "out"));
  EXPECT_EQ(result->message, "Extracted 2 files into part");
}

// GNU tar's own archives: one top folder becomes the extracted folder (under its own name, or
// the next free one), anything else or a folder holding links stays as extracted.
TEST_F(ExtractJob, OneTopFolderTakesTheNewFoldersPlace) {
  fs::create_directories(root_ / "src/pack/deep");
  fs::create_directories(root_ / "src/other");
  std::ofstream(root_ / "src/pack/deep/a.txt") << "alpha";
  std::ofstream(root_ / "src/other/b.txt") << "beta";
  // This link is what keeps "other" from being collapsed, although it is the only top folder of
  // its archive.
  fs::create_symlink("b.txt", root_ / "src/other/link");
  ASSERT_EQ(run({"tar", "-cJf", "pack.tar.xz", "-C", "src", "pack"}), "");
  ASSERT_EQ(run({"tar", "-cf", "other.tar", "-C", "src", "other"}), "");
  struct Case {
    const char* archive;
    const char* first_name;
    std::string folder;    // the extracted folder after the collapse
    const char* member;    // a file inside it
  };
  // The cases share one destination and depend on their order. The second extracts into
  // out/renamed, and its folder "pack" then wants out/pack, which the first case holds, so it ends
  // as "pack (2)" and "renamed" disappears.
  const Case cases[] = {
      {"pack.tar.xz", "pack", "pack", "deep/a.txt"},
      {"pack.tar.xz", "renamed", "pack (2)", "deep/a.txt"},  // "pack" is taken by the first case
      {"a.zip", "a", "a", "docs/a.txt"},                     // two top items
      {"other.tar", "other", "other", "other/b.txt"},        // a folder holding a link
  };
  for (const Case& c : cases) {
    auto made = extract_archive(target(c.archive, c.first_name), {}, nullptr);
    ASSERT_TRUE(made) << made.error().message();
    // Collapsing is a separate step on a finished extraction: it takes the job's outcome and
    // returns one with the new name and URI, while the file count stays as it was.
    const ExtractOutcome collapsed = collapse_single_folder(*made);
    EXPECT_EQ(collapsed.folder_name, c.folder) << c.archive;
    EXPECT_EQ(collapsed.folder_uri, uri(root_ / "out" / c.folder)) << c.archive;
    EXPECT_EQ(collapsed.files, made->files);
    // The member's path shows which way it went: deep/a.txt lies directly in a collapsed folder,
    // while other/b.txt still has its own top folder above it.
    EXPECT_TRUE(fs::is_regular_file(root_ / "out" / c.folder / c.member)) << c.archive;
  }
  EXPECT_EQ(out_names(), (std::set<std::string>{"a", "other", "pack", "pack (2)"})) << "no private folder is left";

  // Only a folder of the new folder's own name goes when asked for that.
  auto kept = extract_archive(target("pack.tar.xz", "named"), {}, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(collapse_same_named_folder(*kept).folder_name, "named");
  EXPECT_TRUE(fs::exists(root_ / "out/named/pack/deep/a.txt"));
  auto same = extract_archive(target("pack.tar.xz", "pack (3)"), {}, nullptr);
  ASSERT_TRUE(same);
  // Renaming the inner folder by hand gives both levels the name "pack (3)". The collapse then has
  // to put the inner folder in the place of an outer one with the same name, and deep ends up
  // directly below it.
  fs::rename(root_ / "out/pack (3)/pack", root_ / "out/pack (3)/pack (3)");
  EXPECT_EQ(collapse_same_named_folder(*same).folder_name, "pack (3)");
  EXPECT_TRUE(fs::exists(root_ / "out/pack (3)/deep/a.txt"));
}

// A TAR name that is not UTF-8 (from an old Latin-1 system) is shown and extracted with U+FFFD.
TEST_F(ExtractJob, ATarNameThatIsNotUtf8IsBrowsedAndExtractedUnderItsShownName) {
  ASSERT_EQ(run({"python3", "-c",
                 "import tarfile,io\n"
                 "t=tarfile.open('latin.tar','w',format=tarfile.GNU_FORMAT,encoding='utf-8',errors='surrogateescape')\n"
                 "i=tarfile.TarInfo('docs/caf\\udce9.txt');i.size=5;t.addfile(i,io.BytesIO(b'caf\\xe9!'))\n"
                 "i=tarfile.TarInfo('docs/ok.txt');i.size=2;t.addfile(i,io.BytesIO(b'ok'));t.close()"}),
            "");
  // The -k keeps latin.tar beside latin.tar.gz, since the loop below needs both.
  ASSERT_EQ(run({"sh", "-c", "gzip -k latin.tar"}), "");
  // EF BF BD is U+FFFD in UTF-8; the one bad byte becomes one such character.
  const std::string shown = "caf\xEF\xBF\xBD.txt";
  const ArchiveAccess access{(root_ / "previews").string(), std::nullopt, location_archive_source()};
  for (const char* archive : {"latin.tar", "latin.tar.gz"}) {
    SCOPED_TRACE(archive);
    auto listing = browse_archive_folder(access, uri(root_ / archive), "docs", adopt(g_cancellable_new()));
    ASSERT_TRUE(listing) << listing.error().message();
    std::set<std::string> listed;
    for (const ArchiveEntry& e : listing->entries) listed.insert(e.path);
    EXPECT_EQ(listed, (std::set<std::string>{"docs/" + shown, "docs/ok.txt"}));
    // A name that needed replacing still counts as a listed entry, not as a skipped one.
    EXPECT_EQ(listing->skipped, 0u);
    // The search sees the same shown name, so a match on its readable start finds the one file.
    auto found = search_archive_members(access, uri(root_ / archive),
                                        [](std::string_view name) { return name.starts_with("caf"); },
                                        adopt(g_cancellable_new()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 1u);

    // Both archives go into the same destination, so each needs a folder name of its own.
    const std::string folder = std::string(archive) + "-out";
    auto made = extract_archive(target(archive, folder), {}, nullptr);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->files, 2u);
    // Replacement touches names only: the E9 inside the content comes out as it was stored.
    EXPECT_EQ(slurp(root_ / "out" / folder / "docs" / shown), "caf\xE9!");
    EXPECT_EQ(slurp(root_ / "out" / folder / "docs/ok.txt"), "ok");
  }
}

// A new folder's name that cannot be looked at is not taken: the extraction goes on and says
// what really stops it, if anything does. Here the whole path is too long to look at, while
// the folder is made and published relative to its destination.
TEST_F(ExtractJob, ANameThatCannotBeLookedAtIsNotCalledTaken) {
  std::string deep = (root_ / "out").string();
  // Each round adds 201 characters until the path has at least 3900. With a slash and the
  // 250-character name that makes 4151 or more, above Linux's limit of 4096 for one path, while
  // each single name stays below the limit of 255.
  while (deep.size() < 3900) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << std::strerror(errno);
  }
  const std::string name(250, 'n');
  auto result = extract_archive({uri(root_ / "a.zip"), uri(fs::path(deep)), name}, {}, nullptr);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->files, 3u);
  // The result cannot be reached by its whole path, so the test opens the destination and looks up
  // the rest, a short relative path, from there. The 5 bytes are those of "alpha".
  const int at = ::open(deep.c_str(), O_DIRECTORY | O_RDONLY);
  ASSERT_GE(at, 0);
  struct stat st {};
  EXPECT_EQ(::fstatat(at, (name + "/docs/a.txt").c_str(), &st, 0), 0);
  EXPECT_EQ(st.st_size, 5);
  ::close(at);
  ASSERT_EQ(run({"rm", "-rf", "out"}), "");  // the scratch clean-up takes whole paths
}

// A fault inside the job's worker (here a progress sink that throws) still ends the job, with
// the archive jobs' answer for a worker that gave none, and the program goes on.
TEST_F(ExtractJob, AWorkerThatStopsWithoutAResultStillAnswers) {
  ExtractRequest request;
  request.progress = [](const FileProgress&) { throw std::runtime_error("a fault"); };
  // Stays empty until the callback has run, which keeps "no answer yet" apart from an answer that
  // is an error.
  std::optional<ExtractResult> result;
  // The answer arrives through the main context, so the loop below has to run it; without that the
  // callback would never be called and the wait would not end.
  extract_archive_async(target("a.zip", "fault"), request, adopt(g_cancellable_new()),
                        [&](ExtractResult made) { result = std::move(made); });
  while (!result) g_main_context_iteration(nullptr, TRUE);
  ASSERT_FALSE(*result);
  // The kind is TarDamaged although a.zip is no TAR: it is the general answer for a worker without
  // a result, not a finding about this archive.
  EXPECT_EQ(result->error().kind, Kind::TarDamaged) << result->error().message();
}

TEST_F(ExtractJob, ProgressNamesEachMemberAndEndsWithTheResult) {
  ASSERT_EQ(run({"python3", "-c", "import zipfile\nz=zipfile.ZipFile('one.zip','w')\nz.writestr('d/only.txt','1234')\n"
                                  "z.close()"}),
            "");
  struct Case {
    const char* archive;
    const char* name;
    std::vector<std::string> texts;  // each distinct text in order
  };
  // The one-file archive is there for the singular: "1/1 file" and "1 file", against "3/3 files"
  // and "3 files".
  const std::vector<Case> cases = {
      {"one.zip", "one", {"Checking the archive…", "Extracting d/only.txt · 1/1 file", "Extracted 1 file into one"}},
      {"a.zip",
       "three",
       {"Checking the archive…", "Extracting docs/a.txt · 1/3 files", "Extracting docs/b.txt · 2/3 files",
        "Extracting top.txt · 3/3 files", "Extracted 3 files into three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::vector<FileProgress> updates;
    ExtractRequest request;
    request.progress = [&](const FileProgress& update) { updates.push_back(update); };
    auto result = extract_archive(target(c.archive, c.name), request, nullptr);
    ASSERT_TRUE(result) << result.error().message();
    // A text may be reported several times in a row, so neighbours that are equal are folded into
    // one. A text that came back later would still show as a second entry.
    std::vector<std::string> texts;
    for (const FileProgress& update : updates)
      if (texts.empty() || texts.back() != update.text) texts.push_back(update.text);
    EXPECT_EQ(texts, c.texts);
    ASSERT_FALSE(updates.empty());
    // The closing update is complete: for a.zip its fraction is 1.0 and its items are 3 of 3, the
    // same count as the outcome's files.
    EXPECT_DOUBLE_EQ(updates.back().fraction, 1.0);
    EXPECT_EQ(updates.back().items, (std::pair<std::uint64_t, std::uint64_t>{result->files, result->files}));
  }
}

TEST_F(ExtractJob, TheWriteGuardIsAskedForEachPlaceOnceAndItsRefusalWritesNothing) {
  std::vector<std::string> asked;
  ExtractRequest request;
  // Refuses the second file, at a point where a job asking just before each write would already
  // have written docs/a.txt.
  request.write_guard = [&](const std::string& where) -> std::optional<NodeError> {
    asked.push_back(where);
    if (where.ends_with("/docs/b.txt")) return NodeError::failed("Not here.");
    return std::nullopt;
  };
  auto result = extract_archive(target("a.zip", "g"), request, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Not here.");
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
  // The guard hears of the final places below out/g, not of the staging folder, so its rules can
  // be written for paths the user knows.
  const std::string folder = uri(root_ / "out/g");
  // Places are asked from the outside in. docs appears once although two members lie in it, and
  // the refusal ends the questions, so top.txt is not asked about.
  EXPECT_EQ(asked, (std::vector<std::string>{uri(root_ / "out"), folder, folder + "/docs", folder + "/docs/a.txt",
                                             folder + "/docs/b.txt"}));
}

TEST_F(ExtractJob, APlaceWithoutALocalPathGetsTheFolderAndNothingIsReplaced) {
  show_sftp_staging();
  fs::create_directories(root_ / "out/taken");
  // The same folder on disk, addressed through a server URI. The job works through the URI, while
  // the checks read root_/out directly.
  const std::string out = staging_uri((root_ / "out").string());
  struct Case {
    const char* what;
    const char* name;
    const char* interfere_at;  // the progress text at which another hand takes the name
    std::optional<Kind> failure;
  };
  std::set<std::string> expected{"taken"};
  // The two clashes differ in kind. "taken" exists before the start and gives DestinationExists;
  // "late" is free at the start and appears while top.txt, the last member, is extracted, so only
  // the final step can meet it and the answer is Operation.
  for (const Case& c : {Case{"a new folder", "fresh", nullptr, std::nullopt},
                        Case{"a taken name", "taken", nullptr, Kind::DestinationExists},
                        Case{"a name taken while it is extracted", "late", "Extracting top.txt", Kind::Operation}}) {
    SCOPED_TRACE(c.what);
    ExtractRequest request;
    request.progress = [&](const FileProgress& update) {
      // The look at the disk keeps the file from being written again when the same progress text
      // is repeated.
      if (c.interfere_at != nullptr && update.text.starts_with(c.interfere_at) && !fs::exists(root_ / "out" / c.name))
        write(root_ / "out" / c.name, "someone else's");
    };
    auto result = extract_archive({uri(root_ / "a.zip"), out, c.name}, request, nullptr);
    if (c.failure) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *c.failure) << result.error().message();
      if (c.interfere_at != nullptr) {
        // The item that came in between has to survive with its content: the job fails instead of
        // replacing it.
        EXPECT_EQ(slurp(root_ / "out" / c.name), "someone else's");
        expected.insert(c.name);
      }
    } else {
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(result->folder_uri, out + "/" + c.name);
      EXPECT_EQ(slurp(root_ / "out" / c.name / "docs/a.txt"), "alpha");
      EXPECT_EQ(slurp(root_ / "out" / c.name / "docs/b.txt"), "beta");
      EXPECT_EQ(slurp(root_ / "out" / c.name / "top.txt"), "top");
      expected.insert(c.name);
    }
    EXPECT_EQ(out_names(), expected) << "no private folder is left in the destination";
  }
}

TEST_F(ExtractJob, CancellingMidwayLeavesNoStagingFolder) {
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  ExtractRequest request;
  // Cancels from inside the job when the second member is announced, so docs/a.txt has already had
  // its turn and there is work to clear away.
  request.progress = [&](const FileProgress& update) {
    if (update.text.starts_with("Extracting docs/b.txt")) g_cancellable_cancel(cancel.get());
  };
  auto result = extract_archive(target("a.zip", "c"), request, cancel.get());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::Cancelled);
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
  // The records folder may never have been made, which is as good as empty: either way no record
  // outlives the cancelled job.
  EXPECT_TRUE(!fs::exists(root_ / "records") || fs::is_empty(root_ / "records"));
}

TEST_F(ExtractJob, AStagingFolderThatCannotGoIsNamedWithTheFirstFailure) {
  // Root is not held back by folder permissions, so the removal would succeed and there would be
  // no leftovers to report.
  if (::geteuid() == 0) GTEST_SKIP() << "root removes items from read-only folders";
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  ExtractRequest request;
  const std::string out = (root_ / "out").string();
  request.progress = [&](const FileProgress& update) {
    // The destination turns read-only before the cancel is sent. In the other order the clean-up
    // could run while the folder is still writable, and the staging folder would go after all.
    if (!update.text.starts_with("Extracting docs/b.txt")) return;
    ::chmod(out.c_str(), 0555);
    g_cancellable_cancel(cancel.get());
  };
  // Write permission returns right after the job and before any assertion, since a failing ASSERT
  // leaves the test at once and the scratch clean-up must still be able to empty the folder.
  auto result = extract_archive(target("a.zip", "kept"), request, cancel.get());
  ::chmod(out.c_str(), 0755);
  ASSERT_FALSE(result);
  ASSERT_EQ(result.error().kind, Kind::ExtractionLeftovers) << result.error().message();
  const ArchiveLeftovers& left = *result.error().leftovers;
  // The cancel that ended the job stays the cause; the failed removal is added to it and does not
  // take its place.
  EXPECT_EQ(left.cause->kind, Kind::Cancelled);
  const auto staged = out_names();
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(left.staging_uri, uri(root_ / "out" / *staged.begin()));
  const std::string text = result.error().message();
  // What follows is the text of the failed removal itself, so only the part before it is compared.
  EXPECT_TRUE(text.starts_with("Operation cancelled.\nIncomplete extraction remains at " + left.staging_uri +
                               ". Inspect it before removing it. "))
      << text;
}

TEST_F(ExtractJob, AKilledExtractionIsRemovedAtTheNextStartAndNothingElseIs) {
  const std::string records = (root_ / "records").string();
  // A second process is killed in the middle of its extraction.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL cannot be caught, so the child gets no chance to clean up. If it were not killed, it
    // would leave with _exit and the WIFSIGNALED check would fail.
    ExtractRequest request;
    request.progress = [](const FileProgress& update) {
      if (update.text.starts_with("Extracting docs/b.txt")) ::raise(SIGKILL);
    };
    (void)extract_archive(target("a.zip", "killed"), request, nullptr);
    ::_exit(0);
  }
  int status = 0;
  // Waiting also reaps the child. Until then its process id would still exist, and its staging
  // folder would not count as abandoned.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto left = out_names();
  ASSERT_EQ(left.size(), 1u);
  const std::string staged = *left.begin();
  EXPECT_TRUE(staged.starts_with(".tidewell-extract-")) << staged;

  // A second record whose folder was swapped for a stranger's, and one of a running process.
  auto live = reserve_staging_folder(ItemRef::from_path(root_ / "out"), "live", false, nullptr);
  ASSERT_TRUE(live);
  fs::create_directories(root_ / "swap");
  auto swapped = reserve_staging_folder(ItemRef::from_path(root_ / "swap"), "swapped", false, nullptr);
  ASSERT_TRUE(swapped);
  const fs::path stranger = root_ / "swap" / swapped->name;
  // The recorded folder is moved away and another one is made under its name. The record's path
  // still leads somewhere, but no longer to the folder it was written for.
  fs::rename(stranger, root_ / "swap/ours");
  fs::create_directory(stranger);
  write(stranger / "theirs.txt", "theirs");
  // The records of this process stand for a process that is gone.
  for (const auto& entry : fs::directory_iterator(records))
    if (entry.path().filename() == swapped->name) {
      std::string text = slurp(entry.path());
      // A record starts with its owner's process id, up to the first space. Putting the killed
      // child's id there makes the record look abandoned, so only the check of the folder itself
      // can spare the other folder. The record of "live" keeps this process's id.
      text.replace(0, text.find(' '), std::to_string(child));
      write(entry.path(), text);
    }

  remove_abandoned_staging_folders(records);
  EXPECT_EQ(out_names(), (std::set<std::string>{live->name})) << "the killed extraction's folder went";
  EXPECT_EQ(slurp(stranger / "theirs.txt"), "theirs");
  // The swapped folder stays but its record goes, as does the killed child's, so later starts do
  // not come back to them.
  EXPECT_EQ(names(records), (std::set<std::string>{live->name}));
  (void)discard_staging(*live, ArchiveError::of(Kind::Cancelled));
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
}

TEST(StagingRemoval, GoneOnlyWhenTheFolderListsNoSuchName) {
  char* made = g_dir_make_tmp("tw-gone-XXXXXX", nullptr);
  const std::string root = made;
  g_free(made);
  fs::create_directory(root + "/present");
  const NodeError not_found{NodeError::Kind::NotFound, "gone"};
  struct Case {
    std::string path;
    NodeError failure;
    bool gone;
  };
  // Two things are needed for "gone": the failure says NotFound, and the parent folder can be
  // listed and lacks the name. "present" fails on the listing, PermissionDenied on the kind, and
  // the last case has no parent that could be listed.
  const std::vector<Case> cases = {
      {root + "/absent", not_found, true},
      {root + "/present", not_found, false},
      {root + "/absent", NodeError{NodeError::Kind::PermissionDenied, "no"}, false},
      {root + "/no-such-folder/absent", not_found, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_confirmed_gone(ItemRef::from_path(c.path), c.failure), c.gone) << c.path;
  fs::remove_all(root);
}

TEST_F(ExtractJob, AKilledJobsWorkFolderIsRemovedAtTheNextStartAndNothingElseIs) {
  const fs::path tmp = root_ / "tmp";
  fs::create_directories(tmp);
  // Makes a work folder with a file in it in a second process, which then waits for its end.
  const auto job_in_child = [&](const char* role, bool killed, int& to_child) -> pid_t {
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      // Both ways out of the child, SIGKILL and _exit, skip destructors, so the work folder stays
      // on disk after the process and only a later removal can take it.
      auto work = PrivateWorkFolder::make(role, tmp.string());
      if (!work) ::_exit(1);
      std::ofstream(work->path() + "/member") << "data";
      char byte = 0;
      (void)!::write(ready[1], "x", 1);
      // The ready byte is sent before this, so the parent never goes on without the folder being
      // there. An unkilled child waits for a byte, not just for a close, since it holds a copy of
      // the write end itself.
      if (killed) ::raise(SIGKILL);
      (void)!::read(hold[0], &byte, 1);
      ::_exit(0);
    }
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(hold[0]);
    to_child = hold[1];
    return child;
  };
  int unused = -1, running_hold = -1;
  const pid_t killed_extract = job_in_child("extract", true, unused);
  ::close(unused);
  const pid_t killed_compress = job_in_child("compress", true, unused);
  ::close(unused);
  // Reaps both killed children first, since an unreaped process still has its id and would look
  // alive.
  for (const pid_t pid : {killed_extract, killed_compress}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  const pid_t running = job_in_child("extract", false, running_hold);
  ASSERT_GT(running, 0);
  // Held in an optional so that the folder can be dropped at a chosen moment at the end. Moving it
  // out of the block must not remove it when the emptied original is destroyed.
  std::optional<PrivateWorkFolder> own;
  {
    auto made = PrivateWorkFolder::make("compress", tmp.string());
    ASSERT_TRUE(made) << made.error();
    own.emplace(std::move(*made));
  }
  // Strangers under names of the same form: a link to a folder, a file, and other names.
  fs::create_directories(root_ / "theirs");
  write(root_ / "theirs/kept.txt", "theirs");
  // The link and the file carry the id of a process that really is dead, so their names alone
  // would mark them for removal. What spares them is that they are not folders.
  const std::string dead = std::to_string(killed_extract);
  fs::create_directory_symlink(root_ / "theirs", tmp / ("tidewell-extract-" + dead + "-0-aaaaaa"));
  write(tmp / ("tidewell-compress-" + dead + "-0-bbbbbb"), "a file");
  fs::create_directory(tmp / "tidewell-extract-XXXXXX");
  fs::create_directory(tmp / "tidewell-other-1-0-cccccc");
  const std::set<std::string> before = names(tmp);
  // Four work folders, two killed, one running and one of this process, and four other items make
  // 8.
  ASSERT_EQ(before.size(), 8u);

  remove_abandoned_work_folders(tmp.string());
  std::set<std::string> after = names(tmp);
  std::set<std::string> removed;
  // Both sets are sorted, as set_difference requires; the result is what was there before and is
  // missing now.
  std::ranges::set_difference(before, after, std::inserter(removed, removed.end()));
  ASSERT_EQ(removed.size(), 2u) << "only the killed processes' folders go";
  for (const std::string& name : removed)
    EXPECT_TRUE(name.starts_with("tidewell-extract-" + dead + "-") ||
                name.starts_with("tidewell-compress-" + std::to_string(killed_compress) + "-"))
        << name;
  // With the slash at the end, the path exists only if it still leads to a folder.
  EXPECT_TRUE(fs::exists(own->path() + "/"));
  EXPECT_EQ(slurp(root_ / "theirs/kept.txt"), "theirs");

  // The running job's folder goes once its process has ended.
  (void)!::write(running_hold, "x", 1);
  ::close(running_hold);
  int status = 0;
  ASSERT_EQ(::waitpid(running, &status, 0), running);
  remove_abandoned_work_folders(tmp.string());
  // 8 less the two killed jobs' folders and the one whose process has just ended leaves 5: this
  // process's own folder and the four other items.
  EXPECT_EQ(names(tmp).size(), 5u);
  // The path is copied first, because own can no longer be asked for it after the reset.
  const std::string own_path = own->path();
  own.reset();
  EXPECT_FALSE(fs::exists(own_path)) << "a dropped work folder goes with what it holds";
}

TEST(ArchiveProgress, UpdatesNameTheMemberAndHoldTheirCounts) {
  struct Case {
    const char* path;
    std::uint64_t files_done, files_total, item_done, item_size;
    const char* name;
    double fraction;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> items;
  };
  // The name is the last part of the path, without a closing slash. The fraction is done over
  // size, held at 1.0 when 12 of 10 are reported and 0.0 for size 0. The items are capped too, 5
  // of 3 becoming 3 of 3, and are left out when the total is 0.
  const std::vector<Case> cases = {
      {"docs/sub/", 1, 4, 0, 0, "sub", 0.0, std::pair<std::uint64_t, std::uint64_t>{1, 4}},
      {"a.txt", 0, 1, 5, 10, "a.txt", 0.5, std::pair<std::uint64_t, std::uint64_t>{0, 1}},
      {"x/ü.bin", 2, 3, 12, 10, "ü.bin", 1.0, std::pair<std::uint64_t, std::uint64_t>{2, 3}},
      {"only/folders/", 0, 0, 0, 0, "folders", 0.0, std::nullopt},
      {"z", 5, 3, 1, 1, "z", 1.0, std::pair<std::uint64_t, std::uint64_t>{3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FileProgress update =
        archive_progress_update(7, 70, c.files_done, c.files_total, "msg", c.path, c.item_done, c.item_size);
    EXPECT_EQ(update.name, c.name);
    EXPECT_DOUBLE_EQ(update.fraction, c.fraction);
    EXPECT_EQ(update.items, c.items);
    // An update counts as the first of its item exactly when nothing of that item is done yet.
    EXPECT_EQ(update.first, c.item_done == 0);
    EXPECT_EQ(update.overall, 7u);
    EXPECT_EQ(update.run_total, 70u);
    EXPECT_EQ(update.text, "msg");
  }
}

TEST(ArchiveErrorText, CarriedNamesCausesAndTexts) {
  // The message has three parts in order: the cause, the place where the remains lie, and why they
  // could not be removed.
  const ArchiveError leftovers = ArchiveError::left_behind(
      Kind::ExtractionLeftovers, ArchiveError::of(Kind::DecompressionLimit), "file:///x/.s", NodeError::cancelled());
  EXPECT_EQ(leftovers.message(),
            "Decompression safety limit reached.\nIncomplete extraction remains at file:///x/.s. Inspect it before "
            "removing it. Operation cancelled.");
  // A leftovers error can itself be the cause of another. Its whole text then comes first, so both
  // places that need a look are named.
  const ArchiveError created = ArchiveError::left_behind(Kind::CreationLeftovers, leftovers, "file:///y",
                                                         NodeError::failed("Busy."));
  EXPECT_TRUE(created.message().starts_with(leftovers.message() + "\nThe incomplete archive remains at file:///y."));
  EXPECT_EQ(ArchiveError::link_outside("a/b").message(),
            "“a/b” is a link to a place outside the extracted folder. Nothing was extracted.");
  EXPECT_EQ(ArchiveError::with_name(Kind::EditNameTaken, "a/b").message(),
            "This archive already holds an item named a/b. Nothing was changed.");
  // Ready-made text is passed through as typed: braces in it are not filled in as with_name does
  // for its messages.
  EXPECT_EQ(ArchiveError::text("{name} as typed").message(), "{name} as typed");
  // A cancelled operation is still recognised as a cancellation after it has been wrapped, while
  // an ordinary failure is not.
  EXPECT_TRUE(ArchiveError::from_operation(NodeError::cancelled()).is_cancellation());
  EXPECT_FALSE(ArchiveError::from_operation(NodeError::failed("x")).is_cancellation());
}

}  // namespace
}  // namespace tw
