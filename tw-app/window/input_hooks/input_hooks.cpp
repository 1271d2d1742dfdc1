/*
 * Steers keyboard focus, the focus ring and the navigation buttons of a window through callbacks
 * supplied by other parts. The callbacks and the ring state live in an InputState attached to the
 * window, made on first use, and callbacks are tested before they are called, so a window works
 * before they are set. install_input_hooks connects property notifications, Tab movement, presses,
 * keys and actions to the functions here. A key press notes whether the ring may appear, and the
 * later focus-visible notification acts on that note.
 */
#include "tw-app/window/input_hooks/input_hooks.hpp"

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-window-input-hooks";

struct InputState {
  WindowInputHooks hooks;
  // Set by note_key_for_focus_ring and read by on_focus_visible; pointer presses, navigation keys,
  // keys without Control or Alt and activation changes clear it.
  bool shortcut_focus = false;  // focus became visible through a Control or Alt shortcut
  // Held weakly, so a scroller destroyed while marked is simply forgotten instead of being touched
  // later.
  WeakObject<GtkWidget> marked_scroller;
};

// Creates the record on demand, so set_window_input_hooks may run before or after
// install_input_hooks. The window owns the record and frees it.
InputState& state_of(GtkWindow* window) {
  auto* state = static_cast<InputState*>(g_object_get_data(G_OBJECT(window), kStateKey));
  if (state == nullptr) {
    state = new InputState();
    g_object_set_data_full(G_OBJECT(window), kStateKey, state,
                           +[](gpointer data) { delete static_cast<InputState*>(data); });
  }
  return *state;
}

// State of one middle-click gesture. The window is weak, so the gesture does not keep it alive.
struct MiddleClick {
  WeakObject<GtkWindow> window;
  std::string action;
  // True between a press and its release; a stop or cancel in between clears it, so the release
  // then does nothing.
  bool armed = false;
};

GtkWidget* shown_dialog_frame(GtkWindow* window) {
  // Only windows with a dialog layer have frames to keep Tab in.
  GtkWidget* child = gtk_window_get_child(window);
  if (child == nullptr || !GTK_IS_OVERLAY(child)) return nullptr;
  // Looks at the overlay's direct children only and settles on the first dialog layer. The result
  // is null when that layer shows no frame.
  for (GtkWidget* c = gtk_widget_get_first_child(child); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (TW_IS_DIALOG_LAYER(c)) return GTK_WIDGET(DialogLayer::of(TW_DIALOG_LAYER(c)).frame());
  return nullptr;
}

}  // namespace

// The third entry of a row is the action name without its group: build_nav_button turns "back"
// into "win.back".
const std::array<NavButtonSpec, 4> kNavButtons = {{
    {mark_translatable("Back"), "Back to {place}", "back", "ArrowLeft"},
    {mark_translatable("Forward"), "Forward to {place}", "forward", "ArrowRight"},
    {mark_translatable("Up"), "Up to \"{place}\"", "up", "ArrowUp"},
    {mark_translatable("Refresh"), "Refresh \"{place}\"", "refresh", "ArrowClockwise"},
}};

// Replaces the whole set, so callbacks left empty in the new set are gone, not kept from the
// previous one.
void set_window_input_hooks(GtkWindow* window, WindowInputHooks hooks) {
  state_of(window).hooks = std::move(hooks);
}

// The reference points into the window's record: it is valid as long as the window's data is, and
// a later set_window_input_hooks changes what it shows.
const WindowInputHooks& window_input_hooks(GtkWindow* window) { return state_of(window).hooks; }

GtkWidget* build_nav_button(const NavButtonSpec& spec) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_add_css_class(button, "history");
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(spec.glyph, 16));
  const std::string label = translate(spec.label);
  tw::set_tooltip_text(button, label.c_str());
  const std::string action = "win." + std::string(spec.action);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action.c_str());
  // The button holds just an image, so the translated label is also given to assistive technology;
  // the -1 ends the argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  return button;
}

