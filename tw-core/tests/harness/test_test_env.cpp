// The test wrapper and the summary must report what really happened: a test that crashes
// or is killed is a failure, never last run's passes, and leaves nothing behind.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// With the variable unset the result is empty, so the wrapper is looked for under /build-aux.
std::string source_root() {
  const char* root = std::getenv("TW_SOURCE_ROOT");
  return root != nullptr ? root : "";
}

// A file that cannot be opened reads as empty text, which running() relies on for a process that
// no longer exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of its statement, so the text is on file before the mode
// changes and no writer is left open when a script is executed. Setting the mode by chmod keeps
// the umask from cutting it.
void write_file(const std::string& path, const std::string& text, int mode = 0644) {
  std::ofstream(path) << text;
  g_chmod(path.c_str(), mode);
}

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// A process that has ended but waits to be reaped counts as gone.
bool running(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The line reads "pid (name) state ...", and the name may itself hold spaces or brackets, so the
  // search is for the last bracket. In "12 (a) b) Z 1" the state is the Z two places after it.
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// Waits (bounded) for a condition that another process brings about.
template <typename Done>
bool eventually(Done done) {
  // 400 rounds of 50 ms give about 20 seconds, plus the time the condition itself takes.
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check after the final sleep, so a change made during it still counts.
  return done();
}

// Gives each test a fresh temporary folder and the means to run programs and fake scripts in it;
// the folder is deleted afterwards, even when an assertion stopped the test early.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-harness-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    dir_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    std::vector<std::string> argv = {"rm", "-rf", dir_};
    run(argv);
  }

  // The initial -1 stays when nothing could be started. It is neither a normal exit nor a signal,
  // so g_spawn_check_wait_status counts it as a failure.
  struct Result {
    int status = -1;
    std::string out;
  };

  // Blocks until the program ends, keeps its stdout and drops its stderr. The strings are taken by
  // value because argv holds pointers into them that must last through the spawn.
  static Result run(std::vector<std::string> args) {
    std::vector<gchar*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Result result;
    gchar* out = nullptr;
    g_spawn_sync(nullptr, argv.data(), nullptr,
                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                 nullptr, nullptr, &out, nullptr, &result.status, nullptr);
    if (out != nullptr) {
      result.out = out;
      g_free(out);
    }
    return result;
  }

  // A stand-in test program: a shell script given as its body.
  std::string fake_test(const std::string& body) {
    // The path is the same on every call, so a new fake replaces the previous one; use one before
    // making the next.
    const std::string path = dir_ + "/fake-test";
    write_file(path, "#!/bin/sh\n" + body + "\n", 0755);
    return path;
  }

  Result test_env(const std::string& program, const std::string& report) {
    return run({source_root() + "/build-aux/test-env", program, "--gtest_output=xml:" + report});
  }

  std::string dir_;
};

using TestEnv = Scratch;

TEST_F(TestEnv, ReportIsTheRunsOwnOrNone) {
  // This old passing report is planted before every case, so a wrapper that fails to clear it
  // would be caught showing passes that never happened.
  const std::string stale = "<testsuites><testsuite name='Old'><testcase name='passed'/>"
                            "</testsuite></testsuites>";
  // The fake writes a report only when asked, to the path the wrapper hands it.
  const std::string writes_report =
      "for a; do case $a in --gtest_output=xml:*) echo fresh > \"${a#--gtest_output=xml:}\";; "
      "esac; done; exit 0";
  // Only the last case succeeds: a program that exits with 0 but writes no report must still count
  // as failed.
  struct Case {
    const char* name;
    std::string body;
    bool succeeds;
    const char* report;  // what the report path holds afterwards, nullptr for nothing
  };
  const std::vector<Case> cases = {
      {"crash before writing", "kill -SEGV $$", false, nullptr},
      {"exit 0 without a report", "exit 0", false, nullptr},
      {"failure without a report", "exit 1", false, nullptr},
      {"writes its report", writes_report, true, "fresh\n"},
  };
  for (const auto& c : cases) {
    const std::string report = dir_ + "/report.xml";
    write_file(report, stale);
    const Result result = test_env(fake_test(c.body), report);
    // The check is true only for a normal exit with status 0, so death by a signal and a non-zero
    // exit both count as failure.
    EXPECT_EQ(g_spawn_check_wait_status(result.status, nullptr), c.succeeds) << c.name;
    if (c.report == nullptr) {
      EXPECT_FALSE(exists(report)) << c.name << ": last run's report is still there";
    } else {
      EXPECT_EQ(read_file(report), c.report) << c.name;
    }
  }
}

