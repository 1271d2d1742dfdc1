// Installation kinds from a folder tree standing in for the root, and the package tool runs with
// stand-in programs (shell scripts) under that root: pkexec logs its arguments and runs what
// it was given, the helper writes report lines, dpkg-query prints what the case says.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tw-core/update/installation.hpp"
#include "tw-core/update/package_run.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using K = UpdateError::Kind;

// Each test starts with an empty folder as its root and puts in just what it needs, because the
// code under test judges by which files exist there, by their mode and by what the scripts print.
class PackageRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-package-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces an existing file and sets the mode outright, so the umask plays no part and a later
  // case can swap a script or take its executable bit away.
  void put(const std::string& path, const std::string& text, bool executable = true) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
    fs::permissions(root_ / path, executable ? fs::perms(0755) : fs::perms(0644));
  }
  void put_script(const std::string& path, const std::string& body) { put(path, "#!/bin/sh\n" + body + "\n"); }
  // The scripts do nothing: detecting the installation kind needs these files to exist and be
  // executable, not to run.
  void put_tools() {
    for (const char* tool : {"usr/bin/pkexec", "usr/bin/apt-get", "usr/bin/dpkg-deb", "usr/bin/tidewell"})
      put(tool, "#!/bin/sh\n");
  }
  // Gives an empty string for a file that does not exist.
  std::string read(const std::string& path) {
    std::ifstream in(root_ / path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // pkexec logs its arguments and runs the program, the fixed tools taken from under the root.
  void put_pkexec() {
    // A program such as /usr/bin/apt-get gets the root put in front of it, while a helper path
    // that already lies under the root passes unchanged. exec replaces the shell, so the program
    // has pkexec's input and output directly and its exit status becomes pkexec's.
    put_script("usr/bin/pkexec", "echo \"$@\" >> '" + (root_ / "pkexec.log").string() +
                                     "'\np=$1; shift\ncase $p in /usr/bin/*) p='" + root_.string() +
                                     "'$p;; esac\nexec \"$p\" \"$@\"");
  }
  fs::path root_;
};

TEST_F(PackageRoot, InstallationKindFollowsTheExecutablesPlaceAndTheTools) {
  struct Case {
    const char* name;
    // Apart from usr/bin/tidewell these paths are not created, so the kind has to follow from the
    // path's place.
    std::string executable;  // under the root
    std::vector<std::string> missing;
    std::vector<std::string> not_executable;
    bool flatpak;
    Installation kind;
  };
  // The Flatpak case also has a complete package layout, which shows that its marker file is
  // looked at first. usr/local is an exception inside usr, and usrx checks that whole path
  // components are compared, not leading letters.
  const Case cases[] = {
      {"package bin", "opt/tidewell/bin/tidewell", {}, {}, false, Installation::DebianPackage},
      {"package folder", "opt/tidewell/tidewell", {}, {}, false, Installation::DebianPackage},
      {"doubled slashes", "opt//tidewell//bin/tidewell", {}, {}, false, Installation::DebianPackage},
      {"no dpkg-deb", "opt/tidewell/bin/tidewell", {"usr/bin/dpkg-deb"}, {}, false,
       Installation::DebianPackageWithoutTools},
      {"dpkg-deb not executable", "opt/tidewell/bin/tidewell", {}, {"usr/bin/dpkg-deb"}, false,
       Installation::DebianPackageWithoutTools},
      {"no launcher", "opt/tidewell/bin/tidewell", {"usr/bin/tidewell"}, {}, false,
       Installation::DebianPackageWithoutTools},
      {"flatpak wins", "opt/tidewell/bin/tidewell", {}, {}, true, Installation::Flatpak},
      {"usr", "usr/bin/tidewell", {}, {}, false, Installation::OtherPackage},
      {"snap", "snap/tidewell/current/bin/tidewell", {}, {}, false, Installation::OtherPackage},
      {"usr/local", "usr/local/bin/tidewell", {}, {}, false, Installation::Unpackaged},
      {"usrx is not usr", "usrx/bin/tidewell", {}, {}, false, Installation::Unpackaged},
      {"home build", "home/me/tidewell/build/tidewell", {}, {}, false, Installation::Unpackaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed files and changed modes must not carry over, so the tree is rebuilt under the same
    // name for each case.
    fs::remove_all(root_);
    fs::create_directories(root_);
    put_tools();
    for (const auto& path : c.missing) fs::remove(root_ / path);
    for (const auto& path : c.not_executable) fs::permissions(root_ / path, fs::perms(0644));
    if (c.flatpak) put(".flatpak-info", "[Application]\n", false);
    // The executable is passed with the root in front, so its place has to be judged relative to
    // that root.
    EXPECT_EQ(detect_installation(root_.string() + "/" + c.executable, root_), c.kind);
  }
}

TEST_F(PackageRoot, HelperOnlyForTheFullPackageAndWhenExecutable) {
  const fs::path helper = root_ / "opt/tidewell/libexec/tidewell-install-update";
  EXPECT_FALSE(install_helper_path(Installation::DebianPackage, root_).has_value());
  // Same path, but mode 0644: the file being there is not enough.
  put("opt/tidewell/libexec/tidewell-install-update", "#!/bin/sh\n", false);
  EXPECT_FALSE(install_helper_path(Installation::DebianPackage, root_).has_value());
  fs::permissions(helper, fs::perms(0755));
  EXPECT_EQ(install_helper_path(Installation::DebianPackage, root_), helper);
  // The helper is in place and executable by now, so the kind alone is what rules these out.
  for (Installation other : {Installation::DebianPackageWithoutTools, Installation::Flatpak,
                             Installation::OtherPackage, Installation::Unpackaged})
    EXPECT_FALSE(install_helper_path(other, root_).has_value());
}

TEST(PackageRun, CommandLinesAreFixed) {
  // The version travels as one plain argument, without a leading v, which is the form the helper's
  // own parser accepts.
  EXPECT_EQ(package_command_arguments(PackageHelper{"/opt/tidewell/libexec/tidewell-install-update", {2, 1, 10}}),
            (std::vector<std::string>{"/opt/tidewell/libexec/tidewell-install-update", "2.1.10"}));
  // The format holds a real line break, so dpkg-query prints the status on one line and the
  // version on the next, the layout confirm_installed_version reads.
  EXPECT_EQ(package_command_arguments(PackageQuery{}),
            (std::vector<std::string>{"-W", "-f=${Status}\n${Version}", "tidewell"}));
  // This list begins with apt-get's own path because the program started is pkexec, which takes
  // the command to run as its arguments.
  EXPECT_EQ(package_command_arguments(PackageApproveInstall{"/c/t.deb"}),
            (std::vector<std::string>{"/usr/bin/apt-get", "-y", "--no-remove", "install", "/c/t.deb"}));
  EXPECT_EQ(package_command_program(PackageInspect{"/c/t.deb"}), "/usr/bin/dpkg-deb");
}

TEST(PackageRun, OutputsAreJudged) {
  // 5000 characters, of which the last 2000 are b: the expected details show that a long error
  // keeps its end, not its beginning.
  const std::string long_error = std::string(3000, 'a') + std::string(2000, 'b');
  // Each output goes through both judges. The first looks at whether the tool succeeded, the
  // second also at what it printed, so one output may pass the first and fail the second.
  struct Case {
    PackageOutput output;
    std::optional<std::string> install;  // none: success
    std::optional<K> confirm;            // none: confirmed
  };
  const Case cases[] = {
      {{"install ok installed\n2.1.4 \n", "", 0}, std::nullopt, std::nullopt},
      // Every Unicode White_Space counts at the ends, the vertical tab and NEL too.
      {{"install ok installed\n2.1.4\v\u0085", "", 0}, std::nullopt, std::nullopt},
      {{"", "\u0085\vE: held packages\v", 2}, "E: held packages", K::PackageToolFailed},
      {{"deinstall ok config-files\n2.1.4", "", 0}, std::nullopt, K::InstallNotConfirmed},
      {{"install ok installed\n2.1.3", "", 0}, std::nullopt, K::InstallNotConfirmed},
      {{"", "  E: held packages\n", 2}, "E: held packages", K::PackageToolFailed},
      {{"  fallback text \n", "", 1}, "fallback text", K::PackageToolFailed},
      {{"", long_error, 100}, std::string(2000, 'b'), K::PackageToolFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.out + c.output.err.substr(0, 40));
    auto installed = install_output_result(c.output);
    EXPECT_EQ(installed.has_value(), !c.install.has_value());
    // error() may be read only when there is no value, so a wrong outcome is noted by the check
    // above and skipped here.
    if (!installed && c.install) {
      EXPECT_EQ(installed.error().details, *c.install);
    }
    auto confirmed = confirm_installed_version(c.output, Version{2, 1, 4});
    EXPECT_EQ(confirmed.has_value(), !c.confirm.has_value());
    if (!confirmed && c.confirm) {
      EXPECT_EQ(confirmed.error().kind, *c.confirm);
    }
  }
  auto unknown = confirm_installed_version({"", "no packages found", 1}, Version{2, 1, 4});
  ASSERT_FALSE(unknown.has_value());
  // The message names the program and its status; the tool's own text is not part of it.
  EXPECT_EQ(unknown.error().message(), "The package tool /usr/bin/dpkg-query failed (exit status 1).");
}

TEST_F(PackageRoot, HelperRouteIsJudgedByItsReportsAndDpkgQuery) {
  const std::string installed = R"(echo '{"report":"installing"}'; echo '{"report":"installed","version":"2.1.4"}')";
  struct Case {
    const char* name;
    std::string helper;
    std::string query;
    std::optional<K> error;
    // Compared when not empty; a case that leaves it empty makes no claim about the details.
    std::string details;
  };
  // With another version, the helper and dpkg-query agree on 2.1.5, but 2.1.4 was asked for, so
  // agreement between them is not enough. Error output is preferred to standard output for the
  // details, and standard output is used without its report lines. A failure reported after
  // "installed" still counts although the script exits with 0.
  const Case cases[] = {
      {"installed and confirmed", installed, "printf 'install ok installed\\n2.1.4\\n  '", std::nullopt, ""},
      {"another version", R"(echo '{"report":"installed","version":"2.1.5"}')", "printf 'install ok installed\\n2.1.5'",
       K::InstallNotConfirmed, ""},
      {"no report, failing", "echo 'Reading lists' ; echo '  dpkg: error  ' >&2; exit 2", "", K::InstallFailed,
       "dpkg: error"},
      {"no report, other output only", "echo '{\"report\":\"installing\"}'; echo 'plain output'; exit 3", "",
       K::InstallFailed, "plain output"},
      {"later failure wins", installed + R"(; echo '{"report":"failed","failure":"checksum-mismatch"}')", "",
       K::ChecksumMismatch, ""},
      {"query refuses", installed, "exit 1", K::PackageToolFailed, ""},
  };
  put_pkexec();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_script("opt/tidewell/libexec/tidewell-install-update", c.helper);
    put_script("usr/bin/dpkg-query", c.query);
    SystemPackageRunner runner(5s, root_);
    // Starts anew for each case, so the count below belongs to one run.
    int installing = 0;
    auto result = install_through_helper(
        runner, root_ / "opt/tidewell/libexec/tidewell-install-update", Version{2, 1, 4},
        [&](const InstallProgress&) { ++installing; }, nullptr);
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, *c.error) << result.error().debug_text();
      if (!c.details.empty()) {
        EXPECT_EQ(result.error().details, c.details);
      }
    } else {
      EXPECT_TRUE(result.has_value()) << result.error().debug_text();
      // The helper sends two reports but only "installing" reaches the progress callback; the end
      // is told by the result.
      EXPECT_EQ(installing, 1);
    }
  }
  // pkexec got the helper by its path and the version as plain numbers.
  EXPECT_TRUE(read("pkexec.log").starts_with((root_ / "opt/tidewell/libexec/tidewell-install-update").string() +
                                             " 2.1.4\n"))
      << read("pkexec.log");
}

