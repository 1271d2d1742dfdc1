// Permanent deletion of local trees: links go as links, the walk stays inside the tree it was
// given, and a folder swapped while it is emptied stops it.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/gio_node/node_streams.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"
#include "tw-core/tests/gio_node/staging_server.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Runs the deletion code on real trees in a temporary folder made for each test, then looks at the
// disk. The fixture turns relative names into paths there, makes files, looks for items without
// following links and calls GioNode's permanent delete. Other tests call delete_tree_at_path with
// the options of a TreeDeletion, or delete entries of a root held open. Several change the tree
// from the callback that sees an item before it goes. Tests that take rights from a folder give
// them back before they check.
class DeleteTree : public ::testing::Test {
 protected:
  // mkdtemp writes the final name into the text it is given, so `pattern` has to be a string that
  // can be changed. A failed assertion here keeps the test body from running.
  void SetUp() override {
    std::string pattern = std::string(g_get_tmp_dir()) + "/tw-delete-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // The error_code form does not throw, so a leftover that cannot be removed does not fail a test.
  // Folders need their rights back by now, or their contents would stay behind.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // `relative` must not begin with a slash: joining an absolute path replaces root_ and would lead
  // out of the test's folder.
  fs::path path(const std::string& relative) const { return root_ / relative; }
  void write(const std::string& relative) const {
    fs::create_directories(path(relative).parent_path());
    std::ofstream(path(relative)) << "keep";
  }
  // symlink_status looks at the link itself, so a link whose target is gone still counts as there.
  // It throws when a folder on the way cannot be searched, one more reason to restore modes first.
  bool there(const std::string& relative) const {
    return fs::exists(fs::symlink_status(path(relative)));
  }
  // `before` is called with an item's address before that item is deleted; an error from it stops
  // the deletion. Empty, as by default, nothing is asked.
  NodeResult<void> delete_permanently(const std::string& relative,
                                      const std::function<NodeResult<void>(const std::string&)>& before = {},
                                      GCancellable* cancellable = nullptr) const {
    return GioNode::from_path(path(relative)).delete_permanently(cancellable, before);
  }
  fs::path root_;
};

// Documents holds a file and a folder with a file, so a road that followed a link at either level
// would lose something the last two checks look for. The link is tried both inside a deleted
// folder and as the deleted item itself.
TEST_F(DeleteTree, LinksToFoldersGoAsLinksOnEveryRoad) {
  write("Documents/report.txt");
  write("Documents/sub/deep.txt");
  write("holder/own.txt");
  fs::create_directory_symlink(path("Documents"), path("holder/docs"));
  fs::create_directory_symlink(path("Documents"), path("selected-link"));
  fs::create_symlink(path("Documents/report.txt"), path("holder/file-link"));
  // Each road: the permanent delete, the staging removal by identity, and the walk itself.
  ASSERT_TRUE(delete_permanently("holder"));
  EXPECT_FALSE(there("holder"));
  ASSERT_TRUE(delete_permanently("selected-link"));
  EXPECT_FALSE(there("selected-link"));
  fs::create_directories(path("staging"));
  fs::create_directory_symlink(path("Documents"), path("staging/docs"));
  ASSERT_TRUE(GioNode::from_path(path("staging")).delete_tree(std::nullopt));
  EXPECT_FALSE(there("staging"));
  EXPECT_TRUE(there("Documents/report.txt"));
  EXPECT_TRUE(there("Documents/sub/deep.txt"));
}

// The staging server is rooted at /, so the fixture's local paths and the node's addresses name
// the same items: trees are built and checked on disk but deleted through the address.
TEST_F(DeleteTree, LinksGoAsLinksWhereThereIsNoLocalPath) {
  show_sftp_staging();
  write("Documents/report.txt");
  write("Documents/sub/deep.txt");
  write("holder/own.txt");
  fs::create_directory_symlink(path("Documents"), path("holder/docs"));
  fs::create_directory_symlink(path("Documents"), path("selected-link"));
  for (const char* item : {"holder", "selected-link"}) {
    SCOPED_TRACE(item);
    const GioNode node = GioNode::from_uri(staging_uri(path(item).string()));
    // Without this check a node with a local path could pass the test by the local road.
    ASSERT_FALSE(node.local_path());
    auto removed = node.delete_permanently(nullptr, {});
    // The streamed text is evaluated when the assertion fails, and then there is an error to read;
    // on success error() is not called.
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(there(item));
  }
  EXPECT_TRUE(there("Documents/report.txt"));
  EXPECT_TRUE(there("Documents/sub/deep.txt"));
}

TEST_F(DeleteTree, EachItemIsShownFirstAndARefusalKeepsIt) {
  write("tree/a.txt");
  write("tree/guarded/b.txt");
  std::vector<std::string> seen;
  const std::string guarded = GioNode::from_path(path("tree/guarded")).uri();
  // The guard compares whole addresses, so it refuses the folder itself before anything in it is
  // reached. Whether a.txt has gone by then depends on the order of the listing, so nothing is
  // checked about it.
  auto removed = delete_permanently("tree", [&](const std::string& uri) -> NodeResult<void> {
    seen.push_back(uri);
    if (uri == guarded) return std::unexpected(NodeError::failed("guarded"));
    return {};
  });
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), "guarded");
  EXPECT_TRUE(there("tree/guarded/b.txt"));
  ASSERT_FALSE(seen.empty());
  // The top folder is shown before its contents, which lets an observer refuse the whole tree
  // while it is still complete.
  EXPECT_EQ(seen.front(), GioNode::from_path(path("tree")).uri());
}

