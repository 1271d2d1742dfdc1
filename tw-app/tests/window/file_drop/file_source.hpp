// Another window of the test with a drag source of files, for drags from outside the window
// under test.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"

namespace tw::testing {

// Another window with a drag source of files, placed at the screen's lower right.
class FileSource {
 public:
  explicit FileSource(const std::vector<std::filesystem::path>& paths, std::string title = "tw-file-source")
      : window_(gtk_window_new()), title_(std::move(title)) {
    gtk_window_set_title(GTK_WINDOW(window_), title_.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), 240, 160);
    GtkWidget* label = gtk_label_new("drag me");
    gtk_window_set_child(GTK_WINDOW(window_), label);
    GSList* files = nullptr;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) files = g_slist_prepend(files, g_file_new_for_path(it->c_str()));
    GdkFileList* list = gdk_file_list_new_from_list(files);
    GtkDragSource* drag = gtk_drag_source_new();
    gtk_drag_source_set_actions(drag, GDK_ACTION_COPY);
    GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
    gtk_drag_source_set_content(drag, content);
    g_object_unref(content);
    g_boxed_free(GDK_TYPE_FILE_LIST, list);
    g_slist_free_full(files, g_object_unref);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(drag));
    gtk_window_present(GTK_WINDOW(window_));
  }
  ~FileSource() { gtk_window_destroy(GTK_WINDOW(window_)); }
  bool ready() {
    if (!wait_for([&] { return gtk_widget_get_mapped(window_); }, 5000)) return false;
    if (!xdotool("search --sync --name '^" + title_ + "$' windowmove %1 1600 860")) return false;
    wait_for([] { return false; }, 500);
    return true;
  }
  static std::string point() { return "1720 940"; }

 private:
  GtkWidget* window_;
  std::string title_;
};

}  // namespace tw::testing
