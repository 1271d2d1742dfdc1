// Going places in a real window: folders on disk listed into the pane, back, forward and up
// through the window's exported actions, what each step remembers, and opening items.
#include <algorithm>
#include <cmath>
#include <format>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include <unistd.h>

#include "tw-app/bounded_io/bounded_io.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/navigation/held_queries.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/file_drop/program_drop.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-core/integration/terminal.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class Navigation : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    root_ = folder_ / "tree";
    for (const char* name : {"a/x", "a/y", "b"}) fs::create_directories(root_ / name);
    std::ofstream(root_ / "a" / "note.txt") << "text\n";
  }
  FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(BrowserWindow::of(window).parts().folder_pane); }
  // Waits until the pane lists `count` items of the address.
  bool listed(TwBrowserWindow* window, const std::string& address, guint count) {
    return wait_until([&] {
      return BrowserWindow::of(window).current_location() == address && pane(window).listed_address() == address &&
             pane(window).item_count() == count;
    });
  }
  std::optional<guint> position_of(TwBrowserWindow* window, const std::string& name) {
    for (guint i = 0; i < pane(window).item_count(); ++i)
      if (pane(window).entry_at(i)->name == name) return i;
    return std::nullopt;
  }
  // Double-clicks the named item with the real pointer, the window shown first; false when a
  // person could not.
  bool double_click(TwBrowserWindow* window, const std::string& name) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(window))) {
      gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
      if (!testing::present_and_wait(GTK_WIDGET(window))) return false;
    }
    const auto at = position_of(window, name);
    if (!at) return false;
    const std::string uri = pane(window).entry_at(*at)->uri;
    // A program started before (a terminal) may stand over the window: the person brings it up.
    if (!testing::xdotool("windowraise " + testing::window_xid(GTK_WIDGET(window)) + " sleep 0.3")) return false;
    return testing::xdotool("mousemove " + testing::cell_point(window, uri) + " click --repeat 2 --delay 80 1");
  }
  // The in-window dialogs that are shown now.
  static int shown_dialogs() {
    int count = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next)
      if (TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) ++count;
    g_list_free(all);
    return count;
  }
  // A recorder application that logs its arguments, chosen for the types (plain text unless told) in mimeapps.list.
  fs::path install_recorder(const std::vector<std::string>& types = {"text/plain"}) {
    const fs::path data = g_get_user_data_dir(), config = g_get_user_config_dir();
    const fs::path log = folder_ / "opened.log";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    const fs::path script = folder_ / "recorder.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::string listed, defaults = "[Default Applications]\n";
    for (const std::string& type : types) {
      listed += type + ";";
      defaults += type + "=tw-recorder.desktop\n";
    }
    std::ofstream(data / "applications" / "tw-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string() << " %u\nMimeType=" << listed
        << "\n";
    std::ofstream(config / "mimeapps.list") << defaults;
    return log;
  }
  // Activates the named item and gives the first line that the recorder logged ("" when none).
  std::string activate_and_read_log(TwBrowserWindow* window, const std::string& name, const fs::path& log) {
    if (!double_click(window, name)) return {};
    if (!wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }, 10000)) return {};
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    return line;
  }
  static std::size_t lines_in(const fs::path& log) {
    std::ifstream in(log);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // The history holds b, then a (shown); b is then replaced by a file.
  void visit_b_then_a_and_make_b_a_file(TwBrowserWindow* window) {
    BrowserWindow& w = BrowserWindow::of(window);
    const std::string a = uri_of(root_ / "a"), b = uri_of(root_ / "b");
    ASSERT_EQ(w.navigate_to(b), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == b; }));
    ASSERT_EQ(w.navigate_to(a), std::nullopt);
    ASSERT_TRUE(listed(window, a, 3));
    fs::remove(root_ / "b");
    std::ofstream(root_ / "b") << "now a file\n";
  }
  fs::path root_;
};

// A history step to a place that is now a file: the file's folder takes that step's place in
// the history and is listed, and the file opens in its application.
TEST_F(Navigation, AStepToAFileListsItsFolderInItsPlaceAndOpensTheFile) {
  const fs::path log = install_recorder();
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string tree = uri_of(root_);
  ASSERT_NO_FATAL_FAILURE(visit_b_then_a_and_make_b_a_file(window));
  const std::size_t steps = w.tabs().active_tab()->history.entries().size();
  activate(window, "back");
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == tree; }));
  const History& history = w.tabs().active_tab()->history;
  EXPECT_EQ(history.entries().size(), steps) << "no step is added";
  EXPECT_EQ(history.current().address, tree) << "the folder stands where the file was";
  EXPECT_EQ(w.current_location(), tree);
  ASSERT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }, 10000)) << "the file is opened";
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_TRUE(line.ends_with("tree/b")) << line;
}

// The file of such a step is opened only while the pane has not gone elsewhere: when its
// disk answers late, after the user went up with the keyboard, it stays closed.
TEST_F(Navigation, AFileSteppedToStaysClosedOnceThePaneWentElsewhere) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path log = install_recorder();
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string tree = uri_of(root_);
  gtk_window_set_title(GTK_WINDOW(window), "tw-late-file");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-late-file$' windowfocus --sync"));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  ASSERT_NO_FATAL_FAILURE(visit_b_then_a_and_make_b_a_file(window));
  testing::QueryHold slow_disk(root_);
  pane(window).focus_items();
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Left"));
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == tree; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Up"));
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == uri_of(folder_); }));
  slow_disk.answer();
  testing::wait_for([] { return false; }, 1500);
  EXPECT_FALSE(fs::exists(log) && fs::file_size(log) > 0) << "the file opened behind the folder gone to";
  EXPECT_EQ(w.current_location(), uri_of(folder_));
}

// A folder that refuses access is stepped back from only when it was just entered: reached by
// Back it stays, with its failure shown, and the steps after it are kept.
TEST_F(Navigation, ADeniedFolderReachedByBackIsNotSteppedBackFrom) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a"), b = uri_of(root_ / "b"), tree = uri_of(root_);
  ASSERT_EQ(w.navigate_to(tree), std::nullopt);
  ASSERT_TRUE(listed(window, tree, 2));
  ASSERT_EQ(w.navigate_to(b), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == b; }));
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  fs::permissions(root_ / "b", fs::perms::none);
  const std::size_t steps = w.tabs().active_tab()->history.entries().size();
  activate(window, "back");
  ASSERT_TRUE(wait_until([&] {
    const auto load = pane(window).loading() != nullptr ? pane(window).loading()->tab_load() : TabLoad{};
    return load.error.has_value();
  }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(w.current_location(), b) << "the pane shows why, in place";
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), steps) << "the step after it is kept";
  EXPECT_EQ(shown_dialogs(), 0);

  // Entered afresh, the same folder is stepped back from, with the message box.
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  ASSERT_EQ(w.navigate_to(b), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return shown_dialogs() == 1; }));
  EXPECT_TRUE(wait_until([&] { return w.current_location() == a; }));
  fs::permissions(root_ / "b", fs::perms::owner_all);
}

