// The item reference through its interface, and the small primitives beside it: space and link
// facts of file systems, the identity check of a folder entry, the write probe, the failure
// lines, counting by listing, kind hints of permanent deletion and the administrator copy.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/gio_node/into_admin.hpp"
#include "tw-core/gio_node/item_node.hpp"
#include "tw-core/gio_node/node_streams.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh temporary folder, and the helpers take names relative to it. A name
// must not start with a slash: joining an absolute path to root_ would replace root_ instead of
// extending it.
class ItemNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(g_get_tmp_dir()) + "/tw-item-XXXXXX";
    // mkdtemp writes the chosen letters over the X characters in place, so it needs the string's
    // own buffer, and root_ may take the value only afterwards. A failure here ends SetUp and the
    // test body does not run.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Tests take rights away from folders, and what lies in such a folder could not be removed.
    // The mode is restored before the iterator steps down into the folder, so the walk can enter
    // it. Links are left out because chmod follows them and would change something outside the
    // tree.
    for (auto& e : fs::recursive_directory_iterator(root_, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec)) ::chmod(e.path().c_str(), 0700);
    ::chmod(root_.c_str(), 0700);
    fs::remove_all(root_, ec);
  }
  fs::path path(const std::string& relative) const { return root_ / relative; }
  // Handed out as the interface type, so calls made on the result go through ItemNode rather than
  // straight to GioNode.
  std::unique_ptr<ItemNode> item(const std::string& relative) const {
    return std::make_unique<GioNode>(GioNode::from_path(path(relative)));
  }
  // Makes the folders on the way first, so "tree/sub/c" needs no preparation. An existing file is
  // emptied and keeps its inode, which matters to the identity tests.
  void write(const std::string& relative, const std::string& content = "data") const {
    fs::create_directories(path(relative).parent_path());
    std::ofstream(path(relative), std::ios::binary) << content;
  }
  // Looks at the entry itself and does not follow it: a link whose target is missing still counts
  // as there.
  bool there(const std::string& relative) const {
    return fs::exists(fs::symlink_status(path(relative)));
  }
  fs::path root_;
};

// Sets only the attributes that are given, so a missing value and a value of zero remain two
// different cases for the code under test.
Ref<GFileInfo> space_info(std::optional<std::uint64_t> free, std::optional<std::uint64_t> size) {
  Ref<GFileInfo> info = adopt(g_file_info_new());
  if (free) g_file_info_set_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, *free);
  if (size) g_file_info_set_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_SIZE, *size);
  return info;
}

TEST(FilesystemFactsRules, SpaceAndLinks) {
  constexpr std::uint64_t kGB = 1000ULL * 1000 * 1000;
  // Free space is capped at the size: 10 GB free of 8 GB reads as 8 of 8, while 3 of 8 stays as it
  // is. A size of zero, or either number missing, gives no answer rather than a guess.
  const struct {
    std::optional<std::uint64_t> free, size;
    std::optional<FilesystemSpace> space;
  } spaces[] = {
      {10 * kGB, 8 * kGB, FilesystemSpace{8 * kGB, 8 * kGB}},
      {3, 8, FilesystemSpace{3, 8}},
      {5, 0, std::nullopt},
      {std::nullopt, 8, std::nullopt},
      {5, std::nullopt, std::nullopt},
  };
  for (const auto& c : spaces) {
    Ref<GFileInfo> info = space_info(c.free, c.size);
    EXPECT_EQ(filesystem_space(info.get()), c.space)
        << c.free.value_or(0) << " of " << c.size.value_or(0);
  }
  EXPECT_FALSE(filesystem_space(nullptr));

  // Type names are compared without regard to case, as "CIFS" and "MSDOS" show. Links are refused
  // for the listed SMB and FAT kinds; a file system that reports no type at all is taken to allow
  // them.
  const struct {
    std::optional<std::string_view> type;
    bool links;
  } types[] = {{"CIFS", false}, {"smb3", false}, {"smbfs", false}, {"vfat", false},
               {"MSDOS", false}, {"exfat", false}, {"ntfs3", true},   {"fuseblk", true},
               {"ext4", true},   {std::nullopt, true}};
  for (const auto& c : types)
    EXPECT_EQ(filesystem_allows_links(c.type), c.links) << c.type.value_or("(none)");
}