TEST_F(DeleteTree, AFolderSwappedForALinkWhileItIsEmptiedStopsTheDeletion) {
  write("victim/keep1");
  write("victim/keep2");
  write("tree/sub/one");
  write("tree/sub/two");
  // The slash at the end picks out the children: the address of tree/sub does not begin with this
  // text, that of tree/sub/one does. The swap therefore comes when the folder has been listed and
  // its first child is about to go.
  const std::string first_child_prefix = GioNode::from_path(path("tree/sub")).uri() + "/";
  bool swapped = false;
  auto removed = delete_permanently("tree", [&](const std::string& uri) -> NodeResult<void> {
    if (!swapped && uri.starts_with(first_child_prefix)) {
      // Set before the rename so that a later child does not swap again and move the link away.
      swapped = true;
      fs::rename(path("tree/sub"), path("moved-away"));
      fs::create_directory_symlink(path("victim"), path("tree/sub"));
    }
    return {};
  });
  // If no child had been shown, the swap would not have happened and the checks below would prove
  // nothing.
  ASSERT_TRUE(swapped);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), "The folder changed during deletion. Remaining items were left in place.");
  EXPECT_TRUE(there("victim/keep1"));
  EXPECT_TRUE(there("victim/keep2"));
}

// A listed file may be something else by the time it is removed: each swap, made just before
// the file is looked at, still ends with the whole tree gone and nothing outside it touched.
TEST_F(DeleteTree, AFileSwappedJustBeforeItGoesIsDeletedAsWhatItIsNow) {
  // Each case gets the listed file and a folder beside the tree, and replaces the file with
  // something of another kind under the same name.
  const struct {
    const char* what;
    std::function<void(const fs::path& file, const fs::path& outside)> swap;
  } cases[] = {
      {"a folder with content",
       [](const fs::path& file, const fs::path&) {
         // The name now leads to a folder with a file two levels down, so removing it as a plain
         // file fails; the deletion has to descend into it.
         fs::remove(file);
         fs::create_directories(file / "inner");
         std::ofstream(file / "inner" / "deep.txt") << "x";
       }},
      {"a link to a file outside",
       [](const fs::path& file, const fs::path& outside) {
         fs::remove(file);
         fs::create_symlink(outside / "keep", file);
       }},
      {"a link to a folder outside",
       [](const fs::path& file, const fs::path& outside) {
         // Following this link would empty `outside`, which the check on outside/keep would show.
         fs::remove(file);
         fs::create_directory_symlink(outside, file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what a failed earlier case may have left, so that each case starts from the same two
    // files.
    fs::remove_all(path("tree"));
    write("outside/keep");
    write("tree/sub/a.txt");
    write("tree/sub/b.txt");
    const std::string target = GioNode::from_path(path("tree/sub/a.txt")).uri();
    bool swapped = false;
    auto removed = delete_permanently("tree", [&](const std::string& uri) -> NodeResult<void> {
      // Matches a.txt alone; b.txt stays an ordinary file, so the folder holds both a changed and
      // an unchanged entry.
      if (uri == target) {
        swapped = true;
        c.swap(path("tree/sub/a.txt"), path("outside"));
      }
      return {};
    });
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(there("tree"));
    EXPECT_TRUE(there("outside/keep"));
  }
}

// A file that cannot go stops the deletion with the system's reason, and stays.
TEST_F(DeleteTree, AFileInAFolderWithoutWriteRightsStaysWithTheReason) {
  // Root is not bound by the folder's mode, so the deletion would succeed and there would be no
  // reason to report.
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes every folder";
  write("tree/sealed/a.txt");
  // Mode 0500 lets the owner list and search the folder but not remove names from it, so the walk
  // reaches a.txt and the removal fails with EACCES.
  ASSERT_EQ(::chmod(path("tree/sealed").c_str(), 0500), 0);
  auto removed = delete_permanently("tree");
  ::chmod(path("tree/sealed").c_str(), 0700);
  ASSERT_FALSE(removed);
  // Compared with the text made from the same errno, so the test does not fix the wording.
  EXPECT_EQ(removed.error().message(), node_error_from_errno(EACCES).message());
  EXPECT_TRUE(there("tree/sealed/a.txt"));
}

TEST_F(DeleteTree, CancelledBeforeItStartsDeletesNothing) {
  write("tree/a.txt");
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  auto removed = delete_permanently("tree", {}, cancellable);
  // Released before the assertions, since a failing one leaves the function at once.
  g_object_unref(cancellable);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, NodeError::Kind::Cancelled);
  EXPECT_TRUE(there("tree/a.txt"));
}

// The cases are a root, no path, a last part "..", a ".." on the way to a file that does exist,
// and a relative path. All are refused for their form, whatever is on the disk.
TEST_F(DeleteTree, PathsThatNameNoItemAreRefused) {
  write("tree/a.txt");
  const struct {
    std::string path;
    const char* text;
  } cases[] = {
      {"/", "Filesystem roots cannot be deleted."},
      {"", "Filesystem roots cannot be deleted."},
      {path("tree/..").string(), "Choose a file or folder to delete."},
      {path("tree/../tree/a.txt").string(), "Open the actual folder before deleting its contents."},
      {"tree/a.txt", "Open the actual folder before deleting its contents."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto removed = delete_tree_at_path(TreeDeletion{}, c.path);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), c.text);
  }
  // A folder that cannot be opened is named with the system's own words for why.
  auto unopened = delete_tree_at_path(TreeDeletion{}, path("missing/a.txt").string());
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().kind, NodeError::Kind::NotFound);
  // The folder named is the parent of the item asked for, since that is what has to be opened to
  // remove an entry. 2 is the number of ENOENT.
  EXPECT_EQ(unopened.error().message(), "The folder " + path("missing").string() +
                                            " could not be opened for deletion. No such file or directory (os error 2)");
  EXPECT_TRUE(there("tree/a.txt"));
}

