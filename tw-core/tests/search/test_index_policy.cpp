/*
 * Checks which locations the index may take in and which count as network storage. IndexPolicy is
 * built from a root, the index's own folder and a mount table, then answers allows() for single
 * locations and serves filter_index_batch for whole batches. The mount tables are given as data,
 * so nothing has to be mounted; only the build-folder test needs real files, because markers are
 * looked up on disk. The last test covers the mount-table parser and the check for hidden path
 * segments.
 */
#include <fstream>

#include "index_fixture.hpp"
#include "tw-core/search/policy.hpp"

namespace tw {
namespace {

using IndexPolicies = testing::IndexFixture;

MountedType mount(std::string point, std::string type) { return {std::move(point), std::move(type)}; }

TEST_F(IndexPolicies, ExcludesSystemFoldersOtherMountsAndTheIndexFolder) {
  const std::vector<MountedType> mounts = {mount("/", "ext4"), mount("/home", "ext4"), mount("/proc", "proc"),
                                           mount("/home/ann/stick", "vfat"), mount("/media/My Disk", "vfat")};
  // The list holds the fixed system folders, then the mounts other than the root's own in table
  // order, then the index folder. Duplicates are kept, so /proc appears twice. The type of a mount
  // doesn't matter: /home is left out although it is ext4 like the root.
  auto whole = IndexPolicy::create("file:///", "/home/ann/.cache/orvalend", mounts);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->excluded(),
            (std::vector<std::string>{"file:///proc", "file:///sys", "file:///dev", "file:///run", "file:///tmp",
                                      "file:///var/tmp", "file:///home", "file:///proc", "file:///home/ann/stick",
                                      "file:///media/My%20Disk", "file:///home/ann/.cache/orvalend"}));
  // The closing slash on the root must make no difference to the answers below.
  auto home = IndexPolicy::create("file:///home/ann/", "/nowhere/orvalend", mounts);
  ASSERT_TRUE(home);
  struct Case {
    const char* location;
    bool folder;
    bool allowed;
  };
  // The root itself is not an item of its own index. Names are compared by whole segments, so
  // annex is not under ann and sticks is not the mount stick. A folder called __pycache__ is
  // refused, a file of that name is not, and Target with a capital passes.
  for (const Case& c : {Case{"file:///home/ann/docs", true, true}, Case{"file:///home/ann", true, false},
                        Case{"file:///home/annex/a", false, false}, Case{"file:///home/ann/stick/a", false, false},
                        Case{"file:///home/ann/sticks", true, true}, Case{"file:///home/ann/.snapshot/x/y", false, false},
                        Case{"file:///home/ann/p/__pycache__", true, false},
                        Case{"file:///home/ann/p/__pycache__", false, true},
                        Case{"file:///home/ann/p/Target", true, true}, Case{"file:///nowhere/orvalend/x", false, false}})
    EXPECT_EQ(home->allows(c.location, c.folder), c.allowed) << c.location;
}

TEST_F(IndexPolicies, BuildFoldersAreSkippedByTheirMarkers) {
  const std::filesystem::path root = base / "home";
  for (const char* dir : {"app/node_modules/x", "lib/node_modules", "proj/.venv", "plain/.venv", "app/target"})
    std::filesystem::create_directories(root / dir);
  // The marker for node_modules lies beside it, in the parent folder, while the one for .venv lies
  // inside. The lib and plain folders have no marker and serve as the counterexamples.
  std::ofstream(root / "app/package.json") << "{}";
  std::ofstream(root / "proj/.venv/pyvenv.cfg") << "";
  const std::string uri = policy_file_location(root.string());
  auto policy = IndexPolicy::create(uri, base / "cache", std::vector<MountedType>{});
  ASSERT_TRUE(policy);
  struct Case {
    const char* below;
    bool folder;
    bool allowed;
  };
  // What lies inside a refused folder is refused too, as y.js shows. The name alone decides
  // nothing: a plain file called node_modules is allowed, and so is a target folder without a
  // marker.
  for (const Case& c : {Case{"/app/node_modules", true, false}, Case{"/app/node_modules/x/y.js", false, false},
                        Case{"/lib/node_modules", true, true}, Case{"/app/node_modules", false, true},
                        Case{"/proj/.venv", true, false}, Case{"/plain/.venv", true, true},
                        Case{"/app/target", true, true}})
    EXPECT_EQ(policy->allows(uri + c.below, c.folder), c.allowed) << c.below;
  // The answer is kept for the life of the policy: a marker made later changes nothing.
  std::ofstream(root / "lib/package.json") << "{}";
  // The loop above has already asked about this folder, so the kept answer is what comes back. A
  // new policy looks at the disk again and finds the marker.
  EXPECT_TRUE(policy->allows(uri + "/lib/node_modules", true));
  auto fresh = IndexPolicy::create(uri, base / "cache", std::vector<MountedType>{});
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->allows(uri + "/lib/node_modules", true));

