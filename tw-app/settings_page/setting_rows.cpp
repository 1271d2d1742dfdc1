/*
 * Builds setting rows and the groups that hold them, and shows or hides both for a search query.
 * Each widget takes its children from a template and keeps its C++ members in a separate state
 * object, created in init and deleted in finalize, because GObject runs no C++ constructors on
 * instance memory. A group hands its own texts to its rows as further text to match. Its
 * count_matches leaves an outcome in every row, and the next apply_search uses that outcome once
 * instead of matching again. A search may open a fold, but the user's own choice is kept apart and
 * returns when the query is empty.
 */
#include "tw-app/settings_page/setting_rows.hpp"

#include <glib.h>

#include <memory>
#include <utility>

#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/settings_page/wrap_layout.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
// text holds the message ids, which are translated anew at each match. extra_text collects the
// paragraphs added once an info bubble exists, so that a search can find them too. stacked is the
// lasting layout that set_narrow goes back to, and suppressed keeps the row out of every search.
struct SettingRowState {
  std::optional<RowText> text;
  std::string extra_text;
  std::optional<InfoBubble> info;
  bool stacked = false;
  bool suppressed = false;
  // What the search's count found for this row, kept for the same search's showing of it.
  std::optional<MatchOutcome> counted;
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
  // Made in init so that it exists before constructed runs and before any method can reach the
  // row.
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
  // Only the template's children go here. Dispose can run more than once and methods may still be
  // called after it, so the state stays until finalize.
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
  // The macro looks the child up by the field's name, so each bound field must keep the same name
  // as its id in the ui file.
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, title_line);
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, title_label);
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, description_label);
  gtk_widget_class_bind_template_child(widget_class, TwSettingRow, control_slot);
}

namespace tw {
// A null fold_button marks a group that cannot fold. expanded is the user's choice and is written
// only by the button's click handler; what is open at the moment is read from the visibility of
// the rows box.
struct SettingsGroupState {
  GtkWidget* fold_button = nullptr;
  GtkImage* fold_arrow = nullptr;
  bool expanded = false;
  bool hide_when_empty = false;
};
}  // namespace tw

struct _TwSettingsGroup {
  GtkBox parent_instance;
  GtkBox* heading;
  GtkLabel* title_label;
  GtkBox* actions;
  GtkBox* rows;
  tw::SettingsGroupState* state;
};

G_DEFINE_FINAL_TYPE(TwSettingsGroup, tw_settings_group, GTK_TYPE_BOX)

static void tw_settings_group_init(TwSettingsGroup* self) {
  self->state = new tw::SettingsGroupState();
  gtk_widget_init_template(GTK_WIDGET(self));
}

static void tw_settings_group_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_settings_group_parent_class)->constructed(object);
  tw::translate_widget_tree(GTK_WIDGET(object), "settings-group.ui", tw::translate_template_text);
}

static void tw_settings_group_dispose(GObject* object) {
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_SETTINGS_GROUP);
  G_OBJECT_CLASS(tw_settings_group_parent_class)->dispose(object);
}

static void tw_settings_group_finalize(GObject* object) {
  delete TW_SETTINGS_GROUP(object)->state;
  G_OBJECT_CLASS(tw_settings_group_parent_class)->finalize(object);
}

static void tw_settings_group_class_init(TwSettingsGroupClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_settings_group_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_settings_group_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_settings_group_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/settings-group.ui");
  gtk_widget_class_bind_template_child(widget_class, TwSettingsGroup, heading);
  gtk_widget_class_bind_template_child(widget_class, TwSettingsGroup, title_label);
  gtk_widget_class_bind_template_child(widget_class, TwSettingsGroup, actions);
  gtk_widget_class_bind_template_child(widget_class, TwSettingsGroup, rows);
}

