/*
 * Builds the navigation pane, a scrolling list of places above a folder tree, and the row widgets
 * for the list. The entries in the shared state and the rows of the list run in parallel, so a
 * row's index leads from the widget back to its entry, and rebuild and update_entry change both
 * sides together. Activating a row runs the window action and target stored on it. Selection
 * follows the current location after a rebuild, while the marks for hidden places are cleared by
 * it and have to be applied again.
 */
#include "tw-app/window/sidebar/sidebar.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/row_details.hpp"
#include "tw-app/window/sidebar/sidebar_state.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

G_DEFINE_FINAL_TYPE(TwSidebar, tw_sidebar, GTK_TYPE_WIDGET)

namespace {

using tw::SidebarState;
using tw::is_collapsed;

void row_header(GtkListBoxRow* row, GtkListBoxRow* before, gpointer data) {
  // The first row never carries a separator, even if it had one while another row stood above it.
  if (before == nullptr) return gtk_list_box_row_set_header(row, nullptr);
  auto* self = TW_SIDEBAR(data);
  const auto& entries = self->state->entries;
  const int a = gtk_list_box_row_get_index(before), b = gtk_list_box_row_get_index(row);
  // Stays true when either index has no entry, so rows that can't be compared are kept apart.
  bool separate = true;
  if (a >= 0 && b >= 0 && std::size_t(a) < entries.size() && std::size_t(b) < entries.size())
    separate = tw::sidebar_section_group(entries[a].section) != tw::sidebar_section_group(entries[b].section);
  if (!separate) return gtk_list_box_row_set_header(row, nullptr);
  // GTK may ask again for the same row; a separator already in place is kept instead of being
  // replaced.
  if (gtk_list_box_row_get_header(row) != nullptr) return;
  GtkWidget* separator = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_add_css_class(separator, "side-separator");
  gtk_list_box_row_set_header(row, separator);
}

GtkListBoxRow* row_at(TwSidebar* self, std::size_t index) { return gtk_list_box_get_row_at_index(self->list, int(index)); }

// The selection mark goes over a row's content the first time the row is selected: most rows
// never are, and every widget a new window shows is measured for its first frame.
void add_selection_mark(GtkListBox*, GtkListBoxRow* row, gpointer) {
  // The signal also comes with a null row when the selection is cleared. An overlay as the child
  // means that this row already has its mark.
  GtkWidget* content = row != nullptr ? gtk_list_box_row_get_child(row) : nullptr;
  if (content == nullptr || GTK_IS_OVERLAY(content)) return;
  GtkRoot* root = gtk_widget_get_root(content);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  // Taking the content out of the row would lose a focus that lies inside it, so the focused
  // widget is referenced here and focused again at the end.
  const bool focus_inside = focus != nullptr && gtk_widget_is_ancestor(focus, content);
  if (focus_inside) g_object_ref(focus);
  // The row's own reference goes when its child is unset; this one keeps the content alive until
  // the overlay holds it.
  g_object_ref(content);
  gtk_list_box_row_set_child(row, nullptr);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), content);
  g_object_unref(content);
  GtkWidget* pill = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_halign(pill, GTK_ALIGN_START);
  gtk_widget_set_valign(pill, GTK_ALIGN_START);
  // The mark lies on top of the content, so it must let the pointer through or it would catch
  // clicks meant for what is under it.
  gtk_widget_set_can_target(pill, FALSE);
  gtk_widget_add_css_class(pill, "pill");
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), pill);
  gtk_list_box_row_set_child(row, overlay);
  if (focus_inside) {
    gtk_widget_grab_focus(focus);
    g_object_unref(focus);
  }
}

}  // namespace

