#include "tw-app/settings_page/setting_rows.hpp"

#include <glib.h>

#include <memory>
#include <sstream>

#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/wrap_layout.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
struct SettingRowState {
  std::optional<RowText> text;
  std::string extra_text;
  std::optional<InfoBubble> info;
  bool stacked = false;
};
}  // namespace tw

struct _TwSettingRow {
  GtkBox parent_instance;
  GtkGrid* title_line;
  GtkLabel* title_label;
  GtkLabel* description_label;
  GtkBox* control_slot;
  tw::SettingRowState* state;
};

G_DEFINE_FINAL_TYPE(TwSettingRow, tw_setting_row, GTK_TYPE_BOX)

static void tw_setting_row_init(TwSettingRow* self) {
  self->state = new tw::SettingRowState();
  gtk_widget_init_template(GTK_WIDGET(self));
}

static void tw_setting_row_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_setting_row_parent_class)->constructed(object);
  auto* self = TW_SETTING_ROW(object);
  tw::translate_widget_tree(GTK_WIDGET(self), "settings-row.ui", tw::translate_template_text);
  // Controls flow onto further lines when the row is narrow.
  gtk_widget_set_layout_manager(GTK_WIDGET(self->control_slot), tw::settings_wrap_layout_new());
}

static void tw_setting_row_dispose(GObject* object) {
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_SETTING_ROW);
  G_OBJECT_CLASS(tw_setting_row_parent_class)->dispose(object);
}

static void tw_setting_row_finalize(GObject* object) {
  delete TW_SETTING_ROW(object)->state;
  G_OBJECT_CLASS(tw_setting_row_parent_class)->finalize(object);
}

static void tw_setting_row_class_init(TwSettingRowClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_setting_row_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_setting_row_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_setting_row_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/settings-row.ui");
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, title_line);
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, title_label);
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, description_label);
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, control_slot);
}