// Stepping back from a folder that refuses access brings the folder before it back as it was
// left: the same item selected, scrolled to where it was.
TEST_F(Navigation, AStepBackFromADeniedFolderRestoresTheViewLeft) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const fs::path many = root_ / "many";
  fs::create_directories(many);
  for (int i = 0; i < 300; ++i) std::ofstream(many / std::format("f{:03}", i)) << i;
  TwBrowserWindow* window = open_window();
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(many)), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(many), 300));
  const std::optional<guint> far = position_of(window, "f250");
  ASSERT_TRUE(far);
  pane(window).scroll_to_position(*far, kScrollFocus | kScrollSelect);
  ASSERT_TRUE(wait_until([&] { return pane(window).scroll_position() > 0; }));
  const double scrolled = pane(window).scroll_position();
  fs::permissions(root_ / "b", fs::perms::none);
  ASSERT_EQ(w.navigate_to(uri_of(root_ / "b")), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return shown_dialogs() == 1; }));
  EXPECT_TRUE(listed(window, uri_of(many), 300));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector{uri_of(many / "f250")}; }))
      << pane(window).selected_uris().size();
  EXPECT_TRUE(wait_until([&] { return std::abs(pane(window).scroll_position() - scrolled) < 1; }))
      << pane(window).scroll_position() << " " << scrolled;
  fs::permissions(root_ / "b", fs::perms::owner_all);
}

// A folder that vanishes under a tab in the background: the tab moves to the nearest folder
// left as a new step of its own history, so Back still names the vanished one.
TEST_F(Navigation, ABackgroundTabWhoseFolderVanishesRecordsTheAncestorInItsHistory) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string x = uri_of(root_ / "a" / "x"), a = uri_of(root_ / "a");
  ASSERT_EQ(w.navigate_to(x), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == x; }));
  TabState* behind = w.tabs().active_tab();
  const std::size_t steps = behind->history.entries().size();
  ASSERT_EQ(open_in_new_tab(w, uri_of(root_ / "b"), false, true), std::nullopt);
  ASSERT_NE(w.tabs().active_tab(), behind);
  g_usleep(300'000);
  fs::remove_all(root_ / "a" / "x");
  ASSERT_TRUE(wait_until([&] { return behind->history.current().address == a; }, 10000))
      << behind->history.current().address;
  EXPECT_EQ(behind->history.entries().size(), steps + 1);
  EXPECT_EQ(behind->history.entries()[behind->history.index() - 1].address, x);
}

TEST_F(Navigation, BackForwardAndUpListRealFoldersAndRestoreTheirSteps) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string tree = uri_of(root_), a = uri_of(root_ / "a"), x = uri_of(root_ / "a" / "x");
  // The window starts at its start place; the steps below come after it.
  const std::size_t start = w.tabs().active_tab()->history.entries().size();
  ASSERT_EQ(start, 1u);
  ASSERT_EQ(w.navigate_to(tree), std::nullopt);
  ASSERT_TRUE(listed(window, tree, 2));

  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  // Visiting the place shown lists it again and adds no step.
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), 3u);
  ASSERT_TRUE(listed(window, a, 3));

  pane(window).select_uris({uri_of(root_ / "a" / "note.txt")});
  ASSERT_EQ(w.navigate_to(x), std::nullopt);
  ASSERT_TRUE(listed(window, x, 0));
  EXPECT_TRUE(describe_all(window).at("back").enabled);
  EXPECT_FALSE(describe_all(window).at("forward").enabled);

  activate(window, "back");
  ASSERT_TRUE(listed(window, a, 3));
  // The step remembers what was selected when it was left.
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector{uri_of(root_ / "a" / "note.txt")}; }));
  EXPECT_TRUE(describe_all(window).at("forward").enabled);
  activate(window, "forward");
  ASSERT_TRUE(listed(window, x, 0));
  activate(window, "go-history", g_variant_new_int32(-2));
  ASSERT_TRUE(listed(window, tree, 2));
  activate(window, "go-history", g_variant_new_int32(-5));  // past the first step: nothing
  EXPECT_EQ(w.tabs().active_tab()->history.index(), 1u);
  activate(window, "go-history", g_variant_new_int32(2));
  ASSERT_TRUE(listed(window, x, 0));

  // Up from x shows a with x selected and focused.
  activate(window, "up");
  ASSERT_TRUE(listed(window, a, 3));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector{x}; }));
  // A new visit from the middle drops the forward steps.
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), 5u);
  EXPECT_FALSE(describe_all(window).at("forward").enabled);

  activate(window, "up");
  activate(window, "up");
  activate(window, "up");
  EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_.parent_path()); }));
}

// Several items selected with the keyboard when a folder is left: Back selects again only the
// first of them, as the step remembered it.
TEST_F(Navigation, BackToAFolderSelectsTheFirstItemThatWasSelectedThere) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  gtk_window_set_title(GTK_WINDOW(window), "tw-back-selects-first");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-back-selects-first$' windowfocus --sync"));
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  pane(window).focus_items();
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(wait_until([&] { return pane(window).selected_uris().size() == 3; }));
  const std::string first = pane(window).selected_uris().front();
  ASSERT_EQ(w.navigate_to(uri_of(root_ / "b")), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(root_ / "b"), 0));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Left"));
  ASSERT_TRUE(listed(window, a, 3));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector{first}; }))
      << pane(window).selected_uris().size();
}

