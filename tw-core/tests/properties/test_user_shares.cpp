// Samba user shares: reading `net usershare info --long`, the name rules, and the runs of `net`
// (a stand-in script that logs its arguments; the real program's runs are in
// test_user_shares_samba.cpp).
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/properties/user_shares.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// The input mixes line endings and odd blocks on purpose. A key before the first header belongs to
// no share and is dropped, a value runs from the first "=" to the end of the line, so "songs =
// good" survives whole, and the last block counts although no newline ends it.
TEST(UserShares, TheListingIsReadBlockByBlock) {
  const std::string output =
      "path=/ignored\r\n"
      "[music]\r\n"
      "path=/home/u/Music\r\n"
      "comment=songs = good\r\n"
      "usershare_acl=Everyone:R,\r\n"
      "guest_ok=y\r\n"
      "[docs]\n"
      "path = /home/u/Spaced\n"
      "Path=/home/u/Capital\n"
      "usershare_acl=s-1-1-0:f\n"
      "guest_ok=yes\n"
      "[]\n"
      "usershare_acl=Everyone:R,Admins:F\n"
      "guest_ok=Y\n"
      "[last]\n"
      "path=/srv/last";
  // The two flags are guest access, then read-only. In docs, "path " and "Path" are not the key
  // "path", so the path stays empty; "yes" does not count as "y", and the SID S-1-1-0 with a small
  // f grants full access. In the unnamed block Admins:F is enough to clear read-only. With no ACL
  // line a share counts as read-only.
  const std::vector<UserShare> expected{
      {"music", "/home/u/Music", "songs = good", true, true},
      {"docs", "", "", false, false},
      {"", "", "", true, false},
      {"last", "/srv/last", "", false, true},
  };
  EXPECT_EQ(parse_user_share_listing(output), expected);
}

TEST(UserShares, NamesThatNetTakesAsShareNames) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The limit lies at 80 characters. Non-breaking and ideographic spaces count as blank when
  // nothing else is in the name, but are accepted between letters. A leading dash is refused
  // because net could read such a name as an option.
  const Case cases[] = {
      {std::string(80, 'a'), true},
      {std::string(81, 'a'), false},
      {"   ", false},
      {"", false},
      {"\u00a0", false},
      {"\u3000\u00a0 ", false},
      {"a\u00a0b", true},
      {"My Music", true},
      {"Müsik ünd Bücher", true},
      {"a,b", false},
      {"quote\"d", false},
      {"tab\there", false},
      {"-rf", false},
      {"semi;colon", false},
      {"back\\slash", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_share_name(c.name).has_value(), c.ok) << c.name;
  // Paths are compared as text: trailing and doubled slashes and "." are ignored, but ".." is not
  // resolved, since after a symbolic link it may lead to another folder.
  EXPECT_TRUE(same_share_path("/home/u/Music/", "/home/u/Music"));
  EXPECT_TRUE(same_share_path("/home//u/./Music", "/home/u/Music"));
  EXPECT_FALSE(same_share_path("/home/u/../u/Music", "/home/u/Music"));
  EXPECT_FALSE(renamed_share_needs_delete("Music", "music")) << "Samba takes these for one share";
  EXPECT_TRUE(renamed_share_needs_delete("Music", "Songs"));
}

// Each test gets a fresh folder holding a script in place of net. A run appends its arguments,
// each followed by "|", and then its LC_ALL to the file argv beside the script. "info" lists two
// fixed shares, while the share names "broken" and "slow" make a run exit with 3 or hang for 30
// seconds.
class NetStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-net-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    program_ = (dir_ / "net").string();
    // The stream is a temporary, closed at the end of this statement; Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream(program_) << "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s|' \"$a\"; done >> \"$(dirname \"$0\")/argv\"\n"
                               "echo >> \"$(dirname \"$0\")/argv\"\n"
                               "echo \"LC_ALL=$LC_ALL\" >> \"$(dirname \"$0\")/argv\"\n"
                               "if [ \"$2\" = info ]; then printf '[music]\\npath=/home/u/B\\n[Straße]\\npath=/home/u/C\\n'; exit 0; fi\n"
                               "if [ \"$3\" = broken ]; then exit 3; fi\n"
                               "if [ \"$3\" = slow ]; then sleep 30; fi\n"
                               "exit 0\n";
    fs::permissions(program_, fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Before any run the log does not exist, and the unopened stream then reads as an empty string.
  std::string argv_log() {
    std::ifstream in(dir_ / "argv");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  std::string program_;
};

TEST_F(NetStandIn, AddChecksTheNameAndPassesEveryValueInOrder) {
  // The script lists [music] for /home/u/B, so "Music" for another folder collides although the
  // case differs.
  const auto taken = add_user_share(program_, {"Music", "/home/u/A", "", false, true});
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().kind, UserShareError::Kind::NameTaken);
  EXPECT_EQ(taken.error().message(), "This share name is already used for another folder.");

  ASSERT_TRUE(add_user_share(program_, {"Music", "/home/u/B/", "", true, false}).has_value())
      << "the same folder's share is replaced";
  // The empty comment has to arrive as an argument of its own, seen as "||"; if it were left out,
  // the ACL would move into its place. LC_ALL=C keeps the messages of net untranslated.
  EXPECT_NE(argv_log().find("usershare|add|Music|/home/u/B/||Everyone:F|guest_ok=y|\nLC_ALL=C\n"), std::string::npos)
      << argv_log();

  // Samba knows names that differ in letter case as one, by lower case letter for letter.
  const std::pair<const char*, bool> names[] = {{"MUSIC", true}, {"STRAßE", true}, {"STRASSE", false}};
  // "STRAßE" lowers to "straße" and meets the listed share. "STRASSE" lowers to "strasse", which
  // is another name, because ß is not expanded to ss.
  for (const auto& [name, taken_elsewhere] : names) {
    const auto added = add_user_share(program_, {name, "/home/u/A", "", false, true});
    EXPECT_EQ(!added.has_value() && added.error().kind == UserShareError::Kind::NameTaken, taken_elsewhere) << name;
  }

  // The script exits with 3 and prints nothing, so the message ends right after its colon.
  const auto broken = add_user_share(program_, {"broken", "/srv/x", "", false, true});
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(), "Samba could not change the share: ");
}