namespace tw {

namespace {

constexpr const char* kList = "tw-settings-group-list";

std::string folded(const std::string& text) {
  std::unique_ptr<char, decltype(&g_free)> out(g_utf8_casefold(text.c_str(), -1), g_free);
  return out ? std::string(out.get()) : std::string();
}

std::string translated(const std::string& id) { return id.empty() ? std::string() : translate(id); }

TwSettingRow* new_row(const RowText& text) {
  auto* row = TW_SETTING_ROW(g_object_new(TW_TYPE_SETTING_ROW, nullptr));
  gtk_label_set_text(row->title_label, translated(text.title).c_str());
  gtk_widget_set_visible(GTK_WIDGET(row->description_label), FALSE);
  if (row->state->text) g_error("a new row has no text yet");
  row->state->text = text;
  return row;
}

}  // namespace

TwSettingRow* SettingRow::create(const RowText& text) {
  TwSettingRow* row = new_row(text);
  if (!text.description.empty()) set_info(row, translated(text.description));
  return row;
}

TwSettingRow* SettingRow::create_described(const RowText& text) {
  TwSettingRow* row = new_row(text);
  set_optional_label(row, translated(text.description));
  return row;
}

void SettingRow::set_control(TwSettingRow* row, GtkWidget* control, bool has_own_label) {
  std::vector<GtkWidget*> targets{control};
  // A menu button takes the focus on its inner toggle.
  if (GTK_IS_MENU_BUTTON(control))
    if (GtkWidget* inner = gtk_widget_get_first_child(control); inner != nullptr && GTK_IS_TOGGLE_BUTTON(inner))
      targets.push_back(inner);
  for (GtkWidget* target : targets) {
    if (has_own_label) {
      gtk_accessible_update_relation(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, row->title_label,
                                     row->description_label, nullptr, -1);
    } else {
      gtk_accessible_update_relation(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_RELATION_LABELLED_BY, row->title_label,
                                     nullptr, -1);
      if (row->state->info)
        gtk_accessible_update_property(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       gtk_label_get_text(row->state->info->label), -1);
    }
  }
  gtk_box_append(row->control_slot, control);
}

void SettingRow::set_info(TwSettingRow* row, const std::string& text) {
  if (row->state->info) {
    InfoButton::append_paragraph(*row->state->info, text);
    row->state->extra_text += " " + text;
    return;
  }
  row->state->info = InfoButton::create(gtk_label_get_text(row->title_label), text);
  gtk_grid_attach(row->title_line, GTK_WIDGET(row->state->info->button), 1, 0, 1, 1);
}

std::optional<InfoBubble> SettingRow::info(TwSettingRow* row) { return row->state->info; }

void SettingRow::set_optional_label(TwSettingRow* row, const std::string& text) {
  gtk_label_set_text(row->description_label, text.c_str());
  gtk_widget_set_visible(GTK_WIDGET(row->description_label), !text.empty());
}

std::string SettingRow::optional_label(TwSettingRow* row) { return gtk_label_get_text(row->description_label); }
std::string SettingRow::title(TwSettingRow* row) { return gtk_label_get_text(row->title_label); }
GtkBox* SettingRow::control_slot(TwSettingRow* row) { return row->control_slot; }

void SettingRow::set_stacked(TwSettingRow* row, bool stacked) {
  gtk_orientable_set_orientation(GTK_ORIENTABLE(row), stacked ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_halign(GTK_WIDGET(row->control_slot), stacked ? GTK_ALIGN_FILL : GTK_ALIGN_END);
}

void SettingRow::keep_stacked(TwSettingRow* row) {
  row->state->stacked = true;
  set_stacked(row, true);
}

void SettingRow::set_narrow(TwSettingRow* row, bool narrow) {
  bool all_switches = true;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(row->control_slot)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    all_switches = all_switches && GTK_IS_SWITCH(c);
  set_stacked(row, narrow && !all_switches ? true : row->state->stacked);
}

bool SettingRow::matches(TwSettingRow* row, const std::string& folded_words) {
  const RowText& text = *row->state->text;
  // Later explanations wait for the settings search, which weighs them apart from the names.
  const std::string haystack =
      folded(translated(text.title) + " " + translated(text.description) + " " + translated(text.keywords));
  std::istringstream words(folded_words);
  for (std::string word; words >> word;)
    if (haystack.find(word) == std::string::npos) return false;
  return true;
}

bool jump_to_target(TwSettingRow* row) {
  gtk_widget_add_css_class(GTK_WIDGET(row), "jump-target");
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(row->control_slot)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_is_sensitive(c) && gtk_widget_grab_focus(c)) return true;
  return false;
}

GtkWidget* setting_button(const std::string& label, ButtonStyle style) {
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "setting-button");
  static constexpr const char* kStyles[] = {"accent", "bordered", "danger"};
  gtk_widget_add_css_class(button, kStyles[static_cast<int>(style)]);
  return button;
}

GtkWidget* page_link_button(const std::string& label) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(box), gtk_label_new(label.c_str()));
  gtk_box_append(GTK_BOX(box), new_glyph_image("ChevronRight", 12));
  gtk_button_set_child(GTK_BUTTON(button), box);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "setting-button");
  gtk_widget_add_css_class(button, "bordered");
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  return button;
}

GtkWidget* setting_value_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 1);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(label, "setting-value");
  return label;
}

GtkWidget* setting_description_label(const std::string& text, const char* style_class) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_widget_add_css_class(label, style_class);
  return label;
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

void SettingsGroup::append(GtkWidget* group, TwSettingRow* row) {
  GtkWidget* line = gtk_list_box_row_new();
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(line), FALSE);
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(line), GTK_WIDGET(row));
  gtk_list_box_append(list(group), line);
}

TwSettingRow* SettingsGroup::row_at(GtkWidget* line) {
  if (!GTK_IS_LIST_BOX_ROW(line)) return nullptr;
  GtkWidget* child = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(line));
  return child != nullptr && TW_IS_SETTING_ROW(child) ? TW_SETTING_ROW(child) : nullptr;
}

void SettingsGroup::filter(GtkWidget* group, const std::string& text) {
  const std::string words = folded(text);
  bool any = false;
  for (GtkWidget* line = gtk_widget_get_first_child(GTK_WIDGET(list(group))); line != nullptr;
       line = gtk_widget_get_next_sibling(line)) {
    TwSettingRow* row = row_at(line);
    if (row == nullptr) continue;
    const bool shown = SettingRow::matches(row, words);
    gtk_widget_set_visible(line, shown);
    any = any || shown;
  }
  gtk_widget_set_visible(group, any);
}

}  // namespace tw
