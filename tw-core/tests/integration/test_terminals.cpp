// Choosing a terminal inside a host root, the argument lists per kind, the folder checks and a
// real start of a recorder program with its early-exit watch.
#include <gtest/gtest.h>
#include <glib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "tw-core/integration/launch.hpp"
#include "tw-core/integration/terminal.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class Terminals : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-terminals-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"usr/bin", "bin", "usr/local/bin", "etc/alternatives", "work"}) fs::create_directories(root_ / d);
  }
  void TearDown() override { fs::remove_all(root_); }
  void program(const fs::path& at, const std::string& body = "exit 0") {
    std::ofstream(at) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(at, fs::perms::owner_all);
  }
  fs::path root_;
};

// The user's and the desktop's lists come before anything installed: a desktop's own list first,
// every readable list in folder order, only lines that name a desktop entry.
TEST_F(Terminals, ListedPreferencesComeFirstInTheirOrder) {
  using P = TerminalPreference;
  const fs::path user = root_ / "work/user", system = root_ / "work/system";
  fs::create_directories(user);
  fs::create_directories(system);
  std::ofstream(user / "gnome-xdg-terminals.list")
      << "# a comment naming foot.desktop\n   \n  +foot.desktop\n-org.codeberg.dnkl.foot.desktop\n/usr/bin/foot\n"
      << "  org.gnome.Ptyxis.desktop:new-window  \r\n:no-id\ndebian-xterm.desktop\n";
  std::ofstream(system / "real.list") << "foot.desktop\n";
  fs::create_symlink(system / "real.list", user / "xdg-terminals.list");  // a link to a list is read
  std::ofstream(system / "xdg-terminals.list") << "vendor-terminal.desktop\n";
  std::ofstream(system / "kde-xdg-terminals.list") << std::string(65537, '#');  // too big to read
  std::ofstream(system / "gnome-xdg-terminals.list") << "kitty.desktop\n\xff\n";  // not text
  const std::vector<P> expected = {{P::Origin::TerminalList, TerminalKind::Ptyxis},
                                   {P::Origin::TerminalList, TerminalKind::Xterm},
                                   {P::Origin::TerminalList, TerminalKind::Foot},
                                   {P::Origin::TerminalList, std::nullopt}};
  const auto lists = read_terminal_lists({user.string(), system.string(), (root_ / "missing").string()}, {"gnome", "kde"});
  EXPECT_EQ(lists, expected);

  program(root_ / "usr/bin/xterm");
  program(root_ / "usr/bin/foot");
  program(root_ / "usr/bin/kitty");  // first in the table, yet not preferred
  const struct {
    const char* what;
    std::vector<P> preferences;
    bool launcher_installed, allow_launcher;
    TerminalKind chosen;
  } cases[] = {
      {"a missing listed terminal goes on to the next", lists, false, true, TerminalKind::Xterm},
      {"the launcher finds a missing listed terminal", lists, true, true, TerminalKind::XdgTerminalExec},
      {"running a command never takes the launcher", lists, true, false, TerminalKind::Xterm},
      {"the desktop setting", {{P::Origin::DesktopSetting, TerminalKind::Foot}, lists[1]}, true, true, TerminalKind::Foot},
      {"an unknown listed id leaves the launcher", {lists[3], lists[1]}, true, true, TerminalKind::XdgTerminalExec},
      {"without preferences the table order", {}, true, true, TerminalKind::Kitty},
  };
  for (const auto& c : cases) {
    fs::remove(root_ / "usr/bin/xdg-terminal-exec");
    if (c.launcher_installed) program(root_ / "usr/bin/xdg-terminal-exec");
    const auto chosen = choose_terminal(TerminalLookup{root_.string(), c.preferences}, c.allow_launcher);
    ASSERT_TRUE(chosen) << c.what;
    EXPECT_EQ(chosen->kind, c.chosen) << c.what;
  }
}

