// Process entry of Tidewell.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "tw-app/window/browser_window.hpp"

namespace {

void on_activate(GtkApplication* application, gpointer) {
  GtkWindow* window = GTK_WINDOW(tw::BrowserWindow::create(application));
  gtk_window_present(window);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("Tidewell " TW_VERSION "\n", stdout);
      return 0;
    }
  }
  GtkApplication* application =
      gtk_application_new("io.orvalend.Development", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
