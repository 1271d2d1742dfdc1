// Typed address text, base folders, local and FUSE paths of addresses, and command texts.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "tw-core/location/typed/typed.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class TypedText : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = g_getenv("HOME");
    // With USERPROFILE unset, the %USERPROFILE% case below can succeed only by falling back to the
    // home folder.
    g_unsetenv("USERPROFILE");
    // The value itself contains a variable, which shows whether expanded text is expanded a second
    // time.
    g_setenv("TW_NESTED", "$HOME/inner", TRUE);
  }
  void TearDown() override { g_unsetenv("TW_NESTED"); }
  std::string home_;
};

TEST_F(TypedText, QuotesAndExpansion) {
  // Quotes go only when they enclose the whole trimmed text; an unclosed quote leaves even the
  // leading spaces. $HOME.txt, unset names and %1% stay as typed, and $TW_NESTED gives
  // "$HOME/inner" with no second pass. Keep the array size equal to the number of cases: too small
  // does not compile, too large adds pairs of empty strings.
  const std::array<std::pair<std::string, std::string>, 17> cases{{
      {"  \"/tmp/a b\"  ", "/tmp/a b"},
      {"\"/tmp/a\" \x80", "\"/tmp/a\" \x80"},
      {"  \"/tmp/a b", "  \"/tmp/a b"},
      {"\"\"", ""},
      {"$HOME/x", home_ + "/x"},
      {"$HOME", home_},
      {"${HOME}/x", home_ + "/x"},
      {"%HOME%/x", home_ + "/x"},
      {"%home%/x", home_ + "/x"},
      {"%USERPROFILE%\\Desktop", home_ + "\\Desktop"},
      {"$HOME.txt", "$HOME.txt"},
      {"${NOPE_NOT_SET}/x", "${NOPE_NOT_SET}/x"},
      {"50%", "50%"},
      {"%%x", "%%x"},
      {"${HOME", "${HOME"},
      {"$TW_NESTED/x", "$HOME/inner/x"},
      {"a$HOME/$1/%1%", "a" + home_ + "/$1/%1%"},
  }};
  for (const auto& [in, out] : cases) EXPECT_EQ(typed_address_text(in), out) << in;
}

TEST_F(TypedText, EnvironmentNamesAndValues) {
  // Parentheses are allowed because Windows has variables named like this; a leading digit, a
  // hyphen or an empty name is not.
  EXPECT_TRUE(is_env_name("ProgramFiles(x86)"));
  EXPECT_TRUE(is_env_name("_x1"));
  EXPECT_FALSE(is_env_name("1x"));
  EXPECT_FALSE(is_env_name(""));
  EXPECT_FALSE(is_env_name("a-b"));
  // Two variables that differ only in case, so that the lookups below have to choose.
  g_setenv("TW_Mixed", "mixed", TRUE);
  g_setenv("TW_MIXED", "exact", TRUE);
  EXPECT_EQ(env_value("TW_MIXED", true).value_or(""), "exact");  // an exact match wins
  // The second argument permits a match that ignores case; with false the spelling must be exact.
  EXPECT_EQ(env_value("tw_mixed", false), std::nullopt);
  // Either variable may answer here, so just the presence of a value is checked.
  EXPECT_TRUE(env_value("tw_mixed", true));
  // The byte 0xFF is not valid UTF-8. Such a value counts as no value, and the typed text keeps
  // the variable's name.
  g_setenv("TW_BAD_VALUE", "\xff", TRUE);
  EXPECT_EQ(env_value("TW_BAD_VALUE", false), std::nullopt);
  EXPECT_EQ(typed_address_text("$TW_BAD_VALUE/x"), "$TW_BAD_VALUE/x");
}

class FusePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    fuse_ = fs::path(g_get_user_runtime_dir()) / "gvfs";
    fs::remove_all(fuse_);
    // Each folder name is a mount type, a colon and comma-separated pairs. The set covers a plain
    // share, one with a port, another protocol, a percent-encoded server name, and a name with a
    // part that is not a pair.
    for (const char* name :
         {"smb-share:server=nas,share=media", "smb-share:port=4445,server=nas,share=other",
          "sftp:host=nas", "smb-share:server=caf%C3%A9,share=Stuff",
          "smb-share:junk,server=nas,share=broken"})
      fs::create_directories(fuse_ / name / "Films");
  }
  void TearDown() override { fs::remove_all(fuse_); }
  fs::path fuse_;
};

