// Settings switches clicked with the pointer reach what a person does next in the window: the
// words a search finds, the characters a rename takes, and where a press on an item lands.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/settings_reach.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names shown_names(BrowserWindow& w) {
  Names names;
  FolderPane& p = FolderPane::of(w.parts().folder_pane);
  for (guint i = 0; i < p.item_count(); ++i) names.push_back(p.entry_at(i)->name);
  std::ranges::sort(names);
  return names;
}

// Types the words into the window's search box, over what it held, and waits for the search.
void search_for(BrowserWindow& w, const std::string& words) {
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a BackSpace"));
  ASSERT_TRUE(testing::xdotool("type --delay 40 '" + words + "'"));
  testing::wait_for([] { return false; }, 400);
  ASSERT_TRUE(wait_until([&] { return !search_busy(w); }, 30000));
  testing::wait_for([] { return false; }, 300);
}

// "doc" finds "report.docx" once "Match words at the start of file extensions" is on: in the
// folder shown ("Current folder" of Search options) and in the walk below it alike, as the one
// setting says for both.
TEST_F(SettingsReach, ExtensionWordStartsReachTheFolderAndTheWalkBelowIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = fs::path(g_get_home_dir()) / "extension-words";
  fs::create_directories(tree / "deep");
  for (const char* file : {"report.docx", "doc notes.txt", "deep/memo.docx"}) std::ofstream(tree / file) << "x";
  TwBrowserWindow* window = shown_at(tree);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return pane(w).item_count() == 3; }, 20000));
  const char* title = "Match words at the start of file extensions (like Windows)";
  // "doc" typed, then each depth of Search options in turn.
  auto search = [&](const Names& current, const Names& all) {
    search_for(w, "doc");
    for (const auto& [depth, shown] : {std::pair{"current", current}, std::pair{"all", all}}) {
      SCOPED_TRACE(depth);
      activate_text(window, "search-depth", depth);
      testing::wait_for([] { return false; }, 400);
      ASSERT_TRUE(wait_until([&] { return !search_busy(w); }, 30000));
      testing::wait_for([] { return false; }, 300);
      EXPECT_EQ(shown_names(w), shown);
    }
  };
  search({"doc notes.txt"}, {"doc notes.txt"});

  ASSERT_TRUE(flip_setting(w, "extensions", title, true));
  ASSERT_TRUE(back_to_files(w));
  search({"doc notes.txt", "report.docx"}, {"doc notes.txt", "memo.docx", "report.docx"});

  ASSERT_TRUE(flip_setting(w, "extensions", title, false));
  ASSERT_TRUE(back_to_files(w));
  search({"doc notes.txt"}, {"doc notes.txt"});
  gtk_window_destroy(GTK_WINDOW(window));
}

// The rename field in the cell, or null while none has the keyboard.
GtkWidget* focused_rename_field(TwBrowserWindow* window) {
  GtkWidget* editor = nullptr;
  for (GtkWidget* at = gtk_window_get_focus(GTK_WINDOW(window)); at != nullptr; at = gtk_widget_get_parent(at))
    if (gtk_widget_has_css_class(at, "rename-field")) editor = at;
  return editor;
}

bool balloon_shown(GtkWidget* editor) {
  for (GtkWidget* c = gtk_widget_get_first_child(editor); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_POPOVER(c) && gtk_widget_has_css_class(c, "name-balloon") && gtk_widget_get_mapped(c)) return true;
  return false;
}

// F2 on the selected item opens the field in its cell; null when it did not.
GtkWidget* rename_with_f2(TwBrowserWindow* window, const std::string& uri) {
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = FolderPane::of(w.parts().folder_pane);
  p.select_uris({uri});
  p.focus_items();
  testing::wait_for([] { return false; }, 200);
  if (!testing::xdotool("key --clearmodifiers F2")) return nullptr;
  GtkWidget* editor = nullptr;
  wait_until([&] { return (editor = focused_rename_field(window)) != nullptr && gtk_widget_get_mapped(editor); }, 10000);
  testing::wait_for([] { return false; }, 200);
  return editor;
}

