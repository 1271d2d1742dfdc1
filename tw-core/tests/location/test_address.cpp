// Splitting and parsing addresses, server-name checks and credential removal.
#include <gtest/gtest.h>

#include "tw-core/location/address.hpp"

namespace tw {
namespace {

TEST(Address, SchemeAndKind) {
  auto s = address_scheme("SMB://Server/Share");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->scheme, "smb");
  EXPECT_EQ(s->rest, "//Server/Share");
  EXPECT_EQ(location_scheme_kind(s->scheme), SchemeKind::Smb);
  EXPECT_EQ(location_scheme_kind("SMB"), SchemeKind::Other);
  EXPECT_EQ(location_scheme_kind(""), SchemeKind::Other);
  EXPECT_EQ(location_scheme_kind("google-drive"), SchemeKind::Cloud);
  EXPECT_EQ(location_scheme_kind("webdavs"), SchemeKind::Server);
  EXPECT_EQ(location_scheme_kind("gphoto2"), SchemeKind::Device);

  ASSERT_TRUE(address_scheme("C:\\x"));
  EXPECT_EQ(address_scheme("C:\\x")->scheme, "c");
  EXPECT_FALSE(address_scheme("/a:b"));
  EXPECT_FALSE(address_scheme("no colon"));
  EXPECT_FALSE(is_valid_scheme("1abc"));
  EXPECT_FALSE(is_valid_scheme("ab\xc3\xa9"));
  EXPECT_TRUE(is_valid_scheme("a+b-c.d9"));
}

TEST(Address, StrictSplit) {
  auto s = split_address("smb://server");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->authority, "server");
  EXPECT_EQ(s->path, "/");
  for (const char* bad : {"smb:///share", "smb://", "smb://server/a?b", "smb://s/a#b", "smb:x"})
    EXPECT_FALSE(split_address(bad)) << bad;
  auto q = parse_server_address("smb://server/a?b");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->path, "/a");
  EXPECT_EQ(q->query, "b");
}

TEST(Address, ParseParts) {
  auto p = parse_server_address("file:///tmp");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (AddressParts{"file", "", "/tmp", "", ""}));
  auto f = parse_server_address("HTTP://h/p?q=1#frag?x");
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, (AddressParts{"http", "h", "/p", "q=1", "frag?x"}));
  // Leading blanks and controls are skipped, tabs and line breaks dropped anywhere.
  auto c = parse_server_address("  \tsftp://host/a\nb");
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (AddressParts{"sftp", "host", "/ab", "", ""}));
  auto rel = parse_server_address("file:relative");
  ASSERT_TRUE(rel);
  EXPECT_EQ(rel->authority, "");
  EXPECT_EQ(rel->path, "relative");
}

TEST(Address, BracketRules) {
  struct Case {
    const char* text;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"smb://[fe80::1%eth0]/share", nullptr},
      {"smb://[::1]:445/share", nullptr},
      {"smb://[v1.x]/", nullptr},
      {"smb://[fe80::1%]/share", "The server name “fe80::1%” in brackets is not an IPv6 address."},
      {"smb://[fe80::1%a%b]/share",
       "The server name “fe80::1%a%b” in brackets is not an IPv6 address."},
      {"smb://[10.0.0.1]/share", "Enter the IPv4 address “10.0.0.1” without brackets."},
      {"smb://x[::1]/", "Put only an IPv6 address in brackets, as in smb://[fe80::1]/share."},
      {"smb://[::1]x/", "Put only an IPv6 address in brackets, as in smb://[fe80::1]/share."},
      {"smb://[::1/", "Put only an IPv6 address in brackets, as in smb://[fe80::1]/share."},
      {"smb://[v1.]/", "The server name “v1.” in brackets is not a valid IPvFuture address."},
      {"smb://[vx.1]/", "The server name “vx.1” in brackets is not a valid IPvFuture address."},
      {"sftp://[usb:001,004]/",
       "The server name “usb:001,004” in brackets is not an IPv6 address."},
  };
  for (const auto& c : cases) {
    auto r = parse_address(c.text);
    if (c.refusal == nullptr)
      EXPECT_TRUE(r) << c.text << ": " << r.error();
    else
      EXPECT_EQ(r.error_or(""), c.refusal) << c.text;
  }
  // Device identifiers are not server names.
  auto dev = parse_address("gphoto2://[usb:001,004]/");
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->authority, "[usb:001,004]");
  EXPECT_TRUE(is_device_location("mtp://[usb:001,004]/Storage"));
  EXPECT_FALSE(is_device_location("smb://nas/x"));
}

