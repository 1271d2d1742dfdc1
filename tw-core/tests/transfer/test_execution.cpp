/*
 * Runs transfers on real files in a scratch directory and checks what is left on disk, what the
 * report lists and what the errors say. A typical test lays out files, builds a TransferRun, hangs
 * callbacks on it, calls transfer_items and compares the trees afterwards. The callbacks run in
 * the middle of a transfer, so tests also use progress and path_guard to look at the staging
 * folder or to swap folders at a chosen moment. A run refused as a whole comes back as an error,
 * while an item that fails still gives a result and is named in report.failures, which is why many
 * tests check both. The remaining tests call the helpers for names, limits, staged removal, new
 * files and progress texts directly.
 */
#include "tw-core/transfer/execution.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "transfer_fixture.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/transfer/tree_copy.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Execution = testing::ScratchTest;

// Sets nothing but the options; callbacks, worker count and limits are put on the returned run by
// the test that needs them. A test that names no level gets Quick, so it goes the stream road
// rather than the native one that Off takes.
TransferRun make_run(CopyVerify verify = CopyVerify::Quick) {
  TransferRun run;
  run.options = CopyOptions::create(0, verify);
  return run;
}

// The tree holds one of each thing that must survive: a plain file, a nested folder with a mode of
// its own, a larger file and a relative link.
TEST_F(Execution, CopiesATreeWithModesThroughOneStagingFolder) {
  write("src/tree/a.txt", "alpha");
  write("src/tree/sub/b.bin", pattern(300000));
  ::symlink("a.txt", path("src/tree/link").c_str());
  ::chmod(path("src/tree/sub").c_str(), 0750);
  // The destination has to exist beforehand: a run into a folder that is not there is refused with
  // NotFound.
  fs::create_directories(path("dst"));
  TransferRun run = make_run();
  // While the copy runs the destination holds exactly one private staging folder with
  // "payload" in it, owner-only.
  std::vector<std::vector<std::string>> seen;
  run.progress = [&](const FileProgress& p) {
    // Kind 0 reports come while bytes are being copied, when the staging folder must be there.
    // Other kinds can come while the destination is still empty, and front() on an empty list is
    // undefined.
    if (p.kind != 0) return;
    seen.push_back(names("dst"));
    const std::string staging = names("dst").front();
    EXPECT_TRUE(is_transfer_staging_name(staging)) << staging;
    EXPECT_TRUE(fs::exists(path("dst/" + staging + "/payload")));
    // st_mode also carries the file type, so the mask 07777 keeps just the permission, set-id and
    // sticky bits. 0700 then means that the owner alone can enter the payload while it is half
    // filled.
    struct stat status{};
    ::stat(path("dst/" + staging + "/payload").c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
  };
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("dst")},
                               {uri("src/tree")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty());
  // Without at least one listing the loop below would pass having checked nothing.
  ASSERT_FALSE(seen.empty());
  for (const auto& listing : seen) EXPECT_EQ(listing.size(), 1u);
  EXPECT_EQ(names("dst"), std::vector<std::string>{"tree"});
  EXPECT_EQ(read("dst/tree/a.txt"), "alpha");
  EXPECT_EQ(read("dst/tree/sub/b.bin"), read("src/tree/sub/b.bin"));
  // The link arrives as a link with its text unchanged. Being relative, it now points at the
  // copied a.txt, not at the original.
  EXPECT_EQ(fs::read_symlink(path("dst/tree/link")), "a.txt");
  struct stat status{};
  ::stat(path("dst/tree/sub").c_str(), &status);
  EXPECT_EQ(status.st_mode & 07777, 0750u);
  // Pairs are kept for the items asked for, not for what lies inside them: the four entries within
  // tree still make one pair.
  ASSERT_EQ(result->report.pairs.size(), 1u);
  EXPECT_EQ(result->report.pairs[0].second, uri("dst/tree"));
}

// The cases share one destination and must run in this order, since each starts from what the one
// before left. The first KeepBoth makes "report - Copy.txt"; the second finds that name taken as
// well and goes on to "(2)"; Replace then changes report.txt and leaves both copies alone. The
// expected names stand in byte order, where a space comes before a dot.
TEST_F(Execution, ExistingNamesFollowThePolicy) {
  write("src/report.txt", "new");
  write("dst/report.txt", "old");
  struct Case {
    ExistingItemPolicy policy;
    std::vector<std::string> names;
    std::string report;
  } cases[] = {
      {ExistingItemPolicy::Skip, {"report.txt"}, "old"},
      {ExistingItemPolicy::KeepBoth, {"report - Copy.txt", "report.txt"}, "old"},
      {ExistingItemPolicy::KeepBoth, {"report - Copy (2).txt", "report - Copy.txt", "report.txt"}, "old"},
      {ExistingItemPolicy::Replace, {"report - Copy (2).txt", "report - Copy.txt", "report.txt"}, "new"},
  };
  for (const Case& c : cases) {
    TransferRun run = make_run();
    auto result = transfer_items(run, {TransferMode::Copy, c.policy, uri("dst")}, {uri("src/report.txt")});
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_EQ(names("dst"), c.names);
    EXPECT_EQ(read("dst/report.txt"), c.report);
  }
}

// The last report counts only the items done: one left as it was (its name taken and the
// policy Skip) is not among them.
TEST_F(Execution, TheLastReportCountsOnlyTheItemsDone) {
  write("src/a.txt", "a");
  write("src/b.txt", "b");
  struct Case {
    bool taken;
    const char* text;
  } cases[] = {{false, "2 item(s) completed"}, {true, "1 item(s) completed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The destination starts empty for each case. Otherwise the files copied by the first case
    // would make both names taken in the second, and the count would be 0 instead of 1.
    fs::remove_all(path("dst"));
    fs::create_directories(path("dst"));
    if (c.taken) write("dst/b.txt", "old");
    TransferRun run = make_run();
    std::optional<FileProgress> last;
    run.progress = [&](const FileProgress& p) {
      // Each kind 2 report overwrites the one before, so what remains after the run is the last of
      // them.
      if (p.kind == 2) last = p;
    };
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("dst")},
                                 {uri("src/a.txt"), uri("src/b.txt")});
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->text, c.text);
    // The fraction ends at 1.0 in both cases. With b.txt taken the text counts one item, but
    // nothing is left to do, so the bar must still be full.
    EXPECT_EQ(last->fraction, 1.0);
  }
}