TEST_F(TestEnv, SignalReachesTheTestAndThePrivateFolderGoes) {
  for (const int sig : {SIGTERM, SIGINT}) {
    const std::string ready = dir_ + "/ready";
    // The file from the SIGTERM round would satisfy the wait at once and hand the SIGINT round an
    // old folder and pid.
    g_remove(ready.c_str());
    // The test records its private folder and pid, then waits to be stopped.
    const std::string program = fake_test("echo \"$TW_TEST_TMP $$\" > " + dir_ +
                                          "/ready.new && mv " + dir_ + "/ready.new " + ready +
                                          " && exec sleep 600");
    std::vector<std::string> args = {source_root() + "/build-aux/test-env", program};
    std::vector<gchar*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GPid wrapper = 0;
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib would start the wrapper through an intermediate
    // process, and waitpid below could not collect its status.
    ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                              nullptr, &wrapper, nullptr));
    // The script writes ready.new and then renames it, so once this file exists its contents are
    // complete.
    ASSERT_TRUE(eventually([&] { return exists(ready); })) << "the test did not start";
    std::istringstream fields(read_file(ready));
    std::string tmp;
    pid_t test_pid = 0;
    // The pid was written as $$ by the shell, and exec keeps the pid, so it now names the sleep
    // process itself.
    fields >> tmp >> test_pid;
    ASSERT_FALSE(tmp.empty());
    ASSERT_GT(test_pid, 0);
    EXPECT_TRUE(exists(tmp));

    ASSERT_EQ(kill(wrapper, sig), 0);
    int status = 0;
    // WNOHANG makes waitpid return 0 while the wrapper still runs. The polling stops at the first
    // success, so the wrapper is not waited for twice.
    const bool ended = eventually([&] { return waitpid(wrapper, &status, WNOHANG) == wrapper; });
    // A wrapper that outlasts the wait is killed and reaped here, so the checks below have a final
    // status and no process stays behind.
    if (!ended) {
      kill(wrapper, SIGKILL);
      waitpid(wrapper, &status, 0);
    }
    g_spawn_close_pid(wrapper);
    EXPECT_TRUE(ended) << "signal " << sig << " did not end the wrapper";
    // Dying by the signal or exiting with a non-zero status are both accepted; only exit 0 is
    // wrong, since it would report a stopped test as passed.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig;
    EXPECT_FALSE(exists(tmp)) << "signal " << sig << " left the private folder " << tmp;
    // Polled rather than checked once, because the test process may end slightly later than the
    // wrapper.
    const bool gone = eventually([&] { return !running(test_pid); });
    EXPECT_TRUE(gone) << "signal " << sig << " did not reach the test";
    if (!gone) kill(test_pid, SIGKILL);
  }
}

