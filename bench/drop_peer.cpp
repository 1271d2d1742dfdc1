// The other program of the drop benchmark: a small window titled "tw-drop-peer" whose drag
// offers every file of a folder as one GdkFileList, copy only, as another file manager or a
// desktop would. It prints "ready N" once its window is shown and runs until it is closed or
// its standard input ends.
// Usage: bench-drop-peer FOLDER
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

GdkFileList* files_of(const char* folder) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(folder, 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
  }
  std::ranges::sort(names);
  GSList* files = nullptr;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    gchar* path = g_build_filename(folder, it->c_str(), nullptr);
    files = g_slist_prepend(files, g_file_new_for_path(path));
    g_free(path);
  }
  GdkFileList* list = gdk_file_list_new_from_list(files);
  g_slist_free_full(files, g_object_unref);
  return list;
}

GdkContentProvider* on_prepare(GtkDragSource*, double, double, gpointer list) {
  return gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
}

void on_map(GtkWidget*, gpointer list) {
  std::printf("ready %u\n", g_slist_length(gdk_file_list_get_files(static_cast<GdkFileList*>(list))));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-drop-peer FOLDER\n");
    return 2;
  }
  gtk_init();
  GdkFileList* list = files_of(argv[1]);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "tw-drop-peer");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  GtkWidget* label = gtk_label_new("Drag these files");
  gtk_window_set_child(GTK_WINDOW(window), label);
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), list);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  g_signal_connect(window, "map", G_CALLBACK(on_map), list);
  g_signal_connect_swapped(window, "close-request", G_CALLBACK(g_main_loop_quit), loop);
  // The benchmark closing its end of the pipe ends the peer too.
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_HUP | G_IO_IN | G_IO_ERR),
                 +[](GIOChannel*, GIOCondition, gpointer loop) -> gboolean {
                   g_main_loop_quit(static_cast<GMainLoop*>(loop));
                   return G_SOURCE_REMOVE;
                 },
                 loop);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  g_io_channel_unref(input);
  gtk_window_destroy(GTK_WINDOW(window));
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  g_main_loop_unref(loop);
  return 0;
}