// In a file name the addition goes before the extension, as in "report - Copy.txt". A folder has
// no extension, so ".2024" stays part of its name and " - Copy" goes after it.
TEST_F(Execution, KeepBothNumbersFoldersAtTheEnd) {
  write("src/Photos.2024/x", "x");
  write("dst/Photos.2024/y", "y");
  TransferRun run = make_run();
  ASSERT_TRUE(transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::KeepBoth, uri("dst")},
                             {uri("src/Photos.2024")}));
  EXPECT_EQ(names("dst"), (std::vector<std::string>{"Photos.2024", "Photos.2024 - Copy"}));
}

// The two folders overlap in both.txt alone. Merging must take the incoming version of that file,
// add new.txt and keep old.txt, which a replacement of the whole folder would lose.
TEST_F(Execution, ReplacingAFolderMergesIntoIt) {
  write("src/f/new.txt", "n");
  write("src/f/both.txt", "incoming");
  write("dst/f/old.txt", "o");
  write("dst/f/both.txt", "existing");
  TransferRun run = make_run();
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Replace, uri("dst")},
                               {uri("src/f")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_EQ(names("dst/f"), (std::vector<std::string>{"both.txt", "new.txt", "old.txt"}));
  EXPECT_EQ(read("dst/f/both.txt"), "incoming");
  // The report names the folder that was merged into, once, and not the file replaced inside it.
  EXPECT_EQ(result->report.replaced, std::vector<std::string>{uri("dst/f")});
  EXPECT_EQ(names("dst"), std::vector<std::string>{"f"});
}

// A named pipe serves as the special file because any user can make one. Opening it to read would
// block until a writer came, so it has to be refused by its kind before it is opened.
TEST_F(Execution, SpecialFilesAreRefusedAndSkippingGoesOn) {
  write("src/box/a.txt", "a");
  ASSERT_EQ(::mkfifo(path("src/box/pipe").c_str(), 0600), 0);
  write("src/box/z.txt", "z");
  fs::create_directories(path("dst"));
  TransferRun run = make_run();
  std::vector<ItemFailure> asked;
  // Skip applies to the entry asked about, not to the whole item: the pipe is left out and the
  // rest of box is still copied and published.
  run.failure_prompt.on_failure = [&](const ItemFailure& failure) {
    asked.push_back(failure);
    return kAnswerSkip;
  };
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("dst")},
                               {uri("src/box")});
  ASSERT_TRUE(result) << result.error().sentence;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "Sockets, devices and other special files are not copied.");
  // The question about an entry names the item's path to it and the run's destination.
  EXPECT_EQ(asked[0].label, "box/pipe");
  EXPECT_EQ(asked[0].uri, uri("src/box/pipe"));
  EXPECT_EQ(asked[0].destination, std::optional<std::string>(uri("dst")));
  // A failure of the run: the window may check the places' write access for it.
  EXPECT_TRUE(asked[0].transfer_flag);
  EXPECT_EQ(names("dst/box"), (std::vector<std::string>{"a.txt", "z.txt"}));
  // Skipping does not hide the entry. It stays in the report as its label, a colon and the message
  // shown in the question.
  ASSERT_EQ(result->report.failures.size(), 1u);
  EXPECT_EQ(result->report.failures[0], "box/pipe: Sockets, devices and other special files are not copied.");
}

// An item whose kind was never read is not taken for a folder: nothing is made for it.
TEST_F(Execution, AnItemOfUnknownKindIsRefusedAndNothingIsMade) {
  write("src/file", "f");
  fs::create_directories(path("dst"));
  TransferRun run = make_run();
  // copy_by_kind is called directly here, with a context that holds a pointer to the run, so the
  // run has to outlive it.
  CopyContext context;
  context.run = &run;
  auto state = node("src/file").query_state(nullptr);
  ASSERT_TRUE(state);
  // The file on disk is an ordinary one and its state was read without trouble. Overwriting the
  // kind leaves that value as the one thing that can cause the refusal.
  state->kind = ItemKind::Unknown;
  auto copied = copy_by_kind(context, node("src/file"), node("dst/file"), *state, 0);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message(), "Sockets, devices and other special files are not copied.");
  // symlink_status does not follow links, so even a dangling link left at the target would count
  // as something made.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("dst/file"))));
}

// A cancelled run is not an error: the result has a value with the cancelled flag set. The empty
// destination shows that the staging folder went away together with whatever had been copied into
// it before the pipe was met.
TEST_F(Execution, FailedItemLeavesNoStagingBehind) {
  write("src/box/a.txt", "a");
  ASSERT_EQ(::mkfifo(path("src/box/pipe").c_str(), 0600), 0);
  fs::create_directories(path("dst"));
  TransferRun run = make_run();
  run.failure_prompt.on_failure = [](const ItemFailure&) { return kAnswerCancel; };
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("dst")},
                               {uri("src/box")});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->report.cancelled);
  EXPECT_TRUE(names("dst").empty());
}

TEST_F(Execution, RefusalsComeBeforeAnythingIsWritten) {
  write("src/tree/inner/x", "x");
  write("file", "f");
  TransferRun run = make_run();
  // These refusals concern the run as a whole, so transfer_items returns an error and no report.
  struct Case {
    std::string destination;
    std::vector<std::string> items;
    std::string message;
  } cases[] = {
      {"", {uri("file")}, "Choose a destination folder."},
      {uri("file"), {uri("src/tree")}, "The destination is not a folder."},
      {uri("src"), {}, "Select between 1 and 100,000 items."},
  };
  for (const Case& c : cases) {
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, c.destination}, c.items);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().sentence, c.message);
  }
  // This refusal belongs to the item, not to the run: the call succeeds and the report carries the
  // failure under the item's name. In a run with several items the others could still go on.
  auto inside = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Skip, uri("src/tree/inner")},
                               {uri("src/tree")});
  ASSERT_TRUE(inside);
  ASSERT_EQ(inside->report.failures.size(), 1u);
  EXPECT_EQ(inside->report.failures[0], "tree: Cannot place a folder inside itself (including through a symlink).");
  EXPECT_EQ(names("src/tree/inner"), std::vector<std::string>{"x"});
}

