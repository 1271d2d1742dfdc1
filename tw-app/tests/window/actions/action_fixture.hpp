// The fixture of the handler tests: a window of a real context, its actions activated through
// their export on the session bus, with the dialogs, the clipboard and a pane's files at hand.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"

namespace tw {

namespace fs = std::filesystem;

class ActionHandlers : public WindowFixture {
 protected:
  TwBrowserWindow* open(const std::function<void(Preferences&)>& prefs = {}) { return open_window(prefs); }
  std::string state(TwBrowserWindow* window, const char* name) { return describe_all(window).at(name).state; }
  // Stores the change as the settings page does, behind the window's actions.
  void store_preferences(TwBrowserWindow* window, const PreferencesPatch& patch) {
    AppContext::of(BrowserWindow::of(window).context()).queue_settings_transaction([patch](Settings& s) -> SettingsResult {
      auto applied = Settings::apply_patch(s, patch);
      if (!applied) return std::unexpected(applied.error());
      return {};
    }, window);
  }
  nlohmann::json settings_file() {
    std::ifstream in(folder_ / "settings.json");
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in, nullptr, false);
  }
  // Waits until the settings file shows the preference with the value.
  bool stored(const char* key, const nlohmann::json& value) {
    return wait_until([&] {
      const auto json = settings_file();
      return json.contains("preferences") && json["preferences"].contains(key) && json["preferences"][key] == value;
    });
  }
  // The clipboard as another program reads it.
  std::string clipboard(const char* mime = nullptr) {
    const std::string reader = std::string(g_getenv("TW_BUILD_ROOT")) + "/tw-app/tests/window/actions/tw-clipboard-reader";
    GSubprocess* process = mime ? g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, reader.c_str(), mime, nullptr)
                                : g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, reader.c_str(), nullptr);
    if (process == nullptr) return "<no reader>";
    std::string out;
    bool done = false;
    struct Wait {
      std::string* out;
      bool* done;
    } wait{&out, &done};
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* w = static_cast<Wait*>(data);
          gchar* text = nullptr;
          if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &text, nullptr, nullptr) && text)
            *w->out = text;
          g_free(text);
          *w->done = true;
        },
        &wait);
    wait_until([&] { return done; }, 8000);
    g_object_unref(process);
    return out;
  }
  // A new folder on a file system without a Recycle Bin for the test user (the shared tmpfs),
  // none where there is no such place; the caller removes it.
  static std::optional<fs::path> place_without_recycle_bin() {
    char pattern[] = "/dev/shm/tw-no-bin-XXXXXX";
    if (g_mkdtemp(pattern) == nullptr) return std::nullopt;
    GFile* folder = g_file_new_for_path(pattern);
    GFileInfo* info = g_file_query_info(folder, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH, G_FILE_QUERY_INFO_NONE, nullptr,
                                        nullptr);
    const bool can_trash = info == nullptr || g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
    if (info != nullptr) g_object_unref(info);
    g_object_unref(folder);
    if (!can_trash) return fs::path(pattern);
    fs::remove_all(pattern);
    return std::nullopt;
  }
  // A tool's standard output, or nothing when it cannot run or fails.
  static std::optional<std::string> tool_output(const std::vector<std::string>& args) {
    std::vector<const gchar*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = -1;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, &out, nullptr, &status, nullptr);
    std::string text = out != nullptr ? out : "";
    g_free(out);
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    return text;
  }
  // Presses the button of that label on the panel's failure page with the pointer; false when
  // there is none or a person could not press it (which fails the test).
  static bool press_on_failure_page(TwTransferPanel* panel, const char* label) {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> look = [&](GtkWidget* at) {
      if (GTK_IS_BUTTON(at) && gtk_button_get_label(GTK_BUTTON(at)) != nullptr &&
          std::string(gtk_button_get_label(GTK_BUTTON(at))) == label)
        found = at;
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) look(c);
    };
    if (GtkWidget* page = TransferPanel::failure_page(panel)) look(page);
    return found != nullptr && tw::testing::press(found);
  }
  // A shown window whose home page lists the Quick access folders.
  TwBrowserWindow* open_with_quick_access() {
    TwBrowserWindow* window = open([](Preferences& p) {
      p.confirm_finished_actions = false;
      p.home_quick_access = true;
    });
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    return window;
  }
  // The Quick access tile of that address on the home page the active pane shows, or null.
  static GtkFlowBoxChild* home_tile(BrowserWindow& window, const std::string& address) {
    TwFolderPane* pane = active_pane(window);
    if (pane == nullptr || FolderPane::of(pane).state() != PaneState::Landing) return nullptr;
    GtkFlowBoxChild* tile = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_FLOW_BOX_CHILD(c) && address == gtk_widget_get_name(c)) tile = GTK_FLOW_BOX_CHILD(c);
        walk(c);
      }
    };
    walk(GTK_WIDGET(FolderPane::of(pane).landing()));
    return tile;
  }
  // Presses the home page's Favorites tab, beside which a chosen tile is changed as an item;
  // false when the page does not show it afterwards.
  static bool show_home_favourites(BrowserWindow& window) {
    TwFolderPane* pane = active_pane(window);
    if (pane == nullptr) return false;
    GtkBox* landing = FolderPane::of(pane).landing();
    const auto shown = [&] { return gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown"); };
    if (shown()) return true;
    GtkWidget* tab = home_first_with_class(GTK_WIDGET(landing), "home-tab-favorites");
    return tab != nullptr && testing::press(tab) && wait_until(shown);
  }
  // The active pane shows the files in a list view, the least view a test can give it.
  GtkMultiSelection* show_files(TwBrowserWindow* window, const std::vector<fs::path>& paths) {
    GListStore* store = g_list_store_new(G_TYPE_FILE);
    for (const fs::path& p : paths) {
      GFile* file = g_file_new_for_path(p.c_str());
      g_list_store_append(store, file);
      g_object_unref(file);
    }
    GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(store));
    GtkWidget* view = gtk_list_view_new(GTK_SELECTION_MODEL(selection), nullptr);
    GtkStack* views = FolderPaneWidget::views(BrowserWindow::of(window).panes().front());
    gtk_stack_add_named(views, view, "test-files");
    gtk_stack_set_visible_child(views, view);
    return selection;
  }
};

// Every visible widget of a type under a root, in tree order.
template <typename Check>
std::vector<GtkWidget*> widgets_of(GtkWidget* root, Check check) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (check(child) && gtk_widget_get_visible(child)) out.push_back(child);
    auto inner = widgets_of(child, check);
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

}  // namespace tw