// The gesture owns its MiddleClick record, so the signal handlers can use it for as long as the
// gesture exists. The caller attaches the returned gesture to a widget.
GtkGesture* nav_button_middle_click(GtkWindow* window, std::string_view action) {
  GtkGesture* gesture = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), GDK_BUTTON_MIDDLE);
  auto* data = new MiddleClick{WeakObject<GtkWindow>(window), std::string(action), false};
  g_object_set_data_full(G_OBJECT(gesture), "tw-middle-click", data,
                         +[](gpointer d) { delete static_cast<MiddleClick*>(d); });
  g_signal_connect(gesture, "pressed",
                   G_CALLBACK(+[](GtkGestureClick* g, int, double, double, MiddleClick* d) {
                     // Claiming the sequence keeps other gestures from acting on the same press.
                     gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
                     d->armed = true;
                   }),
                   data);
  auto disarm = +[](GtkGesture*, MiddleClick* d) { d->armed = false; };
  g_signal_connect(gesture, "stopped", G_CALLBACK(disarm), data);
  g_signal_connect(gesture, "cancel",
                   G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, MiddleClick* d) { d->armed = false; }),
                   data);
  g_signal_connect(gesture, "released",
                   G_CALLBACK(+[](GtkGestureClick* g, int, double, double, MiddleClick* d) {
                     if (!d->armed) return;
                     d->armed = false;
                     Ref<GtkWindow> window = d->window.lock();
                     if (!window) {
                       g_debug("Failed to upgrade `window`");
                       return;
                     }
                     // The hooks are read at release time, so callbacks set after the button was
                     // built are used.
                     const WindowInputHooks& hooks = window_input_hooks(window.get());
                     if (!hooks.nav_button_target || !hooks.open_target_with_modifiers) return;
                     std::optional<std::string> target = hooks.nav_button_target(d->action);
                     // No target means there is nowhere to go, and the click has no effect.
                     if (!target) return;
                     // The mask strips lock and button bits: Ctrl with Caps Lock on and the middle
                     // button down arrives as Ctrl alone.
                     const auto mods = GdkModifierType(
                         gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g)) &
                         gtk_accelerator_get_default_mod_mask());
                     hooks.open_target_with_modifiers(d->action, *target, mods);
                   }),
                   data);
  return gesture;
}

// Searches depth first for one focusable widget. A hidden, insensitive or can-focus-off widget
// rules out its whole subtree, since focus cannot enter through it.
bool can_take_focus(GtkWidget* widget) {
  if (!gtk_widget_get_visible(widget) || !gtk_widget_is_sensitive(widget) ||
      !gtk_widget_get_can_focus(widget))
    return false;
  if (gtk_widget_get_focusable(widget)) return true;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (can_take_focus(c)) return true;
  return false;
}

void update_scroller_focusability(GtkScrolledWindow* scroller) {
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  // The half-pixel margin absorbs rounding in the layout. An upper of 600 with a page of 400
  // leaves 200 to scroll and makes the scroller a Tab stop; 400.3 with 400 does not.
  const bool overflows =
      gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment) > 0.5;
  GtkWidget* content = gtk_scrolled_window_get_child(scroller);
  gtk_widget_set_focusable(GTK_WIDGET(scroller), overflows);
  // Turning can-focus off also shuts out the children, so it stays on while something inside can
  // take the focus. The content is tested rather than the scroller, whose own flag may still be
  // off from an earlier call.
  gtk_widget_set_can_focus(GTK_WIDGET(scroller),
                           overflows || (content != nullptr && can_take_focus(content)));
}

void cycle_focus_within(GtkWindow* window, GtkWidget* container, GtkDirectionType direction) {
  if (gtk_widget_child_focus(container, direction)) return;
  // At the edge: start again from the other end.
  gtk_window_set_focus(window, nullptr);
  gtk_widget_child_focus(container, direction);
}

// Offers Tab in order of precedence: the preview, then a shown dialog frame, then the focus
// regions. Stopping the emission keeps the toolkit from moving the focus a second time; returning
// without it leaves the move to the toolkit.
void on_window_move_focus(GtkWindow* window, GtkDirectionType direction, gpointer) {
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return;
  const WindowInputHooks& hooks = window_input_hooks(window);
  if (hooks.preview_move_focus && hooks.preview_move_focus(direction)) {
    g_signal_stop_emission_by_name(window, "move-focus");
    return;
  }
  if (GtkWidget* frame = shown_dialog_frame(window)) {
    // Overflow may have changed since the last Tab, so the scroller is re-evaluated just before
    // the focus moves.
    if (GtkScrolledWindow* scroller = DialogFrame::of(TW_DIALOG_FRAME(frame)).scroller())
      update_scroller_focusability(scroller);
    cycle_focus_within(window, frame, direction);
    g_signal_stop_emission_by_name(window, "move-focus");
    return;
  }
  if (!hooks.move_focus_to_region) return;  // no regions yet: the toolkit's chain
  if (hooks.uses_default_focus_chain && hooks.uses_default_focus_chain()) return;
  GtkWidget* focus = gtk_window_get_focus(window);
  // A focus outside the regions follows the toolkit's chain, and so does one that cannot be
  // checked because the hook is missing. With no focus at all, the regions take over.
  if (focus != nullptr && !(hooks.in_focus_region && hooks.in_focus_region(focus))) return;
  // If no region accepts the focus, the emission goes on and the toolkit handles Tab.
  if (hooks.move_focus_to_region(direction == GTK_DIR_TAB_BACKWARD))
    g_signal_stop_emission_by_name(window, "move-focus");
}

