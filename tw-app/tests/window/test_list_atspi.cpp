// The item list as a screen reader reads it through the real AT-SPI bus: every text of a list
// grouped under headings, with criticals fatal as in every test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string read_texts() { return testing::read_through_atspi("tw-app/tests/window/atspi_list_texts.py", 60000); }
// Every node's role, name and states, one a line.
std::string read_nodes() { return testing::read_through_atspi("tw-app/tests/window/atspi_nodes.py", 60000); }

class ListAccessibility : public WindowFixture {
 protected:
  // A shown window listing the folder, once it holds that many items; null when it does not.
  TwBrowserWindow* show_folder(const fs::path& root, std::uint32_t items,
                               const std::function<void(Preferences&)>& prefs = {}) {
    TwBrowserWindow* window = open_window(prefs);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    gtk_window_present(GTK_WINDOW(window));
    if (!testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000)) return nullptr;
    BrowserWindow& w = BrowserWindow::of(window);
    if (w.navigate_to(uri_of(root)) != std::nullopt) return nullptr;
    FolderPane& pane = FolderPane::of(w.parts().folder_pane);
    return testing::wait_for([&] { return pane.item_count() == items; }, 10000) ? window : nullptr;
  }
};

// A folder grouped by date, in every view that draws headings: the reader gets each heading's
// text and each item's, and the program hands it no text it cannot read.
TEST_F(ListAccessibility, AGroupedListReadsWholeUnderItsHeadings) {
  const fs::path root = folder_ / "Downloads";
  fs::create_directories(root / "unpacked");
  for (const char* name : {"invoice.pdf", "notes.txt", "photo.png"}) std::ofstream(root / name) << "x";
  TwBrowserWindow* window = show_folder(root, 4);
  ASSERT_NE(window, nullptr);
  for (const char* view : {"details", "medium", "tiles"}) {
    SCOPED_TRACE(view);
    activate(window, "view", g_variant_new_string(view));
    activate(window, "group-by", g_variant_new_string("modified"));
    testing::wait_for([] { return false; }, 500);
    const std::string read = read_texts();
    // Role, name, characters, text.
    EXPECT_NE(read.find("label\tToday\t5\tToday\n"), std::string::npos) << read;
    EXPECT_NE(read.find("label\tnotes\t5\tnotes\n"), std::string::npos) << read;
  }
}

// The details list grouped by name, as a screen reader meets it: a heading row is named by its
// group's title, item rows by their names, and the column titles are buttons.
TEST_F(ListAccessibility, HeadingRowsReadTheirTitleAndColumnTitlesAreButtons) {
  const fs::path root = folder_ / "Mixed";
  fs::create_directories(root);
  for (const char* name : {"alpha.txt", "beta.png"}) std::ofstream(root / name) << "x";
  TwBrowserWindow* window = show_folder(root, 2);
  ASSERT_NE(window, nullptr);
  activate(window, "view", g_variant_new_string("details"));
  activate(window, "group-by", g_variant_new_string("name"));
  testing::wait_for([] { return false; }, 500);
  const std::string read = read_nodes();
  EXPECT_NE(read.find("table row\tA \u2013 H\t"), std::string::npos) << read;
  EXPECT_NE(read.find("table row\talpha\t"), std::string::npos) << read;
  for (const char* title : {"Name", "Date modified", "Type", "Size"})
    EXPECT_NE(read.find(std::string("\nbutton\t") + title + "\tfocusable\n"), std::string::npos) << title << "\n" << read;
}

// Run by the next test under a clock that reaches midnight seconds after the start: a file of
// today noon reads "Today at ..." and, once the day changed, "Yesterday at ...", with no
// navigation in between.
TEST_F(ListAccessibility, DISABLED_TodaysDatesReadYesterdayAfterMidnight) {
  GDateTime* now = g_date_time_new_now_local();
  ASSERT_GE(g_date_time_get_hour(now), 23) << "the clock is not the one the test set";
  GDateTime* noon = g_date_time_new(g_date_time_get_timezone(now), g_date_time_get_year(now), g_date_time_get_month(now),
                                    g_date_time_get_day_of_month(now), 12, 0, 0);
  const std::int64_t at = g_date_time_to_unix(noon);
  g_date_time_unref(noon);
  g_date_time_unref(now);
  const fs::path root = folder_ / "Dated";
  fs::create_directories(root);
  std::ofstream(root / "noon.txt") << "x";
  const struct timespec times[2] = {{at, 0}, {at, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "noon.txt").c_str(), times, 0), 0);
  // "Relative dates (Today, Yesterday)" on.
  TwBrowserWindow* window = show_folder(root, 1, [](Preferences& p) { p.absolute_dates = false; });
  ASSERT_NE(window, nullptr);
  activate(window, "view", g_variant_new_string("details"));
  testing::wait_for([] { return false; }, 300);
  const std::string today = "Today at ";
  const std::string yesterday = "Yesterday at ";
  const std::string before = read_nodes();
  ASSERT_NE(before.find("table cell\t" + today), std::string::npos) << before;
  std::string after;
  EXPECT_TRUE(testing::wait_for([&] {
    after = read_nodes();
    return after.find("table cell\t" + yesterday) != std::string::npos;
  }, 30000)) << after;
  EXPECT_EQ(after.find("table cell\t" + today), std::string::npos) << after;
}

// The test above, in a copy of this program whose clock starts twelve seconds before midnight.
TEST_F(ListAccessibility, RelativeDatesMoveOnAtMidnight) {
  const char* library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (!fs::exists(library)) TW_SKIP_UNLESS_IN_ROOT("libfaketime is not installed");
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "LD_PRELOAD", library, TRUE);
  env = g_environ_setenv(env, "FAKETIME", "@2031-03-14 23:59:48", TRUE);
  env = g_environ_setenv(env, "FAKETIME_DONT_FAKE_MONOTONIC", "1", TRUE);
  env = g_environ_setenv(env, "NO_FAKE_STAT", "1", TRUE);
  const std::string self = fs::read_symlink("/proc/self/exe");
  const char* argv[] = {self.c_str(), "--gtest_also_run_disabled_tests",
                        "--gtest_filter=ListAccessibility.DISABLED_TodaysDatesReadYesterdayAfterMidnight", nullptr};
  GPid child = 0;
  int out = -1;
  GError* error = nullptr;
  const bool started = g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                                nullptr, nullptr, &child, nullptr, &out, nullptr, &error);
  g_strfreev(env);
  ASSERT_TRUE(started) << error->message;
  int status = -1;
  bool done = false;
  struct Exit {
    int* status;
    bool* done;
  } exit{&status, &done};
  g_child_watch_add(child, +[](GPid pid, int wait_status, gpointer data) {
    g_spawn_close_pid(pid);
    *static_cast<Exit*>(data)->status = wait_status;
    *static_cast<Exit*>(data)->done = true;
  }, &exit);
  std::string text;
  ASSERT_TRUE(testing::wait_for([&] { return done; }, 120000));
  char buffer[4096];
  for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(out);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace
}  // namespace tw

// This program reads its own list through the accessibility bus.
int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
