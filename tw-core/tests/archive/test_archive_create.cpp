// New TAR archives through each compressed stream, read back by the real tools: bsdtar, GNU tar,
// Python's tarfile and the compressors' own tests; the framing bytes the format fixes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/archive/object_path.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Commands given to run name their files relative to root_, the same folder in which make and the
// tests create them.
class CompressedTar : public test::ArchiveScratch {
 protected:
  // A TAR of `files` (name, bytes) written through `compression` at `level` into `name`.
  void make(const std::string& name, StreamCompression compression, int level,
            const std::vector<std::pair<std::string, std::string>>& files) {
    // Declared before the sink and the writer because the callback below holds it by reference, so
    // it has to outlive both.
    std::ofstream out(root_ / name, std::ios::binary);
    // A failed write leaves the stream in its failed state, so this callback goes on answering
    // false for every later chunk too.
    CompressedSink sink(compression, level, [&out](std::span<const std::uint8_t> bytes) {
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      return static_cast<bool>(out);
    });
    // Bytes pass from the writer, which forms the TAR blocks, to the sink, which compresses them,
    // and then to the callback, which puts them in the file.
    ArchiveWriter writer(ArchiveFormat::Tar, sink.as_sink());
    for (const auto& [path, data] : files) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
      // A failing ASSERT here returns from make alone; the calling test carries on and meets the
      // incomplete file in its own checks.
      ASSERT_TRUE(writer.add_bytes({path, 1000000001, 0644}, {bytes, data.size()}));
    }
    // The writer has to finish first, since its closing zero blocks still pass through the sink.
    // Only then can the sink end its stream; in the other order it would refuse those blocks, as
    // the last check here shows.
    ASSERT_TRUE(writer.finish());
    ASSERT_TRUE(sink.finish());
    EXPECT_FALSE(sink.write_all(std::vector<std::uint8_t>{1})) << "a finished stream takes nothing more";
  }
};

TEST_F(CompressedTar, EachStreamIsReadBackByTheRealTools) {
  const std::string big = test::noise(3'000'000);  // several codec buffers and bzip2 blocks
  struct Case {
    const char* name;
    StreamCompression compression;
    int level;
    const char* tester;  // the compressor's own integrity test
  };
  const std::vector<Case> cases = {
      {"plain.tar", StreamCompression::Plain, 6, nullptr},
      {"fast.tar.gz", StreamCompression::Gzip, 1, "gzip -t"},
      {"best.tar.gz", StreamCompression::Gzip, 9, "gzip -t"},
      {"small.tar.bz2", StreamCompression::Bzip2, 1, "bzip2 -t"},
      {"big.tar.bz2", StreamCompression::Bzip2, 9, "bzip2 -t"},
      {"quick.tar.xz", StreamCompression::Xz, 1, "xz -t"},
      {"default.tar.xz", StreamCompression::Xz, 6, "xz -t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listing below is compared as one string, so the order of these members matters. The
    // empty one covers a header with no data blocks after it.
    make(c.name, c.compression, c.level, {{"docs/a.txt", "alpha"}, {"big.bin", big}, {"empty", ""}});
    if (c.tester != nullptr) {
      // Each tester prints nothing for a sound file, so empty output is the pass.
      EXPECT_EQ(run({"sh", "-c", std::string(c.tester) + " " + c.name}), "");
    }
    EXPECT_EQ(run({"bsdtar", "-tf", c.name}), "docs/a.txt\nbig.bin\nempty\n");
    EXPECT_EQ(run({"tar", "-xOf", c.name, "docs/a.txt"}), "alpha");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of three million
    // bytes.
    EXPECT_TRUE(run({"tar", "-xOf", c.name, "big.bin"}) == big) << "the large member comes back unchanged";
    // tarfile.open finds the compression by itself, so one script serves every case. It prints the
    // time and mode given in make, which shows that both survive the round trip.
    EXPECT_EQ(run({"python3", "-c",
                   "import tarfile,sys\nt=tarfile.open(sys.argv[1])\nm=t.getmember('docs/a.txt')\n"
                   "print(m.mtime, oct(m.mode), t.extractfile('empty').read())",
                   c.name}),
              "1000000001 0o644 b''\n");
  }
}

TEST_F(CompressedTar, GzipFramingFollowsTheLevelAndAnEmptyArchiveIsValid) {
  // Gzip's extra-flags byte is 4 for the fastest level, 2 for the strongest and 0 for those
  // between.
  struct Case {
    int level;
    std::uint8_t extra_flags;
  };
  for (const Case c : {Case{1, 4}, Case{6, 0}, Case{9, 2}}) {
    SCOPED_TRACE(c.level);
    make("empty.tar.gz", StreamCompression::Gzip, c.level, {});
    const std::string bytes = slurp(root_ / "empty.tar.gz");
    // A gzip header without optional fields takes 10 bytes and the trailer 8, so more than 18
    // means there is deflate data as well. Stopping here on a short file also keeps the indexing
    // below within bounds.
    ASSERT_GT(bytes.size(), 18u);
    // The explicit length is needed because the literal contains NUL bytes, at the first of which
    // a plain conversion would stop. After the two magic bytes and method 8 come zero flags and a
    // four-byte zero time.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x1f\x8b\x08\0\0\0\0\0", 8)) << "no name, comment or time";
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[8]), c.extra_flags);
    // In gzip, 255 in this byte means that the operating system is unknown.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[9]), 0xFF);
    // The trailer: CRC-32 and length of the two zero blocks.
    EXPECT_EQ(run({"sh", "-c", "gzip -dc empty.tar.gz | wc -c"}), "1024\n");
    // The uncompressed length is stored low byte first: 1024 is 0x400, hence 00 04 00 00.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\0\4\0\0", 4));
    EXPECT_EQ(run({"gzip", "-t", "empty.tar.gz"}), "");
  }
}