TEST(Address, NonAsciiServerNames) {
  // A full-width solidus would become a separator under NFKC.
  auto bad = parse_address(
      "smb://nas\xef\xbc\x8f"
      "evil/share");
  EXPECT_EQ(bad.error_or(""),
            "The server name “nas\xef\xbc\x8f"
            "evil” contains characters that are not allowed in an address.");
  EXPECT_TRUE(parse_address("smb://m\xc3\xbcller/share"));
  EXPECT_FALSE(parse_address("smb://na\xffs/share"));  // not UTF-8
}

TEST(Address, ParseLocationNeedsTwoSlashes) {
  EXPECT_TRUE(parse_location("file:///tmp"));
  EXPECT_FALSE(parse_location("file:/tmp"));
  EXPECT_FALSE(parse_location("/tmp"));
  EXPECT_FALSE(parse_location("smb://[::1/"));
  EXPECT_TRUE(is_smb_location("SMB://x/y"));
  EXPECT_FALSE(is_smb_location("smbx://x/y"));
}

// Network places are SMB, server and cloud addresses; the Recycle Bin, Recent files, devices and
// local folders are not.
TEST(Address, RemoteLocationsAreTheNetworkSchemes) {
  const std::pair<const char*, bool> cases[] = {
      {"smb://nas/share/a.png", true}, {"sftp://host/srv/a.png", true}, {"davs://host/a", true},
      {"onedrive://me/a.png", true},   {"trash:///a.png", false},       {"recent:///abc", false},
      {"mtp://[usb:001,004]/a", false}, {"file:///home/ann/a.png", false}, {"/home/ann/a.png", false},
  };
  for (const auto& [address, remote] : cases) EXPECT_EQ(is_remote_location(address), remote) << address;
}

TEST(Address, StripCredentials) {
  const std::pair<const char*, const char*> cases[] = {
      {"sftp://ann:secret@host/srv", "sftp://host/srv"},
      {"ftp://a@b@host", "ftp://host"},
      {"davs://u@h/a@b", "davs://h/a@b"},
      {"smb://ann@nas/share", "smb://ann@nas/share"},
      {"SFTP://ann@host/", "SFTP://ann@host/"},
      {"webdav://ann@host/", "webdav://ann@host/"},
      {"no scheme", "no scheme"},
      // Every other scheme keeps its user name but loses the password.
      {"smb://ann:secret@nas/share", "smb://ann@nas/share"},
      {"SFTP://ann:secret@host:2222/", "SFTP://ann@host:2222/"},
      {"https://:token@example.org/a", "https://example.org/a"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(strip_uri_credentials(in), out) << in;
}

TEST(Address, CanonicalServerAddress) {
  const std::pair<const char*, const char*> ok[] = {
      {"webdavs://host/a", "davs://host/a"},
      {"ssh://ann@Server//srv/./a%20b/", "sftp://ann@server/srv/a%20b"},
      {"sftp://host", "sftp://host/"},
      {"ftp://HOST:021/x", "ftp://host:21/x"},
      {"sftp://[FE80::1]:22/x", "sftp://[fe80::1]:22/x"},
  };
  for (auto [in, out] : ok)
    EXPECT_EQ(canonical_server_address(in).value_or("<refused>"), out) << in;

  const char* sign_in =
      "Do not put a username or password in the address. Use the Tidewell sign-in dialog.";
  const std::pair<const char*, const char*> refused[] = {
      {"nfs://ann@host/x", sign_in},
      {"sftp://@host/", sign_in},
      {"sftp://ann:pw@host/", sign_in},
      {"sftp://an n@host/", sign_in},
      {"sftp://host/a?b",
       "In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path."},
      {"sftp:///x", "Enter a server name, for example sftp://server/folder."},
      {"sftp://host:99999/", "Invalid port."},
      {"sftp://ho%41st/",
       "Use an unescaped server name without credentials or control characters."},
      {"sftp://host/%FF", "Percent-encoded text in the address must be valid UTF-8."},
  };
  for (auto [in, sentence] : refused)
    EXPECT_EQ(canonical_server_address(in).error_or(""), sentence) << in;
}

}  // namespace
}  // namespace tw
