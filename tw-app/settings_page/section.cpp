/*
 * Lays out a settings page as one column of title row, lead and body, and runs a search over the
 * body's items. The column is made during construction and unparented in dispose; measuring and
 * allocating are handed to it, except that the natural width is set here. The search functions
 * walk the body's direct children and use section_item_kind to decide which of them are cards,
 * groups or neither. apply_search changes what is visible, count_matches leaves visibility alone,
 * and first_match reads the visibility as it stands, so it belongs after an apply.
 */
#include "tw-app/settings_page/section.hpp"

#include <algorithm>
#include <utility>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace {
constexpr int kReadingWidth = 820;
}  // namespace

// GObject zero-fills the instance, so each pointer is null until it is set. column is the widget's
// direct child; the other three point into its tree and hold no reference of their own.
struct _TwSettingsSection {
  GtkWidget parent_instance;
  GtkBox* column;
  GtkBox* body;
  GtkButton* back;
  GtkLabel* lead;
};

G_DEFINE_FINAL_TYPE(TwSettingsSection, tw_settings_section, GTK_TYPE_WIDGET)

static void tw_settings_section_init(TwSettingsSection*) {}

static void tw_settings_section_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_settings_section_parent_class)->constructed(object);
  auto* self = TW_SETTINGS_SECTION(object);
  if (self->column != nullptr) g_error("constructed runs once per object");
  self->column = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_parent(GTK_WIDGET(self->column), GTK_WIDGET(self));
  // With start alignment GTK gives the widget no more than its natural width, so spare room in a
  // wide window stays beside the page instead of stretching it.
  gtk_widget_set_halign(GTK_WIDGET(self), GTK_ALIGN_START);
}

static void tw_settings_section_dispose(GObject* object) {
  auto* self = TW_SETTINGS_SECTION(object);
  // A widget must unparent its own children before it is finalized. The exchange clears the field,
  // so a repeated dispose skips this step.
  if (self->column != nullptr) gtk_widget_unparent(GTK_WIDGET(std::exchange(self->column, nullptr)));
  G_OBJECT_CLASS(tw_settings_section_parent_class)->dispose(object);
}

// The column's wrapped labels make its height depend on its width, so its mode is passed on for
// GTK to ask in the right order. Without a column, as after dispose, the size is constant.
static GtkSizeRequestMode tw_settings_section_request_mode(GtkWidget* widget) {
  auto* self = TW_SETTINGS_SECTION(widget);
  return self->column != nullptr ? gtk_widget_get_request_mode(GTK_WIDGET(self->column)) : GTK_SIZE_REQUEST_CONSTANT_SIZE;
}

static void tw_settings_section_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                        int* natural, int* minimum_baseline, int* natural_baseline) {
  auto* self = TW_SETTINGS_SECTION(widget);
  if (self->column == nullptr) g_error("constructed builds the column");
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    int low = 0, high = 0;
    // The width is asked for with no height given. A column minimum of 300 yields 300 and 820; a
    // minimum of 900 yields 900 and 900, because the natural size may not be below the minimum.
    gtk_widget_measure(GTK_WIDGET(self->column), orientation, -1, &low, &high, nullptr, nullptr);
    // The column's own natural width is not used: the page reads at 820 px, or its minimum.
    *minimum = low;
    *natural = std::max(kReadingWidth, low);
    *minimum_baseline = -1;
    *natural_baseline = -1;
    return;
  }
  // For the height, for_size is the width on offer, and the column's answer is used unchanged.
  gtk_widget_measure(GTK_WIDGET(self->column), orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
}

static void tw_settings_section_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = TW_SETTINGS_SECTION(widget);
  if (self->column != nullptr) {
    // A child's allocation is in its parent's coordinates, so the column starts at 0,0 and fills
    // the widget.
    const GtkAllocation box{0, 0, width, height};
    gtk_widget_size_allocate(GTK_WIDGET(self->column), &box, baseline);
  }
}

static void tw_settings_section_class_init(TwSettingsSectionClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_settings_section_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_settings_section_dispose;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->get_request_mode = tw_settings_section_request_mode;
  widget_class->measure = tw_settings_section_measure;
  widget_class->size_allocate = tw_settings_section_size_allocate;
}