namespace tw {

namespace {

// Set on a widget whose name is its own: no row title takes its place.
constexpr const char* kOwnNameKey = "tw-own-accessible-name";

// The heading shows while it has a title or an action.
void update_heading(TwSettingsGroup* group) {
  // A foldable group has an empty title_label, since its title sits in the fold button, so its
  // heading appears only once it has an action.
  const bool titled = gtk_label_get_text(group->title_label)[0] != '\0';
  gtk_widget_set_visible(GTK_WIDGET(group->heading), titled || gtk_widget_get_first_child(GTK_WIDGET(group->actions)) != nullptr);
}

// An empty id gives an empty text without a lookup, so a missing description or keyword list adds
// no words to a match.
std::string translated(const std::string& id) { return id.empty() ? std::string() : translate(id); }

TwSettingRow* new_row(const RowText& text) {
  auto* row = TW_SETTING_ROW(g_object_new(TW_TYPE_SETTING_ROW, nullptr));
  gtk_label_set_text(row->title_label, translated(text.title).c_str());
  // The label stays hidden until set_optional_label gives it a text.
  gtk_widget_set_visible(GTK_WIDGET(row->description_label), FALSE);
  if (row->state->text) g_error("a new row has no text yet");
  // The whole text is kept, including keywords that are never displayed; search_outcome aborts
  // without it.
  row->state->text = text;
  return row;
}

}  // namespace

// The description goes into an info bubble, and a row without one gets no info button.
// create_described shows it under the title instead; a search covers it either way, since new_row
// keeps the text.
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

// Works before or after set_control on the same widget: called before, the mark stops the row's
// title from becoming its name; called after, the reset takes that title away again.
void set_accessible_name(GtkWidget* widget, const std::string& name) {
  // A labelled-by relation is read before a label: a button with a text has one to its label.
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
  g_object_set_data(G_OBJECT(widget), kOwnNameKey, GINT_TO_POINTER(1));
}

// A control with its own label keeps it as its name, and the row's title and description only
// describe it. Any other control is named by the row's title. The control is appended, so further
// calls put more controls in the same slot.
void SettingRow::set_control(TwSettingRow* row, GtkWidget* control, bool has_own_label) {
  std::vector<GtkWidget*> targets{control};
  // A menu button takes the focus on its inner toggle.
  if (GTK_IS_MENU_BUTTON(control))
    if (GtkWidget* inner = gtk_widget_get_first_child(control); inner != nullptr && GTK_IS_TOGGLE_BUTTON(inner))
      targets.push_back(inner);
  for (GtkWidget* target : targets) {
    if (has_own_label) {
      // The null ends the list of describing widgets and the -1 ends the list of relations; both
      // are needed.
      gtk_accessible_update_relation(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, row->title_label,
                                     row->description_label, nullptr, -1);
    } else {
      if (g_object_get_data(G_OBJECT(target), kOwnNameKey) == nullptr)
        gtk_accessible_update_relation(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_RELATION_LABELLED_BY, row->title_label,
                                       nullptr, -1);
      // The bubble's text is read at this moment, so set_info has to come before set_control for
      // the control to be described by it. create does this by itself for the row's description.
      if (row->state->info)
        gtk_accessible_update_property(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       gtk_label_get_text(row->state->info->label), -1);
    }
  }
  gtk_box_append(row->control_slot, control);
}

// The first call creates the bubble and its button beside the title; later calls add paragraphs to
// that bubble.
void SettingRow::set_info(TwSettingRow* row, const std::string& text) {
  if (row->state->info) {
    InfoButton::append_paragraph(*row->state->info, text);
    // The space keeps the last word of one paragraph from joining the first word of the next in a
    // search.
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
GtkLabel* SettingRow::optional_label_widget(TwSettingRow* row) { return row->description_label; }
std::string SettingRow::title(TwSettingRow* row) { return gtk_label_get_text(row->title_label); }
GtkBox* SettingRow::control_slot(TwSettingRow* row) { return row->control_slot; }

// Changes only the present layout. keep_stacked also records it, so the row stays stacked when
// set_narrow(false) comes later.
void SettingRow::set_stacked(TwSettingRow* row, bool stacked) {
  gtk_orientable_set_orientation(GTK_ORIENTABLE(row), stacked ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_halign(GTK_WIDGET(row->control_slot), stacked ? GTK_ALIGN_FILL : GTK_ALIGN_END);
}

void SettingRow::keep_stacked(TwSettingRow* row) {
  row->state->stacked = true;
  set_stacked(row, true);
}

// A narrow row stacks unless its slot holds nothing but switches. A row with a button stacks and
// returns to its kept layout when wide; a row with one switch, or with an empty slot, has the kept
// layout at both widths.
void SettingRow::set_narrow(TwSettingRow* row, bool narrow) {
  bool all_switches = true;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(row->control_slot)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    all_switches = all_switches && GTK_IS_SWITCH(c);
  set_stacked(row, narrow && !all_switches ? true : row->state->stacked);
}

// The first list holds the title with its keywords, the texts inside the controls and the group's
// texts; the second holds the description and the added paragraphs. A suppressed row is NotMatched
// for every query, the empty one included.
MatchOutcome SettingRow::search_outcome(TwSettingRow* row, const SearchQuery& query, const std::string& group_text) {
  if (row->state->suppressed) return MatchOutcome::NotMatched;
  if (!row->state->text) g_error("SettingRow::new sets the text");
  const RowText& text = *row->state->text;
  const std::vector<std::string> names{translated(text.title) + " " + translated(text.keywords),
                                       label_texts(GTK_WIDGET(row->control_slot)), group_text};
  return match_search_texts(query, names, {translated(text.description) + " " + row->state->extra_text});
}

bool SettingRow::apply_search(TwSettingRow* row, const SearchQuery& query, const std::string& group_text) {
  // Taken in every case: a row shown later is matched afresh.
  const std::optional<MatchOutcome> counted = std::exchange(row->state->counted, std::nullopt);
  // Checked before the stored outcome is used, so a row suppressed after the count still stays
  // hidden.
  if (row->state->suppressed) {
    gtk_widget_set_visible(GTK_WIDGET(row), FALSE);
    return false;
  }
  // The stored outcome carries no query with it. It is right only if the count before this call
  // used the same query and group text.
  const MatchOutcome outcome = counted ? *counted : search_outcome(row, query, group_text);
  apply_search_outcome(outcome, GTK_WIDGET(row));
  return outcome != MatchOutcome::NotMatched;
}

// Sets the flag only; the row's visibility changes at the next apply_search.
void SettingRow::set_suppressed(TwSettingRow* row, bool suppressed) { row->state->suppressed = suppressed; }
bool SettingRow::suppressed(TwSettingRow* row) { return row->state->suppressed; }

// Marks the row in every case, then offers the focus to its controls in order. False means that no
// sensitive control took it.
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
  // The enum's value is the index, so the order and number of these names must follow ButtonStyle.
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
  // The child is a box and not a plain label, so the name is given outright.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  return button;
}

GtkWidget* setting_value_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 1);
  // A long value is cut with an ellipsis instead of forcing the row wider.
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

// The title is shown as given, so it must arrive translated, unlike a row's texts, which are ids.
TwSettingsGroup* SettingsGroup::create(const std::string& title) {
  auto* group = TW_SETTINGS_GROUP(g_object_new(TW_TYPE_SETTINGS_GROUP, nullptr));
  // Set before update_heading, which reads this label to decide whether the heading shows.
  gtk_label_set_text(group->title_label, title.c_str());
  gtk_widget_set_visible(GTK_WIDGET(group->title_label), !title.empty());
  update_heading(group);
  return group;
}

// The title goes into the button, and the group's own title stays empty so that it does not appear
// twice.
TwSettingsGroup* SettingsGroup::create_foldable(const std::string& title) {
  TwSettingsGroup* group = create("");
  GtkWidget* arrow = new_glyph_image("ChevronRight", 12);
  GtkWidget* label = gtk_label_new(title.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(label, "fold-title");
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(line), label);
  gtk_box_append(GTK_BOX(line), arrow);
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), line);
  gtk_widget_add_css_class(button, "group-fold");
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
  // The button is the group's child: it cannot outlive it.
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](TwSettingsGroup* group) {
    group->state->expanded = !group->state->expanded;
    set_expanded(group, group->state->expanded);
  }), group);
  gtk_widget_add_css_class(GTK_WIDGET(group), "folded-group");
  gtk_box_prepend(GTK_BOX(group), button);
  if (group->state->fold_button != nullptr) g_error("a new group has no fold yet");
  // Must be set before set_expanded, which returns at once for a group without a fold button. That
  // call then closes the new group and draws its arrow.
  group->state->fold_button = button;
  group->state->fold_arrow = GTK_IMAGE(arrow);
  set_expanded(group, false);
  return group;
}