// The recycle bin is a list like a folder: going back to it gives back what was selected there.
TEST_F(Navigation, BackToTheRecycleBinRestoresItsSelection) {
  std::ofstream(folder_ / "binned.txt") << "x";
  Ref<GFile> file = adopt(g_file_new_for_path((folder_ / "binned.txt").c_str()));
  if (!g_file_trash(file.get(), nullptr, nullptr)) GTEST_SKIP() << "no recycle bin here";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == "trash:///" && position_of(window, "binned.txt"); }));
  const std::string binned = pane(window).entry_at(*position_of(window, "binned.txt"))->uri;
  pane(window).select_uris({binned});
  ASSERT_EQ(current_view_state(w).value_or(ViewState{}).selected, std::vector<std::string>{binned});
  ASSERT_EQ(w.navigate_to(uri_of(root_ / "b")), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(root_ / "b"), 0));
  activate(window, "back");
  EXPECT_TRUE(wait_until([&] {
    return pane(window).listed_address() == "trash:///" && pane(window).selected_uris() == std::vector{binned};
  }));
  // Pages without a list remember nothing.
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_EQ(current_view_state(w), std::nullopt);
}

TEST_F(Navigation, RefreshShowsChangesAndTypedNamesBecomePages) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string b = uri_of(root_ / "b");
  ASSERT_EQ(w.navigate_to(b), std::nullopt);
  ASSERT_TRUE(listed(window, b, 0));
  std::ofstream(root_ / "b" / "new.txt") << "n";
  activate(window, "refresh");
  EXPECT_TRUE(listed(window, b, 1));
  // The button that stopped the load refreshes again and names the place, as it did before.
  auto refresh_button = [&]() -> GtkWidget* {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(w.parts().navigation_buttons)); c != nullptr;
         c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_ACTIONABLE(c) && g_strcmp0(gtk_actionable_get_action_name(GTK_ACTIONABLE(c)), "win.refresh") == 0)
        return c;
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return refresh_button() != nullptr; }));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(refresh_button()), "Refresh \"b\"");

  // Typed place names and relative text resolve against the place shown.
  EXPECT_EQ(canonical_address(w, "  Recycle Bin ").value_or(""), "trash:///");
  EXPECT_EQ(canonical_address(w, "trash").value_or(""), "trash:///");
  EXPECT_EQ(canonical_address(w, "This PC").value_or(""), "tw:pc");
  EXPECT_EQ(canonical_address(w, "HOME").value_or(""), uri_of(g_get_home_dir()));
  EXPECT_EQ(canonical_address(w, "..").value_or(""), uri_of(root_));
  EXPECT_FALSE(canonical_address(w, "tw-zip:").has_value());

  // Leaving a place that still loads for a page of the program ends its loading look.
  w.tabs().active_tab()->load.state = TabLoadState::Loading;
  update_loading_controls(w);
  ASSERT_EQ(refresh_button(), nullptr) << "the button stops while loading";
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_EQ(pane(window).state(), PaneState::Landing);
  EXPECT_NE(refresh_button(), nullptr);
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(w.parts().address_bar), "loading"));
}

// F5 with a search shown runs the search again and leaves the folder's listing alone; once the
// search is gone it lists the folder again.
TEST_F(Navigation, RefreshRunsAShownSearchAgainInsteadOfListingTheFolder) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string b = uri_of(root_ / "b");
  ASSERT_EQ(w.navigate_to(b), std::nullopt);
  ASSERT_TRUE(listed(window, b, 0));
  ASSERT_TRUE(wait_until([&] { return !w.tabs().active_tab()->load.under_way(); }));
  GtkSearchEntry* search = SearchBox::entry(w.parts().search_box);
  int searches = 0;
  const gulong handler = g_signal_connect(search, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
    ++*static_cast<int*>(data);
  }), &searches);
  gtk_editable_set_text(GTK_EDITABLE(search), "new");
  ASSERT_TRUE(wait_until([&] { return searches == 1; }));
  const std::uint64_t generation = w.tabs().active_tab()->load.generation;
  std::ofstream(root_ / "b" / "new.txt") << "n";
  activate(window, "refresh");
  EXPECT_EQ(searches, 2);
  EXPECT_EQ(w.tabs().active_tab()->load.generation, generation);
  EXPECT_FALSE(w.tabs().active_tab()->load.under_way());

  g_signal_handler_disconnect(search, handler);
  gtk_editable_set_text(GTK_EDITABLE(search), "");
  activate(window, "refresh");
  EXPECT_TRUE(listed(window, b, 1));
  EXPECT_GT(w.tabs().active_tab()->load.generation, generation);
}

// F5 on the Network page gathers the network places again, whatever the places pane showed.
TEST_F(Navigation, RefreshOnTheNetworkPageShowsThePlacesAfresh) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("network:///"), std::nullopt);
  auto network_rows = [&] {
    return std::ranges::count(Sidebar::entries(w.parts().sidebar), SidebarSection::Network, &SidebarEntry::section);
  };
  ASSERT_GT(network_rows(), 0);
  // A places pane left behind by a change nobody announced.
  Sidebar::rebuild(w.parts().sidebar, {});
  ASSERT_EQ(network_rows(), 0);
  activate(window, "refresh");
  EXPECT_GT(network_rows(), 0);
}

// The recent locations are a listing of the remembered folders, not a page of the program.
TEST_F(Navigation, RecentLocationsListTheRememberedFolders) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  add_recent_location(a);
  ASSERT_TRUE(wait_until([&] {
    return std::ranges::any_of(recent_items_snapshot(), [&](const RecentLocation& l) { return l.address == a; });
  }));
  ASSERT_EQ(w.navigate_to("Recent locations"), std::nullopt);
  EXPECT_EQ(w.current_location(), "tw:recent-locations");
  ASSERT_TRUE(wait_until([&] { return pane(window).loading()->state() == LoadState::Settled; }));
  EXPECT_EQ(pane(window).state(), PaneState::Listing);
  EXPECT_EQ(pane(window).listed_address(), "tw:recent-locations");
  EXPECT_TRUE(wait_until([&] { return position_of(window, "a").has_value(); })) << "the remembered folder is an item";
}

TEST_F(Navigation, NewTabsOpenInOrderAndPickerWindowsKeepOneTab) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::size_t before = w.tabs().size();
  EXPECT_EQ(open_in_new_tab(w, uri_of(root_ / "a"), true, false), std::nullopt);
  const TabId first = *w.tabs().active();
  EXPECT_EQ(w.tabs().size(), before + 1);
  // In the background the active tab stays in front.
  EXPECT_EQ(*w.tabs().active(), first);
  EXPECT_EQ(open_in_new_tab(w, uri_of(root_ / "b"), false, true), std::nullopt);
  EXPECT_EQ(w.current_location(), uri_of(root_ / "b"));
  EXPECT_TRUE(open_in_new_tab(w, "tw-zip:", false, true).has_value());
}

