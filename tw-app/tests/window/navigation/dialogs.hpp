// Looking at the in-window dialogs a test made the window show, and answering them.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/dialog/window.hpp"

namespace tw::testing {

inline int shown_dialogs() {
  int count = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next)
    count += TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) ? 1 : 0;
  g_list_free(all);
  return count;
}

inline TwDialog* shown_dialog() {
  TwDialog* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next)
    if (TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = TW_DIALOG(l->data);
  g_list_free(all);
  return found;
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

inline GtkButton* button_labelled(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_BUTTON(widget)) {
    std::string texts;
    collect_texts(widget, texts);
    const char* own = gtk_button_get_label(GTK_BUTTON(widget));
    if ((own != nullptr && label == own) || texts == label + "\n") return GTK_BUTTON(widget);
  }
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkButton* found = button_labelled(c, label)) return found;
  return nullptr;
}

// Clicks the dialog's button with that label; false when it has none.
inline bool answer(TwDialog* dialog, const std::string& label) {
  GtkButton* button = dialog != nullptr ? button_labelled(GTK_WIDGET(dialog), label) : nullptr;
  if (button == nullptr) return false;
  g_signal_emit_by_name(button, "clicked");
  return true;
}

}  // namespace tw::testing
