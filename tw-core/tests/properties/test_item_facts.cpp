// One item's facts as the properties tabs get them, and what the user may change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

class ItemFactsRead : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-item-facts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Nothing is percent-encoded here, so tests must keep to file names that need no escaping.
  std::string uri(const fs::path& path) { return "file://" + path.string(); }
  fs::path dir_;
};

TEST_F(ItemFactsRead, AFileALinkAndAFolder) {
  std::ofstream(dir_ / "notes.txt") << "hello";
  // Set outright, because the mode a new file gets depends on the umask of the process.
  fs::permissions(dir_ / "notes.txt", fs::perms(0640));
  fs::create_directory(dir_ / "photos");
  fs::create_directory_symlink(dir_ / "photos", dir_ / "shortcut");

  auto file = read_item_facts(uri(dir_ / "notes.txt"));
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->entry.name, "notes.txt");
  EXPECT_EQ(file->entry.size, 5u);
  // The mask strips the file type bits and keeps the permissions. A missing mode becomes 0, which
  // fails the comparison instead of throwing.
  EXPECT_EQ(file->mode.value_or(0) & 07777, 0640u);
  EXPECT_EQ(file->uid, getuid());
  EXPECT_EQ(file->parent, uri(dir_));
  EXPECT_FALSE(file->link_target);
  EXPECT_FALSE(file->links_to_folder);
  EXPECT_EQ(file->can_read, true);

  auto link = read_item_facts(uri(dir_ / "shortcut"));
  ASSERT_TRUE(link.has_value()) << link.error();
  EXPECT_EQ(link->link_target, (dir_ / "photos").string());
  EXPECT_TRUE(link->links_to_folder);
  EXPECT_FALSE(link->entry.is_dir) << "the link itself, not followed";

  auto folder = read_item_facts((dir_ / "photos").string());  // a plain path is normalised first
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_TRUE(folder->entry.is_dir);
  EXPECT_FALSE(folder->default_app_name);
}

// The Customize tab starts from a folder's own icon, kept as GIO metadata.
TEST_F(ItemFactsRead, AFoldersCustomIconIsRead) {
  fs::create_directory(dir_ / "photos");
  // g_file_new_for_path returns a new reference, which `adopt` takes over, so no unref is needed
  // here.
  Ref<GFile> folder = adopt(g_file_new_for_path((dir_ / "photos").c_str()));
  GError* error = nullptr;
  // GIO's metadata attributes need a service that a bare test machine may lack. Failing to store
  // the icon says nothing about the reader, so the test is skipped instead of failed.
  if (!g_file_set_attribute_string(folder.get(), "metadata::custom-icon", "file:///srv/face.png",
                                   G_FILE_QUERY_INFO_NONE, nullptr, &error)) {
    // The message belongs to the error, so it is copied before the error is freed.
    const std::string text = error->message;
    g_error_free(error);
    GTEST_SKIP() << "no metadata store here: " << text;
  }
  auto read = read_item_facts(uri(dir_ / "photos"));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->custom_icon, "file:///srv/face.png");
}

