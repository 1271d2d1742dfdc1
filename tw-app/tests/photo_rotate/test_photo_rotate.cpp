/*
 * Exercises photo_rotate and the functions around it on real files in a scratch folder, and
 * compares the bytes, pixels and metadata found afterwards with values worked out here. JPEG
 * results are read by a small EXIF scanner, and PNG files are built and parsed by a hand-written
 * encoder and decoder on top of zlib. A global environment must first set the trace path and the
 * helper program. The fixture then gives each test an empty folder and removes it afterwards. The
 * last test hands a batch to the rotate task and runs the main loop until the callback reports.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tw-app/photo_rotate/photo_rotate.hpp"
#include "tw-app/photo_rotate/rotate_task.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// Pictures are decoded as the program decodes them: in helper processes of the built program,
// with the picture trace on so that the road taken shows.
class HelperEnvironment : public ::testing::Environment {
 public:
  // The trace path goes into the environment before a test body runs, since read_trace looks it up
  // there. TW_PROGRAM has to be set by whoever starts the tests; a fatal failure here keeps
  // googletest from running the tests at all.
  void SetUp() override {
    GLibPtr<char> dir{g_dir_make_tmp("tw-rotate-trace-XXXXXX", nullptr)};
    ASSERT_TRUE(dir);
    g_setenv("TW_THUMBNAIL_TRACE", (std::string(dir.get()) + "/trace.log").c_str(), TRUE);
    const char* program = g_getenv("TW_PROGRAM");
    ASSERT_NE(program, nullptr);
    use_helper_program(program);
  }
};
// Registered while globals are initialised, before the tests start. Googletest takes ownership of
// the object, so nothing here deletes it, and the variable exists only to make the call happen.
[[maybe_unused]] auto* const helper_environment = ::testing::AddGlobalTestEnvironment(new HelperEnvironment);

// Gives the whole trace so far, or an empty string while no file exists. A test notes the length
// before its action and looks only at what was added after it.
std::string read_trace() {
  std::ifstream in(g_getenv("TW_THUMBNAIL_TRACE"));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces the old content. The stream is a temporary that closes at the end of the statement, so
// the bytes can be read back as soon as this returns.
void write_all(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The orientation stored in the file's first EXIF directory, or 0.
int orientation_of(const Bytes& jpeg) {
  // Starts after the two-byte start marker and tries every offset instead of walking the segments.
  // A match needs FF E1 and, past the two length bytes, the E that begins the Exif signature.
  for (std::size_t i = 2; i + 24 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xE1 || jpeg[i + 4] != 'E') continue;
    // Marker (2), length (2) and the signature with its two zero bytes (6) make 10 bytes. Offsets
    // inside the TIFF data count from here.
    const std::size_t tiff = i + 10;
    const bool little = jpeg[tiff] == 'I';
    // Shifts bind tighter than the bitwise or, so no brackets are needed. The bytes 12 01 read as
    // 0x0112, which is 274, in little-endian order and as 0x1201 in big-endian order.
    auto u16 = [&](std::size_t at) { return little ? jpeg[at] | jpeg[at + 1] << 8 : jpeg[at] << 8 | jpeg[at + 1]; };
    auto u32 = [&](std::size_t at) {
      return little ? jpeg[at] | jpeg[at + 1] << 8 | jpeg[at + 2] << 16 | jpeg[at + 3] << 24
                    : jpeg[at] << 24 | jpeg[at + 1] << 16 | jpeg[at + 2] << 8 | jpeg[at + 3];
    };
    const std::size_t ifd = tiff + static_cast<std::size_t>(u32(tiff + 4));
    // A directory is a two-byte count followed by 12-byte entries, each with its tag at 0 and its
    // value at 8. Tag 274 is the orientation; as a 16-bit value it sits in the first two bytes of
    // the value field in either byte order.
    for (int e = 0; e < u16(ifd); ++e)
      if (u16(ifd + 2 + 12 * e) == 274) return u16(ifd + 2 + 12 * e + 8);
    // The first EXIF segment decides: if it has no orientation, later segments are not searched.
    return 0;
  }
  return 0;
}


// PNG files written and read here by hand, so that depth, chunks and pixels are checked
// without the library that does the turning.
struct PngChunk {
  std::string type;
  Bytes data;
  // Lets whole chunk lists be compared with EXPECT_EQ, so type, data and order all count.
  bool operator==(const PngChunk&) const = default;
};
// Googletest finds this by its name and argument type when a comparison fails, and prints a size
// in place of a long run of bytes.
void PrintTo(const PngChunk& chunk, std::ostream* out) { *out << chunk.type << " (" << chunk.data.size() << " bytes)"; }
// A picture in unpacked form. Both coders rely on samples holding width * height * channels
// values, each within the range of depth, whatever the packing in the file.
struct PngPicture {
  std::uint32_t width = 0, height = 0;
  int depth = 8, colour = 2;  // colour type 2: RGB, 3: palette
  std::vector<std::uint16_t> samples;  // row by row, one per sample (a palette index for type 3)
  std::vector<PngChunk> before, after;  // ancillary chunks before and after the image data
};

int channels_of(int colour) { return colour == 2 ? 3 : colour == 6 ? 4 : colour == 4 ? 2 : 1; }
// Rounds up to whole bytes, as each PNG row starts on a new byte: 5 palette pixels of 2 bits are
// 10 bits, and (10 + 7) / 8 gives 2 bytes.
std::size_t row_bytes(const PngPicture& p) { return (p.width * channels_of(p.colour) * p.depth + 7) / 8; }

// Most significant byte first, as PNG stores its numbers: 2835 is written as 00 00 0B 13.
void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
}
std::uint32_t get32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}
// The stored length covers the data alone while the checksum covers type and data, which is why
// start is taken after the length has been written.
void put_chunk(Bytes& out, const PngChunk& c) {
  put32(out, static_cast<std::uint32_t>(c.data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), c.type.begin(), c.type.end());
  out.insert(out.end(), c.data.begin(), c.data.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
// compressBound gives the largest size the result can have. compress then stores the real size in
// the same variable, and the buffer is cut down to it.
Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

// Writes signature, header, the chunks of before, one IDAT, the chunks of after and the end chunk.
// The position of a chunk relative to the IDAT is what decode_png later uses to sort it into
// before or after.
Bytes encode_png(const PngPicture& p) {
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  put32(header, p.width);
  put32(header, p.height);
  // After depth and colour type come compression, filter method and interlacing, all 0; decode_png
  // accepts only pictures that are not interlaced.
  header.insert(header.end(), {static_cast<std::uint8_t>(p.depth), static_cast<std::uint8_t>(p.colour), 0, 0, 0});
  put_chunk(out, {"IHDR", header});
  for (const PngChunk& c : p.before) put_chunk(out, c);
  Bytes raw;
  const std::size_t per_row = p.width * channels_of(p.colour);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    raw.push_back(0);  // no filter
    Bytes row(row_bytes(p));
    for (std::size_t i = 0; i < per_row; ++i) {
      const std::uint16_t v = p.samples[y * per_row + i];
      if (p.depth == 16) {
        row[2 * i] = static_cast<std::uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = i * static_cast<std::size_t>(p.depth);
        // Packs from the high bits down. At depth 2 the samples 0, 3, 2, 1 are shifted by 6, 4, 2
        // and 0 and give 0x39, and a fifth sample starts the next byte. The row must start zeroed
        // because the bits are or-ed in, and a sample wider than depth would spill into its
        // neighbour.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - p.depth - bit % 8));
      }
    }
    raw.insert(raw.end(), row.begin(), row.end());
  }
  put_chunk(out, {"IDAT", deflated(raw)});
  for (const PngChunk& c : p.after) put_chunk(out, c);
  put_chunk(out, {"IEND", {}});
  return out;
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. Ties go to
// a, then b, as the PNG format demands. With 10, 20 and 15 the estimate is 15, so c is chosen.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The picture back from a file: every chunk but the header and image data lands in `before`
// or `after` by where it stood.
std::optional<PngPicture> decode_png(const Bytes& file) {
  PngPicture p;
  Bytes compressed;
  bool seen_data = false;
  // The first chunk follows the 8-byte signature. Length, type and checksum take 12 bytes, so a
  // shorter remainder cannot hold another chunk.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = get32(file.data() + at);
    PngChunk c{std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8)),
               Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))};
    at += 12 + length;
    if (c.type == "IHDR") {
      p.width = get32(c.data.data());
      p.height = get32(c.data.data() + 4);
      p.depth = c.data[8];
      p.colour = c.data[9];
      if (c.data[12] != 0) return std::nullopt;  // interlaced output is not read here
    } else if (c.type == "IDAT") {
      seen_data = true;
      // The image data may be split over several IDAT chunks that form one zlib stream, so the
      // pieces are joined before they are inflated.
      compressed.insert(compressed.end(), c.data.begin(), c.data.end());
    } else if (c.type == "IEND") {
      break;
    } else {
      (seen_data ? p.after : p.before).push_back(c);
    }
  }
  const std::size_t stride = row_bytes(p);
  // Filters refer to the matching byte one whole pixel back, with a minimum of one byte: 8-bit
  // RGBA gives 4, and 2-bit palette pixels give 2 / 8 = 0, raised to 1.
  const std::size_t bpp = std::max<std::size_t>(1, channels_of(p.colour) * p.depth / 8);
  // One filter byte precedes each row, hence stride + 1. Data that inflates to fewer bytes than
  // this makes the function return nothing.
  uLongf size = static_cast<uLongf>((stride + 1) * p.height);
  Bytes raw(size);
  if (uncompress(raw.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
      size != raw.size())
    return std::nullopt;
  // The row above the first counts as all zeros, which is how previous starts.
  Bytes previous(stride), row(stride);
  const std::size_t per_row = p.width * channels_of(p.colour);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      const int x = raw[y * (stride + 1) + 1 + i];
      // These neighbours come from rows already restored, not from the filtered input, so bytes
      // must be handled from left to right and rows from top to bottom. Left of the first pixel
      // they count as 0.
      const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      const int add = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth(a, b, c);
      // The cast keeps the sum modulo 256, as the filters require: 200 + 100 becomes 44.
      row[i] = static_cast<std::uint8_t>(x + add);
    }
    for (std::size_t i = 0; i < per_row; ++i) {
      if (p.depth == 16) {
        p.samples.push_back(static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]));
      } else {
        const std::size_t bit = i * static_cast<std::size_t>(p.depth);
        // The reverse of the packing in encode_png. At depth 2 the second sample of 0x39 is
        // shifted down by 4 and masked with 3, which gives 3.
        p.samples.push_back(static_cast<std::uint16_t>((row[bit / 8] >> (8 - p.depth - bit % 8)) & ((1 << p.depth) - 1)));
      }
    }
    previous = row;
  }
  return p;
}

// The samples after a quarter turn to the right.
std::vector<std::uint16_t> turned_right(const PngPicture& p) {
  const std::size_t ch = channels_of(p.colour), w = p.width, h = p.height;
  std::vector<std::uint16_t> out(p.samples.size());
  // The result is h wide and w high. Its pixel (nx, ny) comes from column ny and row h - 1 - nx,
  // so the old bottom-left corner lands at the top left. In a 4 by 2 picture, new (0, 0) comes
  // from column 0, row 1, and new (1, 0) from column 0, row 0. The channels of a pixel move
  // together.
  for (std::size_t ny = 0; ny < w; ++ny)
    for (std::size_t nx = 0; nx < h; ++nx)
      for (std::size_t c = 0; c < ch; ++c) out[(ny * h + nx) * ch + c] = p.samples[((h - 1 - nx) * w + ny) * ch + c];
  return out;
}

// Keeps only names in the user namespace, so that attributes the system adds do not disturb a
// comparison. When listing fails, the map comes back empty.
std::map<std::string, Bytes> user_attributes(const fs::path& path) {
  std::map<std::string, Bytes> out;
  char names[4096];
  const ssize_t listed = ::listxattr(path.c_str(), names, sizeof names);
  // The names stand one after another, each closed by a zero byte, so the step is the length of
  // the name plus one.
  for (const char* n = names; listed > 0 && n < names + listed; n += std::strlen(n) + 1) {
    Bytes value(512);
    const ssize_t size = ::getxattr(path.c_str(), n, value.data(), value.size());
    if (size < 0) continue;
    // The returned size sets the length, because a value may itself contain zero bytes.
    value.resize(static_cast<std::size_t>(size));
    if (std::string_view(n).starts_with("user.")) out[n] = value;
  }
  return out;
}

class PhotoRotate : public ::testing::Test {
 protected:
  // The process id keeps test programs running side by side out of each other's folders. Anything
  // left under that name by an earlier run is removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tw-rotate-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test may have stopped while the folder was read-only; without write permission its entries
    // could not be deleted.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  // Saves a picture of one flat colour, enough for checks on size and metadata but not on where
  // pixels go. The save is checked with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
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
    // The segment length, 7, counts its own two bytes and the five letters.
    const Bytes comment{0xFF, 0xFE, 0x00, 0x07, 'h', 'e', 'l', 'l', 'o'};
    bytes.insert(bytes.begin() + 2, comment.begin(), comment.end());
    write_all(path, bytes);
    return path;
  }
  fs::path dir_;
};

// Each list holds the result for old orientations 1 to 8 in order. The two undo each other:
// clockwise takes 1 to 6, and counterclockwise takes 6 back to 1. Values outside 1 to 8 count as
// upright, so 0 turned right gives 6 and 9 turned left gives 8.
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

// Directory entries are copied whole, as many as the data holds, and sorted by their tag read in
// the file's byte order, equal tags kept in their order.
TEST(IfdEntries, AreCopiedAndSortedInTheFilesByteOrder) {
  using Bytes = std::vector<std::uint8_t>;
  // The mark in the last byte is no part of the tag. It tells two entries with equal tags apart
  // after sorting.
  const auto entry = [](std::uint8_t a, std::uint8_t b, std::uint8_t mark) {
    Bytes e(12, 0);
    e[0] = a;
    e[1] = b;
    e[11] = mark;
    return e;
  };
  // Tags 0x0201, 0x0102 and 0x0201 again in little-endian order; read big-endian they are 0x0102,
  // 0x0201 and 0x0102.
  Bytes tiff = {0xAA, 0xBB};
  for (const Bytes& e : {entry(0x01, 0x02, 1), entry(0x02, 0x01, 2), entry(0x01, 0x02, 3)})
    tiff.insert(tiff.end(), e.begin(), e.end());
  // Two leading bytes and three entries make 38 bytes, so only three of the five entries asked for
  // fit. Offset 14 in the next check is 2 + 12, the second entry.
  EXPECT_EQ(read_ifd_entries(tiff, 2, 5).size(), 3u) << "no entry past the data";
  EXPECT_EQ(read_ifd_entries(tiff, 14, 1), (std::vector<Bytes>{entry(0x02, 0x01, 2)}));
  const struct {
    bool little;
    std::vector<int> marks;
  } cases[] = {{true, {2, 1, 3}}, {false, {1, 3, 2}}};
  // Read little-endian, the entry marked 2 has the smallest tag and 1 and 3 tie, giving 2, 1, 3.
  // Read big-endian, 1 and 3 tie for the smallest, giving 1, 3, 2.
  for (const auto& c : cases) {
    std::vector<Bytes> entries = read_ifd_entries(tiff, 2, 3);
    sort_ifd_entries(entries, c.little);
    std::vector<int> marks;
    for (const Bytes& e : entries) marks.push_back(e[11]);
    EXPECT_EQ(marks, c.marks) << c.little;
  }
}

TEST_F(PhotoRotate, JpegTurnsOnlyItsOrientationAndKeepsEveryOtherByte) {
  const fs::path path = jpeg_with_comment();
  const Bytes original = read_all(path);
  // A mode chosen by hand, so that the check after the turn shows it was carried over to the
  // result.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, true)));
  Bytes turned = read_all(path);
  EXPECT_EQ(orientation_of(turned), 6);
  // The image data and the comment are carried over unchanged after the new EXIF segment.
  EXPECT_TRUE(std::search(turned.begin(), turned.end(), original.begin() + 2, original.end()) != turned.end());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Turning back leaves orientation 1 inside the new EXIF segment, not the original file without
  // that segment. The next comparison is therefore made with this state.
  ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, false)));
  const Bytes upright = read_all(path);
  EXPECT_EQ(orientation_of(upright), 1);
  // Four right turns pass through 6, 3 and 8 back to 1. Equal bytes at the end show that repeated
  // turns rewrite the stored value and do not pile up segments.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, true)));
  EXPECT_EQ(read_all(path), upright);
  // No temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().filename(), "photo.jpg");
}

TEST_F(PhotoRotate, TheAccessListStaysWithThePhoto) {
  const fs::path path = jpeg_with_comment();
  const std::string acl = "setfacl -m u:nobody:r " + path.string() + " 2>/dev/null";
  if (std::system(acl.c_str()) != 0) GTEST_SKIP() << "this file system keeps no access lists";
  // Reads the list through getfacl, without its header lines, so that only the entries are
  // compared.
  auto entries = [&] {
    std::string out;
    FILE* pipe = ::popen(("getfacl -cp " + path.string() + " 2>/dev/null").c_str(), "r");
    char line[256];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) out += line;
    if (pipe != nullptr) ::pclose(pipe);
    return out;
  };
  const std::string before = entries();
  // Makes sure the added entry really is listed; otherwise two empty outputs would compare as
  // equal.
  ASSERT_NE(before.find("user:nobody:r--"), std::string::npos) << before;
  ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, true)));
  EXPECT_EQ(entries(), before);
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
  // The APP1 segment claims 0xFFFF bytes, yet only two bytes follow its length field.
  const Bytes damaged{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x'};
  write_all(broken, damaged);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateRefused>(photo_rotate(broken, true)));
  EXPECT_EQ(read_all(broken), damaged);
  // A file that is not there counts as a failure, not as a refusal: the two results are kept
  // apart.
  EXPECT_TRUE(std::holds_alternative<PhotoRotateFailed>(photo_rotate(dir_ / "missing.jpg", true)));
}

// A PNG is outside input: its pixels are decoded through the picture guard, in a decoder
// helper, at full size, and come back turned.
TEST_F(PhotoRotate, APngIsDecodedInAHelper) {
  PngPicture p;
  p.width = 4;
  p.height = 2;
  p.colour = 6;
  // 4 by 2 pixels of four channels need 32 samples. Since 37 is odd, all 32 values differ, so a
  // pixel or channel in the wrong place changes the result.
  for (int i = 0; i < 32; ++i) p.samples.push_back(static_cast<std::uint16_t>((i * 37 + 11) % 256));
  const fs::path path = dir_ / "sketch.png";
  write_all(path, encode_png(p));
  // The trace may already hold lines from earlier pictures; only the text added after this point
  // is searched.
  const std::size_t before = read_trace().size();
  ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path, true)));
  const std::string trace = read_trace().substr(before);
  EXPECT_NE(trace.find(" decode-request 2147483647x2147483647\n"), std::string::npos) << trace;
  const auto turned = decode_png(read_all(path));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width, 2u);
  EXPECT_EQ(turned->height, 4u);
  EXPECT_EQ(turned->colour, 6);
  EXPECT_EQ(turned->samples, turned_right(p));
}

TEST_F(PhotoRotate, OrientationStoredAsLongIsRefusedUnchanged) {
  // A little-endian directory with one entry: tag 0x0112, type 4 (a 32-bit number), count 1, value
  // 1. Orientation is normally type 3, a 16-bit number.
  Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  Bytes jpeg{0xFF, 0xD8};
  const auto segment = exif_app1_segment(tiff).value();
  jpeg.insert(jpeg.end(), segment.begin(), segment.end());
  // A bare start-of-scan segment and the end marker complete the JPEG structure, leaving the type
  // of the orientation entry as its odd part.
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
  // With read and search permission the photo can still be found and opened, but no new name can
  // be created beside it.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateFailed>(photo_rotate(path, true)));
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(read_all(path), original);
}

// Puts a zero byte between parts, as PNG text chunks separate their fields. An empty last part
// therefore leaves a closing zero: Comment and an empty part give the keyword with its terminator.
Bytes joined(std::initializer_list<std::string_view> parts) {
  Bytes out;
  for (std::string_view part : parts) {
    if (!out.empty()) out.push_back(0);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// What a turn keeps: the photo's user attributes (its colour tag among them), a link as a link
// with its photo turned, a PNG's profile, texts and colours with their transparency; a PNG of
// 16-bit samples, which the turn would cut to 8 bits, and a name that is not a regular file are
// refused, left as they were and, for the pipe, without waiting on it.
TEST_F(PhotoRotate, TurningKeepsWhatThePhotoHolds) {
  // The second value has a zero byte in the middle, so a copy that stopped at the end of a C
  // string would be noticed.
  const std::map<std::string, Bytes> tags = {{"user.xdg.tags", text_bytes("red")},
                                             {"user.tidewell.note", Bytes{'a', 0, 'b'}}};
  const fs::path probe = dir_ / "probe";
  write_all(probe, {});
  // Tries one attribute on a throwaway file. Where that fails, tag and tags_kept do nothing and
  // the remaining checks still run.
  const bool attributes = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  if (!attributes) std::cerr << "this file system keeps no user attributes: they are not checked\n";
  const auto tag = [&](const fs::path& path) {
    if (!attributes) return;
    for (const auto& [name, value] : tags)
      ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
  };
  const auto tags_kept = [&](const fs::path& path) {
    if (!attributes) return;
    EXPECT_EQ(user_attributes(path), tags);
  };

  PngPicture profiled;  // a colour profile, texts before and after the pixels, a density
  profiled.width = 3;
  profiled.height = 2;
  for (int i = 0; i < 18; ++i) profiled.samples.push_back(static_cast<std::uint16_t>((0x12 + 0x0B * i) % 256));
  // An iCCP chunk holds a name, a zero, a compression method of 0 and the deflated profile. The
  // zTXt chunk further down has the same shape, with a keyword and a text.
  Bytes profile = joined({"Photo profile", ""});
  profile.push_back(0);
  const Bytes icc = deflated(Bytes(132, 7));
  profile.insert(profile.end(), icc.begin(), icc.end());
  Bytes density;
  put32(density, 2835);
  put32(density, 3780);
  density.push_back(1);
  Bytes comment = joined({"Comment", ""});
  comment.push_back(0);
  const Bytes said = deflated(text_bytes("taken at dawn"));
  comment.insert(comment.end(), said.begin(), said.end());
  Bytes author = joined({"Author", ""});
  // The two zeros are the compression flag and method of an iTXt chunk, so its text is stored
  // plain. Language, translated keyword and text follow, separated by zero bytes.
  author.insert(author.end(), {0, 0});
  const Bytes rest = joined({"en", "Author", "Ana"});
  author.insert(author.end(), rest.begin(), rest.end());
  profiled.before = {{"iCCP", profile}, {"tEXt", joined({"Title", "Harbour"})}, {"pHYs", density}};
  profiled.after = {{"zTXt", comment}, {"iTXt", author}};
  std::vector<PngChunk> profiled_before = profiled.before;
  // 3780 is 0x0EC4 and 2835 is 0x0B13. The original stored 2835 across and 3780 down, and a
  // quarter turn swaps them; the last byte, the unit, stays 1.
  profiled_before[2].data = {0, 0, 0x0E, 0xC4, 0, 0, 0x0B, 0x13, 1};  // across and down trade places

  PngPicture deep = profiled;  // 16-bit samples
  deep.depth = 16;
  deep.samples.clear();
  // The largest value, 0x1203 + 17 * 0x0B11 = 52772, still fits into 16 bits.
  for (int i = 0; i < 18; ++i) deep.samples.push_back(static_cast<std::uint16_t>(0x1203 + 0x0B11 * i));

  PngPicture indexed;  // two-bit palette indices in rows that end inside a byte, with transparency
  indexed.width = 5;
  indexed.height = 3;
  indexed.depth = 2;
  indexed.colour = 3;
  for (std::uint32_t i = 0; i < 15; ++i) indexed.samples.push_back(static_cast<std::uint16_t>((i * 3 + i / 5) % 4));
  // Opacity is listed by palette index, so index 1 is green at 128 and index 2 is blue at 0.
  const Bytes palette{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, opacity{255, 128, 0, 255};
  indexed.before = {{"PLTE", palette}, {"tRNS", opacity}, {"tEXt", joined({"Title", "Dots"})}};
  // The same picture in RGBA, as it comes back: every index its palette colour and opacity.
  PngPicture expanded = indexed;
  expanded.depth = 8;
  expanded.colour = 6;
  // Index 1 becomes 0, 255, 0, 128. Index 2 becomes 0, 0, 255, 0: its colour is expected to
  // survive even though it is fully transparent.
  expanded.samples.clear();
  for (std::uint16_t index : indexed.samples)
    expanded.samples.insert(expanded.samples.end(), {palette[3 * index], palette[3 * index + 1],
                                                      palette[3 * index + 2], opacity[index]});
  // The palette and its transparency are now part of the samples, so of the chunks only the text
  // is expected back.
  expanded.before = {{"tEXt", joined({"Title", "Dots"})}};

  // `written` is the file made; `picture` what it reads as once turned, `before` its chunks
  // before the pixels.
  const auto png_case = [&](const char* name, const PngPicture& written, const PngPicture& picture,
                            const std::vector<PngChunk>& before) {
    // Both functions run long after png_case has returned. They refer to pictures and helpers that
    // live until the test ends, and hold their own copy of the expected chunk list.
    return std::pair{std::function<fs::path()>([this, name, &written, &tag] {
                       const fs::path path = dir_ / name;
                       write_all(path, encode_png(written));
                       tag(path);
                       return path;
                     }),
                     std::function<void(const fs::path&)>([&picture, before, &tags_kept](const fs::path& path) {
                       const auto turned = decode_png(read_all(path));
                       ASSERT_TRUE(turned);
                       EXPECT_EQ(turned->width, picture.height);
                       EXPECT_EQ(turned->height, picture.width);
                       EXPECT_EQ(turned->depth, picture.depth);
                       EXPECT_EQ(turned->colour, picture.colour);
                       EXPECT_EQ(turned->samples, turned_right(picture));
                       EXPECT_EQ(turned->before, before);
                       EXPECT_EQ(turned->after, picture.after);
                       tags_kept(path);
                     })};
  };
  const auto [profiled_make, profiled_check] = png_case("profiled.png", profiled, profiled, profiled_before);
  // Written with palette indices but checked against the RGBA form, which is what the turn gives
  // back.
  const auto [indexed_make, indexed_check] = png_case("indexed.png", indexed, expanded, expanded.before);
  const Bytes deep_file = encode_png(deep);

  // One row of the table: make creates the file just before its turn, check looks at it
  // afterwards, and turned says whether the turn should be done or refused.
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // the name handed to the turn
    std::function<void(const fs::path&)> check;
    bool turned = true;
  };
  const Case cases[] = {
      {"tagged photo",
       [&] {
         const fs::path path = jpeg_with_comment();
         tag(path);
         return path;
       },
       [&](const fs::path& path) {
         EXPECT_EQ(orientation_of(read_all(path)), 6);
         tags_kept(path);
       }},
      {"link to a photo",
       [&] {
         fs::create_directories(dir_ / "photos");
         fs::rename(jpeg_with_comment(), dir_ / "photos" / "photo.jpg");
         tag(dir_ / "photos" / "photo.jpg");
         // The target is relative to the folder of the link. The check compares this text, so a
         // link replaced by a regular file or pointed elsewhere would fail.
         fs::create_symlink("photos/photo.jpg", dir_ / "shortcut.jpg");
         return dir_ / "shortcut.jpg";
       },
       [&](const fs::path& link) {
         ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
         EXPECT_EQ(fs::read_symlink(link), "photos/photo.jpg");
         EXPECT_EQ(orientation_of(read_all(dir_ / "photos" / "photo.jpg")), 6);
         tags_kept(dir_ / "photos" / "photo.jpg");
       }},
      {"PNG with a profile", profiled_make, profiled_check},
      {"indexed PNG", indexed_make, indexed_check},
      {"16-bit PNG",
       [&] {
         write_all(dir_ / "deep.png", deep_file);
         return dir_ / "deep.png";
       },
       [&](const fs::path& path) { EXPECT_EQ(read_all(path), deep_file); },
       false},
      {"pipe",
       [&] {
         // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang
         // the test instead of failing it.
         EXPECT_EQ(::mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);
         return dir_ / "pipe.jpg";
       },
       [&](const fs::path& path) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path))); },
       false},
  };
  // The cases share one folder and run in order. A failed ASSERT on the result ends the whole
  // test, so the later cases are then not reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = c.make();
    const PhotoRotateResult result = photo_rotate(path, true);
    if (c.turned) {
      ASSERT_TRUE(std::holds_alternative<PhotoRotateDone>(result));
    } else {
      ASSERT_TRUE(std::holds_alternative<PhotoRotateRefused>(result));
    }
    c.check(path);
  }
  // Searches subfolders as well, because the photo behind the link lies in one of them.
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".rotating"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A photo too big to hold is refused before it is read, whatever it starts with.
TEST_F(PhotoRotate, APhotoOverTheLimitIsRefusedUnread) {
  // A genuine JPEG, so that its size is the only ground for refusal. Cut back to its first size at
  // the end, the same file is turned.
  const fs::path path = picture("huge.jpg", "jpeg", 4, 2);
  const auto size = fs::file_size(path);
  // Sparse: the file claims more than the limit without taking the disk.
  fs::resize_file(path, kMaxRotatedBytes + 1);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateRefused>(photo_rotate(path.string(), true)));
  EXPECT_EQ(fs::file_size(path), kMaxRotatedBytes + 1);
  fs::resize_file(path, size);
  EXPECT_TRUE(std::holds_alternative<PhotoRotateDone>(photo_rotate(path.string(), true)));
}

TEST(RotateFailureSentence, NamesTheFileWithInvalidBytesReplaced) {
  // The name is what follows the last slash, so a path ending in one gives an empty name. The lone
  // byte E9 is not valid UTF-8 and is replaced by U+FFFD, encoded as EF BF BD.
  const struct {
    std::string path, sentence;
  } cases[] = {
      {"/photos/cat.gif", "Could not rotate cat.gif: broken"},
      {"/photos/caf\xe9.gif", "Could not rotate caf\xef\xbf\xbd.gif: broken"},
      {"/photos/", "Could not rotate : broken"},
      {"plain.png", "Could not rotate plain.png: broken"},
  };
  for (const auto& c : cases) EXPECT_EQ(rotate_failure_sentence(c.path, "broken"), c.sentence) << c.path;
}

// Of three photos the second and third cannot be turned: the first is turned all the same and
// the window hears of the first failure alone, once.
TEST_F(PhotoRotate, OnlyTheFirstFailureIsToldAndTheOthersStillTurn) {
  const fs::path jpeg = picture("a.jpg", "jpeg", 4, 2);
  const fs::path gif = dir_ / "b.gif";
  write_all(gif, Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
  const fs::path bmp = dir_ / "c.bmp";
  write_all(bmp, Bytes{'B', 'M', 0, 0});
  const Bytes before = read_all(jpeg);
  // The callback is turned into a plain function pointer and so cannot capture anything; the list
  // needs static storage to be reachable from it. Clearing it covers repeated runs within one
  // process.
  static std::vector<std::optional<std::string>> told;
  told.clear();
  GObject* window = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  // The GIF stands first in the list and the JPEG second, so the JPEG is reached only if the task
  // goes on after a failure.
  rotate_pictures_task(window, {gif.string(), jpeg.string(), bmp.string()}, RotateDirection::Left,
                       +[](GObject*, const std::optional<std::string>& first) { told.push_back(first); });
  // Runs the main loop without blocking so that the result can be delivered. It stops at the first
  // report or after 5000 rounds with a pause of one millisecond each, so a missing report ends in
  // a failed check and not in a hang.
  for (int i = 0; i < 5000 && told.empty(); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  ASSERT_EQ(told.size(), 1u);
  // The BMP fails too, but the sentence names the earlier file in the list.
  EXPECT_EQ(told[0], "Could not rotate b.gif: This picture can't be rotated.");
  EXPECT_NE(read_all(jpeg), before);
  g_object_unref(window);
}

}  // namespace
}  // namespace tw
