// The window's list of previous-version tabs follows the tabs that are closed.
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"

namespace tw {
namespace {

class VersionTabs : public WindowFixture {};

TEST_F(VersionTabs, ClosingATabDropsOnlyItsEntries) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  w.open_locations({uri_of(folder_), uri_of(folder_)});
  ASSERT_TRUE(wait_until([&] { return w.tabs().size() >= 3; }, 5000));
  const TabId first = w.tabs().tabs()[1]->id, second = w.tabs().tabs()[2]->id;
  version_tabs(w) = {{first, "Yesterday", "a"}, {second, "Last week", "b"}, {first, "Today", "c"}};
  close_tab(w, first);
  EXPECT_EQ(version_tabs(w), (std::vector<VersionTab>{{second, "Last week", "b"}}));
}

}  // namespace
}  // namespace tw