static void tw_sidebar_init(TwSidebar* self) {
  // The state comes first because the header function and the installers called below are handed
  // this sidebar and may look at it.
  self->state = new SidebarState;
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_widget_add_css_class(widget, "sidebar");
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("Folders and network locations").c_str(), -1);
  self->list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(self->list, GTK_SELECTION_SINGLE);
  gtk_list_box_set_activate_on_single_click(self->list, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(self->list), "places");
  gtk_widget_add_css_class(GTK_WIDGET(self->list), "navigation-sidebar");
  // GTK takes a new accessible role only until the widget's accessible context is realized, so it
  // is set straight after creation.
  g_object_set(self->list, "accessible-role", GTK_ACCESSIBLE_ROLE_TREE, nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("Navigation pane").c_str(), -1);
  gtk_list_box_set_header_func(self->list, row_header, self, nullptr);
  g_signal_connect(self->list, "row-selected", G_CALLBACK(add_selection_mark), nullptr);

  GtkWidget* scroller = gtk_scrolled_window_new();
  // Without horizontal scrolling the rows take the width of the pane, which is what makes long
  // names ellipsize.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroller), 140);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(self->list));

  self->folder_tree = GTK_WIDGET(g_object_new(TW_TYPE_FOLDER_TREE, nullptr));

  GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
  gtk_paned_set_start_child(GTK_PANED(paned), scroller);
  gtk_paned_set_end_child(GTK_PANED(paned), self->folder_tree);
  // Neither half may be dragged below its minimum size, so the divider can't push the list or the
  // folder tree out of view.
  gtk_paned_set_shrink_start_child(GTK_PANED(paned), FALSE);
  gtk_paned_set_shrink_end_child(GTK_PANED(paned), FALSE);
  gtk_widget_set_vexpand(paned, TRUE);
  gtk_widget_set_parent(paned, widget);

  // While the pointer is over the sidebar its expand arrows may show.
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect_swapped(motion, "enter", G_CALLBACK(+[](GtkWidget* w) { gtk_widget_add_css_class(w, "pointer-over"); }), widget);
  g_signal_connect_swapped(motion, "leave", G_CALLBACK(+[](GtkWidget* w) { gtk_widget_remove_css_class(w, "pointer-over"); }), widget);
  gtk_widget_add_controller(widget, motion);
  // Both come last, when the list and the folder tree they may attach to exist.
  tw::install_section_controls(self);
  tw::install_sidebar_menu(self);
}

// Cancels the pending drag hover before the children go. The state is left for finalize, since
// row_header reads it and can run as long as the list exists.
static void tw_sidebar_dispose(GObject* object) {
  tw::cancel_section_drag_hover(TW_SIDEBAR(object));
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_sidebar_parent_class)->dispose(object);
}

static void tw_sidebar_finalize(GObject* object) {
  delete TW_SIDEBAR(object)->state;
  G_OBJECT_CLASS(tw_sidebar_parent_class)->finalize(object);
}

static void tw_sidebar_class_init(TwSidebarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_sidebar_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_sidebar_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "sidebar");
}

namespace tw {

namespace {

void set_row_action(GtkWidget* row, const SidebarEntry& entry) {
  auto set = [&](const char* action, GVariant* parameter) {
    gtk_actionable_set_action_name(GTK_ACTIONABLE(row), action);
    if (parameter != nullptr) gtk_actionable_set_action_target_value(GTK_ACTIONABLE(row), parameter);
  };
  // A target type with no branch here leaves the row without an action. The variants are floating,
  // and the row takes them over when they are set.
  std::visit(
      [&](const auto& target) {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, sidebar_target::Address>) set("win.go-to", g_variant_new_string(target.address.c_str()));
        else if constexpr (std::is_same_v<T, sidebar_target::Volume>) set("win.mount-volume", g_variant_new_string(target.id.c_str()));
        else if constexpr (std::is_same_v<T, sidebar_target::SavedSearch>)
          set("win.open-saved-search", g_variant_new("(ss)", target.folder.c_str(), target.text.c_str()));
        else if constexpr (std::is_same_v<T, sidebar_target::ColourTag>) {
          static constexpr const char* kColours[] = {"red", "orange", "yellow", "green", "blue", "purple", "gray"};
          // Colour 0 is "red" and 6 is "gray"; a larger number gets no action instead of reading
          // past the table.
          if (target.colour < 7) set("win.search-colour-tag", g_variant_new_string(kColours[target.colour]));
        } else if constexpr (std::is_same_v<T, sidebar_target::Section>)
          set("win.toggle-sidebar-section", g_variant_new_string(target.key.c_str()));
      },
      entry.target);
}

GtkWidget* expander_button(const char* action, const std::string& key, bool expanded, const std::string& name) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_add_css_class(button, "side-expander");
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  // Neither a click nor the Tab key moves the focus here. It stays on rows, where rebuild and
  // update_entry look for it when they restore it.
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_widget_set_can_focus(button, FALSE);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
  gtk_actionable_set_action_target_value(GTK_ACTIONABLE(button), g_variant_new_string(key.c_str()));
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(expanded ? "ChevronDown16" : "ChevronRight16", 9));
  // The arrow shows the present state, but the label names what a press will do: an expanded row
  // reads "Collapse".
  const std::string label = translate_format(expanded ? "Collapse {section}" : "Expand {section}", {{"section", name}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  return button;
}

}  // namespace

