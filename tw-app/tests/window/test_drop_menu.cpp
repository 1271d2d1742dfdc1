// The drop menu, its choices and the file-system questions behind them.
#include <gtest/gtest.h>

#include <atomic>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using C = DropActionCode;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// A fresh folder pair in the home folder and one on the tmpfs of /dev/shm (another device).
struct Folders {
  fs::path home_src, home_dest, other_dest;
  Folders() {
    const fs::path home = g_get_home_dir();
    home_src = home / "drop-menu" / "src";
    home_dest = home / "drop-menu" / "dest";
    fs::remove_all(home / "drop-menu");
    fs::create_directories(home_src);
    fs::create_directories(home_dest);
    char pattern[] = "/dev/shm/tw-drop-XXXXXX";
    other_dest = g_mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
  }
  ~Folders() {
    std::error_code ignored;
    fs::permissions(home_src, fs::perms::owner_all, ignored);
    if (!other_dest.empty()) fs::remove_all(other_dest, ignored);
  }
};

TEST(DropMenuChoices, EntriesFollowTheItemsAndTheDestination) {
  Folders f;
  ASSERT_FALSE(f.other_dest.empty());
  touch(f.home_src / "a");
  touch(f.home_dest / "b");
  const std::string a = testing::uri_of(f.home_src / "a");
  const std::string dest = testing::uri_of(f.home_dest);
  const std::string other = testing::uri_of(f.other_dest);
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::string destination;
    bool external;
    DropMenuChoices want;
  };
  const Case cases[] = {
      {"same device, from this process", {a}, dest, false, {true, true, true, C::Move}},
      {"same device, from another program", {a}, dest, true, {true, true, true, C::Copy}},
      {"another device", {a}, other, false, {true, true, true, C::Copy}},
      {"into the folder they lie in", {testing::uri_of(f.home_dest / "b")}, dest + "/", false,
       {true, false, true, C::ByDefault}},
      {"from the recycle bin", {"trash:///gone"}, dest, false, {false, true, false, C::Move}},
      {"a missing item cannot be deleted", {testing::uri_of(f.home_src / "missing")}, dest, false,
       {true, false, true, C::Copy}},
      {"no local path for the destination", {a}, "sftp://nowhere.invalid/x", false, {true, true, false, C::Copy}},
  };
  for (const Case& c : cases) EXPECT_EQ(drop_menu_choices(c.items, c.destination, c.external), c.want) << c.what;

  // A read-only folder keeps its items: no "Move here".
  fs::permissions(f.home_src, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(drop_menu_choices({a}, dest, false), (DropMenuChoices{true, false, true, C::Copy}));
}

TEST(DropMenuChoices, OnlyLocalDestinationsHoldLinks) {
  Folders f;
  EXPECT_TRUE(link_capable_destination(testing::uri_of(f.home_dest)));
  EXPECT_FALSE(link_capable_destination("sftp://nowhere.invalid/x"));
  EXPECT_FALSE(link_capable_destination("trash:///"));
}

TEST(DropMenuChoices, SameDeviceComesFromTheDevicesOfItemsAndDestination) {
  Folders f;
  ASSERT_FALSE(f.other_dest.empty());
  touch(f.home_src / "a");
  const std::string a = testing::uri_of(f.home_src / "a");
  EXPECT_TRUE(same_device_test({a}, testing::uri_of(f.home_dest)));
  EXPECT_FALSE(same_device_test({a}, testing::uri_of(f.other_dest)));
  EXPECT_FALSE(same_device_test({testing::uri_of(f.home_src / "missing")}, testing::uri_of(f.home_dest)));
  EXPECT_FALSE(same_device_test({}, testing::uri_of(f.home_dest)));
  // The runtime folder holds GVfs's mounts of shares, whatever device it lies on.
  const fs::path runtime = fs::path(g_get_user_runtime_dir()) / "drop-menu-item";
  touch(runtime);
  EXPECT_FALSE(same_device_test({testing::uri_of(runtime)}, testing::uri_of(f.home_dest)));
  EXPECT_FALSE(same_device_test({a}, testing::uri_of(fs::path(g_get_user_runtime_dir()))));
  fs::remove(runtime);
  // Only file addresses are looked at, their scheme in any case.
  std::string shouting = a;
  shouting.replace(0, 4, "FILE");
  EXPECT_TRUE(same_device_test({shouting}, testing::uri_of(f.home_dest)));
  EXPECT_FALSE(same_device_test({"smb://nas/share/a"}, testing::uri_of(f.home_dest)));
}

