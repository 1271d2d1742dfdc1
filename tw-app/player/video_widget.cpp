#include "tw-app/player/video_widget.hpp"

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

// GtkVideo starts playing on the press of its big play symbol and hides the symbol at once: the
// release then lands on the picture below, which GTK never counted as pressed, and it warns. The
// symbol starts playing on the release instead, when the press is over.
void play_on_release_of_play_symbol(GtkWidget* video) {
  for (GtkWidget* layer = gtk_widget_get_first_child(video); layer != nullptr; layer = gtk_widget_get_next_sibling(layer))
    for (GtkWidget* c = gtk_widget_get_first_child(layer); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (!GTK_IS_IMAGE(c)) continue;
      GListModel* controllers = gtk_widget_observe_controllers(c);
      for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        Ref<GtkEventController> own = adopt(GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i)));
        if (GTK_IS_GESTURE_CLICK(own.get())) gtk_event_controller_set_propagation_phase(own.get(), GTK_PHASE_NONE);
      }
      g_object_unref(controllers);
      GtkGesture* click = gtk_gesture_click_new();
      connect(click, "released", [video](GtkGestureClick*, int, double, double) {
        if (GtkMediaStream* stream = gtk_video_get_media_stream(GTK_VIDEO(video)))
          gtk_media_stream_set_playing(stream, !gtk_media_stream_get_playing(stream));
      }).release();
      gtk_widget_add_controller(c, GTK_EVENT_CONTROLLER(click));
    }
}

}  // namespace

GtkWidget* video_widget_new(GtkMediaStream* stream) {
  GtkWidget* video = gtk_video_new_for_media_stream(stream);
  play_on_release_of_play_symbol(video);
  return video;
}

}  // namespace tw
