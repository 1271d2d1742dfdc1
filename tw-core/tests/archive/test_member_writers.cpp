// The members a rewrite writes afresh, checked in the bytes of the records and read back by
// Python's tarfile and zipfile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/archive/create/tar_writer.hpp"
#include "tw-core/archive/create/zip_writer.hpp"
#include "tw-core/archive/edit/member_writers.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveError::Kind;

// A source that gives `data` in pieces of at most `piece` bytes.
MemberFeed feed_of(const std::string& data, std::size_t piece = 7) {
  // The position lives behind a shared pointer, so the lambda can move it on without being
  // mutable, and copies of the feed read on from one common place.
  auto at = std::make_shared<std::size_t>(0);
  return [data, piece, at](std::span<std::uint8_t> buffer) -> long long {
    // Once the data is used up the last term is 0, so the feed returns 0 as its end. With the
    // default piece, 70,001 bytes take 10,000 reads of 7 and one of 1.
    const std::size_t n = std::min({buffer.size(), piece, data.size() - *at});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(*at), n, buffer.begin());
    *at += n;
    return static_cast<long long>(n);
  };
}

enum class Format { Tar, Zip };

// The rewrite's TAR or ZIP writer over `bytes`, as the rewrite makes them.
struct Writers {
  // The sinks hold a reference to `bytes`, so the string must outlive this object. Both writers
  // append to the same string, so one object serves one format at a time.
  explicit Writers(std::string& bytes) {
    const ArchiveSink sink = [&bytes](std::span<const std::uint8_t> out) {
      bytes.append(reinterpret_cast<const char*>(out.data()), out.size());
      return true;
    };
    tar.sink = sink;
    zip.sink = sink;
  }
  // The returned writer points into this object and must not be used after it is gone.
  RewriteWriter of(Format format) { return format == Format::Tar ? RewriteWriter(&tar) : RewriteWriter(&zip); }
  std::expected<void, ArchiveError> finish(Format format) {
    return format == Format::Tar ? finish_tar(tar) : finish_zip(zip);
  }
  TarWriter tar;
  ZipWriter zip;
};

class MemberWriters : public test::ArchiveScratch {};

