// The handlers as other programs reach them: Activate on org.gtk.Actions, with what they store
// read back from settings.json, the clipboard read by another process and real files.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <format>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "tw-app/dialog/window.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/folder_contents.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/about/about_dialog.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-core/ops/admin_checks.hpp"
#include "tw-app/window/choose_details/choose_details.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST_F(ActionHandlers, DisplayChoicesFlipTheirStatesAndAreStored) {
  TwBrowserWindow* window = open();
  const std::pair<const char*, const char*> toggles[] = {
      {"compact-density", "compactView"},   {"hidden", "showHidden"},
      {"file-name-extensions", "showExtensions"}, {"show-full-path", "showFullPath"},
      {"item-check-boxes", "selectionMarker"},
  };
  for (const auto& [action, key] : toggles) {
    SCOPED_TRACE(action);
    const bool before = state(window, action) == "true";
    activate(window, action);
    EXPECT_EQ(state(window, action), before ? "false" : "true");
    EXPECT_TRUE(stored(key, !before));
  }
  EXPECT_EQ(gtk_widget_has_css_class(GTK_WIDGET(window), "compact-density"), state(window, "compact-density") == "true");

  activate(window, "preview-pane");
  EXPECT_EQ(state(window, "preview-pane"), "true");
  EXPECT_EQ(state(window, "details-pane"), "false");
  EXPECT_TRUE(stored("previewPane", true));
  EXPECT_TRUE(stored("details", false));
  activate(window, "details-pane");
  EXPECT_EQ(state(window, "preview-pane"), "false");
  EXPECT_TRUE(stored("details", true));
}

TEST_F(ActionHandlers, StringChoicesAcceptOnlyWhatTheyKnow) {
  TwBrowserWindow* window = open();
  struct Case {
    const char* action;
    const char* text;
    const char* state_after;
  } cases[] = {
      {"view", "icons-22", "'icons-22'"},  {"view", "Details", "'icons-22'"},  {"view", "icons", "'icons-22'"},
      {"sidebar-icon-size", "24", "'0'"},  {"sidebar-icon-size", "-16", "'0'"}, {"sidebar-icon-size", "+16", "'+16'"},
      {"sidebar-icon-size", "016", "'016'"}, {"theme", "Dark", "'system'"},    {"theme", "dark", "'dark'"},
      {"search-kind", "6", "'0'"},         {"search-kind", "-1", "'0'"},        {"search-kind", "x", "'0'"},
      {"search-kind", "+2", "'+2'"},       {"search-date", "8", "'8'"},         {"search-size", "8", "'0'"},
      {"home-filter", "music", "'all'"},   {"home-filter", "pdf", "'pdf'"},     {"search-depth", "current", "'current'"},
      {"search-depth", "Current", "'Current'"}, {"search-tag", "7", "'7'"}, {"search-tag", "8", "'7'"},
      {"gallery-collection", "file:///etc", "'all'"},
      {"sort", "accessed", "'accessed'"},  {"sort", "Name", "'accessed'"},      {"direction", "Descending", "'ascending'"},
      {"direction", "descending", "'descending'"}, {"group-by", "percentFull", "'percentFull'"},
      {"group-by", "Type", "'percentFull'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.text);
    activate_text(window, c.action, c.text);
    EXPECT_EQ(state(window, c.action), c.state_after);
  }
  EXPECT_TRUE(stored("sidebarIconSize", 16));
  EXPECT_TRUE(stored("theme", "dark"));
}

// A change made in a window that cannot be written says so, naming a text size change as one.
TEST_F(ActionHandlers, AChangeThatCannotBeSavedSaysWhatChanged) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  struct Case {
    const char* action;
    const char* parameter;
    const char* toast_start;
  };
  const Case cases[] = {
      {"text-larger", nullptr, "Text size changed for this window, but could not be saved: "},
      {"show-full-path", nullptr, "Changed for this window, but could not be saved: "},
      {"details-pane-option", "Size", "Changed for this window, but could not be saved: "},
  };
  // The settings file is swapped in by a rename, which a non-empty folder in its place refuses.
  const fs::path file = folder_ / "settings.json";
  fs::remove(file);
  fs::create_directories(file / "in-the-way");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const std::size_t before = w.toasts().size();
    if (c.parameter != nullptr) activate_text(window, c.action, c.parameter);
    else activate(window, c.action);
    EXPECT_TRUE(wait_until([&] { return w.toasts().size() > before; })) << "no toast";
    if (w.toasts().size() > before) {
      EXPECT_TRUE(w.last_toast().starts_with(c.toast_start)) << w.last_toast();
    }
  }
  fs::remove_all(file);
}

// A field name is a short key, and the hidden list stays short: a caller on the bus cannot
// grow settings.json past what its reader accepts.
TEST_F(ActionHandlers, DetailsPaneOptionsTakeOnlyShortNamesAndAShortList) {
  std::vector<std::string> hidden;
  for (int i = 0; i < 63; ++i) hidden.push_back("field-" + std::to_string(i));
  TwBrowserWindow* window = open([&](Preferences& p) { p.details_pane_options.hidden_fields = hidden; });
  BrowserWindow& w = BrowserWindow::of(window);
  const std::shared_ptr<SettingsStore>& store = AppContext::of(w.context()).settings();
  // Each call is judged against what the one before it left stored.
  struct Call {
    std::string text;
    bool taken;
  };
  const Call calls[] = {
      {std::string(4 * 1024 * 1024, 'x'), false}, {std::string(65, 'k'), false},
      {std::string(64, 'k'), true},  // the 64th field, of a name of 64 bytes
      {"one-too-many", false},       {"field-0", true},  // a full list still shows a field again
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.text.substr(0, 80));
    activate_text(window, "details-pane-option", call.text);
    ASSERT_TRUE(wait_until([&] { return !store->worker_busy() && store->pending_count() == 0; }));
    if (call.taken) {
      const auto at = std::ranges::find(hidden, call.text);
      if (at != hidden.end()) hidden.erase(at);
      else hidden.push_back(call.text);
    }
    EXPECT_EQ(w.preferences_snapshot().details_pane_options.hidden_fields, hidden);
  }
  const auto json = settings_file();
  EXPECT_EQ(json[nlohmann::json::json_pointer("/preferences/detailsPaneOptions/hiddenFields")], nlohmann::json(hidden));
  EXPECT_LT(std::filesystem::file_size(folder_ / "settings.json"), 64u * 1024);
}

// An administrator address asks the menu's question on every road in, and a No goes nowhere.
TEST_F(ActionHandlers, AdministratorAddressesAskFirstOnEveryRoad) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const bool supported = admin_backend_available();
  const std::string before = w.current_location();
  const std::vector<std::string> tabs = w.tab_locations();
  const auto browser_windows = [] {
    GListModel* toplevels = gtk_window_get_toplevels();
    std::size_t count = 0;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* widget = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      count += TW_IS_BROWSER_WINDOW(widget) && gtk_widget_get_visible(widget);
      g_object_unref(widget);
    }
    return count;
  };
  const std::size_t windows = browser_windows();
  for (const char* action : {"go-to", "open-tab", "open-tab-background", "open-window"}) {
    SCOPED_TRACE(action);
    activate_text(window, action, " admin:///etc");
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))),
              supported ? "Open as administrator?" : "Administrator access unavailable");
    answer(dialog, supported ? "Cancel" : "OK");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
    EXPECT_EQ(w.current_location(), before);
    EXPECT_EQ(w.tab_locations(), tabs);
    EXPECT_EQ(browser_windows(), windows);
  }
}

TEST_F(ActionHandlers, TextSizeStepsStopAtTheEnds) {
  TwBrowserWindow* window = open();
  for (int i = 0; i < 7; ++i) activate(window, "text-larger");
  EXPECT_TRUE(stored("textSize", 200));
  activate(window, "text-reset");
  EXPECT_TRUE(stored("textSize", 100));
  for (int i = 0; i < 4; ++i) activate(window, "text-smaller");
  EXPECT_TRUE(stored("textSize", 80));
}

