// The yardstick for start-up: a bare GTK 4 application window, built and started like the
// program, that writes the same trace lines on its way to the first painted frame ("painted"
// for the first window, "window-painted" for the windows its "new-window" action opens).
#include <gtk/gtk.h>

#include <cstdio>

namespace {

bool first_window = true;

void mark(const char* step) {
  std::fprintf(stderr, "tw-startup %s %lld\n", step, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stderr);
}

void after_first_paint(GdkFrameClock* clock, gpointer step) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&after_first_paint), step);
  mark(static_cast<const char*>(step));
}

void on_first_map(GtkWidget* widget, gpointer step) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&on_first_map), step);
  g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint", G_CALLBACK(after_first_paint), step);
}

void open_window(GtkApplication* application) {
  const char* step = first_window ? "painted" : "window-painted";
  first_window = false;
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 810);
  gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("Tidewell"));
  g_signal_connect(window, "map", G_CALLBACK(on_first_map), const_cast<char*>(step));
  gtk_window_present(GTK_WINDOW(window));
}

void on_activate(GtkApplication* application, gpointer) { open_window(application); }

void on_startup(GtkApplication* application, gpointer) {
  GSimpleAction* action = g_simple_action_new("new-window", nullptr);
  g_signal_connect_swapped(action, "activate", G_CALLBACK(open_window), application);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  GtkApplication* application = gtk_application_new("io.orvalend.BareWindow", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
