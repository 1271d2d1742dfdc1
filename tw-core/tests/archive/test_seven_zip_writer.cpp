// New 7z archives read back by 7-Zip itself, bsdtar and our own reader: names, folders, empty
// files, times and UNIX modes as 7-Zip lists them; the fixed attribute and time words; an output
// that cannot seek, an empty archive and a cancelled one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <gio/gunixoutputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <map>
#include <sstream>

#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/archive/create/seven_zip_writer.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/tests/archive/archive_fixtures.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Checks the attribute and time words by value, then writes real archives and has other programs
// and the project's own reader open them. The archive tests share a fixture that runs the tools in
// a scratch directory and turns 7-Zip's listing into rows by path. Whole archives go through
// write_new_archive, while the refusal, empty and cancelled cases drive the writer directly: open
// it, add files, then finish. An archive that was not finished must not look like a valid one, so
// the last test examines its first bytes.
TEST(SevenZipWords, AttributesAndTimesAsTheFormatFixesThem) {
  struct Case {
    bool folder;
    std::uint32_t mode;
    std::uint32_t attributes;
  };
  // The upper half holds the UNIX file type and mode: 0x4000 for a directory plus 0755 = 0x1ED
  // gives 0x41ED. The lower half is 0x8000, with 0x10 added for a folder.
  for (const Case& c : {Case{true, 0755, 0x41ED8010u}, Case{false, 0600, 0x81808000u}, Case{false, 0644, 0x81A48000u},
                        Case{true, 0700, 0x41C08010u}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(seven_zip_attributes(c.folder, c.mode), c.attributes);
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Time 0 is 1970, counted in steps of 100 ns from 1601: 11,644,473,600 seconds times 10,000,000.
  // One second later adds 10,000,000.
  EXPECT_EQ(seven_zip_file_time(0), 116'444'736'000'000'000u);
  EXPECT_EQ(seven_zip_file_time(1), 116'444'736'010'000'000u);
  // The product overflows, and just below it the sum does.
  EXPECT_EQ(seven_zip_file_time(std::numeric_limits<std::int64_t>::max()), kMax);
  // The argument is 1,844,674,407,370. Its product leaves only 9,551,615 below the maximum, far
  // less than the 1601 offset still to be added, so the result is held at the maximum instead of
  // wrapping.
  EXPECT_EQ(seven_zip_file_time(static_cast<std::int64_t>(kMax / 10'000'000)), kMax);
}

class SevenZipWriting : public test::ArchiveScratch {
 protected:
  struct Row {
    std::string attributes, modified, method;
  };
  // What 7-Zip's technical listing says of each path: its attributes, modification time and
  // compression method.
  std::map<std::string, Row> listing(const fs::path& archive) {
    const std::string out = run({"7z", "l", "-slt", archive.string()});
    EXPECT_FALSE(out.starts_with("<failed>")) << out;
    std::map<std::string, Row> rows;
    std::string path;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // A Path line opens a block, and the fields after it belong to that path until the next one,
      // so the lines must be read in order. The numbers passed to substr are the lengths of the
      // matched prefixes.
      if (line.starts_with("Path = ")) path = line.substr(7);
      if (line.starts_with("Attributes = ")) rows[path].attributes = line.substr(13);
      if (line.starts_with("Modified = ")) rows[path].modified = line.substr(11);
      if (line.starts_with("Method = ")) rows[path].method = line.substr(9);
    }
    // The listing begins with a block about the archive itself, whose Method line would otherwise
    // leave an extra row and upset the count of entries.
    rows.erase(archive.string());
    return rows;
  }
  // A tool that says the archive is sound, or its complaint.
  void expect_ok(const std::vector<std::string>& args) {
    const std::string out = run(args);
    EXPECT_FALSE(out.starts_with("<failed>")) << out;
  }
};

TEST_F(SevenZipWriting, NewArchiveIsReadBackWhole) {
  const fs::path src = root_ / "src";
  fs::create_directories(src / "photos/2024/empty");
  const std::string big = test::noise(300'000);  // many reads and several compressed chunks
  write(src / "photos/2024/big.txt", big);
  write(src / "photos/2024/zero", "");
  write(src / "photos/grüße.txt", "hello");
  ::chmod((src / "photos/grüße.txt").c_str(), 0600);
  ::chmod((src / "photos/2024").c_str(), 0750);
  // Times are set only after all files exist, because creating an entry changes the modification
  // time of the directory that holds it.
  for (const char* item : {"photos", "photos/2024", "photos/2024/empty", "photos/2024/big.txt", "photos/2024/zero",
                           "photos/grüße.txt"}) {
    const struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (src / item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  fs::create_symlink("photos/none.txt", src / "link");  // broken: left out

  for (int level : {0, 5, 9}) {
    SCOPED_TRACE(level);
    const fs::path archive = root_ / ("out" + std::to_string(level) + ".7z");
    auto made = write_new_archive({{"photos", src / "photos"}, {"link", src / "link"}}, archive.string(),
                                  ArchiveFormat::SevenZip, StreamCompression::Plain, level, nullptr);
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(made->size(), 1u) << "the link is left out";
    expect_ok({"7z", "t", archive.string()});

    const auto rows = listing(archive);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.at("photos/2024").attributes, "D drwxr-x---");
    // No chmod was made for this directory, so its mode is 0777 less a umask of 022.
    EXPECT_EQ(rows.at("photos/2024/empty").attributes, "D drwxr-xr-x");
    EXPECT_EQ(rows.at("photos/grüße.txt").attributes, " -rw-------");
    EXPECT_EQ(rows.at("photos/2024/zero").attributes, " -rw-r--r--");
    // Every file records the level's preset dictionary (256 KiB, 8 MiB, 64 MiB), small ones too.
    const std::string method = level == 0 ? "LZMA2:18" : level == 5 ? "LZMA2:23" : "LZMA2:26";
    EXPECT_EQ(rows.at("photos/2024/big.txt").method, method);
    EXPECT_EQ(rows.at("photos/grüße.txt").method, method);
    GDateTime* when = g_date_time_new_from_unix_local(1'700'000'000);
    gchar* expected = g_date_time_format(when, "%Y-%m-%d %H:%M:%S");
    // The listing shows local time, so the expected text is built in local time too. Only the
    // start is compared, which lets digits after the seconds pass.
    EXPECT_TRUE(rows.at("photos/2024/big.txt").modified.starts_with(expected)) << rows.at("photos/2024/big.txt").modified;
    g_free(expected);
    g_date_time_unref(when);

    // bsdtar extracts the same bytes; our own reader lists and reads them.
    const fs::path into = root_ / ("x" + std::to_string(level));
    fs::create_directories(into);
    expect_ok({"bsdtar", "-xf", archive.string(), "-C", into.string()});
    EXPECT_EQ(slurp(into / "photos/2024/big.txt"), big);
    EXPECT_EQ(slurp(into / "photos/grüße.txt"), "hello");
    EXPECT_TRUE(fs::is_directory(into / "photos/2024/empty"));
    auto opened = test::open_archive(uri(archive));
    ASSERT_TRUE(opened) << opened.error().message();
    auto bytes = test::read_member(*opened, test::index_of(*opened, "photos/2024/big.txt"));
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(*bytes, big);
  }
}

TEST_F(SevenZipWriting, OutputThatCannotSeekIsRefusedBeforeAnyByte) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // TRUE hands the write end to the stream, which closes it, so only the read end is closed by
  // hand below.
  Ref<GOutputStream> stream = adopt(g_unix_output_stream_new(pipe_ends[1], TRUE));
  auto writer = open_7z_writer(stream.get(), false, 0);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error().kind, ArchiveError::Kind::NotWritableHere7z);
  EXPECT_EQ(writer.error().message(),
            "A 7z archive cannot be written here. Create it in a local folder, then copy it here.");
  // Without O_NONBLOCK the read would wait forever on an empty pipe whose write end is still open.
  // The stream has to stay alive until then: with the write end closed, read would return 0
  // instead of -1.
  ASSERT_EQ(::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);
  char byte = 0;
  EXPECT_EQ(::read(pipe_ends[0], &byte, 1), -1) << "nothing was written";
  ::close(pipe_ends[0]);
}

TEST_F(SevenZipWriting, EmptyArchiveAndCancelledArchive) {
  // No entries: a valid signature header and an empty database, through a GIO file stream.
  const fs::path empty = root_ / "empty.7z";
  {
    Ref<GFile> file = adopt(g_file_new_for_path(empty.c_str()));
    Ref<GFileOutputStream> stream = adopt(g_file_create(file.get(), G_FILE_CREATE_NONE, nullptr, nullptr));
    ASSERT_TRUE(stream);
    auto writer = open_7z_writer(G_OUTPUT_STREAM(stream.get()), false, 0);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(finish_7z(*writer));
    ASSERT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(stream.get()), nullptr, nullptr));
  }
  EXPECT_EQ(fs::file_size(empty), 34u) << "the start and a database of two bytes";
  expect_ok({"7z", "t", empty.string()});
  auto opened = test::open_archive(uri(empty));
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_TRUE(opened->members().empty());

  // Cancelled while a file is read: Cancelled, and the start was never written.
  const fs::path cut = root_ / "cut.7z";
  const int fd = ::open(cut.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  auto writer = open_7z_writer(seven_zip_fd_output(fd), true, 1);
  ASSERT_TRUE(writer);
  const std::string data = test::noise(100'000);
  std::size_t at = 0;
  // Hands out the data piece by piece and returns 0 once it is used up. The source holds 100,000
  // bytes although the file is listed with 50,000, which is what puts the limit on reported
  // progress to the test.
  MemberFeed feed = [&](std::span<std::uint8_t> buffer) -> long long {
    EXPECT_LE(buffer.size(), 4096u);
    const std::size_t n = std::min(buffer.size(), data.size() - at);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
    at += n;
    return static_cast<long long>(n);
  };
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  std::uint64_t last = 0;
  // The cancel comes from inside the progress callback once 40,000 bytes are reported, below the
  // listed size, so the call is stopped in the middle of the file.
  auto added = add_7z_file(*writer, "a", 0, 0644, feed, 50'000, cancel.get(), [&](std::uint64_t bytes) {
    last = bytes;
    if (bytes >= 40'000) g_cancellable_cancel(cancel.get());
  });
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().kind, ArchiveError::Kind::Cancelled);
  EXPECT_LE(last, 50'000u) << "progress stops at the listed size";
  EXPECT_FALSE(finish_7z(*writer)) << "a broken archive is never finished";
  ::close(fd);
  const std::string start = slurp(cut).substr(0, 32);
  // The start must still be zero bytes, so that no reader takes the remains for an archive. The
  // comparison uses the length actually read, so a file shorter than 32 bytes is accepted as well.
  EXPECT_EQ(start, std::string(start.size(), '\0'));
}

}  // namespace
}  // namespace tw