// A destination that cannot be looked at fails with what the look found, not as "no folder".
TEST_F(Execution, ADestinationThatCannotBeQueriedFailsWithTheQuerysError) {
  write("src/a.txt", "a");
  fs::create_directories(path("locked/inner"));
  // Permission bits do not stop the superuser, for whom locked/inner would simply be found. That
  // case is therefore left out when the tests run as root.
  const bool superuser = ::geteuid() == 0;
  ::chmod(path("locked").c_str(), 0);
  struct Case {
    std::string destination;
    NodeError::Kind kind;
  } cases[] = {
      {uri("missing"), NodeError::Kind::NotFound},
      {uri("locked/inner"), NodeError::Kind::PermissionDenied},
  };
  for (const Case& c : cases) {
    if (superuser && c.kind == NodeError::Kind::PermissionDenied) continue;
    SCOPED_TRACE(c.destination);
    TransferRun run = make_run();
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, c.destination},
                                 {uri("src/a.txt")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    // Neither place can be shown to be a file, so the sentence for a destination that is no folder
    // would mislead the user. Both the kind and the text must come from the failed query.
    EXPECT_NE(result.error().sentence, "The destination is not a folder.");
    EXPECT_FALSE(result.error().sentence.empty());
  }
  ::chmod(path("locked").c_str(), 0700);
  EXPECT_TRUE(fs::exists(path("src/a.txt")));
}

// A rename keeps the inode number, while copying and deleting would give the file a new one.
// Looking at a file two levels down shows that the whole folder moved in one step rather than
// being rebuilt entry by entry.
TEST_F(Execution, MoveOnOneDeviceIsARename) {
  write("src/item/deep/x", "x");
  fs::create_directories(path("dst"));
  struct stat before{};
  ::stat(path("src/item/deep/x").c_str(), &before);
  TransferRun run = make_run();
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Skip, uri("dst")},
                               {uri("src/item")});
  ASSERT_TRUE(result) << result.error().sentence;
  struct stat after{};
  ASSERT_EQ(::stat(path("dst/item/deep/x").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(fs::exists(path("src/item")));
  // What is listed is the folder the item was taken out of, not the item's old address.
  EXPECT_EQ(result->moved_from, std::vector<std::string>{uri("src")});
}

// One entry reached by two paths (here through a linked folder) never replaces itself: the
// only copy stays.
TEST_F(Execution, MoveReplacingTheSameEntryThroughAnotherPathIsRefused) {
  fs::create_directories(path("real"));
  ::symlink(path("real").c_str(), path("alias").c_str());
  expect_no_self_replacement("alias");
}

// Another name of the same file (a hard link) is replaced by dropping the moved name.
TEST_F(Execution, MoveReplacingAnotherNameOfTheFileDropsOnlyThatName) {
  write("a/f", "data");
  fs::create_directories(path("b"));
  // Both names now lead to one inode. POSIX rename does nothing and reports success when the old
  // and new names are the same file, so a plain rename would leave a/f standing; the moved name
  // has to be removed separately.
  ASSERT_EQ(::link(path("a/f").c_str(), path("b/f").c_str()), 0);
  TransferRun run = make_run();
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Replace, uri("b")},
                               {uri("a/f")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty());
  EXPECT_FALSE(fs::exists(path("a/f")));
  EXPECT_EQ(read("b/f"), "data");
}

// Forty small files give the four workers a run to share, with a subfolder among them. Sizes go
// from 1000 to 1039 bytes and the index also goes into the pattern, so content written under the
// wrong name would show up.
TEST_F(Execution, ParallelWorkersCopyRunsOfSmallFiles) {
  for (int i = 0; i < 40; ++i) write("src/many/f" + std::to_string(i), pattern(1000 + i, i));
  write("src/many/sub/inner", "inner");
  fs::create_directories(path("dst"));
  // Both rounds copy into the same destination. The first makes "many"; the second finds it taken
  // and, under KeepBoth, makes "many - Copy".
  for (CopyVerify verify : {CopyVerify::Off, CopyVerify::Full}) {
    TransferRun run = make_run(verify);
    run.options.workers = 4;
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::KeepBoth, uri("dst")},
                                 {uri("src/many")});
    ASSERT_TRUE(result) << result.error().sentence;
    const std::string copy = verify == CopyVerify::Off ? "dst/many" : "dst/many - Copy";
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(read(copy + "/f" + std::to_string(i)), pattern(1000 + i, i));
    EXPECT_EQ(read(copy + "/sub/inner"), "inner");
    std::uint64_t started = 0;
    {
      // The totals are shared with the workers, so they are read under their mutex.
      std::lock_guard lock(run.totals->mutex);
      started = run.totals->totals.files_started;
    }
    // 40 files in many and one in sub make 41; the folders are not counted. Each round has its own
    // run, so the second does not start from the first one's count.
    EXPECT_EQ(started, 41u);
  }
}

// A folder never goes inside itself: through a link to it into a folder not made yet, or on an
// SMB share named in other letter case; other servers' names keep their case; an address that
// does not read is refused with the reason. On local disks the refusal always names links,
// since the folders are compared where they lead.
TEST_F(Execution, AFolderIsNeverPlacedInsideItselfUnderAnotherName) {
  write("src/a/file", "f");
  ::symlink(path("src/a").c_str(), path("link").c_str());
  // Two sentences tell how the refusal was reached: the plain one when the addresses alone show
  // it, the longer one when local folders were compared where they lead.
  const std::string plain = "Cannot place a folder inside itself.";
  const std::string linked = "Cannot place a folder inside itself (including through a symlink).";
  // Folders are compared by whole path parts, not by leading text: src/ab starts with src/a and
  // docs2 with docs, yet both are outside. Putting src/a into src is allowed too, since that is
  // its parent. For src into link/new, the link leads to src/a, so the new folder would lie inside
  // src. On sftp the host ignores letter case but the path does not: HOST matches host, while
  // /home/A and /home/a differ.
  const struct {
    std::string source;
    std::string destination;
    std::optional<std::string> refusal;
  } cases[] = {
      {uri("src/a"), uri("src/a"), linked},
      {uri("src/a"), uri("src/a/b"), linked},
      {uri("src/a"), uri("src/a/new/deeper"), linked},
      {uri("src/a"), uri("src/ab"), std::nullopt},
      {uri("src/a"), uri("link"), linked},
      {uri("src/a"), uri("link/new/deeper"), linked},
      {uri("src"), uri("link/new"), linked},
      {uri("src/a"), uri("src"), std::nullopt},
      {"smb://NAS/Share/Docs", "smb://nas/share/docs/x", plain},
      {"smb://nas/share/docs", "smb://nas/share/docs2", std::nullopt},
      {"sftp://host/home/A", "sftp://host/home/a/x", std::nullopt},
      {"sftp://host/home/a", "sftp://HOST/home/a/x", plain},
      // An address that does not read cannot be shown to lie outside the folder.
      {"sftp://host/home/a", "sftp://[host/home/a/x", "Put only an IPv6 address in brackets, as in smb://[fe80::1]/share."},
  };
  for (const auto& c : cases) {
    auto checked = refuse_folder_into_itself(GioNode::from_uri(c.source), GioNode::from_uri(c.destination));
    // The yes or no is compared first, so a refusal that fails to come and one that should not
    // come both show up. The sentence is compared when there is one to compare.
    EXPECT_EQ(!checked, c.refusal.has_value()) << c.source << " into " << c.destination;
    if (!checked && c.refusal) {
      EXPECT_EQ(checked.error().sentence, *c.refusal) << c.source << " into " << c.destination;
    }
  }
}