// Builds one row from left to right: expander, icon, name, pin, button. The entry's kind drives
// the layout: 1 is a section head, 2 a row directly under it, 3 and 4 deeper rows, with 4 taking
// its exact level from the depth. The action is set on the row itself, while the expander and the
// button carry their own, so pressing them doesn't open the place.
GtkWidget* sidebar_entry_row(const SidebarEntry& entry, int icon_size, bool collapsed, bool more_items) {
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(content, "side-entry");
  if (entry.kind == 1)
    if (auto text = sidebar_section_text(entry.section))
      gtk_box_append(GTK_BOX(content), expander_button("win.toggle-sidebar-section", text->first, !collapsed, text->second));
  // The stylesheet class "indent2" covers depth 2, so extra margin starts after it: depth 2 gives
  // 0, depth 4 gives 32 pixels. The clamp keeps smaller depths from going negative.
  if (entry.kind == 4) gtk_widget_set_margin_start(content, 16 * std::max(0, int(entry.depth) - 2));
  if (entry.expander_key)
    gtk_box_append(GTK_BOX(content), expander_button(entry.expander_is_folder ? "win.toggle-folder" : "win.toggle-computer",
                                                     *entry.expander_key, entry.expanded, entry.name));
  GtkWidget* icon = nullptr;
  if (entry.art) {
    TwArtImage* art = ArtImage::create();
    ArtImage::set_art(art, *entry.art, icon_size < 1 ? 16 : icon_size);
    icon = GTK_WIDGET(art);
  } else {
    icon = new_glyph_image(entry.glyph.empty() ? "Folder" : entry.glyph, icon_size < 1 ? 16 : icon_size);
  }
  // Glyph-like art (tinted places, program icons, drives) and pictures (folders, files, shares)
  // are sized apart by the stylesheet.
  const auto kind = entry.art ? std::optional<ArtKind>(ArtKind(*entry.art & 0xff)) : std::nullopt;
  // The range test relies on the order of the ArtKind enumerators: one inserted between ZipFolder
  // and NetworkTile counts as a picture too.
  const bool picture = kind && (*kind == ArtKind::PlainFolder || *kind == ArtKind::KnownFolderArt ||
                                (*kind >= ArtKind::ZipFolder && *kind <= ArtKind::NetworkTile));
  gtk_widget_add_css_class(icon, picture ? "side-art" : "side-glyph");
  if (kind == ArtKind::NetworkTile)
    gtk_accessible_update_property(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   translate("Network share").c_str(), -1);
  gtk_box_append(GTK_BOX(content), icon);
  GtkWidget* name = gtk_label_new(entry.name.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_widget_set_hexpand(name, TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(name, "name");
  // Without an address there is no file system to ask, so such an entry gets the plain label even
  // when it wants a capacity bar.
  if (const std::string* address = entry.address(); entry.capacity && address != nullptr) {
    // The drive's capacity bar goes under the name once its file system answers.
    GtkWidget* name_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_valign(name_box, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(name_box, TRUE);
    gtk_box_append(GTK_BOX(name_box), name);
    gtk_box_append(GTK_BOX(content), name_box);
    start_drive_capacity_load(GTK_BOX(name_box), *address);
  } else {
    gtk_box_append(GTK_BOX(content), name);
  }
  if (entry.pinned) {
    GtkWidget* pin = new_glyph_image("Pin", 14);
    gtk_widget_add_css_class(pin, "pin");
    gtk_box_append(GTK_BOX(content), pin);
  }
  // For network places the button appears only while more_items is on; other entries show it
  // whenever they have a button target.
  if (entry.button_target && (more_items || entry.place != SidebarPlaceKind::NetworkPlace)) {
    GtkWidget* button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(button), new_glyph_image("Eject", 14));
    tw::set_tooltip_text(button, entry.button_tooltip.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, entry.button_tooltip.c_str(), -1);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(button, "side-eject");
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), entry.button_ejects ? "win.eject" : "win.disconnect");
    gtk_actionable_set_action_target_value(GTK_ACTIONABLE(button), g_variant_new_string(entry.button_target->c_str()));
    gtk_box_append(GTK_BOX(content), button);
  }
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), content);
  // The full name shows as a tooltip only while the label is cut short.
  gtk_widget_set_has_tooltip(row, TRUE);
  g_signal_connect(row, "query-tooltip", G_CALLBACK(sidebar_row_query_tooltip), nullptr);
  if (entry.kind == 1) gtk_widget_add_css_class(row, "group");
  // Each level of the tree sits one step right of its parent, expanders included: a row with
  // an expander starts further left by the expander's width, so names stay in line.
  if (entry.kind == 2) gtk_widget_add_css_class(row, "indent");
  if (entry.kind == 3 || entry.kind == 4) gtk_widget_add_css_class(row, "indent2");
  if (entry.kind == 2) gtk_widget_add_css_class(row, "level-1");
  if (entry.kind == 3 || entry.kind == 4) gtk_widget_add_css_class(row, "level-2");
  // A section without a text got no expander button above, so it must not get the class that
  // shifts the row left by the button's width.
  const bool section_expander = entry.kind == 1 && sidebar_section_text(entry.section).has_value();
  if (entry.expander_key || section_expander) gtk_widget_add_css_class(row, "expandable");
  if (entry.section == SidebarSection::QuickAccess) gtk_widget_add_css_class(row, "quick-access");
  g_object_set(row, "accessible-role", GTK_ACCESSIBLE_ROLE_TREE_ITEM, nullptr);
  // Kind 4 counts from its depth, so depth 2 gives level 3, the same as kind 3. A section head,
  // like any other kind, is level 1.
  const int level = entry.kind == 2 ? 2 : entry.kind == 3 ? 3 : entry.kind == 4 ? entry.depth + 1 : 1;
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, entry.name.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, entry.description.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_LEVEL, level, -1);
  // Rows of a collapsed section are still made and only made invisible; leaving them out would
  // break the match between row index and entry index.
  if (entry.kind >= 2 && collapsed) gtk_widget_set_visible(row, FALSE);
  if (entry.kind == 1) gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_EXPANDED, !collapsed, -1);
  else if (entry.expander_key) gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_EXPANDED, entry.expanded, -1);
  // The drop tail can't be selected or activated and has no action, yet it takes up an index like
  // any other row.
  if (std::holds_alternative<sidebar_target::QuickDropTail>(entry.target)) {
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_widget_add_css_class(row, "quick-drop-tail");
  } else {
    set_row_action(row, entry);
  }
  return row;
}

