/*
 * Turns the details view's column list into rows, lets a dialog edit them and writes the result
 * back to the view. The handlers are connected before the list is first filled, so the first
 * selection already refreshes the controls. The model holds the state: handlers change it, then
 * the widgets are set from it under its updating flag, so that these writes are not taken for user
 * input. Handlers that need the dialog hold it weakly and look its widgets up again when they run.
 * The answer is applied only while the side still shows the same tab, address and column context.
 */
#include "tw-app/window/choose_details/choose_details.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

using Column = DetailsColumn;

std::optional<std::size_t> selected_index(const ChooseDetailsParts& parts) {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(parts.list);
  if (row == nullptr) return std::nullopt;
  return std::size_t(gtk_list_box_row_get_index(row));
}

// Gives the first match. Callers use it to find a row again after a reorder, when its old index no
// longer holds.
std::optional<std::size_t> index_of(const ChooseDetailsModel& model, Column column) {
  for (std::size_t i = 0; i < model.rows.size(); ++i)
    if (model.rows[i].column == column) return i;
  return std::nullopt;
}

GtkWidget* check_of_row(GtkListBox* list, std::size_t index) {
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, int(index));
  return row != nullptr ? gtk_list_box_row_get_child(row) : nullptr;
}

// Show, Hide, the space key and a click on a check box all end here, and it acts on the selected
// row. A fixed row keeps its shown value, so unticking Name leaves it true and the box is ticked
// again below.
void apply_show_hide(const ChooseDetailsParts& parts, ChooseDetailsModel& model, bool shown) {
  auto index = selected_index(parts);
  if (!index || *index >= model.rows.size()) return;
  ChooseDetailsRow& row = model.rows[*index];
  if (!is_fixed_column(row.column)) row.shown = shown;
  if (GtkWidget* check = check_of_row(parts.list, *index)) {
    // Setting the box emits "toggled" again when its state changes; the flag makes that handler
    // return instead of coming back here.
    model.updating = true;
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), row.shown);  // undoes a click on a fixed row
    model.updating = false;
  }
  update_choose_details_controls(parts, model);
}

void apply_move(const ChooseDetailsParts& parts, ChooseDetailsModel& model, GtkButton* clicked, bool up) {
  auto index = selected_index(parts);
  if (!index) return;
  auto moved = up ? model.move_up(*index) : model.move_down(*index);
  if (!moved || *moved == *index) return;
  // The rows are rebuilt from the model rather than moved, so the old row widgets are gone after
  // this and the selection is given by the new index.
  fill_choose_details_list(parts, model, moved);
  update_choose_details_controls(parts, model);
  // A move to the end of the list turns the clicked button off, and an insensitive widget can't
  // keep the focus. The focus then goes to the moved row, so that the keyboard still has a place
  // to act from.
  if (gtk_widget_get_sensitive(GTK_WIDGET(clicked)))
    gtk_widget_grab_focus(GTK_WIDGET(clicked));
  else if (GtkListBoxRow* row = gtk_list_box_get_selected_row(parts.list))
    gtk_widget_grab_focus(GTK_WIDGET(row));
}

// The order here is the order of the controls in the dialog, and both Tab handlers rely on it.
// With a location row selected the move, Show and Hide buttons are all off, so the width entry is
// the first.
GtkWidget* first_sensitive_control(const ChooseDetailsParts& parts) {
  for (GtkWidget* w : {GTK_WIDGET(parts.move_up), GTK_WIDGET(parts.move_down), GTK_WIDGET(parts.show),
                       GTK_WIDGET(parts.hide), GTK_WIDGET(parts.width), GTK_WIDGET(parts.ok)})
    if (gtk_widget_is_sensitive(w)) return w;
  return nullptr;
}

// Handlers reach the parts through the dialog, which may be gone by then.
template <typename... A, typename F>
auto with_parts(std::shared_ptr<WeakObject<TwDialog>> weak, F f) {
  // The signal's argument types are given as A, so the result has a fixed signature that connect
  // can use; f gets the freshly found parts in front of them. The dialog is held strongly while f
  // runs, so f may destroy widgets without losing it midway.
  return [weak, f](A... args) {
    Ref<TwDialog> dialog = weak->lock();
    if (!dialog) {
      g_debug("Failed to upgrade `dialog`");
      return;
    }
    if (auto parts = ChooseDetailsParts::find(dialog.get())) f(*parts, args...);
  };
}