TEST_F(NetStandIn, ARenameAddsTheNewNameFirstAndKeepsACaseOnlyRename) {
  struct Case {
    const char* old_name;
    const char* new_name;
    const char* runs;
  };
  // Adding comes before deleting, so that a failed add leaves the old share in place. From "Songs"
  // to "songs" no delete may follow: Samba sees one share there, and deleting the old name would
  // remove the one just written.
  const Case cases[] = {
      {"Songs", "Tunes", "usershare|add|Tunes|/srv/x||Everyone:R|guest_ok=n|\nLC_ALL=C\nusershare|delete|Songs|\n"},
      {"Songs", "songs", "usershare|add|songs|/srv/x||Everyone:R|guest_ok=n|\nLC_ALL=C\n"},
      {"Straße", "STRASSE",
       "usershare|add|STRASSE|/srv/x||Everyone:R|guest_ok=n|\nLC_ALL=C\nusershare|delete|Straße|\n"},
  };
  for (const Case& c : cases) {
    // The script only appends, so the log of the previous case has to be cleared first.
    fs::remove(dir_ / "argv");
    ASSERT_TRUE(apply_share_change(program_, UserShare{c.new_name, "/srv/x", "", false, true}, std::string(c.old_name))
                    .has_value());
    std::string log = argv_log();
    // The listing run before the add is not part of what changes.
    log.erase(0, log.find("usershare|add"));
    EXPECT_NE(log.find(c.runs), std::string::npos) << c.old_name << " -> " << c.new_name << "\n" << log;
    if (std::string_view(c.runs).find("delete") == std::string_view::npos) {
      EXPECT_EQ(log.find("delete"), std::string::npos) << "the share just replaced stays";
    }
  }
  fs::remove(dir_ / "argv");
  // With no new share given, the change is a plain removal of the old name.
  ASSERT_TRUE(apply_share_change(program_, std::nullopt, std::string("Songs")).has_value());
  EXPECT_NE(argv_log().find("usershare|delete|Songs|"), std::string::npos);
}

TEST_F(NetStandIn, NothingThatCouldReadAsAnOptionReachesNet) {
  struct Case {
    UserShare share;
    UserShareError::Kind kind;
  };
  // A bad name has an error kind of its own, while a path or comment that starts with a dash is
  // reported as a general failure.
  const Case cases[] = {
      {{"-l", "/srv/x", "", false, true}, UserShareError::Kind::InvalidName},
      {{"ok", "-x", "", false, true}, UserShareError::Kind::Failed},
      {{"ok", "/srv/x", "--long", false, true}, UserShareError::Kind::Failed},
  };
  for (const Case& c : cases) {
    const auto added = add_user_share(program_, c.share);
    ASSERT_FALSE(added.has_value()) << c.share.name;
    EXPECT_EQ(added.error().kind, c.kind) << c.share.name;
  }
  EXPECT_EQ(remove_user_share(program_, "-h").error().kind, UserShareError::Kind::InvalidName);
  // The listing that precedes an add would be logged too, so an empty log shows that the values
  // are refused before any process starts.
  EXPECT_EQ(argv_log(), "") << "net never ran";
}

TEST_F(NetStandIn, AHungRunIsStoppedAndAMissingProgramIsNamed) {
  // The limit of 200 ms is far below the script's 30 second sleep, so the call can return in time
  // only by giving up on the process.
  const auto hung = run_net_command(program_, {"usershare", "add", "slow"}, std::chrono::milliseconds(200));
  ASSERT_FALSE(hung.has_value());
  ASSERT_TRUE(hung.error().text.has_value());
  EXPECT_NE(hung.error().text->find("did not finish"), std::string::npos) << *hung.error().text;

  // A program that cannot be found has its own kind, so the user is told that net is not installed
  // rather than that the listing failed.
  const auto missing = list_user_shares((dir_ / "no-such-net").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, UserShareError::Kind::NetMissing);
  EXPECT_EQ(missing.error().message(), "Folder sharing needs Samba, and its net command is not installed.");
}

}  // namespace
}  // namespace tw
