/*
 * Turns an item's facts and media details into list rows, and lets the keyboard copy a value or
 * select its text. show_item stores the facts, draws the list and tries the media read, whose
 * callback stores its result and draws again. Setting the shown flag starts nothing by itself: the
 * read begins when show_item or start_media_details_read next runs. Each drawing replaces all
 * rows, so selection and focus are carried over by row name. The value widget must stay the last
 * child of a row's box, because select_row_value looks for it there.
 */
#include "tw-app/properties/details_tab.hpp"

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/metadata.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr int kStarSize = 14;

// GTK centres a label's text in its space; an xalign of 0 keeps names and values at the start of
// their columns.
GtkWidget* start_label(const std::string& text, const char* css) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_add_css_class(label, css);
  return label;
}

// Undoes what select_row_value sets up. Losing the focus clears the selected text and makes the
// label unfocusable again, and Escape hands the focus back to the row, which sets off that same
// leave handler.
void value_label_handlers(GtkLabel* label) {
  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus* controller, gpointer) {
                     GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                     // A leave signal that still finds the label holding the focus changes
                     // nothing, so the selection survives it.
                     if (gtk_widget_has_focus(widget)) return;
                     gtk_label_select_region(GTK_LABEL(widget), 0, 0);
                     gtk_widget_set_focusable(widget, FALSE);
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(label), focus);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) -> gboolean {
                     // The default modifier mask leaves out the lock keys, so Escape also works
                     // with Caps Lock on, while Shift+Escape or Ctrl+Escape passes through.
                     if (keyval != GDK_KEY_Escape || (state & gtk_accelerator_get_default_mod_mask()) != 0) return FALSE;
                     GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                     if (!gtk_widget_has_focus(widget)) return FALSE;
                     GtkWidget* row = gtk_widget_get_ancestor(widget, GTK_TYPE_LIST_BOX_ROW);
                     if (row != nullptr) gtk_widget_grab_focus(row);
                     // Handled here, Escape goes no further up the widget tree: the first press
                     // only leaves the value.
                     return TRUE;
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(label), keys);
}

// A rating becomes a box of five glyphs instead of a label. select_row_value therefore finds
// nothing to select in such a row, while copying still works because it uses the row's text and
// not the widget.
GtkWidget* value_widget(const MetadataRow& row) {
  if (row.stars) {
    GtkWidget* stars = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_widget_set_hexpand(stars, TRUE);
    gtk_widget_add_css_class(stars, "details-value");
    gtk_widget_add_css_class(stars, "details-stars");
    for (int i = 0; i < 5; ++i) {
      // With a rating of 3, i = 0, 1 and 2 give filled stars, and 3 and 4 give empty ones. A
      // rating of 0 gives five empty stars.
      GtkWidget* star = new_glyph_image(*row.stars > i ? "FavoriteStarFill" : "FavoriteStar", kStarSize);
      gtk_box_append(GTK_BOX(stars), star);
    }
    return stars;
  }
  GtkWidget* value = start_label(row.value, "details-value");
  gtk_widget_set_hexpand(value, TRUE);
  gtk_label_set_selectable(GTK_LABEL(value), TRUE);
  // Has to follow gtk_label_set_selectable, which makes the label focusable. Keyboard focus then
  // stays on the rows until select_row_value opens one label for it.
  gtk_widget_set_focusable(value, FALSE);
  gtk_label_set_ellipsize(GTK_LABEL(value), PANGO_ELLIPSIZE_END);
  if (details_value_needs_tooltip(row.value)) gtk_widget_set_tooltip_text(value, row.value.c_str());
  value_label_handlers(GTK_LABEL(value));
  return value;
}