// Adds a widget before its own descendants and siblings in order, so "the first match" in find
// means the first in the tree.
void collect(GtkWidget* root, std::vector<GtkWidget*>& out) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    out.push_back(c);
    collect(c, out);
  }
}

// The end side falls back to the window's main folder pane when the pool has no current end pane.
TwFolderPane* pane_of_side(BrowserWindow& window, BrowserWindow::PaneSide side) {
  const BrowserWindowParts& parts = window.parts();
  if (side == BrowserWindow::PaneSide::End)
    if (TwFolderPane* end = PanePool::of(window).current_pane(PaneSide::End)) return end;
  return parts.folder_pane;
}

}  // namespace

// These columns come from the context of the place, not from the user's choice: they are left out
// of the chosen list and can't be moved or hidden.
bool is_location_column(Column column) {
  return column == Column::FolderPath || column == Column::OriginalLocation || column == Column::Deleted;
}

// Fixed means that it can't be hidden. Name is fixed but can still be moved, unlike the location
// columns.
bool is_fixed_column(Column column) { return column == Column::Name || is_location_column(column); }

// Splits the rows into two groups, each in its old order, and puts the location group back as one
// block. Must run after each reorder, since a swap can carry Name away from the rows that belong
// behind it.
void ChooseDetailsModel::keep_location_rows() {
  std::vector<ChooseDetailsRow> locations, others;
  for (ChooseDetailsRow& r : rows) (is_location_column(r.column) ? locations : others).push_back(r);
  auto name = std::ranges::find_if(others, [](const ChooseDetailsRow& r) { return r.column == Column::Name; });
  // Without a Name row the search gives end(), which must not be advanced, so the block goes to
  // the front.
  auto at = name == others.end() ? others.begin() : name + 1;
  others.insert(at, locations.begin(), locations.end());
  rows = std::move(others);
}

std::optional<std::size_t> ChooseDetailsModel::move_up(std::size_t index) { return move_by(index, -1); }
std::optional<std::size_t> ChooseDetailsModel::move_down(std::size_t index) { return move_by(index, 1); }

// Swaps the row with the nearest one in the direction that is not a location row.
std::optional<std::size_t> ChooseDetailsModel::move_by(std::size_t index, int step) {
  // Location rows have no place of their own to move from: they follow Name.
  if (index >= rows.size() || is_location_column(rows[index].column)) return std::nullopt;
  // The counter is signed so that a step up from row 0 gives -1 and ends the loop. For Name,
  // OriginalLocation, Deleted, Size, moving Size up passes over rows 2 and 1 and swaps with row 0;
  // regrouping gives Size, Name, OriginalLocation, Deleted, and the result is 0.
  for (long j = long(index) + step; j >= 0 && j < long(rows.size()); j += step) {
    if (is_location_column(rows[std::size_t(j)].column)) continue;
    Column moved = rows[index].column;
    std::swap(rows[index], rows[std::size_t(j)]);
    keep_location_rows();
    // Regrouping may have shifted the row away from j, so its index is looked up again by column.
    return index_of(*this, moved);
  }
  return std::nullopt;
}

void ChooseDetailsModel::set_width_text(std::size_t index, std::string_view text) {
  // Empty or non-digit text leaves the last width in place, so clearing the entry to type a new
  // number changes nothing yet.
  if (text.empty() || index >= rows.size()) return;
  if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // On overflow from_chars leaves value at 0, which would clamp to the minimum. With the largest
  // value instead, "99999999999" gives the column's maximum.
  if (error == std::errc::result_out_of_range) value = 4294967295u;
  ColumnBounds b = column_bounds(rows[index].column);
  // Only the model is clamped; the entry keeps what was typed, so a number can pass through values
  // that are too small. With a minimum of 30, typing 120 stores 30, 30 and then 120.
  rows[index].width = std::clamp(value, b.min, b.max);
  rows[index].width_edited = true;
}