// Every entry's depth is bounded, a file's as a folder's: 128 levels below the item go, an
// entry one level further stops the deletion and stays.
TEST_F(DeleteTree, EveryEntrysDepthIsBounded) {
  // Builds a chain of folders: levels("top", 3) is "top/d/d/d", whose last folder is three levels
  // below top.
  const auto levels = [](std::string top, int count) {
    for (int depth = 1; depth <= count; ++depth) top += "/d";
    return top;
  };
  fs::create_directories(path(levels("folders", kMaxFolderDepth)));
  // 127 folders and the file make 128 levels, so the file sits exactly at the limit, as the last
  // folder of the chain above does.
  write(levels("files", kMaxFolderDepth - 1) + "/file");
  EXPECT_TRUE(delete_permanently("folders"));
  EXPECT_TRUE(delete_permanently("files"));
  EXPECT_FALSE(there("folders"));
  EXPECT_FALSE(there("files"));
  fs::create_directories(path(levels("a-folder-deeper", kMaxFolderDepth + 1)));
  // Here 128 folders come before the file, which puts it at level 129, one too deep, though each
  // folder above it is within the limit.
  write(levels("a-file-deeper", kMaxFolderDepth) + "/file");
  for (const char* item : {"a-folder-deeper", "a-file-deeper"}) {
    SCOPED_TRACE(item);
    auto removed = delete_permanently(item);
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().message().find("safety limit (128)"), std::string::npos)
        << removed.error().message();
  }
  // The deepest entry can be there only if the whole chain above it is, so one check covers the
  // tree.
  EXPECT_TRUE(there(levels("a-folder-deeper", kMaxFolderDepth + 1)));
  EXPECT_TRUE(there(levels("a-file-deeper", kMaxFolderDepth) + "/file"));
}

