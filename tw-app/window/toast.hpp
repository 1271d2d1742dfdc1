// The window's transient message strip: one centred, wrapping line at the bottom of the
// workspace. A message stays 4000 ms, longer while the pointer or the keyboard focus is on it;
// a new message replaces the shown one at once. One toast per window, no queue.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

G_BEGIN_DECLS
#define TW_TYPE_TOAST (tw_toast_get_type())
G_DECLARE_FINAL_TYPE(TwToast, tw_toast, TW, TOAST, GtkWidget)
G_END_DECLS

namespace tw {

inline constexpr guint kToastHideMs = 4000;

class Toast {
 public:
  // A new toast (floating, like any new widget).
  static TwToast* create();
  static Toast& of(TwToast* toast);

  explicit Toast(TwToast* owner) : owner_(owner) {}
  Toast(const Toast&) = delete;
  Toast& operator=(const Toast&) = delete;

  // Sets the text (empty is allowed), shows the toast and starts a fresh 4000 ms.
  void show_message(std::string_view text);
  // Stops the timer, empties the text and hides the toast.
  void dismiss();
  void restart_hide_timer();
  void stop_hide_timer();

  GtkLabel* label() const;
  GtkWidget* content() const;
  bool hide_timer_pending() const { return hide_timer_ != 0; }

 private:
  friend struct ToastAccess;
  TwToast* owner_;
  guint hide_timer_ = 0;  // a live source id, or 0
};

}  // namespace tw