// The archive is built under its final name, so other programs can take or move that name during
// the run. The cases fix two rules: an item that was already there is kept, and a failed run
// removes only the file it made itself.
TEST_F(CompressedTar, ANewArchiveNeverTakesOrRemovesAnotherItem) {
  fs::create_directories(root_ / "src/d");
  write(root_ / "src/d/one.txt", "1");
  write(root_ / "src/d/two.txt", "2");
  fs::create_symlink("gone.txt", root_ / "src/d/link");  // broken: left out
  const std::string target = (root_ / "new.zip").string();
  // The hook captures this by reference, and each case puts a new object in it, because a
  // cancelled GCancellable stays cancelled and would stop the next run.
  Ref<GCancellable> cancel;
  // What happens at the entry "d/two.txt", while the archive is being written.
  enum class Midway { Nothing, Replace, Cancel, ReplaceAndCancel };
  struct Case {
    const char* what;
    Midway midway;
    bool taken_before;
    std::string failure;  // empty: success
    const char* left_under_name;  // what the name holds afterwards: "ours", "theirs" or nothing
  };
  const std::vector<Case> cases = {
      {"an ordinary run", Midway::Nothing, false, "", "ours"},
      {"the name is taken", Midway::Nothing, true, "An item with this name already exists. Nothing was replaced.",
       "theirs"},
      {"replaced meanwhile", Midway::Replace, false,
       "The new archive was moved or replaced while it was written. Nothing was removed.", "theirs"},
      {"cancelled", Midway::Cancel, false, "Operation cancelled.", nullptr},
      {"replaced, then cancelled", Midway::ReplaceAndCancel, false, "Operation cancelled.", "theirs"},
  };
  // Nothing chosen, and two chosen items of one name: refused before the file is made.
  for (const auto& [sources, text] :
       std::vector<std::pair<std::vector<std::pair<std::string, fs::path>>, std::string>>{
           {{}, "Select files or folders to compress."},
           {{{"link", root_ / "src/d/link"}}, "Select files or folders to compress."},  // all left out
           {{{"d", root_ / "src/d"}, {"d", root_ / "src/d"}},
            "Two selected items have the same name. Compress them from one folder."}}) {
    // Clears the name so that the check at the end of this loop speaks of this call alone.
    // Removing a missing file is no error.
    fs::remove(target);
    auto refused = write_new_archive(sources, target, ArchiveFormat::Zip, StreamCompression::Plain, 6, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), text);
    EXPECT_FALSE(fs::exists(target));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    if (c.taken_before) write(target, "theirs");
    cancel = adopt(g_cancellable_new());
    const EntryHook hook = [&](const CreationStep& step) {
      // The hook acts by name because the folder's listing may give one.txt and two.txt in either
      // order.
      if (step.name != "d/two.txt") return;
      if (c.midway == Midway::Replace || c.midway == Midway::ReplaceAndCancel) {
        // This works only because the new archive already stands under its name while entries are
        // being written; with nothing there, fs::rename would throw. A moved.zip from an earlier
        // case is simply overwritten.
        fs::rename(target, root_ / "moved.zip");
        write(target, "theirs");
      }
      // Cancelling after the swap makes the clean-up meet a foreign file under the archive's name.
      // The result is then the cancel message, and the file reading "theirs" must still be there.
      if (c.midway == Midway::Cancel || c.midway == Midway::ReplaceAndCancel) g_cancellable_cancel(cancel.get());
    };
    auto made = write_new_archive({{"d", root_ / "src/d"}}, target, ArchiveFormat::Zip, StreamCompression::Plain, 6,
                                  cancel.get(), hook);
    if (c.failure.empty()) {
      ASSERT_TRUE(made) << made.error();
      // Success returns the items that were left out. Here that is one, the broken link, under its
      // path inside the archive.
      ASSERT_EQ(made->size(), 1u);
      EXPECT_EQ((*made)[0].path, "d/link");
      EXPECT_NE(run({"unzip", "-t", "new.zip"}).find("No errors detected"), std::string::npos);
      EXPECT_EQ(run({"unzip", "-p", "new.zip", "d/two.txt"}), "2");
    } else {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), c.failure);
    }
    // The null case is tested first because a string_view must not be built from a null pointer.
    // The value "ours" matches neither branch; the unzip checks above have covered it.
    if (c.left_under_name == nullptr) {
      EXPECT_FALSE(fs::exists(target));
    } else if (std::string_view(c.left_under_name) == "theirs") {
      EXPECT_EQ(slurp(target), "theirs");
    }
  }
}

