// The divider under the details pane's preview: dragging it, its keys, a double click and its
// accessible value choose the preview height, kept in "detailsPreviewHeight" (at once after a
// drag or a set value, 300 ms after the last key). A pane ignores the stored value until its
// own write has come back.
#include <algorithm>
#include <cmath>

#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/media.hpp"
#include "tw-app/window/details_pane/pane_state.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The floor takes precedence over the pane's own limit: where the limit falls below 96, the code
// raises it to 96.
constexpr int kLeastPreview = 96;
constexpr guint kSaveDelayMs = 300;
constexpr int kKeyStep = 10;
constexpr int kShiftKeyStep = 40;

int pane_height(TwDetailsPane* pane) { return gtk_widget_get_height(GTK_WIDGET(pane)); }
// Follows the pane's present height, so it has to be asked for anew rather than kept. It can be
// smaller than kLeastPreview, which is why callers wrap it in std::max before clamping.
int bound(TwDetailsPane* pane) { return preview_height_limit(pane_height(pane)); }

// Gives nullptr while the pane has no root or sits in another kind of window; write_preview_height
// then saves nothing.
BrowserWindow* browser_window_of(TwDetailsPane* pane) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane));
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

void remove_save_timer(DetailsPaneState& state) {
  if (state.height_save_timer != 0) g_source_remove(state.height_save_timer);
  // Zero means that no save is waiting, which apply_height_preference relies on as well.
  state.height_save_timer = 0;
}

// Stores a height, or the absence of one when given none. The submitted value and the pending mark
// are set before the save begins, so apply_height_preference can tell this write's echo from older
// values.
void write_preview_height(TwDetailsPane* pane, std::optional<int> height) {
  BrowserWindow* window = browser_window_of(pane);
  if (window == nullptr) return;
  DetailsPaneState& state = pane_state(pane);
  state.submitted_height = height;
  state.height_write_pending = true;
  // A failed save lets the pane take the stored height again (an import's, say).
  save_layout_change(*window,
                     LayoutChange::chosen_size(LayoutChange::Kind::PreviewHeight, height.has_value(), height.value_or(0)),
                     [weak = WeakObject<TwDetailsPane>(pane)](const SettingsResult& result) {
                       // Success leaves the mark set, because the wait ends when the stored value
                       // itself comes back through apply_height_preference.
                       if (Ref<TwDetailsPane> alive = weak.lock(); alive && !result)
                         pane_state(alive.get()).height_write_pending = false;
                     });
}

// Chooses a height within the pane's bounds; true when it changed.
bool choose_height(TwDetailsPane* pane, int height) {
  DetailsPaneState& state = pane_state(pane);
  // With a limit of 400, a request for 500 gives 400. With a limit of 60 the upper end is raised
  // to 96, so the result is 96 and std::clamp never gets a lower end above its upper one.
  const int chosen = std::clamp(height, kLeastPreview, std::max(bound(pane), kLeastPreview));
  // Going from no choice to a number counts as a change, even if the preview already had that
  // height.
  if (state.chosen_height == chosen) return false;
  state.chosen_height = chosen;
  DetailsPane::apply_preview_height(pane);
  return true;
}

WeakObject<TwDetailsPane>* weak_of(gpointer data) { return static_cast<WeakObject<TwDetailsPane>*>(data); }

// End and cancel of a drag: a height dragged to store is stored at once.
void end_height_drag(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  state.height_click_hold = false;
  gtk_widget_remove_css_class(GTK_WIDGET(DetailsPane::parts(pane).preview_handle), "dragging");
  // Both the drag's end and its cancel lead here, and the exchange lets just the first of them
  // save. After a double click the flag is already false, so the reset is not followed by a save
  // of the dragged height.
  if (std::exchange(state.height_drag_active, false) && state.chosen_height != state.stored_height)
    DetailsPane::save_preview_height(pane);
}

}  // namespace