std::vector<Column> ChooseDetailsModel::chosen_columns() const {
  std::vector<Column> out;
  for (const ChooseDetailsRow& r : rows)
    if (r.shown && !is_location_column(r.column)) out.push_back(r.column);
  // The kept indexes count positions in the original list, so a Name row that was added only for
  // the dialog must go before they are used. For chosen Modified, Tags, Size with Tags
  // unavailable, the rows Name, Modified, Size become Modified, Size, and Tags goes back in at 1.
  // With Name still in front, Tags would end up before Modified.
  if (!name_chosen && !out.empty() && out.front() == Column::Name) out.erase(out.begin());
  // Kept entries are in ascending order of index, so each insert finds the earlier ones already in
  // place. An index past the end, as after hiding columns, appends.
  for (auto [index, column] : kept) out.insert(index < out.size() ? out.begin() + long(index) : out.end(), column);
  // A leading Name is implied and not stored: choose_details_rows puts it on top when the list
  // lacks it. Name stays in the list when it stands anywhere else.
  if (!out.empty() && out.front() == Column::Name) out.erase(out.begin());
  return out;
}

// Builds the rows in this order: chosen columns, location columns, then the hidden ones by title.
// Regrouping at the end moves the location rows up behind Name.
ChooseDetailsModel choose_details_rows(const std::vector<Column>& chosen, ColumnContext context,
                                       const std::function<std::uint32_t(Column)>& width_of) {
  ChooseDetailsModel model;
  model.name_chosen = std::ranges::find(chosen, Column::Name) != chosen.end();
  auto add = [&](Column c, bool shown) { model.rows.push_back({width_of(c), c, shown, false}); };
  if (!model.name_chosen) add(Column::Name, true);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    Column c = chosen[i];
    if (is_location_column(c)) continue;
    if (c != Column::Name && !column_available(c, context)) {
      // A chosen column that this place can't show gets no row, but its position is remembered so
      // that saving here doesn't drop it from the list.
      model.kept.emplace_back(i, c);
      continue;
    }
    add(c, true);
  }
  for (Column c : {Column::FolderPath, Column::OriginalLocation, Column::Deleted})
    if (column_available(c, context)) add(c, true);
  std::vector<std::pair<std::string, Column>> hidden;
  for (Column c : {Column::Modified, Column::Created, Column::Type, Column::Size, Column::Extension, Column::Owner,
                   Column::Permissions, Column::Tags}) {
    // A column that is chosen but unavailable is already in kept, so it must not appear here as a
    // hidden row too.
    if (std::ranges::find(chosen, c) != chosen.end() || !column_available(c, context)) continue;
    // Sorted by the translated title in lower case, so the order follows the user's language and
    // ignores case. Equal titles keep the order of the list above.
    GLibPtr<char> lower{g_utf8_strdown(translate(column_title(c)).c_str(), -1)};
    hidden.emplace_back(lower.get(), c);
  }
  std::ranges::stable_sort(hidden, {}, &std::pair<std::string, Column>::first);
  for (auto& [title, c] : hidden) add(c, false);
  model.keep_location_rows();
  return model;
}

std::optional<ChooseDetailsParts> ChooseDetailsParts::find(TwDialog* dialog) {
  ChooseDetailsParts parts;
  parts.dialog = dialog;
  std::vector<GtkWidget*> all;
  collect(GTK_WIDGET(dialog), all);
  // Buttons are recognized by their translated label, so these texts must be the same catalogue
  // keys that build_choose_details_dialog uses. A label changed in one place only makes find
  // return none, and handlers that depend on it then do nothing.
  const std::string up = translate("Move Up"), down = translate("Move Down"), show = translate("Show"),
                    hide = translate("Hide"), ok = translate("OK"), cancel = translate("Cancel");
  for (GtkWidget* w : all) {
    // The list is matched by the widget name set when it is built, not by its CSS class.
    if (GTK_IS_LIST_BOX(w) && parts.list == nullptr && std::string_view(gtk_widget_get_name(w)) == "choose-details-list")
      parts.list = GTK_LIST_BOX(w);
    else if (GTK_IS_ENTRY(w) && parts.width == nullptr)
      parts.width = GTK_ENTRY(w);
    else if (GTK_IS_BUTTON(w) && !GTK_IS_CHECK_BUTTON(w)) {
      const char* label = gtk_button_get_label(GTK_BUTTON(w));
      // Buttons with only an icon have a null label, which a string_view can't be built from.
      std::string_view text = label != nullptr ? label : "";
      GtkButton** slot = text == up ? &parts.move_up : text == down ? &parts.move_down : text == show ? &parts.show
                         : text == hide ? &parts.hide : text == ok ? &parts.ok : text == cancel ? &parts.cancel : nullptr;
      if (slot != nullptr && *slot == nullptr) *slot = GTK_BUTTON(w);
    }
  }
  if (!parts.list || !parts.width || !parts.move_up || !parts.move_down || !parts.show || !parts.hide || !parts.ok ||
      !parts.cancel)
    return std::nullopt;
  return parts;
}

