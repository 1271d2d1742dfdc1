// The command palette in a real browser window: typed paths complete from a listing of the
// palette's own, and the tab commands offered follow the window's tabs.
#include <clocale>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_completion.hpp"
#include "tw-app/window/command_palette/matcher.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {
namespace {

using PaletteInWindow = WindowFixture;
namespace fs = std::filesystem;
using List = std::vector<std::string>;

// Shows the window under a title of its own, gives it the keyboard and opens its palette with
// Ctrl+Shift+P; false when the palette did not show.
bool open_palette_by_keys(TwBrowserWindow* window, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_present(GTK_WINDOW(window));
  if (!testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000)) return false;
  if (!testing::xdotool("search --sync --name " + title + " windowfocus --sync")) return false;
  CommandPalette& palette = window_command_palette(GTK_WINDOW(window));
  if (!testing::xdotool("key --clearmodifiers ctrl+shift+p")) return false;
  return testing::wait_for([&] { return gtk_widget_get_visible(palette.root); }, 3000);
}

// The palette completes typed paths with the same completion, in a state of its own: "~" is
// the home folder, and the address bar's listing is left alone.
TEST_F(PaletteInWindow, TypedPathsCompleteFromItsOwnListing) {
  const fs::path home = g_get_home_dir();
  // Names no other test of this home uses.
  fs::create_directories(home / "Quillets");
  fs::create_directories(home / "Quill");
  std::ofstream(home / "quill.txt") << "x";
  AppContext& context = build([](Preferences& p) { p.command_palette = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(home));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  open_command_palette(GTK_WINDOW(window));
  CommandPalette& palette = window_command_palette(GTK_WINDOW(window));
  ASSERT_TRUE(gtk_widget_get_visible(palette.root));
  auto titles = [&] {
    List out;
    for (const PaletteMatch& m : palette.results) out.push_back(m.entry.title);
    return out;
  };
  set_palette_entry_text(palette, "~/Quill");
  ASSERT_TRUE(testing::wait_for([&] { return palette.results.size() > 1; }, 10000));
  EXPECT_EQ(titles(), (List{"~/Quill", "~/quill.txt", "~/Quillets/"}));
  EXPECT_FALSE(address_completion(browser).finished_folder()) << "the address bar's state is its own";
  EXPECT_FALSE(address_completion(browser).pending_folder());
  // Text that is no location drops the listing; closing does too.
  set_palette_entry_text(palette, "copy");
  set_palette_entry_text(palette, "~/Quill");
  EXPECT_EQ(titles(), List{"~/Quill"}) << "listed again, the first row alone meanwhile";
  // A completion opens as a typed address: "~" is the home folder.
  ASSERT_TRUE(testing::wait_for([&] { return palette.results.size() == 3; }, 10000));
  activate_palette_result(GTK_WINDOW(window), true, 2);
  EXPECT_FALSE(gtk_widget_get_visible(palette.root));
  EXPECT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(home / "Quillets"); }, 5000))
      << browser.current_location();
}

