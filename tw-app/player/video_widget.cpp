#include "tw-app/player/video_widget.hpp"

#include <algorithm>
#include <format>

#include "tw-app/settings_store/weak_object.hpp"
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

GtkWidget* last_label_in(GtkWidget* root) {
  GtkWidget* found = GTK_IS_LABEL(root) ? root : nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* inside = last_label_in(c)) found = inside;
  return found;
}

GtkWidget* media_controls_in(GtkWidget* root) {
  if (GTK_IS_MEDIA_CONTROLS(root)) return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = media_controls_in(c)) return found;
  return nullptr;
}

// GTK words the time left from the length rounded up and the time played rounded down, so a
// clip of 2.5 s played to its end read "0:02" beside "-0:01". The time left is worded here, after
// GTK's own wording, as the length less the time played, rounded down as that is: the two add up
// to the length, and at the end none is left.
void word_time_left(GtkWidget* root, GtkMediaStream* stream) {
  GtkWidget* controls = media_controls_in(root);
  GtkWidget* left = controls != nullptr ? last_label_in(controls) : nullptr;
  if (left == nullptr) return;
  auto reword = [weak = WeakObject<GtkWidget>(left)](GtkMediaStream* s, GParamSpec*) {
    Ref<GtkWidget> label = weak.lock();
    const gint64 duration = gtk_media_stream_get_duration(s);
    if (!label || duration <= 0) return;
    const gint64 played = std::clamp<gint64>(gtk_media_stream_get_timestamp(s), 0, duration);
    const std::string text = "-" + media_length_text(duration - played);
    gtk_label_set_text(GTK_LABEL(label.get()), text.c_str());
  };
  for (const char* signal : {"notify::timestamp", "notify::duration"})
    connect(stream, signal, reword, G_CONNECT_AFTER).release();
  reword(stream, nullptr);
}

// GtkVideo lays its controls over the picture and leaves them out of its size, so a narrow video
// cuts them off: measured, they keep the video at least as wide as they are, volume button and all.
void measure_controls(GtkWidget* root) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_OVERLAY(root) && c != gtk_overlay_get_child(GTK_OVERLAY(root)) && media_controls_in(c) != nullptr)
      gtk_overlay_set_measure_overlay(GTK_OVERLAY(root), c, TRUE);
    measure_controls(c);
  }
}

}  // namespace

GtkWidget* video_widget_new(GtkMediaStream* stream) {
  GtkWidget* video = gtk_video_new_for_media_stream(stream);
  play_on_release_of_play_symbol(video);
  measure_controls(video);
  word_time_left(video, stream);
  return video;
}

GtkWidget* media_controls_new(GtkMediaStream* stream) {
  GtkWidget* controls = gtk_media_controls_new(stream);
  word_time_left(controls, stream);
  return controls;
}

std::string media_length_text(std::int64_t duration) {
  const std::int64_t hours = duration / 3'600'000'000;
  const std::int64_t minutes = (duration / 60'000'000) % 60;
  const std::int64_t seconds = (duration / 1'000'000) % 60;
  if (hours == 0) return std::format("{}:{:02}", minutes, seconds);
  return std::format("{}:{:02}:{:02}", hours, minutes, seconds);
}

}  // namespace tw
