// The resource reader on PE files built byte by byte: what opens, what each damaged or hostile
// structure gives, and which images a group yields.
#include "tw-core/icon_files/pe_resources.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace tw {
namespace {

using testing::Bytes;
using testing::PeLayout;
using testing::PeResource;
using testing::PeType;
namespace fs = std::filesystem;

// Writes built PE files into a folder of its own for each test, opens them with open_pe_resources
// and passes the result on to icon_group_ids, read_icon_group and read_at_rva. Headers and
// directories that do not fit are reported at opening, while damage inside one group shows only
// when that group is read. Success is written as nullopt wherever a test compares error kinds. The
// folder name carries the process id and the test name, so test processes running side by side
// stay apart. The last test leaves PE files aside and drives BoundedFile directly.
class PeResources : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pe-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const Bytes& bytes, const char* name = "file.dll") {
    const std::string path = (dir_ / name).string();
    testing::write_file(path, bytes);
    return path;
  }
  fs::path dir_;
};

// The content is no real picture: reading a group does not decode its images, and the fill byte
// only tells them apart.
Bytes image(std::uint8_t fill, std::size_t size = 40) { return Bytes(size, fill); }

// A file with groups 1 (images 10, 11) and 2 (image 12).
PeLayout two_groups() {
  PeLayout layout;
  // Resource type 14 holds icon groups and type 3 the single images. A group entry gives width,
  // height, bit count and the ID of an image under type 3.
  layout.types = {
      {14, true, {{1, {testing::icon_group({{16, 16, 32, 10}, {0, 0, 32, 11}})}}, {2, {testing::icon_group({{32, 32, 8, 12}})}}}},
      {3, true, {{10, {image(1)}}, {11, {image(2, 300)}}, {12, {image(3)}}}},
  };
  return layout;
}

// Gives nullopt when the file opens, so a table can list good and bad files in one column.
std::optional<PeErrorKind> open_error(const std::string& path) {
  auto pe = open_pe_resources(path);
  if (pe) return std::nullopt;
  return pe.error().kind;
}

TEST_F(PeResources, AGroupGivesItsImagesInOrderWithTheirSizes) {
  auto pe = open_pe_resources(write(testing::build_pe(two_groups())));
  ASSERT_TRUE(pe) << int(pe.error().kind);
  EXPECT_EQ(icon_group_ids(*pe), (std::vector<std::uint16_t>{1, 2}));
  auto group = read_icon_group(*pe, 1);
  // The answer has three levels: an error for a damaged group, an empty optional for a group that
  // does not exist, and otherwise a list, which may itself be empty. This is why the images are
  // reached through two dereferences.
  ASSERT_TRUE(group && *group);
  ASSERT_EQ((*group)->size(), 2u);
  EXPECT_EQ((**group)[0].data, image(1));
  EXPECT_EQ((**group)[0].width, 16);
  EXPECT_EQ((**group)[1].data, image(2, 300));
  EXPECT_EQ((**group)[1].width, 256) << "a width byte of 0 is 256";
  EXPECT_EQ((**group)[1].height, 256);
  EXPECT_EQ((**group)[1].bit_count, 32);
  auto missing = read_icon_group(*pe, 7);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing) << "no such group";
}