// "Allow Linux file name characters when renaming" reaches a rename in the open window at
// once: before it, ":" typed into the field is refused with the balloon; after it, the name
// takes it.
TEST_F(SettingsReach, LinuxNameCharactersReachTheRenameFieldAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "names";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "a";
  TwBrowserWindow* window = shown_at(here);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return pane(w).item_count() == 1; }, 20000));
  activate_text(window, "view", "details");

  GtkWidget* editor = rename_with_f2(window, uri_of(here / "a.txt"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(testing::xdotool("type ':'"));
  EXPECT_TRUE(wait_until([&] { return balloon_shown(editor); }, 5000)) << "a refused character shows the balloon";
  // The refused insertion puts the replaced name back once the key is handled.
  EXPECT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(editor))) == "a"; }, 5000))
      << gtk_editable_get_text(GTK_EDITABLE(editor));
  ASSERT_TRUE(testing::xdotool("key Escape"));
  ASSERT_TRUE(wait_until([&] { return focused_rename_field(window) == nullptr; }));

  ASSERT_TRUE(flip_setting(w, "Linux file name", "Allow Linux file name characters when renaming", true));
  ASSERT_TRUE(back_to_files(w));
  editor = rename_with_f2(window, uri_of(here / "a.txt"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(testing::xdotool("type --delay 40 'b:c'"));
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(editor))) == "b:c"; }, 5000))
      << gtk_editable_get_text(GTK_EDITABLE(editor));
  EXPECT_FALSE(balloon_shown(editor));
  ASSERT_TRUE(testing::xdotool("key Return"));
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "b:c.txt"); }, 10000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The file cell showing the name in the pane, or null.
TwFileCell* cell_named(GtkWidget* root, const std::string& name) {
  if (TW_IS_FILE_CELL(root)) {
    Ref<TwFileItem> item = file_cell::bound_item(TW_FILE_CELL(root));
    if (item && file_item::entry(item.get()).entry.name == name) return TW_FILE_CELL(root);
  }
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (TwFileCell* found = cell_named(c, name)) return found;
  return nullptr;
}

Names selected_names(BrowserWindow& w) {
  Names names;
  for (const std::string& uri : FolderPane::of(w.parts().folder_pane).selected_uris()) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    names.push_back(fs::path(path != nullptr ? path : "").filename().string());
    g_free(path);
  }
  std::ranges::sort(names);
  return names;
}

// A real click of the pointer on the spot where the item's check box is drawn, seen or not.
// Clicks where the item's box is drawn; `box_pressed` tells whether the box's own click
// gesture took the press (a press let through goes to the row instead).
void click_check_spot(BrowserWindow& w, const std::string& name, bool* box_pressed = nullptr) {
  TwFileCell* cell = nullptr;
  ASSERT_TRUE(wait_until([&] { return (cell = cell_named(GTK_WIDGET(w.parts().folder_pane), name)) != nullptr; }, 10000));
  GtkWidget* box = GTK_WIDGET(file_cell::check_box(cell));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(box) && gtk_widget_get_width(box) > 0; }, 5000)) << name;
  ASSERT_TRUE(testing::pointer_to(box, gtk_widget_get_width(box) / 2.0, gtk_widget_get_height(box) / 2.0));
  testing::wait_for([] { return false; }, 150);
  int presses = 0;
  std::vector<std::pair<GObject*, gulong>> hooks;
  GListModel* controllers = gtk_widget_observe_controllers(box);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_GESTURE_CLICK(controller))
      hooks.emplace_back(controller, g_signal_connect_swapped(controller, "pressed",
                                                              G_CALLBACK(+[](int* n) { ++*n; }), &presses));
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_FALSE(hooks.empty()) << "the box has no click gesture";
  ASSERT_TRUE(testing::xdotool("click 1"));
  testing::wait_for([] { return false; }, 400);
  for (auto [controller, id] : hooks) g_signal_handler_disconnect(controller, id);
  if (box_pressed != nullptr) *box_pressed = presses > 0;
}

