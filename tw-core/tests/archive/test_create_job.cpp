// The creation job on real folders: the kind each name asks for, the refusals that leave the
// folder as it was, the progress it reports, a cancelled or overtaken archive, remains it cannot
// remove, and the entry limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gunixoutputstream.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <sstream>

#include "tw-core/archive/create/create_job.hpp"
#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"
#include "tw-core/tests/gio_node/staging_server.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveError::Kind;

// Tests how an archive's kind and name are chosen, then runs the creation job on real folders and
// judges it by the files left behind, the error kinds and the progress reported. The CreateJob
// fixture lays out a small source tree and an empty out folder, and request() turns them into a
// job for one archive name. Many tests step in through the progress hook, cancelling or swapping
// files at a known entry, so they depend on the exact progress texts. Finished archives are read
// back with outside tools or the project's own reader.
TEST(ArchiveKinds, TheNameEndingDecidesInAnyCase) {
  struct Case {
    const char* name;
    ArchiveKind kind;
  };
  // A default kind is a ZIP, and endings that are not recognised fall back to it. That includes
  // a.tar.zst, a.txz and a.tbz, although the close relatives .tgz and .tbz2 are known.
  const ArchiveKind zip{};
  for (const Case& c : {Case{"a.TAR.GZ", {ArchiveFormat::Tar, StreamCompression::Gzip}},
                        Case{"a.tgz", {ArchiveFormat::Tar, StreamCompression::Gzip}},
                        Case{"a.tar.xz", {ArchiveFormat::Tar, StreamCompression::Xz}},
                        Case{"a.Tar.Bz2", {ArchiveFormat::Tar, StreamCompression::Bzip2}},
                        Case{"a.tbz2", {ArchiveFormat::Tar, StreamCompression::Bzip2}},
                        Case{".tar", {ArchiveFormat::Tar, StreamCompression::Plain}},
                        Case{"b.7Z", {ArchiveFormat::SevenZip, StreamCompression::Plain}}, Case{"a.tar.zst", zip},
                        Case{"a.txz", zip}, Case{"a.tbz", zip}, Case{"notes", zip}, Case{"a.zip", zip}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(archive_kind_for_name(c.name), c.kind);
  }
}

TEST(ArchiveKinds, QuickCompressionTriesAHundredNames) {
  struct Case {
    const char* base;
    const char* extension;
    const char* first;
    const char* second;
  };
  // Only the last ending of the base is dropped, so "a.b.c" gives "a.b", and a leading dot does
  // not start an ending, so ".config" stays whole. The number goes before the new extension, which
  // keeps the kind readable from the name.
  for (const Case& c : {Case{"report.pdf", ".zip", "report.zip", "report (2).zip"},
                        Case{".config", ".zip", ".config.zip", ".config (2).zip"},
                        Case{"photos", ".tar.gz", "photos.tar.gz", "photos (2).tar.gz"},
                        Case{"a.b.c", ".7z", "a.b.7z", "a.b (2).7z"}}) {
    SCOPED_TRACE(c.base);
    const auto names = archive_name_candidates(c.base, c.extension);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names[0], c.first);
    EXPECT_EQ(names[1], c.second);
  }
  // The first candidate has no number and the second is (2), so the hundredth is (100).
  EXPECT_EQ(archive_name_candidates("report.pdf", ".zip").back(), "report (100).zip");
}