// A list is read only when it is a small regular file: a FIFO in its place (no writer would
// ever come) or a link to one, and a file over 64 KiB, add nothing; one of exactly 64 KiB is read.
TEST_F(Terminals, OnlyASmallRegularFileIsReadAsAList) {
  using P = TerminalPreference;
  const fs::path folder = root_ / "work/lists";
  fs::create_directories(folder);
  const std::string line = "foot.desktop\n";
  std::string full = line;
  full.resize(65536, '#');
  std::string over = full + "\n";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::vector<P> expected;
  } cases[] = {
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, {}},
      {"a link to a FIFO",
       [&](const fs::path& at) {
         ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
         fs::create_symlink(folder / "pipe", at);
       },
       {}},
      {"a file of 64 KiB", [&](const fs::path& at) { std::ofstream(at) << full; },
       {{P::Origin::TerminalList, TerminalKind::Foot}}},
      {"a file one byte over", [&](const fs::path& at) { std::ofstream(at) << over; }, {}},
  };
  for (const auto& c : cases) {
    fs::remove(folder / "pipe");
    fs::remove(folder / "xdg-terminals.list");
    c.make(folder / "xdg-terminals.list");
    EXPECT_EQ(read_terminal_lists({folder.string()}, {}), c.expected) << c.what;
  }
}

// Opening a list never waits: while another process holds a lease on it, an open would stay
// until the kernel breaks the lease (45 s by default), so the list is passed over at once;
// once the lease is gone it is read.
TEST_F(Terminals, AListWhoseOpenWouldWaitIsPassedOver) {
  using P = TerminalPreference;
  const fs::path folder = root_ / "work/leased";
  fs::create_directories(folder);
  const fs::path list = folder / "xdg-terminals.list";
  std::ofstream(list) << "foot.desktop\n";
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The lease breaker's signal would end the holder before it lets go.
    signal(SIGIO, SIG_IGN);
    const int fd = open(list.c_str(), O_RDWR);
    const char held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    char go = 0;
    (void)!read(release[0], &go, 1);
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  const auto leased = held == 'y' ? read_terminal_lists({folder.string()}, {}) : std::vector<P>{};
  (void)!write(release[1], "x", 1);
  waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  if (held != 'y') GTEST_SKIP() << "no file leases here";
  EXPECT_EQ(leased, std::vector<P>{});
  EXPECT_EQ(read_terminal_lists({folder.string()}, {}), (std::vector<P>{{P::Origin::TerminalList, TerminalKind::Foot}}));
}

