// Folders that expand in place in a real, presented window: the arrow keys (sent through the X
// server) open and close folder rows, a history step reopens the folders it had open, a reload
// lists open folders again, and the tree follows the preference, the view and the search text.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/search_box/search_box.hpp"

// GTK's X11 backend names a surface's window; its header drags all of Xlib's macros in.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
namespace {

namespace fs = std::filesystem;

class FolderExpanding : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
    root_ = folder_ / "root";
    fs::create_directories(root_ / "alpha" / "deep");
    fs::create_directories(root_ / "beta");
    std::ofstream(root_ / "alpha" / "inner.txt") << "i";
    std::ofstream(root_ / "notes.txt") << "n";
  }
  // A presented, focused window listing `root_` (three rows) in Details.
  TwBrowserWindow* open(bool expandable) {
    AppContext& context = build();
    // Stored, not only in memory: storing a view change reads the settings back.
    PreferencesPatch patch;
    patch.expandable_folders = expandable;
    context.change_settings(std::move(patch));
    EXPECT_TRUE(wait_until([&] { return context.preferences_copy().expandable_folders == expandable; }));
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(root_)), std::nullopt);
    EXPECT_TRUE(rows_become(window, 3));
    EXPECT_TRUE(xdotool(window, "windowfocus --sync"));
    testing::wait_for([] { return false; }, 300);
    return window;
  }
  static FolderPane& pane(TwBrowserWindow* window) {
    return FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
  }
  static TreeState& tree(TwBrowserWindow* window) { return *pane(window).model().tree_state(); }
  bool rows_become(TwBrowserWindow* window, guint rows) {
    return wait_until([&] { return pane(window).listed_address() == uri_of(root_) && pane(window).item_count() == rows; });
  }
  static bool xdotool(TwBrowserWindow* window, std::string command) {
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    if (command.starts_with("windowfocus")) command += " " + xid;
    return testing::xdotool(command);
  }
  // Focuses and selects a row, then presses a key on it.
  bool key_on(TwBrowserWindow* window, const fs::path& row, const char* key) {
    if (!focus_arrival_item(pane(window), uri_of(row))) return false;
    testing::wait_for([] { return false; }, 100);
    return xdotool(window, std::string("key ") + key);
  }
  std::vector<std::string> names(TwBrowserWindow* window) {
    std::vector<std::string> out;
    for (guint p = 0; p < pane(window).item_count(); ++p) out.push_back(pane(window).entry_at(p)->name);
    return out;
  }
  fs::path root_;
};

TEST_F(FolderExpanding, ArrowKeysOpenAndCloseFolderRowsAndAHistoryStepReopensThem) {
  TwBrowserWindow* window = open(true);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(tree(window).expandable());

  ASSERT_TRUE(key_on(window, root_ / "alpha", "Right"));
  ASSERT_TRUE(rows_become(window, 5)) << "alpha's two items show under it";
  EXPECT_EQ(names(window), (std::vector<std::string>{"alpha", "deep", "inner.txt", "beta", "notes.txt"}));
  ASSERT_TRUE(key_on(window, root_ / "alpha" / "deep", "Right"));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(tree(window).expanded_addresses(),
            (std::vector<std::string>{uri_of(root_ / "alpha"), uri_of(root_ / "alpha" / "deep")}));

  // Left on a row that cannot close goes to its parent row.
  ASSERT_TRUE(key_on(window, root_ / "alpha" / "inner.txt", "Left"));
  ASSERT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector<std::string>{uri_of(root_ / "alpha")}; }));
  EXPECT_EQ(pane(window).item_count(), 5u) << "nothing closed";

  // Away and back: the step's open folders come back, level by level.
  ASSERT_EQ(w.navigate_to(uri_of(root_ / "beta")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == uri_of(root_ / "beta"); }));
  EXPECT_TRUE(tree(window).expanded_addresses().empty()) << "another folder starts collapsed";
  activate(window, "back");
  ASSERT_TRUE(rows_become(window, 5));
  ASSERT_TRUE(wait_until([&] { return tree(window).expanded_addresses().size() == 2; }));
  EXPECT_EQ(tree(window).expanded_addresses(),
            (std::vector<std::string>{uri_of(root_ / "alpha"), uri_of(root_ / "alpha" / "deep")}));

  // A reload lists the open folders again and keeps them open.
  std::ofstream(root_ / "alpha" / "added.txt") << "a";
  activate(window, "refresh");
  ASSERT_TRUE(rows_become(window, 6)) << ::testing::PrintToString(names(window)) << tree(window).expanded_addresses().size();
  EXPECT_EQ(names(window), (std::vector<std::string>{"alpha", "deep", "added.txt", "inner.txt", "beta", "notes.txt"}));
  EXPECT_EQ(tree(window).expanded_addresses().size(), 2u);

  ASSERT_TRUE(key_on(window, root_ / "alpha", "Left"));
  ASSERT_TRUE(rows_become(window, 3)) << "Left closes the folder and what is open inside it";
  EXPECT_TRUE(tree(window).expanded_addresses().empty());
}

