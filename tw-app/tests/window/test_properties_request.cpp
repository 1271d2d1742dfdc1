// A request from another program for an item's Properties, carried out in a real window.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/properties_request/properties_request.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class PropertiesRequest : public WindowFixture {};

TEST_F(PropertiesRequest, TheFirstItemsPropertiesOpenAndNothingOrANonLocationOpensNone) {
  std::ofstream(folder_ / "report.txt") << "text";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWindow* shown = nullptr;
  open_properties_of_request(w, {uri_of(folder_ / "report.txt"), uri_of(folder_)}, [&](GtkWindow* p) { shown = p; });
  ASSERT_TRUE(wait_until([&] { return shown != nullptr; }, 5000));
  // Named as the views name it: the extension is hidden with the window's extensions.
  ASSERT_FALSE(w.extensions_shown());
  EXPECT_EQ(std::string(gtk_window_get_title(shown)), "report Properties");
  EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(window)) << "placed over the window that asked";
  EXPECT_EQ(PropertiesWindow::current_tab_name(shown), "general");
  gtk_window_destroy(shown);

  struct Case {
    std::vector<std::string> addresses;
    bool toast;
  };
  for (const Case& c : {Case{{}, false}, Case{{"file://srv/x"}, true}}) {
    bool opened = false;
    const std::size_t toasts = w.toasts().size();
    open_properties_of_request(w, c.addresses, [&](GtkWindow*) { opened = true; });
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(opened);
    EXPECT_EQ(w.toasts().size(), toasts + (c.toast ? 1 : 0));
  }
}

// With connections to shares allowed, a folder on a server that is not mounted opens once the
// server is mounted, as the folder it is (a folder has no Details page).
TEST_F(PropertiesRequest, AFolderOnAServerThatIsNotMountedOpensOnceMounted) {
  fs::create_directories(folder_ / "albums");
  show_sftp_through_localtest();
  unmount_localtest();
  ASSERT_FALSE(localtest_mounted());
  TwBrowserWindow* window = open_window([](Preferences& p) { p.connect_external_shares = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string server = "sftp://tw-staging" + (folder_ / "albums").string();
  GtkWindow* shown = nullptr;
  open_properties_of_request(w, {server}, [&](GtkWindow* p) { shown = p; });
  ASSERT_TRUE(wait_until([&] { return shown != nullptr; }, 15000)) << w.last_toast();
  EXPECT_TRUE(localtest_mounted());
  EXPECT_EQ(std::string(gtk_window_get_title(shown)), "albums Properties");
  EXPECT_FALSE(PropertiesWindow::select_tab(shown, "details")) << "opened as a file";
  gtk_window_destroy(shown);
  unmount_localtest();
}

// Properties with nothing selected are of the shown place, never of the program's own pages;
// previous versions with several items selected are of the first one.
TEST_F(PropertiesRequest, TheWindowsPropertiesAreOfAPlaceOrOfTheFirstItemForVersions) {
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder_ / name) << name;
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  auto shown = [&] {
    return w.find_child_window([](GtkWindow* child) { return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr; });
  };
  for (const char* page : {"tw:pc", "tw:settings"}) {
    SCOPED_TRACE(page);
    ASSERT_EQ(w.navigate_to(page), std::nullopt);
    show_selection_properties(w, PropertiesTab::General);
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(shown(), nullptr);
  }
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(folder_) && pane.item_count() == 2; }));
  pane.select_uris({uri_of(folder_ / "a.txt"), uri_of(folder_ / "b.txt")});
  show_selection_properties(w, PropertiesTab::Versions);
  GtkWindow* properties = nullptr;
  ASSERT_TRUE(wait_until([&] { return (properties = shown()) != nullptr; }, 5000));
  EXPECT_EQ(std::string(gtk_widget_get_name(GTK_WIDGET(properties))), uri_of(folder_ / "a.txt"));
  gtk_window_destroy(properties);
}