TEST_F(ActionHandlers, AddressesReachTheClipboardWithoutCredentials) {
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  activate_text(window, "copy-address-as-text", "sftp://bob:secret@host.example/srv/x");
  EXPECT_EQ(clipboard(), "sftp://host.example/srv/x");
  EXPECT_TRUE(w.toasts().empty());

  const fs::path file = folder_ / "a b.txt";
  std::ofstream(file) << "x";
  activate_text(window, "copy-address-of", uri_of(file));
  EXPECT_EQ(clipboard("x-special/gnome-copied-files"), "copy\n" + uri_of(file));

  // The path goes out quoted, as "copy-path" writes it.
  const std::string line = "\"" + file.string() + "\"";
  activate_text(window, "copy-path-of", uri_of(file));
  EXPECT_EQ(clipboard(), line);
  // A page without a path copies nothing and says nothing.
  activate_text(window, "copy-path-of", "tw:home");
  EXPECT_EQ(clipboard(), line);
  EXPECT_TRUE(w.toasts().empty());
}

TEST_F(ActionHandlers, CopiedAddressIsConfirmedOnlyWhenAsked) {
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = true; });
  activate_text(window, "copy-address-as-text", "ftp://files.example/pub");
  EXPECT_EQ(clipboard(), "ftp://files.example/pub");
  EXPECT_EQ(BrowserWindow::of(window).last_toast(), "Address copied.");
  activate(window, "clear-recent-locations");
  EXPECT_EQ(BrowserWindow::of(window).last_toast(), "Recent locations cleared.");
}

TEST_F(ActionHandlers, PermanentDeletesAskFirstWhateverStartsThem) {
  TwBrowserWindow* window = open();
  const fs::path folder = folder_ / "doomed";
  fs::create_directories(folder / "inner");
  std::ofstream(folder / "inner" / "f") << "x";

  activate_text(window, "delete-folder", uri_of(folder));
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Delete Folder");
  EXPECT_TRUE(fs::exists(folder));
  answer(dialog, "No");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_TRUE(fs::exists(folder / "inner" / "f"));

  activate_text(window, "delete-folder", uri_of(folder));
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Yes");
  EXPECT_TRUE(wait_until([&] { return !fs::exists(folder); }));
}

// A link is deleted as a link, whichever road the delete takes: what it points to stays whole.
TEST_F(ActionHandlers, PermanentDeletesRemoveLinksNeverWhatTheyPointTo) {
  TwBrowserWindow* window = open();
  const fs::path documents = folder_ / "Documents", pictures = folder_ / "Pictures";
  fs::create_directories(documents / "sub");
  std::ofstream(documents / "report.txt") << "keep";
  std::ofstream(documents / "sub" / "deep.txt") << "keep";
  fs::create_directories(pictures);
  std::ofstream(pictures / "photo.jpg") << "keep";
  const fs::path holder = folder_ / "holder";
  fs::create_directories(holder);
  fs::create_directory_symlink(documents, holder / "docs");
  std::ofstream(holder / "own.txt") << "x";

  activate_text(window, "delete-folder", uri_of(holder));
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(fs::symlink_status(holder)); }));
  EXPECT_TRUE(fs::exists(documents / "report.txt"));
  EXPECT_TRUE(fs::exists(documents / "sub" / "deep.txt"));

  // A selected link to a folder, in a multi-item delete.
  const fs::path link = folder_ / "pics", other = folder_ / "other.txt";
  fs::create_directory_symlink(pictures, link);
  std::ofstream(other) << "x";
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  GtkMultiSelection* selection = show_files(window, {link, other});
  gtk_selection_model_select_all(GTK_SELECTION_MODEL(selection));
  activate(window, "delete-permanently");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(fs::symlink_status(link)) && !fs::exists(other); }));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(pictures)));
  EXPECT_TRUE(fs::exists(pictures / "photo.jpg"));
}

// Without a key or click being dispatched, Shift is never held: a bus call trashes.
TEST_F(ActionHandlers, TrashFolderFromTheBusGoesToTheRecycleBin) {
  TwBrowserWindow* window = open();
  const fs::path file = folder_ / "old-notes.txt";
  std::ofstream(file) << "keep me";
  activate_text(window, "trash-folder", uri_of(file));
  ASSERT_TRUE(wait_until([&] { return !fs::exists(file); }));
  EXPECT_EQ(shown_dialog(), nullptr);
  const fs::path trash = fs::path(g_get_user_data_dir()) / "Trash" / "files";
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(trash))
    if (entry.path().filename().string().starts_with("old-notes")) kept = true;
  EXPECT_TRUE(kept);

  // The bin's own listing can lag behind its folder on a busy machine: empty it once it shows the item.
  ASSERT_TRUE(wait_until([] {
    auto items = recycle_bin_items(nullptr);
    return items && !items->empty();
  }));
  activate(window, "empty-trash");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Delete File");
  answer(dialog, "No");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_FALSE(fs::is_empty(trash));
}

// Shift counts while its own click is handled and never for a later call from the bus.
TEST_F(ActionHandlers, ShiftOfAnEarlierClickDoesNotReachABusActivation) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-shift-click");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // Seen from inside the click's own handling, in the pane below the window's controllers.
  GtkWidget* pane = GTK_WIDGET(w.parts().folder_pane);
  graphene_rect_t bounds;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_compute_bounds(pane, GTK_WIDGET(window), &bounds) && bounds.size.width > 0; }));
  struct Seen {
    BrowserWindow* window;
    int presses = 0;
    GdkModifierType state = GdkModifierType(0);
    GdkModifierType own = GdkModifierType(0);
  } seen{&w};
  GtkGesture* probe = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(probe), GTK_PHASE_CAPTURE);
  g_signal_connect(probe, "pressed", G_CALLBACK(+[](GtkGesture* g, int, double, double, gpointer data) {
                     auto* s = static_cast<Seen*>(data);
                     ++s->presses;
                     s->own = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g));
                     s->state = last_input_modifiers(*s->window);
                   }),
                   &seen);
  gtk_widget_add_controller(pane, GTK_EVENT_CONTROLLER(probe));
  const int x = static_cast<int>(bounds.origin.x + bounds.size.width / 2);
  const int y = static_cast<int>(bounds.origin.y + bounds.size.height / 2);
  ASSERT_TRUE(testing::xdotool(std::format("search --sync --name tw-shift-click windowfocus --sync mousemove --window %1 "
                                           "{} {} keydown shift click 1 keyup shift", x, y)));
  ASSERT_TRUE(wait_until([&] { return seen.presses > 0; }));
  EXPECT_NE(seen.state & GDK_SHIFT_MASK, 0) << "the click's own Shift " << seen.own;
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(last_input_modifiers(w) & GDK_SHIFT_MASK, 0);

  const fs::path file = folder_ / "after-shift.txt";
  std::ofstream(file) << "keep me";
  activate_text(window, "trash-folder", uri_of(file));
  ASSERT_TRUE(wait_until([&] { return !fs::exists(file); }));
  EXPECT_EQ(shown_dialog(), nullptr) << "a permanent delete would have asked";
}

TEST_F(ActionHandlers, ViewAndSortMenusOpenOnTheActivePane) {
  TwBrowserWindow* window = open([](Preferences& p) {
    p.offer_split_view = false;
    p.folder_tree_and_terminal_in_view_menu = false;
    p.text_size_in_view_menu = true;
  });
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // The active view's own menu, as its context menu uses it.
  TwMenuPopover* menu = context_menu_of(active_view_and_scroller(BrowserWindow::of(window)));
  ASSERT_NE(menu, nullptr);

  activate(window, "show-view-menu");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }));
  const auto& items = MenuPopover::of(menu).items();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().label, "Extra large icons");
  EXPECT_EQ(items.back().label, "Reset text size");

  // Grouped listings add the folding entries.
  activate_text(window, "group-by", "type");
  activate(window, "show-view-menu");
  EXPECT_EQ(MenuPopover::of(menu).items().back().label, "Collapse all groups");

  activate(window, "show-sort-menu");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }));
  bool sorts = false;
  for (const MenuItem& item : MenuPopover::of(menu).items()) sorts = sorts || item.action == "win.sort";
  EXPECT_TRUE(sorts);
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// The details pane follows its actions only in windows wider than 960 pixels; the sidebar's
// keys clamp the width they store.
TEST_F(ActionHandlers, SidePartsFollowTheirActionsAndWidths) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 810);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(w.parts().workspace)) > 0; }));
  GtkWidget* details = GTK_WIDGET(w.parts().details_pane);
  if (describe_all(window).at("details-pane").state == "true") activate(window, "details-pane");
  EXPECT_FALSE(gtk_widget_get_visible(details));
  activate(window, "details-pane");
  EXPECT_TRUE(gtk_widget_get_visible(details));
  activate(window, "details-pane");
  EXPECT_FALSE(gtk_widget_get_visible(details));

  gtk_paned_set_position(w.parts().workspace, 550);
  EXPECT_TRUE(sidebar_resizer_key(w, GDK_KEY_Right, true));
  EXPECT_EQ(gtk_paned_get_position(w.parts().workspace), 560);
  EXPECT_TRUE(stored("sidebarWidth", 560));
  EXPECT_FALSE(sidebar_resizer_key(w, GDK_KEY_Up, false));
}