// The chosen height is fitted to the present limit without being altered: a choice of 500 shows as
// 300 while the limit is 300 and as 500 once it reaches 600. Without a choice, or in preview mode,
// the answer is the allocated height of the preview's room, at least 96.
int DetailsPane::current_preview_height(TwDetailsPane* pane) {
  const DetailsPaneState& state = pane_state(pane);
  if (state.chosen_height && !state.preview_mode)
    return std::clamp(*state.chosen_height, kLeastPreview, std::max(bound(pane), kLeastPreview));
  return std::max(gtk_widget_get_height(GTK_WIDGET(DetailsPane::parts(pane).preview_room)), kLeastPreview);
}

void DetailsPane::apply_preview_height(TwDetailsPane* pane) {
  const DetailsPaneState& state = pane_state(pane);
  // Before the parts exist there is no widget to size; the choice simply stays in the state.
  if (!state.parts_made) return;
  GtkWidget* area = GTK_WIDGET(DetailsPane::parts(pane).preview_area);
  std::optional<int> applied;
  if (state.chosen_height && !state.preview_mode) applied = current_preview_height(pane);
  if (applied)
    gtk_widget_add_css_class(area, "chosen-height");
  else
    gtk_widget_remove_css_class(area, "chosen-height");
  int current = 0;
  gtk_widget_get_size_request(area, nullptr, &current);
  // A request of -1 returns the area to its natural height. The comparison avoids setting a size
  // that is already in force.
  if (current != applied.value_or(-1)) gtk_widget_set_size_request(area, -1, applied.value_or(-1));
  // The area's content must follow the new height too, a picture and a video each through its own
  // media function; other content gets no extra sizing.
  GtkWidget* centre = gtk_center_box_get_center_widget(DetailsPane::parts(pane).preview_area);
  if (centre != nullptr && gtk_widget_has_css_class(centre, "detail-picture"))
    layout_media_picture(pane, GTK_PICTURE(centre));
  else if (centre != nullptr && GTK_IS_VIDEO(centre))
    size_media_video(centre, applied ? state.chosen_height : std::nullopt, pane_height(pane));
  // Comes last so that the value announced to assistive technology matches the size just applied.
  update_divider_value(pane);
}

// Reports the range and the present height in pixels. The limit moves with the pane's height, so
// this runs after each applied height and also when the handle takes the focus.
void DetailsPane::update_divider_value(TwDetailsPane* pane) {
  const int max = std::max(bound(pane), kLeastPreview);
  gtk_accessible_update_property(GTK_ACCESSIBLE(DetailsPane::parts(pane).preview_handle), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN,
                                 double(kLeastPreview), GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, double(max),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                 double(std::clamp(current_preview_height(pane), kLeastPreview, max)), -1);
}

// Writes at once and drops a waiting key save, which would otherwise store the same choice a
// second time.
void DetailsPane::save_preview_height(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  remove_save_timer(state);
  write_preview_height(pane, state.chosen_height);
  relayout_media(pane);
}

void DetailsPane::reset_preview_height(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  remove_save_timer(state);
  // Noted before the reset wipes it. Together with the stored height it decides about the write:
  // if nothing was chosen and nothing is stored, there is nothing to erase.
  const bool had = state.chosen_height.has_value();
  state.chosen_height.reset();
  apply_preview_height(pane);
  if (had || state.stored_height) write_preview_height(pane, std::nullopt);
  relayout_media(pane);
}

// Returns true for the keys it uses, so that they go no further. Home does not mean the smallest
// height here; it gives up the choice and is stored without the delay.
bool DetailsPane::divider_key_pressed(TwDetailsPane* pane, guint keyval, bool shift) {
  const int step = shift ? kShiftKeyStep : kKeyStep;
  int height = 0;
  switch (keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: reset_preview_height(pane); return true;
    case GDK_KEY_Up:
    // Steps start from the height on screen, not from the remembered choice: a choice of 500 shown
    // as 300 becomes 290 after one Up, so the key has a visible effect at once.
    case GDK_KEY_KP_Up: height = current_preview_height(pane) - step; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: height = current_preview_height(pane) + step; break;
    case GDK_KEY_End:
    // In a low pane the limit may be under 96; choose_height lifts it.
    case GDK_KEY_KP_End: height = bound(pane); break;
    default: return false;
  }
  choose_height(pane, height);
  DetailsPaneState& state = pane_state(pane);
  // Each key press restarts the wait, so holding a key down leads to one write after the last
  // repeat instead of one per step.
  remove_save_timer(state);
  auto* weak = new WeakObject<TwDetailsPane>(pane);
  state.height_save_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kSaveDelayMs,
      +[](gpointer data) -> gboolean {
        if (Ref<TwDetailsPane> p = weak_of(data)->lock()) {
          // Cleared before the save, because save_preview_height calls remove_save_timer, which
          // must not try to remove the source that is running now.
          pane_state(p.get()).height_save_timer = 0;
          save_preview_height(p.get());
        }
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete weak_of(data); });
  return true;
}

