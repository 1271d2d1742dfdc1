// Which Explorer picture stands for what, the scan of a variant folder, and the re-framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tw-core/icon_files/explorer_pictures.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Runs the picture functions on tables of inputs: rewriting one SVG text into a new frame, turning
// a folder into a map from picture names to paths, and looking up a picture by icon code, by
// command or by place. The lookups and the rewriting answer with an optional, empty where the
// input is refused or has no picture, while a folder that cannot be scanned gives an empty map.
// The scan test works on disk and removes its folder before and after.
TEST(ExplorerPictures, ReframingDrawsTheSixteenUnitDesignCentredInTheAskedSize) {
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" )";
  struct Case {
    const char* what;
    std::string text;
    // The size is the side of the view box, base the side of the nested drawing, and pixels the
    // width and height written. With size 24 and base 16 the margin is (24 - 16) / 2 = 4, hence
    // "-4 -4 24 24"; 32 pixels with size 16 keep "0 0 16 16" and only scale up.
    int size, base, pixels;
    std::optional<std::string> want;
  } cases[] = {
      {"size and place attributes go, the design is centred", R"(<svg width="24" height='24' x="1" y="2" viewBox="0 0 24 24"><path/></svg>)",
       24, 16, 24,
       head + R"(width="24" height="24" viewBox="-4 -4 24 24"><svg x="0" y="0" width="16" height="16"     viewBox="0 0 24 24"><path/></svg></svg>)"},
      {"size equal to base fills the image", "<svg><g/></svg>", 16, 16, 32,
       head + R"(width="32" height="32" viewBox="0 0 16 16"><svg x="0" y="0" width="16" height="16"><g/></svg></svg>)"},
      {"a prolog and byte-order marks go, words that only start alike stay",
       "\xEF\xBB\xBF\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n <svg widths=\"3\" x y=2><g/></svg>\n", 16, 16, 16,
       head + R"(width="16" height="16" viewBox="0 0 16 16"><svg x="0" y="0" width="16" height="16" widths="3" x ><g/></svg></svg>)"},
      {"an unclosed quote takes the rest", "<svg id=\"a\" width=\"16><g/></svg>", 16, 16, 16,
       head + R"(width="16" height="16" viewBox="0 0 16 16"><svg x="0" y="0" width="16" height="16" id="a" ><g/></svg></svg>)"},
      {"text after the root", "<svg><g/></svg><script/>", 16, 16, 16, std::nullopt},
      {"no root", "<html></html>", 16, 16, 16, std::nullopt},
      {"an unended prolog", "<?xml <svg></svg>", 16, 16, 16, std::nullopt},
      {"too short", " <sv ", 16, 16, 16, std::nullopt},
  };
  // The whole text is compared, so the blanks left behind by removed attributes count too.
  for (const Case& c : cases) EXPECT_EQ(reframe_explorer_svg(c.text, c.size, c.base, c.pixels), c.want) << c.what;
}

TEST(ExplorerPictures, TheScanTakesSvgFilesByTheirLowerCaseNames) {
  const fs::path folder = fs::temp_directory_path() / "tw-explorer-scan";
  fs::remove_all(folder);
  // A folder named like a picture is listed as "sub": the scan goes by the name and does not ask
  // for a regular file.
  fs::create_directories(folder / "sub.svg");
  // The ending counts as .svg or .SVG but not in mixed case, and a bare ".svg" leaves no name to
  // list.
  for (const char* name : {"Windows.Refresh.SVG", "windows.copy.svg", "windows.cut.Svg", ".svg", "notes.txt"})
    std::ofstream(folder / name) << "<svg></svg>";
  // This file is absent from the expected map, so the scan does not go down into folders.
  std::ofstream(folder / "sub.svg" / "windows.paste.svg") << "<svg></svg>";
  const ExplorerPictureFolder scanned = scan_explorer_picture_folder(folder.string());
  // Keys are lower case without the ending; the paths keep the spelling on disk, which a
  // case-sensitive file system needs to open them.
  ExplorerPictureFolder want{{"windows.refresh", (folder / "Windows.Refresh.SVG").string()},
                             {"windows.copy", (folder / "windows.copy.svg").string()},
                             {"sub", (folder / "sub.svg").string()}};
  EXPECT_EQ(scanned, want);
  EXPECT_TRUE(scan_explorer_picture_folder((folder / "missing").string()).empty());
  fs::remove_all(folder);
}

TEST(ExplorerPictures, CommandsPlacesAndIconsNameTheirPictures) {
  using O = std::optional<std::string_view>;
  EXPECT_EQ(explorer_picture_for_icon(5), O("windows.refresh"));
  EXPECT_EQ(explorer_picture_for_icon(2), std::nullopt);
  struct Case {
    const char* action;
    // The action alone does not decide: "open" has a picture with code 77 and none with 12.
    // Actions are compared with their case, so "Sort" finds nothing.
    int code;
    O want;
  } cases[] = {
      {"toggle-sidebar-section", 44, "windows.expand"}, {"toggle-sidebar-section", 40, "windows.collapse"},
      {"open", 77, "windows.openfolder"},              {"open", 12, std::nullopt},
      {"open-with", 2, "windows.openwith"},             {"open-with", 3, std::nullopt},
      {"sort", 0, "windows.sortbycolumn"},              {"Sort", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(explorer_picture_for_command(c.action, c.code), c.want) << c.action << c.code;
  EXPECT_EQ(explorer_picture_for_place(87), O("addressbar.home"));
  EXPECT_EQ(explorer_picture_for_place(5), std::nullopt);
  std::vector<std::string> names = explorer_picture_names();
  // Sorting comes first because std::unique drops only neighbouring duplicates, and the binary
  // search below relies on the same order.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Every distinct name once: icons of the listed codes, the four places and the commands.
  // 44 icons (codes 8 to 21 are not walked), 4 places, 13 command pictures.
  EXPECT_EQ(names.size(), 61u);
  const auto has = [&](const char* name) { return std::binary_search(names.begin(), names.end(), name); };
  EXPECT_TRUE(has("addressbar.network"));
  EXPECT_TRUE(has("RunAsAdmin"));
  EXPECT_TRUE(has("windows.opennewwindow")) << "a command's picture";
  EXPECT_FALSE(has("windows.compressedfile.extract"));
}

}  // namespace
}  // namespace tw
