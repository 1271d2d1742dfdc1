/*
 * Moves the keyboard focus between the parts of a browser window. There are two rounds: the coarse
 * focus regions that cycle_window_focus_region steps through, and the finer tab stops that
 * move_to_next_tab_stop steps through. A tap of Alt alone goes to the command bar and Escape
 * returns to where the focus was. What has to be remembered between events sits in one FocusState
 * attached to the window. install_focus_regions ties it together with key, click and activation
 * handlers and with the window's input hooks.
 */
#include "tw-app/window/focus_regions/focus_regions.hpp"

#include <array>

#include "tw-app/dialog/focus_regions.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/click_mode.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input_state.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {
namespace {

constexpr const char* kStateKey = "tw-focus-regions";

// Both widgets are held weakly, since rows and panes can be destroyed while they are remembered.
struct FocusState {
  // True from the press of Alt until another key, a click, a key release or a change of the
  // window's activation.
  bool alt_alone = false;
  // Where Escape returns to from the command bar; empty when there is nothing to return to.
  WeakObject<GtkWidget> focus_before_alt;
  // The row that carries the "keyboard-in" class now, kept so that the class can be taken off
  // again.
  WeakObject<GtkWidget> keyboard_in;
};

// Made on first use and deleted by GObject together with the window's data, so the reference must
// not outlive the window.
FocusState& state_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* state = static_cast<FocusState*>(g_object_get_data(object, kStateKey));
  if (state == nullptr) {
    state = new FocusState();
    g_object_set_data_full(object, kStateKey, state, +[](gpointer data) { delete static_cast<FocusState*>(data); });
  }
  return *state;
}

// A widget counts as holding itself, which gtk_widget_is_ancestor alone would deny. Null on either
// side gives false, so callers can pass parts that do not exist.
bool holds(GtkWidget* ancestor, GtkWidget* widget) {
  return ancestor != nullptr && widget != nullptr && (ancestor == widget || gtk_widget_is_ancestor(widget, ancestor));
}

GtkWidget* focus_of(BrowserWindow& window) { return gtk_root_get_focus(GTK_ROOT(window.widget())); }

// Mapped also rules out a widget inside a hidden parent, and the sensitivity test takes the
// parents into account.
bool usable(GtkWidget* widget) {
  return widget != nullptr && gtk_widget_get_mapped(widget) && gtk_widget_is_sensitive(widget);
}

// The pane a column shows: its stack's visible pane, else the fallback (none for the end column
// before its first split).
GtkWidget* column_pane(GtkStack* stack, TwFolderPane* fallback) {
  // A visible child that is not a folder pane is passed over for the fallback.
  if (stack != nullptr)
    if (GtkWidget* shown = gtk_stack_get_visible_child(stack); shown != nullptr && TW_IS_FOLDER_PANE(shown))
      return shown;
  return GTK_WIDGET(fallback);
}

// The layer can exist without a dialog in it, so its frame is what counts.
bool dialog_frame_shown(BrowserWindow& window) {
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window.widget()));
  return layer != nullptr && DialogLayer::of(layer).frame() != nullptr;
}

bool quick_preview_shown(BrowserWindow& window) {
  GtkWidget* preview = quick_preview_layer(window.widget());
  return preview != nullptr && gtk_widget_get_visible(preview);
}

// The tab strip's own parts, in order: its tabs.
std::vector<GtkWidget*> tab_strip_parts(GtkWidget* strip) {
  std::vector<GtkWidget*> out;
  if (strip == nullptr || !TW_IS_TAB_STRIP(strip)) return out;
  GtkBox* tabs = TabStrip::tabs(TW_TAB_STRIP(strip));
  // Hidden and insensitive tabs are left out, so a position in the result is not a position in the
  // strip.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(tabs)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_get_visible(c) && gtk_widget_is_sensitive(c)) out.push_back(c);
  return out;
}