TEST(StoredNames, CopyNameBeforeDisplayNameAndNeverAPath) {
  // A copy name that is present decides alone: "a/b" or an empty one gives no name even though a
  // usable display name stands beside it. Only when there is no copy name is the display name
  // used, and there a slash becomes a dash, so "a/b" turns into "a-b". Names such as "." and ".."
  // are refused because they would mean a folder, not an entry.
  const struct {
    const char* copy;
    const char* shown;
    std::optional<std::string> name;
  } cases[] = {
      {"Report.pdf", "Report", "Report.pdf"},
      {"a/b", "ignored", std::nullopt},
      {nullptr, "a/b", "a-b"},
      {"", "shown", std::nullopt},
      {nullptr, "", std::nullopt},
      {nullptr, "..", std::nullopt},
      {".", nullptr, std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stored_name_from(c.copy, c.shown), c.name)
        << (c.copy ? c.copy : "(none)") << " / " << (c.shown ? c.shown : "(none)");
  // A drive item whose names cannot be asked for keeps its base name.
  const GioNode drive = GioNode::from_uri("google-drive://ann@example.com/0Ab1/0Cd2");
  EXPECT_EQ(drive.item_file_name(), "0Cd2");
}

TEST_F(ItemNodeTest, NamesAndAddressesThroughTheInterface) {
  // The byte E9 on its own is not valid UTF-8, but Linux allows it in a file name. The test
  // follows this one name through all the conversions.
  const std::string bad = std::string("caf") + '\xe9' + ".txt";
  write(bad);
  const std::unique_ptr<ItemNode> node = item(bad);
  // The file name must keep the exact bytes, or the file could not be found again; the name for
  // display replaces the bad byte with U+FFFD and cannot be turned back into the file name.
  EXPECT_EQ(node->item_file_name(), bad);
  EXPECT_EQ(node->item_name(), "caf\xef\xbf\xbd.txt");
  EXPECT_EQ(node->local_path(), path(bad).string());
  EXPECT_TRUE(node->is_local());
  EXPECT_TRUE(node->gfile_uri_string().starts_with("file:///"));
  std::unique_ptr<ItemNode> parent = node->parent();
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->local_path(), root_.string());
  // Going up and down again must give the same address, which holds only if the raw byte survives
  // in child().
  EXPECT_EQ(parent->child(bad)->gfile_uri_string(), node->gfile_uri_string());
  // The root of the file system has no parent, which is reported as a null pointer.
  EXPECT_FALSE(GioNode::from_uri("file:///").parent());
  // The answer has two layers: the outer one says whether the query worked, the inner one whether
  // the item is a folder. Testing only the outer one would accept a file as well.
  auto folder = parent->is_folder(nullptr);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(*folder);
  auto file = node->is_folder(nullptr);
  ASSERT_TRUE(file);
  EXPECT_FALSE(*file);
  EXPECT_FALSE(item("missing")->is_folder(nullptr)) << "a failed query is a failure, not a no";
  Ref<GCancellable> cancelled = adopt(g_cancellable_new());
  // Cancelled before the call, so the same folder that just answered must now fail with Cancelled
  // and not with an answer.
  g_cancellable_cancel(cancelled.get());
  auto stopped = parent->is_folder(cancelled.get());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, NodeError::Kind::Cancelled);
  auto children = parent->enumerate_transfer_folder(nullptr);
  ASSERT_TRUE(children);
  // The folder holds exactly the one file written above, and the listing must return its name byte
  // for byte.
  ASSERT_EQ(children->size(), 1U);
  EXPECT_EQ((*children)[0]->item_file_name(), bad);
}

