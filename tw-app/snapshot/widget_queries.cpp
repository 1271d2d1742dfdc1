/*
 * Searches widget trees and the toplevel list for the labels, buttons, windows and lists a scene
 * works on. The label queries rest on one depth-first walk that leaves out its root, so a caller
 * that wants the root too adds it itself. Menu buttons get their names through the same label
 * search, with the tooltip as fallback. Returned pointers are borrowed: no reference is held for
 * the caller.
 */
#include "tw-app/snapshot/widget_queries.hpp"

#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

namespace {
void walk(GtkWidget* root, GType type, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) out.push_back(child);
    walk(child, type, out);
  }
}
}  // namespace

std::vector<GtkWidget*> collect_descendants(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> out;
  walk(root, type, out);
  return out;
}

std::vector<GtkWidget*> collect_descendant_labels(GtkWidget* root) {
  return collect_descendants(root, GTK_TYPE_LABEL);
}

std::optional<std::string> first_label_text(GtkWidget* widget) {
  std::vector<GtkWidget*> candidates;
  if (GTK_IS_LABEL(widget)) candidates.push_back(widget);
  for (GtkWidget* label : collect_descendant_labels(widget)) candidates.push_back(label);
  for (GtkWidget* label : candidates) {
    // Labels that are hidden or unmapped are passed over, as is text that is blank once trimmed.
    if (!gtk_widget_is_drawable(label)) continue;
    std::string text(trim_white_space(gtk_label_get_text(GTK_LABEL(label))));
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

GtkWindow* find_transient_window(GtkWindow* window) {
  GtkWindow* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  guint n = g_list_model_get_n_items(toplevels);
  for (guint i = 0; i < n; ++i) {
    auto* item = static_cast<GObject*>(g_list_model_get_item(toplevels, i));
    if (GTK_IS_WINDOW(item) && gtk_widget_get_visible(GTK_WIDGET(item)) &&
        gtk_window_get_transient_for(GTK_WINDOW(item)) == window)
      found = GTK_WINDOW(item);
    // g_list_model_get_item hands over a reference, so each item is released, matching or not.
    g_object_unref(item);
  }
  return found;
}

GtkWidget* find_button_with_action(const std::vector<GtkWidget*>& buttons, const std::string& action) {
  GtkWidget* found = nullptr;
  for (GtkWidget* button : buttons) {
    if (!gtk_widget_is_drawable(button) || !GTK_IS_ACTIONABLE(button)) continue;
    const char* name = gtk_actionable_get_action_name(GTK_ACTIONABLE(button));
    if (name != nullptr && action == name) found = button;
  }
  return found;
}

std::optional<std::string> menu_button_name(GtkMenuButton* button) {
  if (GtkWidget* child = gtk_menu_button_get_child(button)) {
    auto labels = collect_descendant_labels(child);
    // The walk skips its root, so a child that is itself a label goes in front. Its text is used
    // untrimmed, and even an empty one keeps the tooltip from being tried.
    if (GTK_IS_LABEL(child)) labels.insert(labels.begin(), child);
    if (!labels.empty()) return std::string(gtk_label_get_text(GTK_LABEL(labels.front())));
  }
  const char* tooltip = gtk_widget_get_tooltip_text(GTK_WIDGET(button));
  if (tooltip == nullptr || *tooltip == '\0') return std::nullopt;
  std::string_view text = tooltip;
  // Only the first line counts: "Sort\r\nF3" is cut to "Sort\r", then to "Sort". Without a
  // newline, find gives npos and the whole text stays.
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

GtkMenuButton* find_menu_button_named(const std::vector<GtkMenuButton*>& buttons, const std::string& name) {
  for (GtkMenuButton* button : buttons) {
    GtkWidget* widget = GTK_WIDGET(button);
    if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget) ||
        !gtk_widget_get_sensitive(widget))
      continue;
    // A button without a name gives nullopt, which equals no string, not even an empty one.
    if (menu_button_name(button) == name) return button;
  }
  return nullptr;
}

GtkListBox* first_list_box(GtkWidget* widget) {
  if (GTK_IS_LIST_BOX(widget)) return GTK_LIST_BOX(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkListBox* found = first_list_box(child)) return found;
  }
  return nullptr;
}

}  // namespace tw
