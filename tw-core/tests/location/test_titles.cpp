// Titles, parents and facts of addresses, and places inside archives.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/cloud_names.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace tw {
namespace {

// Each call builds a new value, so a test may change its copy without affecting the others. One
// network folder ends in a slash and the other doesn't, which lets the tests cover both spellings.
Environment environment() {
  Environment env;
  env.home = "/home/ann";
  env.drives = {{"mtp://[usb:001,004]/", "Phone"}, {"afc://iphone/", ""}};
  env.server_names = {{"nas", "Storage box"}};
  env.network_folders = {"/mnt/net/", "/media/share"};
  return env;
}

// An archive on an SMB share, with a member folder a/b/.
constexpr const char* kSmbArchiveMember = "tw-zip:smb%3A%2F%2Fnas%2Fshare%2Fx.zip/a/b/";

// A share reached through a local path counts as on a share: GVfs's FUSE folder and kernel
// network mounts hold network folders; local drives and look-alike names do not.
TEST(Titles, NetworkFoldersAreTheFuseRootAndNetworkMounts) {
  // In each mountinfo line the fifth field is the mount point and the file system type follows the
  // lone dash. A space in a mount point is written as the octal escape \040, which the parser has
  // to decode.
  const auto mounts = parse_mountinfo(
      "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "40 22 0:35 / /run/user/1000/gvfs rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n"
      "41 22 0:36 / /mnt/nas\\040box rw - cifs //nas/box rw\n"
      "42 22 0:37 / /srv/nfs/ rw - nfs4 host:/x rw\n"
      "43 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
      "44 22 0:38 / / rw - nfs root:/ rw\n");
  ASSERT_TRUE(mounts);
  Environment env;
  env.network_folders = network_mount_folders("/run/user/1000/gvfs/", *mounts);
  // The trailing slashes of the FUSE root and of "/srv/nfs/" are dropped, which also lets the gvfs
  // mount be recognised as a repeat. An NFS mount on "/" is left out, since it would make every
  // local path count as a network one.
  EXPECT_EQ(env.network_folders, (std::vector<std::string>{"/run/user/1000/gvfs", "/mnt/nas box", "/srv/nfs"}))
      << "the FUSE root once, then each network mount; never the root";
  const std::pair<const char*, bool> cases[] = {
      {"file:///run/user/1000/gvfs/smb-share:server=nas,share=box/tool.sh", true},
      {"file:///run/user/1000/gvfs", true},
      {"file:///mnt/nas%20box/a/b", true},
      {"file:///srv/nfs/", true},
      {"file:///media/usb/tool.sh", false},
      {"file:///run/user/1000/gvfsx/a", false},
      {"file:///home/ann/tool.sh", false},
  };
  // Folders match at whole path segments, after decoding: "nas%20box" is found, while "gvfsx"
  // merely begins like "gvfs" and is not.
  for (const auto& [address, shared] : cases) EXPECT_EQ(is_network_location(env, address), shared) << address;
}

// The title keeps the style of the place: backslashes for SMB, a decoded path for local files, the
// unchanged address for sftp and cloud drives. A path that doesn't decode to UTF-8, as with %FF,
// is shown as its address. A device with an empty name is titled like an unlisted one, "Connected
// device".
TEST(Titles, FullTitles) {
  Environment env = environment();
  const std::pair<const char*, const char*> cases[] = {
      {"smb://nas/share/dir", "\\\\nas\\share\\dir"},
      {"sftp://ann@host/a%3Fb", "sftp://ann@host/a%3Fb"},
      {"trash:///x/y", "Recycle Bin / x/y"},
      {"trash:///", "Recycle Bin"},
      {"tw:settings", "Settings"},
      {"file:///home/ann/", "/home/ann/"},
      {"file:///a%20b", "/a b"},
      {"file:///a%FF", "file:///a%FF"},
      {"mtp://[usb:001,004]/", "Phone"},
      {"mtp://[usb:001,004]/DCIM/", "Phone / DCIM"},
      {"mtp://[usb:009,009]/x", "Connected device / x"},
      {"afc://iphone/Photos", "Connected device / Photos"},
      {"google-drive://a@b/c%25d", "google-drive://a@b/c%25d"},
      {"http://h/x", "http://h/x"},
      {"not an address", "not an address"},
      {kSmbArchiveMember, "\\\\nas\\share\\x.zip\\a\\b"},
      {"tw-zip:file%3A%2F%2F%2Fa.zip/d/e.txt", "/a.zip/d/e.txt"},
  };
  // A member of an archive continues the archive's own title with the same separator, so the SMB
  // archive gives "\\nas\share\x.zip\a\b" and the local one uses slashes.
  for (auto [address, title] : cases) EXPECT_EQ(location_title(env, address), title) << address;
}

// The short title is the last decoded segment, or at a root the name of the server, device,
// account or place. Server names are looked up without regard to case, a ".local" ending or a
// final dot, so "NAS.local." finds the entry for "nas".
TEST(Titles, PlainTitles) {
  Environment env = environment();
  // The name is not part of env and has to be recorded before the table is checked. It is stored
  // with a trailing slash and found without one, so the slash is no part of the key.
  remember_cloud_display_name("google-drive://a@b/0AbCdEf/", "Team files");
  const std::pair<const char*, const char*> cases[] = {
      {"smb://nas/share/dir", "dir"},
      {"smb://nas/", "Storage box"},
      {"smb://NAS.local./", "Storage box"},
      {"smb://other/", "other"},
      {"sftp://ann@host/a%3Fb", "a?b"},
      {"sftp://ann@host/", "host"},
      {"trash:///x/y", "y"},
      {"trash:///", "Recycle Bin"},
      {"network:///x/..", "Network"},
      {"file:///", "Local Disk"},
      {"file:///a/b%20c/", "b c"},
      {"mtp://[usb:001,004]/", "Phone"},
      {"google-drive://a@b/", "a@b"},
      {"google-drive://a@b/0AbCdEf", "Team files"},
      {"tw-zip:file%3A%2F%2F%2Fa.zip/", "a.zip"},
      {kSmbArchiveMember, "b"},
      {"relative/text", "relative/text"},
  };
  for (auto [address, title] : cases)
    EXPECT_EQ(location_plain_title(env, address), title) << address;
  EXPECT_EQ(mount_for_path_cached("GOOGLE-DRIVE://a@b/0AbCdEf"), std::nullopt);  // key keeps case
  // The same last segment under another scheme finds nothing, so a local file can't pick up a
  // cloud name.
  EXPECT_EQ(mount_for_path_cached("file:///0AbCdEf"), std::nullopt);
}

TEST(Titles, ListTitles) {
  Environment env = environment();
  EXPECT_EQ(home_address(env), "file:///home/ann");
  // The home path is held as plain text and encoded only when made into an address, hence the %20.
  env.home = "/home/a b";
  EXPECT_EQ(home_address(env), "file:///home/a%20b");
  // A trailing slash on either side makes no difference: here the address has it, and below the
  // home path does.
  EXPECT_EQ(location_home_title(env, "file:///home/a%20b/"), "Home");
  env.home = "/home/ann/";
  EXPECT_EQ(location_home_title(env, "file:///home/ann"), "Home");
  EXPECT_EQ(location_home_title(env, "file:///home/ann/x"), "x");
  // A bare server gets two backslashes before its display name, which sets it apart from a share,
  // shown by name alone.
  EXPECT_EQ(location_home_title(env, "smb://nas"), "\\\\Storage box");
  EXPECT_EQ(location_home_title(env, "smb://nas/share"), "share");
}

// Roots and pages have no parent, nor does a plain path without a scheme. An encoded slash doesn't
// separate, so the parent of "x%2Fy" is the root of the trash. Inside an archive a parent keeps
// its final slash, and the archive's root leads out to the folder that holds the ZIP file.
TEST(Relations, Parents) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///a", "file:///"},
      {"file:///a/b/", "file:///a"},
      {"file:///", nullptr},
      {"tw:gallery", nullptr},
      {"SMB://Nas/share", "smb://Nas/"},
      {"trash:///x/y", "trash:///x"},
      {"trash:///x%2Fy", "trash:///"},
      {"trash:///", nullptr},
      {"tw-zip:file%3A%2F%2F%2Fd%2Fa.zip/x/y.txt", "tw-zip:file%3A%2F%2F%2Fd%2Fa.zip/x/"},
      {"tw-zip:file%3A%2F%2F%2Fd%2Fa.zip/x/", "tw-zip:file%3A%2F%2F%2Fd%2Fa.zip/"},
      {"tw-zip:file%3A%2F%2F%2Fd%2Fa.zip/", "file:///d"},
      {"/plain/path", nullptr},
  };
  // In the SMB row the scheme comes back in lower case while the server keeps its spelling.
  for (auto [address, parent] : cases) {
    auto got = parent_location(address);
    if (parent)
      EXPECT_EQ(got.value_or("<none>"), parent) << address;
    else
      EXPECT_FALSE(got) << address << " -> " << got.value_or("");
  }
}