// A part that cannot take the focus itself passes it to a child, entered from the side the user
// comes from.
bool focus_part(GtkWidget* part, bool backward) {
  return gtk_widget_grab_focus(part) || gtk_widget_child_focus(part, backward ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
}

// Reports where the focus really ended up instead of trusting the calls: it must lie in the items
// view, or in the pane when there is no view. Callers use false to try another place.
bool focus_pane(GtkWidget* widget) {
  if (widget == nullptr || !TW_IS_FOLDER_PANE(widget)) return false;
  FolderPane& pane = FolderPane::of(TW_FOLDER_PANE(widget));
  if (pane.state() != PaneState::Listing) return false;
  pane.focus_items();
  pane.ensure_focus_item();
  GtkWidget* view = pane.items_view();
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(widget));
  return holds(view != nullptr ? view : widget, focus);
}

// The type is tested before FolderPane::of, since a column's widget is passed here as a plain
// GtkWidget.
bool pane_lists(GtkWidget* widget) {
  return widget != nullptr && TW_IS_FOLDER_PANE(widget) && FolderPane::of(TW_FOLDER_PANE(widget)).state() == PaneState::Listing;
}

// Going backward enters at the last tab, going forward at the first.
bool focus_tab_strip_part(GtkWidget* strip, bool backward) {
  const std::vector<GtkWidget*> parts = tab_strip_parts(strip);
  if (parts.empty()) return false;
  return focus_part(backward ? parts.back() : parts.front(), backward);
}

// The strip takes the focus on its active tab, the only tab that can hold it; with none, on
// whatever GTK finds first in it.
bool focus_active_tab(GtkWidget* strip) {
  if (strip != nullptr && TW_IS_TAB_STRIP(strip))
    for (const TabView& view : TabStrip::tab_views(TW_TAB_STRIP(strip)))
      if (view.active)
        if (GtkWidget* tab = TabStrip::tab_widget(TW_TAB_STRIP(strip), view.id); tab != nullptr && gtk_widget_grab_focus(tab))
          return true;
  // The strip must not be null here; focus_region has tested it before calling.
  return gtk_widget_child_focus(strip, GTK_DIR_TAB_FORWARD);
}

// Enters a stop from outside and tells whether it took the focus, so that the caller can go on to
// the next one.
bool focus_tab_stop(BrowserWindow& window, TabStop stop, bool backward) {
  GtkWidget* widget = region_widget(window, stop);
  const GtkDirectionType direction = backward ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD;
  switch (stop) {
    case TabStop::SidebarList: {
      GtkListBox* list = GTK_LIST_BOX(widget);
      // Returning to the list lands on the selected place, whichever side the focus comes from.
      if (GtkListBoxRow* row = gtk_list_box_get_selected_row(list)) return gtk_widget_grab_focus(GTK_WIDGET(row));
      // Entered from either side, the list starts at its first row.
      return gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
    }
    case TabStop::FolderTree: return gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
    case TabStop::StartPane:
    case TabStop::EndPane:
      // A listing is entered at its focus item in both directions. A pane in another state has
      // ordinary widgets, which GTK walks in the given direction.
      if (pane_lists(widget)) return focus_pane(widget);
      return gtk_widget_child_focus(widget, direction);
    case TabStop::TabStrip: return focus_tab_strip_part(widget, backward);
    default: return gtk_widget_child_focus(widget, direction);
  }
}

}  // namespace

// May return null for a part the window does not have; region_available and focus_region test for
// that.
GtkWidget* focus_region_widget(BrowserWindow& window, FocusRegion region) {
  const BrowserWindowParts& p = window.parts();
  switch (region) {
    case FocusRegion::TabStrip: return GTK_WIDGET(p.tab_strip);
    case FocusRegion::AddressBar: return GTK_WIDGET(p.address_bar);
    case FocusRegion::SearchBox: return GTK_WIDGET(p.search_box);
    case FocusRegion::CommandBar: return GTK_WIDGET(p.command_bar);
    case FocusRegion::Sidebar: return GTK_WIDGET(p.sidebar);
    case FocusRegion::StartPane: return column_pane(p.start_pane_stack, p.folder_pane);
    case FocusRegion::EndPane: return column_pane(p.end_pane_stack, nullptr);
    case FocusRegion::DetailsPane: return GTK_WIDGET(p.details_pane);
    case FocusRegion::StatusBar: return GTK_WIDGET(p.status_bar);
  }
  return nullptr;
}