TEST_F(Terminals, ChoiceFollowsTheDebianAlternativeThenTheTableOrder) {
  EXPECT_EQ(choose_terminal(root_.string(), true), std::nullopt);
  program(root_ / "usr/bin/xdg-terminal-exec");
  EXPECT_EQ(choose_terminal(root_.string(), false), std::nullopt);
  ASSERT_TRUE(choose_terminal(root_.string(), true));
  EXPECT_EQ(choose_terminal(root_.string(), true)->kind, TerminalKind::XdgTerminalExec);

  program(root_ / "usr/bin/xterm");
  program(root_ / "usr/bin/kitty");
  auto chosen = choose_terminal(root_.string(), true);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->kind, TerminalKind::Kitty);  // before xterm in the table
  EXPECT_EQ(chosen->program, "/usr/bin/kitty");  // the host path, without the root

  // x-terminal-emulator -> /etc/alternatives/x-terminal-emulator -> xterm: xterm wins over kitty.
  fs::create_symlink("/etc/alternatives/x-terminal-emulator", root_ / "usr/bin/x-terminal-emulator");
  fs::create_symlink("/usr/bin/xterm", root_ / "etc/alternatives/x-terminal-emulator");
  chosen = choose_terminal(root_.string(), true);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->kind, TerminalKind::Xterm);
  EXPECT_EQ(chosen->program, "/usr/bin/xterm");

  // A wrapper named after a known terminal chooses that terminal's own program.
  fs::remove(root_ / "etc/alternatives/x-terminal-emulator");
  program(root_ / "usr/bin/gnome-terminal");
  program(root_ / "usr/bin/gnome-terminal.wrapper");
  fs::create_symlink("/usr/bin/gnome-terminal.wrapper", root_ / "etc/alternatives/x-terminal-emulator");
  chosen = choose_terminal(root_.string(), true);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->kind, TerminalKind::GnomeTerminal);
  EXPECT_EQ(chosen->program, "/usr/bin/gnome-terminal");

  // The alternative's chain is followed up to 39 links; one of 40 names no terminal, and the
  // table order chooses.
  for (const int links : {39, 40}) {
    fs::remove(root_ / "etc/alternatives/x-terminal-emulator");
    fs::remove(root_ / "usr/bin/x-terminal-emulator");
    for (int i = 1; i < links - 1; ++i) {
      const fs::path at = root_ / "etc/alternatives" / ("step" + std::to_string(i));
      fs::remove(at);
      fs::create_symlink(i + 1 < links - 1 ? "/etc/alternatives/step" + std::to_string(i + 1) : std::string("/usr/bin/xterm"), at);
    }
    fs::create_symlink("/etc/alternatives/x-terminal-emulator", root_ / "usr/bin/x-terminal-emulator");
    fs::create_symlink("/etc/alternatives/step1", root_ / "etc/alternatives/x-terminal-emulator");
    chosen = choose_terminal(root_.string(), true);
    ASSERT_TRUE(chosen) << links;
    EXPECT_EQ(chosen->kind, links == 39 ? TerminalKind::Xterm : TerminalKind::GnomeTerminal) << links;
  }
}

// The folder is the canonical one the terminal may enter: a link is resolved, and what is no
// folder to enter is refused with its kind before any command line is made.
TEST_F(Terminals, FolderCommandLinesPerKind) {
  const std::string w = fs::canonical(root_ / "work").string();
  fs::create_directory_symlink(root_ / "work", root_ / "via-link");
  struct Case {
    TerminalKind kind;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {TerminalKind::Kitty, {"/p", "--directory=" + w}},
      {TerminalKind::Wezterm, {"/p", "start", "--cwd", w}},
      {TerminalKind::Xterm, {"/p"}},
      {TerminalKind::Konsole, {"/p", "--workdir=" + w}},
      {TerminalKind::Ptyxis, {"/p", "--new-window", "--working-directory=" + w}},
      {TerminalKind::Terminator, {"/p", "--no-dbus", "--working-directory=" + w}},
      {TerminalKind::XdgTerminalExec, {"/p", "--dir=" + w}},
  };
  for (const Case& c : cases) {
    const auto argv = terminal_folder_command_line(TerminalChoice{"/p", c.kind}, (root_ / "via-link").string());
    ASSERT_TRUE(argv.has_value()) << terminal_error_message(argv.error());
    EXPECT_EQ(*argv, c.argv) << terminal_program_name(c.kind);
  }
  std::ofstream(root_ / "work/file") << "x";
  const std::pair<std::string, TerminalErrorKind> refused[] = {
      {"/a\nb", TerminalErrorKind::InvalidFolder},
      {"relative/folder", TerminalErrorKind::InvalidFolder},
      {(root_ / "work/file").string(), TerminalErrorKind::NotAFolder},
      {(root_ / "missing").string(), TerminalErrorKind::SystemError},
  };
  for (const auto& [path, kind] : refused) {
    const auto argv = terminal_folder_command_line(TerminalChoice{"/p", TerminalKind::Kitty}, path);
    ASSERT_FALSE(argv.has_value()) << path;
    EXPECT_EQ(argv.error().kind, kind) << path;
  }
}