TEST_F(Execution, AFolderLinkedInsideItselfStopsWithTheAliasMessage) {
  write("src/loop/file", "f");
  TransferRun run = make_run();
  // The destination is the source folder itself, reached through a link: the copy would meet
  // its own staging folder.
  ::symlink(path("src/loop").c_str(), path("alias").c_str());
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::KeepBoth, uri("alias")},
                               {uri("src/loop")});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->report.failures.size(), 1u);
  // The failure text begins with the item's name, so the sentence is searched for rather than
  // matched as a whole.
  EXPECT_NE(result->report.failures[0].find("Cannot place a folder inside itself"), std::string::npos)
      << result->report.failures[0];
}

TEST_F(Execution, StagedTreeRemovalRefusesASwappedFolder) {
  write("victim/keep", "precious");
  write("staging/payload/sub/x", "x");
  // The removal works from an open descriptor of the parent folder and a bare name. Renames
  // further up the path therefore cannot lead it to another parent.
  auto parent = open_parent_of(path("staging/payload/sub").string());
  ASSERT_TRUE(parent);
  // The identity is taken while sub is still the real folder, without following links. It is what
  // the removal later compares with the entry it finds under that name.
  struct stat seen{};
  ::fstatat(parent->first.get(), "sub", &seen, AT_SYMLINK_NOFOLLOW);
  // Between the look and the removal the folder becomes a link to someone else's files.
  fs::rename(path("staging/payload/sub"), path("staging/moved-away"));
  ::symlink(path("victim").c_str(), path("staging/payload/sub").c_str());
  // The name now belongs to a link whose identity differs from the one recorded, so the call must
  // fail instead of going through to victim.
  auto removed = remove_tree_at(parent->first.get(), "sub", identity_of(seen));
  EXPECT_FALSE(removed);
  EXPECT_EQ(read("victim/keep"), "precious");
  // Walking from above never follows the link either.
  ASSERT_TRUE(remove_staged_tree(node("staging"), 0));
  EXPECT_EQ(read("victim/keep"), "precious");
  // The link was removed as an entry of its own, and so was moved-away, which still lay inside
  // staging with its file.
  EXPECT_FALSE(fs::exists(path("staging")));
}

// The mode 0604 is unlike what a new file gets under the usual umask of 022, which is 0644. A copy
// that forgot to set the mode would therefore be noticed.
TEST_F(Execution, ColourTagsAndModesTravelWithEveryLevel) {
  write("src/tagged.txt", "t");
  ::chmod(path("src/tagged.txt").c_str(), 0604);
  // Not every file system stores user attributes. Where the source cannot hold the tag there is
  // nothing to carry over, so the test is skipped.
  if (::setxattr(path("src/tagged.txt").c_str(), "user.colour", "red", 3, 0) != 0)
    GTEST_SKIP() << "no user attributes here";
  for (CopyVerify verify : {CopyVerify::Off, CopyVerify::Quick, CopyVerify::Full}) {
    const std::string folder = "dst" + std::to_string(static_cast<int>(verify));
    fs::create_directories(path(folder));
    TransferRun run = make_run(verify);
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri(folder)},
                                 {uri("src/tagged.txt")});
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_TRUE(result->notices.empty());
    char value[16] = {};
    const ssize_t n = ::getxattr(path(folder + "/tagged.txt").c_str(), "user.colour", value, sizeof value);
    // getxattr returns a length and adds no terminating zero, so the string is built from n. On
    // failure n is -1; using 0 instead gives an empty string and a plain mismatch, not an enormous
    // length.
    EXPECT_EQ(std::string(value, n > 0 ? n : 0), "red") << folder;
    struct stat status{};
    ::stat(path(folder + "/tagged.txt").c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0604u) << folder;
  }
}