TEST_F(PackageRoot, CancelSendsOneLineAndAnEndedHelperGetsNone) {
  put_pkexec();
  const std::string got = (root_ / "got").string();
  // After the first line cat goes on reading until the input is closed, so a second line would
  // land in the file as well, and an input left open would keep the script from ending.
  put_script("opt/tidewell/libexec/tidewell-install-update",
             "echo '{\"report\":\"installing\"}'\nread line\necho \"$line\" >> '" + got +
                 "'\necho '{\"report\":\"failed\",\"failure\":\"cancelled\"}'\ncat >> '" + got + "'");
  SystemPackageRunner runner(5s, root_);
  GCancellable* cancellable = g_cancellable_new();
  // The callback cancels when "installing" arrives, at which point the script goes on to wait in
  // read.
  auto result = install_through_helper(
      runner, root_ / "opt/tidewell/libexec/tidewell-install-update", Version{2, 1, 4},
      [&](const InstallProgress&) { g_cancellable_cancel(cancellable); }, cancellable);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, K::Cancelled);
  EXPECT_EQ(read("got"), "cancel\n");
  // Cancelled before the start: nothing runs.
  fs::remove(root_ / "pkexec.log");
  // The cancellable is still cancelled from the run above, so this call starts with the cancel
  // already made. The log was removed first so that a new one would show that pkexec had run.
  auto early = install_through_helper(runner, root_ / "opt/tidewell/libexec/tidewell-install-update",
                                      Version{2, 1, 4}, nullptr, cancellable);
  EXPECT_EQ(early.error().kind, K::Cancelled);
  EXPECT_FALSE(fs::exists(root_ / "pkexec.log"));
  g_object_unref(cancellable);

  // A helper that ends by itself gets no line at all: what it leaves behind reads its input
  // until the input is closed.
  put_script("opt/tidewell/libexec/tidewell-install-update",
             "cat > '" + got + "2' 2>/dev/null &\necho '{\"report\":\"failed\",\"failure\":\"unreachable\"}'");
  // A cancellable that is not yet cancelled goes into the run; the cancel comes after the helper
  // has ended, when there is nobody left to tell.
  GCancellable* unused = g_cancellable_new();
  auto ended = install_through_helper(runner, root_ / "opt/tidewell/libexec/tidewell-install-update",
                                      Version{2, 1, 4}, nullptr, unused);
  EXPECT_EQ(ended.error().kind, K::Unreachable);
  g_cancellable_cancel(unused);
  // What is checked next is that nothing arrives, and no event marks that, so the test waits a
  // moment before it looks.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(read("got2"), "");
  g_object_unref(unused);
}

