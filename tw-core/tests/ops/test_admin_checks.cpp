#include "tw-core/ops/admin_checks.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/execution.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tw {
namespace {

namespace fs = std::filesystem;

// The checks run against a stand-in admin back end of our own: GVfs's real one, where it is
// installed, must not answer for it. Set before anything asks GIO for its default VFS.
[[maybe_unused]] const bool kLocalVfs = g_setenv("GIO_USE_VFS", "local", TRUE);

GFile* admin_file(GVfs*, const char* identifier, gpointer) {
  return g_file_new_for_path(identifier + std::strlen("admin://"));
}

// The options of the mount and those of its file system are kept apart, since a case may need a
// word to appear in only one of them.
MountRecord mount(std::string point, std::string type, std::string source,
                  std::string options = "rw", std::string super_options = "rw") {
  MountRecord record;
  record.mount_point = std::move(point);
  record.fs_type = std::move(type);
  record.source = std::move(source);
  record.mount_options = std::move(options);
  record.super_options = std::move(super_options);
  return record;
}

class AdminChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-admin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The sources all lie in the scratch folder, and only the mount table is written at once. The
    // others do not exist until a test writes them.
    sources_.mountinfo = (dir_ / "mountinfo").string();
    sources_.fstab = (dir_ / "fstab").string();
    sources_.utab = (dir_ / "utab").string();
    sources_.flatpak_info = (dir_ / "flatpak-info").string();
    sources_.sys = (dir_ / "sys").string();
    // One ext4 root on an ordinary disk is a table the checks accept, so a test that leaves it
    // alone is refused for other reasons only.
    mounts("1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    // Registering fails while the scheme still has a handler, so each test depends on the one
    // before it having taken its own away.
    ASSERT_TRUE(g_vfs_register_uri_scheme(g_vfs_get_default(), "admin", admin_file, nullptr,
                                          nullptr, nullptr, nullptr, nullptr));
  }
  void TearDown() override {
    g_vfs_unregister_uri_scheme(g_vfs_get_default(), "admin");
    fs::remove_all(dir_);
  }
  // Opening the stream empties the file, so each call replaces the whole table instead of adding
  // to it.
  void mounts(const std::string& text) { std::ofstream(sources_.mountinfo) << text; }
  void fstab(const std::string& text) { std::ofstream(sources_.fstab) << text; }

  // Gives the accepted address or else the refusal's message, so that one comparison covers both
  // outcomes.
  std::string folder(std::string_view address) {
    auto result = check_admin_folder(address, sources_);
    return result ? *result : result.error().message();
  }
  std::string item(std::string_view address) {
    auto result = check_admin_item(address, sources_);
    return result ? *result : result.error().message();
  }

  // The expected sentence where others could change the path, or where its permissions cannot be
  // relied on.
  static std::string shared(std::string_view path) {
    return "Other users can change " + std::string(path) +
           ", or it is on a drive whose permissions can't be checked, so items there can't be "
           "safely changed as administrator.";
  }
  // The expected sentence where the path lies on, or contains, a place where users can mount
  // drives.
  static std::string removable(std::string_view path) {
    return std::string(path) +
           " is on a removable drive or in a place where other users can mount drives, so items "
           "there can't be safely changed as administrator.";
  }

  fs::path dir_;
  AdminMountSources sources_;
};

TEST_F(AdminChecks, RootOwnedFoldersOnTrustedMountsAreAccepted) {
  EXPECT_EQ(folder("admin:///etc"), "admin:///etc");
  EXPECT_EQ(folder("file:///usr/share"), "admin:///usr/share");
  // /bin is a link to usr/bin: the real folder is given, and both steps are examined.
  EXPECT_EQ(folder("admin:///bin"), "admin:///usr/bin");
  // The dot parts are worked out before the address is returned: "/usr/./lib/../bin" becomes
  // "/usr/bin".
  EXPECT_EQ(folder("admin:///usr/./lib/../bin"), "admin:///usr/bin");
  EXPECT_EQ(item("admin:///etc/passwd"), "admin:///etc/passwd");
  // The item itself is not resolved, only its folder.
  EXPECT_EQ(item("admin:///bin/sh"), "admin:///usr/bin/sh");
}

TEST_F(AdminChecks, RefusalsNameThePathThatWasPassedIn) {
  EXPECT_EQ(item("admin:///"), "Filesystem roots cannot be copied, moved or trashed as items.");
  EXPECT_EQ(folder("admin:///etc/passwd"),
            "/etc/passwd is not a folder, so items can't be copied there as administrator.");
  EXPECT_EQ(folder("smb://nas/share"),
            "smb://nas/share is not on this computer, so it can't be changed as administrator.");
  // A folder that does not exist gets the same refusal as one that others can change, not a
  // sentence of its own.
  EXPECT_EQ(folder("admin:///etc/missing"), shared("/etc/missing"));
  // A folder the user owns, or one anybody may write to.
  EXPECT_EQ(folder("file://" + dir_.string()), shared(dir_.string()));
  EXPECT_EQ(folder("admin:///tmp"), shared("/tmp"));
  // For an item it is the containing folder that is judged and named, so the message says /tmp and
  // not /tmp/x.
  EXPECT_EQ(item("admin:///tmp/x"), shared("/tmp"));
}

