// A real window over real folders for the pane's tests: its actions asked over the bus as
// another program would, and its start pane.
#pragma once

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
  TwBrowserWindow* open() { return open_window(preferences_); }
  // A new window that lists the folder with that many items; the folder is dated back first,
  // so that its new watch does not list it once more.
  TwBrowserWindow* open_at(const fs::path& folder, guint items) {
    test::date_back(folder);
    TwBrowserWindow* window = open();
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder)), std::nullopt);
    EXPECT_TRUE(listed(window, folder, items));
    return window;
  }
  bool listed(TwBrowserWindow* window, const fs::path& folder, guint items) {
    return wait_until([&] { return pane(window).listed_address() == uri_of(folder) && pane(window).item_count() == items; });
  }
  static FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(BrowserWindow::of(window).parts().folder_pane); }
  // The preferences the windows of a test start with.
  std::function<void(Preferences&)> preferences_;
};

}  // namespace tw
