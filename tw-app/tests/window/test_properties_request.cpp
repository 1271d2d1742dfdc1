// A request from another program for an item's Properties, carried out in a real window.
#include <filesystem>
#include <fstream>

#include "tw-app/properties/properties_window.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/properties_request/properties_request.hpp"

namespace tw {
namespace {

class PropertiesRequest : public WindowFixture {};

TEST_F(PropertiesRequest, TheFirstItemsPropertiesOpenAndNothingOrANonLocationOpensNone) {
  std::ofstream(folder_ / "report.txt") << "text";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWindow* shown = nullptr;
  open_properties_of_request(w, {uri_of(folder_ / "report.txt"), uri_of(folder_)}, [&](GtkWindow* p) { shown = p; });
  ASSERT_TRUE(wait_until([&] { return shown != nullptr; }, 5000));
  EXPECT_EQ(std::string(gtk_window_get_title(shown)), "report.txt Properties");
  EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(window));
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

}  // namespace
}  // namespace tw
