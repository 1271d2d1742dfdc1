/*
 * Shows who may do what with one item, and builds a permission grid that can be read-only or
 * editable. build_security_tab puts the facts and the button actions into one shared state, lays
 * out the names list, the grid and two buttons, then fills the grid for the selected row. A change
 * of selection runs through selected_principal and principal_title into show_principal_rights,
 * which updates the existing rows instead of rebuilding them. A new read-only grid has all its
 * glyphs visible, so build_permission_list must be followed by show_principal_rights before the
 * marks mean anything.
 */
#include "tw-app/properties/security_tab.hpp"

#include <memory>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

GtkLabel* list_caption(std::string_view text, GtkWidget* list) {
  GtkLabel* caption = GTK_LABEL(gtk_label_new(std::string(text).c_str()));
  gtk_label_set_xalign(caption, 0);
  gtk_widget_add_css_class(GTK_WIDGET(caption), "properties-caption");
  // LABELLED_BY takes a list of accessibles, so nullptr ends that list and -1 ends the list of
  // relations; both are needed. The relation lets a screen reader announce the caption as the
  // list's name.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  return caption;
}

GtkBox* button_row(std::string_view text, GtkButton* button) {
  GtkBox* row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(row), "properties-button-row");
  GtkLabel* label = new_width_limited_label(text);
  // The label takes the spare width, which pushes the button to the far end of the row.
  gtk_widget_set_hexpand(GTK_WIDGET(label), TRUE);
  gtk_box_append(row, GTK_WIDGET(label));
  gtk_box_append(row, GTK_WIDGET(button));
  return row;
}

// Shared by the tab's three signal handlers. The widgets are plain pointers that the page keeps
// alive; the facts are a copy, so the handlers don't depend on the caller's object.
struct TabState {
  PermissionList rights;
  SecurityFacts facts;
  GtkListBox* names = nullptr;
  SecurityActions actions;

  // Reads the selection afresh on each call, so it serves both the first fill and later selection
  // changes.
  void show_selected() {
    const Principal principal = selected_principal(names);
    show_principal_rights(rights, facts.mode, principal, principal_title(facts, principal));
  }
};

}  // namespace

std::string principal_title(const SecurityFacts& facts, Principal principal) {
  switch (principal) {
    case Principal::Owner:
      // The name goes in after translation, so a translation can place it freely: an owner named
      // "alice" gives "alice (Owner)" in the untranslated text.
      return fill_placeholders(translate("{name} (Owner)"),
                               {{"name", facts.owner ? facts.owner->name : translate("Unknown")}});
    case Principal::Group:
      return fill_placeholders(translate("{name} (Group)"),
                               {{"name", facts.group ? facts.group->name : translate("Unknown")}});
    case Principal::Others: break;
  }
  return translate("Everyone else (Others)");
}

