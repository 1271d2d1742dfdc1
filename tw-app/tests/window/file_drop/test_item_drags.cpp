// Real drags of items out of a real window, with buttons and keys held through the X server:
// the actions another program is offered, and what a drop does on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/file_drop/file_source.hpp"
#include "tw-app/tests/window/file_drop/item_drag_fixture.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/window/file_drop/drag_icon.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/archive/zip_location.hpp"

namespace tw {
namespace {

using ItemDrags = ItemDragFixture;

// The keys are let go once the drag runs, so that the list is the one the drag started with.
TEST_F(ItemDrags, AnotherProgramIsOfferedTheActionsOfTheButtonAndKeys) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "src");
  std::ofstream(here / "a.txt") << "a";
  std::ofstream(here / "src" / "m.txt") << "m";
  ASSERT_TRUE(run("cd '" + (here / "src").string() + "' && zip -q ../pack.zip m.txt"));
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  DropPeer peer(folder_ / "peer.log", "tw-peer-actions");
  ASSERT_TRUE(peer.ready());
  struct Case {
    int button;
    const char* keys;
    const char* offered;
  };
  const Case files[] = {{1, "", "copy"},        {1, "shift", "copy,move"}, {1, "ctrl+shift", "copy,link"},
                        {1, "ctrl", "copy"},    {1, "alt", "copy"},        {3, "", "copy,ask"},
                        {3, "shift", "copy,ask"}};
  const Case members[] = {{1, "", "copy"}, {1, "shift", "copy,move"}, {1, "ctrl+shift", "copy"}, {3, "", "copy"}};
  const auto offered = [&](const std::string& item, const Case& c) {
    const std::size_t before = peer.lines().size();
    EXPECT_TRUE(drive(drag_script(cell_point(window, item), DropPeer::point(), c.button, c.keys, true)));
    EXPECT_TRUE(wait_until([&] { return peer.lines().size() > before + 2; }, 5000));
    const auto lines = peer.lines();
    for (std::size_t i = before; i < lines.size(); ++i)
      if (lines[i].starts_with("listed ")) return lines[i];
    return std::string("no drag reached the peer");
  };
  for (const Case& c : files)
    EXPECT_EQ(offered(uri_of(here / "a.txt"), c), std::string("listed ") + c.offered)
        << "button " << c.button << " with " << c.keys;
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string inside = collapse_slashes(ZipLocation{uri_of(here / "pack.zip"), ""});
  ASSERT_EQ(w.navigate_to(inside), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == inside; }));
  const std::string member = inside + "m.txt";
  for (const Case& c : members)
    EXPECT_EQ(offered(member, c), std::string("listed ") + c.offered)
        << "a member, button " << c.button << " with " << c.keys;
}