// When the written archive's name cannot be looked at afterwards, that failure is the answer.
TEST_F(CompressedTar, ANewArchiveWhoseNameCannotBeCheckedFailsWithWhatStoppedTheCheck) {
  fs::create_directories(root_ / "src/d");
  write(root_ / "src/d/one.txt", "1");
  write(root_ / "src/d/two.txt", "2");
  fs::create_directories(root_ / "out");
  const EntryHook hook = [&](const CreationStep& step) {
    // The second condition lets the swap happen once only, as a further rename would move the
    // plain file called out instead of the folder.
    if (step.name != "d/two.txt" || fs::exists(root_ / "out.moved")) return;
    // The archive's open descriptor follows the file, so writing goes on inside out.moved while
    // the path that was asked for no longer leads there.
    fs::rename(root_ / "out", root_ / "out.moved");
    // With a regular file where a folder is expected, looking up out/new.zip fails with ENOTDIR.
    // Were nothing put here, the lookup would report a missing item instead.
    write(root_ / "out", "a file now");
  };
  auto made = write_new_archive({{"d", root_ / "src/d"}}, (root_ / "out/new.zip").string(), ArchiveFormat::Zip,
                                StreamCompression::Plain, 6, nullptr, hook);
  ASSERT_FALSE(made);
  // The expected text is built from the errno through the library's own functions, so this check
  // pins which error is passed on and not its wording.
  EXPECT_EQ(made.error(), ArchiveError::from_operation(io_error_user_text(IoError::from_errno(ENOTDIR))).message());
  EXPECT_EQ(run({"unzip", "-p", "out.moved/new.zip", "d/two.txt"}), "2") << "the archive written stays";
}

TEST(CompressedSinkNames, TheArchiveNameChoosesTheStream) {
  struct Case {
    const char* name;
    StreamCompression compression;
  };
  // Case is ignored and only the end of the name counts, so a.gz.tar is plain. Short forms outside
  // the recognised set, such as .tbz and .txz, also give Plain, as does xz with no dot before it.
  const std::vector<Case> cases = {
      {"a.tar", StreamCompression::Plain},     {"a.tar.gz", StreamCompression::Gzip},
      {"A.TGZ", StreamCompression::Gzip},      {"a.tar.bz2", StreamCompression::Bzip2},
      {"a.tbz", StreamCompression::Plain},     {"a.tbz2", StreamCompression::Bzip2},
      {"a.tar.xz", StreamCompression::Xz},     {"a.TAR.XZ", StreamCompression::Xz},
      {"a.txz", StreamCompression::Plain},     {"a.tar.zst", StreamCompression::Plain},
      {"a.gz.tar", StreamCompression::Plain},  {"xz", StreamCompression::Plain},
  };
  for (const Case& c : cases) EXPECT_EQ(compression_for_name(c.name), c.compression) << c.name;
}

