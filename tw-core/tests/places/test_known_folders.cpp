// Reading user-dirs.dirs: accepted and skipped lines, escapes, normalising, and the bounds.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tw-core/places/known_folders.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Checks how a user-dirs.dirs file becomes a map from folder kind to path, and which whole-file
// problems come back as errors. Each test works in its own temporary directory, made before it and
// deleted after. Text goes through parse(), which writes it to disk and reads it back with /home/u
// as home; one() narrows that to a single line and kind. Cases that expect an error call
// parse_user_dirs directly, since parse() records a failure when there is no value.
class UserDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-user-dirs-XXXXXX", nullptr);
    // The path copies the characters, so the GLib string can be freed straight after.
    folder_ = dir;
    g_free(dir);
  }
  void TearDown() override { fs::remove_all(folder_); }
  StandardFolderPaths parse(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. Each call replaces the previous contents, and binary mode keeps \r\n as written.
    std::ofstream(folder_ / "user-dirs.dirs", std::ios::binary) << text;
    auto parsed = parse_user_dirs(folder_ / "user-dirs.dirs", "/home/u");
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(StandardFolderPaths{});
  }
  std::string one(const std::string& line, StandardFolderKind kind) {
    auto paths = parse(line + "\n");
    auto found = paths.find(kind);
    // A skipped line is not an error: the parse succeeds and the kind is simply absent.
    return found == paths.end() ? "<skipped>" : found->second.string();
  }
  fs::path folder_;
};