// What a drop in the window does, by the button and the keys held all through the drag: the
// drag icon's hint follows the keys, and the disk says what was done, item by item.
TEST_F(ItemDrags, KeysAndButtonsChooseWhatADropInTheWindowDoes) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here", box = here / "box";
  fs::create_directories(box);
  enum class Outcome { Moved, Copied, Linked };
  struct Case {
    const char* name;
    int button;
    const char* keys;
    const char* menu_row;  // the row chosen in the drop menu, for the secondary button
    Outcome want;
    const char* hint;  // the drag icon's hint over the folder, none while the drop will ask
  };
  // The same device: a plain drop moves. GDK lets a key held through a secondary-button drag
  // narrow its copy and ask to nothing, so those drags hold none.
  const Case cases[] = {
      {"plain.txt", 1, "", nullptr, Outcome::Moved, "Move to box"},
      {"shift.txt", 1, "shift", nullptr, Outcome::Moved, "Move to box"},
      {"ctrl.txt", 1, "ctrl", nullptr, Outcome::Copied, "Copy to box"},
      {"both.txt", 1, "ctrl+shift", nullptr, Outcome::Linked, "Create link in box"},
      {"alt.txt", 1, "alt", nullptr, Outcome::Linked, "Create link in box"},
      {"ask-copy.txt", 3, "", "Copy here", Outcome::Copied, nullptr},
      {"ask-move.txt", 3, "", "Move here", Outcome::Moved, nullptr},
      {"ask-link.txt", 3, "", "Create shortcuts here", Outcome::Linked, nullptr},
  };
  for (const Case& c : cases) std::ofstream(here / c.name) << c.name;
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string onto = cell_point(window, uri_of(box));
    // The hint the drag icon shows last before the drop, read while the keys are held.
    std::string hint;
    const auto read_hint = [&] {
      if (GtkWidget* row = drag_hint_row(); row != nullptr && drag_hint_label() != nullptr)
        hint = gtk_widget_get_visible(row) ? gtk_label_get_text(drag_hint_label()) : "";
    };
    ASSERT_TRUE(drive(drag_script(cell_point(window, uri_of(here / c.name)), onto, c.button, c.keys, false), read_hint));
    EXPECT_EQ(hint, c.hint != nullptr ? c.hint : "");
    if (c.menu_row != nullptr) {
      ASSERT_TRUE(choose_in_drop_menu(w, c.menu_row));
    }
    // A link is named as the window names its shortcuts.
    const fs::path from = here / c.name;
    const fs::path to = box / (c.want == Outcome::Linked ? from.stem().string() + " - Shortcut" : std::string(c.name));
    ASSERT_TRUE(wait_until([&] { return fs::exists(fs::symlink_status(to)) && (c.want != Outcome::Moved || !fs::exists(from)); }, 10000))
        << "in the box: " << fs::exists(fs::symlink_status(to)) << ", left: " << fs::exists(from) << ", toasts: " << ::testing::PrintToString(w.toasts()) << ", dialog: " << (shown_dialog() != nullptr) << ", box: " << ::testing::PrintToString(names(box));
    EXPECT_EQ(fs::is_symlink(to), c.want == Outcome::Linked);
    if (c.want == Outcome::Linked) {
      EXPECT_EQ(fs::read_symlink(to), from);
    }
    EXPECT_EQ(read(to), c.name);
    EXPECT_EQ(fs::exists(from), c.want != Outcome::Moved);
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
    settle_after(window, from);
  }
}

// A key pressed while the drag already rests on a folder changes what the drop does, as the
// drag icon says before the button is let go.
TEST_F(ItemDrags, AKeyPressedWhileTheDragRestsChangesWhatTheDropDoes) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here", box = here / "box";
  fs::create_directories(box);
  struct Case {
    const char* name;
    const char* key;
    const char* hint;  // once the key is down
    bool linked;
  };
  const Case cases[] = {
      {"ctrl.txt", "ctrl", "Copy to box", false},
      {"alt.txt", "alt", "Create link in box", true},
  };
  for (const Case& c : cases) std::ofstream(here / c.name) << c.name;
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string onto = cell_point(window, uri_of(box));
    // Every hint the drag icon shows, in turn.
    std::vector<std::string> hints;
    const auto read_hint = [&] {
      GtkWidget* row = drag_hint_row();
      if (row == nullptr || drag_hint_label() == nullptr || !gtk_widget_get_visible(row)) return;
      const std::string hint = gtk_label_get_text(drag_hint_label());
      if (hints.empty() || hints.back() != hint) hints.push_back(hint);
    };
    const std::string script = std::format(
        "mousemove {} sleep 0.3 mousedown 1 sleep 0.2 mousemove_relative 12 12 sleep 0.2 mousemove_relative 12 12 "
        "sleep 0.4 mousemove {} sleep 0.4 mousemove_relative 4 4 sleep 0.8 keydown {} sleep 0.3 mousemove_relative 1 1 "
        "sleep 0.6 mouseup 1 sleep 0.3 keyup {}",
        cell_point(window, uri_of(here / c.name)), onto, c.key, c.key);
    ASSERT_TRUE(drive(script, read_hint));
    EXPECT_EQ(hints, (std::vector<std::string>{"Move to box", c.hint}));
    const fs::path from = here / c.name;
    const fs::path to = box / (c.linked ? from.stem().string() + " - Shortcut" : std::string(c.name));
    ASSERT_TRUE(wait_until([&] { return fs::exists(fs::symlink_status(to)); }, 10000))
        << "toasts: " << ::testing::PrintToString(w.toasts()) << ", box: " << ::testing::PrintToString(names(box));
    EXPECT_EQ(fs::is_symlink(to), c.linked);
    EXPECT_TRUE(fs::exists(from)) << "moved, not " << (c.linked ? "linked" : "copied");
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  }
}