// An entry that cannot be looked at below the top stops the deletion with the system's reason,
// as the top item does: one gone meanwhile, one in a folder that cannot be searched.
TEST_F(DeleteTree, AnEntryThatCannotBeLookedAtBelowTheTopStopsTheDeletion) {
  write("tree/sub/a.txt");
  const std::string target = GioNode::from_path(path("tree/sub/a.txt")).uri();
  auto removed = delete_permanently("tree", [&](const std::string& uri) -> NodeResult<void> {
    // The file goes after it is announced and before the deletion looks at it, so that look finds
    // nothing and gives ENOENT.
    if (uri == target) fs::remove(path("tree/sub/a.txt"));
    return {};
  });
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), node_error_from_errno(ENOENT).message());
  EXPECT_TRUE(there("tree/sub"));
  if (::geteuid() == 0) return;  // the administrator searches every folder
  write("listed/b.txt");
  // Mode 0600 lets the owner read the names in the folder but not search it, so b.txt is listed
  // and then cannot be looked at.
  ASSERT_EQ(::chmod(path("listed").c_str(), 0600), 0);
  TreeDeletion deletion;
  // Otherwise the folder would be set to 0700 before it is emptied, and the file could be removed.
  deletion.make_writable = false;
  auto refused = delete_tree_at_path(deletion, path("listed").string());
  ::chmod(path("listed").c_str(), 0700);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), node_error_from_errno(EACCES).message());
  EXPECT_TRUE(there("listed/b.txt"));
}

// Folders are given the mode 0700 exactly before they are emptied, and keep it when the deletion
// stops.
TEST_F(DeleteTree, EachFolderIsMadeTheOwnersAloneBeforeItIsEmptied) {
  write("tree/open/keep.txt");
  write("tree/shared/keep.txt");
  ASSERT_EQ(::chmod(path("tree/open").c_str(), 0755), 0);
  // The 2 is the set-group-ID bit. The mask 07777 below takes in such bits, so the check fails if
  // one is left over.
  ASSERT_EQ(::chmod(path("tree/shared").c_str(), 02777), 0);
  TreeDeletion deletion;
  // Refusing the file ends the deletion after the folder's mode was set and before the folder
  // goes, so the mode can still be read.
  deletion.observer = [](const std::string& uri) -> NodeResult<void> {
    if (uri.ends_with("/keep.txt")) return std::unexpected(NodeError::failed("kept"));
    return {};
  };
  for (const char* folder : {"tree/open", "tree/shared"}) {
    SCOPED_TRACE(folder);
    auto removed = delete_tree_at_path(deletion, path(folder).string());
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), "kept");
    struct stat status{};
    ASSERT_EQ(::stat(path(folder).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
  }
}

