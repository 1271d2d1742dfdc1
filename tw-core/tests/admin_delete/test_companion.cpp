/*
 * Runs the deletion companion against scratch trees and checks both the events it emits and what
 * is left on disk. A test records the device and inode of a folder, sends them with the path as a
 * request, and the companion may delete only if the path still leads to that very item. A run
 * either ends with Done after its item events or yields a single Refused or Cancelled event with
 * the tree intact. Further tests cover the command line, the installed program as a child process,
 * and the mount check on an invented sysfs tree.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tw-core/admin_delete/companion.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = HelperEvent::Kind;

// The target holds a file, a folder with a file, and a link to the keep folder outside it. If a
// deletion followed that link, keep/precious would vanish.
class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-companion-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
    fs::create_directories(root_ / "srv" / "target" / "inner");
    std::ofstream(root_ / "srv" / "target" / "a") << "a";
    std::ofstream(root_ / "srv" / "target" / "inner" / "b") << "b";
    fs::create_directories(root_ / "keep");
    std::ofstream(root_ / "keep" / "precious") << "p";
    fs::create_symlink(root_ / "keep", root_ / "srv" / "target" / "link");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // lstat describes a link itself and not what it points to, so a request for a link can carry the
  // link's own, correct identity.
  static ItemIdentity identity(const fs::path& path) {
    struct stat status{};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return {status.st_dev, status.st_ino};
  }

  // Collects the events of one run in order. The default administrator check accepts everything
  // and notes the folder in checked_; a check passed in replaces it, and then checked_ stays
  // empty.
  std::vector<HelperEvent> run(const CompanionRequest& request,
                               std::function<NodeResult<void>(const std::string&)> check = {}) {
    std::vector<HelperEvent> events;
    CompanionRun companion;
    companion.admin_check = check ? std::move(check) : [this](const std::string& folder) {
      checked_.push_back(folder);
      return NodeResult<void>{};
    };
    companion.emit = [&](const HelperEvent& event) { events.push_back(event); };
    run_companion(companion, request);
    return events;
  }

  fs::path root_;
  std::vector<std::string> checked_;
};

TEST_F(CompanionTest, DeletesTheTreeItWasShownAndReportsEachItem) {
  const fs::path target = root_ / "srv" / "target";
  auto events = run({identity(target), target.string()});
  ASSERT_FALSE(events.empty());
  // symlink_status does not follow links, so even a dangling link left at this path would fail the
  // test.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_TRUE(fs::exists(root_ / "keep" / "precious"));
  // The administrator check is asked once, about the folder that contains the target and not about
  // the target.
  ASSERT_EQ(checked_, std::vector<std::string>{(root_ / "srv").string()});
  const HelperEvent& end = events.back();
  ASSERT_EQ(end.kind, Kind::Done);
  // a, inner/b, inner, link, target
  EXPECT_EQ(end.counts[0], 5u);
  EXPECT_EQ(end.counts[1] + end.counts[2], 0u);
  // Five item events and the closing Done make six. The target is the last item, because a folder
  // can be removed only once it is empty.
  EXPECT_EQ(events.size(), 6u);
  EXPECT_EQ(events[events.size() - 2].path, target.string());
}

// Everything the caller cannot vouch for is refused before anything is deleted.
TEST_F(CompanionTest, RefusesWhatItWasNotShown) {
  const fs::path target = root_ / "srv" / "target";
  const ItemIdentity right = identity(target);
  // via/target reaches the same inode as the real path, so the identity is right and the link in
  // the path is the only ground for refusal.
  fs::create_symlink(root_ / "srv", root_ / "via");
  struct Case {
    const char* what;
    CompanionRequest request;
  };
  // Most cases pair a correct identity with an unacceptable path: inner/.. is the target itself,
  // and "/" is sent with its true numbers. The first two keep the path and shift one number by 1.
  const Case cases[] = {
      {"wrong inode", {{right.device, right.inode + 1}, target.string()}},
      {"wrong device", {{right.device + 1, right.inode}, target.string()}},
      {"link on the way", {right, (root_ / "via" / "target").string()}},
      {"target is a link", {identity(target / "link"), (target / "link").string()}},
      {"dot-dot", {right, (root_ / "srv" / "target" / "inner" / ".." ).string()}},
      {"relative", {right, "srv/target"}},
      {"root", {identity("/"), "/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto events = run(c.request);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Refused);
    EXPECT_FALSE(events[0].text.empty());
    EXPECT_TRUE(fs::exists(target / "inner" / "b"));
    EXPECT_TRUE(fs::exists(root_ / "keep" / "precious"));
  }
  // Across all the cases the administrator check was never reached, so the path and identity are
  // judged before it.
  EXPECT_TRUE(checked_.empty());
}

// The recorded identity now belongs to the moved folder, while the old path holds a link with an
// inode of its own. Neither the moved tree nor the link's destination may lose anything.
TEST_F(CompanionTest, AFolderSwappedForALinkIsNotFollowed) {
  const fs::path target = root_ / "srv" / "target";
  const ItemIdentity seen = identity(target);
  // After the caller looked, the folder was moved away and a link to other files put there.
  fs::rename(target, root_ / "moved");
  fs::create_symlink(root_ / "keep", target);
  auto events = run({seen, target.string()});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::Refused);
  EXPECT_TRUE(fs::exists(root_ / "keep" / "precious"));
  EXPECT_TRUE(fs::exists(root_ / "moved" / "inner" / "b"));
}

// The identity is correct here, so the check alone stops the run, and its message must reach the
// event unchanged.
TEST_F(CompanionTest, TheAdministratorCheckRefusal) {
  const fs::path target = root_ / "srv" / "target";
  auto events = run({identity(target), target.string()}, [](const std::string&) {
    return NodeResult<void>(std::unexpected(NodeError::failed("not safe")));
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::Refused);
  EXPECT_EQ(events[0].text, "not safe");
  EXPECT_TRUE(fs::exists(target / "inner" / "b"));
}

TEST_F(CompanionTest, AFailureIsReportedAndCounted) {
  const fs::path target = root_ / "srv" / "target";
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder modes";
  // Without write permission on inner, b can be listed but not unlinked, since removing an entry
  // changes the folder that holds it.
  fs::permissions(target / "inner", fs::perms::owner_read | fs::perms::owner_exec);
  auto events = run({identity(target), target.string()});
  // The mode is restored before any assertion can leave the test, otherwise TearDown could not
  // remove the tree.
  fs::permissions(target / "inner", fs::perms::owner_all);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].kind, Kind::Failed);
  const HelperEvent& end = events.back();
  ASSERT_EQ(end.kind, Kind::Done);
  EXPECT_NE(end.counts[1] + end.counts[2], 0u);
  EXPECT_TRUE(fs::exists(target / "inner" / "b"));
}

// Cancelling before the start makes the outcome certain: one Cancelled event, no Done, and nothing
// deleted. The run is set up by hand because the fixture's helper takes no cancellable.
TEST_F(CompanionTest, ACancelledRunEndsWithCancelled) {
  const fs::path target = root_ / "srv" / "target";
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  std::vector<HelperEvent> events;
  CompanionRun companion;
  companion.admin_check = [](const std::string&) { return NodeResult<void>{}; };
  companion.cancellable = cancellable;
  companion.emit = [&](const HelperEvent& event) { events.push_back(event); };
  run_companion(companion, {identity(target), target.string()});
  g_object_unref(cancellable);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::Cancelled);
  EXPECT_TRUE(fs::exists(target / "inner" / "b"));
}

// The identity is device:inode in unsigned decimal, and the "--" before the single, non-empty path
// is required. A missing colon, an empty device, a negative inode or a second path each make the
// whole command line invalid.
TEST(CompanionArguments, TakeOnlyTheFixedForm) {
  auto good = parse_companion_arguments({"--item", "66306:1234", "--", "/srv/x"});
  ASSERT_TRUE(good);
  EXPECT_EQ(good->identity, (ItemIdentity{66306, 1234}));
  EXPECT_EQ(good->path, "/srv/x");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--item", "1:2", "/srv/x"},
      {"--item", "12", "--", "/srv/x"},
      {"--item", "1:-2", "--", "/srv/x"},
      {"--item", "1:2", "--", ""},
      {"--item", "1:2", "--", "/a", "/b"},
      {"--item", ":2", "--", "/srv/x"},
  };
  for (const auto& arguments : bad) EXPECT_FALSE(parse_companion_arguments(arguments));
}

// The installed program, with the real checks: a tree of an ordinary user is never deleted as
// administrator, and a wrong command line is refused.
TEST_F(CompanionTest, TheProgramRefusesAUsersTree) {
  // The variable must hold the path of the built program; the spawn below does not ask for a
  // search in PATH.
  const char* program = g_getenv("TW_ADMIN_DELETE");
  ASSERT_NE(program, nullptr);
  if (::geteuid() == 0) GTEST_SKIP() << "the tree would belong to root";
  const fs::path target = root_ / "srv" / "target";
  const ItemIdentity seen = identity(target);
  const std::string item = std::to_string(seen.device) + ":" + std::to_string(seen.inode);
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  // Exit status 1 means that a well-formed request was refused, 2 that the command line was wrong.
  // The second case only lacks the "--".
  const Case cases[] = {
      {{program, "--item", item, "--", target.string()}, 1},
      {{program, "--item", item, target.string()}, 2},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    // The pointers refer to strings in cases, which outlive the child process. The list must end
    // with a null pointer.
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char* out = nullptr;
    int status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr,
                             nullptr, &out, nullptr, &status, nullptr));
    const std::string output = out;
    g_free(out);
    // g_spawn_sync returns a raw wait status, so the exit code has to be extracted with the wait
    // macros.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    ASSERT_TRUE(output.starts_with("refused\t")) << output;
    // A refusal is exactly one line of output, with no further event after it.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
    EXPECT_TRUE(fs::exists(target / "inner" / "b"));
  }
}

// As root the companion still refuses a folder on a drive that users control: a stick behind
// USB, a loop image, a mount made for a user.
TEST(CompanionMounts, AFolderOnAUserControlledMountIsRefused) {
  char* made = g_dir_make_tmp("tw-companion-sys-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const fs::path root = fs::canonical(made);
  g_free(made);
  // The two devices differ in their ancestors: 8:17 hangs below usb1, 8:2 below ata1.
  const fs::path usb = root / "sys/devices/pci0000:00/usb1/1-1/block/sdb/sdb1";
  const fs::path disk = root / "sys/devices/pci0000:00/ata1/block/sda/sda2";
  fs::create_directories(usb);
  fs::create_directories(disk);
  fs::create_directories(root / "sys/dev/block");
  fs::create_symlink(usb, root / "sys/dev/block/8:17");
  fs::create_symlink(disk, root / "sys/dev/block/8:2");
  auto record = [](std::string point, std::uint32_t minor, std::uint64_t id) {
    MountRecord mount;
    mount.mount_point = std::move(point);
    mount.fs_type = "ext4";
    mount.major = 8;
    mount.minor = minor;
    mount.mount_id = id;
    return mount;
  };
  // The mounts are nested, and a folder belongs to the deepest mount that contains it:
  // /srv/stick/deep to id 3, /srv/data to id 2.
  const std::vector<MountRecord> mounts = {record("/", 2, 1), record("/srv", 2, 2),
                                           record("/srv/stick", 17, 3)};
  UserMountFacts facts;
  facts.system_root = root.string();
  struct Case {
    const char* folder;
    bool refused;
  };
  // /srv/sticky shares its first letters with /srv/stick but is not inside it. Mount points must
  // be compared by whole path components, which puts it on /srv.
  const Case plain[] = {{"/srv/data", false}, {"/srv/stick", true}, {"/srv/stick/deep", true},
                        {"/srv/sticky", false}};
  for (const Case& c : plain) {
    SCOPED_TRACE(c.folder);
    // The function's result is true when the folder is accepted, hence the negation.
    EXPECT_EQ(!refuse_user_controlled_mount(c.folder, mounts, facts), c.refused);
  }
  // Id 2 is the mount at /srv, so /srv/data, accepted a moment ago, is now refused although its
  // disk is internal.
  facts.user_mounts.emplace_back(std::uint64_t{2});
  EXPECT_FALSE(refuse_user_controlled_mount("/srv/data", mounts, facts));
  // With an empty mount list no mount can be found for the folder, and that is a refusal as well.
  EXPECT_FALSE(refuse_user_controlled_mount("/srv/data", {}, UserMountFacts{}));
  // Unreadable tables of user mounts refuse too, never vouch.
  EXPECT_FALSE(refuse_user_controlled_mount("/srv/data", mounts, std::nullopt));
  fs::remove_all(root);
}

}  // namespace
}  // namespace tw