class ItemChecksReach : public SettingsReach {
 protected:
  // A presented window over three files in the details view, check boxes on, "a.txt" selected.
  TwBrowserWindow* over_three_files() {
    const fs::path here = folder_ / "checks";
    fs::create_directories(here);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(here / name) << name;
    TwBrowserWindow* window = shown_at(here, [](Preferences& p) { p.selection_marker = true; });
    if (window == nullptr) return nullptr;
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_TRUE(wait_until([&] { return pane(w).item_count() == 3; }, 20000));
    activate_text(window, "view", "details");
    pane(w).select_uris({uri_of(here / "a.txt")});
    EXPECT_TRUE(wait_until([&] { return selected_names(w) == Names{"a.txt"}; }, 5000));
    return window;
  }
};

// While the boxes wait for Ctrl they are drawn clear, and a press on that spot is a press on the
// row: the item is selected alone. With Ctrl held the box shows and takes the press.
TEST_F(ItemChecksReach, AClearBoxLetsThePressThroughUntilCtrlIsHeld) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = over_three_files();
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), "checks-on-ctrl"));

  bool box_pressed = true;
  click_check_spot(w, "b.txt", &box_pressed);
  EXPECT_EQ(selected_names(w), Names{"b.txt"}) << "the press went to the row, not to the clear box";
  EXPECT_FALSE(box_pressed) << "the clear box took the press";

  ASSERT_TRUE(testing::xdotool("keydown ctrl"));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_has_css_class(GTK_WIDGET(window), "checks-on-ctrl"); }, 5000));
  // A Ctrl press on the row would add the item too: the box itself must answer it.
  click_check_spot(w, "c.txt", &box_pressed);
  ASSERT_TRUE(testing::xdotool("keyup ctrl"));
  EXPECT_TRUE(box_pressed) << "with Ctrl held the press went past the box";
  EXPECT_EQ(selected_names(w), (Names{"b.txt", "c.txt"}));
  TwFileCell* c = cell_named(GTK_WIDGET(w.parts().folder_pane), "c.txt");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(gtk_check_button_get_active(file_cell::check_box(c)));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_has_css_class(GTK_WIDGET(window), "checks-on-ctrl"); }, 5000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// "Show check boxes only while Ctrl is held" turned off in Settings reaches the open window:
// the boxes show and a plain press on one ticks it, adding its item to the selection.
TEST_F(ItemChecksReach, TurningOffChecksOnCtrlInSettingsShowsTheBoxesAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = over_three_files();
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(flip_setting(w, "Ctrl", "Show check boxes only while Ctrl is held", false));
  ASSERT_TRUE(back_to_files(w));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(window), "checks-on-ctrl"));
  click_check_spot(w, "b.txt");
  TwFileCell* b = cell_named(GTK_WIDGET(w.parts().folder_pane), "b.txt");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(gtk_check_button_get_active(file_cell::check_box(b)));
  EXPECT_EQ(selected_names(w), (Names{"a.txt", "b.txt"}));
  gtk_window_destroy(GTK_WINDOW(window));
}