// The private bus offers the system's services but cannot start the real desktop portal by
// itself: GTK asks the portal at start-up, and a portal the bus started would take the name
// that tests' stand-ins ask for.
TEST_F(TestEnv, ThePrivateBusNeverStartsTheRealPortal) {
  // If the portal were not installed, its absence from the list below would prove nothing.
  ASSERT_TRUE(exists("/usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service"))
      << "xdg-desktop-portal is one of the test packages";
  const std::string names = dir_ + "/names";
  const std::string program = fake_test(
      "gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus "
      "-m org.freedesktop.DBus.ListActivatableNames > " + names);
  const Result result = run({source_root() + "/build-aux/test-env", program});
  ASSERT_TRUE(g_spawn_check_wait_status(result.status, nullptr));
  const std::string listed = read_file(names);
  // This name must be present, which shows that the listing worked and that the system's services
  // are visible; an empty list would otherwise pass the checks after it. The quotes are part of
  // gdbus output and make each search match a whole name.
  EXPECT_NE(listed.find("'org.gtk.vfs.Daemon'"), std::string::npos) << listed;
  for (const char* portal : {"'org.freedesktop.portal.Desktop'", "'org.freedesktop.portal.Documents'",
                             "'org.freedesktop.impl.portal.PermissionStore'"})
    EXPECT_EQ(listed.find(portal), std::string::npos) << portal << " can be started: " << listed;
}

// The same GUI test runs under weston or sway, with only the Wayland display set (and sway's
// IPC socket for sway); a compositor that does not come up is a clear failure that leaves no
// compositor behind, even one that ignores the stop.
TEST_F(TestEnv, AWaylandCompositorRunsAGuiTestOnItsOwnSocketOrSaysWhyNot) {
  for (const std::string compositor : {"weston", "sway"}) {
    SCOPED_TRACE(compositor);
    // Variables go through env, so only the child sees them. Unlike run(), the out field holds
    // stderr here, where the wrapper explains a failed start.
    auto run_gui = [&](const std::string& path, const std::string& program) {
      std::vector<std::string> args = {"env", "PATH=" + path, "TW_TEST_GUI=1", "TW_TEST_DISPLAY=" + compositor,
                                       source_root() + "/build-aux/test-env", program};
      std::vector<gchar*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      Result result;
      gchar* err = nullptr;
      g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err, &result.status,
                   nullptr);
      result.out = err != nullptr ? err : "";
      g_free(err);
      return result;
    };
    const std::string seen = dir_ + "/seen-" + compositor;
    // The redirection belongs to the echo alone. Without a socket the && skips it, the script ends
    // with a failure and the file is never made, so both expectations below fail.
    const Result ran = run_gui(g_getenv("PATH"), fake_test(
        "[ -S \"$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY\" ] && echo \"socket $GDK_BACKEND display=${DISPLAY:-none} "
        "ipc=$([ -S \"${SWAYSOCK:-}\" ] && echo yes || echo no)\" > " + seen));
    EXPECT_TRUE(g_spawn_check_wait_status(ran.status, nullptr)) << ran.out;
    EXPECT_EQ(read_file(seen),
              std::string("socket wayland display=none ipc=") + (compositor == "sway" ? "yes" : "no") + "\n");

    // This folder goes first on PATH, so a script named like the compositor is found before the
    // real one while other commands still resolve as usual.
    const std::string bin = dir_ + "/bin-" + compositor;
    g_mkdir(bin.c_str(), 0755);
    const std::string pid_file = dir_ + "/" + compositor + ".pid";
    // An ignored signal stays ignored across exec, so the second fake's sleep also survives
    // SIGTERM, under the pid it wrote to the file. Both fakes print "no backend" on stderr.
    struct Case {
      const char* name;
      std::string program;
    } cases[] = {
        {"exits at once", "echo no backend >&2; exit 1"},
        {"hangs and ignores the stop", "trap '' TERM; echo $$ > " + pid_file + "; echo no backend >&2; exec sleep 600"},
    };
    for (const Case& c : cases) {
      write_file(bin + "/" + compositor, "#!/bin/sh\n" + c.program + "\n", 0755);
      // The test program would pass, so a failure here can come only from the compositor.
      const Result failed = run_gui(bin + ":" + g_getenv("PATH"), fake_test("exit 0"));
      EXPECT_FALSE(g_spawn_check_wait_status(failed.status, nullptr)) << c.name;
      EXPECT_NE(failed.out.find("test-env: " + compositor + " did not start"), std::string::npos)
          << c.name << ": " << failed.out;
      // The compositor's own message must reach the user too, not just the wrapper's line.
      EXPECT_NE(failed.out.find("no backend"), std::string::npos) << c.name << ": " << failed.out;
    }
    // Only the hanging fake writes this file, so a valid pid also proves that it was really
    // started.
    std::istringstream pid_text(read_file(pid_file));
    pid_t hung = 0;
    pid_text >> hung;
    ASSERT_GT(hung, 0);
    // Checked without waiting: the compositor must be gone by the time the wrapper returns.
    EXPECT_FALSE(running(hung)) << "the hung " << compositor << " was left running";
    if (running(hung)) kill(hung, SIGKILL);
  }
}