// The source tree makes five archive entries: docs/, docs/a.txt, docs/deep/, docs/deep/b.txt and
// top.txt. Three of them are files. Progress texts such as (2/5), item counts of 5 and file counts
// of 3 in the tests below all rest on this layout, so adding a file here changes them.
class CreateJob : public test::ArchiveScratch {
 protected:
  void SetUp() override {
    ArchiveScratch::SetUp();
    fs::create_directories(root_ / "src/docs/deep");
    fs::create_directories(root_ / "out");
    write(root_ / "src/docs/a.txt", "alpha");
    write(root_ / "src/docs/deep/b.txt", test::noise(50'000));
    write(root_ / "src/top.txt", "top");
  }
  // Builds a new request on each call, so a test can change one field without touching another
  // case.
  ArchiveCreateRequest request(std::string name) const {
    return {{uri(root_ / "src/docs"), uri(root_ / "src/top.txt")}, uri(root_ / "out"), std::move(name), std::nullopt};
  }
};

TEST_F(CreateJob, RefusalsLeaveTheFolderAsItWas) {
  // The relative target resolves from root_, so the link leads to the real out folder. The refusal
  // is therefore about the link itself and not about a missing destination.
  fs::create_directory_symlink("out", root_ / "link");
  write(root_ / "out/taken.zip", "mine");
  // An empty text means that only the error kind is compared for that case.
  struct Case {
    const char* what;
    ArchiveCreateRequest request;
    ArchiveJobHooks hooks;
    Kind kind;
    std::string text;
  };
  ArchiveCreateRequest through_link = request("a.zip");
  through_link.destination = uri(root_ / "link");
  ArchiveCreateRequest nothing = request("a.zip");
  nothing.items.clear();
  ArchiveCreateRequest twice = request("a.zip");
  // The second docs is the same folder, and both copies would claim the name docs at the top of
  // the archive.
  twice.items.push_back(uri(root_ / "src/docs"));
  // Answers only for the address of the archive itself and lets any other address through, so the
  // refusal in its case is tied to the target.
  const ArchiveWriteGuard guard = [](const std::string& at) -> std::optional<NodeError> {
    if (at.ends_with("a.zip")) return NodeError::failed("Not on this drive.");
    return std::nullopt;
  };
  // A cancellation handed back by the guard has to come out as Cancelled and not be wrapped as a
  // failed operation.
  const ArchiveWriteGuard cancelling = [](const std::string&) -> std::optional<NodeError> {
    return NodeError::cancelled();
  };
  const std::vector<Case> cases = {
      {"a link to a folder", through_link, {}, Kind::DestinationNotReal,
       "Choose a real destination folder, not a link or server listing."},
      {"a taken name", request("taken.zip"), {}, Kind::OutputExists,
       "An item with this name already exists. Nothing was replaced."},
      {"no items", nothing, {}, Kind::NothingToCompress, "Select files or folders to compress."},
      {"one name twice", twice, {}, Kind::DuplicateSourceNames, ""},
      {"a name with a slash", request("a/b.zip"), {}, Kind::Message, ""},
      {"the guard on the target", request("a.zip"), {{}, guard}, Kind::Operation, "Not on this drive."},
      {"a cancelled guard", request("a.zip"), {{}, cancelling}, Kind::Cancelled, "Operation cancelled."},
  };
  // The folder is listed after each case, so a leftover is blamed on the case that made it. The
  // contents of taken.zip are compared once at the end, since a replaced file would still have the
  // same name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = run_create_archive(c.request, c.hooks, nullptr);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, c.kind) << made.error().message();
    if (!c.text.empty()) {
      EXPECT_EQ(made.error().message(), c.text);
    }
    EXPECT_EQ(entry_names(root_ / "out"), (std::set<std::string>{"taken.zip"}));
  }
  EXPECT_EQ(slurp(root_ / "out/taken.zip"), "mine");
}

TEST_F(CreateJob, MakesTheArchiveOffTheMainLoopAndSaysHowItWent) {
  // The first name is in upper case to show that the spelling survives in the result's address and
  // on disk while the kind is still recognised.
  for (const char* name : {"pack.TAR.GZ", "pack.7z", "pack.zip"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> texts;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> last_items;
    // Per entry: a folder counts among the entries but not among the files.
    std::vector<std::string> entry_counts;
    ArchiveJobHooks hooks;
    GThread* main_thread = g_thread_self();
    // Runs on a worker thread and fills the locals above by reference. The main thread reads them
    // only after the result has arrived.
    hooks.progress = [&](const FileProgress& update) {
      EXPECT_NE(g_thread_self(), main_thread) << "the job runs in the worker pool";
      texts.push_back(update.text);
      // Stored before the early returns below, so the closing "Compressed" report counts as well.
      last_items = update.items;
      // The opening and closing reports belong to no single entry, so they are kept out of the
      // per-entry counts.
      if (!update.text.starts_with("Compressing ")) return;
      // A file's data chunks repeat its entry's text: one count per entry.
      if (texts.size() >= 2 && texts[texts.size() - 2] == update.text) return;
      // Folders are recognised by their text: the slash right before the counter is there for
      // docs/ and docs/deep/ but not for the files inside them.
      const bool folder = update.text.starts_with("Compressing docs/ (") || update.text.starts_with("Compressing docs/deep/ (");
      entry_counts.push_back(std::string(folder ? "folder " : "file ") +
                             (update.items ? std::to_string(update.items->first) + "/" + std::to_string(update.items->second)
                                           : "-"));
    };
    std::optional<ArchiveCreateResult> result;
    // The outcome is delivered through the callback while the loop below turns the main context.
    // Without that loop the test would go on with an empty result.
    create_archive_async(request(name), hooks, adopt(g_cancellable_new()),
                         [&](ArchiveCreateResult made) { result = std::move(made); });
    while (!result) g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(*result) << result->error().message();
    EXPECT_EQ((*result)->archive_uri, uri(root_ / "out" / name));
    EXPECT_EQ((*result)->item_count, 5u);
    // Seven is the least there can be: one opening text, five entries and one closing text. Data
    // chunks of a file may add more.
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts.front(), std::string("Preparing ") + name + "…");
    EXPECT_EQ(texts[1], "Compressing docs/ (1/5)");
    EXPECT_EQ(texts.back(), std::string("Compressed ") + name);
    // The last report counts all three files as done; the two folders are not part of either
    // number.
    EXPECT_EQ(last_items, (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
    std::vector<std::string> files_only;
    for (const std::string& counts : entry_counts)
      if (counts.starts_with("file ")) files_only.push_back(counts);
    // Each file's report gives the number of files finished before it, so the first says 0/3 and
    // the third 2/3. The full 3/3 comes only with the closing report.
    EXPECT_EQ(files_only, (std::vector<std::string>{"file 0/3", "file 1/3", "file 2/3"}));
    EXPECT_EQ(std::ranges::count(entry_counts, "folder -"), 2) << "folders carry no file count";
    // bsdtar recognises the format from the contents, so one command can list all three archives.
    const std::string listing = run({"bsdtar", "-tf", (root_ / "out" / name).string()});
    for (const char* member : {"docs/a.txt", "docs/deep/b.txt", "top.txt"})
      EXPECT_NE(listing.find(member), std::string::npos) << listing;
  }
  // With -t gzip only tests the data and prints nothing when it is sound, so empty output proves
  // the compression.
  EXPECT_EQ(run({"gzip", "-t", (root_ / "out/pack.TAR.GZ").string()}), "") << "an upper-case .TAR.GZ is gzip-compressed";
}

// A new archive is made as the user's other new files are: 0666 less the umask.
// A fault inside the job's worker (here a progress sink that throws) still ends the job, with
// the archive jobs' answer for a worker that gave none, and the program goes on.
TEST_F(CreateJob, AWorkerThatStopsWithoutAResultStillAnswers) {
  ArchiveJobHooks hooks;
  // Throws on every call, so the job stops at its first report and never produces a result of its
  // own.
  hooks.progress = [](const FileProgress&) { throw std::runtime_error("a fault"); };
  std::optional<ArchiveCreateResult> result;
  // The wait below ends only if the callback runs. A fault that swallowed the answer would leave
  // the test hanging here rather than failing an assertion.
  create_archive_async(request("fault.zip"), hooks, adopt(g_cancellable_new()),
                       [&](ArchiveCreateResult made) { result = std::move(made); });
  while (!result) g_main_context_iteration(nullptr, TRUE);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind, Kind::TarDamaged) << result->error().message();
}

TEST_F(CreateJob, ANewArchiveTakesTheUmaskOfTheUser) {
  struct Case {
    mode_t umask;
    const char* name;
    unsigned mode;
  };
  // The mode is 0666 with the umask's bits cleared: 0027 takes write from the group and everything
  // from others, which gives 0640, and 0077 leaves 0600. Each row uses another format, so the rule
  // is checked for all of them.
  for (const Case& c : {Case{0022, "a.zip", 0644}, Case{0002, "b.tar", 0664}, Case{0027, "c.7z", 0640},
                        Case{0077, "d.tar.gz", 0600}}) {
    SCOPED_TRACE(c.name);
    // The umask belongs to the whole process. It is put back right after the job and before any
    // assertion can leave the test, so a failure here does not change the modes of files made by
    // later tests.
    const mode_t before = ::umask(c.umask);
    auto made = run_create_archive(request(c.name), {}, nullptr);
    ::umask(before);
    ASSERT_TRUE(made) << made.error().message();
    struct stat st{};
    ASSERT_EQ(::stat((root_ / "out" / c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// A big file is not one silent step: its bytes are told as they are written, each report
// counting what was read of it so far, up to its size.
TEST_F(CreateJob, ALargeFileReportsItsBytesWhileItIsWritten) {
  constexpr std::uint64_t kSize = 1'000'000;
  write(root_ / "src/big.bin", test::noise(kSize));
  // Plain TAR, compressed TAR, ZIP and 7z are all run, since each must report bytes during the
  // file and not just at its ends.
  for (const char* name : {"big.tar", "big.tar.xz", "big.zip", "big.7z"}) {
    SCOPED_TRACE(name);
    std::vector<std::uint64_t> counts;
    std::vector<std::uint64_t> overall;
    ArchiveJobHooks hooks;
    hooks.progress = [&](const FileProgress& update) {
      // Keeps only the reports of the one entry and drops the opening and closing texts, whose
      // counts would disturb the order checked below.
      if (update.text != "Compressing big.bin (1/1)") return;
      EXPECT_EQ(update.total, kSize);
      counts.push_back(update.count);
      overall.push_back(update.overall);
    };
    // A single file is chosen so that the bytes of the whole job and those of the file must agree
    // in every report.
    ArchiveCreateRequest big{{uri(root_ / "src/big.bin")}, uri(root_ / "out"), name, std::nullopt};
    auto made = run_create_archive(big, hooks, nullptr);
    ASSERT_TRUE(made) << made.error().message();
    // Three is the least that can show movement: one report at 0, one in between and one at the
    // full size.
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts.front(), 0u);
    EXPECT_EQ(counts.back(), kSize);
    EXPECT_TRUE(std::ranges::any_of(counts, [](std::uint64_t n) { return n > 0 && n < kSize; }))
        << "reports come before the file ends";
    // Sorted allows equal neighbours, so a repeated count is accepted but a count that falls back
    // is not.
    EXPECT_TRUE(std::ranges::is_sorted(counts));
    EXPECT_EQ(overall, counts) << "no bytes came before this file";
  }
}

TEST_F(CreateJob, ACancelledArchiveIsRemovedOrNamedWhereItStays) {
  for (bool removable : {true, false}) {
    SCOPED_TRACE(removable ? "removable" : "in a folder that no longer takes changes");
    Ref<GCancellable> cancel = adopt(g_cancellable_new());
    ArchiveJobHooks hooks;
    hooks.progress = [&](const FileProgress& update) {
      // At the second entry the archive already exists in the destination, so there is an
      // incomplete file to deal with when the job is cancelled.
      if (!update.text.ends_with("(2/5)")) return;
      // Without write permission on the folder its entries cannot be deleted, yet a file that is
      // already open can still be written. The cleanup therefore fails while the job itself does
      // not. The mode is restored right after the call so that the folder can be used again.
      if (!removable) ::chmod((root_ / "out").c_str(), 0555);
      g_cancellable_cancel(cancel.get());
    };
    auto made = run_create_archive(request("cut.zip"), hooks, cancel.get());
    ::chmod((root_ / "out").c_str(), 0755);
    ASSERT_FALSE(made);
    if (removable) {
      EXPECT_EQ(made.error().kind, Kind::Cancelled);
      EXPECT_TRUE(entry_names(root_ / "out").empty());
    } else {
      // The kind changes from Cancelled to CreationLeftovers because the user now has something to
      // act on. The message keeps the first reason and adds the address of what remains.
      ASSERT_EQ(made.error().kind, Kind::CreationLeftovers);
      EXPECT_TRUE(made.error().message().starts_with("Operation cancelled.\nThe incomplete archive remains at " +
                                                     uri(root_ / "out/cut.zip") + ". Inspect it before removing it. "))
          << made.error().message();
      EXPECT_EQ(entry_names(root_ / "out"), (std::set<std::string>{"cut.zip"}));
      fs::remove(root_ / "out/cut.zip");
    }
  }
}

TEST_F(CreateJob, AnArchiveReplacedWhileWrittenIsLeftAlone) {
  ArchiveJobHooks hooks;
  hooks.progress = [&](const FileProgress& update) {
    // The last entry is the moment to step in: the archive is still being written, and renaming it
    // leaves the job's open file intact under the name moved.tar.
    if (!update.text.ends_with("(5/5)")) return;
    fs::rename(root_ / "out/late.tar", root_ / "out/moved.tar");
    // A different file now sits under the archive's name. The job has to notice that the name no
    // longer leads to the file it wrote.
    write(root_ / "out/late.tar", "someone else's");
  };
  auto made = run_create_archive(request("late.tar"), hooks, nullptr);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), "The new archive was moved or replaced while it was written. Nothing was removed.");
  // Neither file may go: the one under the name belongs to someone else, and the moved one is no
  // longer where the job put it.
  EXPECT_EQ(slurp(root_ / "out/late.tar"), "someone else's");
  EXPECT_TRUE(fs::exists(root_ / "out/moved.tar"));
}

// Private folders of the job's own left in the temporary folder.
std::set<std::string> local_stages() {
  // Returned as a set of full paths so that a listing from before can be compared with one from
  // after. Folders that were already there then do not count against the job.
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(g_get_tmp_dir()))
    if (entry.path().filename().string().starts_with("tidewell-compress-")) out.insert(entry.path().string());
  return out;
}

// A destination without a local path, as network shares are: the archive is written straight in
// under a private name and moved to its own without replacing anything.
TEST_F(CreateJob, APlaceWithoutALocalPathGetsTheArchiveAndNothingIsReplaced) {
  show_sftp_staging();
  write(root_ / "out/taken.7z", "mine");
  // One folder seen two ways: the job gets an address without a local path, while the checks read
  // root_/out straight from disk.
  const std::string out = staging_uri((root_ / "out").string());
  const auto stages_before = local_stages();
  // What another hand does during the job: nothing, cancel it, put a file under the archive's
  // final name, or replace a source file with a pipe.
  enum class Hand { None, Cancel, TakeName, SwapSource };
  struct Case {
    const char* what;
    std::string destination;
    const char* name;
    const char* interfere_at;  // the progress text at which another hand steps in
    Hand hand;
    std::optional<Kind> failure;
    const char* check;  // the outside tool that reads the archive back
  };
  // The rows share one destination and run in order, so archives made by earlier rows are still
  // there for later ones. A null interfere_at means that nobody steps in, and check is set just
  // for the rows that succeed.
  const std::vector<Case> cases = {
      {"a ZIP", out, "pack.zip", nullptr, Hand::None, std::nullopt, "unzip -l"},
      {"a gzip TAR", out, "pack.tar.gz", nullptr, Hand::None, std::nullopt, "bsdtar -tf"},
      {"a compressed TAR", out, "pack.tar.xz", nullptr, Hand::None, std::nullopt, "bsdtar -tf"},
      {"a 7z archive, which is written with seeks", out, "pack.7z", nullptr, Hand::None, std::nullopt, "7z l"},
      {"a taken name", out, "taken.7z", nullptr, Hand::None, Kind::OutputExists, nullptr},
      {"a name taken while it is written", out, "late.zip", "(5/5)", Hand::TakeName, Kind::OutputExists, nullptr},
      {"a ZIP cancelled while it is written", out, "cut.zip", "(2/5)", Hand::Cancel, Kind::Cancelled, nullptr},
      {"a 7z cancelled while it is written", out, "cut.7z", "(4/5)", Hand::Cancel, Kind::Cancelled, nullptr},
      {"a source that fails while it is written", out, "broken.tar.gz", "(5/5)", Hand::SwapSource,
       Kind::SourceChanged, nullptr},
      {"a file for a folder", out + "/taken.7z", "a.zip", nullptr, Hand::None, Kind::DestinationNotReal, nullptr},
      {"a server listing", "smb://nas.invalid/", "a.zip", nullptr, Hand::None, Kind::DestinationNotReal, nullptr},
  };
  // Grows as the rows go by, with each finished archive and the foreign late.zip. Comparing the
  // whole folder with it after every row catches a private name left behind.
  std::set<std::string> expected{"taken.7z"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveCreateRequest made_for = request(c.name);
    made_for.destination = c.destination;
    Ref<GCancellable> cancel = adopt(g_cancellable_new());
    ArchiveJobHooks hooks;
    // What the destination and the temporary folder hold as the last entry is written.
    std::set<std::string> during;
    std::set<std::string> stages_during;
    hooks.progress = [&](const FileProgress& update) {
      // Taken once, at the first report of the last entry. Later reports of that entry find the
      // set filled, since taken.7z is always in the listing.
      if (update.text.ends_with("(5/5)") && during.empty()) {
        during = entry_names(root_ / "out");
        stages_during = local_stages();
      }
      if (c.interfere_at == nullptr || !update.text.ends_with(c.interfere_at)) return;
      if (c.hand == Hand::Cancel) g_cancellable_cancel(cancel.get());
      // The private name is still in use at this point, so the clash appears only when the
      // finished archive is moved to its own name. That move has to refuse rather than replace.
      if (c.hand == Hand::TakeName) write(root_ / "out" / c.name, "someone else's");
      if (c.hand == Hand::SwapSource) {
        fs::remove(root_ / "src/top.txt");
        // The file was gathered as a regular file and is a pipe by the time it is read. The job
        // has to report the change and not wait on a pipe that nobody writes to.
        ASSERT_EQ(::mkfifo((root_ / "src/top.txt").c_str(), 0600), 0);
      }
    };
    auto made = run_create_archive(made_for, hooks, cancel.get());
    // Puts the regular file back before the next row uses the same source tree.
    if (c.hand == Hand::SwapSource) {
      fs::remove(root_ / "src/top.txt");
      write(root_ / "src/top.txt", "top");
    }
    if (c.failure) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().kind, *c.failure) << made.error().message();
      // The foreign file is checked for its contents and from here on belongs to the expected
      // listing.
      if (c.hand == Hand::TakeName) {
        EXPECT_EQ(slurp(root_ / "out" / c.name), "someone else's");
        expected.insert(c.name);
      }
    } else {
      ASSERT_TRUE(made) << made.error().message();
      // The result gives the final address, not the private name the archive was written under.
      EXPECT_EQ(made->archive_uri, out + "/" + c.name);
      EXPECT_EQ(made->item_count, 5u);
      EXPECT_EQ(stages_during, stages_before) << "nothing is written aside first";
      // The length of 56 is the prefix of 19 characters, 32 characters between and the suffix of
      // 5. Exactly one such name may be there while the last entry is written.
      EXPECT_EQ(std::ranges::count_if(during, [](const std::string& n) {
                  return n.starts_with(".tidewell-compress-") && n.ends_with(".part") && n.size() == 56;
                }),
                1) << "the archive is written under its private name in the destination";
      expected.insert(c.name);
      // The check already holds a command and its options, so it goes through the shell, and only
      // the path is quoted.
      const std::string listing = run({"sh", "-c", std::string(c.check) + " " + quote((root_ / "out" / c.name).string())});
      for (const char* member : {"docs/a.txt", "docs/deep/b.txt", "top.txt"})
        EXPECT_NE(listing.find(member), std::string::npos) << listing;
    }
    EXPECT_EQ(entry_names(root_ / "out"), expected) << "no private name is left in the destination";
    EXPECT_EQ(local_stages(), stages_before);
  }
  EXPECT_EQ(slurp(root_ / "out/taken.7z"), "mine");
}

// A stream's own failure is the one reported, not whatever errno held; a 7z into a stream that
// cannot seek is refused before a byte is written.
TEST_F(CreateJob, WritingIntoAStreamReportsTheStreamsFailure) {
  // Gathering is done once and apart from writing, so any failure below comes from the stream.
  auto gathered = gather_archive_items({uri(root_ / "src/docs"), uri(root_ / "src/top.txt")}, nullptr);
  ASSERT_TRUE(gathered) << gathered.error().message();
  struct Case {
    const char* what;
    ArchiveKind kind;
    bool pipe;  // else a memory stream of a fixed 2 KiB
    Kind failure;
  };
  for (const Case& c : {Case{"a ZIP too big for it", {}, false, Kind::Operation},
                        Case{"a gzip TAR too big for it", {ArchiveFormat::Tar, StreamCompression::Gzip}, false,
                             Kind::Operation},
                        Case{"a 7z into a pipe", {ArchiveFormat::SevenZip, StreamCompression::Plain}, true,
                             Kind::NotWritableHere7z}}) {
    SCOPED_TRACE(c.what);
    int pipe_ends[2] = {-1, -1};
    Ref<GOutputStream> stream;
    // Far too small for the tree, whose b.txt alone has 50'000 bytes.
    std::vector<char> room(2048);
    if (c.pipe) {
      ASSERT_EQ(::pipe(pipe_ends), 0);
      // TRUE makes the stream close the write end itself, so the test closes only the read end.
      stream = adopt(g_unix_output_stream_new(pipe_ends[1], TRUE));
    } else {
      // With no function to grow the buffer, GLib's memory stream fails with a no-space error once
      // the 2048 bytes are full.
      stream = adopt(g_memory_output_stream_new(room.data(), room.size(), nullptr, nullptr));
    }
    errno = EINTR;  // what a fallback on errno would wrongly report
    auto written = create_archive({}, *gathered, stream.get(), c.kind.format, c.kind.compression, 6, nullptr);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, c.failure) << written.error().message();
    if (c.failure == Kind::Operation) {
      // The inner error is optional, so its presence is asserted before its kind is read.
      ASSERT_TRUE(written.error().operation);
      EXPECT_EQ(written.error().operation->kind, NodeError::Kind::NoSpace) << written.error().message();
    }
    if (c.pipe) {
      // The stream still holds the write end, so a blocking read of an empty pipe would wait
      // forever. Without blocking, the read gives -1 when there is nothing; a stray byte would
      // make it 1.
      ASSERT_EQ(::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);
      char byte = 0;
      EXPECT_EQ(::read(pipe_ends[0], &byte, 1), -1) << "nothing was written";
      ::close(pipe_ends[0]);
    }
  }
}