class FolderOptionsReach : public SettingsReach {
 protected:
  static GtkWidget* find_labelled(GtkWidget* root, std::string_view label, bool check) {
    const char* text = nullptr;
    if (check && GTK_IS_CHECK_BUTTON(root)) text = gtk_check_button_get_label(GTK_CHECK_BUTTON(root));
    if (!check && GTK_IS_BUTTON(root)) text = gtk_button_get_label(GTK_BUTTON(root));
    if (text != nullptr && label == text) return root;
    for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkWidget* found = find_labelled(c, label, check)) return found;
    return nullptr;
  }
  // Opens Folder Options, picks the tab, clicks the row and then OK, all with the pointer, and
  // waits until the window has gone and the change is saved.
  bool change_folder_option(TwBrowserWindow* window, const char* tab, const char* row, bool to) {
    activate(window, "folder-options");
    GtkWindow* options = nullptr;
    wait_until([&] {
      GListModel* toplevels = gtk_window_get_toplevels();
      for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (gtk_widget_has_css_class(w, "tw-folder-options") && gtk_widget_get_mapped(w)) options = GTK_WINDOW(w);
        g_object_unref(w);
      }
      return options != nullptr;
    }, 5000);
    if (options == nullptr) {
      ADD_FAILURE() << "Folder Options did not open";
      return false;
    }
    if (!testing::press(find_labelled(PropertiesWindow::tab_rows(options), tab, false))) return false;
    GtkWidget* check = find_labelled(GTK_WIDGET(options), row, true);
    if (check == nullptr) {
      ADD_FAILURE() << "no row \"" << row << "\"";
      return false;
    }
    wait_until([&] { return gtk_widget_get_mapped(check); }, 5000);
    scroll_into_view(check);
    if (!testing::press(check)) return false;
    wait_until([&] { return bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(check))) == to; }, 2000);
    if (bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(check))) != to) {
      ADD_FAILURE() << "\"" << row << "\" did not turn " << (to ? "on" : "off");
      return false;
    }
    WeakObject<GtkWindow> open(options);
    if (!testing::press(GTK_WIDGET(PropertiesWindow::buttons(options).ok))) return false;
    const auto& store = AppContext::of(BrowserWindow::of(window).context()).settings();
    return wait_until([&] { return !open.lock(); }, 10000) &&
           wait_until([&] { return !store->worker_busy() && store->pending_count() == 0; }, 10000);
  }
};

// Unticking "Show status bar" hides the open window's status bar as soon as OK is pressed.
TEST_F(FolderOptionsReach, TheStatusBarFollowsItsRowAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = shown_at(folder_);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* bar = GTK_WIDGET(w.parts().status_bar);
  ASSERT_TRUE(gtk_widget_get_mapped(bar));
  ASSERT_TRUE(change_folder_option(window, "View", "Show status bar", false));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(bar); }, 5000));
  ASSERT_TRUE(change_folder_option(window, "View", "Show status bar", true));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(bar); }, 5000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Ticking "Always search file names and contents" makes the next search typed into the box find
// a file by a word that only its contents hold.
TEST_F(FolderOptionsReach, AlwaysSearchingContentsReachesTheNextSearch) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path tree = fs::path(g_get_home_dir()) / "contents-search";
  fs::create_directories(tree);
  std::ofstream(tree / "memo.txt") << "the quarterly zanzibar figures";
  std::ofstream(tree / "notes.txt") << "nothing here";
  TwBrowserWindow* window = shown_at(tree);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return pane(w).item_count() == 2; }, 20000));
  search_for(w, "zanzibar");
  EXPECT_EQ(shown_names(w), Names{}) << "names only: no name holds the word";
  ASSERT_TRUE(change_folder_option(window, "Search",
                                   "Always search file names and contents (this might take several minutes)", true));
  search_for(w, "zanzibar");
  EXPECT_TRUE(wait_until([&] { return shown_names(w) == Names{"memo.txt"}; }, 20000)) << shown_names(w).size();
  gtk_window_destroy(GTK_WINDOW(window));
}