// Between the panes of a split view: onto the other pane's background, on this device and on
// another one, where a plain drag copies and Shift moves (once asked).
TEST_F(ItemDrags, DropsBetweenPanesMoveOnOneDeviceAndCopyToAnother) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  char pattern[] = "/dev/shm/tw-drags-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const fs::path other = pattern;
  const fs::path here = made("here"), near = made("near");
  struct Case {
    const char* name;
    const char* keys;
    const fs::path& into;
    bool moved;
  } cases[] = {{"plain-near.txt", "", near, true},
               {"ctrl-near.txt", "ctrl", near, false},
               {"plain-other.txt", "", other, false},
               {"shift-other.txt", "shift", other, true}};
  for (const Case& c : cases) std::ofstream(here / c.name) << c.name;
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  activate(window, "split-view");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The other side shows the destination; the drag starts on this side.
    ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2; }));
    TwFolderPane* end = w.panes().back();
    ASSERT_TRUE(activate_split_side(w, PaneSide::End));
    ASSERT_EQ(w.navigate_to(uri_of(c.into)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pane_listing(w, c.into) == end && pane_listing(w, here) != nullptr; }));
    const std::string onto = screen_point(GTK_WIDGET(end), gtk_widget_get_width(GTK_WIDGET(end)) / 2.0, -30);
    ASSERT_TRUE(drive(drag_script(cell_point(window, uri_of(here / c.name)), onto, 1, c.keys, false)));
    // A move to another device asks first; its default answer goes on.
    if (c.moved && &c.into == &other) {
      ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(shown_dialog())); }));
      wait_until([] { return false; }, 300);
      ASSERT_TRUE(testing::xdotool("key Return"));
    }
    const fs::path to = c.into / c.name, from = here / c.name;
    ASSERT_TRUE(wait_until([&] { return fs::exists(to) && (!c.moved || !fs::exists(from)); }, 10000))
        << "there: " << fs::exists(to) << ", left: " << fs::exists(from) << ", toasts: " << ::testing::PrintToString(w.toasts())
        << ", dialog: " << (shown_dialog() != nullptr ? gtk_window_get_title(GTK_WINDOW(shown_dialog())) : "");
    EXPECT_EQ(read(to), c.name);
    EXPECT_EQ(fs::exists(from), !c.moved);
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
    settle_after(window, from);
  }
  fs::remove_all(other);
}

// Another program's drop target takes the one action the keys leave; the disk shows it did.
TEST_F(ItemDrags, AnotherProgramCarriesOutTheActionTheKeysChoose) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("here"), taken = made("taken");
  struct Case {
    const char* name;
    const char* keys;
    const char* dropped;
  } cases[] = {{"plain.txt", "", "copy"}, {"shift.txt", "shift", "move"}, {"both.txt", "ctrl+shift", "link"}};
  for (const Case& c : cases) std::ofstream(here / c.name) << c.name;
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  DropPeer peer(folder_ / "peer.log", "tw-peer-takes", taken);
  ASSERT_TRUE(peer.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(drive(drag_script(cell_point(window, uri_of(here / c.name)), DropPeer::point(), 1, c.keys, false)));
    const std::string line = std::string("dropped ") + c.dropped + " " + uri_of(here / c.name);
    ASSERT_TRUE(wait_until([&] { return std::ranges::count(peer.lines(), line) == 1; }, 10000));
    const fs::path to = taken / c.name, from = here / c.name;
    EXPECT_EQ(read(to), c.name);
    EXPECT_EQ(fs::is_symlink(to), std::string(c.dropped) == "link");
    EXPECT_EQ(fs::exists(from), std::string(c.dropped) != "move");
  }
}