// Escape, and a command run from the palette, give the keyboard back to the widget that had it
// when the palette opened: the items when it was opened by its key over them, the See more
// button when it was opened from that menu with the pointer.
TEST_F(PaletteInWindow, ClosingGivesTheFocusBackWhereItWas) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "palette-focus";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(here / name) << name;
  AppContext& context = build([](Preferences& p) { p.command_palette = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(here));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-palette-focus");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-palette-focus windowfocus --sync"));
  CommandPalette& palette = window_command_palette(GTK_WINDOW(window));
  const auto in_items = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    TwFolderPane* pane = active_pane(browser);
    return focus != nullptr && pane != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(pane));
  };
  TwMenuPopover* menu = CommandBar::more_popover(browser.parts().command_bar);
  GtkWidget* more = gtk_widget_get_parent(GTK_WIDGET(menu));
  ASSERT_TRUE(GTK_IS_MENU_BUTTON(more));
  const struct {
    const char* command;  // none: Escape
    bool from_menu;
  } cases[] = {{"Large icons", false}, {"Details", false}, {nullptr, false},
               {"Large icons", true},  {"Details", true},  {nullptr, true}};
  for (const auto& [command, from_menu] : cases) {
    SCOPED_TRACE(std::string(command != nullptr ? command : "Escape") + (from_menu ? " from the menu" : ""));
    FolderPane::of(active_pane(browser)).focus_items();
    ASSERT_TRUE(testing::wait_for(in_items, 3000));
    if (from_menu) {
      ASSERT_TRUE(testing::press(more));
      ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }, 3000));
      const MenuPopover& rows = MenuPopover::of(menu);
      GtkWidget* row = nullptr;
      for (int i = 0; i < rows.row_count() && row == nullptr; ++i) {
        std::vector<std::string> texts;
        testing::press_detail::label_texts(GTK_WIDGET(rows.row_at(i)), texts);
        if (std::ranges::find(texts, "Command palette\u2026") != texts.end()) row = GTK_WIDGET(rows.row_at(i));
      }
      ASSERT_NE(row, nullptr) << "See more offers no Command palette";
      ASSERT_TRUE(testing::press(row));
    } else {
      ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+p"));
    }
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(palette.root); }, 3000));
    if (command != nullptr) {
      ASSERT_TRUE(testing::xdotool(std::string("type --delay 20 '") + command + "'"));
      ASSERT_TRUE(testing::wait_for([&] { return !palette.results.empty() && palette.results[0].entry.title == command; }, 3000));
      ASSERT_TRUE(testing::xdotool("key Return"));
    } else {
      ASSERT_TRUE(testing::xdotool("key Escape"));
    }
    ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(palette.root); }, 3000));
    testing::wait_for([] { return false; }, 300);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    const std::string holder = focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "nothing";
    if (from_menu)
      EXPECT_TRUE(focus != nullptr && (focus == more || gtk_widget_is_ancestor(focus, more))) << holder;
    else
      EXPECT_TRUE(in_items()) << holder;
  }
}

// A place is found by letters strewn along its path, as any other text is matched, and the
// scoring of its path is the matcher's, 40 below a title's.
TEST_F(PaletteInWindow, APlaceIsFoundByLettersStrewnAlongItsPath) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build([](Preferences& p) { p.command_palette = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  ASSERT_TRUE(open_palette_by_keys(window, "tw-palette-strewn"));
  CommandPalette& palette = window_command_palette(GTK_WINDOW(window));
  // The first letter of each folder of a place's path, which stand together nowhere in it.
  const auto place = std::ranges::find_if(palette.entries, [](const PaletteEntry& e) {
    return e.section == PaletteSection::Place && std::ranges::count(e.detail, '/') >= 3;
  });
  ASSERT_NE(place, palette.entries.end());
  std::string query;
  for (std::size_t at = place->detail.find('/'); at != std::string::npos && at + 1 < place->detail.size();
       at = place->detail.find('/', at + 1))
    if (g_ascii_isalpha(place->detail[at + 1])) query += g_ascii_tolower(place->detail[at + 1]);
  ASSERT_GE(query.size(), 3u) << place->detail;
  ASSERT_FALSE(palette_match_score(query, place->title)) << query << " matches the title " << place->title;
  ASSERT_EQ(std::string(place->detail).find(query), std::string::npos);
  ASSERT_TRUE(testing::xdotool("type --delay 20 '" + query + "'"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_editable_get_text(GTK_EDITABLE(palette.entry)) == query; }, 3000));
  const auto shown = std::ranges::find_if(palette.results, [&](const PaletteMatch& m) {
    return m.entry.target == place->target;
  });
  ASSERT_NE(shown, palette.results.end()) << "\"" << query << "\" does not find " << place->detail;
  EXPECT_TRUE(shown->positions.empty()) << "no letter of the title is bold";
  const auto scored = score_palette_entry(query, 0, *place);
  ASSERT_TRUE(scored);
  EXPECT_EQ(scored->score, palette_match_score(query, place->detail)->score - 40);
}

// A category's commands stand in the order of their titles' bytes, whatever the locale collates
// (a title that begins another comes first), so the list reads the same in every language.
TEST_F(PaletteInWindow, ACategorysCommandsStandInTheirTitlesByteOrder) {
  AppContext& context = build([](Preferences& p) { p.command_palette = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  const std::string before = setlocale(LC_COLLATE, nullptr);
  if (setlocale(LC_COLLATE, "en_US.utf8") == nullptr) GTEST_SKIP() << "no en_US.utf8 locale";
  const std::vector<PaletteEntry> entries = palette_command_entries(GTK_WINDOW(window));
  setlocale(LC_COLLATE, before.c_str());
  ASSERT_FALSE(entries.empty());
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].detail != entries[i - 1].detail) continue;
    EXPECT_LE(entries[i - 1].title, entries[i].title) << entries[i].detail;
  }
}

