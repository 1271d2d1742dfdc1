// Finding the desktop's Bluetooth sending program and starting it: adapters and programs in
// roots of our own, and argv-logging stand-ins for the programs and for flatpak-spawn.
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tw-core/integration/bluetooth_sender.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Checks the three steps of handing files to a Bluetooth program: finding one, building its
// argument list and starting it. The fixture gives a test a fresh temporary folder for fake
// adapters, programs and logs, and deletes it afterwards. The lookup test passes two roots inside
// that folder, one for programs and one for devices. The start test runs shell scripts that log
// their arguments, then polls for the log, so it does not rely on the script having finished when
// the call returns.
class BluetoothLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-bluetooth-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
  }
  void TearDown() override { fs::remove_all(root_); }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // A program that writes its arguments, one a line, to `log`.
  void logging_program(const fs::path& path, const fs::path& log) {
    write(path, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > " + log.string() + ".part\nmv " +
                    log.string() + ".part " + log.string() + "\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  static std::vector<std::string> lines_when_written(const fs::path& log) {
    // Waits at most 2000 times 5 ms, about 10 seconds. If the log never appears the stream fails
    // to open and the result is an empty list, so the caller's comparison fails instead of
    // hanging.
    for (int i = 0; i < 2000 && !fs::exists(log); ++i) g_usleep(5000);
    std::ifstream in(log);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  fs::path root_;
};


TEST_F(BluetoothLookup, AnAdapterAndAKnownProgramAreBothNeeded) {
  using Kind = BluetoothSender::Kind;
  struct Case {
    const char* what;
    std::vector<std::string> adapters;  // none: no sys/class/bluetooth at all
    std::vector<std::string> programs;  // installed under the host root
    // Empty when no sender may be found; `path` is then left at its default and not compared.
    std::optional<Kind> kind;
    std::string path{};
  };
  // The second case lists bluedevil-sendfile first yet expects bluetooth-sendto, so the preference
  // comes from the lookup and not from the order of installation. "hc" and "rfkill0" show that an
  // entry in the folder is not enough: its name has to look like "hci0".
  const std::vector<Case> cases = {
      {"an adapter and blueman", {"hci0"}, {"blueman-sendto"}, Kind::BluemanSendto, "/usr/bin/blueman-sendto"},
      {"the first known program wins", {"hci1"}, {"bluedevil-sendfile", "bluetooth-sendto"}, Kind::BluetoothSendto,
       "/usr/bin/bluetooth-sendto"},
      {"only KDE's", {"hci0"}, {"bluedevil-sendfile"}, Kind::BluedevilSendfile, "/usr/bin/bluedevil-sendfile"},
      {"hc is no adapter", {"hc", "rfkill0"}, {"blueman-sendto"}, std::nullopt},
      {"no program", {"hci0"}, {}, std::nullopt},
      {"no sysfs folder", {}, {"blueman-sendto"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The devices and the programs in two roots, as in a sandboxed run.
    const fs::path system = root_ / "system", host = root_ / "host";
    // The cases share one fixture folder, so both roots are emptied first; otherwise the hci0 of
    // one case would still be there for the "no sysfs folder" case.
    fs::remove_all(system);
    fs::remove_all(host);
    fs::create_directories(host / "usr/bin");
    if (!c.adapters.empty()) fs::create_directories(system / "sys/class/bluetooth");
    for (const std::string& adapter : c.adapters) fs::create_directory(system / "sys/class/bluetooth" / adapter);
    for (const std::string& program : c.programs) {
      write(host / "usr/bin" / program, "#!/bin/sh\n");
      fs::permissions(host / "usr/bin" / program, fs::perms::owner_all);
    }
    const auto sender = find_bluetooth_sender(host.string(), system.string());
    // An assertion rather than an expectation: it ends the test on a mismatch, so `*c.kind` below
    // is read only when it holds a value.
    ASSERT_EQ(sender.has_value(), c.kind.has_value());
    if (sender) {
      EXPECT_EQ(sender->kind, *c.kind);
      // The path is expected without the host root in front, "/usr/bin/blueman-sendto" and not the
      // temporary folder's path, because it has to be valid on the host itself.
      EXPECT_EQ(sender->path, c.path);
    }
  }
}


TEST_F(BluetoothLookup, EachProgramGetsTheFilesItsOwnWay) {
  using Kind = BluetoothSender::Kind;
  // The names hold a space and a leading "--" to show that a file stays one argument, without
  // quoting or splitting.
  const std::vector<std::string> files{"/home/u/a.jpg", "/home/u/b c.txt", "/home/u/--x"};
  const struct {
    Kind kind;
    std::vector<std::string> argv;
  } cases[] = {
      {Kind::BluetoothSendto, {"/usr/bin/bluetooth-sendto", "--", "/home/u/a.jpg", "/home/u/b c.txt", "/home/u/--x"}},
      {Kind::BluemanSendto, {"/usr/bin/blueman-sendto", "--", "/home/u/a.jpg", "/home/u/b c.txt", "/home/u/--x"}},
      {Kind::BluedevilSendfile,
       {"/usr/bin/bluedevil-sendfile", "--files=/home/u/a.jpg", "--files=/home/u/b c.txt", "--files=/home/u/--x"}},
  };
  const char* programs[] = {"/usr/bin/bluetooth-sendto", "/usr/bin/blueman-sendto", "/usr/bin/bluedevil-sendfile"};
  for (const auto& c : cases) {
    // Uses the enumerator's value as an index, so `programs` must keep the order of `Kind`. If the
    // two drift apart, the first argument no longer matches the expected one.
    const BluetoothSender sender{c.kind, programs[static_cast<int>(c.kind)]};
    auto argv = bluetooth_sender_arguments(sender, files);
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, c.argv);
    // Both an empty list and a relative path are refused, whichever program would receive them.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{}, std::vector<std::string>{"rel/a.jpg"}}) {
      auto refused = bluetooth_sender_arguments(sender, bad);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().kind, IoErrorKind::InvalidInput);
    }
  }
}

