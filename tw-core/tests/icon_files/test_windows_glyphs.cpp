// The import of glyphs from a chosen icon font into a small icon theme of the cache: which
// requests count, what an unusable font gives, and what a second run reads.
#include "tw-core/icon_files/windows_glyphs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Runs the glyph import against real folders: the fixture writes a font into a temporary folder of
// its own, and the import puts its result in a cache folder beside it. A usable font gets a key
// folder holding an index of names and a hicolor theme with an SVG for each drawn glyph, and a
// later import with the same font and requests answers from there. The tests therefore import
// repeatedly into one cache, and the order of those calls matters. The listing helper sorts its
// names and takes errors through ec, so a cache folder that was not made counts as empty.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::ranges::sort(out);
  return out;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The process id and the test's name go into the root folder, so tests running at the same time do
// not share a font or a cache.
class WindowsGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so a font that was not
    // built shows up as this one message.
    ASSERT_FALSE(testing::font_fixture().empty()) << "make_font.py did not run";
    root_ = fs::temp_directory_path() / ("winglyphs-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
    // Only the path is set here; the folder does not exist yet, and the import has to create it
    // with its parents.
    cache_ = root_ / "cache" / "orvalend" / "windows-glyphs";
    font_ = (root_ / "SegoeIcons.ttf").string();
    testing::write_file(font_, testing::font_fixture());
  }
  void TearDown() override {
    // The theme test can stop early, by a skip or a failed assertion, while the font has mode 0,
    // so the mode is restored here.
    chmod(font_.c_str(), 0600);
    fs::remove_all(root_);
  }
  fs::path root_, cache_;
  std::string font_;
};

// Two of the four can be drawn. The other two must drop out without spoiling the rest or producing
// a message.
const std::vector<GlyphRequest> kRequests{
    {"tw-win-square-symbolic", 0xE700, 16, 16},
    {"tw-win-offs-symbolic", 0xE701, 16, 20},
    {"tw-win-missing-symbolic", 0xE7FF, 16, 16},   // not in the font
    {"tw-win-too-deep-symbolic", 0xE709, 16, 16},  // cannot be drawn
};

// The first six requests each break one rule: no -symbolic ending, a capital letter, a size of 0,
// a size of 513, a first size above the second (20 and 16), an underscore. The last one shows that
// 512 is still allowed, and that both sizes may be equal.
TEST_F(WindowsGlyphs, RequestsThatAreDroppedAndRepeatedNames) {
  const std::vector<GlyphRequest> requests{
      {"go-back", 0xE700, 16, 16},          {"Go-back-symbolic", 0xE700, 16, 16}, {"go-back-symbolic", 0xE700, 0, 16},
      {"go-back-symbolic", 0xE700, 16, 513}, {"go-back-symbolic", 0xE700, 20, 16}, {"go_back-symbolic", 0xE700, 16, 16},
      {"ok-back-symbolic", 0xE700, 512, 512},
  };
  const auto valid = valid_glyph_requests(requests);
  ASSERT_EQ(valid.size(), 1u);
  EXPECT_EQ(valid[0].name, "ok-back-symbolic");

  // Two requests of one name: the lower code point is kept.
  const WindowsGlyphSet set =
      import_windows_glyphs(font_, {{"dup-glyph-symbolic", 0xE701, 16, 16}, {"dup-glyph-symbolic", 0xE700, 16, 16}}, cache_);
  ASSERT_EQ(set.names, std::vector<std::string>{"dup-glyph-symbolic"});
  const std::string svg = read_text(*set.theme_folder / "hicolor/scalable/actions/dup-glyph-symbolic.svg");
  // 0xE701 comes first in the list, yet the file must equal the drawing of 0xE700, so the position
  // in the list does not decide.
  EXPECT_EQ(svg, *glyph_svg(*parse_truetype(testing::font_fixture()), 0xE700, 16, 16));
}