// Takes in the stored preference, but lets the user's own unfinished change win: an unconfirmed
// write, a drag or a waiting key save each keep the chosen height as it is.
void DetailsPane::apply_height_preference(TwDetailsPane* pane, std::optional<double> value) {
  DetailsPaneState& state = pane_state(pane);
  // Rounds to whole pixels, 240.6 giving 241; a missing or negative value means no chosen height.
  // This is recorded even when the function returns early, since end_height_drag and
  // reset_preview_height compare against it.
  state.stored_height = value && *value >= 0 ? std::optional<int>(int(std::lround(*value))) : std::nullopt;
  if (state.height_write_pending) {
    // An older state of the preferences than our own write.
    if (state.stored_height != state.submitted_height) return;
    // Suppose 300 was submitted. A notice still carrying 250 is ignored above; the one with 300
    // ends the wait here, and later changes from elsewhere are followed again.
    state.height_write_pending = false;
  }
  if (state.height_drag_active || state.height_save_timer != 0) return;
  if (state.stored_height == state.chosen_height) return;
  state.chosen_height = state.stored_height;
  apply_preview_height(pane);
  relayout_media(pane);
}

std::optional<int> DetailsPane::chosen_height(TwDetailsPane* pane) { return pane_state(pane).chosen_height; }

void DetailsPane::queue_preview_relayout(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  // One waiting idle serves any number of requests, so a burst of size changes costs a single
  // relayout.
  if (state.relayout_idle != 0 || !state.parts_made) return;
  // The work is put off to an idle because page sizes change while GTK is laying out widgets, and
  // applying a height there would ask for a new layout in the middle of the current one.
  state.relayout_idle = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (Ref<TwDetailsPane> p = weak_of(data)->lock()) {
          pane_state(p.get()).relayout_idle = 0;
          apply_preview_height(p.get());
          relayout_media(p.get());
        }
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwDetailsPane>(pane), +[](gpointer data) { delete weak_of(data); });
}

void drop_divider_sources(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  remove_save_timer(state);
  if (state.relayout_idle != 0) g_source_remove(state.relayout_idle);
  state.relayout_idle = 0;
}

// Converts a point on the handle to a vertical position in the pane. The handle moves as the
// preview grows, so its own coordinates would shift under a pointer at rest; the pane's do not.
std::optional<double> DetailsPane::divider_point(TwDetailsPane* pane, double x, double y) {
  graphene_point_t out;
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y));
  if (!gtk_widget_compute_point(GTK_WIDGET(DetailsPane::parts(pane).preview_handle), GTK_WIDGET(pane), &in, &out))
    return std::nullopt;
  return out.y;
}