GtkListBox* Sidebar::list(TwSidebar* sidebar) { return sidebar->list; }
TwFolderTree* Sidebar::folder_tree(TwSidebar* sidebar) { return TW_FOLDER_TREE(sidebar->folder_tree); }
// Refers to the live vector, so the reference and pointers into it must not be kept across a
// rebuild or an update of an entry.
const std::vector<SidebarEntry>& Sidebar::entries(TwSidebar* sidebar) { return sidebar->state->entries; }
int Sidebar::icon_size(TwSidebar* sidebar) { return sidebar->state->icon_size; }
std::vector<SidebarSection> Sidebar::collapsed(TwSidebar* sidebar) { return sidebar->state->collapsed; }

// Replaces all rows and keeps the keyboard focus by target, not by index, because the new entries
// may be in another order. The focus is dropped when no new entry has that target. The selection
// isn't carried over: it is worked out again from the current location.
void Sidebar::rebuild(TwSidebar* sidebar, std::vector<SidebarEntry> entries) {
  SidebarState& state = *sidebar->state;
  std::optional<SidebarTarget> focused;
  // The focus child may merely contain the focus; the second test limits this to a row that has
  // the focus itself.
  if (GtkWidget* child = gtk_widget_get_focus_child(GTK_WIDGET(sidebar->list)); child && gtk_widget_has_focus(child)) {
    const int index = gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(child));
    if (index >= 0 && std::size_t(index) < state.entries.size()) focused = state.entries[index].target;
  }
  gtk_list_box_remove_all(sidebar->list);
  // The entries are swapped before the first row is appended, since row_header looks them up while
  // rows are being added.
  state.entries = std::move(entries);
  // The marks go by index and would fall on the wrong rows now; the caller passes new ones to
  // apply_hidden.
  state.hidden.clear();
  for (const SidebarEntry& entry : state.entries)
    gtk_list_box_append(sidebar->list,
                        sidebar_entry_row(entry, state.icon_size, is_collapsed(state, entry.section), state.more_items));
  if (focused)
    for (std::size_t i = 0; i < state.entries.size(); ++i)
      if (state.entries[i].target == *focused) {
        gtk_widget_grab_focus(GTK_WIDGET(row_at(sidebar, i)));
        break;
      }
  select_current(sidebar);
}

