// The file-action tests' fixture: a window at a folder, its clipboard, bin and dialogs.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>
#include <algorithm>
#include <format>
#include <functional>
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/window/file_ops/action_states.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/rename_conflict.hpp"
#include "tw-app/window/file_ops/journal.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/paste.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/format/number_text.hpp"

namespace tw {

class FileActions : public ActionHandlers {
 protected:
  // Copies the file (shown in the window), goes to the folder and pastes there.
  void copy_and_paste(TwBrowserWindow* window, const fs::path& file, const fs::path& folder) {
    BrowserWindow& shown = BrowserWindow::of(window);
    select(show_files(window, {file}), {0});
    activate(window, "copy");
    ASSERT_EQ(shown.navigate_to(uri_of(folder)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return shown.current_location() == uri_of(folder); }));
    activate(window, "paste");
  }
  // A real copy that stays running: the jobs panel asks about its one file. `release_held_copy`
  // answers Skip and waits for the copy to end.
  void start_held_copy(TwBrowserWindow* window) {
    ASSERT_TRUE(testing::start_held_copy(BrowserWindow::of(window), folder_)) << "the window does not count its running copy";
  }
  void release_held_copy(TwBrowserWindow* window) { ASSERT_TRUE(testing::release_held_copy(BrowserWindow::of(window))); }
  TwBrowserWindow* open_at(const fs::path& folder, const std::function<void(Preferences&)>& more = {}) {
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.confirm_finished_actions = false;
      if (more) more(p);
    });
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder); }));
    return window;
  }
  // A shown window, titled for xdotool, on a new folder of three photos, with the command that
  // gathers a selection into a new folder turned on.
  TwBrowserWindow* open_on_three_photos(const fs::path& here, const char* title) {
    fs::create_directories(here);
    for (const char* name : {"beach.jpg", "dune.jpg", "pier.jpg"}) std::ofstream(here / name) << "\xFF\xD8\xFF";
    TwBrowserWindow* window = open_at(here, [](Preferences& p) { p.linux_file_manager_commands = true; });
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
    gtk_window_present(GTK_WINDOW(window));
    FolderPane& pane = FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
    const bool shown = wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && pane.item_count() == 3; });
    return shown ? window : nullptr;
  }
  // Ctrl+A on the focused items view of the window with that title; true once all are selected.
  bool select_all_by_keys(TwBrowserWindow* window, const char* title) {
    BrowserWindow& w = BrowserWindow::of(window);
    FolderPane::of(w.parts().folder_pane).focus_items();
    const std::string focus = std::string("search --sync --name '^") + title + "$' windowfocus --sync";
    return testing::xdotool(focus) && testing::xdotool("key --clearmodifiers ctrl+a") &&
           wait_until([&] { return selected_item_addresses(w).size() == 3; });
  }
  // The names in a folder, sorted.
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The items the desktop's bin service lists.
  static std::size_t bin_count() {
    GFile* bin = g_file_new_for_uri("trash:///");
    GFileEnumerator* children = g_file_enumerate_children(bin, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE,
                                                          nullptr, nullptr);
    std::size_t count = 0;
    GFileInfo* info = nullptr;
    while (children && (info = g_file_enumerator_next_file(children, nullptr, nullptr)) != nullptr) {
      ++count;
      g_object_unref(info);
    }
    if (children) g_object_unref(children);
    g_object_unref(bin);
    return count;
  }
  bool idle(TwBrowserWindow* window) {
    return wait_until([&] { return !BrowserWindow::of(window).file_operations_running(); });
  }
  // The inline name editor that holds the focus, if any.
  static GtkWidget* focused_rename_field(TwBrowserWindow* window) {
    GtkWidget* editor = nullptr;
    for (GtkWidget* at = gtk_window_get_focus(GTK_WINDOW(window)); at != nullptr; at = gtk_widget_get_parent(at))
      if (gtk_widget_has_css_class(at, "rename-field")) editor = at;
    return editor;
  }
  // The title and the text of the message shown on the window's dialog layer, if any.
  static std::pair<std::string, std::string> shown_message(TwBrowserWindow* window) {
    TwDialogFrame* frame = DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame();
    if (frame == nullptr) return {};
    DialogFrame& f = DialogFrame::of(frame);
    std::string text;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(f.body())); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_LABEL(c)) text += gtk_label_get_text(GTK_LABEL(c));
    return {gtk_label_get_text(f.title_label()), text};
  }
  void select(GtkMultiSelection* selection, std::initializer_list<guint> positions) {
    gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(selection));
    for (guint p : positions) gtk_selection_model_select_item(GTK_SELECTION_MODEL(selection), p, FALSE);
  }
};

}  // namespace tw
