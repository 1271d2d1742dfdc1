/*
 * Tests the storage of application state in files and folders that belong to the user alone.
 * Opening checks the kind, owner and link count of a file and tightens its mode, and reading then
 * takes the open descriptor, so the checks and the read concern the same file. Writing goes
 * through a random temporary sibling that is renamed over the target, after which the folder is
 * flushed at once or by a background thread. Each fixture test works in its own folder under /tmp,
 * and those that rely on permissions or foreign ownership skip that part when run as root.
 */
#include "tw-core/private_storage/private_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <format>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder, and plain helpers that set up and inspect files without the code
// under test.
class PrivateStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-private-XXXXXX";
    // mkdtemp fills in the X characters in place, so root_ may be set from pattern only after this
    // call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // Folders may have been left without write or search permission, which would stop their removal,
  // so the owner's rights are restored first. Errors go into ec and are ignored, as a cleanup must
  // not throw.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(root_, ec)) {
      // The rights are set before the iterator steps into the folder. Links are passed over
      // because setting permissions follows them and would change a target that may lie outside
      // the test folder.
      if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, ec);
    }
    fs::remove_all(root_, ec);
  }
  // Sets the mode with chmod afterwards, because the mode of a newly created file is subject to
  // the umask and an existing file keeps its old one.
  static void write(const fs::path& path, std::string_view bytes, mode_t mode = 0600) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Uses lstat, so for a link it reports the link itself and not its target.
  static mode_t mode_of(const fs::path& path) {
    struct stat st{};
    ::lstat(path.c_str(), &st);
    // Masks off the file type and keeps the permission bits with set-user-ID, set-group-ID and
    // sticky.
    return st.st_mode & 07777;
  }
  // Root passes permission checks and owns the system files used as foreign examples, so refusals
  // based on these cannot be tested as root.
  static bool is_root() { return ::geteuid() == 0; }

  // Takes the usual two steps: open with the checks, then hand the descriptor over to the bounded
  // read. The path goes along for the error text, and an error from the open is passed on
  // unchanged.
  PrivateResult<std::string> open_and_read(const fs::path& path, std::uint64_t limit) {
    auto fd = open_private_file(path, {});
    if (!fd) return std::unexpected(fd.error());
    return read_private_file(std::move(*fd), path, limit);
  }

  fs::path root_;
};

// Missing parents are made on the way, and an existing folder with mode 0755 is narrowed to 0700
// rather than refused.
TEST_F(PrivateStorage, FolderIsCreatedWithItsParentsAndMadeOwnerOnly) {
  const fs::path state = root_ / "a" / "b" / "state";
  ASSERT_TRUE(ensure_private_folder(state).has_value());
  EXPECT_TRUE(fs::is_directory(state));
  EXPECT_EQ(mode_of(state), 0700u);

  const fs::path open_folder = root_ / "open";
  fs::create_directory(open_folder);
  ::chmod(open_folder.c_str(), 0755);
  ASSERT_TRUE(ensure_private_folder(open_folder).has_value());
  EXPECT_EQ(mode_of(open_folder), 0700u);
}

TEST_F(PrivateStorage, FolderRefusals) {
  // A link to a folder of the user is refused by the open that does not follow links.
  fs::create_directory(root_ / "real");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  auto linked = ensure_private_folder(root_ / "link");
  ASSERT_FALSE(linked.has_value());
  // The System alternative marks a refusal by the operating system's call, as opposed to one by
  // the ownership check, tested below with its own sentence.
  EXPECT_TRUE(std::holds_alternative<PrivateStorageError::System>(linked.error().value));
  EXPECT_EQ(linked.error().path(), root_ / "link");

  // A file where the folder should be.
  write(root_ / "file", "x");
  auto file = ensure_private_folder(root_ / "file");
  ASSERT_FALSE(file.has_value());
  EXPECT_TRUE(std::holds_alternative<PrivateStorageError::System>(file.error().value));

  // The checks above have run by now; as root only the rest is left out.
  if (is_root()) GTEST_SKIP() << "ownership refusals need an unprivileged user";
  auto foreign = ensure_private_folder("/tmp");
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error().message(),
            "Application state directory must be owned by this user. (/tmp)");
  // The refusal must come before any change of mode, so /tmp keeps its sticky 1777.
  EXPECT_EQ(mode_of("/tmp"), 01777u);
}

