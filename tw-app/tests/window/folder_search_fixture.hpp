// The fixture of the window search tests: a window of a real context, its search cache over a
// real index in the private HOME, and the readers of what the search shows.
#pragma once

#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <format>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <set>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/saved_searches.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/keep_top.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/tests/support/name_marks.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/result_location.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/search_box/search_chrome.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"

namespace tw {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class FolderSearch : public WindowFixture {
 protected:
  TwBrowserWindow* open(const std::function<void(Preferences&)>& prefs = {}) { return open_window(prefs); }
  static Names shown_names(TwFolderPane* pane) {
    Names names;
    for (guint i = 0; i < FolderPane::of(pane).item_count(); ++i) names.push_back(FolderPane::of(pane).entry_at(i)->name);
    std::ranges::sort(names);
    return names;
  }
  // A folder of the home folder with "report.txt", "notes.txt" and "deep/report-old.txt".
  static fs::path report_tree(const char* name) {
    const fs::path tree = fs::path(g_get_home_dir()) / name;
    fs::create_directories(tree / "deep");
    for (const char* file : {"report.txt", "notes.txt", "deep/report-old.txt"}) std::ofstream(tree / file) << "x";
    return tree;
  }
  TwFolderPane* show(TwBrowserWindow* window, const fs::path& folder, guint items) {
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    TwFolderPane* pane = active_pane(w);
    EXPECT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == items; }, 30000)) << folder;
    return pane;
  }
  // The folder becomes a cache root and is scanned.
  static bool cached(SearchCache& cache, const fs::path& folder) {
    std::optional<SearchCacheResult<void>> added;
    cache.add_root(uri_of(folder), "", false, [&](SearchCacheResult<void> r) { added = std::move(r); });
    if (!wait_until([&] { return added.has_value(); }, 30000) || !*added) return false;
    return wait_until([&] {
      auto snapshot = cache.roots_snapshot();
      return snapshot && std::ranges::any_of(snapshot->roots, [&](const IndexRoot& root) {
               return root.uri.starts_with(uri_of(folder)) && root.status == RootStatus::Ready;
             });
    }, 30000);
  }
  // A window that shows every match, with `tree` a scanned cache root; null if it could not be.
  TwBrowserWindow* open_showing_every_match(const fs::path& tree) {
    return open_over_cached(tree, [](Preferences& prefs) { prefs.show_all_search_matches = true; });
  }
  // A window with `tree` a scanned cache root; null if it could not be.
  TwBrowserWindow* open_over_cached(const fs::path& tree, const std::function<void(Preferences&)>& prefs = {}) {
    TwBrowserWindow* window = open(prefs);
    const auto& cache = AppContext::of(BrowserWindow::of(window).context()).search_cache;
    if (cache && cached(*cache, tree)) return window;
    gtk_window_destroy(GTK_WINDOW(window));
    return nullptr;
  }
  // The cache has read its roots and none of them is waiting for or in a scan.
  static bool index_settled(BrowserWindow& w) {
    const auto& cache = AppContext::of(w.context()).search_cache;
    return cache && wait_until([&] {
      auto snapshot = cache->roots_snapshot();
      return snapshot && std::ranges::none_of(snapshot->roots, [](const IndexRoot& root) {
               return root.status == RootStatus::Queued || root.status == RootStatus::Indexing;
             });
    }, 30000);
  }
  // Each cache root's scan generation: a root scanned again gets a new one.
  static std::map<std::string, std::optional<std::string>> root_scans(BrowserWindow& w) {
    std::map<std::string, std::optional<std::string>> scans;
    if (auto snapshot = AppContext::of(w.context()).search_cache->roots_snapshot())
      for (const IndexRoot& root : snapshot->roots) scans[root.uri] = root.generation;
    return scans;
  }
  // Colour tags switched as the settings page stores it, announced to the windows.
  static void store_colour_tags(BrowserWindow& w, TwBrowserWindow* window, bool on) {
    AppContext::of(w.context()).queue_settings_transaction([on](Settings& s) -> SettingsResult {
      PreferencesPatch patch;
      patch.colour_tags = on;
      auto applied = Settings::apply_patch(s, patch);
      if (!applied) return std::unexpected(applied.error());
      return {};
    }, window);
  }
  // The byte ranges drawn marked in the name cell showing `name`, or none without such a cell.
  static std::optional<std::vector<std::pair<int, int>>> marked_in_cell(GtkWidget* root, const char* name) {
    if (TW_IS_FILE_CELL(root)) {
      GtkLabel* label = file_cell::name_label(TW_FILE_CELL(root));
      if (std::string_view(gtk_label_get_text(label)) != name) return std::nullopt;
      // What is drawn, as long as a new layout of the name would draw the same.
      const auto drawn = test::marked_ranges(pango_layout_get_attributes(gtk_label_get_layout(label)));
      if (drawn != test::marked_ranges(gtk_label_get_attributes(label))) return std::vector<std::pair<int, int>>{{-1, -1}};
      return drawn;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child))
      if (auto found = marked_in_cell(child, name)) return found;
    return std::nullopt;
  }
  // The name label showing `name`, or null.
  static GtkLabel* name_label_of(GtkWidget* root, const char* name) {
    if (TW_IS_FILE_CELL(root)) {
      GtkLabel* label = file_cell::name_label(TW_FILE_CELL(root));
      return std::string_view(gtk_label_get_text(label)) == name ? label : nullptr;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child))
      if (GtkLabel* found = name_label_of(child, name)) return found;
    return nullptr;
  }
  // The pixel columns of the label drawn in the marks' yellow, as its last frame showed them.
  static int drawn_mark_columns(GtkLabel* label) {
    const std::vector<guchar> px = test::widget_pixels(GTK_WIDGET(label));
    const int width = gtk_widget_get_width(GTK_WIDGET(label)), height = gtk_widget_get_height(GTK_WIDGET(label));
    int columns = 0;
    for (int x = 0; x < width && !px.empty(); ++x)
      for (int y = 0; y < height; ++y) {
        const guchar* p = &px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];  // B, G, R, A
        if (p[3] > 200 && p[2] > 230 && p[1] > 200 && p[1] < 230 && p[0] < 110) {
          ++columns;
          break;
        }
      }
    return columns;
  }
  // The pixel columns the label's layout gives the byte ranges.
  static int mark_columns(GtkLabel* label, const std::vector<std::pair<int, int>>& ranges) {
    PangoLayout* layout = gtk_label_get_layout(label);
    int columns = 0;
    for (const auto& [from, to] : ranges) {
      PangoRectangle start{}, end{};
      pango_layout_index_to_pos(layout, from, &start);
      pango_layout_index_to_pos(layout, to, &end);
      columns += PANGO_PIXELS(end.x) - PANGO_PIXELS(start.x);
    }
    return columns;
  }
  // The window shown and focused as a person's, its search box holding the keyboard focus.
  static GtkWidget* focus_search_box(TwBrowserWindow* window, const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    if (!testing::present_and_wait(GTK_WIDGET(window)) ||
        !testing::xdotool("search --sync --name " + title + " windowfocus --sync"))
      return nullptr;
    GtkWidget* entry = GTK_WIDGET(SearchBox::entry(BrowserWindow::of(window).parts().search_box));
    gtk_widget_grab_focus(entry);
    return entry;
  }
  static std::string counts(BrowserWindow& w) { return gtk_label_get_text(StatusBar::counts(w.parts().status_bar)); }
  static bool settled(BrowserWindow& w) { return !search_busy(w); }
};

}  // namespace tw
