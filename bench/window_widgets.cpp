// Prints the number of widgets a new browser window holds at its first painted frame: the
// second window of a warm bare application context, opened at the start location as the
// "new-window" action opens it. The window benchmark sizes its template window by it.
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>

#include "bench/bench_window.hpp"

namespace {

std::size_t widgets_in(GtkWidget* widget) {
  std::size_t n = 1;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    n += widgets_in(c);
  return n;
}

}  // namespace

int main() {
  gtk_init();
  gchar* made = g_dir_make_tmp("tw-bench-widgets-XXXXXX", nullptr);
  const std::filesystem::path base = made;
  g_free(made);
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", g_get_home_dir());
  if (shown.window == nullptr) bench::fail("the application could not register");
  // The first window settles as the benchmark lets the program's settle.
  (void)bench::spin_until([] { return false; }, 1.0);
  tw::AppContext& context = tw::AppContext::of(shown.state->context());
  TwBrowserWindow* second = context.new_window(context.application(), context.start_location());
  bool painted = false;
  g_signal_connect(GTK_WIDGET(second), "map", G_CALLBACK(+[](GtkWidget* widget, gpointer flag) {
                     g_signal_connect_swapped(gtk_widget_get_frame_clock(widget), "after-paint",
                                              G_CALLBACK(+[](gpointer flag) { *static_cast<bool*>(flag) = true; }),
                                              flag);
                   }),
                   &painted);
  gtk_window_present(GTK_WINDOW(second));
  if (!bench::spin_until([&] { return painted; }, 30)) bench::fail("the new window never painted");
  std::printf("%zu\n", widgets_in(GTK_WIDGET(second)));
  std::fflush(stdout);
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  std::_Exit(0);  // the windows' own teardown is no part of the figure
}
