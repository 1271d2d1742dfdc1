// The trash the program writes itself inside a sandbox, on real folders of the test's own.
#include "tw-core/gio_node/host_trash.hpp"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>

#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::ScratchTest;

// Fixture for the tests that call host_trash_item directly. The context names the scratch folder
// "data" as the data folder, so the home trash is data/Trash below the test's own folder, and
// trash() builds paths inside it. The user id is the real one of the process.
class HostTrash : public ScratchTest {
 protected:
  HostTrashContext context() const { return {path("data").string(), static_cast<std::uint32_t>(::getuid())}; }
  fs::path trash(const std::string& relative) const { return path("data/Trash/" + relative); }
};

// The same path is filled and trashed three times. The first round gets the plain name, and later
// rounds find it taken and get their number before the extension: notes.2.txt, then notes.3.txt.
TEST_F(HostTrash, ItemsOnTheHomeTrashsFileSystemGoThereUnderFreeNames) {
  for (int round = 1; round <= 3; ++round) {
    write("docs/notes.txt", "round " + std::to_string(round));
    ASSERT_TRUE(host_trash_item(context(), path("docs/notes.txt"), nullptr));
    EXPECT_FALSE(fs::exists(path("docs/notes.txt")));
  }
  // The list is in byte order, where "2" and "3" sort before "t", so the first round's entry
  // stands last.
  EXPECT_EQ(names("data/Trash/files"), (std::vector<std::string>{"notes.2.txt", "notes.3.txt", "notes.txt"}));
  EXPECT_EQ(read("data/Trash/files/notes.3.txt"), "round 3");
  const std::string record = read("data/Trash/info/notes.txt.trashinfo");
  // The pattern has to match the whole record, so an extra key or a missing final newline fails
  // the test too.
  EXPECT_TRUE(std::regex_match(record, std::regex("\\[Trash Info\\]\nPath=" + path("docs/notes.txt").string() +
                                                  "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << record;
  struct stat status{};
  ASSERT_EQ(::stat(trash("info").c_str(), &status), 0);
  // The mask drops the file type bits. Folder and record must both be closed to other users, since
  // a record reveals where an item came from.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(trash("info/notes.txt.trashinfo").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A sandbox that refuses statx still recycles: the device numbers tell the mount. The child
// refuses the call for itself alone, with a seccomp filter.
TEST_F(HostTrash, AnItemIsRecycledWhereStatxIsRefused) {
  write("docs/sandboxed.txt", "x");
  // Context and path are built before the fork, so the child starts with finished values.
  const HostTrashContext trash_context = context();
  const std::string item = path("docs/sandboxed.txt");
  // A seccomp filter cannot be taken off again. Installed in the test process itself, it would
  // refuse statx to the tests that run afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports by exit code: 0 recycled, 1 recycling failed, 2 no filter could be
  // installed, 3 the filter had no effect. It leaves with _exit, so it neither returns into the
  // test runner nor runs the exit handlers copied from the parent.
  if (child == 0) {
    // The program loads the system call number and compares it with statx. On a match the jump
    // offset is 0 and the next instruction returns EPERM; otherwise offset 1 skips that one and
    // reaches the instruction that allows the call.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without privileges the kernel accepts a filter only after PR_SET_NO_NEW_PRIVS is set, so the
    // order of the two calls matters.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      ::_exit(2);
    struct statx probe{};
    // Proves that the filter works before the real call. Otherwise the test could pass with statx
    // still answering.
    if (::statx(AT_FDCWD, "/", 0, STATX_MNT_ID, &probe) == 0 || errno != EPERM) ::_exit(3);
    ::_exit(host_trash_item(trash_context, item, nullptr) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no seccomp filters here";
  ASSERT_NE(WEXITSTATUS(status), 3) << "the filter did not refuse statx";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "recycling failed without statx";
  // The child's memory is gone, but its file changes are visible here, so the parent can check the
  // result on disk.
  EXPECT_FALSE(fs::exists(path("docs/sandboxed.txt")));
  EXPECT_EQ(read("data/Trash/files/sandboxed.txt"), "x");
}

TEST_F(HostTrash, ALinkedTrashFolderOrAPathWithoutANameMovesNothing) {
  write("item", "stays");
  fs::create_directories(trash("info"));
  fs::create_directories(path("elsewhere"));
  // The trash's "files" folder is a link to another folder, while "info" is a real one. The checks
  // below expect that nothing went through the link and that no record was left without an item.
  fs::create_directory_symlink(path("elsewhere"), trash("files"));
  auto linked = host_trash_item(context(), path("item"), nullptr);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind, NodeError::Kind::PermissionDenied);
  EXPECT_EQ(read("item"), "stays");
  EXPECT_TRUE(names("elsewhere").empty());
  EXPECT_TRUE(names("data/Trash/info").empty());
  // The root has no last name, and a path ending in ".." names no entry of its own. The linked
  // folder is still in place, so the different error kind shows that the path itself is refused.
  for (const std::string& bad : {std::string("/"), path("item").string() + "/.."}) {
    auto refused = host_trash_item(context(), bad, nullptr);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().kind, NodeError::Kind::NotSupported);
  }
  // The token is cancelled before the call. The link would still give PermissionDenied, so
  // Cancelled shows that cancellation takes precedence.
  Ref<GCancellable> cancelled = adopt(g_cancellable_new());
  g_cancellable_cancel(cancelled.get());
  EXPECT_EQ(host_trash_item(context(), path("item"), cancelled.get()).error().kind,
            NodeError::Kind::Cancelled);
}

TEST_F(HostTrash, ASystemMountRefusesAndKeepsTheItem) {
  // /dev/shm is a tmpfs, which has no trash of its own.
  std::string pattern = "/dev/shm/tw-trash-XXXXXX";
  // mkdtemp replaces the X characters in place, so from here on the string holds the real folder
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm to write in";
  const std::string item = pattern + "/kept";
  { std::ofstream(item) << "kept"; }
  struct stat a{}, b{};
  ::stat(item.c_str(), &a);
  ::stat(path("").c_str(), &b);
  // The refusal needs an item on another file system than the data folder. On the same one it
  // would simply go to the home trash.
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "the scratch folder is on /dev/shm's file system";
  auto refused = host_trash_item(context(), item, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, NodeError::Kind::NotSupported);
  EXPECT_TRUE(refused.error().message().starts_with("Trash is not supported at this location."));
  EXPECT_TRUE(fs::exists(item));
  // A mount table that cannot be read is named by its own error.
  HostFiles unreadable;
  // Points the mount table at a file that does not exist. The ENOENT has to reach the caller, not
  // be turned into "not supported".
  unreadable.mountinfo = path("no-mount-table").string();
  auto unread = host_trash_item(context(), item, nullptr, unreadable);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().kind, NodeError::Kind::NotFound) << unread.error().message();
  EXPECT_EQ(unread.error().message(), node_error_from_errno(ENOENT).message());
  EXPECT_TRUE(fs::exists(item));
  // This folder lies in /dev/shm, outside the scratch folder, so the test removes it itself.
  fs::remove_all(pattern);
}

TEST(ItemTrash, RootsCancelsAndMountsWithoutTrashLeaveTheItem) {
  // From here the calls go through GioNode::trash, the general entry point, and not straight to
  // host_trash_item.
  auto root = GioNode::from_uri("file:///").trash(nullptr);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().message(), "Filesystem roots cannot be changed as items.");
  Ref<GCancellable> cancelled = adopt(g_cancellable_new());
  g_cancellable_cancel(cancelled.get());
  EXPECT_EQ(GioNode::from_uri("file:///tmp/x").trash(cancelled.get()).error().kind,
            NodeError::Kind::Cancelled);
  std::string folder = "/dev/shm/tw-trash-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) GTEST_SKIP() << "no /dev/shm to write in";
  const std::string item = folder + "/kept";
  { std::ofstream(item) << "kept"; }
  // GIO refuses system mounts as "not supported"; in a sandbox the own writer refuses too.
  for (const bool sandboxed : {false, true}) {
    SCOPED_TRACE(sandboxed);
    if (sandboxed) g_setenv("FLATPAK_ID", "org.example.Test", TRUE);
    auto refused = GioNode::from_path(item).trash(nullptr);
    // The variable is removed before the assertions, because a failed ASSERT returns at once and
    // would leave the following tests running as if sandboxed.
    g_unsetenv("FLATPAK_ID");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, NodeError::Kind::NotSupported);
    EXPECT_TRUE(refused.error().message().starts_with("Trash is not supported at this location."))
        << refused.error().message();
    EXPECT_TRUE(fs::exists(item));
  }
  fs::remove_all(folder);
}

TEST(HostTrashNames, RecordsEncodeBytesAndNamesStayStorable) {
  // Encoding works byte by byte: the space becomes %20, the two bytes of "é" become %C3%A9 and "+"
  // becomes %2B, while "/", "~" and "." stay. Only the start is compared, because the deletion
  // date varies.
  const std::string record = trash_info_text("/home/ann/My r\xc3\xa9sum\xc3\xa9~/a+b.txt");
  EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=/home/ann/My%20r%C3%A9sum%C3%A9~/a%2Bb.txt\n"))
      << record;
  // The record's name is the entry name plus ".trashinfo", 10 bytes, so 245 of the usual 255
  // remain for the entry. With number 12 the suffix ".12" takes 3 more, leaving 242 for the name.
  // Number 1 adds no suffix. The number goes before the first dot that is not the leading one,
  // hence archive.3.tar.gz but .profile.2.
  const struct {
    std::string name;
    unsigned number;
    std::string entry;
  } cases[] = {
      {"report.pdf", 1, "report.pdf"},
      {"report.pdf", 2, "report.2.pdf"},
      {"archive.tar.gz", 3, "archive.3.tar.gz"},
      {".profile", 2, ".profile.2"},
      {"x", 2, "x.2"},
      {std::string(245, 'a'), 1, std::string(245, 'a')},
      {std::string(250, 'a'), 1, std::string(245, 'a')},
      {std::string(246, 'a'), 12, std::string(242, 'a') + ".12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.number));
    EXPECT_EQ(trash_entry_name(c.name, c.number), c.entry);
  }
  // A cut never splits a character, and a long extension is cut too.
  std::string accents;
  // 130 characters of two bytes make 260 bytes, too many. With ".txt" kept, 241 bytes remain for
  // the stem, an odd number, so a plain cut would halve a character.
  for (int i = 0; i < 130; ++i) accents += "\xc3\xa9";
  const std::string cut = trash_entry_name(accents + ".txt", 1);
  EXPECT_LE(cut.size() + std::string(".trashinfo").size(), 255u);
  EXPECT_TRUE(g_utf8_validate(cut.data(), static_cast<gssize>(cut.size()), nullptr));
  EXPECT_TRUE(cut.ends_with(".txt"));
  const std::string long_extension = trash_entry_name("a." + std::string(300, 'e'), 1);
  // The shortened extension takes 122 bytes with its dot, half of 245 rounded down. The one-letter
  // stem brings the name to 123.
  EXPECT_EQ(long_extension, "a." + std::string(121, 'e'));
}

TEST(HostTrashMounts, SystemMountsAndNoTrashMarksAreRefused) {
  // The first two rows are ordinary volumes. The others are refused even where one property looks
  // harmless: tmpfs below /run/media, ext4 below /dev/shm, or a mount whose root is a subfolder
  // and not "/".
  const struct {
    MountRecord entry;
    bool internal;
  } cases[] = {
      {{.root = "/", .mount_point = "/media/ann/STICK", .fs_type = "vfat"}, false},
      {{.root = "/", .mount_point = "/srv/data", .fs_type = "ext4"}, false},
      {{.root = "/", .mount_point = "/run/media/x", .fs_type = "tmpfs"}, true},
      {{.root = "/", .mount_point = "/home", .fs_type = "ext4"}, true},
      {{.root = "/", .mount_point = "/dev/shm/x", .fs_type = "ext4"}, true},
      {{.root = "/", .mount_point = "/home/ann/.gvfs", .fs_type = "fuse"}, true},
      {{.root = "/sub", .mount_point = "/data/bind", .fs_type = "ext4"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.mount_point);
    EXPECT_EQ(is_system_internal_mount(c.entry), c.internal);
  }
  std::string dir = std::string(g_get_tmp_dir()) + "/tw-fstab-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string fstab = dir + "/fstab";
  {
    // The inner block closes the stream, so the text is on disk before it is read back.
    std::ofstream out(fstab);
    // \040 is fstab's octal form of a space and must be decoded before comparing. The first line
    // is a comment, the second names the mount without the option, so the search has to go on to
    // the third, which uses tabs. The fourth holds a longer option that merely begins with the
    // mark, and the last has too few fields.
    out << "# /media/No\\040Trash  x  defaults,x-gvfs-notrash\n"
           "UUID=1 /media/No\\040Trash ext4 defaults\n"
           "UUID=1\t/media/No\\040Trash\text4\tnoauto,x-gvfs-notrash 0 0\n"
           "UUID=2 /media/other ext4 x-gvfs-notrash-not\n"
           "short line\n";
  }
  EXPECT_TRUE(host_fstab_has_notrash("/media/No Trash", fstab));
  EXPECT_FALSE(host_fstab_has_notrash("/media/other", fstab));
  // A missing table counts as having no mark; it is not an error.
  EXPECT_FALSE(host_fstab_has_notrash("/media/No Trash", dir + "/missing"));
  fs::remove_all(dir);

  // The fields are mount id 90, parent 25, device 8:17, root and mount point. The lone "-" ends
  // the optional fields, of which this line has none.
  auto parsed = parse_mountinfo("90 25 8:17 / /media/x rw - ext4 /dev/sdb1 rw\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0].mount_id, 90u);
  EXPECT_EQ((*parsed)[0].major, 8u);
  EXPECT_EQ((*parsed)[0].minor, 17u);
}

// GVfs keeps metadata records in one store per file system, and the home's store covers the
// trash only when the data folder lies inside home, as it does in a desktop session.
const bool kDataInsideHome = [] {
  const char* home = std::getenv("HOME");
  // This runs during static initialization because GLib reads XDG_DATA_HOME once and keeps the
  // answer, so a change made inside a test could come too late. An existing value is overwritten;
  // with HOME unset or empty nothing changes.
  if (home != nullptr && *home != '\0') ::setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
  return true;
}();

// Outside a sandbox, items in the home folder go to the home trash through GIO, with their
// metadata records.
class HomeTrash : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder lies in the home folder so that its items belong to the home trash. Its random
    // name also makes the original paths unique among the records already there.
    std::string pattern = std::string(g_get_home_dir()) + "/trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The trash entry whose record names the original path.
  static std::optional<fs::path> trashed(const fs::path& original) {
    const fs::path trash = fs::path(g_get_user_data_dir()) / "Trash";
    std::error_code ec;
    // With the error code, a missing info folder yields an empty loop and no exception, so the
    // result is nullopt.
    for (const auto& record : fs::directory_iterator(trash / "info", ec)) {
      std::ifstream in(record.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The line breaks on both sides prevent a match on a path that merely begins with this one.
      // The path is compared unencoded, which works only for names that a record stores unchanged.
      if (text.find("\nPath=" + original.string() + "\n") == std::string::npos) continue;
      const std::string name = record.path().filename().string();
      // Cutting off ".trashinfo" gives the entry's name: the record notes.txt.trashinfo belongs to
      // files/notes.txt.
      return trash / "files" / name.substr(0, name.size() - std::string_view(".trashinfo").size());
    }
    return std::nullopt;
  }
  static std::string icon_of(const fs::path& item) {
    GFile* file = g_file_new_for_path(item.c_str());
    GFileInfo* info = g_file_query_info(file, "metadata::custom-icon", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                        nullptr, nullptr);
    g_object_unref(file);
    // A failed query and an unset icon both give an empty string, so callers cannot tell them
    // apart.
    if (info == nullptr) return {};
    const char* value = g_file_info_get_attribute_string(info, "metadata::custom-icon");
    // The string belongs to info, so it is copied before info is released.
    std::string out = value != nullptr ? value : "";
    g_object_unref(info);
    return out;
  }
  // GVfs moves a trashed item's record after the trash call has returned, so the record shows
  // at the new path a little later.
  static std::string icon_after_move(const fs::path& item, const std::string& expected) {
    std::string icon = icon_of(item);
    // Asks again every 5 milliseconds for at most 5 seconds. After that the last value read is
    // returned, so a timeout appears as a mismatch in the caller's check.
    for (const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
         icon != expected && g_get_monotonic_time() < until; icon = icon_of(item))
      g_usleep(5000);
    return icon;
  }
  // Returns false if the attribute cannot be stored, which the caller uses to detect that there is
  // no metadata store.
  static bool mark(const fs::path& item, const std::string& icon) {
    GFile* file = g_file_new_for_path(item.c_str());
    const bool stored = g_file_set_attribute_string(file, "metadata::custom-icon", icon.c_str(),
                                                    G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    g_object_unref(file);
    return stored;
  }

  fs::path root_;
};

TEST_F(HomeTrash, PlainItemsGoAsThemselvesWithTheirRecord) {
  const fs::path target = root_ / "target.txt";
  { std::ofstream(target) << "target"; }
  { std::ofstream(root_ / "notes.txt") << "notes"; }
  // One link has a target, the other points nowhere, and the pipe is no regular file. Code that
  // followed the links would move the target or fail on the dangling one.
  fs::create_symlink(target, root_ / "link");
  fs::create_symlink(root_ / "missing", root_ / "dangling");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  // Twice the same name: the second gets a free one and both records.
  { std::ofstream(root_ / "twice.txt") << "first"; }
  ASSERT_TRUE(GioNode::from_path(root_ / "twice.txt").trash(nullptr));
  { std::ofstream(root_ / "twice.txt") << "second"; }
  for (const char* name : {"notes.txt", "link", "dangling", "pipe", "twice.txt"}) {
    SCOPED_TRACE(name);
    const fs::path item = root_ / name;
    struct stat before{}, after{};
    // lstat describes the link itself. With stat, the dangling link would fail here already.
    ASSERT_EQ(::lstat(item.c_str(), &before), 0);
    ASSERT_TRUE(GioNode::from_path(item).trash(nullptr));
    EXPECT_NE(::lstat(item.c_str(), &after), 0);
    const auto entry = trashed(item);
    ASSERT_TRUE(entry);
    ASSERT_EQ(::lstat(entry->c_str(), &after), 0);
    // A rename keeps the inode number, while a copy would get a new one. The type check rules out
    // that a link was replaced by its target's content.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
  }
  EXPECT_EQ(fs::read_symlink(*trashed(root_ / "link")), target);
  EXPECT_TRUE(fs::exists(target));
  std::vector<std::string> twice;
  const fs::path trash = fs::path(g_get_user_data_dir()) / "Trash";
  for (const auto& record : fs::directory_iterator(trash / "info")) {
    std::ifstream in(record.path());
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find("\nPath=" + (root_ / "twice.txt").string() + "\n") != std::string::npos) {
      // stem() drops only the last extension, so twice.2.txt.trashinfo leads to twice.2.txt.
      std::ifstream entry(trash / "files" / record.path().stem());
      twice.emplace_back((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    }
    // This runs for each record in the folder, not just those of this test, so the path is matched
    // only by its form.
    EXPECT_TRUE(std::regex_match(content, std::regex("\\[Trash Info\\]\nPath=/[^\n]+\nDeletionDate=\\d{4}-\\d\\d-\\d\\d"
                                                     "T\\d\\d:\\d\\d:\\d\\d\n")))
        << content;
  }
  // Directory order is not defined, so the contents are sorted before comparing.
  std::ranges::sort(twice);
  EXPECT_EQ(twice, (std::vector<std::string>{"first", "second"}));
}

TEST_F(HomeTrash, MetadataRecordsGoWithTheirItems) {
  fs::create_directories(root_ / "folder");
  for (const char* name : {"marked.txt", "plain.txt", "folder/inner.txt"}) std::ofstream(root_ / name) << name;
  // Only the first mark may skip the test. Once it has succeeded the store is known to work, and a
  // later failure is a real one.
  if (!mark(root_ / "marked.txt", "file:///icons/marked.png"))
    GTEST_SKIP() << "no metadata store here";
  ASSERT_TRUE(mark(root_ / "folder/inner.txt", "file:///icons/inner.png"));
  EXPECT_EQ(icon_of(root_ / "marked.txt"), "file:///icons/marked.png");
  // The folder is trashed as a whole, so the record of folder/inner.txt has to follow although
  // that file is never named in a call.
  for (const char* name : {"marked.txt", "plain.txt", "folder"})
    ASSERT_TRUE(GioNode::from_path(root_ / name).trash(nullptr)) << name;
  const auto marked = trashed(root_ / "marked.txt");
  const auto folder = trashed(root_ / "folder");
  // All three entries must exist, since they are dereferenced below.
  ASSERT_TRUE(marked && folder && trashed(root_ / "plain.txt"));
  EXPECT_EQ(icon_after_move(*marked, "file:///icons/marked.png"), "file:///icons/marked.png");
  EXPECT_EQ(icon_after_move(*folder / "inner.txt", "file:///icons/inner.png"), "file:///icons/inner.png");
  // An item without a record must not pick one up on the way.
  EXPECT_EQ(icon_of(*trashed(root_ / "plain.txt")), "");
}

TEST(HostTrashHome, TheDataFolderComesFromTheHostOnlyWhenAbsolute) {
  // Makes host_data_home() take the sandbox path, where HOST_XDG_DATA_HOME is consulted.
  g_setenv("FLATPAK_ID", "org.example.Test", TRUE);
  const std::string fallback = std::string(g_get_home_dir()) + "/.local/share";
  const struct {
    const char* value;
    // An absolute value is used as it stands. A relative or empty one is ignored in favour of
    // .local/share in the home folder.
    std::string home;
  } cases[] = {{"/host/data", "/host/data"}, {"relative/data", fallback}, {"", fallback}};
  for (const auto& c : cases) {
    g_setenv("HOST_XDG_DATA_HOME", c.value, TRUE);
    EXPECT_EQ(host_data_home(), c.home) << c.value;
  }
  g_unsetenv("HOST_XDG_DATA_HOME");
  g_unsetenv("FLATPAK_ID");
  // This file exists inside a real Flatpak sandbox, where removing the variable does not put the
  // process outside. Elsewhere the answer must be GLib's own data folder.
  if (!g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) {
    EXPECT_EQ(host_data_home(), g_get_user_data_dir());
  }
}

}  // namespace
}  // namespace tw
