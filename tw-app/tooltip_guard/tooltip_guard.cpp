/*
 * Handles a popover's closed signal without keeping state of its own: focus is moved out first if
 * needed, then the window is asked for a fresh tooltip lookup.
 */
#include "tw-app/tooltip_guard/tooltip_guard.hpp"

namespace tw {

void TooltipGuard::attach(GtkPopover* popover) {
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) { on_closed(p); }),
                   nullptr);
}

void TooltipGuard::on_closed(GtkPopover* popover) {
  GtkWidget* widget = GTK_WIDGET(popover);
  GtkRoot* root = gtk_widget_get_root(widget);
  if (!GTK_IS_WINDOW(root) || !gtk_widget_get_visible(GTK_WIDGET(root))) return;
  GtkWindow* window = GTK_WINDOW(root);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  // A submenu's closing leaves the focus to the menu it came from.
  const bool nested = parent != nullptr && gtk_widget_get_ancestor(parent, GTK_TYPE_POPOVER);
  GtkWidget* focus = gtk_window_get_focus(window);
  const bool focus_inside =
      focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
  if (focus_inside && !nested) {
    bool given = false;
    // A parent that is not drawable or refuses the focus is passed over for the next one up.
    for (GtkWidget* w = parent; w != nullptr && !given; w = gtk_widget_get_parent(w)) {
      if (gtk_widget_is_drawable(w) && gtk_widget_grab_focus(w)) given = true;
    }
    // No ancestor took it: clear the focus rather than leave it inside the closed popover.
    if (!given) gtk_window_set_focus(window, nullptr);
  }
  gtk_widget_trigger_tooltip_query(GTK_WIDGET(window));
}

}  // namespace tw
