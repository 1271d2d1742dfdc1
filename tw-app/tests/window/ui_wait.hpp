// Spinning the main loop until a condition holds, for window tests.
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tw-app/tests/support/have_xdotool.hpp"

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw::testing {

inline bool wait_for(const std::function<bool()>& done, int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// Dispatches what is ready until nothing is, for at most `ms`: an animation on a loaded machine
// can keep a frame always due, and an unbounded drain then never returns.
inline void drain_pending(int ms = 2000) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_main_context_iteration(nullptr, FALSE) && g_get_monotonic_time() < end) {
  }
}

// Spins the loop until `count` has stayed the same for `quiet_ms` (a page no longer drawn
// again, say); false when it still changes after `ms`.
inline bool wait_until_unchanged(const std::function<std::uint64_t()>& count, int quiet_ms, int ms = 10000) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  std::uint64_t seen = count();
  gint64 since = g_get_monotonic_time();
  while (g_get_monotonic_time() - since < gint64(quiet_ms) * 1000) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
    if (const std::uint64_t now = count(); now != seen) {
      seen = now;
      since = g_get_monotonic_time();
    }
  }
  return true;
}

// Shows the window and spins the loop until it is mapped; false when it never is.
inline bool present_and_wait(GtkWidget* window, int ms = 5000) {
  gtk_window_present(GTK_WINDOW(window));
  return wait_for([window] { return gtk_widget_get_mapped(window); }, ms);
}

// Runs xdotool with the arguments (real input through the X server); true on success.
inline bool xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  int status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
         status == 0;
}

// Runs xdotool in a process of its own while the main loop turns (a drag needs both); true
// when it ended in time and succeeded.
inline bool xdotool_while_looping(const std::string& arguments, int ms = 20000) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(("xdotool " + arguments).c_str(), nullptr, &argv, nullptr)) return false;
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr);
  g_strfreev(argv);
  if (process == nullptr) return false;
  bool done = false;
  g_subprocess_wait_async(process, nullptr, [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; },
                          &done);
  const bool ended = wait_for([&] { return done; }, ms) && g_subprocess_get_successful(process);
  g_object_unref(process);
  return ended;
}

// A local path as a file: address.
inline std::string uri_of(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(uri);
  g_free(uri);
  return out;
}

// The point on the screen at a widget's centre, as xdotool takes it (a window without a manager
// maps at 0,0).
inline std::string screen_centre(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  graphene_point_t in = GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0F, gtk_widget_get_height(widget) / 2.0F);
  graphene_point_t out;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return "0 0";
  return std::to_string(int(out.x + dx)) + " " + std::to_string(int(out.y + dy));
}

// The X window of the widget's window, as xdotool names it.
inline std::string window_xid(GtkWidget* widget) {
  return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
}

// Moves the real pointer to a point in the widget's coordinates; true when xdotool did.
inline bool pointer_to(GtkWidget* widget, double x, double y) {
  GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
  graphene_point_t from = GRAPHENE_POINT_INIT(float(x), float(y)), at;
  if (!gtk_widget_compute_point(widget, native, &from, &at)) return false;
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(native), &sx, &sy);
  return xdotool("mousemove --window " + window_xid(widget) + " " + std::to_string(int(at.x + sx)) + " " +
                 std::to_string(int(at.y + sy)));
}

// Puts the address on the desktop's list of recent files, as a program that opened it does,
// and waits until the list holds it.
inline bool add_recent_file(const std::string& uri, const char* mime_type = "text/plain") {
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  GtkRecentData data{};
  data.mime_type = const_cast<char*>(mime_type);
  data.app_name = const_cast<char*>("tidewell-test");
  data.app_exec = const_cast<char*>("true %u");
  if (!gtk_recent_manager_add_full(recent, uri.c_str(), &data)) return false;
  return wait_for([&] { return gtk_recent_manager_has_item(recent, uri.c_str()); }, 5000);
}

}  // namespace tw::testing
