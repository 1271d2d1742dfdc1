// Reading the user's templates safely and writing new files under free names, on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace tw
