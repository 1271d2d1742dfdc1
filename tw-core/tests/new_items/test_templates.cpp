// Reading the user's templates safely and writing new files under free names, on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>

#include "tw-core/new_items/templates.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class Templates : public testing::ScratchTest {
 protected:
  void write(const fs::path& path, std::size_t size) const {
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
  }
};

TEST_F(Templates, OnlyPlainFilesUpTo16MiBAreRead) {
  constexpr std::size_t kLimit = 16 * 1024 * 1024;
  write(root_ / "small.txt", 5);
  write(root_ / "limit.bin", kLimit);
  write(root_ / "over.bin", kLimit + 1);
  fs::create_symlink(root_ / "small.txt", root_ / "link.txt");
  fs::create_directory(root_ / "folder");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"small.txt", 5}, {"limit.bin", kLimit}, {"over.bin", std::nullopt}, {"link.txt", std::nullopt},
      {"folder", std::nullopt}, {"pipe", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& [name, size] : cases) {
    const auto read = read_user_template((root_ / name).string(), nullptr);
    ASSERT_EQ(read.has_value(), size.has_value()) << name;
    if (read) EXPECT_EQ(read->size(), *size) << name;
  }
}

TEST_F(Templates, NewFilesTakeTheNextFreeNameAndReplaceNothing) {
  write(root_ / "New Text Document.txt", 3);
  gchar* folder = g_filename_to_uri(root_.c_str(), nullptr, nullptr);
  const std::vector<std::uint8_t> content{'h', 'i'};
  const auto made = create_new_file(folder, "New Text Document.txt", content, nullptr);
  g_free(folder);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_TRUE(made->ends_with("New%20Text%20Document%20(2).txt")) << *made;
  EXPECT_EQ(fs::file_size(root_ / "New Text Document.txt"), 3u);
  EXPECT_EQ(fs::file_size(root_ / "New Text Document (2).txt"), 2u);
}

TEST_F(Templates, ListedFolderByFolderInByteOrderUpToAHundred) {
  const fs::path folder = path("Templates");
  fs::create_directories(folder / "b" / "c" / "d" / "e");
  // Written in reverse, so that the listing order of the folder is no help.
  for (int i = 149; i >= 0; --i) write(folder / std::format("t{:03}.txt", i), 1);
  write(folder / "Upper.txt", 1);
  write(folder / "b" / "inner.txt", 1);
  auto listed = list_templates(folder, nullptr);
  ASSERT_EQ(listed.size(), 100U);
  EXPECT_EQ(listed.front(), "Upper.txt") << "capitals sort before small letters";
  EXPECT_EQ(listed[1], "t000.txt");
  EXPECT_EQ(listed.back(), "t098.txt") << "the first hundred in byte order, not in listing order";

  for (int i = 0; i < 150; ++i) fs::remove(folder / std::format("t{:03}.txt", i));
  write(folder / "a.txt", 1);
  write(folder / ".hidden", 1);
  write(folder / "launcher.desktop", 1);
  write(folder / "too-big.bin", (16 << 20) + 1);
  write(folder / "just-fits.bin", 16 << 20);
  fs::create_symlink("a.txt", folder / "link.txt");
  write(folder / "b" / "c" / "three.txt", 1);
  write(folder / "b" / "c" / "d" / "four.txt", 1);
  write(folder / "b" / "c" / "d" / "e" / "five.txt", 1);
  const std::vector<std::string> expected{"Upper.txt", "a.txt", "just-fits.bin", "b/inner.txt",
                                          "b/c/three.txt", "b/c/d/four.txt"};
  EXPECT_EQ(list_templates(folder, nullptr), expected)
      << "own files before sub-folders; hidden items, links, link files, large files and a fourth "
         "level are left out";
}

TEST_F(Templates, ANewFolderIsTakenBackOnlyWhileEmpty) {
  fs::create_directories(path("empty"));
  fs::create_directories(path("filled"));
  write(path("filled/kept.txt"), 1);
  write(path("plain.txt"), 1);
  const struct {
    const char* name;
    bool result;
    bool still_there;
  } cases[] = {
      {"empty", true, false}, {"filled", false, true}, {"missing", true, false}, {"plain.txt", true, true}};
  for (const auto& c : cases) {
    gchar* uri = g_filename_to_uri(path(c.name).c_str(), nullptr, nullptr);
    EXPECT_EQ(remove_empty_folder(uri), c.result) << c.name;
    g_free(uri);
    EXPECT_EQ(fs::exists(path(c.name)), c.still_there) << c.name;
  }
  EXPECT_TRUE(fs::exists(path("filled/kept.txt")));
}

}  // namespace
}  // namespace tw