TEST_F(Navigation, OpeningAFolderGoesThereAndTheSecondOpeningWaitsForTheFirst) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  ASSERT_TRUE(position_of(window, "y"));
  // The row clicked, then Enter pressed twice at once.
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  const std::string y = pane(window).entry_at(*position_of(window, "y"))->uri;
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::cell_point(window, y) + " click 1"));
  ASSERT_TRUE(wait_until([&] { return pane(window).selected_positions().size() == 1; }));
  {
    // The disk answers slowly: the second Enter comes while the first opening still asks.
    testing::QueryHold hold(root_ / "a");
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    testing::wait_for([] { return false; }, 300);
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
    testing::wait_for([] { return false; }, 300);
  }
  EXPECT_TRUE(listed(window, uri_of(root_ / "a" / "y"), 0));
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), 3u);
}

// A link without an extension stands for its target; one with a known extension is an item
// of its own folder.
TEST_F(Navigation, APlainLinkToAFolderGoesToTheFolderItself) {
  const fs::path links = folder_ / "links";
  fs::create_directories(links);
  fs::create_directory_symlink(root_ / "a", links / "to-a");
  fs::create_directory_symlink(root_ / "b", links / "b.txt");
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(links)), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(links), 2));
  activate_at(w, w.parts().folder_pane, *position_of(window, "to-a"));
  EXPECT_TRUE(listed(window, uri_of(root_ / "a"), 3));
  activate(window, "back");
  ASSERT_TRUE(listed(window, uri_of(links), 2));
  activate_at(w, w.parts().folder_pane, *position_of(window, "b.txt"));
  EXPECT_TRUE(listed(window, uri_of(links / "b.txt"), 0));
}

TEST_F(Navigation, AnActivationIsDroppedWhenTheTabMovedOnMeanwhile) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a"), b = uri_of(root_ / "b");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  const auto at = position_of(window, "x");
  ASSERT_TRUE(at);
  activate_at(w, w.parts().folder_pane, *at);
  ASSERT_EQ(w.navigate_to(b), std::nullopt);  // before the fresh query answers
  EXPECT_TRUE(wait_until([&] { return !w.tabs().active_tab()->activation_busy; }));
  EXPECT_TRUE(listed(window, b, 0));
  EXPECT_EQ(w.tabs().active_tab()->history.current().address, b);
}

// A folder opened in a tab the user then left is gone to in that tab, not in the one in front.
TEST_F(Navigation, AFolderOpenedInATabLeftBehindOpensThere) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a"), b = uri_of(root_ / "b");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  const TabId opened_in = *w.tabs().active();
  ASSERT_EQ(open_in_new_tab(w, b, true, true), std::nullopt);
  const auto at = position_of(window, "x");
  ASSERT_TRUE(at);
  activate_at(w, w.parts().folder_pane, *at);
  select_tab(w, w.tabs().tabs().at(1)->id);  // before the fresh query answers
  TabState* left = w.tabs().find(opened_in);
  ASSERT_TRUE(wait_until([&] { return !left->activation_busy && left->history.current().address != a; }));
  EXPECT_EQ(left->history.current().address, uri_of(root_ / "a" / "x"));
  EXPECT_EQ(w.tabs().active_tab()->history.current().address, b);
  EXPECT_EQ(w.tabs().active_tab()->history.entries().size(), 1u);
}

// A drive letter of a mapped network place stands for the place's address; the path after it
// is split at both slashes and percent-encoded, and ".." leaves the text to the later rules.
TEST(MappedDrives, ALetterStandsForItsPlace) {
  const std::vector<MappedDriveLetter> drives{{"Y:", "smb://other/y"}, {"Z:", "smb://server/share/"}};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"z:\\docs\\2024", "smb://server/share/docs/2024"},
      {"z:/My Files/./a", "smb://server/share/My%20Files/a"},
      {"Z:", "smb://server/share/"},
      {"z:\\", "smb://server/share/"},
      {"z:\\..\\x", std::nullopt},
      {"y:/r\xC3\xA9sum\xC3\xA9//#1", "smb://other/y/r%C3%A9sum%C3%A9/%231"},
      {"x:/docs", std::nullopt},
      {"zz:/docs", std::nullopt},
      {"z:docs", std::nullopt},
      {"/z:/docs", std::nullopt},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(resolve_mapped_drive(text, drives), address) << text;
}

// The folder that a tab left behind goes to opens at its top, not where the old one was scrolled.
TEST_F(Navigation, AFolderOpenedInATabLeftBehindStartsAtTheTop) {
  const fs::path many = folder_ / "many";
  for (const fs::path& each : {many, many / "sub"}) {
    fs::create_directories(each);
    for (int i = 0; i < 300; ++i) std::ofstream(each / ("item-" + std::to_string(1000 + i))) << "x";
  }
  TwBrowserWindow* window = open_window();
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(many)), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(many), 301));
  const TabId first = *w.tabs().active();
  FolderPane& shown = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] {
    shown.set_scroll_position(2000);
    return shown.scroll_position() > 1000;
  }));
  ASSERT_EQ(open_in_new_tab(w, uri_of(root_ / "b"), true, true), std::nullopt);
  const TabId second = w.tabs().tabs().at(1)->id;
  activate_at(w, active_pane(w), *position_of(window, "sub"));
  select_tab(w, second);  // before the fresh query answers
  ASSERT_TRUE(wait_until([&] { return w.tabs().find(first)->history.current().address == uri_of(many / "sub"); }));
  select_tab(w, first);
  ASSERT_TRUE(wait_until([&] {
    FolderPane& pane = FolderPane::of(active_pane(w));
    return pane.listed_address() == uri_of(many / "sub") && pane.item_count() == 300 && !w.tabs().find(first)->pending_scroll;
  }));
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).scroll_position() < 1.0; }));
}