TEST_F(Execution, TheWriteGuardSeesEveryPlaceBeforeAnythingChanges) {
  write("src/tree/a", "a");
  write("src/tree/deep/locked.txt", "l");
  write("src/tree/deep/z", "z");
  fs::create_directories(path("dst"));
  for (TransferMode mode : {TransferMode::Copy, TransferMode::Move, TransferMode::Delete}) {
    TransferRun run = make_run();
    std::vector<std::string> shown;
    // An error returned from the guard refuses the whole item, even though the place in question
    // lies two levels down. The guard must therefore have been asked about the entire tree before
    // the first change.
    run.path_guard = [&](const std::string& place) -> NodeResult<void> {
      shown.push_back(place);
      // Matching the end of the address works for all three modes: for a copy the place shown is
      // the one in the destination, for a deletion the one in the source.
      if (place.ends_with("locked.txt"))
        return std::unexpected(NodeError{NodeError::Kind::PermissionDenied, "read-only"});
      return {};
    };
    auto result = transfer_items(run, {mode, ExistingItemPolicy::Skip, uri("dst")}, {uri("src/tree")});
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_EQ(result->report.failures.size(), 1u);
    EXPECT_EQ(result->report.failures[0], "tree: read-only");
    // Nothing was written or removed anywhere.
    EXPECT_TRUE(names("dst").empty());
    EXPECT_EQ(read("src/tree/deep/z"), "z");
  }
  // Which places are shown, seen with a guard that refuses nothing (the walk follows the folder's
  // own listing order, so a refusal could come before any given place).
  int round = 0;
  for (TransferMode mode : {TransferMode::Copy, TransferMode::Move, TransferMode::Delete}) {
    // The declarators are evaluated from left to right, so round is raised after both names have
    // used it: open0 goes with to0, open1 with to1. Fresh folders are needed because Move and
    // Delete take their source away.
    const std::string src = "open" + std::to_string(round), dst = "to" + std::to_string(round++);
    write(src + "/tree/a", "a");
    write(src + "/tree/deep/z", "z");
    fs::create_directories(path(dst));
    TransferRun run = make_run();
    std::vector<std::string> shown;
    run.path_guard = [&](const std::string& place) -> NodeResult<void> {
      shown.push_back(place);
      return {};
    };
    auto result = transfer_items(run, {mode, ExistingItemPolicy::Skip, uri(dst)}, {uri(src + "/tree")});
    ASSERT_TRUE(result) << result.error().sentence;
    const bool saw_source = std::ranges::find(shown, uri(src + "/tree/a")) != shown.end();
    // Places are shown where something will change. A copy just reads its source, so that is not
    // shown; a move empties the source and fills the target, so both are; a deletion has no
    // target.
    EXPECT_EQ(saw_source, mode != TransferMode::Copy);
    const bool saw_target = std::ranges::find(shown, uri(dst + "/tree/a")) != shown.end();
    EXPECT_EQ(saw_target, mode != TransferMode::Delete);
  }
}

