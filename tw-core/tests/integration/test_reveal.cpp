// The Show in folder registration files, on real folders of the test user, and the checks of
// the program's own small files on a folder of stand-ins: content, links, unreadable files and a FIFO.
#include "tw-core/integration/reveal.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "tw-core/tests/integration/desktop_tools.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = RevealError::Kind;

// Redirects the settings, data and config folders into one temporary folder, so that installing
// and removing work on real files without touching the user's own registration.
class RevealFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-reveal-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "settings");
    // Only the settings folder exists at this point; the data and config folders are left for the
    // installation to create.
    registration_ = RevealRegistration::for_host(root_ / "settings", root_ / "data", root_ / "config");
  }
  void TearDown() override {
    std::error_code ignored;
    // Must come before remove_all, because one test leaves config read-only and entries cannot be
    // deleted from such a folder. The error code absorbs the tests in which config was never
    // created.
    fs::permissions(root_ / "config", fs::perms::owner_all, ignored);
    fs::remove_all(root_);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // These two accessors depend on the order of the files in the registration: the D-Bus service
  // first, the autostart entry second. The first test asserts that order.
  const fs::path& service() const { return registration_.files[0].path; }
  const fs::path& autostart() const { return registration_.files[1].path; }

  fs::path root_;
  RevealRegistration registration_;
};

