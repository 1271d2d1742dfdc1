// The window's own input controllers: Ctrl tracking for the item check boxes, the count of
// user input that late automatic work gives way to, the mouse back and forward buttons.
#pragma once

#include <cstdint>
#include <optional>

#include "tw-app/window/browser_window.hpp"

namespace tw {

struct CtrlTracker {
  bool left = false;
  bool right = false;
  bool held() const { return left || right; }
  // Another key without Control clears both: a release may have gone to another window.
  void key_pressed(guint keyval, GdkModifierType state);
  void key_released(guint keyval);
  // Motion resynchronises from the event's modifiers.
  void motion(GdkModifierType state);
  // On activation the keyboard's own state counts; an inactive window holds nothing.
  void activation(bool active, bool keyboard_ctrl);
};

// Mouse buttons 8 and 9: a press remembers the button unless a dialog blocks the window; the
// release of that same button goes back or forward.
class HistoryButtons {
 public:
  enum class Button : std::uint8_t { None, Back, Forward };
  static Button of(guint button);
  void press(guint button, bool blocked);
  // What the release asks for: back or forward, or none.
  Button release(guint button, bool blocked);

 private:
  Button pending_ = Button::None;
};

void install_window_input(BrowserWindow& window);
// "item-checks-wait" follows the preference; "checks-on-ctrl" is present while it waits and
// Ctrl is not held (unchecked boxes are then hidden).
void set_checks_on_ctrl(BrowserWindow& window, bool on);
void stop_window_input(BrowserWindow& window);

// The modifiers of the key press or button press/release being handled, read from that event
// itself; none once it is handled (a permanent delete asks for Shift at the event that started
// it, never from an earlier one or the keyboard's state afterwards).
GdkModifierType last_input_modifiers(BrowserWindow& window);
// Key presses, button presses and scrolls seen by the window so far.
std::uint64_t input_generation(BrowserWindow& window);
// True while the window handles one of those (until the next high-priority idle): what changes
// then, the person changed.
bool handling_user_input(BrowserWindow& window);
const CtrlTracker& ctrl_tracker(BrowserWindow& window);
// True while the dialog layer shows a frame, a window is transient for this one, or the quick
// preview is shown.
bool is_blocked_by_dialog(BrowserWindow& window);

}  // namespace tw