// A dragged item is no drop spot of its own: a folder dragged onto itself hovers the folder it
// lies in, and dropping it there leaves it where it is.
TEST_F(ItemDrags, ADraggedFolderIsNoSpotOfItsOwn) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("here");
  fs::create_directories(here / "box");
  std::ofstream(here / "box" / "inside.txt") << "inside";
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string box = cell_point(window, uri_of(here / "box"));
  // Onto its own cell, a little further on.
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(box.c_str(), "%d %d", &x, &y), 2);
  std::vector<std::string> hints;
  const auto read_hint = [&] {
    GtkWidget* row = drag_hint_row();
    if (row != nullptr && drag_hint_label() != nullptr && gtk_widget_get_visible(row))
      if (hints.empty() || hints.back() != gtk_label_get_text(drag_hint_label())) hints.push_back(gtk_label_get_text(drag_hint_label()));
  };
  ASSERT_TRUE(drive(drag_script(box, std::format("{} {}", x + 30, y), 1, "", false), read_hint));
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  EXPECT_EQ(std::ranges::count(hints, std::string("Move to box")), 0) << ::testing::PrintToString(hints);
  EXPECT_TRUE(fs::exists(here / "box" / "inside.txt"));
  EXPECT_FALSE(fs::exists(here / "box" / "box"));
  EXPECT_EQ(names(here), std::vector<std::string>{"box"});
  EXPECT_EQ(std::ranges::count(w.toasts(), translate("A folder cannot be copied into itself.")), 0)
      << "the folder was the spot: " << ::testing::PrintToString(w.toasts());
}

// While a folder search is shown, the pane's background takes no drop: the file dragged there
// from another window is not copied into the searched folder.
TEST_F(ItemDrags, APaneWithAFolderSearchTakesNoDropOnItsBackground) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("here"), from = made("from");
  std::ofstream(here / "kept.txt") << "kept";
  std::ofstream(from / "dragged.txt") << "dragged";
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  // The search is typed into the box as a person does.
  GtkWidget* box = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(box) && gtk_widget_get_width(box) > 0; }));
  ASSERT_TRUE(drive("mousemove " + testing::screen_centre(box) + " sleep 0.2 click 1 sleep 0.3 type kept sleep 0.8"));
  ASSERT_TRUE(wait_until([&] { return search_active(w); }));
  testing::FileSource source({from / "dragged.txt"});
  ASSERT_TRUE(source.ready());
  GtkWidget* pane = GTK_WIDGET(active_pane(w));
  const std::string background = screen_point(pane, gtk_widget_get_width(pane) / 2.0, -30);
  ASSERT_TRUE(drive(drag_script(testing::FileSource::point(), background, 1, "", false)));
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  wait_until([] { return false; }, 1500);
  EXPECT_FALSE(fs::exists(here / "dragged.txt"));
  EXPECT_TRUE(fs::exists(from / "dragged.txt"));
}

// While a file operation runs (a copy waits for its name conflict to be answered) the window
// has no drop spot: a file dragged onto the pane from another window is answered with no action,
// so no drop arrives to be refused, and nothing is copied.
TEST_F(ItemDrags, NoSpotTakesADropWhileAnOperationRuns) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("here"), from = made("from");
  fs::create_directories(here / "box");
  std::ofstream(here / "a.txt") << "new";
  std::ofstream(here / "box" / "a.txt") << "old";
  std::ofstream(from / "dragged.txt") << "dragged";
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(drive(drag_script(cell_point(window, uri_of(here / "a.txt")), cell_point(window, uri_of(here / "box")), 1,
                                "ctrl", false)));
  ASSERT_TRUE(wait_until([&] { return w.file_operations_running(); }, 10000));
  testing::FileSource source({from / "dragged.txt"});
  ASSERT_TRUE(source.ready());
  GtkWidget* pane = GTK_WIDGET(active_pane(w));
  const std::string background = screen_point(pane, -60, -30);
  bool marked = false;
  ASSERT_TRUE(drive(drag_script(testing::FileSource::point(), background, 1, "", false), [&] {
    GtkWidget* mark = FolderPane::of(active_pane(w)).view_drop_mark();
    marked = marked || (mark != nullptr && gtk_widget_get_visible(mark));
  }));
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  wait_until([] { return false; }, 1000);
  EXPECT_TRUE(w.file_operations_running()) << "the copy still waits";
  EXPECT_FALSE(marked) << "no background highlight";
  EXPECT_EQ(std::ranges::count(w.toasts(), drop_refusal_text(DropRefusal::OperationRunning)), 0)
      << ::testing::PrintToString(w.toasts());
  EXPECT_FALSE(fs::exists(here / "dragged.txt"));
}

