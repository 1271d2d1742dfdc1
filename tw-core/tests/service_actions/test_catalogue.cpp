// Service menus and scripts are found within fixed bounds, read only when safe, and matched to
// the selection by count, scheme and content type.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/service_actions/catalogue.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and helpers that put menu and script files into it.
// The files are real, as the code under test looks at modes, links and file types.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("tw-service-actions-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so that stray files do
    // not enter a scan.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates missing parent folders and sets the mode with chmod, which the umask does not alter; a
  // mode such as 0775 must arrive exactly, as the tests depend on the group write bit.
  fs::path write(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the whole text is on disk before
    // the mode is set or the file is read.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  // A service menu with one action "go" running `exec`, and the given extra entry keys.
  fs::path menu(const std::string& name, const std::string& keys, const std::string& exec = "tool %F",
                const fs::path& folder = {}) {
    const fs::path at = (folder.empty() ? root_ / "menus" : folder) / name;
    // The keys are placed directly before "Actions=", so a non-empty value must end with a newline
    // or the two lines would run together.
    return write(at, "[Desktop Entry]\n" + keys + "Actions=go;\n\n[Desktop Action go]\nName=Go\nExec=" + exec + "\n");
  }
  fs::path root_;
};

// The smallest set of keys with which a menu is offered. It ends with a newline so that further
// keys can be appended.
constexpr const char* kService = "Type=Service\nMimeType=image/*;\n";

TEST_F(Catalogue, FileKeysDecideWhetherTheMenuIsOffered) {
  // Without limits of its own a menu takes 1 to 256 items. A maximum of 0 falls back to 256, while
  // a minimum of 0 is kept, and a malformed minimum counts as 1. A standalone %f or %u in Exec
  // lowers the maximum to 1 even when the file says 10; %F keeps the 10. Bounds in the rows with 0
  // actions are not compared.
  const struct {
    const char* what;
    std::string keys;
    std::string exec;
    std::size_t actions;
    std::uint64_t min_urls, max_urls;
  } cases[] = {
      {"a plain service", kService, "tool %F", 1, 1, 256},
      {"an application", "Type=Application\nMimeType=image/*;\n", "tool %F", 0, 0, 0},
      {"no type", "MimeType=image/*;\n", "tool %F", 0, 0, 0},
      {"a terminal action", std::string(kService) + "Terminal=true\n", "tool %F", 0, 0, 0},
      {"a terminal key that is false", std::string(kService) + "Terminal=false\n", "tool %F", 1, 1, 256},
      {"hidden", std::string(kService) + "Hidden=true\n", "tool %F", 0, 0, 0},
      {"a hidden value that is no boolean", std::string(kService) + "Hidden=maybe\n", "tool %F", 1, 1, 256},
      {"shown only while running", std::string(kService) + "X-KDE-ShowIfRunning=\n", "tool %F", 0, 0, 0},
      {"only semicolons for types", "Type=Service\nMimeType=;;\n", "tool %F", 0, 0, 0},
      {"a missing program to try", std::string(kService) + "TryExec=tw-no-such-program-here\n", "tool %F", 0, 0, 0},
      {"an installed program to try", std::string(kService) + "TryExec=sh\n", "tool %F", 1, 1, 256},
      {"a maximum of 0 means the default",
       std::string(kService) + "X-KDE-MaxNumberOfUrls=0\nX-KDE-MinNumberOfUrls=0\n", "tool %F", 1, 0, 256},
      {"a malformed minimum", std::string(kService) + "X-KDE-MinNumberOfUrls=two\n", "tool %F", 1, 1, 256},
      {"one item for a standalone %f", std::string(kService) + "X-KDE-MaxNumberOfUrls=10\n", "tool %f", 1, 1, 1},
      {"one item for a standalone %u", std::string(kService) + "X-KDE-MaxNumberOfUrls=10\n", "tool %u", 1, 1, 1},
      {"every item for %F", std::string(kService) + "X-KDE-MaxNumberOfUrls=10\n", "tool %F", 1, 1, 10},
      {"a refused Exec line", kService, "bash -c 'rm %f'", 0, 0, 0},
  };
  // A new file name for every case, so no case reads what another one wrote.
  int n = 0;
  for (const auto& c : cases) {
    const auto actions = parse_service_menu(menu("case" + std::to_string(n++) + ".desktop", c.keys, c.exec));
    ASSERT_EQ(actions.size(), c.actions) << c.what;
    if (actions.empty()) continue;
    EXPECT_EQ(actions[0].min_urls, c.min_urls) << c.what;
    EXPECT_EQ(actions[0].max_urls, c.max_urls) << c.what;
  }
}