TEST_F(PrivateStorage, OpenAcceptsOnlyOwnedSingleLinkRegularFiles) {
  const fs::path loose = root_ / "loose.json";
  // Mode 0644 is no ground for refusal: the open succeeds and narrows the file to 0600.
  write(loose, "{}", 0644);
  auto fd = open_private_file(loose, {});
  ASSERT_TRUE(fd.has_value());
  EXPECT_EQ(mode_of(loose), 0600u);

  const std::string not_private =
      "Application state must be an owned regular file, not a link or device.";

  write(root_ / "target", "x", 0644);
  fs::create_symlink(root_ / "target", root_ / "symlink");
  auto symlink = open_private_file(root_ / "symlink", {});
  ASSERT_FALSE(symlink.has_value());
  // A symbolic link fails in the open call itself, while the hard link and the pipe below are
  // opened and then refused by the check, which gives the fixed sentence.
  EXPECT_TRUE(std::holds_alternative<PrivateStorageError::System>(symlink.error().value));

  // A second name raises the link count to 2, so the file could also be reached or changed from
  // elsewhere.
  fs::create_hard_link(root_ / "target", root_ / "hardlink");
  auto hardlink = open_private_file(root_ / "hardlink", {});
  ASSERT_FALSE(hardlink.has_value());
  EXPECT_EQ(hardlink.error().message(), not_private + " (" + (root_ / "hardlink").string() + ")");
  EXPECT_EQ(mode_of(root_ / "target"), 0644u) << "a refused file keeps its mode";

  // A named pipe without a writer must not block the open.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  auto pipe = open_private_file(root_ / "pipe", {});
  ASSERT_FALSE(pipe.has_value());
  EXPECT_EQ(pipe.error().message(), not_private + " (" + (root_ / "pipe").string() + ")");

  if (!is_root()) {
    // Any user can read this file, so the open succeeds and it is the owner that leads to the
    // refusal.
    auto foreign = open_private_file("/etc/passwd", {});
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().message(), not_private + " (/etc/passwd)");
  }

  auto missing = open_private_file(root_ / "missing", {});
  ASSERT_FALSE(missing.has_value());
  // An error from the system puts the path first and then a sentence, unlike the checks, which put
  // the path last in parentheses.
  EXPECT_EQ(missing.error().message(),
            (root_ / "missing").string() + ": The system cannot find the file specified.");
}

// Another process saving its state renames a new file over the one being opened; a reader that
// sees the old file go between its open and its checks must read a whole file, never refuse it.
TEST_F(PrivateStorage, AFileReplacedWhileBeingOpenedIsStillRead) {
  const fs::path target = root_ / "state.json";
  write(target, "{\"round\": 0}");
  // Atomic because the main thread sets it while the saver reads it.
  std::atomic<bool> done{false};
  std::thread saver([&] {
    for (int round = 1; !done.load(); ++round) {
      // Every round has its own temporary name, and the file is complete before the rename, so the
      // target is a whole file at any moment.
      const fs::path temporary = root_ / std::format(".state-{}", round);
      write(temporary, std::format("{{\"round\": {}}}", round));
      ::rename(temporary.c_str(), target.c_str());
    }
  });
  int refused = 0;
  std::string first_refusal;
  // The replacement must fall between the open and its checks, a short window, hence the many
  // tries.
  for (int i = 0; i < 20000; ++i) {
    auto text = open_and_read(target, 4096);
    if (!text) {
      // Only the first refusal is kept for the report; the loop goes on so that the count is
      // complete.
      if (refused++ == 0) first_refusal = text.error().message();
      continue;
    }
    EXPECT_TRUE(text->starts_with("{\"round\": ") && text->ends_with("}")) << *text;
  }
  // No assertion in the loop returns early, so the saver is always stopped and joined; destroying
  // a thread that is still joinable would end the program.
  done = true;
  saver.join();
  EXPECT_EQ(refused, 0) << first_refusal;
}

TEST_F(PrivateStorage, OpenCanCreateAndWrite) {
  const fs::path created = root_ / "new.json";
  // Both options are off by default, so creating and writing have to be asked for.
  auto fd = open_private_file(created, {.create = true, .write = true});
  ASSERT_TRUE(fd.has_value());
  EXPECT_EQ(::write(fd->get(), "ok", 2), 2);
  // Closes the file before it is read back by name.
  fd->reset();
  EXPECT_EQ(read(created), "ok");
  EXPECT_EQ(mode_of(created), 0600u);
  auto read_only = open_private_file(created, {});
  ASSERT_TRUE(read_only.has_value());
  // A descriptor opened with the default options is read-only, so the write fails although the
  // mode 0600 would allow it.
  EXPECT_LT(::write(read_only->get(), "x", 1), 0);
}