TEST_F(FolderExpanding, TheTreeFollowsThePreferenceTheViewAndTheSearchText) {
  {
    TwBrowserWindow* window = open(false);
    EXPECT_FALSE(tree(window).expandable());
    ASSERT_TRUE(key_on(window, root_ / "alpha", "Right"));
    testing::wait_for([] { return false; }, 300);
    EXPECT_EQ(pane(window).item_count(), 3u) << "with the preference off Right opens nothing";
    gtk_window_destroy(GTK_WINDOW(window));
  }
  TwBrowserWindow* window = open(true);
  ASSERT_TRUE(key_on(window, root_ / "alpha", "Right"));
  ASSERT_TRUE(rows_become(window, 5));

  activate(window, "view", g_variant_new_string("tiles"));
  EXPECT_FALSE(tree(window).expandable()) << "the icon views show the flat list";
  EXPECT_EQ(pane(window).item_count(), 3u);
  activate(window, "view", g_variant_new_string("details"));
  EXPECT_TRUE(tree(window).expandable());
  EXPECT_TRUE(tree(window).expanded_addresses().empty()) << "the tree comes back collapsed";

  GtkSearchEntry* search = SearchBox::entry(BrowserWindow::of(window).parts().search_box);
  gtk_editable_set_text(GTK_EDITABLE(search), "note");
  ASSERT_TRUE(wait_until([&] { return !tree(window).expandable(); }));
  gtk_editable_set_text(GTK_EDITABLE(search), "");
  ASSERT_TRUE(wait_until([&] { return tree(window).expandable(); }));
}

// Typing a name's first letters searches the rows shown now: the rows a folder opened, and
// after it closed again the rows that are left, each at its own place.
TEST_F(FolderExpanding, TypingSearchesTheRowsShownAfterAFolderOpensOrCloses) {
  TwBrowserWindow* window = open(true);
  auto selected = [&] {
    std::vector<std::string> out;
    for (guint p : pane(window).selected_positions()) out.push_back(pane(window).entry_at(p)->name);
    return out;
  };
  auto typed_selects = [&](const fs::path& from, const char* letters, const std::string& name) {
    if (!focus_arrival_item(pane(window), uri_of(from))) return false;
    testing::wait_for([] { return false; }, 100);
    return xdotool(window, std::string("type --delay 50 ") + letters) &&
           wait_until([&] { return selected() == std::vector<std::string>{name}; }, 2000);
  };
  // The first typing makes the names' keys of the three rows.
  ASSERT_TRUE(typed_selects(root_ / "alpha", "n", "notes.txt"));
  testing::wait_for([] { return false; }, 1100);
  ASSERT_TRUE(key_on(window, root_ / "alpha", "Right"));
  ASSERT_TRUE(rows_become(window, 5));
  EXPECT_TRUE(typed_selects(root_ / "alpha", "i", "inner.txt")) << ::testing::PrintToString(selected());
  testing::wait_for([] { return false; }, 1100);
  EXPECT_TRUE(typed_selects(root_ / "alpha", "b", "beta")) << ::testing::PrintToString(selected());
  testing::wait_for([] { return false; }, 1100);
  ASSERT_TRUE(key_on(window, root_ / "alpha", "Left"));
  ASSERT_TRUE(rows_become(window, 3));
  testing::wait_for([] { return false; }, 1100);
  EXPECT_TRUE(typed_selects(root_ / "alpha", "n", "notes.txt")) << ::testing::PrintToString(selected());
  testing::wait_for([] { return false; }, 1100);
  // A reload lists the tree again.
  std::ofstream(root_ / "gamma.txt") << "g";
  activate(window, "refresh");
  ASSERT_TRUE(rows_become(window, 4));
  EXPECT_TRUE(typed_selects(root_ / "alpha", "g", "gamma.txt")) << ::testing::PrintToString(selected());
}

}  // namespace
}  // namespace tw