TEST(Relations, Facts) {
  Environment env = environment();
  EXPECT_TRUE(is_smb_server_address("smb://nas"));
  // This check accepts the backslash form of a server, whereas is_smb_server_or_share below wants
  // an smb address, so callers of that one must convert first.
  EXPECT_TRUE(is_smb_server_address("\\\\nas"));
  EXPECT_FALSE(is_smb_server_address("smb://nas/share"));
  EXPECT_TRUE(is_smb_server_or_share("smb://nas/share/"));
  EXPECT_FALSE(is_smb_server_or_share("smb://nas/share/x"));
  EXPECT_FALSE(is_smb_server_or_share("\\\\nas"));  // not normalised first

  // A local folder is a network one only through env.network_folders and only as a file address:
  // "/mnt/net/x" as a plain path is not. A phone is a device, not a network place, and a path that
  // can't be decoded matches no folder.
  const std::pair<const char*, bool> network[] = {
      {"smb://nas/x", true},          {"sftp://h/", true},          {"onedrive://a@b/", true},
      {"mtp://dev/", false},          {"tw:home", false},           {"/mnt/net/x", false},
      {"file:///media/share", true},  {"file:///mnt/net/x/", true}, {"file:///mnt/netx", false},
      {"file:///media/share/", true}, {"file:///media/%FF", false},
  };
  for (auto [address, expected] : network)
    EXPECT_EQ(is_network_location(env, address), expected) << address;
}