namespace tw {

// The column is already there, since constructed runs inside g_object_new. The order of the
// appends is the order on the page. The g_error checks abort the program if a part has been built
// before.
TwSettingsSection* SettingsSection::create(const std::string& title, const std::string& lead, bool with_back) {
  auto* section = TW_SETTINGS_SECTION(g_object_new(TW_TYPE_SETTINGS_SECTION, nullptr));
  GtkWidget* title_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(title_row, "page-title-row");
  if (with_back) {
    if (section->back != nullptr) g_error("a new page has no back arrow yet");
    const std::string back = translate("Back");
    GtkWidget* button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(button), new_glyph_image("Back", 18));
    gtk_widget_set_tooltip_text(button, back.c_str());
    // The arrow is only a glyph, so a screen reader needs this name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, back.c_str(), -1);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(button, "page-back");
    gtk_box_append(GTK_BOX(title_row), button);
    section->back = GTK_BUTTON(button);
  }
  // The role is fixed when the label is made.
  auto* heading = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", translate(title).c_str(), "xalign", 0.0f, "wrap", TRUE,
                                          "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr));
  gtk_widget_add_css_class(heading, "page-title");
  gtk_box_append(GTK_BOX(title_row), heading);
  if (section->lead != nullptr) g_error("a new page has no lead yet");
  // The label is made even for an empty lead, because set_in_results uses it without a check; the
  // empty id is not looked up.
  section->lead = GTK_LABEL(gtk_label_new(lead.empty() ? "" : translate(lead).c_str()));
  gtk_label_set_xalign(section->lead, 0);
  gtk_label_set_wrap(section->lead, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(section->lead), "page-lead");
  gtk_box_append(section->column, title_row);
  gtk_box_append(section->column, GTK_WIDGET(section->lead));
  if (section->body != nullptr) g_error("a new page has no body yet");
  section->body = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(section->body), "page-body");
  gtk_box_append(section->column, GTK_WIDGET(section->body));
  return section;
}

GtkBox* SettingsSection::body(TwSettingsSection* section) {
  if (section->body == nullptr) g_error("SettingsSection::new builds the body");
  return section->body;
}

GtkButton* SettingsSection::back(TwSettingsSection* section) { return section->back; }

void SettingsSection::set_in_results(TwSettingsSection* section, bool in_results) {
  gtk_widget_set_visible(GTK_WIDGET(section->lead), !in_results);
  if (in_results)
    gtk_widget_add_css_class(GTK_WIDGET(section), "in-results");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(section), "in-results");
}

// A card adds 0 or 1 and a group adds its matching rows, while other items add nothing. A body
// with a matched card, a group with three matching rows and a paragraph therefore gives 1 + 3 + 0
// = 4.
std::size_t SettingsSection::apply_item_search(GtkWidget* item, const SearchQuery& query) {
  switch (section_item_kind(item)) {
    case SectionItemKind::StatusCard:
      return StatusCard::apply_search(TW_STATUS_CARD(item), query) ? 1 : 0;
    case SectionItemKind::Group:
      return SettingsGroup::apply_search(TW_SETTINGS_GROUP(item), query);
    case SectionItemKind::Other:
      gtk_widget_set_visible(item, query.empty());
      return 0;
  }
  return 0;
}

std::size_t SettingsSection::apply_search(TwSettingsSection* section, const SearchQuery& query) {
  std::size_t count = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(body(section))); c != nullptr; c = gtk_widget_get_next_sibling(c))
    count += apply_item_search(c, query);
  return count;
}

// A card counts only when its outcome is exactly Matched, a row for anything but NotMatched.
// Counting a group also stores the outcome in each of its rows for the next apply_search, so that
// call has to use the same query.
std::size_t SettingsSection::count_matches(TwSettingsSection* section, const SearchQuery& query) {
  std::size_t count = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(body(section))); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (section_item_kind(c) == SectionItemKind::StatusCard)
      count += StatusCard::search_outcome(TW_STATUS_CARD(c), query) == MatchOutcome::Matched ? 1 : 0;
    else if (section_item_kind(c) == SectionItemKind::Group)
      count += SettingsGroup::count_matches(TW_SETTINGS_GROUP(c), query);
  }
  return count;
}

// Visibility here is each widget's own flag, not whether it is on screen: a visible row inside a
// closed fold can be returned.
GtkWidget* SettingsSection::first_match(TwSettingsSection* section) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(body(section))); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_get_visible(c)) continue;
    const SectionItemKind kind = section_item_kind(c);
    if (kind == SectionItemKind::StatusCard) return c;
    // Paragraphs and notes are passed over even when they are visible.
    if (kind != SectionItemKind::Group) continue;
    for (TwSettingRow* row : SettingsGroup::rows(TW_SETTINGS_GROUP(c)))
      if (gtk_widget_get_visible(GTK_WIDGET(row))) return GTK_WIDGET(row);
  }
  return nullptr;
}

// The casts in the search functions rely on this answer, so it comes from the widget's runtime
// type.
SectionItemKind section_item_kind(GtkWidget* widget) {
  if (TW_IS_STATUS_CARD(widget)) return SectionItemKind::StatusCard;
  if (TW_IS_SETTINGS_GROUP(widget)) return SectionItemKind::Group;
  return SectionItemKind::Other;
}

GtkWidget* settings_paragraph(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_widget_add_css_class(label, "settings-paragraph");
  return label;
}

GtkWidget* settings_note(std::string_view glyph, const std::string& text) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_add_css_class(box, "settings-note");
  GtkWidget* image = new_glyph_image(glyph, 16);
  // Keeps the glyph beside the first line when the text wraps onto several.
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(box), image);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_widget_add_css_class(label, "note-text");
  gtk_box_append(GTK_BOX(box), label);
  return box;
}

}  // namespace tw
