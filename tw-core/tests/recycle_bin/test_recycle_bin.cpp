// The recycle bin through GVfs's trash:/// on the test's private bus, and the direct removal of
// its backing files from trash directories built on disk.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/recycle_bin/recycle_bin_storage.hpp"
#include "tw-core/recycle_bin/restore_plan.hpp"
#include "tw-core/transfer/restore.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The path must be absolute, as GLib demands for a file address. Characters such as spaces come
// out percent-escaped, and the returned buffer belongs to the caller, so it is copied before it is
// freed.
std::string file_uri(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

// Builds trash directories by hand below root_, so the storage functions can be tried with trash
// folders of any shape or owner name without a desktop service behind them.
class Scratch : public testing::ScratchTest {
 protected:
  // A stream does not create folders, so the missing parents are made first. The stream is a
  // temporary: the file is flushed and closed when the statement ends, before any later line looks
  // at it. An existing file is overwritten.
  void write(const fs::path& path, const std::string& text = "x") const {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // A trash directory with one entry: files/<name> and info/<name>.trashinfo.
  void make_entry(const fs::path& trash, const std::string& name) const {
    write(trash / "files" / name, "content");
    write(trash / "info" / (name + ".trashinfo"), "[Trash Info]\nPath=/x\nDeletionDate=2025-01-01T00:00:00\n");
  }
  // The .Trash-<uid> names are built from the real user, so the tests hold for whoever runs them;
  // uid_ + 1 serves as somebody else.
  const std::uint32_t uid_ = getuid();
};

TEST(RecycleBinStorage, TellsTheUsersOwnTrashDirectories) {
  const std::uint32_t uid = 1000;
  const fs::path home = "/home/u/.local/share";
  // The paths are made up, so only their spelling, the data folder and the uid can decide.
  // "./Trash" has to count as the same folder, and .Trash-10000 must fail although it begins with
  // .Trash-1000, which a plain prefix comparison would accept.
  const std::pair<const char*, bool> cases[] = {
      {"/home/u/.local/share/Trash", true},  {"/home/u/.local/share/./Trash", true},
      {"/media/stick/.Trash-1000", true},    {"/media/stick/.Trash-1001", false},
      {"/media/stick/.Trash/1000", true},    {"/media/stick/.Trash/1001", false},
      {"/media/stick/Trash/1000", false},    {"/home/u/Trash", false},
      {"/media/stick/.Trash-10000", false},
  };
  for (const auto& [path, mine] : cases) EXPECT_EQ(is_user_trash_dir(path, home, uid), mine) << path;
}

TEST(RecycleBinStorage, OrdersByTheNamesInTheFilesFolder) {
  const Strings items{"trash:///a", "trash:///b", "trash:///c", "trash:///d", "trash:///e"};
  // Maps the address in the bin to the address of the backing file. Sorting goes by the last part
  // of the backing path (zeta, alpha, alpha, al), not by the trash address and not by the folder
  // before it.
  const RecycleBinIndex index{{"trash:///a", "file:///t/files/zeta"},
                              {"trash:///b", "file:///t/files/alpha"},
                              {"trash:///d", "file:///u/files/alpha"},
                              {"trash:///e", "file:///t/files/al"}};
  // c has no target: first; the two "alpha" keep their input order; "al" is a prefix of them.
  EXPECT_EQ(order_by_storage_name(items, index), (std::vector<std::size_t>{2, 4, 1, 3, 0}));
  // The result holds positions in items, so {2, 4, 1, 3, 0} above reads c, e, b, d, a. With an
  // empty index no item has a name, all of them tie, and the input order must survive.
  EXPECT_EQ(order_by_storage_name(items, {}), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST_F(Scratch, LocatesEntriesOnlyInTheUsersTrashWithARealRecord) {
  // The data folder is handed to the lookup as an argument, so a folder below root_ can play the
  // home trash's parent.
  const fs::path data = root_ / "data";
  const std::string me = std::to_string(uid_), other = std::to_string(uid_ + 1);
  make_entry(data / "Trash", "notes.txt");
  make_entry(root_ / "stick" / (".Trash-" + me), "a");
  make_entry(root_ / "stick" / (".Trash-" + other), "b");
  make_entry(root_ / "stick" / ".Trash" / me, "c");
  make_entry(root_ / "stick" / ".Trash" / other, "d");
  make_entry(data / "Trash", "linked");
  // The regular record has to go first, because a link cannot be created where a file of that name
  // already exists.
  fs::remove(data / "Trash" / "info" / "linked.trashinfo");
  write(root_ / "real.trashinfo");
  fs::create_symlink(root_ / "real.trashinfo", data / "Trash" / "info" / "linked.trashinfo");
  // The item "dir" gets a real file under files/, so the folder standing in the record's place is
  // the one thing wrong with the entry.
  fs::create_directories(data / "Trash" / "info" / "dir.trashinfo");
  write(data / "Trash" / "files" / "dir");

  // Entries b and d are complete, with item and record on disk, so their refusal can come only
  // from the foreign uid in the folder name. "missing" has neither item nor record, and "other" is
  // not the files folder.
  const std::pair<fs::path, bool> cases[] = {
      {data / "Trash" / "files" / "notes.txt", true},
      {root_ / "stick" / (".Trash-" + me) / "files" / "a", true},
      {root_ / "stick" / (".Trash-" + other) / "files" / "b", false},
      {root_ / "stick" / ".Trash" / me / "files" / "c", true},
      {root_ / "stick" / ".Trash" / other / "files" / "d", false},
      {data / "Trash" / "files" / "linked", false},  // the record is a link
      {data / "Trash" / "files" / "dir", false},     // the record is a folder
      {data / "Trash" / "files" / "missing", false},
      {data / "Trash" / "other" / "notes.txt", false},
  };
  for (const auto& [path, found] : cases) {
    const auto entry = locate_trash_entry(file_uri(path), data, uid_);
    // Stops the test on a wrong answer, so the checks below only ever read an entry that was
    // expected.
    ASSERT_EQ(entry.has_value(), found) << path;
    if (!entry) continue;
    EXPECT_EQ(entry->item_path, path.string());
    // The record sits two levels up from the item and then under info: <trash>/files/a belongs to
    // <trash>/info/a.trashinfo. Both results are plain paths, not addresses.
    EXPECT_EQ(entry->info_path, (path.parent_path().parent_path() / "info" / (path.filename().string() + ".trashinfo")).string());
  }
  // ".." never reaches a trash directory from outside it.
  write(root_ / "elsewhere" / "files" / "notes.txt");
  // Item and record both exist here as well, so a lookup that merely followed the path would find
  // a complete pair.
  write(root_ / "elsewhere" / "info" / "notes.txt.trashinfo");
  // The address is put together by hand to keep its ".." parts. Two of them lead from data/Trash
  // up to root_, so the path ends in root_/elsewhere/files/notes.txt, although its text passes
  // through the user's trash.
  EXPECT_FALSE(locate_trash_entry("file://" + (data / "Trash" / ".." / ".." / "elsewhere" / "files" / "notes.txt").string(),
                                  data, uid_));
  EXPECT_FALSE(locate_trash_entry("trash:///notes.txt", data, uid_));
}

// A stick whose trash "files" folder is a link to another folder: the entry is left to GIO, and
// nothing in the linked folder is touched.
TEST_F(Scratch, RemovesDirectlyOnlyThroughRealFolders) {
  const std::string me = std::to_string(uid_);
  const fs::path good = root_ / "stick" / (".Trash-" + me);
  make_entry(good, "keep-out");
  // A tree with an inner folder and a file makes the removal descend, while keep-out is the plain
  // single file case.
  fs::create_directories(good / "files" / "tree" / "inner");
  write(good / "files" / "tree" / "inner" / "f");
  write(good / "info" / "tree.trashinfo");

  const fs::path home = root_ / "home";
  write(home / "precious.txt", "mine");
  const fs::path bad = root_ / "usb" / (".Trash-" + me);
  fs::create_directories(bad / "info");
  // The record is in place and the directory carries the user's uid, which leaves the linked files
  // folder as the only ground for refusing.
  write(bad / "info" / "precious.txt.trashinfo");
  fs::create_directory_symlink(home, bad / "files");

  const RecycleBinIndex index{{"trash:///tree", file_uri(good / "files" / "tree")},
                              {"trash:///keep-out", file_uri(good / "files" / "keep-out")},
                              {"trash:///precious", file_uri(bad / "files" / "precious.txt")}};
  // One set of handles serves all three removals, with the refused directory first, so a refusal
  // must not disturb the later work in the other trash directory.
  TrashFolderHandles handles;
  // The answer has two layers. An empty outer value means the entry was not taken on here and is
  // left to another way; a present one holds either success or the error of the direct removal.
  auto removal = [&](const char* address) {
    auto file = adopt(g_file_new_for_uri(address));
    return remove_trash_entry(index, handles, address, file.get(), nullptr);
  };
  const DirectRemoval linked = removal("trash:///precious");
  EXPECT_FALSE(linked.has_value()) << "a linked files folder is not ours to walk";
  EXPECT_TRUE(fs::exists(home / "precious.txt"));

  for (const char* address : {"trash:///tree", "trash:///keep-out"}) {
    const DirectRemoval removed = removal(address);
    // The outer layer is checked with an assertion, since the next line reads through it.
    ASSERT_TRUE(removed.has_value()) << address;
    EXPECT_TRUE(removed->has_value()) << address << ": " << removed->error().message();
  }
  // An entry is gone only when the item and its record are both gone; a record left behind would
  // describe an item that no longer exists.
  EXPECT_FALSE(fs::exists(good / "files" / "tree"));
  EXPECT_FALSE(fs::exists(good / "info" / "tree.trashinfo"));
  EXPECT_FALSE(fs::exists(good / "files" / "keep-out"));
  EXPECT_FALSE(fs::exists(good / "info" / "keep-out.trashinfo"));
}

// Inside a sandbox the home trash is the host's, named by HOST_XDG_DATA_HOME: its entries are
// removed directly, record and all.
TEST_F(Scratch, InASandboxTheHostsHomeTrashIsRemovedDirectly) {
  const fs::path host = root_ / "host-data";
  make_entry(host / "Trash", "notes.txt");
  // Both variables are set for the whole test process and have to be in place before the removal,
  // which is given no data folder and must work out the home trash itself.
  g_setenv("FLATPAK_ID", "org.example.Test", TRUE);
  g_setenv("HOST_XDG_DATA_HOME", host.c_str(), TRUE);
  const RecycleBinIndex index{{"trash:///notes.txt", file_uri(host / "Trash" / "files" / "notes.txt")}};
  TrashFolderHandles handles;
  auto file = adopt(g_file_new_for_uri("trash:///notes.txt"));
  const DirectRemoval removal = remove_trash_entry(index, handles, "trash:///notes.txt", file.get(), nullptr);
  // The variables are unset before the first assertion: a failing one leaves the function at once,
  // and later tests would then run as if inside a sandbox.
  g_unsetenv("HOST_XDG_DATA_HOME");
  g_unsetenv("FLATPAK_ID");
  ASSERT_TRUE(removal.has_value()) << "the host's home trash is the user's own";
  EXPECT_TRUE(removal->has_value()) << removal->error().message();
  EXPECT_FALSE(fs::exists(host / "Trash" / "files" / "notes.txt"));
  EXPECT_FALSE(fs::exists(host / "Trash" / "info" / "notes.txt.trashinfo"));
}

// A drive mounted inside a trashed folder: the entry is refused before anything in it goes. The
// test runs itself again in a mount namespace of its own, where the test user may mount.
TEST_F(Scratch, AMountInsideATrashedFolderIsRefusedBeforeAnythingGoes) {
  // The variable marks the inner run. Without this check the copy started below would start
  // another copy of itself, and so on.
  if (std::getenv("TW_TEST_IN_MOUNT_NAMESPACE") == nullptr) {
    // A trial run of the same unshare options: -r makes the user root in a new user namespace and
    // -m gives it private mounts. Some systems forbid this, and then there is nothing to test.
    if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespaces here";
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string command =
        "unshare -rm env TW_TEST_IN_MOUNT_NAMESPACE=1 '" + self +
        "' --gtest_filter=Scratch.AMountInsideATrashedFolderIsRefusedBeforeAnythingGoes";
    // The inner run's exit status carries its verdict, so any failed expectation in there becomes
    // one failure here. The outer run then returns, as it may not mount anything itself.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  // Reached only in the inner run. The user is mapped to root there, so uid_ is 0 and the folder
  // is named .Trash-0.
  const fs::path trash = root_ / "stick" / (".Trash-" + std::to_string(uid_));
  make_entry(trash, "box");
  // make_entry wrote "box" as a file. It has to make way for a folder of that name, while its
  // record stays.
  fs::remove(trash / "files" / "box");
  // A folder is listed in no fixed order, so with twelve files beside the mount point a removal
  // that deleted as it went would very probably lose some before meeting the drive.
  for (int i = 0; i < 12; ++i) write(trash / "files" / "box" / ("note-" + std::to_string(i)));
  fs::create_directories(trash / "files" / "box" / "drive");
  // The mount must succeed for the test to mean anything: without it "drive" is an ordinary empty
  // folder and the entry would simply be removed.
  ASSERT_EQ(::mount("none", (trash / "files" / "box" / "drive").c_str(), "tmpfs", 0, nullptr), 0);
  write(trash / "files" / "box" / "drive" / "on-the-drive");
  const RecycleBinIndex index{{"trash:///box", file_uri(trash / "files" / "box")}};
  TrashFolderHandles handles;
  auto file = adopt(g_file_new_for_uri("trash:///box"));
  const DirectRemoval removal = remove_trash_entry(index, handles, "trash:///box", file.get(), nullptr);
  // Unlike the linked files folder, which gives an empty outer value, a mount gives a present
  // value holding an error. The caller thus has a final answer and no reason to try another way.
  ASSERT_TRUE(removal.has_value()) << "the entry is ours, so the refusal is the answer";
  ASSERT_FALSE(removal->has_value());
  EXPECT_EQ(removal->error().message(),
            "A drive or share is mounted at " + (trash / "files" / "box" / "drive").string() +
                ", inside the item being deleted. Nothing was deleted. Unmount it first.");
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(fs::exists(trash / "files" / "box" / ("note-" + std::to_string(i)))) << i;
  EXPECT_TRUE(fs::exists(trash / "info" / "box.trashinfo"));
  ::umount((trash / "files" / "box" / "drive").c_str());
}

TEST(RecycleBin, TopLevelItemsAndCaptions) {
  const std::pair<const char*, bool> cases[] = {
      {"trash:///", false}, {"trash:///a", true}, {"trash:///a%20b", true},
      {"trash:///a/b", false}, {"file:///tmp/a", false}, {"", false},
  };
  for (const auto& [uri, top] : cases) EXPECT_EQ(is_top_level_trash_item(uri), top) << uri;
  // The handles are taken by a modifiable reference, which a plain temporary cannot bind to;
  // dereferencing the pointer gives one, and the object lives until the statement ends. The index
  // is empty because the address alone must cause the refusal.
  auto refused = delete_bin_item("trash:///folder/inner", {}, *std::make_unique<TrashFolderHandles>(), nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Only whole items in the Recycle Bin can be restored or deleted there.");
  // The first argument picks the verb, here 3 for "Delete" and 2 for "Recycle". The counts are
  // printed without digit grouping, as in 12000/100000.
  EXPECT_EQ(item_progress_caption(3, "a.txt", 1, 1), "Delete: a.txt (1/1)");
  EXPECT_EQ(item_progress_caption(2, "b", 12000, 100000), "Recycle: b (12000/100000)");
}

// Items that cannot be removed go through the failure question; each answer's road.
TEST(RecycleBin, AFinishedRestoreGivesTheUndoStepOfWhatWentBack) {
  const Strings restored = {"file:///home/u/a.txt", "file:///home/u/b.txt"};
  // One finished restore: kept becomes recycled_for_replace, and replaced keeps its name in the
  // outcome.
  struct Case {
    const char* what;
    Strings restored;
    Strings kept;
    Strings replaced;
    std::optional<UndoStep> expected;
  };
  // The step the outcome already carries before finish(). It survives only when nothing was
  // restored; otherwise a step built from the restored items takes its place.
  const UndoStep held{undo::Trashed{{"/home/u/old"}, 5}};
  const UndoStep back{undo::Restored{restored}};
  // The step becomes a Replace when something was kept, or when a replaced address is also among
  // the restored ones. With a.txt and b.txt restored, replaced {z.txt, b.txt} is cut down to
  // {b.txt}, and {z.txt} alone leaves the plain Restored step.
  const std::vector<Case> cases = {
      {"nothing went back: the held step stays", {}, {"/home/u/c"}, {}, held},
      {"items went back", restored, {}, {}, back},
      {"replaced items lost elsewhere do not count", restored, {}, {"file:///home/u/z.txt"}, back},
      {"a kept item makes it a replace",
       restored,
       {"/home/u/b.txt"},
       {},
       UndoStep{undo::Replace{{back}, {"/home/u/b.txt"}, {}, 77, UndoKind::Restore}}},
      {"a lost restored item too",
       restored,
       {},
       {"file:///home/u/z.txt", restored[1]},
       UndoStep{undo::Replace{{back}, {}, {restored[1]}, 77, UndoKind::Restore}}},
  };
  for (const Case& c : cases) {
    RestoreOutcome outcome;
    // A new outcome stamps its own start time. It is then fixed at 77, the time the expected
    // Replace steps carry, so that whole steps can be compared.
    EXPECT_GT(outcome.started_at, 0);
    outcome.started_at = 77;
    outcome.undo_step = held;
    outcome.result_items = c.restored;
    outcome.recycled_for_replace = c.kept;
    outcome.replaced = c.replaced;
    outcome.report.failures.push_back("x: failed");
    // finish() consumes the outcome, so only the returned value may be read from here on.
    RestoreOutcome::Finished finished = std::move(outcome).finish();
    EXPECT_EQ(finished.restored, c.restored) << c.what;
    EXPECT_EQ(finished.undo_step, c.expected) << c.what;
    EXPECT_EQ(finished.report.failures, Strings{"x: failed"}) << c.what;
  }
}

TEST(RecycleBin, FailedItemsAreAskedAboutOneAtATime) {
  const Strings items{"trash:///gone-1", "trash:///gone-2", "trash:///gone-3"};
  struct Case {
    std::optional<FailureAnswer> answer;  // none: nobody to ask
    std::size_t asked, failures;
    bool stopped;
  };
  // None of the three items exists, so every attempt fails. Skip asks each time, and skip all asks
  // once but still records three failures. Cancel asks once, records that single failure and
  // leaves the other two untried.
  const Case cases[] = {
      {std::nullopt, 0, 3, false},
      {kAnswerSkip, 3, 3, false},
      {kAnswerSkipAll, 1, 3, false},
      {kAnswerCancel, 1, 1, true},
  };
  for (const Case& c : cases) {
    OperationContext context;
    // The handler is stored as a const function object, so the counter sits behind a shared
    // pointer that the handler can still count through and the test can read afterwards.
    auto asked = std::make_shared<std::size_t>(0);
    if (c.answer)
      context.on_failure = std::make_shared<const OperationContext::OnFailure>(
          [asked, answer = *c.answer](const ItemFailure& failure) {
            ++*asked;
            // Tells the asker whether an answer for all the rest makes sense; it is false only for
            // the last item.
            EXPECT_EQ(failure.more_items, failure.uri != "trash:///gone-3");
            return answer;
          });
    std::vector<FileProgress> updates;
    const OperationReport report =
        delete_bin_items_blocking(items, context, [&](const FileProgress& p) { updates.push_back(p); });
    EXPECT_EQ(*asked, c.asked);
    EXPECT_EQ(report.failures.size(), c.failures);
    EXPECT_EQ(report.cancelled, c.stopped);
    // Only items that really left the bin are settled, so a skipped failure must not appear there.
    EXPECT_TRUE(report.settled.empty());
    ASSERT_FALSE(updates.empty());
    // The first update already names the item being worked on, counted from one, even though that
    // item then fails.
    EXPECT_EQ(updates.front().text, "Delete: gone-1 (1/3)");
  }
}

class RealBin : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    auto bin = adopt(g_file_new_for_uri(kRecycleBinUri));
    GFileInfo* info = g_file_query_info(bin.get(), "standard::type", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info == nullptr) GTEST_SKIP() << "no trash:/// (GVfs) on this bus";
    g_object_unref(info);
    // Each test starts from an empty bin, whatever ran before it.
    ASSERT_TRUE(empty_recycle_bin(OperationContext{}, {}).has_value());
  }
  // A failed listing is recorded as a test failure but still gives an empty list, so callers can
  // go on without checking.
  std::vector<BinListingEntry> listing() {
    auto listed = read_recycle_bin(nullptr);
    EXPECT_TRUE(listed.has_value());
    return listed.value_or(std::vector<BinListingEntry>{});
  }
  // What the gio tool lists in the bin, one name a line.
  // Recycles the file and gives its bin address: the one item the bin did not hold before.
  std::string recycle(const fs::path& path) {
    // Taken before the file is trashed, since the new item is recognised as the one entry that
    // equals none of these. That also tells apart two items of the same name.
    std::vector<BinListingEntry> before = listing();
    auto file = adopt(g_file_new_for_path(path.c_str()));
    EXPECT_TRUE(g_file_trash(file.get(), nullptr, nullptr)) << path;
    // The desktop's bin service learns of a new item from its own watch, a moment later.
    for (int attempt = 0; attempt < 100; ++attempt) {
      for (const BinListingEntry& entry : listing())
        if (std::ranges::find(before, entry) == before.end()) return entry.uri;
      // A hundred attempts 50 ms apart allow about five seconds.
      g_usleep(50'000);
    }
    // A function that returns a value cannot use the fatal assertions, so the failure is added and
    // an empty address returned.
    ADD_FAILURE() << "not listed: " << path;
    return {};
  }
  // Asks a separate process, so the bin is also seen from outside this program. The text stays
  // empty when nothing is listed.
  static std::string gio_list() {
    gchar* out = nullptr;
    const gchar* argv[] = {"gio", "list", "trash:///", nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                 nullptr, nullptr);
    std::string text = out != nullptr ? out : "";
    g_free(out);
    return text;
  }
};

TEST_F(RealBin, ListsNamesAndDeletesItemsForGood) {
  const fs::path report = root_ / "docs" / "report.odt";
  write(report);
  fs::create_directories(root_ / "folder" / "inner");
  write(root_ / "folder" / "inner" / "f");
  for (const fs::path& p : {report, root_ / "folder"}) {
    auto file = adopt(g_file_new_for_path(p.c_str()));
    ASSERT_TRUE(g_file_trash(file.get(), nullptr, nullptr)) << p;
  }
  std::vector<BinListingEntry> listed = listing();
  ASSERT_EQ(listed.size(), 2u);
  Strings uris;
  // The order of the listing is not relied on: each entry only has to be one of the two, and uris
  // keeps the order in which they came.
  for (const BinListingEntry& entry : listed) {
    EXPECT_TRUE(is_top_level_trash_item(entry.uri)) << entry.uri;
    EXPECT_TRUE(entry.display_name == "report.odt" || entry.display_name == "folder") << entry.display_name;
    EXPECT_EQ(recycle_bin_item_name(entry.uri), entry.display_name);
    uris.push_back(entry.uri);
  }
  // Shows that the tool does see the items, which gives the empty output expected after the
  // deletion its meaning.
  EXPECT_NE(gio_list().find("report.odt"), std::string::npos);

  OperationContext context;
  const OperationReport done = delete_bin_items_blocking(uris, context, {});
  EXPECT_TRUE(done.failures.empty()) << done.failures.front();
  // The settled items come back in the order they were asked for.
  EXPECT_EQ(done.settled, uris);
  // Removed from the home trash itself, records included, and gone from the back end's picture.
  const fs::path trash = fs::path(g_get_user_data_dir()) / "Trash";
  EXPECT_TRUE(fs::is_empty(trash / "files"));
  EXPECT_TRUE(fs::is_empty(trash / "info"));
  EXPECT_TRUE(listing().empty());
  EXPECT_EQ(gio_list(), "");
  // Emptying a bin that is already empty succeeds and settles nothing.
  auto emptied = empty_recycle_bin(context, {});
  ASSERT_TRUE(emptied.has_value());
  EXPECT_TRUE(emptied->settled.empty());
}

TEST_F(RealBin, RestorePlansFindTakenTargets) {
  const fs::path notes = root_ / "notes.txt";
  // The same path is trashed twice with different contents, so the bin holds two items that both
  // want to return to notes.txt.
  write(notes, "first");
  const std::string first = recycle(notes);
  write(notes, "second");
  const std::string second = recycle(notes);
  write(root_ / "gone" / "old.txt");
  const std::string orphan = recycle(root_ / "gone" / "old.txt");
  // This removes the folder only if it is empty, which it is once its one file is in the bin. The
  // third item's former folder thus no longer exists.
  fs::remove(root_ / "gone");
  const Strings items{first, second, orphan, "trash:///folder/inner"};

  OperationContext context;
  // Back where they came from: the second notes.txt meets the first one of the same restore.
  auto back = prepare_restore_request(items, std::nullopt, context);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->sources, items);
  // Each input keeps its own entry at the same position, even the one that is no whole item; that
  // one is marked by an empty destination.
  ASSERT_EQ(back->entries.size(), 4u);
  ASSERT_EQ(back->conflicts.size(), 1u);
  EXPECT_EQ(back->entries[0].kind, 0);
  // The entry with a conflict has kind 2, those without have kind 0.
  EXPECT_EQ(back->entries[1].kind, 2);
  EXPECT_EQ(back->conflicts[0].incoming_uri, second);
  // Nothing lies at notes.txt on disk at this point. The target counts as taken because the first
  // entry of the plan is going there.
  EXPECT_EQ(back->conflicts[0].existing_uri, file_uri(notes));
  EXPECT_EQ(back->entries[2].kind, 0);
  // A destination is the folder, not the full target path, and it is given even though the folder
  // has to be made again.
  EXPECT_EQ(back->entries[2].destination, file_uri(root_ / "gone"));
  EXPECT_EQ(back->entries[3].destination, "");
  EXPECT_EQ(back->destination, file_uri(root_));

  // Into a chosen folder: under the former names, against what the folder holds now.
  const fs::path chosen = root_ / "chosen";
  write(chosen / "old.txt");
  auto into = prepare_restore_request(items, file_uri(chosen), context);
  ASSERT_TRUE(into.has_value());
  for (const TransferEntry& entry : into->entries) EXPECT_EQ(entry.destination, file_uri(chosen)) << entry.source;
  // The second notes.txt again meets the first one, and old.txt meets the file written above. The
  // first notes.txt finds its name free.
  ASSERT_EQ(into->conflicts.size(), 2u);
  EXPECT_EQ(into->conflicts[0].incoming_uri, second);
  EXPECT_EQ(into->conflicts[1].incoming_uri, orphan);
  EXPECT_EQ(into->conflicts[1].existing_uri, file_uri(chosen / "old.txt"));
  EXPECT_FALSE(into->conflicts[1].existing.is_folder);

  // The cancellable stays cancelled, so this comes last; a planner that ignored it would return a
  // usable plan here.
  g_cancellable_cancel(context.cancellable.get());
  auto cancelled = prepare_restore_request(items, std::nullopt, context);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().kind, FileOpError::Kind::Cancelled);
}

TEST_F(RealBin, CancelledListingsGiveNothing) {
  auto cancellable = adopt(g_cancellable_new());
  g_cancellable_cancel(cancellable.get());
  auto listed = read_recycle_bin(cancellable.get());
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind, FileOpError::Kind::Cancelled);
  EXPECT_FALSE(read_recycle_bin_index(cancellable.get()).has_value());
  OperationContext context;
  g_cancellable_cancel(context.cancellable.get());
  // A cancelled deletion still returns a report, not an error: the flag is set, and the item that
  // was never tried is not counted as a failure.
  const OperationReport report = delete_bin_items_blocking(Strings{"trash:///a"}, context, {});
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.failures.empty());
}

}  // namespace
}  // namespace tw
