// What the properties tests ask of the widgets they build: waiting on the main loop, and the
// labels, check buttons and entries below a widget.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tw {

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// The first widget of the type at or below the widget, depth first; null when there is none.
inline GtkWidget* first_of_type(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = first_of_type(c, type)) return found;
  return nullptr;
}

// Every label's text below the widget, a line each, in widget order.
inline std::string texts_of(GtkWidget* root) {
  std::string out;
  if (GTK_IS_LABEL(root)) out += std::string(gtk_label_get_text(GTK_LABEL(root))) + "\n";
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    out += texts_of(c);
  return out;
}

inline void collect_checks(GtkWidget* root, std::vector<GtkCheckButton*>& out) {
  if (GTK_IS_CHECK_BUTTON(root)) out.push_back(GTK_CHECK_BUTTON(root));
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect_checks(c, out);
}

inline std::vector<GtkCheckButton*> checks_of(GtkWidget* root) {
  std::vector<GtkCheckButton*> out;
  collect_checks(root, out);
  return out;
}

inline GtkEntry* find_entry(GtkWidget* root) {
  if (GTK_IS_ENTRY(root)) return GTK_ENTRY(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkEntry* found = find_entry(c)) return found;
  return nullptr;
}

}  // namespace tw