// Adds the class but never takes it away, so it expects rows fresh from a rebuild. Each state
// belongs to the row with the same index, 0 meaning not hidden, and states beyond the last row
// mark nothing.
void Sidebar::apply_hidden(TwSidebar* sidebar, std::vector<std::uint8_t> states) {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i] != 0)
      if (GtkListBoxRow* row = row_at(sidebar, i)) gtk_widget_add_css_class(GTK_WIDGET(row), "hidden-place");
  sidebar->state->hidden = std::move(states);
}

const std::vector<std::uint8_t>& Sidebar::hidden_states(TwSidebar* sidebar) { return sidebar->state->hidden; }
void Sidebar::set_something_hidden(TwSidebar* sidebar, bool hidden) { sidebar->state->something_hidden = hidden; }
bool Sidebar::something_hidden(TwSidebar* sidebar) { return sidebar->state->something_hidden; }
void Sidebar::set_gallery_tail_drop(TwSidebar* sidebar, bool on) { sidebar->state->gallery_tail_drop = on; }

// Swaps the row of the first entry with the same target for a new one and leaves the others alone.
// An entry whose target isn't in the list changes nothing.
void Sidebar::update_entry(TwSidebar* sidebar, SidebarEntry entry) {
  SidebarState& state = *sidebar->state;
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    if (!(state.entries[i].target == entry.target)) continue;
    GtkListBoxRow* old = row_at(sidebar, i);
    // Both are read now because removing the old row takes its selection and its focus with it.
    const bool selected = old && gtk_list_box_row_is_selected(old);
    const bool focused = old && gtk_widget_has_focus(GTK_WIDGET(old));
    state.entries[i] = std::move(entry);
    GtkWidget* row = sidebar_entry_row(state.entries[i], state.icon_size, is_collapsed(state, state.entries[i].section),
                                       state.more_items);
    // The new row starts without the class, while the stored state for this index still holds.
    if (i < state.hidden.size() && state.hidden[i] != 0) gtk_widget_add_css_class(row, "hidden-place");
    if (old) gtk_list_box_remove(sidebar->list, GTK_WIDGET(old));
    // With the old row gone first, index i is exactly the gap it left, so rows and entries line up
    // again.
    gtk_list_box_insert(sidebar->list, row, int(i));
    if (selected) gtk_list_box_select_row(sidebar->list, GTK_LIST_BOX_ROW(row));
    if (focused) gtk_widget_grab_focus(row);
    return;
  }
}