TEST(Activation, LinkFilesAndWebAddressesByTheirScheme) {
  gchar* dir = g_dir_make_tmp("tw-links-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  // What an opened link file leads to, read as activation reads it.
  enum class Kind { Location, Web, Refused, NotALink };
  auto kind_of = [&](const fs::path& path) {
    const DesktopLinkAnswer answer = read_desktop_link(path.string());
    if (std::holds_alternative<LinkLocalTarget>(answer)) return Kind::Location;
    if (std::holds_alternative<LinkWebTarget>(answer)) return Kind::Web;
    if (std::holds_alternative<LinkRefusal>(answer)) return Kind::Refused;
    return Kind::NotALink;
  };
  struct Case {
    const char* text;
    Kind kind;
  } cases[] = {
      {"[Desktop Entry]\nType=Link\nURL= HTTPS://example.org/a \n", Kind::Web},
      {"[Desktop Entry]\nType=Link\nURL=mailto:a@b\n", Kind::Web},
      {"[Desktop Entry]\nType=Link\nURL=smb://nas/share/\n", Kind::Location},
      {"[Desktop Entry]\nType=Link\nURL=file:///tmp\n", Kind::Location},
      {"[Desktop Entry]\nType=Link\nURL=ftp://host/\n", Kind::Refused},
      {"[Desktop Entry]\nType=Link\nURL=no-scheme\n", Kind::Refused},
      {"[Desktop Entry]\nType=Application\nExec=true\n", Kind::NotALink},
      {"[Desktop Entry]\nType=Link\n", Kind::NotALink},
      {"not a key file", Kind::NotALink},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path file = base / ("case" + std::to_string(n++) + ".desktop");
    std::ofstream(file) << c.text;
    EXPECT_EQ(kind_of(file), c.kind) << c.text;
  }
  const DesktopLinkAnswer first = read_desktop_link((base / "case0.desktop").string());
  ASSERT_TRUE(std::holds_alternative<LinkWebTarget>(first));
  EXPECT_EQ(std::get<LinkWebTarget>(first).url, "HTTPS://example.org/a");

  std::string big = "[Desktop Entry]\nType=Link\nURL=https://example.org/\n#";
  std::ofstream(base / "fits.desktop") << big << std::string(65536 - big.size(), 'x');
  std::ofstream(base / "over.desktop") << big << std::string(65537 - big.size(), 'x');
  std::ofstream(base / "bad.desktop") << "[Desktop Entry]\nType=Link\nURL=https://e/\xff\n";
  EXPECT_EQ(kind_of(base / "fits.desktop"), Kind::Web);
  EXPECT_EQ(kind_of(base / "over.desktop"), Kind::NotALink);
  EXPECT_EQ(kind_of(base / "bad.desktop"), Kind::NotALink);
  fs::create_symlink(base / "fits.desktop", base / "link.desktop");
  EXPECT_EQ(kind_of(base / "link.desktop"), Kind::NotALink);

  fs::remove_all(base);

  EXPECT_TRUE(is_web_address("HTTP://example.org/a b"));
  EXPECT_FALSE(is_web_address("https:///x"));
  EXPECT_FALSE(is_web_address("https://"));
  EXPECT_FALSE(is_web_address("ftp://example.org"));
  EXPECT_FALSE(is_web_address("https://exa\x01mple.org"));
}

TEST(Activation, WhatAnItemCallsFor) {
  Entry folder = Entry::from_parts("file:///a", "a", true, std::nullopt, false, 0);
  EXPECT_EQ(activation_target(folder).kind, ActivationTarget::Kind::Navigate);
  Entry recent = folder;
  recent.meta.recent_target = "file:///b";
  EXPECT_EQ(activation_target(recent).address, "file:///b");
  Entry file = Entry::from_parts("file:///a.txt", "a.txt", false, 3, false, 0);
  EXPECT_EQ(activation_target(file).kind, ActivationTarget::Kind::Launch);
  // Every format the readers browse opens as a folder, by its type or by its name.
  struct Browsed {
    const char* name;
    const char* type;
    bool archive;
  };
  for (const Browsed& b : {Browsed{"a.bin", "application/zip", true}, Browsed{"a.bin", "application/x-compressed-tar", true},
                           Browsed{"a.bin", "application/x-7z-compressed", true},
                           Browsed{"a.bin", "application/x-cd-image", true}, Browsed{"Backup.TAR.ZST", "", true},
                           Browsed{"disc.iso", "", true}, Browsed{"a.bin", "application/vnd.rar", true}, Browsed{"notes.gz", "application/gzip", false},
                           Browsed{"a.bin", "text/plain", false}}) {
    SCOPED_TRACE(std::string(b.name) + " " + b.type);
    Entry item = Entry::from_parts("file:///d/x", b.name, false, 3, false, 0);
    if (*b.type != '\0') item.content_type = b.type;
    EXPECT_EQ(activation_target(item).kind, b.archive ? ActivationTarget::Kind::Archive : ActivationTarget::Kind::Launch);
  }
  file.content_type = "application/zip";
  EXPECT_EQ(activation_target(file).kind, ActivationTarget::Kind::Archive);
  file.meta.web_target = "https://e/";
  EXPECT_EQ(activation_target(file).kind, ActivationTarget::Kind::Launch);
  Entry broken = file;
  broken.kind = EntryKind::Symlink;
  EXPECT_EQ(activation_target(broken).kind, ActivationTarget::Kind::Refused);
}

// A window closed just after a double click on one of its items: GTK's drag source still runs
// a timer from each press then, so every source the presses began outlives the window until
// those have ended (freed with the window, a source was written to after it was gone).
TEST_F(Navigation, AWindowClosedJustAfterADoubleClickKeepsItsDragSourcesPastTheirTimers) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  // Every drag source of the window, with the presses it began.
  struct Watched {
    GWeakRef ref{};
    int presses = 0;
    ~Watched() { g_weak_ref_clear(&ref); }
    bool alive() {
      GObject* object = static_cast<GObject*>(g_weak_ref_get(&ref));
      if (object != nullptr) g_object_unref(object);
      return object != nullptr;
    }
  };
  std::vector<std::unique_ptr<Watched>> sources;
  std::function<void(GtkWidget*)> watch = [&](GtkWidget* widget) {
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
      auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
      if (GTK_IS_DRAG_SOURCE(controller)) {
        Watched& watched = *sources.emplace_back(std::make_unique<Watched>());
        g_weak_ref_init(&watched.ref, controller);
        g_signal_connect(controller, "begin", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer data) {
                           ++static_cast<Watched*>(data)->presses;
                         }),
                         &watched);
      }
      g_object_unref(controller);
    }
    g_object_unref(controllers);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child))
      watch(child);
  };
  watch(GTK_WIDGET(window));
  auto pressed_twice = [&] {
    std::vector<Watched*> out;
    for (auto& s : sources)
      if (s->presses >= 2) out.push_back(s.get());
    return out;
  };
  ASSERT_TRUE(double_click(window, "y"));
  ASSERT_TRUE(wait_until([&] { return !pressed_twice().empty(); }));
  GWeakRef gone{};
  g_weak_ref_init(&gone, window);
  gtk_window_destroy(GTK_WINDOW(window));
  const bool window_gone = wait_until([&] {
    GObject* object = static_cast<GObject*>(g_weak_ref_get(&gone));
    if (object != nullptr) g_object_unref(object);
    return object == nullptr;
  });
  g_weak_ref_clear(&gone);
  ASSERT_TRUE(window_gone);
  for (Watched* s : pressed_twice()) EXPECT_TRUE(s->alive()) << "a drag source went with its window while its press timers ran";
  // Once its timers have run, the source goes.
  EXPECT_TRUE(wait_until([&] { return std::ranges::none_of(pressed_twice(), [](Watched* s) { return s->alive(); }); }, 3000));
}

