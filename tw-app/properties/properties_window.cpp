#include "tw-app/properties/properties_window.hpp"

#include <array>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr const char* kNotebookKey = "tw-properties-notebook";
constexpr std::array<const char*, 9> kPageNames = {"general", "shortcut", "hardware", "sharing", "security",
                                                   "location", "details", "versions", "customize"};

GtkWidget* text_row(const char* label, const std::string& value) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* name = gtk_label_new(label);
  gtk_widget_add_css_class(name, "field-label");
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  GtkWidget* text = gtk_label_new(value.c_str());
  gtk_label_set_selectable(GTK_LABEL(text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_MIDDLE);
  gtk_box_append(GTK_BOX(row), name);
  gtk_box_append(GTK_BOX(row), text);
  return row;
}

}  // namespace

const char* properties_tab_page_name(PropertiesTab tab) {
  const auto index = static_cast<std::size_t>(tab);
  return index < kPageNames.size() ? kPageNames[index] : "general";
}

GtkWindow* PropertiesWindow::open(GtkWindow* parent, const PropertiesItem& item) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, translate_format("{name} Properties", {{"name", item.display_name}}).c_str());
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_default_size(window, 380, 480);
  GtkWidget* notebook = gtk_notebook_new();
  // General and Previous versions are the pages built so far.
  GtkWidget* general = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_name(general, "general");
  gtk_box_append(GTK_BOX(general), text_row(translate("Name:").c_str(), item.display_name));
  gtk_box_append(GTK_BOX(general), text_row(translate("Type:").c_str(), item.content_type));
  gtk_box_append(GTK_BOX(general), text_row(translate("Location:").c_str(), item.address));
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), general, gtk_label_new(translate("General").c_str()));
  GtkWidget* versions = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_name(versions, "versions");
  gtk_box_append(GTK_BOX(versions), gtk_label_new(translate("There are no previous versions available.").c_str()));
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), versions, gtk_label_new(translate("Previous Versions").c_str()));
  g_object_set_data(G_OBJECT(window), kNotebookKey, notebook);
  gtk_window_set_child(window, notebook);
  gtk_window_present(window);
  return window;
}

bool PropertiesWindow::select_tab(GtkWindow* window, PropertiesTab tab) {
  auto* notebook = static_cast<GtkNotebook*>(g_object_get_data(G_OBJECT(window), kNotebookKey));
  if (notebook == nullptr) return false;
  const char* name = properties_tab_page_name(tab);
  for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i)
    if (g_strcmp0(gtk_widget_get_name(gtk_notebook_get_nth_page(notebook, i)), name) == 0) {
      gtk_notebook_set_current_page(notebook, i);
      return true;
    }
  return false;
}

std::optional<std::string> PropertiesWindow::shown_tab(GtkWindow* window) {
  auto* notebook = static_cast<GtkNotebook*>(g_object_get_data(G_OBJECT(window), kNotebookKey));
  if (notebook == nullptr) return std::nullopt;
  GtkWidget* page = gtk_notebook_get_nth_page(notebook, gtk_notebook_get_current_page(notebook));
  return page != nullptr ? std::optional<std::string>(gtk_widget_get_name(page)) : std::nullopt;
}

}  // namespace tw
