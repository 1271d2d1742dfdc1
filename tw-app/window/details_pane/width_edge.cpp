// The details pane's width edge: its keys, its accessible value, dragging and the double click
// that resets it, within the room the window leaves for side parts. A chosen width is kept in
// "detailsPaneWidth" (at once after a drag or a set value, 300 ms after the last key), and a
// pane ignores the stored value until its own write has come back. Outside a browser window
// (the quick preview card) the width applies to the pane alone and nothing is written.
#include <algorithm>
#include <cmath>

#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/pane_state.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {
namespace {

constexpr guint kSaveDelayMs = 300;
constexpr int kKeyStep = 10;
constexpr int kShiftKeyStep = 40;

// Gives null when the pane has no root or sits in another kind of window; callers take that as
// having no window to fit into or save through.
BrowserWindow* browser_window_of(TwDetailsPane* pane) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane));
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

// The window asks the pane for the width that now follows from the user's width.
void rerequest_width(TwDetailsPane* pane) {
  if (BrowserWindow* window = browser_window_of(pane)) refit_details_width(*window);
}

// An empty width asks for the stored width to be cleared. The submitted value and the pending flag
// are set before the save is started, so that apply_width_preference can already tell this write
// from older preferences whenever they arrive.
void write_width(TwDetailsPane* pane, std::optional<int> width) {
  BrowserWindow* window = browser_window_of(pane);
  if (window == nullptr) return;
  DetailsPaneState& state = pane_state(pane);
  state.submitted_width = width;
  state.width_write_pending = true;
  // A failed save lets the pane take the stored width again (an import's, say).
  save_layout_change(*window,
                     LayoutChange::chosen_size(LayoutChange::Kind::DetailsPaneWidth, width.has_value(), width.value_or(0)),
                     [weak = WeakObject<TwDetailsPane>(pane)](const SettingsResult& result) {
                       if (Ref<TwDetailsPane> alive = weak.lock(); alive && !result)
                         pane_state(alive.get()).width_write_pending = false;
                     });
}

void relayout_after_width(TwDetailsPane* pane) {
  DetailsPane::relayout_media(pane);
  DetailsPane::queue_preview_relayout(pane);
}

WeakObject<TwDetailsPane>* weak_of(gpointer data) { return static_cast<WeakObject<TwDetailsPane>*>(data); }

// Ends a press whether or not it became a drag. The click hold is lifted before the early return,
// since after a double click no drag is active and the next press must be able to start one.
// Exchanging the drag flag makes a second call harmless.
void end_width_drag(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  state.width_click_hold = false;
  gtk_widget_remove_css_class(GTK_WIDGET(DetailsPane::parts(pane).width_handle), "dragging");
  if (!std::exchange(state.width_drag_active, false)) return;
  // A drag that ends on the stored width writes nothing.
  if (state.user_width != state.stored_width) DetailsPane::save_width(pane);
  relayout_after_width(pane);
}

}  // namespace

// A window without a size yet gets the plain cap. Otherwise 300 of the room is kept back: a room
// of 800 allows 500, and 481 allows 181, while 480 falls to the minimum width. The cap applies
// last. The result can lie below the minimum, so callers raise it before clamping.
int details_pane_max_for(int window_width, int side_part_room) {
  if (window_width < 1) return kDetailsPaneWidthCap;
  const int max = side_part_room >= 481 ? side_part_room - 300 : kDetailsPaneMinimumWidth;
  return std::min(max, kDetailsPaneWidthCap);
}

int DetailsPane::max_width(TwDetailsPane* pane) {
  BrowserWindow* window = browser_window_of(pane);
  if (window == nullptr) return kDetailsPaneWidthCap;
  const int width = gtk_widget_get_width(GTK_WIDGET(window->widget()));
  // Before the window has a size the limit is not asked for; the 0 passed instead is ignored by
  // details_pane_max_for.
  return details_pane_max_for(width, width < 1 ? 0 : pane_width_limit(*window, width));
}

// Prefers the wanted width, then the widget's size request, and last the allocated width. GTK
// reports an unset request as -1, hence the test for a positive value. An allocation can be 0
// before the first layout, so it is raised to the minimum.
int DetailsPane::current_width(TwDetailsPane* pane) {
  if (const auto wanted = pane_state(pane).wanted_width) return *wanted;
  int request = 0;
  g_object_get(pane, "width-request", &request, nullptr);
  if (request > 0) return request;
  return std::max(gtk_widget_get_width(GTK_WIDGET(pane)), kDetailsPaneMinimumWidth);
}

