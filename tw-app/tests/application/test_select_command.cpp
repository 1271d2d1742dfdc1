// `tidewell --select FILE…` against a running instance, read through AT-SPI: each item is shown
// chosen in its folder, in the running window, and nothing opens.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

// Whether the rows hold the item of that name chosen in a window titled by the folder.
bool chosen_in(const std::string& rows, const std::string& folder, const std::string& name) {
  for (std::size_t at = rows.find('\t' + name); at != std::string::npos; at = rows.find('\t' + name, at + 1)) {
    const std::size_t line = rows.rfind('\n', at) + 1;  // npos + 1 is 0
    if (rows.substr(line, at - line).find(folder) != std::string::npos) return true;
  }
  return false;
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
  const auto chosen = [&](const std::string& name) { return chosen_in(rows, "Reports", name); };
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

// Each request from the command line beside an open split: the captions always name the folders
// shown. --select's tab of its own is not split, so no caption of the split it left stays; --split
// then names both of its folders.
TEST(SelectCommand, CaptionsNameTheFoldersShownAfterEachRequest) {
  const fs::path root = fs::path(g_get_tmp_dir()) / "select-captions";
  fs::remove_all(root);
  for (const char* name : {"split-pictures", "split-beach", "split-docs", "split-music", "split-videos"}) {
    fs::create_directories(root / name);
    std::ofstream(root / name / (std::string(name) + "-inside")) << "x\n";
  }
  std::ofstream(root / "split-docs" / "Tax 2025.pdf") << "%PDF-1.4\n";
  const fs::path settings = fs::path(g_get_user_config_dir()) / "orvalend" / "settings.json";
  std::string kept;
  {
    std::ifstream in(settings);
    kept.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(settings, std::ios::trunc)
      << R"({"version": 2, "preferences": {"askToMakeDefault": false, "offerSplitView": true}})";
  const auto path = [&](const char* name) { return (root / name).string(); };
  twtest::Running primary({"--split", path("split-pictures"), path("split-beach")},
                          {{"GTK_A11Y", "atspi"}, {"NO_AT_BRIDGE", "<unset>"}});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  std::vector<twtest::ShownNode> nodes;
  const auto showing = [&](std::initializer_list<const char*> present, std::initializer_list<const char*> absent) {
    return twtest::wait_until(
        [&] {
          nodes = twtest::shown_nodes(primary);
          for (const char* name : present)
            if (!twtest::shows(nodes, "", "", name)) return false;
          for (const char* name : absent)
            if (twtest::shows(nodes, "", "", name)) return false;
          return true;
        },
        30000);
  };
  const auto listed = [&] {
    std::string all;
    for (const auto& node : nodes) all += node.window + "\t" + node.role + "\t" + node.name + "\n";
    return all;
  };
  ASSERT_TRUE(showing({"split-beach", "split-beach-inside", "split-pictures-inside"}, {})) << listed();

  auto select = twtest::run({"--select", (root / "split-docs" / "Tax 2025.pdf").string()}, {}, 60000);
  EXPECT_EQ(select.exit_code, 0) << select.err;
  EXPECT_TRUE(showing({"split-docs-inside"}, {"split-beach", "split-beach-inside"}))
      << "the split left behind still shows beside the revealed folder\n" << listed();

  auto split = twtest::run({"--split", path("split-music"), path("split-videos")}, {}, 60000);
  EXPECT_EQ(split.exit_code, 0) << split.err;
  EXPECT_TRUE(showing({"split-music", "split-videos", "split-music-inside", "split-videos-inside"},
                      {"split-beach", "split-docs-inside"}))
      << listed();
  EXPECT_EQ(twtest::exported_windows(), 1);
  EXPECT_EQ(twtest::run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
  std::ofstream(settings, std::ios::trunc) << kept;
  fs::remove_all(root);
}

// After a lone "--" every name is an item, whatever it starts with: relative names that look
// like options are shown chosen in the sender's folder, by a first start and by a start beside
// the running window, and "--quit" quits nothing.
TEST(SelectCommand, NamesAfterTheDoubleDashAreItemsEvenWhenTheyLookLikeOptions) {
  const fs::path dir = fs::path(g_get_tmp_dir()) / "select-dashes" / "Drafts";
  fs::remove_all(dir.parent_path());
  fs::create_directories(dir);
  for (const char* name : {"-dash.txt", "--quit", "--new-window", "plain.txt"}) std::ofstream(dir / name) << "x\n";
  // The first start is made from the folder of the names.
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  twtest::Running primary({"--select", "--", "-dash.txt", "--quit"}, {{"GTK_A11Y", "atspi"}, {"NO_AT_BRIDGE", "<unset>"}});
  fs::current_path(here);
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  const std::optional<std::string> owner = twtest::name_owner("io.orvalend.Development");
  std::string rows;
  const auto chosen = [&](const std::string& name) { return chosen_in(rows, "Drafts", name); };
  const auto shown_chosen = [&](std::initializer_list<const char*> names) {
    return twtest::wait_until(
        [&] {
          rows = chosen_rows(primary.process());
          return std::ranges::all_of(names, chosen);
        },
        30000);
  };
  EXPECT_TRUE(shown_chosen({"-dash", "--quit"})) << rows;
  auto select = twtest::run({"--select", "--", "--new-window", "--quit"}, {}, 60000, dir.string());
  EXPECT_EQ(select.exit_code, 0) << select.err;
  EXPECT_TRUE(shown_chosen({"--new-window", "--quit"})) << rows;
  EXPECT_FALSE(chosen("plain")) << rows;
  EXPECT_EQ(twtest::name_owner("io.orvalend.Development"), owner) << "the running instance quit";
  EXPECT_EQ(twtest::exported_windows(), 1) << "the running window takes the items";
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