// Does not recheck whether the group should show: with hide_when_empty set, update_visibility has
// to be called after the rows are added.
void SettingsGroup::append(TwSettingsGroup* group, GtkWidget* child) { gtk_box_append(group->rows, child); }

void SettingsGroup::add_action(TwSettingsGroup* group, GtkWidget* action) {
  gtk_box_append(group->actions, action);
  update_heading(group);
}

void SettingsGroup::hide_when_empty(TwSettingsGroup* group) {
  group->state->hide_when_empty = true;
  update_visibility(group);
}

void SettingsGroup::update_visibility(TwSettingsGroup* group) {
  if (!group->state->hide_when_empty) return;
  // Only setting rows count, hidden ones included; a group holding just other widgets is treated
  // as empty.
  gtk_widget_set_visible(GTK_WIDGET(group), !rows(group).empty());
}

// Shows the fold open or closed without touching state->expanded, which lets apply_search open a
// group for the length of a search.
void SettingsGroup::set_expanded(TwSettingsGroup* group, bool expanded) {
  if (group->state->fold_button == nullptr) return;
  gtk_widget_set_visible(GTK_WIDGET(group->rows), expanded);
  if (expanded)
    gtk_widget_add_css_class(GTK_WIDGET(group), "open");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(group), "open");
  set_icon_image(group->state->fold_arrow, expanded ? "ChevronDown" : "ChevronRight", 12);
  gtk_accessible_update_state(GTK_ACCESSIBLE(group->state->fold_button), GTK_ACCESSIBLE_STATE_EXPANDED, expanded, -1);
}