// Folders dropped on the empty part of the tab strip open in tabs of their own, each in turn as
// given: sixteen of the window's own ask nothing (a flood from another program still asks, in
// the drop target tests).
TEST_F(ItemDrags, FoldersDroppedOnTheTabStripOpenInTabsAsGiven) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("here");
  std::vector<fs::path> folders;
  for (int i = 0; i < 16; ++i) {
    folders.push_back(here / std::format("f{:02}", i));
    fs::create_directories(folders.back());
  }
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* strip = GTK_WIDGET(w.parts().tab_strip);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(strip) && gtk_widget_get_width(strip) > 0; }));
  // Right of the last tab a thin blank of the strip makes new tabs.
  const std::string blank = screen_point(strip, -2, 2);
  // Every folder selected with the keyboard, then dragged by one of them.
  const std::string first = cell_point(window, uri_of(folders.front()));
  ASSERT_TRUE(drive("mousemove " + first + " click 1 sleep 0.3 key ctrl+a sleep 0.3"));
  ASSERT_TRUE(drive(drag_script(first, blank, 1, "", false, 1)));
  std::vector<std::string> want = {uri_of(here)};
  for (const fs::path& folder : folders) want.push_back(uri_of(folder));
  EXPECT_TRUE(wait_until([&] { return w.tab_locations().size() == want.size(); }, 10000))
      << ::testing::PrintToString(w.toasts()) << ", selected: "
      << FolderPane::of(active_pane(w)).model().selected_items().size();
  EXPECT_EQ(w.tab_locations(), want);
  EXPECT_EQ(shown_dialog(), nullptr) << "the window's own folders ask nothing";
}

// A Quick access tile drags as its tile text with the move action only: another program is
// offered nothing else, and its folder is neither copied nor moved by the drop.
TEST_F(ItemDrags, AQuickAccessTileDragsAsItsTileTextToBeMovedOnly) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path alpha = made("alpha"), taken = made("taken");
  std::ofstream(alpha / "inside.txt") << "inside";
  TwBrowserWindow* window = open_at(folder_, [](Preferences& p) { p.home_quick_access = true; });
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext::of(w.context()).known_folders.push_back({"Alpha", alpha.string(), -1});
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  // Looked up each time: every draw of the page makes new tiles.
  const auto tile = [&] {
    GtkFlowBoxChild* child = home_tile(w, uri_of(alpha));
    return child != nullptr && gtk_widget_get_width(GTK_WIDGET(child)) > 0 ? GTK_WIDGET(child) : nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return tile() != nullptr; }));
  DropPeer peer(folder_ / "peer.log", "tw-peer-tile", taken);
  ASSERT_TRUE(peer.ready());
  ASSERT_TRUE(testing::wait_until_unchanged(home_page_draws, 500));
  ASSERT_TRUE(wait_until([&] { return tile() != nullptr; }));
  ASSERT_TRUE(drive(drag_script(testing::screen_centre(tile()), DropPeer::point(), 1, "", false)));
  ASSERT_TRUE(wait_until([&] { return std::ranges::count(peer.lines(), std::string("listed move")) == 1; }, 5000))
      << ::testing::PrintToString(peer.lines());
  wait_until([] { return false; }, 1000);
  EXPECT_TRUE(names(taken).empty()) << ::testing::PrintToString(names(taken));
  EXPECT_TRUE(fs::exists(alpha / "inside.txt"));
}

}  // namespace
}  // namespace tw