// The name an address is shown under when nothing was asked of its file: bytes that are no text
// show as U+FFFD, not as the escapes of the parse name.
// A local item is queried as GIO queries it: a missing one is not found, and one in a folder
// that cannot be opened comes back without a type and says so, by its name.
TEST_F(ItemNodeTest, AFailedStateQuerySaysWhatGioSays) {
  fs::create_directories(path("closed"));
  std::ofstream(path("closed/inside.txt")) << "x";
  auto gone = GioNode::from_path(path("missing.txt")).query_state(nullptr);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, NodeError::Kind::NotFound);
  // Mode bits do not stop root, so the refusal below could not be provoked. The check for a
  // missing file stands before this line and therefore runs for every user.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  ::chmod(path("closed").c_str(), 0);
  // With mode 0 the folder cannot be searched, so its file cannot be examined even though its name
  // is known. The rights come back before the first assertion, because a failed ASSERT leaves the
  // test at once.
  auto refused = GioNode::from_path(path("closed/inside.txt")).query_state(nullptr);
  ::chmod(path("closed").c_str(), 0700);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "inside.txt could not be read. Check that its folder can be opened.");
}

TEST(AddressDisplayBasename, LastComponentAsText) {
  // The address is worked on as text, and none of these items has to exist. Escapes are decoded
  // first and bad bytes replaced afterwards: %E9 becomes one byte and then U+FFFD. A slash at the
  // end does not produce an empty name, and the root shows as "/".
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"file:///tmp/caf%E9.txt", "caf\xef\xbf\xbd.txt"},
      {"file:///home/ann/Notes/", "Notes"},
      {"file:///home/ann/two%20words.odt", "two words.odt"},
      {"file:///", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(address_display_basename(c.address), c.shown) << c.address;
}

TEST_F(ItemNodeTest, NewFilesOnlyWhereBlocksCanBeWritten) {
  // These addresses are refused by what they are, with NotSupported; the phone, the drive and the
  // administrator folder need not be reachable for it.
  for (const char* uri : {"mtp://phone/Internal/x.txt", "google-drive://ann@example.com/0Ab/x",
                          "admin:///srv/x"}) {
    auto writer = GioNode::from_uri(uri).create_write(nullptr);
    ASSERT_FALSE(writer) << uri;
    EXPECT_EQ(writer.error().kind, NodeError::Kind::NotSupported) << uri;
    EXPECT_EQ(writer.error().message(), "This location cannot be read or written in blocks.");
  }
  write("taken");
  // The target is relative to the link's own folder, so the link leads to the file "taken". Both
  // names must be refused: creating through the link would otherwise write into the file behind
  // it.
  fs::create_symlink("taken", path("link"));
  for (const char* name : {"taken", "link"}) {
    auto writer = item(name)->create_write(nullptr);
    ASSERT_FALSE(writer) << name;
    EXPECT_EQ(writer.error().kind, NodeError::Kind::Exists) << name;
  }
  auto fresh = item("fresh")->create_write(nullptr);
  ASSERT_TRUE(fresh);
  // The writer has to be finished before the file is examined.
  EXPECT_TRUE(fresh->finish());
  // A new file is readable and writable by its owner alone. The comparison is exact, so a mode
  // such as 0644 left over from the usual umask would fail.
  EXPECT_EQ(fs::status(path("fresh")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ItemNodeTest, FilesystemFactsOfWhatCanBeRead) {
  write("f");
  auto facts = item("f")->filesystem_facts(nullptr);
  ASSERT_TRUE(facts) << facts.error().message();
  // Only the presence of each fact is checked, since the values depend on the machine that runs
  // the test.
  EXPECT_TRUE(facts->fs_type.has_value());
  EXPECT_TRUE(facts->fs_id.has_value());
  EXPECT_TRUE(facts->free_bytes.has_value());
  EXPECT_FALSE(GioNode::from_uri("mtp://nowhere/x").filesystem_facts(nullptr))
      << "nothing could be read: no facts at all";
}

TEST_F(ItemNodeTest, EntryIdentityMatchesWholeOrLow32BitDevices) {
  write("entry");
  struct stat status{};
  ASSERT_EQ(::lstat(path("entry").c_str(), &status), 0);
  // The identity is read from the real entry, and the rows below are built from it by changing one
  // number at a time.
  const auto dev = static_cast<std::uint64_t>(status.st_dev);
  const auto ino = static_cast<std::uint64_t>(status.st_ino);
  // The entry is looked up by name relative to this open folder, not by a full path.
  const int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  // An item matches when its inode and device agree with one of the listed pairs; the third row
  // shows that a wrong pair before the right one does no harm. The second row lists only the low
  // 32 bits of the device, which is the same as the first row where the device number is small.
  // The given device counts too: dev + 1 matches nothing although the pair itself is right.
  const struct {
    std::vector<ItemIdentity> ids;
    std::uint64_t device;
    bool match;
  } cases[] = {
      {{{dev, ino}}, dev, true},
      {{{dev & 0xffffffffULL, ino}}, dev, true},
      {{{dev, ino + 1}, {dev, ino}}, dev, true},
      {{{dev, ino + 1}}, dev, false},
      {{{dev, ino}}, dev + 1, false},
      {{}, dev, false},
  };
  for (const auto& c : cases) {
    auto found = entry_has_identity(dir, "entry", c.ids, c.device);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, c.match) << c.ids.size() << " ids, device " << c.device;
  }
  // A missing entry is an error and not a plain no, even with an empty list that nothing could
  // match.
  auto gone = entry_has_identity(dir, "gone", {}, dev);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, NodeError::Kind::NotFound);
  ::close(dir);
}