bool region_available(BrowserWindow& window, FocusRegion region) { return usable(focus_region_widget(window, region)); }

// Takes the first region in enum order that holds the focus. The cast from the index relies on the
// values running from 0 without gaps, as do the other loops of this kind.
std::optional<FocusRegion> focused_region(BrowserWindow& window) {
  GtkWidget* focus = focus_of(window);
  if (focus == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < kFocusRegionCount; ++i)
    if (holds(focus_region_widget(window, FocusRegion(i)), focus)) return FocusRegion(i);
  return std::nullopt;
}

// False means that the region is missing, hidden, insensitive or refused the focus; the cycle uses
// this to tell whether a candidate worked.
bool focus_region(BrowserWindow& window, FocusRegion region) {
  GtkWidget* widget = focus_region_widget(window, region);
  if (!usable(widget)) return false;
  switch (region) {
    case FocusRegion::StartPane:
    case FocusRegion::EndPane:
      // A listing is focused through its items; without one, the pane falls through to GTK's own
      // search below.
      if (pane_lists(widget)) return focus_pane(widget);
      break;
    case FocusRegion::Sidebar:
      // Only the place list: F6 moves on to the next region rather than into the folder tree.
      return focus_tab_stop(window, TabStop::SidebarList, false);
    case FocusRegion::TabStrip: return focus_active_tab(widget);
    default: break;
  }
  return gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
}

bool cycle_window_focus_region(BrowserWindow& window, bool backwards) {
  std::vector<bool> usable_regions;
  // The position in this list is the region's enum value, so unusable regions are entered as false
  // rather than left out.
  for (std::size_t i = 0; i < kFocusRegionCount; ++i) usable_regions.push_back(region_available(window, FocusRegion(i)));
  const std::vector<unsigned> candidates =
      focus_region_candidates(usable_regions, window.preferences_snapshot().f6_like_windows);
  const std::optional<FocusRegion> current = focused_region(window);
  // With the focus in none of the regions, the cycle is told so by a value of its own instead of
  // an index.
  const unsigned from = current ? unsigned(*current) : kNoFocusRegion;
  return cycle_focus_region(candidates, from, !backwards,
                            [&](unsigned r) { return focus_region(window, FocusRegion(r)); })
      .has_value();
}

// Finer than the regions: the sidebar is split into its list and its folder tree. The order of the
// enum, not that of these cases, is the order in which Tab visits the stops.
GtkWidget* region_widget(BrowserWindow& window, TabStop stop) {
  const BrowserWindowParts& p = window.parts();
  const BuiltParts& b = window.built();
  switch (stop) {
    case TabStop::AddressBar: return GTK_WIDGET(p.address_bar);
    case TabStop::SearchBox: return GTK_WIDGET(p.search_box);
    case TabStop::CommandBar: return GTK_WIDGET(p.command_bar);
    // The sidebar is tested first because its list is reached through it.
    case TabStop::SidebarList: return p.sidebar ? GTK_WIDGET(Sidebar::list(p.sidebar)) : nullptr;
    case TabStop::FolderTree: return p.sidebar ? GTK_WIDGET(Sidebar::folder_tree(p.sidebar)) : nullptr;
    case TabStop::SidebarResizer: return GTK_WIDGET(p.sidebar_resizer);
    case TabStop::OrganizerBar: return GTK_WIDGET(b.organizer_bar);
    case TabStop::InfoBar: return GTK_WIDGET(b.network_info_bar);
    case TabStop::SearchStrip: return GTK_WIDGET(p.search_strip);
    case TabStop::StartPane: return focus_region_widget(window, FocusRegion::StartPane);
    case TabStop::EndPane: return focus_region_widget(window, FocusRegion::EndPane);
    case TabStop::DetailsPane: return GTK_WIDGET(p.details_pane);
    case TabStop::Toast: return GTK_WIDGET(p.toast);
    case TabStop::UpdateNotice: return GTK_WIDGET(p.update_notice);
    case TabStop::StarPrompt: return GTK_WIDGET(p.star_prompt);
    case TabStop::StatusBar: return GTK_WIDGET(p.status_bar);
    case TabStop::PickerBar: return GTK_WIDGET(p.picker_bar);
    case TabStop::TabStrip: return GTK_WIDGET(p.tab_strip);
    case TabStop::NewTabButton: return GTK_WIDGET(p.new_tab_button);
    case TabStop::NavigationButtons: return GTK_WIDGET(p.navigation_buttons);
  }
  return nullptr;
}