// Returns a new list of the direct children that are rows, hidden and suppressed ones too. The
// pointers carry no reference.
std::vector<TwSettingRow*> SettingsGroup::rows(TwSettingsGroup* group) {
  std::vector<TwSettingRow*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(group->rows)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (TW_IS_SETTING_ROW(c)) out.push_back(TW_SETTING_ROW(c));
  return out;
}

// Takes the first child each time, because a removed widget no longer has a next sibling to
// continue from. Children that are not rows go as well.
void SettingsGroup::clear_rows(TwSettingsGroup* group) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(group->rows))) gtk_box_remove(group->rows, child);
  update_visibility(group);
}

void SettingsGroup::set_narrow(TwSettingsGroup* group, bool narrow) {
  for (TwSettingRow* row : rows(group)) SettingRow::set_narrow(row, narrow);
}

namespace {

// Reads the fold button too, since that is where a foldable group keeps its title.
std::string group_search_text(TwSettingsGroup* group) {
  return std::string(gtk_label_get_text(group->title_label)) + " " + label_texts(GTK_WIDGET(group->actions)) + " " +
         label_texts(group->state->fold_button);
}

}  // namespace

std::size_t SettingsGroup::count_matches(TwSettingsGroup* group, const SearchQuery& query) {
  const std::string group_text = group_search_text(group);
  std::size_t shown = 0;
  for (TwSettingRow* row : rows(group)) {
    const MatchOutcome outcome = SettingRow::search_outcome(row, query, group_text);
    // Stored for non-matches as well, so the next apply_search need not match any of these rows
    // again.
    row->state->counted = outcome;
    shown += outcome != MatchOutcome::NotMatched ? 1 : 0;
  }
  return shown;
}

std::size_t SettingsGroup::apply_search(TwSettingsGroup* group, const SearchQuery& query) {
  const std::string group_text = group_search_text(group);
  std::size_t shown = 0;
  for (TwSettingRow* row : rows(group)) shown += SettingRow::apply_search(row, query, group_text) ? 1 : 0;
  // A group with no row to show disappears, even for an empty query.
  gtk_widget_set_visible(GTK_WIDGET(group), shown > 0);
  // Each key reaches every group: only one that opens or closes redraws its arrow.
  const bool open = shown > 0 && !query.empty() ? true : group->state->expanded;
  // A closed fold with two matching rows opens while there is a query and closes again once it is
  // empty, as expanded is still false. A group without a fold can get here too, but set_expanded
  // returns early and its rows stay visible.
  if (bool(gtk_widget_get_visible(GTK_WIDGET(group->rows))) != open) set_expanded(group, open);
  return shown;
}

}  // namespace tw