TEST(ApplicationObjectPath, EachPieceOfTheIdIsASegment) {
  struct Case {
    const char* id;
    const char* path;
  };
  // Dots become slashes, a hyphen becomes an underscore, and a segment that starts with a digit
  // gets an underscore in front: org.my-app.2fa turns into /org/my_app/_2fa. Empty pieces are kept
  // as empty segments, and an empty id gives the root path.
  const std::vector<Case> cases = {
      {"io.orvalend.Development", "/io/orvalend/Development"},
      {"org.my-app.2fa", "/org/my_app/_2fa"},
      {"", "/"},
      {"a..b.", "/a//b/"},
      {"x.9-lives", "/x/_9_lives"},
  };
  for (const Case& c : cases) EXPECT_EQ(application_object_path(c.id), c.path) << c.id;
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Every entry is announced before it is written, folders included, with its place among all
// gathered entries and the bytes of the files before it.
TEST_F(CompressedTar, EachEntryIsAnnouncedWithItsPlaceAmongAll) {
  fs::create_directories(root_ / "src/d/e");
  write(root_ / "src/d/a.txt", "aaa");
  write(root_ / "src/d/e/b.txt", "bb");
  fs::create_symlink("gone.txt", root_ / "src/d/link");  // broken: left out
  std::vector<std::string> seen;
  auto made = write_new_archive({{"d", root_ / "src/d"}}, (root_ / "steps.tar").string(), ArchiveFormat::Tar,
                                StreamCompression::Plain, 6, nullptr, [&](const CreationStep& step) {
                                  // Both totals are known before the first entry is written: four
                                  // entries, without the broken link, and 3 + 2 = 5 bytes.
                                  seen.push_back(compressing_text(step) + " " + std::to_string(step.bytes_done) +
                                                 "/" + std::to_string(step.total_bytes));
                                });
  ASSERT_TRUE(made) << made.error();
  // A folder's entries come in the order its listing gives, each folder before what it holds.
  const std::string listed = run({"sh", "-c", "tar -tf steps.tar"});
  // Either order is valid, and the byte counts follow it. With a.txt first, its 3 bytes are done
  // when d/e/ is announced; with d/e/ first, b.txt's 2 bytes are done when a.txt is announced.
  if (listed == "d/\nd/a.txt\nd/e/\nd/e/b.txt\n") {
    EXPECT_EQ(seen, (std::vector<std::string>{"Compressing d/ (1/4) 0/5", "Compressing d/a.txt (2/4) 0/5",
                                              "Compressing d/e/ (3/4) 3/5", "Compressing d/e/b.txt (4/4) 3/5"}));
  } else {
    EXPECT_EQ(listed, "d/\nd/e/\nd/e/b.txt\nd/a.txt\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"Compressing d/ (1/4) 0/5", "Compressing d/e/ (2/4) 0/5",
                                              "Compressing d/e/b.txt (3/4) 0/5", "Compressing d/a.txt (4/4) 2/5"}));
  }
}