// A tree without a local path, as a staging folder on a share is, removed by listing: two
// levels deeper than the tree walks allow, and a refusal below that keeps everything.
TEST_F(DeleteTree, ATreeWithoutALocalPathGoesByListingTo130Levels) {
  if (!mount_localtest()) GTEST_SKIP() << "GVfs's localtest back end is not available";
  std::string allowed = "allowed", deeper = "deeper";
  // With the limit at 128 this chain has 130 folders below the top, the next one 131: the last
  // depth that goes and the first that is refused.
  for (int depth = 1; depth <= kMaxFolderDepth + 2; ++depth) allowed += "/d";
  for (int depth = 1; depth <= kMaxFolderDepth + 3; ++depth) deeper += "/d";
  // Entries down to depth 130 go; the 131st level is refused.
  fs::create_directories(path(allowed));
  write("allowed/d/file");
  fs::create_directories(path(deeper));
  // The local path is put into the address without escapes, which works for the plain names used
  // here. It begins with a slash, so the address has three.
  const auto remote = [&](const std::string& item) { return GioNode::from_uri("localtest://" + path(item).string()); };
  // Makes sure that the road by listing is taken and not the local walk.
  ASSERT_FALSE(remote("allowed").local_path());
  auto removed = remote("allowed").delete_tree(std::nullopt);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_FALSE(there("allowed"));
  auto refused = remote("deeper").delete_tree(std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("safety limit (128)"), std::string::npos) << refused.error().message();
  // The tree is a single chain, so its last folder still being there means that nothing above it
  // was removed.
  EXPECT_TRUE(there(deeper));
}

TEST_F(DeleteTree, WithoutRecursionOnlyAnEmptyFolderGoes) {
  write("full/a.txt");
  fs::create_directories(path("empty"));
  TreeDeletion deletion;
  // Left like this the call may remove the item itself but not its contents, so a folder with a
  // file in it has to fail and stay whole.
  deletion.recursive = false;
  EXPECT_FALSE(delete_tree_at_path(deletion, path("full").string()));
  EXPECT_TRUE(there("full/a.txt"));
  EXPECT_TRUE(delete_tree_at_path(deletion, path("empty").string()));
  EXPECT_FALSE(there("empty"));
}

// Removing an entry needs write and search on its folder, not the right to list it.
TEST_F(DeleteTree, AnItemInAFolderThatCannotBeListedStillGoes) {
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator reads every folder";
  write("sealed/a.txt");
  fs::create_directories(path("sealed/sub"));
  // Mode 0300 is write and search without read: names in the folder can be used and removed but
  // not listed. A road that opened this parent for reading would fail.
  ASSERT_EQ(::chmod(path("sealed").c_str(), 0300), 0);
  // The results are kept and checked after the mode is restored, because there() has to look into
  // the folder.
  const auto removed_file = delete_tree_at_path(TreeDeletion{}, path("sealed/a.txt").string());
  const auto removed_folder = delete_permanently("sealed/sub");
  ::chmod(path("sealed").c_str(), 0700);
  EXPECT_TRUE(removed_file) << removed_file.error().message();
  EXPECT_TRUE(removed_folder) << removed_folder.error().message();
  EXPECT_FALSE(there("sealed/a.txt"));
  EXPECT_FALSE(there("sealed/sub"));
}