// A work that blocks until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(DriveReads, AtMostFourRunAndALateAnswerGivesTheFallback) {
  auto gate = std::make_shared<Gate>();
  std::vector<std::optional<bool>> answers(5);
  for (int i = 0; i < 4; ++i)
    drive_read([gate] { gate->wait(); return true; }, false, [&answers, i](bool v) { answers[i] = v; });
  EXPECT_EQ(drive_reads_running(), 4);
  // The fifth starts no thread: its fallback comes at once.
  drive_read([] { return true; }, false, [&answers](bool v) { answers[4] = v; });
  ASSERT_TRUE(answers[4].has_value());
  EXPECT_FALSE(*answers[4]);
  // Nobody answered within the wait: every caller has its fallback, and a late answer changes nothing.
  ASSERT_TRUE(testing::wait_for([&] { return answers[0] && answers[1] && answers[2] && answers[3]; }, 10000));
  gate->release();
  ASSERT_TRUE(testing::wait_for([] { return drive_reads_running() == 0; }, 10000));
  for (int i = 0; i < 12; ++i) g_main_context_iteration(nullptr, FALSE);
  for (const auto& answer : answers) EXPECT_EQ(answer, std::optional<bool>(false));
  // With room again, a prompt answer gets through.
  std::optional<bool> prompt;
  drive_read([] { return true; }, false, [&](bool v) { prompt = v; });
  ASSERT_TRUE(testing::wait_for([&] { return prompt.has_value(); }, 10000));
  EXPECT_TRUE(*prompt);
}

// The work may hold the last reference to a window: what it holds goes on the main thread.
TEST(DriveReads, TheWorksCapturesAreReleasedOnTheMainThread) {
  enum Released { No, OnTheMainThread, Elsewhere };
  auto released = std::make_shared<std::atomic<int>>(No);
  const std::thread::id main_thread = std::this_thread::get_id();
  std::shared_ptr<int> held(new int(0), [released, main_thread](int* p) {
    released->store(std::this_thread::get_id() == main_thread ? OnTheMainThread : Elsewhere);
    delete p;
  });
  std::optional<bool> answer;
  drive_read([held] { return true; }, false, [&answer](bool v) { answer = v; });
  held.reset();
  ASSERT_TRUE(testing::wait_for([&] { return answer.has_value() && released->load() != No; }, 10000));
  EXPECT_TRUE(*answer);
  EXPECT_EQ(released->load(), OnTheMainThread);
}