// ZIP archives past the 16- and 32-bit fields, read back by unzip, bsdtar and Python. Runs of
// zeros become holes in the file, so that members of several GiB cost no disk.
class Zip64 : public test::ArchiveScratch {
 protected:
  // The sink only borrows the descriptor: the caller opens it, keeps it open while the writer is
  // in use and closes it afterwards.
  static ArchiveSink sparse_sink(int fd) {
    return [fd](std::span<const std::uint8_t> bytes) {
      // A chunk of zeros only moves the position, and the gap reads back as zeros. Seeking does
      // not lengthen a file, so zeros at the very end would be lost unless a chunk with some other
      // byte followed. An empty chunk moves nothing and succeeds.
      if (std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; }))
        return ::lseek(fd, static_cast<off_t>(bytes.size()), SEEK_CUR) >= 0;
      // A short write counts as a failure and is not retried.
      return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    };
  }
  // Python's view: the member count, then name, local header offset and size of the last two.
  std::string python_listing(const std::string& name) const {
    // The last member is also read and decoded, so it has to be small text; print adds the final
    // newline that the callers expect.
    return run({"python3", "-c",
                "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nprint(len(z.infolist()))\n"
                "for i in z.infolist()[-2:]: print(i.filename, i.header_offset, i.file_size)\n"
                "print(z.read(z.infolist()[-1]).decode())",
                name});
  }
  std::string file_bytes(const std::string& name) const { return slurp(root_ / name); }
  // These are the signatures of the Zip64 end record and of its locator, and both must be there.
  // The whole file is searched, so member data holding the same bytes would match as well.
  static bool has_zip64_end(const std::string& bytes) {
    return bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos &&
           bytes.find(std::string("PK\x06\x07", 4)) != std::string::npos;
  }
  // The result is a view into the text, which has to outlive it; the callers pass string literals.
  static std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }
};

