// The import of icons from chosen Windows icon libraries, on PE files built byte by byte: which
// file gives which kind, which image wins a size, the cache folders and their index, and what
// a second run reads.
#include "tw-core/icon_files/windows_icons.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tw-core/icon_files/icon_image.hpp"
#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace tw {
namespace {

using testing::Bitmap;
using testing::Bytes;
using testing::PeLayout;
namespace fs = std::filesystem;

// Builds small Windows libraries in memory, writes them under names the import recognises, and
// checks the pictures, cache folders and index lines that come out. The path runs from solid,
// which makes one bitmap, through library, which wraps bitmaps into icon groups of a PE file, to
// import_windows_icons, whose result maps a kind number to its pictures. Each recognised source
// file has a key folder of its own in the cache. Several tests import again after changing a file,
// its mode or the path list, so their steps depend on the ones before. The constants are the kind
// numbers used as keys of that map.
constexpr int kFolder = 0, kDocuments = 3, kHome = 7;

// At 8 bits the colour goes into a table with one entry and the pixels are all index 0; at other
// depths each pixel holds the colour itself.
Bytes solid(int size, int bits, std::uint32_t colour) {
  Bitmap m{.width = size, .height = size, .bits = bits};
  if (bits == 8) {
    m.table = {colour};
    m.used = 1;
    m.pixels.assign(std::size_t(size) * size, 0);
  } else {
    m.pixels.assign(std::size_t(size) * size, colour);
  }
  return testing::bitmap(m);
}

// A library whose groups are (group id -> images); image ids are handed out in order.
Bytes library(const std::vector<std::pair<std::uint16_t, std::vector<std::pair<std::uint16_t, Bytes>>>>& groups) {
  PeLayout layout;
  // In PE resources type 14 is an icon group and type 3 a single icon image. Groups go into
  // types[0] and images into types[1] below.
  layout.types = {{14, true, {}}, {3, true, {}}};
  std::uint16_t next = 1;
  for (const auto& [id, images] : groups) {
    std::vector<testing::GroupEntry> entries;
    for (const auto& [bits, data] : images) {
      // The entry claims 16 x 16 whatever the image really measures, so the sizes the tests
      // expect, such as 48, must come from the image data.
      entries.push_back({16, 16, bits, next});
      // The entry above and the image here share one id, and next moves on only afterwards. It
      // also runs on across groups, so no two images of a library get the same id.
      layout.types[1].resources.push_back({next++, {data}});
    }
    layout.types[0].resources.push_back({id, {testing::icon_group(entries)}});
  }
  return testing::build_pe(layout);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Bytes read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

// Sizes come out in the order the set holds them, so the comparisons check that order too; a kind
// that is absent gives an empty list.
std::vector<int> sizes(const WindowsIconSet& set, int kind) {
  std::vector<int> out;
  if (auto it = set.find(kind); it != set.end())
    for (const IconPicture& p : it->second) out.push_back(p.size);
  return out;
}

// Files and links are listed as well as folders, which the clean-up test needs. A missing cache
// folder throws here, so a test calls this only once the cache exists.
std::vector<std::string> key_folders(const fs::path& cache) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(cache)) out.push_back(entry.path().filename().string());
  std::ranges::sort(out);
  return out;
}

class WindowsIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("winicons-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
    cache_ = root_ / "cache" / "orvalend" / "windows-icons";
  }
  void TearDown() override {
    // A test can leave a file at mode 0, for instance when it skips halfway, so modes are opened
    // up before the tree is removed.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) chmod(entry.path().c_str(), 0700);
    fs::remove_all(root_);
  }
  std::string file(const std::string& name, const Bytes& bytes) {
    const fs::path path = root_ / name;
    // Creating the parent lets one test hold several libraries of the same name, such as
    // win11/imageres.dll.mun and win10/imageres.dll.
    fs::create_directories(path.parent_path());
    testing::write_file(path.string(), bytes);
    return path.string();
  }
  fs::path root_, cache_;
};

