// Brave's profiles and processes on real folders: a profile tree of our own and a /proc-like
// table of processes with command lines and names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/integration/brave.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Checks how Brave's profiles are listed and looked up, and how a running Brave is detected,
// without using the user's real browser data. The fixture builds two trees under one temporary
// folder: "config" with channel and profile folders, and "proc" with process entries. Tests pass
// these paths and a user id into the functions, so they can act as another user by adding one to
// the id. The sandbox case is likewise just a flag in the call.
class Brave : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time apart. A folder
    // left by an earlier run with the same id is removed before use.
    root_ = fs::temp_directory_path() / ("tw-brave-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Returns the profile's folder, not the Preferences file in it, so callers can replace that file
  // with something else.
  fs::path profile(const char* channel, const char* name, const std::string& prefs) {
    const fs::path at = root_ / "config" / "BraveSoftware" / channel / name;
    fs::create_directories(at);
    std::ofstream(at / "Preferences") << prefs;
    return at;
  }
  // A process entry of the table: its command line and name.
  void process(const char* pid, const std::string& cmdline, const char* comm) {
    const fs::path at = root_ / "proc" / pid;
    fs::create_directories(at);
    // Binary mode and a std::string, because a command line separates its arguments with zero
    // bytes.
    std::ofstream(at / "cmdline", std::ios::binary) << cmdline;
    std::ofstream(at / "comm") << comm << "\n";
  }
  fs::path root_;
};

TEST_F(Brave, ProfileFolderNames) {
  // Accepted are "Default" and "Profile " followed by digits. The refused names cover a missing
  // number, a letter after the digits and the wrong case.
  for (const char* yes : {"Default", "Profile 3", "Profile 12"}) EXPECT_TRUE(is_profile_folder_name(yes)) << yes;
  for (const char* no : {"System Profile", "Guest Profile", "Profile", "Profile ", "Profile 1a", "default"})
    EXPECT_FALSE(is_profile_folder_name(no)) << no;
}

TEST_F(Brave, ProfilesAreReadChannelByChannelAndBadOnesLeftOut) {
  profile("Brave-Browser-Beta", "Default", R"({"profile": {"name": "Beta me"}})");
  // Odd values inside a well-formed section do not drop the profile: the number 7 becomes the name
  // "7" and a null folder becomes the text "null".
  profile("Brave-Browser", "Profile 2", R"({"profile": {"name": 7}, "download": {"default_directory": null}})");
  profile("Brave-Browser", "Default",
          R"({"profile": {}, "download": {"default_directory": "/home/me/Down", "prompt_for_download": true}})");
  // From here on the profiles must be left out: a section that is no object, a top level that is
  // an array, broken JSON, and a folder name that is not a profile's.
  profile("Brave-Browser", "Profile 10", R"({"profile": "a string"})");
  profile("Brave-Browser", "Profile 11", R"({"download": 5})");
  profile("Brave-Browser", "Profile 12", R"([1, 2])");
  profile("Brave-Browser", "Profile 13", R"({"broken)");
  profile("Brave-Browser", "Guest Profile", R"({})");
  const fs::path linked = profile("Brave-Browser", "Profile 14", R"({})");
  fs::remove(linked / "Preferences");
  // The link points at a valid file of the same user, so only its being a link can be the reason
  // for leaving the profile out.
  fs::create_symlink(root_ / "config" / "BraveSoftware" / "Brave-Browser" / "Default" / "Preferences",
                     linked / "Preferences");
  const fs::path fifo = root_ / "config" / "BraveSoftware" / "Brave-Browser" / "Profile 15";
  fs::create_directories(fifo);
  // Opening a pipe for reading normally blocks until a writer comes, so a reader that did not
  // guard against this would hang the test.
  ASSERT_EQ(mkfifo((fifo / "Preferences").c_str(), 0600), 0);
  fs::create_directory_symlink(root_ / "config" / "BraveSoftware" / "Brave-Browser" / "Default",
                               root_ / "config" / "BraveSoftware" / "Brave-Browser" / "Profile 16");

  const auto profiles = list_brave_profiles((root_ / "config").string(), getuid());
  std::vector<std::string> ids;
  for (const auto& p : profiles) ids.push_back(p.id + "=" + p.name + "|" + p.download_directory);
  // The beta profile was created first but comes last, and Default comes before Profile 2. Default
  // has no name in its preferences and falls back to its folder name; the beta profile has no
  // download section and gets an empty folder, unlike the "null" of Profile 2.
  EXPECT_EQ(ids, (std::vector<std::string>{"Brave-Browser:Default=Default|/home/me/Down",
                                           "Brave-Browser:Profile 2=7|null", "Brave-Browser-Beta:Default=Beta me|"}));
  ASSERT_FALSE(profiles.empty());
  EXPECT_TRUE(profiles[0].prompt_for_download);
  // Another user's file is not ours to read.
  EXPECT_TRUE(list_brave_profiles((root_ / "config").string(), getuid() + 1).empty());
  EXPECT_EQ(read_browser_preferences((linked / "Preferences").string(), getuid()).error().message(),
            "Refusing a symlinked browser preference file.");
}