// When one stop's widget lies inside another's, the one with the lower enum value wins.
std::optional<TabStop> focused_tab_stop(BrowserWindow& window) {
  GtkWidget* focus = focus_of(window);
  if (focus == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < kTabStopCount; ++i)
    if (holds(region_widget(window, TabStop(i)), focus)) return TabStop(i);
  return std::nullopt;
}

// True leaves Tab to GTK. This holds for dialogs, the settings, popovers and a text field inside a
// pane; a text field elsewhere, such as the search box, gives false and Tab moves on to the next
// stop.
bool tab_keeps_default(BrowserWindow& window) {
  if (dialog_frame_shown(window) || window.settings_shown()) return true;
  GtkWidget* focus = focus_of(window);
  if (focus == nullptr) return false;
  if (gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) != nullptr) return true;
  // The focus of an entry sits on its inner GtkText, so that type is looked for rather than the
  // entry.
  const bool in_text = GTK_IS_TEXT(focus) || gtk_widget_get_ancestor(focus, GTK_TYPE_TEXT) != nullptr;
  if (!in_text) return false;
  for (TwFolderPane* pane : window.panes())
    if (holds(GTK_WIDGET(pane), focus)) return true;  // the inline rename field
  return false;
}

// All positions once, starting beside the current one and ending with it. With 5 positions and 3
// current, forward gives 4, 0, 1, 2, 3 and backward 2, 1, 0, 4, 3. Without a current one, forward
// starts at 0 and backward at 4.
std::vector<std::size_t> cyclic_positions(std::optional<std::size_t> current, std::size_t count, bool forward) {
  std::vector<std::size_t> out;
  // Also keeps the remainders below from dividing by zero.
  if (count == 0) return out;
  // Adding `count` before taking 1 away keeps the unsigned value from wrapping: from 0 with 5
  // positions, (0 + 5 - 1) % 5 is 4.
  std::size_t at = current ? (forward ? (*current + 1) % count : (*current + count - 1) % count)
                           : (forward ? 0 : count - 1);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(at);
    at = forward ? (at + 1) % count : (at + count - 1) % count;
  }
  return out;
}