// A run of a window's operation merges into a folder as administrator only where the folder
// checks accept it, and words the refusal as they do.
TEST_F(AdminChecks, AnOperationsMergeAsAdministratorIsCheckedLikeAnyAdministratorFolder) {
  // Installed before the run is made, because the run is expected to come out of its context with
  // the guard already set.
  install_admin_merge_check();
  const TransferRun run = transfer_run_from_context(OperationContext{});
  ASSERT_TRUE(run.merge_guard);
  const struct {
    std::string uri;
    std::string refusal;
  } cases[] = {
      {"admin:///tmp", shared("/tmp")},
      {"admin://" + dir_.string(), shared(dir_.string())},
      {"smb://nas/share/x", "smb://nas/share/x is not on this computer, so it can't be changed as administrator."},
  };
  for (const auto& c : cases) {
    // The guard is called directly, without a transfer, so nothing on disk is touched.
    auto merged = run.merge_guard(c.uri);
    ASSERT_FALSE(merged) << c.uri;
    EXPECT_EQ(merged.error().message(), c.refusal);
  }
}

// A copy refused by a read-only folder, answered "as administrator" on its failure page: the
// run made from the operation's context takes the destination to the administrator checks, which
// refuse the user's own folder with their own sentence, and copies nothing.
TEST_F(AdminChecks, GoingOnAsAdministratorTakesACopyToTheAdministratorChecks) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  // This has to come before the run is made and used, since going on as administrator relies on
  // what it installs.
  install_admin_roads();
  fs::create_directories(dir_ / "src");
  fs::create_directories(dir_ / "dst");
  std::ofstream(dir_ / "src" / "a") << "a";
  ::chmod((dir_ / "dst").c_str(), 0500);
  // "As administrator" the first time; the refusal that follows is skipped.
  auto asked = std::make_shared<std::vector<std::string>>();
  OperationContext context;
  context.on_failure = std::make_shared<const OperationContext::OnFailure>([asked](const ItemFailure& failure) {
    // Classes from 6 up are answered without being recorded, so they do not use up the first
    // answer.
    if (failure.failure_class >= 6) return kAnswerNotAsked;
    asked->push_back(failure.message);
    return asked->size() == 1 ? FailureAnswer(1) : kAnswerSkip;
  });
  TransferRun run = transfer_run_from_context(context);
  const auto address = [](const fs::path& path) { return "file://" + path.string(); };
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, address(dir_ / "dst")},
                               {address(dir_ / "src" / "a")});
  ::chmod((dir_ / "dst").c_str(), 0700);
  // The transfer counts as successful although nothing was copied, since the item ended up
  // skipped. The folder's mode is already restored here, before any assertion can leave the test.
  ASSERT_TRUE(result) << result.error().sentence;
  // Two questions were asked: the first about the read-only folder, the second about the refusal
  // by the administrator checks.
  ASSERT_EQ(asked->size(), 2u);
  EXPECT_EQ(asked->back(), shared((dir_ / "dst").string()));
  EXPECT_TRUE(fs::is_empty(dir_ / "dst"));
}