// A direction override in a name cannot make it pass for another: the list, the Properties
// window and the delete question show the control as its code point.
TEST_F(PropertiesRequest, DirectionControlsInANameAreShownAsTheirCodePoints) {
  const std::string name = "photo\u202Egnp.sh";
  std::ofstream(folder_ / name) << "#!/bin/sh\n";
  TwBrowserWindow* window = open_window([](Preferences& p) { p.confirm_trash = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
  // What the cell's label shows in the real window.
  std::string shown;
  ASSERT_TRUE(wait_until([&] {
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      if (TW_IS_FILE_CELL(at) && gtk_widget_get_mapped(at)) shown = gtk_label_get_text(file_cell::name_label(TW_FILE_CELL(at)));
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr && shown.empty(); c = gtk_widget_get_next_sibling(c))
        walk(c);
    };
    walk(GTK_WIDGET(w.parts().folder_pane));
    return !shown.empty();
  }));
  EXPECT_TRUE(shown == "photo<U+202E>gnp" || shown == "photo<U+202E>gnp.sh") << shown;

  GtkWindow* properties = nullptr;
  open_properties_of_request(w, {uri_of(folder_ / name)}, [&](GtkWindow* p) { properties = p; });
  ASSERT_TRUE(wait_until([&] { return properties != nullptr; }, 5000));
  EXPECT_NE(std::string(gtk_window_get_title(properties)).find("photo<U+202E>gnp"), std::string::npos)
      << gtk_window_get_title(properties);
  gtk_window_destroy(properties);

  pane.select_uris({uri_of(folder_ / name)});
  activate(window, "trash");
  TwDialog* asked = nullptr;
  ASSERT_TRUE(wait_until([&] { return (asked = shown_dialog()) != nullptr; }));
  const std::string texts = testing::texts_under(GTK_WIDGET(asked));
  EXPECT_NE(texts.find("photo<U+202E>gnp"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("\u202E"), std::string::npos) << "the control itself is not in the question";
  answer(asked, "No");
  EXPECT_TRUE(fs::exists(folder_ / name));
}

// Properties opened with Alt+Return is placed over the window that opened it and closes when that
// window is closed, a picker's as well.
TEST_F(PropertiesRequest, PropertiesClosesWithItsBrowserWindow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(folder_ / "report.txt") << "text";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(folder_) && pane.item_count() == 1; }));
  pane.select_uris({uri_of(folder_ / "report.txt")});
  // Without a window manager the keys go to the window under the pointer: the browser window's
  // far corner, clear of the Properties window that opens over it.
  const auto over_browser = [&] {
    return testing::pointer_to(GTK_WIDGET(window), gtk_widget_get_width(GTK_WIDGET(window)) - 10,
                               gtk_widget_get_height(GTK_WIDGET(window)) - 10) &&
           testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window)));
  };
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(window)) > 100; }));
  ASSERT_TRUE(over_browser());
  wait_until([] { return false; }, 200);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Return"));
  WeakObject<GtkWindow> properties;
  ASSERT_TRUE(wait_until([&] {
    for (GtkWindow* shown : w.child_windows())
      if (PropertiesWindow::of_widget(GTK_WIDGET(shown)) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(shown)))
        properties = WeakObject<GtkWindow>(shown);
    return bool(properties.lock());
  }, 5000));
  EXPECT_TRUE(std::string(gtk_window_get_title(properties.lock().get())).starts_with("report")) << "of the selected file";
  EXPECT_EQ(gtk_window_get_transient_for(properties.lock().get()), GTK_WINDOW(window)) << "placed over its browser window";

  // Ctrl+W on the window's only tab closes the window, and its Properties window with it.
  wait_until([] { return false; }, 500);
  ASSERT_TRUE(over_browser());
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 3000));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+w"));
  ASSERT_TRUE(wait_until([&] { return gtk_application_get_windows(app_) == nullptr; }, 5000)) << "the window closed";
  EXPECT_TRUE(wait_until([&] {
    Ref<GtkWindow> left = properties.lock();
    return !left || !gtk_widget_get_visible(GTK_WIDGET(left.get()));
  }, 5000)) << "Properties outlived its browser window";

  // A picker's Properties stay on top of the other program's dialog.
  TwBrowserWindow* picker = open_window();
  BrowserWindow::of(picker).enter_picker_mode("Open", folder_.string(), "");
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(picker)));
  GtkWindow* shown = present_location_properties(BrowserWindow::of(picker),
                                                 properties_request_for(uri_of(folder_ / "report.txt"), "report.txt", false),
                                                 PropertiesTab::General);
  EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(picker));
  WeakObject<GtkWindow> picker_properties(shown);
  gtk_window_close(GTK_WINDOW(picker));
  ASSERT_TRUE(wait_until([&] { return gtk_application_get_windows(app_) == nullptr; }, 5000)) << "the picker closed";
  EXPECT_TRUE(wait_until([&] {
    Ref<GtkWindow> left = picker_properties.lock();
    return !left || !gtk_widget_get_visible(GTK_WIDGET(left.get()));
  }, 5000)) << "a picker's Properties outlived the picker";
}

// A window whose last tab another window takes hands its Properties windows over: they stay
// open with the window that took the tab, and close with that one.
TEST_F(PropertiesRequest, PropertiesGoWithTheLastTabToTheWindowThatTakesIt) {
  std::ofstream(folder_ / "moved.txt") << "text";
  TwBrowserWindow* giver = open_window();
  TwBrowserWindow* taker = open_window();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(giver)));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(taker)));
  BrowserWindow& from = BrowserWindow::of(giver);
  GtkWindow* shown = present_location_properties(from, properties_request_for(uri_of(folder_ / "moved.txt"), "moved.txt", false),
                                                 PropertiesTab::General);
  ASSERT_NE(shown, nullptr);
  WeakObject<GtkWindow> properties(shown);
  ASSERT_TRUE(from.tabs().active());
  WeakObject<TwBrowserWindow> gone(giver);
  move_tab_out(from, *from.tabs().active(), GTK_WINDOW(taker));
  ASSERT_TRUE(wait_until([&] { return !gone.lock() || !gtk_widget_get_visible(GTK_WIDGET(gone.lock().get())); }, 5000))
      << "the window that gave its last tab closed";
  wait_until([] { return false; }, 300);
  ASSERT_TRUE(properties.lock()) << "Properties closed with the window that gave the tab";
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(properties.lock().get())));
  EXPECT_EQ(BrowserWindow::of(taker).child_window_count(), 1u);
  gtk_window_close(GTK_WINDOW(taker));
  EXPECT_TRUE(wait_until([&] {
    Ref<GtkWindow> left = properties.lock();
    return !left || !gtk_widget_get_visible(GTK_WIDGET(left.get()));
  }, 5000)) << "Properties outlived the window that took them";
}

}  // namespace
}  // namespace tw