// First tries to move within the current stop, then goes round the others. The sidebar list, the
// folder tree and a pane with a listing skip the first part: each is a single stop for Tab,
// however many rows it has.
bool move_to_next_tab_stop(BrowserWindow& window, bool backward) {
  const std::optional<TabStop> current = focused_tab_stop(window);
  const GtkDirectionType direction = backward ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD;
  if (current == TabStop::TabStrip) {
    const std::vector<GtkWidget*> parts = tab_strip_parts(region_widget(window, TabStop::TabStrip));
    GtkWidget* focus = focus_of(window);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (!holds(parts[i], focus)) continue;
      // Going backward from the first tab wraps to the largest size_t, which the bounds test below
      // rejects just like a position after the last tab. Both then leave the strip.
      const std::size_t next = backward ? i - 1 : i + 1;
      if (next < parts.size() && focus_part(parts[next], backward)) return true;
      break;
    }
  } else if (current && *current != TabStop::SidebarList && *current != TabStop::FolderTree &&
             !((*current == TabStop::StartPane || *current == TabStop::EndPane) &&
               pane_lists(region_widget(window, *current)))) {
    // Some widgets (an expander) report a move that left the focus where it was.
    GtkWidget* before = focus_of(window);
    // Both tests are needed: without the comparison Tab would be reported as handled and stay
    // stuck on such a widget.
    if (gtk_widget_child_focus(region_widget(window, *current), direction) && focus_of(window) != before) return true;
  }
  const std::optional<std::size_t> from = current ? std::optional<std::size_t>(std::size_t(*current)) : std::nullopt;
  // The current stop comes last, so it is entered afresh when no other stop takes the focus.
  for (std::size_t position : cyclic_positions(from, kTabStopCount, !backward)) {
    const TabStop stop = TabStop(position);
    if (!usable(region_widget(window, stop))) continue;
    if (focus_tab_stop(window, stop, backward)) return true;
  }
  return false;
}

// Climbs from the focus to the direct child of the nearest grid or column view. A column view
// keeps its rows in an inner list view, so its own class is read one level further up; a list view
// outside a column view is passed by.
GtkWidget* keyboard_row_of(GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent == nullptr) return nullptr;
    GtkWidget* container = nullptr;
    if (GTK_IS_GRID_VIEW(parent)) {
      container = parent;
    } else if (GTK_IS_LIST_VIEW(parent) && gtk_widget_get_parent(parent) != nullptr &&
               GTK_IS_COLUMN_VIEW(gtk_widget_get_parent(parent))) {
      container = gtk_widget_get_parent(parent);
    }
    // The first such view decides: one without the "files" class ends the search with null.
    if (container != nullptr) return gtk_widget_has_css_class(container, "files") ? w : nullptr;
  }
  return nullptr;
}

// Keeps the class on at most one row of the window, and on none while the window is inactive. It
// has to run after changes of focus and of activation.
void update_keyboard_in_mark(BrowserWindow& window) {
  FocusState& state = state_of(window);
  GtkWidget* target = nullptr;
  if (gtk_window_is_active(GTK_WINDOW(window.widget())))
    if (GtkWidget* focus = focus_of(window)) target = keyboard_row_of(focus);
  Ref<GtkWidget> marked = state.keyboard_in.lock();
  // An unchanged row is left alone, which spares GTK a needless restyle.
  if (marked.get() == target) return;
  if (marked) gtk_widget_remove_css_class(marked.get(), "keyboard-in");
  if (target != nullptr) gtk_widget_add_css_class(target, "keyboard-in");
  state.keyboard_in = WeakObject<GtkWidget>(target);
}

// The pointer is borrowed and carries no reference for the caller, so it is for immediate use.
GtkWidget* keyboard_in_row(BrowserWindow& window) { return state_of(window).keyboard_in.lock().get(); }

bool alt_tap_pending(BrowserWindow& window) { return state_of(window).alt_alone; }

namespace {

// Alt is left out because a lone Alt is tested against this mask; the Escape test adds it
// separately.
constexpr GdkModifierType kOtherModifiers =
    GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_META_MASK);

BrowserWindow* window_of(GtkEventController* controller) {
  GtkWidget* widget = gtk_event_controller_get_widget(controller);
  if (widget == nullptr || !TW_IS_BROWSER_WINDOW(widget)) return nullptr;
  return &BrowserWindow::of(TW_BROWSER_WINDOW(widget));
}

bool is_alt(guint keyval) { return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R; }

// The range from Shift_L to Hyper_R also covers Control, Caps Lock, Meta, Alt and Super. The level
// shifts and Num Lock have key values outside it and are named one by one, and GDK decides about
// the rest.
bool is_modifier_key(GtkEventControllerKey* keys, guint keyval) {
  if (keyval == GDK_KEY_ISO_Level3_Shift || keyval == GDK_KEY_ISO_Level5_Shift || keyval == GDK_KEY_Num_Lock ||
      (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R))
    return true;
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
  return event != nullptr && gdk_key_event_is_modifier(event);
}

