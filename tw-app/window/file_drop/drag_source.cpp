#include "tw-app/window/file_drop/drag_source.hpp"

namespace tw {
namespace {

// Longer than GTK's press timer (100 ms), with room for a loaded main loop.
constexpr guint kPressHoldMs = 500;

void hold_past_press_timer(GtkGesture* gesture, GdkEventSequence*, gpointer) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPressHoldMs,
      +[](gpointer data) -> gboolean {
        g_object_unref(data);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(gesture), nullptr);
}

}  // namespace

GtkDragSource* new_drag_source() {
  GtkDragSource* source = gtk_drag_source_new();
  g_signal_connect(source, "begin", G_CALLBACK(hold_past_press_timer), nullptr);
  return source;
}

}  // namespace tw
