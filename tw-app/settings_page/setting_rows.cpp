#include "tw-app/settings_page/setting_rows.hpp"

#include <glib.h>

#include <memory>
#include <optional>
#include <sstream>

#include "tw-app/settings_page/info_bubble.hpp"
#include "tw-app/settings_page/wrap_layout.hpp"

namespace tw {

namespace {

constexpr const char* kFilterText = "tw-setting-row-text";
constexpr const char* kList = "tw-settings-group-list";

struct RowParts {
  GtkBox* title_line;
  GtkLabel* title;
  GtkLabel* note;
  GtkBox* controls;
  std::optional<InfoBubble> info;
};

RowParts* parts_of(GtkListBoxRow* row) { return static_cast<RowParts*>(g_object_get_data(G_OBJECT(row), "tw-setting-row")); }

std::string folded(const std::string& text) {
  std::unique_ptr<char, decltype(&g_free)> out(g_utf8_casefold(text.c_str(), -1), g_free);
  return out ? std::string(out.get()) : std::string();
}

GtkLabel* wrapped_label(const std::string& text, const char* css_class) {
  GtkLabel* label = GTK_LABEL(gtk_label_new(text.c_str()));
  gtk_label_set_xalign(label, 0);
  gtk_label_set_wrap(label, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(label), css_class);
  return label;
}

}  // namespace

GtkListBoxRow* SettingRow::create(const std::string& title, const std::string& description, const std::string& keywords) {
  GtkListBoxRow* row = GTK_LIST_BOX_ROW(gtk_list_box_row_new());
  gtk_list_box_row_set_activatable(row, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(row), "setting-row");
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_hexpand(texts, TRUE);
  auto* parts = new RowParts{};
  parts->title = wrapped_label(title, "title");
  parts->title_line = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_box_append(parts->title_line, GTK_WIDGET(parts->title));
  GtkLabel* body = wrapped_label(description, "description");
  gtk_widget_add_css_class(GTK_WIDGET(body), "dim-label");
  parts->note = wrapped_label("", "note");
  gtk_widget_set_visible(GTK_WIDGET(parts->note), FALSE);
  gtk_box_append(GTK_BOX(texts), GTK_WIDGET(parts->title_line));
  gtk_box_append(GTK_BOX(texts), GTK_WIDGET(body));
  gtk_box_append(GTK_BOX(texts), GTK_WIDGET(parts->note));
  parts->controls = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_set_valign(GTK_WIDGET(parts->controls), GTK_ALIGN_CENTER);
  // Controls flow onto further lines when the row is narrow.
  gtk_widget_set_layout_manager(GTK_WIDGET(parts->controls), settings_wrap_layout_new());
  gtk_box_append(GTK_BOX(line), texts);
  gtk_box_append(GTK_BOX(line), GTK_WIDGET(parts->controls));
  gtk_list_box_row_set_child(row, line);
  g_object_set_data_full(G_OBJECT(row), "tw-setting-row", parts, [](gpointer p) { delete static_cast<RowParts*>(p); });
  g_object_set_data_full(G_OBJECT(row), kFilterText, g_strdup(folded(title + " " + description + " " + keywords).c_str()),
                         g_free);
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
  return row;
}

void SettingRow::set_control(GtkListBoxRow* row, GtkWidget* control) {
  gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
  gtk_box_append(parts_of(row)->controls, control);
}

void SettingRow::set_info(GtkListBoxRow* row, const std::string& text) {
  RowParts* parts = parts_of(row);
  if (parts->info) return InfoButton::append_paragraph(*parts->info, text);
  parts->info = InfoButton::create(gtk_label_get_text(parts->title), text);
  gtk_box_append(parts->title_line, GTK_WIDGET(parts->info->button));
}

std::optional<InfoBubble> SettingRow::info(GtkListBoxRow* row) { return parts_of(row)->info; }

void SettingRow::set_optional_label(GtkListBoxRow* row, const std::string& text) {
  GtkLabel* note = parts_of(row)->note;
  gtk_label_set_text(note, text.c_str());
  gtk_widget_set_visible(GTK_WIDGET(note), !text.empty());
}

std::string SettingRow::optional_label(GtkListBoxRow* row) { return gtk_label_get_text(parts_of(row)->note); }
std::string SettingRow::title(GtkListBoxRow* row) { return gtk_label_get_text(parts_of(row)->title); }

bool SettingRow::matches(GtkListBoxRow* row, const std::string& folded_words) {
  const char* haystack = static_cast<const char*>(g_object_get_data(G_OBJECT(row), kFilterText));
  std::istringstream words(folded_words);
  for (std::string word; words >> word;)
    if (haystack == nullptr || std::string_view(haystack).find(word) == std::string_view::npos) return false;
  return true;
}

GtkWidget* SettingsGroup::create(const std::string& heading) {
  GtkWidget* group = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_add_css_class(group, "settings-group");
  GtkLabel* title = GTK_LABEL(gtk_label_new(heading.c_str()));
  gtk_label_set_xalign(title, 0);
  gtk_widget_add_css_class(GTK_WIDGET(title), "heading");
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  gtk_widget_add_css_class(list, "group-frame");
  gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_LABEL, heading.c_str(), -1);
  gtk_box_append(GTK_BOX(group), GTK_WIDGET(title));
  gtk_box_append(GTK_BOX(group), list);
  g_object_set_data(G_OBJECT(group), kList, list);
  return group;
}

GtkListBox* SettingsGroup::list(GtkWidget* group) { return GTK_LIST_BOX(g_object_get_data(G_OBJECT(group), kList)); }

void SettingsGroup::append(GtkWidget* group, GtkListBoxRow* row) { gtk_list_box_append(list(group), GTK_WIDGET(row)); }

void SettingsGroup::filter(GtkWidget* group, const std::string& text) {
  const std::string words = folded(text);
  bool any = false;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list(group))); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_LIST_BOX_ROW(child)) continue;
    const bool shown = SettingRow::matches(GTK_LIST_BOX_ROW(child), words);
    gtk_widget_set_visible(child, shown);
    any = any || shown;
  }
  gtk_widget_set_visible(group, any);
}

}  // namespace tw