// Sees keys before the focused widget does, as its controller runs in the capture phase. Returning
// true ends the key's way, which happens just for an Escape that brought the focus back.
gboolean on_key_pressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer) {
  BrowserWindow* window = window_of(GTK_EVENT_CONTROLLER(keys));
  if (window == nullptr) return FALSE;
  // Typing cancels a pending slow-click rename and hover selection; Shift or Alt alone does not.
  if (!is_modifier_key(keys, keyval)) {
    const WindowInputHooks& hooks = window_input_hooks(GTK_WINDOW(window->widget()));
    // A hook may be empty, so it is tested before the call.
    if (hooks.cancel_slow_click) hooks.cancel_slow_click();
    if (hooks.cancel_hover_timer) hooks.cancel_hover_timer();
  }
  return escape_from_command_bar(*window, keyval, state);
}

void on_key_released(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType, gpointer) {
  if (BrowserWindow* window = window_of(GTK_EVENT_CONTROLLER(keys))) lone_alt_released(*window, keyval);
}

}  // namespace

// Has to be called for every key press, not just Escape, because it also keeps the lone Alt flag
// up to date.
bool escape_from_command_bar(BrowserWindow& window, guint keyval, GdkModifierType state) {
  // The mask drops Caps Lock and Num Lock, which would otherwise count as held keys.
  const GdkModifierType mods = GdkModifierType(state & gtk_accelerator_get_default_mod_mask());
  FocusState& s = state_of(window);
  // A press of any other key clears the flag: in Alt+D the D sets it to false, so letting go of
  // Alt does not open the command bar. Alt pressed while Control is held does not set it either.
  s.alt_alone = is_alt(keyval) && (mods & kOtherModifiers) == 0;
  if (keyval != GDK_KEY_Escape || (mods & (kOtherModifiers | GDK_ALT_MASK)) != 0) return false;
  // Taking the remembered widget also clears it, so it serves for one Escape even when the tests
  // below fail.
  Ref<GtkWidget> before = swap_focus_return(window, nullptr);
  // A widget that is no longer on screen cannot take the focus, so Escape is then left to others.
  if (!before || focused_region(window) != FocusRegion::CommandBar || !gtk_widget_get_mapped(before.get())) return false;
  gtk_widget_grab_focus(before.get());
  return true;
}

// The second half of the Alt tap; escape_from_command_bar sets the flag that it uses up.
void lone_alt_released(BrowserWindow& window, guint keyval) {
  FocusState& s = state_of(window);
  // Cleared by the release of any key, so Alt counts only when its own release is the first to
  // follow.
  const bool alone = std::exchange(s.alt_alone, false);
  if (!alone || !is_alt(keyval)) return;
  // The command bar lies behind these, so the focus must not go there.
  if (dialog_frame_shown(window) || quick_preview_shown(window)) return;
  // Going on would store a widget of the command bar itself as the place to return to.
  if (focused_region(window) == FocusRegion::CommandBar) return;
  if (!region_available(window, FocusRegion::CommandBar)) return;
  // Read before the focus moves, but stored after it: forget_focus_return drops the stored widget
  // while the focus is outside the command bar.
  Ref<GtkWidget> before = share(focus_of(window));
  if (!focus_region(window, FocusRegion::CommandBar)) return;
  // Without this the focus could arrive in the command bar with no visible ring.
  gtk_window_set_focus_visible(GTK_WINDOW(window.widget()), TRUE);
  (void)swap_focus_return(window, before.get());
}

// Stores the new widget, or nothing for null, and hands out the former one, which is null when it
// was destroyed meanwhile.
Ref<GtkWidget> swap_focus_return(BrowserWindow& window, GtkWidget* widget) {
  FocusState& s = state_of(window);
  Ref<GtkWidget> previous = s.focus_before_alt.lock();
  s.focus_before_alt = WeakObject<GtkWidget>(widget);
  return previous;
}

