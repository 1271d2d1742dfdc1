// Opening the selected folders in tabs of their own: every folder opens at once in a background
// tab, in list order, however many there are, and files are skipped.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"

namespace tw {
namespace {

class OpenInTabs : public PaneWindowTest {};

TEST_F(OpenInTabs, EverySelectedFolderOpensInABackgroundTabWithoutAQuestion) {
  for (const int folders : {2, 20}) {
    SCOPED_TRACE(folders);
    const fs::path root = folder_ / std::to_string(folders);
    for (int i = 0; i < folders; ++i) fs::create_directories(root / ("f" + std::to_string(100 + i)));
    std::ofstream(root / "note.txt") << "x";
    TwBrowserWindow* window = open_at(root, guint(folders + 1));
    BrowserWindow& w = BrowserWindow::of(window);
    const std::size_t before = w.tabs().size();
    const auto shown = w.tabs().active();
    gtk_selection_model_select_all(pane(window).model().selection());
    activate(window, "open-selection-in-tabs");
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(shown_dialog(), nullptr) << "nothing is asked";
    // The file is no tab.
    ASSERT_TRUE(wait_until([&] { return w.tabs().size() == before + std::size_t(folders); })) << w.tabs().size();
    EXPECT_EQ(w.tabs().active(), shown) << "the tabs open behind";
    std::vector<std::string> opened, wanted;
    for (std::size_t i = before; i < w.tabs().size(); ++i) opened.push_back(w.tabs().tabs()[i]->history.current().address);
    for (int i = 0; i < folders; ++i) wanted.push_back(uri_of(root / ("f" + std::to_string(100 + i))));
    EXPECT_EQ(opened, wanted);
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

}  // namespace
}  // namespace tw