// A folder can be removed only once it is empty, so its entries have to go first. The link to
// outside must itself be removed as an entry, without the walk going through it.
TEST_F(Execution, PermanentDeleteRemovesTheTreeDeepestFirst) {
  write("gone/a", "a");
  write("gone/sub/b", "b");
  write("outside/keep", "k");
  ::symlink(path("outside").c_str(), path("gone/link").c_str());
  // The folder counts itself: gone, a, sub, sub/b and link make 5. The link counts as one entry
  // and outside/keep is not reached. The bool tells whether the count is known.
  EXPECT_EQ(node("gone").count_tree_items(), (std::pair<bool, std::uint64_t>{true, 5}));
  TransferRun run = make_run();
  std::vector<std::string> told;
  run.path_guard = [&](const std::string& place) -> NodeResult<void> {
    told.push_back(place);
    return {};
  };
  auto result = transfer_items(run, {TransferMode::Delete, ExistingItemPolicy::Skip, ""}, {uri("gone")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty());
  EXPECT_FALSE(fs::exists(path("gone")));
  EXPECT_EQ(read("outside/keep"), "k");
  // The guard walk, then the deletion itself, tell every place before it is touched.
  EXPECT_EQ(std::ranges::count(told, uri("gone")), 2);
  EXPECT_EQ(std::ranges::count(told, uri("gone/sub/b")), 2);
  EXPECT_EQ(std::ranges::count(told, uri("gone/link")), 2);
}

// A permanently deleted folder reports its tree as it goes: 0 removed first, then more as the
// places go, counted against the folder's items, under the item's own status text.
TEST_F(Execution, APermanentlyDeletedFolderReportsItsTree) {
  write("keep/first.txt", "1");
  for (int i = 0; i < 60; ++i) write("gone/sub/f" + std::to_string(i), "x");
  const auto [known, tree] = node("gone").count_tree_items();
  ASSERT_TRUE(known);
  // 60 files, the folder sub and gone itself make 62.
  ASSERT_EQ(tree, 62u);
  TransferRun run = make_run();
  // A slow device: each place takes a while, so the tree is reported more than once.
  run.path_guard = [](const std::string&) -> NodeResult<void> {
    // The guard is told of each place again during the deletion itself, so that part takes at
    // least 62 × 4 = 248 ms. This leaves time for reports between the first and the last.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    return {};
  };
  std::vector<FileProgress> reports;
  std::optional<FileProgress> finished;
  run.progress = [&](const FileProgress& report) {
    // gone is the second of two items, so "(2/2)" picks out the reports made for it. The closing
    // report is told apart by its known fraction, which the tree reports do not have.
    if (report.kind == 2 && report.text.starts_with("Delete: gone (2/2)")) reports.push_back(report);
    if (report.kind == 2 && report.fraction_known) finished = report;
  };
  auto result = transfer_items(run, {TransferMode::Delete, ExistingItemPolicy::Skip, ""},
                               {uri("keep/first.txt"), uri("gone")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_FALSE(fs::exists(path("gone")));
  // The item's own status, then the tree: the earlier item is done, 2 + 62 in all.
  ASSERT_GE(reports.size(), 3u);
  // The first report still counts items alone: one of two is done. Once the tree has been counted,
  // its 62 places join the total, giving 64, and the next report starts from the one item already
  // done.
  EXPECT_EQ(reports[0].items, (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
  EXPECT_EQ(reports[1].items, (std::pair<std::uint64_t, std::uint64_t>{1, 64}));
  std::uint64_t last = 0;
  // The loop starts at 1 because report 0 has a total of 2, not 64.
  for (std::size_t i = 1; i < reports.size(); ++i) {
    ASSERT_TRUE(reports[i].items);
    const auto [done, total] = *reports[i].items;
    EXPECT_EQ(total, 64u);
    EXPECT_GE(done, last);
    // While the tree is going, at most the earlier item and all 62 places are done, which is 63 of
    // 64. The last one is the item gone itself, counted when it is finished.
    EXPECT_LE(done, 1u + 62u);
    EXPECT_FALSE(reports[i].fraction_known);
    EXPECT_DOUBLE_EQ(reports[i].fraction, static_cast<double>(done) / 64.0);
    last = done;
  }
  // The count must have risen above the 1 it began with, so at least one report came from the
  // middle of the deletion.
  EXPECT_GT(last, 1u);
  // The run's last report counts the tree's items too.
  ASSERT_TRUE(finished && finished->items);
  EXPECT_EQ(*finished->items, (std::pair<std::uint64_t, std::uint64_t>{64, 64}));
}

TEST_F(Execution, HolesStayHolesAtEveryLevel) {
  // 32 MiB, far more than the 8192 bytes of data at most. Whether the hole was kept or filled is
  // then plain from the disk space used. The cast comes before the shift so that it is done in
  // off_t.
  constexpr off_t kHole = off_t{32} << 20;
  const std::string head = pattern(4096, 3);
  const std::string tail = pattern(4096, 4);
  // Where the data lies around one large hole.
  struct Layout {
    std::string name;
    std::vector<std::pair<off_t, const std::string*>> data;
    off_t length;
  } layouts[] = {
      {"middle", {{0, &head}, {4096 + kHole, &tail}}, 8192 + kHole},
      {"trailing", {{0, &head}}, 4096 + kHole},
      {"leading", {{kHole, &tail}}, 4096 + kHole},
  };
  for (const Layout& layout : layouts) {
    const std::string source = "sparse-" + layout.name;
    {
      const int fd = ::open(path(source).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(fd, 0);
      for (const auto& [at, bytes] : layout.data)
        ASSERT_EQ(::pwrite(fd, bytes->data(), bytes->size(), at), static_cast<ssize_t>(bytes->size()));
      // In the middle and leading layouts the last write already ends at this length. In the
      // trailing one the data stops at 4096, and extending the file is what makes the hole.
      ASSERT_EQ(::ftruncate(fd, layout.length), 0);
      ::close(fd);
    }
    struct stat original{};
    ASSERT_EQ(::stat(path(source).c_str(), &original), 0);
    // st_blocks counts units of 512 bytes. More than 16 MiB in use means that the file system
    // filled the hole in the source, so the copies could prove nothing.
    if (original.st_blocks * 512 > kHole / 2) GTEST_SKIP() << "the scratch file system keeps no holes";
    const std::string bytes = read(source);
    for (CopyVerify verify : {CopyVerify::Off, CopyVerify::Quick, CopyVerify::Full}) {
      const std::string folder = layout.name + std::to_string(static_cast<int>(verify));
      SCOPED_TRACE(folder);
      fs::create_directories(path(folder));
      TransferRun run = make_run(verify);
      auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri(folder)},
                                   {uri(source)});
      ASSERT_TRUE(result) << result.error().sentence;
      // The streamed text is evaluated only when the check fails, and then the list has an entry.
      // That is why front() can stand here although the list is expected to be empty.
      EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
      struct stat copy{};
      ASSERT_EQ(::stat(path(folder + "/" + source).c_str(), &copy), 0);
      EXPECT_EQ(copy.st_size, layout.length);
      // The apparent size must match to the byte while the space in use stays below 1 MiB. The
      // data needs 8192 bytes at most; the rest leaves room for how the file system allocates.
      EXPECT_LT(copy.st_blocks * 512, off_t{1} << 20);
      // Comparing with == inside EXPECT_TRUE keeps 32 MiB of content out of the message if the
      // check fails.
      EXPECT_TRUE(read(folder + "/" + source) == bytes);
    }
  }
}

TEST_F(Execution, ADestinationSwappedForALinkIsNeverWrittenThrough) {
  // The destination folder is renamed away and a link to another folder put in its place,
  // once its checks are done: before the item starts, or while its bytes are copied.
  struct Case {
    std::string name;
    TransferMode mode;
    bool folder;
    bool while_copying;
  } cases[] = {
      {"copy-file", TransferMode::Copy, false, false},
      {"copy-file-busy", TransferMode::Copy, false, true},
      {"copy-folder-busy", TransferMode::Copy, true, true},
      {"move-file", TransferMode::Move, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = c.name + "-src/" + (c.folder ? "box" : "doc.bin");
    if (c.folder) {
      write(source + "/a.bin", pattern(600000));
      write(source + "/b.txt", "b");
    } else {
      write(source, pattern(600000));
    }
    const std::string dst = c.name + "-dst";
    fs::create_directories(path(dst));
    fs::create_directories(path(c.name + "-elsewhere"));
    TransferRun run = make_run();
    bool swapped = false;
    run.progress = [&](const FileProgress& p) {
      // Chooses the moment of the swap. The busy cases wait for a kind 0 report with a count above
      // zero, when bytes have already been copied; the others act on the first kind 2 report,
      // before the item starts. The flag lets it happen once.
      if (swapped || (c.while_copying ? p.kind != 0 || p.count == 0 : p.kind != 2)) return;
      // Renaming a folder does not disturb descriptors open on it, so work done through one still
      // reaches the checked folder. Work done by path would go through the new link into
      // elsewhere.
      fs::rename(path(dst), path(dst + "-checked"));
      fs::create_directory_symlink(path(c.name + "-elsewhere"), path(dst));
      swapped = true;
    };
    run.failure_prompt.on_failure = [](const ItemFailure&) { return kAnswerSkip; };
    auto result = transfer_items(run, {c.mode, ExistingItemPolicy::Skip, uri(dst)}, {uri(source)});
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(names(c.name + "-elsewhere").empty());
    if (c.mode == TransferMode::Move) {
      // The rename lands in the folder that was checked.
      EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
      EXPECT_EQ(read(dst + "-checked/doc.bin"), pattern(600000));
      continue;
    }
    // Unlike the move, a copy is not completed in the renamed folder. It fails, and the report
    // says that the destination was replaced.
    ASSERT_EQ(result->report.failures.size(), 1u);
    EXPECT_NE(result->report.failures[0].find("was replaced after it was checked"), std::string::npos)
        << result->report.failures[0];
    // Nothing published, no staging folder left, the original untouched.
    EXPECT_TRUE(names(dst + "-checked").empty());
    EXPECT_EQ(read(c.folder ? source + "/a.bin" : source), pattern(600000));
  }
}

TEST_F(Execution, AStagingFolderSwappedForALinkReceivesNothing) {
  // Mid-copy the private staging folder is moved away and a link to another folder, already
  // holding a "payload", put under its name: folders, files and links still to come must not
  // be made through it, on the native road (Off), the stream road (Quick) nor by the workers
  // that copy runs of small files.
  struct Case {
    std::string name;
    CopyVerify verify;
    unsigned workers;
  } cases[] = {{"off", CopyVerify::Off, 1}, {"quick", CopyVerify::Quick, 1}, {"workers", CopyVerify::Off, 4}};
  for (const Case& c : cases) {
    const std::string& name = c.name;
    SCOPED_TRACE(name);
    for (const char* file : {"a.bin", "b.bin", "sub/c.bin", "sub/deeper/d.bin"})
      write(name + "-src/box/" + file, pattern(300000));
    // Just the workers case gets the forty small files, since they are the run that several
    // workers share.
    for (int i = 0; i < (c.workers > 1 ? 40 : 0); ++i)
      write(name + "-src/box/small" + std::to_string(i) + ".txt", pattern(20000, unsigned(i)));
    ::symlink("a.bin", path(name + "-src/box/link").c_str());
    const std::string dst = name + "-dst";
    fs::create_directories(path(dst));
    // The payload folder is there already, so a path followed through the link would resolve and
    // writing would succeed. Its being empty at the end then shows that nothing went that way.
    fs::create_directories(path(name + "-elsewhere/payload"));
    TransferRun run = make_run(c.verify);
    run.options.workers = c.workers;
    std::atomic<bool> swapped = false;
    std::mutex swapping;
    run.progress = [&](const FileProgress& p) {
      // With several workers, reports can come from different threads. The lock makes the test of
      // swapped and the swap one step; otherwise two threads could both find it false and the
      // second would rename the link just made.
      const std::lock_guard hold(swapping);
      if (swapped || p.kind != 0 || p.count == 0) return;
      // While the copy runs, the staging folder is the destination's single entry, so the first
      // name is the one wanted.
      const std::string staging = names(dst).front();
      fs::rename(path(dst + "/" + staging), path(name + "-aside"));
      fs::create_directory_symlink(path(name + "-elsewhere"), path(dst + "/" + staging));
      swapped = true;
    };
    run.failure_prompt.on_failure = [](const ItemFailure&) { return kAnswerSkip; };
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri(dst)},
                                 {uri(name + "-src/box")});
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(names(name + "-elsewhere/payload").empty());
    // Several entries can fail after the swap, and which ones depends on how far the copy had got.
    // It is enough that one failure names the replacement as its reason.
    EXPECT_TRUE(std::ranges::any_of(result->report.failures, [](const std::string& failure) {
      return failure.find("replaced") != std::string::npos;
    }));
    // A tree that lost its staging folder must not be published in part: no box appears in the
    // destination.
    EXPECT_FALSE(fs::exists(path(dst + "/box")));
    EXPECT_EQ(read(name + "-src/box/sub/deeper/d.bin"), pattern(300000));
  }
}

TEST_F(Execution, ADestinationSwappedAsAnItemIsPutInPlaceLosesNothingThere) {
  // With Replace, as the item is put in place (a staged copy published, a move renamed), the
  // destination is swapped for a link to a folder holding the same names and, for copies, a
  // staging folder of the same name: the item lands in the folder that was checked and nothing
  // in the other folder is replaced.
  struct Case {
    std::string name;
    TransferMode mode;
    bool folder;
  } cases[] = {
      {"copy-file", TransferMode::Copy, false},
      {"copy-tree", TransferMode::Copy, true},
      {"move-file", TransferMode::Move, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string item = c.folder ? "box" : "doc.txt";
    // For a folder the content checked is a file inside it, box/inner.txt. For a file the addition
    // is empty, so the same expressions address doc.txt itself.
    const std::string inner = c.folder ? "/inner.txt" : "";
    write(c.name + "-src/" + item + inner, "new");
    const std::string dst = c.name + "-dst";
    write(dst + "/" + item + inner, "old");
    write(c.name + "-elsewhere/" + item + inner, "precious");
    TransferRun run = make_run(CopyVerify::Off);
    bool swapped = false;
    int target_checks = 0;
    const std::string target = uri(dst + "/" + item);
    // The guard is told of a place just before it is touched, so the call for the target is the
    // last moment at which the destination can be swapped. Other places, and calls after the swap,
    // are let through.
    run.path_guard = [&](const std::string& where) -> NodeResult<void> {
      if (swapped || where != target) return {};
      if (c.mode == TransferMode::Move) {
        // The first look at the target is the move's own check; the second puts it in place.
        if (++target_checks < 2) return {};
      } else {
        std::string staging;
        for (const std::string& entry : names(dst))
          if (is_transfer_staging_name(entry)) staging = entry;
        // The target may be shown before its staging folder exists, as in the first walk over all
        // places. Such a call is passed over, so the swap waits until there is a staged copy to
        // publish.
        if (staging.empty()) return {};
        // The same staging name and payload are put in the other folder. If publishing went by
        // path it would find this payload and replace "precious" with "planted", which the checks
        // below would show.
        write(c.name + "-elsewhere/" + staging + "/payload" + inner, "planted");
      }
      fs::rename(path(dst), path(dst + "-checked"));
      fs::create_directory_symlink(path(c.name + "-elsewhere"), path(dst));
      swapped = true;
      return {};
    };
    auto result = transfer_items(run, {c.mode, ExistingItemPolicy::Replace, uri(dst)},
                                 {uri(c.name + "-src/" + item)});
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_TRUE(swapped);
    EXPECT_EQ(read(c.name + "-elsewhere/" + item + inner), "precious");
    EXPECT_EQ(read(dst + "-checked/" + item + inner), "new");
    EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
  }
}

TEST_F(Execution, ASourceReachedThroughALinkInsideTheDestinationMovesWithReplace) {
  // Entries made in the destination never pass a link; a source the user reached through one
  // is still taken from where it is.
  write("projects/doc.txt", "new");
  write("dst/doc.txt", "old");
  fs::create_directory_symlink(path("projects"), path("dst/proj"));
  TransferRun run = make_run();
  // The source address passes through dst/proj, a link in the destination, so the file really lies
  // in projects. The move has to take it from there and replace dst/doc.txt, although the address
  // makes it look like something already in the destination.
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Replace, uri("dst")},
                               {uri("dst/proj/doc.txt")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
  EXPECT_EQ(read("dst/doc.txt"), "new");
  EXPECT_TRUE(names("projects").empty());
}

TEST_F(Execution, ADestinationChosenThroughALinkTakesCopiesAndMoves) {
  // A link the user went through is resolved when the destination is checked, not refused.
  fs::create_directories(path("real"));
  fs::create_directory_symlink(path("real"), path("via"));
  write("src/a.txt", "a");
  write("src/b.txt", "b");
  for (TransferMode mode : {TransferMode::Copy, TransferMode::Move}) {
    const std::string name = mode == TransferMode::Copy ? "a.txt" : "b.txt";
    TransferRun run = make_run();
    auto result = transfer_items(run, {mode, ExistingItemPolicy::Skip, uri("via")}, {uri("src/" + name)});
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
    // Each file holds the first letter of its own name, so the expected content of a.txt is "a".
    EXPECT_EQ(read("real/" + name), name.substr(0, 1));
  }
  EXPECT_EQ(names("real"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(ForeignNames, StorableNamesAndLimits) {
  TransferRun run;
  // name_problem goes by the limits held in the run, so the cases below are judged as for a VFAT
  // volume. The type is given in upper case here and must be recognised all the same.
  run.limits = fs_limits("VFAT");
  // 4294967295 is 2^32 - 1, the largest size that fits FAT's 32-bit length field.
  EXPECT_EQ(run.limits.max_file_size, 4294967295ULL);
  EXPECT_FALSE(run.limits.links_storable);
  EXPECT_TRUE(fs_limits("exfat").windows_names);
  EXPECT_FALSE(fs_limits("exfat").links_storable);
  EXPECT_TRUE(fs_limits("fuseblk").links_storable);
  EXPECT_FALSE(fs_limits("ext4").windows_names);
  EXPECT_FALSE(fs_limits(std::nullopt).windows_names);
  // In these cases 3 goes with names that can be kept, 1 with device names and trailing dots or
  // spaces, and 0 with characters Windows does not allow. A device name is judged by the part
  // before the first dot, without trailing spaces: "LPT9 .log" is caught, "auxiliary.txt" is not.
  // Each character of a trailing run is replaced: "a. ." ends in three of them and becomes "a___".
  struct {
    std::string name;
    std::uint8_t problem;
    std::string storable;
  } cases[] = {
      {"aux.tar.gz", 1, "_aux.tar.gz"}, {"auxiliary.txt", 3, "auxiliary.txt"},
      {"com0", 3, "com0"},              {"CON", 1, "_CON"},
      {"LPT9 .log", 1, "_LPT9 .log"},   {"report.", 1, "report_"},
      {"a. .", 1, "a___"},              {"...", 1, "___"},
      {"a:b?c", 0, "a_b_c"},            {"Ärger<1>.txt", 0, "Ärger_1_.txt"},
      {"", 3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_problem(run, c.name), c.problem) << c.name;
    // A stored form is asked for only where there is a problem; names that can be kept are used as
    // they are.
    if (c.problem != 3) { EXPECT_EQ(storable_name(c.name), c.storable) << c.name; }
  }
}

TEST_F(Execution, StagingTokensAndChildNames) {
  // A token is exactly 32 lower-case hexadecimal digits. The refused ones are one digit short, one
  // digit long and one with capitals.
  EXPECT_TRUE(is_staging_token("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(is_staging_token("0123456789abcdef0123456789abcde"));
  EXPECT_FALSE(is_staging_token("0123456789abcdef0123456789abcdef0"));
  EXPECT_FALSE(is_staging_token("0123456789ABCDEF0123456789abcdef"));
  auto name = reserve_private_staging_name();
  ASSERT_TRUE(name);
  EXPECT_TRUE(is_transfer_staging_name(*name));
  for (const char* bad : {"", ".", "..", "a/b", "/"})
    EXPECT_FALSE(validate_child_name(node("x"), bad)) << bad;
  // The explicit length of 3 keeps the zero byte in the name. Made from the bare literal, the view
  // would end at "a", which is a valid name.
  EXPECT_FALSE(validate_child_name(node("x"), std::string_view("a\0b", 3)));
  // "." and ".." have a meaning to the file system, but three dots are an ordinary name and must
  // pass.
  for (const char* good : {"...", ".hidden", "a.b"}) EXPECT_TRUE(validate_child_name(node("x"), good));
  // The user should read the item's name, not the private one. Both the staging name and "payload"
  // become "Holiday", so a path through the two shows it twice.
  const MessageScrubber scrubber(".orvalend-transfer-x.part", "Holiday", {"payload"});
  EXPECT_EQ(scrubber.scrub("/m/.orvalend-transfer-x.part/payload and .orvalend-transfer-x.part"),
            "/m/Holiday/Holiday and Holiday");
}

TEST_F(Execution, NewFilesArePublishedWithoutOverwriting) {
  fs::create_directories(path("dir"));
  const std::string text = "hello";
  // The span looks into text without copying it, so text has to live until both calls are over.
  auto bytes = std::as_bytes(std::span(text));
  ASSERT_TRUE(create_new_file_staged(node("dir"), node("dir/new.txt"), bytes, nullptr));
  EXPECT_EQ(read("dir/new.txt"), "hello");
  auto again = create_new_file_staged(node("dir"), node("dir/new.txt"), bytes, nullptr);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, FileOpError::Kind::Exists);
  EXPECT_EQ(again.error().sentence, "An item with that name already exists. Nothing was overwritten.");
  // One name in the listing shows two things: the refused second attempt added nothing, and
  // neither attempt left its staged file behind.
  EXPECT_EQ(names("dir"), std::vector<std::string>{"new.txt"});
}

TEST(Progress, TextsAndFractions) {
  // An empty file has a total of 0. The fraction must come out as 0.0 and not as the result of 0 /
  // 0, which is not a number.
  auto zero = progress_detail_text("a", {CopyPhase::Copying, 0, 0}, true, 0);
  EXPECT_EQ(zero.fraction, 0.0);
  EXPECT_EQ(progress_text(zero), "Copying a · 0 / 0 bytes");
  // More bytes can be copied than were first announced, for example when a file grows while it is
  // read. 12 of 10 must stop at 1.0 instead of giving 1.2.
  auto over = progress_detail_text("a", {CopyPhase::Copying, 12, 10}, false, 0);
  EXPECT_EQ(over.fraction, 1.0);
  auto verify = progress_detail_text("a", {CopyPhase::Verifying, 5, 10}, false, 0);
  // While verifying, the count shown is the full 10 and not the 5 checked so far, and the text
  // leaves the bytes out.
  EXPECT_EQ(verify.count, 10u);
  EXPECT_EQ(progress_text(verify), "Verifying a…");
  EXPECT_EQ(items_completed_text(1234), "1234 item(s) completed");
}

}  // namespace
}  // namespace tw