// Copy, F2 and the rest are the row's own only while the row itself holds the focus.
gboolean on_list_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer data) {
  // The handler holds only a weak pointer, so the list's controller does not keep the tab alive;
  // once the tab is gone, keys pass through.
  auto* weak = static_cast<std::weak_ptr<DetailsTab>*>(data);
  auto tab = weak->lock();
  if (!tab) return FALSE;
  // The list's focus child is the row even when the value label inside it has the focus. The
  // has_focus test tells the two apart, so Ctrl+C in a label with selected text copies that
  // selection and not the whole value.
  GtkWidget* focus = gtk_widget_get_focus_child(GTK_WIDGET(tab->list));
  if (focus == nullptr || !GTK_IS_LIST_BOX_ROW(focus) || !gtk_widget_has_focus(focus)) return FALSE;
  (void)controller;
  if ((state & GDK_CONTROL_MASK) != 0) {
    // Other Ctrl combinations end here unhandled, Ctrl+F2 included, which is why kHeld below needs
    // no Ctrl bit. Both cases of C are accepted because Shift or Caps Lock changes the key value.
    if (keyval != GDK_KEY_c && keyval != GDK_KEY_C && keyval != GDK_KEY_Insert) return FALSE;
    for (const auto& [row, text] : tab->copy_texts)
      if (GTK_WIDGET(row) == focus) {
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(tab->list)), text.c_str());
        break;
      }
    return TRUE;
  }
  // F2 counts only with none of these held. The lock bit and the mouse buttons are part of the
  // mask, so Caps Lock also keeps F2 from acting.
  constexpr auto kHeld = GdkModifierType(GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_ALT_MASK | GDK_BUTTON1_MASK |
                                         GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK |
                                         GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);
  if (keyval == GDK_KEY_F2 && (state & kHeld) == 0) {
    select_row_value(GTK_LIST_BOX_ROW(focus));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// Counts characters, not bytes: 20 two-byte letters take 40 bytes but count as 20 and get no
// tooltip. 32 characters still give none, 33 do. The explicit length is needed because a
// string_view need not end in a null byte.
bool details_value_needs_tooltip(std::string_view text) {
  return g_utf8_strlen(text.data(), gssize(text.size())) > 32;
}

GtkListBoxRow* find_details_row(GtkListBox* list, std::string_view name) {
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Heading rows are made unselectable in refresh_details_list, so a group title can never be
    // taken for a property name.
    if (!GTK_IS_LIST_BOX_ROW(child) || !gtk_list_box_row_get_selectable(GTK_LIST_BOX_ROW(child))) continue;
    if (name == gtk_widget_get_name(child)) return GTK_LIST_BOX_ROW(child);
  }
  return nullptr;
}

void select_row_value(GtkListBoxRow* row) {
  GtkWidget* box = gtk_list_box_row_get_child(row);
  GtkWidget* value = box != nullptr ? gtk_widget_get_last_child(box) : nullptr;
  // Leaves out star rows, whose last child is a box, and heading rows, whose last child is a
  // separator.
  if (value == nullptr || !GTK_IS_LABEL(value)) return;
  // The label was created unfocusable, so this must come before the grab or the focus would not
  // move. The leave handler takes it back later.
  gtk_widget_set_focusable(value, TRUE);
  gtk_widget_grab_focus(value);
  gtk_label_select_region(GTK_LABEL(value), 0, -1);
}

// Builds the empty tab; rows appear only once show_item supplies facts. The column titles sit
// outside the scroller, so they stay in place while the rows move beneath them.
std::shared_ptr<DetailsTab> build_details_tab(Environment titles) {
  auto tab = std::make_shared<DetailsTab>();
  tab->titles = std::move(titles);
  tab->page = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(tab->page), "properties-details");
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_widget_add_css_class(frame, "properties-list-frame");
  gtk_widget_add_css_class(frame, "details-frame");
  GtkBox* inside = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkBox* columns = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(columns), "details-columns");
  g_object_set(columns, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  gtk_box_append(columns, start_label(translate("Property"), "details-name"));
  GtkWidget* rule = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  gtk_widget_add_css_class(rule, "details-column-rule");
  gtk_box_append(columns, rule);
  GtkWidget* value_title = start_label(translate("Value"), "details-value-title");
  gtk_widget_set_hexpand(value_title, TRUE);
  gtk_box_append(columns, value_title);
  gtk_box_append(inside, GTK_WIDGET(columns));
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 120);
  // Without horizontal scrolling the rows must fit the width, which is why long names and values
  // are ellipsized.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  tab->list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(tab->list, GTK_SELECTION_SINGLE);
  // A single click only selects a row. A double click or Enter activates it, and activation
  // selects the value's text.
  gtk_list_box_set_activate_on_single_click(tab->list, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(tab->list), "details-rows");
  gtk_accessible_update_property(GTK_ACCESSIBLE(tab->list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate_in_context("properties tab", "Details").c_str(), -1);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(tab->list));
  gtk_box_append(inside, scroller);
  gtk_frame_set_child(GTK_FRAME(frame), GTK_WIDGET(inside));
  gtk_box_append(tab->page, frame);

  GtkEventController* keys = gtk_event_controller_key_new();
  // The weak pointer on the heap belongs to the signal connection; the destroy callback deletes it
  // when the handler goes away.
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(on_list_key), new std::weak_ptr<DetailsTab>(tab),
                        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<DetailsTab>*>(data); },
                        GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(tab->list), keys);
  g_signal_connect(tab->list, "row-activated",
                   G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer) { select_row_value(row); }), nullptr);
  return tab;
}

// Facts are drawn before the media read is tried, so the list never waits for it. A later call
// replaces the facts but keeps media details already read and starts no second read.
void DetailsTab::show_item(const ItemFacts& item) {
  kind = item.entry.content_type ? media_kind_of(*item.entry.content_type) : std::nullopt;
  facts = item;
  refresh_details_list();
  start_media_details_read();
}