using TestSummary = Scratch;

TEST_F(TestSummary, CountsEveryTestThatMesonSawFail) {
  // meson files a reported gtest suite as "<project>.<test>.<suite>" and a test without a
  // report as a case named after the test in the suite "<project>".
  const std::string passes = "<testsuite name='tw.t1.Cases'><testcase name='a'/>"
                             "<testcase name='b'/></testsuite>";
  struct Case {
    const char* name;
    std::string suites;
    std::string log;  // meson's JSON lines, empty for no log at all
    const char* expected;
  };
  // A FAIL in the log adds a failure only if the report shows none for that test. A crash after
  // two passes gives "2 passed, 1 failed", while a failure already reported stays at one. With two
  // tests, t1 gives two passes and t2 one pass plus its crash: "3 passed, 1 failed".
  const std::vector<Case> cases = {
      {"all pass", passes, R"({"name": "t1", "result": "OK"})", "2 passed, 0 failed"},
      {"crash after its report", passes, R"({"name": "t1", "result": "FAIL"})",
       "2 passed, 1 failed"},
      {"no report, failed",
       "<testsuite name='tw'><testcase name='t1'><failure/></testcase></testsuite>",
       R"({"name": "t1", "result": "FAIL"})", "0 passed, 1 failed"},
      {"no report, timed out",
       "<testsuite name='tw'><testcase name='t1'><error/></testcase></testsuite>",
       R"({"name": "t1", "result": "TIMEOUT"})", "0 passed, 1 failed"},
      {"a reported failure",
       "<testsuite name='tw.t1.Cases'><testcase name='a'/><testcase name='b'><failure/>"
       "</testcase></testsuite>",
       R"({"name": "t1", "result": "FAIL"})", "1 passed, 1 failed"},
      {"skips", "<testsuite name='tw.t1.Cases'><testcase name='a'/><testcase name='b'>"
                "<skipped/></testcase></testsuite>",
       R"({"name": "t1", "result": "OK"})", "1 passed, 0 failed, 1 skipped"},
      {"two tests, one crashed", passes + "<testsuite name='tw.t2.More'><testcase name='c'/>"
                                          "</testsuite>",
       "{\"name\": \"t1\", \"result\": \"OK\"}\n{\"name\": \"t2\", \"result\": \"FAIL\"}",
       "3 passed, 1 failed"},
      {"no log beside the report", passes, "", "2 passed, 0 failed"},
  };
  for (const auto& c : cases) {
    const std::string junit = dir_ + "/testlog.junit.xml";
    const std::string log = dir_ + "/testlog.json";
    write_file(junit, "<testsuites>" + c.suites + "</testsuites>");
    // Otherwise the last case, which has no log, would read the previous case's log and its FAIL
    // for t2.
    g_remove(log.c_str());
    if (!c.log.empty()) write_file(log, c.log + "\n");
    // Only the report's path is passed, so the log has to lie beside it under the name used above.
    const Result result = run({"python3", source_root() + "/build-aux/test-summary", junit});
    EXPECT_EQ(result.out, std::string(c.expected) + "\n") << c.name;
  }
}

}  // namespace