TEST_F(PrivateStorage, ReadIsBoundedAndUtf8) {
  // 4 * 1024 * 1024 bytes, the 4 MiB of the error sentence. Exactly this many are accepted, one
  // more is refused.
  constexpr std::uint64_t kLimit = 4194304;
  const fs::path settings = root_ / "settings.json";
  write(settings, std::string(kLimit, 'a'));
  auto exact = open_and_read(settings, kLimit);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), kLimit);

  write(settings, std::string(kLimit + 1, 'a'));
  auto over = open_and_read(settings, kLimit);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(),
            "Settings file exceeds the 4 MiB safety limit. (" + settings.string() + ")");

  // FF occurs nowhere in valid UTF-8.
  write(settings, "{\"a\": \"\xFF\"}");
  auto bad = open_and_read(settings, kLimit);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "The settings file is not valid UTF-8 text. (" + settings.string() + ")");

  // The e is written as \x65 because a plain e after \x9F would be read as another hex digit.
  write(settings, "{\"name\": \"Gr\xC3\xBC\xC3\x9F\x65\"}");
  auto good = open_and_read(settings, kLimit);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, "{\"name\": \"Gr\xC3\xBC\xC3\x9F\x65\"}");
}

// A pipe's size reads as 0, as a file's may when it grows after being looked at: what arrives
// beyond that is still read whole, and still within the limit.
TEST_F(PrivateStorage, ReadTakesInWhatArrivesBeyondTheSizeFirstSeen) {
  const fs::path name = root_ / "tabs.json";
  struct Case {
    std::size_t length;
    std::uint64_t limit;
    bool fits;
  };
  // For each bound the length at the limit and one above it are tried. 300,000 bytes do not fit a
  // pipe's usual 64 KiB buffer, so they arrive over many reads.
  const Case cases[] = {{0, 1000, true}, {1000, 1000, true}, {1001, 1000, false}, {300000, 300000, true},
                        {300001, 300000, false}};
  for (const Case& c : cases) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string text(c.length, 'p');
    // Needs its own thread: once the pipe is full, a write blocks until the reader takes something
    // out. Closing the end afterwards gives the reader its end of file.
    std::thread writer([&] {
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(ends[1], text.data() + at, std::min<std::size_t>(text.size() - at, 4096));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(ends[1]);
    });
    // The UniqueFd takes over the read end, so only the write end is closed by hand.
    auto result = read_private_file(UniqueFd(ends[0]), name, c.limit);
    // Joined before the assertions, since a failing ASSERT leaves the function and would destroy a
    // joinable thread.
    writer.join();
    if (c.fits) {
      ASSERT_TRUE(result.has_value()) << c.length;
      EXPECT_EQ(*result, text) << c.length;
    } else {
      ASSERT_FALSE(result.has_value()) << c.length;
      EXPECT_EQ(result.error().message(),
                "Settings file exceeds the 4 MiB safety limit. (" + name.string() + ")");
    }
  }
}

// Every state file is refused with the same two sentences, whatever its name and bound; the
// path in parentheses tells which file it was.
TEST_F(PrivateStorage, EveryStateFileIsRefusedWithTheSameSentences) {
  struct Case {
    const char* name;
    std::uint64_t limit;
  };
  const std::vector<Case> cases = {
      {"tabs.json", 65536}, {"journal.json", 64 * 1024 * 1024}, {"odd.json", 1000}, {"settings.json", 65536}};
  for (const auto& c : cases) {
    const fs::path path = root_ / c.name;
    // One byte past this file's own limit; for tabs.json that is 65,537 bytes, far below the 4 MiB
    // the sentence names.
    write(path, std::string(c.limit + 1, 'x'));
    auto large = open_and_read(path, c.limit);
    ASSERT_FALSE(large.has_value()) << c.name;
    EXPECT_EQ(large.error().message(), "Settings file exceeds the 4 MiB safety limit. (" + path.string() + ")");
    write(path, "{\"a\": \"\xFF\"}");
    auto bad = open_and_read(path, c.limit);
    ASSERT_FALSE(bad.has_value()) << c.name;
    EXPECT_EQ(bad.error().message(), "The settings file is not valid UTF-8 text. (" + path.string() + ")");
  }
}

// The result is a pair whose first part is the path. The file already exists by then, with mode
// 0600, so the name is taken and not merely proposed; its 32 hex digits stand for 16 bytes.
TEST_F(PrivateStorage, TemporarySiblingsAreHiddenRandomAndExclusive) {
  auto first = temporary_sibling_name(root_, ".settings-");
  auto second = temporary_sibling_name(root_, ".settings-");
  ASSERT_TRUE(first.has_value() && second.has_value());
  const std::string name = first->first.filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.settings-[0-9a-f]{32})"))) << name;
  EXPECT_NE(first->first, second->first);
  EXPECT_EQ(first->first.parent_path(), root_);
  EXPECT_EQ(mode_of(first->first), 0600u);
}