TEST_F(ActionHandlers, AboutAndLicenceWindowsCloseOnTheirAnswer) {
  TwBrowserWindow* window = open();
  struct Case {
    const char* action;
    std::string title;
    std::size_t buttons;
  };
  const Case cases[] = {{"about", about_title(), 3}, {"license", "Tidewell · License & source", 1}};
  for (const Case& c : cases) {
    activate(window, c.action);
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << c.action;
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), c.title);
    EXPECT_EQ(Dialog::of(dialog).buttons().size(), c.buttons);
    answer(dialog, "OK");
    EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; })) << c.action;
  }
  EXPECT_TRUE(BrowserWindow::of(window).toasts().empty());
}

TEST_F(ActionHandlers, PropertiesOpenAtTheirPageAndWaitForDialogs) {
  TwBrowserWindow* window = open();
  const fs::path file = folder_ / "report.txt";
  std::ofstream(file) << "x";
  const auto properties_window = testing::shown_properties_window;
  struct Case {
    const char* action;
    const char* page;
  };
  for (const Case c : {Case{"properties-of", "general"}, Case{"previous-versions-of", "versions"}}) {
    activate_text(window, c.action, uri_of(file));
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(wait_until([&] { return (shown = properties_window()) != nullptr; })) << c.action;
    EXPECT_EQ(PropertiesWindow::current_tab_name(shown), c.page);
    // Named as the views show it: a fresh profile hides file name extensions.
    ASSERT_FALSE(BrowserWindow::of(window).extensions_shown());
    EXPECT_EQ(std::string(gtk_window_get_title(shown)), "report Properties");
    gtk_window_destroy(shown);
  }
  // "properties" waits while a dialog is open; "previous-versions" does not.
  BrowserWindow::of(window).navigate_to(uri_of(folder_));
  activate(window, "about");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  activate(window, "properties");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(properties_window(), nullptr);
  activate(window, "previous-versions");
  GtkWindow* shown = nullptr;
  ASSERT_TRUE(wait_until([&] { return (shown = properties_window()) != nullptr; }));
  EXPECT_EQ(PropertiesWindow::current_tab_name(shown), "versions");
  gtk_window_destroy(shown);
  answer(dialog, "OK");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
}

// An address is opened as it stands: a link to a folder is the link (its whole name, with the
// Details page a folder lacks), the folder itself a folder.
TEST_F(ActionHandlers, PropertiesOfALinkToAFolderOpenTheLink) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path folder = folder_ / "photos.d";
  fs::create_directories(folder);
  fs::create_directory_symlink(folder, folder_ / "link.d");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_FALSE(w.extensions_shown());
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  // Both pinned to Quick access: the sidebar's rows stand for their addresses.
  for (const char* name : {"photos.d", "link.d"}) {
    pin_location(w, uri_of(folder_ / name));
    ASSERT_TRUE(wait_until([&] { return !pin_in_progress(w); })) << name;
  }
  const struct {
    const char* name;
    const char* title;
    bool details_page;
  } cases[] = {{"photos.d", "photos.d Properties", false}, {"link.d", "link.d Properties", true}};
  for (const auto& c : cases) {
    // The row's menu, opened with a right click, and its Properties.
    testing::press_sidebar_menu_row(window, w.parts().sidebar, uri_of(folder_ / c.name), "Properties");
    ASSERT_FALSE(HasFatalFailure()) << c.name;
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(wait_until([&] { return (shown = testing::shown_properties_window()) != nullptr; })) << c.name;
    EXPECT_EQ(std::string(gtk_window_get_title(shown)), c.title);
    EXPECT_EQ(PropertiesWindow::select_tab(shown, "details"), c.details_page)
        << c.name << " " << gtk_widget_get_name(GTK_WIDGET(shown));
    gtk_window_destroy(shown);
    ASSERT_TRUE(wait_until([&] { return testing::shown_properties_window() == nullptr; })) << c.name;
  }
}

// On the home page Properties follows the Quick access tile selection: offered while a tile is
// selected, and opening that tile's folder rather than the page.
TEST_F(ActionHandlers, PropertiesOfASelectedQuickAccessTileOpenItsFolder) {
  const fs::path videos = fs::path(g_get_home_dir()) / "Videos";
  fs::create_directories(videos);
  TwBrowserWindow* window = open([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  const std::string address = uri_of(videos);
  GtkFlowBoxChild* tile = nullptr;
  ASSERT_TRUE(wait_until([&] { return (tile = home_tile(w, address)) != nullptr; }));
  GActionGroup* actions = G_ACTION_GROUP(window);
  ASSERT_TRUE(wait_until([&] { return !g_action_group_get_action_enabled(actions, "properties"); }))
      << "the home page itself has no properties";
  GtkFlowBox* flow = GTK_FLOW_BOX(gtk_widget_get_parent(GTK_WIDGET(tile)));
  gtk_flow_box_select_child(flow, tile);
  ASSERT_TRUE(wait_until([&] { return g_action_group_get_action_enabled(actions, "properties"); }));
  EXPECT_TRUE(g_action_group_get_action_enabled(actions, "previous-versions"));
  activate(window, "properties");
  GtkWindow* shown = nullptr;
  ASSERT_TRUE(wait_until([&] { return (shown = testing::shown_properties_window()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_widget_get_name(GTK_WIDGET(shown))), address);
  EXPECT_EQ(std::string(gtk_window_get_title(shown)), "Videos Properties");
  EXPECT_EQ(PropertiesWindow::current_tab_name(shown), "general");
  gtk_window_destroy(shown);
  gtk_flow_box_unselect_all(flow);
  EXPECT_TRUE(wait_until([&] { return !g_action_group_get_action_enabled(actions, "properties"); }));
}

// A real middle click on a Quick access tile of the home page opens its folder in a tab behind.
TEST_F(ActionHandlers, AMiddleClickOnAQuickAccessTileOpensItInATabBehind) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path videos = fs::path(g_get_home_dir()) / "Videos";
  fs::create_directories(videos);
  TwBrowserWindow* window = open([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  const std::string address = uri_of(videos);
  GtkFlowBoxChild* tile = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (tile = home_tile(w, address)) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(tile)) &&
           gtk_widget_get_width(GTK_WIDGET(tile)) > 0;
  }));
  testing::wait_for([] { return false; }, 300);  // the page has settled
  tile = home_tile(w, address);
  ASSERT_NE(tile, nullptr);
  const int tabs = w.tab_count();
  const std::string shown = w.current_location();
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(tile), gtk_widget_get_width(GTK_WIDGET(tile)) / 2.0 + 1,
                                  gtk_widget_get_height(GTK_WIDGET(tile)) / 2.0));
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(tile), gtk_widget_get_width(GTK_WIDGET(tile)) / 2.0,
                                  gtk_widget_get_height(GTK_WIDGET(tile)) / 2.0));
  ASSERT_TRUE(testing::xdotool("click 2"));
  ASSERT_TRUE(wait_until([&] { return w.tab_count() == tabs + 1; })) << "no tab opened";
  const std::vector<std::string> locations = w.tab_locations();
  EXPECT_NE(std::ranges::find(locations, address), locations.end()) << address;
  EXPECT_EQ(w.current_location(), shown) << "the new tab opens behind";
}