ChooseDetailsParts build_choose_details_dialog(GtkWindow* parent) {
  TwDialog* dialog = Dialog::with_title_bar(parent, translate("Choose Details"),
                                            translate("Select the details you want to display for the items in this folder."));
  Dialog& d = Dialog::of(dialog);
  g_object_set(dialog, "default-width", 440, nullptr);
  gtk_widget_add_css_class(GTK_WIDGET(dialog), "choose-details");

  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
  // A click only selects a row; it must not activate it.
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), FALSE);
  gtk_widget_add_css_class(list, "choose-details-list");
  gtk_widget_set_name(list, "choose-details-list");
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // Equal minimum and maximum keep the list at 250 pixels however many rows it has; the rest
  // scrolls.
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 250);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 250);
  gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_widget_set_hexpand(scroller, TRUE);

  GtkWidget* details = gtk_label_new_with_mnemonic(translate("Details:").c_str());
  gtk_label_set_xalign(GTK_LABEL(details), 0);
  gtk_widget_add_css_class(details, "field-label");
  gtk_label_set_mnemonic_widget(GTK_LABEL(details), list);
  // The null ends the list of labelling widgets and the -1 ends the list of relations; both are
  // needed.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_RELATION_LABELLED_BY, details, nullptr, -1);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  // Appended in the order that first_sensitive_control walks them.
  for (const char* text : {"Move Up", "Move Down", "Show", "Hide"}) {
    GtkWidget* b = gtk_button_new_with_label(translate(text).c_str());
    gtk_widget_add_css_class(b, "bordered");
    gtk_widget_add_css_class(b, "dialog-button");
    gtk_box_append(GTK_BOX(buttons), b);
  }
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_box_append(GTK_BOX(row), scroller);
  gtk_box_append(GTK_BOX(row), buttons);

  GtkWidget* entry = gtk_entry_new();
  gtk_editable_set_width_chars(GTK_EDITABLE(entry), 6);
  gtk_editable_set_max_width_chars(GTK_EDITABLE(entry), 6);
  // Only a hint for input methods and on-screen keyboards. The "insert-text" handler is what keeps
  // other characters out.
  gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_DIGITS);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  GtkWidget* width_label = gtk_label_new_with_mnemonic(translate("Width of selected column (in pixels):").c_str());
  gtk_label_set_xalign(GTK_LABEL(width_label), 0);
  gtk_label_set_mnemonic_widget(GTK_LABEL(width_label), entry);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_RELATION_LABELLED_BY, width_label, nullptr, -1);
  GtkWidget* width_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(width_row, "choose-details-width");
  gtk_box_append(GTK_BOX(width_row), width_label);
  gtk_box_append(GTK_BOX(width_row), entry);

  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_append(GTK_BOX(body), details);
  gtk_box_append(GTK_BOX(body), row);
  gtk_box_append(GTK_BOX(body), width_row);
  d.append_body(body);
  d.add_response(translate("OK"), DialogButtonStyle::Accent);  // the default widget
  d.add_cancel_button();
  // The parts are looked up the same way as the handlers do it later, so a mismatch between the
  // widgets and find aborts here at once.
  auto parts = ChooseDetailsParts::find(dialog);
  if (!parts) g_error("the window was just built");
  return *parts;
}

