/*
 * Checks how a HostCommand becomes a process, both run directly and through flatpak-spawn, and how
 * a finished run is turned into output or an error kind. The form tests only compare argument
 * lists and environments. The run tests put a small flatpak-spawn script first in PATH, so the
 * sandboxed path can be exercised without a sandbox, and then start real programs under a time
 * limit. PATH is process-wide state, so the fixture saves it before each test and restores it
 * afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tw-core/integration/host_command.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = HostCommandError::Kind;

// Looks for one whole entry such as "LANG=C"; a longer value with the same beginning does not
// match.
bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(HostCommandForms, HostAndSandboxFormsCarryTheFolderAndEnvironment) {
  ::setenv("TW_HOST_COMMAND_DROPPED", "x", 1);
  // The variable is really set in this process first, so that its absence from the built
  // environment shows the removal and not merely that it was never there.
  HostCommand command("xdg-mime");
  command.arg("query").arg(std::string("default")).env_remove("TW_HOST_COMMAND_DROPPED");
  command.env = {{"PWD", "/srv/a b"}, {"LANG", "C"}};
  command.current_dir = "/srv/a b";

  // The direct form carries a complete environment: what this process has, less the removed names,
  // plus the additions. The folder stays a separate field instead of becoming an argument.
  const ProcessCommand host = command.to_command();
  EXPECT_EQ(host.argv, (std::vector<std::string>{"xdg-mime", "query", "default"}));
  EXPECT_EQ(host.directory, "/srv/a b");
  ASSERT_TRUE(host.environment);
  EXPECT_TRUE(has(*host.environment, "PWD=/srv/a b"));
  EXPECT_TRUE(has(*host.environment, "LANG=C"));
  EXPECT_FALSE(has(*host.environment, "TW_HOST_COMMAND_DROPPED=x"));
  EXPECT_TRUE(std::any_of(host.environment->begin(), host.environment->end(),
                          [](const std::string& e) { return e.starts_with("PATH="); }))
      << "the rest of the environment is inherited";

  // flatpak-spawn has no option to remove a variable; the folder and additions become options.
  const ProcessCommand sandboxed = command.to_flatpak_spawn();
  // The order matters: options have to precede the program, since whatever follows the program's
  // name belongs to the program.
  EXPECT_EQ(sandboxed.argv, (std::vector<std::string>{"flatpak-spawn", "--host", "--directory=/srv/a b",
                                                      "--env=PWD=/srv/a b", "--env=LANG=C", "xdg-mime", "query",
                                                      "default"}));
  // No folder is set for flatpak-spawn itself: "/srv/a b" is meant for the host side and travels
  // only as an option.
  EXPECT_FALSE(sandboxed.directory);
  EXPECT_EQ(HostCommand("true").to_flatpak_spawn().argv, (std::vector<std::string>{"flatpak-spawn", "--host", "true"}));
  ::unsetenv("TW_HOST_COMMAND_DROPPED");
}

// The text ends up as an argument of `timeout`. Trailing zeros go and small values keep plain
// digits: 2500 ms gives "2.5", and 1 ns gives all nine decimals rather than an exponent.
TEST(HostCommandForms, TimeLimitIsWrittenInItsShortestDecimal) {
  const struct {
    std::chrono::nanoseconds limit;
    const char* text;
  } cases[] = {{8s, "8"}, {2500ms, "2.5"}, {250ms, "0.25"}, {1ns, "0.000000001"}, {15s + 10ms, "15.01"}};
  for (const auto& c : cases) EXPECT_EQ(timeout_seconds_text(c.limit), c.text) << c.text;
}

// A flatpak-spawn of our own in PATH: it logs its arguments and runs the host side here, with the
// real `timeout` the sandboxed form wraps the command in.
class HostCommandRuns : public ::testing::Test {
 protected:
  // The process id in the folder's name keeps test processes running at the same time apart, and
  // anything left behind under that name is removed first.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-host-command-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    // The script writes each argument on its own line, drops the leading --host, applies the
    // folder and environment options to itself and then replaces itself with the remaining
    // command. Its exit status is therefore that of the command.
    std::ofstream(root_ / "bin/flatpak-spawn")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (root_ / "log").string() << "'\n"
        << "shift\nwhile :; do case \"$1\" in\n"
        << "  --directory=*) cd \"${1#--directory=}\" || exit 1; shift;;\n"
        << "  --env=*) export \"${1#--env=}\"; shift;;\n"
        << "  *) break;;\nesac; done\nexec \"$@\"\n";
    fs::permissions(root_ / "bin/flatpak-spawn", fs::perms::owner_all);
    old_path_ = g_getenv("PATH") ? g_getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  // PATH goes back before the folder is deleted, so it never names a folder that is gone.
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(root_);
  }
  // The arguments of the latest run through the script, as each run overwrites the log. If the
  // script never ran, the text is empty.
  std::string log() const {
    std::ifstream in(root_ / "log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The chained calls work on a temporary, so the result is moved out of it instead of being
  // copied.
  static HostCommand shell(const char* script) { return std::move(HostCommand("sh").arg("-c").arg(script)); }

  fs::path root_;
  std::string old_path_;
};

TEST_F(HostCommandRuns, OutcomesOnTheHostAndInTheSandbox) {
  // One run and what it must give: either the trimmed output or the kind of error.
  struct Case {
    const char* what;
    HostCommand command;
    bool sandboxed;
    std::chrono::nanoseconds limit;
    std::expected<std::string, Kind> expected;
  };
  // Most outcomes are tried on both paths, because the sandboxed one sees only what `timeout`
  // reports and must still arrive at the same kind. In the case with the open output, the shell
  // exits at once but its background sleep inherits standard output, so the end of the output does
  // not come within 300 ms and the run counts as timed out.
  const Case cases[] = {
      {"output is trimmed", shell("printf '  value \\n'"), false, 5s, "value"},
      {"output is trimmed in the sandbox", shell("printf '\\t value\\n\\n'"), true, 5s, "value"},
      {"unicode white space is trimmed", shell("printf '\\342\\200\\203v a\\302\\240'"), false, 5s, "v a"},
      {"next line and vertical tab are white space too", shell("printf '\\302\\205v a\\v'"), false, 5s, "v a"},
      {"a missing program", HostCommand("tw-no-such-program"), false, 5s, std::unexpected(Kind::Missing)},
      // `timeout` on the host reports the missing command with 127.
      {"a missing program on the host side", HostCommand("tw-no-such-program"), true, 5s,
       std::unexpected(Kind::Missing)},
      {"a failing command", shell("exit 3"), false, 5s, std::unexpected(Kind::Failed)},
      {"a failing command in the sandbox", shell("exit 3"), true, 5s, std::unexpected(Kind::Failed)},
      {"killed by a signal", shell("kill -KILL $$"), false, 5s, std::unexpected(Kind::Failed)},
      {"killed by a signal in the sandbox", shell("kill -KILL $$"), true, 5s, std::unexpected(Kind::Failed)},
      {"past the deadline", HostCommand("sleep").arg("30"), false, 300ms, std::unexpected(Kind::TimedOut)},
      // The host's `timeout` ends it at the limit, long before our own outer limit.
      {"past the host's limit", HostCommand("sleep").arg("30"), true, 300ms, std::unexpected(Kind::TimedOut)},
      {"output kept open after a clean exit", shell("sleep 3 & echo started"), false, 300ms,
       std::unexpected(Kind::TimedOut)},
      {"output that is not UTF-8", shell("printf '\\377'"), false, 5s, std::unexpected(Kind::Io)},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = run_host_command(c.command, c.sandboxed, c.limit);
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << c.what << ": kind " << static_cast<int>(result.error().kind);
      EXPECT_EQ(*result, *c.expected) << c.what;
    } else {
      ASSERT_FALSE(result.has_value()) << c.what << ": gave " << *result;
      EXPECT_EQ(result.error().kind, c.expected.error()) << c.what;
    }
    // Not a speed check: a run that waited out the 30 s sleep did not end the command.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << c.what;
  }
}

// The argument contains shell syntax and must come out unchanged: it is passed as one argument and
// no shell expands it. The log shows the order on the host side: options, then `timeout` with the
// limit of 8, then the command.
TEST_F(HostCommandRuns, SandboxedRunGoesThroughTimeoutOnTheHost) {
  HostCommand command("printf");
  command.arg("%s").arg("$HOME; rm -rf /");
  command.current_dir = root_.string();
  command.env = {{"TW_MARK", "1"}};
  const auto result = run_host_command(command, true, 8s);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "$HOME; rm -rf /");
  EXPECT_EQ(log(), "--host\n--directory=" + root_.string() +
                       "\n--env=TW_MARK=1\ntimeout\n--kill-after=1\n8\nprintf\n%s\n$HOME; rm -rf /\n");
}

// The error holds the raw wait status, not the exit code, so it has to be taken apart with the
// wait macros: "exit 7" is read back through WEXITSTATUS.
TEST_F(HostCommandRuns, FailureCarriesTheWaitStatus) {
  const auto result = run_host_command(shell("exit 7"), false, 5s);
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().kind, Kind::Failed);
  EXPECT_TRUE(WIFEXITED(result.error().wait_status));
  EXPECT_EQ(WEXITSTATUS(result.error().wait_status), 7);
}

}  // namespace
}  // namespace tw