void attach_im_client(GtkWidget* widget, gpointer im_context) {
  gtk_im_context_set_client_widget(GTK_IM_CONTEXT(im_context), widget);
}

void detach_im_client(GtkWidget*, gpointer im_context) {
  // Focus-out comes first, while the context still has its client widget; clearing the widget then
  // drops the link to it.
  gtk_im_context_focus_out(GTK_IM_CONTEXT(im_context));
  gtk_im_context_set_client_widget(GTK_IM_CONTEXT(im_context), nullptr);
}

bool is_navigation_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab:
    case GDK_KEY_Home: case GDK_KEY_End: case GDK_KEY_Page_Up: case GDK_KEY_Page_Down:
    case GDK_KEY_Left: case GDK_KEY_Right: case GDK_KEY_Up: case GDK_KEY_Down:
    case GDK_KEY_KP_Home: case GDK_KEY_KP_End: case GDK_KEY_KP_Page_Up: case GDK_KEY_KP_Page_Down:
    case GDK_KEY_KP_Left: case GDK_KEY_KP_Right: case GDK_KEY_KP_Up: case GDK_KEY_KP_Down:
    case GDK_KEY_F6: return true;
    default: return false;
  }
}

// Sorts a key into three cases. Arrows, Tab, F6 and the like show the ring; keys without Control
// or Alt leave it as it is and clear the flag; the rest are treated as shortcuts.
void note_key_for_focus_ring(GtkWindow* window, guint keyval, GdkModifierType mods) {
  InputState& state = state_of(window);
  if (is_navigation_key(keyval)) {
    state.shortcut_focus = false;
    gtk_window_set_focus_visible(window, TRUE);
    return;
  }
  if ((mods & (GDK_CONTROL_MASK | GDK_ALT_MASK)) == 0) {
    state.shortcut_focus = false;
    return;
  }
  // A shortcut may make the ring appear as a side effect. The flag is set only if the ring was
  // hidden before, so Ctrl+L pressed with the ring visible does not lead to its removal.
  state.shortcut_focus = !gtk_window_get_focus_visible(window);
}

bool shortcut_focus_flag(GtkWindow* window) { return state_of(window).shortcut_focus; }

void on_window_inactive(GtkWindow* window) {
  // The notification also fires on activation, which must not cancel a pending slow click.
  if (gtk_window_is_active(window)) return;
  on_stateless_action_activate(window);
}

void on_stateless_action_activate(GtkWindow* window) {
  const WindowInputHooks& hooks = window_input_hooks(window);
  if (hooks.cancel_slow_click) hooks.cancel_slow_click();
}

namespace {

GQuark tells_hooks_quark() {
  static const GQuark quark = g_quark_from_static_string("tw-action-tells-input-hooks");
  return quark;
}

}  // namespace

// Put the mark on before install_input_hooks runs: the mark is checked there, while connecting,
// and not when the action is activated.
void mark_action_tells_input_hooks(GSimpleAction* action) {
  g_object_set_qdata(G_OBJECT(action), tells_hooks_quark(), GINT_TO_POINTER(1));
}

void on_focus_changed(GtkWindow* window) {
  const WindowInputHooks& hooks = window_input_hooks(window);
  if (hooks.update_focused_region_mark) hooks.update_focused_region_mark();
}

void reset_shortcut_focus_flag(GtkWindow* window) { state_of(window).shortcut_focus = false; }