// The answer comes on the main thread even while nobody iterates the main loop: a caller's
// closure may hold the last reference to a window.
TEST(DriveReads, TheAnswerArrivesOnTheMainThreadOnly) {
  GThread* main_thread = g_thread_self();
  std::atomic<GThread*> answered_on{nullptr};
  std::atomic<bool> ran{false};
  drive_read([&ran] { ran = true; return true; }, false, [&answered_on](bool) { answered_on = g_thread_self(); });
  ASSERT_TRUE(testing::wait_for([&] { return ran.load(); }, 10000));
  // The thread hands its answer over while this thread holds no main loop.
  g_usleep(300'000);
  ASSERT_TRUE(testing::wait_for([&] { return answered_on.load() != nullptr; }, 10000));
  EXPECT_EQ(answered_on.load(), main_thread);
}

using DropMenu = WindowFixture;

std::vector<std::string> menu_labels(TwMenuPopover* menu) {
  std::vector<std::string> labels;
  for (const MenuItem& item : MenuPopover::of(menu).items()) labels.push_back(item.separator ? "-" : item.label);
  return labels;
}

bool menu_shown(BrowserWindow& window) {
  TwMenuPopover* menu = drop_menu_popover(window);
  return menu != nullptr && gtk_widget_get_mapped(GTK_WIDGET(menu));
}

std::string row_target(TwMenuPopover* menu, const std::string& label) {
  for (const MenuItem& item : MenuPopover::of(menu).items())
    if (!item.separator && item.label == label) return g_variant_get_string(item.target.get(), nullptr);
  return {};
}

void activate_choice(BrowserWindow& window, const std::string& target) {
  g_action_group_activate_action(G_ACTION_GROUP(window.widget()), "drop-choice", g_variant_new_string(target.c_str()));
}

TEST_F(DropMenu, TheChosenRowCarriesTheDropOutAndOnlyTheShownMenuChooses) {
  Folders f;
  touch(f.home_src / "a");
  touch(f.home_src / "b");
  AppContext& context = build();
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(browser.widget())));
  const std::string a = testing::uri_of(f.home_src / "a");
  const std::string b = testing::uri_of(f.home_src / "b");
  const std::string dest = testing::uri_of(f.home_dest);

  // Two asking drops in a row: only the second one's menu shows.
  start_drop_menu(browser, {a}, dest, C::AskLocal);
  start_drop_menu(browser, {b}, dest, C::AskLocal);
  ASSERT_TRUE(testing::wait_for([&] { return menu_shown(browser); }, 10000));
  TwMenuPopover* menu = drop_menu_popover(browser);
  EXPECT_EQ(menu_labels(menu), (std::vector<std::string>{"Copy here", "Move here", "Create shortcuts here", "-", "Cancel"}));
  const std::string move = row_target(menu, "Move here");
  // A target of another request, or one that is not a choice, does nothing while the menu shows.
  const std::string stale = "move:" + std::to_string(std::stoull(move.substr(move.find(':') + 1)) - 1);
  for (const std::string& target : {stale, std::string("move"), std::string("move:x")}) activate_choice(browser, target);
  EXPECT_TRUE(menu_shown(browser));

  // The shown menu's row moves the second drop's item.
  MenuPopover::of(menu).activate_row(1);
  ASSERT_TRUE(testing::wait_for([&] { return fs::exists(f.home_dest / "b"); }, 10000));
  EXPECT_FALSE(menu_shown(browser));
  EXPECT_TRUE(fs::exists(f.home_src / "a"));
  // A late activation of the same row, the request now taken, moves nothing.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  touch(f.home_src / "b");
  activate_choice(browser, move);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(fs::exists(f.home_src / "b"));
}

TEST_F(DropMenu, AMenuClosedWithoutAChoiceDropsItsRequest) {
  Folders f;
  touch(f.home_src / "a");
  AppContext& context = build();
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(browser.widget())));
  start_drop_menu(browser, {testing::uri_of(f.home_src / "a")}, testing::uri_of(f.home_dest), C::AskExternal);
  ASSERT_TRUE(testing::wait_for([&] { return menu_shown(browser); }, 10000));
  TwMenuPopover* menu = drop_menu_popover(browser);
  const std::string move = row_target(menu, "Move here");
  ASSERT_FALSE(move.empty());
  gtk_popover_popdown(GTK_POPOVER(menu));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  // A bus peer or a late activation with the row's own target moves nothing.
  activate_choice(browser, move);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(fs::exists(f.home_src / "a"));
  EXPECT_FALSE(fs::exists(f.home_dest / "a"));
}

TEST_F(DropMenu, TheDefaultMovesOnTheSameDeviceAndCopiesElsewhere) {
  Folders f;
  ASSERT_FALSE(f.other_dest.empty());
  touch(f.home_src / "a");
  AppContext& context = build();
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  const std::string a = testing::uri_of(f.home_src / "a");
  struct Case {
    const char* what;
    DropActionCode code;
    std::vector<std::string> items;
    std::string destination;
    DropActionCode want;
  };
  const Case cases[] = {
      {"same device", C::ByDefault, {a}, testing::uri_of(f.home_dest), C::Move},
      {"another device", C::ByDefault, {a}, testing::uri_of(f.other_dest), C::Copy},
      {"from the recycle bin", C::ByDefault, {"trash:///gone"}, testing::uri_of(f.home_dest), C::Copy},
      {"a settled code stays", C::Link, {a}, testing::uri_of(f.home_dest), C::Link},
  };
  for (const Case& c : cases) {
    std::optional<DropActionCode> got;
    default_drop_action(browser, c.code, c.items, c.destination, [&](BrowserWindow&, DropActionCode code) { got = code; });
    ASSERT_TRUE(testing::wait_for([&] { return got.has_value(); }, 10000)) << c.what;
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

}  // namespace
}  // namespace tw
