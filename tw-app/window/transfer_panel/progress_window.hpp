// The one window of an application context that lists every running action, one transfer
// panel each. It appears a second after the first action starts (at once when one needs an
// answer) and goes when the last one ends.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "tw-app/window/transfer_panel/transfer_panel.hpp"

G_BEGIN_DECLS
#define TW_TYPE_PROGRESS_WINDOW (tw_progress_window_get_type())
G_DECLARE_FINAL_TYPE(TwProgressWindow, tw_progress_window, TW, PROGRESS_WINDOW, GtkWindow)
G_END_DECLS

typedef struct _TwAppContext TwAppContext;

namespace tw {

class ProgressWindow {
 public:
  // The context's progress window, made (hidden) when there is none (borrowed).
  static TwProgressWindow* for_context(TwAppContext* context);
  // The context's window if it has one (borrowed).
  static TwProgressWindow* existing(TwAppContext* context);
  // The progress window of the browser window's context; null without a context.
  static TwProgressWindow* for_browser_window(GtkWindow* window);

  static void add_panel(TwProgressWindow* window, TwTransferPanel* panel);
  static void remove_panel(TwProgressWindow* window, TwTransferPanel* panel);
  // Shows it at once: an action needs the user.
  static void show_now(TwProgressWindow* window);
  // Shows it at once without raising it or taking the focus: work that ran longer than a moment.
  static void show_quietly(TwProgressWindow* window);
  static void set_details_expanded(TwProgressWindow* window, bool expanded);
  static bool details_expanded(TwProgressWindow* window);
  static std::vector<TwTransferPanel*> panels(TwProgressWindow* window);
  static GtkButton* details_button(TwProgressWindow* window);
  // The Escape rule: cancels the one action that asks about name conflicts; true when it acted.
  static bool escape(TwProgressWindow* window);
};

// Title, icon, per-panel Cancel and the details button, from the listed panels.
void progress_window_title(TwProgressWindow* window);

}  // namespace tw