TEST_F(RevealFiles, InstallsExactlyTheProgramsFilesAndRemembersTheCleanState) {
  ASSERT_EQ(service(), root_ / "data/dbus-1/services/org.freedesktop.FileManager1.service");
  ASSERT_EQ(autostart(), root_ / "config/autostart/io.orvalend.FileManager1.desktop");
  EXPECT_FALSE(reveal_is_installed(registration_));
  ASSERT_TRUE(install_reveal(registration_));
  EXPECT_TRUE(reveal_is_installed(registration_));
  // Neither path held a file before the installation, so each is recorded as null. The autostart
  // path comes first here although it is second in the list of files.
  const std::string record = R"({"previous":{")" + autostart().string() + R"(":null,")" + service().string() + R"(":null}})";
  EXPECT_EQ(read(registration_.record), record);
  for (const ManagedFile& file : registration_.files) {
    EXPECT_EQ(read(file.path), file.contents);
    // Mode 0600, exactly: the mask keeps the permission bits of owner, group and others, so one
    // extra bit fails the test.
    EXPECT_EQ(fs::status(file.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The program that starts is this one, never another build's.
    EXPECT_NE(file.contents.find("Exec=/usr/bin/tidewell --filemanager-service\n"), std::string::npos);
  }
  EXPECT_TRUE(test::valid_desktop_file(autostart()));
  // The sizes pin the generated text to the byte; a deliberate change to either file's contents
  // has to change these numbers too.
  EXPECT_EQ(registration_.files[0].contents.size(), 146u);
  EXPECT_EQ(registration_.files[1].contents.size(), 324u);
  // Again: the files are the program's own and are rewritten; the first record stays.
  ASSERT_TRUE(install_reveal(registration_));
  EXPECT_EQ(read(registration_.record), record);
  // A successful removal returns the paths it left in place, so an empty list means that both
  // files were the program's own and are gone.
  auto kept = remove_reveal(registration_);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->empty());
  EXPECT_FALSE(fs::exists(service()));
  EXPECT_FALSE(fs::exists(autostart()));
  EXPECT_FALSE(fs::exists(registration_.record));
}

TEST_F(RevealFiles, NeverReplacesOrRemovesTheUsersOwnFiles) {
  fs::create_directories(autostart().parent_path());
  std::ofstream(autostart()) << "[Desktop Entry]\nExec=my-own-thing\n";
  // The service file comes first in the list and its place is free, yet neither it nor the record
  // exists afterwards: one foreign file refuses the whole installation.
  auto refused = install_reveal(registration_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::Foreign);
  EXPECT_EQ(refused.error().path, autostart());
  EXPECT_FALSE(fs::exists(service()));
  EXPECT_FALSE(fs::exists(registration_.record));

  // Installed, then edited by hand: removing keeps the edit and names it.
  fs::remove(autostart());
  ASSERT_TRUE(install_reveal(registration_));
  // One appended line is enough to make the file no longer the program's own, as its contents are
  // compared as a whole.
  std::ofstream(autostart(), std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(reveal_is_installed(registration_));
  auto kept = remove_reveal(registration_);
  ASSERT_TRUE(kept);
  // A kept file is a result and not an error: the removal succeeds, takes the service file and the
  // record, and reports the one path it left.
  EXPECT_EQ(*kept, std::vector<fs::path>{autostart()});
  EXPECT_FALSE(fs::exists(service()));
  EXPECT_TRUE(fs::exists(autostart()));
  EXPECT_FALSE(fs::exists(registration_.record));

  // Edited in another encoding: a file that cannot be read as text stops both with the read
  // error and its path, and the removal takes nothing of it.
  fs::remove(autostart());
  ASSERT_TRUE(install_reveal(registration_));
  // The byte 0xE9 followed by a newline is not valid UTF-8. The file therefore counts as
  // unreadable (Io), unlike the readable edit above, which was merely kept.
  std::ofstream(autostart(), std::ios::app) << "Comment=Caf\xe9\n";
  auto stopped = remove_reveal(registration_);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, Kind::Io);
  EXPECT_EQ(stopped.error().path, autostart());
  EXPECT_TRUE(fs::exists(autostart()));
  auto unread = install_reveal(registration_);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().kind, Kind::Io);
  EXPECT_EQ(unread.error().path, autostart());
  EXPECT_NE(read(autostart()).find("Caf\xe9"), std::string::npos) << "the edit was replaced";
  // The removal stopped with an error, so the test clears these itself before the next case;
  // fs::remove accepts a path that is already gone.
  fs::remove(service());
  fs::remove(registration_.record);

  // A link, even to the program's own contents, is neither replaced nor followed.
  fs::remove(autostart());
  const fs::path elsewhere = root_ / "elsewhere.desktop";
  // The target holds exactly the expected contents, so only the link itself can be the reason for
  // the refusal that follows.
  std::ofstream(elsewhere) << registration_.files[1].contents;
  fs::create_symlink(elsewhere, autostart());
  auto linked = install_reveal(registration_);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind, Kind::Symlink);
  EXPECT_EQ(check_managed_file(registration_.files[1]), ManagedFileState::Link);
  // The same link that is an error for the installation is only a kept path for the removal.
  auto left = remove_reveal(registration_);
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, std::vector<fs::path>{autostart()});
  // An unchanged target shows that nothing was written through the link.
  EXPECT_EQ(read(elsewhere), registration_.files[1].contents);
}

TEST_F(RevealFiles, AFailedInstallationTakesBackWhatItWrote) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  fs::create_directories(root_ / "config");
  // Read and execute without write: the folder can be looked into, but the autostart folder cannot
  // be created in it. The data folder stays writable, so the failure concerns only the second
  // file.
  fs::permissions(root_ / "config", fs::perms::owner_read | fs::perms::owner_exec);
  auto failed = install_reveal(registration_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Kind::Io);
  // The error names the folder that could not be made, not the file meant to go into it.
  EXPECT_EQ(failed.error().path, autostart().parent_path());
  EXPECT_FALSE(fs::exists(service()));
  // The record stays after the failure, although the service file has been taken back.
  EXPECT_TRUE(fs::exists(registration_.record));
}

