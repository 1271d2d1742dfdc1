// The normaliser: every accepted form and every refusal, with the home folder /home/ann.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {
namespace {

// Passed in explicitly, so that the results do not depend on who runs the tests.
constexpr const char* kHome = "/home/ann";

// One row for both tables: expected is the normalised address in the accepted table and the exact
// sentence in the refused one.
struct Case {
  const char* text;
  const char* base;  // nullptr: none
  const char* expected;
};

// A result of the wrong sort is turned into marked text, such as "<refused: …>", which equals no
// expected value. The test then fails and shows what came back instead.
void check(const Case& c, bool ok) {
  // A missing base is an empty optional, which is not the same as a base with empty text.
  std::optional<std::string_view> base;
  if (c.base) base = c.base;
  auto r = normalise_location_text(c.text, base, kHome);
  if (ok)
    EXPECT_EQ(r.value_or("<refused: " + r.error_or("") + ">"), c.expected) << c.text;
  else
    EXPECT_EQ(r.error_or("<accepted: " + r.value_or("") + ">"), c.expected) << c.text;
}

TEST(Normalise, AcceptedForms) {
  // The same character can mean different things by form. A typed name may hold "?", which becomes
  // %3F. In SMB addresses %2F and a backslash both become separators, while a local file keeps its
  // backslash as %5C. "~" stands for the home folder just when alone or before a slash, so ~ann is
  // a name inside it. A base that is no usable folder address, such as tw:home, gives way to the
  // home folder.
  const Case cases[] = {
      {"  /tmp/  ", nullptr, "file:///tmp"},
      {"\xc2\xa0/tmp\xe3\x80\x80", nullptr, "file:///tmp"},
      {"~", nullptr, "file:///home/ann"},
      {"~/My Files", nullptr, "file:///home/ann/My%20Files"},
      {"~//etc", nullptr, "file:///etc"},
      {"~ann", nullptr, "file:///home/ann/~ann"},
      {"Documents", nullptr, "file:///home/ann/Documents"},
      {"sub dir", "smb://nas/share/", "smb://nas/share/sub%20dir"},
      {"..", "file:///srv/a/b", "file:///srv/a"},
      {"x", "file:///srv/a%20b", "file:///srv/a%20b/x"},
      {"x", "tw:home", "file:///home/ann/x"},
      {"a?b", "sftp://host/d", "sftp://host/d/a%3Fb"},
      {"\\\\nas\\Projects", nullptr, "smb://nas/Projects"},
      {"\\\\nas", nullptr, "smb://nas/"},
      {"//etc/fstab", nullptr, "smb://etc/fstab"},
      {"/a/./b//c/../d/", nullptr, "file:///a/b/d"},
      {"/caf\xc3\xa9 #1", nullptr, "file:///caf%C3%A9%20%231"},
      {"smb://NAS:0445/Share/./docs/", nullptr, "smb://nas:445/Share/docs"},
      {"smb://nas", nullptr, "smb://nas/"},
      {"smb://[fe80::1]/s", nullptr, "smb://[fe80::1]/s"},
      {"smb://nas/a%2Fb", nullptr, "smb://nas/a/b"},
      {"smb://nas/a\\b", nullptr, "smb://nas/a/b"},
      {"file://localhost/tmp", nullptr, "file:///tmp"},
      {"FILE://LocalHost/tmp", nullptr, "file:///tmp"},
      {"file:///50%", nullptr, "file:///50%25"},
      {"file:///a\\b", nullptr, "file:///a%5Cb"},
      // At the edge of the form that is already normal.
      {"file:///", nullptr, "file:///"},
      {"file:///home/ann/.config/a.b/..c/.d", nullptr, "file:///home/ann/.config/a.b/..c/.d"},
      {"file:///a/b/", nullptr, "file:///a/b"},
      {"file:///a/./b", nullptr, "file:///a/b"},
      {"file:///a/b/..", nullptr, "file:///a"},
      {"file:///a/.", nullptr, "file:///a"},
      {"file:///..", nullptr, "file:///"},
      {"file:///a//b", nullptr, "file:///a/b"},
      {"file:///%41b", nullptr, "file:///Ab"},
      {"file:///a b", nullptr, "file:///a%20b"},
      {"file:///caf\xc3\xa9", nullptr, "file:///caf%C3%A9"},
      {"file:///a ", nullptr, "file:///a"},
      // An empty authority before a "//" path: two leading slashes stay a root of their own, as
      // GIO reads them; three or more are one.
      {"file:////a", nullptr, "file:////a"},
      {"file://localhost//a", nullptr, "file:////a"},
      {"file:////a//b/../c", nullptr, "file:////a/c"},
      {"file:////a/..", nullptr, "file:////"},
      {"file://///a", nullptr, "file:///a"},
      {"admin:///etc/../var", nullptr, "admin:///var"},
      {"mtp://[usb:001,004]/Internal storage", nullptr, "mtp://[usb:001,004]/Internal%20storage"},
      {"MTP://dev/", nullptr, "mtp://dev/"},
      {"afc://dev", nullptr, "afc://dev/"},
      {"google-drive://ann@gmail.com", nullptr, "google-drive://ann@gmail.com/"},
      {"onedrive://a@b/x%20y/../z", nullptr, "onedrive://a@b/z"},
      {"webdavs://host/a", nullptr, "davs://host/a"},
  };
  for (const auto& c : cases) check(c, true);
}

TEST(Normalise, Refusals) {
  // One more than the 512 characters that DeviceIdentifierAtTheLimit accepts.
  const std::string long_id(513, 'a');
  // Needs a name of its own: the table keeps a bare pointer into this text, which must live until
  // the loop has ended.
  const std::string long_device = "mtp://" + long_id + "/";
  // A drive letter is recognised just with a slash or backslash after the colon, so c:tmp is read
  // as an address with the unknown scheme c. In the last row the typed name is fine and the base
  // is at fault: a malformed file address as base is refused, not replaced by the home folder.
  const Case cases[] = {
      {"", nullptr, "Enter a local folder path or an SMB address."},
      {"   ", nullptr, "Enter a local folder path or an SMB address."},
      {"/tmp/a\tb", nullptr, "Control characters are not allowed in an address."},
      {"/tmp/a\nb", nullptr, "Control characters are not allowed in an address."},
      {"\\\\ann@nas\\x", nullptr,
       "Use a server name without credentials, for example \\\\nas\\share."},
      {"\\\\nas:445\\x", nullptr,
       "Use a server name without credentials, for example \\\\nas\\share."},
      {"//", nullptr, "Use a server name without credentials, for example \\\\nas\\share."},
      {"C:\\Users", nullptr,
       "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share."},
      {"d:/data", nullptr,
       "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share."},
      {"c:tmp", nullptr,
       "Only local paths, smb:// locations and connected devices are supported in this build."},
      {"trash:///", nullptr,
       "Only local paths, smb:// locations and connected devices are supported in this build."},
      {"network:///", nullptr,
       "Only local paths, smb:// locations and connected devices are supported in this build."},
      {"smb://nas:abc/s", nullptr, "Invalid SMB port."},
      {"smb://ann@nas/s", nullptr,
       "Do not put a username or password in the address. Use the Tidewell sign-in dialog."},
      {"smb://nas/a?b", nullptr,
       "In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path."},
      {"smb://na%41s/x", nullptr,
       "Use an unescaped server name without credentials or control characters."},
      {"smb:///x", nullptr, "Enter an SMB server name, for example smb://nas/Projects."},
      {"file://server/share", nullptr,
       "For network folders, use smb://server/share rather than file://server/…"},
      {"file:relative", nullptr, "A file URL must contain an absolute path."},
      {"file:///a%FFb", nullptr, "Percent-encoded text in the address must be valid UTF-8."},
      {"file:///a%0Ab", nullptr, "Encoded control characters are not allowed."},
      {"admin://host/etc", nullptr,
       "Administrator access accepts only local paths without a host or credentials."},
      {"mtp:dev", nullptr, "A connected-device address must include a device identifier and path."},
      {"mtp://dev/a?b", nullptr,
       "A connected-device address must include a device identifier and path."},
      {"mtp://a@b/", nullptr, "Invalid connected-device identifier."},
      {long_device.c_str(), nullptr, "Invalid connected-device identifier."},
      {"mtp://[a]b]/", nullptr, "Invalid connected-device identifier."},
      {"google-drive://drive/", nullptr,
       "Enter the account of the drive, for example google-drive://ann@gmail.com/."},
      {"google-drive://a@b@c/", nullptr,
       "Enter the account of the drive, for example google-drive://ann@gmail.com/."},
      {"x", "file://[x/", "Put only an IPv6 address in brackets, as in smb://[fe80::1]/share."},
  };
  for (const auto& c : cases) check(c, false);
}

// The longest identifier that is still accepted, and it comes back uncut.
TEST(Normalise, DeviceIdentifierAtTheLimit) {
  const std::string id(512, 'a');
  EXPECT_EQ(normalise_location_text("mtp://" + id + "/x", std::nullopt, kHome).value_or(""),
            "mtp://" + id + "/x");
}

TEST(Normalise, UsesTheProcessHomeFolder) {
  // Built with the same helpers that the normaliser's output follows, so that the test holds for a
  // home folder with spaces or a trailing slash.
  std::string expected = "file://" + percent_encode_path(clean_path(g_get_home_dir()));
  EXPECT_EQ(normalise_location("~").value_or(""), expected);
  EXPECT_EQ(normalise_location("  ").error_or(""), "Enter a local folder path or an SMB address.");
}

// A relative home folder is placed below the current folder, so the result is still an absolute
// address: x with home rel becomes <current folder>/rel/x.
TEST(Normalise, RelativeHomeResolvesAgainstCurrentFolder) {
  char* cwd = g_get_current_dir();
  std::string expected = "file://" + percent_encode_path(clean_path(std::string(cwd) + "/rel/x"));
  g_free(cwd);
  EXPECT_EQ(normalise_location_text("x", std::nullopt, "rel").value_or(""), expected);
}

TEST(CleanPath, Examples) {
  // Cleaning works on the text alone. In a/../../b the first ".." cancels a, the second finds
  // nothing to cancel and stays, giving ../b; below a root it is dropped instead, so /a/b/../../..
  // is /. Exactly two leading slashes are kept and three become one. An empty path gives ".", so
  // callers never get empty text from it.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/./b//c/../d/", "/a/b/d"},
      {"a/../../b", "../b"},
      {"/..", "/"},
      {"//srv/x/", "//srv/x"},
      {"///x", "/x"},
      {"", "."},
      {"../../a/..", "../.."},
      {"a/b/../..", "."},
      {"//", "//"},
      {"/", "/"},
      {"./a", "a"},
      {"/a/b/../../..", "/"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(clean_path(in), out) << in;
  // The rooted form gives an absolute path with a single leading slash, even for empty input or
  // for two slashes at the start.
  EXPECT_EQ(rooted_clean_path(""), "/");
  EXPECT_EQ(rooted_clean_path("//a/../b/"), "/b");
}

TEST(PercentCoding, PathSetAndDecoding) {
  // Letters, digits, the slash and - . _ ~ stay as they are; the other characters here are escaped
  // with capital hex digits. The slash has to stay, because the whole path is encoded at once and
  // not part by part.
  EXPECT_EQ(percent_encode_path("aZ09/-._~ !\"#$%&'()*+,:;<=>?@[\\]^`{|}\x7f"),
            "aZ09/"
            "-._~%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%"
            "7D%7F");
  EXPECT_EQ(percent_encode_path("\xc3\xa9"), "%C3%A9");
  // Hex digits may be in either case, and a percent sign without two of them after it is kept as
  // plain text instead of being refused.
  EXPECT_EQ(percent_decode_address("a%2fb%41%4").value_or(""), "a/bA%4");
  EXPECT_EQ(percent_decode_address("%zz%").value_or(""), "%zz%");
  // %C3 opens a two-byte UTF-8 character that never ends, and %7F is a control character; each
  // makes the whole decoding fail.
  EXPECT_FALSE(percent_decode_address("%C3"));
  EXPECT_FALSE(percent_decode_address("%7F"));
}

// The quick check may send a normal text down the full road (escaped UTF-8, other schemes), but
// where it says "normal" the full normaliser must give the text back as it stands. A leading
// space sends the text down the full road.
TEST(NormalFileAddress, SaysNormalOnlyWhereTheFullNormaliserAgrees) {
  // Some rows differ in the spelling of an escape alone: %2C is normal and %2c is not, and %7E is
  // not because the encoder leaves "~" unescaped.
  const struct {
    const char* text;
    bool quick;
  } cases[] = {
      {"file:///", true},          {"file:///a/b.txt", true},    {"file:///a%20b/c%2Cd", true},
      {"file:///%25", true},       {"file:///a%3F%23", true},    {"file:///%20", true},
      {"file:///a%5C/b", true},    {"file:///a%7E", false},      {"file:///a%2Fb", false},
      {"file:///a%2fb", false},    {"file:///a%41", false},      {"file:///a%2E", false},
      {"file:///%2E%2E/x", false}, {"file:///a%00b", false},     {"file:///a%0A", false},
      {"file:///a%7F", false},     {"file:///a%C3%A9", false},   {"file:///a%C3", false},
      {"file:///a%4", false},      {"file:///a%", false},        {"file:///a%zz", false},
      {"file:///a%2c", false},     {"file:///a/", false},        {"file:///a//b", false},
      {"file:///a/./b", false},    {"file:///a/../b", false},    {"file:///a b", false},
      {"file://host/a", false},    {"FILE:///a", false},         {"file:///\xc3\xa9", false},
      {"smb://nas/share/a%20b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_normal_file_address(c.text), c.quick) << c.text;
    const auto full = normalise_location_text(std::string(" ") + c.text, std::nullopt, kHome);
    if (c.quick) { EXPECT_EQ(full.value_or("<refused>"), c.text); }
  }
}

// The list check keeps a folder found normal: every answer, in any order, must still be the
// single check's. Names that only look like the kept folder's children (a slash, "." or "..",
// an escape, a refused byte, a longer folder of the same start) are among them.
TEST(NormalFileAddress, AListAnswersEachAddressAsTheSingleCheck) {
  std::vector<std::string> list = {
      "file:///a/b.txt",  "file:///a/c.txt",    "file:///a/.",       "file:///a/..",     "file:///a/b/",
      "file:///a/b/c",    "file:///a/x%20y",    "file:///a/x%zz",    "file:///a/x?y",    "file:///a/x y",
      "file:///a/",       "file:///ab/c",       "file:///a/\xc3\xa9", "file:///",         "file:///z",
      "file:///.",        "file:///x/./y",      "file:///x/./z",     "file:///x%2Fy/z",  "file:///x%2Fy/w",
      "file:///a%20b/c",  "file:///a%20b/d",    "file:///a%20b/%41", "file://host/a/b",  "file:///a//b",
      "file:///a/b.txt",  "smb://nas/share/a",  "file:///a/~-._9",
  };
  // The second pass runs over the reversed list with a new checker, so refused names also come
  // before their accepted siblings and nothing is carried over from the first.
  for (int pass = 0; pass < 2; ++pass) {
    NormalFileAddresses checker;
    for (const std::string& address : list) EXPECT_EQ(checker.check(address), is_normal_file_address(address)) << address;
    std::reverse(list.begin(), list.end());
  }
}

TEST(Whitespace, SetAndControls) {
  // The set reaches beyond ASCII, for example to the no-break space (c2 a0) and the ideographic
  // space (e3 80 80), each given as its UTF-8 bytes.
  for (const char* ws : {" ", "\t", "\x1c", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x8a",
                         "\xe2\x80\xa8", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"})
    EXPECT_TRUE(contains_whitespace(std::string("a") + ws + "b")) << ws;
  // The text is split in two because a hex escape takes in as many hex digits as follow: written
  // together, the letter b would become part of \x8b.
  EXPECT_FALSE(
      contains_whitespace("a\xe2\x80\x8b"
                          "b"));  // zero-width space is not white space
  EXPECT_TRUE(contains_control_character("a\x7f"));
  EXPECT_FALSE(contains_control_character("a\xc2\x80"));  // C1 controls are not
}

TEST(ServerNames, HostPortAndKeys) {
  // The user, the brackets and the port are cut from the authority. The address itself is put in
  // lower case, but the zone after "%" keeps its case, since Eth0 names a network interface.
  AddressParts p{"smb", "Ann@[FE80::1%Eth0]:0445", "/", "", ""};
  EXPECT_EQ(authority_host(p).value_or(""), "fe80::1%Eth0");
  // The result has two layers: an error for a bad port, and inside a success an optional that is
  // empty when no port is given. Leading zeros are dropped, so 0445 is 445.
  EXPECT_EQ(parse_smb_port(p).value_or(std::nullopt).value_or(0), 445);
  AddressParts none{"smb", "nas:", "/", "", ""};
  // An error would turn into the fallback 1 here, so an empty value proves that "nas:" was
  // accepted as having no port.
  EXPECT_EQ(parse_smb_port(none).value_or(1), std::nullopt);
  AddressParts bad{"smb", "nas:4x", "/", "", ""};
  EXPECT_EQ(parse_smb_port(bad).error_or(""), "Invalid SMB port.");
  // One above 65535, the highest port number.
  AddressParts big{"smb", "nas:65536", "/", "", ""};
  EXPECT_FALSE(parse_smb_port(big));
  AddressParts empty{"smb", "ann@", "/", "", ""};
  EXPECT_FALSE(authority_host(empty));
  // Lower-casing covers letters outside ASCII: Ä becomes ä.
  EXPECT_EQ(authority_host(AddressParts{"smb", "\xc3\x84RGER", "/", "", ""}).value_or(""),
            "\xc3\xa4rger");

  // The key brings different spellings of one server together: case, a final dot and the .local
  // ending are removed, so NAS.local. and Nas.Local both give nas.
  EXPECT_EQ(server_key("smb://NAS.local./share").value_or(""), "nas");
  EXPECT_EQ(server_key("smb://Nas.Local").value_or(""), "nas");
  EXPECT_FALSE(server_key("smb://[::1/"));

  EXPECT_EQ(smb_server_of_address("smb://NAS/x"), (SmbServer{"nas", 445}));
  EXPECT_EQ(smb_server_of_address("\\\\nas:4445\\x"), std::nullopt);  // the UNC form takes no port
  EXPECT_EQ(smb_server_of_address("smb://nas:4445/x"), (SmbServer{"nas", 4445}));
  // Port 0 is treated like a missing one and gives the SMB default, 445.
  EXPECT_EQ(smb_server_of_address("smb://nas:0/x"), (SmbServer{"nas", 445}));
  EXPECT_EQ(smb_server_of_address("sftp://nas/x"), std::nullopt);

  // Two ways to deal with bad input. The owned form always gives text: the byte FF becomes the
  // replacement character and the unfinished %2 stays. The strict form refuses both.
  EXPECT_EQ(percent_decode_owned("a%FFb%2"),
            "a\xef\xbf\xbd"
            "b%2");
  EXPECT_EQ(percent_decode_strict("a%20b").value_or(""), "a b");
  EXPECT_FALSE(percent_decode_strict("a%2"));
  EXPECT_FALSE(percent_decode_strict("a%FF"));
}

TEST(ShareAddress, NeedsAShare) {
  const char* sentence =
      "Enter a shared folder such as \\\\nas\\Projects, not only the server name.";
  // What counts as enough depends on the scheme: sftp may stop at the server, while smb and nfs
  // need a path after it. Local paths and devices are refused with the same sentence, although
  // they normalise well.
  EXPECT_EQ(parse_share_address("\\\\nas\\Projects").value_or(""), "smb://nas/Projects");
  EXPECT_EQ(parse_share_address("sftp://host").value_or(""), "sftp://host/");
  EXPECT_EQ(parse_share_address("nfs://host/export").value_or(""), "nfs://host/export");
  for (const char* text : {"\\\\nas", "smb://nas/", "nfs://host/", "/tmp", "mtp://dev/x"})
    EXPECT_EQ(parse_share_address(text).error_or(""), sentence) << text;
  // Text that does not even normalise keeps the normaliser's own sentence, which tells the user
  // more than the one about shares.
  EXPECT_EQ(parse_share_address("C:\\x").error_or(""),
            "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share.");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Every local file address means what GIO makes of it: the same file, written as GIO writes it.
TEST(Normalise, FileAddressesReadAsGioReadsThem) {
  const char* inputs[] = {
      "file:///a",       "file:////a",       "file://///a",     "file:////a/../b",  "file:////a//b/",
      "file:////",       "file:///a/./b/..", "file:///%41%20b", "file://localhost//a",
      "file:///caf%C3%A9/x",
  };
  for (const char* input : inputs) {
    auto ours = normalise_location_text(input, std::nullopt, kHome);
    // Stops before GIO objects are made, so a failure here leaves nothing to release.
    ASSERT_TRUE(ours) << input << ": " << ours.error();
    GFile* file = g_file_new_for_uri(input);
    char* uri = g_file_get_uri(file);
    GFile* again = g_file_new_for_uri(ours->c_str());
    // Two separate demands: our address must lead GIO to the same file as the input did, and the
    // next check wants the text to equal GIO's spelling too.
    EXPECT_TRUE(g_file_equal(file, again)) << input << " -> " << *ours << ", GIO: " << uri;
    EXPECT_EQ(*ours, uri) << input;
    g_free(uri);
    g_object_unref(again);
    g_object_unref(file);
  }
}

// A stored address is normalised again when it is read back; that must not change it.
TEST(Normalise, CanonicalFormsAreStable) {
  // Escapes are the main risk here. The plain path with c%d is written with %25d, and a second
  // pass must decode and encode that back to the same text instead of making it %2525d. The a%2Fb
  // row turns into separate parts once, after which nothing is left to split.
  const char* inputs[] = {
      "/tmp/a b/../c%d",
      "~/x?#",
      "\\\\NAS\\Share\\..\\x",
      "smb://[FE80::1]:0/s",
      "smb://nas/a%2Fb/%2E%2E",
      "admin:///a//b/",
      "mtp://[usb:001,004]/a%20b/./c",
      "google-drive://Ann@Example.com/x/../y",
      "ssh://ann@Host:022//srv/./a%20b/",
      "webdav://h/%3F",
      "file:///caf%C3%A9",
      "/\xc3\xa9t\xc3\xa9/\xef\xbc\x8f",
      "//srv/share/~user",
      "afc://dev/%25",
  };
  for (const char* input : inputs) {
    auto once = normalise_location_text(input, std::nullopt, "/home/ann");
    ASSERT_TRUE(once) << input << ": " << once.error();
    // Compares the second result with the first and not with a fixed text, so this test says
    // nothing about which form is right, just that it stays put.
    EXPECT_EQ(normalise_location_text(*once, std::nullopt, "/home/ann").value_or("<refused>"),
              *once)
        << input;
  }
}

}  // namespace
}  // namespace tw
