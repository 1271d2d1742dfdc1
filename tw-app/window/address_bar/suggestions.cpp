/*
 * Shows suggested addresses under the entry and lets the keyboard walk through them while the
 * entry keeps the focus. One state object per bar links the entry, the popover and the text the
 * user typed. Moving to a row writes its text into the entry under the quiet flag, so the typed
 * text survives and can be restored. Typing, by contrast, updates that text, clears the selection
 * and lifts an earlier dismissal. Lists come in through an offer tied to a given text, or from the
 * typed history.
 */
#include "tw-app/window/address_bar/suggestions.hpp"

#include <algorithm>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/location/typed/suggest.hpp"

namespace tw {

namespace {

// The drop-down, made the first time there is something to show: most windows are never typed in.
void make_popup(SuggestionState& state);

// Counts by walking the list; 0 before the drop-down has been made, so callers need no null check
// of their own.
int row_count(const SuggestionState& state) {
  if (state.list == nullptr) return 0;
  int n = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(state.list)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_LIST_BOX_ROW(c)) ++n;
  return n;
}

// Replaces the entry's text without counting it as typing. "changed" is emitted during the call,
// so the flag has to be up around it: on_entry_changed then returns at once and the typed text,
// the selection and the dismissal stay as they are.
void write_quietly(SuggestionState& state, const std::string& text) {
  *state.quiet = true;
  gtk_editable_set_text(GTK_EDITABLE(state.entry), text.c_str());
  gtk_editable_set_position(GTK_EDITABLE(state.entry), -1);
  *state.quiet = false;
}

void pop_down(SuggestionState& state) {
  if (state.popover != nullptr && gtk_widget_get_visible(GTK_WIDGET(state.popover))) gtk_popover_popdown(state.popover);
}

void unselect_all(SuggestionState& state) {
  if (state.list != nullptr) gtk_list_box_unselect_all(state.list);
}

// Half the monitor's height less a margin and the bar, never under 64 pixels.
int list_height_limit(const SuggestionState& state) {
  // Used when the bar has no surface or monitor yet. On a monitor 1080 high with a bar of 40, the
  // result is 540 - 24 - 40 = 476.
  int half = 360;
  if (GtkNative* native = gtk_widget_get_native(state.bar))
    if (GdkSurface* surface = gtk_native_get_surface(native))
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface)) {
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor, &geometry);
        half = geometry.height / 2 - 24;
      }
  return std::max(64, half - gtk_widget_get_height(state.bar));
}

// Passes only changes made outside a quiet write. With the selection cleared, the next Down starts
// again from the first row.
void on_entry_changed(GtkEditable* editable, gpointer data) {
  auto& state = *static_cast<SuggestionState*>(data);
  if (*state.quiet) return;
  state.typed = gtk_editable_get_text(editable);
  state.dismissed = false;
  unselect_all(state);
}

// The text is set without the quiet flag, so the chosen row becomes the typed text. Emitting
// "activate" then takes the same path as Enter in the entry, which also closes the popover.
void on_row_activated(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  auto& state = *static_cast<SuggestionState*>(data);
  const std::string text = suggestion_row_text(row);
  if (text.empty()) return;
  gtk_editable_set_text(GTK_EDITABLE(state.entry), text.c_str());
  g_signal_emit_by_name(state.entry, "activate");
}

// Finds the bar from the widget the controller sits on, so it needs no user data. FALSE lets the
// key go on to the entry.
gboolean on_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType mods, gpointer) {
  auto* bar = TW_ADDRESS_BAR(gtk_widget_get_ancestor(
      gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)), TW_TYPE_ADDRESS_BAR));
  return bar != nullptr && AddressBar::suggestion_key(bar, keyval, mods);
}

}  // namespace

// The label must stay the last child: suggestion_row_text reads the address back from there, and
// through it so do choosing a row and moving to one.
GtkWidget* suggestion_row(const std::string& text) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* pill = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(pill, "pill");
  gtk_widget_set_valign(pill, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(box), pill);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_box_append(GTK_BOX(box), label);
  return box;
}

// Reads the label's full text; the ellipsis in the middle is only drawn and never ends up in the
// address.
std::string suggestion_row_text(GtkListBoxRow* row) {
  GtkWidget* child = gtk_list_box_row_get_child(row);
  GtkWidget* last = child != nullptr ? gtk_widget_get_last_child(child) : nullptr;
  if (last == nullptr || !GTK_IS_LABEL(last)) return {};
  return gtk_label_get_text(GTK_LABEL(last));
}