// Code 12 stands for a name that is not recognised. Case is ignored and one .mun is taken off the
// end, so imageres.dll.mun counts, while imageres.mun lacks its .dll and a doubled .mun leaves one
// over.
TEST_F(WindowsIcons, ResourceFilesAreKnownByTheirNameWithOneMunSuffix) {
  struct Case {
    const char* path;
    int code;
  } cases[] = {
      {"/w/ImageRes.dll.MUN", 0}, {"/w/imageres.dll", 0},        {"/w/imageres.mun", 12}, {"/w/imageres.dll.mun.mun", 12},
      {"shell32.dll", 1},         {"/w/dmdskres.dll", 11},       {"/w/EXPLORERFRAME.DLL", 10}, {"/w/", 12},
      {"/w/imageres.dll ", 12},   {"/w/\xff" "imageres.dll", 12}, {"", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_resource_file(c.path), c.code) << c.path;
  EXPECT_EQ(icon_file_name(kFolder, 256), "folder-256.png");
  EXPECT_EQ(icon_file_name(36, 16), "delete-confirmation-16.png");
}

TEST_F(WindowsIcons, EachSizeTakesTheDeepestSquareImageAndKindsComeFromTheFirstFileThatHasThem) {
  const Bytes png16 = encode_icon_png(IconRgba{Bytes(16 * 16 * 4, 0x40), 16, 16});
  // Group 3 gives the folder kind. It offers 48 pixels at 8 and at 32 bits, a 48 x 32 image that
  // is not square, and a 16 pixel PNG, so just 16 and 48 may remain.
  const std::string imageres = file("win11/imageres.dll.mun", library({
      {3, {{8, solid(48, 8, 0x0000FF)}, {32, solid(48, 32, 0xFF00FF00)}, {32, testing::bitmap({.width = 48, .height = 32, .bits = 32,
                                                                                     .pixels = std::vector<std::uint32_t>(48 * 32)})},
           {32, png16}}},
  }));
  // This file also has group 3, at 32 pixels. That size must not turn up among the folder
  // pictures, because sizes of one kind are not mixed from two files.
  const std::string older = file("win10/imageres.dll", library({{3, {{32, solid(32, 32, 0xFF0000FF)}}}, {112, {{32, solid(24, 32, 0xFFFFFFFF)}}}}));
  const std::string mydocs = file("win11/mydocs.dll", library({{101, {{32, solid(20, 32, 0xFF123456)}}}}));
  const std::string shell = file("win11/shell32.dll", library({{51380, {{24, solid(16, 24, 0x00ABCDEF)}}}}));

  WindowsIconSet set = import_windows_icons({imageres, mydocs, older, shell}, cache_);
  EXPECT_EQ(sizes(set, kFolder), (std::vector<int>{16, 48})) << "from the first imageres only; no 48 x 32";
  // mydocs stands before the older imageres in the list, but 24 wins over its 20: for this kind,
  // any imageres is asked before mydocs.
  EXPECT_EQ(sizes(set, kDocuments), (std::vector<int>{24})) << "the later imageres has group 112: mydocs waits";
  EXPECT_EQ(sizes(set, kHome), (std::vector<int>{16}));
  EXPECT_EQ(set.size(), 3u);
  // Pictures are in rising size, so back is the 48 and front the 16.
  const fs::path folder48 = set.at(kFolder).back().file;
  EXPECT_EQ(folder48.filename(), "folder-48.png");
  // The expected bytes are made by decoding and encoding the same 32-bit bitmap. The 8-bit one
  // comes first in the group, so taking the first image of a size would fail here.
  auto decoded = decode_icon_image(solid(48, 32, 0xFF00FF00));
  EXPECT_EQ(read_bytes(folder48), encode_icon_png(std::get<IconRgba>(*decoded))) << "the 32-bit image wins";
  EXPECT_EQ(read_bytes(set.at(kFolder).front().file), png16) << "a PNG image is kept byte for byte";
  EXPECT_EQ(read_text(folder48.parent_path() / "index"), "folder 16\nfolder 48\n");
  struct stat st{};
  ASSERT_EQ(stat(folder48.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Without the older imageres, documents come from mydocs.
  set = import_windows_icons({imageres, mydocs, shell}, cache_);
  EXPECT_EQ(sizes(set, kDocuments), (std::vector<int>{20}));
  EXPECT_EQ(key_folders(cache_).size(), 3u) << "the older file's key folder went with it";
}

// The key follows the file's state, not just its path. The steps build on each other: import,
// import again with the library unreadable, then change its time and import a third time.
TEST_F(WindowsIcons, ASecondRunReadsOnlyTheIndexAndAChangedFileGetsANewKeyFolder) {
  const std::string imageres = file("imageres.dll", library({{3, {{32, solid(32, 32, 0xFF00FF00)}}}}));
  // The name is recognised but the content is no PE file. Its empty index records that there is
  // nothing to find, so it still gets a key folder.
  const std::string text = file("shell32.dll", Bytes{'n', 'o', 't', '\n'});
  WindowsIconSet first = import_windows_icons({imageres, text}, cache_);
  EXPECT_EQ(sizes(first, kFolder), (std::vector<int>{32}));
  const std::vector<std::string> folders = key_folders(cache_);
  ASSERT_EQ(folders.size(), 2u) << "a recognised file that is no executable is recorded too";
  const auto text_key = icon_source_key(text);
  ASSERT_TRUE(text_key);
  EXPECT_EQ(read_text(cache_ / *text_key / "index"), "");

  // Unreadable executables: only the index can answer now.
  ASSERT_EQ(chmod(imageres.c_str(), 0), 0);
  if (access(imageres.c_str(), R_OK) == 0) GTEST_SKIP() << "running with the power to read any file";
  EXPECT_EQ(import_windows_icons({imageres, text}, cache_), first);
  // The mode changed from readable to 0 and the folders stayed the same, so permission bits are
  // not part of the key.
  EXPECT_EQ(key_folders(cache_), folders);

  ASSERT_EQ(chmod(imageres.c_str(), 0600), 0);
  // The first entry leaves the access time alone; the second sets the modification time to 1000000
  // seconds and 5 nanoseconds. Content and size stay as they were, so the time alone must give the
  // new key.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, imageres.c_str(), times, 0), 0);
  WindowsIconSet again = import_windows_icons({imageres, text}, cache_);
  EXPECT_EQ(sizes(again, kFolder), (std::vector<int>{32}));
  const std::vector<std::string> now = key_folders(cache_);
  ASSERT_EQ(now.size(), 2u) << "the old key folder is gone";
  EXPECT_NE(now, folders);
}

// The sixteen zipfldr.dll files hold no icons, so an empty result means that the seventeenth path,
// the only one with a picture, was not looked at.
TEST_F(WindowsIcons, OnlyTheFirstSixteenPathsCount) {
  std::vector<std::string> paths;
  for (int i = 0; i < 16; ++i) paths.push_back(file("v" + std::to_string(i) + "/zipfldr.dll", library({})));
  paths.push_back(file("late/imageres.dll", library({{3, {{32, solid(16, 32, 0xFF00FF00)}}}})));
  EXPECT_TRUE(import_windows_icons(paths, cache_).empty());
  paths[3] = file("readme.txt", Bytes{'x'});  // unrecognised, still one of the sixteen
  EXPECT_TRUE(import_windows_icons(paths, cache_).empty());
  // Removing one path moves imageres.dll from the seventeenth place to the sixteenth, the last
  // that counts.
  paths.erase(paths.begin());
  EXPECT_EQ(sizes(import_windows_icons(paths, cache_), kFolder), (std::vector<int>{16}));
}

TEST_F(WindowsIcons, IndexLinesAreReadStrictly) {
  const fs::path folder = root_ / "0123456789abcdef";
  fs::create_directories(folder);
  // Bad lines are skipped one by one and good ones kept. Sizes run from 1 to 256, so 0 and 257
  // fall out. 4294967312 is 2^32 + 16 and would turn into 16 if it were cut to 32 bits; home must
  // stay absent.
  std::ofstream(folder / "index") << "folder 0\nfolder 257\nfolder -1\nFolder 48\nfolder +48\nfolder 48\r\n"
                                     "folder 16\nfolder\nhome  32\nhome 32x\nhome 4294967312\ndesktop 256\n";
  auto set = read_icon_index(folder);
  ASSERT_TRUE(set);
  EXPECT_EQ(sizes(*set, kFolder), (std::vector<int>{16, 48}));
  EXPECT_EQ(sizes(*set, 1), (std::vector<int>{256}));
  EXPECT_FALSE(set->contains(kHome));
  // No PNG was written to this folder: the index is taken at its word, and the path is put
  // together from kind and size.
  EXPECT_EQ(set->at(kFolder).front().file, folder / "folder-16.png");
  EXPECT_FALSE(read_icon_index(root_ / "missing"));
  // The first line would be good by itself, but one byte that is not UTF-8 makes the whole index
  // unusable, the same answer as for a missing one.
  std::ofstream(folder / "index", std::ios::trunc) << "folder 16\n\xff\n";
  EXPECT_FALSE(read_icon_index(folder)) << "not UTF-8";
}

// With no paths given, no key is in use, so anything that looks like a key folder is stale. That
// means a real folder named with 16 lower-case hex digits: capitals, 15 digits, a plain file and a
// link all stay.
TEST_F(WindowsIcons, CleanUpRemovesOnlyStaleKeyFolders) {
  fs::create_directories(cache_ / "ABCDEF0123456789");
  fs::create_directories(cache_ / "abcdef0123456789" / "inside");
  fs::create_directories(cache_ / "abcdef012345678");
  std::ofstream(cache_ / "0123456789abcdef") << "a plain file";
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", cache_ / "fedcba9876543210");
  EXPECT_TRUE(import_windows_icons({}, cache_).empty());
  EXPECT_EQ(key_folders(cache_),
            (std::vector<std::string>{"0123456789abcdef", "ABCDEF0123456789", "abcdef012345678", "fedcba9876543210"}));
  EXPECT_TRUE(fs::exists(root_ / "elsewhere")) << "a link is never followed";
}

TEST_F(WindowsIcons, NoCacheFolderMeansNothingIsReadOrWritten) {
  // A regular file where a folder is needed makes it impossible to create cache_, even for a user
  // who may write anywhere.
  std::ofstream(root_ / "cache") << "a file where the cache folder's parent should be";
  const std::string imageres = file("imageres.dll", library({{3, {{32, solid(16, 32, 0xFF00FF00)}}}}));
  EXPECT_TRUE(import_windows_icons({imageres}, cache_).empty());
  EXPECT_TRUE(fs::is_regular_file(root_ / "cache"));
}

}  // namespace
}  // namespace tw
