// Share addresses read from the texts that name them: an authority's host and port, the CIFS
// entries of the mount table, GVfs's FUSE folder names, folder labels and comparison texts.
#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/network/server_address.hpp"

namespace tw {
namespace {

TEST(ShareAddresses, AuthoritySplitsIntoHostAndPort) {
  struct Case {
    const char* authority;
    const char* host;
    std::optional<std::string_view> port;
  };
  const std::vector<Case> cases = {
      {"nas", "nas", std::nullopt},
      {"nas:", "nas", std::nullopt},
      {"ann:secret@nas:4445", "nas", "4445"},
      {"a@b@nas", "nas", std::nullopt},
      {"ann@[fe80::1%Eth0]:0445", "fe80::1%Eth0", "0445"},
      {"[::1]", "::1", std::nullopt},
      {"[::1", "::1", std::nullopt},
      // The port follows the first colon after the bracket, whatever comes between.
      {"[::1]x:445", "::1", "445"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_authority(c.authority), (AuthorityParts{c.host, c.port})) << c.authority;
  }
  AddressParts odd{"smb", "[::1]x:445", "/", "", ""};
  EXPECT_EQ(parse_smb_port(odd).value_or(std::nullopt).value_or(0), 445);
}

TEST(ShareAddresses, CifsMountEntriesGiveTheirShare) {
  struct Case {
    ShareMountFields entry;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {{"/", "cifs", "//nas/Projects", "rw,vers=3.1.1"}, "smb://nas/Projects"},
      {{"", "smb3", "//nas/Projects", ""}, "smb://nas/Projects"},
      {{"/2024/q1", "cifs", "//nas/Projects", "rw"}, "smb://nas/Projects/2024/q1"},
      {{"/", "cifs", "//nas/Projects", "rw,port=4445,vers=3"}, "smb://nas:4445/Projects"},
      {{"/", "cifs", "//nas/Projects", "port=+139"}, "smb://nas:139/Projects"},
      {{"/sub", "cifs", "//nas/Projects", "port=4445"}, "smb://nas:4445/Projects/sub"},
      // Only the first port option counts.
      {{"/", "cifs", "//nas/Projects", "port=4445,port=x"}, "smb://nas:4445/Projects"},
      {{"/", "cifs", "//nas/Projects", "port=+"}, std::nullopt},
      {{"/", "cifs", "//nas/Projects", "port=-1"}, std::nullopt},
      {{"/", "cifs", "//nas/Projects", "port=65536"}, std::nullopt},
      {{"/", "cifs", "//nas", "rw"}, std::nullopt},
      {{"/", "nfs4", "nas:/export", "rw"}, std::nullopt},
      {{"/", "fuse.sshfs", "//nas/Projects", "rw"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(share_address_of_mount(c.entry), c.address)
        << c.entry.source << " " << c.entry.super_options << " " << c.entry.root;
  }
}

TEST(ShareAddresses, FuseFolderNamesMatchTheirShare) {
  struct Case {
    const char* name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"smb-share:server=nas,share=media", true},
      {"smb-share:server=NAS,share=MEDIA", true},
      {"smb-share:share=media,server=nas,port=445", true},
      {"smb-share:server=n%41s,share=m%65dia", true},
      {"smb-share:server=nas,share=media,port=4445", false},
      {"smb-share:server=nas,share=other", false},
      {"smb-share:server=nas2,share=media", false},
      {"smb-share:server=nas", false},
      {"sftp:host=nas,share=media", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gvfs_share_dir_matches(c.name, "nas", 445, "Media"), c.matches) << c.name;
  EXPECT_TRUE(gvfs_share_dir_matches("smb-share:port=4445,server=nas,share=media", "nas", 4445, "media"));
}

TEST(ShareAddresses, GvfsMountFields) {
  struct Case {
    const char* name;
    const char* key;
    std::optional<std::string_view> value;
  };
  const std::vector<Case> cases = {
      {"smb-share:server=nas,share=a%20b", "share", "a%20b"},  // left encoded
      {"server=nas,share=x=y", "share", "x=y"},
      {"server=nas,share=,share=x", "share", ""},
      {"server=nas,myshare=x", "share", std::nullopt},
      {"server=nas,share", "share", std::nullopt},
      {"", "share", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gvfs_mount_field(c.name, c.key), c.value) << c.name;
}

TEST(ShareAddresses, ComponentsArePercentEncoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b/c~d", "a%20b%2Fc~d"},
      {"\xc3\xa9", "%C3%A9"},
      {"Az09-._~", "Az09-._~"},
      {"100%?#@:", "100%25%3F%23%40%3A"},
      {"", ""},
  };
  for (auto [text, encoded] : cases) EXPECT_EQ(percent_encode_component(text), encoded) << text;
}

// Only the four URL delimiters go; every other byte stays, in order.
TEST(ShareAddresses, UrlDelimitersAreStripped) {
  const std::pair<const char*, const char*> cases[] = {
      {"nas:445#x?", "nas445x"},
      {"ann@nas", "annnas"},
      {"\xef\xbc\xa0n%20a/s", "\xef\xbc\xa0n%20a/s"},
      {"#:?@", ""},
  };
  for (auto [text, stripped] : cases) EXPECT_EQ(strip_url_delimiters(text), stripped) << text;
}

// An IPv6 host comes back canonical in brackets; anything with a delimiter, a control or a space
// is refused, and a bracketed text passes only where brackets may stand.
TEST(ShareAddresses, HostTextsAreCheckedAndIpv6MadeCanonical) {
  const struct {
    const char* text;
    bool brackets;
    std::optional<std::string> host;
  } cases[] = {
      {"FE80:0000:0000:0000:0000:0000:0000:0001", false, "[fe80::1]"},
      {"nas.local", false, "nas.local"},
      {"192.168.1.20", false, "192.168.1.20"},
      {"n\xc3\xa4s", false, "n\xc3\xa4s"},
      {"nas/share", false, std::nullopt},
      {"nas:445", false, std::nullopt},
      {"nas ", false, std::nullopt},
      {"ann@nas", false, std::nullopt},
      {"nas#x", false, std::nullopt},
      {"na\\s", false, std::nullopt},
      {"nas\x7f", false, std::nullopt},
      {"nas\xc2\x85", false, std::nullopt},       // a C1 control
      {"nas\xe3\x80\x80", false, std::nullopt},  // an ideographic space
      {"", false, ""},
      {"[fe80::1%eth0]", true, "[fe80::1%eth0]"},
      {"[fe80::1%eth0]", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_host_text(c.text, c.brackets), c.host) << c.text << " " << c.brackets;
}

// A share's FUSE folder is found by server, share and port; the first matching name by bytes wins.
TEST(ShareAddresses, AnSmbItemLiesInItsSharesFuseFolder) {
  const std::filesystem::path fuse = std::filesystem::path(::testing::TempDir()) / "share-addresses-fuse";
  std::filesystem::remove_all(fuse);
  for (const char* name : {"smb-share:port=1445,server=nas,share=docs", "smb-share:server=nas,share=docs",
                           "smb-share:server=nas,share=docs,user=ann", "sftp:host=nas,user=ann"})
    std::filesystem::create_directories(fuse / name);
  const std::string plain = (fuse / "smb-share:server=nas,share=docs").string();
  const struct {
    const char* address;
    std::optional<std::string> path;
  } cases[] = {
      {"smb://nas/Docs/a/b", plain + "/a/b"},
      {"smb://NAS/docs/", plain},
      {"smb://nas:1445/docs/x", (fuse / "smb-share:port=1445,server=nas,share=docs" / "x").string()},
      {"smb://nas/docs/caf%C3%A9", plain + "/caf\xc3\xa9"},
      {"smb://nas:2445/docs", std::nullopt},
      {"smb://nas/other", std::nullopt},
      {"smb://nas/", std::nullopt},
      {"sftp://nas/docs", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gvfs_fuse_path(c.address, fuse), c.path) << c.address;
  EXPECT_EQ(gvfs_fuse_path("smb://nas/docs", fuse / "missing"), std::nullopt);
  std::filesystem::remove_all(fuse);
}

TEST(ShareAddresses, AFolderIsLabelledByItsLastSegmentOrItsServer) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///home/u/Projects%20X/", "Projects X"},
      {"file:///home/u/a%2Fb", "a/b"},
      {"smb://NAS:445/", "nas"},
      {"smb://ann@NAS/", "nas"},
      {"sftp://host/", "host"},
      {"sftp://ann@Host:22", "ann@Host:22"},
      {"file:///", "Folder"},
      {"tw:home", "Folder"},
      {"not an address", "Folder"},
  };
  for (const auto& [address, label] : cases) EXPECT_EQ(folder_label(address), label) << address;
}

TEST(ShareAddresses, AnSmbSharedFolderGivesItsServerAndSegments) {
  using Segments = std::vector<std::string>;
  const struct {
    const char* address;
    std::expected<SmbSharePath, std::string> answer;
  } cases[] = {
      {"smb://NAS/docs/caf%C3%A9/", SmbSharePath{{"nas", 445}, Segments{"docs", "caf\xc3\xa9"}}},
      {"smb://nas:1445//docs//a", SmbSharePath{{"nas", 1445}, Segments{"docs", "", "a"}}},
      {"smb://nas/", SmbSharePath{{"nas", 445}, Segments{}}},
      {"file:///tmp", std::unexpected(std::string("Enter an SMB shared folder."))},
      {"sftp://nas/docs", std::unexpected(std::string("Enter an SMB shared folder."))},
  };
  for (const auto& c : cases) EXPECT_EQ(smb_share_path(c.address), c.answer) << c.address;
}

TEST(ShareAddresses, SmbAddressesCompareFoldedAndOthersAsTheyAre) {
  const std::pair<const char*, const char*> cases[] = {
      {"smb://NAS/Docs/Caf%C3%89", "\\\\nas\\docs\\caf\xc3\xa9"},
      {"smb://ann@NAS:1445/Docs/", "\\\\nas:1445\\docs\\"},
      {"file:///Home/A%20B", "file:///Home/A%20B"},
      {"sftp://Host/X", "sftp://Host/X"},
      {"not an address", "not an address"},
  };
  for (const auto& [address, text] : cases) EXPECT_EQ(comparison_address(address), text) << address;
}

}  // namespace
}  // namespace tw