// Connects a drag and a click gesture to a handle and passes their events to the hooks. The begin,
// update, end and double_click pointers must all be set, as they are called without a check.
void install_handle_gestures(TwDetailsPane* pane, GtkWidget* handle, HandleGestures gestures) {
  struct Hooks {
    WeakObject<TwDetailsPane> pane;
    HandleGestures gestures;
  };
  // Called anew for every connection: each closure owns its own record and deletes it through
  // forget, so sharing one would free it several times.
  auto data = [&] { return new Hooks{WeakObject<TwDetailsPane>(pane), gestures}; };
  auto forget = +[](gpointer d, GClosure*) { delete static_cast<Hooks*>(d); };
  GtkGesture* drag = gtk_gesture_drag_new();
  g_signal_connect_data(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag* gesture, double x, double y, gpointer d) {
                          auto* hooks = static_cast<Hooks*>(d);
                          Ref<TwDetailsPane> p = hooks->pane.lock();
                          if (!p) return g_debug("Failed to upgrade `pane`");
                          gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                          hooks->gestures.begin(p.get(), x, y);
                        }),
                        data(), forget, GConnectFlags(0));
  g_signal_connect_data(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag* gesture, double dx, double dy, gpointer d) {
                          auto* hooks = static_cast<Hooks*>(d);
                          Ref<TwDetailsPane> p = hooks->pane.lock();
                          if (!p) return;
                          double sx = 0;
                          double sy = 0;
                          gtk_gesture_drag_get_start_point(gesture, &sx, &sy);
                          // The signal reports offsets from where the drag began. A start at (5,
                          // 3) with an offset of (0, 20) is passed on as (5, 23).
                          hooks->gestures.update(p.get(), sx + dx, sy + dy);
                        }),
                        data(), forget, GConnectFlags(0));
  g_signal_connect_data(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag*, double, double, gpointer d) {
                          auto* hooks = static_cast<Hooks*>(d);
                          if (Ref<TwDetailsPane> p = hooks->pane.lock()) hooks->gestures.end(p.get());
                        }),
                        data(), forget, GConnectFlags(0));
  // A cancelled drag uses the same end hook. The hook may therefore be called twice for one drag
  // and has to tolerate that, as end_height_drag does with its flag.
  g_signal_connect_data(drag, "cancel", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer d) {
                          auto* hooks = static_cast<Hooks*>(d);
                          if (Ref<TwDetailsPane> p = hooks->pane.lock()) hooks->gestures.end(p.get());
                        }),
                        data(), forget, GConnectFlags(0));
  gtk_widget_add_controller(handle, GTK_EVENT_CONTROLLER(drag));
  GtkGesture* click = gtk_gesture_click_new();
  g_signal_connect_data(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int presses, double, double, gpointer d) {
                          auto* hooks = static_cast<Hooks*>(d);
                          Ref<TwDetailsPane> p = hooks->pane.lock();
                          // Just the second press of a series counts; a third one arrives as 3 and
                          // is ignored.
                          if (!p || presses != 2) return;
                          gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                          hooks->gestures.double_click(p.get());
                        }),
                        data(), forget, GConnectFlags(0));
  gtk_widget_add_controller(handle, GTK_EVENT_CONTROLLER(click));
  // Grouped gestures share the state of a sequence. Without this, the claim made in "drag-begin"
  // would cancel the click gesture and no double click would be recognised. GTK wants both
  // attached to the same widget before they are grouped.
  gtk_gesture_group(click, drag);
}

// Connects a handle's keys and focus, and watches the pane's scroller. The records hold the pane
// weakly, so the connections do not keep it alive.
void install_handle_keys(TwDetailsPane* pane, GtkWidget* handle, HandleKeys keys_pressed, void (*entered)(TwDetailsPane*)) {
  struct Hooks {
    WeakObject<TwDetailsPane> pane;
    HandleKeys keys;
    void (*entered)(TwDetailsPane*);
  };
  auto data = [&] { return new Hooks{WeakObject<TwDetailsPane>(pane), keys_pressed, entered}; };
  auto forget = +[](gpointer d, GClosure*) { delete static_cast<Hooks*>(d); };
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect_data(keys, "key-pressed",
                        G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType mods, gpointer d) -> gboolean {
                          auto* hooks = static_cast<Hooks*>(d);
                          Ref<TwDetailsPane> p = hooks->pane.lock();
                          // Shift alone among the modifiers is passed on. The result decides
                          // whether the key press stops here or travels on to other widgets.
                          return p && hooks->keys(p.get(), keyval, (mods & GDK_SHIFT_MASK) != 0);
                        }),
                        data(), forget, GConnectFlags(0));
  gtk_widget_add_controller(handle, keys);
  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect_data(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus* controller, gpointer d) {
                          auto* hooks = static_cast<Hooks*>(d);
                          Ref<TwDetailsPane> p = hooks->pane.lock();
                          if (!p) return;
                          gtk_widget_add_css_class(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)),
                                                   "keyboard-focus");
                          // The limits may have changed since the last visit, so they are
                          // refreshed as the focus arrives.
                          hooks->entered(p.get());
                        }),
                        data(), forget, GConnectFlags(0));
  // Needs no record of its own: the widget comes from the controller, and the pane is not touched.
  g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus* controller) {
                     gtk_widget_remove_css_class(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)),
                                                 "keyboard-focus");
                   }),
                   nullptr);
  gtk_widget_add_controller(handle, focus);
  // A new page width may change the picture's room, and a new page height the preview's limits.
  for (GtkAdjustment* page : {gtk_scrolled_window_get_hadjustment(DetailsPane::parts(pane).scroller),
                              gtk_scrolled_window_get_vadjustment(DetailsPane::parts(pane).scroller)})
    g_signal_connect_data(page, "notify::page-size", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer d) {
                            if (Ref<TwDetailsPane> p = static_cast<Hooks*>(d)->pane.lock())
                              DetailsPane::queue_preview_relayout(p.get());
                          }),
                          data(), forget, GConnectFlags(0));
}