TEST_F(Catalogue, RecordsCarryTheFileDigestAndTheSubmenu) {
  // Three actions share one file, so the test can tell what comes from the file (types, protocols,
  // submenu, digest) from what belongs to the single action (name, Exec, the end of the id).
  const fs::path at = write(root_ / "menus/resize.desktop",
                            "[Desktop Entry]\nType=Service\nMimeType=image/png;image/jpeg\n"
                            "X-KDE-Protocols=file;sftp;\nX-KDE-Submenu=Pictures\nActions=small;broken;big;\n\n"
                            "[Desktop Action small]\nName=Small\nExec=resize 50 %F\n\n"
                            "[Desktop Action broken]\nName=Broken\nExec=sh -c x\n\n"
                            "[Desktop Action big]\nName=Big\nExec=resize 200 %F\n");
  const auto actions = parse_service_menu(at);
  ASSERT_EQ(actions.size(), 2u);  // the refused line drops only its own action
  // The id is built from the path, "#", the SHA-256 of the file's text, ":" and the action's key.
  // Length -1 hashes up to the first NUL, which is the whole text here.
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256,
                                               read_action_file(at)->c_str(), -1);
  const std::string file_id = at.string() + "#" + digest;
  g_free(digest);
  EXPECT_EQ(actions[0].id, file_id + ":small");
  EXPECT_EQ(actions[1].id, file_id + ":big");
  EXPECT_EQ(actions[0].name, "Pictures / Small");
  EXPECT_EQ(actions[0].path, at.string());
  EXPECT_EQ(actions[0].mime_types, (std::vector<std::string>{"image/png", "image/jpeg"}));
  EXPECT_EQ(actions[0].protocols, (std::vector<std::string>{"file", "sftp"}));
  EXPECT_EQ(actions[0].exec, "resize 50 %F");

  // One changed byte makes new actions, which are not enabled yet.
  std::string text = *read_action_file(at);
  // Swaps the final newline for a space. The menu still parses to the same two actions, so the ids
  // can differ only through the digest.
  text.back() = ' ';
  write(at, text);
  const auto edited = parse_service_menu(at);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_NE(edited[0].id, actions[0].id);
  EXPECT_NE(edited[1].id, actions[1].id);
}

TEST_F(Catalogue, UnsafeFilesAreNeverRead) {
  // The good file shows that the others are refused for their own flaw, since link and
  // group_writable hold or lead to the same valid menu.
  const fs::path good = menu("good.desktop", kService);
  const fs::path link = root_ / "menus/link.desktop";
  fs::create_symlink(good, link);
  const fs::path group_writable = menu("shared.desktop", kService);
  ::chmod(group_writable.c_str(), 0664);
  // One file lies above the size limit and the next exactly on it: the limit itself is still
  // allowed.
  const fs::path large = write(root_ / "menus/large.desktop", std::string(70000, '#'));
  const fs::path limit = write(root_ / "menus/limit.desktop", std::string(kServiceActionFileLimit, '#'));
  const fs::path fifo = root_ / "menus/fifo.desktop";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // \xe9 is a lone Latin-1 byte and not valid UTF-8. The file's mode and size are in order, so it
  // is checked through parse_service_menu, which must give no actions for it.
  const fs::path not_text = write(root_ / "menus/latin1.desktop", std::string("[Desktop Entry]\n") + kService +
                                                                      "Actions=go;\n[Desktop Action go]\nName=Caf\xe9\nExec=tool\n");

  EXPECT_TRUE(read_action_file(good));
  // Compares the full size, so a reader that cut the text short at the limit would be noticed.
  EXPECT_EQ(read_action_file(limit)->size(), kServiceActionFileLimit);
  // A FIFO is refused on its descriptor instead of hanging the scan.
  for (const fs::path& bad : {link, group_writable, large, fifo, root_ / "menus"})
    EXPECT_FALSE(read_action_file(bad)) << bad;
  // The same refusals seen one level up: a file that cannot be read gives an empty list rather
  // than an error.
  for (const fs::path& bad : {link, group_writable, not_text}) EXPECT_TRUE(parse_service_menu(bad).empty()) << bad;
}