void on_focus_visible(GtkWindow* window) {
  if (!gtk_window_get_focus_visible(window) || !state_of(window).shortcut_focus) return;
  auto* weak = new WeakObject<GtkWindow>(window);
  // The ring is hidden from an idle so that the change being notified finishes first. The window
  // may be gone by then, hence the weak reference, which the destroy notify frees.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (Ref<GtkWindow> w = static_cast<WeakObject<GtkWindow>*>(data)->lock())
          gtk_window_set_focus_visible(w.get(), FALSE);
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<WeakObject<GtkWindow>*>(data); });
}

// Takes the mark off the old scroller before looking at the new focus, so at most one scroller per
// window carries it. The class returns only if the scroller itself, not a child, has the focus and
// the ring is visible.
void mark_focused_scroller(GtkWindow* window) {
  InputState& state = state_of(window);
  if (Ref<GtkWidget> old = state.marked_scroller.lock())
    gtk_widget_remove_css_class(old.get(), "keyboard-on-itself");
  state.marked_scroller.reset();
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus != nullptr && GTK_IS_SCROLLED_WINDOW(focus) && gtk_window_get_focus_visible(window)) {
    gtk_widget_add_css_class(focus, "keyboard-on-itself");
    state.marked_scroller = WeakObject<GtkWidget>(focus);
  }
}

void refresh_pane_focus_look(GtkWindow* window) {
  const WindowInputHooks& hooks = window_input_hooks(window);
  if (hooks.refresh_view_focus_look) hooks.refresh_view_focus_look();
  mark_focused_scroller(window);
}

// Call this once per window: it has no guard, and a second call would connect the handlers and
// controllers again. The actions must already be in the window's action map, as names not found
// are skipped.
void install_input_hooks(GtkWindow* window, std::span<const char* const> stateless_actions) {
  state_of(window);
  auto on_notify = [](GtkWindow* w, GParamSpec* pspec, gpointer) {
    const std::string_view name = g_param_spec_get_name(pspec);
    if (name == "focus-widget") {
      on_focus_changed(w);
      refresh_pane_focus_look(w);
    } else if (name == "is-active") {
      on_focus_changed(w);
      on_window_inactive(w);
      // Cleared on both activation and deactivation, so a shortcut that opened another window does
      // not affect the ring after the return.
      reset_shortcut_focus_flag(w);
    } else if (name == "focus-visible") {
      on_focus_visible(w);
      refresh_pane_focus_look(w);
    }
  };
  for (const char* signal : {"notify::focus-widget", "notify::is-active", "notify::focus-visible"})
    g_signal_connect(window, signal, G_CALLBACK(+on_notify), nullptr);
  g_signal_connect(window, "move-focus", G_CALLBACK(on_window_move_focus), nullptr);

  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  // In the capture phase this runs before the pressed widget reacts, and the gesture is not
  // claimed, so the click still arrives there.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGesture* g, int, double, double, gpointer) {
                     auto* w = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(g)));
                     const WindowInputHooks& hooks = window_input_hooks(w);
                     if (hooks.cancel_type_to_select) hooks.cancel_type_to_select();
                     // The pointer hides the focus ring; keyboard navigation brings it back.
                     state_of(w).shortcut_focus = false;
                     gtk_window_set_focus_visible(w, FALSE);
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(press));

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType mods,
                                  gpointer) -> gboolean {
                     GtkWidget* w = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(c));
                     update_list_selection_keys(GTK_WINDOW(w));
                     note_key_for_focus_ring(GTK_WINDOW(w), keyval, mods);
                     // Returning FALSE makes this a pure observer; the key continues to the
                     // shortcuts and the focused widget.
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  install_stale_tooltip_tracking(window);

  if (!G_IS_ACTION_MAP(window)) return;
  for (const char* name : stateless_actions) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(window), name);
    // Marked actions are left out so that the slow-click cancel is not connected to them here.
    if (action == nullptr || !G_IS_SIMPLE_ACTION(action) || g_object_get_qdata(G_OBJECT(action), tells_hooks_quark()) != nullptr)
      continue;
    // The action can outlive the window, so the handler holds it weakly, and the closure deletes
    // the reference when the handler goes away.
    auto* weak = new WeakObject<GtkWindow>(window);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
          if (Ref<GtkWindow> w = static_cast<WeakObject<GtkWindow>*>(data)->lock())
            on_stateless_action_activate(w.get());
        }),
        weak, +[](gpointer data, GClosure*) { delete static_cast<WeakObject<GtkWindow>*>(data); },
        GConnectFlags(0));
  }
}

}  // namespace tw