// The program really starts, on the host or through flatpak-spawn inside a sandbox.
TEST_F(BluetoothLookup, TheProgramStartsWithTheFiles) {
  const fs::path program = root_ / "blueman-sendto", log = root_ / "program.log";
  logging_program(program, log);
  // The last argument is false, so the script is started directly, and its log must hold exactly
  // its path, "--" and the file.
  ASSERT_TRUE(bluetooth_send({BluetoothSender::Kind::BluemanSendto, program.string()}, {"/home/u/a.jpg"}, false));
  EXPECT_EQ(lines_when_written(log), (std::vector<std::string>{program.string(), "--", "/home/u/a.jpg"}));

  // flatpak-spawn is found on PATH: a stand-in of ours first.
  fs::create_directories(root_ / "bin");
  const fs::path spawn_log = root_ / "spawn.log";
  logging_program(root_ / "bin" / "flatpak-spawn", spawn_log);
  // Copied into a string before PATH is changed, since the pointer from g_getenv may not survive a
  // later g_setenv.
  const std::string path = g_getenv("PATH") != nullptr ? g_getenv("PATH") : "";
  g_setenv("PATH", ((root_ / "bin").string() + ":" + path).c_str(), TRUE);
  const auto started = bluetooth_send({BluetoothSender::Kind::BluedevilSendfile, "/usr/bin/bluedevil-sendfile"},
                                      {"/home/u/a.jpg", "/home/u/b.jpg"}, true);
  // PATH is put back before the result is asserted, because a failing ASSERT returns at once and
  // would leave the changed value to later tests.
  g_setenv("PATH", path.c_str(), TRUE);
  ASSERT_TRUE(started);
  const auto spawned = lines_when_written(spawn_log);
  ASSERT_GE(spawned.size(), 2u);
  EXPECT_EQ(spawned[1], "--host");
  // Compares only the last three lines, leaving open which other options stand between "--host"
  // and the program.
  EXPECT_EQ(std::vector<std::string>(spawned.end() - 3, spawned.end()),
            (std::vector<std::string>{"/usr/bin/bluedevil-sendfile", "--files=/home/u/a.jpg", "--files=/home/u/b.jpg"}));
}

}  // namespace
}  // namespace tw