TEST_F(PeResources, HeadersThatDoNotFitAreRefusedByKind) {
  struct Case {
    const char* what;
    PeLayout layout;
    std::optional<PeErrorKind> error;
  };
  // Each row starts from a fresh valid layout and changes it, so the error can be traced to that
  // change.
  auto with = [](auto change) {
    PeLayout layout = two_groups();
    change(layout);
    return layout;
  };
  // The fixed part of the optional header is 96 bytes in PE32 and 112 in PE32+. Data directories
  // of 8 bytes follow, with the resource entry third, so it ends at 112 + 24 and a header of 112 +
  // 23 cuts it. A count of two directories instead means that there is no such entry, which is
  // NoIcons and not Malformed. The 95 extra sections join the resource section to make 96.
  Case cases[] = {
      {"96 sections", with([](PeLayout& l) { l.extra_sections = 95; }), std::nullopt},
      {"97 sections", with([](PeLayout& l) { l.extra_sections = 96; }), PeErrorKind::LimitExceeded},
      {"PE32 with its full header", with([](PeLayout& l) { l.magic = 0x10B; }), std::nullopt},
      {"PE32 header of 95 bytes", with([](PeLayout& l) { l.magic = 0x10B; l.optional_size = 95; }), PeErrorKind::Malformed},
      {"PE32+ header of 111 bytes", with([](PeLayout& l) { l.optional_size = 111; }), PeErrorKind::Malformed},
      {"directories cut before the resource entry", with([](PeLayout& l) { l.optional_size = 112 + 23; }), PeErrorKind::Malformed},
      {"another magic", with([](PeLayout& l) { l.magic = 0x107; }), PeErrorKind::NotExecutable},
      {"two data directories", with([](PeLayout& l) { l.rva_count = 2; }), PeErrorKind::NoIcons},
      {"resource address 0", with([](PeLayout& l) { l.resource_address_zero = true; }), PeErrorKind::NoIcons},
      {"resource size 0", with([](PeLayout& l) { l.resource_size_zero = true; }), PeErrorKind::NoIcons},
      {"icons but no groups", with([](PeLayout& l) { l.types.erase(l.types.begin()); }), PeErrorKind::NoIcons},
      {"groups but no icons", with([](PeLayout& l) { l.types.pop_back(); }), PeErrorKind::NoIcons},
      {"the root's named entries are passed over", with([](PeLayout& l) { l.root_named_entries = 2; }), std::nullopt},
      {"a type's named resources are passed over", with([](PeLayout& l) { l.types[1].named_entries = 1; }), std::nullopt},
      {"an ID word of 0x10000", with([](PeLayout& l) { l.types[1].resources[0].id = 0x10000; }), PeErrorKind::Malformed},
      {"the directory beyond the raw data", with([](PeLayout& l) { l.raw_size = 8; }), PeErrorKind::Malformed},
  };
  for (const Case& c : cases) EXPECT_EQ(open_error(write(testing::build_pe(c.layout))), c.error) << c.what;

  // A group entry without the subdirectory bit gives way to a later one with it.
  PeLayout later = two_groups();
  // The copy keeps the group type but loses the subdirectory bit and its resources. Placed in
  // front, it would hide both groups if the search stopped at the first entry of that type.
  PeType flat = later.types[0];
  flat.subdirectory = false;
  flat.resources.clear();
  later.types.insert(later.types.begin(), flat);
  auto pe = open_pe_resources(write(testing::build_pe(later)));
  ASSERT_TRUE(pe);
  EXPECT_EQ(icon_group_ids(*pe).size(), 2u);
}

// Headers and directories far into the file, past what is read at opening, read the same.
TEST_F(PeResources, HeadersAndDirectoriesFarIntoTheFileReadTheSame) {
  const struct {
    const char* what;
    // Where the PE header begins; 64 puts it directly behind the DOS header.
    std::uint32_t header_at;
    bool large_resource_first;  // its data puts the icon directories 40 KB into the section
  } cases[] = {
      {"headers after a long DOS stub", 9000, false},
      {"the section table across the first 4 KiB", 4096 - 200, false},
      {"directories after a large resource", 64, true},
      {"both", 9000, true},
  };
  for (const auto& c : cases) {
    PeLayout layout = two_groups();
    layout.header_at = c.header_at;
    if (c.large_resource_first) layout.types.insert(layout.types.begin(), PeType{10, true, {{1, {image(7, 40000)}}}});
    auto pe = open_pe_resources(write(testing::build_pe(layout)));
    ASSERT_TRUE(pe) << c.what << ": " << int(pe.error().kind);
    EXPECT_EQ(icon_group_ids(*pe), (std::vector<std::uint16_t>{1, 2})) << c.what;
    auto group = read_icon_group(*pe, 1);
    ASSERT_TRUE(group && *group) << c.what;
    ASSERT_EQ((*group)->size(), 2u) << c.what;
    // Comparing the second image's 300 bytes shows that the data addresses, and not only the
    // directories, are followed correctly.
    EXPECT_EQ((**group)[1].data, image(2, 300)) << c.what;
  }
}