TEST_F(PrivateStorage, AtomicWriteReplacesTheTargetAndLeavesNothingBehind) {
  const fs::path target = root_ / "state.json";
  // The old mode 0644 is not carried over, as the renamed temporary brings its own 0600.
  write(target, "old", 0644);
  ASSERT_TRUE(write_data_file_atomically(target, ".state-", "new contents").has_value());
  EXPECT_EQ(read(target), "new contents");
  EXPECT_EQ(mode_of(target), 0600u);
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(root_)) ++entries;
  // One entry is the target alone, so no temporary is left.
  EXPECT_EQ(entries, 1);

  // A rename that cannot happen: the target is a non-empty folder.
  fs::create_directories(root_ / "busy" / "inside");
  auto onto_folder = write_data_file_atomically(root_ / "busy", ".state-", "x");
  ASSERT_FALSE(onto_folder.has_value());
  // The error names the target here, because it is the rename that fails and not the making of the
  // temporary.
  EXPECT_EQ(onto_folder.error().path(), root_ / "busy");
  entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(root_)) ++entries;
  // The two entries are state.json and the busy folder.
  EXPECT_EQ(entries, 2) << "the temporary file is removed after a failed rename";
}

// A path needs a folder part: a bare name has the current folder, the root folder and an empty
// path have none and are refused before anything is made.
TEST_F(PrivateStorage, AnAtomicWriteNeedsAFolderToWriteIn) {
  const fs::path before = fs::current_path();
  // The bare name is resolved against the current folder, which belongs to the whole process and
  // so must be set back afterwards.
  fs::current_path(root_);
  for (const char* path : {"", "/"}) {
    auto refused = write_data_file_atomically(path, ".state-", "x");
    ASSERT_FALSE(refused.has_value()) << path;
    EXPECT_NE(refused.error().message().find("a file path has a parent"), std::string::npos)
        << path << ": " << refused.error().message();
  }
  EXPECT_TRUE(fs::is_empty(root_)) << "nothing was made in the current folder";
  EXPECT_TRUE(write_data_file_atomically("bare.json", ".state-", "here").has_value());
  fs::current_path(before);
  EXPECT_EQ(read(root_ / "bare.json"), "here");
}

// The rename is done when the call returns; only the folder flush waits for the flusher thread,
// and waiting for the flushes returns once it has run.
TEST_F(PrivateStorage, BackgroundFolderFlushLeavesTheNewFileInPlaceAtOnce) {
  const fs::path target = root_ / "session.json";
  write(target, "old", 0600);
  // The counter is not reset for a test, so only the difference counts.
  const std::uint64_t before = background_folder_flushes();
  for (const char* text : {"first", "second", "third"}) {
    ASSERT_TRUE(write_data_file_atomically(target, ".session-", text, FolderFlush::Background).has_value());
    // Read before any wait, so the new text must be visible without the flush.
    EXPECT_EQ(read(target), text);
  }
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(root_)) ++entries;
  EXPECT_EQ(entries, 1);
  wait_for_folder_flushes();
  const std::uint64_t flushed = background_folder_flushes() - before;
  // Requests that wait together share one flush.
  EXPECT_GE(flushed, 1u);
  // Three writes ask for at most three flushes; fewer mean that some were merged.
  EXPECT_LE(flushed, 3u);
  wait_for_folder_flushes();  // nothing pending: returns at once
}

// Mode 0500 lets the folder be searched but no file be made in it, so the write fails at its
// temporary and does not reach the target.
TEST_F(PrivateStorage, AtomicWriteIntoAnUnwritableFolderKeepsTheOldContents) {
  if (is_root()) GTEST_SKIP() << "permission refusals need an unprivileged user";
  const fs::path folder = root_ / "locked";
  fs::create_directory(folder);
  write(folder / "state.json", "old");
  ::chmod(folder.c_str(), 0500);
  auto result = write_data_file_atomically(folder / "state.json", ".state-", "new");
  ::chmod(folder.c_str(), 0700);
  ASSERT_FALSE(result.has_value());
  const std::string text = result.error().message();
  // The path in the message is that of the temporary, the file that could not be created.
  EXPECT_TRUE(std::regex_match(
      text, std::regex(folder.string() + R"(/\.state-[0-9a-f]{32}: Access is denied\.)")))
      << text;
  EXPECT_EQ(read(folder / "state.json"), "old");
}

TEST_F(PrivateStorage, AtomicWriteOfABareNameUsesTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  auto result = write_data_file_atomically("bare.json", ".bare-", "here");
  // Set back before the assertion, which on failure would return and leave later tests in the
  // wrong folder.
  fs::current_path(before);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(read(root_ / "bare.json"), "here");
}

TEST(PrivateStorageIdentity, EffectiveUidIsTheProcesses) { EXPECT_EQ(effective_uid(), ::geteuid()); }

}  // namespace
}  // namespace tw