TEST_F(Brave, OnlyDetectedNativeProfilesAreFoundAndAFlatpakReadsNothing) {
  const fs::path found = profile("Brave-Browser", "Default", R"({})");
  // Mere folders stand for the Snap and Flatpak installs; they are reported as manual installs and
  // add no profiles.
  fs::create_directories(root_ / "home" / "snap" / "brave");
  fs::create_directories(root_ / "home" / ".var" / "app" / "com.brave.Browser");
  fs::create_directories(root_ / "proc");
  const std::string config = (root_ / "config").string();
  // value_or turns a failure into an empty string, so the comparison fails and the test can go on.
  EXPECT_EQ(find_brave_profile(config, "Brave-Browser:Default", getuid(), false).value_or(""),
            (found / "Preferences").string());
  // An absent folder, an unknown channel and a channel in the wrong case give the same error.
  for (const char* id : {"Brave-Browser:Profile 9", "Custom:Default", "brave-browser:Default"})
    EXPECT_EQ(find_brave_profile(config, id, getuid(), false).error().kind, BraveError::Kind::UnknownProfile) << id;
  EXPECT_FALSE(find_brave_profile(config, "Brave-Browser:Default", getuid(), true));

  const BraveStatus host = inspect_brave((root_ / "home").string(), config, (root_ / "proc").string(), getuid(), false);
  EXPECT_EQ(host.profiles.size(), 1u);
  EXPECT_EQ(host.manual, (std::vector<ManualInstall>{ManualInstall::Flatpak, ManualInstall::Snap}));
  EXPECT_FALSE(host.running);
  EXPECT_FALSE(host.sandboxed);
  // The same folders as above, now with the sandbox flag: nothing is listed, and Brave counts as
  // running although the process table is empty.
  const BraveStatus boxed = inspect_brave((root_ / "home").string(), config, (root_ / "proc").string(), getuid(), true);
  EXPECT_TRUE(boxed.profiles.empty());
  EXPECT_TRUE(boxed.manual.empty());
  EXPECT_TRUE(boxed.running);
  EXPECT_TRUE(boxed.sandboxed);
}

TEST_F(Brave, AnyBraveProcessOfTheUserCountsAsRunning) {
  const uid_t me = getuid();
  // The explicit length keeps the zero byte in the string; built from the bare literal it would
  // end there. The name merely begins with "brave" and must not match.
  process("10", std::string("/usr/bin/bravery\0--x", 19), "bravery");
  process("11", "", "");
  process("self", "/usr/lib/brave-bin/brave", "brave");  // not a process number
  EXPECT_FALSE(brave_running((root_ / "proc").string(), me));
  // A renderer, one of the browser's child processes, is enough to count as running.
  process("12", std::string("/usr/lib/brave-bin/brave\0--type=renderer", 40), "brave");
  EXPECT_TRUE(brave_running((root_ / "proc").string(), me));
  EXPECT_FALSE(brave_running((root_ / "proc").string(), me + 1)) << "another user's Brave does not count";
  // Removed so that only the entry added next can give the positive answer.
  fs::remove_all(root_ / "proc" / "12");
  // The name is cut to 15 characters, as Linux does with comm, and the command line has no folder
  // part.
  process("13", "brave-browser-stable", "brave-browser-s");
  EXPECT_TRUE(brave_running((root_ / "proc").string(), me));
  EXPECT_TRUE(brave_running((root_ / "missing").string(), me)) << "doubt counts as running";
}

}  // namespace
}  // namespace tw
