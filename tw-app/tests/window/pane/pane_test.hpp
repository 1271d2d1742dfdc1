// A real window over real folders for the pane's tests: its actions asked over the bus as
// another program would, and its start pane.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {

namespace fs = std::filesystem;
using test::number_from_command;
using test::uri_of;

class PaneWindowTest : public WindowFixture {
 protected:
  TwBrowserWindow* open() { return open_window(preferences_); }
  // A new window that lists the folder with that many items; the folder is dated back first,
  // so that its new watch does not list it once more.
  TwBrowserWindow* open_at(const fs::path& folder, guint items) {
    test::date_back(folder);
    TwBrowserWindow* window = open();
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder)), std::nullopt);
    EXPECT_TRUE(listed(window, folder, items));
    return window;
  }
  bool listed(TwBrowserWindow* window, const fs::path& folder, guint items) {
    if (wait_until([&] { return pane(window).listed_address() == uri_of(folder) && pane(window).item_count() == items; }))
      return true;
    std::string names;
    for (const auto& e : fs::directory_iterator(folder)) names += " " + e.path().filename().string();
    ADD_FAILURE() << "listed " << pane(window).listed_address() << " with " << pane(window).item_count() << " items, not "
                  << uri_of(folder) << " with " << items << "; it holds" << names;
    return false;
  }
  static FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(BrowserWindow::of(window).parts().folder_pane); }
  // Shows the window at a size that holds the whole home page, with the test folder pinned as
  // "Shelf", at tw:home; gives the page's box, or null when it could not be shown.
  GtkBox* show_home_with_shelf(TwBrowserWindow* window) {
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 800);
    if (!testing::present_and_wait(GTK_WIDGET(window))) return nullptr;
    BrowserWindow& w = BrowserWindow::of(window);
    AppContext::of(w.context()).known_folders.push_back({"Shelf", folder_.string(), -1});
    if (w.navigate_to("tw:home") != std::nullopt) return nullptr;
    return pane(window).landing();
  }
  // The preferences the windows of a test start with.
  std::function<void(Preferences&)> preferences_;
};

// The addresses a drag's content carries as a file list; empty when it carries none.
inline std::vector<std::string> dragged_file_uris(GdkContentProvider* content) {
  std::vector<std::string> uris;
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_FILE_LIST);
  if (content != nullptr && gdk_content_provider_get_value(content, &value, nullptr)) {
    GSList* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(&value)));
    for (GSList* at = files; at != nullptr; at = at->next) {
      char* uri = g_file_get_uri(G_FILE(at->data));
      uris.emplace_back(uri);
      g_free(uri);
    }
    g_slist_free(files);
  }
  g_value_unset(&value);
  return uris;
}

}  // namespace tw
