/*
 * Keeps one chosen index and mirrors it in the button's label, the accessible names of the button
 * and the mark on the list's rows. A click on a row, a write to the property and a direct call
 * meet in set_selected, which stores the index, has show_choice redraw from it and then notifies.
 * ChoiceList::create must build the widget, since the options, rows, label and button are filled
 * in there and not by plain construction. The popover owns its list and a copy of the texts but
 * refers to the button weakly, as the button holds the popover.
 */
#include "tw-app/settings_page/choice_list.hpp"

#include <algorithm>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_guard/toggle_accessibility.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"

struct _TwChoiceList {
  GtkPopover parent_instance;
  GWeakRef button;
  std::vector<std::string>* options;
  GtkListBox* list;
  // GObject hands out zeroed memory, so this stays null until ChoiceList::create sets it, and
  // selected starts at 0.
  GtkLabel* label;
  guint selected;
};

G_DEFINE_FINAL_TYPE(TwChoiceList, tw_choice_list, GTK_TYPE_POPOVER)

namespace {

// GObject reserves property id 0, hence PROP_0 and the unused first slot of props.
enum { PROP_0, PROP_SELECTED, N_PROPS };
GParamSpec* props[N_PROPS];

// Redraws everything from selected. With 3 options and selected at 5, the label is emptied and no
// row is marked.
void show_choice(TwChoiceList* self) {
  const std::vector<std::string>& options = *self->options;
  const std::string text = self->selected < options.size() ? options[self->selected] : std::string();
  if (self->label != nullptr) gtk_label_set_text(self->label, text.c_str());
  // The weak reference yields a strong one or null, so the button can't vanish during the update;
  // that reference has to be dropped at the end of the block.
  if (auto* button = static_cast<GtkWidget*>(g_weak_ref_get(&self->button))) {
    // The menu button wraps a toggle button, which takes the focus, so both carry the text for
    // assistive technology.
    std::vector<GtkWidget*> targets{button};
    if (GtkWidget* inner = gtk_widget_get_first_child(button); inner != nullptr && GTK_IS_TOGGLE_BUTTON(inner))
      targets.push_back(inner);
    for (GtkWidget* target : targets)
      gtk_accessible_update_property(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(),
                                     GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
    g_object_unref(button);
  }
  for (guint i = 0;; ++i) {
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(self->list, int(i));
    if (row == nullptr) break;
    const bool chosen = i == self->selected;
    if (chosen)
      gtk_widget_add_css_class(GTK_WIDGET(row), "chosen");
    else
      gtk_widget_remove_css_class(GTK_WIDGET(row), "chosen");
    gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_SELECTED, chosen, -1);
  }
}

}  // namespace

static void tw_choice_list_init(TwChoiceList* self) {
  g_weak_ref_init(&self->button, nullptr);
  self->options = new std::vector<std::string>();
}

static void tw_choice_list_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_choice_list_parent_class)->constructed(object);
  auto* self = TW_CHOICE_LIST(object);
  GtkPopover* popover = GTK_POPOVER(self);
  gtk_popover_set_has_arrow(popover, FALSE);
  gtk_widget_set_halign(GTK_WIDGET(self), GTK_ALIGN_END);
  gtk_popover_set_offset(popover, 0, 4);
  gtk_widget_add_css_class(GTK_WIDGET(self), "choice-list");
  auto* list = GTK_LIST_BOX(g_object_new(GTK_TYPE_LIST_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_LIST_BOX, nullptr));
  // The choice is shown by the "chosen" class and the accessible state, so the list keeps no
  // selection of its own that could disagree with selected.
  gtk_list_box_set_selection_mode(list, GTK_SELECTION_NONE);
  gtk_list_box_set_activate_on_single_click(list, TRUE);
  gtk_popover_set_child(popover, GTK_WIDGET(list));
  // The rows are the popover's own children: a pick never outlives it.
  g_signal_connect(list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, TwChoiceList* self) {
    // A row outside a list reports -1, which would become a huge unsigned index; the lower bound
    // turns it into 0.
    tw::ChoiceList::set_selected(self, guint(std::max(gtk_list_box_row_get_index(row), 0)));
    // Closing belongs here because set_selected returns early when the picked row was already the
    // choice.
    gtk_popover_popdown(GTK_POPOVER(self));
  }), self);
  g_signal_connect(self, "show", G_CALLBACK(+[](GtkWidget* widget) {
    auto* self = TW_CHOICE_LIST(widget);
    // The lookup takes an int, so values that would turn negative fall back to row 0. A smaller
    // index past the end, such as 5 of 3, finds no row and leaves the focus alone.
    const guint at = self->selected >= 2147483648u ? 0 : self->selected;
    if (GtkListBoxRow* row = gtk_list_box_get_row_at_index(self->list, int(at))) gtk_widget_grab_focus(GTK_WIDGET(row));
  }), nullptr);
  self->list = list;
  tw::TooltipGuard::attach(popover);
}