TEST_F(DeleteTree, AnotherItemUnderTheExpectedNameIsLeftInPlace) {
  write("staging/a.txt");
  struct stat seen{};
  ASSERT_EQ(::lstat(path("staging").c_str(), &seen), 0);
  // The first folder keeps its inode number under the new name, and as it still exists, the folder
  // made next under the old name must get another number.
  fs::rename(path("staging"), path("moved"));
  write("staging/b.txt");
  TreeDeletion deletion;
  // Device and inode together name one item whatever its path; the deletion compares them with
  // what it finds at the path.
  deletion.expected = ItemIdentity{seen.st_dev, seen.st_ino};
  auto removed = delete_tree_at_path(deletion, path("staging").string());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(),
            "Another item now has the staging folder's name. It was left in place.");
  EXPECT_TRUE(there("staging/b.txt"));
  EXPECT_TRUE(there("moved/a.txt"));
}

// Each item is told once it is gone, children before their folder; a link is told as itself.
TEST_F(DeleteTree, EachRemovedItemIsToldAfterItGoes) {
  write("tree/sub/one");
  write("outside/keep");
  fs::create_directory_symlink(path("outside"), path("tree/link"));
  std::vector<std::string> told;
  TreeDeletion deletion;
  // This callback gets a local path, where `before` and `observer` get an address.
  deletion.removed = [&](const std::string& gone) {
    // Looks at the name itself: with a check that follows links, a dangling link would pass as
    // gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    told.push_back(gone);
  };
  ASSERT_TRUE(delete_tree_at_path(deletion, path("tree").string()));
  // The order among siblings follows the listing and is not fixed, so the names are sorted before
  // they are compared. The exact list also shows that nothing below the link's target was told.
  std::ranges::sort(told);
  EXPECT_EQ(told, (std::vector<std::string>{path("tree").string(), path("tree/link").string(),
                                            path("tree/sub").string(),
                                            path("tree/sub/one").string()}));
  EXPECT_TRUE(there("outside/keep"));
}