// Once the focus has left the command bar by another way, a later Escape must not jump back to an
// old place.
void forget_focus_return(BrowserWindow& window) {
  if (focused_region(window) != FocusRegion::CommandBar) (void)swap_focus_return(window, nullptr);
}

// To be called once for a window, since each call adds another set of controllers and signal
// handlers.
void install_focus_regions(BrowserWindow& window) {
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  state_of(window);

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), nullptr);
  g_signal_connect(keys, "key-released", G_CALLBACK(on_key_released), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(gtk_window), keys);

  GtkGesture* press = gtk_gesture_click_new();
  // Button 0 stands for every mouse button.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  // A click while Alt is held, as in an Alt+drag, means that Alt was not tapped alone.
  g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick* g, int, double, double, gpointer) {
                     if (BrowserWindow* w = window_of(GTK_EVENT_CONTROLLER(g))) state_of(*w).alt_alone = false;
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(gtk_window), GTK_EVENT_CONTROLLER(press));

  // After Alt+Tab the release of Alt may go to another window, so the flag is cleared here and a
  // later release does not open the command bar. The row's mark follows the activation as well.
  g_signal_connect(gtk_window, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer) {
                     BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(w));
                     state_of(window).alt_alone = false;
                     update_keyboard_in_mark(window);
                   }),
                   nullptr);

  // Starts from the hooks already set, so entries that are not replaced below are kept.
  WindowInputHooks hooks = window_input_hooks(gtk_window);
  WeakObject<TwBrowserWindow> weak(window.widget());
  // The hooks hold the window weakly and so do not keep it alive. Once it is gone the body is
  // skipped and its result type's default is returned: false for the bool hooks, nothing for the
  // void ones.
  auto with_window = [weak](auto&& body) {
    Ref<TwBrowserWindow> w = weak.lock();
    if (!w) g_debug("Failed to upgrade `window`");
    return w ? body(BrowserWindow::of(w.get())) : decltype(body(std::declval<BrowserWindow&>()))();
  };
  hooks.uses_default_focus_chain = [with_window] {
    return with_window([](BrowserWindow& w) { return tab_keeps_default(w); });
  };
  // The widget passed in is ignored; the window's actual focus decides.
  hooks.in_focus_region = [with_window](GtkWidget*) {
    return with_window([](BrowserWindow& w) { return focused_tab_stop(w).has_value(); });
  };
  hooks.move_focus_to_region = [with_window](bool backward) {
    return with_window([backward](BrowserWindow& w) { return move_to_next_tab_stop(w, backward); });
  };
  // Meant for changes of focus: the row's mark is moved, and the place to return to is dropped if
  // the focus is no longer in the command bar.
  hooks.update_focused_region_mark = [with_window] {
    with_window([](BrowserWindow& w) {
      update_keyboard_in_mark(w);
      forget_focus_return(w);
    });
  };
  hooks.refresh_view_focus_look = [with_window] {
    with_window([](BrowserWindow& w) {
      for (TwFolderPane* pane : w.panes()) FolderPane::of(pane).update_empty_list_class();
    });
  };
  // Typing, leaving the window and running a command end the panes' pending pointer timers.
  hooks.cancel_slow_click = [with_window] { with_window([](BrowserWindow& w) { cancel_slow_click(w); }); };
  hooks.cancel_hover_timer = [with_window] {
    with_window([](BrowserWindow& w) {
      if (auto& hover = pane_input_state(w).click.hover) remove_window_timeout(hover->timer);
    });
  };
  hooks.cancel_type_to_select = [with_window] { with_window([](BrowserWindow& w) { cancel_type_to_select(w); }); };
  // Stored last, when all entries are filled in, because the copy above has no effect on the
  // window until then.
  set_window_input_hooks(gtk_window, std::move(hooks));
}

}  // namespace tw