TEST_F(PeResources, FilesThatAreNoExecutablesAndFilesTooLarge) {
  EXPECT_EQ(open_error((dir_ / "missing.dll").string()), PeErrorKind::Io);
  EXPECT_EQ(open_error(dir_.string()), PeErrorKind::NotExecutable) << "a folder";
  // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
  // opened it that way would hang the test.
  ASSERT_EQ(mkfifo((dir_ / "pipe.dll").c_str(), 0600), 0);
  EXPECT_EQ(open_error((dir_ / "pipe.dll").string()), PeErrorKind::NotExecutable) << "a FIFO never blocks the reader";
  // A DOS header has 64 bytes. These 63 do not begin with "MZ" either, yet the answer is
  // Malformed, so the length is judged before the signature.
  EXPECT_EQ(open_error(write(Bytes(63, 'M'), "short.dll")), PeErrorKind::Malformed);
  Bytes not_mz = testing::build_pe(two_groups());
  not_mz[1] = 'Y';
  EXPECT_EQ(open_error(write(not_mz, "zm.dll")), PeErrorKind::NotExecutable);
  Bytes not_pe = testing::build_pe(two_groups());
  // The PE header starts at 64 here, so this is the third byte of its signature, normally 0: the
  // zeros after "PE" are compared as well.
  not_pe[66] = 'X';
  EXPECT_EQ(open_error(write(not_pe, "pe.dll")), PeErrorKind::NotExecutable);
  Bytes far = testing::build_pe(two_groups());
  // The field is little-endian and ends at byte 63, so this sets its highest byte and the offset
  // becomes at least 0x7F000000, nearly 2 GiB.
  far[63] = 0x7F;  // e_lfanew past the end
  EXPECT_EQ(open_error(write(far, "far.dll")), PeErrorKind::Malformed);

  // Sparse files: exactly 1 GiB opens, one byte more does not.
  const std::string limit = write(testing::build_pe(two_groups()), "limit.dll");
  // Growing the file leaves the PE data at its front untouched, so the size is all that differs
  // between the two checks.
  ASSERT_EQ(truncate(limit.c_str(), off_t(kPeFileLimit)), 0);
  EXPECT_EQ(open_error(limit), std::nullopt);
  ASSERT_EQ(truncate(limit.c_str(), off_t(kPeFileLimit) + 1), 0);
  EXPECT_EQ(open_error(limit), PeErrorKind::TooLarge);
}

TEST_F(PeResources, GroupLimitsAndImagesLeftOut) {
  PeLayout layout = two_groups();
  // All 65 entries name the same image, so the limit of 64 counts entries and not distinct images.
  std::vector<testing::GroupEntry> many(65, {16, 16, 32, 10});
  Bytes cut = testing::icon_group({{16, 16, 32, 10}, {16, 16, 32, 12}});
  // A group is 6 bytes of header and 14 for each entry: 6 + 2 * 14 = 34, and 33 leaves the second
  // entry incomplete.
  cut.resize(cut.size() - 1);
  Bytes too_long = testing::icon_group({{16, 16, 32, 10}});
  // The largest group allowed takes 6 + 64 * 14 = 902 bytes. With one entry and padding up to 903,
  // the length alone breaks the limit.
  too_long.resize(903);
  Bytes bad_type = testing::icon_group({{16, 16, 32, 10}});
  // Bytes 2 and 3 hold the type, 1 for icons; 2 stands for cursors.
  bad_type[2] = 2;
  layout.types[0].resources = {
      {3, {testing::icon_group(many)}},
      {4, {cut}},
      {5, {too_long}},
      {6, {bad_type}},
      {7, {testing::icon_group({{16, 16, 32, 10}, {48, 48, 32, 13}, {32, 32, 32, 99}, {24, 24, 32, 12}})}},
      {8, {testing::icon_group({}, 0)}},
      {9, {testing::icon_group({{16, 16, 32, 12}}), testing::icon_group({{16, 16, 32, 10}})}},
  };
  // One byte over the limit for a single image. Group 7 names it, along with image 99, which does
  // not exist.
  layout.types[1].resources.push_back({13, {image(9, kIconImageBytesLimit + 1)}});
  // The file opens in spite of its damaged groups, as their contents are not judged until
  // read_icon_group asks for them.
  auto pe = open_pe_resources(write(testing::build_pe(layout)));
  ASSERT_TRUE(pe);
  auto kind = [&](std::uint16_t id) -> std::optional<PeErrorKind> {
    auto group = read_icon_group(*pe, id);
    return group ? std::nullopt : std::optional(group.error().kind);
  };
  EXPECT_EQ(kind(3), PeErrorKind::LimitExceeded) << "65 images";
  EXPECT_EQ(kind(4), PeErrorKind::Malformed) << "the last entry cut off";
  EXPECT_EQ(kind(5), PeErrorKind::LimitExceeded) << "903 bytes";
  EXPECT_EQ(kind(6), PeErrorKind::Malformed);
  auto group = read_icon_group(*pe, 7);
  ASSERT_TRUE(group && *group);
  ASSERT_EQ((*group)->size(), 2u) << "the oversized image and the missing one are left out";
  EXPECT_EQ((**group)[0].data, image(1));
  EXPECT_EQ((**group)[1].data, image(3));
  // Of the entries for images 10, 13, 99 and 12, the first and the last remain. The width of 24
  // shows that each image kept the size from its own entry.
  EXPECT_EQ((**group)[1].width, 24);
  auto empty = read_icon_group(*pe, 8);
  ASSERT_TRUE(empty && *empty);
  // A group without images is still a group: the inner optional is filled and the list in it is
  // empty, unlike the answer for group 7 in the first test.
  EXPECT_TRUE((*empty)->empty());
  auto first_language = read_icon_group(*pe, 9);
  ASSERT_TRUE(first_language && *first_language);
  ASSERT_EQ((*first_language)->size(), 1u);
  EXPECT_EQ((**first_language)[0].data, image(3)) << "the first language's group";
}