TEST_F(Catalogue, ScanFindsMenusThenScriptsWithinItsBounds) {
  // Two data folders in order of precedence, each using a different one of the menu subfolders
  // that are searched.
  const fs::path user = root_ / "user", system = root_ / "system";
  const fs::path scripts = user / "nautilus/scripts";
  menu("b.desktop", kService, "tool %F", user / "kio/servicemenus");
  menu("a.DESKTOP", kService, "tool %F", user / "kio/servicemenus");  // the extension's case matters
  menu(".hidden.desktop", kService, "tool %F", user / "kio/servicemenus");
  menu("old.desktop", kService, "tool %F", system / "kservices5/ServiceMenus");
  menu("nested.desktop", kService, "tool %F", user / "kio/servicemenus/sub");  // menus are not walked into
  write(scripts / "Tidy", "#!/bin/sh\n", 0755);
  write(scripts / "pics/Shrink", "#!/bin/sh\n", 0700);
  // Scripts are found up to three folders down, so a/b/c/Deep is listed and a/b/c/d/Deeper is not.
  write(scripts / "a/b/c/Deep", "#!/bin/sh\n", 0755);
  write(scripts / "a/b/c/d/Deeper", "#!/bin/sh\n", 0755);
  // The last three scripts each break one rule: a hidden name, no execute permission, and write
  // permission for the group.
  write(scripts / ".Dot", "#!/bin/sh\n", 0755);
  write(scripts / "Plain", "#!/bin/sh\n", 0644);
  write(scripts / "Shared", "#!/bin/sh\n", 0775);

  const std::vector<std::string> folders = {user.string(), system.string()};
  const auto actions = collect_service_actions(folders, scripts.string());
  std::vector<std::string> names;
  for (const auto& a : actions) names.push_back(a.name);
  // Sorted by bytes: upper case before lower case; equal names stay in scan order (user first).
  EXPECT_EQ(names, (std::vector<std::string>{"Go", "Go", "Tidy", "a/b/c/Deep", "pics/Shrink"}));
  EXPECT_EQ(actions[0].path, (user / "kio/servicemenus/b.desktop").string());
  EXPECT_EQ(actions[1].path, (system / "kservices5/ServiceMenus/old.desktop").string());
  const auto& tidy = actions[2];
  // A script has no Exec line. It is limited to local files by its protocol and has no content
  // types to match.
  EXPECT_EQ(tidy.exec, std::nullopt);
  EXPECT_EQ(tidy.protocols, std::vector<std::string>{"file"});
  EXPECT_TRUE(tidy.mime_types.empty());
  EXPECT_TRUE(tidy.id.starts_with((scripts / "Tidy").string() + "#"));
  // One character for "#" and 64 for the SHA-256 in hex. Unlike a menu action's id, nothing
  // follows the digest.
  EXPECT_EQ(tidy.id.size(), (scripts / "Tidy").string().size() + 1 + 64);
}

// Every directory entry of a scan counts against one budget: a crowded first folder leaves
// nothing for the folders after it.
TEST_F(Catalogue, OneBudgetForTheWholeScan) {
  const fs::path first = root_ / "first", second = root_ / "second";
  // Makes 300 entries in one folder, half of them notes that can never be actions but still use up
  // the budget.
  for (int i = 0; i < 150; ++i) {
    menu("m" + std::to_string(i) + ".desktop", kService, "tool %F", first / "kio/servicemenus");
    write(first / "kio/servicemenus" / ("note" + std::to_string(i) + ".txt"), "");
  }
  menu("late.desktop", kService, "tool %F", second / "kio/servicemenus");
  write(first / "nautilus/scripts/Late", "#!/bin/sh\n", 0755);
  const std::vector<std::string> folders = {first.string(), second.string()};
  const auto actions = collect_service_actions(folders, (first / "nautilus/scripts").string());
  // The order in which a folder lists its entries is not fixed, so the number of menus reached
  // before the budget ends can vary. Only the range is checked.
  EXPECT_GT(actions.size(), 0u);
  EXPECT_LE(actions.size(), 150u);
  // The prefix ends in "m", which matches the first folder's menus and neither the script nor the
  // menu in the second folder.
  for (const auto& a : actions) EXPECT_TRUE(a.path.starts_with((first / "kio/servicemenus/m").string())) << a.path;
}