TEST_F(ActionHandlers, RecentLocationsAreForgottenAndConfirmed) {
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = true; });
  const fs::path folder = folder_ / "lately";
  fs::create_directories(folder);
  add_recent_location(uri_of(folder));
  // Another program's folder is on the page too, and stays its own; its file is not a location.
  const fs::path theirs = folder_ / "theirs";
  fs::create_directories(theirs);
  std::ofstream(folder_ / "letter.txt") << "dear";
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  for (auto [path, mime] : {std::pair{theirs, "inode/directory"}, std::pair{folder_ / "letter.txt", "text/plain"}}) {
    GtkRecentData data{};
    data.mime_type = const_cast<char*>(mime);
    data.app_name = const_cast<char*>("Writer");
    data.app_exec = const_cast<char*>("writer %u");
    ASSERT_TRUE(gtk_recent_manager_add_full(manager, uri_of(path).c_str(), &data));
  }
  auto remembered = [&](const fs::path& path) {
    for (const RecentLocation& r : recent_items_snapshot())
      if (r.address == uri_of(path)) return true;
    return false;
  };
  ASSERT_TRUE(wait_until([&] { return remembered(folder) && remembered(theirs); }));
  activate(window, "clear-recent-locations");
  EXPECT_TRUE(wait_until([&] { return !remembered(folder); }));
  EXPECT_TRUE(remembered(theirs)) << "another program's folder went";
  EXPECT_TRUE(gtk_recent_manager_has_item(manager, uri_of(folder_ / "letter.txt").c_str())) << "a file is not a location";
  EXPECT_EQ(BrowserWindow::of(window).last_toast(), "Recent locations cleared.");
}

// A recent-locations page open in one window follows a change of the settings made in another.
TEST_F(ActionHandlers, RecentLocationsPageFollowsChangesOfOtherWindows) {
  OpenedWindow first = open_browser();
  TwBrowserWindow* other = first.context.new_window(app_, std::nullopt);
  ASSERT_NE(other, nullptr);
  ASSERT_FALSE(first.browser.navigate_to("tw:recent-locations"));
  FolderPane& page = FolderPane::of(active_pane(first.browser));
  ASSERT_TRUE(wait_until([&] { return page.listed_address() == "tw:recent-locations" && (page.state() == PaneState::Listing || page.state() == PaneState::Empty); }));
  const auto shows = [&](const fs::path& path) {
    for (guint i = 0; i < page.item_count(); ++i)
      if (auto entry = page.entry_at(i); entry && entry->uri == uri_of(path)) return true;
    return false;
  };
  const fs::path lately = folder_ / "lately";
  fs::create_directories(lately);
  add_recent_location(uri_of(lately));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  PreferencesPatch patch;
  patch.show_settings_button = first.browser.preferences_snapshot().show_settings_button;
  store_preferences(other, patch);
  EXPECT_TRUE(wait_until([&] { return shows(lately); })) << "the page was not listed again";
}

TEST_F(ActionHandlers, DismissedNetworkInfoBarStaysHidden) {
  TwBrowserWindow* window = open();
  GtkWidget* bar = GTK_WIDGET(BrowserWindow::of(window).built().network_info_bar);
  gtk_widget_set_visible(bar, TRUE);
  const auto network = window_network(BrowserWindow::of(window));
  network->set_discovery_problem("The GVfs network browser is not installed.");
  EXPECT_TRUE(network->discovery_problem_text());
  activate(window, "dismiss-network-info-bar");
  EXPECT_FALSE(gtk_widget_get_visible(bar));
  EXPECT_FALSE(network->discovery_problem_text());
}

// Hidden items follow the preference when it changes behind the window (the settings page,
// another window), while the window's own quick toggles are not undone by their late echoes.
TEST_F(ActionHandlers, HiddenItemsFollowThePreferenceChangedElsewhere) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  auto store_hidden = [&](bool on) {
    PreferencesPatch patch;
    patch.show_hidden = on;
    store_preferences(window, patch);
  };
  const bool before = w.preferences_snapshot().show_hidden;
  const std::string was = before ? "true" : "false", now = before ? "false" : "true";
  store_hidden(!before);
  EXPECT_TRUE(wait_until([&] { return state(window, "hidden") == now; })) << "changed elsewhere";
  store_hidden(before);
  EXPECT_TRUE(wait_until([&] { return state(window, "hidden") == was; })) << "and back";
  // Three toggles of its own: the window ends where the last one left it, as does the preference.
  for (int i = 0; i < 3; ++i) activate(window, "hidden");
  EXPECT_EQ(state(window, "hidden"), now);
  EXPECT_TRUE(wait_until([&] { return w.preferences_snapshot().show_hidden == !before; }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(state(window, "hidden"), now);
}

// A sidebar icon size chosen in one window reaches the other windows' sidebars and menu state
// with the next change of the settings, and one stored from outside reaches them all at once.
TEST_F(ActionHandlers, SidebarIconSizeReachesEveryWindow) {
  OpenedWindow first = open_browser();
  TwBrowserWindow* chooser = first.window;
  TwBrowserWindow* other = first.context.new_window(app_, std::nullopt);
  ASSERT_NE(other, nullptr);
  auto follows = [&](TwBrowserWindow* window, int size) {
    return wait_until([&] {
      return state(window, "sidebar-icon-size") == std::format("'{}'", size) &&
             Sidebar::icon_size(BrowserWindow::of(window).parts().sidebar) == size;
    });
  };
  activate_text(chooser, "sidebar-icon-size", "32");
  EXPECT_TRUE(follows(chooser, 32));
  ASSERT_TRUE(stored("sidebarIconSize", 32));
  PreferencesPatch unrelated;
  unrelated.show_settings_button = first.browser.preferences_snapshot().show_settings_button;
  store_preferences(chooser, unrelated);
  EXPECT_TRUE(follows(other, 32)) << "chosen in another window";
  PreferencesPatch imported;
  imported.sidebar_icon_size = 48;
  store_preferences(other, imported);
  EXPECT_TRUE(follows(chooser, 48)) << "stored from outside";
  EXPECT_TRUE(follows(other, 48));
}

// Sorting by a column header ends the grouping; sorting through the menus keeps it (a real click
// on a title is driven in the column tests).
TEST_F(ActionHandlers, AHeaderSortEndsGroupingAndAMenuSortKeepsIt) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path here = folder_ / "grouped";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "a";
  std::ofstream(here / "b.png") << "b";
  ASSERT_FALSE(w.navigate_to(uri_of(here)));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).item_count() >= 2; }));
  activate_text(window, "view", "details");
  activate_text(window, "group-by", "type");
  TwFolderPane* pane = active_pane(w);
  ASSERT_TRUE(pane_view_properties(pane).groups);
  activate_text(window, "direction", "descending");
  EXPECT_TRUE(pane_view_properties(pane).groups) << "a menu sort keeps the groups";
  TwDetailsView* details = FolderPaneWidget::details_view(pane);
  ASSERT_NE(details, nullptr);
  GtkColumnView* columns = DetailsView::column_view(details);
  GListModel* list = gtk_column_view_get_columns(columns);
  ASSERT_GT(g_list_model_get_n_items(list), 1u);
  Ref<GtkColumnViewColumn> second = adopt(GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(list, 1)));
  gtk_column_view_sort_by_column(columns, second.get(), GTK_SORT_ASCENDING);
  EXPECT_FALSE(pane_view_properties(pane).groups) << "a header sort ends them";
  EXPECT_EQ(state(window, "group-by"), "'none'");
}

// "new-in" makes its item once the folder is listed: in another folder after going there, and in
// the folder shown after ending a search, whose results are no place for a new item.
TEST_F(ActionHandlers, NewInMakesItsItemInTheListedFolderOutOfAnySearch) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path here = folder_ / "here";
  const fs::path other = folder_ / "other";
  fs::create_directories(here);
  fs::create_directories(other);
  std::ofstream(here / "alpha.txt") << "a";
  auto folders_in = [](const fs::path& at) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(at)) n += e.is_directory();
    return n;
  };
  ASSERT_FALSE(w.navigate_to(uri_of(here)));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).item_count() == 1; }));
  gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box)), "alpha");
  ASSERT_TRUE(wait_until([&] { return search_active(w); }));
  activate_text(window, "new-in", uri_of(here) + "\x1f" "win.new-folder\x1f");
  EXPECT_TRUE(wait_until([&] { return folders_in(here) == 1; })) << "made in the folder shown";
  EXPECT_FALSE(search_active(w)) << "the search ended first";
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(SearchBox::entry(w.parts().search_box))), "");
  activate_text(window, "new-in", uri_of(other) + "\x1f" "win.new-folder\x1f");
  EXPECT_TRUE(wait_until([&] { return folders_in(other) == 1; })) << "made in the folder gone to";
  EXPECT_EQ(w.current_location(), uri_of(other));
  EXPECT_EQ(folders_in(here), 1u);
}