TEST_F(Navigation, OpeningAFileHandsItToItsDefaultApplication) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path log = install_recorder();
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  const std::string line = activate_and_read_log(window, "note.txt", log);
  // A program that takes paths gets the path.
  EXPECT_EQ(line, (root_ / "a" / "note.txt").string());
  EXPECT_EQ(w.current_location(), a);  // a file opens; the tab stays
}

// A window that begins in split view at a file (a start given a file) opens the file once: the
// second view shows the same folder and leaves the file to the first.
TEST_F(Navigation, AWindowBegunInSplitViewAtAFileOpensItOnce) {
  const fs::path log = install_recorder();
  AppContext& context = build([](Preferences& prefs) {
    prefs.begin_in_split_view = true;
    prefs.offer_split_view = true;
  });
  TwBrowserWindow* window = context.new_window(app_, uri_of(root_ / "a" / "note.txt"));
  BrowserWindow& w = BrowserWindow::of(window);
  w.present_restored();
  const TabState* tab = w.tabs().active_tab();
  ASSERT_TRUE(tab != nullptr && tab->other_side != nullptr) << "the window did not begin in split view";
  ASSERT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }, 10000)) << "the file is opened";
  // Whatever would open it a second time has had its time.
  wait_until([] { return false; }, 2000);
  EXPECT_EQ(lines_in(log), 1u);
}

// An opened file and a listed folder go to the desktop's recently used list under one name
// with the installed command, so that another program reopening them runs this one.
TEST_F(Navigation, OpenedFilesAndFoldersAreRecentUnderOneNameWithTheProgramsCommand) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path log = install_recorder();
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a"), note = uri_of(root_ / "a" / "note.txt");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 3));
  ASSERT_FALSE(activate_and_read_log(window, "note.txt", log).empty());
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  for (const std::string& uri : {a, note}) {
    SCOPED_TRACE(uri);
    ASSERT_TRUE(wait_until([&] { return gtk_recent_manager_has_item(recent, uri.c_str()) != FALSE; }, 10000));
    GtkRecentInfo* info = gtk_recent_manager_lookup_item(recent, uri.c_str(), nullptr);
    ASSERT_NE(info, nullptr);
    gsize count = 0;
    gchar** apps = gtk_recent_info_get_applications(info, &count);
    std::vector<std::string> names(apps, apps + count);
    g_strfreev(apps);
    EXPECT_EQ(names, std::vector<std::string>{"Tidewell"});
    const char* exec = nullptr;
    if (gtk_recent_info_get_application_info(info, "Tidewell", &exec, nullptr, nullptr)) {
      EXPECT_EQ(std::string(exec), "tidewell " + uri) << "the command's %u, as GTK reads it";
    }
    gtk_recent_info_unref(info);
  }
}

TEST_F(Navigation, AFileInsideAnArchiveOpensAsAPrivateReadOnlyCopy) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path log = install_recorder();
  const std::string script = "cd '" + (root_ / "a").string() + "' && tar -czf '" + (root_ / "b" / "t.tar.gz").string() +
                             "' note.txt";
  ASSERT_EQ(std::system(script.c_str()), 0);
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string inside = collapse_slashes(ZipLocation{uri_of(root_ / "b" / "t.tar.gz"), ""});
  ASSERT_EQ(w.navigate_to(inside), std::nullopt);
  ASSERT_TRUE(listed(window, inside, 1));
  const fs::path copy = activate_and_read_log(window, "note.txt", log);
  EXPECT_EQ(copy.filename(), "note.txt");
  EXPECT_EQ(copy.parent_path().parent_path(), fs::path(g_get_user_runtime_dir()) / "orvalend-archive-previews");
  std::ifstream staged(copy);
  std::string text;
  std::getline(staged, text);
  EXPECT_EQ(text, "text");
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read);
  EXPECT_EQ(w.current_location(), inside);
}

TEST_F(Navigation, SixteenItemsAskFirstFifteenOpenAtOnce) {
  const fs::path log = install_recorder();
  const fs::path many = root_ / "many";
  fs::create_directories(many);
  for (int i = 0; i < 16; ++i) std::ofstream(many / ("f" + std::to_string(i) + ".txt")) << i;
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(many)), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(many), 16));
  std::vector<std::string> all;
  for (guint i = 0; i < 16; ++i) all.push_back(pane(window).entry_at(i)->uri);
  pane(window).select_uris(all);
  open_selected_items(w);  // the Open command
  EXPECT_TRUE(wait_until([&] { return shown_dialogs() == 1; }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(log));  // nothing opens before the answer
  const std::string asked = testing::texts_of(shown_dialog());
  EXPECT_NE(asked.find("Are you sure you want to open 16 items?"), std::string::npos) << asked;
  answer(shown_dialog(), "Open all");
  EXPECT_TRUE(wait_until([&] { return lines_in(log) == 16; }, 10000));
  fs::remove(log);

  all.pop_back();
  pane(window).select_uris(all);
  open_selected_items(w);  // the Open command
  EXPECT_TRUE(wait_until([&] { return lines_in(log) == 15; }, 10000));
  EXPECT_EQ(shown_dialogs(), 0);
}