TEST_F(UserDirs, LinesValuesAndEscapes) {
  using K = StandardFolderKind;
  struct Case {
    const char* line;
    K kind;
    const char* expected;
  };
  // Only an escaped dollar is literal: \$X gives $X, while a bare $X drops the line. An unknown
  // escape such as \q keeps its backslash. Exactly two leading slashes survive normalising, but
  // three collapse to one.
  const Case cases[] = {
      {R"(XDG_DESKTOP_DIR="$HOME/Work Desk")", K::Desktop, "/home/u/Work Desk"},
      {R"(  XDG_DESKTOP_DIR =  "$HOME/Work Desk"   # mine)", K::Desktop, "/home/u/Work Desk"},
      {R"(XDG_DESKTOP_DIR='$HOME/Work Desk')", K::Desktop, "<skipped>"},
      {R"(export XDG_DESKTOP_DIR="$HOME/x")", K::Desktop, "<skipped>"},
      {R"(xdg_desktop_dir="$HOME/x")", K::Desktop, "<skipped>"},
      {R"(XDG_MUSIC_DIR="$HOME")", K::Music, "/home/u"},
      {R"(XDG_MUSIC_DIR="$HOME/")", K::Music, "/home/u"},
      {R"(XDG_MUSIC_DIR="${HOME}/Tunes")", K::Music, "/home/u/Tunes"},
      {R"(XDG_MUSIC_DIR="$HOMEX/Tunes")", K::Music, "<skipped>"},
      {R"(XDG_VIDEOS_DIR="/data/a\"b")", K::Videos, "/data/a\"b"},
      {R"(XDG_VIDEOS_DIR="/data/$X")", K::Videos, "<skipped>"},
      {R"(XDG_VIDEOS_DIR="/data/\$X")", K::Videos, "/data/$X"},
      {R"(XDG_VIDEOS_DIR="/data/`id`")", K::Videos, "<skipped>"},
      {R"(XDG_VIDEOS_DIR="/data/\q")", K::Videos, "/data/\\q"},
      {"XDG_VIDEOS_DIR=\"/data/\x7f\"", K::Videos, "<skipped>"},
      {"XDG_VIDEOS_DIR=\"/data/\tx\"", K::Videos, "<skipped>"},
      {R"(XDG_PICTURES_DIR="/a/./b//c/../d/")", K::Pictures, "/a/b/d"},
      {R"(XDG_PICTURES_DIR="//srv/p")", K::Pictures, "//srv/p"},
      {R"(XDG_PICTURES_DIR="///srv/p")", K::Pictures, "/srv/p"},
      {R"(XDG_PICTURES_DIR="/..")", K::Pictures, "/"},
      {R"(XDG_PICTURES_DIR="Pictures")", K::Pictures, "<skipped>"},
      {R"(XDG_PICTURES_DIR="")", K::Pictures, "<skipped>"},
      {R"(XDG_PICTURES_DIR="/p" trailing)", K::Pictures, "<skipped>"},
      {R"(XDG_PICTURES_DIR="/p\)", K::Pictures, "<skipped>"},
      {R"(XDG_PUBLICSHARE_DIR="/srv/pub")", K::PublicShare, "/srv/pub"},
  };
  for (const Case& c : cases) EXPECT_EQ(one(c.line, c.kind), c.expected) << c.line;

  // The last valid line wins: /d/two replaces /d/one, and the relative "rel" is skipped without
  // erasing it. The unknown key and the commented line add nothing, hence a size of 1.
  auto two = parse("XDG_DOCUMENTS_DIR=\"/d/one\"\r\nXDG_DOCUMENTS_DIR=\"/d/two\"\r\nXDG_DOCUMENTS_DIR=\"rel\"\n"
                   "XDG_OTHER_DIR=\"/o\"\n# XDG_MUSIC_DIR=\"/m\"\n");
  EXPECT_EQ(two.at(K::Documents), "/d/two");
  EXPECT_EQ(two.size(), 1u);
}

TEST_F(UserDirs, BoundsAndFileKinds) {
  using Kind = UserDirsError::Kind;
  const std::string line = "XDG_DESKTOP_DIR=\"/d\"\n";
  // The 21-byte line is padded with one long # comment to exactly kUserDirsLimit bytes, which is
  // still accepted; one more byte gives TooLarge.
  std::string exact = line + std::string(kUserDirsLimit - line.size(), '#');
  EXPECT_EQ(parse(exact).at(StandardFolderKind::Desktop), "/d");
  std::ofstream(folder_ / "user-dirs.dirs", std::ios::binary) << exact << "#";
  EXPECT_EQ(parse_user_dirs(folder_ / "user-dirs.dirs", "/h").error().kind, Kind::TooLarge);

  // The byte 0xff never occurs in UTF-8, and it fails the whole file, not just its line.
  std::ofstream(folder_ / "user-dirs.dirs", std::ios::binary) << "XDG_DESKTOP_DIR=\"/\xff\"\n";
  EXPECT_EQ(parse_user_dirs(folder_ / "user-dirs.dirs", "/h").error().kind, Kind::NotUtf8);

  fs::create_directory(folder_ / "dir.dirs");
  EXPECT_EQ(parse_user_dirs(folder_ / "dir.dirs", "/h").error().kind, Kind::NotRegularFile);
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(parse_user_dirs(folder_ / "fifo", "/h").error().kind, Kind::NotRegularFile);  // no hang
  // A missing file counts as an empty result, not an error.
  EXPECT_TRUE(parse_user_dirs(folder_ / "missing", "/h")->empty());

  // A bad file gives every default, logged once.
  FolderLocations locations{"/home/u", folder_ / "dir.dirs"};
  // The expectation has to be registered before read_paths() logs; the assert afterwards fails if
  // the warning never came.
  g_test_expect_message("tidewell", G_LOG_LEVEL_WARNING, "*not a regular file. Using the default standard folders.");
  auto paths = locations.read_paths();
  g_test_assert_expected_messages();
  EXPECT_EQ(paths.size(), kStandardFolderCount);
  EXPECT_EQ(paths.at(StandardFolderKind::PublicShare), "/home/u/Public");
  EXPECT_EQ(paths.at(StandardFolderKind::Download), "/home/u/Downloads");
}

}  // namespace
}  // namespace tw