TEST_F(PeResources, AddressesOnlyInsideARawSection) {
  auto pe = open_pe_resources(write(testing::build_pe(two_groups())));
  ASSERT_TRUE(pe);
  const PeSection section = pe->sections.back();
  EXPECT_TRUE(read_at_rva(*pe, section.virtual_address, section.raw_size));
  // The same length from 4 bytes further on ends 4 bytes past the raw data. The whole range is
  // refused, with no partial read.
  auto past = read_at_rva(*pe, section.virtual_address + 4, section.raw_size);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind, PeErrorKind::Malformed) << "a range running out of the section";
  auto before = read_at_rva(*pe, section.virtual_address - 1, 1);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().kind, PeErrorKind::Malformed);
  // The first address after the raw data: the readable range runs from virtual_address up to, but
  // not including, virtual_address + raw_size.
  auto beyond = read_at_rva(*pe, section.virtual_address + section.raw_size, 1);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().kind, PeErrorKind::Malformed) << "only inside the virtual size";
}

// Reads keep to the size taken at opening; a file that shrank since ends the read with an error.
TEST_F(PeResources, BoundedReadsStayInsideTheSizeTakenAtOpening) {
  Bytes bytes(100);
  // Each byte equals its offset, so a read from the wrong place cannot pass for the right one.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i);
  const std::string path = write(bytes, "hundred.bin");
  auto file = BoundedFile::open(path);
  ASSERT_TRUE(file);
  const struct {
    std::uint64_t offset;
    std::size_t length;
    bool in_range;
  } cases[] = {{90, 10, true}, {90, 11, false}, {100, 0, true}, {101, 0, false}, {~0ULL - 4, 10, false}};
  // A range may end exactly at the size, 90 + 10 = 100, and an empty read at 100 is fine, but at
  // 101 even an empty one is refused. The last case wraps: 2^64 - 5 plus 10 gives 5 in 64 bits,
  // which a check on the plain sum would take as in range.
  for (const auto& c : cases) {
    auto read = file->read_exact_at(c.offset, c.length);
    ASSERT_EQ(read.has_value(), c.in_range) << c.offset << "+" << c.length;
    if (read) EXPECT_EQ(*read, std::vector<std::uint8_t>(bytes.begin() + long(c.offset), bytes.begin() + long(c.offset + c.length)));
    else EXPECT_EQ(read.error().kind, BoundedFileError::OutOfRange);
  }
  // The size stays 100 for the open file, so 40 + 20 = 60 passes the range check. Only 10 of the
  // 20 bytes are left, which makes it an Io error and not OutOfRange.
  fs::resize_file(path, 50);
  auto shrunk = file->read_exact_at(40, 20);
  ASSERT_FALSE(shrunk);
  EXPECT_EQ(shrunk.error().kind, BoundedFileError::Io);
  EXPECT_EQ(shrunk.error().text, "failed to fill whole buffer");
}

}  // namespace
}  // namespace tw