// Facts read on a thread of their own; none when they do not come back in time (the thread is
// left behind, as a stuck pool thread would be).
std::optional<std::expected<ItemFacts, std::string>> facts_within(const std::string& location,
                                                                  std::chrono::seconds bound) {
  // The promise is shared and the location copied because, after a timeout, the thread outlives
  // this call and still needs both. A future from std::async would not do: its destructor waits
  // for the task, which would undo the time limit.
  auto promise = std::make_shared<std::promise<std::expected<ItemFacts, std::string>>>();
  auto future = promise->get_future();
  std::thread([promise, location] { promise->set_value(read_item_facts(location)); }).detach();
  if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// A ".hidden" that is a FIFO holds no reader, nor every later read of the process; a listed
// name is still hidden, whatever its line ending.
TEST_F(ItemFactsRead, HiddenStateComesFromTheBoundedListReader) {
  // Two folders, one whose list is a FIFO without a writer and one with an ordinary CRLF list. If
  // the carriage return were kept, the listed name would be "secret.txt\r" and the file would not
  // count as hidden.
  fs::create_directory(dir_ / "pipe");
  std::ofstream(dir_ / "pipe" / "report.txt") << "x";
  const std::string fifo = (dir_ / "pipe" / ".hidden").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directory(dir_ / "listed");
  std::ofstream(dir_ / "listed" / "secret.txt") << "x";
  std::ofstream(dir_ / "listed" / "plain.txt") << "x";
  std::ofstream(dir_ / "listed" / ".hidden", std::ios::binary) << "other\r\nsecret.txt\r\n";

  // The FIFO case runs first on purpose: if its reader got stuck while holding something shared,
  // the two reads in the other folder would time out as well.
  const auto in_pipe = facts_within(uri(dir_ / "pipe" / "report.txt"), std::chrono::seconds(20));
  const auto secret = facts_within(uri(dir_ / "listed" / "secret.txt"), std::chrono::seconds(20));
  const auto plain = facts_within(uri(dir_ / "listed" / "plain.txt"), std::chrono::seconds(20));
  // Let a stuck reader go before judging, so that the process can end.
  if (const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) close(writer);
  ASSERT_TRUE(in_pipe) << "the facts beside a FIFO list never came";
  ASSERT_TRUE(in_pipe->has_value()) << in_pipe->error();
  // With no usable list the item counts as visible, and its other facts still arrive.
  EXPECT_FALSE((*in_pipe)->entry.is_hidden);
  ASSERT_TRUE(secret) << "the facts of an item elsewhere never came";
  ASSERT_TRUE(secret->has_value()) << secret->error();
  EXPECT_TRUE((*secret)->entry.is_hidden);
  ASSERT_TRUE(plain && plain->has_value());
  EXPECT_FALSE((*plain)->entry.is_hidden);
}

// Failure comes back as text in the result, and that text must not be empty.
TEST_F(ItemFactsRead, AMissingItemGivesASentence) {
  auto missing = read_item_facts(uri(dir_ / "gone.txt"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().empty());
}

// Builds facts in memory, with no file behind them: by default a regular file with mode 0644 owned
// by "me". The parent stays /home/me whatever the address, so a case that depends on having no
// parent must reset it.
ItemFacts facts(std::string uri, std::optional<std::string> owner = "me") {
  ItemFacts f;
  f.entry.uri = std::move(uri);
  f.entry.name = "item";
  f.parent = "file:///home/me";
  f.owner = std::move(owner);
  f.mode = 0100644;
  return f;
}

// Renaming and changing permissions are judged separately. A standard folder keeps its name but
// its owner may change its mode, while another user's file may be renamed but not have its mode
// changed. Snapshots refuse both, whether recognised by a ".snapshots" element in the path or by
// lying under one of `roots`. Of the remote addresses, the sftp file is refused even though the
// owner matches, and an SMB share allows changes to files inside it but not to its root.
TEST(ItemFactsRights, WhoMayRenameAndChangePermissions) {
  const std::vector<std::string> roots = {"file:///backups/snaps"};
  const std::optional<std::string> me = "me";
  struct Case {
    const char* what;
    ItemFacts item;
    bool standard_folder;
    bool rename;
    bool permissions;
  };
  std::vector<Case> cases;
  cases.push_back({"an own local file", facts("file:///home/me/a.txt"), false, true, true});
  cases.push_back({"a standard folder", facts("file:///home/me/Documents"), true, false, true});
  cases.push_back({"another user's file", facts("file:///home/me/b.txt", "root"), false, true, false});
  cases.push_back({"inside a snapshot folder", facts("file:///home/me/.snapshots/1/a.txt"), false, false, false});
  cases.push_back({"under a known snapshot root", facts("file:///backups/snaps/a.txt"), false, false, false});
  cases.push_back({"a web address", facts("sftp://host/home/me/a.txt"), false, false, false});
  cases.push_back({"a file on an SMB share", facts("smb://host/share/a.txt"), false, true, true});
  cases.push_back({"an SMB share root", facts("smb://host/share"), false, false, false});
  {
    ItemFacts link = facts("file:///home/me/link");
    // A link target alone turns the permission answer to no, although owner and mode are those of
    // an own file; renaming acts on the link and stays allowed.
    link.link_target = "/etc/passwd";
    cases.push_back({"an own symbolic link", link, false, true, false});
  }
  {
    ItemFacts root = facts("file:///");
    // Without a parent there is no folder in which to rename, yet the owner may still change the
    // root's mode.
    root.parent.reset();
    cases.push_back({"the root folder", root, false, false, true});
  }
  {
    ItemFacts locked = facts("file:///home/me/locked");
    // Two separate refusals in one case: the flag blocks the rename, and the missing mode blocks
    // the permission change because there is no current value to start from.
    locked.entry.can_rename = false;
    locked.mode.reset();
    cases.push_back({"GIO says no rename, mode unknown", locked, false, false, false});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(item_can_rename(c.item, roots, c.standard_folder), c.rename) << c.what;
    EXPECT_EQ(item_can_change_permissions(c.item, roots, me), c.permissions) << c.what;
  }
}

}  // namespace
}  // namespace tw