// A finished copy is made durable only while it is still the published item: replaced before
// the flush or between the flush and the second look, or with no identity listed at all, it fails
// with the no-such-device text and nothing changes; a remote item passes at once.
TEST_F(ItemNodeTest, SyncAndVerifyIdentityFollowsThePublishedItem) {
  // lstat takes the identity of the entry itself. The check is an EXPECT because ASSERT contains a
  // bare return, which a lambda that returns a value cannot have.
  const auto identity = [&](const std::string& relative) {
    struct stat status{};
    EXPECT_EQ(::lstat(path(relative).c_str(), &status), 0);
    return ItemIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  };
  // Renaming puts a different inode under the same name. Writing over the file would keep the
  // inode, and the change could not be seen by identity.
  const auto swap_in_other = [&](const std::string& relative) {
    write("other", "other");
    fs::rename(path("other"), path(relative));
  };
  enum class Swap { None, Before, AfterFlush };
  const struct {
    const char* name;
    Swap swap;
    bool folder;
    bool ok;
    bool listed = true;
  } cases[] = {
      {"kept.txt", Swap::None, false, true},          {"tree", Swap::None, true, true},
      {"early.txt", Swap::Before, false, false},      {"late.txt", Swap::AfterFlush, false, false},
      {"unlisted.txt", Swap::None, false, false, false},
  };
  for (const auto& c : cases) {
    // For a folder the row's name is made as the parent of inner.txt, so the flush has a tree to
    // go through.
    if (c.folder) write(std::string(c.name) + "/inner.txt"); else write(c.name, "copy");
    std::vector<ItemIdentity> published;
    if (c.listed) published.push_back(identity(c.name));
    if (c.swap == Swap::Before) swap_in_other(c.name);
    // The callback runs the swap in the middle of the call under test. It holds references to this
    // row, so it is cleared right after the call and cannot fire for the next one.
    if (c.swap == Swap::AfterFlush) set_sync_checkpoint_for_tests([&] { swap_in_other(c.name); });
    auto synced = item(c.name)->sync_and_verify_identity(published);
    set_sync_checkpoint_for_tests({});
    EXPECT_EQ(synced.has_value(), c.ok) << c.name;
    if (!synced) {
      EXPECT_EQ(synced.error().message(), node_error_from_errno(ENODEV).message()) << c.name;
    }
    // In the swapped rows the stranger's file must still be there with its own text: a failed
    // check neither removes nor rewrites what now has the name.
    if (c.swap != Swap::None) {
      std::ifstream in(path(c.name));
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "other") << c.name << ": nothing else changed";
    }
  }
  // The identity {1, 2} is made up, so the success cannot come from a match.
  const GioNode remote = GioNode::from_uri("smb://server/share/copy.txt");
  EXPECT_TRUE(remote.sync_and_verify_identity(std::vector<ItemIdentity>{{1, 2}})) << "a remote item passes at once";
}