// Folders sorted in among the files stay there only while the Sort menu can put them first
// again: turning "Show more items in the Sort and column menus" off brings them back first.
TEST_F(SettingsReach, FoldersComeBackFirstWhenTheSortMenuLosesTheSwitch) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "sorted";
  fs::create_directories(here / "b-folder");
  for (const char* name : {"a.txt", "c.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = shown_at(here, [](Preferences& p) { p.more_sort_and_column_items = true; });
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return pane(w).item_count() == 3; }, 20000));
  auto order = [&] {
    Names names;
    for (guint i = 0; i < pane(w).item_count(); ++i) names.push_back(pane(w).entry_at(i)->name);
    return names;
  };
  // What the Sort menu's "Folders first" check shows.
  auto checked = [&] {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "folders-first");
    const bool on = state != nullptr && g_variant_get_boolean(state) != FALSE;
    if (state != nullptr) g_variant_unref(state);
    return on;
  };
  EXPECT_EQ(order(), (Names{"b-folder", "a.txt", "c.txt"}));
  EXPECT_TRUE(checked());
  activate(window, "folders-first");
  EXPECT_TRUE(wait_until([&] { return order() == Names{"a.txt", "b-folder", "c.txt"}; }, 5000));
  EXPECT_FALSE(checked());
  ASSERT_TRUE(flip_setting(w, "Sort", "Show more items in the Sort and column menus", false));
  ASSERT_TRUE(back_to_files(w));
  EXPECT_TRUE(wait_until([&] { return order() == Names{"b-folder", "a.txt", "c.txt"}; }, 5000));
  EXPECT_TRUE(checked()) << "the check shows the folders first again";
  gtk_window_destroy(GTK_WINDOW(window));
}

// A window searching over "report-dir" and "report.txt", its search options in the command bar.
class SearchBarReach : public SettingsReach {
 protected:
  TwBrowserWindow* searching() {
    const fs::path here = folder_ / "found";
    fs::create_directories(here / "report-dir");
    std::ofstream(here / "report.txt") << "report";
    TwBrowserWindow* window = shown_at(here);
    if (window == nullptr) return nullptr;
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_TRUE(wait_until([&] { return pane(w).item_count() == 2; }, 20000));
    search_for(w, "report");
    EXPECT_TRUE(wait_until([&] { return shown_names(w) == Names{"report-dir", "report.txt"}; }, 20000));
    return window;
  }
  static GtkWidget* options_button(BrowserWindow& w) {
    return CommandBar::command(w.parts().command_bar, "search-options-command");
  }
};

// Turning "Show the search filter bar" on in another window's Settings shows the strip over the
// running search at once, and its options leave the command bar.
TEST_F(SearchBarReach, TheFilterBarComesOverARunningSearchAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = searching();
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* strip = GTK_WIDGET(w.parts().search_strip);
  ASSERT_FALSE(gtk_widget_get_visible(strip));
  ASSERT_TRUE(gtk_widget_get_visible(options_button(w)));
  TwBrowserWindow* other = window_beside(w);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(flip_setting(BrowserWindow::of(other), "filter bar", "Show the search filter bar", true));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_visible(strip); }, 5000)) << "the strip shows";
  EXPECT_FALSE(gtk_widget_get_visible(options_button(w))) << "the strip holds the options";
  gtk_window_destroy(GTK_WINDOW(other));
  gtk_window_destroy(GTK_WINDOW(window));
}