// Of several items each opens by its kind: the folder among them is navigated to, not handed to
// the default application (here the recorder is the default for folders too), and the files open.
TEST_F(Navigation, AFolderAmongSeveralItemsIsNavigatedToAndTheFilesOpen) {
  const fs::path log = install_recorder();
  const fs::path data = g_get_user_data_dir(), config = g_get_user_config_dir();
  std::ofstream(data / "applications" / "tw-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << (folder_ / "recorder.sh").string()
      << " %u\nMimeType=text/plain;inode/directory;\n";
  std::ofstream(config / "mimeapps.list")
      << "[Default Applications]\ntext/plain=tw-recorder.desktop\ninode/directory=tw-recorder.desktop\n";
  std::ofstream(root_ / "a" / "other.txt") << "more\n";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 4));
  pane(window).select_uris({uri_of(root_ / "a" / "x"), uri_of(root_ / "a" / "note.txt"), uri_of(root_ / "a" / "other.txt")});
  open_selected_items(w);  // the Open command
  EXPECT_TRUE(wait_until([&] { return lines_in(log) == 2; }, 10000));
  EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(root_ / "a" / "x"); }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) EXPECT_TRUE(line.ends_with(".txt")) << line;
  EXPECT_EQ(shown_dialogs(), 0);
}

// Shortcuts among several items stand for their targets: a file's opens in its application and a
// shortcut whose target has gone asks about it instead of being skipped.
TEST_F(Navigation, ShortcutsAmongSeveralItemsOpenTheirTargetsOrAskWhenBroken) {
  const fs::path log = install_recorder();
  const fs::path data = g_get_user_data_dir(), config = g_get_user_config_dir();
  std::ofstream(data / "applications" / "tw-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << (folder_ / "recorder.sh").string()
      << " %u\nMimeType=text/plain;\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\ntext/plain=tw-recorder.desktop\n";
  const fs::path d = root_ / "d";
  fs::create_directories(d);
  std::ofstream(root_ / "target.txt") << "t\n";
  fs::create_symlink(root_ / "target.txt", d / "to target - Shortcut");
  fs::create_symlink(root_ / "gone.txt", d / "to nothing - Shortcut");
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(d)), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(d), 2));
  pane(window).select_uris({uri_of(d / "to target - Shortcut"), uri_of(d / "to nothing - Shortcut")});
  open_selected_items(w);  // the Open command
  EXPECT_TRUE(wait_until([&] { return lines_in(log) == 1; }, 10000));
  TwDialog* asked = nullptr;
  ASSERT_TRUE(wait_until([&] { return (asked = shown_dialog()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(asked)), "Problem with Shortcut");
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_TRUE(line.ends_with("target.txt")) << line;
  gtk_window_destroy(GTK_WINDOW(asked));
}

// A desktop link file among several items leads to its target, as it does when opened alone;
// it is not handed to the application of its own type (the recorder here).
TEST_F(Navigation, ALinkFileAmongSeveralItemsLeadsToItsTarget) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path log = install_recorder({"text/plain", "application/x-desktop"});
  const std::string target = uri_of(root_ / "b");
  std::ofstream(root_ / "a" / "to b.desktop") << "[Desktop Entry]\nType=Link\nName=To b\nURL=" << target << "\n";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = uri_of(root_ / "a");
  ASSERT_EQ(w.navigate_to(a), std::nullopt);
  ASSERT_TRUE(listed(window, a, 4));
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  // Both chosen with the pointer, then Enter opens them.
  ASSERT_TRUE(testing::choose_items(window, {uri_of(root_ / "a" / "to b.desktop"), uri_of(root_ / "a" / "note.txt")}));
  ASSERT_TRUE(testing::press_keys("Return"));
  EXPECT_TRUE(wait_until([&] { return w.current_location() == target; }, 10000));
  EXPECT_TRUE(wait_until([&] { return lines_in(log) >= 1; }, 10000));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) EXPECT_TRUE(line.ends_with("note.txt")) << line;
  EXPECT_EQ(shown_dialogs(), 0);
}

// Programs run through the program start: a script after "Run", a launcher nobody marked as
// trusted only after "Trust and Launch", even while installed launchers run without a question.
TEST_F(Navigation, AProgramRunsOnlyAfterItsQuestion) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path c = root_ / "c";
  fs::create_directories(c);
  std::ofstream(c / "run.sh") << "#!/bin/sh\ntouch '" << (c / "ran-script").string() << "'\n";
  std::ofstream(c / "app.desktop") << "[Desktop Entry]\nType=Application\nName=App\nExec=touch "
                                   << (c / "ran-launcher").string() << "\n";
  for (const char* name : {"run.sh", "app.desktop"}) fs::permissions(c / name, fs::perms::owner_all);
  // Of the terminals installed here, the one that runs on this display.
  fs::create_directories(g_get_user_config_dir());
  std::ofstream(fs::path(g_get_user_config_dir()) / "xdg-terminals.list") << "debian-xterm.desktop\n";
  TwBrowserWindow* window = open_window([](Preferences& p) {
    p.ask_to_run_programs = true;
    p.run_installed_launchers = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(c)), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(c), 2));
  auto open = [&](const char* name) { ASSERT_TRUE(double_click(window, name)); };
  auto question = [&] {
    EXPECT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
    return shown_dialog();
  };

  // An Enter straight away answers Cancel: nothing runs and nothing opens.
  open("run.sh");
  TwDialog* asked = question();
  ASSERT_NE(asked, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(asked)), "Run this program?");
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(asked))));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  EXPECT_TRUE(wait_until([] { return shown_dialog() == nullptr; }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialogs(), 0);
  EXPECT_FALSE(fs::exists(c / "ran-script"));

  open("run.sh");
  asked = question();
  ASSERT_NE(asked, nullptr);
  answer(asked, "Run");
  // A script runs in a terminal; where none is installed, the start says so.
  if (choose_terminal(detect_terminals(false), false)) {
    EXPECT_TRUE(wait_until([&] { return fs::exists(c / "ran-script"); }, 10000));
  } else {
    EXPECT_TRUE(wait_until([] {
      TwDialog* shown = shown_dialog();
      return shown != nullptr && testing::texts_of(shown).find("No supported terminal is installed") != std::string::npos;
    }));
    if (TwDialog* shown = shown_dialog()) gtk_window_destroy(GTK_WINDOW(shown));
    EXPECT_FALSE(fs::exists(c / "ran-script"));
  }

  open("app.desktop");
  asked = question();
  ASSERT_NE(asked, nullptr);
  EXPECT_NE(testing::texts_of(asked).find("has not been marked as trusted"), std::string::npos);
  answer(asked, "Cancel");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(c / "ran-launcher"));
  open("app.desktop");
  asked = question();
  ASSERT_NE(asked, nullptr);
  answer(asked, "Trust and Launch");
  EXPECT_TRUE(wait_until([&] { return fs::exists(c / "ran-launcher"); }, 10000));
}

