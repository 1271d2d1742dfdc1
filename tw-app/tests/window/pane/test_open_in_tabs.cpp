// Opening the selected folders in tabs of their own: files are skipped, and 16 or more folders
// ask first, as opening that many items does.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"

namespace tw {
namespace {

class OpenInTabs : public PaneWindowTest {};

TEST_F(OpenInTabs, SixteenFoldersAskFirstAndFewerOpenAtOnce) {
  struct Case {
    int folders;
    bool asks;
  };
  for (const Case c : {Case{2, false}, Case{16, true}}) {
    const fs::path root = folder_ / std::to_string(c.folders);
    for (int i = 0; i < c.folders; ++i) fs::create_directories(root / ("f" + std::to_string(i)));
    std::ofstream(root / "note.txt") << "x";
    TwBrowserWindow* window = open_at(root, guint(c.folders + 1));
    BrowserWindow& w = BrowserWindow::of(window);
    const std::size_t before = w.tabs().size();
    gtk_selection_model_select_all(pane(window).model().selection());
    open_selection_in_tabs(w);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    if (c.asks) {
      TwDialog* question = shown_dialog();
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(w.tabs().size(), before);
      answer(question, "Cancel");
      for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
      EXPECT_EQ(w.tabs().size(), before);
      open_selection_in_tabs(w);
      ASSERT_TRUE(wait_until([&] { return shown_dialog() != nullptr; }));
      answer(shown_dialog(), "Open all");
    } else {
      EXPECT_EQ(shown_dialog(), nullptr);
    }
    // The file is no tab.
    EXPECT_TRUE(wait_until([&] { return w.tabs().size() == before + std::size_t(c.folders); })) << c.folders;
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

}  // namespace
}  // namespace tw