  IndexEntry link = testing::IndexFixture::file_item(uri + "/l", "l");
  link.is_symlink = true;
  // Each of the first two items is dropped for its own reason, the link as a symlink and a for
  // lying in a refused folder. The third is kept, with its address cleaned from /app/./b to
  // /app/b.
  const IndexEntry batch[] = {link, testing::IndexFixture::file_item(uri + "/app/node_modules/a", "a"),
                              testing::IndexFixture::file_item(uri + "/app/./b", "b")};
  auto kept = filter_index_batch(*policy, batch);
  ASSERT_TRUE(kept) << kept.error().message();
  // Stops the test before the element access below if the batch came back empty.
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].uri, uri + "/app/b");
}

TEST(NetworkLocations, LongestMountDecides) {
  const std::vector<MountedType> mounts = {mount("/", "ext4"), mount("/mnt/nas", "cifs"), mount("/mnt/nas/local", "ext4"),
                                           mount("/srv/ssh", "fuse.sshfs")};
  struct Case {
    const char* location;
    bool network;
  };
  // For /mnt/nas/local/x both /mnt/nas and /mnt/nas/local match, and the longer one, ext4, makes
  // it local. The name nasty only shares letters with nas, so the root mount decides. An sftp
  // address is network without any mount.
  for (const Case& c : {Case{"file:///mnt/nas/docs", true}, Case{"file:///mnt/nasty", false},
                        Case{"file:///mnt/nas/local/x", false}, Case{"file:///srv/ssh", true},
                        Case{"sftp://host/x", true}, Case{"file:///home", false}})
    EXPECT_EQ(is_network_location(c.location, &mounts), c.network) << c.location;
  // Without a mount table a folder counts as network, since nothing shows that it is local.
  EXPECT_TRUE(is_network_location("file:///home", nullptr));
  // The mount table's own lines: these types are network mounts to the index, and no others.
  for (const auto& [type, network] : std::initializer_list<std::pair<const char*, bool>>{
           {"nfs", true}, {"nfs4", true}, {"cifs", true}, {"smb3", true}, {"sshfs", true}, {"fuse.sshfs", true},
           {"fuse.gvfsd-fuse", true}, {"9p", false}, {"smbfs", false}, {"ceph", false}, {"afs", false},
           {"glusterfs", false}, {"fuse.rclone", false}, {"fuse.s3fs", false}, {"davfs", false},
           {"fuse.davfs2", false}, {"fuse.curlftpfs", false}, {"fuse", false}, {"ext4", false}}) {
    // In a mountinfo line the type is the first field after the lone dash. The optional field
    // shared:1 before the dash makes sure the parser finds the dash instead of counting columns.
    const auto table = parse_mounted_types(std::string("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n36 25 0:32 / /mnt/share "
                                                       "rw,relatime shared:1 - ") + type + " server:/x rw\n");
    ASSERT_EQ(table.size(), 2u) << type;
    EXPECT_EQ(is_network_location("file:///mnt/share/docs", &table), network) << type;
  }
  // Only a place and a type are needed: a line without a source or with an odd id still counts,
  // while one whose type is not UTF-8, or that has no type, is left out (the mount above decides).
  const auto odd = parse_mounted_types(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:40 / /mnt/nas rw - cifs //nas/share rw\n"
      "3 1 0:41 / /mnt/type-only rw - nfs4\n"
      "x4 1 0:42 / /mnt/odd-id rw - nfs srv:/x rw\n"
      "5 1 0:43 / /mnt/nas/odd-type rw - ext4\xff /dev/sdb1 rw\n"
      "6 1 0:44 / /mnt/nas/no-type rw - \n");
  // Had the odd-type line been read as ext4, its folder would be local; the expected true shows
  // that the line was dropped and the cifs mount at /mnt/nas decides.
  for (const Case& c : {Case{"file:///mnt/type-only/a", true}, Case{"file:///mnt/odd-id/a", true},
                        Case{"file:///mnt/nas/odd-type/a", true}, Case{"file:///mnt/nas/no-type/a", true},
                        Case{"file:///home", false}})
    EXPECT_EQ(is_network_location(c.location, &odd), c.network) << c.location;
  EXPECT_TRUE(has_hidden_segment_below("file:///r/", "file:///r/a/.git/x"));
  EXPECT_FALSE(has_hidden_segment_below("file:///r", "file:///r/a/b.c"));
  // The hidden segment .r is not below the root /r, so it does not count.
  EXPECT_FALSE(has_hidden_segment_below("file:///r", "file:///.r/a"));
}

}  // namespace
}  // namespace tw
