#include "tw-app/theme/scrollbar_settle.hpp"

namespace tw {
namespace {

// Freed with the handler, which goes with its clock if that never paints again.
struct PendingSettle {
  GWeakRef bar;
  gulong handler = 0;
};

void free_pending(gpointer data, GClosure*) {
  auto* pending = static_cast<PendingSettle*>(data);
  g_weak_ref_clear(&pending->bar);
  delete pending;
}

void on_after_paint(GdkFrameClock* clock, gpointer data) {
  auto* pending = static_cast<PendingSettle*>(data);
  if (auto* bar = static_cast<GtkWidget*>(g_weak_ref_get(&pending->bar))) {
    // Unmapped since, or moved to another surface: its next map settles it.
    if (gtk_widget_get_mapped(bar) && gtk_widget_get_frame_clock(bar) == clock)
      gtk_widget_add_css_class(bar, kSettledScrollbarClass);
    g_object_unref(bar);
  }
  g_signal_handler_disconnect(clock, pending->handler);
}

gboolean on_map(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
  if (n_values < 1) return TRUE;
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (!GTK_IS_SCROLLBAR(widget)) return TRUE;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) return TRUE;
  // A bar realised again is marked again by its scrolled window: no transition until it settles.
  gtk_widget_remove_css_class(widget, kSettledScrollbarClass);
  auto* pending = new PendingSettle{};
  g_weak_ref_init(&pending->bar, widget);
  pending->handler = g_signal_connect_data(clock, "after-paint", G_CALLBACK(on_after_paint), pending,
                                           free_pending, GConnectFlags(0));
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  return TRUE;
}

}  // namespace

void settle_scrollbars_after_their_first_frame() {
  static const bool installed = [] {
    g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once its class does; kept for the process
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace tw
