// Reading the in-window dialogs a test made the window show.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw::testing {

inline int shown_dialogs() {
  int count = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next)
    count += TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) ? 1 : 0;
  g_list_free(all);
  return count;
}

// Every label below the widget, one per line.
inline void collect_texts(GtkWidget* widget, std::string& out) {
  if (GTK_IS_LABEL(widget)) out += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect_texts(c, out);
}

inline std::string texts_of(TwDialog* dialog) {
  std::string out;
  collect_texts(GTK_WIDGET(dialog), out);
  return out;
}

inline std::string texts_of(GtkWindow* window) {
  std::string out;
  collect_texts(GTK_WIDGET(window), out);
  return out;
}

// The shown alert (a plain toolkit window, not one of our dialogs) whose texts hold `text`.
inline GtkWindow* alert_saying(const std::string& text) {
  GtkWindow* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GtkWindow> each = adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
    if (TW_IS_DIALOG(each.get()) || BrowserWindow::from(each.get()) != nullptr ||
        !gtk_widget_get_visible(GTK_WIDGET(each.get())))
      continue;
    std::string texts;
    collect_texts(GTK_WIDGET(each.get()), texts);
    if (texts.find(text) != std::string::npos) found = each.get();
  }
  return found;
}

// The Properties window that is open (the last one found), or null.
inline GtkWindow* shown_properties_window() {
  GtkWindow* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
    if (PropertiesWindow::current_tab_name(w)) found = w;
    g_object_unref(w);
  }
  return found;
}

}  // namespace tw::testing
