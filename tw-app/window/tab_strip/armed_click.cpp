/*
 * Attaches a click gesture whose small state lives on the gesture object itself: a press arms it,
 * a stop or cancel disarms it, and a release calls the callback only while it is armed. The
 * handlers share that state through state_of, so it must be attached before they can run.
 */
#include "tw-app/window/tab_strip/armed_click.hpp"

namespace tw {

namespace {

struct ArmedState {
  ArmedRelease on_release = nullptr;
  bool claim = false;
  bool armed = false;
};

constexpr const char* kArmedKey = "tw-armed-click";

ArmedState& state_of(GtkGesture* gesture) {
  return *static_cast<ArmedState*>(g_object_get_data(G_OBJECT(gesture), kArmedKey));
}

}  // namespace

GtkGesture* add_armed_click(GtkWidget* widget, guint button, bool claim, ArmedRelease on_release) {
  GtkGesture* gesture = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), button);
  // The gesture owns the state and deletes it when it is finalized, so the handlers need no data
  // of their own.
  g_object_set_data_full(G_OBJECT(gesture), kArmedKey, new ArmedState{on_release, claim, false},
                         +[](gpointer p) { delete static_cast<ArmedState*>(p); });
  g_signal_connect(gesture, "pressed", G_CALLBACK(+[](GtkGesture* g, int, double, double, gpointer) {
                     if (state_of(g).claim) gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
                     state_of(g).armed = true;
                   }),
                   nullptr);
  g_signal_connect(gesture, "stopped", G_CALLBACK(+[](GtkGesture* g, gpointer) { state_of(g).armed = false; }),
                   nullptr);
  g_signal_connect(gesture, "cancel",
                   G_CALLBACK(+[](GtkGesture* g, GdkEventSequence*, gpointer) { state_of(g).armed = false; }),
                   nullptr);
  g_signal_connect(gesture, "released", G_CALLBACK(+[](GtkGesture* g, int, double, double, gpointer) {
                     ArmedState& state = state_of(g);
                     if (!state.armed) return;
                     // Disarmed before the callback, so one press acts once and the state is not
                     // touched after the callback has run.
                     state.armed = false;
                     state.on_release(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(g)));
                   }),
                   nullptr);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(gesture));
  return gesture;
}

}  // namespace tw