// The scan reads the user's data folder on a worker and answers on the caller's context.
TEST_F(Catalogue, ScanAnswersOnTheCallersContext) {
  // scan_service_actions takes no folder, so the file has to go into the user data folder that
  // GLib reports. It lies outside root_, and TearDown does not remove it.
  const fs::path folder = fs::path(g_get_user_data_dir()) / "kio/servicemenus";
  const fs::path mine = menu("tw-scan-test.desktop", kService, "tool %F", folder);
  GMainLoop* loop = g_main_loop_new(nullptr, false);
  std::vector<ServiceAction> found;
  GThread* answered_on = nullptr;
  // The callback writes to locals by reference, so the test must not return before it has run; the
  // loop below waits for it.
  scan_service_actions([&](std::vector<ServiceAction> actions) {
    found = std::move(actions);
    answered_on = g_thread_self();
    g_main_loop_quit(loop);
  });
  // The answer has to arrive while the loop runs. A quit before this call would be lost, as
  // g_main_loop_run marks the loop as running again, and the test would hang.
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  // Removed before the checks so that the file goes away whatever they find.
  fs::remove(mine);
  EXPECT_EQ(answered_on, g_thread_self());
  // The user data folder may hold other menus, so the test looks for its own path and not for an
  // exact list.
  EXPECT_TRUE(std::ranges::any_of(found, [&](const ServiceAction& a) { return a.path == mine.string(); }));
}

TEST(ServiceActionMatch, CountSchemeAndType) {
  // Sets the fields that matching is tested on; name, path and id stay at their defaults.
  const auto action = [](std::vector<std::string> types, std::vector<std::string> schemes, std::uint64_t min,
                          std::uint64_t max) {
    ServiceAction a;
    a.mime_types = std::move(types);
    a.protocols = std::move(schemes);
    a.min_urls = min;
    a.max_urls = max;
    return a;
  };
  // Each action isolates one rule: a star pattern with a scheme and a low maximum, files without
  // folders, anything at all, and a single parent type.
  const ServiceAction images = action({"image/*"}, {"file"}, 1, 2);
  const ServiceAction files = action({"all/allfiles"}, {}, 1, 256);
  const ServiceAction everything = action({"all/all"}, {}, 0, 256);
  const ServiceAction text = action({"text/plain"}, {}, 1, 256);
  const ServiceTarget png{"file:///tmp/a.png", "image/png"};
  const ServiceTarget jpeg{"file:///tmp/b.jpg", "image/jpeg"};
  // Has a type that images accepts, so only its scheme can make the match fail.
  const ServiceTarget remote{"sftp://host/c.png", "image/png"};
  const ServiceTarget folder{"file:///tmp/d", "inode/directory"};
  // The shared MIME database lists shell scripts as a subclass of text/plain, which lets the text
  // action take this file although the type names differ.
  const ServiceTarget script{"file:///tmp/e.sh", "application/x-shellscript"};
  const struct {
    const char* what;
    const ServiceAction& action;
    // Every target has to fit: one remote file next to a fitting PNG makes the whole selection
    // fail. An empty selection passes only when the minimum is 0, which is why images refuses it
    // and everything accepts it.
    std::vector<ServiceTarget> targets;
    bool matches;
  } cases[] = {
      {"a pattern with a star", images, {png, jpeg}, true},
      {"too many items", images, {png, jpeg, png}, false},
      {"too few items", images, {}, false},
      {"another scheme", images, {png, remote}, false},
      {"a folder is no file", files, {folder}, false},
      {"a file is a file", files, {script}, true},
      {"all/all takes a folder", everything, {folder}, true},
      {"no items when the minimum is 0", everything, {}, true},
      {"a subtype matches its parent type", text, {script}, true},
      {"an unrelated type", text, {png}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.action.matches(c.targets), c.matches) << c.what;
}

}  // namespace
}  // namespace tw