TEST_F(AdminChecks, UntrustedMountsAndMountContexts) {
  struct Case {
    std::string mountinfo;
    std::string address;
    std::string expected;
  };
  // Each case replaces the mount table and then asks about a real folder. The same ZFS root is
  // refused with xattr alone and accepted once posixacl is there. Where /usr is listed twice, the
  // later line covers the earlier, so vfat after xfs is refused and xfs after vfat is accepted.
  const std::vector<Case> cases = {
      {"1 0 7:0 / / rw - ext4 /dev/loop0 rw\n", "admin:///etc", shared("/etc")},
      {"1 0 0:40 / / rw - zfs pool/root rw,xattr\n", "admin:///etc", shared("/etc")},
      {"1 0 0:40 / / rw - zfs pool/root rw,xattr,posixacl\n", "admin:///etc", "admin:///etc"},
      {"1 0 8:1 / / rw - vfat /dev/sda1 rw\n", "admin:///etc", shared("/etc")},
      {"1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /usr rw - ntfs3 /dev/sda2 rw\n",
       "admin:///usr/share", shared("/usr/share")},
      // The deepest mount decides, and the last listed among equals.
      {"1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /usr rw - xfs /dev/sda2 rw\n"
       "3 1 8:3 / /usr rw - vfat /dev/sda3 rw\n",
       "admin:///usr/share", shared("/usr/share")},
      {"1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:3 / /usr rw - vfat /dev/sda3 rw\n"
       "3 1 8:2 / /usr rw - xfs /dev/sda2 rw\n",
       "admin:///usr/share", "admin:///usr/share"},
      // A mount below the target that cannot be trusted.
      {"1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /usr/share/x rw - vfat /dev/sdb1 rw\n",
       "admin:///usr", removable("/usr")},
      {"not a mount table\n", "admin:///etc", shared("/etc")},
      {"", "admin:///etc", shared("/etc")},
  };
  for (const auto& c : cases) {
    mounts(c.mountinfo);
    EXPECT_EQ(folder(c.address), c.expected) << c.mountinfo;
  }
  // Back to a table that is accepted, so that the file written next is the only thing left to
  // cause a refusal.
  mounts("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
  // With this file in place even a good mount table is not accepted.
  std::ofstream(sources_.flatpak_info) << "[Application]\n";
  EXPECT_EQ(folder("admin:///etc"), shared("/etc"));
}

TEST_F(AdminChecks, PlacesUsersMayMountAreRefused) {
  // The entry is for /usr/local, yet /usr is refused as well, because a change to /usr reaches
  // what is mounted below it. /etc lies outside and stays accepted.
  fstab("# static\n/dev/sda1 / ext4 defaults 0 1\n/dev/sdz1 /usr/local vfat user,noauto 0 0\n");
  EXPECT_EQ(folder("admin:///usr"), removable("/usr"));
  EXPECT_EQ(folder("admin:///usr/local"), removable("/usr/local"));
  EXPECT_EQ(folder("admin:///etc"), "admin:///etc");
  // Users may mount what udisks lets them mount after asking for their password.
  fstab("/dev/sdz2 /opt vfat noauto,x-udisks-auth 0 0\n");
  EXPECT_EQ(folder("admin:///opt"), removable("/opt"));

  // Emptied so that the next refusal can come only from the udisks entry in utab.
  fstab("");
  // The helper named in OPTS marks the mount as one made for a user through udisks, although no
  // line of fstab mentions it.
  std::ofstream(sources_.utab) << "SRC=/dev/sdy1 TARGET=/usr/lib ROOT=/ OPTS=uhelper=udisks2\n";
  EXPECT_EQ(folder("admin:///usr/lib"), removable("/usr/lib"));
  EXPECT_EQ(folder("admin:///etc"), "admin:///etc");
}

TEST_F(AdminChecks, BtrfsMembersOfUserMountableDevices) {
  // This copies the kernel's layout, where a btrfs file system has a folder with one entry for
  // each of its devices.
  fs::create_directories(dir_ / "sys/fs/btrfs/1234-abcd/devices");
  // The files can stay empty, because their names alone carry the membership.
  std::ofstream(dir_ / "sys/fs/btrfs/1234-abcd/devices/sdz1");
  std::ofstream(dir_ / "sys/fs/btrfs/1234-abcd/devices/sdz2");
  const UserMountTable table = parse_user_mounts("/dev/sdz1 /mnt/stick btrfs user 0 0\n", "");
  // The user entry names sdz1 and the mount shows sdz2. Both belong to the same btrfs file system,
  // so permission to mount the one reaches the other.
  EXPECT_TRUE(btrfs_subvolume_info(table, mount("/mnt", "btrfs", "/dev/sdz2"), sources_));
  EXPECT_FALSE(btrfs_subvolume_info(table, mount("/mnt", "btrfs", "/dev/sdq1"), sources_));
  EXPECT_TRUE(btrfs_subvolume_info(table, mount("/mnt", "ext4", "/dev/sdz1"), sources_));
  // On ext4 membership plays no part: the listed device itself matches above, and its neighbour
  // does not.
  EXPECT_FALSE(btrfs_subvolume_info(table, mount("/mnt", "ext4", "/dev/sdz2"), sources_));
}

TEST_F(AdminChecks, WithoutTheBackEndNothingIsLookedAt) {
  g_vfs_unregister_uri_scheme(g_vfs_get_default(), "admin");
  ASSERT_FALSE(admin_backend_available());
  const std::string sentence =
      "Administrator access is not available. Install your distribution's GVfs administrator "
      "backend to change this folder as administrator.";
  // With the back end in place these addresses would get different answers, so the one shared
  // sentence shows that its absence is noticed before the address is examined.
  for (const char* address : {"admin:///etc", "smb://nas/x", "admin:///"}) {
    auto result = check_admin_folder(address, sources_);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (NodeError{NodeError::Kind::NotSupported, sentence}));
    EXPECT_EQ(item(address), sentence);
  }
  // Put back so that the teardown finds the scheme as the setup left it.
  ASSERT_TRUE(g_vfs_register_uri_scheme(g_vfs_get_default(), "admin", admin_file, nullptr,
                                        nullptr, nullptr, nullptr, nullptr));
}