// The size is fixed when a row is made, so a change needs a full rebuild. An unchanged size
// returns early and spares it.
void Sidebar::set_icon_size(TwSidebar* sidebar, int size) {
  SidebarState& state = *sidebar->state;
  if (size == state.icon_size) return;
  state.icon_size = size;
  // The selection and the hidden marks are saved first, as the rebuild clears the marks and
  // selects by location.
  std::optional<std::size_t> selected = selected_index(sidebar);
  std::vector<std::uint8_t> hidden = state.hidden;
  // Passes a copy, because rebuild moves its argument into the very vector that it comes from.
  rebuild(sidebar, std::vector<SidebarEntry>(state.entries));
  apply_hidden(sidebar, std::move(hidden));
  // The entries are the same, so the old index still fits. It overrides the row chosen by
  // location; with no earlier selection that choice stands.
  if (selected)
    if (GtkListBoxRow* row = row_at(sidebar, *selected)) gtk_list_box_select_row(sidebar->list, row);
}

bool Sidebar::set_more_items(TwSidebar* sidebar, bool on) {
  // Tells whether the value changed. The rows aren't touched, so the new value shows once they are
  // built again.
  return std::exchange(sidebar->state->more_items, on) != on;
}

void Sidebar::set_current_location(TwSidebar* sidebar, const std::string& address) {
  sidebar->state->current_location = address;
  select_current(sidebar);
}

// Selecting a row doesn't activate it, so this can follow the window's location without navigating
// again. It does emit "row-selected", which puts the mark on a row selected for the first time.
// With no location, or none that matches a row, the selection is cleared.
void Sidebar::select_current(TwSidebar* sidebar) {
  const SidebarState& state = *sidebar->state;
  std::optional<std::size_t> index;
  if (state.current_location) index = sidebar_row_for_location(state.entries, *state.current_location, state.collapsed);
  GtkListBoxRow* row = index ? row_at(sidebar, *index) : nullptr;
  if (row != nullptr) gtk_list_box_select_row(sidebar->list, row);
  else gtk_list_box_unselect_all(sidebar->list);
}

std::optional<std::size_t> Sidebar::selected_index(TwSidebar* sidebar) {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(sidebar->list);
  if (row == nullptr) return std::nullopt;
  return std::size_t(gtk_list_box_row_get_index(row));
}

std::optional<std::string> Sidebar::location_at_y(TwSidebar* sidebar, double y) {
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(sidebar->list, int(y));
  // There is no row below the last one, and a row whose target isn't an address, such as a section
  // head, gives none either.
  if (row == nullptr) return std::nullopt;
  const int index = gtk_list_box_row_get_index(row);
  const auto& entries = sidebar->state->entries;
  if (index < 0 || std::size_t(index) >= entries.size()) return std::nullopt;
  if (const std::string* address = entries[index].address()) return *address;
  return std::nullopt;
}

bool Sidebar::on_expander(TwSidebar* sidebar, double x, double y) {
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(sidebar->list, int(y));
  if (row == nullptr) return false;
  // The pick returns the deepest widget, often the arrow image inside the button, so the parents
  // are checked up to the row.
  for (GtkWidget* w = gtk_widget_pick(GTK_WIDGET(sidebar->list), x, y, GTK_PICK_DEFAULT); w != nullptr && w != GTK_WIDGET(row);
       w = gtk_widget_get_parent(w))
    if (gtk_widget_has_css_class(w, "side-expander")) return true;
  return false;
}

std::optional<SidebarEntry> Sidebar::focused_entry(TwSidebar* sidebar) {
  // The focus child is the row that holds the focus, so a focused widget inside the row counts as
  // well. The entry is returned as a copy, which stays valid through a rebuild.
  GtkWidget* child = gtk_widget_get_focus_child(GTK_WIDGET(sidebar->list));
  if (child == nullptr || !GTK_IS_LIST_BOX_ROW(child)) return std::nullopt;
  const int index = gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(child));
  const auto& entries = sidebar->state->entries;
  if (index < 0 || std::size_t(index) >= entries.size()) return std::nullopt;
  return entries[index];
}

std::vector<GtkWidget*> collect_child_buttons(GtkWidget* widget) { return collect_descendants(widget, GTK_TYPE_BUTTON); }

std::vector<GtkWidget*> collect_descendant_widgets(GtkWidget* widget) { return collect_descendants(widget, GTK_TYPE_WIDGET); }

}  // namespace tw
