// Small queries over widget trees and toplevel windows used by the scripted scenes.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace tw {

// Every widget below root of the type, in tree order (a widget before its descendants).
std::vector<GtkWidget*> collect_descendants(GtkWidget* root, GType type);
std::vector<GtkWidget*> collect_descendant_labels(GtkWidget* root);
// The trimmed text of the first drawn label (the widget itself first), or nothing.
std::optional<std::string> first_label_text(GtkWidget* widget);
// The last visible toplevel window whose transient parent is the window.
GtkWindow* find_transient_window(GtkWindow* window);
// The last drawn button whose action name is exactly the text.
GtkWidget* find_button_with_action(const std::vector<GtkWidget*>& buttons, const std::string& action);
std::optional<std::string> menu_button_name(GtkMenuButton* button);
GtkMenuButton* find_menu_button_named(const std::vector<GtkMenuButton*>& buttons, const std::string& name);
GtkListBox* first_list_box(GtkWidget* widget);

}  // namespace tw