TEST(Relations, NewItems) {
  std::vector<std::string> roots = {"file:///backup/daily/"};
  // A server's root refuses new items while a share accepts them. Snapshot folders are recognised
  // after decoding, so "%2Ezfs/%73napshot" is caught, but with exact case, so ".ZFS" is not.
  const std::pair<const char*, bool> cases[] = {
      {"file:///home/ann", true},
      {"smb://nas/share", true},
      {"", false},
      {"tw-zip:file%3A%2F%2F%2Fa.zip/", false},
      {"google-drive://a@b/x", false},
      {"tw:home", false},
      {"trash:///x", false},
      {"smb://nas/", false},
      {"file:///data/.snapshot/hourly.1", false},
      {"admin:///mnt/.snapshot/a", false},
      {"file:///data/%2Ezfs/%73napshot/x", false},
      {"file:///backup/daily", false},
      {"file:///backup/daily/x", false},
      {"file:///backup/dailyx", true},
      {"file:///pool/.ZFS/snapshot/x", true},
  };
  // A root refuses itself and everything under it whether or not it ends in a slash; "dailyx" is a
  // different folder and stays open.
  for (auto [address, expected] : cases)
    EXPECT_EQ(location_accepts_new_items(roots, address), expected) << address;
}

TEST(ArchiveAddresses, RoundTripAndRefusals) {
  // The archive's address is encoded a second time inside this one. Decoding once turns %2520 into
  // %20, so the result is still a proper file address with its own escape.
  auto parsed = parse_zip_location("tw-zip:file%3A%2F%2F%2Fhome%2Fu%2Fa%2520b.zip/docs/");
  ASSERT_TRUE(parsed && *parsed);
  EXPECT_EQ(**parsed, (ZipLocation{"file:///home/u/a%20b.zip", "docs/"}));
  // collapse_slashes also writes a location back as text, adding the second layer of encoding
  // again.
  EXPECT_EQ(collapse_slashes(**parsed), "tw-zip:file%3A%2F%2F%2Fhome%2Fu%2Fa%2520b.zip/docs/");
  // The slash after the archive is written even for an empty member, because the parser refuses an
  // address without it.
  EXPECT_EQ(collapse_slashes(ZipLocation{"file:///a.zip", ""}), "tw-zip:file%3A%2F%2F%2Fa.zip/");
  EXPECT_EQ(**parse_zip_location("tw-zip:file%3A%2F%2F%2Fa.zip/"), (ZipLocation{"file:///a.zip", ""}));
  EXPECT_EQ((**parse_zip_location("tw-zip:file%3A%2F%2F%2Fa.zip/docs//x.txt")).member,
            "docs/x.txt");
  EXPECT_EQ((**parse_zip_location("tw-zip:file%3A%2F%2F%2Fa.zip/a%23b")).member, "a#b");

  // The prefix must match in exact case, unlike "Trash:", and a mismatch leaves the outer optional
  // empty instead of giving an error.
  EXPECT_FALSE(parse_zip_location("TW-ZIP:x/"));
  EXPECT_FALSE(parse_zip_location("zip:x/"));
  const char* not_inside = "This is not a location inside a ZIP.";
  // The member is checked after decoding, so "x%2F..%2Fy" is refused as "x/../y". The archive part
  // must itself be a full address: "relative.zip" has no scheme, and "C%3A%5Ca.zip" decodes to a
  // drive letter, which gets its own sentence.
  const std::pair<const char*, const char*> refused[] = {
      {"tw-zip:file%3A%2F%2F%2Fa.zip", not_inside},
      {"tw-zip:file%3A%2F%2F%2Fa.zip/x%2F..%2Fy", not_inside},
      {"tw-zip:relative.zip/x", not_inside},
      {"tw-zip:file%3A%2F%2F%2Fa.zip/a#b",
       "In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path."},
      {"tw-zip:C%3A%5Ca.zip/",
       "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share."},
      {"tw-zip:file%3A%2F%2F%2Fa.zip/%FF",
       "Percent-encoded text in the address must be valid UTF-8."},
  };
  for (auto [text, sentence] : refused)
    EXPECT_EQ(parse_zip_location(text)->error_or(""), sentence) << text;
}