TEST_F(ItemNodeTest, WriteProbeVerdicts) {
  fs::create_directories(path("open"));
  fs::create_directories(path("shut"));
  ::chmod(path("shut").c_str(), 0555);
  // Root may write despite mode 0555, so the read-only verdict could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes everywhere";
  EXPECT_EQ(probe_folder_writable(path("open")), kFolderWritable);
  EXPECT_EQ(probe_folder_writable(path("shut")), kFolderReadOnly);
  EXPECT_EQ(probe_folder_writable(path("missing")), kFolderWritable) << "not there: may be made";
  write("plain");
  // "plain" is a file, so nothing can ever be made below it. That differs from a name that is
  // merely missing, where a folder could still be created.
  EXPECT_EQ(probe_folder_writable(path("plain/x")), kFolderUnknown) << "a file on the way";

  struct Wait {
    GMainLoop* loop;
    // Keeps this value until the callback stores the real verdict.
    int verdict = -1;
  } wait{g_main_loop_new(nullptr, FALSE)};
  // The plus sign turns the lambda into the plain function pointer GIO wants, which is possible
  // only without captures; the state therefore travels through the data pointer. It may live on
  // the stack because this function does not go on until the callback has run.
  probe_folder_writable_async(path("shut"), nullptr,
                              +[](GObject*, GAsyncResult* result, gpointer data) {
                                auto* w = static_cast<Wait*>(data);
                                w->verdict = probe_folder_writable_finish(result);
                                g_main_loop_quit(w->loop);
                              },
                              &wait);
  // Returns only when the callback quits the loop, so a probe that never completes would hang the
  // test here.
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  EXPECT_EQ(wait.verdict, kFolderReadOnly);
}

TEST(ErrorLinesTest, FiveLinesThenACount) {
  ErrorLines lines;
  const ErrorLineSink sink = error_line_collector(lines);
  // Sent with the last argument true, this failure becomes neither a line nor part of the dropped
  // count, as the numbers below show.
  sink("/srv/gone", "", true);
  // Seven failures for five places: 1 to 5 are kept in the order they came, 6 and 7 are only
  // counted.
  for (int i = 1; i <= 7; ++i) sink("/srv/" + std::to_string(i), "Permission denied", false);
  ASSERT_EQ(lines.lines().size(), 5U);
  EXPECT_EQ(lines.lines().front(), "/srv/1: Permission denied");
  EXPECT_EQ(lines.lines().back(), "/srv/5: Permission denied");
  EXPECT_EQ(lines.dropped(), 2U);
}

TEST_F(ItemNodeTest, CountingByListingAndItsLimit) {
  write("tree/a");
  write("tree/b");
  write("tree/sub/c");
  auto count = count_tree_by_listing(GioNode::from_path(path("tree")), nullptr);
  ASSERT_TRUE(count) << count.error().message();
  // The four are a, b, sub and sub/c. Folders count as items, the top folder itself does not.
  EXPECT_EQ(*count, 4U);
  EXPECT_TRUE(item("tree")->tree_is_listable(nullptr));
  EXPECT_FALSE(GioNode::from_uri("admin:///etc").tree_is_listable(nullptr))
      << "administrator folders are deleted whole, never counted";

  std::string deep = "deep";
  // Builds 129 levels below "deep", one more than the limit.
  for (int i = 0; i < 129; ++i) deep += "/d";
  fs::create_directories(path(deep));
  const GioNode top = GioNode::from_path(path("deep"));
  auto too_deep = count_tree_by_listing(top, nullptr);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message(),
            "Folder nesting exceeds this build’s safety limit (128).");
  // The path names only the innermost folder, so this takes away a single level and leaves exactly
  // 128.
  fs::remove_all(path(deep));
  auto at_limit = count_tree_by_listing(top, nullptr);
  ASSERT_TRUE(at_limit) << "128 levels below the top are still counted";
  // One folder on each of the 128 levels, with the top again left out.
  EXPECT_EQ(*at_limit, 128U);
}