TEST_F(ActionHandlers, OutsideParametersAreRefused) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path keep = folder_ / "keep";
  fs::create_directories(keep);
  // "new-in" runs only actions of the New family.
  activate_text(window, "new-in", uri_of(folder_) + "\x1f" "win.delete-folder\x1f" + uri_of(keep));
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr);
  EXPECT_TRUE(fs::exists(keep));

  for (const char* text : {"Text", "user", "user:/etc/passwd", "user:"}) {
    SCOPED_TRACE(text);
    activate_text(window, "new-from-user-template", text);
    EXPECT_EQ(w.last_toast(), "Choose an available template or Empty file.");
  }
  // An empty or relative address is no folder here, not one under the program's current folder.
  for (const char* address : {"sftp://host.example/srv", "", "."}) {
    SCOPED_TRACE(address);
    const std::size_t before = w.toasts().size();
    activate_text(window, "analyse-disk-usage", address);
    EXPECT_TRUE(wait_until([&] { return w.toasts().size() > before; }));
    EXPECT_EQ(w.last_toast(), "This tool needs a location on this computer.");
  }
  // This machine has no disk usage analyser: the start reports it (the lookup runs on a worker).
  if (!fs::exists("/usr/bin/baobab") && !fs::exists("/usr/bin/filelight") && !fs::exists("/bin/baobab") &&
      !fs::exists("/usr/local/bin/baobab") && !fs::exists("/usr/local/bin/filelight")) {
    activate_text(window, "analyse-disk-usage", uri_of(folder_));
    EXPECT_TRUE(wait_until([&] { return w.last_toast() == "The tool is not installed."; }));
  }
  activate_text(window, "format-drive", "smb://nas/share");
  EXPECT_EQ(w.last_toast(), "This drive cannot be formatted.");
}

// Parameters that name the wrong kind of thing are refused by the action they reach, with no
// GLib critical (fatal in tests) and nothing made, opened or shown.
TEST_F(ActionHandlers, ParametersOfTheWrongKindAreRefusedWithoutCriticals) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_FALSE(w.navigate_to(uri_of(folder_)));
  const std::string here = uri_of(folder_);
  const auto entries = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder_)) n += !e.path().filename().string().starts_with(".");
    return n;
  };
  const std::size_t files = entries();
  const std::vector<std::string> tabs = w.tab_locations();
  const std::pair<const char*, std::string> cases[] = {
      {"new-in", here + "\x1f" "win.new-folder\x1f" "extra"},
      {"new-in", here + "\x1f" "win.new-text-document\x1f" "x"},
      {"new-in", here + "\x1f" "win.new-opendocument\x1f"},
      {"new-in", here + "\x1f" "win.new-from-user-template\x1f"},
      {"go-to", ""},
      {"go-to", "   "},
      {"open-tab", ""},
      {"open-tab", " \t"},
      {"open-window", ""},
      {"properties-of", "trash:///"},
      {"properties-of", "recent:///"},
      {"properties-of", "resource:///"},
      {"previous-versions-of", "resource:///"},
      {"previous-versions-of", ""},
      {"open-with-of", "trash:///"},
      {"open-with-of", "recent:///"},
      {"open-with-of", "resource:///"},
      {"open-in-terminal-of", "trash:///"},
      {"open-in-terminal-of", "recent:///"},
      {"open-in-terminal-of", "resource:///"},
  };
  for (const auto& [action, text] : cases) {
    SCOPED_TRACE(std::string(action) + " " + text);
    activate_text(window, action, text);
    for (int i = 0; i < 40; ++i) g_main_context_iteration(nullptr, FALSE);
    // Open with on a real place goes to the desktop's chooser; without one here, the launcher's
    // failure is explained once it comes back, so wait for it rather than see it in a later case.
    const bool chooser_asked = std::string_view(action) == "open-with-of" && !text.starts_with("resource:");
    if (chooser_asked) wait_until([&] { return shown_dialog() != nullptr; }, 5000);
    if (TwDialog* dialog = shown_dialog()) {
      const std::string title = gtk_window_get_title(GTK_WINDOW(dialog));
      if (!chooser_asked || title != "Could not open the item") ADD_FAILURE() << "a dialog opened: " << title;
      gtk_window_destroy(GTK_WINDOW(dialog));
    }
    EXPECT_EQ(w.current_location(), here);
    EXPECT_EQ(w.tab_locations(), tabs);
    // Our own resources and empty texts are no items: no properties window opens for them. The
    // window of a real place opens once its item is read, so wait for it here.
    const bool properties_action = std::string_view(action).ends_with("-of") && std::string_view(action) != "open-with-of" &&
                                   std::string_view(action) != "open-in-terminal-of";
    if (properties_action && !text.empty() && !text.starts_with("resource:"))
      wait_until([] { return testing::shown_properties_window() != nullptr; }, 5000);
    if (GtkWindow* properties = testing::shown_properties_window()) {
      if (text.empty() || text.starts_with("resource:")) ADD_FAILURE() << "a properties window opened";
      gtk_window_destroy(properties);
    }
  }
  // The New actions waited for the listing; none made anything.
  for (int i = 0; i < 20; ++i) {
    g_usleep(10000);
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_EQ(entries(), files);
}

// A volume key that no volume has any more says so in front of the window.
TEST_F(ActionHandlers, MountVolumeSaysWhenTheVolumeIsGone) {
  TwBrowserWindow* window = open();
  activate_text(window, "mount-volume", "no-such-volume-key");
  GtkWindow* alert = nullptr;
  ASSERT_TRUE(wait_until([&] { return (alert = testing::alert_saying("Could not mount device")) != nullptr; }));
  EXPECT_NE(testing::texts_of(alert).find("This volume is no longer available."), std::string::npos)
      << testing::texts_of(alert);
  gtk_window_destroy(alert);
  EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
}

// "open-item-at" opens what the address turns out to be, as a row's activation would; a text
// that is no address opens nothing.
TEST_F(ActionHandlers, OpenItemAtOpensWhatTheAddressIs) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path inner = folder_ / "inner";
  fs::create_directories(inner);
  activate_text(window, "open-item-at", "inner");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_NE(w.current_location(), uri_of(inner));
  activate_text(window, "open-item-at", uri_of(inner));
  EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(inner); })) << w.current_location();
}

// The pane's view is the least one a test can give it: a list view over names.
TEST_F(ActionHandlers, SelectionActionsWorkOnTheActivePanesView) {
  TwBrowserWindow* window = open();
  const auto panes = BrowserWindow::of(window).panes();
  ASSERT_FALSE(panes.empty());
  const char* names[] = {"Report.pdf", "a.pdf", "pdf", "x", "notes.PDF", "ab", nullptr};
  GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(gtk_string_list_new(names)));
  GtkWidget* view = gtk_list_view_new(GTK_SELECTION_MODEL(selection), nullptr);
  GtkStack* views = FolderPaneWidget::views(panes.front());
  gtk_stack_add_named(views, view, "test-list");
  gtk_stack_set_visible_child(views, view);
  auto selected = [&] {
    std::vector<guint> out;
    for (guint i = 0; i < 6; ++i)
      if (gtk_selection_model_is_selected(GTK_SELECTION_MODEL(selection), i)) out.push_back(i);
    return out;
  };
  activate(window, "select-all");
  EXPECT_EQ(selected().size(), 6u);
  activate(window, "select-none");
  EXPECT_TRUE(selected().empty());
  gtk_selection_model_select_item(GTK_SELECTION_MODEL(selection), 3, TRUE);
  activate(window, "invert-selection");
  EXPECT_EQ(selected(), (std::vector<guint>{0, 1, 2, 4, 5}));
  activate(window, "invert-selection");
  EXPECT_EQ(selected(), (std::vector<guint>{3}));

  activate(window, "select-matching");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  GtkWidget* entry = focus != nullptr ? gtk_widget_get_ancestor(focus, GTK_TYPE_ENTRY) : nullptr;
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "*");
  gtk_editable_set_text(GTK_EDITABLE(entry), "  *.PDF ");
  answer(dialog, "Select");
  EXPECT_TRUE(wait_until([&] { return selected() == std::vector<guint>{0, 1, 4}; }));

  activate(window, "select-matching");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_EQ(selected(), (std::vector<guint>{0, 1, 4}));
}