// A cancel while the administrator prompt waits is the "cancel" line the helper reads once the
// prompt is answered: pkexec is not ended for it. A prompt nobody answers is ended at its limit.
TEST_F(PackageRoot, ACancelAtTheAdministratorPromptReachesTheHelperOnceItStarts) {
  const fs::path helper = root_ / "opt/tidewell/libexec/tidewell-install-update";
  const std::string got = (root_ / "got").string();
  // The prompt takes a second to be answered, then the helper runs and reads its input.
  put_script("usr/bin/pkexec", "sleep 1\nexec \"$@\"");
  // The line is written down before the failure is reported, so the file is there by the time the
  // result comes back.
  put_script("opt/tidewell/libexec/tidewell-install-update",
             "read line\necho \"$line\" > '" + got + "'\necho '{\"report\":\"failed\",\"failure\":\"cancelled\"}'");
  {
    SystemPackageRunner runner(5s, root_);
    GCancellable* cancellable = g_cancellable_new();
    // The cancel comes after 200 ms, well inside the second that pkexec sleeps, so the helper has
    // not started yet.
    std::thread cancel([cancellable] {
      std::this_thread::sleep_for(200ms);
      g_cancellable_cancel(cancellable);
    });
    auto left = install_through_helper(runner, helper, Version{2, 1, 4}, nullptr, cancellable);
    // The thread still uses the cancellable, so it must be joined before the last reference is
    // dropped.
    cancel.join();
    g_object_unref(cancellable);
    ASSERT_FALSE(left.has_value());
    EXPECT_EQ(left.error().kind, K::Cancelled);
    // Had the cancel ended pkexec, the helper would not have started and there would be no such
    // file.
    EXPECT_EQ(read("got"), "cancel\n") << "the helper ran and read the line";
  }
  // pkexec waits for its prompt: it writes nothing and never reads its input.
  put_script("usr/bin/pkexec", "exec sleep 600");
  // Nobody answers and nobody cancels: the prompt's limit ends it.
  SystemPackageRunner runner(5s, root_, 300ms);
  // Of the runner's two limits, 5 s holds for the tools and 300 ms for the prompt. With no
  // cancellable at all, the shorter one is what ends this run.
  auto unanswered = install_through_helper(runner, helper, Version{2, 1, 4}, nullptr, nullptr);
  ASSERT_FALSE(unanswered.has_value());
  // An unanswered prompt counts as a failed installation, not as a tool that timed out and not as
  // a cancel.
  EXPECT_EQ(unanswered.error().kind, K::InstallFailed);
}