TEST_F(MemberWriters, FileMembersKeepTheirModeAndAreCheckedAgainstTheirSize) {
  struct Case {
    const char* what;
    Format format;
    std::uint32_t mode;
    std::string data;
    std::uint64_t size;
    std::optional<Kind> failure;
    const char* check;  // Python that prints what the archive holds
    const char* expected;
  };
  const char* tar_check = "import tarfile\nfor m in tarfile.open('out'):\n print(m.name, oct(m.mode), m.size)";
  const char* zip_check =
      "import zipfile\nz=zipfile.ZipFile('out')\nfor i in z.infolist():\n print(i.filename, hex(i.external_attr), "
      "z.read(i).decode())";
  // Past one 64 KiB chunk of the writer, in short reads: every byte arrives in order.
  std::string pattern(70'001, '\0');
  // The pattern repeats every 251 bytes, which does not divide 65,536, so a chunk that is repeated
  // or swapped with another does not match the Python formula below.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 % 251);
  const char* pattern_check =
      "import tarfile\nt=tarfile.open('out')\nm=t.next()\nd=t.extractfile(m).read()\n"
      "print(m.size, d==bytes(i*7%251 for i in range(70001)))";
  // The ZIP values carry the Unix mode in their upper 16 bits: 0x81ed is octal 100755, a regular
  // file without set-user-ID, which would have made it 0x89ed. The data and the size are given
  // apart, so a case can make the source disagree with its declared size.
  const std::vector<Case> cases = {
      {"a member past one chunk comes out whole in TAR", Format::Tar, 0600, pattern, pattern.size(), std::nullopt,
       pattern_check, "70001 True\n"},
      {"set-user-ID survives in TAR", Format::Tar, 04755, "hello", 5, std::nullopt, tar_check,
       "f 0o4755 5\n"},
      {"ZIP files keep their permission bits, not set-user-ID", Format::Zip, 04755, "hello", 5, std::nullopt,
       zip_check, "f 0x81ed0000 hello\n"},
      {"a byte more than the size fails TAR", Format::Tar, 0644, "hello!", 5, Kind::SourceChanged, nullptr,
       nullptr},
      {"a byte fewer than the size fails TAR", Format::Tar, 0644, "hell", 5, Kind::SourceChanged, nullptr,
       nullptr},
      {"ZIP stores what the source gives", Format::Zip, 0644, "hello!", 5, std::nullopt, zip_check,
       "f 0x81a40000 hello!\n"},
      {"an empty TAR member is a header alone", Format::Tar, 0600, "", 0, std::nullopt, tar_check,
       "f 0o600 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    Writers writers(bytes);
    std::vector<FileProgress> seen;
    // The first number is what was already done before this member, so progress for a 5-byte
    // member ends at 105.
    MemberProgress progress{[&](const FileProgress& update) { seen.push_back(update); }, 100, 200, 1, 3, "Copying"};
    auto added = add_file_member(writers.of(c.format), "f", {1'700'000'000, c.mode, c.size}, feed_of(c.data), nullptr,
                                 progress);
    // The failing cases have null for `check` and `expected`, so they must leave the loop before
    // the archive is finished and handed to Python.
    if (c.failure) {
      ASSERT_FALSE(added);
      EXPECT_EQ(added.error().kind, *c.failure) << added.error().message();
      continue;
    }
    ASSERT_TRUE(added) << added.error().message();
    ASSERT_TRUE(writers.finish(c.format));
    if (c.format == Format::Tar) {
      ASSERT_GE(bytes.size(), 512u);
      // A TAR header keeps the mode at offset 100 as seven octal digits and a NUL, so 04755 reads
      // "0004755". The other TAR mode that gets this far is 0600.
      EXPECT_EQ(bytes.substr(100, 8), std::string("000") + (c.mode == 04755 ? "4755" : "0600") + '\0');
      if (c.size == 0) {
        EXPECT_EQ(bytes.size() % 512, 0u);
        EXPECT_EQ(bytes.find_first_not_of('\0', 512), std::string::npos) << "nothing follows the header";
      }
    }
    write(root_ / "out", bytes);
    EXPECT_EQ(run({"python3", "-c", c.check}), c.expected);
    if (c.size != 0) {
      ASSERT_FALSE(seen.empty());
      // The ZIP case that stores 6 bytes for a declared 5 still has to end at 105, not 106.
      EXPECT_EQ(seen.back().overall, 100 + c.size) << "the bytes done stop at the member's size";
    }
  }
}

TEST_F(MemberWriters, ACancelledMemberStopsBeforeItsNextRead) {
  for (const Format format : {Format::Tar, Format::Zip}) {
    std::string bytes;
    Writers writers(bytes);
    Ref<GCancellable> cancel = adopt(g_cancellable_new());
    int reads = 0;
    // The feed cancels during its own first read and returns 1 of the 10 declared bytes. The
    // writer still needs more, so it must notice the cancel before it asks again, which `reads`
    // confirms.
    MemberFeed source = [&](std::span<std::uint8_t> buffer) -> long long {
      ++reads;
      g_cancellable_cancel(cancel.get());
      buffer[0] = 'x';
      return 1;
    };
    auto added = add_file_member(writers.of(format), "f", {0, 0644, 10}, source, cancel.get());
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind, Kind::Cancelled);
    EXPECT_EQ(reads, 1);
  }
}

TEST_F(MemberWriters, FolderMembersCarryTheirMode) {
  std::string bytes;
  Writers writers(bytes);
  ASSERT_TRUE(add_folder_member(writers.of(Format::Tar), "d", 1'700'000'000, 01775));
  ASSERT_TRUE(writers.finish(Format::Tar));
  // The sticky bit of 01775 has to survive along with the permissions. The byte at offset 156 is
  // the TAR type flag, where '5' means a directory.
  EXPECT_EQ(bytes.substr(100, 8), std::string("0001775") + '\0');
  EXPECT_EQ(bytes[156], '5');
}

}  // namespace
}  // namespace tw