TEST_F(ActionHandlers, TabsAndWindowsOpenAddressesAndCloseUnlessAnUpdateInstalls) {
  TwBrowserWindow* window = open([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  activate(window, "new-tab");
  EXPECT_EQ(w.current_location(), "tw:home");
  activate_text(window, "open-tab", uri_of(folder_));
  EXPECT_EQ(w.current_location(), uri_of(folder_));
  activate_text(window, "go-to", "tw:home");
  activate(window, "up");
  EXPECT_EQ(w.current_location(), "tw:home");

  Updates::of(AppContext::of(w.context()).updates()).put_service_state(ServiceState::Running);
  // A running installation refuses file changes with its own sentence.
  EXPECT_EQ(w.writes_blocked_reason(), "An application update is running. Wait for it to finish before using files.");
  activate(window, "close-window");
  EXPECT_EQ(w.last_toast(), "Wait for the update to finish before closing Tidewell.");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)) || gtk_application_get_windows(app_) != nullptr);
  activate_text(window, "open-window", uri_of(folder_));
  EXPECT_EQ(w.last_toast(), "Finish the application update and restart before opening another window.");
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_)), 1u);
  // One that waits for its restart still refuses them, but the window may close again.
  Updates::of(AppContext::of(w.context()).updates()).put_service_state(ServiceState::RestartRequired);
  EXPECT_EQ(w.writes_blocked_reason(), "Restart Tidewell to finish the application update before using files.");
  // Nor does a tab carried out into a window of its own get one.
  const std::size_t tabs = w.tabs().size();
  g_action_group_activate_action(G_ACTION_GROUP(window), "move-tab-to-new-window",
                                 g_variant_new_uint64(w.tabs().tabs().back()->id));
  EXPECT_EQ(w.last_toast(), "Finish the application update and restart before opening another window.");
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_)), 1u);
  EXPECT_EQ(w.tabs().size(), tabs);
  Updates::of(AppContext::of(w.context()).updates()).put_service_state(ServiceState::Idle);
  EXPECT_FALSE(w.writes_blocked_reason().has_value());

  // The window list opens under the tab strip with the title bar's window menu.
  gtk_window_present(GTK_WINDOW(window));
  activate(window, "open-windows");
  TwMenuPopover* list = MenuPopover::attached_to(GTK_WIDGET(w.parts().tab_strip), "window-list");
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(list)); }));
  std::vector<std::string> labels;
  for (const MenuItem& item : MenuPopover::of(list).items()) labels.push_back(item.label);
  EXPECT_NE(std::ranges::find(labels, "New window"), labels.end());
  EXPECT_NE(std::ranges::find(labels, "Quit Tidewell"), labels.end());
  gtk_popover_popdown(GTK_POPOVER(list));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(list)); }));

  // It points at the active tab, here a new one at the end.
  activate(window, "new-tab");
  TwTabStrip* strip = w.parts().tab_strip;
  ASSERT_GE(TabStrip::tab_views(strip).size(), 2u);
  ASSERT_TRUE(TabStrip::tab_views(strip).back().active);
  GtkWidget* active = TabStrip::tab_widget(strip, TabStrip::tab_views(strip).back().id);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(active) > 0; }));
  activate(window, "open-windows");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(list)); }));
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(active, GTK_WIDGET(strip), &bounds));
  GdkRectangle at{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(list), &at));
  EXPECT_EQ(at.x, int(bounds.origin.x));
  EXPECT_EQ(at.y, int(bounds.origin.y));
  EXPECT_EQ(at.width, int(bounds.size.width));
  EXPECT_EQ(at.height, int(bounds.size.height));
  EXPECT_GT(at.x, 0);
}

// The open-with family follows the selection count it is given on every change.
TEST_F(ActionHandlers, OpenWithFollowsTheSelectionCount) {
  TwBrowserWindow* window = open();
  update_open_with_actions(BrowserWindow::of(window), 2);
  auto actions = describe_all(window);
  for (const char* id : {"open-with", "open-in-terminal", "open-in-editor", "open-with-app"})
    EXPECT_FALSE(actions.at(id).enabled) << id;
  update_open_with_actions(BrowserWindow::of(window), 1);
  actions = describe_all(window);
  for (const char* id : {"open-with", "open-in-terminal", "open-in-editor", "open-with-app"})
    EXPECT_TRUE(actions.at(id).enabled) << id;
}

TEST_F(ActionHandlers, RotationTurnsTheSelectedPicturesAndReportsTheOthers) {
  TwBrowserWindow* window = open();
  const fs::path photo = folder_ / "photo.jpg";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 2);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, photo.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
  // A JPEG by its first bytes whose structure cannot be turned.
  const fs::path broken = folder_ / "broken.jpg";
  std::ofstream(broken, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) << "not the rest of a picture";
  std::ifstream before_in(photo, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(before_in)), std::istreambuf_iterator<char>());

  // Only pictures turn, so the pane lists the folder with the items' types.
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; }));
  pane.select_uris({uri_of(photo), uri_of(broken)});

  // An installed update waiting for its restart refuses the turn, as it refuses every file change.
  Updates& updates = Updates::of(AppContext::of(w.context()).updates());
  updates.put_service_state(ServiceState::RestartRequired);
  activate(window, "rotate-right");
  EXPECT_EQ(w.last_toast(), "Restart Tidewell to finish the application update before using files.");
  wait_until([] { return false; }, 300);
  std::ifstream refused_in(photo, std::ios::binary);
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(refused_in)), std::istreambuf_iterator<char>()) == before)
      << "the refused turn rewrote the photo";
  updates.put_service_state(ServiceState::Idle);

  activate(window, "rotate-right");
  EXPECT_TRUE(wait_until([&] {
    return BrowserWindow::of(window).last_toast() == "Could not rotate broken.jpg: This picture can't be rotated.";
  }));
  std::ifstream after_in(photo, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(after_in)), std::istreambuf_iterator<char>());
  EXPECT_GT(after.size(), before.size());
  // The new EXIF segment goes in after the header; the compressed image itself is untouched.
  EXPECT_TRUE(after.ends_with(before.substr(before.size() / 2)));
}

// Rotate left in the bar turns the selected photos; with a GIF among them both rotations stay
// in the bar greyed. (The window's actions follow the buttons: a disabled one is refused by
// GIO before the window sees it, so greyed is as far as any road gets.)
TEST_F(ActionHandlers, AGifAmongThePhotosKeepsTheRotationsOff) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open();
  const fs::path first = folder_ / "a.jpg", gif = folder_ / "b.gif", last = folder_ / "c.png";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 2);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, first.c_str(), "jpeg", nullptr, nullptr));
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, last.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  std::ofstream(gif, std::ios::binary) << std::string("GIF89a\x04\x00\x02\x00\x00\x00\x00;", 14);
  const auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string jpeg_before = bytes(first), png_before = bytes(last), gif_before = bytes(gif);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 810);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 3; }));
  // The bar's buttons, looked up again after each change: the bar may rebuild them.
  const auto button = [&](const char* id) { return CommandBar::command(w.parts().command_bar, id); };

  // Two photos: Rotate left in the bar turns both, pressed as a person presses it.
  pane.select_uris({uri_of(first), uri_of(last)});
  ASSERT_TRUE(wait_until([&] { return testing::why_not_pressable(button("rotate-left-command")).empty(); }))
      << testing::why_not_pressable(button("rotate-left-command"));
  ASSERT_TRUE(testing::press(button("rotate-left-command")));
  ASSERT_TRUE(wait_until([&] { return bytes(first) != jpeg_before && bytes(last) != png_before; }, 10000))
      << "the photos were not turned; the window said: " << w.last_toast();
  EXPECT_EQ(bytes(gif), gif_before);

  // The GIF among them: both rotations stay in the bar, greyed, so no press turns anything.
  pane.select_uris({uri_of(first), uri_of(gif), uri_of(last)});
  for (const char* id : {"rotate-left-command", "rotate-right-command"}) {
    const auto greyed = [&] { return testing::why_not_pressable(button(id)).ends_with("is greyed (insensitive)"); };
    EXPECT_TRUE(wait_until(greyed)) << id << ": " << testing::why_not_pressable(button(id));
  }
}