TEST_F(PackageRoot, AHangingToolIsKilledAtItsLimitButTheAdministratorPromptIsNot) {
  // exec makes the sleep take the shell's place, so ending the tool's process ends the sleep too
  // and leaves no child behind.
  put_script("usr/bin/dpkg-deb", "exec sleep 30");
  SystemPackageRunner runner(300ms, root_);
  auto hung = runner.run(PackageInspect{"/c/t.deb"});
  ASSERT_FALSE(hung.has_value());
  EXPECT_EQ(hung.error().kind, K::PackageToolTimedOut);
  EXPECT_EQ(hung.error().program, "/usr/bin/dpkg-deb");
  // pkexec waiting for a password longer than the limit still ends in its own time.
  put_pkexec();
  // A second is more than three times the 300 ms limit, so this run would fail if the limit held
  // for pkexec too.
  put_script("usr/bin/apt-get", "sleep 1; echo \"installed $*\"");
  auto approved = runner.run(PackageApproveInstall{"/c/t.deb"});
  ASSERT_TRUE(approved.has_value()) << approved.error().debug_text();
  // The output shows the whole chain: pkexec took apt-get's path as the program and passed the
  // other arguments on in order.
  EXPECT_EQ(approved->out, "installed -y --no-remove install /c/t.deb\n");
  EXPECT_EQ(approved->status, 0);
  // A tool that is not there names its fixed path.
  fs::remove(root_ / "usr/bin/dpkg-query");
  auto missing = runner.run(PackageQuery{});
  ASSERT_FALSE(missing.has_value());
  // A tool that cannot be started is an Io error, unlike one that starts and fails, which is
  // PackageToolFailed.
  EXPECT_EQ(missing.error().kind, K::Io);
  EXPECT_TRUE(missing.error().message().starts_with("/usr/bin/dpkg-query: ")) << missing.error().message();
}

}  // namespace
}  // namespace tw