void DetailsTab::start_media_details_read() {
  if (!kind || !facts || !shown || read_started) return;
  // Set before the read begins and never cleared here, so a read that yields nothing is not
  // repeated by the next show_item.
  read_started = true;
  read_media_details_async(facts->entry.uri, *kind, facts->entry.size, helper_slot,
                           [weak = weak_from_this()](std::optional<MediaDetails> details) {
                             if (!details) return;
                             auto tab = weak.lock();
                             if (!tab) return;
                             tab->media = std::move(details);
                             tab->refresh_details_list();
                           });
}

void DetailsTab::stop_helper() {
  // The slot is emptied before the process is ended, and the local reference keeps the process
  // object valid for the call. With no helper running, nothing happens.
  Ref<GSubprocess> running = std::move(helper_slot->helper);
  helper_slot->helper = {};
  if (running) g_subprocess_force_exit(running.get());
}

// Does nothing before the first facts arrive. Otherwise it remembers the selected and focused rows
// by name, replaces every row and looks those names up again.
void DetailsTab::refresh_details_list() {
  if (!facts) return;
  const std::vector<MetadataGroup> groups = details_groups(*facts, kind, media, titles);
  GtkListBoxRow* selected = gtk_list_box_get_selected_row(list);
  // Copied into strings because the rows and their names are gone after gtk_list_box_remove_all.
  const std::string selected_name = selected != nullptr ? gtk_widget_get_name(GTK_WIDGET(selected)) : "";
  GtkWidget* focus = gtk_widget_get_focus_child(GTK_WIDGET(list));
  const bool had_focus = focus != nullptr;
  const std::string focus_name = had_focus ? gtk_widget_get_name(focus) : "";
  gtk_list_box_remove_all(list);
  std::vector<std::pair<GtkListBoxRow*, std::string>> texts;
  for (const MetadataGroup& group : groups) {
    GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(heading), start_label(group.heading, "details-heading"));
    GtkWidget* rule = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_hexpand(rule, TRUE);
    gtk_widget_set_valign(rule, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(rule, "details-heading-rule");
    gtk_box_append(GTK_BOX(heading), rule);
    GtkListBoxRow* heading_row = GTK_LIST_BOX_ROW(gtk_list_box_row_new());
    gtk_list_box_row_set_child(heading_row, heading);
    // Keeps the selection off group titles and makes find_details_row skip them.
    gtk_list_box_row_set_selectable(heading_row, FALSE);
    gtk_list_box_row_set_activatable(heading_row, FALSE);
    gtk_widget_add_css_class(GTK_WIDGET(heading_row), "details-heading-row");
    gtk_accessible_update_property(GTK_ACCESSIBLE(heading_row), GTK_ACCESSIBLE_PROPERTY_LABEL, group.heading.c_str(), -1);
    gtk_list_box_append(list, GTK_WIDGET(heading_row));
    for (const MetadataRow& row : group.rows) {
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      GtkWidget* name = start_label(row.label, "details-name");
      gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
      // As wide as its column (the stylesheet's), however long the name: the values line up.
      gtk_label_set_max_width_chars(GTK_LABEL(name), 1);
      gtk_box_append(GTK_BOX(box), name);
      gtk_box_append(GTK_BOX(box), value_widget(row));
      GtkListBoxRow* data_row = GTK_LIST_BOX_ROW(gtk_list_box_row_new());
      gtk_list_box_row_set_child(data_row, box);
      // The label doubles as the widget name, the key by which find_details_row recognises the row
      // after the next rebuild.
      gtk_widget_set_name(GTK_WIDGET(data_row), row.label.c_str());
      const std::string accessible =
          translate_format("{name}: {value}", {{"name", row.label}, {"value", row.value}});
      gtk_accessible_update_property(GTK_ACCESSIBLE(data_row), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
      gtk_list_box_append(list, GTK_WIDGET(data_row));
      texts.emplace_back(data_row, row.value);
    }
  }
  // These are plain row pointers that keep no row alive, so the table has to be replaced in every
  // pass that replaces the rows.
  copy_texts = std::move(texts);
  if (!selected_name.empty())
    if (GtkListBoxRow* again = find_details_row(list, selected_name)) gtk_list_box_select_row(list, again);
  // Focus is restored only if it was inside the list, so media details arriving late do not pull
  // it from elsewhere. It lands on the row even if the value label held it before.
  if (had_focus)
    if (GtkListBoxRow* again = find_details_row(list, focus_name)) gtk_widget_grab_focus(GTK_WIDGET(again));
}

}  // namespace tw