// The palette never offers itself, though the command has a title of its own.
TEST_F(PaletteInWindow, ThePaletteDoesNotOfferItself) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build([](Preferences& p) { p.command_palette = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  ASSERT_TRUE(open_palette_by_keys(window, "tw-palette-itself"));
  CommandPalette& palette = window_command_palette(GTK_WINDOW(window));
  ASSERT_TRUE(testing::xdotool("type --delay 20 'command palette'"));
  ASSERT_TRUE(testing::wait_for(
      [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(palette.entry))) == "command palette"; }, 3000));
  testing::wait_for([] { return false; }, 200);
  for (const PaletteMatch& row : palette.results) {
    EXPECT_NE(row.entry.target, "win.command-palette") << row.entry.title;
    EXPECT_NE(row.entry.title, "Command palette");
  }
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Escape"));
}

// "Go to tab N" for the tabs there are, at most nine, and the last tab.
TEST_F(PaletteInWindow, TabNumbersFollowTheWindowsTabs) {
  for (const char* name : {"t1", "t2", "t3"}) fs::create_directories(folder_ / name);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_ / "t1"));
  BrowserWindow& browser = BrowserWindow::of(window);
  auto tab_targets = [&] {
    List out;
    for (const PaletteEntry& e : palette_command_entries(GTK_WINDOW(window)))
      if (e.target.starts_with("win.show-tab-number")) out.push_back(e.target);
    std::ranges::sort(out);
    return out;
  };
  ASSERT_EQ(browser.tabs().size(), 1u);
  EXPECT_EQ(tab_targets(), (List{"win.show-tab-number(uint32 0)", "win.show-tab-number(uint32 1)"}));
  for (int i = 0; i < 11; ++i) ASSERT_EQ(open_in_new_tab(browser, uri_of(folder_ / (i % 2 ? "t2" : "t3")), true, false), std::nullopt);
  ASSERT_EQ(browser.tabs().size(), 12u);
  List nine{"win.show-tab-number(uint32 0)"};
  for (int n = 1; n <= 9; ++n) nine.push_back("win.show-tab-number(uint32 " + std::to_string(n) + ")");
  std::ranges::sort(nine);
  EXPECT_EQ(tab_targets(), nine);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The palette's own commands are found by their words and run from it; a menu command that
// is in none of the palette's tables is not offered.
TEST_F(PaletteInWindow, OnlyThePalettesCommandsAreFoundByTheirWords) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "palette-words";
  fs::create_directories(here / "inner");
  std::ofstream(here / "a.txt") << "a";
  AppContext& context = build([](Preferences& p) { p.command_palette = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(here));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-palette-words");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-palette-words windowfocus --sync"));
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(browser)).item_count() == 2; }, 5000));
  FolderPane::of(active_pane(browser)).focus_items();
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  testing::wait_for([] { return false; }, 300);
  CommandPalette& palette = window_command_palette(GTK_WINDOW(window));
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const PaletteMatch& m : palette.results) out.push_back(m.entry.title);
    return out;
  };
  const struct {
    const char* words;
    const char* title;
    bool offered;
  } cases[] = {{"compare files", "Compare files", true},
               {"invert selection", "Invert selection", true},
               {"duplicate", "Duplicate", false},
               {"new text document", "New text document", false},
               {"organize folder", "Organize folder\u2026", false}};
  for (const auto& [words, title, offered] : cases) {
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+p"));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(palette.root); }, 3000)) << words;
    ASSERT_TRUE(testing::xdotool(std::string("type --delay 20 '") + words + "'"));
    testing::wait_for([] { return false; }, 300);
    const std::vector<std::string> shown = titles();
    EXPECT_EQ(std::ranges::count(shown, std::string(title)) != 0, offered) << words;
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Escape"));
    ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(palette.root); }, 3000)) << words;
  }
  // "invert selection" and Enter run the command: everything was selected, so nothing is now.
  ASSERT_EQ(FolderPane::of(active_pane(browser)).selected_uris().size(), 2u);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+p"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(palette.root); }, 3000));
  ASSERT_TRUE(testing::xdotool("type --delay 20 'invert selection'"));
  ASSERT_TRUE(testing::wait_for([&] { return !palette.results.empty() && palette.results[0].entry.title == "Invert selection"; }, 3000));
  ASSERT_TRUE(testing::xdotool("key Return"));
  EXPECT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(browser)).selected_uris().empty(); }, 3000));
}

}  // namespace
}  // namespace tw