// Something that is not a regular file in a registration file's place is someone else's: it is
// never opened for reading, so a FIFO there cannot hold the worker that checks it.
TEST_F(RevealFiles, AFifoInPlaceOfARegistrationFileIsSomeoneElsesAndNeverWaitedOn) {
  fs::create_directories(service().parent_path());
  ASSERT_EQ(::mkfifo(service().c_str(), 0600), 0);
  // The detached thread shares ownership of the promise and holds its own copy of the
  // registration, so it uses nothing that belongs to the fixture and may outlive the test.
  auto checked = std::make_shared<std::promise<bool>>();
  std::future<bool> installed = checked->get_future();
  std::thread([checked, registration = registration_] { checked->set_value(reveal_is_installed(registration)); })
      .detach();
  const bool answered = installed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) {
    // Lets the stuck reader go before failing.
    const int writer = ::open(service().c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    installed.wait();
  }
  ASSERT_TRUE(answered) << "the check waited on the FIFO";
  EXPECT_FALSE(installed.get());
  auto refused = install_reveal(registration_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::Foreign);
  EXPECT_EQ(refused.error().path, service());
  // Removal treats the FIFO as it does a hand-edited file: it succeeds, names the path and leaves
  // the thing in place.
  auto kept = remove_reveal(registration_);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, std::vector<fs::path>{service()});
  EXPECT_TRUE(fs::is_fifo(service()));
}

TEST(ManagedFiles, OnlyTheExactContentInARegularFileIsCurrent) {
  // Has to be a writable array, because g_mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/tw-managed-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string content = "[Desktop Entry]\nName=Tidewell\n";
  std::ofstream(dir / "current") << content;
  // Differs from the expected content by a single newline at the end, which already makes it
  // Different.
  std::ofstream(dir / "extra") << content << "\n";
  fs::create_symlink(dir / "current", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // 70000 bytes against an expected content of 30: an oversized file is answered as Different, not
  // as a read error.
  std::ofstream(dir / "large") << std::string(70000, 'x');
  std::ofstream(dir / "latin1") << "Caf\xe9\n";
  struct Case {
    const char* name;
    ManagedFileState state;
  };
  const Case cases[] = {
      {"current", ManagedFileState::Current}, {"extra", ManagedFileState::Different},
      {"link", ManagedFileState::Link},       {"missing", ManagedFileState::Missing},
      {"fifo", ManagedFileState::Different},  {"large", ManagedFileState::Different},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = check_managed_file({dir / c.name, content});
    // A missing file, a link or a FIFO is a state and not an error, so each of these cases must
    // yield a value.
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, c.state);
  }

  // Bytes that are not UTF-8 are a read failure, named by the path.
  auto latin1 = check_managed_file({dir / "latin1", content});
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().path, dir / "latin1");

  const ManagedFile current{dir / "current", content};
  // An empty list counts as current, since no file in it differs.
  EXPECT_TRUE(all_managed_files_current({}));
  EXPECT_TRUE(all_managed_files_current(std::vector<ManagedFile>{current, current}));
  // One current file does not make up for another that is not. The check for the whole list has no
  // error to return, so the unreadable "latin1" simply counts as not current.
  for (const char* other : {"link", "missing", "fifo", "latin1"})
    EXPECT_FALSE(all_managed_files_current(std::vector<ManagedFile>{current, {dir / other, content}})) << other;
  // Mode 0 stops an ordinary user from reading the file, but not root, for whom the expectation
  // would fail.
  if (::geteuid() != 0) {
    fs::permissions(dir / "current", fs::perms(0));
    EXPECT_FALSE(all_managed_files_current(std::vector<ManagedFile>{current}));
  }
  fs::remove_all(dir);
}

TEST(RevealRegistrations, ASandboxManagesOnlyItsNote) {
  const RevealRegistration sandbox = RevealRegistration::for_flatpak("/s");
  // A host registration has two files in separate folders; here there is one, and it lies directly
  // in the given folder beside the record. Only the description is examined, so /s need not exist.
  ASSERT_EQ(sandbox.files.size(), 1u);
  EXPECT_EQ(sandbox.files[0].path, fs::path("/s/reveal-integration.flatpak"));
  EXPECT_EQ(sandbox.files[0].contents.size(), 201u);
  EXPECT_EQ(sandbox.record, fs::path("/s/reveal-integration.json"));
}

}  // namespace
}  // namespace tw