void fill_choose_details_list(const ChooseDetailsParts& parts, ChooseDetailsModel& model, std::optional<std::size_t> index) {
  gtk_list_box_remove_all(parts.list);
  auto weak = std::make_shared<WeakObject<TwDialog>>(parts.dialog);
  for (const ChooseDetailsRow& r : model.rows) {
    std::string title = translate(column_title(r.column));
    GtkWidget* check = gtk_check_button_new_with_label(title.c_str());
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), r.shown);
    // The focus stays on the rows, so the arrow keys move between rows and the box is changed with
    // space or a click.
    gtk_widget_set_focusable(check, FALSE);
    gtk_widget_set_focus_on_click(check, FALSE);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), check);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    gtk_list_box_append(parts.list, row);
    // The handler belongs to the row's own child, so a strong reference here would keep the row
    // alive through itself.
    auto weak_row = std::make_shared<WeakObject<GtkListBoxRow>>(GTK_LIST_BOX_ROW(row));
    ChooseDetailsModel* m = &model;  // the handlers' model outlives the rows
    // Connected after the initial state is set, so filling the list emits no toggles to handle.
    connect(check, "toggled", with_parts<GtkCheckButton*>(weak, [weak_row, m](const ChooseDetailsParts& p, GtkCheckButton* box) {
      Ref<GtkListBoxRow> r = weak_row->lock();
      if (!r || m->updating) return;
      // apply_show_hide works on the selected row, so the clicked box's row has to be selected
      // first.
      gtk_list_box_select_row(p.list, r.get());
      apply_show_hide(p, *m, gtk_check_button_get_active(box));
    })).release();
  }
  if (index && *index < model.rows.size())
    gtk_list_box_select_row(parts.list, gtk_list_box_get_row_at_index(parts.list, int(*index)));
  else
    gtk_list_box_unselect_all(parts.list);
}

void update_choose_details_controls(const ChooseDetailsParts& parts, ChooseDetailsModel& model) {
  auto index = selected_index(parts);
  // Setting the entry's text emits "changed". Without the flag, merely selecting a row would mark
  // its width as edited, and the answer would then fix that column's width.
  model.updating = true;
  if (!index || *index >= model.rows.size()) {
    for (GtkButton* b : {parts.move_up, parts.move_down, parts.show, parts.hide}) gtk_widget_set_sensitive(GTK_WIDGET(b), FALSE);
    gtk_editable_set_text(GTK_EDITABLE(parts.width), "");
    gtk_widget_set_sensitive(GTK_WIDGET(parts.width), FALSE);
    model.updating = false;
    return;
  }
  const std::size_t i = *index;
  const ChooseDetailsRow& r = model.rows[i];
  // Mirrors move_by: a move is possible only if a row that is not a location row lies in that
  // direction. With Name, FolderPath and nothing else, Name can't move down.
  auto movable_between = [&](std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j)
      if (!is_location_column(model.rows[j].column)) return true;
    return false;
  };
  bool location = is_location_column(r.column);
  gtk_widget_set_sensitive(GTK_WIDGET(parts.move_up), !location && movable_between(0, i));
  gtk_widget_set_sensitive(GTK_WIDGET(parts.move_down), !location && movable_between(i + 1, model.rows.size()));
  gtk_widget_set_sensitive(GTK_WIDGET(parts.show), !r.shown);
  gtk_widget_set_sensitive(GTK_WIDGET(parts.hide), r.shown && !is_fixed_column(r.column));
  gtk_editable_set_text(GTK_EDITABLE(parts.width), std::to_string(r.width).c_str());
  gtk_widget_set_sensitive(GTK_WIDGET(parts.width), TRUE);
  model.updating = false;
}

