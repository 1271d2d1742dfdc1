/*
 * Builds the caption and value grids of properties pages and keeps each pair readable as one
 * phrase for assistive technology. The row functions make the value label first, then put a
 * caption beside it in the row that a counter names, and advance the counter. A value that is a
 * label gets its accessible text from row_accessible_text, once when it is linked and again when
 * its text changes. Captions must stand in column 0, because align_row_captions finds them there,
 * and it sees only rows placed before it runs.
 */
#include "tw-app/properties/property_rows.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/local_time_zone.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// Takes the counter by reference: with next at 2, both cells go into grid row 2 and the following
// call uses row 3.
void place_row(GtkGrid* grid, std::uint32_t& next, GtkWidget* caption, GtkWidget* value) {
  gtk_grid_attach(grid, caption, 0, int(next), 1, 1);
  gtk_grid_attach(grid, value, 1, int(next), 1, 1);
  ++next;
}

GtkLabel* start_label(std::string_view text, const char* css_class) {
  auto* label = GTK_LABEL(gtk_label_new(std::string(text).c_str()));
  gtk_label_set_xalign(label, 0);
  gtk_widget_add_css_class(GTK_WIDGET(label), css_class);
  return label;
}

GtkLabel* value_label(std::string_view text) {
  GtkLabel* label = start_label(text, "property-value");
  gtk_widget_set_hexpand(GTK_WIDGET(label), TRUE);
  gtk_label_set_selectable(label, TRUE);
  return label;
}

void wrap(GtkLabel* label) {
  gtk_label_set_wrap(label, TRUE);
  // Lines break between words where they can, and inside a word only when it is too long for the
  // line, as a path may be.
  gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
}

void update_row_label(GtkLabel* value, GtkLabel* caption) {
  const std::string text = row_accessible_text(gtk_label_get_text(caption), gtk_label_get_text(value));
  gtk_accessible_update_property(GTK_ACCESSIBLE(value), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// The unsigned parameter puts UTF-8 bytes from 0x80 up above the range, where a signed char would
// be negative. Space, 0x20, lies just below it.
bool ascii_punctuation(unsigned char c) { return c >= 0x21 && c <= 0x7e && !g_ascii_isalnum(c); }

}  // namespace

PropertiesRows new_properties_rows() {
  PropertiesRows rows;
  rows.grid = GTK_GRID(gtk_grid_new());
  gtk_widget_add_css_class(GTK_WIDGET(rows.grid), "properties-rows");
  return rows;
}

GtkLabel* new_field_caption(PropertiesRows& rows, std::string_view name, GtkWidget* value) {
  // The colon belongs to the translated pattern, so a language can use its own mark;
  // row_accessible_text allows for a full-width one.
  GtkLabel* caption = start_label(translate_format("{name}:", {{"name", std::string(name)}}), "property-name");
  // Beside a value of several lines the caption stays level with the first.
  gtk_label_set_yalign(caption, 0);
  gtk_widget_set_valign(GTK_WIDGET(caption), GTK_ALIGN_START);
  place_row(rows.grid, *rows.next_row, GTK_WIDGET(caption), value);
  // A label value gets caption and value joined as its accessible label. Other widgets, such as a
  // drop-down, keep their own content and only refer to the caption as their name.
  if (GTK_IS_LABEL(value))
    link_row_accessible_label(GTK_LABEL(value), caption);
  else
    gtk_accessible_update_relation(GTK_ACCESSIBLE(value), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  return caption;
}

GtkLabel* new_selectable_value_label(PropertiesRows& rows, std::string_view name, std::string_view text) {
  GtkLabel* value = value_label(text);
  wrap(value);
  new_field_caption(rows, name, GTK_WIDGET(value));
  return value;
}

GtkLabel* new_value_label(PropertiesRows& rows, std::string_view name, std::string_view text) {
  GtkLabel* value = value_label(text);
  gtk_label_set_single_line_mode(value, TRUE);
  gtk_label_set_ellipsize(value, PANGO_ELLIPSIZE_END);
  gtk_widget_set_tooltip_text(GTK_WIDGET(value), std::string(text).c_str());
  new_field_caption(rows, name, GTK_WIDGET(value));
  return value;
}

GtkWidget* new_properties_divider() {
  GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_add_css_class(divider, "properties-divider");
  return divider;
}

void align_row_captions(GtkBox* page) {
  // The captions hold the group; it goes with the last of them.
  GtkSizeGroup* captions = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(page)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Only rows grids directly in the page take part. With captions 60 and 90 pixels wide in two
    // of them, both caption columns become 90 wide.
    if (!GTK_IS_GRID(child) || !gtk_widget_has_css_class(child, "properties-rows")) continue;
    for (GtkWidget* cell = gtk_widget_get_first_child(child); cell != nullptr;
         cell = gtk_widget_get_next_sibling(cell)) {
      int column = 0;
      gtk_grid_query_child(GTK_GRID(child), cell, &column, nullptr, nullptr, nullptr);
      if (column == 0) gtk_size_group_add_widget(captions, cell);
    }
  }
  g_object_unref(captions);
}

GtkLabel* new_width_limited_label(std::string_view text) {
  GtkLabel* label = start_label(text, "properties-text");
  wrap(label);
  gtk_label_set_max_width_chars(label, 48);
  return label;
}

GtkLabel* new_note_label(std::string_view text) {
  GtkLabel* label = start_label(text, "modal-note");
  wrap(label);
  return label;
}

GtkLabel* new_quiet_label(std::string_view text) {
  GtkLabel* label = GTK_LABEL(gtk_label_new(std::string(text).c_str()));
  gtk_label_set_xalign(label, 0);
  gtk_label_set_wrap(label, TRUE);
  gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  gtk_widget_add_css_class(GTK_WIDGET(label), "quiet");
  return label;
}

void wrap_child_labels(GtkBox* box) {
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_LABEL(child)) continue;
    wrap(GTK_LABEL(child));
    gtk_label_set_xalign(GTK_LABEL(child), 0);
  }
}

