#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tw-app/photo_rotate/photo_rotate.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void write_all(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The orientation stored in the file's first EXIF directory, or 0.
int orientation_of(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 24 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xE1 || jpeg[i + 4] != 'E') continue;
    const std::size_t tiff = i + 10;
    const bool little = jpeg[tiff] == 'I';
    auto u16 = [&](std::size_t at) { return little ? jpeg[at] | jpeg[at + 1] << 8 : jpeg[at] << 8 | jpeg[at + 1]; };
    auto u32 = [&](std::size_t at) {
      return little ? jpeg[at] | jpeg[at + 1] << 8 | jpeg[at + 2] << 16 | jpeg[at + 3] << 24
                    : jpeg[at] << 24 | jpeg[at + 1] << 16 | jpeg[at + 2] << 8 | jpeg[at + 3];
    };
    const std::size_t ifd = tiff + static_cast<std::size_t>(u32(tiff + 4));
    for (int e = 0; e < u16(ifd); ++e)
      if (u16(ifd + 2 + 12 * e) == 274) return u16(ifd + 2 + 12 * e + 8);
    return 0;
  }
  return 0;
}

class PhotoRotate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tw-rotate-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  fs::path picture(const char* name, const char* type, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    const fs::path path = dir_ / name;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), type, nullptr, nullptr));
    g_object_unref(pixbuf);
    return path;
  }
  // A JPEG with a comment segment after its header, so that other metadata shows.
  fs::path jpeg_with_comment() {
    const fs::path path = picture("photo.jpg", "jpeg", 4, 2);
    Bytes bytes = read_all(path);
    const Bytes comment{0xFF, 0xFE, 0x00, 0x07, 'h', 'e', 'l', 'l', 'o'};
    bytes.insert(bytes.begin() + 2, comment.begin(), comment.end());
    write_all(path, bytes);
    return path;
  }
  fs::path dir_;
};

TEST(RotatedOrientation, FollowsTheTable) {
  const int cw[] = {6, 7, 8, 5, 2, 3, 4, 1};
  const int ccw[] = {8, 5, 6, 7, 4, 1, 2, 3};
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(rotated_orientation(static_cast<std::uint16_t>(i), true), cw[i - 1]) << i;
    EXPECT_EQ(rotated_orientation(static_cast<std::uint16_t>(i), false), ccw[i - 1]) << i;
  }
  EXPECT_EQ(rotated_orientation(0, true), 6);
  EXPECT_EQ(rotated_orientation(9, false), 8);
}

TEST_F(PhotoRotate, JpegTurnsOnlyItsOrientationAndKeepsEveryOtherByte) {
  const fs::path path = jpeg_with_comment();
  const Bytes original = read_all(path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, true)));
  Bytes turned = read_all(path);
  EXPECT_EQ(orientation_of(turned), 6);
  // The image data and the comment are carried over unchanged after the new EXIF segment.
  EXPECT_TRUE(std::search(turned.begin(), turned.end(), original.begin() + 2, original.end()) != turned.end());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, false)));
  const Bytes upright = read_all(path);
  EXPECT_EQ(orientation_of(upright), 1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, true)));
  EXPECT_EQ(read_all(path), upright);
  // No temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().filename(), "photo.jpg");
}

TEST_F(PhotoRotate, PngIsTurnedAndOtherKindsAreRefused) {
  const fs::path png = picture("chart.png", "png", 5, 3);
  ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(png, true)));
  int width = 0, height = 0;
  ASSERT_NE(gdk_pixbuf_get_file_info(png.c_str(), &width, &height), nullptr);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 5);

  const fs::path text = dir_ / "notes.txt";
  write_all(text, Bytes{'h', 'i'});
  EXPECT_TRUE(std::holds_alternative<PhotoRotateRefused>(photo_rotate(text, true)));
  // A damaged segment structure is refused and the file stays as it was.
  const fs::path broken = dir_ / "broken.jpg";
  const Bytes damaged{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x'};
  write_all(broken, damaged);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateRefused>(photo_rotate(broken, true)));
  EXPECT_EQ(read_all(broken), damaged);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateFailed>(photo_rotate(dir_ / "missing.jpg", true)));
}

TEST_F(PhotoRotate, OrientationStoredAsLongIsRefusedUnchanged) {
  Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  Bytes jpeg{0xFF, 0xD8};
  const auto segment = exif_app1_segment(tiff).value();
  jpeg.insert(jpeg.end(), segment.begin(), segment.end());
  jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
  const fs::path path = dir_ / "long.jpg";
  write_all(path, jpeg);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateRefused>(photo_rotate(path, true)));
  EXPECT_EQ(read_all(path), jpeg);
}

// When the new file cannot be made the photo is left whole.
TEST_F(PhotoRotate, AFolderThatRefusesNewFilesLeavesThePhotoWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const fs::path path = jpeg_with_comment();
  const Bytes original = read_all(path);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateFailed>(photo_rotate(path, true)));
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(read_all(path), original);
}

}  // namespace
}  // namespace tw