TEST_F(ActionHandlers, SelectionIsTrashedOrDeletedAfterTheQuestion) {
  TwBrowserWindow* window = open();
  const fs::path a = folder_ / "a.txt", b = folder_ / "b.txt", c = folder_ / "c.txt";
  for (const fs::path& p : {a, b, c}) std::ofstream(p) << "x";
  GtkMultiSelection* selection = show_files(window, {a, b, c});

  gtk_selection_model_select_item(GTK_SELECTION_MODEL(selection), 0, TRUE);
  gtk_selection_model_select_item(GTK_SELECTION_MODEL(selection), 1, FALSE);
  activate(window, "delete-permanently");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Delete Multiple Items");
  answer(dialog, "Yes");
  EXPECT_TRUE(wait_until([&] { return !fs::exists(a) && !fs::exists(b); }));
  EXPECT_TRUE(fs::exists(c));

  gtk_selection_model_select_item(GTK_SELECTION_MODEL(selection), 2, TRUE);
  activate(window, "pin-selected");
  EXPECT_TRUE(wait_until([&] {
    return BrowserWindow::of(window).last_toast() == "Only folders and network shares can be pinned. Select folders only.";
  })) << BrowserWindow::of(window).last_toast();
  activate(window, "trash");
  EXPECT_TRUE(wait_until([&] { return !fs::exists(c); }));
  EXPECT_EQ(shown_dialog(), nullptr);
}

TEST_F(ActionHandlers, PastedAddressIsOpenedAndABlankClipboardRefused) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  GdkClipboard* own = gtk_widget_get_clipboard(GTK_WIDGET(window));
  gdk_clipboard_set_text(own, ("  " + uri_of(folder_) + "\n").c_str());
  activate(window, "paste-address");
  EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_); }));
  gdk_clipboard_set_text(own, " \t ");
  activate(window, "paste-address");
  EXPECT_TRUE(wait_until([&] { return w.last_toast() == "The clipboard holds no address."; }));
  // The address is copied in its editable form: a local folder as its path.
  activate(window, "copy-address");
  EXPECT_EQ(clipboard(), folder_.string());
}

// "clear-recent-files" forgets this program's own entries of the desktop's recently used list;
// another program's stay.
TEST_F(ActionHandlers, ClearRecentFilesForgetsOnlyThisProgramsEntries) {
  TwBrowserWindow* window = open();
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  const std::string ours = uri_of(folder_ / "ours.txt"), theirs = uri_of(folder_ / "theirs.txt");
  for (const auto& [uri, app] : {std::pair{ours, "tidewell"}, std::pair{theirs, "gedit"}}) {
    GtkRecentData data{};
    data.mime_type = const_cast<char*>("text/plain");
    data.app_name = const_cast<char*>(app);
    data.app_exec = const_cast<char*>("x %u");
    gtk_recent_manager_add_full(manager, uri.c_str(), &data);
  }
  ASSERT_TRUE(wait_until([&] {
    return gtk_recent_manager_has_item(manager, ours.c_str()) && gtk_recent_manager_has_item(manager, theirs.c_str());
  }));
  activate(window, "clear-recent-files");
  EXPECT_TRUE(wait_until([&] { return !gtk_recent_manager_has_item(manager, ours.c_str()); }));
  EXPECT_TRUE(gtk_recent_manager_has_item(manager, theirs.c_str()));
}

TEST_F(ActionHandlers, KeyboardShortcutsDialogFiltersItsRows) {
  TwBrowserWindow* window = open();
  activate(window, "keyboard-shortcuts");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Keyboard shortcuts");
  auto grids = [&] { return widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_GRID(w); }).size(); };
  const std::size_t all = grids();
  EXPECT_GT(all, 0u);
  const auto entries = widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  ASSERT_EQ(entries.size(), 1u);
  // A search that leaves no row says so, and the word goes when rows come back.
  auto says_none = [&] {
    for (GtkWidget* w : widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_LABEL(w); }))
      if (gtk_widget_is_visible(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "No shortcuts match your search.")
        return true;
    return false;
  };
  EXPECT_FALSE(says_none());
  for (const char* query : {"no shortcut is called this", "split"}) {
    SCOPED_TRACE(query);
    gtk_editable_set_text(GTK_EDITABLE(entries[0]), query);
    EXPECT_EQ(grids(), 0u);
    EXPECT_TRUE(says_none());
  }
  gtk_editable_set_text(GTK_EDITABLE(entries[0]), "  ");
  EXPECT_EQ(grids(), all);
  EXPECT_FALSE(says_none());
  // Key words find a shortcut by its keys, in any order and spelling of the modifier.
  auto shown_titles = [&] {
    std::vector<std::string> titles;
    for (GtkWidget* w : widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) {
           return GTK_IS_LABEL(w) && GTK_IS_GRID(gtk_widget_get_parent(w)) && !gtk_widget_has_css_class(w, "dialog-hint");
         }))
      if (gtk_widget_is_visible(w)) titles.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    return titles;
  };
  for (const char* query : {"ctrl t", "T CTRL", "control+t"}) {
    SCOPED_TRACE(query);
    gtk_editable_set_text(GTK_EDITABLE(entries[0]), query);
    const auto titles = shown_titles();
    EXPECT_NE(std::ranges::find(titles, "New tab"), titles.end());
    EXPECT_EQ(std::ranges::find(titles, "Close tab"), titles.end()) << "Ctrl+W has no T";
  }
  answer(dialog, "Close");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
}

// The shortcuts list as drawn: its rows stand off the frame of the list, and each category's
// heading reads as a heading, apart from the rows of the category above it.
TEST_F(ActionHandlers, KeyboardShortcutsListStandsOffItsFrameUnderHeadings) {
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  activate(window, "keyboard-shortcuts");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
  std::vector<GtkWidget*> grids;
  ASSERT_TRUE(wait_until([&] {
    grids = widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_GRID(w) && gtk_widget_get_mapped(w); });
    return grids.size() >= 2;
  }));
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  wait_until([] { return false; }, 200);
  GtkWidget* frame = gtk_widget_get_ancestor(grids[0], GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(frame, nullptr);
  auto bounds = [&](GtkWidget* w) {
    graphene_rect_t r{};
    EXPECT_TRUE(gtk_widget_compute_bounds(w, GTK_WIDGET(dialog), &r));
    return r;
  };
  const graphene_rect_t list = bounds(frame), rows = bounds(grids[0]);
  EXPECT_GE(rows.origin.x - list.origin.x, 8.f) << "rows against the list's left";
  EXPECT_GE(list.origin.x + list.size.width - (rows.origin.x + rows.size.width), 8.f) << "rows against the list's right";
  // The heading of the second category: marked as one, and clear of the rows above it.
  GtkWidget* heading = gtk_widget_get_prev_sibling(grids[1]);
  ASSERT_TRUE(GTK_IS_LABEL(heading));
  EXPECT_TRUE(gtk_widget_has_css_class(heading, "section-heading")) << gtk_label_get_text(GTK_LABEL(heading));
  EXPECT_GE(bounds(heading).origin.y - (rows.origin.y + rows.size.height), 14.f) << "a heading close under rows";
  answer(dialog, "Close");
}

TEST_F(ActionHandlers, LocationAndSearchTakeTheirEntriesUnlessADialogCovers) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  activate_text(window, "go-to", uri_of(folder_));
  activate(window, "location");
  TwAddressBar* bar = w.parts().address_bar;
  ASSERT_NE(bar, nullptr);
  // The entry holds the editable form: a local folder's path.
  EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(AddressBar::entry(bar)))), folder_.string());
  GtkSearchEntry* search = SearchBox::entry(w.parts().search_box);
  gtk_editable_set_text(GTK_EDITABLE(search), "report");
  activate(window, "close-search");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(search)), "");

  // A dialog over the window keeps the focus where it is.
  activate(window, "select-matching");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  GtkWidget* before = gtk_window_get_focus(GTK_WINDOW(window));
  activate(window, "search");
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), before);
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
}

