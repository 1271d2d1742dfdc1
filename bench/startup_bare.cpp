// The yardstick for start-up: a bare GTK 4 application window, built and started like the
// program, that writes the same trace lines on its way to the first painted frame ("painted"
// for the first window, "window-painted" for the windows its "new-window" action opens).
// With --widgets=N each window's content is built from one GtkBuilder template of plain rows,
// sized so that the window holds N widgets at its first frame, which it reports as
// "tw-startup widgets <count>".
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool first_window = true;
long wanted_widgets = 0;  // none: a label alone
long template_widgets = 0;
std::string ui;

// A row is a box of an icon, a label and a button (whose label is a widget of its own).
constexpr long kRowWidgets = 5;

void make_template(long widgets) {
  template_widgets = widgets;
  ui = "<interface><object class=\"GtkScrolledWindow\" id=\"content\"><child>"
       "<object class=\"GtkBox\"><property name=\"orientation\">vertical</property>";
  long left = widgets - 2;  // the scrolled window and the box; its viewport and bars are counted once painted
  for (long row = 0; left >= kRowWidgets; ++row, left -= kRowWidgets)
    ui += "<child><object class=\"GtkBox\"><child><object class=\"GtkImage\"><property name=\"icon-name\">"
          "folder</property></object></child><child><object class=\"GtkLabel\"><property name=\"label\">Item " +
          std::to_string(row) +
          "</property><property name=\"hexpand\">true</property></object></child><child><object class=\"GtkButton\">"
          "<property name=\"label\">Open</property></object></child></object></child>";
  for (; left > 0; --left) ui += "<child><object class=\"GtkLabel\"><property name=\"label\">-</property></object></child>";
  ui += "</object></child></object></interface>";
}

long widgets_in(GtkWidget* widget) {
  long n = 1;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    n += widgets_in(c);
  return n;
}

void mark(const char* step) {
  std::fprintf(stderr, "tw-startup %s %lld\n", step, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stderr);
}

void after_first_paint(GdkFrameClock* clock, gpointer step) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&after_first_paint), step);
  mark(static_cast<const char*>(step));
  if (wanted_widgets == 0) return;
  GtkWindow* window = nullptr;
  for (GList* w = gtk_window_list_toplevels(); w != nullptr; w = g_list_delete_link(w, w))
    if (gtk_widget_get_frame_clock(GTK_WIDGET(w->data)) == clock) window = GTK_WINDOW(w->data);
  if (window == nullptr) return;
  const long counted = widgets_in(GTK_WIDGET(window));
  std::fprintf(stderr, "tw-startup widgets %ld\n", counted);
  std::fflush(stderr);
  // What the window itself adds is known once it is painted: the later windows hold N exactly.
  if (counted != wanted_widgets) make_template(template_widgets + wanted_widgets - counted);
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
  if (wanted_widgets == 0) {
    gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("Tidewell"));
  } else {
    GtkBuilder* builder = gtk_builder_new_from_string(ui.c_str(), -1);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(gtk_builder_get_object(builder, "content")));
    g_object_unref(builder);
  }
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
  if (argc > 1 && std::string_view(argv[1]).starts_with("--widgets=")) {
    wanted_widgets = std::strtol(argv[1] + 10, nullptr, 10);
    make_template(wanted_widgets);
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  GtkApplication* application = gtk_application_new("io.orvalend.BareWindow", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
