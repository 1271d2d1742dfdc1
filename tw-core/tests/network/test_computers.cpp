// What a network browse finds, grouped into the machines of the Network page, and the names
// shown for network addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/network/computers.hpp"

namespace tw {
namespace {

// The name fills two fields. A braced list is evaluated from left to right, so the copy is made
// before the move empties the string.
NetworkService svc(std::string uri, std::string name, std::string host) {
  return {uri, name, std::move(name), std::move(host)};
}

// Keeps the order of the groups, so comparing the result checks their order as well as their keys.
std::vector<std::string> keys(const std::vector<NetworkComputer>& computers) {
  std::vector<std::string> out;
  for (const auto& c : computers) out.push_back(c.key);
  return out;
}

TEST(NetworkComputers, ServicesOfOneMachineGroupTogether) {
  struct Case {
    const char* what;
    std::vector<NetworkService> services;
    std::vector<std::string> keys;
  };
  // A key is the host in lower case without a final dot or .local. The blank in front of " büro"
  // keeps a key made from a name apart from one made from a host. The last two cases show which
  // SMB names do not draw in other services: sixteen characters are one too many, and a blank
  // rules a name out.
  const std::vector<Case> cases = {
      {"hosts differing in case, dots and .local",
       {svc("sftp://NAS.local./", "a", "NAS.local."), svc("ftp://nas/", "b", "nas"),
        svc("smb://nas.LOCAL/", "c", "nas.LOCAL")},
       {"nas"}},
      {"a service without a host joins the one with its name",
       {svc("dav+sd://x/", "Box", ""), svc("sftp://box.local/", "BOX", "box.local")},
       {"box"}},
      {"hostless services with one name share a key of their own",
       {svc("dav+sd://a/", "Büro", ""), svc("davs+sd://b/", "Büro", "")},
       {" büro"}},
      {"an SMB short name takes in the services found under it",
       {svc("smb://192.168.1.5/", "NAS", "192.168.1.5"), svc("sftp://nas/", "nas", "nas")},
       {"192.168.1.5"}},
      {"a sixteen-character name is no alias",
       {svc("smb://10.0.0.1/", "ABCDEFGHIJKLMNOP", "10.0.0.1"),
        svc("sftp://abcdefghijklmnop/", "x", "abcdefghijklmnop")},
       {"10.0.0.1", "abcdefghijklmnop"}},
      {"a name with a space is no alias",
       {svc("smb://10.0.0.1/", "my nas", "10.0.0.1"), svc("sftp://my nas/", "x", "my nas")},
       {"10.0.0.1", "my nas"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys(group_network_computers(c.services)), c.keys) << c.what;
}

TEST(NetworkComputers, TitleAddressAndServiceOrder) {
  // The entries are out of order on purpose, with one address given twice. "NAS.LAN" contains a
  // dot, so it does not count as a short name and its machine stays separate.
  const std::vector<NetworkService> found = {
      svc("smb://10.0.0.1:445/", "NAS", "10.0.0.1"),
      svc("smb://Other.local:4445/", "NAS.LAN", "Other.local"),
      svc("dav://nas/b", "web", "10.0.0.1"),
      svc("sftp://nas/", "Shell", "10.0.0.1"),
      svc("dav://nas/a", "web", "10.0.0.1"),
      svc("dav://nas/a", "web", "10.0.0.1"),
      svc("custom://nas/", "other", "10.0.0.1"),
  };
  auto computers = group_network_computers(found);
  ASSERT_EQ(computers.size(), 2u);
  EXPECT_EQ(computers[0].title, "NAS");
  // The default SMB port 445 is dropped from the address, while the other machine below keeps its
  // 4445.
  EXPECT_EQ(computers[0].address, "smb://10.0.0.1/");
  EXPECT_TRUE(computers[0].has_smb);
  std::vector<std::string> uris;
  for (const auto& s : computers[0].services) uris.push_back(s.uri);
  // The SMB address is not repeated among the services, the duplicate is gone, and the two dav
  // addresses with equal names are ordered by address.
  EXPECT_EQ(uris, (std::vector<std::string>{"custom://nas/", "sftp://nas/", "dav://nas/a", "dav://nas/b"}));
  EXPECT_EQ(computers[1].address, "smb://Other.local:4445/");
  EXPECT_EQ(computers[1].title, "Other");  // "NAS.LAN" is no short name: the host, shown

  // The .local service is chosen over an earlier one in the same group.
  auto both = group_network_computers(
      {svc("smb://NAS/", "a b", "nas"), svc("smb://nas.local/", "c d", "nas.local")});
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].address, "smb://nas.local/");

  auto no_smb = group_network_computers(
      {svc("davs://Box.Local/", "files", "box.local"), svc("sftp://box.local/", "ssh", "box.local")});
  ASSERT_EQ(no_smb.size(), 1u);
  EXPECT_FALSE(no_smb[0].has_smb);
  // A machine without an SMB service still gets an smb address, made from its host; has_smb is
  // what tells the two situations apart.
  EXPECT_EQ(no_smb[0].address, "smb://box.local/");
  EXPECT_EQ(no_smb[0].title, "box");
  // SFTP comes before WebDAV although "files" would sort before "ssh", so the names do not decide
  // this order.
  EXPECT_EQ(no_smb[0].services.front().uri, "sftp://box.local/");

  auto titled = group_network_computers({svc("smb://Server.LOCAL/", "long server name", "Server.LOCAL")});
  ASSERT_EQ(titled.size(), 1u);
  // A name with blanks is no short name, so the title falls back to the host, without .LOCAL but
  // with its capitals kept.
  EXPECT_EQ(titled[0].title, "Server");
}

TEST(NetworkComputers, NamesOfAddresses) {
  EXPECT_EQ(host_key(".local"), "");
  // Final dots go first, which uncovers the .local suffix, and lower case reaches letters beyond
  // ASCII too.
  EXPECT_EQ(host_key("ÄRGER.Local.."), "ärger");
  EXPECT_EQ(display_host("Server.LOCAL."), "Server");
  EXPECT_EQ(address_host_key("smb://user@NAS.local:445/x").value_or("?"), "nas");
  // An address without a host gives no value, where ".local" above gives an empty key.
  EXPECT_FALSE(address_host_key("smb:///x"));

  struct Title {
    NetworkService service;
    const char* title;
  };
  // The scheme is compared without regard to case, an unknown one adds no label, and an empty name
  // is replaced by the shown host.
  const std::vector<Title> titles = {
      {svc("sftp://h/", "Shell", "h"), "Shell (SFTP)"},
      {svc("SMB://h/", "NAS", "h"), "NAS (SMB)"},
      {svc("custom://h/", "Thing", "h"), "Thing"},
      {svc("davs+sd://h/", "", "Box.local"), "Box (WebDAV)"},
  };
  for (const auto& t : titles) EXPECT_EQ(service_title(t.service), t.title) << t.service.uri;

  // The second name has fifteen letters but thirty bytes in UTF-8, so the limit must be counted in
  // characters.
  for (const char* name : {"NAS", "ÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜ"}) EXPECT_TRUE(is_short_computer_name(name)) << name;
  for (const char* name : {"", "ABCDEFGHIJKLMNOP", "a b", "a.b", "a\u00a0b"})
    EXPECT_FALSE(is_short_computer_name(name)) << name;

  // The last path segment is taken after dropping the final slash, and %20 is decoded to a blank.
  EXPECT_EQ(network_folder_title("smb://nas/Projects/Q%201/"), "Q 1");
  EXPECT_EQ(network_folder_title("smb://nas/"), "Network folder");
  // The byte FF cannot occur in UTF-8, so it is shown as the replacement character U+FFFD, whose
  // three bytes are expected here.
  EXPECT_EQ(network_folder_title("sftp://host/a%FF"), "a\xef\xbf\xbd");
}

}  // namespace
}  // namespace tw