static void tw_choice_list_finalize(GObject* object) {
  auto* self = TW_CHOICE_LIST(object);
  // A GWeakRef must be cleared before its memory goes, and the vector was made with new, so
  // GObject won't free it.
  g_weak_ref_clear(&self->button);
  delete self->options;
  G_OBJECT_CLASS(tw_choice_list_parent_class)->finalize(object);
}

static void tw_choice_list_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  if (id != PROP_SELECTED) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return;
  }
  g_value_set_uint(value, TW_CHOICE_LIST(object)->selected);
}

static void tw_choice_list_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  if (id != PROP_SELECTED) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return;
  }
  tw::ChoiceList::set_selected(TW_CHOICE_LIST(object), g_value_get_uint(value));
}

static void tw_choice_list_class_init(TwChoiceListClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->constructed = tw_choice_list_constructed;
  object_class->finalize = tw_choice_list_finalize;
  object_class->get_property = tw_choice_list_get_property;
  object_class->set_property = tw_choice_list_set_property;
  // With explicit notify, writing the property sends nothing by itself; set_selected notifies, and
  // only when the index really changes.
  props[PROP_SELECTED] = g_param_spec_uint("selected", nullptr, nullptr, 0, G_MAXUINT32, 0,
                                           GParamFlags(G_PARAM_READWRITE | G_PARAM_EXPLICIT_NOTIFY | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

namespace tw {

ChoiceButton ChoiceList::create(const std::vector<std::string>& options) {
  auto* choices = TW_CHOICE_LIST(g_object_new(TW_TYPE_CHOICE_LIST, nullptr));
  *choices->options = options;
  for (const std::string& option : options) {
    auto* row = GTK_WIDGET(g_object_new(GTK_TYPE_LIST_BOX_ROW, "accessible-role", GTK_ACCESSIBLE_ROLE_OPTION, nullptr));
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, option.c_str(), -1);
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_box_append(GTK_BOX(line), new_glyph_image("CheckMark", 16));
    GtkWidget* text = gtk_label_new(option.c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_box_append(GTK_BOX(line), text);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), line);
    gtk_list_box_append(choices->list, row);
  }
  choices->label = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(choices->label, 0);
  gtk_widget_set_hexpand(GTK_WIDGET(choices->label), TRUE);
  gtk_label_set_ellipsize(choices->label, PANGO_ELLIPSIZE_END);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(content), GTK_WIDGET(choices->label));
  gtk_box_append(GTK_BOX(content), new_glyph_image("ChevronDown", 12));
  auto* button = GTK_MENU_BUTTON(gtk_menu_button_new());
  gtk_menu_button_set_child(button, content);
  gtk_menu_button_set_popover(button, GTK_WIDGET(choices));
  gtk_widget_set_valign(GTK_WIDGET(button), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(button), "choice-button");
  sync_toggle_accessibility(button, nullptr);
  // Must come before show_choice, which finds the button through this reference to name it.
  g_weak_ref_set(&choices->button, button);
  // Called directly because selected is already 0, so set_selected with 0 would return without
  // drawing the first option.
  show_choice(choices);
  return {button, choices};
}

guint ChoiceList::selected(TwChoiceList* choices) { return choices->selected; }

void ChoiceList::set_selected(TwChoiceList* choices, guint index) {
  if (choices->selected == index) return;
  choices->selected = index;
  show_choice(choices);
  g_object_notify_by_pspec(G_OBJECT(choices), props[PROP_SELECTED]);
}

bool ChoiceList::choose_text(TwChoiceList* choices, const std::string& text) {
  const std::vector<std::string>& options = *choices->options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] != text) continue;
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(choices->list, int(i));
    // Activating the row runs the row-activated handler, so the list also closes, which
    // set_selected alone would not do.
    return row != nullptr && gtk_widget_activate(GTK_WIDGET(row));
  }
  return false;
}

GtkListBox* ChoiceList::list(TwChoiceList* choices) { return choices->list; }

}  // namespace tw