// Makes one row per right of the item kind and keeps its Allow widget in list.rows, which is how
// show_principal_rights finds it later. No right is marked here, because the grid doesn't yet know
// a mode or a principal.
PermissionList build_permission_list(bool is_folder, bool editable) {
  PermissionList list;
  list.is_folder = is_folder;
  list.heading = GTK_GRID(gtk_grid_new());
  gtk_widget_add_css_class(GTK_WIDGET(list.heading), "properties-permission-heading");
  list.heading_label = GTK_LABEL(gtk_label_new(""));
  gtk_widget_set_hexpand(GTK_WIDGET(list.heading_label), TRUE);
  gtk_label_set_xalign(list.heading_label, 0);
  gtk_label_set_ellipsize(list.heading_label, PANGO_ELLIPSIZE_END);
  gtk_grid_attach(list.heading, GTK_WIDGET(list.heading_label), 0, 0, 1, 1);
  // Column 0 holds the heading text, so Allow lands in column 1 and Deny in column 2, the same
  // columns the cells use in the body grid.
  int column = 1;
  for (const char* title : {"Allow", "Deny"}) {
    GtkWidget* label = gtk_label_new(translate(title).c_str());
    gtk_widget_add_css_class(label, "properties-permission-column");
    gtk_grid_attach(list.heading, label, column++, 0, 1, 1);
  }
  GtkGrid* body = GTK_GRID(gtk_grid_new());
  gtk_widget_add_css_class(GTK_WIDGET(body), "properties-permissions");
  int row = 0;
  for (PermissionRight right : rights_for_kind(is_folder)) {
    GtkWidget* title = gtk_label_new(translate(permission_right_title(right)).c_str());
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_widget_set_hexpand(title, TRUE);
    gtk_grid_attach(body, title, 0, row, 1, 1);
    GtkWidget* allow = nullptr;
    if (editable) {
      allow = gtk_check_button_new();
    } else {
      allow = new_glyph_image("CheckMark", 12);
      gtk_widget_add_css_class(allow, "properties-allowed");
    }
    // Read-only rows get an empty box, so the Deny column exists in both forms and the cell loop
    // below can treat both widgets alike.
    GtkWidget* deny = editable ? gtk_check_button_new() : gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    if (editable) {
      const std::string name = translate(permission_right_title(right));
      // Special permissions can be shown here but not ticked; the other rights can.
      gtk_widget_set_sensitive(allow, right != PermissionRight::SpecialPermissions);
      // The check buttons have no text of their own, so each needs a spoken name that includes its
      // right, such as "Allow" followed by the right's title.
      gtk_accessible_update_property(GTK_ACCESSIBLE(allow), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     fill_placeholders(translate("Allow {permission}"), {{"permission", name}}).c_str(), -1);
      gtk_widget_set_sensitive(deny, FALSE);
      gtk_widget_set_tooltip_text(deny, translate("Linux permissions have no deny entries.").c_str());
      gtk_accessible_update_property(GTK_ACCESSIBLE(deny), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     fill_placeholders(translate("Deny {permission}"), {{"permission", name}}).c_str(), -1);
    }
    for (GtkWidget* cell : {allow, deny}) {
      gtk_widget_set_halign(cell, GTK_ALIGN_CENTER);
      gtk_widget_add_css_class(cell, "properties-permission-cell");
    }
    gtk_grid_attach(body, allow, 1, row, 1, 1);
    gtk_grid_attach(body, deny, 2, row, 1, 1);
    // The Deny widget isn't kept, since nothing changes it after this point.
    list.rows.push_back({right, allow});
    ++row;
  }
  GtkWidget* scroller = gtk_scrolled_window_new();
  // Never scrolling sideways makes the grid's width count towards the page, while extra rows
  // scroll vertically. The frame asks for its natural height but can shrink until 76 pixels of
  // content remain.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 76);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(body));
  list.body = gtk_frame_new(nullptr);
  gtk_widget_add_css_class(list.body, "properties-list-frame");
  gtk_frame_set_child(GTK_FRAME(list.body), scroller);
  // The frame is named by the heading label itself, so its spoken name follows when
  // show_principal_rights changes the heading.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(list.body), GTK_ACCESSIBLE_RELATION_LABELLED_BY, list.heading_label,
                                 nullptr, -1);
  return list;
}

// Works on both forms of the grid. It can be called repeatedly, because each row is set to held or
// not held, whatever it showed before.
void show_principal_rights(PermissionList& list, std::optional<std::uint32_t> mode, Principal principal,
                           std::string_view principal_text) {
  const std::string heading = fill_placeholders(translate("Permissions for {name}"), {{"name", std::string(principal_text)}});
  gtk_label_set_text(list.heading_label, heading.c_str());
  // The heading is cut with an ellipsis when it is too long, so the tooltip carries the full text.
  gtk_widget_set_tooltip_text(GTK_WIDGET(list.heading_label), heading.c_str());
  for (PermissionRow& row : list.rows) {
    const bool held = principal_has_right(mode, principal, row.right, list.is_folder);
    // The widget's type tells the two forms apart. Setting a check button emits "toggled" when its
    // value changes, so a handler connected to it also runs for this update.
    if (GTK_IS_CHECK_BUTTON(row.allow)) {
      gtk_check_button_set_active(GTK_CHECK_BUTTON(row.allow), held);
      continue;
    }
    // Opacity hides the glyph but keeps its space, so the columns don't shift between principals.
    // A transparent image tells a screen reader nothing, hence the label that states allowed or
    // not allowed.
    gtk_widget_set_opacity(row.allow, held ? 1.0 : 0.0);
    const std::string title = translate(permission_right_title(row.right));
    const std::string label = fill_placeholders(translate(held ? "{permission} allowed" : "{permission} not allowed"),
                                                {{"permission", title}});
    gtk_accessible_update_property(GTK_ACCESSIBLE(row.allow), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  }
}

GtkListBox* build_principal_list(const SecurityFacts& facts, GtkWidget** framed) {
  GtkListBox* list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(list, GTK_SELECTION_SINGLE);
  gtk_widget_add_css_class(GTK_WIDGET(list), "properties-names");
  // The order matters: selected_principal turns a row's index back into a principal, so this table
  // and principal_of_row must agree.
  const struct {
    Principal principal;
    const char* glyph;
  } rows[] = {{Principal::Owner, "Home"}, {Principal::Group, "Network"}, {Principal::Others, "Network"}};
  for (const auto& row : rows) {
    GtkBox* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
    gtk_box_append(box, new_glyph_image(row.glyph, 16));
    GtkWidget* label = gtk_label_new(principal_title(facts, row.principal).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(box, label);
    // The list box wraps the box in a GtkListBoxRow, which is what the index and selection calls
    // work with.
    gtk_list_box_append(list, GTK_WIDGET(box));
  }
  gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, 0));
  *framed = gtk_frame_new(nullptr);
  gtk_widget_add_css_class(*framed, "properties-list-frame");
  // The frame holds the list, so the caller must place the frame on the page, not the returned
  // list.
  gtk_frame_set_child(GTK_FRAME(*framed), GTK_WIDGET(list));
  return list;
}