// Scrolls by the least amount that shows the row. With a page of 120 at value 0, a middle row from
// 120 to 150 moves the value to 30; a row already in full view moves nothing.
void scroll_row_into_view(SuggestionState& state, GtkListBoxRow* row) {
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(state.scroller);
  const int index = gtk_list_box_row_get_index(row);
  const bool last = index == row_count(state) - 1;
  graphene_point_t point;
  const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  double own_top = 0;
  if (gtk_widget_compute_point(GTK_WIDGET(row), GTK_WIDGET(state.list), &origin, &point)) own_top = point.y;
  // The first and last rows use the adjustment's own ends instead of their edges, so space around
  // the rows in the list comes into view too.
  const double top = index == 0 ? gtk_adjustment_get_lower(adjustment) : own_top;
  const double bottom = last ? gtk_adjustment_get_upper(adjustment) : own_top + gtk_widget_get_height(GTK_WIDGET(row));
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  if (value > top) gtk_adjustment_set_value(adjustment, top);
  else if (bottom > value + page) gtk_adjustment_set_value(adjustment, bottom - page);
}

namespace {

// Safe to call at each showing: it returns once the popover exists. The list's handler keeps the
// address of the state, which must therefore outlive the list.
void make_popup(SuggestionState& state) {
  if (state.popover != nullptr) return;
  state.list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(state.list, GTK_SELECTION_SINGLE);
  gtk_list_box_set_activate_on_single_click(state.list, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(state.list), "address-suggestions");
  g_signal_connect(state.list, "row-activated", G_CALLBACK(on_row_activated), &state);
  state.scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(state.scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(state.scroller, TRUE);
  gtk_scrolled_window_set_child(state.scroller, GTK_WIDGET(state.list));
  state.popover = GTK_POPOVER(gtk_popover_new());
  // Without autohide the popover takes no grab, and the keyboard stays with the entry.
  gtk_popover_set_autohide(state.popover, FALSE);
  gtk_popover_set_has_arrow(state.popover, FALSE);
  gtk_widget_set_can_focus(GTK_WIDGET(state.popover), FALSE);
  gtk_popover_set_position(state.popover, GTK_POS_BOTTOM);
  gtk_widget_set_halign(GTK_WIDGET(state.popover), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(state.popover), "tw-menu");
  gtk_popover_set_child(state.popover, GTK_WIDGET(state.scroller));
  // A popover parented by hand must be unparented before the bar is finalized.
  gtk_widget_set_parent(GTK_WIDGET(state.popover), state.bar);
}

}  // namespace

// The handlers on the entry hold the returned pointer without owning it, so it may be freed only
// when the entry can no longer emit to them.
SuggestionState* build_suggestions(GtkWidget* bar, GtkWidget* stack, GtkEntry* entry, bool* quiet) {
  auto* state = new SuggestionState{.bar = bar, .entry = entry, .stack = stack, .quiet = quiet};
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the keys arrive here before the entry's inner text widget, which would
  // otherwise handle the arrows itself.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(entry), keys);
  g_signal_connect(entry, "changed", G_CALLBACK(on_entry_changed), state);
  g_signal_connect_swapped(entry, "activate", G_CALLBACK(+[](SuggestionState* s) { pop_down(*s); }), state);
  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect_swapped(focus, "leave", G_CALLBACK(+[](SuggestionState* s) { pop_down(*s); }), state);
  gtk_widget_add_controller(GTK_WIDGET(entry), focus);
  return state;
}

void free_suggestions(SuggestionState* state) { delete state; }

// Replaces the whole list with at most kSuggestionLimit rows, in the given order. The old rows go
// even when nothing is shown in the end, so an empty list or a bar that is not being edited leaves
// the popover closed.
void AddressBar::show_suggestions(TwAddressBar* bar, std::span<const std::string> texts) {
  SuggestionState& state = suggestions(bar);
  // Nothing to show and nothing to clear: the drop-down is not made just for that.
  if (texts.empty() && state.list == nullptr) return;
  make_popup(state);
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(state.list)))
    gtk_list_box_remove(state.list, child);
  std::size_t added = 0;
  for (const std::string& text : texts) {
    if (added == kSuggestionLimit) break;
    gtk_list_box_append(state.list, suggestion_row(text));
    ++added;
  }
  if (added == 0 || !is_editing(bar)) return pop_down(state);
  // Width, height limit and scroll position are set at each showing, as the window may have been
  // resized or moved to another monitor since.
  gtk_widget_set_size_request(GTK_WIDGET(state.popover), gtk_widget_get_width(state.stack), -1);
  gtk_scrolled_window_set_max_content_height(state.scroller, list_height_limit(state));
  gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(state.scroller), 0);
  gtk_popover_popup(state.popover);
}

// Drops suggestions that come too late: those made for "/ho" are ignored once the entry reads
// "/home". The same test keeps the list in place after a move has written a row's text into the
// entry.
void AddressBar::offer_suggestions(TwAddressBar* bar, const std::string& text, std::span<const std::string> texts) {
  if (suggestions(bar).dismissed || AddressBar::text(bar) != text) return;
  show_suggestions(bar, texts);
}

