// The Show in folder registration files, on real folders of the test user.
#include "tw-core/integration/reveal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = RevealError::Kind;

class RevealFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-reveal-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "settings");
    registration_ = RevealRegistration::for_host(root_ / "settings", root_ / "data", root_ / "config");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_ / "config", fs::perms::owner_all, ignored);
    fs::remove_all(root_);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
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
  const std::string record = R"({"previous":{")" + autostart().string() + R"(":null,")" + service().string() + R"(":null}})";
  EXPECT_EQ(read(registration_.record), record);
  for (const ManagedFile& file : registration_.files) {
    EXPECT_EQ(read(file.path), file.contents);
    EXPECT_EQ(fs::status(file.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The program that starts is this one, never another build's.
    EXPECT_NE(file.contents.find("Exec=/usr/bin/tidewell --filemanager-service\n"), std::string::npos);
  }
  EXPECT_EQ(registration_.files[0].contents.size(), 146u);
  EXPECT_EQ(registration_.files[1].contents.size(), 324u);
  // Again: the files are the program's own and are rewritten; the first record stays.
  ASSERT_TRUE(install_reveal(registration_));
  EXPECT_EQ(read(registration_.record), record);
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
  auto refused = install_reveal(registration_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::Foreign);
  EXPECT_EQ(refused.error().path, autostart());
  EXPECT_FALSE(fs::exists(service()));
  EXPECT_FALSE(fs::exists(registration_.record));

  // Installed, then edited by hand: removing keeps the edit and names it.
  fs::remove(autostart());
  ASSERT_TRUE(install_reveal(registration_));
  std::ofstream(autostart(), std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(reveal_is_installed(registration_));
  auto kept = remove_reveal(registration_);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, std::vector<fs::path>{autostart()});
  EXPECT_FALSE(fs::exists(service()));
  EXPECT_TRUE(fs::exists(autostart()));
  EXPECT_FALSE(fs::exists(registration_.record));

  // A link, even to the program's own contents, is neither replaced nor followed.
  fs::remove(autostart());
  const fs::path elsewhere = root_ / "elsewhere.desktop";
  std::ofstream(elsewhere) << registration_.files[1].contents;
  fs::create_symlink(elsewhere, autostart());
  auto linked = install_reveal(registration_);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind, Kind::Symlink);
  EXPECT_EQ(managed_file_state(registration_.files[1]), ManagedFileState::Link);
  auto left = remove_reveal(registration_);
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, std::vector<fs::path>{autostart()});
  EXPECT_EQ(read(elsewhere), registration_.files[1].contents);
}

TEST_F(RevealFiles, AFailedInstallationTakesBackWhatItWrote) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  fs::create_directories(root_ / "config");
  fs::permissions(root_ / "config", fs::perms::owner_read | fs::perms::owner_exec);
  auto failed = install_reveal(registration_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Kind::Io);
  EXPECT_EQ(failed.error().path, autostart().parent_path());
  EXPECT_FALSE(fs::exists(service()));
  EXPECT_TRUE(fs::exists(registration_.record));
}

TEST(RevealRegistrations, ASandboxManagesOnlyItsNote) {
  const RevealRegistration sandbox = RevealRegistration::for_flatpak("/s");
  ASSERT_EQ(sandbox.files.size(), 1u);
  EXPECT_EQ(sandbox.files[0].path, fs::path("/s/reveal-integration.flatpak"));
  EXPECT_EQ(sandbox.files[0].contents.size(), 201u);
  EXPECT_EQ(sandbox.record, fs::path("/s/reveal-integration.json"));
}

}  // namespace
}  // namespace tw