// Applies a width without saving it; callers save at once, at the end of a drag or by timer.
// Returns false when the clamped value is what the user already had, for example on further keys
// at the limit.
bool DetailsPane::set_user_width(TwDetailsPane* pane, int width) {
  DetailsPaneState& state = pane_state(pane);
  // The upper bound is raised to the minimum because std::clamp needs its low bound not to exceed
  // the high one.
  width = std::clamp(width, kDetailsPaneMinimumWidth, std::max(max_width(pane), kDetailsPaneMinimumWidth));
  if (state.user_width == width) return false;
  state.user_width = width;
  // The window refits first, so that apply_width_limits then reports the width that came out of
  // it.
  rerequest_width(pane);
  apply_width_limits(pane);
  return true;
}

void DetailsPane::drop_width_timer(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  // The id is zeroed along with the removal, as GLib complains about removing a source that no
  // longer exists. Removal also runs the source's destroy function, which frees its weak
  // reference.
  if (state.width_save_timer != 0) g_source_remove(std::exchange(state.width_save_timer, 0));
}

// Forgets the user's width and lets the window choose. A save still waiting from the keys is
// dropped, since the reset does its own write, and that only when there was a chosen or stored
// width to clear.
void DetailsPane::reset_width(TwDetailsPane* pane) {
  drop_width_timer(pane);
  DetailsPaneState& state = pane_state(pane);
  const bool had = state.user_width.has_value();
  state.user_width.reset();
  rerequest_width(pane);
  apply_width_limits(pane);
  if (had || state.stored_width) write_width(pane, std::nullopt);
}

// Writes the width as it stands at this moment, so a timer that fires late still saves the newest
// one.
void DetailsPane::save_width(TwDetailsPane* pane) {
  drop_width_timer(pane);
  write_width(pane, pane_state(pane).user_width);
  relayout_after_width(pane);
}

// Takes a width from the preferences; absent or negative means none. For example, with 300 stored
// and 420 just submitted, a notification that still says 300 is recorded but does not pull the
// pane back. The one that says 420 clears the pending flag, and since it equals the user's width
// nothing is laid out again.
void DetailsPane::apply_width_preference(TwDetailsPane* pane, bool present, int value) {
  DetailsPaneState& state = pane_state(pane);
  state.stored_width = present && value >= 0 ? std::optional<int>(value) : std::nullopt;
  if (state.width_write_pending) {
    // An older state of the preferences than our own write.
    if (state.stored_width != state.submitted_width) return;
    state.width_write_pending = false;
  }
  // A running drag or a key save that is still due wins over the stored value, which would
  // otherwise move the edge under the user's hand.
  if (state.width_drag_active || state.width_save_timer != 0 || state.stored_width == state.user_width) return;
  state.user_width = state.stored_width;
  rerequest_width(pane);
  apply_width_limits(pane);
  relayout_after_width(pane);
}

void apply_details_size_preferences(TwDetailsPane* pane, const Preferences& prefs) {
  // The stored number is unsigned, so it is capped at INT32_MAX before the conversion; a larger
  // one could turn negative and be read as no width.
  DetailsPane::apply_width_preference(pane, prefs.details_pane_width.has_value(),
                                      int(std::min<std::uint32_t>(prefs.details_pane_width.value_or(0), INT32_MAX)));
  DetailsPane::apply_height_preference(pane, prefs.details_preview_height);
}

// Does nothing until the parts exist, as there is no handle to describe. The values are cast to
// double because GTK reads these variadic arguments as doubles and an int would be misread; -1
// ends the list.
void DetailsPane::apply_width_limits(TwDetailsPane* pane) {
  if (!pane_state(pane).parts_made) return;
  const int max = std::max(max_width(pane), kDetailsPaneMinimumWidth);
  const int now = std::clamp(current_width(pane), kDetailsPaneMinimumWidth, max);
  gtk_accessible_update_property(GTK_ACCESSIBLE(parts(pane).width_handle), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN,
                                 double(kDetailsPaneMinimumWidth), GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, double(max),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, double(now), -1);
}

// Left widens and Right narrows, as the handle is on the pane's left side: at 400, Shift with Left
// asks for 440. The sums are not checked here because set_user_width clamps them. Home returns
// early, since reset_width saves for itself. False means that the key was not used.
bool DetailsPane::width_key_pressed(TwDetailsPane* pane, guint keyval, bool shift) {
  const int step = shift ? kShiftKeyStep : kKeyStep;
  int width = 0;
  switch (keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: reset_width(pane); return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: width = current_width(pane) + step; break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: width = current_width(pane) - step; break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: width = max_width(pane); break;
    default: return false;
  }
  set_user_width(pane, width);
  // Each key restarts the delay, so a held key leads to one write after the last repeat rather
  // than one per step.
  drop_width_timer(pane);
  pane_state(pane).width_save_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kSaveDelayMs,
      +[](gpointer data) -> gboolean {
        Ref<TwDetailsPane> p = weak_of(data)->lock();
        if (!p) {
          g_debug("Failed to upgrade `pane`");
          return G_SOURCE_REMOVE;
        }
        // Cleared before the save, because save_width would otherwise remove the source that is
        // running now, and apply_width_preference takes a nonzero id as a save still due.
        pane_state(p.get()).width_save_timer = 0;
        save_width(p.get());
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwDetailsPane>(pane), +[](gpointer data) { delete weak_of(data); });
  return true;
}