Principal selected_principal(GtkListBox* list) {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(list);
  // Passes -1 when no row is selected, so principal_of_row also decides that case.
  return principal_of_row(row != nullptr ? gtk_list_box_row_get_index(row) : -1);
}

void build_security_tab(GtkBox* page, const SecurityFacts& facts, SecurityActions actions) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(page))) gtk_box_remove(page, child);
  auto state = std::make_shared<TabState>();
  state->facts = facts;
  state->actions = std::move(actions);

  PropertiesRows rows = new_properties_rows();
  new_value_label(rows, translate("Object name"), facts.object_name);
  gtk_box_append(page, GTK_WIDGET(rows.grid));
  GtkWidget* framed = nullptr;
  // The list is built before its caption, although it stands below it, because the caption has to
  // refer to the finished list.
  state->names = build_principal_list(facts, &framed);
  gtk_box_append(page, GTK_WIDGET(list_caption(translate("Group or user names:"), GTK_WIDGET(state->names))));
  gtk_box_append(page, framed);

  GtkButton* edit = properties_button(translate("Edit..."));
  set_access_key_underlines(GTK_WIDGET(edit), 'e');
  // Edit needs permission to change, a known mode to start from and a handler; if one is missing,
  // the button stays off.
  gtk_widget_set_sensitive(GTK_WIDGET(edit), facts.can_change && facts.mode.has_value() && state->actions.edit != nullptr);
  gtk_box_append(page, GTK_WIDGET(button_row(translate("To change permissions, click Edit."), edit)));

  state->rights = build_permission_list(facts.is_folder, false);
  gtk_box_append(page, GTK_WIDGET(state->rights.heading));
  gtk_box_append(page, state->rights.body);

  GtkButton* advanced = properties_button(translate("Advanced"));
  set_access_key_underlines(GTK_WIDGET(advanced), 'v');
  gtk_widget_set_valign(GTK_WIDGET(advanced), GTK_ALIGN_CENTER);
  // Unlike Edit, this depends on the handler alone, so Advanced can be opened where the
  // permissions can't be changed.
  gtk_widget_set_sensitive(GTK_WIDGET(advanced), state->actions.advanced != nullptr);
  gtk_box_append(page, GTK_WIDGET(button_row(translate("For special permissions or advanced settings, click Advanced."),
                                             advanced)));
  // The first row was selected before a handler was connected, so no signal fills the grid; this
  // call does. It needs both the names list and the rights grid in place.
  state->show_selected();

  // Each connection gets its own heap-allocated shared_ptr, which drop deletes when GLib releases
  // the closure. The state thus lives until the last of the three handlers is gone.
  auto held = [](std::shared_ptr<TabState> s) { return new std::shared_ptr<TabState>(std::move(s)); };
  auto drop = +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<TabState>*>(data); };
  g_signal_connect_data(state->names, "selected-rows-changed", G_CALLBACK(+[](GtkListBox*, gpointer data) {
                          (*static_cast<std::shared_ptr<TabState>*>(data))->show_selected();
                        }),
                        held(state), drop, GConnectFlags(0));
  g_signal_connect_data(edit, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                          auto& s = *static_cast<std::shared_ptr<TabState>*>(data);
                          // The window is looked up at the time of the click, so the state holds
                          // no pointer to it; if none is found, the click does nothing.
                          TwPropertiesWindow* window = PropertiesWindow::of_widget(GTK_WIDGET(button));
                          if (window == nullptr || !s->actions.edit) return;
                          s->actions.edit(GTK_WINDOW(window), s->facts, selected_principal(s->names));
                        }),
                        held(state), drop, GConnectFlags(0));
  // Same path as Edit, but without a principal, since the advanced settings concern the item as a
  // whole.
  g_signal_connect_data(advanced, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                          auto& s = *static_cast<std::shared_ptr<TabState>*>(data);
                          TwPropertiesWindow* window = PropertiesWindow::of_widget(GTK_WIDGET(button));
                          if (window == nullptr || !s->actions.advanced) return;
                          s->actions.advanced(GTK_WINDOW(window), s->facts);
                        }),
                        held(state), drop, GConnectFlags(0));
}

}  // namespace tw