TEST_F(Terminals, CommandLinesRunTheCommandAndTheWrapperWaitsForEnter) {
  struct Case {
    TerminalKind kind;
    std::vector<std::string> argv;
  };
  const std::vector<std::string> cmd{"/s/run it", "a b"};
  const Case cases[] = {
      {TerminalKind::GnomeTerminal, {"/p", "--working-directory=/w", "--", "/s/run it", "a b"}},
      {TerminalKind::Xfce4Terminal, {"/p", "--working-directory=/w", "-x", "/s/run it", "a b"}},
      {TerminalKind::Kitty, {"/p", "--directory=/w", "/s/run it", "a b"}},
      {TerminalKind::Wezterm, {"/p", "start", "--cwd", "/w", "--", "/s/run it", "a b"}},
      {TerminalKind::Xterm, {"/p", "-e", "/s/run it", "a b"}},
      {TerminalKind::Tilix, {"/p", "--working-directory=/w", "-e", "'/s/run it' 'a b'"}},
      {TerminalKind::XdgTerminalExec, {"/p", "--dir=/w", "--", "/s/run it", "a b"}},
      {TerminalKind::Ghostty,
       {"/p", "--working-directory=/w", "--gtk-single-instance=false", "--quit-after-last-window-closed=true",
        "--shell-integration=none", "--initial-command='/s/run it' 'a b'"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_command_line(TerminalChoice{"/p", c.kind}, "/w", cmd, std::nullopt), c.argv)
        << terminal_program_name(c.kind);

  // The wrapper runs the command with its arguments, then waits for a line and keeps the status.
  program(root_ / "work/cmd", "echo \"got $1\" > \"$(dirname \"$0\")/out\"; exit 3");
  std::vector<std::string> argv = terminal_command_line(TerminalChoice{"/p", TerminalKind::Kitty}, "/w",
                                                        {(root_ / "work/cmd").string(), "x y"}, "tidewell-drop");
  ASSERT_GE(argv.size(), 4u);
  argv.erase(argv.begin(), argv.begin() + 2);  // the terminal and its folder
  EXPECT_EQ(argv[0], "/bin/sh");
  EXPECT_EQ(argv[3], "tidewell-drop");
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gchar* out = nullptr;
  int status = 0;
  GError* error = nullptr;
  // No input: `read` meets the end at once, as Enter would end it.
  ASSERT_TRUE(g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, &out,
                           nullptr, &status, &error));
  EXPECT_NE(std::string(out).find("Press Enter to close this window."), std::string::npos);
  g_free(out);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::ifstream in(root_ / "work/out");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "got x y");
  EXPECT_EQ(argv[2], "\"$@\"; status=$?; printf '\\n%s' 'Press Enter to close this window.'; read -r _; exit \"$status\"");
}

TEST(TerminalLauncher, ThePathItSearchesHasNoEmptyEntries) {
  const char* saved = g_getenv("PATH");
  const std::string kept = saved != nullptr ? saved : "";
  const struct {
    const char* path;
    const char* given;
  } cases[] = {{"/a::/b:", "/a:/b"}, {":", "/usr/bin:/bin:/usr/local/bin"}, {"", "/usr/bin:/bin:/usr/local/bin"},
               {"/only", "/only"}};
  for (const auto& c : cases) {
    g_setenv("PATH", c.path, TRUE);
    EXPECT_EQ(launcher_path(), c.given) << c.path;
  }
  g_unsetenv("PATH");
  EXPECT_EQ(launcher_path(), "/usr/bin:/bin:/usr/local/bin");
  if (saved != nullptr) g_setenv("PATH", kept.c_str(), TRUE);
}