// An option chosen in Search options filters the results; once another window's Settings say the
// options are written into the search box, only what the box says filters them.
TEST_F(SearchBarReach, OptionsWrittenIntoTheBoxStopAChosenKindFilteringAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = searching();
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  activate_text(window, "search-kind", "2");  // the menu's "Folders"
  ASSERT_TRUE(wait_until([&] { return shown_names(w) == Names{"report-dir"}; }, 10000)) << shown_names(w).size();
  TwBrowserWindow* other = window_beside(w);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(flip_setting(BrowserWindow::of(other), "search box", "Search options write into the search box", true));
  EXPECT_TRUE(wait_until([&] { return shown_names(w) == Names{"report-dir", "report.txt"}; }, 5000))
      << shown_names(w).size();
  gtk_window_destroy(GTK_WINDOW(other));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Without views kept per folder, a column chosen in one window's Details view becomes the default;
// with the next settings change another window's Details view of another folder shows it too.
TEST_F(SettingsReach, AColumnChosenInOneWindowReachesTheDefaultColumnsOfAnother) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"first", "second"}) {
    fs::create_directories(folder_ / "columns" / name);
    std::ofstream(folder_ / "columns" / name / "a.txt") << "a";
  }
  TwBrowserWindow* window = shown_at(folder_ / "columns" / "first", [](Preferences& p) { p.per_folder_views = false; });
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  activate_text(window, "view", "details");
  TwDetailsView* details = FolderPaneWidget::details_view(w.parts().folder_pane);
  ASSERT_NE(details, nullptr);
  auto has_created = [&] { return std::ranges::contains(DetailsView::chosen_columns(details), Column::Created); };
  ASSERT_FALSE(has_created());
  TwBrowserWindow* other = window_beside(w);
  ASSERT_NE(other, nullptr);
  BrowserWindow& o = BrowserWindow::of(other);
  ASSERT_EQ(o.navigate_to(uri_of(folder_ / "columns" / "second")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(o).item_count() == 1; }, 20000));
  activate_text(other, "view", "details");
  activate_text(other, "details-column", "created");  // the column headers' menu row "Date created"
  // The next settings change, here a Settings switch of the other window, brings the new
  // defaults to the first window.
  ASSERT_TRUE(flip_setting(o, "filter bar", "Show the search filter bar", true));
  EXPECT_TRUE(wait_until(has_created, 5000)) << "the first window shows the new default column";
  gtk_window_destroy(GTK_WINDOW(other));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The decoration mode is the program's, not each window's: the Settings switch and the system menu's
// check in one window turn every open window over at once.
TEST_F(SettingsReach, TheDecorationsSwitchAndTheSystemMenuTurnEveryOpenWindowOver) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(folder_ / "frames");
  TwBrowserWindow* window = shown_at(folder_ / "frames");
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  TwBrowserWindow* other = window_beside(w);
  ASSERT_NE(other, nullptr);
  // In system mode the tabs are the first row of the content and the caption buttons are gone.
  auto in_system_mode = [](TwBrowserWindow* win, bool on) {
    const TitleBarParts* bar = title_bar_parts(GTK_WINDOW(win));
    const bool row = gtk_widget_get_parent(GTK_WIDGET(bar->tab_bar)) == GTK_WIDGET(bar->content_box);
    return gtk_widget_has_css_class(GTK_WIDGET(win), "system-window-decorations") == on && row == on &&
           gtk_widget_get_visible(GTK_WIDGET(bar->end_caption_buttons)) == !on &&
           gtk_widget_get_mapped(GTK_WIDGET(win));
  };
  ASSERT_TRUE(in_system_mode(window, false) && in_system_mode(other, false));

  ASSERT_TRUE(flip_setting(BrowserWindow::of(other), "decorations", "Use system window decorations", true));
  EXPECT_TRUE(wait_until([&] { return in_system_mode(window, true); }, 5000)) << "the window beside keeps its own bar";
  EXPECT_TRUE(wait_until([&] { return in_system_mode(other, true); }, 5000));

  // Alt+Space in the same window, then the system menu's check entry with the pointer.
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(other))));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+space"));
  ASSERT_TRUE(wait_until([&] { return system_menu_popover(GTK_WINDOW(other)) != nullptr; }, 5000));
  auto* menu = TW_MENU_POPOVER(system_menu_popover(GTK_WINDOW(other)));
  ASSERT_TRUE(testing::wait_menu_opened(menu));
  GtkWidget* row = testing::menu_row_labelled(menu, "Use system title bar and borders");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(testing::press(row));
  EXPECT_TRUE(wait_until([&] { return in_system_mode(window, false); }, 5000)) << "the window beside keeps the system's";
  EXPECT_TRUE(wait_until([&] { return in_system_mode(other, false); }, 5000));
  EXPECT_FALSE(AppContext::of(w.context()).preferences_copy().system_window_decorations);
  gtk_window_destroy(GTK_WINDOW(other));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