// A root is opened inside a folder already open and never through a link: what is deleted in it
// is in the folder that was opened, whatever its path leads to later.
TEST_F(DeleteTree, ADeletionRootIsARealFolderAndStaysTheOneOpened) {
  write("victim/x");
  write("bin/files/x");
  write("a-file");
  fs::create_directory_symlink(path("victim"), path("linked"));
  // O_PATH gives a handle that names the folder without the right to read it, which is enough as
  // the place to open entries from.
  const UniqueFd top(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(top.get(), 0);
  // In turn: a link to a folder, a plain file, the parent, no name, and a name of two parts. A
  // root has to be one real folder directly inside the open one.
  for (const char* refused : {"linked", "a-file", "..", "", "bin/files"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(open_deletion_root(top.get(), refused, path(refused).string()));
  }
  const UniqueFd bin(::open(path("bin").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  auto root = open_deletion_root(bin.get(), "files", path("bin/files").string());
  ASSERT_TRUE(root) << root.error().message();
  ASSERT_TRUE(root->real_path);
  // The expected path is made canonical because the temporary folder may itself be reached through
  // a link.
  EXPECT_EQ(*root->real_path, fs::canonical(path("bin/files")).string());
  auto opened_mount = mount_identity(root->fd.get());
  ASSERT_TRUE(opened_mount);
  EXPECT_EQ(root->mount, *opened_mount);

  // The open handle follows the folder to its new name, while the old path now leads to victim.
  // Both hold an x, so a deletion that went by path would take the wrong one without an error.
  fs::rename(path("bin/files"), path("bin/moved"));
  fs::create_directory_symlink(path("victim"), path("bin/files"));
  ASSERT_TRUE(delete_root_entry(TreeDeletion{}, *root, "x"));
  EXPECT_FALSE(there("bin/moved/x"));
  EXPECT_TRUE(there("victim/x")) << "the link now at the root's path is never followed";
}

// Mounting needs a mount namespace of our own: the test runs itself again inside one, where
// the unprivileged test user may mount a tmpfs.
TEST_F(DeleteTree, AMountedDriveInsideTheTreeIsNeverEntered) {
  // The variable marks the inner run; without it the test would start itself again and again.
  if (std::getenv("TW_TEST_IN_MOUNT_NAMESPACE") == nullptr) {
    // Tries a harmless command first, so a system that forbids such namespaces skips the test and
    // does not fail it.
    if (std::system("unshare -rm true 2>/dev/null") != 0)
      GTEST_SKIP() << "no private mount namespaces here";
    const std::string self = fs::read_symlink("/proc/self/exe");
    // The filter limits the inner run to this one test. unshare -r maps the user to root there,
    // which allows the mount, and -m keeps the mount out of the system's own view.
    const std::string command = "unshare -rm env TW_TEST_IN_MOUNT_NAMESPACE=1 '" + self +
                                "' --gtest_filter=DeleteTree.AMountedDriveInsideTheTreeIsNeverEntered";
    // The test program ends with a status other than 0 when a check fails, which carries an inner
    // failure out to this run.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  write("tree/a.txt");
  fs::create_directories(path("tree/sub/drive"));
  ASSERT_EQ(::mount("none", path("tree/sub/drive").c_str(), "tmpfs", 0, nullptr), 0);
  write("tree/sub/drive/on-the-drive.txt");

  // The drive lies two levels down, and a.txt beside it must survive: the tree is searched for
  // mounts before the first item goes.
  auto inner = delete_local_item(path("tree"), nullptr, {});
  ASSERT_FALSE(inner);
  EXPECT_EQ(inner.error().message(),
            "A drive or share is mounted at " + path("tree/sub/drive").string() +
                ", inside the item being deleted. Nothing was deleted. Unmount it first.");
  EXPECT_TRUE(there("tree/a.txt")) << "refused before anything went";
  auto top = delete_local_item(path("tree/sub/drive"), nullptr, {});
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error().message(), path("tree/sub/drive").string() +
                                       " is where a drive or share is mounted, so it was not "
                                       "deleted. Unmount it first.");
  // The same checks for entries of a root held open.
  const UniqueFd scratch(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  auto root = open_deletion_root(scratch.get(), "tree", path("tree").string());
  ASSERT_TRUE(root) << root.error().message();
  auto in_root = delete_root_entry(TreeDeletion{}, *root, "sub");
  ASSERT_FALSE(in_root);
  // The entry is reached by another road, but the drive is the same, so the two texts have to
  // match in full, path included.
  EXPECT_EQ(in_root.error().message(), inner.error().message());
  EXPECT_TRUE(there("tree/a.txt"));
  // Without the check beforehand, the walk still stops at the drive.
  auto walked = GioNode::from_path(path("tree")).delete_tree(std::nullopt);
  ASSERT_FALSE(walked);
  // Nothing is checked about a.txt here: the walk may have removed it before it came to the drive.
  // What counts is that the file on the drive stays.
  EXPECT_TRUE(walked.error().message().starts_with("A drive or share is mounted at"));
  EXPECT_TRUE(there("tree/sub/drive/on-the-drive.txt"));
  // A root on the drive carries the drive's mount, and its own entries are deleted there.
  const UniqueFd sub(::open(path("tree/sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  auto on_drive = open_deletion_root(sub.get(), "drive", path("tree/sub/drive").string());
  ASSERT_TRUE(on_drive) << on_drive.error().message();
  // Asks for the mount of the entry by name, as a second source to compare with what the root
  // stored when it was opened.
  auto drive = mount_identity_at(sub.get(), "drive", AT_SYMLINK_NOFOLLOW);
  ASSERT_TRUE(drive);
  EXPECT_TRUE(on_drive->mount.same_mount(*drive));
  EXPECT_FALSE(on_drive->mount.same_mount(root->mount));
  // The rule compares mounts with the root's own and does not refuse drives as such: with the root
  // on the drive, the file is on the same mount and goes.
  EXPECT_TRUE(delete_root_entry(TreeDeletion{}, *on_drive, "on-the-drive.txt"));
  EXPECT_FALSE(there("tree/sub/drive/on-the-drive.txt"));
  ::umount(path("tree/sub/drive").c_str());
}

}  // namespace
}  // namespace tw
