// A real window over real folders for the pane's tests: its actions asked over the bus as
// another program would, and its start pane.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {

namespace fs = std::filesystem;
using test::number_from_command;
using test::uri_of;

class PaneWindowTest : public WindowFixture {
 protected:
  TwBrowserWindow* open() { return open_window(); }
  // A new window that lists the folder with that many items. The folder is dated back a
  // minute first: one changed within the clock tick its watch is asked for is listed once
  // more (the watch cannot tell whether the change came first), which would be a listing of
  // the test's own making.
  TwBrowserWindow* open_at(const fs::path& folder, guint items) {
    const std::int64_t past = g_get_real_time() / G_USEC_PER_SEC - 60;
    const timespec times[2] = {{past, 0}, {past, 0}};
    utimensat(AT_FDCWD, folder.c_str(), times, 0);
    TwBrowserWindow* window = open();
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder)), std::nullopt);
    EXPECT_TRUE(listed(window, folder, items));
    return window;
  }
  bool listed(TwBrowserWindow* window, const fs::path& folder, guint items) {
    return wait_until([&] { return pane(window).listed_address() == uri_of(folder) && pane(window).item_count() == items; });
  }
  static FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(BrowserWindow::of(window).parts().folder_pane); }
};

}  // namespace tw