// Each handler shares ownership of the model, so it lives as long as the dialog's signals do. Call
// it once per dialog, since it also fills the list.
void connect_choose_details(const ChooseDetailsParts& parts, std::shared_ptr<ChooseDetailsModel> model) {
  auto weak = std::make_shared<WeakObject<TwDialog>>(parts.dialog);
  connect(parts.list, "row-selected", with_parts<GtkListBox*, GtkListBoxRow*>(weak, [model](const ChooseDetailsParts& p, GtkListBox*, GtkListBoxRow*) {
    update_choose_details_controls(p, *model);
  })).release();
  connect(parts.show, "clicked", with_parts<GtkButton*>(weak, [model](const ChooseDetailsParts& p, GtkButton*) {
    apply_show_hide(p, *model, true);
  })).release();
  connect(parts.hide, "clicked", with_parts<GtkButton*>(weak, [model](const ChooseDetailsParts& p, GtkButton*) {
    apply_show_hide(p, *model, false);
  })).release();
  connect(parts.move_up, "clicked", with_parts<GtkButton*>(weak, [model](const ChooseDetailsParts& p, GtkButton* b) {
    apply_move(p, *model, b, true);
  })).release();
  connect(parts.move_down, "clicked", with_parts<GtkButton*>(weak, [model](const ChooseDetailsParts& p, GtkButton* b) {
    apply_move(p, *model, b, false);
  })).release();
  connect(parts.width, "changed", with_parts<GtkEditable*>(weak, [model](const ChooseDetailsParts& p, GtkEditable* e) {
    if (model->updating) return;
    if (auto index = selected_index(p)) model->set_width_text(*index, gtk_editable_get_text(e));
  })).release();
  // Typed widths take digits only.
  GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(parts.width));
  // The handler needs its own id to block itself, but the id exists only after connecting, so it
  // goes through a shared slot that is filled afterwards.
  auto self = std::make_shared<gulong>(0);
  *self = connect(delegate, "insert-text", [self](GtkEditable* editable, const char* text, int length, int* position) {
    std::string_view in(text, length < 0 ? std::strlen(text) : std::size_t(length));
    std::string digits;
    for (char c : in)
      if (c >= '0' && c <= '9') digits += c;
    if (digits.size() == in.size()) return;
    // The whole insertion is replaced by its digits: pasting "12px" stops the original and inserts
    // "12" at the same position. The handler is blocked meanwhile so that it doesn't run for its
    // own text.
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (digits.empty()) return;
    g_signal_handler_block(editable, *self);
    gtk_editable_insert_text(editable, digits.c_str(), int(digits.size()), position);
    g_signal_handler_unblock(editable, *self);
  }).release();

  GtkEventController* list_keys = gtk_event_controller_key_new();
  // In the capture phase the list's keys arrive here before the rows and the list box use them for
  // activation or focus moves.
  gtk_event_controller_set_propagation_phase(list_keys, GTK_PHASE_CAPTURE);
  connect(list_keys, "key-pressed", [weak, model](GtkEventControllerKey*, guint keyval, guint, GdkModifierType mods) -> gboolean {
    if (mods & (GDK_CONTROL_MASK | GDK_ALT_MASK)) return FALSE;
    Ref<TwDialog> dialog = weak->lock();
    auto parts = dialog ? ChooseDetailsParts::find(dialog.get()) : std::nullopt;
    if (!parts) return FALSE;
    switch (keyval) {
      case GDK_KEY_space: case GDK_KEY_KP_Space: {
        auto index = selected_index(*parts);
        if (!index || *index >= model->rows.size()) return FALSE;
        apply_show_hide(*parts, *model, !model->rows[*index].shown);
        return TRUE;
      }
      case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter:
        // Enter in the list confirms the dialog just as a click on OK does, instead of activating
        // the row.
        g_signal_emit_by_name(parts->ok, "clicked");
        return TRUE;
      case GDK_KEY_Tab: case GDK_KEY_KP_Tab:
        // Going backwards is left to GTK and the window's own handler.
        if (mods & GDK_SHIFT_MASK) return FALSE;
        if (GtkWidget* first = first_sensitive_control(*parts)) return gtk_widget_grab_focus(first);
        return FALSE;
      default:
        return FALSE;
    }
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(parts.list), list_keys);

  GtkEventController* window_keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(window_keys, GTK_PHASE_CAPTURE);
  connect(window_keys, "key-pressed", [weak](GtkEventControllerKey*, guint keyval, guint, GdkModifierType mods) -> gboolean {
    // Shift+Tab may arrive as ISO_Left_Tab or as Tab with the shift modifier, depending on the
    // keyboard setup.
    bool back_tab = keyval == GDK_KEY_ISO_Left_Tab ||
                    ((keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab) && (mods & GDK_SHIFT_MASK));
    if (!back_tab) return FALSE;
    Ref<TwDialog> dialog = weak->lock();
    auto parts = dialog ? ChooseDetailsParts::find(dialog.get()) : std::nullopt;
    if (!parts) return FALSE;
    GtkWidget* first = first_sensitive_control(*parts);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(dialog.get()));
    // The focus of an entry lies on its inner text widget, so a focus inside the first control
    // counts as well. From any other control Shift+Tab keeps its usual effect.
    if (first == nullptr || focus == nullptr || (focus != first && !gtk_widget_is_ancestor(focus, first))) return FALSE;
    GtkListBoxRow* row = gtk_list_box_get_selected_row(parts->list);
    // Returns to the selected row, the counterpart of Tab leaving the list for the first sensitive
    // control.
    return row != nullptr && gtk_widget_grab_focus(GTK_WIDGET(row));
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(parts.dialog), window_keys);

  fill_choose_details_list(parts, *model, 0);
  update_choose_details_controls(parts, *model);
}