// Converts from the handle's coordinates to the window's. The handle moves as the pane is resized,
// so positions relative to it would shift during the drag. Gives none when the handle is in no
// window or the point cannot be converted.
std::optional<graphene_point_t> DetailsPane::point_in_window(TwDetailsPane* pane, double x, double y) {
  GtkWidget* handle = GTK_WIDGET(parts(pane).width_handle);
  GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(handle));
  graphene_point_t out;
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y));
  if (root == nullptr || !gtk_widget_compute_point(handle, root, &in, &out)) return std::nullopt;
  return out;
}

void DetailsPane::show_width_edge(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  state.width_edge_shown = true;
  // Parts not made yet take it when they are.
  if (state.parts_made) gtk_widget_set_visible(GTK_WIDGET(parts(pane).width_handle), TRUE);
}

void DetailsPane::install_width_edge(TwDetailsPane* pane) {
  GtkWidget* handle = GTK_WIDGET(parts(pane).width_handle);
  // The browser window shows it (show_width_edge); in the quick preview card it stays hidden.
  gtk_widget_set_visible(handle, pane_state(pane).width_edge_shown);
  gtk_widget_add_css_class(handle, "details-width-handle");
  const std::string label = translate("Resize pane");
  gtk_accessible_update_property(GTK_ACCESSIBLE(handle), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_ORIENTATION, GTK_ORIENTATION_VERTICAL, -1);
  gtk_widget_set_focusable(handle, TRUE);
  gtk_widget_set_cursor_from_name(handle, "ew-resize");
  // The handler lives on the pane's own handle, where a strong reference could keep the pane alive
  // for good.
  const WeakObject<TwDetailsPane> weak(pane);
  ResizerControl::set_value_handler(parts(pane).width_handle, [weak](double value) {
    Ref<TwDetailsPane> p = weak.lock();
    if (!p) return g_debug("Failed to upgrade `pane`");
    set_user_width(p.get(), resizer_pixels(value));
    save_width(p.get());
  });
  // A move to the left widens the pane; the width is stored once the drag ends.
  HandleGestures gestures;
  gestures.begin = [](TwDetailsPane* p, double x, double y) {
    DetailsPaneState& state = pane_state(p);
    // The press that belongs to a double click must not start a drag over the width just reset.
    if (state.width_click_hold) return;
    const auto start = point_in_window(p, x, y);
    if (!start) return;
    state.width_drag_active = true;
    state.width_start_x = start->x;
    state.width_start = current_width(p);
    gtk_widget_add_css_class(GTK_WIDGET(parts(p).width_handle), "dragging");
  };
  gestures.update = [](TwDetailsPane* p, double x, double y) {
    DetailsPaneState& state = pane_state(p);
    if (!state.width_drag_active) return;
    const auto now = point_in_window(p, x, y);
    if (!now) return;
    // Measured from the start of the drag, not from the last event, so clamping leaves no drift:
    // starting at 400 with the pointer at 900, a move to 870 gives 430.
    const int delta = resizer_pixels(state.width_start_x - now->x);
    // Without movement and without a chosen width nothing is set, so a mere click does not turn an
    // automatic width into a chosen one. With a chosen width a zero delta still counts, so
    // dragging back to the start restores it.
    if (delta != 0 || state.user_width) set_user_width(p, state.width_start + delta);
  };
  gestures.end = end_width_drag;
  // A double click gives the width back to the window.
  gestures.double_click = [](TwDetailsPane* p) {
    DetailsPaneState& state = pane_state(p);
    state.width_click_hold = true;
    // Cleared so that end_width_drag does not save once more: the stored width may still be the
    // old one then and differ from the reset.
    state.width_drag_active = false;
    gtk_widget_remove_css_class(GTK_WIDGET(parts(p).width_handle), "dragging");
    reset_width(p);
  };
  install_handle_gestures(pane, handle, gestures);
  install_handle_keys(pane, handle, width_key_pressed, apply_width_limits);
}

}  // namespace tw