TEST_F(ActionHandlers, PinsAndFavoritesAreKeptInTheSettings) {
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = false;
    p.home_quick_access = true;  // "tw:home" is then the Home page
  });
  const std::string address = uri_of(folder_);
  activate_text(window, "add-to-favorites", address);
  activate_text(window, "add-to-favorites", address);
  const auto favorites = [&]() -> std::size_t {
    const auto json = settings_file();
    if (!json.contains("preferences") || !json["preferences"].contains("favorites")) return 0;
    return json["preferences"]["favorites"].size();
  };
  ASSERT_TRUE(wait_until([&] { return favorites() == 1; }));
  activate_text(window, "remove-from-favorites", address);
  EXPECT_TRUE(wait_until([&] { return favorites() == 0; }));

  const auto store = AppContext::of(BrowserWindow::of(window).context()).settings();
  const auto settled = [&] { return !store->worker_busy() && store->pending_count() == 0; };
  activate_text(window, "pin-location", address);
  ASSERT_TRUE(wait_until(settled));
  ASSERT_EQ(settings_file()["pins"].size(), 1u);
  // A pin asked while an unpin is still being saved is not taken for one already there: both go
  // straight to the window's actions, with no main-loop turn between them.
  g_action_group_activate_action(G_ACTION_GROUP(window), "unpin", g_variant_new_string(address.c_str()));
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-location", g_variant_new_string(address.c_str()));
  ASSERT_TRUE(wait_until(settled));
  EXPECT_EQ(settings_file()["pins"].size(), 1u) << settings_file().dump();
  activate_text(window, "unpin", address);
  ASSERT_TRUE(wait_until(settled));
  ASSERT_TRUE(settings_file()["pins"].empty());

  // "pin-folder" pins the folder shown, never the Home page. A pin asked while the last one
  // still runs is refused, so the first must have ended (its settings write comes before).
  ASSERT_TRUE(wait_until([&] { return !pin_in_progress(BrowserWindow::of(window)); }));
  BrowserWindow::of(window).navigate_to("tw:home");
  ASSERT_TRUE(wait_until([&] { return BrowserWindow::of(window).current_location() == "tw:home"; }));
  activate(window, "pin-folder");
  BrowserWindow::of(window).navigate_to(address);
  ASSERT_TRUE(wait_until([&] { return BrowserWindow::of(window).current_location() == address; }));
  activate(window, "pin-folder");
  ASSERT_TRUE(wait_until([&] {
    const auto json = settings_file();
    return json.contains("pins") && json["pins"].size() == 1;
  })) << settings_file().dump() << " " << BrowserWindow::of(window).last_toast();
  EXPECT_NE(settings_file()["pins"].dump().find(address), std::string::npos);
  EXPECT_TRUE(BrowserWindow::of(window).toasts().empty());
  // The bookmarks mirror is written after the settings; let it land before the folder goes.
  const auto mirror_pending = [&] {
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename().string().starts_with(".tidewell-bookmarks-")) return true;
    return false;
  };
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(wait_until([&] { return !mirror_pending(); }));
    g_usleep(5000);
    g_main_context_iteration(nullptr, FALSE);
  }
}

TEST_F(ActionHandlers, ColumnCommandsActOnTheActivePanesDetailsView) {
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  const fs::path files = folder_ / "files";
  fs::create_directories(files / "sub");
  std::ofstream(files / "a.txt") << "a";
  std::ofstream(files / "b.txt") << std::string(3000, 'b');
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_FALSE(browser.navigate_to(uri_of(files)));
  TwFolderPane* pane = browser.parts().folder_pane;
  TwDetailsView* view = nullptr;
  ASSERT_TRUE(wait_until([&] {
    view = FolderPaneWidget::details_view(pane);
    return view != nullptr && FolderPane::of(pane).state() == PaneState::Listing &&
           FolderPane::of(pane).items_view() == GTK_WIDGET(DetailsView::column_view(view)) &&
           FolderPane::of(pane).item_count() == 3;
  }));
  const std::vector<DetailsColumn> before = DetailsView::chosen_columns(view);
  activate_text(window, "details-column", "bogus");
  EXPECT_EQ(DetailsView::chosen_columns(view), before) << "unknown columns are refused";
  activate_text(window, "details-column", "created");
  std::vector<DetailsColumn> with_created = before;
  with_created.push_back(DetailsColumn::Created);
  EXPECT_EQ(DetailsView::chosen_columns(view), with_created);
  activate_text(window, "details-column", "created");
  EXPECT_EQ(DetailsView::chosen_columns(view), before);

  activate_text(window, "fit-column", "size");
  const auto saved = DetailsView::column_widths_to_save(view);
  const auto size = std::ranges::find(saved, width_field(DetailsColumn::Size), &std::pair<std::size_t, std::uint32_t>::first);
  ASSERT_NE(size, saved.end()) << "a fitted column is stored";
  EXPECT_EQ(int(size->second),
            gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, DetailsColumn::Size)) -
                column_adjustment(DetailsColumn::Size));
  activate(window, "fit-all-columns");
  EXPECT_GE(gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, DetailsColumn::Name)), 142);

  // Choose Details opens over the window; Cancel changes nothing.
  activate(window, "choose-details");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_EQ(DetailsView::chosen_columns(view), before);

  // OK applies what the dialog shows: a row ticked there comes into the view.
  activate(window, "choose-details");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  std::optional<ChooseDetailsParts> parts = ChooseDetailsParts::find(dialog);
  ASSERT_TRUE(parts);
  GtkWidget* created = nullptr;
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(parts->list, i); ++i) {
    GtkWidget* check = gtk_list_box_row_get_child(row);
    if (GTK_IS_CHECK_BUTTON(check) && g_strcmp0(gtk_check_button_get_label(GTK_CHECK_BUTTON(check)), "Date created") == 0)
      created = check;
  }
  ASSERT_NE(created, nullptr);
  ASSERT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(created)));
  ASSERT_TRUE(tw::testing::press(created));
  ASSERT_TRUE(wait_until([&] { return gtk_check_button_get_active(GTK_CHECK_BUTTON(created)); }));
  answer(dialog, "OK");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_EQ(DetailsView::chosen_columns(view), with_created);
}

// The Windows-like Name width fixes an expanding Name column at 256 pixels of the text scale
// (plus its edge), and turning it off gives the column back only when it still has that width.
TEST_F(ActionHandlers, TheWindowsNameWidthFixesTheNameColumnAndGivesItBack) {
  struct Case {
    double scale;
    int width;
  } widths[] = {{1.0, 258}, {1.5, 386}, {0.0, 258}, {-2.0, 258}, {std::nan(""), 258}};
  for (const Case& c : widths) EXPECT_EQ(windows_name_width(c.scale), c.width) << c.scale;

  TwBrowserWindow* window = open();
  const fs::path files = folder_ / "names";
  fs::create_directories(files);
  std::ofstream(files / "a.txt") << "a";
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_FALSE(browser.navigate_to(uri_of(files)));
  TwFolderPane* pane = browser.parts().folder_pane;
  TwDetailsView* view = nullptr;
  ASSERT_TRUE(wait_until([&] { return (view = FolderPaneWidget::details_view(pane)) != nullptr; }));
  GtkColumnViewColumn* name = DetailsView::column_by_id(view, DetailsColumn::Name);
  ASSERT_NE(name, nullptr);
  gtk_column_view_column_set_fixed_width(name, -1);
  gtk_column_view_column_set_expand(name, TRUE);
  const int width = windows_name_width(DetailsView::text_scale(view));

  AppContext& context = AppContext::of(browser.context());
  PreferencesPatch on;
  on.name_column_windows_width = true;
  context.change_settings(std::move(on));
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().name_column_windows_width; }));
  context.broadcast_places_changed();
  EXPECT_FALSE(gtk_column_view_column_get_expand(name));
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(name), width);
  context.broadcast_places_changed();  // no change of the choice: nothing more happens
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(name), width);

  PreferencesPatch off;
  off.name_column_windows_width = false;
  context.change_settings(std::move(off));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().name_column_windows_width; }));
  context.broadcast_places_changed();
  EXPECT_TRUE(gtk_column_view_column_get_expand(name));
  EXPECT_EQ(gtk_column_view_column_get_fixed_width(name), -1);
}

}  // namespace
}  // namespace tw