// A launcher starts as "gio" "launch" through the system's own search for "gio": where that
// start fails, the system's reason is what the window says.
TEST_F(Navigation, ALauncherThatCannotStartSaysTheSystemsReason) {
  const fs::path apps = fs::path(g_get_user_data_dir()) / "applications";
  const fs::path f = root_ / "f";
  fs::create_directories(apps);
  fs::create_directories(f / "nothing-on-path");
  std::ofstream(apps / "app.desktop") << "[Desktop Entry]\nType=Application\nName=App\nExec=true\n";
  TwBrowserWindow* window = open_window([](Preferences& p) { p.run_installed_launchers = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(apps)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return position_of(window, "app.desktop").has_value(); }));
  const auto at = position_of(window, "app.desktop");
  ASSERT_TRUE(at);
  const std::string path = g_getenv("PATH") != nullptr ? g_getenv("PATH") : "";
  g_setenv("PATH", (f / "nothing-on-path").c_str(), TRUE);
  g_signal_emit_by_name(pane(window).items_view(), "activate", *at);
  const bool said = wait_until([] { return shown_dialog() != nullptr; });
  g_setenv("PATH", path.c_str(), TRUE);
  ASSERT_TRUE(said);
  const std::string text = testing::texts_of(shown_dialog());
  EXPECT_EQ(text.find("is not a program you can run"), std::string::npos) << text;
  EXPECT_NE(text.find("gio"), std::string::npos) << text;
  gtk_window_destroy(GTK_WINDOW(shown_dialog()));
  fs::remove(apps / "app.desktop");
}

// Opening decides with the runnable check of drops: a launcher that nobody let run (downloaded,
// without its execute bit) and an executable text file that only starts with "#!" open in their
// application, without a question, while launchers run on open and programs ask.
TEST_F(Navigation, OnlyWhatTheRunnableCheckAcceptsIsOfferedToRun) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path log = install_recorder({"text/plain", "application/x-desktop"});
  const fs::path e = root_ / "e";
  fs::create_directories(e);
  std::ofstream(e / "downloaded.desktop") << "[Desktop Entry]\nType=Application\nName=Downloaded\nExec=touch "
                                          << (e / "ran-launcher").string() << "\n";
  std::ofstream(e / "notes.txt") << "#!/bin/sh\ntouch '" << (e / "ran-notes").string() << "'\n";
  fs::permissions(e / "notes.txt", fs::perms::owner_all);
  TwBrowserWindow* window = open_window([](Preferences& p) {
    p.ask_to_run_programs = true;
    p.run_installed_launchers = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(e)), std::nullopt);
  ASSERT_TRUE(listed(window, uri_of(e), 2));
  for (const char* name : {"downloaded.desktop", "notes.txt"}) {
    SCOPED_TRACE(name);
    fs::remove(log);
    const std::string line = activate_and_read_log(window, name, log);
    EXPECT_EQ(line, (e / name).string()) << "toast: " << w.last_toast();
    EXPECT_EQ(shown_dialog(), nullptr);
    if (TwDialog* asked = shown_dialog()) gtk_window_destroy(GTK_WINDOW(asked));
  }
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(e / "ran-launcher"));
  EXPECT_FALSE(fs::exists(e / "ran-notes"));
}

// A program reached through GVfs's FUSE folder is on a share although its address is a file:
// address: it runs only after the question.
TEST_F(Navigation, AProgramInTheFuseFolderOfAShareAsksFirst) {
  const fs::path share = fs::path(g_get_user_runtime_dir()) / "gvfs" / "smb-share:server=nas,share=tools";
  fs::create_directories(share);
  std::ofstream(share / "run.sh") << "#!/bin/sh\ntouch \"$0.ran\"\n";
  fs::permissions(share / "run.sh", fs::perms::owner_all);
  BrowserWindow& w = BrowserWindow::of(open_window());
  int finished = 0;
  const DropProgram program{uri_of(share / "run.sh"), "run.sh", DropProgramKind::Executable};
  drop_on_program_task(w, program, {}, [&](BrowserWindow&, std::optional<std::string>) { ++finished; });
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_NE(testing::texts_of(shown_dialog()).find("is on a network share"), std::string::npos);
  answer(shown_dialog(), "Cancel");
  ASSERT_TRUE(wait_until([&] { return finished == 1; }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(share / "run.sh.ran"));
}

TEST(ProgramStart, InstalledLaunchersLieBelowAnApplicationsFolder) {
  const std::string user = (fs::path(g_get_user_data_dir()) / "applications").string();
  EXPECT_TRUE(in_applications_folder(user + "/a.desktop"));
  EXPECT_TRUE(in_applications_folder(user + "/kde/a.desktop"));
  EXPECT_TRUE(in_applications_folder("/usr/share/applications/a.desktop"));
  EXPECT_FALSE(in_applications_folder(user + "-old/a.desktop"));
  EXPECT_FALSE(in_applications_folder("/usr/share/applications/../a.desktop"));
  EXPECT_FALSE(in_applications_folder("a.desktop"));
}

TEST_F(Navigation, ALinkToAnotherComputerAsksBeforeAnythingIsContacted) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(root_ / "b" / "share.desktop") << "[Desktop Entry]\nType=Link\nName=Share\nURL=smb://tw-unknown-host/share/\n";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string b = uri_of(root_ / "b");
  ASSERT_EQ(w.navigate_to(b), std::nullopt);
  ASSERT_TRUE(listed(window, b, 1));
  ASSERT_TRUE(double_click(window, "share.desktop"));
  EXPECT_TRUE(wait_until([&] { return shown_dialogs() == 1; }));
  EXPECT_EQ(w.current_location(), b);
  for (GList* l = gtk_window_list_toplevels(); l != nullptr; l = g_list_delete_link(l, l))
    if (TW_IS_DIALOG(l->data)) gtk_window_destroy(GTK_WINDOW(l->data));
  EXPECT_EQ(w.current_location(), b);  // dismissed: the tab stays
}

}  // namespace
}  // namespace tw