TEST_F(Terminals, FolderChecksRefuseWhatIsNoEnterableFolder) {
  std::ofstream(root_ / "work/file") << "x";
  fs::create_directories(root_ / "work/closed");
  fs::permissions(root_ / "work/closed", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(root_ / "work", root_ / "link");
  struct Case {
    std::string path;
    std::optional<TerminalErrorKind> error;
  };
  const Case cases[] = {
      {"relative/folder", TerminalErrorKind::InvalidFolder},
      {"", TerminalErrorKind::InvalidFolder},
      {(root_ / "wo\nrk").string(), TerminalErrorKind::InvalidFolder},
      {(root_ / "missing").string(), TerminalErrorKind::SystemError},
      {(root_ / "work/file").string(), TerminalErrorKind::NotAFolder},
      {(root_ / "link").string(), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto result = terminal_directory(c.path);
    if (c.error) {
      ASSERT_FALSE(result) << c.path;
      EXPECT_EQ(result.error().kind, *c.error) << c.path;
    } else {
      ASSERT_TRUE(result) << c.path;
      EXPECT_EQ(*result, fs::canonical(root_ / "work").string());  // links resolved
    }
  }
  if (::geteuid() != 0) {
    const auto closed = terminal_directory((root_ / "work/closed").string());
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, TerminalErrorKind::NoPermission);
  }
  fs::permissions(root_ / "work/closed", fs::perms::owner_all);
  EXPECT_EQ(terminal_error_message(terminal_directory((root_ / "missing").string()).error()),
            (root_ / "missing").string() + ": No such file or directory");
}

TEST_F(Terminals, LaunchStartsInTheFolderAndReportsAnEarlyFailure) {
  const fs::path log = root_ / "log";
  // xterm takes no folder argument: it must start in the folder, with PWD set.
  program(root_ / "usr/bin/xterm", "{ pwd; printf '%s\\n' \"$PWD\" \"$#\"; } > '" + log.string() + ".tmp'; mv '" +
                                       log.string() + ".tmp' '" + log.string() + "'");
  ASSERT_TRUE(launch_terminal(TerminalChoice{(root_ / "usr/bin/xterm").string(), TerminalKind::Xterm},
                              (root_ / "work").string(), false));
  for (int i = 0; i < 300 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string work = fs::canonical(root_ / "work").string();
  EXPECT_EQ(text.str(), work + "\n" + work + "\n0\n");

  program(root_ / "usr/bin/gnome-terminal", "exit 1");
  const auto failed =
      launch_terminal(TerminalChoice{(root_ / "usr/bin/gnome-terminal").string(), TerminalKind::GnomeTerminal},
                      (root_ / "work").string(), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(terminal_error_message(failed.error()),
            "GNOME Terminal could not start (exit 1). Check your terminal installation and desktop session.");

  program(root_ / "usr/bin/foot", "kill -9 $$");
  const auto killed = launch_terminal(TerminalChoice{(root_ / "usr/bin/foot").string(), TerminalKind::Foot},
                                      (root_ / "work").string(), false);
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error().code, -9);

  const auto missing = launch_terminal(TerminalChoice{(root_ / "usr/bin/nothing").string(), TerminalKind::Foot},
                                       (root_ / "work").string(), false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, TerminalErrorKind::SystemError);
}

TEST(SystemInformation, KdeDesktopsTryKdesProgramFirst) {
  const std::vector<std::string_view> kde{"org.kde.kinfocenter.desktop", "gnome-about-panel.desktop",
                                          "gnome-system-panel.desktop"};
  const std::vector<std::string_view> other{"gnome-about-panel.desktop", "gnome-system-panel.desktop",
                                            "org.kde.kinfocenter.desktop"};
  const std::pair<std::string_view, bool> cases[] = {
      {"KDE", true}, {"ubuntu:kDe", true}, {"GNOME", false}, {"", false}, {"kde-ish", false}, {"::", false},
      {"KDE:\xff", false},  // not text: no desktop
  };
  for (const auto& [desktops, is_kde] : cases)
    EXPECT_EQ(system_info_app_ids(desktops), is_kde ? kde : other) << desktops;
}

}  // namespace
}  // namespace tw
