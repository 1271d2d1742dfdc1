/*
 * Runs the administrator deletion against small shell scripts in the companion's place, so a test
 * decides which event lines, exit status or signal come back. The fixture puts its own pkexec
 * first on PATH; companion() writes the script, and run_admin_delete_helper_at() launches it and
 * turns its output into events and a final result. delete_admin_folder() is tested one level up,
 * through a runner argument that replaces the launch. The two cases outside the fixture start no
 * process: one covers refusals made before the runner is called, the other the search for the
 * helper by path.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tw-core/admin_delete/elevation.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A pkexec stand-in on the search path: it runs the command it is given as the caller, which
// is all polkit would add here once it has authorised.
class ElevationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-elevation-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
    fs::create_directories(root_ / "bin");
    // exec replaces the shell instead of starting a child, so the companion's exit status or
    // signal reaches the caller unchanged. The "killed" case needs this: a waiting shell would
    // report exit status 137 rather than signal 9.
    script(root_ / "bin" / "pkexec", "exec \"$@\"\n");
    old_path_ = g_getenv("PATH") ? g_getenv("PATH") : "";
    g_setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), TRUE);
  }
  void TearDown() override {
    g_setenv("PATH", old_path_.c_str(), TRUE);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static void script(const fs::path& path, const std::string& body) {
    // The temporary stream closes at the end of this statement. The file must be closed before it
    // is run, as Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  // Each call overwrites the same file, so a table of cases can reuse it once the previous run has
  // returned.
  fs::path companion(const std::string& body) {
    const fs::path path = root_ / "companion";
    script(path, body);
    return path;
  }

  fs::path root_;
  std::string old_path_;
};

TEST_F(ElevationTest, OnlyTheCompanionsFinalLineDecides) {
  struct Case {
    const char* what;
    std::string body;
    std::optional<HelperCounts> counts;
    NodeError::Kind kind;
    std::string text;
  };
  // The doubled backslashes reach the shell's printf, which turns them into tabs, line ends and,
  // for \377, the byte 0xFF that is not valid UTF-8. A row with counts expects success, and its
  // kind and text are then not looked at; an empty text in a failing row leaves the message
  // unchecked.
  const Case cases[] = {
      {"done then a failing exit", "printf 'done\\t3\\t0\\t0\\n'; exit 1", HelperCounts{3, 0, 0},
       NodeError::Kind::Failed, ""},
      {"no final line", "printf 'deleted\\t/x\\n'; exit 0", std::nullopt, NodeError::Kind::Failed,
       "The administrator deletion did not run (exit status: 0). Your desktop may have refused "
       "the authentication, or no administrator deletion helper is installed."},
      {"killed", "kill -9 $$", std::nullopt, NodeError::Kind::Failed,
       "The administrator deletion did not run (signal: 9 (SIGKILL)). Your desktop may have "
       "refused the authentication, or no administrator deletion helper is installed."},
      {"cancelled then done", "printf 'cancelled\\ndone\\t1\\t0\\t0\\n'", std::nullopt,
       NodeError::Kind::Cancelled, ""},
      {"done then refused", "printf 'done\\t1\\t0\\t0\\nrefused\\tx\\n'", std::nullopt,
       NodeError::Kind::Failed, "x"},
      {"carriage returns", "printf 'done\\t2\\t0\\t0\\r\\n'", HelperCounts{2, 0, 0},
       NodeError::Kind::Failed, ""},
      {"invalid text ends the reading", "printf '\\377\\ndone\\t2\\t0\\t0\\n'; exit 3",
       std::nullopt, NodeError::Kind::Failed,
       "The administrator deletion did not run (exit status: 3). Your desktop may have refused "
       "the authentication, or no administrator deletion helper is installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path helper = companion(c.body);
    auto result = run_admin_delete_helper_at(helper.string(), "/srv/x", {1, 2}, nullptr,
                                             [](const HelperEvent&) {});
    // This has to be fatal: the lines below dereference c.counts or call error() on the strength
    // of both sides agreeing.
    ASSERT_EQ(result.has_value(), c.counts.has_value());
    if (result) {
      EXPECT_EQ(*result, *c.counts);
      continue;
    }
    EXPECT_EQ(result.error().kind, c.kind);
    if (!c.text.empty()) {
      EXPECT_EQ(result.error().message(), c.text);
    }
  }
}

TEST_F(ElevationTest, TheCompanionGetsTheFixedCommandLine) {
  // The script sends each argument back as the path of a skipped event, so the sink collects the
  // command line in order. The quoted "$@" keeps "/srv/with space" as one argument, and the
  // closing done line makes the run a success.
  const fs::path helper = companion(
      "for a in \"$@\"; do printf 'skipped\\t%s\\tr\\n' \"$a\"; done\n"
      "printf 'done\\t0\\t0\\t0\\n'");
  std::vector<std::string> seen;
  auto result = run_admin_delete_helper_at(
      helper.string(), "/srv/with space", {66306, 42}, nullptr,
      [&](const HelperEvent& event) { seen.push_back(event.path); });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(seen, (std::vector<std::string>{"--item", "66306:42", "--", "/srv/with space"}));
}

TEST_F(ElevationTest, CancellingTellsTheCompanion) {
  // The script waits for a line on its standard input and answers cancelled only to the word
  // cancel. Another line, or the end of input, gets a done line, which would turn the result into
  // a success and fail the test.
  const fs::path helper = companion(
      "read line; if [ \"$line\" = cancel ]; then echo cancelled; else echo 'done\t1\t0\t0'; fi");
  GCancellable* cancellable = g_cancellable_new();
  // Cancelled before the call, so the request is already pending when the companion starts and the
  // test depends on no timing.
  g_cancellable_cancel(cancellable);
  auto result = run_admin_delete_helper_at(helper.string(), "/srv/x", {1, 2}, cancellable,
                                           [](const HelperEvent&) {});
  g_object_unref(cancellable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, NodeError::Kind::Cancelled);
}

TEST_F(ElevationTest, ItemsLeftAreListedFiveAtMost) {
  const fs::path helper = companion(
      "for i in 1 2 3 4 5 6 7; do printf 'failed\\t/srv/x/%s\\tbusy\\n' $i; done\n"
      "printf 'done\\t0\\t0\\t7\\n'");
  // Stands in for the normal launch. It also checks that the path arrives decoded, with %20 turned
  // into a space, before passing everything on to the script.
  HelperRunner runner = [&](const std::string& path, ItemIdentity identity,
                            GCancellable* cancellable, const HelperSink& sink) {
    EXPECT_EQ(path, "/srv/x y");
    return run_admin_delete_helper_at(helper.string(), path, identity, cancellable, sink);
  };
  auto result = delete_admin_folder("admin:///srv/x%20y", {1, 2}, std::nullopt, nullptr, {},
                                    runner);
  ASSERT_FALSE(result);
  // Seven failures come in, five are listed with their reasons, and the remaining 7 - 5 = 2 are
  // only counted.
  EXPECT_EQ(result.error().message(),
            "Some items were not deleted:\n/srv/x/1: busy\n/srv/x/2: busy\n/srv/x/3: busy\n"
            "/srv/x/4: busy\n/srv/x/5: busy\n… and 2 more.");
}

TEST(AdminFolderDeletion, RefusesBeforeStartingAnything) {
  struct Case {
    const char* what;
    std::string uri;
    std::optional<ItemIdentity> expected;
    std::string text;
  };
  // In the first row the identities share device 1 but differ in inode, 2 against 3. The other
  // rows expect no identity, so only the location can be the cause of the refusal.
  const Case cases[] = {
      {"changed since planned", "admin:///srv/x", ItemIdentity{1, 3},
       "The folder changed during deletion. Remaining items were left in place."},
      {"another scheme", "file:///srv/x", std::nullopt,
       "file:///srv/x is not an administrator location of this computer."},
      {"another host", "admin://host/srv/x", std::nullopt,
       "admin://host/srv/x is not an administrator location of this computer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool started = false;
    auto result = delete_admin_folder(
        c.uri, {1, 2}, c.expected, nullptr, {},
        [&](const std::string&, ItemIdentity, GCancellable*, const HelperSink&) {
          started = true;
          // Reports success, so a refusal that came too late or not at all fails the test here as
          // well as through the started flag.
          return NodeResult<HelperCounts>(HelperCounts{});
        });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.text);
    EXPECT_FALSE(started);
  }
}

TEST(AdminDeleteHelper, IsFoundBesideTheProgram) {
  char* made = g_dir_make_tmp("tw-prefix-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const fs::path prefix = made;
  g_free(made);
  const std::string exe = (prefix / "bin" / "tidewell").string();
  const fs::path own = prefix / "libexec" / "tidewell" / "tidewell-admin-delete";
  const fs::path shared = prefix / "libexec" / "tidewell-admin-delete";
  // Neither file exists yet. The program itself is never created either: the search works from the
  // path given, going from bin to the libexec folder beside it.
  auto found = find_admin_delete_helper_for(exe, false);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().kind, NodeError::Kind::NotSupported);
  // Creating the inner folder also creates libexec, where the shared file is written next. The
  // shared one is added first and the own one second, which shows that the own one wins when both
  // exist.
  fs::create_directories(own.parent_path());
  std::ofstream(shared) << "";
  EXPECT_EQ(find_admin_delete_helper_for(exe, false).value_or(""), shared.string());
  std::ofstream(own) << "";
  EXPECT_EQ(find_admin_delete_helper_for(exe, false).value_or(""), own.string());
  // Both files are present now, so the refusal can come only from the second argument.
  found = find_admin_delete_helper_for(exe, true);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().kind, NodeError::Kind::NotSupported);
  fs::remove_all(prefix);
}

// The whole road through the stand-in to the real companion: as an ordinary user on an ordinary
// user's tree the companion's own checks refuse, and that refusal comes back as the failure.
TEST_F(ElevationTest, TheRealCompanionRefusesAUsersTree) {
  // The test environment has to name the real companion; without the variable the test fails
  // instead of being skipped.
  const char* program = g_getenv("TW_ADMIN_DELETE");
  ASSERT_NE(program, nullptr);
  if (::geteuid() == 0) GTEST_SKIP() << "the tree would belong to root";
  const fs::path target = root_ / "tree";
  fs::create_directories(target / "inner");
  struct stat status{};
  // The true device and inode are passed on, so that a mismatched identity is not what makes the
  // companion refuse.
  ASSERT_EQ(::lstat(target.c_str(), &status), 0);
  auto result = run_admin_delete_helper_at(program, target.string(), {status.st_dev, status.st_ino},
                                           nullptr, [](const HelperEvent&) {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, NodeError::Kind::Failed);
  EXPECT_FALSE(result.error().message().empty());
  EXPECT_TRUE(fs::exists(target / "inner"));
}

}  // namespace
}  // namespace tw
