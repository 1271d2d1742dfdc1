// The sign-in window a mount's question opened, and its parts, as a test answers it.
#pragma once

#include <gtk/gtk.h>

#include "tw-app/dialogs/network_sign_in/sign_in_dialog.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

// The shown sign-in window, if one is shown.
inline TwSignInDialog* shown_sign_in() {
  TwSignInDialog* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (TW_IS_SIGN_IN_DIALOG(each.get()) && gtk_widget_get_visible(GTK_WIDGET(each.get())))
      found = TW_SIGN_IN_DIALOG(each.get());
  }
  return found;
}

template <typename T>
T* sign_in_part(TwSignInDialog* dialog, const char* id) {
  return reinterpret_cast<T*>(gtk_widget_get_template_child(GTK_WIDGET(dialog), TW_TYPE_SIGN_IN_DIALOG, id));
}

}  // namespace tw
