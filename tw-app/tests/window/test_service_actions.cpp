// Service actions from the window: real service menus in the user's data folder and a recorder
// script of our own, run on the selected files through the window's action.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/service_actions/service_actions.hpp"
#include "tw-core/service_actions/catalogue.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class ServiceActions : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    menus_ = fs::path(g_get_user_data_dir()) / "kio" / "servicemenus";
    fs::create_directories(menus_);
    fs::create_directories(folder_ / "items");
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder_ / "items" / name) << name;
  }
  void TearDown() override {
    fs::remove_all(menus_);
    WindowFixture::TearDown();
  }
  // A program that writes its arguments, one a line, to `log` and ends with `status`.
  fs::path program(const std::string& name, const fs::path& log, int status = 0) {
    const fs::path at = folder_ / name;
    std::ofstream(at) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
                      << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\nexit " << status << "\n";
    fs::permissions(at, fs::perms::owner_all);
    return at;
  }
  // A service menu for text files whose one action runs `exec`; its action's id.
  std::string menu(const std::string& name, const std::string& exec, const std::string& extra = "") {
    const fs::path at = menus_ / (name + ".desktop");
    std::ofstream(at) << "[Desktop Entry]\nType=Service\nMimeType=text/plain;\n" << extra
                      << "Actions=go;\n\n[Desktop Action go]\nName=" << name << "\nExec=" << exec << "\n";
    ::chmod(at.c_str(), 0644);
    const auto actions = parse_service_menu(at.string());
    EXPECT_EQ(actions.size(), 1u) << name;
    return actions.empty() ? std::string() : actions.front().id;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TwBrowserWindow* shown_with_selection(const std::vector<std::string>& enabled) {
    TwBrowserWindow* window = open_window([&](Preferences& p) { p.enabled_service_actions = enabled; });
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(folder_ / "items")), std::nullopt);
    FolderPane& pane = FolderPane::of(active_pane(w));
    EXPECT_TRUE(wait_until([&] { return pane.item_count() == 2; }));
    pane.select_uris({uri_of(folder_ / "items" / "a.txt"), uri_of(folder_ / "items" / "b.txt")});
    return window;
  }
  fs::path menus_;
};

// The enabled action runs on the selected files; the others run nothing, whether not enabled,
// edited since the window read them, or no longer fitting the selection.
TEST_F(ServiceActions, OnlyTheEnabledActionAsItWasReadRunsOnTheSelection) {
  const fs::path log = folder_ / "ran.log";
  const std::string id = menu("Record", program("record.sh", log).string() + " %F");
  const std::string idle = menu("Idle", program("idle.sh", folder_ / "idle.log").string() + " %F");
  const std::string one = menu("One", program("one.sh", folder_ / "one.log").string() + " %F",
                               "X-KDE-MaxNumberOfUrls=1\n");
  TwBrowserWindow* window = shown_with_selection({id, one});
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return window_service_actions(w).size() == 3; }));

  // The menu offers the enabled actions that fit the two files.
  const auto entries = service_action_entries(w, service_action_targets(w));
  ASSERT_EQ(entries.size(), 3u);
  for (const ServiceActionEntry& e : entries) EXPECT_EQ(e.applies, e.id != one) << e.name;

  activate_text(window, "run-service-action", id);
  ASSERT_TRUE(wait_until([&] { return fs::exists(log); }, 10000));
  EXPECT_EQ(read(log), (folder_ / "items" / "a.txt").string() + "\n" + (folder_ / "items" / "b.txt").string() + "\n");

  const std::size_t toasts = w.toasts().size();
  activate_text(window, "run-service-action", idle);  // not enabled: nothing, not even a word
  activate_text(window, "run-service-action", one);   // enabled but for one item only
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() == toasts + 1; }));
  EXPECT_EQ(w.last_toast(), "This service action changed or no longer matches the selection. Configure it again.");

  // Edited after the window read it: the old entry stays in the menu but runs nothing.
  fs::remove(log);
  std::ofstream(menus_ / "Record.desktop", std::ios::app) << "# edited\n";
  const auto still = service_action_entries(w, service_action_targets(w));
  EXPECT_TRUE(std::ranges::any_of(still, [&](const ServiceActionEntry& e) { return e.id == id; }));
  activate_text(window, "run-service-action", id);
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() == toasts + 2; }));
  EXPECT_EQ(w.last_toast(), "This service action changed or no longer matches the selection. Configure it again.");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(folder_ / "idle.log"));
  EXPECT_FALSE(fs::exists(folder_ / "one.log"));
}

// A program that fails says so once it ends; the program has no terminal or pipe of ours to
// write into and a process group of its own.
TEST_F(ServiceActions, AFailedProgramIsToldAndRunsDetachedFromUs) {
  const fs::path log = folder_ / "facts.log";
  const fs::path facts = folder_ / "facts.sh";
  std::ofstream(facts) << "#!/bin/sh\n{ readlink /proc/self/fd/0; readlink /proc/self/fd/2; "
                          "read -r _ _ _ _ group _ < /proc/$$/stat; [ \"$group\" = \"$$\" ] && echo own-group; } > '"
                       << log.string() << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\nexit 3\n";
  fs::permissions(facts, fs::perms::owner_all);
  const std::string id = menu("Facts", facts.string() + " %F");
  TwBrowserWindow* window = shown_with_selection({id});
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return window_service_actions(w).size() == 1; }));
  activate_text(window, "run-service-action", id);
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }, 10000));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Service action failed");
  EXPECT_EQ(read(log), "/dev/null\n/dev/null\nown-group\n");
}

}  // namespace
}  // namespace tw
