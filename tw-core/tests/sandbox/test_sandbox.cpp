/*
 * Checks how outside thumbnailer programs are confined, from the words of the command to the
 * traces a real run leaves behind. A SandboxRunner, which names bubblewrap, the resource limits
 * and whether /proc is mounted, goes into build_sandboxed_command; the resulting words go to
 * run_thumbnailer_command, which gives a wait status, or nothing when the run was stopped or could
 * not be made. The command tests mostly compare word lists built from made-up tool paths, while
 * the run and detection tests start real processes and look at files, limits and exit codes. The
 * tests share the home folder, the temporary folder and the process environment, so what one
 * leaves there the next can see.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "tw-core/sandbox/sandbox.hpp"
#include "tw-core/tests/sandbox/without_task_cap.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace {

using namespace tw;

// mkdtemp fills in the X's in place, so the template must be a writable array and not a literal.
// The caller removes the folder.
std::string temp_dir() {
  char tmpl[] = "/tmp/tw-sandbox-XXXXXX";
  return mkdtemp(tmpl);
}

// A killed process whose new parent has not reaped it yet is a zombie: dead, though kill() still
// finds it.
bool dead(pid_t pid) {
  // Signal 0 sends nothing and only asks whether the process can be signalled.
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in brackets and may itself contain spaces or brackets, so the last ")"
  // is the one to count from. In "123 (sh) Z 1" the state letter is two places after it. An empty
  // line means the process vanished in between, which counts as dead.
  const auto end = line.rfind(')');
  return end == std::string::npos || (end + 2 < line.size() && line[end + 2] == 'Z');
}

TEST(SandboxCommand, InputSuffixes) {
  // Only the last suffix is kept, with its dot and its case. It is dropped when the dot begins the
  // name, when it holds something like "-", or when it is too long: 16 letters after the dot pass,
  // 17 do not.
  struct Case {
    const char* path;
    const char* suffix;
  } cases[] = {{"/p/photo.JPEG", ".JPEG"}, {"/p/archive.tar.gz", ".gz"}, {"/p/.hidden", ""},
               {"/p/noext", ""},           {"/p/a.b-c", ""},            {"/p/x.abcdefghijklmnopq", ""},
               {"/p/x.abcdefghijklmnop", ".abcdefghijklmnop"},          {"/p/..", ""}};
  for (const Case& c : cases) EXPECT_EQ(sandbox_input_suffix(c.path), c.suffix) << c.path;
}

TEST(SandboxCommand, LimitsPrefixesAndTheWordsAfterThem) {
  // None of these tools is run here, so the paths only have to turn up again in the right places.
  SandboxRunner runner{"/usr/bin/bwrap", SystemdScope{"/usr/bin/systemd-run", "/usr/bin/env", "/usr/bin/prlimit", "/usr/bin/nice"}, true};
  const std::string dir = temp_dir();
  const std::string input = dir + "/photo.png";
  std::ofstream(input) << "x";
  // %s becomes the size, %u the input's address and %o the output path. The last two words test
  // how a doubled percent sign is read.
  auto argv = build_sandboxed_command(runner, {"tool", "--size", "%s", "%u", "%o", "%%", "%%i"}, input, dir, 256);
  // The parts add up to 26 words: 14 for the scope, 7 for prlimit with its five limits and "--", 4
  // for nice, and bwrap itself at position 25. The fixed positions below rely on this.
  ASSERT_GE(argv.size(), 26u);
  EXPECT_EQ(argv[0], "/usr/bin/systemd-run");
  EXPECT_EQ(argv[13], "--") << "14 scope words";
  EXPECT_EQ(argv[14], "/usr/bin/prlimit");
  EXPECT_EQ(argv[19], "--core=0");
  EXPECT_EQ(argv[20], "--");
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 21, argv.begin() + 25),
            (std::vector<std::string>{"/usr/bin/nice", "-n", "10", "--"}));
  EXPECT_EQ(argv[25], "/usr/bin/bwrap");
  // The search starts after bwrap, because each prefix ends in a "--" of its own. The one found
  // here separates bwrap's options from the program.
  auto dash = std::find(argv.begin() + 26, argv.end(), "--");
  ASSERT_NE(dash, argv.end());
  std::vector<std::string> program(dash + 1, argv.end());
  ASSERT_EQ(program.size(), 7u);
  EXPECT_EQ(program[1], "--size");
  EXPECT_EQ(program[2], "256");
  // The program is given the paths it will see inside the sandbox, not the host's. The input keeps
  // its .png suffix under a fixed name.
  EXPECT_EQ(program[3], "file:///tmp/tidewell-item.png");
  EXPECT_EQ(program[4], "/tmp/tidewell-thumbnail.png");
  EXPECT_EQ(program[5], "%%") << "unchanged";
  // In "%%i" the first percent sign stays as it is and the %i after it is replaced, which gives a
  // "%" followed by the path.
  EXPECT_EQ(program[6], "%/tmp/tidewell-item.png");
  // The private folder is the only writable place; the input is bound read-only under its name.
  const std::vector<std::string> sandbox(argv.begin() + 26, dash);
  // Looks for the words next to each other and in this order, since an option counts only together
  // with the arguments that directly follow it.
  auto has = [&](std::vector<std::string> run) { return std::ranges::search(sandbox, run).begin() != sandbox.end(); };
  EXPECT_TRUE(has({"--bind", dir, "/tmp"}));
  EXPECT_TRUE(has({"--ro-bind", input, "/tmp/tidewell-item.png"}));
  EXPECT_TRUE(has({"--unshare-all", "--die-with-parent", "--new-session"}));
  EXPECT_TRUE(has({"--proc", "/proc"}));
  char target[256];
  // Where /bin is a link into /usr, the sandbox must recreate the link. readlink adds no end mark,
  // so the string is built from the returned length; a real /bin folder gives -1 and the check is
  // left out.
  if (const ssize_t n = readlink("/bin", target, sizeof target); n > 0) {
    EXPECT_TRUE(has({"--symlink", std::string(target, std::size_t(n)), "/bin"}));
  }
  // bwrap fails on a bind whose source does not exist, so a system folder the host lacks must not
  // be named.
  if (access("/lib32", F_OK) != 0) {
    EXPECT_FALSE(has({"--ro-bind", "/lib32", "/lib32"}));
  }

  // Without limits there is no prefix at all, and bwrap is the first word.
  SandboxRunner bare{"/usr/bin/bwrap", Unlimited{}, false};
  EXPECT_EQ(build_sandboxed_command(bare, {"true"}, input, dir, 0)[0], "/usr/bin/bwrap");
  // Without prlimit the niceness is still applied on its own.
  EXPECT_EQ(limits_prefix(PerProcess{std::nullopt, "/usr/bin/nice"}),
            (std::vector<std::string>{"/usr/bin/nice", "-n", "10", "--"}));
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The task limit counts the user's threads: a many-threaded program of the user's must leave the
// thumbnailer room to start its own processes.
TEST(SandboxCommand, TheTaskLimitLeavesRoomBesideTheUsersThreads) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // Sleeping threads are enough, as the kernel counts threads against the limit whether they run
  // or not.
  for (int i = 0; i < 150; ++i)
    threads.emplace_back([&] {
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  // Has to be called while the 150 threads are alive, because the limit is worked out from the
  // tasks existing at that moment.
  const auto words = per_process_limits_prefix(std::string("/usr/bin/prlimit"), std::nullopt);
  // The threads are stopped and joined before the first assertion. An early return with a thread
  // still joinable would end the whole test program.
  stop = true;
  for (std::thread& t : threads) t.join();
  const auto nproc = std::ranges::find_if(words, [](const std::string& w) { return w.starts_with("--nproc="); });
  ASSERT_NE(nproc, words.end());
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_NPROC, &limit), 0);
  // "--nproc=" is eight characters long, so the number starts at position 8.
  const unsigned long long value = std::stoull(nproc->substr(8));
  // An ordinary user cannot go above the hard limit, so with one below 214 the room asked for
  // cannot be given.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 150 + 64) GTEST_SKIP() << "the hard limit is lower";
  EXPECT_GE(value, 150u + 64u) << "the user's 150 threads and room for 64 more";
}

// The count goes by the user's process folders: their threads, or one for a process whose task
// folder cannot be read; other entries count nothing.
TEST(SandboxCommand, TheUsersTasksAreCountedFromTheProcessFolders) {
  // A made-up process tree stands in for the real /proc, which keeps the expected count exact.
  const std::string root = temp_dir() + "/proc";
  ASSERT_EQ(g_mkdir_with_parents((root + "/100/task/100").c_str(), 0700), 0);
  for (const char* thread : {"/100/task/101", "/100/task/102"}) ASSERT_EQ(mkdir((root + thread).c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/200").c_str(), 0700), 0);  // ended meanwhile: no task folder
  // These have a task folder too but must be passed over, because their names are not made of
  // digits alone.
  for (const char* other : {"/self", "/12a"}) ASSERT_EQ(g_mkdir_with_parents((root + other + "/task/1").c_str(), 0700), 0);
  // Process 100 has the threads 100, 101 and 102. Process 200 has no task folder and counts as
  // one, which makes four.
  EXPECT_EQ(count_user_tasks(getuid(), 0, root.c_str()), 3u + 1u);
  // The second argument is a count to start from. Folders owned by somebody else add nothing, so
  // the 7 comes back unchanged.
  EXPECT_EQ(count_user_tasks(getuid() + 1, 7, root.c_str()), 7u) << "another user's processes";
  // Adding four to this start would wrap round to 2, a tiny count from a huge one; the sum stays
  // at the largest value instead.
  EXPECT_EQ(count_user_tasks(getuid(), UINT64_MAX - 1, root.c_str()), UINT64_MAX);
  EXPECT_EQ(count_user_tasks(getuid(), 5, (root + "/absent").c_str()), 5u);
  (void)!system(("rm -rf '" + root + "'").c_str());
}

TEST(SandboxCommand, ProgramBinds) {
  const std::string root = temp_dir();
  // Writes a small script with its parent folders and sets the execute bit, as a program found on
  // disk would have.
  auto make = [](const std::string& path) {
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0700);
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
  };
  make(root + "/opt/tool/bin/tool-thumb");
  // For a program in a bin folder the folder above it is bound, so that the files installed beside
  // bin can be reached.
  EXPECT_EQ(program_binds(root + "/opt/tool/bin/tool-thumb"), std::vector<std::string>{root + "/opt/tool"});
  // A program under /usr needs no bind of its own.
  EXPECT_TRUE(program_binds("/usr/bin/true").empty());
  const std::string home = g_get_home_dir();
  make(home + "/in-home-thumb");
  // The rule of binding the surrounding folder would expose everything the user has, so here the
  // file alone is bound.
  EXPECT_EQ(program_binds(home + "/in-home-thumb"), std::vector<std::string>{home + "/in-home-thumb"}) << "never the home";
  make(home + "/.local/bin/local-thumb");
  g_mkdir_with_parents((home + "/.local/lib").c_str(), 0700);
  g_mkdir_with_parents((home + "/.local/share/local-thumb").c_str(), 0700);
  // Binding the whole of .local would show the data of other programs too. Only bin, lib and the
  // share folder named like the program are bound, in that order.
  EXPECT_EQ(program_binds(home + "/.local/bin/local-thumb"),
            (std::vector<std::string>{home + "/.local/bin", home + "/.local/lib", home + "/.local/share/local-thumb"}));
  EXPECT_TRUE(program_available("/usr/bin/true"));
  // A bare name is looked up on the search path, an absolute one is checked where it is.
  EXPECT_TRUE(program_available("true"));
  EXPECT_FALSE(program_available(root + "/missing"));
  (void)!system(("rm -rf '" + root + "' '" + home + "/in-home-thumb' '" + home + "/.local'").c_str());
}

TEST(SandboxRun, DeadlinesCancelsExitCodesAndTheEnvironment) {
  const std::string dir = temp_dir();
  // A program whose child stays in its group: both die at the deadline.
  const std::string pids = dir + "/pids";
  const gint64 start = g_get_monotonic_time();
  // The shell writes down the number of its background child and then sleeps as well. With a
  // deadline of one second neither ends by itself, and the lack of a status tells of the stopped
  // run.
  auto status = run_thumbnailer_command({"/bin/sh", "-c", "sleep 60 & echo $! > " + pids + "; sleep 60"}, false, nullptr, 1);
  EXPECT_FALSE(status);
  // The bound is loose for slow machines but far below the 60 seconds of sleep, so it shows the
  // run was cut short and not waited out.
  EXPECT_LT(g_get_monotonic_time() - start, 20 * G_USEC_PER_SEC);
  std::ifstream in(pids);
  pid_t child = 0;
  in >> child;
  ASSERT_GT(child, 0);
  bool gone = false;
  // The child was not started by this process, so its end cannot be waited for and is polled: 500
  // rounds of 20 ms, about ten seconds at most.
  for (int i = 0; i < 500 && !gone; ++i, g_usleep(20'000)) gone = dead(child);
  EXPECT_TRUE(gone) << "the whole group was killed";

  GCancellable* cancel = g_cancellable_new();
  // The cancel comes from another thread because the run blocks this one. The deadline of 30
  // seconds is far off, so it is the cancel that ends the sleep.
  std::thread later([cancel] {
    g_usleep(200'000);
    g_cancellable_cancel(cancel);
  });
  EXPECT_FALSE(run_thumbnailer_command({"sleep", "60"}, false, cancel, 30));
  // The thread uses the cancellable, so it must be finished before the reference is given up.
  later.join();
  g_object_unref(cancel);

  auto three = run_thumbnailer_command({"/bin/sh", "-c", "exit 3"}, false, nullptr, 30);
  // A program that fails by itself still gives a status, in the raw form of wait; only a run
  // without an end of its own gives none.
  ASSERT_TRUE(three);
  EXPECT_TRUE(WIFEXITED(*three) && WEXITSTATUS(*three) == 3);
  EXPECT_FALSE(run_thumbnailer_command({}, false, nullptr, 30));

  // Two probes for the environment: LC_TIME has to reach the program, DISPLAY must not.
  g_setenv("LC_TIME", "C", TRUE);
  g_setenv("DISPLAY", ":9", TRUE);
  const std::string env_file = dir + "/env";
  // The second argument lets XDG_RUNTIME_DIR through, which is why that name is in the allowed
  // list below.
  ASSERT_TRUE(run_thumbnailer_command({"/bin/sh", "-c", "env > " + env_file}, true, nullptr, 30));
  std::ifstream env_in(env_file);
  std::vector<std::string> names;
  for (std::string line; std::getline(env_in, line);) names.push_back(line.substr(0, line.find('=')));
  std::erase_if(names, [](const std::string& n) { return n == "PWD" || n == "SHLVL" || n == "_"; });  // the shell's own
  std::ranges::sort(names);
  std::vector<std::string> allowed{"LC_TIME", "PATH", "XDG_RUNTIME_DIR"};
  if (g_getenv("LANG")) allowed.push_back("LANG");
  if (g_getenv("LANGUAGE")) allowed.push_back("LANGUAGE");
  // Whatever other LC_ variables this test run inherited are passed on too, so their names join
  // the expected list. LC_TIME is left out because it is there already.
  for (char** e = g_get_environ(), **i = e; i && *i; ++i)
    if (g_str_has_prefix(*i, "LC_") && !g_str_has_prefix(*i, "LC_TIME=")) allowed.emplace_back(std::string(*i).substr(0, std::string(*i).find('=')));
  std::ranges::sort(allowed);
  // unique only drops neighbours, so it relies on the sort just before.
  allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
  EXPECT_EQ(names, allowed);
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The limits and niceness a program run behind a limits prefix has, as the kernel reports them.
struct SeenLimits {
  std::vector<std::string> lines;  // of /proc/self/limits, for the five limits set
  int niceness = 0;
  // Lets two runs be compared as a whole, limits and niceness together.
  bool operator==(const SeenLimits&) const = default;
};

SeenLimits limits_seen_behind(const std::vector<std::string>& prefix, const std::string& dir) {
  std::vector<std::string> argv = prefix;
  const std::string out = dir + "/limits";
  // Limits and niceness are inherited, so grep and the shell show what the prefix set. In the
  // shell's stat line the niceness is the 19th field, and it is added as the last line of the
  // file.
  argv.insert(argv.end(), {"/bin/sh", "-c",
                           "grep -E '^Max (data size|file size|cpu time|processes|core file size) ' /proc/self/limits > " +
                               out + "; cut -d' ' -f19 /proc/$$/stat >> " + out});
  SeenLimits seen;
  const auto status = run_thumbnailer_command(argv, false, nullptr, 30);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) seen.lines.push_back(line);
  // The last line is the niceness and is taken off the list. If nothing was written, the list
  // stays empty and the caller's check for five lines fails.
  if (!seen.lines.empty()) {
    seen.niceness = std::atoi(seen.lines.back().c_str());
    seen.lines.pop_back();
  }
  return seen;
}

TEST(SandboxRun, TheLimitsPrefixBindsTheProgramAsTheToolsThemselvesWould) {
  // Gives the full path of a tool, or nothing when it is not installed. The string GLib returns
  // belongs to the caller and is freed after copying.
  auto tool = [](const char* name) -> std::optional<std::string> {
    char* found = g_find_program_in_path(name);
    if (found == nullptr) return std::nullopt;
    std::string path = found;
    g_free(found);
    return path;
  };
  const auto prlimit = tool("prlimit");
  const auto nice = tool("nice");
  if (!prlimit || !nice) GTEST_SKIP() << "no prlimit or nice here";
  const std::string dir = temp_dir();
  const std::vector<std::string> prefix = per_process_limits_prefix(*prlimit, *nice);
  const SeenLimits ours = limits_seen_behind(prefix, dir);
  // The same words with one more, which only the real tools take: they run as programs.
  std::vector<std::string> through_tools = prefix;
  // The extra option goes right after the tool's name, ahead of its own "--", so that prlimit
  // reads it. The open file limit is not among the five lines compared, so it cannot make the two
  // results differ.
  through_tools.insert(through_tools.begin() + 1, "--nofile=64");
  SeenLimits tools = limits_seen_behind(through_tools, dir);
  ASSERT_EQ(ours.lines.size(), 5u);
  EXPECT_EQ(ours, tools);
  // nice adds to the niceness this process already has, and 19 is the highest there is: from 0 it
  // gives 10, from 15 it gives 19.
  EXPECT_EQ(ours.niceness, std::min(getpriority(PRIO_PROCESS, 0) + 10, 19));
  for (const std::string& line : ours.lines) {
    SCOPED_TRACE(line);
    // Core files are switched off with a limit of 0. The other four must hold real numbers, as
    // "unlimited" would mean the limit did not take hold.
    if (line.starts_with("Max core file size")) {
      EXPECT_NE(line.find(" 0 "), std::string::npos);
    }
    EXPECT_EQ(line.find("unlimited"), std::string::npos);
  }
  // The niceness alone.
  EXPECT_EQ(limits_seen_behind({*nice, "-n", "10", "--"}, dir).niceness, ours.niceness);
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(SandboxRun, PrivateFoldersAreRemovedWhateverTheProgramDidToThem) {
  std::string path;
  {
    auto dir = make_private_temp_dir();
    ASSERT_TRUE(dir);
    // Copied out because the object removes its folder at the end of this block, and the checks
    // after it still need the path.
    path = dir->path();
    const std::string name = path.substr(path.rfind('/') + 1);
    // The fixed part is 21 characters and a random part of eight follows, which makes 29.
    EXPECT_TRUE(name.starts_with("tidewell-thumbnailer-") && name.size() == 29) << name;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A program locks a folder away and leaves a link to something of ours.
    mkdir((path + "/locked").c_str(), 0700);
    mkdir((path + "/locked/deeper").c_str(), 0700);
    std::ofstream(path + "/locked/deeper/x") << "x";
    // The inner folder is locked first: once the outer one has mode 0, an ordinary user can no
    // longer reach anything inside it. The removal has to open both again on its way down.
    chmod((path + "/locked/deeper").c_str(), 0);
    chmod((path + "/locked").c_str(), 0);
    // Lies beside the private folder, not in it, so it goes only if the removal follows the link.
    const std::string outside = path + "-outside";
    mkdir(outside.c_str(), 0700);
    std::ofstream(outside + "/keep") << "k";
    symlink(outside.c_str(), (path + "/link").c_str());
  }
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "gone, locked folder and all";
  EXPECT_EQ(access((path + "-outside/keep").c_str(), F_OK), 0) << "a link is removed, never followed";
  (void)!system(("rm -rf '" + path + "-outside'").c_str());

  // Leftovers: only this user's real folders of the exact name, two minutes old.
  const std::string tmp = g_get_tmp_dir();
  // Each name that stays breaks one condition: too young, capital letters, nine characters instead
  // of eight, or a link in place of a folder.
  struct Case {
    const char* name;
    bool old;
    bool link;
    bool removed;
  } cases[] = {{"tidewell-thumbnailer-0badcafe", true, false, true},
               {"tidewell-thumbnailer-0badcaff", false, false, false},
               {"tidewell-thumbnailer-0BADCAFE", true, false, false},
               {"tidewell-thumbnailer-0badcafe1", true, false, false},
               {"tidewell-thumbnailer-1badcafe", true, true, false}};
  const std::string target = tmp + "/tw-stale-target";
  mkdir(target.c_str(), 0700);
  for (const Case& c : cases) {
    const std::string p = tmp + "/" + c.name;
    if (c.link)
      symlink(target.c_str(), p.c_str());
    else
      mkdir(p.c_str(), 0700);
    if (c.old) {
      // Sets the change time back by five minutes, well past the two, and leaves the access time
      // alone. Links are not followed, so the link itself is aged; otherwise it could be kept
      // merely for being young.
      struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 300, 0}};
      utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }
  remove_stale_private_dirs();
  for (const Case& c : cases) {
    struct stat st {};
    // lstat looks at the entry itself, so a link left in place counts as still there whatever it
    // points to.
    EXPECT_EQ(lstat((tmp + "/" + c.name).c_str(), &st) != 0, c.removed) << c.name;
    (void)!system(("rm -rf '" + tmp + "/" + c.name + "'").c_str());
  }
  EXPECT_EQ(access(target.c_str(), F_OK), 0);
  rmdir(target.c_str());
}

// The removal keeps one descriptor per level open, so it goes 32 levels down and no deeper: a
// deeper folder is only removed when it is already empty, and a tree deeper still stays.
TEST(SandboxRun, PrivateFolderRemovalStopsThirtyTwoLevelsDown) {
  // With 33 folders the last lies just below the reach: empty it can still be removed, with a file
  // in it cannot. With 32 the file at the bottom is within reach. With 40 the folder met at the
  // end of the reach is not empty, so the tree stays.
  const struct {
    int levels;
    bool file_at_bottom;
    bool removed;
  } cases[] = {{33, false, true}, {33, true, false}, {40, false, false}, {32, true, true}};
  for (const auto& c : cases) {
    auto dir = make_private_temp_dir();
    ASSERT_TRUE(dir);
    const std::string path = dir->path();
    std::string at = path;
    for (int i = 0; i < c.levels; ++i) {
      at += "/d";
      ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    }
    if (c.file_at_bottom) std::ofstream(at + "/x") << "x";
    // The topmost folder loses its write permission, so nothing in it can be deleted until the
    // removal has changed its mode.
    ASSERT_EQ(chmod((path + "/d").c_str(), 0555), 0);
    // Called directly for its result, which must agree with what is left on disk.
    EXPECT_EQ(remove_private_tree(path), c.removed) << c.levels << (c.file_at_bottom ? " with a file" : "");
    EXPECT_EQ(access(path.c_str(), F_OK) != 0, c.removed) << c.levels;
    if (c.removed) continue;
    // What stays was opened to its owner alone, not widened from its old mode.
    struct stat st {};
    ASSERT_EQ(stat((path + "/d").c_str(), &st), 0);
    // The mode was 0555 and must now be exactly 0700: write access is added for the owner, and the
    // access of everyone else is gone.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.levels;
    (void)!system(("rm -rf '" + path + "'").c_str());
  }
}

TEST(SandboxRun, TheOfficeProgramIsProgramSlashSofficeAndARegularFile) {
  // The process number keeps runs side by side apart, and a leftover from an earlier run with the
  // same number is cleared first.
  const std::string root = std::string(g_get_tmp_dir()) + "/office-program-" + std::to_string(getpid());
  (void)!system(("rm -rf '" + root + "'").c_str());
  for (const char* folder : {"/lo/program", "/lo/Program", "/dir/program/soffice", "/bin"})
    ASSERT_EQ(g_mkdir_with_parents((root + folder).c_str(), 0700), 0);
  for (const char* file : {"/lo/program/soffice", "/lo/Program/soffice", "/lo/program/soffice.bin", "/bin/soffice"})
    std::ofstream(root + file) << "x";
  ASSERT_EQ(symlink((root + "/lo/program/soffice").c_str(), (root + "/lo/program/linked").c_str()), 0);
  ASSERT_EQ(mkdir((root + "/linked").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/linked/program").c_str(), 0700), 0);
  ASSERT_EQ(symlink((root + "/lo/program/soffice").c_str(), (root + "/linked/program/soffice").c_str()), 0);
  // The path must end in exactly program/soffice, in that case, and lead to a regular file. A link
  // with the right name passes if its target is such a file, while "linked" fails by its name
  // although it points to the right one.
  const struct {
    std::string path;
    bool office;
  } cases[] = {
      {root + "/lo/program/soffice", true},
      {root + "/linked/program/soffice", true},  // a link to the file
      {root + "/lo/program/linked", false},
      {root + "/bin/soffice", false},
      {root + "/lo/Program/soffice", false},
      {root + "/lo/program/soffice.bin", false},
      {root + "/dir/program/soffice", false},  // a folder, not the file
      {root + "/gone/program/soffice", false},
      {"soffice", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_soffice_program(c.path), c.office) << c.path;
  (void)!system(("rm -rf '" + root + "'").c_str());
}

TEST(SandboxDetection, CandidatesAndARealSandbox) {
  using V = std::vector<std::size_t>;
  // Reduces each candidate to its place in the variant: 0 for the systemd scope, 1 for limits per
  // process, 2 for none.
  auto kinds = [](const std::vector<ResourceLimits>& c) {
    V out;
    for (const auto& l : c) out.push_back(l.index());
    return out;
  };
  const std::optional<std::string> none;
  // Running without limits is always possible and comes last in all three lists, after whatever
  // the tools found allow.
  EXPECT_EQ(kinds(sandbox_limit_candidates(none, none, none, none)), V{2});
  EXPECT_EQ(kinds(sandbox_limit_candidates("/s", none, "/p", none)), (V{1, 2})) << "no env: no scope";
  // The scope needs both systemd-run and env; with all four tools present every kind is offered,
  // the strongest first.
  EXPECT_EQ(kinds(sandbox_limit_candidates("/s", "/e", "/p", "/n")), (V{0, 1, 2}));

  if (!program_available("bwrap")) TW_SKIP_UNLESS_IN_ROOT("no bubblewrap here");
  auto runner = detect_thumbnailer_sandbox();
  ASSERT_TRUE(runner) << "bubblewrap makes its sandbox in the build root";
  runner = without_task_cap(*runner);
  EXPECT_TRUE(probe_sandbox(*runner));
  // The system is read-only inside, the private folder writable, the network absent.
  const std::string input = temp_dir() + "/in.txt";
  std::ofstream(input) << "hello";
  auto dir = make_private_temp_dir();
  auto run = [&](const std::string& script) {
    // The status is compared with 0 as a whole below, which means a normal end with exit code 0.
    return run_thumbnailer_command(build_sandboxed_command(*runner, {"/bin/sh", "-c", script}, input, dir->path(), 0),
                                   runner->pass_runtime_dir(), nullptr, 30);
  };
  EXPECT_EQ(run("cat /tmp/tidewell-item.txt > /tmp/copy"), 0);
  // /tmp inside is the private folder outside, so the copy made in the sandbox shows up here on
  // the host.
  EXPECT_EQ(access((dir->path() + "/copy").c_str(), F_OK), 0);
  EXPECT_NE(run("touch /usr/tw-written"), 0);
  EXPECT_NE(run("echo x > /tmp/tidewell-item.txt"), 0) << "the input is read-only";
  EXPECT_NE(run("test -e " + std::string(g_get_home_dir())), 0) << "the home folder is not there";
}

// Each candidate is tried with /proc and then without it, in the candidates' order, and the first
// runner the probe takes is the answer.
TEST(SandboxDetection, TheFirstRunnerThatPassesItsProbeIsChosen) {
  const std::vector<ResourceLimits> candidates = {SystemdScope{"/s", "/e", {}, {}}, PerProcess{"/p", {}}, Unlimited{}};
  // Tries are numbered from 0, two to a candidate, the even one with /proc. Try 3 is therefore
  // candidate 1 without /proc, and try 5 is the last one there is.
  const struct {
    int accepted;  // the try the probe takes, or -1 for none
    std::optional<std::pair<std::size_t, bool>> chosen;
  } cases[] = {{0, std::pair{0u, true}}, {1, std::pair{0u, false}}, {3, std::pair{1u, false}},
               {5, std::pair{2u, false}}, {-1, std::nullopt}};
  for (const auto& c : cases) {
    std::vector<std::pair<std::size_t, bool>> tried;
    auto runner = first_working_sandbox(candidates, "/usr/bin/bwrap", [&](const SandboxRunner& r) {
      EXPECT_EQ(r.bwrap, "/usr/bin/bwrap");
      tried.emplace_back(r.limits.index(), r.mount_proc);
      // The current try was added just before, so its number is the size less one. It is never -1,
      // so with that value every try is refused.
      return static_cast<int>(tried.size()) - 1 == c.accepted;
    });
    const std::vector<std::pair<std::size_t, bool>> order = {{0, true}, {0, false}, {1, true},
                                                             {1, false}, {2, true}, {2, false}};
    const std::size_t expected_tries = c.accepted < 0 ? order.size() : std::size_t(c.accepted) + 1;
    // Also proves that the probing stops at the first success: when try 3 is accepted, exactly
    // four tries were made.
    EXPECT_EQ(tried, std::vector(order.begin(), order.begin() + expected_tries)) << c.accepted;
    ASSERT_EQ(runner.has_value(), c.chosen.has_value()) << c.accepted;
    if (runner) {
      EXPECT_EQ(std::pair(runner->limits.index(), runner->mount_proc), *c.chosen);
    }
  }
}

// The program's own helpers run in the same confinement as the thumbnailers, without limits or a
// private folder: their own folder and the given extra paths are visible, the rest of the home
// folder is not, /tmp is a fresh writable one (also when the program itself lives under the
// host's /tmp), the system read-only.
TEST(SandboxDetection, TheProgramsOwnHelpersSeeTheirFolderAndNothingElseOfTheHome) {
  if (!program_available("bwrap")) TW_SKIP_UNLESS_IN_ROOT("no bubblewrap here");
  const std::string home = g_get_home_dir();
  const std::string tool = home + "/helper-tool/bin/probe";
  g_mkdir_with_parents((home + "/helper-tool/bin").c_str(), 0700);
  // The helper runs its first argument as a shell script, which lets the test look around from
  // inside the sandbox.
  std::ofstream(tool) << "#!/bin/sh\nexec /bin/sh -c \"$1\"\n";
  chmod(tool.c_str(), 0755);
  std::ofstream(home + "/secret") << "x";
  // Two files side by side in the home folder: this one is passed as an extra path and must be
  // visible, while "secret" is not passed and must stay hidden.
  std::ofstream(home + "/modules.cache") << "x";
  const std::string host_only = temp_dir();  // the host's /tmp is not the helper's

  for (bool proc : {true, false}) {
    auto command = sandboxed_program_command(tool, proc, {home + "/modules.cache", home + "/missing"});
    ASSERT_TRUE(command);
    EXPECT_EQ(std::ranges::count(*command, "--proc"), proc ? 1 : 0);
    ASSERT_GE(command->size(), 2u);
    // The command ends with the helper itself, so its arguments can simply be added after it.
    EXPECT_EQ((*command)[command->size() - 2], "--");
    EXPECT_EQ(command->back(), tool);
    EXPECT_EQ(std::ranges::count(*command, home + "/missing"), 0) << "a missing extra path is left out";
    EXPECT_EQ(std::ranges::count(*command, "--bind"), 0) << "nothing of the host is writable";
    auto run = [&](const std::string& script) {
      // Works on a copy, so every script starts from the same command.
      auto argv = *command;
      argv.push_back(script);
      return run_thumbnailer_command(argv, false, nullptr, 30);
    };
    // The last case follows the loop: /proc/self exists inside exactly when /proc was asked for.
    const struct {
      std::string script;
      bool passes;
    } cases[] = {
        {"test -x " + tool, true},
        {"test -e " + home + "/modules.cache", true},
        {"test -e " + home + "/secret", false},
        {"touch /tmp/scratch", true},
        {"test -e " + host_only, false},
        {"touch /usr/tw-written", false},
        {"test -d /proc/self", proc},
    };
    for (const auto& c : cases) {
      const auto status = run(c.script);
      // A missing status would mean the run was stopped or never made, which must not pass for a
      // script that answered no.
      ASSERT_TRUE(status) << c.script;
      EXPECT_EQ(WIFEXITED(*status) && WEXITSTATUS(*status) == 0, c.passes) << c.script << " proc " << proc;
    }
  }
  (void)!system(("rm -rf '" + home + "/helper-tool' '" + home + "/secret' '" + home + "/modules.cache' '" + host_only +
                 "'").c_str());
}

}  // namespace