TEST_F(WindowsGlyphs, AvailableGlyphsBecomeASmallIconTheme) {
  const WindowsGlyphSet set = import_windows_glyphs(font_, kRequests, cache_);
  EXPECT_EQ(set.message, std::nullopt);
  EXPECT_EQ(set.names, (std::vector<std::string>{"tw-win-offs-symbolic", "tw-win-square-symbolic"}));
  ASSERT_TRUE(set.theme_folder);
  EXPECT_EQ(set.theme_folder->parent_path(), cache_);
  const std::string theme = read_text(*set.theme_folder / "hicolor" / "index.theme");
  // The exact length guards the whole text, since the two checks below look only at its start and
  // at one section.
  EXPECT_EQ(theme.size(), 175u);
  EXPECT_TRUE(theme.starts_with("[Icon Theme]\nName=Hicolor\n"));
  EXPECT_NE(theme.find("\n\n[scalable/actions]\nSize=16\nMinSize=1\nMaxSize=512\nContext=Actions\nType=Scalable\n"),
            std::string::npos);
  // The index is in name order: offs stands before square although kRequests lists square first.
  EXPECT_EQ(read_text(*set.theme_folder / "index"), "tw-win-offs-symbolic\ntw-win-square-symbolic\n") << "request order";
  struct stat st{};
  ASSERT_EQ(stat(set.theme_folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second run reads the index only: the font may even be unreadable now.
  ASSERT_EQ(chmod(font_.c_str(), 0), 0);
  if (access(font_.c_str(), R_OK) == 0) GTEST_SKIP() << "running with the power to read any file";
  // The font has mode 0 here, so an import that opened it could not return the same set as the
  // first run.
  EXPECT_EQ(import_windows_glyphs(font_, kRequests, cache_), set);
  // An SVG removed by hand drops its name, without a rebuild.
  fs::remove(*set.theme_folder / "hicolor/scalable/actions/tw-win-offs-symbolic.svg");
  EXPECT_EQ(import_windows_glyphs(font_, kRequests, cache_).names, std::vector<std::string>{"tw-win-square-symbolic"});

  // Another font (or another request list) gives a new key folder; the first one goes.
  chmod(font_.c_str(), 0600);
  const std::string other = (root_ / "segmdl2.ttf").string();
  // The second font has the same bytes as the first, so the new key cannot rest on the content
  // alone.
  testing::write_file(other, testing::font_fixture());
  const WindowsGlyphSet second = import_windows_glyphs(other, kRequests, cache_);
  ASSERT_TRUE(second.theme_folder);
  EXPECT_EQ(entries(cache_), std::vector<std::string>{second.theme_folder->filename().string()});
}

TEST_F(WindowsGlyphs, FontsThatCannotBeUsedSayWhyAndLeaveNothing) {
  const std::string otto = (root_ / "cff.otf").string();
  Bytes cff = testing::font_fixture();
  // Only the four leading bytes change, so the rest of the file is still a good font and the
  // signature alone must cause the refusal.
  std::copy_n("OTTO", 4, cff.begin());
  testing::write_file(otto, cff);
  const std::string big = (root_ / "big.ttf").string();
  testing::write_file(big, testing::font_fixture());
  // truncate lengthens the file to 40 MiB with zeros behind a complete font, which leaves the size
  // as the only reason to refuse it.
  ASSERT_EQ(truncate(big.c_str(), 40 * 1024 * 1024), 0);
  const std::string damaged = (root_ / "damaged.ttf").string();
  // The first 40 bytes keep the TrueType signature, so this file gets past the type check and
  // fails later, as damaged.
  testing::write_file(damaged, Bytes(testing::font_fixture().begin(), testing::font_fixture().begin() + 40));
  // Opening a pipe for reading normally waits for a writer, and there is none here. An import that
  // did so would hang instead of giving its message.
  ASSERT_EQ(mkfifo((root_ / "pipe.ttf").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {(root_ / "missing.ttf").string(), "the file cannot be found or opened"},
      {root_.string(), "the path is not a file"},
      {(root_ / "pipe.ttf").string(), "the path is not a file"},
      {big, "the font is too large"},
      {otto, "the file is not a TrueType font"},
      {damaged, "the font is damaged"},
  };
  // The cases share one cache, so a folder left by an earlier case would also fail the later ones.
  for (const Case& c : cases) {
    const WindowsGlyphSet set = import_windows_glyphs(c.path, kRequests, cache_);
    EXPECT_EQ(set.message, std::optional<std::string>(c.message)) << c.path;
    EXPECT_TRUE(set.names.empty());
    EXPECT_FALSE(set.theme_folder);
    EXPECT_TRUE(entries(cache_).empty()) << c.path << ": the next import tries again";
  }
}

// A readable font without the wanted glyphs is a valid answer, unlike the unusable fonts above:
// there is no message and no theme folder in the result, but a key folder with an empty index
// stays in the cache.
TEST_F(WindowsGlyphs, AFontWithNoneOfTheGlyphsKeepsAnEmptyIndex) {
  const WindowsGlyphSet set = import_windows_glyphs(font_, {{"nothing-here-symbolic", 0xF000, 16, 16}}, cache_);
  EXPECT_EQ(set, WindowsGlyphSet{});
  const std::vector<std::string> keys = entries(cache_);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(read_text(cache_ / keys[0] / "index"), "");
  EXPECT_TRUE(fs::exists(cache_ / keys[0] / "hicolor" / "index.theme"));
  // Key folders of either case are this cache's; links and files are left alone.
  fs::create_directories(cache_ / "ABCDEF0123456789");
  std::ofstream(cache_ / "abcdef0123456789") << "a file";
  (void)import_windows_glyphs(font_, {{"nothing-here-symbolic", 0xF000, 16, 16}}, cache_);
  // The key is a computed name that may sort before or after the plain file's, so the expected
  // list is sorted the same way as entries sorts its own.
  std::vector<std::string> kept{keys[0], "abcdef0123456789"};
  std::ranges::sort(kept);
  EXPECT_EQ(entries(cache_), kept);
}

}  // namespace
}  // namespace tw