TEST(ArchiveAddresses, LocalPathsAndContentClasses) {
  // Dot segments are resolved in the text alone: "/tmp/./a/../b c" becomes "/tmp/b c" before the
  // space is encoded.
  EXPECT_EQ(file_address_of_path("/tmp/./a/../b c").value_or(""), "file:///tmp/b%20c");
  EXPECT_EQ(file_address_of_path("/x/caf\xC3\xA9#?:").value_or(""), "file:///x/caf%C3%A9%23%3F%3A");
  // GLib returns a newly allocated string, which has to live until the comparison is done and then
  // be released with g_free. Building the expected address from it lets the test run from any
  // directory.
  gchar* here = g_get_current_dir();
  EXPECT_EQ(file_address_of_path("sub/../k.zip").value_or(""), "file://" + percent_encode_path(here) + "/k.zip");
  g_free(here);

  const std::pair<const char*, ContentClass> classes[] = {
      {"inode/directory", ContentClass::Folder},
      {"x-scheme-handler/smb", ContentClass::SmbShare},
      {"application/zip", ContentClass::Zip},
      {"application/x-zip", ContentClass::XZip},
      {"application/x-zip-compressed", ContentClass::XZipCompressed},
      {"Application/Zip", ContentClass::Other},
      {"application/zip ", ContentClass::Other},
      {"", ContentClass::Other},
  };
  // Content types compare exactly, so a capital letter or a trailing space is enough to give
  // Other.
  for (auto [type, expected] : classes) EXPECT_EQ(classify_content_type(type), expected) << type;
}

// Empty segments are allowed only at the end, so "a/b//" passes and "a//b" doesn't. A colon is
// refused in the first segment, where it could read as a drive letter, but accepted further down
// as in "x/dir:1".
TEST(ArchiveAddresses, MemberPaths) {
  for (const char* safe : {"docs/a.txt", "docs/", "a/b//", "x/dir:1"})
    EXPECT_TRUE(is_safe_member_path(safe)) << safe;
  for (const char* unsafe : {"", "/etc/passwd", "../x", "a/../b", "a/./b", "a//b", "C:/x", "C:x",
                             "x\\y", "a\nb", "dir:1/x"})
    EXPECT_FALSE(is_safe_member_path(unsafe)) << unsafe;
  // A slash at every tenth place makes segments of nine letters, so nothing but the total length
  // is tested: 4096 bytes pass and 4097 are refused.
  std::string at_limit;
  while (at_limit.size() < 4096) at_limit += (at_limit.size() % 10 == 9) ? '/' : 'a';
  at_limit.back() = 'a';
  EXPECT_TRUE(is_safe_member_path(at_limit));
  EXPECT_FALSE(is_safe_member_path(at_limit + "a"));
}

}  // namespace
}  // namespace tw