TEST_F(Zip64, SixtyFiveThousandFiveHundredThirtyFiveEntriesBringTheSixtyFourBitEnd) {
  // The classic end record counts entries in 16 bits, and 0xFFFF there sends readers to the Zip64
  // record. So 65534 is the last count that fits, and 65535 already needs the larger form although
  // it would fit as a number.
  for (const std::size_t count : {std::size_t{65534}, std::size_t{65535}}) {
    SCOPED_TRACE(count);
    const std::string name = "many-" + std::to_string(count) + ".zip";
    const int fd = ::open((root_ / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ArchiveWriter writer(ArchiveFormat::Zip, sparse_sink(fd));
    // This adds count - 1 folders, d0/ up to d(count - 2)/, and last.txt completes the count.
    for (std::size_t i = 0; i + 1 < count; ++i) ASSERT_TRUE(writer.add_folder({"d" + std::to_string(i) + "/", 0, 0755}));
    ASSERT_TRUE(writer.add_bytes({"last.txt", 0, 0644}, bytes_of("last")));
    ASSERT_TRUE(writer.finish());
    ASSERT_EQ(::close(fd), 0);
    const std::string bytes = file_bytes(name);
    EXPECT_EQ(has_zip64_end(bytes), count == 65535);
    // Without an archive comment the end record is exactly the last 22 bytes. Offset 10 holds the
    // total number of entries, low byte first.
    const std::string end = bytes.substr(bytes.size() - 22);
    EXPECT_EQ(static_cast<unsigned char>(end[10]) | (static_cast<unsigned char>(end[11]) << 8),
              count == 65535 ? 0xFFFFu : count);
    const std::string listed = python_listing(name);
    // The header offset after the folder's name is left open. For 65534 entries the text has to
    // start with the count and then d65532/.
    EXPECT_TRUE(listed.starts_with(std::to_string(count) + "\nd" + std::to_string(count - 2) + "/ ")) << listed;
    EXPECT_TRUE(listed.ends_with(" 4\nlast\n")) << listed;
    // The word sh after the script becomes $0, which makes the file name $1. Both tools print one
    // name a line, so the line counts are the entry counts.
    EXPECT_EQ(run({"sh", "-c", "unzip -Z1 \"$1\" | wc -l && bsdtar -tf \"$1\" | wc -l", "sh", name}),
              std::to_string(count) + "\n" + std::to_string(count) + "\n");
  }
}

TEST_F(Zip64, MembersPastFourGibibytesGetSixtyFourBitSizesAndOffsets) {
  const int fd = ::open((root_ / "big.zip").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ArchiveWriter writer(ArchiveFormat::Zip, sparse_sink(fd));
  // A stored member of 4 GiB + 1 KiB of zeros, copied as it is stored; then a small one that
  // lies beyond it.
  const std::uint64_t big = (std::uint64_t{4} << 30) + 1024;
  // The checksum is worked out beforehand because add_raw_zip takes it along with the sizes and
  // does not compute it from the feed. It goes in pieces since zlib's crc32 takes a uInt length,
  // too narrow for more than 4 GiB.
  uLong crc = crc32(0, nullptr, 0);
  static const std::array<std::uint8_t, 65536> zeros{};
  for (std::uint64_t left = big; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    crc = crc32(crc, zeros.data(), static_cast<uInt>(n));
    left -= n;
  }
  std::uint64_t fed = 0;
  // Once fed reaches big, n is 0 and the feed reports the end of the data.
  const MemberFeed feed = [&](std::span<std::uint8_t> buffer) -> long long {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(big - fed, buffer.size()));
    std::fill_n(buffer.begin(), n, 0);
    fed += n;
    return static_cast<long long>(n);
  };
  // Method 0 means stored, so the packed and unpacked sizes are the same number.
  ASSERT_TRUE(writer.add_raw_zip({"zeros.bin", 0, 0644},
                                 {0, static_cast<std::uint32_t>(crc), big, big, (1u << 21) | (1u << 16)}, feed));
  ASSERT_TRUE(writer.add_bytes({"after.txt", 0, 0644}, bytes_of("after")));
  ASSERT_TRUE(writer.finish());
  ASSERT_EQ(::close(fd), 0);
  // The big member is 4294968320 bytes and its header 59, so the second header starts at
  // 4294968379, beyond the 32-bit limit of 4294967295. The 20 bytes are the Zip64 extra field: 4
  // for its tag and length, then two 8-byte sizes.
  const std::string listed = python_listing("big.zip");
  // The small member's header lies past the big one: 30 + 9 + 20 bytes of header, then the data.
  EXPECT_EQ(listed, "2\nzeros.bin 0 " + std::to_string(big) + "\nafter.txt " + std::to_string(59 + big) +
                        " 5\nafter\n");
  EXPECT_EQ(run({"sh", "-c", "unzip -Z1 \"$1\" && unzip -p \"$1\" after.txt", "sh", "big.zip"}),
            "zeros.bin\nafter.txt\nafter");
}

TEST_F(CompressedTar, LevelsOutsideOneToNineTakeTheNearestTheEncoderHas) {
  fs::create_directories(root_ / "src");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of a compressible file\n";
  write(root_ / "src/a.txt", text);
  struct Case {
    const char* name;
    ArchiveFormat format;
    StreamCompression compression;
    int level;
    int same_as;
  };
  const std::vector<Case> cases = {
      {"zip", ArchiveFormat::Zip, StreamCompression::Plain, 0, 1},
      {"zip", ArchiveFormat::Zip, StreamCompression::Plain, 12, 9},
      {"tar.gz", ArchiveFormat::Tar, StreamCompression::Gzip, 0, 1},
      {"tar.xz", ArchiveFormat::Tar, StreamCompression::Xz, 0, 1},
      {"tar.bz2", ArchiveFormat::Tar, StreamCompression::Bzip2, 12, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.level));
    // Each call writes to the same path, which must be cleared first because write_new_archive
    // refuses a name that is taken. The source file stays untouched between calls, so its stored
    // time cannot make the outputs differ.
    const auto bytes_at = [&](int level) {
      const fs::path target = root_ / (std::string("out.") + c.name);
      fs::remove(target);
      auto made = write_new_archive({{"a.txt", root_ / "src/a.txt"}}, target.string(), c.format, c.compression,
                                    level, nullptr);
      // EXPECT is used because a failing ASSERT returns without a value, which does not compile in
      // a lambda that returns a string.
      EXPECT_TRUE(made) << (made ? "" : made.error());
      return slurp(target);
    };
    const std::string got = bytes_at(c.level);
    EXPECT_TRUE(got == bytes_at(c.same_as)) << "written as level " << c.same_as;
    // Equal output alone would also hold if both levels stored the text unpacked; this rules that
    // out.
    EXPECT_LT(got.size(), text.size() / 4) << "the data is compressed";
  }
}

TEST_F(CompressedTar, HeadersArePosixUstarAndALongNameRecordCarriesNoFacts) {
  // 60 + 1 + 40 is one byte more than the header's 100-byte name field can hold.
  const std::string path = std::string(60, 'a') + "/" + std::string(40, 'b');  // 101 bytes
  make("long.tar", StreamCompression::Plain, 6, {{path, "x"}});
  const std::string bytes = slurp(root_ / "long.tar");
  // The four blocks are the long-name header, the name itself, the member's header and its data;
  // 1024 zero bytes end the archive. The exact size also keeps every field taken below inside the
  // string.
  ASSERT_EQ(bytes.size(), 512u * 4 + 1024);
  const auto field = [&](std::size_t block, std::size_t at, std::size_t width) {
    return bytes.substr(block * 512 + at, width);
  };
  EXPECT_EQ(field(0, 0, 14), std::string("././@LongLink\0", 14));
  EXPECT_EQ(field(0, 156, 1), "L");
  EXPECT_EQ(field(0, 100, 8), std::string("0000644\0", 8));
  // The size is octal: 146 is 64 + 32 + 6 = 102, the 101 bytes of the path and one more.
  EXPECT_EQ(field(0, 124, 12), std::string("00000000146\0", 12)) << "the path and its NUL";
  EXPECT_EQ(field(0, 136, 12), std::string("00000000000\0", 12));
  EXPECT_EQ(field(1, 0, 102), path + '\0');
  EXPECT_EQ(field(1, 102, 410), std::string(410, '\0'));
  for (const std::size_t block : {0u, 2u}) {
    SCOPED_TRACE(block);
    // The literal is split because "\000" written in one piece would be read as a single octal
    // escape.
    EXPECT_EQ(field(block, 257, 8), std::string("ustar\0" "00", 8));
    // Offset 155 is the last byte of the eight-byte checksum field.
    EXPECT_EQ(field(block, 155, 1), " ");
  }
  // The member's own header keeps the first 100 bytes of the path; the full name comes from the
  // record before it.
  EXPECT_EQ(field(2, 0, 100), path.substr(0, 100));
  EXPECT_EQ(field(2, 136, 12), std::string("07346545001\0", 12)) << "the member's own time";
  EXPECT_EQ(run({"tar", "-tf", "long.tar"}), path + "\n");
  EXPECT_EQ(run({"bsdtar", "-xOf", "long.tar", path}), "x");
}

TEST(ArchiveWriterFailures, AFullDiskAndACancelMidMemberAreToldApartFromAChangedFile) {
  const std::string data = test::noise(300'000);  // deflate cannot shrink it below the sink's limit
  using Kind = ArchiveError::Kind;
  struct Case {
    const char* what;
    ArchiveFormat format;
    bool cancel;
    std::string failure;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"tar, disk full", ArchiveFormat::Tar, false, "The archive could not be written.", Kind::Operation},
      {"zip, disk full", ArchiveFormat::Zip, false, "The archive could not be written.", Kind::Operation},
      {"tar, cancelled", ArchiveFormat::Tar, true, "The archive could not be written.", Kind::Cancelled},
      {"zip, cancelled", ArchiveFormat::Zip, true, "The archive could not be written.", Kind::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t taken = 0;
    // In the disk-full cases the sink refuses once 100,000 bytes have been offered. In the cancel
    // cases it accepts everything, so only the cancel can stop the writer.
    ArchiveWriter writer(c.format, [&](std::span<const std::uint8_t> bytes) {
      taken += bytes.size();
      return c.cancel || taken < 100'000;
    });
    const Ref<GCancellable> cancel = adopt(g_cancellable_new());
    writer.set_cancellable(cancel.get());
    std::size_t at = 0;
    int reads = 0;
    const MemberFeed feed = [&](std::span<std::uint8_t> buffer) -> long long {
      ++reads;
      // The cancel arrives during the first read, which still returns its data. The writer must
      // notice it before asking for the next chunk.
      if (c.cancel) g_cancellable_cancel(cancel.get());
      const std::size_t n = std::min(buffer.size(), data.size() - at);
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
      at += n;
      return static_cast<long long>(n);
    };
    auto added = writer.add_file({"big.bin", 0, 0644}, feed, data.size());
    ASSERT_FALSE(added);
    // The text is the same in all four cases; only cancelled() and the failure's kind tell a
    // cancel from a failed write.
    EXPECT_EQ(added.error(), c.failure);
    EXPECT_EQ(writer.cancelled(), c.cancel);
    ASSERT_TRUE(writer.failure());
    EXPECT_EQ(writer.failure()->kind, c.kind);
    if (c.cancel) {
      EXPECT_EQ(reads, 1) << "no chunk is read after the cancel";
    }
  }
}

TEST_F(CompressedTar, AFileChangedBeforeItIsWrittenFailsUnlessAZipCanTakeIt) {
  fs::create_directories(root_ / "src/d");
  write(root_ / "src/d/a.txt", "aaa");
  const std::string changed = "An item changed while it was compressed. Nothing was created.";
  enum class Change { Shrink, Pipe };
  struct Case {
    const char* name;
    ArchiveFormat format;
    StreamCompression compression;
    Change change;
    std::string failure;  // empty: written with the new length
  };
  const std::vector<Case> cases = {
      {"shrank.tar", ArchiveFormat::Tar, StreamCompression::Plain, Change::Shrink, changed},
      {"shrank.tar.gz", ArchiveFormat::Tar, StreamCompression::Gzip, Change::Shrink, changed},
      {"shrank.zip", ArchiveFormat::Zip, StreamCompression::Plain, Change::Shrink, ""},
      // A pipe in the file's place would block the open and then the reads for good.
      {"pipe.tar", ArchiveFormat::Tar, StreamCompression::Plain, Change::Pipe, changed},
      {"pipe.zip", ArchiveFormat::Zip, StreamCompression::Plain, Change::Pipe, changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After a pipe case this name holds a FIFO, and opening that for writing would wait for a
    // reader, so it is removed before the file is made again.
    fs::remove(root_ / "src/d/b.txt");
    write(root_ / "src/d/b.txt", std::string(5000, 'b'));
    const std::string target = (root_ / c.name).string();
    auto made = write_new_archive({{"d", root_ / "src/d"}}, target, c.format, c.compression, 6, nullptr,
                                  [&](const CreationStep& step) {
                                    // By now the file has been gathered with 5000 bytes, but its
                                    // entry has not been written yet.
                                    if (step.name != "d/b.txt") return;
                                    if (c.change == Change::Shrink) {
                                      // A TAR header states the length ahead of the data, so 10
                                      // bytes cannot fill an entry announced as 5000. The ZIP case
                                      // is expected to succeed with the 10 bytes.
                                      fs::resize_file(root_ / "src/d/b.txt", 10);
                                    } else {
                                      fs::remove(root_ / "src/d/b.txt");
                                      ASSERT_EQ(::mkfifo((root_ / "src/d/b.txt").c_str(), 0600), 0);
                                    }
                                  });
    if (c.failure.empty()) {
      ASSERT_TRUE(made) << made.error();
      EXPECT_EQ(run({"unzip", "-p", c.name, "d/b.txt"}), std::string(10, 'b'));
    } else {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), c.failure);
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST(ZipDates, LocalTimeInTheDosFormAndTheFirstMomentOf1980OutsideIt) {
  // The inputs are built in the machine's own time zone, so the expected local date and time hold
  // wherever the test runs.
  const auto local_seconds = [](int year, int month, int day, int hour, int minute, int second) {
    GDateTime* t = g_date_time_new_local(year, month, day, hour, minute, second);
    const std::int64_t out = g_date_time_to_unix(t);
    g_date_time_unref(t);
    return out;
  };
  struct Case {
    const char* what;
    bool has_time;
    std::int64_t seconds;
    DosDateTime expected;
  };
  // The date packs year - 1980, month and day as 7, 4 and 5 bits: 2024-03-05 is (44 << 9) | (3 <<
  // 5) | 5 = 0x5865. The time packs hours, minutes and half seconds: 14:07:09 is (14 << 11) | (7
  // << 5) | 4 = 0x70E4, which loses the odd second. The fallback 33 is (1 << 5) | 1, the first of
  // January 1980. The year 2108 would need 128, which 7 bits cannot hold.
  const std::vector<Case> cases = {
      {"an ordinary time", true, local_seconds(2024, 3, 5, 14, 7, 9), {0x5865, 0x70E4}},
      {"no time", false, local_seconds(2024, 3, 5, 14, 7, 9), {33, 0}},
      {"before the epoch", true, -5, {33, 0}},
      {"before 1980", true, local_seconds(1979, 12, 31, 23, 59, 58), {33, 0}},
      {"the last DOS year", true, local_seconds(2107, 12, 31, 23, 59, 58), {(127 << 9) | (12 << 5) | 31, 0xBF7D}},
      {"past the last DOS year", true, local_seconds(2108, 6, 1, 12, 0, 0), {33, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dos_date_time(c.has_time, c.seconds), c.expected);
  }
}

}  // namespace
}  // namespace tw
