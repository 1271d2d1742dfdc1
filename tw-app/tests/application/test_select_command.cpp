// `tidewell --select FILE…` against a running instance, read through AT-SPI: each item is shown
// chosen in its folder, in the running window, and nothing opens.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program.hpp"

namespace {

namespace fs = std::filesystem;

// The chosen rows that AT-SPI shows of the process: window, role and name, one a line.
std::string chosen_rows(GSubprocess* process) {
  const std::string script = std::string(g_getenv("TW_SOURCE_ROOT")) + "/tw-app/tests/application/atspi_selection.py";
  const char* pid = g_subprocess_get_identifier(process);
  if (pid == nullptr) return "";
  const char* argv[] = {"timeout", "30", "python3", script.c_str(), pid, nullptr};
  gchar* out = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                    nullptr, nullptr))
    return "";
  std::string text = out != nullptr ? out : "";
  g_free(out);
  return text;
}

TEST(SelectCommand, EachItemIsShownChosenInItsFolderInTheRunningWindow) {
  const fs::path dir = fs::path(g_get_tmp_dir()) / "select-command" / "Reports";
  fs::remove_all(dir.parent_path());
  fs::create_directories(dir);
  const fs::path mark = dir.parent_path() / "ran";
  std::ofstream(dir / "alpha.txt") << "a\n";
  std::ofstream(dir / "beta.sh") << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
  std::ofstream(dir / "gamma.txt") << "c\n";
  fs::permissions(dir / "beta.sh", fs::perms::owner_all);
  twtest::Running primary({}, {{"GTK_A11Y", "atspi"}, {"NO_AT_BRIDGE", "<unset>"}});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  auto select = twtest::run({"--select", (dir / "alpha.txt").string(), (dir / "beta.sh").string()}, {}, 60000);
  EXPECT_EQ(select.exit_code, 0) << select.err;
  // The rows of the two items, and only those, are chosen, in a window titled by their folder.
  std::string rows;
  const auto chosen = [&](const std::string& name) {
    for (std::size_t at = rows.find('\t' + name); at != std::string::npos; at = rows.find('\t' + name, at + 1)) {
      const std::size_t line = rows.rfind('\n', at) + 1;  // npos + 1 is 0
      if (rows.substr(line, at - line).find("Reports") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(twtest::wait_until(
      [&] {
        rows = chosen_rows(primary.process());
        return chosen("alpha") && chosen("beta");
      },
      30000))
      << rows;
  EXPECT_FALSE(chosen("gamma")) << rows;
  EXPECT_EQ(twtest::exported_windows(), 1) << "the running window takes the items";
  EXPECT_FALSE(fs::exists(mark)) << "the script ran";
  EXPECT_EQ(twtest::run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
  fs::remove_all(dir.parent_path());
}

// A file name is bytes: one holding a line break is shown chosen in its folder like any other.
TEST(SelectCommand, ANameWithALineBreakIsShownChosen) {
  const fs::path dir = fs::path(g_get_tmp_dir()) / "select-line-break" / "Notes";
  fs::remove_all(dir.parent_path());
  fs::create_directories(dir);
  std::ofstream(dir / "two\nlines.txt") << "a\n";
  std::ofstream(dir / "plain.txt") << "b\n";
  twtest::Running primary({}, {{"GTK_A11Y", "atspi"}, {"NO_AT_BRIDGE", "<unset>"}});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  auto select = twtest::run({"--select", (dir / "two\nlines.txt").string()}, {}, 60000);
  EXPECT_EQ(select.exit_code, 0) << select.err;
  std::string rows;
  EXPECT_TRUE(twtest::wait_until(
      [&] {
        rows = chosen_rows(primary.process());
        return rows.find("two") != std::string::npos && rows.find("Notes") != std::string::npos;
      },
      30000))
      << rows;
  EXPECT_EQ(rows.find("plain"), std::string::npos) << rows;
  EXPECT_EQ(twtest::run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
  fs::remove_all(dir.parent_path());
}

}  // namespace