// Goes around the dismissal and text checks of an offer, since the user asks for it directly.
// Without a browser window or context the history stays empty, and an open list closes.
void AddressBar::show_typed_history(TwAddressBar* bar) {
  std::vector<std::string> history;
  if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(bar)); root != nullptr && TW_IS_BROWSER_WINDOW(root))
    if (TwAppContext* context = BrowserWindow::of(TW_BROWSER_WINDOW(root)).context())
      history = AppContext::of(context).typed_addresses();
  show_suggestions(bar, history);
}

void AddressBar::hide_suggestions(TwAddressBar* bar) { pop_down(suggestions(bar)); }

bool AddressBar::suggestions_shown(TwAddressBar* bar) {
  GtkPopover* popover = suggestions(bar).popover;
  return popover != nullptr && gtk_widget_get_visible(GTK_WIDGET(popover));
}

// Asks for rows by index until GTK returns null, which it does just past the last one.
std::vector<std::string> AddressBar::suggestion_texts(TwAddressBar* bar) {
  std::vector<std::string> out;
  if (suggestions(bar).list == nullptr) return out;
  for (int i = 0;; ++i) {
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(suggestions(bar).list, i);
    if (row == nullptr) return out;
    out.push_back(suggestion_row_text(row));
  }
}

std::optional<int> AddressBar::selected_suggestion(TwAddressBar* bar) {
  if (suggestions(bar).list == nullptr) return std::nullopt;
  GtkListBoxRow* row = gtk_list_box_get_selected_row(suggestions(bar).list);
  if (row == nullptr) return std::nullopt;
  return gtk_list_box_row_get_index(row);
}

void AddressBar::set_text_quietly(TwAddressBar* bar, const std::string& text) { write_quietly(suggestions(bar), text); }

// Steps through the rows with the typed text as one more stop between the last and the first. With
// three rows and none selected, Down goes to 0 and Up to 2. Down from 2 gives 3, out of range, so
// the selection is cleared and the typed text returns; another Down starts at 0 again.
void AddressBar::move_suggestion(TwAddressBar* bar, int step) {
  SuggestionState& state = suggestions(bar);
  const int count = row_count(state);
  if (count > 0) {
    GtkListBoxRow* selected = gtk_list_box_get_selected_row(state.list);
    const int target = selected != nullptr ? gtk_list_box_row_get_index(selected) + step : step > 0 ? 0 : count - 1;
    if (target >= 0 && target < count) {
      GtkListBoxRow* row = gtk_list_box_get_row_at_index(state.list, target);
      gtk_list_box_select_row(state.list, row);
      scroll_row_into_view(state, row);
      // Quiet, or the row's text would replace the typed text and clear the selection just made.
      write_quietly(state, suggestion_row_text(row));
      return;
    }
  }
  unselect_all(state);
  const std::string typed = state.typed;
  write_quietly(state, typed);
}

// Returns true when the key was used and must go no further. Apart from Alt+Down, keys act only
// while the list is shown.
bool AddressBar::suggestion_key(TwAddressBar* bar, guint keyval, GdkModifierType state) {
  // Removes the bits outside the modifier mask, such as held mouse buttons, which would otherwise
  // fail the tests against 0.
  const auto mods = GdkModifierType(state & GDK_MODIFIER_MASK);
  const bool shown = suggestions_shown(bar);
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
      if ((mods & ~GDK_SHIFT_MASK) != 0 || !shown) return false;
      // Shift+Tab may arrive as ISO_Left_Tab or as Tab with the Shift bit; both step back.
      move_suggestion(bar, keyval == GDK_KEY_ISO_Left_Tab || (mods & GDK_SHIFT_MASK) ? -1 : 1);
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      // Tested before the general modifier check, which would turn Alt away. It works with the
      // list closed as well and so opens it.
      if (mods & GDK_ALT_MASK) {
        show_typed_history(bar);
        return true;
      }
      if (mods != 0 || !shown) return false;
      move_suggestion(bar, 1);
      return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      if (mods != 0 || !shown) return false;
      move_suggestion(bar, -1);
      return true;
    case GDK_KEY_Escape: {
      // A second Escape finds the list hidden and is passed on.
      if (mods != 0 || !shown) return false;
      SuggestionState& s = suggestions(bar);
      const std::string typed = s.typed;
      write_quietly(s, typed);
      pop_down(s);
      // Holds back further offers until the user types again. The quiet write above does not reset
      // it, because on_entry_changed returns early.
      s.dismissed = true;
      return true;
    }
    default: return false;
  }
}

}  // namespace tw