void DetailsPane::install_divider_controllers(TwDetailsPane* pane) {
  GtkWidget* handle = GTK_WIDGET(DetailsPane::parts(pane).preview_handle);
  const std::string label = translate("Resize preview");
  // Horizontal describes the divider's line; it is moved up and down, as its cursor shows.
  gtk_accessible_update_property(GTK_ACCESSIBLE(handle), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_ORIENTATION, GTK_ORIENTATION_HORIZONTAL, -1);
  gtk_widget_set_focusable(handle, TRUE);
  gtk_widget_set_cursor_from_name(handle, "ns-resize");
  const WeakObject<TwDetailsPane> weak(pane);
  // A value set directly, for instance through assistive technology, is clamped like any other and
  // stored immediately, there being no drag end to wait for.
  ResizerControl::set_value_handler(DetailsPane::parts(pane).preview_handle, [weak](double value) {
    Ref<TwDetailsPane> p = weak.lock();
    if (!p) return g_debug("Failed to upgrade `pane`");
    choose_height(p.get(), resizer_pixels(value));
    save_preview_height(p.get());
  });
  HandleGestures gestures;
  gestures.begin = [](TwDetailsPane* p, double x, double y) {
    DetailsPaneState& state = pane_state(p);
    // The second press of a double click also starts a drag. Once the double click has been
    // handled, this keeps that drag from choosing a height again; end_height_drag lifts the hold.
    if (state.height_click_hold) return;
    state.height_start_y = divider_point(p, x, y).value_or(0);
    // The starting height and position stay fixed during the drag, and each update is computed
    // from them, so rounding and clamping do not add up from one event to the next.
    state.height_start = current_preview_height(p);
    state.height_drag_active = true;
    gtk_widget_add_css_class(GTK_WIDGET(DetailsPane::parts(p).preview_handle), "dragging");
  };
  gestures.update = [](TwDetailsPane* p, double x, double y) {
    DetailsPaneState& state = pane_state(p);
    if (!state.height_drag_active) return;
    const std::optional<double> now = divider_point(p, x, y);
    if (!now) return;
    // With a start height of 200 and a pointer that went from 210 to 235.4, the delta is 25 and
    // the height asked for is 225.
    const int delta = int(std::lround(*now - state.height_start_y));
    // A press without movement leaves an unchosen height unchosen, so the pane goes on sizing the
    // preview itself. Once a height is chosen, a delta of 0 has to count, or dragging back to the
    // start would stop a pixel short.
    if (delta != 0 || state.chosen_height) choose_height(p, state.height_start + delta);
  };
  gestures.end = end_height_drag;
  // A double click gives the height back to the pane.
  gestures.double_click = [](TwDetailsPane* p) {
    DetailsPaneState& state = pane_state(p);
    // Works whichever gesture hears the press first: the hold blocks a drag that has yet to begin,
    // and clearing the active flag disarms one that has already begun.
    state.height_click_hold = true;
    state.height_drag_active = false;
    gtk_widget_remove_css_class(GTK_WIDGET(DetailsPane::parts(p).preview_handle), "dragging");
    reset_preview_height(p);
  };
  install_handle_gestures(pane, handle, gestures);
  install_handle_keys(pane, handle, divider_key_pressed, update_divider_value);
}

}  // namespace tw