TEST(AdminMounts, TrustAndContainmentRules) {
  struct MountCase {
    MountRecord mount;
    bool safe;
  };
  // /media and /run/media are matched by whole components, so /mediafiles is not caught. For ZFS
  // it is enough that either list of options settles the question of access lists, with noacl or
  // posixacl, while a mount that says nothing about them is refused.
  const std::vector<MountCase> mounts = {
      {mount("/", "ext4", "/dev/sda1"), true},
      {mount("/srv", "overlay", "overlay"), true},
      {mount("/media/usb", "ext4", "/dev/sdb1"), false},
      {mount("/run/media/ann/x", "xfs", "/dev/sdb1"), false},
      {mount("/mediafiles", "xfs", "/dev/sdb1"), true},
      {mount("/srv", "ext4", "/dev/loop3"), false},
      {mount("/srv", "zfs", "p", "rw,noacl"), true},
      {mount("/srv", "zfs", "p", "rw", "rw,posixacl"), true},
      {mount("/srv", "zfs", "p"), false},
      {mount("/srv", "fuse.sshfs", "h:"), false},
  };
  for (const auto& c : mounts) EXPECT_EQ(is_safe_admin_mount(c.mount), c.safe) << c.mount.mount_point;

  struct Within {
    std::string_view ancestor, path;
    bool within;
  };
  // A path lies within itself, and a slash at the end of the ancestor makes no difference.
  const std::vector<Within> within = {
      {"/media", "/media/usb", true}, {"/media", "/mediafiles", false}, {"/media", "/media", true},
      {"/", "/etc", true},           {"/media/", "/media/x", true},    {"/a/b", "/a", false},
  };
  for (const auto& c : within) EXPECT_EQ(path_is_within(c.ancestor, c.path), c.within) << c.path;

  const UserMountTable table = parse_user_mounts("/dev/a /mnt/a vfat users 0 0\n", "");
  // The answer is the mount point of the entry, not the path asked about, and /mnt/ab is no match
  // although it begins with the same letters.
  EXPECT_EQ(user_mount_containing(table, "/mnt/a/b"), "/mnt/a");
  EXPECT_EQ(user_mount_containing(table, "/mnt/ab"), std::nullopt);
}

TEST(AdminAddresses, ConversionsBetweenFileAndAdminAddresses) {
  EXPECT_EQ(admin_uri_as_file_uri("admin:///etc/x"), "file:///etc/x");
  // Without the two slashes after the scheme the address is returned unchanged.
  EXPECT_EQ(admin_uri_as_file_uri("admin:/etc"), "admin:/etc");
  EXPECT_EQ(admin_uri_as_file_uri("file:///etc"), "file:///etc");
  EXPECT_EQ(admin_uri_for_path("/etc"), "admin:///etc");
  EXPECT_EQ(admin_uri_for_path("/srv/a b"), "admin:///srv/a%20b");
  // A relative path has no place in an admin address, so there is no result.
  EXPECT_FALSE(admin_uri_for_path("relative").has_value());
}

// Only a file on this computer has a path to change as administrator; another host's file must
// never be taken for the local file of the same path.
TEST(AdminAddresses, OnlyAddressesOnThisComputerGiveTheirPath) {
  const auto not_here = [](const std::string& address) {
    return address + " is not on this computer, so it can't be changed as administrator.";
  };
  struct Case {
    std::string address;
    std::string expected;  // the path, or the refusal
  };
  // An empty host and localhost both mean this computer, and the path comes back unescaped, as in
  // "/srv/a b" for "/srv/a%20b". A relative path or a broken escape such as %ZZ gives no path and
  // is refused like another host's file.
  const Case cases[] = {
      {"file:///srv/x", "/srv/x"},
      {"file://localhost/srv/x", "/srv/x"},
      {"file:///srv/a%20b", "/srv/a b"},
      {"file://nas/srv/x", not_here("file://nas/srv/x")},
      {"file://nas.example.org/etc", not_here("file://nas.example.org/etc")},
      {"smb://nas/share", not_here("smb://nas/share")},
      {"file", not_here("file")},
      {"file:", not_here("file:")},
      {"file:relative/x", not_here("file:relative/x")},
      {"file:///srv/%ZZ", not_here("file:///srv/%ZZ")},
  };
  for (const Case& c : cases) {
    // On success the call gives the local path, and the refusal sentence comes only as its error.
    const auto path = admin_refusal_message(c.address);
    EXPECT_EQ(path ? *path : path.error().message(), c.expected) << c.address;
  }
}

}  // namespace
}  // namespace tw
