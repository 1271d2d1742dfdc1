// Hook: the network places will decide when a window's network information bar shows; this is
// the least form: a window can dismiss its bar for good, and whoever shows the bar asks first.
#pragma once

#include <gtk/gtk.h>

namespace tw {

inline constexpr const char* kNetworkInfoDismissedKey = "tw-network-info-dismissed";

// Marks the window's bar as dismissed and hides it; it stays hidden in this window.
inline void dismiss_network_info_bar(GtkWidget* window, GtkWidget* bar) {
  g_object_set_data(G_OBJECT(window), kNetworkInfoDismissedKey, GINT_TO_POINTER(1));
  if (bar != nullptr) gtk_widget_set_visible(bar, FALSE);
}

inline bool network_info_bar_dismissed(GtkWidget* window) {
  return g_object_get_data(G_OBJECT(window), kNetworkInfoDismissedKey) != nullptr;
}

}  // namespace tw