// Called at opening and again at the answer; comparing the two results tells whether the side
// still shows the same place. None when there is no tab or the side has no details view.
std::optional<DetailsTarget> details_target(BrowserWindow& window, BrowserWindow::PaneSide side) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return std::nullopt;
  TabState* shown = side == BrowserWindow::PaneSide::End ? tab->other_side.get() : tab;
  // A tab that has no other side but itself sits at the end is what the end pane shows.
  if (side == BrowserWindow::PaneSide::End && shown == nullptr && tab->side == PaneSide::End) shown = tab;
  if (shown == nullptr) return std::nullopt;
  TwFolderPane* pane = pane_of_side(window, side);
  TwDetailsView* view = pane != nullptr ? FolderPaneWidget::details_view(pane) : nullptr;
  if (view == nullptr) return std::nullopt;
  return DetailsTarget{shown->id, shown->history.current().address, DetailsView::column_context(view)};
}

void apply_choose_details(TwDetailsView* view, const ChooseDetailsModel& model) {
  for (const ChooseDetailsRow& r : model.rows) {
    // Untouched widths are left alone, so those columns keep whatever sizing they had.
    if (!r.width_edited) continue;
    if (GtkColumnViewColumn* c = DetailsView::column_by_id(view, r.column)) {
      // An expanding column would grow past its fixed width. The model's width excludes the
      // column's adjustment, so it is added back here.
      gtk_column_view_column_set_expand(c, FALSE);
      gtk_column_view_column_set_fixed_width(c, int(r.width) + column_adjustment(r.column));
    }
  }
  DetailsView::set_chosen_columns(view, model.chosen_columns());
  // The window stores the pane's view when the view says its columns were chosen.
  g_signal_emit_by_name(view, "columns-chosen");
}

void open_choose_details(BrowserWindow& window) {
  const BrowserWindow::PaneSide side = window.active_side();
  std::optional<DetailsTarget> target = details_target(window, side);
  TwFolderPane* pane = pane_of_side(window, side);
  TwDetailsView* view = pane != nullptr ? FolderPaneWidget::details_view(pane) : nullptr;
  if (view == nullptr) return;
  std::vector<DetailsColumn> chosen = DetailsView::chosen_columns(view);
  // The width callback holds the view as a bare pointer, which is fine because it is called only
  // while the rows are being built and is not stored.
  auto model = std::make_shared<ChooseDetailsModel>(choose_details_rows(
      chosen, DetailsView::column_context(view), [view](Column c) { return DetailsView::current_column_width(view, c); }));
  ChooseDetailsParts parts = build_choose_details_dialog(GTK_WINDOW(window.widget()));
  connect_choose_details(parts, model);
  Dialog& d = Dialog::of(parts.dialog);
  if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(parts.list, 0))
    d.present_with_focus(GTK_WIDGET(first));
  else
    d.present();
  auto weak_window = std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
  auto weak_dialog = std::make_shared<WeakObject<TwDialog>>(parts.dialog);
  // The answer comes later, so the window and dialog are held weakly, while the model is shared
  // and kept for it.
  d.run([weak_window, weak_dialog, side, target, model](Answer answer) {
    Ref<TwDialog> dialog = weak_dialog->lock();
    if (!answer) return;  // the dialog is gone already
    if (Ref<TwBrowserWindow> w = weak_window->lock(); w && target) {
      BrowserWindow& bw = BrowserWindow::of(w.get());
      // Only the place the side showed at opening gets the choice.
      if (details_target(bw, side) == target) {
        // The pane and view are looked up afresh, since the ones from opening may have been
        // replaced in the meantime.
        TwFolderPane* p = pane_of_side(bw, side);
        if (TwDetailsView* v = p != nullptr ? FolderPaneWidget::details_view(p) : nullptr) apply_choose_details(v, *model);
      }
    }
    if (dialog) gtk_window_destroy(GTK_WINDOW(dialog.get()));
  });
}

}  // namespace tw