TEST_F(ItemNodeTest, KindHintsOfPermanentDeletion) {
  write("full/inner");
  fs::create_directories(path("empty"));
  // Told it is a file, a folder is not emptied: it goes only when it is empty already.
  auto refused = item("full")->delete_permanently_as(ItemKind::File, nullptr, {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(there("full/inner"));
  // The same wrong hint does no harm to an empty folder, since there is nothing in it to lose.
  EXPECT_TRUE(item("empty")->delete_permanently_as(ItemKind::File, nullptr, {}));
  EXPECT_FALSE(there("empty"));
  // Without a kind to go by, the folder that was refused above is now deleted together with its
  // content.
  EXPECT_TRUE(item("full")->delete_permanently_checked({std::nullopt, ItemKind::Unknown}, nullptr, {}));
  EXPECT_FALSE(there("full"));
}

TEST(AdminAddresses, Conversions) {
  // Only the form with three slashes is converted; "admin:/etc" and addresses of other schemes
  // come back unchanged.
  const struct {
    std::string_view in, out;
  } files[] = {{"admin:///etc/hosts", "file:///etc/hosts"},
               {"admin:/etc", "admin:/etc"},
               {"file:///etc", "file:///etc"}};
  for (const auto& c : files) EXPECT_EQ(admin_uri_as_file_uri(c.in), c.out) << c.in;
  auto admin = path_to_admin_uri("/srv/a b");
  ASSERT_TRUE(admin);
  // The path is escaped on its way into the address, so the space becomes %20. A path without a
  // leading slash has no such address and fails with a text.
  EXPECT_EQ(*admin, "admin:///srv/a%20b");
  auto relative = path_to_admin_uri("srv/a");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().kind, NodeError::Kind::Failed);
  EXPECT_FALSE(relative.error().message().empty());
  Ref<GFile> into = adopt(g_file_new_for_uri("admin:///srv/x"));
  Ref<GFile> local = adopt(g_file_new_for_path("/srv/x"));
  // Both halves are needed: a source that is not an administrator address and a destination that
  // is. The next two lines break one half each. Only addresses are compared, so none of these
  // files has to exist.
  EXPECT_TRUE(is_copy_into_admin(GioNode::from_path("/tmp/x"), into.get()));
  EXPECT_FALSE(is_copy_into_admin(GioNode::from_uri("admin:///tmp/x"), into.get()));
  EXPECT_FALSE(is_copy_into_admin(GioNode::from_path("/tmp/x"), local.get()));
}

// The administrator copy streams into any GFile: a local one shows what it writes.
TEST_F(ItemNodeTest, AdministratorCopyMasksTheModeAndKeepsLinksAsTheyAre) {
  // The mode is set after the content, because writing to a file can clear its set-user-ID bit.
  write("setid", "run me");
  ::chmod(path("setid").c_str(), 04775);
  write("private", "mine");
  ::chmod(path("private").c_str(), 0600);
  write("empty", "");
  // The target does not exist, so a copy that followed the link would fail instead of making a new
  // link.
  fs::create_symlink("no/such/target", path("link"));
  fs::create_directories(path("folder"));
  fs::create_directories(path("out"));
  // Copies an item to the same name under "out". Progress is recorded only when a list is given,
  // and the list must outlive the call because the callback keeps a pointer to it.
  const auto copy = [&](const std::string& from, std::vector<std::pair<std::uint64_t, std::uint64_t>>* seen) {
    Ref<GFile> to = adopt(g_file_new_for_path(path("out/" + from).c_str()));
    return copy_into_admin(GioNode::from_path(path(from)), to.get(), nullptr,
                           [seen](std::uint64_t done, std::uint64_t total) {
                             if (seen) seen->emplace_back(done, total);
                           });
  };
  // 04775 loses the set-user-ID bit and the group's right to write and becomes 0755; 0600 has
  // neither and is not widened.
  const struct {
    const char* name;
    unsigned mode;
  } modes[] = {{"setid", 0755}, {"private", 0600}};
  for (const auto& c : modes) {
    ASSERT_TRUE(copy(c.name, nullptr)) << c.name;
    struct stat status{};
    ASSERT_EQ(::lstat(path(std::string("out/") + c.name).c_str(), &status), 0);
    // The mask 07777 includes the special bits, so a set-user-ID bit that slipped through would
    // show up here.
    EXPECT_EQ(status.st_mode & 07777, c.mode) << c.name;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> empty_seen;
  ASSERT_TRUE(copy("empty", &empty_seen));
  // An empty file still reports its progress once, as 0 of 0.
  EXPECT_EQ(empty_seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
  ASSERT_TRUE(copy("link", nullptr));
  EXPECT_EQ(fs::read_symlink(path("out/link")), "no/such/target");
  // A folder is refused by this call, and no empty folder may be left at the destination.
  auto folder = copy("folder", nullptr);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Only files, folders and links can be copied as administrator.");
  EXPECT_FALSE(there("out/folder"));
  // Relies on the loop above, which has already put "private" into "out".
  auto again = copy("private", nullptr);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, NodeError::Kind::Exists) << "never replaces";
}

TEST_F(ItemNodeTest, AdministratorCopyCancelledHalfWayLeavesThePartialFile) {
  // Large enough, at 786432 bytes, that a cancellation after the first report can take effect
  // before the end.
  write("big", std::string(3 * 262144, 'x'));
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  Ref<GFile> to = adopt(g_file_new_for_path(path("partial").c_str()));
  auto copied = copy_into_admin(GioNode::from_path(path("big")), to.get(), cancellable.get(),
                                [&](std::uint64_t done, std::uint64_t) {
                                  // A report of 0 bytes is passed over, so that the copy has
                                  // written something before it is stopped.
                                  if (done > 0) g_cancellable_cancel(cancellable.get());
                                });
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().kind, NodeError::Kind::Cancelled);
  EXPECT_TRUE(there("partial"));
  // A full-size file would mean that the cancellation came too late to matter.
  EXPECT_LT(fs::file_size(path("partial")), 3U * 262144);
}

// Files copied one after another into one folder below a held folder: the folder is found once,
// and what happens to it between two files never sends the second one through a link.
TEST_F(ItemNodeTest, FilesIntoAHeldFolderNeverGoThroughALinkPutBetweenThem) {
  struct Case {
    const char* name;
    // Runs between the two copies and changes the folder the first file went into.
    void (*change)(const fs::path& root);
    const char* lands;  // where the second file must be, relative to the root
  };
  const Case cases[] = {
      {"swapped for a link",
       [](const fs::path& root) {
         // The real folder lives on under another name while its old name now leads to "outside".
         // A second copy that looked the path up afresh would land there.
         fs::rename(root / "into/sub", root / "into/moved");
         fs::create_symlink(root / "outside", root / "into/sub");
       },
       "into/moved/two"},
      {"removed and made again",
       [](const fs::path& root) {
         fs::remove_all(root / "into/sub");
         fs::create_directory(root / "into/sub");
       },
       "into/sub/two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The rows use the same names, so what the previous row left must go first.
    fs::remove_all(path("into"), ec);
    fs::remove_all(path("outside"), ec);
    fs::create_directories(path("into/sub"));
    fs::create_directory(path("outside"));
    std::ofstream(path("one")) << "one";
    std::ofstream(path("two")) << "two";
    struct stat status{};
    ASSERT_EQ(::stat(path("into").c_str(), &status), 0);
    // The identity read just before ties the hold to the folder that was seen, not merely to its
    // path.
    auto held = hold_folder(path("into"), identity_of(status));
    ASSERT_TRUE(held) << held.error().message();
    // Nothing names this object again; it matters by being alive during both copies, until the end
    // of the row.
    const HeldWrites writes(std::make_shared<const HeldFolder>(std::move(*held)));
    ASSERT_TRUE(GioNode::from_path(path("one")).native_copy(GioNode::from_path(path("into/sub/one")),
                                                             nullptr, {}, nullptr));
    c.change(root_);
    auto second = GioNode::from_path(path("two"))
                      .native_copy(GioNode::from_path(path("into/sub/two")), nullptr, {}, nullptr);
    // Holds whether or not the second copy succeeds.
    EXPECT_FALSE(fs::exists(path("outside/two")));
    // After the swap the copy may fail, but if it succeeds the file must be in the folder that was
    // moved away. Where the folder was made again, success is required by the next line.
    if (second) { EXPECT_TRUE(fs::exists(path(c.lands))); }
    if (std::string(c.lands) == "into/sub/two") { EXPECT_TRUE(second); }
  }
}

// A file seen as regular may have become something else by the time a worker copies it: only
// a regular file is copied, with the state of what was opened; anything else comes back as
// changed with nothing made, a link is never followed and a pipe never waited on.
TEST_F(ItemNodeTest, SeenFilesAreCopiedOnlyWhileStillRegular) {
  write("target", "kept");
  struct Case {
    const char* name;
    // Puts something at the source path just before the copy, standing for a change since the file
    // was seen.
    void (*make)(const fs::path& at);
    enum { Copied, Changed, Failed } outcome;
  };
  // The link leads to a readable regular file, so following it would succeed and show up as a
  // copy. The pipe has no writer, and an ordinary blocking open would wait there without end.
  const Case cases[] = {
      {"regular file", [](const fs::path& at) { std::ofstream(at, std::ios::binary) << "four"; }, Case::Copied},
      {"link to a file", [](const fs::path& at) { fs::create_symlink(at.parent_path() / "target", at); },
       Case::Changed},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }, Case::Changed},
      {"pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, Case::Changed},
      {"gone", [](const fs::path&) {}, Case::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(path("source"), ec);
    fs::remove_all(path("out"), ec);
    fs::create_directory(path("out"));
    c.make(path("source"));
    // Starts as true, so the check for false after a good copy proves that the call itself sets
    // it.
    bool lost = true;
    auto copied = GioNode::from_path(path("source"))
                      .copy_seen_file(GioNode::from_path(path("out/copy")), nullptr, &lost);
    switch (c.outcome) {
      case Case::Copied: {
        ASSERT_TRUE(copied) << copied.error().message();
        // A changed source is no error: the call succeeds but holds no state. Both layers are
        // therefore checked before the state is read.
        ASSERT_TRUE(copied->has_value());
        struct stat status{};
        ASSERT_EQ(::lstat(path("source").c_str(), &status), 0);
        EXPECT_EQ((*copied)->kind, ItemKind::File);
        EXPECT_EQ((*copied)->size, 4u);
        // The identity is that of the source, not of the new copy.
        EXPECT_EQ((*copied)->identity, (ItemIdentity{static_cast<std::uint64_t>(status.st_dev),
                                                     static_cast<std::uint64_t>(status.st_ino)}));
        std::ifstream in(path("out/copy"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "four");
        EXPECT_FALSE(lost);
        break;
      }
      case Case::Changed:
        ASSERT_TRUE(copied) << copied.error().message();
        EXPECT_FALSE(copied->has_value());
        EXPECT_FALSE(there("out/copy"));
        break;
      case Case::Failed:
        EXPECT_FALSE(copied);
        EXPECT_FALSE(there("out/copy"));
        break;
    }
  }
}

}  // namespace
}  // namespace tw