PropertyGrid new_property_grid() {
  PropertyGrid grid;
  grid.grid = GTK_GRID(gtk_grid_new());
  gtk_widget_add_css_class(GTK_WIDGET(grid.grid), "property-grid");
  return grid;
}

GtkLabel* add_property_grid_row(PropertyGrid& grid, std::string_view name, std::string_view value) {
  GtkLabel* caption = start_label(name, "property-name");
  gtk_label_set_yalign(caption, 0);
  // The translated text is a temporary that lives to the end of this statement; value_label copies
  // it into the label before then.
  GtkLabel* label = value_label(value.empty() ? std::string_view(translate("Not provided")) : value);
  wrap(label);
  link_row_accessible_label(label, caption);
  place_row(grid.grid, grid.next_row, GTK_WIDGET(caption), GTK_WIDGET(label));
  return label;
}

// The caption's role is changed only while it is not realized, so link a pair while the page is
// being built. Linked later, the value still gets the joined text but the caption keeps its role.
void link_row_accessible_label(GtkLabel* value, GtkLabel* caption) {
  // Read the pair once: the caption itself stays silent.
  if (!gtk_widget_get_realized(GTK_WIDGET(caption)) &&
      gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(caption)) == GTK_ACCESSIBLE_ROLE_LABEL)
    g_object_set(caption, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  update_row_label(value, caption);
  // The weak reference keeps this handler from prolonging the caption's life. Once the caption is
  // gone, the value's accessible label stays as last set.
  connect(value, "notify::label", [weak = WeakObject<GtkLabel>(caption)](GtkLabel* label, GParamSpec*) {
    Ref<GtkLabel> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `caption`");
    update_row_label(label, alive.get());
  }).release();
}

// Puts a space after punctuation and a comma otherwise: "Size: " with "4 KB" gives "Size: 4 KB",
// and "Owner" with "root" gives "Owner, root". A blank caption gives the value alone.
std::string row_accessible_text(std::string_view caption, std::string_view value) {
  while (!caption.empty() && g_ascii_isspace(caption.back())) caption.remove_suffix(1);
  if (caption.empty()) return std::string(value);
  constexpr std::string_view kFullwidthColon = "\xEF\xBC\x9A";
  // The full-width colon takes several bytes, none of them ASCII, so it needs a test of its own.
  const bool punctuated = ascii_punctuation(static_cast<unsigned char>(caption.back())) ||
                          caption.ends_with(kFullwidthColon);
  return std::string(caption) + (punctuated ? " " : ", ") + std::string(value);
}

std::string format_date_or_not_provided(std::optional<std::int64_t> unix_seconds) {
  // Zero is a valid time, the start of 1970 in UTC.
  if (unix_seconds && *unix_seconds >= 0) {
    GTimeZone* zone = cached_local_time_zone();
    GDateTime* utc = g_date_time_new_from_unix_utc(*unix_seconds);
    // GLib returns null for a time outside its range; the result is then "Not provided", after the
    // objects that were made are released.
    GDateTime* local = utc != nullptr ? g_date_time_to_timezone(utc, zone) : nullptr;
    // Today is taken in the same zone as the date, since the day depends on it: 23:30 UTC is
    // already the next day at UTC+1.
    GDateTime* now = g_date_time_new_now(zone);
    std::optional<std::string> text;
    if (local != nullptr && now != nullptr) text = format_relative_long_date(local, now);
    for (GDateTime* d : {utc, local, now})
      if (d != nullptr) g_date_time_unref(d);
    g_time_zone_unref(zone);
    if (text) return std::move(*text);
  }
  return translate("Not provided");
}

}  // namespace tw