// The chosen items become entries and left-out items as the walk finds them: local links as
// what they point at, loops, broken links, special files and names that are not text left out.
TEST_F(CreateJob, GatheringFollowsLocalLinksAndLeavesOutWhatCannotBeArchived) {
  const fs::path g = root_ / "g";
  fs::create_directories(g / "one/a");
  fs::create_directories(g / "two/a");
  fs::create_directories(g / "real/sub");
  write(g / "real/sub/f.txt", "ff");
  fs::create_directory_symlink("real", g / "shortcut");
  fs::create_directory_symlink("..", g / "real/sub/up");      // back to real: a loop
  fs::create_directory_symlink("../..", g / "real/sub/top");  // the chosen item's own folder
  fs::create_symlink("nowhere", g / "real/broken");
  fs::create_directories(g / "fifo");
  ASSERT_EQ(::mkfifo((g / "fifo/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((g / "lonely").c_str(), 0600), 0);
  // Two names that differ only in case need a file system that tells them apart. The gathering has
  // to do so as well and must not call them duplicates.
  write(g / "A", "upper");
  write(g / "a", "lower");
  // The byte FF never occurs in UTF-8, so this name cannot be text. The same holds for FE in the
  // folder below.
  write(g / std::string("bad\xff.txt"), "?");
  fs::create_directories(g / "odd");
  write(g / "odd" / std::string("x\xfe"), "?");
  // Links inside a chosen folder: to a folder elsewhere, to a folder of its own, to a file.
  fs::create_directories(g / "tree/sub");
  write(g / "tree/sub/s.txt", "sss");
  fs::create_directory_symlink("../real", g / "tree/away");
  fs::create_directory_symlink("sub", g / "tree/sibling");
  fs::create_symlink("../real/sub/f.txt", g / "tree/file-elsewhere");
  fs::create_directory_symlink("..", g / "tree/sub/up");
  // Fixed at 0600 whatever the umask, because the mode stored for this file is compared further
  // down.
  fs::permissions(g / "real/sub/f.txt", fs::perms::owner_read | fs::perms::owner_write);
  using Entries = std::vector<std::string>;
  using LeftOut = std::vector<std::pair<std::string, LeftOutKind>>;
  // Entries are sorted before they are compared, but the left-out items are not, so their order is
  // part of what each case expects. The total counts file bytes only.
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::optional<Kind> failure;
    Entries entries;  // sorted, a folder with "/"
    LeftOut left_out;
    std::uint64_t total = 0;
  };
  // The tree's total of 10 counts followed links by their contents: f.txt's 2 bytes twice, through
  // away and file-elsewhere, and s.txt's 3 bytes twice, through sibling and sub. A lone pipe
  // leaves nothing to compress, while a folder holding only a pipe still counts as an entry
  // itself. The unreadable name is reported with the replacement character U+FFFD, written here as
  // EF BF BD.
  const std::vector<Case> cases = {
      {"a link to a folder, with a loop back inside", {"shortcut"}, std::nullopt,
       {"shortcut/", "shortcut/sub/", "shortcut/sub/f.txt"},
       {{"shortcut/broken", LeftOutKind::BrokenLink},
        {"shortcut/sub/top", LeftOutKind::LinkLoop},
        {"shortcut/sub/up", LeftOutKind::LinkLoop}},
       2},
      // Walked as the folders they lead to; only the loop back up is left out.
      {"links to folders inside a chosen folder", {"tree"}, std::nullopt,
       {"tree/", "tree/away/", "tree/away/sub/", "tree/away/sub/f.txt", "tree/file-elsewhere", "tree/sibling/",
        "tree/sibling/s.txt", "tree/sub/", "tree/sub/s.txt"},
       {{"tree/away/broken", LeftOutKind::BrokenLink},
        {"tree/away/sub/top", LeftOutKind::LinkLoop},
        {"tree/away/sub/up", LeftOutKind::LinkLoop},
        {"tree/sibling/up", LeftOutKind::LinkLoop},
        {"tree/sub/up", LeftOutKind::LinkLoop}},
       10},
      {"a folder holding only a pipe", {"fifo"}, std::nullopt, {"fifo/"}, {{"fifo/pipe", LeftOutKind::Special}}, 0},
      {"only special files", {"lonely"}, Kind::NothingToCompress, {}, {}},
      {"names that differ in case", {"a", "A"}, std::nullopt, {"A", "a"}, {}, 10},
      {"one name from two folders", {"one/a", "two/a"}, Kind::DuplicateSourceNames, {}, {}},
      {"a name inside that is not text", {"odd"}, std::nullopt, {"odd/"},
       {{"odd/x\xef\xbf\xbd", LeftOutKind::UnreadableName}}, 0},
      // Its address is refused as it is normalised.
      {"a chosen name that is not text", {"odd", std::string("bad\xff.txt")}, Kind::Message, {}, {}},
      {"nothing chosen", {}, Kind::NothingToCompress, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> locations;
    for (const std::string& item : c.items) {
      // GLib percent-encodes the raw bytes of the path, so even a name that is not text gets an
      // address to hand to the job.
      GLibPtr<char> text{g_filename_to_uri((g / item).c_str(), nullptr, nullptr)};
      locations.emplace_back(text.get());
    }
    auto gathered = gather_archive_items(locations, nullptr);
    if (c.failure) {
      ASSERT_FALSE(gathered);
      EXPECT_EQ(gathered.error().kind, *c.failure) << gathered.error().message();
      continue;
    }
    ASSERT_TRUE(gathered) << gathered.error().message();
    Entries entries;
    // The slash marks folders in the comparison only; the gathered name does not carry it.
    for (const GatheredEntry& entry : gathered->entries) entries.push_back(entry.name + (entry.folder ? "/" : ""));
    std::ranges::sort(entries);
    EXPECT_EQ(entries, c.entries);
    LeftOut left_out;
    for (const LeftOutItem& item : gathered->left_out) left_out.emplace_back(item.path, item.reason);
    EXPECT_EQ(left_out, c.left_out);
    EXPECT_EQ(gathered->total_size, c.total);
  }
  // A followed link's member holds the target's bytes, and each folder comes before its content.
  auto made = run_create_archive({{uri(g / "shortcut")}, uri(root_ / "out"), "s.zip", std::nullopt}, {}, nullptr);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->left_out.size(), 3u);
  // With -p unzip writes just the member's bytes, so the output is the file's content and nothing
  // else.
  EXPECT_EQ(run({"unzip", "-p", (root_ / "out/s.zip").string(), "shortcut/sub/f.txt"}), "ff");
  // The names come in the order they are stored, which shows that each folder comes before its
  // content.
  EXPECT_EQ(run({"sh", "-c", "unzip -Z1 " + quote((root_ / "out/s.zip").string())}),
            "shortcut/\nshortcut/sub/\nshortcut/sub/f.txt\n");

  // Every format stores what the links inside lead to, a file with the mode of the file it
  // reaches, and names the links that led outside the chosen folder.
  for (const char* name : {"tree.tar", "tree.zip", "tree.7z"}) {
    SCOPED_TRACE(name);
    auto tree = run_create_archive({{uri(g / "tree")}, uri(root_ / "out"), name, std::nullopt}, {}, nullptr);
    ASSERT_TRUE(tree) << tree.error().message();
    // Read back with the project's own reader, so one set of checks serves all three formats.
    auto archive = test::open_archive(uri(root_ / "out" / name));
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ(test::read_member(*archive, test::index_of(*archive, "tree/file-elsewhere")), "ff");
    EXPECT_EQ(test::read_member(*archive, test::index_of(*archive, "tree/away/sub/f.txt")), "ff");
    EXPECT_EQ(test::read_member(*archive, test::index_of(*archive, "tree/sibling/s.txt")), "sss");
    const ArchiveMember& away = archive->members()[test::index_of(*archive, "tree/away/sub/f.txt")];
    // The Unix mode sits in the upper 16 bits of the attributes, hence the shift; the mask drops
    // the file type. The expected 0600 is the mode set on f.txt above, reached here through the
    // link tree/away.
    EXPECT_EQ((away.external_attributes >> 16) & 0777, 0600u);
    // An absent table of link targets and an empty one mean the same here: every link was stored
    // as what it leads to.
    EXPECT_TRUE(!archive->link_targets() || archive->link_targets()->empty()) << "no member is a link";
    LeftOut left_out;
    for (const LeftOutItem& item : tree->left_out) left_out.emplace_back(item.path, item.reason);
    EXPECT_EQ(left_out, (LeftOut{{"tree/away/broken", LeftOutKind::BrokenLink},
                                 {"tree/away/sub/top", LeftOutKind::LinkLoop},
                                 {"tree/away/sub/up", LeftOutKind::LinkLoop},
                                 {"tree/sibling/up", LeftOutKind::LinkLoop},
                                 {"tree/sub/up", LeftOutKind::LinkLoop}}));
    // Targets are given as full resolved paths. The link tree/sibling is not named because it
    // leads to a folder inside the chosen one.
    EXPECT_EQ(tree->followed_outside, (std::vector<FollowedLink>{{"tree/away", (g / "real").string()},
                                                                 {"tree/file-elsewhere", (g / "real/sub/f.txt").string()}}));
  }
}

// The permission bits of every file and folder travel in each format, also those of a file that
// a link inside the chosen folder leads to, read back with each format's own tool; the outcome
// names the links that led outside what was chosen.
TEST_F(CreateJob, EveryFormatKeepsThePermissionBitsAndNamesLinksLeadingOutside) {
  const fs::path keep = root_ / "keep";
  fs::create_directories(keep / "sub");
  write(keep / "plain.txt", "plain");
  write(keep / "sub/inner.txt", "inner");
  // Lies next to the chosen folder and not in it, so the link keep/private is the one that leads
  // outside.
  write(root_ / "secret.txt", "secret");
  fs::create_symlink("../secret.txt", keep / "private");
  fs::create_symlink("plain.txt", keep / "again");  // leads to a chosen file: not named
  using P = fs::perms;
  // The modes are set one by one so that the umask plays no part, and each differs from its
  // neighbours: 0640, 0755, 0600, 0750 and 0700. A format that fell back to a default would show
  // up.
  fs::permissions(keep / "plain.txt", P::owner_read | P::owner_write | P::group_read);
  fs::permissions(keep / "sub/inner.txt", P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
  fs::permissions(root_ / "secret.txt", P::owner_read | P::owner_write);
  fs::permissions(keep / "sub", P::owner_all | P::group_read | P::group_exec);
  fs::permissions(keep, P::owner_all);
  // Member path and its mode as `ls -l` shows it, in path order.
  using Modes = std::map<std::string, std::string>;
  // Links appear as plain files with the mode of the file they reach: again has the 0640 of
  // plain.txt and private the 0600 of secret.txt. A "l" in the first column would mean that the
  // link itself was stored.
  const Modes wanted = {{"keep", "drwx------"},          {"keep/again", "-rw-r-----"},
                        {"keep/plain.txt", "-rw-r-----"}, {"keep/private", "-rw-------"},
                        {"keep/sub", "drwxr-x---"},       {"keep/sub/inner.txt", "-rwxr-xr-x"}};
  struct Case {
    const char* name;
    std::string command;  // lists the archive with its modes
    std::function<Modes(const std::string&)> read;
  };
  // Columns of a line: the mode first, the path last.
  const auto by_columns = [](const std::string& listing) {
    Modes modes;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      // Headings and totals start with neither "-" nor "d" and are passed over.
      if (line.empty() || (line[0] != '-' && line[0] != 'd')) continue;
      // Takes everything after the last space, which works because none of the names in this test
      // contains one. The closing slash is dropped so that the three listings give folders the
      // same key.
      std::string path = line.substr(line.rfind(' ') + 1);
      if (path.ends_with('/')) path.pop_back();
      modes[path] = line.substr(0, 10);
    }
    return modes;
  };
  const Case cases[] = {
      {"keep.zip", "zipinfo -s", by_columns},
      {"keep.tar", "tar tvf", by_columns},
      {"keep.7z", "7z l -slt",
       [](const std::string& listing) {
         Modes modes;
         std::istringstream lines(listing);
         std::string path;
         for (std::string line; std::getline(lines, line);) {
           // The path is remembered until the attributes of the same entry follow on a later line.
           if (line.starts_with("Path = ")) path = line.substr(7);
           // "Attributes = A -rw-r--r--" or "D drwxr-xr-x": the UNIX mode last.
           if (line.starts_with("Attributes = ") && line.size() >= 10) modes[path] = line.substr(line.size() - 10);
         }
         return modes;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = run_create_archive({{uri(keep)}, uri(root_ / "out"), c.name, std::nullopt}, {}, nullptr);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->left_out.size(), 0u);
    // Asserted before the first element is read. The link again leads to a file inside the chosen
    // folder and so must not appear.
    ASSERT_EQ(made->followed_outside.size(), 1u);
    EXPECT_EQ(made->followed_outside[0].path, "keep/private");
    EXPECT_EQ(made->followed_outside[0].target, (root_ / "secret.txt").string());
    const std::string listing = run({"sh", "-c", c.command + " " + quote((root_ / "out" / c.name).string())});
    EXPECT_EQ(c.read(listing), wanted) << listing;
  }
}

// Items on a place without a local path are read through GIO.
TEST_F(CreateJob, ItemsWithoutALocalPathAreReadThroughGio) {
  show_sftp_staging();
  // Here only the sources lack a local path; the archive goes to the ordinary out folder.
  const std::string src = staging_uri((root_ / "src").string());
  for (const char* name : {"remote.zip", "remote.tar.gz", "remote.7z"}) {
    SCOPED_TRACE(name);
    auto made = run_create_archive({{src + "/docs", src + "/top.txt"}, uri(root_ / "out"), name, std::nullopt}, {},
                                   nullptr);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->item_count, 5u);
    // Each archive is unpacked into a folder of its own, so files from an earlier round cannot
    // stand in for missing ones.
    const fs::path into = root_ / (std::string("x-") + name);
    fs::create_directories(into);
    EXPECT_EQ(run({"bsdtar", "-xf", (root_ / "out" / name).string(), "-C", into.string()}), "");
    EXPECT_EQ(slurp(into / "docs/a.txt"), "alpha");
    // Relies on test::noise giving the same bytes whenever it is asked for the same length.
    EXPECT_EQ(slurp(into / "docs/deep/b.txt"), test::noise(50'000));
    EXPECT_EQ(slurp(into / "top.txt"), "top");
  }
}

// A source without a local path that a link took the place of is not followed into the link.
TEST_F(CreateJob, AnItemWithoutALocalPathThatBecameALinkIsNotRead) {
  show_sftp_staging();
  const std::string src = staging_uri((root_ / "src").string());
  write(root_ / "other.txt", "tip");  // as long as top.txt
  for (const char* name : {"swapped.zip", "swapped.tar.gz", "swapped.7z"}) {
    SCOPED_TRACE(name);
    fs::remove(root_ / "src/top.txt");
    // The round before left a link under this name, so a regular file is put back for the next
    // format to gather.
    write(root_ / "src/top.txt", "top");
    ArchiveJobHooks hooks;
    hooks.progress = [&](const FileProgress& update) {
      // Once gathered, before the first member is written.
      if (!update.text.starts_with("Compressing") || fs::is_symlink(root_ / "src/top.txt")) return;
      fs::remove(root_ / "src/top.txt");
      // The target has the same length as the file it replaces, so the size cannot give the swap
      // away. The job has to look at what the item is now.
      fs::create_symlink(root_ / "other.txt", root_ / "src/top.txt");
    };
    auto made = run_create_archive({{src + "/docs", src + "/top.txt"}, uri(root_ / "out"), name, std::nullopt}, hooks,
                                   nullptr);
    ASSERT_TRUE(fs::is_symlink(root_ / "src/top.txt")) << "the hand never stepped in";
    ASSERT_FALSE(made) << "the link's target was read";
    EXPECT_EQ(made.error().kind, Kind::SourceChanged) << made.error().message();
    // The failure comes after writing has begun, so the job also has to clear away its incomplete
    // archive.
    EXPECT_FALSE(fs::exists(root_ / "out" / name));
  }
}

TEST_F(CreateJob, MoreThanAMillionEntriesAreRefusedBeforeAnythingIsWritten) {
  // One folder and a million names of a few empty files: hard links cost no inodes.
  const fs::path scratch = root_;
  const fs::path many = scratch / "many";
  fs::create_directories(many);
  // An open folder lets the calls below use short relative names, so the long path is not looked
  // up again for each of a million entries.
  const int folder = ::open(many.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // With a million names this makes 16 real files; all the other names are links to one of them.
  constexpr std::size_t kPerFile = 62'500;  // under ext4's limit of links to one file
  // The loop makes exactly as many names as the limit allows. The chosen folder is an entry too
  // and takes the total one over.
  for (std::size_t i = 0; i < kMaxCreationEntries; ++i) {
    // The name of the file that the current group links to. For 62'501 the remainder is 1, so the
    // name is 62500; where the remainder is 0 the name is its own and the file is created.
    const std::string first = std::to_string(i - i % kPerFile);
    if (i % kPerFile == 0) {
      const int fd = ::openat(folder, first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    } else {
      ASSERT_EQ(::linkat(folder, first.c_str(), folder, std::to_string(i).c_str(), 0), 0) << i << " " << g_strerror(errno);
    }
  }
  ::close(folder);
  ArchiveCreateRequest limit = request("many.zip");
  // Replaces the fixture's items, so the count comes from this folder alone.
  limit.items = {uri(many)};
  auto made = run_create_archive(limit, {}, nullptr);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind, Kind::TooManyItems) << made.error().message();
  // An empty folder shows that the count is checked before the archive file is created.
  EXPECT_TRUE(entry_names(root_ / "out").empty());
}

}  // namespace
}  // namespace tw