// Sharing hands other programs a local path: file addresses as GIO reads them (any case of
// the scheme, escapes decoded), mounted shares through the FUSE tree, nothing otherwise.
TEST_F(FusePaths, SharingFindsALocalPathWhereOneExists) {
  // An empty path means there is nothing to hand over: no folder in the tree stands for the server
  // "unmounted" or the host "elsewhere".
  struct Case {
    const char* address;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///tmp/a", "/tmp/a"},
      {"FILE:///tmp/a", "/tmp/a"},
      {"file:///tmp/with%20space/%C3%A9t%C3%A9", "/tmp/with space/\xc3\xa9t\xc3\xa9"},
      {"smb://nas/Media/Films", (fuse_ / "smb-share:server=nas,share=media" / "Films").string()},
      {"smb://unmounted/share/x", std::nullopt},
      {"sftp://elsewhere/x", std::nullopt},
      {"/tmp/plain", "/tmp/plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(local_path_for_sharing(c.address), c.path) << c.address;
}

TEST_F(FusePaths, SharesInTheFuseTree) {
  // With no kernel mounts given, the answers below can come only from the FUSE tree.
  std::vector<MountRecord> none;
  // "Media" finds share=media whatever its case, and the rest of the address is appended. The
  // folder 2020 is never created, so the result is not a promise that the path exists.
  EXPECT_EQ(local_or_fuse_path("smb://nas/Media/Films/2020", none).value_or(""),
            (fuse_ / "smb-share:server=nas,share=media" / "Films" / "2020").string());
  EXPECT_EQ(local_or_fuse_path("smb://NAS/media", none).value_or(""),
            (fuse_ / "smb-share:server=nas,share=media").string());
  // The port is part of the match: the media folder has none in its name, so an address with port
  // 4445 must not use it.
  EXPECT_EQ(local_or_fuse_path("smb://nas:4445/Media/Films", none), std::nullopt);
  EXPECT_EQ(local_or_fuse_path("smb://nas:4445/other", none).value_or(""),
            (fuse_ / "smb-share:port=4445,server=nas,share=other").string());
  // The folder's name is decoded and compared without case, also beyond ASCII: CAFÉ matches
  // caf%C3%A9. The returned path keeps the folder's own spelling.
  EXPECT_EQ(local_or_fuse_path("smb://CAF\xc3\x89/stuff/x", none).value_or(""),
            (fuse_ / "smb-share:server=caf%C3%A9,share=Stuff" / "x").string());
  EXPECT_EQ(local_or_fuse_path("smb://nas/", none), std::nullopt);
  EXPECT_EQ(local_or_fuse_path("smb://nas/broken", none), std::nullopt);  // not key=value pairs
  // The tree does hold sftp:host=nas, but this lookup does not use it.
  EXPECT_EQ(local_or_fuse_path("sftp://nas/Films", none), std::nullopt);
  EXPECT_EQ(local_or_fuse_path("C:\\x", none), std::nullopt);
}

TEST_F(FusePaths, KernelMountsComeFirst) {
  // In mountinfo a space inside a path is written as the octal escape \040, so the second mount
  // point must come out as "/mnt/My Media".
  auto mounts = parse_mountinfo(
      "25 1 0:22 / / rw - ext4 /dev/sda1 rw\n"
      "90 25 0:50 / /mnt/My\\040Media rw,relatime - cifs //NAS/Media rw,vers=3.1.1\n"
      "91 25 0:51 / /mnt/sub rw - cifs //nas/media/sub rw\n");
  ASSERT_TRUE(mounts) << mounts.error();
  ASSERT_EQ(mounts->size(), 3u);
  EXPECT_EQ((*mounts)[1].mount_point, "/mnt/My Media");
  EXPECT_EQ((*mounts)[1].fs_type, "cifs");
  // The FUSE tree has this share too, so the result proves the order. //NAS/Media matches without
  // regard to case, and Films is appended to the mount point.
  EXPECT_EQ(local_or_fuse_path("smb://nas/media/Films", *mounts).value_or(""),
            "/mnt/My Media/Films");
  // A malformed line is skipped; the mounts around it stay.
  auto odd = parse_mountinfo(
      "25 1 0:22 / / rw - ext4 /dev/sda1 rw\n"
      "not a mount line\n"
      "91 25 0:51 / /mnt/sub rw - cifs //nas/media/sub rw\n");
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->size(), 2u);
  EXPECT_EQ((*odd)[1].mount_point, "/mnt/sub");
  // Reads the running system's own table, of which no more can be expected than that it parses and
  // has entries.
  auto real = read_mountinfo();
  ASSERT_TRUE(real) << real.error();
  EXPECT_FALSE(real->empty());

  // A mount of a folder below the share serves only what lies inside that folder.
  std::vector<MountRecord> sub = {(*mounts)[2]};
  // The mount's source is //nas/media/sub, so SUB is used up by the match and x alone is appended.
  // Films, in the next check, lies outside that folder and is answered from the FUSE tree.
  EXPECT_EQ(local_or_fuse_path("smb://nas/Media/SUB/x", sub).value_or(""), "/mnt/sub/x");
  EXPECT_EQ(local_or_fuse_path("smb://nas/media/Films", sub).value_or(""),
            (fuse_ / "smb-share:server=nas,share=media" / "Films").string());
  // Neither source fits: the mounts name no port, and the one FUSE folder with port 4445 is for
  // another share.
  EXPECT_EQ(local_or_fuse_path("smb://nas:4445/media/Films", *mounts), std::nullopt);
  std::vector<MountRecord> on_port = {(*mounts)[1]};
  on_port[0].super_options = "rw,port=4445";
  EXPECT_EQ(local_or_fuse_path("smb://nas:4445/media/Films", on_port).value_or(""),
            "/mnt/My Media/Films");
  std::vector<MountRecord> other_server = {(*mounts)[1]};
  // The server name must match as a whole; nas2 merely begins with nas, so the lookup goes on to
  // the FUSE tree.
  other_server[0].source = "//nas2/Media";
  EXPECT_EQ(local_or_fuse_path("smb://nas/media/Films", other_server).value_or(""),
            (fuse_ / "smb-share:server=nas,share=media" / "Films").string());
}

TEST(LocalPaths, GioKnowsLocalFiles) {
  EXPECT_EQ(local_or_fuse_path("/tmp/a b").value_or(""), "/tmp/a b");
  EXPECT_EQ(local_or_fuse_path("file:///tmp/caf%C3%A9").value_or(""), "/tmp/caf\xc3\xa9");
  EXPECT_EQ(local_or_fuse_path(""), std::nullopt);
}

TEST(CommandText, ShellQuote) {
  // Plain words stay bare. A single quote can't stand inside single quotes, so it's becomes 'it',
  // then the quote in double quotes, then 's'. Empty text becomes '' because it would otherwise
  // vanish from the command line.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b-c_d.txt", "a/b-c_d.txt"},   {"it's", "'it'\"'\"'s'"}, {"", "''"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"}, {"a b", "'a b'"},         {"x=1,y:2@h%", "x=1,y:2@h%"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(shell_quote(in), out) << in;
}

TEST(CommandText, PercentCodes) {
  // The first entry for a letter wins, so "second" is never used. The %i inside the value of %o
  // stays, since filled text is not scanned again.
  const PercentCode codes[] = {{'i', "/in/a.png"}, {'o', "/out/%i.png"}, {'i', "second"}};
  EXPECT_EQ(expand_percent_codes("thumb -s 128 %i %o %x", codes),
            "thumb -s 128 /in/a.png /out/%i.png %x");
  // A doubled percent sign is not reduced to one, and a lone one at the end is kept.
  EXPECT_EQ(expand_percent_codes("100%% %", codes), "100%% %");
}

// A file name handed to a thumbnailer must not be able to add or change arguments.
TEST(CommandText, FilledCodesStayOneArgument) {
  const std::string hostile[] = {"/tmp/a b.png",     "/tmp/it's \"x\".png", "-rf",
                                 "/tmp/x; rm -rf ~", "/tmp/$(id) `id`",     "a\nb"};
  for (const auto& name : hostile) {
    const PercentCode codes[] = {{'i', name}, {'s', "128"}};
    // Whatever the name holds, the template must yield six arguments: thumb, -s, 128, --input=
    // with the name attached, and the name twice. Quotes in the template group its words and do
    // not reach the result.
    auto args = expand_percent_codes_to_arguments("thumb -s %s --input=%i '%i' %i", codes);
    ASSERT_TRUE(args) << args.error();
    ASSERT_EQ(args->size(), 6u) << name;
    EXPECT_EQ((*args)[0], "thumb");
    EXPECT_EQ((*args)[2], "128");
    EXPECT_EQ((*args)[3], "--input=" + name);
    EXPECT_EQ((*args)[4], name);
    EXPECT_EQ((*args)[5], name);
  }
  const PercentCode none[] = {{'i', "x"}};
  // An unclosed quote makes the whole template an error, not a shorter list of arguments.
  EXPECT_FALSE(expand_percent_codes_to_arguments("thumb 'unclosed", none));
}

}  // namespace
}  // namespace tw
